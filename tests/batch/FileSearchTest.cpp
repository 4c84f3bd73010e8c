// Listing a folder's pictures: what is taken, what is passed over, and what is reported.
#include "batch/FileSearch.h"
#include "BatchTestUtils.h"

#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace moyin;
using namespace moyin::test;

namespace {

// Listed with a leading dot. The tests show matching ignores case, since a.JPG is taken.
const QStringList kExts = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};

// counts holds the running count passed with each match. problems maps the displayed path to the
// reason given.
struct SearchResult {
    QList<int> counts;
    QStringList matches;
    QMap<QString, QString> problems; // shown path -> reason
};

// POSIX calls take the raw bytes, so names that are not valid UTF-8 reach the disk unchanged.
// O_EXCL makes the call fail if the name already exists.
bool MakeRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "data", 4) == 4;
    ::close(fd);
    return ok;
}

// The link target is stored as given, so relative targets resolve inside the link's own folder.
bool Symlink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Runs the search on a thread of its own: a search that opened a FIFO would block there, and the
// test unblocks it by opening the FIFO's other end before failing.
SearchResult Search(const QString& folder, const QStringList& fifos) {
    // The result is shared, so the task and this function both see it once the worker has
    // finished. The inner callbacks capture by reference, which holds only while SearchFiles runs.
    auto result = std::make_shared<SearchResult>();
    std::packaged_task<void()> task([folder, result] {
        SearchFiles(
            folder, kExts,
            [&](int count, const QString& path) {
                result->counts << count;
                result->matches << path;
            },
            [&](const QString& path, const QString& reason) { result->problems.insert(path, reason); });
    });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    // After 60 s, opening each FIFO for writing lets a search stuck opening it for reading return,
    // so the join below cannot hang.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the search blocked";
        for (const QString& fifo : fifos) {
            // With O_NONBLOCK, a write-side open with no reader fails at once instead of waiting.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    worker.join();
    return *result;
}

} // namespace

// Quietly passes over non-matching extensions, folders, links to folders, and a broken link whose
// name doesn't match. Each matching entry it cannot take as a regular file is reported with a
// reason.
TEST(FileSearch, ReportsEveryMatchingEntryItCannotTake) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    const auto at = [&dir](const QString& name) { return dir + QLatin1Char('/') + name; };

    // The set covers a hidden file, a non-ASCII name with a space, and an upper-case extension,
    // which must all be taken.
    for (const char* name :
         {"a.JPG", "b.png", "c.gif", "d.jpeg", ".hidden.bmp", "风景 照片.png", "notes.txt"})
        WriteFile(at(QString::fromUtf8(name)), "data");
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("e.png")));
    ASSERT_TRUE(Symlink(QStringLiteral("a.JPG"), at(QStringLiteral("link to file.jpg"))));
    ASSERT_TRUE(Symlink(QStringLiteral("e.png"), at(QStringLiteral("link to folder.png"))));
    ASSERT_TRUE(Symlink(QStringLiteral("missing.png"), at(QStringLiteral("broken.png"))));
    ASSERT_TRUE(Symlink(QStringLiteral("loop2.jpg"), at(QStringLiteral("loop1.jpg"))));
    ASSERT_TRUE(Symlink(QStringLiteral("loop1.jpg"), at(QStringLiteral("loop2.jpg"))));
    ASSERT_TRUE(Symlink(QStringLiteral("self.bmp"), at(QStringLiteral("self.bmp"))));
    ASSERT_TRUE(Symlink(QStringLiteral("/dev/null"), at(QStringLiteral("device.png"))));
    ASSERT_TRUE(Symlink(QStringLiteral("missing.gif"), at(QStringLiteral("broken.gif"))));
    const QString fifo = at(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // "照片.jpg" in GBK, as an old camera card may name it, and a name cut inside a UTF-8 sequence.
    const QByteArray dirBytes = QFile::encodeName(dir) + '/';
    ASSERT_TRUE(MakeRaw(dirBytes + "\xd5\xd5\xc6\xac.jpg"));
    ASSERT_TRUE(MakeRaw(dirBytes + "cut \xe9\xa3.png"));
    ASSERT_TRUE(MakeRaw(dirBytes + "\xd5\xd5.gif"));
    ASSERT_EQ(::mkdir((dirBytes + "\xd5\xd5\xc6\xac.png").constData(), 0755), 0);

    // Only the pipe can block the search, so it is the only entry passed for unblocking.
    const SearchResult r = Search(dir, {fifo});
    // Qt cannot see these names, so the temporary folder's own clean-up would leave them.
    ::unlink((dirBytes + "\xd5\xd5\xc6\xac.jpg").constData());
    ::unlink((dirBytes + "cut \xe9\xa3.png").constData());
    ::unlink((dirBytes + "\xd5\xd5.gif").constData());
    ::rmdir((dirBytes + "\xd5\xd5\xc6\xac.png").constData());

    QStringList matches = r.matches;
    matches.sort();
    QStringList expected = {at(QStringLiteral("a.JPG")), at(QStringLiteral("b.png")),
                            at(QStringLiteral(".hidden.bmp")), at(QStringLiteral("风景 照片.png")),
                            at(QStringLiteral("link to file.jpg"))};
    expected.sort();
    EXPECT_EQ(matches, expected);
    // Five matches, numbered 1 to 5 in the order they were found.
    EXPECT_EQ(r.counts, (QList<int>{1, 2, 3, 4, 5}));
    // The link to a file is taken under the link's own path, and reading it returns the target's
    // content.
    for (const QString& path : r.matches)
        EXPECT_EQ(ReadFile(path), "data") << path.toStdString();

    // Every name that cannot be opened gets this reason. Its displayed path escapes the bytes that
    // don't decode, as the keys below spell out.
    const QString badName = QStringLiteral("文件名不是 UTF-8 编码, 无法打开");
    const QMap<QString, QString> problems = {
        {at(QStringLiteral("broken.png")), QStringLiteral("链接指向的文件不存在")},
        {at(QStringLiteral("loop1.jpg")), QStringLiteral("链接循环")},
        {at(QStringLiteral("loop2.jpg")), QStringLiteral("链接循环")},
        {at(QStringLiteral("self.bmp")), QStringLiteral("链接循环")},
        {at(QStringLiteral("device.png")), QStringLiteral("不是普通文件")},
        {at(QStringLiteral("pipe.jpg")), QStringLiteral("不是普通文件")},
        {at(QStringLiteral("\\xD5\\xD5") + QChar(0x01ac) + QStringLiteral(".jpg")), badName},
        {at(QStringLiteral("cut \\xE9\\xA3.png")), badName},
    };
    // The raw-named .gif and the raw-named folder do not appear, so unmatched or non-file entries
    // stay quiet even with bad names.
    EXPECT_EQ(r.problems, problems);
}

// 40 files in three extension spellings must all be found, while the .tif is left out.
TEST(FileSearch, TakesEveryPlainFolderAsBefore) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("图%1.%2").arg(i).arg(i % 3 == 0   ? "jpg"
                                                                  : i % 3 == 1 ? "PNG"
                                                                               : "Bmp");
        WriteFile(tmp.filePath(name), "x");
        expected << tmp.path() + QLatin1Char('/') + name;
    }
    WriteFile(tmp.filePath(QStringLiteral("skip.tif")), "x");
    // Without a problem callback, and with the folder given with its separator.
    QStringList found;
    // A trailing separator on the folder must not show up as a doubled '/' in the reported paths.
    SearchFiles(tmp.path() + QLatin1Char('/'), kExts, [&](int, const QString& path) { found << path; });
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST(FileSearch, AFolderThatCannotBeReadIsReported) {
    // Root can read a folder even with mode 0, so the test could not fail the read.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: every folder can be read";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString locked = tmp.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("locked")));
    WriteFile(locked + QStringLiteral("/a.png"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // No FIFOs here. The search is expected to report the folder once and find nothing.
    const SearchResult r = Search(locked, {});
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_TRUE(r.matches.isEmpty());
    EXPECT_EQ(r.problems.size(), 1);
}

// The GNU parallel recipe of the README on one machine: three parts of a tree run as separate
// processes write the same files as one run, byte for byte. Skipped when parallel is missing.
#include "BatchTestUtils.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <map>

using namespace moyin::test;

namespace {

// Maps the relative path of each file under dir, searched recursively and including hidden files,
// to its bytes. .jsonl reports are left out, so a tree holding shard reports compares equal to one
// without them.
std::map<QString, QByteArray> TreeOf(const QString& dir) {
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(".jsonl"))
            files[QDir(dir).relativeFilePath(path)] = ReadFile(path);
    }
    return files;
}

} // namespace

TEST(BatchParallel, ThreeShardsUnderGnuParallelEqualOneRun) {
    // Skipped when no executable named parallel is on the search path.
    const QString parallel = QStandardPaths::findExecutable("parallel");
    if (parallel.isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed (Debian package \"parallel\")";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString in = tmp.filePath("photos");
    // Collisions inside subfolders, so numbering has to agree between the parts.
    for (int i = 0; i < 9; ++i)
        for (const char* ext : {"png", "jpg"}) {
            // Folders d(i%2)/e(i%3), each holding p(i%4) as both .png and .jpg, so names collide
            // inside the subfolders. Sizes grow with i, so files of the same name still differ.
            const QString path =
                QStringLiteral("%1/d%2/e%3/p%4.%5").arg(in).arg(i % 2).arg(i % 3).arg(i % 4).arg(ext);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            if (!QFileInfo::exists(path))
                WritePicture(path, MakePicture(20 + i, 10 + i));
        }
    const QString arrangement = tmp.filePath("a.json");
    // The arrangement holds one red text label at 1,1.
    WriteFile(arrangement,
              R"({"version": 1, "text_labels": [{"text": "墨印", "font": "DejaVu Sans", "size": 9,
        "color": "#ff0000", "bold": false, "italic": false, "underline": false, "strikeout": false, "left": 1,
        "top": 1}], "image_labels": []})");
    const QStringList common = {
        "batch", "--arrangement", arrangement, "--library", tmp.filePath("none.db3"), "--recursive",
        in,      "--jobs",        "1"};

    QProcess one;
    // The unsharded reference run into "one"; each process gets two minutes.
    one.start(QStringLiteral(MOYIN_CLI_PATH), common + QStringList{"--out-dir", tmp.filePath("one")});
    ASSERT_TRUE(one.waitForFinished(120000));
    ASSERT_EQ(one.exitCode(), 0) << one.readAllStandardError().toStdString();

    // parallel moyin-cli batch ... --shard {}/3 ::: $(seq 3)
    QProcess split;
    // parallel puts 1, 2 and 3 in place of {}, starting three processes that write shard k/3 into
    // the same "split" folder, each with its own report. --will-cite silences its citation notice.
    split.start(parallel, QStringList{"--will-cite", QStringLiteral(MOYIN_CLI_PATH)} + common +
                              QStringList{"--out-dir", tmp.filePath("split"), "--shard", "{}/3", "--report",
                                          tmp.filePath("split") + "/report-{}.jsonl", ":::", "1", "2", "3"});
    ASSERT_TRUE(split.waitForFinished(120000));
    ASSERT_EQ(split.exitCode(), 0) << split.readAllStandardError().toStdString();

    // TreeOf skips the reports, so only the pictures written are compared.
    const auto whole = TreeOf(tmp.filePath("one"));
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(whole == TreeOf(tmp.filePath("split")));
    int found = 0;
    for (int k = 1; k <= 3; ++k) {
        const QList<QByteArray> lines =
            ReadFile(tmp.filePath("split") + QStringLiteral("/report-%1.jsonl").arg(k)).trimmed().split('\n');
        // The last line of each report is its summary. It must name its own shard, and the "found"
        // counts of the three must add up to the number of files the single run wrote.
        const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
        EXPECT_EQ(summary["shard"].toString(), QStringLiteral("%1/3").arg(k));
        found += summary["found"].toInt();
    }
    EXPECT_EQ(found, int(whole.size()));
}

TEST(BatchScaleCli, WrongUsesOfTheNewOptionsAreRefused) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString in = tmp.filePath("in");
    ASSERT_TRUE(QDir().mkpath(in));
    const QString arrangement = tmp.filePath("a.json");
    WriteFile(arrangement, R"({"version": 1, "text_labels": [], "image_labels": []})");
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each case gives the batch command a use it must refuse with exit code 2, and the error text
    // must contain the option named in the case.
    const std::vector<Case> cases = {
        {{"--out-dir", tmp.filePath("o"), "--shard", "4/3"}, "--shard"},
        {{"--out-dir", tmp.filePath("o"), "--shard", "0/3"}, "--shard"},
        {{"--out-dir", tmp.filePath("o"), "--null"}, "--null"},
        {{"--out-dir", tmp.filePath("o"), "--hidden"}, "--hidden"},
        {{"--zip", tmp.filePath("o.zip"), "--watch"}, "--watch"},
        {{"--out-dir", in + "/sub", "--recursive", "--watch"}, "--watch"},
        {{"--out-dir", tmp.filePath("o"), "--watch", "--shard", "1/2"}, "--watch"},
    };
    for (const Case& c : cases) {
        QProcess p;
        // The arrangement and the input folder are fixed; only the extra arguments differ.
        p.start(QStringLiteral(MOYIN_CLI_PATH),
                QStringList{"batch", "--arrangement", arrangement, in} + c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.message)) << c.message;
    }
}

TEST(BatchScaleCli, AFileListFromStandardInputSeparatedByNul) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString in = tmp.filePath("in");
    // The folder name holds a space and the file name a newline, so only NUL separation can carry
    // the path intact.
    ASSERT_TRUE(QDir().mkpath(in + "/子 目录"));
    WritePicture(in + "/子 目录/a\nb.png", MakePicture(10, 10));
    // Not in the list on standard input, so it must not be written.
    WritePicture(in + "/skip.png", MakePicture(10, 10));
    const QString arrangement = tmp.filePath("a.json");
    WriteFile(arrangement, R"({"version": 1, "text_labels": [], "image_labels": []})");
    QProcess p;
    p.start(QStringLiteral(MOYIN_CLI_PATH),
            {"batch", "--arrangement", arrangement, in, "--out-dir", tmp.filePath("out"), "--recursive",
             "--files-from", "-", "--null"});
    ASSERT_TRUE(p.waitForStarted(60000));
    // The path is relative to the input folder and ends with NUL; closing the write channel ends
    // the list.
    p.write(QByteArray("子 目录/a\nb.png") + '\0');
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Exactly one output, at the same relative path as the listed input.
    EXPECT_EQ(TreeOf(tmp.filePath("out")).size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("out") + "/子 目录/a\nb.png"));
}

TEST(BatchScaleCli, ShardsOfAFlatFolderEqualAPlainRun) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString in = tmp.filePath("in");
    ASSERT_TRUE(QDir().mkpath(in));
    // Colliding names in one folder, and one that does not decode.
    for (const char* name : {"a.jpg", "a.png", "a.x.bmp", "b.png", "b.1.png", "c.png"})
        WritePicture(in + "/" + name, MakePicture(12, 12));
    // Does not decode, so nothing is written for it: six outputs are expected, not seven.
    WriteFile(in + "/a.y.png", "not a picture");
    const QString arrangement = tmp.filePath("a.json");
    WriteFile(arrangement, R"({"version": 1, "text_labels": [], "image_labels": []})");
    const QStringList common = {"batch", "--arrangement", arrangement, in, "--jobs", "1"};
    // The exit code is not checked; the result is judged by the output trees alone.
    const auto run = [&](const QStringList& extra) {
        QProcess p;
        p.start(QStringLiteral(MOYIN_CLI_PATH), common + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
    };
    run({"--out-dir", tmp.filePath("one")});
    for (int k = 1; k <= 3; ++k)
        run({"--out-dir", tmp.filePath("split"), "--shard", QStringLiteral("%1/3").arg(k)});
    const auto whole = TreeOf(tmp.filePath("one"));
    EXPECT_EQ(whole.size(), 6u);
    EXPECT_TRUE(whole == TreeOf(tmp.filePath("split")));
}

TEST(BatchScaleCli, WatchEndsOnSigtermWithItsReport) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    ASSERT_TRUE(QDir().mkpath(in));
    WritePicture(in + "/first.png", MakePicture(12, 12));
    const QString arrangement = tmp.filePath("a.json");
    WriteFile(arrangement, R"({"version": 1, "text_labels": [], "image_labels": []})");
    QProcess p;
    // --watch keeps the process running after the first pass, so the test must stop it.
    p.start(QStringLiteral(MOYIN_CLI_PATH), {"batch", "--arrangement", arrangement, in, "--out-dir", out,
                                             "--watch", "--report", tmp.filePath("r.jsonl")});
    ASSERT_TRUE(p.waitForStarted(60000));
    // Polls every 50 ms, for up to 20 seconds.
    const auto waitFile = [](const QString& path) {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(path) && t.elapsed() < 20000)
            QThread::msleep(50);
        return QFileInfo::exists(path);
    };
    ASSERT_TRUE(waitFile(out + "/first.png"));
    WritePicture(in + "/second.jpg", MakePicture(12, 12));
    // A picture added while watching is processed; second.jpg is expected back as second.png.
    ASSERT_TRUE(waitFile(out + "/second.png"));
    // On Unix, QProcess::terminate sends SIGTERM.
    p.terminate(); // SIGTERM
    ASSERT_TRUE(p.waitForFinished(20000));
    // A normal exit with code 0 shows that the signal was handled rather than killing the process.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lines = ReadFile(tmp.filePath("r.jsonl")).trimmed().split('\n');
    // Three report lines, the last being the summary: both pictures written, and the run marked as
    // stopped.
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(summary["written"].toInt(), 2);
    EXPECT_TRUE(summary["stopped"].toBool());
}

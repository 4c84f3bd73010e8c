// The ZIP writer on its own: how entries are stamped, that compression never runs out of room, how
// archives are put in place, and that leftovers of killed runs are cleaned up.
#include "batch/ZipWriter.h"
#include "BatchTestUtils.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace moyin;
using namespace moyin::test;

namespace {

// The same seed always gives the same bytes, so a failing case can be rerun exactly; bounded(256)
// yields values from 0 to 255.
QByteArray RandomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(gen.bounded(256));
    return bytes;
}

// Raw inflate, independent of the writer.
bool Inflate(const QByteArray& deflated, qsizetype expectedSize, QByteArray& out, QString& error) {
    // Zero-initialising leaves zalloc, zfree and opaque null, which tells zlib to use its default
    // allocator.
    z_stream zs{};
    // Negative window bits select raw deflate with no zlib header or Adler-32 trailer, the form
    // ZIP stores inside an entry.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        error = QStringLiteral("inflateInit2");
        return false;
    }
    out.resize(expectedSize + 1); // one spare byte shows output beyond the stated size
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    zs.avail_in = static_cast<uInt>(deflated.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call covers the whole input and output; Z_STREAM_END comes back only if
    // the stream ends within the space given.
    const int rc = inflate(&zs, Z_FINISH);
    // total_out can reach expectedSize + 1, so an entry that inflates to too much comes back one
    // byte longer than the source, and the caller's comparison fails.
    out.truncate(static_cast<qsizetype>(zs.total_out));
    // Input left over after the end of the stream means bytes after the stream's end, and this
    // counts as a failure here.
    const bool allRead = zs.avail_in == 0;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || !allRead) {
        error = QStringLiteral("inflate rc %1, input left %2").arg(rc).arg(allRead ? 0 : 1);
        return false;
    }
    return true;
}

// The helper writes all entries, commits, and returns the file as it landed on disk, so callers
// can later show it unchanged byte for byte.
QByteArray WriteArchive(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
    TZipWriter zip(path);
    for (const auto& [name, data] : entries)
        zip.Add(name, data);
    zip.Commit();
    return ReadFile(path);
}

// The child exits at once and the parent reaps it with waitpid, so the returned id belongs to no
// process, not even a zombie; _exit skips the parent's exit handlers and stdio flushes in the
// child.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry compression

struct DeflateCase {
    const char* label;
    QByteArray data;
};

// Each size from empty to 1 MiB is tried as random bytes, which cannot shrink, and as zeros, which
// shrink greatly; the seed is size + 7, e.g. 65543 for 64 KiB.
TEST(ZipDeflate, RoundTripsDataThatDeflatesBadly) {
    std::vector<DeflateCase> cases;
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(64 * 1024), qsizetype(1024 * 1024)}) {
        cases.push_back({"random", RandomBytes(size, static_cast<quint32>(size) + 7)});
        cases.push_back({"zeros", QByteArray(size, '\0')});
    }
    // Tiny PNGs: almost all header and checksum, nothing left to squeeze.
    for (int side : {1, 2, 5, 16}) {
        QImage noise(side, side, QImage::Format_ARGB32);
        QRandomGenerator gen(static_cast<quint32>(side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                noise.setPixel(x, y, gen.generate());
        cases.push_back({"tiny png", Encode(noise, "png")});
        cases.push_back({"tiny jpeg", Encode(MakePicture(side, side), "jpeg")});
    }
    cases.push_back({"png of noise", Encode(MakePicture(300, 200), "png") + RandomBytes(200000, 3)});

    for (TDeflateEffort effort : {TDeflateEffort::Full, TDeflateEffort::HuffmanOnly}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << c.data.size() << " bytes, "
                                            << (effort == TDeflateEffort::Full ? "full" : "huffman"));
            TZipEntryData e;
            try {
                // The exception is caught so a throwing case is reported and the loop goes on to
                // the remaining cases instead of ending the test.
                e = DeflateForZip(c.data, effort);
            } catch (const std::exception& ex) {
                ADD_FAILURE() << "DeflateForZip threw: " << ex.what();
                continue;
            }
            EXPECT_EQ(e.Size, static_cast<std::uint64_t>(c.data.size()));
            // crc32(0, Z_NULL, 0) gives zlib's starting value; the checksum is computed here
            // independently of the writer and must match the entry's.
            const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(c.data.constData()),
                                    static_cast<uInt>(c.data.size()));
            EXPECT_EQ(e.Crc32, static_cast<std::uint32_t>(crc));
            QByteArray back;
            QString error;
            // Inflate requires the whole stream to be consumed and to end cleanly, and the
            // comparison after it catches short or wrong output.
            ASSERT_TRUE(Inflate(e.Deflated, c.data.size(), back, error)) << error.toStdString();
            EXPECT_EQ(back, c.data);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Entries as Unix archivers write them

TEST(ZipEntries, MadeOnUnixWithUtf8NamesAndFilePermissions) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("照片.zip"));
    const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("风景照片.png"), Encode(MakePicture(20, 10), "png")},
        {QStringLiteral("夜景 2.jpg"), Encode(MakePicture(30, 20), "jpeg")},
        {QStringLiteral("plain.bmp"), Encode(MakePicture(8, 8), "bmp")},
    };
    WriteArchive(path, entries);

    // The listing comes from a reader separate from the writer, so it checks the bytes on disk
    // rather than the writer's own view of them.
    const ZipListing listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.valid) << listing.error.toStdString();
    EXPECT_TRUE(listing.crcOk);
    ASSERT_EQ(listing.entries.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = listing.entries.at(i).toObject();
        SCOPED_TRACE(entries.at(i).first.toStdString());
        EXPECT_EQ(e.value("name").toString(), entries.at(i).first);
        EXPECT_EQ(e.value("create_system").toInt(), 3) << "made on Unix";
        EXPECT_EQ(e.value("flags").toInt() & (1 << 11), 1 << 11) << "UTF-8 names";
        EXPECT_EQ(e.value("method").toInt(), 8);
        // The listing gives external_attr as a JSON number, read here as a double; its upper 16
        // bits carry the Unix mode, here a regular file with 0644: read-write for the owner and
        // read for everyone else.
        EXPECT_EQ(static_cast<qint64>(e.value("external_attr").toDouble()) >> 16, S_IFREG | 0644);
        // size is the uncompressed size, so it must equal the bytes handed to Add.
        EXPECT_EQ(e.value("size").toInt(), entries.at(i).second.size());
    }
}

TEST(ZipEntries, UnzipExtractsTheChineseNames) {
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        GTEST_SKIP() << "the unzip tool is not installed (package unzip)";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("out.zip"));
    // The third entry sits in a folder, so unzip must also create the directory from the stored
    // name.
    const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("风景照片.png"), Encode(MakePicture(20, 10), "png")},
        {QStringLiteral("夜景 2.jpg"), Encode(MakePicture(30, 20), "jpeg")},
        {QStringLiteral("相册/全家福.bmp"), Encode(MakePicture(8, 8), "bmp")},
    };
    WriteArchive(path, entries);

    // Whatever the locale, unzip must take the names as UTF-8 and not as an old code page.
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const QString dest = tmp.filePath(QStringLiteral("extracted-%1").arg(QLatin1String(locale)));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides every other locale variable, so unzip really runs under the locale
        // being tried.
        env.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
        p.setProcessEnvironment(env);
        // -q quiets the listing, -o overwrites without asking, and -d extracts into dest, which is
        // a separate folder for each locale.
        p.start(unzip, {QStringLiteral("-q"), QStringLiteral("-o"), path, QStringLiteral("-d"), dest});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        QStringList found;
        // The walk goes through dest recursively and keeps paths relative to it, so a nested file
        // reads as "相册/全家福.bmp", just like its entry name.
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(dest).relativeFilePath(it.next());
        found.sort();
        QStringList expected;
        for (const auto& e : entries)
            expected << e.first;
        expected.sort();
        EXPECT_EQ(found, expected);
        for (const auto& [name, data] : entries) {
            const QString file = QDir(dest).filePath(name);
            EXPECT_EQ(ReadFile(file), data) << name.toStdString();
            // Only owner read, owner write and other read are required, matching the 0644 stamped
            // on each entry; all other bits are masked off.
            EXPECT_EQ(QFileInfo(file).permissions() &
                          (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther)
                << name.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Putting the archive in place

TEST(ZipCommitBeside, TakesTheNameWhenNothingIsThere) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("out.zip"));
    QString written;
    {
        TZipWriter zip(path);
        zip.Add(QStringLiteral("a.png"), Encode(MakePicture(4, 4), "png"));
        written = zip.CommitBeside();
    }
    EXPECT_EQ(written, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("out.zip")});
    const ZipListing listing = ReadZipWithPython(path);
    ASSERT_TRUE(listing.valid) << listing.error.toStdString();
    EXPECT_EQ(listing.Names(), QStringList{QStringLiteral("a.png")});
}

struct BesideCase {
    const char* label;
    QString target;
    QStringList existing; // made before the run, each must stay byte-identical
    QString expected;     // the name the run's archive gets
};

TEST(ZipCommitBeside, NeverReplacesAnExistingFile) {
    // The lowest free number is taken, not the one after the highest, so a gap at (2) is filled.
    // The number goes before the last extension only, so "相册.2024.zip" becomes "相册.2024 (2).zip",
    // and a name without an extension gets it at the end.
    const std::vector<BesideCase> cases = {
        {"one archive there", "out.zip", {"out.zip"}, "out (2).zip"},
        {"numbered one taken too", "out.zip", {"out.zip", "out (2).zip"}, "out (3).zip"},
        {"gap in the numbers", "out.zip", {"out.zip", "out (3).zip"}, "out (2).zip"},
        {"no extension", "archive", {"archive"}, "archive (2)"},
        {"dots in the name", "相册.2024.zip", {"相册.2024.zip"}, "相册.2024 (2).zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        QMap<QString, QByteArray> before;
        for (int n = 0; n < c.existing.size(); ++n) {
            const QString& name = c.existing.at(n);
            // Each existing file is a real archive with its own seed, so its recorded bytes can be
            // checked afterwards for any change.
            before[name] = WriteArchive(tmp.filePath(name),
                                        {{QStringLiteral("old-%1.png").arg(n), RandomBytes(500, n)}});
        }
        QString written;
        {
            TZipWriter zip(tmp.filePath(c.target));
            zip.Add(QStringLiteral("new.png"), Encode(MakePicture(4, 4), "png"));
            written = zip.CommitBeside();
        }
        EXPECT_EQ(written, QFileInfo(tmp.filePath(c.expected)).absoluteFilePath());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(ReadFile(tmp.filePath(it.key())), it.value()) << it.key().toStdString();
        QStringList expectedFiles = c.existing;
        expectedFiles << c.expected;
        expectedFiles.sort();
        QStringList files = FilesIn(tmp.path());
        files.sort();
        EXPECT_EQ(files, expectedFiles) << "nothing else, no temporary left";
        const ZipListing listing = ReadZipWithPython(tmp.filePath(c.expected));
        ASSERT_TRUE(listing.valid) << listing.error.toStdString();
        EXPECT_EQ(listing.Names(), QStringList{QStringLiteral("new.png")});
    }
}

// The name is 251 + 4 = 255 bytes, and adding " (2)" would make 259, so the name part must be cut
// for the result to end in " (2).zip" and stay within 255 bytes.
TEST(ZipCommitBeside, ShortensAnOverlongNumberedName) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // 251 bytes of name plus ".zip": the longest name most file systems take.
    const QString target = QString(251, QLatin1Char('n')) + QStringLiteral(".zip");
    // 'n' and ".zip" are ASCII, one byte per character, so the encoded name is exactly 255 bytes.
    ASSERT_EQ(QFile::encodeName(target).size(), 255);
    const QByteArray old =
        WriteArchive(tmp.filePath(target), {{QStringLiteral("old.png"), RandomBytes(50, 1)}});
    ASSERT_FALSE(old.isEmpty()) << "the file system does not take 255-byte names";
    QString written;
    {
        TZipWriter zip(tmp.filePath(target));
        zip.Add(QStringLiteral("new.png"), RandomBytes(50, 2));
        written = zip.CommitBeside();
    }
    EXPECT_EQ(ReadFile(tmp.filePath(target)), old);
    const QString name = QFileInfo(written).fileName();
    EXPECT_TRUE(name.endsWith(QStringLiteral(" (2).zip"))) << name.toStdString();
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    EXPECT_TRUE(ReadZipWithPython(written).valid);
}

// Unlike CommitBeside, Commit overwrites an existing target, and no temporary of the writer is
// left afterwards.
TEST(ZipCommit, ReplacesTheTargetAndLeavesNoTemporary) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("out.zip"));
    WriteArchive(path, {{QStringLiteral("old.png"), RandomBytes(100, 1)}});
    WriteArchive(path, {{QStringLiteral("new.png"), RandomBytes(100, 2)}});
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("out.zip")});
    EXPECT_EQ(ReadZipWithPython(path).Names(), QStringList{QStringLiteral("new.png")});
}

// ---------------------------------------------------------------------------------------------
// Temporary archives

TEST(ZipTemporary, NameSaysWhatItIs) {
    // The temporary exists as soon as the writer is built, before any Add; its name starts with
    // the target, the marker and this process id, e.g. "out.zip.moyin-partial-4242-" for id 4242.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TZipWriter zip(tmp.filePath(QStringLiteral("out.zip")));
    const QStringList files = FilesIn(tmp.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith(
        QStringLiteral("out.zip.moyin-partial-%1-").arg(QCoreApplication::applicationPid())))
        << files.first().toStdString();
    // Abandon deletes the temporary and writes nothing at the target.
    zip.Abandon();
    EXPECT_TRUE(FilesIn(tmp.path()).isEmpty());
}

TEST(ZipTemporary, StaleOnesOfTheSameTargetAreRemoved) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // This is a reaped child's id, so temporaries tagged with it belong to a process that no
    // longer exists.
    const pid_t dead = DeadPid();
    ASSERT_GT(dead, 0);
    // Signal 0 tests only whether the process exists; ESRCH means none does, so the id has not
    // been reused by a live process.
    ASSERT_TRUE(::kill(dead, 0) != 0 && errno == ESRCH) << "the child's id was taken again at once";
    QProcess child;
    // A sleeping child gives an id that stays alive for the whole test.
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 live = child.processId();
    const qint64 own = QCoreApplication::applicationPid();

    // These names are removable: temporaries of this same target, in this same folder, tagged with
    // a dead process id, in both the current and the older naming.
    const QStringList removed = {
        QStringLiteral("out.zip.moyin-partial-%1-0").arg(dead),
        QStringLiteral("out.zip.moyin-partial-%1-3").arg(dead),
        QStringLiteral("out.zip.%1-0.tmp").arg(dead), // name used by earlier versions
    };
    // Each kept name misses removal in one way: it is the target itself, carries a live id or this
    // process's id, has an extra suffix, a non-digit before the id or no counter, names another
    // target or one that only contains or nearly matches out.zip, or is an unrelated file.
    const QStringList kept = {
        QStringLiteral("out.zip"),
        QStringLiteral("out.zip.moyin-partial-%1-0").arg(live),
        QStringLiteral("out.zip.moyin-partial-%1-7").arg(own),
        QStringLiteral("out.zip.%1-0.tmp").arg(live),
        QStringLiteral("out.zip.moyin-partial-%1-0.bak").arg(dead),
        QStringLiteral("out.zip.moyin-partial-x%1-0").arg(dead),
        QStringLiteral("out.zip.moyin-partial-%1").arg(dead),
        QStringLiteral("other.zip.moyin-partial-%1-0").arg(dead),
        QStringLiteral("xout.zip.moyin-partial-%1-0").arg(dead),
        QStringLiteral("out.zi.moyin-partial-%1-0").arg(dead),
        QStringLiteral("out.zip.%1-0.tmp.keep").arg(dead),
        QStringLiteral("notes.txt"),
    };
    // Each file holds its own name, so a kept file can be checked as untouched.
    for (const QString& name : removed + kept)
        WriteFile(tmp.filePath(name), name.toUtf8());
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("sub")));
    // This file uses the same name pattern one folder down, and cleanup must look only at the
    // target's own folder.
    WriteFile(tmp.filePath(QStringLiteral("sub/out.zip.moyin-partial-%1-0").arg(dead)), "other folder");

    {
        // Stale temporaries must be gone by the time the constructor returns, and this is checked
        // while the writer is still open.
        TZipWriter zip(tmp.filePath(QStringLiteral("out.zip")));
        for (const QString& name : removed)
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath(name))) << name.toStdString();
        for (const QString& name : kept)
            EXPECT_EQ(ReadFile(tmp.filePath(name)), name.toUtf8()) << name.toStdString();
        EXPECT_TRUE(
            QFileInfo::exists(tmp.filePath(QStringLiteral("sub/out.zip.moyin-partial-%1-0").arg(dead))));
        // Abandon removes the writer's own temporary, so afterwards the folder holds exactly the
        // kept files.
        zip.Abandon();
    }
    QStringList files = FilesIn(tmp.path());
    QStringList expected = kept;
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
    child.kill();
    child.waitForFinished(10000);
}

// Folder trees, file lists, shards and the run report, on real pictures in temporary folders.
#include "batch/BatchTree.h"
#include "BatchTestUtils.h"
#include "batch/BatchJob.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <set>
#include <unistd.h>

using namespace moyin;
using namespace moyin::test;

namespace {

// The stop flag is never set, so each call runs the batch to its end; the default scene draws
// nothing onto the pictures.
TBatchResult RunIt(const TBatchOptions& o, const DrawScene& scene = {}) {
    std::atomic<bool> stop{false};
    return RunBatch(o, scene, stop);
}

// Every file under dir, relative to it, with its bytes.
std::map<QString, QByteArray> TreeOf(const QString& dir) {
    // Keys are paths relative to dir, so output trees in different places compare equal when their
    // contents match; hidden files are included so that a stray hidden output would show up.
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] = ReadFile(path);
    }
    return files;
}

// The keys come out sorted because std::map orders them, which is why the expected lists in these
// tests are written in sorted order.
QStringList Keys(const std::map<QString, QByteArray>& m) {
    QStringList keys;
    for (const auto& [k, v] : m)
        keys << k;
    return keys;
}

// Each test gets a fresh temporary folder with "photos" as the input; the output folder is not
// made here, so a test that needs it to exist makes it first.
class BatchTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("photos");
        out = tmp.filePath("out");
        ASSERT_TRUE(QDir().mkpath(in));
    }
    // Writes a picture under the input folder, making its parent folders first; the format follows
    // the extension, and the default 24×16 size is what later tests check.
    void Picture(const QString& rel, int w = 24, int h = 16) {
        const QString path = in + "/" + rel;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        WritePicture(path, MakePicture(w, h));
    }
    // The common base for the folder tests: recursive listing on two jobs, with each test changing
    // fields from here.
    TBatchOptions Folder() const {
        TBatchOptions o;
        o.ImageFolder = in;
        o.OutPath = out;
        o.Recursive = true;
        o.Jobs = 2;
        return o;
    }
    // The output becomes the file out.zip; withFolder sets ZipFolder, which the archive test
    // expects to prefix every entry with the input folder's name.
    TBatchOptions Zip(bool withFolder) const {
        TBatchOptions o = Folder();
        o.OutZip = true;
        o.ZipFolder = withFolder;
        o.OutPath = tmp.filePath("out.zip");
        return o;
    }
    // A tree with a name collision inside a subfolder, a hidden folder and a link loop.
    void MakeTree() {
        // Five pictures outside the hidden folder, so a run finds 5 without Hidden and 6 with it.
        Picture("top.jpg");
        Picture("2024/a.png");
        Picture("2024/a.jpg"); // the same output name as a.png in the same folder
        Picture("2024/trip/b.bmp");
        Picture("2025/a.png"); // the same name in another folder: no collision
        Picture(".cache/hidden.png");
        // The link sits in 2024/trip and points to "..", which is 2024 itself, so following it
        // would list 2024 again.
        ASSERT_EQ(::symlink("..", QFile::encodeName(in + "/2024/trip/up").constData()), 0);
        // This link points at the temporary folder, which holds both the input and the output
        // trees and lies outside the input tree.
        ASSERT_EQ(::symlink(QFile::encodeName(tmp.path()).constData(),
                            QFile::encodeName(in + "/2025/outside").constData()),
                  0);
    }

    QTemporaryDir tmp;
    QString in, out;
};

} // namespace

TEST_F(BatchTree, AFolderTreeIsMirroredUnderTheOutputFolder) {
    MakeTree();
    const TBatchResult r = RunIt(Folder());
    // The hidden folder is skipped and neither link adds anything; only the a.png/a.jpg pair
    // collides, so exactly one file is renamed.
    EXPECT_EQ(r.Found, 5);
    EXPECT_EQ(r.Written, 5);
    EXPECT_EQ(r.Renamed, 1);
    // Sorted listing: a.jpg before a.png, so a.png takes the number.
    EXPECT_EQ(Keys(TreeOf(out)),
              QStringList({"2024/a (2).png", "2024/a.png", "2024/trip/b.png", "2025/a.png", "top.png"}));
    // A BMP comes out as PNG at its original size, so the default options do no scaling.
    EXPECT_EQ(QImage(out + "/2024/trip/b.png").size(), QSize(24, 16));
}

TEST_F(BatchTree, HiddenFoldersOnlyWhenAskedAndNoFolderTwice) {
    MakeTree();
    TBatchOptions o = Folder();
    o.Hidden = true;
    const TBatchResult r = RunIt(o);
    // Six: the five from MakeTree plus .cache/hidden.png.
    EXPECT_EQ(r.Found, 6);
    EXPECT_TRUE(TreeOf(out).count(".cache/hidden.png"));
    // The loop back to the top and the link out of the tree gave nothing twice and nothing outside.
    for (const QString& name : Keys(TreeOf(out)))
        EXPECT_FALSE(name.contains("up/") || name.contains("outside/")) << name.toStdString();
}

TEST_F(BatchTree, WithoutRecursiveOnlyTheTopFolder) {
    MakeTree();
    TBatchOptions o = Folder();
    o.Recursive = false;
    ASSERT_TRUE(QDir().mkpath(out)); // a plain run writes into an existing folder
    // Only top.jpg sits in the top folder; every other picture is in a subfolder.
    EXPECT_EQ(RunIt(o).Found, 1);
    EXPECT_EQ(Keys(TreeOf(out)), QStringList({"top.png"}));
}

TEST_F(BatchTree, AnOutputFolderInsideTheTreeIsNotListed) {
    MakeTree();
    TBatchOptions o = Folder();
    // The output lies inside the input tree, so the first run's outputs would otherwise be listed
    // on the second run and raise Found above 5.
    o.OutPath = in + "/done";
    EXPECT_EQ(RunIt(o).Written, 5);
    EXPECT_EQ(RunIt(o).Found, 5); // the second run does not take the first one's outputs
}

TEST_F(BatchTree, AFolderTreeIsMirroredInsideTheArchive) {
    MakeTree();
    struct Case {
        bool withFolder;
        QStringList names;
    };
    const std::vector<Case> cases = {
        {true,
         {"photos/2024/a (2).png", "photos/2024/a.png", "photos/2024/trip/b.png", "photos/2025/a.png",
          "photos/top.png"}},
        {false, {"2024/a (2).png", "2024/a.png", "2024/trip/b.png", "2025/a.png", "top.png"}},
    };
    // Both cases write the same out.zip, and the archive is read back after each run, before the
    // next case replaces it.
    for (const Case& c : cases) {
        const TBatchResult r = RunIt(Zip(c.withFolder));
        EXPECT_EQ(r.Written, 5);
        // The archive must open in the external reader and every entry's CRC must match.
        const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
        ASSERT_TRUE(z.valid) << z.error.toStdString();
        EXPECT_TRUE(z.crcOk);
        QStringList names = z.Names();
        // Only the set of names is compared; the order of entries inside the archive is not
        // checked.
        names.sort();
        EXPECT_EQ(names, c.names) << c.withFolder;
    }
}

TEST_F(BatchTree, AnOutputNeverTakesTheNameOfAMirroredFolder) {
    // The mirrored folder x.png and x.jpg's converted output would share a name, so x.jpg's output
    // becomes "x (2).png".
    Picture("x.png/inner.png"); // a folder named like an output
    Picture("x.jpg");
    const TBatchResult r = RunIt(Folder());
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(Keys(TreeOf(out)), QStringList({"x (2).png", "x.png/inner.png"}));
}

TEST(BatchFileList, SplitsLinesOrNulSeparatedEntries) {
    struct Case {
        QByteArray bytes;
        bool null;
        QStringList entries;
    };
    const std::vector<Case> cases = {
        {"a.png\nb c.png\r\n\n", false, {"a.png", "b c.png"}},
        {QByteArray("a\nb.png\0c.png\0", 14), true, {"a\nb.png", "c.png"}},
        {"相册/水印.png", false, {"相册/水印.png"}},
        {"", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFileList(c.bytes, c.null), c.entries) << c.bytes.toStdString();
}

TEST_F(BatchTree, AFileListWithOddNamesIsPlacedAsIfFoundInTheFolder) {
    // The list holds a relative name with a space, one with a newline, an absolute path inside the
    // input folder, an absolute path outside it, and a missing file; unlisted.png is never named.
    Picture("with space.png");
    Picture("new\nline.png");
    Picture("相册/水印.jpg");
    Picture("unlisted.png");
    const QString other = tmp.filePath("elsewhere.png");
    WritePicture(other, MakePicture(10, 10));
    QByteArray list;
    for (const QString& entry : {QStringLiteral("with space.png"), QStringLiteral("new\nline.png"),
                                 in + "/相册/水印.jpg", other, QStringLiteral("missing.png")})
        list += entry.toUtf8() + '\0';
    const QString listFile = tmp.filePath("list");
    WriteFile(listFile, list);
    TBatchOptions o = Folder();
    o.FilesFrom = listFile;
    o.FilesNull = true;
    const TBatchResult r = RunIt(o);
    // The missing entry is not counted as found and becomes the only issue; the file from outside
    // the tree lands at the top of the output under its own name.
    EXPECT_EQ(r.Found, 4);
    EXPECT_EQ(r.Written, 4);
    ASSERT_EQ(r.Issues.size(), 1u);
    EXPECT_TRUE(r.Issues[0].File.endsWith("missing.png"));
    EXPECT_EQ(Keys(TreeOf(out)),
              QStringList({"elsewhere.png", "new\nline.png", "with space.png", "相册/水印.png"}));
}

TEST(BatchShard, RuleIsFnv1aOfTheRelativePath) {
    // Published FNV-1a 64 values.
    EXPECT_EQ(Fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Fnv1a("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1a("foobar"), 0x85944171f73967e8ULL);
    int k = 0, n = 0;
    // ParseShard reads "k/n"; the rejected cases below cover k of 0, k above n, no slash,
    // non-numbers, an empty k and n of 0.
    EXPECT_TRUE(ParseShard("2/4", k, n));
    EXPECT_EQ(k, 2);
    EXPECT_EQ(n, 4);
    for (const char* bad : {"0/3", "4/3", "3", "a/b", "/3", "1/0"})
        EXPECT_FALSE(ParseShard(bad, k, n)) << bad;
}

TEST_F(BatchTree, EveryFileInExactlyOneShardAndTheShardsAddUpToOneRun) {
    // Colliding names across the list, so the numbering has to come from the whole list.
    for (int i = 0; i < 12; ++i) {
        // In each folder p{i}.png and p{i}.jpg map to the same output name, so 12 pairs collide
        // and 25 pictures are written in all.
        Picture(QStringLiteral("d%1/p%2.png").arg(i % 3).arg(i), 20 + i, 12);
        Picture(QStringLiteral("d%1/p%2.jpg").arg(i % 3).arg(i), 20 + i, 12);
    }
    Picture("d0/p1.x.bmp"); // "p1.png" once more
    TBatchOptions whole = Folder();
    whole.OutPath = tmp.filePath("whole");
    ASSERT_EQ(RunIt(whole).Written, 25);
    const auto one = TreeOf(whole.OutPath);
    ASSERT_EQ(one.size(), 25u);
    // For every count from 1 to 5, each shard writes its own tree; no name may appear in two
    // shards, and the joined trees must equal the single run byte for byte, so which file gets "
    // (2)" cannot depend on the shard.
    for (int n = 1; n <= 5; ++n) {
        std::map<QString, QByteArray> joined;
        int found = 0;
        for (int k = 1; k <= n; ++k) {
            TBatchOptions o = Folder();
            o.OutPath = tmp.filePath(QStringLiteral("shards%1/%2").arg(n).arg(k));
            o.ShardIndex = k;
            o.ShardCount = n;
            const TBatchResult r = RunIt(o);
            found += r.Found;
            for (const auto& [name, bytes] : TreeOf(o.OutPath))
                EXPECT_TRUE(joined.emplace(name, bytes).second) << "in two shards: " << name.toStdString();
        }
        EXPECT_EQ(found, 25) << n;
        EXPECT_TRUE(joined == one) << n;
    }
}

TEST_F(BatchTree, TheShardDoesNotDependOnTheListingOrder) {
    for (const QString& rel :
         {QStringLiteral("a/1.png"), QStringLiteral("b/2.png"), QStringLiteral("c/3.png")})
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(ShardOf(rel, n), ShardOf(QString(rel), n));
    // A file list in another order takes the same files into each shard.
    for (int i = 0; i < 8; ++i)
        Picture(QStringLiteral("f%1.png").arg(i));
    QStringList forward, backward;
    for (int i = 0; i < 8; ++i)
        forward << QStringLiteral("f%1.png").arg(i);
    for (int i = 7; i >= 0; --i)
        backward << QStringLiteral("f%1.png").arg(i);
    // The same eight files are listed forwards and backwards, split into three shards; each shard
    // must get the same names whichever order the list had.
    for (int k = 1; k <= 3; ++k) {
        TBatchOptions a = Folder(), b = Folder();
        a.FileList = forward;
        b.FileList = backward;
        a.OutPath = tmp.filePath(QStringLiteral("fw%1").arg(k));
        b.OutPath = tmp.filePath(QStringLiteral("bw%1").arg(k));
        a.ShardIndex = b.ShardIndex = k;
        a.ShardCount = b.ShardCount = 3;
        RunIt(a);
        RunIt(b);
        EXPECT_EQ(Keys(TreeOf(a.OutPath)), Keys(TreeOf(b.OutPath))) << k;
    }
}

namespace {

std::vector<QJsonObject> ReportLines(const QString& path) {
    std::vector<QJsonObject> lines;
    // Each non-empty line is parsed as a JSON object; the empty piece after the final newline is
    // skipped.
    for (const QByteArray& line : ReadFile(path).split('\n'))
        if (!line.isEmpty())
            lines.push_back(QJsonDocument::fromJson(line).object());
    return lines;
}

} // namespace

TEST_F(BatchTree, TheReportHasALinePerPictureForEachStatusAndASummary) {
    Picture("a/ok.png", 200, 100);
    Picture("a/ok.jpg", 200, 100); // renamed: ok (2).png
    Picture("b/small.png", 8, 8);  // the label does not fit: clipped
    WriteFile(in + "/b/junk.png", "not a picture");
    // Failed: its output folder cannot be made, a file stands in its place.
    Picture("c/blocked.png");
    // A plain file named "c" in the output folder stops the folder c/ from being made, so
    // blocked.png is read but cannot be written.
    ASSERT_TRUE(QDir().mkpath(out));
    WriteFile(out + "/c", "a file");
    DrawScene scene;
    scene.TextLabels.push_back({"WM", "DejaVu Sans", 10, Qt::blue, false, false, false, false, 2, 2});
    TBatchOptions o = Folder();
    o.ReportFile = tmp.filePath("report.jsonl");
    // With shard 1/1 set, the summary line carries the "shard" field checked at the end.
    o.ShardIndex = 1;
    o.ShardCount = 1;
    const TBatchResult r = RunIt(o, scene);
    const auto lines = ReportLines(o.ReportFile);
    // One line per found picture, with the summary as the last line.
    ASSERT_EQ(lines.size(), std::size_t(r.Found + 1));
    std::map<QString, QJsonObject> byName;
    // Every line except the summary is keyed by the input's file name.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        byName[QFileInfo(lines[i]["input"].toString()).fileName()] = lines[i];
    struct Case {
        const char* file;
        const char* status;
        int width, height;
        const char* output; // ending
    };
    std::vector<Case> cases = {
        {"ok.jpg", "written", 200, 100, "a/ok.png"},
        {"ok.png", "renamed", 200, 100, "a/ok (2).png"},
        {"small.png", "clipped", 8, 8, "b/small.png"},
        {"junk.png", "skipped", 0, 0, ""},
    };
    // blocked.png keeps its 24×16 size in the report because it failed only when writing.
    cases.push_back({"blocked.png", "failed", 24, 16, ""});
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.file)) << c.file;
        const QJsonObject& l = byName[c.file];
        EXPECT_EQ(l["status"].toString(), c.status) << c.file;
        EXPECT_EQ(l["width"].toInt(), c.width) << c.file;
        EXPECT_EQ(l["height"].toInt(), c.height) << c.file;
        EXPECT_TRUE(l["output"].toString().endsWith(c.output))
            << c.file << l["output"].toString().toStdString();
        EXPECT_TRUE(l.contains("milliseconds")) << c.file;
        // A reason is present exactly when the status is not "written".
        EXPECT_EQ(l["reason"].toString().isEmpty(), std::string(c.status) == "written") << c.file;
    }
    const QJsonObject& summary = lines.back();
    EXPECT_TRUE(summary["summary"].toBool());
    EXPECT_EQ(summary["found"].toInt(), r.Found);
    // Written counts the renamed and the clipped pictures as well: ok.jpg, ok (2).png and
    // small.png make 3.
    EXPECT_EQ(summary["written"].toInt(), 3);
    EXPECT_EQ(summary["renamed"].toInt(), 1);
    EXPECT_EQ(summary["skipped"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 1);
    EXPECT_EQ(summary["shard"].toString(), "1/1");
}

TEST_F(BatchTree, AProblemEntryIsReportedByOneShardOnly) {
    Picture("ok.png");
    // Four links to a target that does not exist, each one a problem entry.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(
            ::symlink("nowhere", QFile::encodeName(in + QStringLiteral("/broken%1.png").arg(i)).constData()),
            0);
    for (int n : {1, 3}) {
        int issues = 0;
        for (int k = 1; k <= n; ++k) {
            TBatchOptions o = Folder();
            o.ShardIndex = k;
            o.ShardCount = n;
            issues += int(RunIt(o).Issues.size());
        }
        // Whether one shard or three, the issues add up to 4, so each broken entry is reported by
        // exactly one shard.
        EXPECT_EQ(issues, 4) << n;
    }
}

TEST_F(BatchTree, ALinkedFolderInsideTheTreeIsListedUnderItsOwnPlace) {
    Picture("b/x.png");
    Picture("hidden/.not/y.png");
    ASSERT_TRUE(QDir().mkpath(in + "/a"));
    // "a/link" sorts before "b": the folder must still come out as b/.
    ASSERT_EQ(::symlink("../b", QFile::encodeName(in + "/a/link").constData()), 0);
    // The hidden folder .not is skipped where it really sits, since Hidden is off, but it is still
    // reached through the visible link a/shown.
    ASSERT_EQ(::symlink("../hidden/.not", QFile::encodeName(in + "/a/shown").constData()), 0);
    const TBatchResult r = RunIt(Folder());
    // x.png is found once, under b/, although a/link sorts first; y.png is found through a/shown.
    EXPECT_EQ(r.Found, 2);
    // A folder only reached through a link is listed there.
    EXPECT_EQ(Keys(TreeOf(out)), QStringList({"a/shown/y.png", "b/x.png"}));
}

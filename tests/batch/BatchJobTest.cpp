// The batch engine on real pictures in temporary folders, real codecs, a real SQLite image
// library and real ZIP archives read back by Python's zipfile.
#include "batch/BatchJob.h"
#include "BatchTestUtils.h"
#include "batch/FileSearch.h"
#include "batch/ThreadPool.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <mutex>
#include <random>

using namespace moyin;
using namespace moyin::test;

namespace {

// What one run gives back: the engine's result, plus every (total, done) pair the progress
// callback reported, in the order the callbacks took the lock.
struct Outcome {
    TBatchResult result;
    std::vector<std::pair<int, int>> progress;
};

// Runs a batch; StopAfter > 0 presses Stop once that many pictures are done.
Outcome RunIt(const TBatchOptions& o, const DrawScene& scene = {}, int stopAfter = 0) {
    Outcome run;
    // Passed by reference to RunBatch and set from inside the callback; the engine reads it while
    // it runs.
    std::atomic<bool> stop{false};
    std::mutex m;
    run.result = RunBatch(o, scene, stop, [&](int total, int done) {
        std::lock_guard lock(m);
        run.progress.emplace_back(total, done);
        if (stopAfter > 0 && done == stopAfter)
            stop = true;
    });
    // RunBatch has returned by now, so the progress list is complete and no callback can still
    // touch it.
    return run;
}

// Reads by content, not by extension; a file that cannot be read gives a null QImage, so the size
// checks below fail instead of crashing.
QImage Decode(const QString& path) {
    QImageReader r(path);
    return r.read();
}

// Every test gets a fresh temporary folder holding an empty "photos" input folder and an empty
// "out" folder; QTemporaryDir deletes it all when the fixture is destroyed.
class BatchJob : public ::testing::Test {
protected:
    // An ASSERT failure here ends the test before its body runs, so no test works with a half-made
    // folder.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("photos");
        out = tmp.filePath("out");
        ASSERT_TRUE(QDir().mkpath(in));
        ASSERT_TRUE(QDir().mkpath(out));
    }
    // ExtIndex picks the output format; the name tests below give 0 as png, 1 as jpg and 2 as bmp.
    TBatchOptions Folder(int ext = 0) const {
        TBatchOptions o;
        o.ImageFolder = in;
        o.OutPath = out;
        o.ExtIndex = ext;
        return o;
    }
    // The archive goes in the temporary root, beside "photos" and "out" rather than inside either.
    // So the tests can check that nothing else was left next to it.
    TBatchOptions Zip(bool withFolder, int ext = 0) const {
        TBatchOptions o = Folder(ext);
        o.OutZip = true;
        o.ZipFolder = withFolder;
        o.OutPath = tmp.filePath("out.zip");
        return o;
    }
    // The name may hold a subfolder relative to the input folder, as "e.png/inner.png" does below,
    // provided that folder exists.
    void Picture(const QString& name, int w = 64, int h = 48) {
        WritePicture(in + "/" + name, MakePicture(w, h));
    }

    QTemporaryDir tmp;
    QString in, out;
};

} // namespace

// ---- file names ----

TEST(FileNames, BaseNameCutsAtTheFirstDot) {
    // FileBaseName(file, withPath, withExt): without the extension, the name is cut at its first
    // dot, so "scan.final.png" gives "scan". ".hidden.png" gives an empty base because its first
    // dot is at position 0, and a path ending in a slash has no file name at all.
    struct Case {
        QString file;
        bool withPath, withExt;
        QString expected;
    } cases[] = {
        {"/a/b/scan.final.png", false, false, "scan"},
        {"/a/b/scan.final.png", false, true, "scan.final.png"},
        {"/a/b/scan.final.png", true, false, "/a/b/scan"},
        {"/a/b/.hidden.png", false, false, ""},
        {"/a/b/noext", false, false, "noext"},
        {"/a/b/", false, false, ""},
        {"plain.jpg", true, false, "plain"},
    };
    // The file name goes with each failure so the failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(FileBaseName(c.file, c.withPath, c.withExt), c.expected) << c.file.toStdString();
}

// Matching keeps the case of the list entries: ".XPNGX" matches "PNG" but not "png". An empty
// list, or one holding ".*", matches every extension.
TEST(FileNames, ExtensionMatching) {
    const QStringList exts = BatchImageExts;
    EXPECT_TRUE(MatchFileExt(".JPG", exts));
    EXPECT_TRUE(MatchFileExt(".PNG", exts));
    EXPECT_TRUE(MatchFileExt(".BMP", exts));
    EXPECT_FALSE(MatchFileExt(".JPEG", exts));
    EXPECT_FALSE(MatchFileExt(".GIF", exts));
    EXPECT_FALSE(MatchFileExt("", exts));
    EXPECT_TRUE(MatchFileExt(".ANY", {}));
    EXPECT_TRUE(MatchFileExt(".ANY", {".*", ".jpg"}));
    EXPECT_TRUE(MatchFileExt(".XPNGX", {"PNG"})); // an entry found unchanged within the extension
    EXPECT_FALSE(MatchFileExt(".XPNGX", {"png"}));
}

// The last path part is taken whether or not the path ends in a slash. A bare name is its own
// result, and the root gives whatever name the volume has.
TEST(FileNames, FolderNameForArchiveEntries) {
    EXPECT_EQ(ExtractDirName("/home/u/photos/"), "photos");
    EXPECT_EQ(ExtractDirName("/home/u/photos"), "photos");
    EXPECT_EQ(ExtractDirName("photos"), "photos");
    EXPECT_EQ(ExtractDirName("/"), QStorageInfo("/").name()); // the volume label, often empty
}

// The output name is the base cut at the first dot plus the extension of the chosen format,
// whatever the input's own extension was. "scan.final.png" with index 1 gives "scan.jpg".
TEST(FileNames, OutputNameTakesTheFormatsExtension) {
    EXPECT_EQ(BatchOutputName("/x/scan.final.png", 1), "scan.jpg");
    EXPECT_EQ(BatchOutputName("/x/a.JPG", 0), "a.png");
    EXPECT_EQ(BatchOutputName("/x/b.png", 2), "b.bmp");
}

// ---- which files a run takes ----

TEST_F(BatchJob, TakesOnlyJpgPngBmpOfTheFolderItself) {
    // Only a, b and c count. The .gif holds real PNG bytes, yet it is left out by its extension.
    // ".jpeg" is not one of the taken extensions, and the folder "e.png" and the picture inside it
    // are not searched.
    Picture("a.JPG");
    Picture("b.png");
    Picture("c.bmp");
    WriteFile(in + "/c.gif", Encode(MakePicture(8, 8), "png"));
    Picture("d.jpeg");
    ASSERT_TRUE(QDir().mkpath(in + "/e.png"));
    Picture("e.png/inner.png");
    const Outcome run = RunIt(Folder());
    EXPECT_EQ(FilesIn(out), QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(run.result.Found, 3);
    EXPECT_EQ(run.result.Processed, 3);
    EXPECT_EQ(run.result.Written, 3);
    EXPECT_TRUE(run.result.AllWritten());
    EXPECT_TRUE(BatchSummary(run.result).isEmpty());
    // Four reports: one at the start with done 0, then one after each of the three pictures.
    ASSERT_EQ(run.progress.size(), 4u);
    EXPECT_EQ(run.progress.front(), std::make_pair(3, 0));
    EXPECT_EQ(run.progress.back(), std::make_pair(3, 3));
}

// The same run is made twice, first to the folder and then to an archive, and both must pick
// exactly the same two files.
TEST_F(BatchJob, MixedFolderGivesExactlyTwoOutputs) {
    Picture("a.JPG");
    Picture("b.png");
    WriteFile(in + "/c.gif", Encode(MakePicture(8, 8), "png"));
    Picture("d.jpeg");
    ASSERT_TRUE(QDir().mkpath(in + "/e.png"));
    // The folder run goes first; the archive run writes only out.zip, so the outputs of the first
    // run stay as they were.
    for (bool zip : {false, true}) {
        const Outcome run = RunIt(zip ? Zip(false) : Folder());
        EXPECT_EQ(run.result.Found, 2);
        EXPECT_EQ(run.result.Written, 2);
        EXPECT_EQ(run.progress.back(), std::make_pair(2, 2));
        if (zip) {
            const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
            ASSERT_TRUE(z.valid) << z.error.toStdString();
            QStringList names = z.Names();
            names.sort();
            EXPECT_EQ(names, QStringList({"a.png", "b.png"}));
        } else {
            EXPECT_EQ(FilesIn(out), QStringList({"a.png", "b.png"}));
        }
    }
}

// With no picture to take, the archive is still written, with zero entries, and progress is
// reported once as (0, 0).
TEST_F(BatchJob, EmptyFolderStillMakesAValidEmptyArchive) {
    const Outcome run = RunIt(Zip(true));
    EXPECT_EQ(run.result.Found, 0);
    EXPECT_TRUE(run.result.Error.isEmpty());
    EXPECT_EQ(run.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
    const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
    ASSERT_TRUE(z.valid) << z.error.toStdString();
    EXPECT_EQ(z.entries.size(), 0);
    // The "photos" and "out" folders are there too but are not files, so the only file in the root
    // must be the archive.
    EXPECT_EQ(FilesIn(tmp.path()), QStringList({"out.zip"})); // no temporary left behind
}

// ---- sizes, names, collisions ----

TEST_F(BatchJob, CustomSizeOnlyWhenBothSidesAreAboveZero) {
    Picture("wide.png", 120, 40);
    Picture("tall.jpg", 30, 90);
    struct Case {
        bool custom;
        int w, h;
        bool forced;
    } cases[] = {
        {true, 800, 0, false}, {true, 0, 600, false}, {true, 800, 600, true}, {false, 800, 600, false}};
    for (const auto& c : cases) {
        // Emptying the output folder between cases keeps the earlier case's files from colliding
        // with this one's.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        TBatchOptions o = Folder();
        o.CustomSize = c.custom;
        o.Width = c.w;
        o.Height = c.h;
        const Outcome run = RunIt(o);
        ASSERT_EQ(run.result.Written, 2);
        const QSize wide = Decode(out + "/wide.png").size();
        const QSize tall = Decode(out + "/tall.png").size();
        if (c.forced) {
            EXPECT_EQ(wide, QSize(800, 600));
            EXPECT_EQ(tall, QSize(800, 600));
        } else {
            EXPECT_EQ(wide, QSize(120, 40)) << c.w << "x" << c.h;
            EXPECT_EQ(tall, QSize(30, 90)) << c.w << "x" << c.h;
        }
    }
}

// Folder(1) asks for JPEG, and the reader checks the written file's content, not just its name.
TEST_F(BatchJob, OutputNameIsCutAtTheFirstDotAndTakesTheFormat) {
    Picture("scan.final.png");
    const Outcome run = RunIt(Folder(1));
    EXPECT_EQ(FilesIn(out), QStringList({"scan.jpg"}));
    QImageReader r(out + "/scan.jpg");
    EXPECT_EQ(r.format(), "jpeg");
    EXPECT_EQ(r.size(), QSize(64, 48));
}

// Both inputs cut down to the base "x", so one becomes x.jpg and the other "x (2).jpg". Which
// picture gets which name is not fixed, so the sizes are compared as a set.
TEST_F(BatchJob, CollidingNamesAreNumberedNotReplaced) {
    WritePicture(in + "/x.1.jpg", MakePicture(10, 10));
    WritePicture(in + "/x.2.jpg", MakePicture(20, 20));
    WriteFile(out + "/old.png", "unrelated file from before"); // not ours: left alone
    const Outcome run = RunIt(Folder(1));
    EXPECT_EQ(FilesIn(out), QStringList({"old.png", "x (2).jpg", "x.jpg"}));
    EXPECT_EQ(run.result.Written, 2);
    EXPECT_EQ(run.result.Renamed, 1);
    QSet<QSize> sizes{Decode(out + "/x.jpg").size(), Decode(out + "/x (2).jpg").size()};
    EXPECT_EQ(sizes, (QSet<QSize>{QSize(10, 10), QSize(20, 20)}));
    EXPECT_FALSE(BatchSummary(run.result).isEmpty());
}

// Writing PNG into the input folder would give a.png and b.png again. Each output is numbered
// instead, so Renamed counts both. Gray changes the pixels, so a replaced input would show in its
// bytes.
TEST_F(BatchJob, AnOutputNeverReplacesAnInput) {
    Picture("a.png", 30, 20);
    Picture("b.png", 31, 21);
    const QByteArray before = ReadFile(in + "/a.png");
    TBatchOptions o = Folder(0);
    o.OutPath = in; // same folder, same format
    o.Gray = true;
    const Outcome run = RunIt(o);
    EXPECT_EQ(run.result.Written, 2);
    EXPECT_EQ(run.result.Renamed, 2);
    EXPECT_EQ(ReadFile(in + "/a.png"), before);
    EXPECT_EQ(FilesIn(in), QStringList({"a (2).png", "a.png", "b (2).png", "b.png"}));
}

// The second run writes a.jpg again where the first run put it, with no "a (2).jpg" beside it.
TEST_F(BatchJob, ASecondRunReplacesItsOwnEarlierOutputs) {
    Picture("a.png");
    RunIt(Folder(1));
    const Outcome again = RunIt(Folder(1));
    EXPECT_EQ(again.result.Renamed, 0);
    EXPECT_EQ(FilesIn(out), QStringList({"a.jpg"}));
}

// With the folder, entries are prefixed by the last part of ImageFolder, with or without a
// trailing slash. The non-ASCII name checks that names are stored as UTF-8.
TEST_F(BatchJob, ArchiveEntryNamesWithAndWithoutTheFolder) {
    Picture("a.png");
    Picture("水印 图.jpg");
    struct Case {
        QString folderText;
        bool withFolder;
        QStringList expected;
    } cases[] = {
        {in + "/", true, {"photos/a.png", "photos/水印 图.png"}},
        {in, true, {"photos/a.png", "photos/水印 图.png"}},
        {in, false, {"a.png", "水印 图.png"}},
    };
    for (const auto& c : cases) {
        TBatchOptions o = Zip(c.withFolder);
        o.ImageFolder = c.folderText;
        const Outcome run = RunIt(o);
        ASSERT_TRUE(run.result.Error.isEmpty()) << run.result.Error.toStdString();
        const ZipListing z = ReadZipWithPython(o.OutPath);
        ASSERT_TRUE(z.valid) << z.error.toStdString();
        EXPECT_TRUE(z.crcOk);
        QStringList names = z.Names();
        names.sort();
        EXPECT_EQ(names, c.expected);
        for (const auto& e : z.entries) {
            const QJsonObject entry = e.toObject();
            EXPECT_EQ(entry.value("method").toInt(), 8); // deflate
            EXPECT_TRUE(entry.value("flags").toInt() & 0x800) << "UTF-8 flag";
            EXPECT_GT(entry.value("size").toInt(), 0);
            // The first element of the entry's date is its year; the check only shows that a real
            // time was stored.
            EXPECT_GE(entry.value("date").toArray().at(0).toInt(), 2020);
        }
    }
}

// x.1.jpg and x.2.jpg both cut to "x", and X.png cuts to "X". Renamed being 2 shows that names
// differing only in case count as a clash too. The case-folded count of 3 proves no two entries
// can be mistaken for one another.
TEST_F(BatchJob, ArchiveEntryNamesNeverRepeat) {
    WritePicture(in + "/x.1.jpg", MakePicture(10, 10));
    WritePicture(in + "/x.2.jpg", MakePicture(12, 12));
    WritePicture(in + "/X.png", MakePicture(14, 14));
    const Outcome run = RunIt(Zip(false));
    EXPECT_EQ(run.result.Written, 3);
    EXPECT_EQ(run.result.Renamed, 2);
    const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
    ASSERT_TRUE(z.valid);
    QStringList folded;
    for (const QString& n : z.Names())
        folded << n.toCaseFolded();
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), 3);
}

// The archive path points at an input picture: the run must end with an error, write nothing and
// leave the picture's bytes and the folder as they were.
TEST_F(BatchJob, AnArchiveNeverReplacesAnInputPicture) {
    Picture("a.png");
    const QByteArray before = ReadFile(in + "/a.png");
    TBatchOptions o = Zip(true);
    o.OutPath = in + "/a.png";
    const Outcome run = RunIt(o);
    EXPECT_FALSE(run.result.Error.isEmpty());
    EXPECT_EQ(run.result.Written, 0);
    EXPECT_EQ(ReadFile(in + "/a.png"), before);
    EXPECT_EQ(FilesIn(in), QStringList({"a.png"}));
}

// A file already at the archive path is replaced only by a complete archive, and no temporary file
// is left next to it.
TEST_F(BatchJob, AnExistingArchiveIsReplacedByAWholeOne) {
    Picture("a.png");
    WriteFile(tmp.filePath("out.zip"), "not an archive");
    const Outcome run = RunIt(Zip(true));
    EXPECT_TRUE(run.result.AllWritten());
    const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
    ASSERT_TRUE(z.valid);
    EXPECT_EQ(z.Names(), QStringList({"photos/a.png"}));
    EXPECT_EQ(FilesIn(tmp.path()), QStringList({"out.zip"}));
}

// ---- grayscale and opacity ----

TEST_F(BatchJob, GrayAfterWithOpacityFortyGivesGrayFortyPercentOpaquePng) {
    // A red picture with a blue text label; each case checks the gray, colour and opacity of every
    // pixel.
    WritePicture(in + "/red.png", MakePicture(40, 40, Qt::red, Qt::red));
    DrawScene scene;
    scene.TextLabels.push_back({"WM", "DejaVu Sans", 14, Qt::blue, true, false, false, false, 2, 2});
    struct Case {
        bool gray;
        int alpha;
    } cases[] = {{true, 40}, {false, 40}, {true, 100}};
    for (const auto& c : cases) {
        TBatchOptions o = Folder(0);
        o.Gray = c.gray;
        o.GrayBefore = false;
        o.Alpha = c.alpha;
        ASSERT_EQ(RunIt(o, scene).result.Written, 1);
        const QImage img = Decode(out + "/red.png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull());
        bool allGray = true, anyColour = false, labelSeen = false;
        int minAlpha = 255, maxAlpha = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // A tolerance of 1 lets rounding in the gray conversion pass.
                allGray &= std::abs(qRed(p) - qGreen(p)) <= 1 && std::abs(qGreen(p) - qBlue(p)) <= 1;
                anyColour |= qRed(p) != qGreen(p);
                // In colour the label shows as blue well above red; in gray the blue text turns
                // into dark pixels with a red channel under 50.
                labelSeen |= qBlue(p) > qRed(p) + 20 || (c.gray && qRed(p) < 50);
                minAlpha = std::min(minAlpha, qAlpha(p));
                maxAlpha = std::max(maxAlpha, qAlpha(p));
            }
        // Opacity is applied only with Gray set: 40 gives round(255 * 0.4) = 102 on every pixel,
        // and 100 gives 255. Without gray every pixel stays fully opaque.
        const int expectedAlpha = c.gray ? qRound(255 * c.alpha / 100.0) : 255;
        EXPECT_EQ(allGray, c.gray) << c.gray << " " << c.alpha;
        EXPECT_EQ(anyColour, !c.gray);
        EXPECT_TRUE(labelSeen);
        EXPECT_NEAR(minAlpha, expectedAlpha, 1);
        EXPECT_NEAR(maxAlpha, expectedAlpha, 1);
    }
}

// With GrayBefore the picture is grayed first and the labels are drawn after it, so the label
// keeps its colour and every pixel stays opaque.
TEST_F(BatchJob, GrayBeforeKeepsTheLabelsColours) {
    // The image label's picture comes from a real image library file.
    const QString db = tmp.filePath("DATA.db3");
    OpenImageLibrary(db);
    const QByteArray logo = Encode(MakePicture(8, 8, Qt::blue, Qt::blue), "png");
    // The logo is stored under id 4242, which the image label below refers to and ReadImage looks
    // up in the library.
    AddLibraryImage("logo", 8, 8, logo, 4242);
    DrawScene scene;
    scene.ImageLabels.push_back({4242, 20, 10, 16, 16});
    scene.ReadImage = [](int id, QByteArray& bytes) { return ReadLibraryImage(id, bytes); };
    Picture("photo.png", 60, 40); // red to green

    TBatchOptions o = Folder(0);
    o.Gray = true;
    o.GrayBefore = true;
    o.Alpha = 40; // plays no part before the labels
    const Outcome run = RunIt(o, scene);
    // The library is closed only after RunBatch has returned, since ReadImage uses it during the
    // run.
    CloseImageLibrary();
    ASSERT_EQ(run.result.Written, 1);
    const QImage img = Decode(out + "/photo.png").convertToFormat(QImage::Format_ARGB32);
    // (28, 18) lies inside the label placed at (20, 10) with a size of 16x16, which covers x
    // 20..35 and y 10..25.
    const QRgb label = img.pixel(28, 18);
    EXPECT_EQ(qBlue(label), 255);
    EXPECT_LT(qRed(label), 10);
    // These points lie outside the label, where the grayed picture must show.
    for (QPoint p : {QPoint(2, 2), QPoint(57, 37), QPoint(5, 30)}) {
        const QRgb q = img.pixel(p);
        EXPECT_NEAR(qRed(q), qGreen(q), 1);
        EXPECT_NEAR(qGreen(q), qBlue(q), 1);
        EXPECT_EQ(qAlpha(q), 255);
    }
}

// The label is given in output pixels: at (10, 10) with a size of 20x20 it covers 10..29 on both
// the 40x40 and the 400x300 picture, and (31, 31) lies outside it.
TEST_F(BatchJob, LabelsLandOnTheSamePixelsWhateverThePictureSize) {
    DrawScene scene;
    scene.ImageLabels.push_back({7, 10, 10, 20, 20});
    const QByteArray blue = Encode(MakePicture(4, 4, Qt::blue, Qt::blue), "png");
    // Only id 7 has a picture; any other id reports failure through the false return.
    scene.ReadImage = [blue](int id, QByteArray& bytes) {
        if (id != 7)
            return false;
        bytes = blue;
        return true;
    };
    Picture("small.png", 40, 40);
    Picture("large.png", 400, 300);
    ASSERT_EQ(RunIt(Folder(0), scene).result.Written, 2);
    // PNG is lossless, so the label's pixels can be compared exactly.
    for (const QString name : {"small.png", "large.png"}) {
        const QImage img = Decode(out + "/" + name);
        EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 255)) << name.toStdString();
        EXPECT_EQ(img.pixel(29, 29), qRgb(0, 0, 255)) << name.toStdString();
        EXPECT_NE(img.pixel(31, 31), qRgb(0, 0, 255)) << name.toStdString();
    }
}

// ---- stopping, broken input, unwritable output ----

TEST_F(BatchJob, StopAfterTheThirdOfTenLeavesExactlyThree) {
    // Ten pictures; RunIt presses Stop when the third is reported done, for folder and archive
    // output, with one worker and with four.
    for (int i = 0; i < 10; ++i)
        Picture(QStringLiteral("p%1.png").arg(i), 200, 150);
    for (bool zip : {false, true}) {
        for (int jobs : {1, 4}) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            // Each round starts with no archive at the path; an existing one would make a stopped
            // run write beside it instead.
            QFile::remove(tmp.filePath("out.zip"));
            TBatchOptions o = zip ? Zip(true) : Folder();
            o.Jobs = jobs;
            const Outcome run = RunIt(o, {}, 3);
            if (zip) { // no archive was there: the stopped run's archive takes the name
                EXPECT_EQ(run.result.Archive, o.OutPath);
            }
            EXPECT_TRUE(run.result.Stopped);
            EXPECT_EQ(run.result.Processed, 3);
            EXPECT_EQ(run.result.Written, 3);
            // After Stop no further progress is reported, even with four workers, so the last pair
            // is (10, 3).
            EXPECT_EQ(run.progress.back(), std::make_pair(10, 3));
            if (zip) {
                const ZipListing z = ReadZipWithPython(o.OutPath);
                ASSERT_TRUE(z.valid) << z.error.toStdString();
                EXPECT_TRUE(z.crcOk);
                EXPECT_EQ(z.entries.size(), 3);
            } else {
                EXPECT_EQ(FilesIn(out).size(), 3);
            }
            EXPECT_FALSE(BatchSummary(run.result).isEmpty());
        }
    }
}

TEST_F(BatchJob, AnUndecodablePictureIsSkippedAndTheRunGoesOn) {
    // b.png holds text and c.jpg holds only zero bytes. Both are found and processed but not
    // written, and each gets one issue.
    Picture("a.png");
    WriteFile(in + "/b.png", "this is no picture at all");
    WriteFile(in + "/c.jpg", QByteArray(2000, '\0'));
    Picture("d.bmp");
    for (bool zip : {false, true}) {
        // Folder(1) gives JPEG outputs, while Zip(false) keeps index 0 and gives PNG entries,
        // which is why the expected names differ.
        const Outcome run = RunIt(zip ? Zip(false) : Folder(1));
        EXPECT_EQ(run.result.Found, 4);
        EXPECT_EQ(run.result.Processed, 4);
        EXPECT_EQ(run.result.Written, 2);
        EXPECT_EQ(run.result.Undecodable, 2);
        ASSERT_EQ(run.result.Issues.size(), 2u);
        EXPECT_TRUE(BatchSummary(run.result).contains(QStringLiteral("2 个不是可识别的图像")));
        if (zip) {
            const ZipListing z = ReadZipWithPython(tmp.filePath("out.zip"));
            ASSERT_TRUE(z.valid);
            QStringList names = z.Names();
            names.sort();
            EXPECT_EQ(names, QStringList({"a.png", "d.png"}));
        } else {
            EXPECT_EQ(FilesIn(out), QStringList({"a.jpg", "d.jpg"}));
        }
    }
}

// Two pictures, but the output path is a plain file.
TEST_F(BatchJob, AnUnwritableOutputFolderEndsTheRunWithOneReason) {
    Picture("a.png");
    Picture("b.png");
    // A file where the output folder should be, so no output can be created inside it.
    WriteFile(tmp.filePath("blocker"), "a file where a folder should be");
    TBatchOptions o = Folder();
    o.OutPath = tmp.filePath("blocker"); // not a folder: nothing can be written into it
    const Outcome run = RunIt(o);
    // The cause would hit every picture: said once, and the run ends.
    EXPECT_EQ(run.result.Processed, 1);
    EXPECT_EQ(run.result.Written, 0);
    EXPECT_EQ(run.result.Failed, 1);
    EXPECT_FALSE(run.result.AllWritten());
    ASSERT_EQ(run.result.Issues.size(), 1u);
    EXPECT_EQ(run.result.Issues[0].kind, TBatchFileIssue::Failed);
    EXPECT_TRUE(run.result.Error.contains(QStringLiteral("输出路径不是文件夹")))
        << run.result.Error.toStdString();
    const QString summary = BatchSummary(run.result);
    EXPECT_TRUE(summary.contains(QStringLiteral("1 个读取或写入失败"))) << summary.toStdString();
    // The second picture is counted as not processed because the run ended after the first
    // failure.
    EXPECT_TRUE(summary.contains(QStringLiteral("1 个未处理"))) << summary.toStdString();
}

// The archive's parent folders do not exist. The run must report an error and must not create
// them.
TEST_F(BatchJob, AnArchiveThatCannotBeCreatedEndsTheRunWithAMessage) {
    Picture("a.png");
    TBatchOptions o = Zip(true);
    o.OutPath = tmp.filePath("missing/folder/out.zip");
    const Outcome run = RunIt(o);
    EXPECT_FALSE(run.result.Error.isEmpty());
    EXPECT_EQ(run.result.Written, 0);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("missing")));
}

// ---- several workers ----

TEST_F(BatchJob, SeveralWorkersWriteTheSameOutputsInInputOrder) {
    // Twelve pictures of twelve sizes, so entries cannot be told apart by size by chance.
    for (int i = 0; i < 12; ++i)
        WritePicture(in + QStringLiteral("/f%1.png").arg(i), MakePicture(50 + i * 7, 40 + i * 3));
    QStringList listed;
    // The order in which the file search lists the pictures is the order the archive entries must
    // follow.
    SearchFiles(in, BatchImageExts, [&](int, const QString& p) { listed << FileBaseName(p, false, false); });
    DrawScene scene;
    scene.TextLabels.push_back({"墨印", "DejaVu Sans", 10, Qt::yellow, false, false, false, false, 3, 3});
    QList<QByteArray> outputs[2];
    int k = 0;
    for (int jobs : {1, 4}) {
        TBatchOptions o = Zip(false);
        o.OutPath = tmp.filePath(QStringLiteral("jobs%1.zip").arg(jobs));
        o.Jobs = jobs;
        const Outcome run = RunIt(o, scene);
        EXPECT_TRUE(run.result.AllWritten());
        // Every report raises done by exactly one from 0, so no count is skipped or repeated, even
        // with four workers.
        for (std::size_t i = 0; i < run.progress.size(); ++i)
            EXPECT_EQ(run.progress[i].second, int(i));
        const ZipListing z = ReadZipWithPython(o.OutPath);
        ASSERT_TRUE(z.valid);
        QStringList expected;
        for (const QString& b : listed)
            expected << b + ".png";
        EXPECT_EQ(z.Names(), expected);
        for (const auto& e : z.entries)
            outputs[k] << QByteArray::number(e.toObject().value("size").toInt());
        ++k;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// BMP outputs of several megabytes are made in buffers kept from one picture to the next and
// written to the disk from where they are: every output is still exactly the picture, with one
// worker or several and with pictures of two sizes taking turns.
TEST_F(BatchJob, LargeBmpOutputsAreEachTheirOwnPicture) {
    // 1800x1700 is about 3 million pixels, so each BMP is over 8 MiB (8,388,608 bytes) at 3 or 4
    // bytes per pixel. The two sizes take turns, so a kept buffer is reused for a picture of other
    // dimensions.
    const QSize sizes[] = {{1800, 1700}, {1700, 1800}};
    for (int i = 0; i < 6; ++i) {
        const QSize size = sizes[i % 2];
        WritePicture(in + QStringLiteral("/p%1.jpg").arg(i),
                     MakePicture(size.width(), size.height(), QColor::fromHsv(i * 50, 200, 200), Qt::black));
    }
    for (const int jobs : {1, 3}) {
        TBatchOptions o = Folder(2);
        o.Jobs = jobs;
        const Outcome run = RunIt(o);
        ASSERT_TRUE(run.result.AllWritten()) << run.result.Error.toStdString();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "jobs " << jobs << " picture " << i);
            const QImage picture = Decode(in + QStringLiteral("/p%1.jpg").arg(i));
            const QByteArray written = ReadFile(out + QStringLiteral("/p%1.bmp").arg(i));
            const QByteArray expected = Encode(picture, "bmp");
            // 8 << 20 is 8,388,608 bytes, so each output really is large enough for the
            // kept-buffer path to matter.
            ASSERT_GT(written.size(), 8 << 20);
            ASSERT_EQ(written.size(), expected.size());
            // All but the resolution, which the compositor sets for its text.
            EXPECT_TRUE(written.left(38) == expected.left(38));
            EXPECT_TRUE(written.mid(46) == expected.mid(46));
        }
    }
}

// Pictures that follow others in a run get the buffers those left behind (decoded pixels, a resized
// base, PNG scratch and output buffers): each output is still the one its picture gives alone.
TEST_F(BatchJob, AnOutputIsTheSameWhetherItsPictureComesFirstOrAfterOthers) {
    // 2400x2000 and 2000x2400 take turns. With LongSide 2300 the long side of each is scaled down
    // to 2300.
    const QSize sizes[] = {{2400, 2000}, {2000, 2400}};
    for (int i = 0; i < 4; ++i) {
        const QSize size = sizes[i % 2];
        WritePicture(in + QStringLiteral("/p%1.jpg").arg(i),
                     MakePicture(size.width(), size.height(), QColor::fromHsv(i * 80, 200, 200), Qt::black));
    }
    const struct {
        const char* what;
        int ext;
        const char* suffix;
        int longSide;
    } cases[] = {{"PNG", 0, "png", 0}, {"resized, JPEG", 1, "jpg", 2300}};
    for (const auto& c : cases) {
        std::vector<QByteArray> alone;
        for (int i = 0; i < 4; ++i) {
            // One folder per format and picture, such as "1-alone2", so each picture is the only
            // one in its own run.
            const QString dir = tmp.filePath(QStringLiteral("%1-alone%2").arg(c.ext).arg(i));
            ASSERT_TRUE(QDir().mkpath(dir + "/out"));
            ASSERT_TRUE(
                QFile::copy(in + QStringLiteral("/p%1.jpg").arg(i), dir + QStringLiteral("/p%1.jpg").arg(i)));
            TBatchOptions o = Folder(c.ext);
            o.ImageFolder = dir;
            o.OutPath = dir + "/out";
            o.LongSide = c.longSide;
            ASSERT_TRUE(RunIt(o).result.AllWritten());
            alone.push_back(ReadFile(dir + QStringLiteral("/out/p%1.%2").arg(i).arg(c.suffix)));
            ASSERT_FALSE(alone.back().isEmpty());
        }
        for (const int jobs : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.what << ", jobs " << jobs);
            TBatchOptions o = Folder(c.ext);
            // A separate output folder per format and worker count, such as "0-all3", so the runs
            // never number each other's files.
            o.OutPath = tmp.filePath(QStringLiteral("%1-all%2").arg(c.ext).arg(jobs));
            ASSERT_TRUE(QDir().mkpath(o.OutPath));
            o.LongSide = c.longSide;
            o.Jobs = jobs;
            ASSERT_TRUE(RunIt(o).result.AllWritten());
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(ReadFile(o.OutPath + QStringLiteral("/p%1.%2").arg(i).arg(c.suffix)) ==
                            alone[size_t(i)])
                    << "picture " << i;
        }
    }
}

// Every worker of the shared pool is held by a task that waits on the gate. If the run needed a
// pool worker it would never finish, because the gate is opened only after RunIt returns.
TEST_F(BatchJob, APoolBusyWithOtherWorkDoesNotStallTheRun) {
    for (int i = 0; i < 3; ++i)
        Picture(QStringLiteral("p%1.png").arg(i));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> blocked{0};
    for (int i = 0; i < ThreadPool().Size(); ++i)
        ThreadPool().Queue([gate, &blocked] {
            ++blocked;
            gate.wait();
        });
    // Waits until every worker really holds a blocked task, so none is free when the run starts.
    ASSERT_TRUE(WaitFor([&] { return blocked == ThreadPool().Size(); }));
    TBatchOptions o = Folder();
    o.Jobs = 2;
    const Outcome run = RunIt(o); // every worker is held: the run renders on its own thread
    // Opening the gate frees the pool for the tests that follow.
    release.set_value();
    EXPECT_TRUE(run.result.AllWritten());
    EXPECT_EQ(FilesIn(out).size(), 3);
}

// ---- archives that must survive ----

namespace {

// Makes a complete one-entry archive at the given path, using default options and no progress
// callback, and returns its bytes so later runs can be checked against them. The source folder
// goes away with d.
QByteArray ExistingArchive(const QString& path) {
    // A real archive of one entry, made by an earlier complete run.
    QTemporaryDir d;
    const QString src = d.filePath("old");
    QDir().mkpath(src);
    WritePicture(src + "/old.png", MakePicture(12, 12));
    TBatchOptions o;
    o.ImageFolder = src;
    o.OutZip = true;
    o.OutPath = path;
    std::atomic<bool> stop{false};
    EXPECT_TRUE(RunBatch(o, {}, stop).AllWritten());
    return ReadFile(path);
}

} // namespace

// In each case the run writes nothing, so the earlier archive must stay byte for byte and no other
// file may appear beside it.
TEST_F(BatchJob, AnArchiveIsKeptWhenTheRunFindsNothingOrWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> fill;
    } cases[] = {
        {"no picture at all", [](const QString&) {}},
        {"only other files", [](const QString& d) { WriteFile(d + "/notes.txt", "x"); }},
        {"only undecodable pictures",
         [](const QString& d) {
             WriteFile(d + "/a.png", "no picture");
             WriteFile(d + "/b.jpg", QByteArray(100, '\0'));
         }},
    };
    for (const auto& c : cases) {
        QDir(in).removeRecursively();
        QDir().mkpath(in);
        c.fill(in);
        // Each case rebuilds the archive with a complete run, so before holds this case's bytes.
        const QByteArray before = ExistingArchive(tmp.filePath("out.zip"));
        ASSERT_FALSE(before.isEmpty());
        for (int jobs : {1, 4}) {
            TBatchOptions o = Zip(true);
            o.Jobs = jobs;
            const Outcome run = RunIt(o);
            EXPECT_EQ(run.result.Written, 0) << c.what;
            EXPECT_TRUE(run.result.Archive.isEmpty()) << c.what;
            EXPECT_EQ(ReadFile(tmp.filePath("out.zip")), before) << c.what << ", " << jobs << " jobs";
            EXPECT_EQ(FilesIn(tmp.path()), QStringList({"out.zip"})) << c.what;
        }
    }
}

// Six pictures with Stop after two: the stopped run's archive goes to "out (2).zip" beside the
// complete out.zip, which stays as it was.
TEST_F(BatchJob, AStoppedRunPutsItsArchiveBesideAnExistingOne) {
    for (int i = 0; i < 6; ++i)
        Picture(QStringLiteral("p%1.png").arg(i));
    const QByteArray before = ExistingArchive(tmp.filePath("out.zip"));
    for (int jobs : {1, 4}) {
        // Removing the file from the previous round keeps the name at "out (2).zip" rather than a
        // higher number.
        QFile::remove(tmp.filePath("out (2).zip"));
        TBatchOptions o = Zip(true);
        o.Jobs = jobs;
        const Outcome run = RunIt(o, {}, 2);
        EXPECT_TRUE(run.result.Stopped);
        EXPECT_EQ(ReadFile(tmp.filePath("out.zip")), before);
        EXPECT_EQ(QFileInfo(run.result.Archive).fileName(), QStringLiteral("out (2).zip"));
        EXPECT_TRUE(run.result.ArchiveBeside);
        const ZipListing z = ReadZipWithPython(tmp.filePath("out (2).zip"));
        ASSERT_TRUE(z.valid) << z.error.toStdString();
        EXPECT_EQ(z.entries.size(), 2);
    }
    // A complete run replaces it, and says where it wrote.
    const Outcome whole = RunIt(Zip(true));
    EXPECT_TRUE(whole.result.AllWritten());
    EXPECT_EQ(whole.result.Archive, tmp.filePath("out.zip"));
    EXPECT_FALSE(whole.result.ArchiveBeside);
    EXPECT_EQ(ReadZipWithPython(tmp.filePath("out.zip")).entries.size(), 6);
}

// ---- pictures that cannot be used ----

TEST_F(BatchJob, ACustomSizeTooLargeIsReportedAsTooLargeWithTheSize) {
    // A custom size of 999999x999999 makes every picture too large.
    Picture("a.png");
    Picture("b.jpg");
    TBatchOptions o = Folder();
    o.CustomSize = true;
    o.Width = 999999;
    o.Height = 999999;
    const Outcome run = RunIt(o);
    EXPECT_EQ(run.result.Written, 0);
    EXPECT_EQ(run.result.TooLarge, 2);
    EXPECT_EQ(run.result.Undecodable, 0);
    ASSERT_EQ(run.result.Issues.size(), 2u);
    for (const TBatchFileIssue& issue : run.result.Issues) {
        EXPECT_EQ(issue.kind, TBatchFileIssue::TooLarge);
        // Each reason carries the size that was asked for.
        EXPECT_TRUE(issue.Reason.contains("999999")) << issue.Reason.toStdString();
    }
    const QString summary = BatchSummary(run.result);
    EXPECT_TRUE(summary.contains(QStringLiteral("2 个图像过大"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("不是可识别的图像"))) << summary.toStdString();
    EXPECT_TRUE(FilesIn(out).isEmpty());
}

TEST_F(BatchJob, APictureWhoseDataEndsEarlyIsDamagedAndLeftOutUnlessAllowed) {
    Picture("good.png");
    const QByteArray jpeg = Encode(MakePicture(200, 160), "jpeg");
    // Half of a real JPEG and half of a real PNG, so each file starts well and ends early.
    WriteFile(in + "/cut.jpg", jpeg.left(jpeg.size() / 2));
    const QByteArray png = Encode(MakePicture(200, 160), "png");
    WriteFile(in + "/cut2.png", png.left(png.size() / 2));
    // Allowed, the JPEG is written with its missing part filled in; the PNG decoder gives up on
    // its half, so it stays out as damaged either way.
    struct Case {
        bool allow;
        QStringList outputs;
        int written;
    } cases[] = {
        {false, {"good.png"}, 1},
        {true, {"cut.png", "good.png"}, 2},
    };
    for (const auto& c : cases) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        TBatchOptions o = Folder();
        o.AllowDamaged = c.allow;
        const Outcome run = RunIt(o);
        // Both cut files count as damaged whether or not damaged pictures are allowed; only the
        // written count and the outputs change.
        EXPECT_EQ(run.result.Damaged, 2) << c.allow;
        EXPECT_EQ(run.result.Undecodable, 0);
        EXPECT_EQ(run.result.Written, c.written);
        EXPECT_EQ(FilesIn(out), c.outputs);
        QStringList damaged;
        for (const TBatchFileIssue& issue : run.result.Issues) {
            EXPECT_EQ(issue.kind, TBatchFileIssue::Damaged);
            EXPECT_TRUE(issue.Reason.contains(QStringLiteral("数据提前结束"))) << issue.Reason.toStdString();
            damaged << QFileInfo(issue.File).fileName();
        }
        damaged.sort();
        EXPECT_EQ(damaged, QStringList({"cut.jpg", "cut2.png"}));
        EXPECT_FALSE(BatchSummary(run.result).isEmpty());
    }
}

TEST_F(BatchJob, ANumberedNameThatWouldBeTooLongIsShortened) {
    // 251 bytes of base name: "x.png" fits exactly, "x (2).png" would not.
    const QString base = QString(83, QChar(0x6C34)) + "ab"; // 83 three-byte characters and two letters
    // 83 three-byte characters give 249 bytes; "ab" brings the base to 251 and ".png" brings the
    // name to 255. " (2)" would add 4 bytes and make 259.
    ASSERT_EQ((base + ".png").toUtf8().size(), 255);
    WritePicture(in + "/" + base + ".png", MakePicture(10, 10));
    WritePicture(in + "/" + base + ".jpg", MakePicture(20, 20));
    // Both inputs cut to the same base, so the second output must be numbered, and that name has
    // to be made shorter to fit.
    const Outcome run = RunIt(Folder());
    EXPECT_TRUE(run.result.AllWritten()) << BatchSummary(run.result).toStdString();
    EXPECT_EQ(run.result.Written, 2);
    EXPECT_EQ(run.result.Renamed, 1);
    const QStringList files = FilesIn(out);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files.contains(base + ".png"));
    for (const QString& f : files)
        EXPECT_LE(f.toUtf8().size(), 255);
}

TEST_F(BatchJob, BrokenLinksAreReportedNotSkipped) {
    Picture("a.png");
    // A link whose target does not exist, named like a picture, so the search finds it.
    ASSERT_TRUE(QFile::link(tmp.filePath("nowhere.png"), in + "/broken.png"));
    const Outcome run = RunIt(Folder());
    EXPECT_EQ(run.result.Written, 1);
    EXPECT_FALSE(run.result.AllWritten());
    ASSERT_EQ(run.result.Issues.size(), 1u);
    EXPECT_TRUE(run.result.Issues[0].File.endsWith("broken.png")) << run.result.Issues[0].File.toStdString();
    EXPECT_FALSE(run.result.Issues[0].Reason.isEmpty());
    EXPECT_FALSE(BatchSummary(run.result).isEmpty());
}

TEST_F(BatchJob, ABoundOfPixelsInFlightGivesTheSameOutputs) {
    // Eight pictures of different widths, with four workers.
    for (int i = 0; i < 8; ++i)
        WritePicture(in + QStringLiteral("/f%1.png").arg(i), MakePicture(60 + i * 9, 50));
    QList<QByteArray> outputs[2];
    int k = 0;
    // Bound 0 keeps the default. Bound 1 lets no two pictures be in flight at once, since any
    // picture has more than one pixel.
    for (std::int64_t bound : {std::int64_t(0), std::int64_t(1)}) { // default, and every picture alone
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        TBatchOptions o = Folder();
        o.Jobs = 4;
        o.MaxPixelsInFlight = bound;
        const Outcome run = RunIt(o);
        EXPECT_TRUE(run.result.AllWritten());
        // Files are listed in the same order for both runs, so the lists line up picture by
        // picture.
        for (const QString& f : FilesIn(out))
            outputs[k] << ReadFile(out + "/" + f);
        ++k;
    }
    EXPECT_EQ(outputs[0].size(), 8);
    EXPECT_EQ(outputs[0], outputs[1]);
}

// ---- a file system that fills up or is read-only ----

namespace {

// A small tmpfs mounted for one test; needs the rights to mount.
class SmallFileSystem {
public:
    // Creates the folder and mounts a tmpfs with the given options on it by running the mount
    // command. FMounted is true only if mount exits normally with code 0 within 30 seconds, and
    // FWhy keeps mount's error text.
    SmallFileSystem(const QString& dir, const QString& options) : FDir(dir) {
        QDir().mkpath(dir);
        QProcess p;
        p.start("mount", {"-t", "tmpfs", "-o", options, "tmpfs", dir});
        FMounted = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        FWhy = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    }
    // Unmounts only what this object mounted; -l detaches the mount even if a file in it is still
    // open.
    ~SmallFileSystem() {
        if (FMounted) {
            QProcess p;
            p.start("umount", {"-l", FDir});
            p.waitForFinished(30000);
        }
    }
    bool Mounted() const { return FMounted; }
    QString Why() const { return FWhy; }

private:
    QString FDir;
    bool FMounted = false;
    QString FWhy;
};

} // namespace

TEST_F(BatchJob, AFullOrReadOnlyFileSystemIsNamedOncePerRun) {
    // Noise, so even deflated every output takes about its 160 KB.
    std::mt19937 rng(3);
    for (int i = 0; i < 6; ++i) {
        QImage noise(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                noise.setPixel(x, y, rng() & 0xffffff);
        WritePicture(in + QStringLiteral("/n%1.bmp").arg(i), noise);
    }
    // Each case gives the option string for the tmpfs, whether the output is an archive, and the
    // text the error must contain.
    struct Case {
        QString options;
        bool zip;
        QString reason;
    } cases[] = {
        {"size=256k", false, QStringLiteral("磁盘空间不足")},
        {"size=256k", true, QStringLiteral("磁盘空间不足")},
        {"size=256k,ro", false, QStringLiteral("文件系统是只读的")},
    };
    int round = 0;
    for (const auto& c : cases) {
        // A new mount folder for each case, fs0, fs1 and fs2, so no case sees another's files.
        const QString dir = tmp.filePath(QStringLiteral("fs%1").arg(round++));
        SmallFileSystem fs(dir, c.options);
        if (!fs.Mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << fs.Why().toStdString();
        TBatchOptions o = c.zip ? Zip(false, 2) : Folder(2);
        // For the archive case the archive goes on the small file system; otherwise its root is
        // the output folder.
        o.OutPath = c.zip ? dir + "/out.zip" : dir;
        const Outcome run = RunIt(o);
        EXPECT_LT(run.result.Written, 6) << c.options.toStdString();
        EXPECT_TRUE(run.result.Error.contains(c.reason))
            << c.options.toStdString() << ": " << run.result.Error.toStdString();
        int failures = 0;
        for (const TBatchFileIssue& issue : run.result.Issues)
            failures += issue.kind == TBatchFileIssue::Failed;
        // Only folder output is expected to give exactly one Failed issue; in the archive case the
        // issues are not counted.
        if (!c.zip) { // said for one picture, not for every one
            EXPECT_EQ(failures, 1) << c.options.toStdString();
        }
        // Covers hidden files too: no file whose name contains ".tmp" may be left on the file
        // system.
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(".tmp").isEmpty());
    }
}

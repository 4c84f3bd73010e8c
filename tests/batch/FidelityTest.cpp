// Photos through the batch engine, `moyin-cli batch` and `moyin-cli render`: upright, with their
// metadata, at the quality asked, resized in proportion, in the extra formats. Outputs are read
// back with exiv2 directly and with Qt's own decoder.
#include "FixtureImages.h"
#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "core/DrawImage.h"
#include "core/PaintImage.h"
#include "imageio/JpegQuality.h"
#include "library/ImageStore.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;
using moyin::test::kBlue;
using moyin::test::kGreen;
using moyin::test::Near;

namespace {

// Upright size of the marked picture; for orientations 5 to 8 the stored frame is kHeight by
// kWidth, which is why a picture read without auto-transform reports 32x48.
constexpr int kWidth = 48, kHeight = 32; // as viewers show the pictures
const QColor kLabel(255, 0, 255);        // the image label's colour
// The label covers pixels 0 to 7 on both axes, so the probes at (3, 3) and (2, 2) fall inside it.
constexpr int kLabelSide = 8;            // placed at (0, 0)
// This id must agree in three places: LabelScene's lookup, the arrangement JSON and the library
// row written in Cli::SetUp.
constexpr int kLabelId = 77;

// A solid 8x8 PNG in the label colour. It serves both as the batch engine's label image and as the
// picture stored in the CLI's library.
QByteArray LabelPicture() {
    QImage label(kLabelSide, kLabelSide, QImage::Format_RGB32);
    label.fill(kLabel);
    return test::Encode(label, "png");
}

// The scene holds one image label at the origin. ReadImage serves the label's bytes for kLabelId
// and returns false for any other id.
DrawScene LabelScene() {
    DrawScene scene;
    scene.ImageLabels.push_back({kLabelId, 0, 0, kLabelSide, kLabelSide});
    const QByteArray picture = LabelPicture();
    // The picture is captured by value, so the scene keeps its own bytes after this function
    // returns.
    scene.ReadImage = [picture](int id, QByteArray& out) {
        if (id != kLabelId)
            return false;
        out = picture;
        return true;
    };
    return scene;
}

// Builds a marked picture stored as a camera would store it for the given orientation, encodes it
// as JPEG at the given quality, then adds the Make and Orientation tags. Tests read the Make tag
// back to see that metadata survived.
QByteArray PhoneJpeg(int orientation, int quality = 90) {
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Orientation", std::to_string(orientation)}, {"Exif.Image.Make", "Moyin Phone"}};
    return test::WithMetadata(
        test::Encode(test::StoredForOrientation(test::MarkedPicture(kWidth, kHeight), orientation), "jpeg",
                     quality),
        tags);
}

// A DSLR-like JPEG: sideways, camera tags, GPS, XMP, IPTC, a thumbnail and a colour profile.
QByteArray CameraJpeg(int quality = 92) {
    // Orientation 6 stores the picture sideways. This is why the pixel dimension tags below are 32
    // and 48, and why BatchStrip expects 48 and 32 once the picture is turned upright.
    QImage stored = test::StoredForOrientation(test::MarkedPicture(kWidth, kHeight), 6);
    // The colour space makes the encoder embed an ICC profile, which every strip mode must keep.
    stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Make", "Moyin Test Camera"},
                 {"Exif.Image.Orientation", "6"},
                 {"Exif.Image.Copyright", "(c) 2024 Zhang San"},
                 {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30"},
                 {"Exif.Photo.PixelXDimension", "32"},
                 {"Exif.Photo.PixelYDimension", "48"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "30/1 15/1 0/1"}};
    // GPS is written in both EXIF and XMP, so the GPS strip mode must remove it from both places.
    tags.Xmp = {{"Xmp.xmp.Rating", "4"}, {"Xmp.exif.GPSLatitude", "30,15.0N"}};
    tags.Iptc = {{"Iptc.Application2.Byline", "Zhang San"}};
    // The embedded thumbnail shows the unlabelled picture, so every output is expected to drop it.
    tags.Thumbnail = true;
    return test::WithMetadata(test::Encode(stored, "jpeg", quality), tags);
}

// ASSERT inside a void helper only returns from this helper, so the calling test carries on after
// a failed write.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Returns an empty array when the file is missing, so the decode fails and the later size checks
// report the problem.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Converting to RGB32 lets pixel() comparisons ignore the decoder's native format. A null image
// stays null.
QImage Decoded(const QByteArray& bytes) {
    QImage img = QImage::fromData(bytes);
    return img.convertToFormat(QImage::Format_RGB32);
}

// The label in the visible top-left corner, the green marker top-right and the blue one
// bottom-left: the picture was turned upright before the labels were drawn.
void ExpectUprightWithLabel(const QImage& out) {
    // The size is asserted first so the probes below never read outside a smaller image. With a
    // 48x32 image the probes are (3, 3), (45, 3) and (3, 29).
    ASSERT_EQ(out.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(Near(out.pixel(3, 3), kLabel)) << "the label is not in the top-left corner";
    EXPECT_TRUE(Near(out.pixel(kWidth - 3, 3), kGreen)) << "top-right is not green";
    EXPECT_TRUE(Near(out.pixel(3, kHeight - 3), kBlue)) << "bottom-left is not blue";
}

// Each test gets a fresh temporary folder with in/ and out/ subfolders, and the folder is removed
// when the fixture is destroyed.
class Fidelity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("in");
        out = tmp.filePath("out");
        ASSERT_TRUE(QDir().mkpath(in));
        ASSERT_TRUE(QDir().mkpath(out));
    }
    // Points the batch at the fixture folders and forces a single job. The stop flag is never
    // raised, so the batch runs every file before RunBatch returns.
    TBatchResult Run(TBatchOptions o) {
        o.ImageFolder = in;
        o.OutPath = out;
        o.Jobs = 1;
        std::atomic<bool> stop{false};
        return RunBatch(o, LabelScene(), stop);
    }
    QTemporaryDir tmp;
    QString in, out;
};

// The parameter is the EXIF orientation value written into the phone JPEG.
class BatchOrientation : public Fidelity, public ::testing::WithParamInterface<int> {};

TEST_P(BatchOrientation, LabelLandsInTheVisibleTopLeft) {
    Write(in + "/p.jpg", PhoneJpeg(GetParam()));
    TBatchOptions o;
    // ExtIndex 1 writes JPEG. The other tests show 0 writes PNG (the default here) and 3 writes
    // WebP.
    o.ExtIndex = 1;
    const TBatchResult r = Run(o);
    ASSERT_TRUE(r.AllWritten()) << BatchSummary(r).toStdString();
    const QByteArray bytes = Read(out + "/p.jpg");
    ExpectUprightWithLabel(Decoded(bytes));
    const test::TSeenMetadata seen = test::SeeMetadata(bytes);
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Phone");
    // Dropping the tag is allowed. If it is kept it must read 1, or viewers would turn the already
    // upright pixels a second time.
    if (seen.Has("Exif.Image.Orientation"))
        EXPECT_EQ(seen.Get("Exif.Image.Orientation"), "1");
}

// Range(1, 9) yields 1 to 8, one run for each EXIF orientation.
INSTANTIATE_TEST_SUITE_P(AllEight, BatchOrientation, ::testing::Range(1, 9));

// With auto-orient off, the sideways stored pixels and their tag 6 pass through together, so
// viewers still show the picture upright.
TEST_F(Fidelity, WithoutAutoOrientThePictureStaysAsStoredAndKeepsItsTag) {
    Write(in + "/p.jpg", PhoneJpeg(6));
    TBatchOptions o;
    o.ExtIndex = 1;
    o.AutoOrient = false;
    ASSERT_TRUE(Run(o).AllWritten());
    const QByteArray bytes = Read(out + "/p.jpg");
    QImageReader reader(QStringLiteral("%1/p.jpg").arg(out));
    // Without this call Qt would apply the tag itself and report the upright 48x32 instead of the
    // stored 32x48.
    reader.setAutoTransform(false);
    EXPECT_EQ(reader.size(), QSize(kHeight, kWidth));
    EXPECT_EQ(test::SeeMetadata(bytes).Get("Exif.Image.Orientation"), "6");
}

// Exif is whether the general metadata (EXIF, IPTC and the XMP rating) is expected in the output,
// and Gps is whether the GPS entries are expected, in both EXIF and XMP.
struct StripCase {
    TStripMode Strip;
    bool Exif, Gps;
};

class BatchStrip : public Fidelity, public ::testing::WithParamInterface<StripCase> {};

TEST_P(BatchStrip, MetadataKeptOrStripped) {
    Write(in + "/cam.jpg", CameraJpeg());
    TBatchOptions o;
    o.ExtIndex = 1;
    o.Strip = GetParam().Strip;
    const TBatchResult r = Run(o);
    ASSERT_TRUE(r.AllWritten());
    // The camera fixture's metadata is expected to copy over without any warning in every mode.
    EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join('\n').toStdString();
    const QByteArray bytes = Read(out + "/cam.jpg");
    const test::TSeenMetadata seen = test::SeeMetadata(bytes);
    EXPECT_EQ(seen.Has("Exif.Image.Make"), GetParam().Exif);
    EXPECT_EQ(seen.Has("Exif.Photo.DateTimeOriginal"), GetParam().Exif);
    EXPECT_EQ(seen.Has("Iptc.Application2.Byline"), GetParam().Exif);
    EXPECT_EQ(seen.Has("Xmp.xmp.Rating"), GetParam().Exif);
    EXPECT_EQ(seen.AnyKeyStartsWith("Exif.GPSInfo."), GetParam().Gps);
    EXPECT_EQ(seen.Has("Xmp.exif.GPSLatitude"), GetParam().Gps);
    // The thumbnail is expected to be gone even with TStripMode::None.
    EXPECT_EQ(seen.ThumbnailBytes, 0u) << "a thumbnail would show the picture without its label";
    if (GetParam().Exif) {
        // The dimension tags are rewritten to the upright 48x32, not the stored 32x48.
        EXPECT_EQ(seen.Get("Exif.Photo.PixelXDimension"), "48");
        EXPECT_EQ(seen.Get("Exif.Photo.PixelYDimension"), "32");
    }
    EXPECT_FALSE(seen.IccProfile.isEmpty()) << "the colour profile always stays";
    // Decoding with Qt confirms that the kept profile is the Display P3 one, not just any profile.
    EXPECT_EQ(QImage::fromData(bytes).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

INSTANTIATE_TEST_SUITE_P(Modes, BatchStrip,
                         ::testing::Values(StripCase{TStripMode::None, true, true},
                                           StripCase{TStripMode::Gps, true, false},
                                           StripCase{TStripMode::All, false, false}));

// Asked is the TBatchOptions quality, and Expected is what EstimateJpegQuality reads back from the
// output.
struct QualityCase {
    int Asked;
    int Expected;
};

class BatchQuality : public Fidelity, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(BatchQuality, JpegWrittenAtTheQualityAsked) {
    // The source is encoded at 92, so the BatchQualitySource case can be told apart from the
    // default.
    Write(in + "/p.jpg", PhoneJpeg(1, 92));
    TBatchOptions o;
    o.ExtIndex = 1;
    o.Quality = GetParam().Asked;
    ASSERT_TRUE(Run(o).AllWritten());
    EXPECT_EQ(EstimateJpegQuality(Read(out + "/p.jpg")), GetParam().Expected);
}

// -1 falls back to 75. BatchQualitySource reuses the source's estimated 92. Explicit values pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Qualities, BatchQuality,
                         ::testing::Values(QualityCase{-1, 75}, QualityCase{95, 95}, QualityCase{40, 40},
                                           QualityCase{BatchQualitySource, 92}));

// A PNG has no JPEG quality to reuse, so asking for the source quality gives the default 75.
TEST_F(Fidelity, SourceQualityOfAPngInputIsTheDefault) {
    Write(in + "/p.png", test::Encode(test::MarkedPicture(kWidth, kHeight), "png"));
    TBatchOptions o;
    o.ExtIndex = 1;
    o.Quality = BatchQualitySource;
    ASSERT_TRUE(Run(o).AllWritten());
    EXPECT_EQ(EstimateJpegQuality(Read(out + "/p.jpg")), 75);
}

// The fit box is FitW x FitH, or LongSide limits the longer edge when both fit sides are 0.
// Upscale lets a smaller picture grow to the limit.
struct ResizeCase {
    QSize Source;
    int FitW, FitH, LongSide;
    bool Upscale;
    QSize Expected;
};

class BatchResize : public Fidelity, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(BatchResize, KeepsProportions) {
    const ResizeCase& c = GetParam();
    // The input and output are both PNG (ExtIndex left at its default), so no lossy step blurs the
    // label probe.
    Write(in + "/p.png", test::Encode(test::MarkedPicture(c.Source.width(), c.Source.height()), "png"));
    TBatchOptions o;
    o.FitWidth = c.FitW;
    o.FitHeight = c.FitH;
    o.LongSide = c.LongSide;
    o.Upscale = c.Upscale;
    ASSERT_TRUE(Run(o).AllWritten());
    const QImage img = Decoded(Read(out + "/p.png"));
    EXPECT_EQ(img.size(), c.Expected);
    EXPECT_TRUE(Near(img.pixel(2, 2), kLabel)) << "labels are drawn on the resized picture";
}

// The scale is the smaller of box over size. For example, 400x200 into 100x100 takes min(0.25,
// 0.5) and gives 100x50, and 400x300 into 200x100 takes min(0.5, 0.333) and gives 133x100. 60x40
// stays put unless Upscale is set, which gives 120x80 into a 120 box or 90x60 for a long side of
// 90.
INSTANTIATE_TEST_SUITE_P(Table, BatchResize,
                         ::testing::Values(ResizeCase{{400, 200}, 100, 100, 0, false, {100, 50}},
                                           ResizeCase{{200, 400}, 100, 100, 0, false, {50, 100}},
                                           ResizeCase{{400, 300}, 200, 100, 0, false, {133, 100}},
                                           ResizeCase{{60, 40}, 120, 120, 0, false, {60, 40}},
                                           ResizeCase{{60, 40}, 120, 120, 0, true, {120, 80}},
                                           ResizeCase{{400, 200}, 0, 0, 100, false, {100, 50}},
                                           ResizeCase{{200, 400}, 0, 0, 100, false, {50, 100}},
                                           ResizeCase{{60, 40}, 0, 0, 90, false, {60, 40}},
                                           ResizeCase{{60, 40}, 0, 0, 90, true, {90, 60}}));

// The 10x10 fit is also set, yet the expected output is still 96x64, so the stretch size stands.
TEST_F(Fidelity, StretchStaysAsItWasAndWorksOnTheUprightPicture) {
    Write(in + "/p.jpg", PhoneJpeg(6));
    TBatchOptions o;
    o.CustomSize = true;
    o.Width = 96;
    o.Height = 64;
    o.FitWidth = 10; // the stretch goes before the proportional resizes
    o.FitHeight = 10;
    ASSERT_TRUE(Run(o).AllWritten());
    const QImage img = Decoded(Read(out + "/p.png"));
    ASSERT_EQ(img.size(), QSize(96, 64));
    // Green near the top-right and blue near the bottom-left show the orientation-6 picture was
    // turned upright before the stretch.
    EXPECT_TRUE(Near(img.pixel(90, 4), kGreen));
    EXPECT_TRUE(Near(img.pixel(4, 60), kBlue));
}

TEST_F(Fidelity, AStretchKeepsTheColourProfile) {
    // Covers both an upright and a sideways source, each written as PNG and as JPEG.
    for (const int orientation : {1, 6}) {
        QImage stored = test::StoredForOrientation(test::MarkedPicture(kWidth, kHeight), orientation);
        stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        test::TFixtureMetadata tags;
        tags.Exif = {{"Exif.Image.Orientation", std::to_string(orientation)}};
        // The same input name is overwritten on each outer pass, so one batch file covers each
        // orientation in turn.
        Write(in + "/p.jpg", test::WithMetadata(test::Encode(stored, "jpeg", 90), tags));
        for (const int ext : {0, 1}) {
            SCOPED_TRACE(std::to_string(orientation) + (ext ? " jpeg" : " png"));
            // Clearing out/ stops a file left by an earlier pass from satisfying the read below.
            QDir(out).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            TBatchOptions o;
            o.ExtIndex = std::uint8_t(ext);
            o.CustomSize = true;
            o.Width = 70;
            o.Height = 50;
            const TBatchResult r = Run(o);
            ASSERT_TRUE(r.AllWritten()) << r.Error.toStdString();
            const QImage img = QImage::fromData(Read(out + (ext ? "/p.jpg" : "/p.png")));
            EXPECT_EQ(img.size(), QSize(70, 50));
            EXPECT_EQ(img.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        }
    }
}

// Builds the expected pixels by hand: decode with auto-transform, re-encode as BMP, resize that
// stream with low-quality interpolation, then draw LabelScene. The batch PNG must match exactly.
TEST_F(Fidelity, ATurnedPhotoStretchesAsItsBmpRouteDid) {
    // The turned picture goes to the stretch as it is, no longer through BMP bytes: the pixels
    // must be the ones that route gave.
    const QByteArray jpeg = PhoneJpeg(6);
    Write(in + "/p.jpg", jpeg);
    QBuffer source;
    source.setData(jpeg);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QByteArray bmp;
    QBuffer bmpBuffer(&bmp);
    bmpBuffer.open(QIODevice::WriteOnly);
    // reader.read() applies the orientation-6 turn, so the BMP holds the upright 48x32 picture.
    ASSERT_TRUE(QImageWriter(&bmpBuffer, "bmp").write(reader.read()));
    // 21x61 flips the aspect ratio strongly, which makes any difference in resampling show up.
    for (const QSize size : {QSize(70, 50), QSize(21, 61)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        TBatchOptions o;
        o.ExtIndex = 0; // PNG keeps every pixel
        o.CustomSize = true;
        o.Width = size.width();
        o.Height = size.height();
        const TBatchResult r = Run(o);
        ASSERT_TRUE(r.AllWritten()) << BatchSummary(r).toStdString();
        // ResizeImageStream takes the height before the width.
        TDrawImage route(ResizeImageStream(bmp, size.height(), size.width(), InterpolationModeLowQuality),
                         QString(), LabelScene());
        // Both images are converted to ARGB32 because QImage equality also compares formats.
        const QImage expected = route.Render().convertToFormat(QImage::Format_ARGB32);
        const QImage got = QImage::fromData(Read(out + "/p.png")).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(got.size(), size);
        EXPECT_EQ(got, expected);
    }
}

// The files hold only "x", so the search decides by name. The three basic extensions are always
// taken; the others only when all formats are asked; .gif and .txt never. Matching ignores case.
TEST_F(Fidelity, AllFormatsTakesTheNewExtensionsInAnyCase) {
    const QStringList described = {"a.jpg", "b.PNG", "c.bmp"};
    const QStringList more = {"d.jpeg", "e.JPE", "f.webp", "g.tif", "h.TIFF", "i.heic", "j.HEIF"};
    for (const QString& name : described + more + QStringList{"k.gif", "l.txt"})
        Write(in + "/" + name, "x");
    auto names = [this](bool all) {
        QStringList found;
        for (const QString& f : FindImageFiles(in, all))
            found << QFileInfo(f).fileName();
        found.sort();
        return found;
    };
    QStringList expected = described;
    expected.sort();
    EXPECT_EQ(names(false), expected);
    expected = described + more;
    expected.sort();
    EXPECT_EQ(names(true), expected);
    TBatchOptions o;
    o.ImageFolder = in;
    o.AllFormats = true;
    // PlanBatch with AllFormats plans the same 10 files that FindImageFiles lists.
    EXPECT_EQ(PlanBatch(o).Files.size(), expected.size());
}

// Every input becomes a .webp output under ExtIndex 3, whatever its own format. The TIFF tests a
// lossless source and the WebP tests EXIF carried over.
TEST_F(Fidelity, WebpAndTiffInputsBecomeWebpOutputs) {
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Artist", "Li Si"}};
    Write(in + "/w.webp",
          test::WithMetadata(test::Encode(test::MarkedPicture(kWidth, kHeight), "webp", 90), tags));
    Write(in + "/t.tif", test::Encode(test::MarkedPicture(kWidth, kHeight), "tiff"));
    TBatchOptions o;
    o.AllFormats = true;
    o.ExtIndex = 3;
    o.Quality = 100;
    const TBatchResult r = Run(o);
    ASSERT_TRUE(r.AllWritten()) << BatchSummary(r).toStdString();
    for (const QString& name : {QStringLiteral("w.webp"), QStringLiteral("t.webp")}) {
        QImageReader reader(out + "/" + name);
        EXPECT_EQ(reader.format(), QByteArray("webp")) << name.toStdString();
        // The format is checked by content, not by extension, before the pixels are probed.
        ExpectUprightWithLabel(reader.read().convertToFormat(QImage::Format_RGB32));
    }
    // Quality 100 is lossless: the TIFF's white stays exactly white.
    const QImage t = Decoded(Read(out + "/t.webp"));
    EXPECT_EQ(t.pixel(kWidth - 10, kHeight - 3), qRgb(255, 255, 255));
    EXPECT_EQ(test::SeeMetadata(Read(out + "/w.webp")).Get("Exif.Image.Artist"), "Li Si");
    // The output name drops the folder and swaps the extension for the chosen format's.
    EXPECT_EQ(BatchOutputName("x/y.jpg", 3), QStringLiteral("y.webp"));
}

// Skipped rather than failed when the fixture cannot be encoded. The upper-case .HEIC name relies
// on case-insensitive matching, and the output gets a lower-case .jpg.
TEST_F(Fidelity, HeicInputIsUprightWithItsMetadata) {
    const QByteArray heic = test::MakeHeic(test::MarkedPicture(kWidth, kHeight));
    if (heic.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here to make the fixture";
    Write(in + "/h.HEIC", heic);
    TBatchOptions o;
    o.AllFormats = true;
    o.ExtIndex = 1;
    const TBatchResult r = Run(o);
    ASSERT_TRUE(r.AllWritten()) << BatchSummary(r).toStdString();
    ExpectUprightWithLabel(Decoded(Read(out + "/h.jpg")));
}

TEST_F(Fidelity, UndecodableNewTypeGetsTheUsualMessage) {
    Write(in + "/bad.webp", "not a picture");
    // The explicit length of 24 keeps the embedded zero bytes in the array. The valid-looking
    // header followed by garbage makes the file fail at decode rather than at name matching.
    Write(in + "/bad.heic", QByteArray("\0\0\0\x18"
                                       "ftypheic\0\0\0\0heicmif1",
                                       24) +
                                "garbage");
    TBatchOptions o;
    o.AllFormats = true;
    const TBatchResult r = Run(o);
    // Both files count as undecodable, and each issue carries the same message that other
    // undecodable inputs get.
    EXPECT_EQ(r.Undecodable, 2);
    for (const TBatchFileIssue& issue : r.Issues)
        EXPECT_EQ(issue.Reason, QStringLiteral("不是可识别的图像文件."));
}

// ---- moyin-cli ----

struct CliRun {
    int code = -1;
    QString out, err;
};

// Waits up to 120000 ms, which is two minutes. On a timeout it returns at once with empty output.
CliRun RunCli(const QStringList& args) {
    CliRun r;
    QProcess p;
    p.start(QStringLiteral(MOYIN_CLI_PATH), args);
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Each test gets an arrangement JSON with one image label at the origin and a library that holds
// the label picture under kLabelId. The library is closed before any test starts the CLI.
class Cli : public Fidelity {
protected:
    void SetUp() override {
        Fidelity::SetUp();
        arrangement = tmp.filePath("a.json");
        Write(arrangement, QStringLiteral(R"({"version": 1, "text_labels": [],
              "image_labels": [{"id": %1, "left": 0, "top": 0, "width": %2, "height": %2}]})")
                               .arg(kLabelId)
                               .arg(kLabelSide)
                               .toUtf8());
        // The library file lives in the fixture's temporary folder, so each test starts from a
        // fresh database.
        library = tmp.filePath("DATA.db3");
        OpenImageLibrary(library);
        AddLibraryImage("label", kLabelSide, kLabelSide, LabelPicture(), kLabelId);
        CloseImageLibrary();
    }
    QString arrangement, library;
};

// The CLI counterpart of BatchOrientation, run through the render command.
class RenderOrientation : public Cli, public ::testing::WithParamInterface<int> {};

TEST_P(RenderOrientation, LabelLandsInTheVisibleTopLeft) {
    Write(in + "/p.jpg", PhoneJpeg(GetParam()));
    const QString target = tmp.filePath("r.jpg");
    const CliRun r =
        RunCli({"render", "--arrangement", arrangement, "--library", library, in + "/p.jpg", target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray bytes = Read(target);
    ExpectUprightWithLabel(Decoded(bytes));
    EXPECT_EQ(test::SeeMetadata(bytes).Get("Exif.Image.Make"), "Moyin Phone");
}

INSTANTIATE_TEST_SUITE_P(AllEight, RenderOrientation, ::testing::Range(1, 9));

// a keeps everything at quality 95. b reuses the source's 92 and drops GPS. c takes the default
// 75, drops all metadata and keeps the stored orientation. The ICC profile survives even in c.
TEST_F(Cli, RenderKeepsQualityAndStripsOnRequest) {
    Write(in + "/cam.jpg", CameraJpeg(92));
    const QString a = tmp.filePath("a.jpg"), b = tmp.filePath("b.jpg"), c = tmp.filePath("c.jpg");
    const QStringList base = {"render", "--arrangement", arrangement, "--library", library, in + "/cam.jpg"};
    ASSERT_EQ(RunCli(base + QStringList{a, "--quality", "95"}).code, 0);
    ASSERT_EQ(RunCli(base + QStringList{b, "--quality", "source", "--strip", "gps"}).code, 0);
    ASSERT_EQ(RunCli(base + QStringList{c, "--strip", "all", "--no-auto-orient"}).code, 0);
    EXPECT_EQ(EstimateJpegQuality(Read(a)), 95);
    EXPECT_EQ(EstimateJpegQuality(Read(b)), 92);
    EXPECT_EQ(EstimateJpegQuality(Read(c)), 75);
    const test::TSeenMetadata sa = test::SeeMetadata(Read(a)), sb = test::SeeMetadata(Read(b)),
                              sc = test::SeeMetadata(Read(c));
    EXPECT_TRUE(sa.AnyKeyStartsWith("Exif.GPSInfo."));
    EXPECT_EQ(sa.Get("Exif.Image.Copyright"), "(c) 2024 Zhang San");
    EXPECT_FALSE(sb.AnyKeyStartsWith("Exif.GPSInfo."));
    EXPECT_EQ(sb.Get("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_FALSE(sc.AnyKeyStartsWith("Exif."));
    EXPECT_FALSE(sc.IccProfile.isEmpty());
    // The stored sideways frame is 32x48, because --no-auto-orient leaves the pixels as stored.
    EXPECT_EQ(QImage::fromData(Read(c)).size(), QSize(kHeight, kWidth)) << "--no-auto-orient keeps it stored";
}

// The target is named o.png, but --format webp makes the CLI write o.webp. The HEIC half is
// skipped only after the WebP half has already run.
TEST_F(Cli, RenderWritesWebpAndReadsHeic) {
    Write(in + "/w.webp", test::Encode(test::MarkedPicture(kWidth, kHeight), "webp"));
    const CliRun r = RunCli({"render", "--arrangement", arrangement, "--library", library, in + "/w.webp",
                             tmp.filePath("o.png"), "--format", "webp"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QImageReader(tmp.filePath("o.webp")).format(), QByteArray("webp"));
    ExpectUprightWithLabel(Decoded(Read(tmp.filePath("o.webp"))));
    const QByteArray heic = test::MakeHeic(test::MarkedPicture(kWidth, kHeight));
    if (heic.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here to make the fixture";
    Write(in + "/h.heic", heic);
    const CliRun h = RunCli({"render", "--arrangement", arrangement, "--library", library, in + "/h.heic",
                             tmp.filePath("h.jpg")});
    ASSERT_EQ(h.code, 0) << h.err.toStdString();
    ExpectUprightWithLabel(Decoded(Read(tmp.filePath("h.jpg"))));
}

TEST_F(Cli, RenderWarnsAboutBrokenMetadataAndStillWrites) {
    // An APP1 "Exif" segment whose TIFF header is garbage.
    QByteArray jpeg = test::Encode(test::MarkedPicture(kWidth, kHeight), "jpeg");
    // Placed at offset 2, right after the JPEG start marker. The segment length 0x0010 counts its
    // own 2 bytes, the 6-byte "Exif" header and 8 junk bytes, so the whole segment with its marker
    // is 20 bytes.
    const QByteArray app1 = QByteArray("\xFF\xE1\x00\x10"
                                       "Exif\0\0"
                                       "XXXXXXXX",
                                       20);
    jpeg.insert(2, app1);
    Write(in + "/broken.jpg", jpeg);
    const CliRun r = RunCli({"render", "--arrangement", arrangement, "--library", library, in + "/broken.jpg",
                             tmp.filePath("o.jpg")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The warning goes to stderr and names the file, yet the exit code stays 0 and the output is
    // written.
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    ExpectUprightWithLabel(Decoded(Read(tmp.filePath("o.jpg"))));
}

// Same broken segment as in the render test. The batch must warn in the same way and still finish
// every file.
TEST_F(Cli, BatchWarnsAboutBrokenMetadataAndStillWrites) {
    QByteArray jpeg = test::Encode(test::MarkedPicture(kWidth, kHeight), "jpeg");
    jpeg.insert(2, QByteArray("\xFF\xE1\x00\x10"
                              "Exif\0\0"
                              "XXXXXXXX",
                              20));
    Write(in + "/broken.jpg", jpeg);
    const CliRun r = RunCli({"batch", "--arrangement", arrangement, "--library", library, in, "--out-dir",
                             out, "--format", "jpg"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    ExpectUprightWithLabel(Decoded(Read(out + "/broken.jpg")));
}

// The caption with placeholders must render pixel for pixel like the literal text, so {camera}
// expands to the Model value and {date} to the capture date in year-month-day form.
TEST_F(Cli, RenderFillsCameraAndCaptureDateFromExif) {
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Make", "Moyin"},
                 {"Exif.Image.Model", "Moyin P1"},
                 {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30"}};
    // The picture is 160 pixels wide so the whole caption fits. The arrangement has no image
    // labels, so the render calls below need no --library.
    Write(in + "/p.jpg", test::WithMetadata(test::Encode(test::MarkedPicture(160, 40), "jpeg"), tags));
    auto render = [&](const QString& caption, const QString& target) {
        const QString json = tmp.filePath("t.json");
        Write(json, QStringLiteral(R"({"version": 1, "image_labels": [], "text_labels": [{"text": "%1",
              "font": "DejaVu Sans", "size": 10, "color": "#000000", "bold": false, "italic": false,
              "underline": false, "strikeout": false, "left": 2, "top": 2}]})")
                        .arg(caption)
                        .toUtf8());
        // The arrangement file is rewritten for each caption, so the two renders differ only in
        // their text.
        const CliRun r = RunCli({"render", "--arrangement", json, in + "/p.jpg", target});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QImage(target);
    };
    const QImage fromFacts = render("{camera} {date}", tmp.filePath("facts.png"));
    const QImage written = render("Moyin P1 2024-05-01", tmp.filePath("written.png"));
    ASSERT_FALSE(fromFacts.isNull());
    EXPECT_EQ(fromFacts, written);
}

// The first run uses --all-formats so cam.JPEG is taken and written as cam.jpg. p.jpg (orientation
// 8) turns upright to 48x32, and long side 24 makes it 24x16 at the source quality 92.
TEST_F(Cli, BatchTakesThePictureOptions) {
    Write(in + "/p.jpg", PhoneJpeg(8, 92));
    Write(in + "/cam.JPEG", CameraJpeg(92));
    const CliRun r = RunCli({"batch", "--arrangement", arrangement, "--library", library, in, "--out-dir",
                             out, "--all-formats", "--format", "jpg", "--quality", "source", "--strip", "gps",
                             "--long-side", "24", "--jobs", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray p = Read(out + "/p.jpg"), cam = Read(out + "/cam.jpg");
    EXPECT_EQ(QImage::fromData(p).size(), QSize(24, 16));
    EXPECT_EQ(EstimateJpegQuality(p), 92);
    EXPECT_EQ(test::SeeMetadata(cam).Get("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_FALSE(test::SeeMetadata(cam).AnyKeyStartsWith("Exif.GPSInfo."));

    // The second run omits --all-formats, so the .JPEG file is skipped. With --no-auto-orient the
    // stored 32x48 frame fits into 24x24 at a scale of 0.5, giving 16x24.
    const CliRun w = RunCli({"batch", "--arrangement", arrangement, "--library", library, in, "--out-dir",
                             tmp.filePath("w"), "--format", "webp", "--fit", "24x24", "--no-auto-orient"});
    ASSERT_EQ(w.code, 0) << w.err.toStdString();
    EXPECT_EQ(QDir(tmp.filePath("w")).entryList(QDir::Files), QStringList{"p.webp"})
        << "JPEG only by default";
    EXPECT_EQ(QImage::fromData(Read(tmp.filePath("w/p.webp"))).size(), QSize(16, 24));
}

// Name becomes the instantiated test's suffix through the name generator at the end of the table.
struct BadArgs {
    const char* Name;
    QStringList Args;
};

class CliWrongValues : public Cli, public ::testing::WithParamInterface<BadArgs> {};

// Each bad value must give exit code 2 and a message on stderr.
TEST_P(CliWrongValues, AreUsageErrors) {
    const CliRun r =
        RunCli(QStringList{"batch", "--arrangement", arrangement, in, "--out-dir", out} + GetParam().Args);
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
}

// Quality must fall in a range that holds 40 and 95 but not 0 or 101. --fit needs a WxH form with
// nonzero sides. --long-side must be nonzero. --fit and --size exclude each other. --upscale needs
// a resize option. gif is not an output format.
INSTANTIATE_TEST_SUITE_P(
    Table, CliWrongValues,
    ::testing::Values(BadArgs{"Quality0", {"--quality", "0"}}, BadArgs{"Quality101", {"--quality", "101"}},
                      BadArgs{"QualityWord", {"--quality", "best"}}, BadArgs{"Strip", {"--strip", "exif"}},
                      BadArgs{"Fit", {"--fit", "100"}}, BadArgs{"FitZero", {"--fit", "0x10"}},
                      BadArgs{"LongSide", {"--long-side", "0"}},
                      BadArgs{"FitAndSize", {"--fit", "10x10", "--size", "5x5"}},
                      BadArgs{"UpscaleAlone", {"--upscale"}}, BadArgs{"Format", {"--format", "gif"}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

// Each picture of a batch gets its labels placed, sized and worded for itself: anchors and
// relative sizes by the picture's size, the portrait set by its shape, the variables by its file
// and EXIF; labels partly outside a picture are reported, or the picture left out.
#include "BatchTestUtils.h"
#include "FixtureImages.h"
#include "batch/BatchFacts.h"
#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "batch/BatchPreviewRender.h"
#include "core/DrawImage.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

using namespace moyin;
using namespace moyin::test;

namespace {

const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// Encodes a solid square as PNG bytes. Colours() serves these bytes as the picture of an image
// label, so the label shows up in an output as one flat colour that BoxOf can find.
QByteArray SolidPng(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return moyin::test::Encode(img, "png", -1);
}

// A plain white background. Label colours stand far enough from white on every channel that BoxOf
// never counts background pixels.
QImage White(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The smallest rectangle holding the pixels near colour; empty when there are none.
QRect BoxOf(const QImage& img, QColor colour) {
    // The box starts null, and uniting a null QRect with a pixel's rect gives just that rect. So
    // the first match sets the box, later ones grow it, and no match leaves it empty.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Each channel must be within 39 of the wanted colour, which tolerates edge blending
            // and compression. White (255,255,255) against Blue (0,0,255) differs by 255 on red
            // and green, so it is never counted.
            if (std::abs(qRed(p) - colour.red()) < 40 && std::abs(qGreen(p) - colour.green()) < 40 &&
                std::abs(qBlue(p) - colour.blue()) < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Fields not set here, such as WidthPercent, keep the ImageLabelData defaults.
ImageLabelData Label(int id, TAnchor anchor, int left, int top, int w, int h) {
    ImageLabelData l;
    l.ID = id;
    l.Anchor = anchor;
    l.Left = left;
    l.Top = top;
    l.Width = w;
    l.Height = h;
    return l;
}

// Image label 1 is blue, 2 red.
ImageSource Colours() {
    const QByteArray blue = SolidPng(8, 8, Blue), red = SolidPng(8, 8, Red);
    // The encoded bytes are captured by value, so the source stays valid after Colours returns.
    // Any other id returns false and leaves out untouched.
    return [blue, red](int id, QByteArray& out) {
        if (id != 1 && id != 2)
            return false;
        out = id == 1 ? blue : red;
        return true;
    };
}

struct Folders {
    QTemporaryDir tmp;
    QString in = tmp.filePath("in"), out = tmp.filePath("out");
    Folders() {
        QDir().mkpath(in);
        QDir().mkpath(out);
    }
    TBatchOptions Options() const {
        TBatchOptions o;
        o.ImageFolder = in;
        o.OutPath = out;
        o.Jobs = 2;
        return o;
    }
    // Reads the folder writer's output for one input base name. The result is a null QImage when
    // no such file was written.
    QImage Output(const QString& base) const { return QImage(out + "/" + base + ".png"); }
};

// The stop flag is never raised, so every test runs its batch to the end.
TBatchResult RunAll(const TBatchOptions& o, const DrawScene& scene) {
    std::atomic<bool> stop{false};
    return RunBatch(o, scene, stop);
}

// ---- anchors x picture sizes ----

struct AnchorCase {
    TAnchor anchor;
    // Where a 40 x 20 label with offsets (10, 6) lands on a W x H picture, worked out by hand
    // from the anchor's rule.
    std::function<QRect(int W, int H)> expected;
};

class BatchAnchors : public ::testing::TestWithParam<AnchorCase> {};

// A wide, a tall and a small picture make each anchor's rule work against both dimensions.
TEST_P(BatchAnchors, EachPictureGetsTheLabelAtItsOwnAnchor) {
    Folders f;
    const QSize sizes[] = {{300, 200}, {200, 300}, {120, 90}};
    for (const QSize s : sizes)
        WritePicture(f.in + QStringLiteral("/p%1x%2.png").arg(s.width()).arg(s.height()),
                     White(s.width(), s.height()));
    DrawScene scene;
    scene.ImageLabels.push_back(Label(1, GetParam().anchor, 10, 6, 40, 20));
    scene.ReadImage = Colours();
    const TBatchResult r = RunAll(f.Options(), scene);
    // The 40 x 20 label plus its offsets fits even the 120 x 90 picture, so no picture may be
    // reported as clipped.
    ASSERT_EQ(r.Written, 3);
    EXPECT_EQ(r.Clipped, 0);
    for (const QSize s : sizes) {
        const QImage img = f.Output(QStringLiteral("p%1x%2").arg(s.width()).arg(s.height()));
        ASSERT_EQ(img.size(), s);
        // For Center on 300 x 200: x = (300 - 40) / 2 + 10 = 140 and y = (200 - 20) / 2 + 6 = 96,
        // giving QRect(140, 96, 40, 20).
        EXPECT_EQ(BoxOf(img, Blue), GetParam().expected(s.width(), s.height()))
            << "anchor " << int(GetParam().anchor) << " on " << s.width() << "x" << s.height();
    }
}

// Right and bottom anchors measure the offset inward from the far edge: W - 50 is W - 40 - 10, and
// H - 26 is H - 20 - 6.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchAnchors,
    ::testing::Values(
        AnchorCase{TAnchor::TopLeft, [](int, int) { return QRect(10, 6, 40, 20); }},
        AnchorCase{TAnchor::Top, [](int W, int) { return QRect((W - 40) / 2 + 10, 6, 40, 20); }},
        AnchorCase{TAnchor::TopRight, [](int W, int) { return QRect(W - 40 - 10, 6, 40, 20); }},
        AnchorCase{TAnchor::Left, [](int, int H) { return QRect(10, (H - 20) / 2 + 6, 40, 20); }},
        AnchorCase{TAnchor::Center,
                   [](int W, int H) { return QRect((W - 40) / 2 + 10, (H - 20) / 2 + 6, 40, 20); }},
        AnchorCase{TAnchor::Right, [](int W, int H) { return QRect(W - 50, (H - 20) / 2 + 6, 40, 20); }},
        AnchorCase{TAnchor::BottomLeft, [](int, int H) { return QRect(10, H - 26, 40, 20); }},
        AnchorCase{TAnchor::Bottom, [](int W, int H) { return QRect((W - 40) / 2 + 10, H - 26, 40, 20); }},
        AnchorCase{TAnchor::BottomRight, [](int W, int H) { return QRect(W - 50, H - 26, 40, 20); }}));

TEST(BatchPlacement, RelativeWidthFollowsEachPicture) {
    Folders f;
    WritePicture(f.in + "/small.png", White(300, 200));
    WritePicture(f.in + "/large.png", White(600, 400));
    DrawScene scene;
    ImageLabelData l = Label(1, TAnchor::BottomRight, 0, 0, 40, 20);
    // The width becomes 20% of each picture's width, and the height keeps the 40:20 ratio.
    l.WidthPercent = 20;
    scene.ImageLabels.push_back(l);
    scene.ReadImage = Colours();
    ASSERT_EQ(RunAll(f.Options(), scene).Written, 2);
    // On 300 x 200 the label is 60 x 30. With zero offsets at the bottom right it starts at (300 -
    // 60, 200 - 30) = (240, 170). On 600 x 400 everything doubles.
    EXPECT_EQ(BoxOf(f.Output("small"), Blue), QRect(240, 170, 60, 30));
    EXPECT_EQ(BoxOf(f.Output("large"), Blue), QRect(480, 340, 120, 60));
}

TEST(BatchPlacement, PortraitPicturesTakeThePortraitSet) {
    Folders f;
    WritePicture(f.in + "/wide.png", White(300, 200));
    WritePicture(f.in + "/tall.png", White(200, 300));
    DrawScene scene;
    scene.ImageLabels.push_back(Label(1, TAnchor::TopLeft, 5, 5, 30, 30));
    // Setting Portrait gives tall pictures their own label set. The checks for absent colours show
    // that each picture draws one set, never both.
    scene.Portrait = TLabelSet{};
    scene.Portrait->ImageLabels.push_back(Label(2, TAnchor::BottomRight, 5, 5, 30, 30));
    scene.ReadImage = Colours();
    ASSERT_EQ(RunAll(f.Options(), scene).Written, 2);
    const QImage wide = f.Output("wide"), tall = f.Output("tall");
    EXPECT_EQ(BoxOf(wide, Blue), QRect(5, 5, 30, 30));
    EXPECT_TRUE(BoxOf(wide, Red).isEmpty());
    // The 200 x 300 picture takes the red label at (200 - 30 - 5, 300 - 30 - 5) = (165, 265).
    EXPECT_EQ(BoxOf(tall, Red), QRect(165, 265, 30, 30));
    EXPECT_TRUE(BoxOf(tall, Blue).isEmpty());
}

// ---- variables ----

TextLabelData Caption(const QString& text) {
    TextLabelData t;
    t.Caption = text;
    // Expected draws with this same font, so the batch output and the reference can match pixel
    // for pixel.
    t.FontName = QStringLiteral("DejaVu Sans");
    t.FontSize = 14;
    t.Left = 4;
    t.Top = 4;
    return t;
}

// The input drawn with a caption already written out, as the batch should have drawn it.
QImage Expected(const QString& input, const QString& caption) {
    DrawScene literal;
    literal.TextLabels.push_back(Caption(caption));
    // The same TDrawImage renderer draws the plain caption. Any difference therefore comes from
    // how the batch filled in the variables.
    TDrawImage draw(ReadFile(input), QString(), literal);
    return draw.Render().convertToFormat(QImage::Format_RGB32);
}

TEST(BatchVariables, EachPictureHasItsOwnNameIndexDateAndCamera) {
    Folders f;
    // One JPEG with a capture date and camera, one PNG without EXIF dated by its file.
    TFixtureMetadata exif;
    exif.Exif["Exif.Photo.DateTimeOriginal"] = "2019:07:08 10:11:12";
    exif.Exif["Exif.Image.Make"] = "Canon";
    exif.Exif["Exif.Image.Model"] = "Canon EOS R5";
    WriteFile(f.in + "/shot.jpg", WithMetadata(moyin::test::Encode(White(320, 120), "jpeg", 95), exif));
    const QString plain = f.in + "/plain.png";
    WritePicture(plain, White(320, 120));
    {
        // The file is opened because setFileTime works only on an open QFile. Without EXIF, this
        // modification time is what supplies {date}.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    DrawScene scene;
    // {name}.{ext} gives the file name, {index} the picture's place in the run, {date} the EXIF or
    // file date, and {camera} the model tag. {camera} stays empty for the PNG.
    scene.TextLabels.push_back(Caption(QStringLiteral("{name}.{ext} #{index} {date} [{camera}]")));
    TBatchOptions o = f.Options();
    const TBatchResult r = RunAll(o, scene);
    ASSERT_EQ(r.Written, 2);
    // The index follows PlanBatch's file order, so the expected caption for each file is built
    // from that order, not from a fixed guess.
    const QStringList order = PlanBatch(o).Files;
    ASSERT_EQ(order.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const bool shot = order[i].endsWith("shot.jpg");
        const QString caption = shot ? QStringLiteral("shot.jpg #%1 2019-07-08 [Canon EOS R5]").arg(i + 1)
                                     : QStringLiteral("plain.png #%1 2020-01-02 []").arg(i + 1);
        const QImage out = f.Output(shot ? "shot" : "plain").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out, Expected(order[i], caption)) << caption.toStdString();
        // The comparison can fail: another index draws other pixels.
        QString wrong = caption;
        // Swapping only the index for #9 must change the pixels. Without this, the equality check
        // above could pass for a caption that draws nothing.
        wrong.replace(QStringLiteral("#%1").arg(i + 1), QStringLiteral("#9"));
        EXPECT_NE(out, Expected(order[i], wrong));
    }
}

// ---- clips ----

DrawScene WideLabel() {
    DrawScene scene;
    // At 100 wide plus a 5 offset, the label fits the 300 x 200 picture but overflows the 60 x 60
    // one.
    scene.ImageLabels.push_back(Label(1, TAnchor::BottomRight, 5, 5, 100, 20));
    scene.ReadImage = Colours();
    return scene;
}

TEST(BatchClips, WarnWritesAndReportsTheClippedPicture) {
    Folders f;
    WritePicture(f.in + "/big.png", White(300, 200));
    WritePicture(f.in + "/tiny.png", White(60, 60)); // smaller than the label
    // With the default clip handling, the clipped picture is still written and counted as written.
    // It is reported once in Issues, and the summary mentions it.
    const TBatchResult r = RunAll(f.Options(), WideLabel());
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(r.Clipped, 1);
    EXPECT_TRUE(r.AllWritten());
    ASSERT_EQ(r.Issues.size(), 1u);
    EXPECT_EQ(r.Issues[0].kind, TBatchFileIssue::Clipped);
    EXPECT_TRUE(r.Issues[0].File.endsWith("tiny.png"));
    EXPECT_TRUE(r.Issues[0].Reason.contains(QStringLiteral("图像标签 1")));
    EXPECT_TRUE(QFile::exists(f.out + "/tiny.png"));
    EXPECT_TRUE(BatchSummary(r).contains(QStringLiteral("1 个图像上有标签超出图片范围")));
}

TEST(BatchClips, SkipLeavesTheClippedPictureOutAsFailed) {
    Folders f;
    WritePicture(f.in + "/big.png", White(300, 200));
    WritePicture(f.in + "/tiny.png", White(60, 60));
    TBatchOptions o = f.Options();
    // With SkipClipped, the clipped picture is counted both as Clipped and as Failed and is not
    // written, so AllWritten turns false.
    o.SkipClipped = true;
    const TBatchResult r = RunAll(o, WideLabel());
    EXPECT_EQ(r.Written, 1);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(r.Clipped, 1);
    EXPECT_FALSE(r.AllWritten());
    EXPECT_TRUE(QFile::exists(f.out + "/big.png"));
    EXPECT_FALSE(QFile::exists(f.out + "/tiny.png"));
    ASSERT_EQ(r.Issues.size(), 1u);
    EXPECT_EQ(r.Issues[0].kind, TBatchFileIssue::Clipped);
}

struct CliRun {
    // code stays -1 when the process times out or does not exit normally, so those cases never
    // look like a real exit status.
    int code = -1;
    QString err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MOYIN_CLI_PATH), QStringList{"batch"} + args);
    CliRun r;
    // Waits at most 120 seconds for the batch command.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(BatchClips, CommandLineWarnsPerPictureOrSkips) {
    Folders f;
    WritePicture(f.in + "/big.png", White(400, 200));
    WritePicture(f.in + "/tiny.png", White(60, 60));
    const QString arrangement = f.tmp.filePath("a.json");
    // The bottom-right text label fits the 400 x 200 picture. Its 20-point caption cannot fit
    // within 60 pixels, so only tiny.png is clipped.
    WriteFile(arrangement,
              R"({"version": 2, "text_labels": [{"text": "Moyin watermark", "font": "DejaVu Sans",
        "size": 20, "color": "#000000", "bold": false, "italic": false, "underline": false, "strikeout": false,
        "left": 4, "top": 4, "anchor": "bottom-right"}], "image_labels": []})");
    const CliRun warn = Cli({"--arrangement", arrangement, f.in, "--out-dir", f.out});
    EXPECT_EQ(warn.code, 0) << warn.err.toStdString();
    // Exactly one clip message shows that the warning is given per picture and only for the
    // clipped one.
    EXPECT_EQ(warn.err.count(QStringLiteral("超出图片范围")), 1) << warn.err.toStdString();
    EXPECT_TRUE(warn.err.contains("tiny.png"));
    EXPECT_TRUE(warn.err.contains(QStringLiteral("警告")));
    EXPECT_TRUE(QFile::exists(f.out + "/tiny.png"));

    // Emptying the output folder keeps the warn run's tiny.png from making the skip check's
    // missing-file assertion meaningless.
    QDir(f.out).removeRecursively();
    const CliRun skip = Cli({"--arrangement", arrangement, f.in, "--out-dir", f.out, "--clip", "skip"});
    // In skip mode the command exits with 1 because a picture was left out. The value never,
    // checked below, gives 2.
    EXPECT_EQ(skip.code, 1);
    EXPECT_TRUE(skip.err.contains("tiny.png")) << skip.err.toStdString();
    EXPECT_FALSE(QFile::exists(f.out + "/tiny.png"));
    EXPECT_TRUE(QFile::exists(f.out + "/big.png"));

    EXPECT_EQ(Cli({"--arrangement", arrangement, f.in, "--out-dir", f.out, "--clip", "never"}).code, 2);
}

// ---- the look before the run ----

TEST(BatchPreviewRender, ThumbnailShowsLabelsAsOnTheFullPicture) {
    Folders f;
    const QString photo = f.in + "/photo.jpg";
    WriteFile(photo, moyin::test::Encode(White(1600, 1000), "jpeg", 90));
    DrawScene scene;
    scene.ImageLabels.push_back(Label(1, TAnchor::BottomRight, 100, 100, 400, 200));
    scene.ReadImage = Colours();
    // An empty QSize asks for full size, as used further down. Here the 160 x 160 bound asks for a
    // thumbnail.
    const TPreviewPicture p = RenderPreview(photo, 1, scene, f.Options(), QSize(160, 160));
    ASSERT_FALSE(p.Image.isNull()) << p.Error.toStdString();
    EXPECT_EQ(p.OutputSize, QSize(1600, 1000));
    // 1600 x 1000 scaled into 160 x 160 keeps its shape at a tenth: 160 x 100.
    EXPECT_EQ(p.Image.size(), QSize(160, 100));
    EXPECT_FALSE(p.Clipped);
    // The label at a tenth of its place and size on the full picture: (1100, 700, 400, 200).
    const QRect box = BoxOf(p.Image, Blue);
    // On the full picture the label sits at (1600 - 400 - 100, 1000 - 200 - 100) = (1100, 700).
    // The tolerances allow for blending at the scaled edges.
    EXPECT_NEAR(box.left(), 110, 1);
    EXPECT_NEAR(box.top(), 70, 1);
    EXPECT_NEAR(box.width(), 40, 2);
    EXPECT_NEAR(box.height(), 20, 2);

    // The same label on a small picture falls outside it.
    const QString small = f.in + "/small.png";
    WritePicture(small, White(300, 200));
    // The 400 x 200 label is wider than the 300 x 200 picture, so the preview reports which label
    // falls outside, worded as in the run's issues.
    const TPreviewPicture clipped = RenderPreview(small, 2, scene, f.Options(), QSize(160, 160));
    EXPECT_TRUE(clipped.Clipped);
    EXPECT_EQ(clipped.ClippedLabels, QStringLiteral("图像标签 1"));

    // Full size, with the run's proportional resize.
    TBatchOptions half = f.Options();
    half.LongSide = 800;
    const TPreviewPicture full = RenderPreview(photo, 1, scene, half, QSize());
    EXPECT_EQ(full.Image.size(), QSize(800, 500));
    // LongSide 800 halves the photo to 800 x 500. The label keeps its 400 x 200 size and lands at
    // (800 - 500, 500 - 300) = (300, 200).
    EXPECT_EQ(BoxOf(full.Image, Blue), QRect(300, 200, 400, 200));
}

// A photo made smaller by the run: the preview at full size and the written picture are the
// same pixels, upright or stored turned, whether the size divides evenly or not.
struct ShrinkCase {
    int orientation;
    int longSide, fitW, fitH;
    QSize expected;
};

class BatchShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(BatchShrink, ThePreviewIsWhatTheRunWrites) {
    const ShrinkCase& c = GetParam();
    Folders f;
    // Fine detail, so that scaling while decoding and scaling afterwards differ.
    QImage upright(1600, 1000, QImage::Format_RGB32);
    // A linear congruential step fills the red channel with noise. Green rises from left to right
    // and blue from top to bottom, each from 80 to 179, so a wrong turn shows up in the last two
    // checks.
    quint32 seed = 12345;
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int v = int(seed >> 24);
            upright.setPixel(x, y, qRgb(v, 80 + x * 100 / 1600, 80 + y * 100 / 1000));
        }
    TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Orientation", std::to_string(c.orientation)}};
    // The pixels are stored as the orientation tag describes, so only honouring the tag restores
    // the upright picture.
    WriteFile(f.in + "/photo.jpg",
              WithMetadata(Encode(StoredForOrientation(upright, c.orientation), "jpeg", 90), tags));
    DrawScene scene;
    scene.ImageLabels.push_back(Label(1, TAnchor::BottomRight, 20, 20, 100, 50));
    scene.ReadImage = Colours();
    TBatchOptions o = f.Options();
    o.LongSide = c.longSide;
    o.FitWidth = c.fitW;
    o.FitHeight = c.fitH;
    const TPreviewPicture preview = RenderPreview(f.in + "/photo.jpg", 1, scene, o, QSize());
    ASSERT_FALSE(preview.Image.isNull()) << preview.Error.toStdString();
    ASSERT_EQ(RunAll(o, scene).Written, 1);
    const QImage written = f.Output("photo");
    ASSERT_EQ(written.size(), c.expected);
    // Preview and run must agree exactly, not only in size, with no re-scaling step that differs
    // between them.
    EXPECT_EQ(preview.Image.convertToFormat(QImage::Format_RGB32),
              written.convertToFormat(QImage::Format_RGB32));
    // The 100 x 50 label with offsets 20 ends 20 pixels from the right and bottom edges: it starts
    // at (W - 120, H - 70).
    EXPECT_EQ(BoxOf(written, Blue), QRect(c.expected.width() - 120, c.expected.height() - 70, 100, 50));
    // Blue grows downwards in the upright picture, whichever way it was stored.
    EXPECT_GT(qBlue(written.pixel(2, c.expected.height() - 3)), 160);
    EXPECT_LT(qBlue(written.pixel(c.expected.width() - 3, 2)), 100);
}

// 1600 x 1000 fitted into a 700 box is 700 x 437.5, written 700 x 438. Into 300 it is 300 x 187.5,
// written 300 x 188. Tags 6 and 8 store the photo turned.
INSTANTIATE_TEST_SUITE_P(Table, BatchShrink,
                         ::testing::Values(ShrinkCase{1, 800, 0, 0, {800, 500}},
                                           ShrinkCase{6, 800, 0, 0, {800, 500}},
                                           ShrinkCase{8, 0, 700, 700, {700, 438}},
                                           ShrinkCase{1, 0, 300, 300, {300, 188}}));

} // namespace

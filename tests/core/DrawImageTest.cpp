/*
 * Tests the watermark compositor. It decodes a base picture, fetches library pictures through the
 * scene's ReadImage callback, stretches them into their rectangles, and draws text labels above
 * them. It then encodes the result in a format chosen by index (0 PNG, 1 JPEG, 2 BMP) to a file or
 * a stream. The Rendered helper is the common path: NewDrawImage, Draw into a buffer, then decode.
 * Other tests cover progress callbacks, the hooks run before and after the labels, drawing labels
 * on one piece of a picture, error cases, worker threads, and pictures handed over already
 * decoded.
 */
#include "core/DrawImage.h"
#include "TestImages.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

using namespace moyin;
using namespace moyin::test;

namespace {

// Background colour of the plain base; tests find drawn content by comparing pixels against it.
constexpr QRgb Base = 0xffc0c0c0;

// Library pictures by identifier: 1 green, 2 blue, 3 a 2 x 2 check of red and yellow.
ImageSource Library() {
    // The map sits behind a shared pointer so every copy of the returned callback reads the same
    // pictures.
    auto pictures = std::make_shared<std::map<int, QByteArray>>();
    (*pictures)[1] = Encode(Filled(8, 8, 0xff00ff00), "png");
    (*pictures)[2] = Encode(Filled(8, 8, 0xff0000ff), "png");
    QImage check(2, 2, QImage::Format_RGB32);
    check.setPixel(0, 0, 0xffff0000);
    check.setPixel(1, 0, 0xffffff00);
    check.setPixel(0, 1, 0xffffff00);
    check.setPixel(1, 1, 0xffff0000);
    (*pictures)[3] = Encode(check, "png");
    return [pictures](int id, QByteArray& out) {
        const auto it = pictures->find(id);
        // Unknown identifiers report false, which is how the tests make a label unreadable.
        if (it == pictures->end())
            return false;
        out = it->second;
        return true;
    };
}

TextLabelData Text(const QString& caption, int left, int top, int size = 20) {
    TextLabelData t;
    t.Caption = caption;
    t.FontName = QFontInfo(QFont()).family();
    t.FontSize = size;
    t.Color = Qt::black;
    t.Left = left;
    t.Top = top;
    return t;
}

// Draws through the stream overload of Draw and decodes what was written, so each check sees the
// encoded output rather than an internal bitmap.
QImage Rendered(const QByteArray& base, const DrawScene& scene, std::uint8_t ext = 0) {
    auto draw = NewDrawImage(base, QString(), scene);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    draw->Draw(ext, out);
    return Decode(out.data());
}

QByteArray PlainBase(int w = 200, int h = 120) {
    return Encode(Filled(w, h, Base), "png");
}

} // namespace

TEST(DrawImage, WithoutLabelsTheOutputIsTheBaseReencoded) {
    const QImage photo = Pattern(64, 48);
    for (const char* in : {"png", "jpeg", "bmp"})
        for (std::uint8_t ext = 0; ext < 3; ++ext) {
            const QByteArray base = Encode(photo, in);
            const QImage decoded = Decode(base);
            const QImage expected = Decode(Encode(decoded, ImageWriterFormat(ext)));
            // Even with no labels, the base is decoded and re-encoded, so the expectation goes
            // through the same decode and encode for each input format and each of the three
            // output indices.
            EXPECT_EQ(FirstDifference(Rendered(base, {}, ext), expected), QPoint(-1, -1)) << in << int(ext);
        }
}

TEST(DrawImage, LayersAreBaseThenImageLabelsThenTextLabels) {
    DrawScene scene;
    scene.ReadImage = Library();
    // Image labels are id, left, top, width, height: the first spans x 10..69, y 10..49 and the
    // second x 40..99, y 30..69, so (12,12) lies in the first only and (98,68) in the second only.
    scene.ImageLabels = {{1, 10, 10, 60, 40}, {2, 40, 30, 60, 40}};
    TextLabelData t = Text(QStringLiteral("MMMM"), 30, 20, 40);
    t.Bold = true;
    t.Color = QColor(255, 0, 255);
    scene.TextLabels = {t};
    const QImage out = Rendered(PlainBase(), scene);
    EXPECT_EQ(out.pixel(5, 5), Base);
    EXPECT_EQ(out.pixel(12, 12), 0xff00ff00u); // first label alone
    EXPECT_EQ(out.pixel(98, 68), 0xff0000ffu); // second label alone
    EXPECT_EQ(out.pixel(105, 75), Base);       // beyond both
    int textOverBlue = 0, textOverGreen = 0, greenInOverlap = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // The rectangles mirror the two labels above; counting magenta inside each checks that
            // the text lies on top of both.
            const bool inBlue = x >= 40 && x < 100 && y >= 30 && y < 70;
            const bool inGreen = x >= 10 && x < 70 && y >= 10 && y < 50;
            textOverBlue += inBlue && out.pixel(x, y) == 0xffff00ffu;
            textOverGreen += inGreen && !inBlue && out.pixel(x, y) == 0xffff00ffu;
            greenInOverlap += inBlue && inGreen && out.pixel(x, y) == 0xff00ff00u;
        }
    EXPECT_GT(textOverBlue, 20); // text covers both image labels
    EXPECT_GT(textOverGreen, 20);
    EXPECT_EQ(greenInOverlap, 0); // the later image label covers the earlier one
}

TEST(DrawImage, ImageLabelsAreStretchedIntoTheirRectangle) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {{3, 20, 10, 100, 60}};
    const QImage out = Rendered(PlainBase(), scene);
    // The 2 x 2 check stretched to 100 x 60 must fill exactly that rectangle, each source pixel
    // becoming one 50 x 30 quarter.
    EXPECT_EQ(InkBox(out, Base), QRect(20, 10, 100, 60));
    EXPECT_EQ(out.pixel(22, 12), 0xffff0000u);  // top-left quarter red
    EXPECT_EQ(out.pixel(117, 12), 0xffffff00u); // top-right quarter yellow
    EXPECT_EQ(out.pixel(22, 67), 0xffffff00u);
    EXPECT_EQ(out.pixel(117, 67), 0xffff0000u);
}

// Copies of a scene share its decoded logos; a logo replaced in the library under the same id
// must not be drawn from what was decoded before.
TEST(DrawImage, ALogoReplacedUnderItsIdIsDrawnAsItIsNow) {
    auto stored = std::make_shared<QByteArray>(Encode(Filled(8, 8, 0xff00ff00), "png"));
    DrawScene scene;
    scene.ReadImage = [stored](int, QByteArray& out) {
        out = *stored;
        return true;
    };
    scene.ImageLabels = {{7, 20, 10, 40, 40}};
    // The copy shares the decoded logos with the original, so both are rendered before and after
    // the library bytes change.
    EXPECT_EQ(Rendered(PlainBase(), scene).pixel(30, 20), 0xff00ff00u);
    const DrawScene copy = scene;
    EXPECT_EQ(Rendered(PlainBase(), copy).pixel(30, 20), 0xff00ff00u);
    *stored = Encode(Filled(8, 8, 0xff0000ff), "png");
    EXPECT_EQ(Rendered(PlainBase(), copy).pixel(30, 20), 0xff0000ffu);
    EXPECT_EQ(Rendered(PlainBase(), scene).pixel(30, 20), 0xff0000ffu);
    *stored = "not a picture";
    // Bytes that no longer decode make the label vanish, leaving the base colour.
    EXPECT_EQ(Rendered(PlainBase(), scene).pixel(30, 20), Base);
}

TEST(DrawImage, UnreadableLibraryPicturesAreLeftOutButCounted) {
    DrawScene scene;
    scene.ReadImage = Library();
    // Id 99 is missing from the library, so the middle label cannot be drawn.
    scene.ImageLabels = {{1, 10, 10, 20, 20}, {99, 50, 10, 20, 20}, {2, 90, 10, 20, 20}};
    scene.TextLabels = {Text("a", 10, 60), Text("b", 50, 60), Text("c", 90, 60)};
    std::vector<std::pair<bool, int>> calls;
    auto draw = NewDrawImage(PlainBase(), QString(), scene);
    draw->SetOnProDraw([&](bool text, int index) { calls.emplace_back(text, index); });
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    draw->Draw(0, out);
    const std::vector<std::pair<bool, int>> expected{{false, 1}, {false, 2}, {false, 3},
                                                     {true, 1},  {true, 2},  {true, 3}};
    EXPECT_EQ(calls, expected);
    // The crop x 45..74, y 5..34 covers where label 99 (x 50..69, y 10..29) would be, and it must
    // hold only the base colour.
    EXPECT_EQ(InkBox(Decode(out.data()).copy(45, 5, 30, 30), Base), QRect());

    DrawScene noSource = scene;
    noSource.ReadImage = nullptr;
    // With no ReadImage callback, no image label is drawn in the top 40 rows; the text at y 60
    // lies below the crop.
    EXPECT_EQ(InkBox(Rendered(PlainBase(), noSource).copy(0, 0, 200, 40), Base), QRect());
}

TEST(DrawImage, ProgressForTwoImageAndThreeTextLabels) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {{1, 10, 10, 20, 20}, {2, 90, 10, 20, 20}};
    scene.TextLabels = {Text("a", 10, 60), Text("b", 50, 60), Text("c", 90, 60)};
    std::vector<std::pair<bool, int>> calls;
    auto draw = NewDrawImage(PlainBase(), QString(), scene);
    draw->SetOnProDraw([&](bool text, int index) { calls.emplace_back(text, index); });
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Output index 1 (JPEG) gives the same progress sequence as PNG, since progress does not
    // depend on the format.
    draw->Draw(1, out);
    const std::vector<std::pair<bool, int>> expected{{false, 1}, {false, 2}, {true, 1}, {true, 2}, {true, 3}};
    EXPECT_EQ(calls, expected);
}

TEST(DrawImage, TextStartsAtTheLabelsPosition) {
    for (const QPoint at : {QPoint(10, 20), QPoint(0, 0), QPoint(57, 33)}) {
        const TextLabelData t = Text("H", at.x(), at.y(), 24);
        DrawScene scene;
        scene.TextLabels = {t};
        const QImage out = Rendered(PlainBase(), scene);
        QFont font(t.FontName);
        font.setPointSize(t.FontSize);
        // A fresh image reports 96 dpi, so these metrics match what the compositor measures when
        // it draws on its bitmap.
        const QImage probe(1, 1, QImage::Format_ARGB32); // a fresh image has 96 dpi
        const QFontMetrics fm(font, &probe);
        // Top is taken as the top of the line box, so the glyph's tight box is shifted down by the
        // ascent to sit on the baseline; edges may differ by one pixel.
        const QRect expected = fm.tightBoundingRect("H").translated(at.x(), at.y() + fm.ascent());
        const QRect ink = InkBox(out, Base);
        EXPECT_LE(std::abs(ink.left() - expected.left()), 1) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(ink.top() - expected.top()), 1) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(ink.bottom() - expected.bottom()), 1) << at.x() << "," << at.y();
    }
}

// A piece of a picture, told where it lies, gets exactly the part of the labels drawn on the whole.
TEST(DrawImage, APieceGetsTheWholePicturesLabelsShifted) {
    // Format_RGB32 makes the piece copies the same format as the full render, which starts from
    // BMP bytes.
    const QImage whole = Pattern(200, 120, 3).convertToFormat(QImage::Format_RGB32);
    DrawScene scene;
    TextLabelData turned = Text("Piece", 60, 40, 22);
    turned.Rotation = 30;
    scene.TextLabels = {Text("Moyin", 20, 10, 18), turned};
    scene.ReadImage = Library();
    scene.ImageLabels = {{3, 50, 30, 70, 50}};
    TDrawImage full(Encode(whole, "bmp"), QString(), scene);
    const QImage expected = full.Render();
    TPictureFacts facts;
    facts.Width = whole.width();
    facts.Height = whole.height();
    // The pieces include both opposite corners and a middle area cut through by the rotated text
    // and the stretched logo.
    for (const QRect piece : {QRect(0, 0, 64, 48), QRect(40, 24, 96, 64), QRect(136, 72, 64, 48)}) {
        QImage got = whole.copy(piece);
        DrawLabelsOnPiece(got, piece.topLeft(), scene, facts);
        ASSERT_EQ(got.size(), piece.size());
        EXPECT_EQ(FirstDifference(got, expected.copy(piece)), QPoint(-1, -1))
            << piece.x() << "," << piece.y();
    }
}

TEST(DrawImage, FontStylesChangeTheText) {
    DrawScene plainScene;
    plainScene.TextLabels = {Text("Watermark", 20, 20, 20)};
    const QImage plain = Rendered(PlainBase(), plainScene);
    const QRect plainInk = InkBox(plain, Base);
    const struct {
        const char* name;
        // A pointer to member lets one loop switch on each style flag in turn on a copy of the
        // plain scene.
        bool TextLabelData::*flag;
    } cases[] = {{"bold", &TextLabelData::Bold},
                 {"italic", &TextLabelData::Italic},
                 {"underline", &TextLabelData::Underline},
                 {"strike-out", &TextLabelData::StrikeOut}};
    for (const auto& c : cases) {
        DrawScene scene = plainScene;
        scene.TextLabels[0].*c.flag = true;
        const QImage styled = Rendered(PlainBase(), scene);
        EXPECT_NE(FirstDifference(styled, plain), QPoint(-1, -1)) << c.name;
    }
    DrawScene underlined = plainScene;
    underlined.TextLabels[0].Underline = true;
    // Underline must add ink below the plain text's lowest pixel.
    EXPECT_GT(InkBox(Rendered(PlainBase(), underlined), Base).bottom(), plainInk.bottom());
    DrawScene multiLine = plainScene;
    multiLine.TextLabels[0].Caption = "Water\nmark";
    // Two lines must make the ink more than 1.5 times as tall as one line.
    EXPECT_GT(InkBox(Rendered(PlainBase(), multiLine), Base).height(), plainInk.height() * 3 / 2);
}

TEST(DrawImage, TextIsOpaqueInTheLabelsColour) {
    DrawScene scene;
    TextLabelData t = Text("IIII", 20, 20, 40);
    t.Bold = true;
    // Alpha 0 on the colour would hide the text entirely if it were used; the count of exact
    // opaque pixels shows it is ignored.
    t.Color = QColor(200, 10, 30, 0); // the colour's alpha plays no part
    scene.TextLabels = {t};
    const QImage out = Rendered(PlainBase(), scene);
    int exact = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            exact += out.pixel(x, y) == qRgb(200, 10, 30);
    EXPECT_GT(exact, 50);
}

TEST(DrawImage, FileOutputTakesTheExtensionOfTheFormat) {
    QTemporaryDir dir;
    const struct {
        const char* given;
        std::uint8_t ext;
        const char* written;
        const char* format;
    } cases[] = {{"out.png", 1, "out.jpg", "jpeg"},
                 {"plain", 0, "plain.png", "png"},
                 {"two.dots.jpg", 2, "two.dots.bmp", "bmp"},
                 {"dir.x/name", 1, "dir.x/name.jpg", "jpeg"}};
    // The folder must exist so the last case can write into it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("dir.x"));
    for (const auto& c : cases) {
        auto draw = NewDrawImage(PlainBase(40, 30), dir.filePath(c.given), {});
        draw->Draw(c.ext);
        const QString written = dir.filePath(c.written);
        EXPECT_TRUE(QFile::exists(written)) << c.written;
        EXPECT_EQ(QImageReader(written).format(), c.format) << c.written;
        EXPECT_EQ(QImage(written).size(), QSize(40, 30)) << c.written;
        if (QString(c.given) != c.written) {
            // When the extension changes, nothing may be written under the given name.
            EXPECT_FALSE(QFile::exists(dir.filePath(c.given))) << c.given;
        }
    }
    // A file name that is only an extension still has that extension replaced.
    EXPECT_EQ(ChangeImageExt("a/.png", 1), "a/.jpg");
}

TEST(DrawImage, StreamOutputStartsAtTheCurrentPositionAndEndsAtZero) {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Writing "XYZ" first puts the position at 3, so the picture must be written from there.
    out.write("XYZ");
    NewDrawImage(PlainBase(20, 10), QString(), {})->Draw(0, out);
    EXPECT_EQ(out.pos(), 0);
    // The PNG signature must follow the three bytes already there, and the position is returned to
    // 0 afterwards.
    EXPECT_TRUE(out.data().startsWith("XYZ\x89PNG"));
    EXPECT_EQ(Decode(out.data().mid(3)).size(), QSize(20, 10));
}

TEST(DrawImage, UnwritableOutputRaisesAndLeavesNoFile) {
    QTemporaryDir dir;
    // A plain file stands where the output folder would be, so the save path cannot be created.
    const QString blocker = WriteFile(dir.filePath("file"), "x"); // a file where a folder should be
    auto draw = NewDrawImage(PlainBase(20, 10), blocker + "/out.png", {});
    try {
        draw->Draw(0);
        FAIL() << "no error";
    } catch (const ImageError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("无法保存图像文件: ")) << e.what();
    }
    // After the failure the folder holds only the blocking file: no partial output is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});

    auto missingFolder = NewDrawImage(PlainBase(20, 10), dir.filePath("no/such/out.png"), {});
    // A missing folder chain also raises, and none of those folders is created.
    EXPECT_THROW(missingFolder->Draw(0), ImageError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});
}

TEST(DrawImage, BadRequestsRaise) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Index 3 is past the three output formats and raises std::out_of_range; undecodable base
    // bytes raise ImageError.
    EXPECT_THROW(NewDrawImage(PlainBase(), QString(), {})->Draw(3, out), std::out_of_range);
    EXPECT_THROW(NewDrawImage("not a picture", QString(), {})->Draw(0, out), ImageError);
    // Neither failure writes anything to the stream.
    EXPECT_TRUE(out.data().isEmpty());
}

TEST(DrawImage, HooksSeeTheCompositorAndTheFinishedBitmap) {
    DrawScene scene;
    scene.TextLabels = {Text("Hi", 5, 5)};
    auto draw = NewDrawImage(Encode(Pattern(50, 40), "png"), QString(), scene);
    bool before = false, after = false;
    draw->SetOnDraw(
        [&](TDrawImage& sender) {
            before = true;
            EXPECT_EQ(sender.GetImageWidth(), 50u);
            // SetGray and UpdateImage called from the before hook take effect in the same Draw,
            // which then draws on the new 10 x 10 red picture.
            sender.SetGray(true);
            sender.Save();
            sender.UpdateImage(Encode(Filled(10, 10, 0xffff0000), "png")); // smaller: output keeps 50 x 40
        },
        [&](TDrawImage&, QPainter& painter, QImage& image) {
            after = true;
            EXPECT_TRUE(painter.isActive());
            // The after hook sees the text already drawn: a crop of the top-left area must contain
            // pixels that are not red.
            EXPECT_NE(InkBox(image.copy(0, 0, 40, 30), 0xffff0000), QRect()); // text already there
            // The painter is ended before the bitmap it paints on is replaced by a vertically
            // mirrored copy.
            painter.end();
            image = image.mirrored(false, true);
        });
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    draw->Draw(0, out);
    EXPECT_TRUE(before && after);
    const QImage result = Decode(out.data());
    ASSERT_EQ(result.size(), QSize(50, 40));
    // The red picture filled rows 0..9, which the vertical mirror moves to rows 30..39, so (5,38)
    // is the grayed red.
    EXPECT_EQ(result.pixel(5, 38), qRgb(77, 77, 77)); // the red picture, gray still in force, mirrored
    // (45,5) comes from (45,34) before the mirror, right of the 10-pixel-wide picture, so nothing
    // was drawn there.
    EXPECT_EQ(qAlpha(result.pixel(45, 5)), 0);        // beyond the smaller picture: transparent
}

TEST(DrawImage, BeforeHookGrayAppliesToTheBackground) {
    auto draw = NewDrawImage(Encode(Pattern(16, 16), "png"), QString(), {});
    draw->SetOnDraw([](TDrawImage& sender) { sender.SetGray(true); }, nullptr);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    draw->Draw(0, out);
    // The expected output is the gray matrix applied to the unlabelled pattern, so SetGray from
    // the before hook changes the background itself.
    const QImage expected = ColorMatrixApplied(Pattern(16, 16), GrayMatrix);
    EXPECT_EQ(FirstDifference(Decode(out.data()), expected), QPoint(-1, -1));
}

TEST(DrawImage, DrawingAgainRendersAgain) {
    DrawScene scene;
    scene.TextLabels = {Text("Again", 10, 10)};
    auto draw = NewDrawImage(Encode(Pattern(80, 40), "png"), QString(), scene);
    QBuffer first, second;
    first.open(QIODevice::WriteOnly);
    second.open(QIODevice::WriteOnly);
    draw->Draw(0, first);
    draw->Draw(0, second);
    // Drawing twice must give byte-identical output, so the first Draw leaves no state that
    // changes the second.
    EXPECT_EQ(first.data(), second.data());
    // The compositor still holds its own picture afterwards.
    EXPECT_EQ(FirstDifference(dynamic_cast<TDrawImage&>(*draw).DecodedImage(), Pattern(80, 40)),
              QPoint(-1, -1));
}

TEST(DrawImage, WorkerThreadsRenderWhatTheMainThreadRenders) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {{3, 10, 10, 50, 30}};
    TextLabelData t = Text(QStringLiteral("墨印 Moyin"), 20, 30, 18);
    t.Italic = true;
    scene.TextLabels = {t};
    const QByteArray base = Encode(Pattern(160, 90), "jpeg");
    const QImage onMain = Rendered(base, scene, 0);
    std::vector<QImage> results(4);
    std::vector<std::thread> workers;
    for (auto& r : results)
        workers.emplace_back([&] { r = Rendered(base, scene, 0); });
    for (auto& w : workers)
        w.join();
    for (const QImage& r : results)
        EXPECT_EQ(FirstDifference(r, onMain), QPoint(-1, -1));
}

// A picture handed over decoded must draw exactly as its BMP bytes did: same pixels, format,
// resolution, no colour space and no text entries (the JPEG writer would turn them into comments).
TEST(DrawImage, AnAdoptedPictureDrawsAsItsBmpBytesDo) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {{1, 4, 4, 12, 12}};
    scene.TextLabels = {Text("Adopt", 20, 10)};
    QImage described = Pattern(64, 48, 7);
    described.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    described.setText(QStringLiteral("Description"), QStringLiteral("a comment"));
    described.setDotsPerMeterX(5000);
    QImage profiled = Pattern(64, 48, 10);
    profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    // Top bytes not all 0xff: a BMP round trip makes them opaque.
    QImage stray = Pattern(64, 48, 8);
    // Clearing the top byte of one pixel in place makes that word differ from the opaque value
    // that setPixel would store.
    reinterpret_cast<QRgb*>(stray.scanLine(3))[3] &= 0x00ffffff; // setPixel would make it opaque
    // Rows longer than the picture.
    QImage wide = Pattern(80, 48, 9);
    // The view takes 64 pixels per row while keeping the 80-pixel row stride of wide, which stays
    // alive for the whole test.
    const QImage padded(wide.constBits(), 64, 48, wide.bytesPerLine(), QImage::Format_RGB32);
    struct Case {
        const char* what;
        QImage picture;
        bool grayBefore;
    } cases[] = {
        {"plain", Pattern(64, 48, 6), false},
        {"gray before the labels", Pattern(64, 48, 6), true},
        {"profile, text, resolution", described, false},
        {"profile", profiled, false},
        {"stray top bytes", stray, false},
        {"padded rows", padded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "bmp").write(c.picture));
        // The same picture goes in once as BMP bytes and once as a copy of the image itself; the
        // two renders must agree.
        TDrawImage fromBytes(bmp, QString(), scene), adopted(c.picture.copy(), QString(), scene);
        if (c.grayBefore)
            for (TDrawImage* d : {&fromBytes, &adopted})
                d->SetOnDraw([](TDrawImage& sender) { sender.SetGray(true); }, nullptr);
        EXPECT_EQ(adopted.GetImageWidth(), 64u);
        EXPECT_EQ(adopted.GetImageHeight(), 48u);
        const QImage expected = fromBytes.Render(), got = adopted.Render();
        EXPECT_EQ(got.format(), expected.format());
        EXPECT_EQ(got.dotsPerMeterX(), expected.dotsPerMeterX());
        // The adopted render must drop the colour space, as the BMP round trip does.
        EXPECT_FALSE(got.colorSpace().isValid());
        EXPECT_EQ(got.colorSpace(), expected.colorSpace());
        EXPECT_EQ(got.textKeys(), expected.textKeys());
        EXPECT_EQ(FirstDifference(got, expected), QPoint(-1, -1));
        // Drawn once: nothing is left to draw again from.
        EXPECT_EQ(adopted.GetImageWidth(), 0u);
        EXPECT_TRUE(adopted.GetBaseBitmap().isEmpty());
    }
}

TEST(DrawImage, AnAdoptedPictureGivesItsBytesWhenAskedBeforeDrawing) {
    TDrawImage adopted(Pattern(30, 20, 3), QString(), {});
    // Asking for the bytes before drawing encodes the adopted picture, and GetImageSize then
    // reports that byte count.
    const QByteArray bytes = adopted.GetBaseBitmap();
    EXPECT_EQ(adopted.GetImageSize(), bytes.size());
    EXPECT_EQ(FirstDifference(Decode(bytes), Pattern(30, 20, 3)), QPoint(-1, -1));
    EXPECT_EQ(FirstDifference(adopted.Render(), Pattern(30, 20, 3)), QPoint(-1, -1));
    // Bytes made, the picture decodes again from them like any other.
    EXPECT_EQ(FirstDifference(adopted.Render(), Pattern(30, 20, 3)), QPoint(-1, -1));
}

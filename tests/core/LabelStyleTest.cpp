// Placement, variables and styling of labels in the compositor.
#include "TestImages.h"
#include "core/DrawImage.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace moyin;
using namespace moyin::test;

namespace {

// Colour of every PlainBase picture; InkBox calls take it as the background, so any pixel of
// another colour counts as drawn.
constexpr QRgb Base = 0xffc0c0c0;
constexpr QRgb Green = 0xff00ff00;

// Library pictures: 1 green, 2 a 2 x 2 check of red and yellow.
ImageSource Library() {
    // The map sits in a shared_ptr, so every copy of the returned function (a DrawScene copy
    // carries one) reads the same pictures.
    auto pictures = std::make_shared<std::map<int, QByteArray>>();
    (*pictures)[1] = Encode(Filled(8, 8, Green), "png");
    QImage check(2, 2, QImage::Format_RGB32);
    check.setPixel(0, 0, 0xffff0000);
    check.setPixel(1, 0, 0xffffff00);
    check.setPixel(0, 1, 0xffffff00);
    check.setPixel(1, 1, 0xffff0000);
    (*pictures)[2] = Encode(check, "png");
    // An unknown id returns false and leaves out untouched.
    return [pictures](int id, QByteArray& out) {
        const auto it = pictures->find(id);
        if (it == pictures->end())
            return false;
        out = it->second;
        return true;
    };
}

TextLabelData Text(const QString& caption, int left, int top, int size = 20) {
    TextLabelData t;
    t.Caption = caption;
    // QFontInfo gives the family actually resolved for the default font, so the compositor and the
    // hand-drawn reference pick the same face.
    t.FontName = QFontInfo(QFont()).family();
    t.FontSize = size;
    t.Color = Qt::black;
    t.Left = left;
    t.Top = top;
    return t;
}

ImageLabelData Image(int id, int left, int top, int width, int height) {
    ImageLabelData i;
    i.ID = id;
    i.Left = left;
    i.Top = top;
    i.Width = width;
    i.Height = height;
    return i;
}

QByteArray PlainBase(int w = 200, int h = 120) {
    return Encode(Filled(w, h, Base), "png");
}

// Facts default to empty; the output is converted to ARGB32 so pixel() compares plain
// unpremultiplied colours.
QImage Rendered(const QByteArray& base, const DrawScene& scene, const TPictureFacts& facts = {}) {
    TDrawImage draw(base, QString(), scene);
    draw.SetPictureFacts(facts);
    return draw.Render().convertToFormat(QImage::Format_ARGB32);
}

int Count(const QImage& img, const std::function<bool(QRgb)>& match, const QRect& area = QRect()) {
    // A null area means the whole picture, and any area is first cut to the picture; rows and
    // columns run to bottom() and right() inclusive, as QRect stores them.
    const QRect r = area.isNull() ? img.rect() : area.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(img.pixel(x, y));
    return n;
}

// Channels within one step of each other (the blend of premultiplied values rounds).
bool Near(QRgb a, QRgb b, int tolerance = 1) {
    // Compares all four channels, alpha included, each within the tolerance.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

} // namespace

// The labels of the first format, drawn as a bare painter draws them: the compositor must keep
// doing exactly this for labels that use no new field.
TEST(LabelStyle, PlainLabelsDrawExactlyAsBefore) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {Image(2, 20, 10, 100, 60), Image(1, 60, 40, 30, 50)};
    TextLabelData bold = Text(QStringLiteral("墨印 Moyin"), 30, 50, 24);
    bold.Bold = true;
    bold.Color = QColor(200, 30, 60);
    TextLabelData lines = Text("two\nlines", 120, 5, 12);
    lines.Italic = lines.Underline = true;
    scene.TextLabels = {bold, lines};
    const QImage photo = Pattern(200, 120);

    // The reference is painted by hand with QPainter; QPainter turns point sizes into pixels from
    // the image's dots per metre, so the reference needs the same value as the compositor's output
    // for text to match pixel for pixel.
    QImage expected = Decode(Encode(photo, "png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    expected.setDotsPerMeterX(3780);
    expected.setDotsPerMeterY(3780);
    {
        QPainter p(&expected);
        // Image labels first, then text labels, each in list order, with smooth scaling into the
        // exact Left, Top, Width, Height box.
        for (const ImageLabelData& i : scene.ImageLabels) {
            QByteArray bytes;
            ASSERT_TRUE(scene.ReadImage(i.ID, bytes));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(i.Left, i.Top, i.Width, i.Height), Decode(bytes));
        }
        for (const TextLabelData& t : scene.TextLabels) {
            QFont font(t.FontName);
            font.setPointSize(t.FontSize);
            font.setBold(t.Bold);
            font.setItalic(t.Italic);
            font.setUnderline(t.Underline);
            p.setFont(font);
            p.setPen(t.Color);
            // A zero-size rectangle with TextDontClip places the text at its top-left corner
            // without wrapping; the "\n" still breaks the second label into two lines.
            p.drawText(QRectF(t.Left, t.Top, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                       t.Caption);
        }
    }
    const QImage out = Rendered(Encode(photo, "png"), scene);
    EXPECT_EQ(FirstDifference(out, expected), QPoint(-1, -1));

    // An anchor that puts the label where it already is changes nothing either.
    DrawScene anchored = scene;
    anchored.TextLabels[0].Anchor = TAnchor::BottomRight;
    const std::vector<TPlacedLabel> layout = LayoutScene(scene, {}, {200, 120});
    // Layout lists image labels before text labels, so with two image labels index 2 is the first
    // text label.
    const QRect box = layout[2].Box; // the first text label
    // With BottomRight, Left and Top are distances from the right and bottom edges; box.right() is
    // inclusive, hence the extra 1: a box ending at column 150 gives Left 200 - 150 - 1 = 49.
    anchored.TextLabels[0].Left = 200 - box.right() - 1;
    anchored.TextLabels[0].Top = 120 - box.bottom() - 1;
    EXPECT_EQ(FirstDifference(Rendered(Encode(photo, "png"), anchored), expected), QPoint(-1, -1));
}

TEST(LabelStyle, OpacityBlendsOverAKnownColour) {
    for (const int opacity : {100, 90, 75, 50, 25, 10, 1}) {
        DrawScene scene;
        scene.ReadImage = Library();
        ImageLabelData i = Image(1, 20, 20, 40, 30);
        i.Opacity = opacity;
        scene.ImageLabels = {i};
        const QImage out = Rendered(PlainBase(), scene);
        const double a = opacity / 100.0;
        // Green blended over the grey: at opacity 50, red and blue are 0xc0 * 0.5 = 96 and green
        // is 96 + 127.5, rounded to 224.
        const QRgb expected =
            qRgb(int(std::lround(0xc0 * (1 - a))), int(std::lround(0xc0 * (1 - a) + 255 * a)),
                 int(std::lround(0xc0 * (1 - a))));
        EXPECT_PRED3(Near, out.pixel(40, 35), expected, 2) << opacity;
        // The ink box stays the full label box even at opacity 1, where the blend (about 190, 193,
        // 190) still differs from the grey.
        EXPECT_EQ(InkBox(out, Base), QRect(20, 20, 40, 30)) << opacity;
    }
    // Text at half opacity never shows its full colour, but its half blend.
    DrawScene scene;
    TextLabelData t = Text("IIII", 20, 20, 40);
    t.Bold = true;
    t.Color = QColor(0, 0, 255);
    t.Opacity = 50;
    scene.TextLabels = {t};
    const QImage out = Rendered(PlainBase(), scene);
    EXPECT_EQ(Count(out, [](QRgb c) { return c == qRgb(0, 0, 255); }), 0);
    // Half blue over the grey is (96, 96, 224); many pixels of that blend show, none of pure blue.
    EXPECT_GT(Count(out, [](QRgb c) { return Near(c, qRgb(96, 96, 224), 2); }), 50);
}

TEST(LabelStyle, OutlinePutsItsColourAroundTheGlyphsOnly) {
    DrawScene plain;
    TextLabelData t = Text("IHI", 40, 30, 36);
    t.Color = QColor(255, 255, 255);
    plain.TextLabels = {t};
    const QRect ink = InkBox(Rendered(PlainBase(), plain), Base);
    ASSERT_FALSE(ink.isEmpty());

    DrawScene outlined = plain;
    outlined.TextLabels[0].Outline = {QColor(255, 0, 0), 3};
    const QImage out = Rendered(PlainBase(), outlined);
    auto reddish = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
    // Outline width 3, so red may appear only within 3 pixels of the plain text's ink box, and
    // enough of it must.
    EXPECT_GT(Count(out, reddish, ink.adjusted(-3, -3, 3, 3)), 40);
    EXPECT_EQ(Count(out, reddish), Count(out, reddish, ink.adjusted(-3, -3, 3, 3)));
    // The whole drawn area, outline included, stays inside the plain ink box grown by 3.
    EXPECT_EQ(InkBox(out, Base).intersected(ink.adjusted(-3, -3, 3, 3)), InkBox(out, Base));
    // The fill stays on top: white pixels remain inside the glyphs.
    EXPECT_GT(Count(out, [](QRgb c) { return c == qRgb(255, 255, 255); }), 20);
}

TEST(LabelStyle, ShadowLiesUnderTheLabelAtItsOffset) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData i = Image(1, 50, 30, 40, 40);
    // Offset 10 across and 8 down with no blur: the label covers 50..89 x 30..69 and the shadow
    // 60..99 x 38..77.
    i.Shadow = TLabelShadow{QColor(0, 0, 255), 10, 8, 0};
    scene.ImageLabels = {i};
    const QImage out = Rendered(PlainBase(), scene);
    EXPECT_EQ(out.pixel(55, 35), Green);
    EXPECT_EQ(out.pixel(95, 75), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(45, 75), Base);
    auto blue = [](QRgb c) { return c == qRgb(0, 0, 255); };
    // The overlap is 30 columns (60..89) by 32 rows (38..69), so 1600 - 960 = 640 shadow pixels
    // stay visible.
    EXPECT_EQ(Count(out, blue), 40 * 40 - 30 * 32); // the part the label leaves uncovered
    EXPECT_EQ(Count(out, blue, QRect(60, 38, 40, 40)), Count(out, blue));
    // Label and shadow together span 50..99 x 30..77, which is 50 x 48.
    EXPECT_EQ(InkBox(out, Base), QRect(50, 30, 50, 48));

    // Blurred: spreads beyond the sharp shadow, but only a few pixels, and fades outward.
    scene.ImageLabels[0].Shadow->Blur = 4;
    const QImage soft = Rendered(PlainBase(), scene);
    const QRect spread = InkBox(soft, Base);
    EXPECT_TRUE(QRect(50, 30, 50, 48).adjusted(-7, -7, 7, 7).contains(spread));
    EXPECT_GT(spread.right(), 100);
    // Row 74 lies inside the sharp shadow and row 80 beyond it, so the blur must be bluer at 74
    // than at 80.
    EXPECT_GT(qBlue(soft.pixel(80, 74)) - qRed(soft.pixel(80, 74)),
              qBlue(soft.pixel(80, 80)) - qRed(soft.pixel(80, 80)));
    EXPECT_EQ(soft.pixel(55, 35), Green);

    // A text shadow: its colour appears only below and right of the glyphs.
    DrawScene text;
    TextLabelData t = Text("IHI", 40, 30, 36);
    t.Color = QColor(255, 255, 255);
    text.TextLabels = {t};
    const QRect ink = InkBox(Rendered(PlainBase(), text), Base);
    text.TextLabels[0].Shadow = TLabelShadow{QColor(0, 0, 0), 4, 5, 0};
    const QImage shadowed = Rendered(PlainBase(), text);
    auto dark = [](QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; };
    EXPECT_GT(Count(shadowed, dark), 30);
    // Every dark pixel lies in the plain text's ink box moved by the shadow offset (4, 5).
    EXPECT_EQ(Count(shadowed, dark, ink.translated(4, 5)), Count(shadowed, dark));
}

TEST(LabelStyle, OpacityAppliesToLabelAndShadowTogether) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData i = Image(1, 50, 30, 40, 40);
    i.Shadow = TLabelShadow{QColor(0, 0, 0), 10, 10, 0};
    i.Opacity = 50;
    scene.ImageLabels = {i};
    const QImage out = Rendered(PlainBase(), scene);
    // Where the label covers its shadow, only the label shows at half strength.
    EXPECT_PRED3(Near, out.pixel(85, 65), qRgb(96, 224, 96), 2);
    // Where only the shadow shows, half black over 0xc0 gives 96 in each channel.
    EXPECT_PRED3(Near, out.pixel(95, 75), qRgb(96, 96, 96), 2);
}

TEST(LabelStyle, RotationByNinetyDegreesStandsAWideLabelUp) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData i = Image(1, 10, 10, 80, 20);
    // After turning by 90 degrees the 80 x 20 box stands 20 x 80 with its top-left still at (10,
    // 10), rather than turning about its centre, and the layout box says the same.
    i.Rotation = 90;
    scene.ImageLabels = {i};
    const QImage out = Rendered(PlainBase(), scene);
    const QRect ink = InkBox(out, Base);
    EXPECT_LE(std::abs(ink.left() - 10), 1);
    EXPECT_LE(std::abs(ink.top() - 10), 1);
    EXPECT_LE(std::abs(ink.width() - 20), 1);
    EXPECT_LE(std::abs(ink.height() - 80), 1);
    EXPECT_EQ(LayoutScene(scene, {}, {200, 120})[0].Box, QRect(10, 10, 20, 80));

    DrawScene text;
    text.TextLabels = {Text("Watermark", 10, 10, 16)};
    const QRect flat = InkBox(Rendered(PlainBase(200, 200), text), Base);
    ASSERT_GT(flat.width(), flat.height());
    text.TextLabels[0].Rotation = -90;
    const QRect upright = InkBox(Rendered(PlainBase(200, 200), text), Base);
    EXPECT_GT(upright.height(), upright.width());
    EXPECT_LE(std::abs(upright.height() - flat.width()), 2);
    EXPECT_LE(std::abs(upright.width() - flat.height()), 2);
}

TEST(LabelStyle, TilingCoversThePictureWithTheSpacingAsked) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData i = Image(1, 5, 5, 10, 10);
    // Spacing 20 across and 14 down in pixels makes steps of 30 (10 + 20) and 24 (10 + 14); the
    // loops below start one step before the first tile, at 5 - 30 = -25 and 5 - 24 = -19.
    i.Tile = TLabelTile{20, 14, TOffsetUnit::Pixels, false};
    scene.ImageLabels = {i};
    const QImage out = Rendered(PlainBase(), scene);
    // Steps of 30 across and 24 down through (5, 5), also leftward and upward.
    for (int y = -19; y < 120; y += 24)
        for (int x = -25; x < 200; x += 30) {
            const QRect tile(x, y, 10, 10);
            const QRect seen = tile.intersected(out.rect());
            if (seen.isEmpty())
                continue;
            EXPECT_EQ(Count(
                          out, [](QRgb c) { return c == Green; }, seen),
                      seen.width() * seen.height())
                << x << "," << y;
            // The first column past each tile lies in the gap and keeps the grey.
            if (x + 10 < 200) {
                EXPECT_EQ(out.pixel(x + 10, std::max(0, y + 5)), Base) << x << "," << y;
            }
        }
    const int half = 100 * 60;
    for (const QRect quadrant :
         {QRect(0, 0, 100, 60), QRect(100, 0, 100, 60), QRect(0, 60, 100, 60), QRect(100, 60, 100, 60)}) {
        const int green = Count(
            out, [](QRgb c) { return c == Green; }, quadrant);
        // Each quarter holds more than a tenth green, so the tiles reach every part of the
        // picture.
        EXPECT_GT(green, half / 10) << quadrant.x() << "," << quadrant.y();
    }
    // Tiles cut at the edges do not mark the label as clipped.
    EXPECT_FALSE(LayoutScene(scene, {}, {200, 120})[0].Clipped);

    // Bricks: every other row moves half a step right.
    scene.ImageLabels[0].Tile->Stagger = true;
    const QImage bricks = Rendered(PlainBase(), scene);
    EXPECT_EQ(bricks.pixel(10, 10), Green); // row 0 as before
    EXPECT_EQ(bricks.pixel(10, 34), Base);  // row 1 no longer at x 5..14
    EXPECT_EQ(bricks.pixel(22, 34), Green); // but at x 20..29
    EXPECT_EQ(bricks.pixel(10, 58), Green); // row 2 back in line

    // Spacing in percent of the shorter side: 10 % of 120 = 12 pixels.
    scene.ImageLabels[0].Tile = TLabelTile{10, 10, TOffsetUnit::Percent, false};
    const QImage percent = Rendered(PlainBase(), scene);
    EXPECT_EQ(percent.pixel(10, 10), Green);
    EXPECT_EQ(percent.pixel(20, 10), Base);
    EXPECT_EQ(percent.pixel(29, 10), Green);
    EXPECT_EQ(percent.pixel(29, 29), Green);
}

TEST(LabelStyle, AnchoredAndRelativeLabelsFollowThePicturesSize) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData logo = Image(2, 0, 0, 40, 20);
    logo.Anchor = TAnchor::BottomRight;
    logo.Left = 10;
    logo.Top = 5;
    // 20 % of a 200-wide picture is 40 wide and of 400 is 80; the height follows at 20 and 40, and
    // the box sits 10 from the right and 5 from the bottom: 400 - 10 - 80 = 310, 240 - 5 - 40 =
    // 195.
    logo.WidthPercent = 20;
    scene.ImageLabels = {logo};
    EXPECT_EQ(InkBox(Rendered(PlainBase(200, 120), scene), Base), QRect(150, 95, 40, 20));
    EXPECT_EQ(InkBox(Rendered(PlainBase(400, 240), scene), Base), QRect(310, 195, 80, 40));
    // Exactly what a plain label of that box draws.
    DrawScene same;
    same.ReadImage = Library();
    same.ImageLabels = {Image(2, 310, 195, 80, 40)};
    EXPECT_EQ(FirstDifference(Rendered(PlainBase(400, 240), scene), Rendered(PlainBase(400, 240), same)),
              QPoint(-1, -1));

    DrawScene text;
    TextLabelData t = Text("HH", 0, 0);
    t.Anchor = TAnchor::Center;
    // The text size follows the picture, so the picture twice as large gives text about twice as
    // tall, centred at half its width.
    t.SizePercent = 20;
    text.TextLabels = {t};
    const QRect small = InkBox(Rendered(PlainBase(200, 120), text), Base);
    const QRect large = InkBox(Rendered(PlainBase(400, 240), text), Base);
    EXPECT_NEAR(large.height(), 2.0 * small.height(), 2.0);
    EXPECT_NEAR(small.center().x(), 100, 3);
    EXPECT_NEAR(large.center().x(), 200, 3);
}

TEST(LabelStyle, AReducedDecodeShowsTheLabelsScaledDown) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData logo = Image(2, 10, 20, 40, 20);
    logo.Anchor = TAnchor::BottomRight;
    scene.ImageLabels = {logo};
    TextLabelData t = Text("IIII", 20, 20, 30);
    t.Bold = true;
    scene.TextLabels = {t};
    const QImage full = Rendered(PlainBase(400, 240), scene);
    TPictureFacts facts;
    facts.Width = 400;
    facts.Height = 240;
    // Facts of 400 x 240 on a 200 x 120 base: the labels are laid out for the full size and then
    // drawn at half scale.
    const QImage half = Rendered(PlainBase(200, 120), scene, facts);
    // The logo's box (350, 200, 40, 20) on the full picture, halved.
    const QRect logoInk = InkBox(half.copy(100, 60, 100, 60), Base).translated(100, 60);
    EXPECT_LE(std::abs(logoInk.left() - 175), 1);
    EXPECT_LE(std::abs(logoInk.top() - 100), 1);
    EXPECT_LE(std::abs(logoInk.right() - 194), 1);
    EXPECT_LE(std::abs(logoInk.bottom() - 109), 1);
    // The text, halved too.
    const QRect fullText = InkBox(full.copy(0, 0, 300, 150), Base);
    const QRect halfText = InkBox(half.copy(0, 0, 150, 75), Base);
    EXPECT_LE(std::abs(halfText.left() - fullText.left() / 2), 1);
    EXPECT_LE(std::abs(halfText.top() - fullText.top() / 2), 1);
    EXPECT_LE(std::abs(halfText.width() - fullText.width() / 2), 2);
    EXPECT_LE(std::abs(halfText.height() - fullText.height() / 2), 2);
    // Placement and clips are those of the full picture.
    TDrawImage draw(PlainBase(200, 120), QString(), scene);
    draw.SetPictureFacts(facts);
    // PlannedLayout reports boxes in full-size coordinates, not those of the reduced base.
    EXPECT_EQ(draw.PlannedLayout()[0].Box, QRect(350, 200, 40, 20));
}

TEST(LabelStyle, ClippedLabelsAreReported) {
    DrawScene scene;
    scene.ReadImage = Library();
    ImageLabelData logo = Image(1, 5, 5, 120, 30);
    logo.Anchor = TAnchor::BottomRight;
    scene.ImageLabels = {logo};
    EXPECT_FALSE(AnyClipped(LayoutScene(scene, {}, {200, 120})));
    EXPECT_TRUE(AnyClipped(LayoutScene(scene, {}, {100, 120}))); // narrower than the logo
    TDrawImage draw(PlainBase(100, 120), QString(), scene);
    // 100 - 5 - 120 = -25 and 120 - 5 - 30 = 85; the box is kept as placed, off the left edge, and
    // only marked as clipped.
    EXPECT_EQ(draw.PlannedLayout()[0].Box, QRect(-25, 85, 120, 30));
    draw.Render();
    ASSERT_EQ(draw.Layout().size(), 1u);
    EXPECT_TRUE(draw.Layout()[0].Clipped);
    EXPECT_EQ(draw.Layout()[0].Box, QRect(-25, 85, 120, 30));
}

TEST(LabelStyle, PortraitPicturesGetThePortraitLabels) {
    DrawScene scene;
    scene.ReadImage = Library();
    scene.ImageLabels = {Image(1, 10, 10, 20, 20)};
    TLabelSet portrait;
    portrait.ImageLabels = {Image(1, 30, 60, 20, 20)};
    scene.Portrait = portrait;
    EXPECT_EQ(InkBox(Rendered(PlainBase(200, 120), scene), Base), QRect(10, 10, 20, 20));
    // A base taller than wide takes the Portrait label set in place of the scene's own labels.
    EXPECT_EQ(InkBox(Rendered(PlainBase(120, 200), scene), Base), QRect(30, 60, 20, 20));
}

TEST(LabelStyle, FactsGivenAtCreationReachTheCaptions) {
    TPictureFacts facts;
    facts.FileName = "a.b.png";
    DrawScene scene;
    scene.TextLabels = {Text("[{name}]", 10, 10)};
    DrawScene spelled;
    spelled.TextLabels = {Text("[a]", 10, 10)};
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The facts given to NewDrawImage reach Draw, and "{name}" of "a.b.png" becomes "a", cut at
    // the first dot.
    NewDrawImage(PlainBase(), QString(), scene, facts)->Draw(0, out);
    EXPECT_EQ(FirstDifference(Decode(out.data()), Rendered(PlainBase(), spelled)), QPoint(-1, -1));
}

TEST(LabelStyle, CaptionsShowThePicturesFacts) {
    TPictureFacts facts;
    facts.FileName = "beach.jpg";
    facts.Index = 12;
    DrawScene withVariables;
    withVariables.TextLabels = {Text("{name} #{index} {width}", 10, 10)};
    DrawScene spelled;
    // "{width}" gives 200 from the base picture, since these facts leave Width unset.
    spelled.TextLabels = {Text("beach #12 200", 10, 10)};
    EXPECT_EQ(FirstDifference(Rendered(PlainBase(), withVariables, facts), Rendered(PlainBase(), spelled)),
              QPoint(-1, -1));
}

/*
 * Checks the geometry of label placement: anchoring a box with pixel or percent offsets, sizes
 * that scale with the picture, rotated bounding boxes, clip detection, tile spacing, choosing the
 * portrait label set and what counts as a plain label. Each test is a table of inputs with their
 * expected numbers.
 */
#include "core/Placement.h"

#include <gtest/gtest.h>

using namespace moyin;

TEST(Placement, AnchorsPlaceTheBoxOnEveryPictureSize) {
    using A = TAnchor;
    const QSize landscape(400, 300), portrait(300, 400), tiny(40, 20);
    const QSize box(100, 50);
    const struct {
        A anchor;
        QSize picture;
        int left, top;
        QPoint at;
    } cases[] = {
        {A::TopLeft, landscape, 10, 20, {10, 20}},
        {A::Top, landscape, 10, 20, {160, 20}},
        {A::TopRight, landscape, 10, 20, {290, 20}},
        {A::Left, landscape, 10, 20, {10, 145}},
        {A::Center, landscape, 0, 0, {150, 125}},
        {A::Center, landscape, -10, 5, {140, 130}},
        {A::Right, landscape, 10, 20, {290, 145}},
        {A::BottomLeft, landscape, 10, 20, {10, 230}},
        {A::Bottom, landscape, 10, 20, {160, 230}},
        {A::BottomRight, landscape, 10, 20, {290, 230}},
        {A::TopLeft, portrait, 10, 20, {10, 20}},
        {A::TopRight, portrait, 10, 20, {190, 20}},
        {A::Center, portrait, 0, 0, {100, 175}},
        {A::BottomRight, portrait, 10, 20, {190, 330}},
        {A::Bottom, portrait, 0, 0, {100, 350}},
        // A picture smaller than the label: the box reaches beyond its edges.
        {A::TopLeft, tiny, 5, 5, {5, 5}},
        {A::BottomRight, tiny, 5, 5, {-65, -35}},
        {A::Center, tiny, 0, 0, {-30, -15}},
    };
    for (const auto& c : cases) {
        // Offsets push inward from the anchored edge: Top on 400 x 300 gives x = (400 - 100) / 2 +
        // 10 = 160; Right gives x = 400 - 100 - 10 = 290 and y = (300 - 50) / 2 + 20 = 145; tiny
        // BottomRight gives 40 - 100 - 5 = -65.
        const QRect placed = PlaceBox(c.anchor, TOffsetUnit::Pixels, c.left, c.top, box, c.picture);
        EXPECT_EQ(placed, QRect(c.at, box))
            << int(c.anchor) << " on " << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(Placement, PercentOffsetsCountInWidthAndHeight) {
    const QSize box(100, 50);
    // 5 % of 400 = 20 horizontally, 10 % of 300 = 30 vertically.
    EXPECT_EQ(PlaceBox(TAnchor::TopLeft, TOffsetUnit::Percent, 5, 10, box, {400, 300}),
              QRect(20, 30, 100, 50));
    // Bottom-right percent offsets are taken from the far edges: 400 - 100 - 20 = 280 and 300 - 50
    // - 30 = 220; at 800 x 600 they double to 40 and 60.
    EXPECT_EQ(PlaceBox(TAnchor::BottomRight, TOffsetUnit::Percent, 5, 10, box, {400, 300}),
              QRect(280, 220, 100, 50));
    // The same offsets follow a picture twice the size.
    EXPECT_EQ(PlaceBox(TAnchor::BottomRight, TOffsetUnit::Percent, 5, 10, box, {800, 600}),
              QRect(660, 490, 100, 50));
    // 2.5 % of 400 is 10, added to the centred x of 150.
    EXPECT_EQ(PlaceBox(TAnchor::Center, TOffsetUnit::Percent, 2.5, 0, box, {400, 300}),
              QRect(160, 125, 100, 50));
}

TEST(Placement, LabelOffsetsComeFromItsUnit) {
    TextLabelData t;
    t.Left = 7;
    t.Top = 9;
    t.LeftPercent = 50;
    t.TopPercent = 50;
    EXPECT_EQ(PlaceLabel(t, {10, 10}, {200, 100}).topLeft(), QPoint(7, 9));
    t.Unit = TOffsetUnit::Percent;
    // Only the fields of the current unit count: Left and Top for pixels, LeftPercent and
    // TopPercent for percent, here 50 % of 200 and of 100.
    EXPECT_EQ(PlaceLabel(t, {10, 10}, {200, 100}).topLeft(), QPoint(100, 50));
}

TEST(Placement, RelativeSizesFollowThePicture) {
    // Text: percent of the shorter side, whatever the orientation.
    EXPECT_EQ(RelativeTextPixels(5, {4000, 3000}), 150);
    EXPECT_EQ(RelativeTextPixels(5, {3000, 4000}), 150);
    EXPECT_EQ(RelativeTextPixels(5, {2000, 1500}), 75);
    // 0.001 % of 100 is 0.001 pixels, yet the result is 1.
    EXPECT_EQ(RelativeTextPixels(0.001, {100, 100}), 1);

    ImageLabelData image;
    image.Width = 200;
    image.Height = 100;
    EXPECT_EQ(ImageLabelSize(image, {4000, 3000}), QSize(200, 100)); // no relative size
    image.WidthPercent = 10;
    // WidthPercent is taken of the picture's width, 10 % of 4000 here or of 3000 in portrait, and
    // the height keeps the 2:1 shape of Width to Height.
    EXPECT_EQ(ImageLabelSize(image, {4000, 3000}), QSize(400, 200));
    EXPECT_EQ(ImageLabelSize(image, {2000, 1500}), QSize(200, 100));
    EXPECT_EQ(ImageLabelSize(image, {3000, 4000}), QSize(300, 150));
}

TEST(Placement, RotationTurnsTheBoundingBox) {
    const struct {
        double degrees;
        QSize size;
    } cases[] = {{0, {100, 20}},    {90, {20, 100}}, {-90, {20, 100}}, {180, {100, 20}},
                 {-180, {100, 20}}, {45, {85, 85}},  {30, {97, 68}}};
    // The bounding box of 100 x 20 turned 30 degrees measures 86.6 + 10 = 96.6 by 50 + 17.3 =
    // 67.3, expected as 97 by 68, so fractions round up.
    for (const auto& c : cases)
        EXPECT_EQ(RotatedSize({100, 20}, c.degrees), c.size) << c.degrees;
}

TEST(Placement, ClipsAreBoxesPartlyOutsideThePicture) {
    const QSize picture(200, 100);
    const struct {
        QRect box;
        bool tiled;
        bool clip;
    } cases[] = {
        {{0, 0, 200, 100}, false, false},    {{10, 10, 50, 20}, false, false},
        {{-1, 10, 50, 20}, false, true},     {{151, 10, 50, 20}, false, true},
        {{10, 81, 50, 20}, false, true},     {{-30, -30, 300, 200}, false, true},
        {{-30, -30, 300, 200}, true, false}, {{151, 10, 50, 20}, true, false},
    };
    // A box is a clip when part of it lies outside and it is not tiled: x = 151 plus width 50 ends
    // at 201, past 200; a tiled box is not a clip even when it spills over.
    for (const auto& c : cases)
        EXPECT_EQ(IsClip(c.box, picture, c.tiled), c.clip)
            << c.box.x() << "," << c.box.y() << " " << c.box.width() << "x" << c.box.height() << " tiled "
            << c.tiled;
}

TEST(Placement, TileSpacingInPercentOfTheShorterSide) {
    EXPECT_EQ(TileSpacing(12, TOffsetUnit::Pixels, {400, 300}), 12);
    // 10 % of the shorter side, 300, in either orientation.
    EXPECT_EQ(TileSpacing(10, TOffsetUnit::Percent, {400, 300}), 30);
    EXPECT_EQ(TileSpacing(10, TOffsetUnit::Percent, {300, 400}), 30);
}

TEST(Placement, PortraitLabelsAreChosenByShape) {
    DrawScene scene;
    scene.TextLabels.resize(1);
    EXPECT_EQ(LabelsFor(scene, 100, 200).TextLabels.size(), 1u); // no portrait set: the main one
    TLabelSet portrait;
    portrait.TextLabels.resize(2);
    scene.Portrait = portrait;
    // The Portrait set is used only when one exists and height exceeds width.
    EXPECT_EQ(LabelsFor(scene, 200, 100).TextLabels.size(), 1u);
    EXPECT_EQ(LabelsFor(scene, 100, 100).TextLabels.size(), 1u); // square counts as landscape
    EXPECT_EQ(LabelsFor(scene, 100, 200).TextLabels.size(), 2u);
}

TEST(Placement, DefaultLabelsArePlain) {
    TextLabelData t;
    ImageLabelData i;
    EXPECT_TRUE(IsPlainLabel(t));
    EXPECT_TRUE(IsPlainLabel(i));
    const std::vector<std::function<void(TextLabelData&)>> textChanges = {
        [](TextLabelData& l) { l.Anchor = TAnchor::Center; },
        [](TextLabelData& l) { l.Unit = TOffsetUnit::Percent; },
        [](TextLabelData& l) { l.SizePercent = 3; },
        [](TextLabelData& l) { l.Opacity = 50; },
        [](TextLabelData& l) { l.Outline.Width = 1; },
        [](TextLabelData& l) { l.Shadow = TLabelShadow{}; },
        [](TextLabelData& l) { l.Rotation = 10; },
        [](TextLabelData& l) { l.Tile = TLabelTile{}; },
    };
    // Each change alone makes a label non-plain; giving a shadow or tile counts even with default
    // values.
    for (std::size_t n = 0; n < textChanges.size(); ++n) {
        TextLabelData l;
        textChanges[n](l);
        EXPECT_FALSE(IsPlainLabel(l)) << n;
    }
    i.WidthPercent = 10;
    EXPECT_FALSE(IsPlainLabel(i));
}

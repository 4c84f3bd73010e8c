// Pictures with each EXIF orientation come out the way viewers show them.
#include "imageio/Orientation.h"
#include "FixtureImages.h"
#include "imageio/PictureIo.h"

#include <gtest/gtest.h>

namespace moyin {
namespace {

using test::kBlue;
using test::kGreen;
using test::kRed;
using test::Near;

constexpr int kWidth = 48, kHeight = 32; // as viewers show it

// Where a stored pixel is shown, straight from the EXIF definition of each orientation
// (sw, sh: stored size).
QPoint Shown(int orientation, int x, int y, int sw, int sh) {
    switch (orientation) {
    case 2:
        return {sw - 1 - x, y};
    case 3:
        return {sw - 1 - x, sh - 1 - y};
    case 4:
        return {x, sh - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {sh - 1 - y, x};
    case 7:
        return {sh - 1 - y, sw - 1 - x};
    case 8:
        return {y, sw - 1 - x};
    default:
        return {x, y};
    }
}

// The pixels a camera would store for an upright picture taken with this orientation.
QImage Stored(const QImage& upright, int orientation) {
    const bool swap = orientation >= 5;
    const int sw = swap ? upright.height() : upright.width();
    const int sh = swap ? upright.width() : upright.height();
    QImage stored(sw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const QPoint p = Shown(orientation, x, y, sw, sh);
            stored.setPixel(x, y, upright.pixel(p));
        }
    return stored;
}

void ExpectUpright(const QImage& image) {
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(Near(image.pixel(2, 2), kRed)) << "top-left is not the red marker";
    EXPECT_TRUE(Near(image.pixel(kWidth - 3, 2), kGreen)) << "top-right is not green";
    EXPECT_TRUE(Near(image.pixel(2, kHeight - 3), kBlue)) << "bottom-left is not blue";
    EXPECT_TRUE(Near(image.pixel(kWidth - 3, kHeight - 3), Qt::white)) << "bottom-right is not white";
}

class OrientationTest : public ::testing::TestWithParam<int> {};

TEST_P(OrientationTest, ExifOrientationTurnsTheJpegUpright) {
    const int orientation = GetParam();
    const QImage stored = Stored(test::MarkedPicture(kWidth, kHeight), orientation);
    test::TFixtureMetadata tags;
    tags.Exif["Exif.Image.Orientation"] = std::to_string(orientation);
    const QByteArray jpeg = test::WithMetadata(test::Encode(stored, "jpeg", 95), tags);

    const TDecodedPicture picture = DecodePicture(jpeg);
    EXPECT_EQ(picture.Format, TPictureFormat::Jpeg);
    EXPECT_EQ(picture.SourceOrientation, orientation);
    EXPECT_EQ(picture.Oriented, orientation != 1);
    ExpectUpright(picture.Image);
}

TEST_P(OrientationTest, AutoOrientOffKeepsTheStoredPixels) {
    const int orientation = GetParam();
    const QImage stored = Stored(test::MarkedPicture(kWidth, kHeight), orientation);
    test::TFixtureMetadata tags;
    tags.Exif["Exif.Image.Orientation"] = std::to_string(orientation);
    const QByteArray png = test::WithMetadata(test::Encode(stored, "png"), tags);

    TDecodeOptions options;
    options.AutoOrient = false;
    const TDecodedPicture picture = DecodePicture(png, options);
    EXPECT_EQ(picture.SourceOrientation, orientation);
    EXPECT_FALSE(picture.Oriented);
    EXPECT_EQ(picture.Image.convertToFormat(QImage::Format_RGB32), stored);
}

TEST_P(OrientationTest, ApplyExifOrientationIsExactOnPixels) {
    const int orientation = GetParam();
    const QImage upright = test::MarkedPicture(kWidth, kHeight);
    EXPECT_EQ(ApplyExifOrientation(Stored(upright, orientation), orientation), upright);
    EXPECT_EQ(OrientationSwapsAxes(orientation), orientation >= 5);
}

INSTANTIATE_TEST_SUITE_P(EachOrientation, OrientationTest, ::testing::Range(1, 9));

TEST(Orientation, OutOfRangeTagLeavesThePictureAsStored) {
    const QImage upright = test::MarkedPicture(kWidth, kHeight);
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Orientation", "9"}};
    const TDecodedPicture picture = DecodePicture(test::WithMetadata(test::Encode(upright, "png"), tags));
    EXPECT_EQ(picture.SourceOrientation, 1);
    EXPECT_EQ(picture.Image.convertToFormat(QImage::Format_RGB32), upright);
}

} // namespace
} // namespace moyin

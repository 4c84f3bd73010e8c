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

// Stored pixels for orientations 5 to 8 are 32 by 48, because those orientations swap the axes.
constexpr int kWidth = 48, kHeight = 32; // as viewers show it

// Each corner of the marked picture has its own colour, so any wrong turn or mirror moves a colour
// to the wrong corner. The samples sit 2 pixels in from the edges, and Near allows for JPEG loss.
void ExpectUpright(const QImage& image) {
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(Near(image.pixel(2, 2), kRed)) << "top-left is not the red marker";
    EXPECT_TRUE(Near(image.pixel(kWidth - 3, 2), kGreen)) << "top-right is not green";
    EXPECT_TRUE(Near(image.pixel(2, kHeight - 3), kBlue)) << "bottom-left is not blue";
    EXPECT_TRUE(Near(image.pixel(kWidth - 3, kHeight - 3), Qt::white)) << "bottom-right is not white";
}

class OrientationTest : public ::testing::TestWithParam<int> {};

// Oriented is true only when a turn was applied, so orientation 1 reports false.
TEST_P(OrientationTest, ExifOrientationTurnsTheJpegUpright) {
    const int orientation = GetParam();
    const QImage stored = test::StoredForOrientation(test::MarkedPicture(kWidth, kHeight), orientation);
    test::TFixtureMetadata tags;
    tags.Exif["Exif.Image.Orientation"] = std::to_string(orientation);
    const QByteArray jpeg = test::WithMetadata(test::Encode(stored, "jpeg", 95), tags);

    const TDecodedPicture picture = DecodePicture(jpeg);
    EXPECT_EQ(picture.Format, TPictureFormat::Jpeg);
    EXPECT_EQ(picture.SourceOrientation, orientation);
    EXPECT_EQ(picture.Oriented, orientation != 1);
    ExpectUpright(picture.Image);
}

// PNG is lossless, so the returned pixels can be compared exactly with the stored ones; converting
// to RGB32 keeps a difference in pixel format from failing the comparison.
TEST_P(OrientationTest, AutoOrientOffKeepsTheStoredPixels) {
    const int orientation = GetParam();
    const QImage stored = test::StoredForOrientation(test::MarkedPicture(kWidth, kHeight), orientation);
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

// ApplyExifOrientation must exactly undo StoredForOrientation for every value. Orientations 5 to 8
// are the ones that swap the axes.
TEST_P(OrientationTest, ApplyExifOrientationIsExactOnPixels) {
    const int orientation = GetParam();
    const QImage upright = test::MarkedPicture(kWidth, kHeight);
    EXPECT_EQ(ApplyExifOrientation(test::StoredForOrientation(upright, orientation), orientation), upright);
    EXPECT_EQ(OrientationSwapsAxes(orientation), orientation >= 5);
}

// Range is half-open, so this covers orientations 1 to 8.
INSTANTIATE_TEST_SUITE_P(EachOrientation, OrientationTest, ::testing::Range(1, 9));

// A tag of 9 is outside 1 to 8, so it is reported as orientation 1 and the pixels are left as
// stored.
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

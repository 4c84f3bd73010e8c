// The quality a JPEG was written at, read back from its quantisation tables.
#include "imageio/JpegQuality.h"
#include "FixtureImages.h"

#include <gtest/gtest.h>

namespace moyin {
namespace {

QImage Photo() {
    // Some texture, so the encoder has something to quantise.
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    return image;
}

class JpegQualityTest : public ::testing::TestWithParam<int> {};

TEST_P(JpegQualityTest, EstimatesTheQualityQtWroteAt) {
    const int quality = GetParam();
    const QByteArray jpeg = test::Encode(Photo(), "jpeg", quality);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_NEAR(EstimateJpegQuality(jpeg), quality, 2);
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegQualityTest, ::testing::Values(10, 30, 50, 75, 90, 95, 100));

TEST(JpegQuality, EncoderDefaultIs75) {
    EXPECT_EQ(EstimateJpegQuality(test::Encode(Photo(), "jpeg")), 75);
}

TEST(JpegQuality, NotAJpegGivesMinusOne) {
    EXPECT_EQ(EstimateJpegQuality(test::Encode(Photo(), "png")), -1);
    EXPECT_EQ(EstimateJpegQuality(QByteArray("\xFF\xD8\xFF\xDB\x00", 5)), -1);
    EXPECT_EQ(EstimateJpegQuality(QByteArray()), -1);
}

TEST(JpegQuality, TableIsReadInNaturalOrder) {
    // At quality 50 libjpeg writes the standard table itself. Row 1, column 0 (natural position
    // 8) holds 12, which is stored third in zig-zag order.
    const auto table = ReadJpegLuminanceTable(test::Encode(Photo(), "jpeg", 50));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ((*table)[0], 16);
    EXPECT_EQ((*table)[1], 11);
    EXPECT_EQ((*table)[8], 12);
    EXPECT_EQ((*table)[63], 99);
}

TEST(JpegQuality, EveryTruncationIsReadSafely) {
    // A cut anywhere gives either no table or the whole one, never a read past the end.
    const QByteArray jpeg = test::Encode(Photo(), "jpeg", 60);
    const auto whole = ReadJpegLuminanceTable(jpeg);
    ASSERT_TRUE(whole.has_value());
    int found = 0;
    for (qsizetype n = 0; n <= 400 && n <= jpeg.size(); ++n) {
        const QByteArray cut(jpeg.constData(), n); // a copy, so sanitizers see the real end
        const auto table = ReadJpegLuminanceTable(cut);
        if (table) {
            EXPECT_EQ(*table, *whole) << "cut at " << n;
            ++found;
        }
    }
    EXPECT_GT(found, 0);
}

} // namespace
} // namespace moyin

// Resizing that keeps proportions: the target size from a table, and the resampled picture.
#include "imageio/PictureResize.h"

#include <gtest/gtest.h>

namespace moyin {
namespace {

struct TResizeCase {
    const char* Name;
    QSize Source;
    TResizeMode Mode;
    QSize Box;
    int LongSide;
    bool Upscale;
    QSize Expected;
};

class ResizeTargetTest : public ::testing::TestWithParam<TResizeCase> {};

TEST_P(ResizeTargetTest, GivesTheExpectedSize) {
    const TResizeCase& c = GetParam();
    TResizeSpec spec;
    spec.Mode = c.Mode;
    spec.Box = c.Box;
    spec.LongSide = c.LongSide;
    spec.Upscale = c.Upscale;
    EXPECT_EQ(ResizeTarget(c.Source, spec), c.Expected) << c.Name;
}

using M = TResizeMode;
// Worked cases: 1920 by 1080 fitted into 1000 gives a height of 1080 × 1000 / 1920 = 562.5,
// rounded to 563. Fitting 1000 by 1000 into 300 by 200 takes the smaller ratio, 0.2, giving 200 by
// 200. A height of 3 × 100 / 1001 ≈ 0.3 is kept at 1 pixel. For a long side of 10, 999 × 10 / 1000
// = 9.99 rounds to 10. An empty box, a long side of 0 or an empty source leaves the size
// unchanged, and without Upscale smaller pictures keep their size.
const TResizeCase kCases[] = {
    {"none", {640, 480}, M::None, {100, 100}, 100, true, {640, 480}},
    {"fit_landscape", {4000, 3000}, M::FitWithin, {800, 800}, 0, false, {800, 600}},
    {"fit_portrait", {3000, 4000}, M::FitWithin, {800, 800}, 0, false, {600, 800}},
    {"fit_height_limits", {1000, 1000}, M::FitWithin, {300, 200}, 0, false, {200, 200}},
    {"fit_rounds", {1920, 1080}, M::FitWithin, {1000, 1000}, 0, false, {1000, 563}},
    {"fit_exact_box", {1600, 900}, M::FitWithin, {800, 450}, 0, false, {800, 450}},
    {"fit_small_kept", {100, 50}, M::FitWithin, {800, 800}, 0, false, {100, 50}},
    {"fit_small_upscaled", {100, 50}, M::FitWithin, {800, 800}, 0, true, {800, 400}},
    {"fit_thin_keeps_one_pixel", {1001, 3}, M::FitWithin, {100, 100}, 0, false, {100, 1}},
    {"fit_empty_box", {640, 480}, M::FitWithin, {0, 100}, 0, false, {640, 480}},
    {"long_landscape", {4000, 3000}, M::LongSide, {}, 1000, false, {1000, 750}},
    {"long_portrait", {3000, 4000}, M::LongSide, {}, 1000, false, {750, 1000}},
    {"long_square", {333, 333}, M::LongSide, {}, 100, false, {100, 100}},
    {"long_rounds", {1000, 999}, M::LongSide, {}, 10, false, {10, 10}},
    {"long_small_kept", {500, 400}, M::LongSide, {}, 1000, false, {500, 400}},
    {"long_small_upscaled", {500, 400}, M::LongSide, {}, 1000, true, {1000, 800}},
    {"long_zero", {500, 400}, M::LongSide, {}, 0, true, {500, 400}},
    {"empty_source", {0, 0}, M::LongSide, {}, 100, true, {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, ResizeTargetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// White and black columns alternate. Smooth scaling by a factor of 4 averages them to a grey near
// 128, where picking single pixels would give pure white or black.
TEST(ResizePicture, ScalesSmoothlyToTheTarget) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int x = 0; x < 400; x += 2) // one-pixel stripes average to grey when smoothed
        for (int y = 0; y < 200; ++y)
            image.setPixel(x, y, qRgb(255, 255, 255));
    // Aggregate order is Mode, Box, LongSide, Upscale.
    TResizeSpec spec{TResizeMode::FitWithin, {100, 100}, 0, false};
    const QImage out = ResizePicture(image, spec);
    ASSERT_EQ(out.size(), QSize(100, 50));
    EXPECT_NEAR(qGray(out.pixel(50, 25)), 128, 20);
}

TEST(ResizePicture, UnchangedSizeGivesTheSameImage) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QImage out = ResizePicture(image, {TResizeMode::LongSide, {}, 100, false});
    // 40 by 20 already fits a long side of 100 without upscaling, and an equal cacheKey shows the
    // same image data came back rather than a redrawn copy.
    EXPECT_EQ(out.cacheKey(), image.cacheKey());
}

} // namespace
} // namespace moyin

/*
 * Checks the colour-matrix filter against its float reference. The fast paths must match the
 * reference bit for bit on every opaque colour and on premultiplied translucent samples. A table
 * of single pixels pins down exact results for both the copying call and the in-place call. Inputs
 * in five pixel formats must give the reference's result. The helpers build alpha-scaling matrices
 * and the two large sample images the tests share.
 */
#include "TestImages.h"
#include "core/PaintImage.h"

#include <gtest/gtest.h>
#include <random>

using namespace moyin;
using namespace moyin::test;

namespace {

// Identity with only the alpha-to-alpha entry changed, so colour passes through and alpha is
// multiplied by s; with s = 0.5, alpha 255 becomes 128.
ColorMatrix AlphaScale(float s) {
    ColorMatrix m = IdentityMatrix;
    m[3][3] = s;
    return m;
}

// Same alpha change on top of the gray matrix, so the gray conversion and the alpha scaling are
// tested together.
ColorMatrix GrayWithAlpha(float s) {
    ColorMatrix m = GrayMatrix;
    m[3][3] = s;
    return m;
}

// Every opaque colour once: 4096 x 4096 pixels.
QImage AllOpaqueColours() {
    // A row of 4096 four-byte pixels has no padding, so the loop can treat all 2^24 pixels as one
    // flat array in which pixel i holds RGB value i.
    QImage img(4096, 4096, QImage::Format_RGB32);
    auto* p = reinterpret_cast<QRgb*>(img.bits());
    for (quint32 i = 0; i < (1u << 24); ++i)
        p[i] = 0xff000000u | i;
    return img;
}

// Every alpha 256 times, with random premultiplied colours below it.
QImage PremultipliedSamples() {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same samples on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int a = 0; a < 256; ++a)
        for (int k = 0; k < 256; ++k) {
            // Row a holds alpha a, and colour components are drawn from 0..a so none exceeds that
            // alpha, keeping each stored value a valid premultiplied pixel.
            std::uniform_int_distribution<int> c(0, a);
            img.setPixel(k, a, qRgba(c(rng), c(rng), c(rng), a));
        }
    return img;
}

struct NamedMatrix {
    const char* name;
    ColorMatrix m;
};

const NamedMatrix FastMatrices[] = {
    {"gray", GrayMatrix},           {"alpha 50", AlphaScale(0.5f)},
    {"alpha 1", AlphaScale(0.01f)}, {"alpha 99", AlphaScale(0.99f)},
    {"identity", IdentityMatrix},   {"gray alpha 33", GrayWithAlpha(0.33f)},
};

} // namespace

TEST(ColorMatrix, FastPathsEqualTheFloatReferenceOnEveryOpaqueColour) {
    const QImage all = AllOpaqueColours();
    // Only entries 0, 1 and 5 (gray, alpha 50, gray alpha 33) are run over the 16.7 million
    // colours.
    for (const auto& c : {FastMatrices[0], FastMatrices[1], FastMatrices[5]}) {
        const QImage fast = ColorMatrixApplied(all, c.m);
        const QImage reference = ColorMatrixAppliedReference(all, c.m);
        // gtest evaluates the streamed message only when the check fails, so FirstDifference is
        // computed only then.
        EXPECT_TRUE(fast == reference)
            << c.name << ", first difference at " << FirstDifference(fast, reference).x() << ","
            << FirstDifference(fast, reference).y();
    }
}

TEST(ColorMatrix, FastPathsEqualTheFloatReferenceOnTranslucentPixels) {
    const QImage samples = PremultipliedSamples();
    for (const auto& c : FastMatrices) {
        const QImage fast = ColorMatrixApplied(samples, c.m);
        const QImage reference = ColorMatrixAppliedReference(samples, c.m);
        EXPECT_EQ(fast, reference) << c.name;
        // Translucent input must come back premultiplied whatever matrix is applied.
        EXPECT_EQ(fast.format(), QImage::Format_ARGB32_Premultiplied);
    }
}

TEST(ColorMatrix, KnownResults) {
    // Gray weights give 77, 150 and 28 for pure red, green and blue, which sum to 255, so white
    // and any gray stay unchanged.
    const struct {
        const char* name;
        ColorMatrix m;
        QRgb in;  // unpremultiplied
        QRgb out; // premultiplied
    } cases[] = {
        {"gray red", GrayMatrix, qRgb(255, 0, 0), qRgb(77, 77, 77)},
        {"gray green", GrayMatrix, qRgb(0, 255, 0), qRgb(150, 150, 150)},
        {"gray blue", GrayMatrix, qRgb(0, 0, 255), qRgb(28, 28, 28)},
        {"gray white", GrayMatrix, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {"gray keeps gray", GrayMatrix, qRgb(100, 100, 100), qRgb(100, 100, 100)},
        {"gray keeps alpha", GrayMatrix, qRgba(255, 255, 255, 51), qRgba(51, 51, 51, 51)},
        {"alpha 50 white", AlphaScale(0.5f), qRgb(255, 255, 255), qRgba(128, 128, 128, 128)},
        {"alpha 50 black", AlphaScale(0.5f), qRgb(0, 0, 0), qRgba(0, 0, 0, 128)},
        {"identity", IdentityMatrix, qRgba(10, 20, 30, 255), qRgba(10, 20, 30, 255)},
        {"translation clamps",
         [] {
             // Row 4 adds a constant: 2.0 on red pushes 10 far above 255 and -1.0 on blue pushes
             // 30 below 0, so they clamp to 255 and 0 while green keeps 20.
             auto m = IdentityMatrix;
             m[4][0] = 2.0f;
             m[4][2] = -1.0f;
             return m;
         }(),
         qRgb(10, 20, 30), qRgb(255, 20, 0)},
        {"channel swap",
         [] {
             // Rows are input channels and columns output channels: m[2][0] sends input blue 30 to
             // output red, and m[4][4] keeps the constant row's own entry at 1.
             ColorMatrix m{};
             m[0][2] = m[1][1] = m[2][0] = m[3][3] = m[4][4] = 1.0f;
             return m;
         }(),
         qRgb(10, 20, 30), qRgb(30, 20, 10)},
    };
    for (const auto& c : cases) {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, c.in);
        const QImage out = ColorMatrixApplied(img, c.m);
        EXPECT_EQ(out.pixel(0, 0), c.out) << c.name << " got " << std::hex << out.pixel(0, 0);
        // The in-place call must convert the image to premultiplied, so its raw pixel word is
        // compared directly with the premultiplied expectation.
        QImage inPlace = img;
        ApplyColorMatrix(inPlace, c.m);
        EXPECT_EQ(inPlace.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        EXPECT_EQ(reinterpret_cast<const QRgb*>(inPlace.constBits())[0], c.out) << c.name;
    }
}

TEST(ColorMatrix, EveryInputFormatGivesTheSameResult) {
    // Pattern is opaque, so each of the five formats carries the same colours and one reference
    // result serves them all.
    const QImage opaque = Pattern(64, 64);
    const QImage expected = ColorMatrixAppliedReference(opaque, GrayMatrix);
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                             QImage::Format_RGB888, QImage::Format_RGBA8888}) {
        const QImage in = opaque.convertToFormat(f);
        EXPECT_EQ(ColorMatrixApplied(in, GrayMatrix), expected) << f;
        QImage inPlace = in;
        ApplyColorMatrix(inPlace, GrayMatrix);
        EXPECT_EQ(inPlace, expected) << f;
    }
}

/*
 * Checks the picture entry points of PaintImage. ResizeImageStream takes height before width,
 * always returns PNG, stretches without keeping the aspect and decodes to the same pixels as
 * StretchImage. ResizeImageFile reads files that are read-only and held open elsewhere, while
 * missing files, folders and pictures that claim too many pixels raise ImageError. LoadImageFile
 * returns the file's bytes unchanged with the picture's size, or 0 x 0 for data that is no
 * picture, and ImageFromStream gives a null image for data it cannot decode.
 */
#include "TestImages.h"
#include "core/PaintImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;
using namespace moyin::test;

TEST(ImageFunctions, ResizeImageStreamTakesHeightBeforeWidthAndGivesPng) {
    const QByteArray source = Encode(Pattern(400, 300), "jpeg");
    for (InterpolationMode mode : {InterpolationModeLowQuality, InterpolationModeHighQualityBicubic}) {
        // Asked for 100 and then 200, the result is 200 wide and 100 high, which shows the second
        // argument is the height.
        const QByteArray out = ResizeImageStream(source, 100, 200, mode);
        // "\x89PNG" is the start of the PNG signature, so the output is PNG even when the source
        // is a JPEG.
        EXPECT_TRUE(out.startsWith("\x89PNG")) << mode;
        EXPECT_EQ(Decode(out).size(), QSize(200, 100)) << mode;
    }
}

// Which PNG encoder deflates the result is ours to choose; the pixels it decodes to are not.
TEST(ImageFunctions, ResizeImageStreamDecodesToTheStretchedPixels) {
    // Each pixel gets an alpha of x*4 + y (9 at x 2, y 1) over its pattern colour, so the
    // comparison also covers transparent pixels.
    QImage translucent = Pattern(60, 40, 4).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xffffff) | (uint(x * 4 + y) << 24));
    for (const QByteArray& source : {Encode(Pattern(60, 40, 4), "jpeg"), Encode(translucent, "png")})
        for (InterpolationMode mode : {InterpolationModeLowQuality, InterpolationModeHighQualityBicubic}) {
            const QImage stretched = StretchImage(Decode(source), 55, 130, mode);
            // The reference goes through Qt's own PNG encoder and decoder, and both sides are
            // converted to ARGB32, so only the decoded pixels are compared, not the compressed
            // bytes.
            const QImage byQt = Decode(Encode(stretched, "png")).convertToFormat(QImage::Format_ARGB32);
            const QImage got =
                Decode(ResizeImageStream(source, 55, 130, mode)).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(got, byQt) << mode;
        }
}

// A red and a blue pixel side by side (2:1) stretched to 40 x 50 (4:5); the far corners still show
// their own source colour, so the picture is stretched rather than fitted inside.
TEST(ImageFunctions, ResizeStretchesWithoutKeepingTheAspect) {
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, 0xffff0000);
    two.setPixel(1, 0, 0xff0000ff);
    for (InterpolationMode mode : {InterpolationModeLowQuality, InterpolationModeHighQualityBicubic}) {
        const QImage out = Decode(ResizeImageStream(Encode(two, "png"), 50, 40, mode));
        ASSERT_EQ(out.size(), QSize(40, 50));
        EXPECT_EQ(out.pixel(0, 0), 0xffff0000u) << mode;
        EXPECT_EQ(out.pixel(39, 49), 0xff0000ffu) << mode;
    }
}

TEST(ImageFunctions, ResizeImageFileReadsReadOnlyFiles) {
    QTemporaryDir dir;
    const QString file = WriteFile(dir.filePath("locked.png"), Encode(Pattern(30, 20), "png"));
    // Only read permission is left for owner and group, so opening the file for writing would
    // fail.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The file stays open through the resize, so the reader must not need the file to itself.
    QFile holder(file); // another reader holding the file open
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    EXPECT_EQ(Decode(ResizeImageFile(file, 10, 15, InterpolationModeLowQuality)).size(), QSize(15, 10));
}

TEST(ImageFunctions, MissingFilesRaise) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.jpg");
    int w = -1, h = -1;
    EXPECT_THROW(ResizeImageFile(missing, 10, 10, InterpolationModeLowQuality), ImageError);
    EXPECT_THROW(LoadImageFile(missing, w, h), ImageError);
    // A folder path exists but has nothing to decode, and it raises just as a missing file does.
    EXPECT_THROW(LoadImageFile(dir.path(), w, h), ImageError); // a folder is no readable file
}

TEST(ImageFunctions, LoadImageFileGivesBytesAndSize) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"a.png", Encode(Pattern(33, 17), "png"), {33, 17}},
        {"a.jpg", Encode(Pattern(20, 40), "jpeg"), {20, 40}},
        {"a.bmp", Encode(Pattern(7, 5), "bmp"), {7, 5}},
        {"notes.txt", "no picture here", {0, 0}},
        {"empty.png", "", {0, 0}},
    };
    // Returned bytes equal what was written even when they hold no picture, so LoadImageFile hands
    // back the raw file rather than a re-encoding; only the size reports 0 x 0.
    for (const auto& c : cases) {
        const QString file = WriteFile(dir.filePath(c.name), c.bytes);
        int w = -1, h = -1;
        EXPECT_EQ(LoadImageFile(file, w, h), c.bytes) << c.name;
        EXPECT_EQ(QSize(w, h), c.size) << c.name;
    }
}

TEST(ImageFunctions, EveryEntryPointRefusesTooLargePictures) {
    QTemporaryDir dir;
    // 40000 x 20000 is 800 million pixels; the 30000 x 20000 output below is 600 million and the
    // accepted 25000 x 20000 is 500 million, so the limit lies between 500 and 600 million pixels.
    const QByteArray huge = PngClaiming(40000, 20000);
    const QString file = WriteFile(dir.filePath("huge.jpg"), huge);
    int w = 0, h = 0;
    EXPECT_THROW(ImageFromStream(huge), ImageError);
    EXPECT_THROW(ImageFromStream(JpegClaiming(40000, 20000)), ImageError);
    EXPECT_THROW(ResizeImageStream(huge, 10, 10, InterpolationModeLowQuality), ImageError);
    EXPECT_THROW(LoadImageFile(file, w, h), ImageError);
    // The limit also applies to the size asked for, not only to the size of the source.
    EXPECT_THROW(ResizeImageStream(Encode(Pattern(4, 4), "png"), 30000, 20000, InterpolationModeLowQuality),
                 ImageError);
    // Just below the limit the header alone is accepted.
    EXPECT_NO_THROW(LoadImageFile(WriteFile(dir.filePath("ok.jpg"), JpegClaiming(25000, 20000)), w, h));
    // The size comes from the header alone, since these bytes claim a size without holding its
    // pixels.
    EXPECT_EQ(QSize(w, h), QSize(25000, 20000));
}

TEST(ImageFunctions, ImageFromStreamDecodesOrGivesNull) {
    EXPECT_EQ(ImageFromStream(Encode(Pattern(5, 6), "bmp")).size(), QSize(5, 6));
    EXPECT_TRUE(ImageFromStream("garbage").isNull());
    EXPECT_TRUE(ImageFromStream(QByteArray()).isNull());
}

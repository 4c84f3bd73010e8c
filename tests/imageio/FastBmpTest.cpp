// The BMP writer gives the very bytes Qt's writer gives, for every 32-bit picture the compositor
// and the batch hand it, without Qt's whole-picture conversion.
#include "imageio/FastBmp.h"
#include "imageio/PictureIo.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <random>

namespace moyin {
namespace {

enum class TAlpha { Opaque, Ramp, SomeRows, Noise };

QImage Picture(int w, int h, QImage::Format format, TAlpha alpha, int seed) {
    QImage image(w, h, QImage::Format_ARGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int a = 255;
            if (alpha == TAlpha::Ramp)
                a = x * 255 / qMax(1, w - 1);
            else if (alpha == TAlpha::SomeRows && y % 3 == 1)
                a = int(random() % 256);
            else if (alpha == TAlpha::Noise)
                a = int(random() % 4) == 0 ? 0 : int(random() % 256);
            image.setPixel(x, y, qRgba(int(random() % 256), (x * 7 + y) & 255, (y * 5) & 255, a));
        }
    return image.convertToFormat(format);
}

QByteArray QtBmp(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

struct TBmpCase {
    int Width;
    int Height;
    QImage::Format Format;
    TAlpha Alpha;
    int DotsPerMeter; // 0 leaves Qt's default
};

TEST(FastBmp, WritesTheBytesQtsWriterWrites) {
    const TBmpCase cases[] = {
        {1, 1, QImage::Format_RGB32, TAlpha::Opaque, 0},
        // Row padding of 0 to 3 bytes, and widths that leave 1 to 3 pixels after the 4-pixel steps.
        {2, 3, QImage::Format_RGB32, TAlpha::Opaque, 2835},
        {3, 2, QImage::Format_ARGB32, TAlpha::Ramp, 0},
        {5, 4, QImage::Format_ARGB32_Premultiplied, TAlpha::Opaque, 3780},
        {7, 5, QImage::Format_ARGB32_Premultiplied, TAlpha::Ramp, 0},
        {8, 1, QImage::Format_ARGB32_Premultiplied, TAlpha::Noise, 11811},
        {13, 9, QImage::Format_ARGB32_Premultiplied, TAlpha::SomeRows, 0},
        {31, 17, QImage::Format_ARGB32, TAlpha::Noise, 1},
        // Large enough for Qt to convert it on its thread pool, and with mixed opaque and
        // translucent rows: the un-premultiplied colours must still be Qt's.
        {601, 401, QImage::Format_ARGB32_Premultiplied, TAlpha::SomeRows, 3937},
        {600, 400, QImage::Format_ARGB32_Premultiplied, TAlpha::Noise, 0},
        {999, 300, QImage::Format_RGB32, TAlpha::Opaque, 0},
    };
    int seed = 1;
    for (const TBmpCase& c : cases) {
        QImage image = Picture(c.Width, c.Height, c.Format, c.Alpha, seed++);
        if (c.DotsPerMeter) {
            image.setDotsPerMeterX(c.DotsPerMeter);
            image.setDotsPerMeterY(c.DotsPerMeter + 7);
        }
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " format " << int(c.Format)
                                        << " alpha " << int(c.Alpha));
        ASSERT_TRUE(FastBmpSupports(image));
        const QByteArray mine = EncodeBmpFast(image);
        const QByteArray qt = QtBmp(image);
        ASSERT_EQ(mine.size(), qt.size());
        EXPECT_EQ(mine.left(54).toHex().toStdString(), qt.left(54).toHex().toStdString());
        EXPECT_TRUE(mine == qt);
        // The picture a BMP write of the finished image gives is the same one through both ways.
        TEncodeOptions options;
        EXPECT_TRUE(EncodePicture(image, TOutputFormat::Bmp, options) == qt);
    }
}

TEST(FastBmp, LeavesOtherFormatsToQt) {
    const QImage formats[] = {
        Picture(6, 4, QImage::Format_RGB888, TAlpha::Opaque, 3),
        Picture(6, 4, QImage::Format_Grayscale8, TAlpha::Opaque, 4),
        Picture(6, 4, QImage::Format_RGBA64, TAlpha::Ramp, 5),
        Picture(6, 4, QImage::Format_Indexed8, TAlpha::Opaque, 6),
    };
    for (const QImage& image : formats) {
        EXPECT_FALSE(FastBmpSupports(image)) << int(image.format());
        EXPECT_TRUE(EncodeBmpFast(image).isEmpty());
        // EncodePicture still writes them, through Qt.
        EXPECT_TRUE(EncodePicture(image, TOutputFormat::Bmp, {}) == QtBmp(image)) << int(image.format());
    }
    EXPECT_TRUE(EncodeBmpFast(QImage()).isEmpty());
}

} // namespace
} // namespace moyin

// The JPEG reader of our own against Qt's: the same pixels, resolution and colour profile for every
// colour JPEG it takes, and Qt's reader for everything it leaves.
#include "imageio/FastJpeg.h"
#include "../common/LibjpegCodec.h"
#include "FixtureImages.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <gtest/gtest.h>

#include <random>

namespace moyin {
namespace {

QImage QtRead(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    reader.read(&image);
    return image;
}

bool EveryAlphaByteSet(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// The JFIF header's unit and densities, which libjpeg's own writer leaves at "no unit".
QByteArray WithDensity(QByteArray jpeg, int unit, int x, int y) {
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF", 5));
    jpeg[13] = char(unit);
    jpeg[14] = char(x >> 8);
    jpeg[15] = char(x & 255);
    jpeg[16] = char(y >> 8);
    jpeg[17] = char(y & 255);
    return jpeg;
}

} // namespace

TEST(FastJpeg, DecodesAsQtsReaderDoes) {
    const QImage photo = test::PhotoLike(203, 117, 7);
    QImage withProfile = photo.convertToFormat(QImage::Format_RGB32);
    withProfile.setColorSpace(QColorSpace::DisplayP3);
    const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray iccMarker = QByteArray("ICC_PROFILE", 12) + char(1) + char(1) + profile;
    const struct {
        const char* what;
        QByteArray jpeg;
    } cases[] = {
        {"4:2:0", test::EncodeJpeg(photo, 2, 2, false)},
        {"4:2:2", test::EncodeJpeg(photo, 2, 1, false)},
        {"4:4:4", test::EncodeJpeg(photo, 1, 1, false)},
        {"4:4:0", test::EncodeJpeg(photo, 1, 2, false)},
        {"progressive 4:2:0", test::EncodeJpeg(photo, 2, 2, true)},
        {"progressive 4:4:4", test::EncodeJpeg(photo, 1, 1, true, 100)},
        {"restart markers", test::EncodeJpeg(photo, 2, 2, false, 90, {}, false, {3})},
        {"one pixel", test::EncodeJpeg(photo.copy(5, 5, 1, 1), 2, 2, false)},
        {"Qt's own, with a profile and dots per inch", test::Encode(withProfile, "jpeg", 85)},
        {"a profile of another writer",
         test::EncodeJpeg(photo, 2, 2, false, 90, {{JPEG_APP0 + 2, iccMarker}})},
        {"dots per centimetre", WithDensity(test::EncodeJpeg(photo, 2, 2, false), 2, 118, 59)},
        {"dots per inch", WithDensity(test::EncodeJpeg(photo, 2, 2, false), 1, 300, 72)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage qt = QtRead(c.jpeg);
        ASSERT_FALSE(qt.isNull());
        QImage ours;
        ASSERT_TRUE(DecodeJpegFast(c.jpeg, ours));
        EXPECT_EQ(ours.format(), qt.format());
        EXPECT_EQ(ours, qt);
        EXPECT_TRUE(EveryAlphaByteSet(ours));
        EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
        EXPECT_EQ(ours.dotsPerMeterY(), qt.dotsPerMeterY());
        EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
        EXPECT_EQ(ours.textKeys(), qt.textKeys());
    }
    // A picture of the right size and format is decoded into as it is; another is replaced.
    const QByteArray jpeg = test::EncodeJpeg(photo, 2, 2, false);
    QImage given(photo.size(), QImage::Format_RGB32);
    const uchar* memory = given.constBits();
    ASSERT_TRUE(DecodeJpegFast(jpeg, given));
    EXPECT_EQ(given.constBits(), memory);
    EXPECT_EQ(given, QtRead(jpeg));
    QImage wrong(10, 10, QImage::Format_RGB32);
    ASSERT_TRUE(DecodeJpegFast(jpeg, wrong));
    EXPECT_EQ(wrong, QtRead(jpeg));
}

// Decoded at a smaller size: the eighths libjpeg decodes at and the smooth scaling after them are
// Qt's reader's, for a power of two, an exact eighth, a size in between and a stretched one.
TEST(FastJpeg, ScalesAsQtsReaderDoes) {
    const QImage photo = test::PhotoLike(400, 296, 11);
    QImage withProfile = photo.convertToFormat(QImage::Format_RGB32);
    withProfile.setColorSpace(QColorSpace::DisplayP3);
    const QByteArray jpegs[] = {test::EncodeJpeg(photo, 2, 2, false), test::EncodeJpeg(photo, 1, 1, true),
                                test::Encode(withProfile, "jpeg", 90)};
    for (const QByteArray& jpeg : jpegs)
        for (const QSize size : {QSize(200, 148), QSize(100, 74), QSize(50, 37), QSize(150, 111),
                                 QSize(333, 250), QSize(100, 250), QSize(400, 296)}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setScaledSize(size);
            const QImage qt = reader.read();
            ASSERT_EQ(qt.size(), size);
            QImage ours;
            ASSERT_TRUE(DecodeJpegFast(jpeg, ours, size));
            EXPECT_EQ(ours.format(), qt.format());
            EXPECT_EQ(ours, qt);
            EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
            EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
        }
}

// What Qt's reader would read differently, or what is damaged, is left to it.
TEST(FastJpeg, LeavesToQtWhatItDoesNotTake) {
    const QImage photo = test::PhotoLike(96, 64, 3);
    const QByteArray good = test::EncodeJpeg(photo, 2, 2, false);
    QByteArray wrongMarker = good;
    wrongMarker[good.size() / 2] = char(0xFF);
    wrongMarker[good.size() / 2 + 1] = char(0xD9);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"gray", test::EncodeJpeg(photo, 1, 1, false, 90, {}, true)},
        {"a comment, which Qt reads as text",
         test::EncodeJpeg(photo, 2, 2, false, 90, {{JPEG_COM, "taken at dawn"}})},
        {"cut short", good.left(good.size() * 2 / 3)},
        {"ends in the middle of the scan", wrongMarker},
        {"no JPEG", QByteArray("not a picture at all")},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage ours;
        EXPECT_FALSE(DecodeJpegFast(c.bytes, ours));
    }
    // Qt's allocation limit holds for both readers: 800 x 400 needs 1.2 megabytes.
    const QByteArray large = test::EncodeJpeg(test::PhotoLike(800, 400, 1), 2, 2, false);
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    QImage refused;
    EXPECT_FALSE(DecodeJpegFast(large, refused));
    EXPECT_TRUE(QtRead(large).isNull());
    QImageReader::setAllocationLimit(2);
    QImage taken;
    EXPECT_TRUE(DecodeJpegFast(large, taken));
    QImageReader::setAllocationLimit(previous);
}

// Damaged files of every kind: whatever our reader takes, it reads as Qt's reader does, and it
// never fails harder than Qt's.
TEST(FastJpeg, DamagedFilesReadAsQtReadsThemOrGoToQt) {
    const QByteArray sources[] = {test::EncodeJpeg(test::PhotoLike(64, 48, 5), 2, 2, false),
                                  test::EncodeJpeg(test::PhotoLike(64, 48, 6), 1, 1, true)};
    std::mt19937 random(2026);
    int taken = 0, left = 0;
    for (const QByteArray& source : sources)
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = source;
            const int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k)
                damaged[int(random() % quint32(damaged.size()))] = char(random() % 256);
            if (round % 5 == 0)
                damaged.truncate(int(random() % quint32(damaged.size())));
            SCOPED_TRACE(round);
            QImage ours;
            if (DecodeJpegFast(damaged, ours)) {
                ++taken;
                EXPECT_EQ(ours, QtRead(damaged));
            } else {
                ++left;
            }
        }
    // Both ways are exercised: harmless changes (in quantisation values, say) and fatal ones.
    EXPECT_GT(taken, 0);
    EXPECT_GT(left, 0);
}

} // namespace moyin

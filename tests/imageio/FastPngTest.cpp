// The PNG writer: colour type by content, exact pixels, the ICC profile, and a stream that an
// independent inflate and unfilter reads back.
#include "imageio/FastPng.h"
#include "FixtureImages.h"
#include "imageio/PictureIo.h"

#include <QColorSpace>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <random>

namespace moyin {
namespace {

// Fixed seed 7 makes the picture the same on every run, and noise of 0 to 8 keeps row filters from
// having an easy job. With translucent set, alpha ramps from 0 at the left edge to 255 at the
// right; for width 203, x = 202 gives 202 * 255 / 202 = 255, and qMax keeps a one-pixel width from
// dividing by zero.
QImage PhotoLike(int w, int h, QImage::Format format, bool translucent = false) {
    QImage image(w, h, format);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int noise = int(random() % 9);
            const int alpha = translucent ? (x * 255 / qMax(1, w - 1)) : 255;
            image.setPixel(x, y,
                           qRgba((x * 3 + noise) & 255, (y * 2 + noise) & 255, (x + y + noise) & 255, alpha));
        }
    return image;
}

// One PNG chunk split into type and payload, with whether its stored CRC matched.
struct TChunk {
    QByteArray Type;
    QByteArray Data;
    bool CrcOk = false;
};

// Walks the chunks after the 8-byte signature; each takes 12 bytes of length, type and CRC plus
// its payload, and the CRC covers type and payload. Input without the signature gives no chunks,
// and the walk stops once fewer than 12 bytes remain.
std::vector<TChunk> Chunks(const QByteArray& png) {
    std::vector<TChunk> chunks;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return chunks;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        TChunk chunk;
        chunk.Type = png.mid(at + 4, 4);
        chunk.Data = png.mid(at + 8, length);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        uLong mine = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at + 4), uInt(length + 4));
        chunk.CrcOk = mine == crc;
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

// The colour type is byte 9 of IHDR, after width, height and bit depth: 0 is grey, 2 RGB and 6
// RGBA. -1 means IHDR was not the first chunk.
int ColourType(const QByteArray& png) {
    const auto chunks = Chunks(png);
    if (chunks.empty() || chunks[0].Type != "IHDR")
        return -1;
    return uchar(chunks[0].Data[9]);
}

// Inflates IDAT with zlib and undoes the row filters by the book, without any PNG library.
QByteArray RawRows(const QByteArray& png, int width, int height, int bpp) {
    QByteArray idat;
    for (const TChunk& c : Chunks(png))
        if (c.Type == "IDAT")
            idat += c.Data;
    // Each filtered row is one filter-type byte followed by the stride; for 203 RGB pixels that is
    // 1 + 609 = 610 bytes.
    const size_t stride = size_t(width) * bpp;
    QByteArray filtered(qsizetype((stride + 1) * height), '\0');
    // The inflated data must fill the buffer exactly; any other size gives an empty result, which
    // the callers' size assertions then catch.
    uLongf size = uLongf(filtered.size());
    if (uncompress(reinterpret_cast<Bytef*>(filtered.data()), &size,
                   reinterpret_cast<const Bytef*>(idat.constData()), uLong(idat.size())) != Z_OK ||
        size != uLongf(filtered.size()))
        return {};
    QByteArray rows(qsizetype(stride * height), '\0');
    auto* out = reinterpret_cast<uchar*>(rows.data());
    const auto* in = reinterpret_cast<const uchar*>(filtered.constData());
    for (int y = 0; y < height; ++y) {
        const uchar type = in[y * (stride + 1)];
        const uchar* f = in + y * (stride + 1) + 1;
        uchar* row = out + y * stride;
        // The prior row is read from the output, where it has already been unfiltered, as each
        // filter predicts from reconstructed bytes.
        const uchar* prior = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // a is the byte one pixel to the left, b the one above and c the one above-left, each
            // 0 past the top or left edge.
            const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
            const int b = prior ? prior[i] : 0;
            const int c = prior && i >= size_t(bpp) ? prior[i - bpp] : 0;
            int predictor = 0;
            switch (type) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                // Average rounds down: a = 10 and b = 13 give 11.
                predictor = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Paeth ties prefer a, then b: with a = b = c every distance is 0 and a is chosen.
                predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                break;
            }
            // Filter type 0 adds nothing, and so does any unknown type.
            default:
                break;
            }
            // The sum wraps modulo 256, as the PNG filters require: 200 + 100 stores 44.
            row[i] = uchar(f[i] + predictor);
        }
    }
    return rows;
}

struct TPngCase {
    const char* Name;
    QImage::Format Format;
    bool Translucent;
    int ExpectedType;
    // ExpectedType is the IHDR colour type; Bpp is the byte count per pixel in Compare.
    QImage::Format Compare; // the 8-bit layout the raw rows are compared in
    int Bpp;
};

class FastPngTest : public ::testing::TestWithParam<TPngCase> {};

TEST_P(FastPngTest, WritesTheRightColourTypeAndExactPixels) {
    const TPngCase& param = GetParam();
    // Width 203 is odd, and 203 * 3 = 609 is not a multiple of 4, which exercises rows that are
    // not word-aligned.
    QImage input = PhotoLike(203, 61, QImage::Format_ARGB32, param.Translucent).convertToFormat(param.Format);
    const QByteArray png = EncodePngFast(input);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(ColourType(png), param.ExpectedType);
    for (const TChunk& c : Chunks(png))
        EXPECT_TRUE(c.CrcOk) << c.Type.constData();

    const QImage expected = input.convertToFormat(param.Compare);
    const QByteArray rows = RawRows(png, input.width(), input.height(), param.Bpp);
    ASSERT_EQ(rows.size(), qsizetype(input.width()) * param.Bpp * input.height());
    // Compared row by row because QImage pads scan lines to 4 bytes, 612 here for RGB888, while
    // the PNG rows hold only 609.
    for (int y = 0; y < input.height(); ++y)
        ASSERT_EQ(0, std::memcmp(rows.constData() + qsizetype(y) * input.width() * param.Bpp,
                                 expected.constScanLine(y), size_t(input.width()) * param.Bpp))
            << "row " << y;

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "png"));
    // Qt's decode is the second check; the common format lets an RGB and an RGBA result compare
    // equal when opaque.
    const QImage::Format common = param.Translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    EXPECT_EQ(decoded.convertToFormat(common), input.convertToFormat(common));
}

// Opaque ARGB and premultiplied pictures must come out as colour type 2, with their alpha channel
// dropped; only the translucent ones keep type 6.
INSTANTIATE_TEST_SUITE_P(
    Formats, FastPngTest,
    ::testing::Values(TPngCase{"Rgb32", QImage::Format_RGB32, false, 2, QImage::Format_RGB888, 3},
                      TPngCase{"OpaqueArgb", QImage::Format_ARGB32, false, 2, QImage::Format_RGB888, 3},
                      TPngCase{"OpaquePremultiplied", QImage::Format_ARGB32_Premultiplied, false, 2,
                               QImage::Format_RGB888, 3},
                      TPngCase{"Rgb888", QImage::Format_RGB888, false, 2, QImage::Format_RGB888, 3},
                      TPngCase{"TranslucentArgb", QImage::Format_ARGB32, true, 6, QImage::Format_RGBA8888, 4},
                      TPngCase{"TranslucentRgba", QImage::Format_RGBA8888, true, 6, QImage::Format_RGBA8888,
                               4},
                      TPngCase{"TranslucentPremultiplied", QImage::Format_ARGB32_Premultiplied, true, 6,
                               QImage::Format_RGBA8888, 4},
                      TPngCase{"Gray", QImage::Format_Grayscale8, false, 0, QImage::Format_Grayscale8, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// One pixel short of opaque, first or last, is enough for an alpha channel.
TEST(FastPng, OneTranslucentPixelMakesItRgba) {
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied})
        for (const QPoint at : {QPoint(0, 0), QPoint(202, 60), QPoint(100, 30)}) {
            // The first, last and middle pixel each get alpha 254 in turn, so the alpha scan must
            // look at every pixel, not just at the ends.
            QImage input = PhotoLike(203, 61, QImage::Format_ARGB32).convertToFormat(format);
            input.setPixel(at, qRgba(40, 40, 40, 254));
            const QByteArray png = EncodePngFast(input);
            EXPECT_EQ(ColourType(png), 6) << format << " " << at.x();
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(png, "png"));
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32),
                      input.convertToFormat(QImage::Format_ARGB32));
        }
}

TEST(FastPng, KeepsTheIccProfileAndResolution) {
    QImage input = PhotoLike(40, 30, QImage::Format_RGB32);
    // Both the profile bytes and the densities must come back through Qt's reader exactly.
    input.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    input.setDotsPerMeterX(11811);
    input.setDotsPerMeterY(5906);
    const QByteArray png = EncodePngFast(input);
    bool iccp = false;
    for (const TChunk& c : Chunks(png))
        iccp |= c.Type == "iCCP";
    EXPECT_TRUE(iccp);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "png"));
    EXPECT_EQ(decoded.colorSpace().iccProfile(), input.colorSpace().iccProfile());
    EXPECT_EQ(decoded.dotsPerMeterX(), 11811);
    EXPECT_EQ(decoded.dotsPerMeterY(), 5906);
}

TEST(FastPng, LargeStreamsAreSplitIntoSeveralIdatChunks) {
    // Noise does not compress, so 800 x 600 RGB gives more than one 1 MiB chunk.
    QImage input(800, 600, QImage::Format_RGB888);
    std::mt19937 random(3);
    for (int y = 0; y < input.height(); ++y)
        for (int x = 0; x < input.bytesPerLine(); ++x)
            input.scanLine(y)[x] = uchar(random());
    const QByteArray png = EncodePngFast(input);
    int idats = 0;
    for (const TChunk& c : Chunks(png)) {
        idats += c.Type == "IDAT" ? 1 : 0;
        EXPECT_TRUE(c.CrcOk);
    }
    EXPECT_GE(idats, 2);
    // The last chunk must be IEND, after all the IDAT chunks.
    EXPECT_EQ(Chunks(png).back().Type, "IEND");
    const QByteArray rows = RawRows(png, 800, 600, 3);
    ASSERT_EQ(rows.size(), 800 * 600 * 3);
    for (int y = 0; y < input.height(); ++y)
        ASSERT_EQ(0, std::memcmp(rows.constData() + y * 2400, input.constScanLine(y), 2400)) << "row " << y;
}

// 16-bit formats and a null image give an empty result, which is the signal to fall back to Qt's
// writer.
TEST(FastPng, DeepPicturesAreLeftToQt) {
    EXPECT_FALSE(FastPngSupports(QImage(4, 4, QImage::Format_RGBA64)));
    EXPECT_TRUE(EncodePngFast(QImage(4, 4, QImage::Format_Grayscale16)).isEmpty());
    EXPECT_TRUE(EncodePngFast(QImage()).isEmpty());
}

// EncodePicture picks RGB for an opaque ARGB picture and RGBA for a translucent one.
TEST(FastPng, EncodePictureWritesOpaquePicturesAsRgbAndKeepsMetadata) {
    const QImage opaque = PhotoLike(64, 48, QImage::Format_ARGB32);
    const QByteArray plain = EncodePicture(opaque, TOutputFormat::Png);
    EXPECT_EQ(ColourType(plain), 2);
    EXPECT_EQ(ColourType(EncodePicture(PhotoLike(64, 48, QImage::Format_ARGB32, true), TOutputFormat::Png)),
              6);

    test::TFixtureMetadata fixture;
    fixture.Exif["Exif.Image.Make"] = "Moyin";
    const TDecodedPicture source = DecodePicture(test::WithMetadata(test::Encode(opaque, "jpeg"), fixture));
    ASSERT_FALSE(source.Image.isNull());
    // Carrying over the JPEG's Exif must not change the colour type or the pixels of the PNG
    // written.
    const QByteArray withMetadata = EncodePicture(opaque, TOutputFormat::Png, KeepingMetadataOf(source));
    EXPECT_EQ(ColourType(withMetadata), 2);
    EXPECT_EQ(test::SeeMetadata(withMetadata).Get("Exif.Image.Make"), "Moyin");
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(withMetadata, "png"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), opaque.convertToFormat(QImage::Format_RGB32));
}

} // namespace
} // namespace moyin

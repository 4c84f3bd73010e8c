// Reading the extra formats (WebP, TIFF, HEIC) and writing the output formats.
#include "FixtureImages.h"
#include "imageio/HeifReader.h"
#include "imageio/JpegQuality.h"
#include "imageio/PictureIo.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace moyin {
namespace {

using test::kBlue;
using test::kGreen;
using test::kRed;
using test::Near;

// The size is asserted first, so the corner reads cannot fall outside the picture. Each corner is
// sampled 2 pixels in, which lies inside even the smallest 4-pixel square.
void ExpectMarked(const QImage& image, QSize size, int tolerance = 40) {
    ASSERT_EQ(image.size(), size);
    EXPECT_TRUE(Near(image.pixel(2, 2), kRed, tolerance));
    EXPECT_TRUE(Near(image.pixel(size.width() - 3, 2), kGreen, tolerance));
    EXPECT_TRUE(Near(image.pixel(2, size.height() - 3), kBlue, tolerance));
}

// A finished picture as the compositor hands it to the writers: premultiplied, opaque, with a
// colour profile and a resolution of 300 dots per inch.
QImage FinishedPicture() {
    // The gradient gives neighbouring pixels different values, so any change from encoding or
    // format conversion shows up in byte comparisons.
    QImage picture(301, 203, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x ^ y) * 9 % 256));
    picture.setColorSpace(QColorSpace::DisplayP3);
    // 300 dots per inch divided by 0.0254 metres per inch is about 11811 dots per metre.
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(11811);
    return picture;
}

// The same RGB32 pixels over rows of `stride` bytes, kept in `storage`.
QImage WithLongRows(const QImage& rgb32, int stride, std::vector<uchar>& storage) {
    // The QImage below points into `storage` and does not own it, so the vector must outlive every
    // use of the image. For a 301-pixel row, 1204 bytes hold the pixels and the remaining 96 bytes
    // of a 1300-byte row stay zero.
    storage.assign(size_t(stride) * size_t(rgb32.height()), 0);
    for (int y = 0; y < rgb32.height(); ++y)
        std::memcpy(storage.data() + size_t(y) * size_t(stride), rgb32.constScanLine(y),
                    size_t(rgb32.width()) * 4);
    return QImage(storage.data(), rgb32.width(), rgb32.height(), stride, QImage::Format_RGB32);
}

// Our writer's bytes are Qt's writer's at that quality.
void ExpectQtsBytes(const QImage& picture, TOutputFormat format, const char* qtFormat, int quality) {
    // The reference is Qt's writer at the same quality, -1 included, and the comparison is byte
    // for byte.
    TEncodeOptions options;
    options.Quality = quality;
    const QByteArray ours = EncodePicture(picture, format, options);
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(ours, test::Encode(picture, qtFormat, quality));
}

struct TInputCase {
    const char* Name;
    const char* QtFormat;
    TPictureFormat Expected;
};

class InputFormatTest : public ::testing::TestWithParam<TInputCase> {};

TEST_P(InputFormatTest, DecodesWithItsFormatAndColourProfile) {
    QImage source = test::MarkedPicture(40, 30);
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // Quality 95 only matters for JPEG, and the last check expects it to be recovered there. The
    // other formats must report -1.
    const QByteArray bytes = test::Encode(source, GetParam().QtFormat, 95);
    ASSERT_FALSE(bytes.isEmpty()) << "Qt cannot write " << GetParam().QtFormat;
    const TDecodedPicture picture = DecodePicture(bytes);
    EXPECT_EQ(picture.Format, GetParam().Expected);
    ExpectMarked(picture.Image, {40, 30});
    // The colour profile set on the source must survive encoding and decoding.
    EXPECT_EQ(picture.Image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(picture.JpegQuality, GetParam().Expected == TPictureFormat::Jpeg ? 95 : -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, InputFormatTest,
                         ::testing::Values(TInputCase{"jpeg", "jpeg", TPictureFormat::Jpeg},
                                           TInputCase{"png", "png", TPictureFormat::Png},
                                           TInputCase{"webp", "webp", TPictureFormat::WebP},
                                           TInputCase{"tiff", "tiff", TPictureFormat::Tiff}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Formats, TiffOrientationTagIsApplied) {
    // Rotating the 40x30 picture by 270 degrees stores it as 30x40. Orientation 6 must turn it
    // back to 40x30, and a tolerance of 0 requires the exact colours.
    QImage stored = test::MarkedPicture(40, 30).transformed(QTransform().rotate(270));
    test::TFixtureMetadata tags;
    tags.Exif["Exif.Image.Orientation"] = "6";
    const TDecodedPicture picture = DecodePicture(test::WithMetadata(test::Encode(stored, "tiff"), tags));
    EXPECT_EQ(picture.Format, TPictureFormat::Tiff);
    ExpectMarked(picture.Image, {40, 30}, 0);
}

TEST(Formats, TiffMetadataGoesIntoAJpegWithoutItsStorageTags) {
    QImage source = test::MarkedPicture(40, 30);
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    test::TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Make", "Moyin Scanner"}, {"Exif.Image.Artist", "Li Si"}};
    const QByteArray tiff = test::WithMetadata(test::Encode(source, "tiff"), tags);
    // This confirms the fixture really has TIFF strip tags, so the checks below cannot pass merely
    // because the tags were never there.
    ASSERT_TRUE(test::SeeMetadata(tiff).Has("Exif.Image.StripOffsets"));

    const TDecodedPicture in = DecodePicture(tiff);
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    const QByteArray jpeg = EncodePicture(in.Image, TOutputFormat::Jpeg, options);
    const test::TSeenMetadata seen = test::SeeMetadata(jpeg);
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Scanner");
    EXPECT_EQ(seen.Get("Exif.Image.Artist"), "Li Si");
    // Strip offsets and counts describe the TIFF's own layout and must not reach the JPEG.
    EXPECT_FALSE(seen.Has("Exif.Image.StripOffsets"));
    EXPECT_FALSE(seen.Has("Exif.Image.StripByteCounts"));
    EXPECT_FALSE(seen.Has("Exif.Image.InterColorProfile"));
    // The profile must not be copied as an EXIF tag, yet the JPEG must still decode as Display P3.
    EXPECT_EQ(DecodePicture(jpeg).Image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(Formats, UndecodableBytesGiveANullPictureAndAReason) {
    // Three kinds of bad input: text, a PNG cut to its first 60 bytes, and nothing at all.
    for (const QByteArray& bytes :
         {QByteArray("definitely not a picture"), test::Encode(test::MarkedPicture(40, 30), "png").left(60),
          QByteArray()}) {
        const TDecodedPicture picture = DecodePicture(bytes);
        EXPECT_TRUE(picture.Image.isNull());
        EXPECT_FALSE(picture.Error.isEmpty());
    }
}

TEST(Formats, WebpAtQuality100IsLossless) {
    QImage source(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) * 9));
    TEncodeOptions options;
    options.Quality = 100;
    const QByteArray lossless = EncodePicture(source, TOutputFormat::WebP, options);
    // Decoded pictures are converted to RGB32 first, so only pixel values are compared.
    EXPECT_EQ(DecodePicture(lossless).Image.convertToFormat(QImage::Format_RGB32), source);
    options.Quality = 50;
    const QByteArray lossy = EncodePicture(source, TOutputFormat::WebP, options);
    // Quality 50 must change some pixel. This shows that losslessness comes from quality 100 and
    // is not always used.
    EXPECT_NE(DecodePicture(lossy).Image.convertToFormat(QImage::Format_RGB32), source);
}

// The bytes are Qt's writer's for the finished (premultiplied) picture, opaque or not, lossy or
// lossless, with a colour profile and a resolution.
TEST(Formats, WebpIsWhatQtsWriterWrites) {
    const QImage opaque = FinishedPicture();
    QImage translucent = opaque;
    // The value is premultiplied because the picture's format stores premultiplied colours.
    translucent.setPixel(150, 100, qPremultiply(qRgba(200, 100, 50, 128)));
    QImage plain = opaque.convertToFormat(QImage::Format_RGB32);
    plain.setColorSpace(QColorSpace());
    // Rows longer than the picture: the encoder must step by the row length, not the width.
    std::vector<uchar> padded;
    // 1300 bytes per row against 1204 bytes of pixels.
    const QImage paddedRows = WithLongRows(plain, 1300, padded);
    const struct {
        const char* what;
        QImage picture;
    } cases[] = {{"opaque", opaque},
                 {"opaque ARGB32", opaque.convertToFormat(QImage::Format_ARGB32)},
                 {"RGB32 without a profile", plain},
                 {"RGB32 with padded rows", paddedRows},
                 {"translucent", translucent}};
    for (const auto& c : cases)
        for (const int quality : {75, 100}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << quality);
            ExpectQtsBytes(c.picture, TOutputFormat::WebP, "webp", quality);
        }
}

// The JPEG writer reads the pixels where they lie; the bytes stay Qt's writer's for every 32-bit
// picture, whatever its alpha, rows, resolution unit, profile or quality.
TEST(Formats, JpegIsWhatQtsWriterWrites) {
    const QImage opaque = FinishedPicture();
    QImage translucent = opaque.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < translucent.width(); ++x)
        translucent.setPixel(x, 100, qRgba(200, 100, x % 256, x % 200));
    QImage plain = opaque.convertToFormat(QImage::Format_RGB32);
    plain.setColorSpace(QColorSpace());
    // Dots per centimetre round better than dots per inch here: Qt's writer picks that unit.
    QImage perCentimetre = plain;
    // These come to exactly 20 and 30 dots per centimetre, but to 50.8 and 76.2 dots per inch.
    perCentimetre.setDotsPerMeterX(2000);
    perCentimetre.setDotsPerMeterY(3000);
    QImage described = plain;
    // A text entry must not make the bytes differ from Qt's.
    described.setText(QStringLiteral("Comment"), QStringLiteral("taken at dawn"));
    std::vector<uchar> padded;
    const QImage paddedRows = WithLongRows(plain, 1300, padded);
    const struct {
        const char* what;
        QImage picture;
    } cases[] = {
        {"opaque with a profile", opaque},
        {"translucent ARGB32", translucent},
        {"translucent premultiplied", translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"RGB32 without a profile", plain},
        {"dots per centimetre", perCentimetre},
        {"with text", described},
        {"rows longer than the picture", paddedRows},
        {"one pixel", plain.copy(7, 9, 1, 1)},
        {"odd size", plain.copy(0, 0, 17, 9)}};
    for (const auto& c : cases)
        for (const int quality : {-1, 1, 50, 100}) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << quality);
            ExpectQtsBytes(c.picture, TOutputFormat::Jpeg, "jpeg", quality);
        }
}

TEST(Formats, JpegQualityIsTheOneAsked) {
    const QImage source = test::MarkedPicture(40, 30);
    // Without a quality option, the output must estimate as 75.
    EXPECT_EQ(EstimateJpegQuality(EncodePicture(source, TOutputFormat::Jpeg)), 75);
    TEncodeOptions options;
    options.Quality = 93;
    EXPECT_EQ(EstimateJpegQuality(EncodePicture(source, TOutputFormat::Jpeg, options)), 93);
}

struct TOutputCase {
    TOutputFormat Format;
    const char* Name;
    const char* Extension;
    TPictureFormat ReadBack;
};

class OutputFormatTest : public ::testing::TestWithParam<TOutputCase> {};

TEST_P(OutputFormatTest, WritesAFileThatReadsBack) {
    const TOutputCase& c = GetParam();
    EXPECT_STREQ(OutputFormatName(c.Format), c.Name);
    // Both the name and the extension must match the case's table entry.
    EXPECT_EQ(OutputExtension(c.Format), QString::fromLatin1(c.Extension));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is named with the format's own extension.
    const QString path = dir.filePath(QStringLiteral("out") + OutputExtension(c.Format));
    ASSERT_TRUE(SavePicture(path, test::MarkedPicture(40, 30), c.Format));
    const TDecodedPicture back = DecodePictureFile(path);
    // The format read back is what decoding reports for the file's contents.
    EXPECT_EQ(back.Format, c.ReadBack);
    ExpectMarked(back.Image, {40, 30});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OutputFormatTest,
    ::testing::Values(TOutputCase{TOutputFormat::Png, "png", ".png", TPictureFormat::Png},
                      TOutputCase{TOutputFormat::Jpeg, "jpeg", ".jpg", TPictureFormat::Jpeg},
                      TOutputCase{TOutputFormat::Bmp, "bmp", ".bmp", TPictureFormat::Bmp},
                      TOutputCase{TOutputFormat::WebP, "webp", ".webp", TPictureFormat::WebP}),
    [](const auto& info) { return std::string(info.param.Name); });

// The numeric values must stay fixed, so reordering or inserting enumerators fails here.
TEST(Formats, OutputFormatIndexesAreTheStoredOnes) {
    EXPECT_EQ(int(TOutputFormat::Png), 0);
    EXPECT_EQ(int(TOutputFormat::Jpeg), 1);
    EXPECT_EQ(int(TOutputFormat::Bmp), 2);
    EXPECT_EQ(int(TOutputFormat::WebP), 3);
}

TEST(Formats, SaveIntoAMissingFolderFailsAndWritesNothing) {
    QTemporaryDir dir;
    // The missing subfolders must not be created by SavePicture.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.png"));
    EXPECT_FALSE(SavePicture(path, test::MarkedPicture(8, 8), TOutputFormat::Png));
    EXPECT_FALSE(QFile::exists(path));
}

// EXIF as a TIFF block, the way HEIF files carry it.
QByteArray ExifBlock(const char* make, int orientation) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string(make);
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    Exiv2::Blob blob;
    // Serialises the tags as a big-endian TIFF structure. Orientation is passed as a uint16 so it
    // is stored as a short.
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

TEST(Heic, DecodesWithItsExifButNotTurnedByIt) {
    // HEIF turns pictures with its own boxes; the EXIF tag only repeats what they say, so
    // applying it as well would turn a phone photo twice.
    const QByteArray heic = test::MakeHeic(test::MarkedPicture(64, 48), ExifBlock("Moyin Phone", 6));
    if (heic.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    // The sniffing check comes first, so a decode failure cannot be mistaken for a detection
    // failure.
    ASSERT_TRUE(LooksLikeHeif(heic));
    const TDecodedPicture picture = DecodePicture(heic);
    EXPECT_EQ(picture.Format, TPictureFormat::Heif);
    ExpectMarked(picture.Image, {64, 48});
    EXPECT_EQ(picture.Metadata.Value("Exif.Image.Make"), "Moyin Phone");
    // The EXIF orientation is still reported, even though it was not applied to the pixels.
    EXPECT_EQ(picture.SourceOrientation, 6);

    TEncodeOptions options;
    options.Metadata = picture.Metadata;
    const test::TSeenMetadata seen =
        test::SeeMetadata(EncodePicture(picture.Image, TOutputFormat::Jpeg, options));
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Phone");
    // The pixels are already upright, so the written JPEG must say 1, not 6.
    EXPECT_EQ(seen.Get("Exif.Image.Orientation"), "1");
}

TEST(Heic, DamagedHeicGivesANullPictureAndAReason) {
    const QByteArray heic = test::MakeHeic(test::MarkedPicture(64, 48));
    if (heic.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    // Half the file is enough for it to be recognised as HEIF, but not to decode.
    const TDecodedPicture picture = DecodePicture(heic.left(heic.size() / 2));
    EXPECT_EQ(picture.Format, TPictureFormat::Heif);
    EXPECT_TRUE(picture.Image.isNull());
    EXPECT_FALSE(picture.Error.isEmpty());
}

TEST(Heic, RespectsTheImageAllocationLimit) {
    const QByteArray heic = test::MakeHeic(test::MarkedPicture(640, 480));
    if (heic.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const int previous = QImageReader::allocationLimit();
    // 640 x 480 x 4 bytes is 1,228,800 bytes, which is over the 1 megabyte limit.
    QImageReader::setAllocationLimit(1); // megabytes; the picture needs 1.2
    const TDecodedPicture limited = DecodePicture(heic);
    // The limit is restored before any check, so later tests run with the previous value.
    QImageReader::setAllocationLimit(previous);
    EXPECT_TRUE(limited.Image.isNull());
    EXPECT_FALSE(limited.Error.isEmpty());
    // With the limit restored, the same bytes decode fully, which shows the failure came from the
    // limit.
    ExpectMarked(DecodePicture(heic).Image, {640, 480});
}

TEST(Heic, OtherBytesAreNotTakenForHeif) {
    // A PNG signature must not be taken for HEIF.
    EXPECT_FALSE(LooksLikeHeif(test::Encode(test::MarkedPicture(8, 8), "png")));
    // A box header with the brand "isom", which is not a HEIF brand, must be rejected.
    EXPECT_FALSE(LooksLikeHeif(QByteArray("\0\0\0\x18"
                                          "ftypisom\0\0\0\0",
                                          16)));
    // Empty input must be rejected without reading past its end.
    EXPECT_FALSE(LooksLikeHeif(QByteArray()));
}

} // namespace
} // namespace moyin

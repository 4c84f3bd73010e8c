// Metadata read from the input and written into outputs, checked with exiv2 directly.
#include "FixtureImages.h"
#include "imageio/PictureIo.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <future>
#include <gtest/gtest.h>

namespace moyin {
namespace {

using namespace std::string_literals;

// A DSLR-like JPEG: stored sideways (orientation 6), with camera tags, GPS, XMP, IPTC, a
// thumbnail and a Display P3 colour profile.
QByteArray CameraJpeg() {
    // The marked picture is 64 wide and 48 high as stored; orientation 6 makes it 48 by 64
    // upright, which is the size the decode and output tests expect.
    QImage stored = test::MarkedPicture(64, 48);
    // A profile other than the default lets the tests tell a colour space that really travelled
    // through decode and encode from one that was merely assumed.
    stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    test::TFixtureMetadata tags;
    // The pixel dimension tags match the stored 64 by 48 pixels, so the output test can see them
    // swapped to 48 by 64 once the turn is applied to the pixels.
    tags.Exif = {{"Exif.Image.Make", "Moyin Test Camera"},
                 {"Exif.Image.Model", "MT-1"},
                 {"Exif.Image.Orientation", "6"},
                 {"Exif.Image.Artist", "Zhang San"},
                 {"Exif.Image.Copyright", "(c) 2024 Zhang San"},
                 {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30"},
                 {"Exif.Photo.ExposureTime", "1/250"},
                 {"Exif.Photo.PixelXDimension", "64"},
                 {"Exif.Photo.PixelYDimension", "48"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "30/1 15/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "120/1 10/1 0/1"}};
    // XMP carries its own orientation and GPS entry, so the tests can check that the XMP copies
    // are rewritten or stripped along with the EXIF ones.
    tags.Xmp = {{"Xmp.xmp.Rating", "4"}, {"Xmp.tiff.Orientation", "6"}, {"Xmp.exif.GPSLatitude", "30,15.0N"}};
    tags.Iptc = {{"Iptc.Application2.Byline", "Zhang San"}, {"Iptc.Application2.Keywords", "lake"}};
    // The embedded thumbnail shows the sideways original, and the output test checks that encoding
    // drops it.
    tags.Thumbnail = true;
    // The tags are written into the finished JPEG bytes after encoding at quality 92, so the
    // pixels and the metadata come from separate steps.
    return test::WithMetadata(test::Encode(stored, "jpeg", 92), tags);
}

// Reads the colour space with Qt's own reader rather than DecodePicture, so the profile check on
// outputs does not depend on the decoder under test.
QColorSpace ColorSpaceOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read().colorSpace();
}

// Checks the fixture itself: if the helper stopped writing the make, the thumbnail, the profile or
// IPTC, the later tests would pass or fail for the wrong reason.
TEST(Metadata, FixtureHasWhatTheTestsRelyOn) {
    const test::TSeenMetadata seen = test::SeeMetadata(CameraJpeg());
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_GT(seen.ThumbnailBytes, 0u);
    EXPECT_FALSE(seen.IccProfile.isEmpty());
    EXPECT_TRUE(seen.Has("Iptc.Application2.Byline"));
}

// Default decode options turn the picture upright, so the 64 by 48 stored pixels come back as 48
// by 64.
TEST(Metadata, DecodeReadsExifXmpIptcAndTheProfile) {
    const TDecodedPicture in = DecodePicture(CameraJpeg());
    ASSERT_FALSE(in.Image.isNull());
    EXPECT_EQ(in.Image.size(), QSize(48, 64));
    EXPECT_EQ(in.Metadata.Value("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_EQ(in.Metadata.Value("Exif.Photo.DateTimeOriginal"), "2024:05:01 10:20:30");
    EXPECT_EQ(in.Metadata.Value("Xmp.xmp.Rating"), "4");
    EXPECT_EQ(in.Metadata.Value("Iptc.Application2.Byline"), "Zhang San");
    // An absent key yields an empty string rather than an error.
    EXPECT_TRUE(in.Metadata.Value("Exif.Image.NoSuchTag").isEmpty());
    EXPECT_EQ(in.Image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(in.Warnings.isEmpty()) << in.Warnings.join('\n').toStdString();
}

// KeepsIptc says whether the format's writer keeps IPTC. WebP is listed without it, and for WebP
// the test then expects IPTC to be missing and a warning to be raised.
struct TFormatCase {
    const char* Name;
    TOutputFormat Format;
    bool KeepsIptc;
};

class MetadataOutputTest : public ::testing::TestWithParam<TFormatCase> {};

// The decoded pixels are already upright, so the encoder must write orientation 1 and swapped
// pixel dimensions; a kept 6 would make viewers turn the picture a second time.
TEST_P(MetadataOutputTest, KeepsMetadataWithFixedOrientationSizeAndNoThumbnail) {
    const TDecodedPicture in = DecodePicture(CameraJpeg());
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    QStringList warnings;
    const QByteArray out = EncodePicture(in.Image, GetParam().Format, options, &warnings);
    ASSERT_FALSE(out.isEmpty());

    const test::TSeenMetadata seen = test::SeeMetadata(out);
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_EQ(seen.Get("Exif.Image.Artist"), "Zhang San");
    EXPECT_EQ(seen.Get("Exif.Image.Copyright"), "(c) 2024 Zhang San");
    EXPECT_EQ(seen.Get("Exif.Photo.DateTimeOriginal"), "2024:05:01 10:20:30");
    EXPECT_EQ(seen.Get("Exif.Photo.ExposureTime"), "1/250");
    EXPECT_EQ(seen.Get("Exif.GPSInfo.GPSLatitude"), "30/1 15/1 0/1");
    EXPECT_EQ(seen.Get("Exif.Image.Orientation"), "1");
    EXPECT_EQ(seen.Get("Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(seen.Get("Exif.Photo.PixelXDimension"), "48");
    EXPECT_EQ(seen.Get("Exif.Photo.PixelYDimension"), "64");
    // The thumbnail would still show the sideways original, so neither its bytes nor any
    // Exif.Thumbnail tag may reach the output.
    EXPECT_EQ(seen.ThumbnailBytes, 0u);
    EXPECT_FALSE(seen.AnyKeyStartsWith("Exif.Thumbnail."));
    EXPECT_EQ(seen.Get("Xmp.xmp.Rating"), "4");
    // Both checks hang on the same flag: JPEG and PNG keep IPTC and give no warnings, while WebP
    // loses IPTC and must say so in the warnings.
    EXPECT_EQ(seen.Has("Iptc.Application2.Byline"), GetParam().KeepsIptc);
    EXPECT_EQ(warnings.isEmpty(), GetParam().KeepsIptc) << warnings.join('\n').toStdString();
    EXPECT_EQ(ColorSpaceOf(out), QColorSpace(QColorSpace::DisplayP3));
    // The output decodes upright again: its orientation tag no longer turns it.
    EXPECT_EQ(DecodePicture(out).Image.size(), QSize(48, 64));
}

// The last argument names each instance after its Name field, so results read as the format names.
INSTANTIATE_TEST_SUITE_P(Formats, MetadataOutputTest,
                         ::testing::Values(TFormatCase{"jpeg", TOutputFormat::Jpeg, true},
                                           TFormatCase{"png", TOutputFormat::Png, true},
                                           TFormatCase{"webp", TOutputFormat::WebP, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Gps mode must remove the GPS directory, the Exif.Image.GPSTag entry that points to it, and the
// XMP GPS properties, while the camera, XMP and IPTC tags stay.
TEST(Metadata, StripGpsRemovesOnlyThePosition) {
    const TDecodedPicture in = DecodePicture(CameraJpeg());
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    options.Strip = TStripMode::Gps;
    const test::TSeenMetadata seen = test::SeeMetadata(EncodePicture(in.Image, TOutputFormat::Jpeg, options));
    EXPECT_FALSE(seen.AnyKeyStartsWith("Exif.GPSInfo."));
    EXPECT_FALSE(seen.Has("Exif.Image.GPSTag"));
    EXPECT_FALSE(seen.AnyKeyStartsWith("Xmp.exif.GPS"));
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Test Camera");
    EXPECT_EQ(seen.Get("Xmp.xmp.Rating"), "4");
    EXPECT_TRUE(seen.Has("Iptc.Application2.Byline"));
}

// All mode leaves exiv2 nothing to see in any output format, yet the ICC profile is still written,
// so the colours do not change.
TEST(Metadata, StripAllKeepsOnlyTheColourProfile) {
    const TDecodedPicture in = DecodePicture(CameraJpeg());
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    options.Strip = TStripMode::All;
    for (TOutputFormat format : {TOutputFormat::Jpeg, TOutputFormat::Png, TOutputFormat::WebP}) {
        const QByteArray out = EncodePicture(in.Image, format, options);
        const test::TSeenMetadata seen = test::SeeMetadata(out);
        // gtest builds the streamed message only when the check fails, so begin() is dereferenced
        // only when a leftover key exists.
        EXPECT_TRUE(seen.Values.empty()) << OutputFormatName(format) << ": " << seen.Values.begin()->first;
        EXPECT_EQ(ColorSpaceOf(out), QColorSpace(QColorSpace::DisplayP3)) << OutputFormatName(format);
    }
}

// With AutoOrient off the pixels stay 64 by 48, and KeepOrientation makes the encoder keep tag 6
// and the stored dimensions that still match those pixels.
TEST(Metadata, PictureKeptAsStoredKeepsItsOrientationTag) {
    TDecodeOptions decode;
    decode.AutoOrient = false;
    const TDecodedPicture in = DecodePicture(CameraJpeg(), decode);
    ASSERT_EQ(in.Image.size(), QSize(64, 48));
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    options.KeepOrientation = true;
    const test::TSeenMetadata seen = test::SeeMetadata(EncodePicture(in.Image, TOutputFormat::Jpeg, options));
    EXPECT_EQ(seen.Get("Exif.Image.Orientation"), "6");
    EXPECT_EQ(seen.Get("Exif.Photo.PixelXDimension"), "64");
}

// KeepingMetadataOf must follow how the picture was decoded: auto-oriented pixels get tag 1, and
// pixels kept as stored keep tag 6. It also leaves Quality at -1 and Strip at None.
TEST(Metadata, KeepingMetadataOfFollowsHowThePictureWasDecoded) {
    const QByteArray jpeg = CameraJpeg();
    struct {
        bool AutoOrient;
        const char* Orientation;
    } const cases[] = {{true, "1"}, {false, "6"}};
    for (const auto& c : cases) {
        TDecodeOptions decode;
        decode.AutoOrient = c.AutoOrient;
        const TDecodedPicture in = DecodePicture(jpeg, decode);
        const TEncodeOptions options = KeepingMetadataOf(in);
        EXPECT_EQ(options.Quality, -1);
        EXPECT_EQ(options.Strip, TStripMode::None);
        const test::TSeenMetadata seen =
            test::SeeMetadata(EncodePicture(in.Image, TOutputFormat::Png, options));
        EXPECT_EQ(seen.Get("Exif.Image.Orientation"), c.Orientation) << "auto-orient " << c.AutoOrient;
        EXPECT_EQ(seen.Get("Exif.Image.Model"), "MT-1");
    }
}

// PPM has no place for metadata, so decoding it must neither warn that metadata is missing nor
// return any tags.
TEST(Metadata, FormatsWithoutMetadataGiveNoWarning) {
    const QByteArray ppm = test::Encode(test::MarkedPicture(16, 12), "ppm");
    ASSERT_FALSE(ppm.isEmpty());
    const TDecodedPicture in = DecodePicture(ppm);
    EXPECT_EQ(in.Format, TPictureFormat::Other);
    EXPECT_EQ(in.Image.size(), QSize(16, 12));
    EXPECT_TRUE(in.Warnings.isEmpty()) << in.Warnings.join('\n').toStdString();
    EXPECT_TRUE(in.Metadata.IsEmpty());
}

// Only the BMP signature and the upright 48 by 64 decode are checked; the collected warnings are
// not examined.
TEST(Metadata, BmpIsWrittenWithoutMetadata) {
    const TDecodedPicture in = DecodePicture(CameraJpeg());
    TEncodeOptions options;
    options.Metadata = in.Metadata;
    QStringList warnings;
    const QByteArray out = EncodePicture(in.Image, TOutputFormat::Bmp, options, &warnings);
    EXPECT_TRUE(out.startsWith("BM"));
    EXPECT_EQ(DecodePicture(out).Image.size(), QSize(48, 64));
}

// A JPEG whose first segment after SOI is the given APP1 payload.
QByteArray JpegWithApp1(const QByteArray& payload) {
    const QByteArray jpeg = test::Encode(test::MarkedPicture(32, 24), "jpeg");
    // 0xFF 0xE1 is the JPEG APP1 marker.
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length is a big-endian 16-bit count that includes its own two bytes but not
    // the marker. For example, a 30-byte payload is written as length 32, bytes 0x00 0x20.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment goes right after the two-byte SOI, so it is the first segment, and the encoder's
    // own bytes follow unchanged, so the pixels still decode.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

struct TDamageCase {
    const char* Name;
    QByteArray App1;
};

class DamagedMetadataTest : public ::testing::TestWithParam<TDamageCase> {};

// Broken metadata must cost a warning, never the picture: the decode keeps its 32 by 24 size, and
// re-encoding with whatever metadata survived still gives a decodable JPEG.
TEST_P(DamagedMetadataTest, WarnsAndStillWritesThePicture) {
    const QByteArray damaged = JpegWithApp1(GetParam().App1);
    const TDecodedPicture in = DecodePicture(damaged);
    ASSERT_FALSE(in.Image.isNull());
    EXPECT_EQ(in.Image.size(), QSize(32, 24));
    ASSERT_FALSE(in.Warnings.isEmpty());
    // Metadata warnings are recognised by the fixed prefix they start with.
    EXPECT_TRUE(in.Warnings.first().startsWith(QStringLiteral("元数据")))
        << in.Warnings.first().toStdString();

    TEncodeOptions options;
    options.Metadata = in.Metadata;
    const QByteArray out = EncodePicture(in.Image, TOutputFormat::Jpeg, options);
    EXPECT_EQ(DecodePicture(out).Image.size(), QSize(32, 24));
}

// Each payload is named for what is wrong with it. The s suffix makes std::string literals that
// keep the embedded NUL bytes, which a plain char pointer would cut at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedMetadataTest,
    ::testing::Values(
        TDamageCase{"exif_bad_header",
                    QByteArray::fromStdString("Exif\0\0XX\x2A\x00garbage-not-a-tiff-header"s)},
        TDamageCase{"exif_bad_directory",
                    QByteArray::fromStdString("Exif\0\0II\x2A\x00\x08\x00\x00\x00\xFF\xFF\x01\x02\x03"s)},
        TDamageCase{"xmp_not_xml",
                    QByteArray::fromStdString("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta><rdf:RDF"s)}),
    [](const auto& info) { return std::string(info.param.Name); });

// Forty bytes cut the JPEG partway through, and reading it must give exactly one warning and no
// metadata at all.
TEST(Metadata, CutMetadataGivesAWarningAndNoMetadata) {
    QStringList warnings;
    const TPictureMetadata m = ReadPictureMetadata(CameraJpeg().left(40), &warnings);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(warnings.size(), 1);
}

TEST(Metadata, WorkersDecodeAndEncodeInParallel) {
    // The batch runs one picture per worker; exiv2's shared state must not mix them up.
    const QByteArray jpeg = CameraJpeg();
    // Each worker runs 10 full decode and encode round trips and counts those in which the rating
    // and the make survived; each of the 4 workers must report 10.
    auto work = [&jpeg] {
        int good = 0;
        for (int i = 0; i < 10; ++i) {
            const TDecodedPicture in = DecodePicture(jpeg);
            TEncodeOptions options;
            options.Metadata = in.Metadata;
            const test::TSeenMetadata seen =
                test::SeeMetadata(EncodePicture(in.Image, TOutputFormat::Jpeg, options));
            good += seen.Get("Xmp.xmp.Rating") == "4" && seen.Get("Exif.Image.Make") == "Moyin Test Camera";
        }
        return good;
    };
    std::vector<std::future<int>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back(std::async(std::launch::async, work));
    for (auto& w : workers) {
        // wait_for shows whether the worker finished within 120 seconds, so a worker that never
        // finishes fails this check.
        ASSERT_EQ(w.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        EXPECT_EQ(w.get(), 10);
    }
}

} // namespace
} // namespace moyin

// Telling a picture cut off while being copied from a complete one, by its bytes alone.
#include "TestImages.h"
#include "core/PaintImage.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace moyin;
using namespace moyin::test;

namespace {

// Encodes img as a progressive JPEG into an in-memory buffer; the EXPECT inside the helper records
// a failed write without stopping the test, and whatever bytes were written are still returned.
QByteArray ProgressiveJpeg(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(img));
    return bytes;
}

// An Exif-style APP1 segment right after SOI holding a whole thumbnail JPEG, FF D9 included.
QByteArray WithThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail) {
    // The explicit length of 6 keeps the two zero bytes after "Exif", which a plain literal would
    // cut off at the first NUL.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + thumbnail;
    // The two-byte segment length counts itself and the payload but not the FF E1 marker: a
    // 1000-byte thumbnail gives a payload of 1006 and a length of 1008, written high byte first as
    // 0x03 0xF0, so the payload can be at most 65533 bytes.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // left(2) is the FF D8 start marker; the segment goes in right after it, ahead of everything
    // else in the file.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// One row of the table: a label for the failure message, the bytes to test and whether they should
// count as ending early.
struct EndCase {
    const char* label;
    QByteArray data;
    bool endsEarly;
};

} // namespace

TEST(ImageDataEndsEarly, TellsCutPicturesFromCompleteOnes) {
    const QImage picture = Pattern(96, 64, 7);
    const QByteArray jpeg = Encode(picture, "jpeg");
    const QByteArray progressive = ProgressiveJpeg(picture);
    const QByteArray thumbnail = Encode(Pattern(16, 16, 3), "jpeg");
    const QByteArray exifJpeg = WithThumbnail(jpeg, thumbnail);
    const QByteArray png = Encode(picture, "png");
    const QByteArray bmp = Encode(picture, "bmp");
    // These preconditions make the cases meaningful: the thumbnail's own FF D9 lies in the first
    // half of exifJpeg, so a check that stopped at the first end marker would wrongly call the
    // half-cut file complete.
    ASSERT_TRUE(jpeg.endsWith("\xff\xd9"));
    ASSERT_FALSE(Decode(exifJpeg).isNull());
    ASSERT_TRUE(exifJpeg.left(exifJpeg.size() / 2).contains("\xff\xd9")) << "the thumbnail's end marker";

    // Anything after a real end (zero padding, a trailer, a partial second picture) still counts
    // as complete, and any cut before the end counts as early; BMP, empty and non-picture data are
    // always answered false.
    const std::vector<EndCase> cases = {
        {"jpeg complete", jpeg, false},
        {"jpeg progressive complete", progressive, false},
        {"jpeg with thumbnail complete", exifJpeg, false},
        {"jpeg with zero padding after the end", jpeg + QByteArray(300, '\0'), false},
        {"jpeg with a trailer after the end", jpeg + QByteArray("\x12\x34 maker trailer \xff\x00\xff", 19),
         false},
        {"jpeg with a cut second picture after the end", jpeg + thumbnail.left(thumbnail.size() / 2), false},
        {"jpeg cut in half", jpeg.left(jpeg.size() / 2), true},
        {"jpeg without its end marker", jpeg.chopped(2), true},
        {"jpeg cut inside its end marker", jpeg.chopped(1), true},
        {"jpeg cut inside the header", jpeg.left(30), true},
        {"jpeg start marker only", jpeg.left(2), true},
        {"jpeg progressive cut in half", progressive.left(progressive.size() / 2), true},
        {"jpeg progressive cut near the end", progressive.chopped(10), true},
        {"jpeg with thumbnail cut in half", exifJpeg.left(exifJpeg.size() / 2), true},
        {"png complete", png, false},
        {"png with bytes after the end", png + QByteArray("trailing data"), false},
        {"png cut in half", png.left(png.size() / 2), true},
        {"png missing its last byte", png.chopped(1), true},
        {"png without its end chunk", png.chopped(12), true},
        {"png signature only", png.left(8), true},
        {"bmp complete", bmp, false},
        {"bmp cut in half (not looked at)", bmp.left(bmp.size() / 2), false},
        {"empty", QByteArray(), false},
        {"not a picture", QByteArray("hello world"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageDataEndsEarly(c.data), c.endsEarly) << c.label << " (" << c.data.size() << " bytes)";
}

TEST(ImageDataEndsEarly, AnyCutOfALargerPictureIsSeen) {
    const QImage picture = Pattern(640, 480, 11);
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"jpeg", Encode(picture, "jpeg")},
        {"jpeg progressive", ProgressiveJpeg(picture)},
        {"png", Encode(picture, "png")},
    };
    for (const auto& [label, data] : files) {
        EXPECT_FALSE(ImageDataEndsEarly(data)) << label << " complete";
        for (int part = 1; part < 40; ++part) {
            // Parts 1 to 39 give 39 cuts strictly inside the file: a 20000-byte file gives cut 500
            // for part 1 and 19500 for part 39, never 0 and never the full size.
            const qsizetype cut = data.size() * part / 40;
            EXPECT_TRUE(ImageDataEndsEarly(data.left(cut)))
                << label << " cut at " << cut << " of " << data.size();
        }
    }
}

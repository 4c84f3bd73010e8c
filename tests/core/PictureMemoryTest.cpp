#include "core/PictureMemory.h"
#include "TestImages.h"
#include "core/PaintImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace moyin;
using namespace moyin::test;

namespace {

QByteArray Jpeg(const QImage& img, const QString& description = {}) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    if (!description.isEmpty())
        w.setText("Title", description);
    EXPECT_TRUE(w.write(img));
    return bytes;
}

// Qt's own decode into memory of its own.
QImage Fresh(const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).read();
}

struct KeepingOn {
    KeepingOn() { KeepPictureMemory(true); }
    ~KeepingOn() { KeepPictureMemory(false); }
};

} // namespace

// The memory a picture leaves behind holds that picture: the next one must overwrite all of it and
// carry nothing else over. Odd-width grayscale pictures have padded rows.
TEST(PictureMemory, TheNextPictureIsItsOwnInMemoryKeptFromTheLast) {
    const struct {
        const char* what;
        QImage first, second;
    } cases[] = {
        {"colour", Pattern(1700, 1300, 1), Pattern(1700, 1300, 2)},
        {"gray", Pattern(2901, 2900, 3).convertToFormat(QImage::Format_Grayscale8),
         Pattern(2901, 2900, 4).convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray first = Jpeg(c.first, "first picture"), second = Jpeg(c.second);
        const KeepingOn keeping;
        const uchar* memory = nullptr;
        {
            const QImage a = ImageFromStream(first);
            ASSERT_FALSE(a.isNull());
            EXPECT_EQ(a.text("Title"), "first picture");
            EXPECT_EQ(a, Fresh(first));
            memory = a.constBits();
        }
        const QImage b = ImageFromStream(second);
        const QImage expected = Fresh(second);
        EXPECT_EQ(b.constBits(), memory) << "the first picture's memory was not used again";
        EXPECT_EQ(b.format(), expected.format());
        EXPECT_EQ(b.bytesPerLine(), expected.bytesPerLine());
        EXPECT_EQ(b, expected);
        EXPECT_EQ(FirstDifference(b, expected), QPoint(-1, -1));
        EXPECT_TRUE(b.textKeys().isEmpty()) << b.textKeys().join(',').toStdString();
        EXPECT_EQ(b.dotsPerMeterX(), expected.dotsPerMeterX());
    }
}

// A JPEG that ends early still decodes whole (the missing part grey): none of the picture before
// it may show through where its data is missing.
TEST(PictureMemory, APictureWhoseDataEndsEarlyShowsNothingOfTheOneBefore) {
    const QByteArray first = Jpeg(Pattern(1700, 1300, 5));
    const QByteArray whole = Jpeg(Pattern(1700, 1300, 7));
    const QByteArray cut = whole.left(whole.size() / 2);
    const QImage expected = Fresh(cut);
    ASSERT_FALSE(expected.isNull());
    const KeepingOn keeping;
    const uchar* memory = ImageFromStream(first).constBits(); // freed at once: its memory is kept
    const QImage damaged = ImageFromStream(cut);
    EXPECT_EQ(damaged.constBits(), memory);
    EXPECT_EQ(damaged, expected);
}

TEST(PictureMemory, NothingIsHandedOutWhenOffSmallOrOfAnotherDepth) {
    EXPECT_TRUE(ReusablePicture(QSize(2000, 2000), QImage::Format_RGB32).isNull()) << "off";
    const KeepingOn keeping;
    EXPECT_FALSE(ReusablePicture(QSize(2000, 2000), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(ReusablePicture(QSize(1000, 1000), QImage::Format_RGB32).isNull()) << "4 MB";
    EXPECT_TRUE(ReusablePicture(QSize(3000, 3000), QImage::Format_RGB888).isNull()) << "24 bits";
    EXPECT_TRUE(ReusablePicture(QSize(3000, 3000), QImage::Format_RGBA64).isNull()) << "64 bits";
    // A PNG decodes into memory of Qt's own.
    const QByteArray png = Encode(Pattern(1700, 1300, 6), "png");
    const QImage pixels = ImageFromStream(png);
    EXPECT_EQ(pixels, Fresh(png));
}

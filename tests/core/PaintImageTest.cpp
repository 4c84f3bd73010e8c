/*
 * Exercises TPaintImage, which keeps a picture as its encoded bytes plus a decoded premultiplied
 * ARGB32 copy, and lays alpha and gray adjustments over it through a colour matrix. The tests load
 * bytes, files, QImages or a raw block through the UpdateImage overloads, then check what Paint
 * draws, what AdjustedImage returns and what Save writes back into the bytes. The later of
 * SetAlpha and SetGray picks the matrix, and adjustments outlive a new picture. Missing files and
 * oversized pictures throw ImageError and leave the previous bytes in place.
 */
#include "core/PaintImage.h"
#include "TestImages.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace moyin;
using namespace moyin::test;

namespace {

// The eight bytes every PNG stream starts with; tests use it to tell that Save re-encoded the
// picture as PNG.
const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

// Decodes whatever bytes the object holds now, so after Save it shows the adjustments baked into
// them.
QImage Stored(const TPaintImage& p) {
    return Decode(p.GetBaseBitmap());
}

// What Paint leaves on a target filled with background.
QImage Painted(TPaintImage& p, QRgb background = 0xff204060) {
    // The target is 4 pixels wider and taller than the picture, so anything drawn past the
    // picture's own size still lands on it and shows in InkBox against the default background.
    QImage target(int(p.GetImageWidth()) + 4, int(p.GetImageHeight()) + 4,
                  QImage::Format_ARGB32_Premultiplied);
    target.fill(background);
    QPainter painter(&target);
    p.Paint(painter);
    return target;
}

// Alpha runs through (x + y * w) % 256, so a 32x16 picture holds every alpha from 0 to 255 twice;
// pixel (3, 1) of that picture has alpha 35.
QImage Translucent(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, 90, (x + y * w) % 256));
    return img;
}

} // namespace

TEST(PaintImage, NewObjectDefaults) {
    TPaintImage p;
    EXPECT_EQ(p.GetImageSize(), 0);
    EXPECT_EQ(p.GetImageWidth(), 0u);
    EXPECT_EQ(p.GetImageHeight(), 0u);
    EXPECT_EQ(p.GetAlpha(), 100);
    EXPECT_FALSE(p.GetGray());
    EXPECT_EQ(p.GetPaintClass(), pcImage);
    EXPECT_EQ(p.MatrixInForce(), IdentityMatrix);
    EXPECT_TRUE(p.DecodedImage().isNull());
}

TEST(PaintImage, JpegFileIsKeptAsItsBytesAndSaveTurnsItIntoPngOfTheSameSize) {
    QTemporaryDir dir;
    // JPEG is lossy, so the stored PNG is compared with the decoded JPEG rather than with
    // Pattern's pixels.
    const QByteArray jpeg = Encode(Pattern(40, 30), "jpeg");
    const QString file = WriteFile(dir.filePath("photo.jpg"), jpeg);
    TPaintImage p;
    p.UpdateImage(file);
    EXPECT_EQ(p.GetImageSize(), jpeg.size());
    EXPECT_EQ(p.GetBaseBitmap(), jpeg);
    EXPECT_EQ(p.GetImageWidth(), 40u);
    EXPECT_EQ(p.GetImageHeight(), 30u);
    p.Save();
    EXPECT_TRUE(p.GetBaseBitmap().startsWith(PngSignature));
    EXPECT_EQ(Stored(p).size(), QSize(40, 30));
    EXPECT_EQ(FirstDifference(Stored(p), Decode(jpeg)), QPoint(-1, -1));
}

TEST(PaintImage, AlphaFiftyThenSaveHalvesEveryAlpha) {
    const QImage source = Translucent(32, 16);
    TPaintImage p;
    p.UpdateImage(Encode(source, "png"));
    p.SetAlpha(50);
    p.Save();
    EXPECT_EQ(p.GetAlpha(), 50);
    const QImage stored = Stored(p).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(stored.size(), source.size());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(source.pixel(x, y));
            const int half = qAlpha(stored.pixel(x, y));
            // Halving an odd alpha may round either way: a = 35 allows 17 or 18, each within 1 of
            // 35 when doubled; a = 255 must land on 128.
            ASSERT_LE(std::abs(2 * half - a), 1) << x << "," << y;
            if (a == 255) {
                ASSERT_EQ(half, 128);
            }
        }
}

TEST(PaintImage, GraySavedThenGrayAgainPaintsWhatIsStored) {
    for (const QImage& source : {Pattern(24, 24), Translucent(24, 24)}) {
        TPaintImage p;
        p.UpdateImage(Encode(source, "png"));
        p.SetGray(true);
        p.Save();
        // Gray is set again after being baked in, so the gray matrix runs over pixels that are
        // already gray and must change nothing.
        p.SetGray(true);
        EXPECT_EQ(FirstDifference(p.AdjustedImage(), Stored(p)), QPoint(-1, -1));
        EXPECT_EQ(p.AdjustedImage(), p.DecodedImage());
    }
}

TEST(PaintImage, TheLaterOfSetAlphaAndSetGrayDecidesTheMatrix) {
    ColorMatrix half = IdentityMatrix;
    // Only the alpha scale entry changes: alpha 50 becomes 0.5 in the matrix.
    half[3][3] = 0.5f;
    const struct {
        const char* name;
        std::vector<int> steps; // alpha 1..100, or -1 gray on, -2 gray off
        ColorMatrix expected;
    } cases[] = {
        {"alpha 100", {100}, IdentityMatrix},
        {"alpha 50", {50}, half},
        {"alpha then gray", {50, -1}, GrayMatrix},
        {"gray then alpha", {-1, 50}, half},
        {"gray off after alpha", {50, -2}, IdentityMatrix},
        {"alpha 50 then 100", {50, 100}, IdentityMatrix},
    };
    for (const auto& c : cases) {
        TPaintImage p;
        // Steps run in order, so the last alpha or gray call decides the expected matrix; turning
        // gray off gives identity even after alpha 50.
        for (int s : c.steps) {
            if (s > 0)
                p.SetAlpha(TAlphBlendValue(s));
            else
                p.SetGray(s == -1);
        }
        EXPECT_EQ(p.MatrixInForce(), c.expected) << c.name;
    }
}

TEST(PaintImage, AdjustedImageFollowsTheMatrixInForce) {
    TPaintImage p;
    p.UpdateImage(Encode(Pattern(8, 8), "png"));
    const QImage plain = p.AdjustedImage();
    p.SetAlpha(50);
    // 128 is 50 % of 255, rounded from 127.5; at 20 % the value is exactly 51.
    EXPECT_EQ(qAlpha(p.AdjustedImage().pixel(3, 3)), 128);
    const QImage held = p.AdjustedImage(); // a copy someone keeps stays as it was
    p.SetAlpha(20);
    EXPECT_EQ(qAlpha(p.AdjustedImage().pixel(3, 3)), 51);
    EXPECT_EQ(qAlpha(held.pixel(3, 3)), 128);
    p.SetAlpha(50);
    p.SetGray(true); // gray matrix in force: full opacity, gray colour
    const QRgb g = p.AdjustedImage().pixel(3, 3);
    EXPECT_EQ(qAlpha(g), 255);
    EXPECT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));
    p.SetGray(false); // Alpha still reads 50, but identity is in force
    EXPECT_EQ(p.GetAlpha(), 50);
    EXPECT_EQ(p.AdjustedImage(), plain);
}

// Paint draws only for pcImage, at the target's origin; pcNone and pcMatrix leave every pixel of
// the background, yet Save still writes PNG for all three.
TEST(PaintImage, OnlyPcImagePaintsAndSaveWorksWhateverTheClass) {
    const QImage source = Pattern(10, 10);
    for (TPaintClass pc : {pcNone, pcImage, pcMatrix}) {
        TPaintImage p;
        p.UpdateImage(Encode(source, "png"));
        p.SetPaintClass(pc);
        const QImage painted = Painted(p);
        const bool drew = InkBox(painted, 0xff204060).isValid();
        EXPECT_EQ(drew, pc == pcImage) << int(pc);
        if (drew) {
            EXPECT_EQ(FirstDifference(painted.copy(0, 0, 10, 10), source), QPoint(-1, -1));
        }
        p.SetGray(true);
        p.Save();
        EXPECT_TRUE(p.GetBaseBitmap().startsWith(PngSignature)) << int(pc);
    }
}

TEST(PaintImage, GetBaseBitmapIsTheObjectsOwnStream) {
    TPaintImage p;
    p.UpdateImage(Encode(Pattern(4, 4), "bmp"));
    // Taking the address twice shows GetBaseBitmap returns a reference to one stored array, and
    // CopyTo appends to its argument rather than replacing it.
    const QByteArray* first = &p.GetBaseBitmap();
    EXPECT_EQ(first, &p.GetBaseBitmap());
    QByteArray copy("prefix");
    p.CopyTo(copy);
    EXPECT_EQ(copy, "prefix" + p.GetBaseBitmap());
}

TEST(PaintImage, UpdateImageOverloads) {
    const QImage source = Translucent(12, 9);
    const QByteArray png = Encode(source, "png");
    // The capture library's block: reference count, byte count, then the bytes.
    QByteArray block(8, '\0');
    const qint32 refs = 1, length = qint32(png.size());
    std::memcpy(block.data(), &refs, 4);
    std::memcpy(block.data() + 4, &length, 4);
    block += png;

    TPaintImage fromBytes, fromBlock, asBmp, asPng, empty, nullBlock;
    fromBytes.UpdateImage(png);
    // The pointer passed skips the 8-byte header and points at the first PNG byte.
    fromBlock.UpdateImage(reinterpret_cast<TBitmapBytes>(block.data() + 8));
    asBmp.UpdateImage(source, true);
    asPng.UpdateImage(source, false);
    empty.UpdateImage(QByteArray());
    nullBlock.UpdateImage(TBitmapBytes(nullptr));

    EXPECT_EQ(fromBytes.GetBaseBitmap(), png);
    EXPECT_EQ(fromBlock.GetBaseBitmap(), png);
    EXPECT_TRUE(asBmp.GetBaseBitmap().startsWith("BM"));
    // Offset 28 is the bits-per-pixel field of a BMP's headers (14-byte file header plus 14 into
    // the info header); 24 means UpdateImage(source, true) stored no alpha channel.
    EXPECT_EQ(qFromLittleEndian<quint16>(asBmp.GetBaseBitmap().constData() + 28), 24); // alpha dropped
    EXPECT_TRUE(asPng.GetBaseBitmap().startsWith(PngSignature));
    // Without the BMP flag the picture keeps its alpha, decoded as the premultiplied form of the
    // source.
    EXPECT_EQ(asPng.DecodedImage(), source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    for (TPaintImage* p : {&fromBytes, &fromBlock, &asBmp, &asPng})
        EXPECT_EQ(p->GetImageWidth(), 12u);
    EXPECT_EQ(empty.GetImageSize(), 0);
    EXPECT_EQ(nullBlock.GetImageSize(), 0);
}

// Whatever the decoder gives, the picture held is Qt's premultiplied conversion of it, pixel for
// pixel, whether it took Qt's conversion or was only relabelled.
TEST(PaintImage, TheDecodedPictureIsQtsPremultipliedConversion) {
    const QImage photo = Pattern(37, 23, 5);
    // Colour and grayscale JPEG, opaque and translucent PNG, and BMP are mixed, so the held
    // picture is checked against whatever format each decode returns.
    const QByteArray inputs[] = {
        Encode(photo, "jpeg"), Encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg"),
        Encode(photo, "png"),  Encode(Translucent(37, 23), "png"),
        Encode(photo, "bmp"),
    };
    for (const QByteArray& bytes : inputs) {
        TPaintImage p;
        p.UpdateImage(bytes);
        const QImage decoded = Decode(bytes);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(p.DecodedImage().format(), QImage::Format_ARGB32_Premultiplied) << int(decoded.format());
        EXPECT_EQ(
            FirstDifference(p.DecodedImage(), decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
            QPoint(-1, -1))
            << int(decoded.format());
    }
}

// Alpha 30 came before gray, so gray is the later call and GrayMatrix is in force once the picture
// arrives.
TEST(PaintImage, UpdateImageKeepsTheAdjustments) {
    TPaintImage p;
    p.SetAlpha(30);
    p.SetGray(true);
    p.SetPaintClass(pcMatrix);
    p.UpdateImage(Encode(Pattern(4, 4), "png"));
    EXPECT_EQ(p.GetAlpha(), 30);
    EXPECT_TRUE(p.GetGray());
    EXPECT_EQ(p.GetPaintClass(), pcMatrix);
    EXPECT_EQ(p.MatrixInForce(), GrayMatrix);
}

TEST(PaintImage, UndecodableBytesAreKeptButNothingPaints) {
    TPaintImage p;
    p.UpdateImage(QByteArray("this is not a picture"));
    // 21 is the byte count of the text: undecodable bytes are still stored, and Save leaves them
    // untouched.
    EXPECT_EQ(p.GetImageSize(), 21);
    EXPECT_EQ(p.GetImageWidth(), 0u);
    EXPECT_EQ(p.GetImageHeight(), 0u);
    EXPECT_FALSE(InkBox(Painted(p), 0xff204060).isValid());
    p.Save();
    EXPECT_EQ(p.GetBaseBitmap(), "this is not a picture");
}

TEST(PaintImage, ClearEmptiesTheBytesOnlyAndNothingPaints) {
    TPaintImage p;
    p.UpdateImage(Encode(Pattern(6, 5), "png"));
    p.Clear();
    EXPECT_EQ(p.GetImageSize(), 0);
    // Width stays 6 after Clear, so the size getters are not reset along with the bytes.
    EXPECT_EQ(p.GetImageWidth(), 6u);
    EXPECT_FALSE(InkBox(Painted(p), 0xff204060).isValid());
}

TEST(PaintImage, MissingFileRaisesAndKeepsThePicture) {
    QTemporaryDir dir;
    TPaintImage p;
    const QByteArray png = Encode(Pattern(3, 3), "png");
    p.UpdateImage(png);
    const QString missing = dir.filePath("missing.png");
    try {
        p.UpdateImage(missing);
        FAIL() << "no error";
    } catch (const ImageError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("missing.png")) << e.what();
    }
    EXPECT_EQ(p.GetBaseBitmap(), png);
}

TEST(PaintImage, TooLargePictureIsRefusedAndTheOldOneStays) {
    const QByteArray png = Encode(Pattern(3, 3), "png");
    // Each claims 600 million pixels (30000 x 20000, 60000 x 10000) while its real data is 16 x
    // 16, and the old 3 x 3 picture must survive the refusal.
    for (const QByteArray& huge : {PngClaiming(30000, 20000), JpegClaiming(60000, 10000)}) {
        ASSERT_FALSE(huge.isEmpty());
        TPaintImage p;
        p.UpdateImage(png);
        try {
            p.UpdateImage(huge);
            FAIL() << "no error";
        } catch (const ImageError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("图像过大,无法处理.")) << e.what();
        }
        EXPECT_EQ(p.GetBaseBitmap(), png);
        EXPECT_EQ(p.GetImageWidth(), 3u);
    }
}

TEST(PaintImage, PhotoAboveQtsDefaultAllocationLimitDecodes) {
    // 40 megapixels: beyond the 128 MB Qt refuses by default.
    QImage big(8000, 5000, QImage::Format_RGB32);
    big.fill(0xff336699);
    TPaintImage p;
    p.UpdateImage(Encode(big, "jpeg"));
    EXPECT_EQ(p.GetImageWidth(), 8000u);
    EXPECT_EQ(p.GetImageHeight(), 5000u);
}

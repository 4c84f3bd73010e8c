#include "PaintImage.h"

#include "DrawImage.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QPainter>
#include <cstdint>
#include <cstring>

namespace moyin {

QByteArray ReadImageFileBytes(const QString& fileName); // ImageFunctions.cpp

namespace {

// True when every pixel's top byte is 0xff. Read-only and eight bytes at a time.
bool TopBytesSet(const QImage& img) {
    const auto* p = img.constBits();
    const qsizetype n = img.sizeInBytes();
    std::uint64_t all[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + i + 8 * k, 8);
            all[k] &= word;
        }
    std::uint32_t rest = ~0u;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t px;
        std::memcpy(&px, p + i, 4);
        rest &= px;
    }
    const std::uint64_t words = all[0] & all[1] & all[2] & all[3];
    const std::uint32_t px = std::uint32_t(words) & std::uint32_t(words >> 32) & rest;
    return (px >> 24) == 0xff;
}

// The picture as ARGB32_Premultiplied. Qt's own conversion from RGB32 sets the alpha byte of
// every pixel, one at a time: a tenth of a batch picture's time. Decoders already write it as
// 0xff, which the decode may already know (Opaque) and otherwise a read is enough to see.
QImage Premultiplied(QImage img, bool Opaque) {
    if (img.isNull() || img.format() == QImage::Format_ARGB32_Premultiplied)
        return img;
    if (img.format() == QImage::Format_RGB32 &&
        (Opaque || (img.bytesPerLine() == qsizetype(img.width()) * 4 && TopBytesSet(img))) &&
        img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        return img;
    return std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage DecodePremultiplied(const QByteArray& bytes) {
    bool opaque = false;
    QImage img = ImageFromStream(bytes, opaque);
    return Premultiplied(std::move(img), opaque);
}

QByteArray Encoded(const QImage& img, std::uint8_t extIndex) {
    QByteArray bytes;
    if (img.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodeImage(img, extIndex, buffer))
        throw ImageError(QCoreApplication::translate("ImageError", "无法编码图像."));
    return bytes;
}

} // namespace

TPaintImage::TPaintImage() : GPImageAttributes(IdentityMatrix), ColorMatrix(IdentityMatrix) {
    SetGray(false);
    FAlpha = 100;
}

TPaintImage::~TPaintImage() = default;

std::int64_t TPaintImage::GetImageSize() const {
    return Bytes().size();
}
std::uint32_t TPaintImage::GetImageHeight() const {
    return FHeight;
}
std::uint32_t TPaintImage::GetImageWidth() const {
    return FWidth;
}
TAlphBlendValue TPaintImage::GetAlpha() const {
    return FAlpha;
}
bool TPaintImage::GetGray() const {
    return FGray;
}
TPaintClass TPaintImage::GetPaintClass() const {
    return FPaintClass;
}
void TPaintImage::SetPaintClass(TPaintClass Value) {
    FPaintClass = Value;
}

void TPaintImage::SetAlpha(TAlphBlendValue Value) {
    FAlpha = Value;
    ColorMatrix[3][3] = float(Value & 127) / 100.0f;
    GPImageAttributes = ColorMatrix;
    FAdjustedValid = false;
}

void TPaintImage::SetGray(bool Value) {
    FGray = Value;
    GPImageAttributes = Value ? GrayMatrix : IdentityMatrix;
    FAdjustedValid = false;
}

void TPaintImage::Clear() {
    DecodedImage(); // the decoded picture outlives the bytes
    BasisImage.clear();
    FAdopted = false;
}

void TPaintImage::Paint(QPainter& DC) {
    if (FPaintClass != pcImage || (BasisImage.isEmpty() && !FAdopted))
        return;
    const QImage& img = AdjustedImage();
    if (!img.isNull())
        DC.drawImage(QPointF(0, 0), img);
}

void TPaintImage::Save() {
    if (FWidth == 0 || FHeight == 0)
        return;
    UpdateImage(Encoded(AdjustedImage(), 0));
}

void TPaintImage::UpdateImage(TBitmapBytes Bitmap) {
    const std::int32_t n = BitmapBytesLength(Bitmap);
    UpdateImage(n > 0 ? QByteArray(reinterpret_cast<const char*>(Bitmap), n) : QByteArray());
}

void TPaintImage::UpdateImage(const QByteArray& Bitmap) {
    QImage decoded = DecodePremultiplied(Bitmap); // may refuse; the old picture then stays
    Commit(Bitmap, std::move(decoded));
}

void TPaintImage::UpdateImage(const QImage& Bitmap, bool AsBmp) {
    UpdateImage(Encoded(Bitmap, AsBmp ? 2 : 0));
}

void TPaintImage::UpdateImage(const QString& FileName) {
    UpdateImage(ReadImageFileBytes(FileName));
}

const QByteArray& TPaintImage::GetBaseBitmap() const {
    return Bytes();
}

void TPaintImage::CopyTo(QByteArray& Stream) const {
    Stream.append(Bytes());
}

void TPaintImage::AdoptImage(QImage Picture) {
    const bool none = Picture.isNull();
    QImage decoded = Premultiplied(std::move(Picture), false);
    if (!decoded.textKeys().isEmpty()) {
        // Text entries cannot be taken off a QImage, and the encoders would write them out.
        QImage bare(decoded.size(), QImage::Format_ARGB32_Premultiplied);
        if (!bare.isNull())
            for (int y = 0; y < bare.height(); ++y)
                std::memcpy(bare.scanLine(y), decoded.constScanLine(y), std::size_t(bare.width()) * 4);
        decoded = std::move(bare);
    }
    if (decoded.isNull() && !none)
        throw ImageError(QCoreApplication::translate("ImageError", "内存不足,无法处理图像."));
    // A round trip through BMP leaves no colour space.
    decoded.setColorSpace(QColorSpace());
    Commit(QByteArray(), std::move(decoded));
    FAdopted = !GPImage.isNull();
}

const QByteArray& TPaintImage::Bytes() const {
    if (FAdopted) {
        // From here on it is like any other: the picture decodes again from these bytes.
        BasisImage = Encoded(GPImage, 0);
        FAdopted = false;
    }
    return BasisImage;
}

void TPaintImage::Commit(QByteArray bytes, QImage decoded) {
    FAdopted = false;
    BasisImage = std::move(bytes);
    GPImage = std::move(decoded);
    FWidth = std::uint32_t(GPImage.width());
    FHeight = std::uint32_t(GPImage.height());
    FDecodedTaken = false;
    FAdjustedValid = false;
    FAdjusted = QImage();
}

const QImage& TPaintImage::DecodedImage() const {
    if (FDecodedTaken) {
        GPImage = DecodePremultiplied(BasisImage);
        FDecodedTaken = false;
    }
    return GPImage;
}

const QImage& TPaintImage::AdjustedImage() const {
    if (!Adjusted())
        return DecodedImage();
    if (!FAdjustedValid) {
        // The previous buffer is reused: dragging the opacity slider repaints without allocating.
        ColorMatrixInto(DecodedImage(), FAdjusted, GPImageAttributes);
        FAdjustedValid = true;
    }
    return FAdjusted;
}

QImage TPaintImage::TakeAdjustedImage() {
    if (Adjusted()) {
        if (!FAdjustedValid) {
            // In place over the decoded picture: no fresh 32-bit buffer to fault in.
            QImage out = TakeDecoded();
            ApplyColorMatrix(out, GPImageAttributes);
            return out;
        }
        FAdjustedValid = false;
        return std::exchange(FAdjusted, QImage());
    }
    return TakeDecoded();
}

QImage TPaintImage::TakeDecoded() {
    DecodedImage();
    QImage out = std::exchange(GPImage, QImage());
    if (FAdopted) {
        // Nothing to decode it again from.
        FAdopted = false;
        FWidth = FHeight = 0;
        return out;
    }
    FDecodedTaken = !out.isNull();
    return out;
}

namespace {

quint32 BigEndian32(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Walks the JPEG's markers instead of looking for the last FF D9: cameras append data after the
// end marker (maker notes, a second picture for a wider screen), and an Exif thumbnail carries an
// FF D9 of its own inside the header, so neither "ends with FF D9" nor "holds an FF D9" is a test.
// Segments with a length are skipped whole; inside scan data a marker is any FF not followed by
// 00 (stuffing), D0..D7 (restart) or FF (fill). The picture is complete when its EOI is reached;
// whatever follows is not looked at. Stray bytes where a marker belongs are passed over, as
// decoders do.
bool JpegEndsEarly(const unsigned char* d, qsizetype n) {
    qsizetype i = 2; // after SOI
    while (i < n) {
        if (d[i] != 0xff) { // scan data, or stray bytes before a marker
            const void* next = std::memchr(d + i, 0xff, static_cast<size_t>(n - i));
            if (!next)
                return true;
            i = static_cast<const unsigned char*>(next) - d;
        }
        if (i + 1 >= n)
            return true;
        const unsigned char m = d[i + 1];
        if (m == 0xff) { // fill byte
            ++i;
            continue;
        }
        if (m == 0xd9)
            return false;
        if (m == 0x00 || (m >= 0xd0 && m <= 0xd7) || m == 0x01) { // stuffing, restart, TEM
            i += 2;
            continue;
        }
        if (m == 0xd8) { // a second SOI before the first picture ended: not a marker we skip
            i += 2;
            continue;
        }
        // A marker with a length field.
        if (i + 3 >= n)
            return true;
        const qsizetype length = (qsizetype(d[i + 2]) << 8) | d[i + 3];
        if (length < 2 || i + 2 + length > n)
            return true;
        i += 2 + length;
    }
    return true;
}

// A PNG ends with its IEND chunk (length 0, type, CRC); chunks are walked by their lengths, so
// bytes after IEND are allowed and an IEND look-alike inside compressed data is never taken.
bool PngEndsEarly(const unsigned char* d, qsizetype n) {
    qsizetype i = 8; // after the signature
    while (true) {
        if (i + 12 > n)
            return true;
        const quint32 length = BigEndian32(d + i);
        if (length > 0x7fffffffu || i + 12 + qsizetype(length) > n)
            return true;
        if (std::memcmp(d + i + 4, "IEND", 4) == 0)
            return false;
        i += 12 + qsizetype(length);
    }
}

} // namespace

bool ImageDataEndsEarly(const QByteArray& stream) {
    const auto* d = reinterpret_cast<const unsigned char*>(stream.constData());
    const qsizetype n = stream.size();
    if (n >= 2 && d[0] == 0xff && d[1] == 0xd8)
        return JpegEndsEarly(d, n);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 8 && std::memcmp(d, png, 8) == 0)
        return PngEndsEarly(d, n);
    return false;
}

} // namespace moyin

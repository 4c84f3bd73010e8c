#include "PaintImage.h"

#include "DrawImage.h"

#include <QBuffer>
#include <QPainter>

namespace moyin {

QByteArray ReadImageFileBytes(const QString& fileName); // ImageFunctions.cpp

namespace {

QImage DecodePremultiplied(const QByteArray& bytes) {
    QImage img = ImageFromStream(bytes);
    if (!img.isNull() && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

QByteArray Encoded(const QImage& img, std::uint8_t extIndex) {
    QByteArray bytes;
    if (img.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodeImage(img, extIndex, buffer))
        throw ImageError(QStringLiteral("无法编码图像."));
    return bytes;
}

} // namespace

TPaintImage::TPaintImage() : GPImageAttributes(IdentityMatrix), ColorMatrix(IdentityMatrix) {
    SetGray(false);
    FAlpha = 100;
}

TPaintImage::~TPaintImage() = default;

std::int64_t TPaintImage::GetImageSize() const {
    return BasisImage.size();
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
}

void TPaintImage::Paint(QPainter& DC) {
    if (FPaintClass != pcImage || BasisImage.isEmpty())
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
    return BasisImage;
}

void TPaintImage::CopyTo(QByteArray& Stream) const {
    Stream.append(BasisImage);
}

void TPaintImage::Commit(QByteArray bytes, QImage decoded) {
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
    FDecodedTaken = !out.isNull();
    return out;
}

} // namespace moyin

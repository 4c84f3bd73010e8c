#pragma once
// The base image: encoded bytes plus the pending opacity and grayscale adjustments.
#include "BitmapBytes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QPainter;
class QIODevice;

namespace moyin {

// Raised when a picture cannot be read, encoded or written; the message is for the user.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TPaintClass : std::uint8_t { pcNone = 0, pcImage = 1, pcMatrix = 2 };
using TAlphBlendValue = std::uint8_t; // 1..100, percent opacity

// 5x5 row-major, rows and columns R, G, B, A, translation; applied to unpremultiplied
// channels in 0..1: out[j] = sum(in[i] * M[i][j]) + M[4][j], clamped, rounded to nearest.
using ColorMatrix = std::array<std::array<float, 5>, 5>;
extern const ColorMatrix IdentityMatrix;
extern const ColorMatrix GrayMatrix;

// Applies m to every pixel of img (any format; converted to ARGB32_Premultiplied in place).
void ApplyColorMatrix(QImage& img, const ColorMatrix& m);

enum InterpolationMode { InterpolationModeLowQuality = 1, InterpolationModeHighQualityBicubic = 7 };

class IPaintImage {
public:
    virtual ~IPaintImage() = default;
    virtual std::int64_t GetImageSize() const = 0;
    virtual std::uint32_t GetImageHeight() const = 0;
    virtual std::uint32_t GetImageWidth() const = 0;
    virtual TAlphBlendValue GetAlpha() const = 0;
    virtual void SetAlpha(TAlphBlendValue Value) = 0;
    virtual bool GetGray() const = 0;
    virtual void SetGray(bool Value) = 0;
    virtual TPaintClass GetPaintClass() const = 0;
    virtual void SetPaintClass(TPaintClass Value) = 0;
    virtual void Clear() = 0;
    virtual void Paint(QPainter& DC) = 0;
    virtual void Save() = 0;
    virtual void UpdateImage(TBitmapBytes Bitmap) = 0;
    virtual void UpdateImage(const QByteArray& Bitmap) = 0;      // stream overload (whole stream)
    virtual void UpdateImage(const QImage& Bitmap, bool AsBmp) = 0; // toolkit bitmap (BMP) or PNG
    virtual void UpdateImage(const QString& FileName) = 0;
    virtual const QByteArray& GetBaseBitmap() const = 0;
    virtual void CopyTo(QByteArray& Stream) const = 0;
};

class TPaintImage : public IPaintImage {
public:
    TPaintImage();
    ~TPaintImage() override;
    // ... remaining members are declared by the implementation
};

// Free functions on encoded images.
QImage ImageFromStream(const QByteArray& stream);
QByteArray ResizeImageStream(const QByteArray& stream, int height, int width, InterpolationMode mode);
QByteArray ResizeImageFile(const QString& fileName, int height, int width, InterpolationMode mode);
QByteArray LoadImageFile(const QString& fileName, int& width, int& height);

} // namespace moyin

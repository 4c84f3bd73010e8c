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
    explicit ImageError(const QString& message) : std::runtime_error(message.toStdString()) {}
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
// The same into a new ARGB32_Premultiplied image; src is left as it is.
QImage ColorMatrixApplied(const QImage& src, const ColorMatrix& m);
// The same into dst, whose memory is reused when it is unshared and already of src's size.
void ColorMatrixInto(const QImage& src, QImage& dst, const ColorMatrix& m);
// The plain per-pixel float evaluation of m, without the fast paths. Slow; it is the
// reference the fast paths are held to.
QImage ColorMatrixAppliedReference(const QImage& src, const ColorMatrix& m);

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
    virtual void UpdateImage(const QByteArray& Bitmap) = 0;         // stream overload (whole stream)
    virtual void UpdateImage(const QImage& Bitmap, bool AsBmp) = 0; // toolkit bitmap (BMP) or PNG
    virtual void UpdateImage(const QString& FileName) = 0;
    virtual const QByteArray& GetBaseBitmap() const = 0;
    virtual void CopyTo(QByteArray& Stream) const = 0;
};

// One encoded picture, decoded once whenever its bytes change, with the opacity and grayscale
// adjustments applied through the one colour matrix in force.
//
// Decoding happens in UpdateImage (and so in Save); a picture that does not decode reports
// width and height 0 while GetImageSize still counts its bytes. A picture whose header claims
// more than 500 megapixels raises ImageError before anything is allocated, and the object keeps
// its previous picture. A file that cannot be read raises ImageError.
//
// Not thread-safe; every compositor owns its own instance, so workers never share one.
class TPaintImage : public virtual IPaintImage {
public:
    TPaintImage();
    ~TPaintImage() override;
    TPaintImage(const TPaintImage&) = delete;
    TPaintImage& operator=(const TPaintImage&) = delete;

    std::int64_t GetImageSize() const override;
    std::uint32_t GetImageHeight() const override;
    std::uint32_t GetImageWidth() const override;
    TAlphBlendValue GetAlpha() const override;
    // Installs the opacity matrix (alpha scale (Value & 127) / 100).
    void SetAlpha(TAlphBlendValue Value) override;
    bool GetGray() const override;
    // Installs GrayMatrix or IdentityMatrix; the later of SetAlpha and SetGray decides.
    void SetGray(bool Value) override;
    TPaintClass GetPaintClass() const override;
    void SetPaintClass(TPaintClass Value) override;
    // Empties the bytes only; the decoded picture stays, but nothing paints while the size is 0.
    void Clear() override;
    // Draws the adjusted picture at (0, 0), one pixel to one pixel, when PaintClass is pcImage.
    void Paint(QPainter& DC) override;
    // Bakes the adjustment in force into the bytes as PNG; Alpha and Gray keep their values.
    // Does nothing when no picture is decoded.
    void Save() override;
    void UpdateImage(TBitmapBytes Bitmap) override;
    void UpdateImage(const QByteArray& Bitmap) override;
    void UpdateImage(const QImage& Bitmap, bool AsBmp) override;
    void UpdateImage(const QString& FileName) override;
    const QByteArray& GetBaseBitmap() const override;
    // Appends the bytes to Stream.
    void CopyTo(QByteArray& Stream) const override;

    // Takes a picture already decoded as the base, for drawing once: no bytes are made for it
    // unless asked for before the picture is taken (then PNG), and once TakeAdjustedImage has
    // taken it the object holds no picture. A batch's turned or resized photo was otherwise
    // encoded and decoded again for nothing, which cost more than drawing its labels. An opaque
    // Format_RGB32 picture gives the pixels UpdateImage gives for it sent as 24-bit BMP; text
    // entries and the colour space are dropped. ImageError when memory runs out.
    void AdoptImage(QImage Picture);

    // The matrix the next paint applies when Alpha < 100 or Gray is set.
    const moyin::ColorMatrix& MatrixInForce() const { return GPImageAttributes; }
    // True when painting goes through the matrix in force.
    bool Adjusted() const { return FAlpha < 100 || FGray; }
    // The decoded picture as ARGB32_Premultiplied; null when nothing decodes.
    const QImage& DecodedImage() const;
    // The decoded picture as painting shows it (matrix applied when Adjusted()), as
    // ARGB32_Premultiplied. Cached until the bytes, Alpha or Gray change.
    const QImage& AdjustedImage() const;

protected:
    // The picture as painted onto a fresh bitmap, handed over without a copy. The object
    // decodes again when it is next asked for its picture.
    QImage TakeAdjustedImage();

private:
    void Commit(QByteArray bytes, QImage decoded);
    QImage TakeDecoded();
    const QByteArray& Bytes() const;

    mutable QByteArray BasisImage; // made on demand for an adopted picture
    mutable bool FAdopted = false; // no bytes yet
    mutable QImage GPImage;        // ARGB32_Premultiplied
    TPaintClass FPaintClass = pcImage;
    moyin::ColorMatrix GPImageAttributes; // the one matrix in force
    moyin::ColorMatrix ColorMatrix;       // the opacity matrix
    TAlphBlendValue FAlpha = 100;
    bool FGray = false;

    std::uint32_t FWidth = 0;
    std::uint32_t FHeight = 0;
    mutable bool FDecodedTaken = false;
    mutable bool FAdjustedValid = false;
    mutable QImage FAdjusted;
};

// Free functions on encoded images. Every decode in this program goes through ImageFromStream,
// which refuses (ImageError "图像过大,无法处理. ...") a picture whose header claims more than
// 500 megapixels, before any pixel memory is allocated. Undecodable bytes give a null image.
QImage ImageFromStream(const QByteArray& stream);
// The same; opaque is set when every alpha byte of the result is known to be 255 without reading
// the pixels (a colour JPEG).
QImage ImageFromStream(const QByteArray& stream, bool& opaque);
// Decoded straight at ScaledSize: a JPEG is scaled by libjpeg while it decodes (in eighths) and
// the rest of the way smoothly, so a much smaller picture never exists at full size; Qt's reader
// scales other formats after decoding them whole. Null unless the result has that size.
QImage ImageFromStream(const QByteArray& stream, QSize scaledSize);
// Stretches the picture to width x height and returns it as PNG. Note: height before width.
QByteArray ResizeImageStream(const QByteArray& stream, int height, int width, InterpolationMode mode);
// The stretched picture ResizeImageStream encodes, as ARGB32_Premultiplied (transparent where
// Src is null); null when a side is 0 or less, ImageError when too large.
QImage StretchImage(const QImage& src, int height, int width, InterpolationMode mode);
// Same over a file, opened read-only and shared; ImageError when it cannot be read.
QByteArray ResizeImageFile(const QString& fileName, int height, int width, InterpolationMode mode);
// The file's bytes plus its pixel size (0 x 0 when it is no picture); ImageError when it
// cannot be read or is too large.
QByteArray LoadImageFile(const QString& fileName, int& width, int& height);

// True when JPEG or PNG data stops before the format's end marker (a file cut off while being
// copied): such a picture decodes with its missing part filled in, so callers say it is damaged.
bool ImageDataEndsEarly(const QByteArray& stream);

// Largest picture accepted, in pixels.
constexpr std::int64_t MaxImagePixels = 500'000'000;

} // namespace moyin

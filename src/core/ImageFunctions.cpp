// Decoding, resizing and loading of encoded pictures.
//
// The size check lives in one place: every decode of the program goes through ImageFromStream
// (the base image, the compositor's labels, resizing), and LoadImageFile applies the same check
// to the header it reads. Qt's own allocation limit is raised far enough for the largest
// accepted picture and stays in force as a second guard for formats whose header gives no size.
#include "DrawImage.h"
#include "PaintImage.h"
#include "PictureMemory.h"
#include "imageio/FastJpeg.h"
#include "imageio/FastPng.h"
#include "imageio/PictureIo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <mutex>

namespace moyin {

namespace {

void RaiseAllocationLimit() {
    static std::once_flag once;
    // MaxImagePixels at 4 bytes a pixel, in megabytes, with room for the decoders' row buffers.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(MaxImagePixels * 4 / (1 << 20)) + 64); });
}

void CheckPixelCount(std::int64_t width, std::int64_t height) {
    if (width > 0 && height > 0 && width * height > MaxImagePixels)
        throw ImageError(QCoreApplication::translate("ImageError", "图像过大,无法处理. 宽: %1 高: %2")
                             .arg(width)
                             .arg(height));
}

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QCoreApplication::translate("ImageError", "无法打开文件: %1")
                             .arg(QDir::toNativeSeparators(fileName)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImageError(QCoreApplication::translate("ImageError", "无法读取文件: %1")
                             .arg(QDir::toNativeSeparators(fileName)));
    return bytes;
}

// A reader over bytes whose header has passed the size check (ImageError otherwise).
struct TCheckedReader {
    QBuffer Buffer;
    QImageReader Reader;
    QSize Size;
    explicit TCheckedReader(const QByteArray& bytes) {
        Buffer.setData(bytes);
        Buffer.open(QIODevice::ReadOnly);
        Reader.setDevice(&Buffer);
        Size = Reader.size();
        CheckPixelCount(Size.width(), Size.height());
    }
};

// Reads the header only; an invalid size when the bytes are no picture this reader knows.
QSize HeaderSize(const QByteArray& bytes) {
    return TCheckedReader(bytes).Size;
}

} // namespace

QImage ImageFromStream(const QByteArray& stream, bool& opaque) {
    opaque = false;
    RaiseAllocationLimit();
    if (stream.isEmpty())
        return {};
    TCheckedReader r(stream);
    // Qt's JPEG reader decodes into a picture of the right size and format as it is, and writes
    // every row or fails. Other readers are not relied on for that.
    const bool jpeg = r.Reader.format() == "jpeg";
    QImage img = jpeg ? ReusablePicture(r.Size, r.Reader.imageFormat()) : QImage();
    if (jpeg && DecodeJpegFast(stream, img)) {
        opaque = true;
        return img;
    }
    if (!r.Reader.read(&img))
        return {};
    return img;
}

QImage ImageFromStream(const QByteArray& stream) {
    bool opaque = false;
    return ImageFromStream(stream, opaque);
}

QImage ImageFromStream(const QByteArray& stream, QSize scaledSize) {
    RaiseAllocationLimit();
    if (stream.isEmpty() || scaledSize.isEmpty())
        return {};
    CheckPixelCount(scaledSize.width(), scaledSize.height());
    TCheckedReader r(stream);
    r.Reader.setScaledSize(scaledSize);
    QImage img;
    const bool read = r.Reader.format() == "jpeg" && DecodeJpegFast(stream, img, scaledSize);
    if ((!read && !r.Reader.read(&img)) || img.size() != scaledSize)
        return {};
    return img;
}

QByteArray ResizeImageStream(const QByteArray& stream, int height, int width, InterpolationMode mode) {
    if (width <= 0 || height <= 0)
        return {};
    CheckPixelCount(width, height);
    const QImage out = StretchImage(ImageFromStream(stream), height, width, mode);
    // zlib at its default level took seconds for a photo, in the window too: an opaque picture
    // is deflated by libdeflate instead (as small, many times as fast, RGB). One with
    // transparency (a logo) keeps Qt's writer, whose unpremultiplying its pixels went through.
    if (PictureIsOpaque(out))
        if (QByteArray png = EncodePicture(out, TOutputFormat::Png); !png.isEmpty())
            return png;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodeImage(out, 0, buffer))
        throw ImageError(QCoreApplication::translate("ImageError", "无法编码图像."));
    return png;
}

QImage StretchImage(const QImage& src, int height, int width, InterpolationMode mode) {
    if (width <= 0 || height <= 0)
        return {};
    CheckPixelCount(width, height);
    QImage out;
    if (!src.isNull() && mode == InterpolationModeHighQualityBicubic) {
        out = src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        out = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull())
            throw ImageError(QCoreApplication::translate("ImageError", "内存不足,无法处理图像."));
        out.fill(Qt::transparent);
        if (!src.isNull()) {
            QPainter painter(&out);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, width, height), src);
        }
    }
    return out;
}

QByteArray ResizeImageFile(const QString& fileName, int height, int width, InterpolationMode mode) {
    return ResizeImageStream(ReadWholeFile(fileName), height, width, mode);
}

QByteArray LoadImageFile(const QString& fileName, int& width, int& height) {
    RaiseAllocationLimit();
    QByteArray bytes = ReadWholeFile(fileName);
    QSize size = HeaderSize(bytes);
    if (!size.isValid())
        size = ImageFromStream(bytes).size();
    width = size.isValid() ? size.width() : 0;
    height = size.isValid() ? size.height() : 0;
    return bytes;
}

// Used by TPaintImage, which is defined elsewhere; kept here beside the other file reads.
QByteArray ReadImageFileBytes(const QString& fileName) {
    return ReadWholeFile(fileName);
}

} // namespace moyin

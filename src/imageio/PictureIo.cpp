/*
 * Turns encoded bytes into an upright QImage with its metadata, and turns a QImage back into bytes
 * with that metadata. HEIF, recognised by its signature, goes to its own decoder, which turns the
 * picture itself; everything else goes through QImageReader, with the fast JPEG decoder tried
 * first, and is turned afterwards by the EXIF tag that exiv2 reads. Encoding picks the format's
 * fast encoder when it accepts the image, or QImageWriter otherwise, and then lets
 * WritePictureMetadata rewrite the bytes. SavePicture wraps EncodePicture in a QSaveFile.
 */
#include "imageio/PictureIo.h"

#include "imageio/FastBmp.h"
#include "imageio/FastJpeg.h"
#include "imageio/FastPng.h"
#include "imageio/FastWebp.h"
#include "imageio/HeifReader.h"
#include "imageio/JpegQuality.h"
#include "imageio/Orientation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace moyin {

namespace {
// Maps the reader's format name to the enum; an empty name, meaning nothing was recognised, gives
// Unknown, and any unlisted name gives Other.
TPictureFormat FormatFromQt(const QByteArray& name) {
    if (name == "jpeg" || name == "jpg")
        return TPictureFormat::Jpeg;
    if (name == "png")
        return TPictureFormat::Png;
    if (name == "bmp")
        return TPictureFormat::Bmp;
    if (name == "webp")
        return TPictureFormat::WebP;
    if (name == "tiff" || name == "tif")
        return TPictureFormat::Tiff;
    if (name == "gif")
        return TPictureFormat::Gif;
    return name.isEmpty() ? TPictureFormat::Unknown : TPictureFormat::Other;
}

// Metadata is read only when asked for and when the decode produced an image; Oriented follows
// AutoOrient even when the decode failed.
void DecodeHeifInto(const QByteArray& bytes, const TDecodeOptions& options, TDecodedPicture& out) {
    out.Format = TPictureFormat::Heif;
    THeifPicture heif = DecodeHeif(bytes, options.AutoOrient);
    out.Image = std::move(heif.Image);
    out.Error = heif.Error;
    if (options.ReadMetadata && !out.Image.isNull())
        out.Metadata = MetadataFromBlocks(heif.Exif, heif.Xmp, &out.Warnings);
    // When metadata was not read, Metadata has no data and Orientation() yields 1.
    out.SourceOrientation = out.Metadata.Orientation();
    // The file's own boxes turned it; a HEIF's EXIF orientation is informative only.
    out.Oriented = options.AutoOrient;
}
} // namespace

TDecodedPicture DecodePicture(const QByteArray& bytes, const TDecodeOptions& options) {
    TDecodedPicture out;
    if (LooksLikeHeif(bytes)) {
        DecodeHeifInto(bytes, options, out);
        return out;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader must hand back the stored pixels: the tag is applied only once, below, and
    // letting Qt turn the image too would turn it twice.
    reader.setAutoTransform(false);
    out.Format = FormatFromQt(reader.format());
    // For JPEG the fast decoder goes first; when it fails, or for any other format, QImageReader
    // decodes instead.
    const bool read = out.Format == TPictureFormat::Jpeg && DecodeJpegFast(bytes, out.Image);
    if (!read && !reader.read(&out.Image)) {
        // A failed read may leave a partial image; resetting it keeps a null Image as the caller's
        // only failure signal.
        out.Image = QImage();
        out.Error = reader.errorString();
        return out;
    }
    // Left at -1 for every other format.
    if (out.Format == TPictureFormat::Jpeg)
        out.JpegQuality = EstimateJpegQuality(bytes);
    // Orientation is read through exiv2 even when the rest of the metadata is not wanted.
    if (options.ReadMetadata || options.AutoOrient) {
        QStringList warnings;
        const TPictureMetadata metadata = ReadPictureMetadata(bytes, &warnings);
        out.SourceOrientation = metadata.Orientation();
        if (options.ReadMetadata) {
            out.Metadata = metadata;
            out.Warnings = warnings;
        }
    }
    // A tag of 1, or no tag at all, needs no turn and leaves Oriented false.
    if (options.AutoOrient && out.SourceOrientation != 1) {
        // The colour space is saved and set again on the turned copy, so the result carries the
        // decoded profile whatever the transform keeps.
        const QColorSpace space = out.Image.colorSpace();
        out.Image = ApplyExifOrientation(out.Image, out.SourceOrientation);
        out.Image.setColorSpace(space);
        out.Oriented = true;
    }
    return out;
}

// A file that cannot be opened gives a null Image with the file's error; otherwise the whole file
// is read into memory and decoded.
TDecodedPicture DecodePictureFile(const QString& path, const TDecodeOptions& options) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TDecodedPicture out;
        out.Error = file.errorString();
        return out;
    }
    return DecodePicture(file.readAll(), options);
}

// The tag is kept only when the pixels were not turned; turned pixels are already upright, so the
// writer resets the tag to 1 instead.
TEncodeOptions KeepingMetadataOf(const TDecodedPicture& picture) {
    TEncodeOptions options;
    options.Metadata = picture.Metadata;
    options.KeepOrientation = !picture.Oriented;
    return options;
}

// A stored index outside the enum, for example 7 cast to TOutputFormat, falls through the switch
// to PNG.
const char* OutputFormatName(TOutputFormat format) {
    switch (format) {
    case TOutputFormat::Png:
        return "png";
    case TOutputFormat::Jpeg:
        return "jpeg";
    case TOutputFormat::Bmp:
        return "bmp";
    case TOutputFormat::WebP:
        return "webp";
    }
    return "png";
}

QString OutputExtension(TOutputFormat format) {
    switch (format) {
    case TOutputFormat::Png:
        return QStringLiteral(".png");
    case TOutputFormat::Jpeg:
        return QStringLiteral(".jpg");
    case TOutputFormat::Bmp:
        return QStringLiteral(".bmp");
    case TOutputFormat::WebP:
        return QStringLiteral(".webp");
    }
    return QStringLiteral(".png");
}

// When a fast encoder accepts the image but returns nothing, the call fails with empty bytes; it
// does not fall back to QImageWriter.
QByteArray EncodePicture(const QImage& image, TOutputFormat format, const TEncodeOptions& options,
                         QStringList* warnings) {
    QByteArray bytes;
    if (format == TOutputFormat::Png && FastPngSupports(image)) {
        // Without a quality, the encoder's default level stays. Worked mapping: quality 100 gives
        // 12 - 11 = 1, 50 gives 12 - 5 = 7, and 0 gives 12.
        TFastPngOptions png;
        // Qt reads PNG quality as "less compression the higher it is"; kept that way.
        if (options.Quality >= 0)
            png.Level = qBound(1, 12 - qBound(0, options.Quality, 100) * 11 / 100, 12);
        bytes = EncodePngFast(image, png);
        if (bytes.isEmpty())
            return {};
    } else if (format == TOutputFormat::Bmp && FastBmpSupports(image)) {
        bytes = EncodeBmpFast(image);
        if (bytes.isEmpty())
            return {};
    } else if (format == TOutputFormat::Jpeg && FastJpegSupports(image)) {
        // -1 asks for the encoder's default; any other value is clamped, so 0 becomes 1 and 150
        // becomes 100.
        bytes = EncodeJpegFast(image, options.Quality >= 0 ? qBound(1, options.Quality, 100) : -1);
        if (bytes.isEmpty())
            return {};
    } else if (format == TOutputFormat::WebP && FastWebpSupports(image)) {
        bytes = EncodeWebpFast(image, options.Quality >= 0 ? qBound(1, options.Quality, 100) : -1);
        if (bytes.isEmpty())
            return {};
    } else {
        // This is the generic path for formats or pixel layouts that the fast encoders do not
        // accept; a failed write gives empty bytes.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, OutputFormatName(format));
        if (options.Quality >= 0)
            writer.setQuality(qBound(1, options.Quality, 100));
        if (!writer.write(image))
            return {};
    }
    // The encoder's bytes are returned as they are when no metadata is to be written; every other
    // case lets exiv2 rewrite them.
    if (format == TOutputFormat::Bmp || options.Strip == TStripMode::All || options.Metadata.IsEmpty())
        return bytes;
    TMetadataWriteOptions write;
    write.Strip = options.Strip;
    // The written size is passed on so that dimension tags match the pixels actually saved, for
    // example after a crop.
    write.PictureSize = image.size();
    write.KeepOrientation = options.KeepOrientation;
    // On a metadata failure this returns the bytes without metadata and adds a warning, so the
    // picture is still saved.
    return WritePictureMetadata(bytes, options.Metadata, write, warnings);
}

// An empty encode returns false before the target is touched. A short write returns without
// commit, and QSaveFile then discards its temporary file, so the old file stays.
bool SavePicture(const QString& path, const QImage& image, TOutputFormat format,
                 const TEncodeOptions& options, QStringList* warnings) {
    const QByteArray bytes = EncodePicture(image, format, options, warnings);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QStringList ExtraPictureExtensions() {
    return {QStringLiteral("jpeg"), QStringLiteral("jpe"),  QStringLiteral("webp"), QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heif")};
}

} // namespace moyin

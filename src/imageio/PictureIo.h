// Reading pictures the way viewers show them and writing them with their metadata.
//
// A front end decodes with DecodePicture, draws on TDecodedPicture::Image, and encodes with
// EncodePicture, passing the decoded metadata along:
//
//   TDecodedPicture in = DecodePictureFile(path);
//   if (in.Image.isNull()) -> the usual "cannot open" message
//   ... draw ...
//   TEncodeOptions out = KeepingMetadataOf(in);  out.Quality = ...;  out.Strip = ...;
//   SavePicture(target, result, TOutputFormat::Jpeg, out, &warnings);
#pragma once

#include "imageio/PictureMetadata.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace moyin {

enum class TPictureFormat { Unknown, Jpeg, Png, Bmp, WebP, Tiff, Heif, Gif, Other };

// The formats pictures are written in; the numbers are the format index front ends store.
enum class TOutputFormat { Png = 0, Jpeg = 1, Bmp = 2, WebP = 3 };

struct TDecodeOptions {
    // Turn the picture upright by its EXIF orientation (HEIF: by its rotation and mirror boxes).
    bool AutoOrient = true;
    // Skip exiv2 entirely when the caller will write no metadata.
    bool ReadMetadata = true;
};

struct TDecodedPicture {
    QImage Image; // null when the bytes are not a picture Moyin can read
    TPictureFormat Format = TPictureFormat::Unknown;
    TPictureMetadata Metadata;
    int SourceOrientation = 1; // the EXIF orientation tag as found (1 when none)
    bool Oriented = false;     // Image was turned from its stored orientation
    int JpegQuality = -1;      // estimated from the quantisation tables; -1 for non-JPEG
    QStringList Warnings;      // metadata that was dropped, in the system's words
    QString Error;             // why Image is null, for logs; users get the usual message
};

TDecodedPicture DecodePicture(const QByteArray& bytes, const TDecodeOptions& options = {});
TDecodedPicture DecodePictureFile(const QString& path, const TDecodeOptions& options = {});

struct TEncodeOptions {
    // 1..100; -1 is the encoder's default (75 for JPEG and WebP). WebP at 100 is lossless.
    int Quality = -1;
    TPictureMetadata Metadata;
    TStripMode Strip = TStripMode::None;
    // For pictures decoded without AutoOrient: their pixels still need the tag.
    bool KeepOrientation = false;
};

// Options that write `picture` back with its own metadata (and its orientation tag when it was
// not turned upright); quality and stripping stay at their defaults.
TEncodeOptions KeepingMetadataOf(const TDecodedPicture& picture);

// Qt's format name ("png", "jpeg", "bmp", "webp") and the file extension with its dot.
const char* OutputFormatName(TOutputFormat format);
QString OutputExtension(TOutputFormat format);

// The encoded picture; empty when the encoder failed. BMP holds no metadata, so it is written
// without. Metadata problems never stop the picture: they are appended to `warnings`.
QByteArray EncodePicture(const QImage& image, TOutputFormat format, const TEncodeOptions& options = {},
                         QStringList* warnings = nullptr);

// EncodePicture into a file, atomically: a failure leaves the old file or none.
bool SavePicture(const QString& path, const QImage& image, TOutputFormat format,
                 const TEncodeOptions& options = {}, QStringList* warnings = nullptr);

// The extensions (lower case, without dot) DecodePicture reads beyond JPEG, PNG and BMP.
QStringList ExtraPictureExtensions();

} // namespace moyin

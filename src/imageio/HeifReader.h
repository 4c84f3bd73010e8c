// HEIF/HEIC (and AVIF) pictures through libheif, which Qt cannot read on its own.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace moyin {

// True when the bytes start like a HEIF-family file (an ISO box "ftyp" with a brand libheif knows).
bool LooksLikeHeif(const QByteArray& bytes);

struct THeifPicture {
    QImage Image;    // null when decoding failed; carries the colour profile when the file has one
    QByteArray Exif; // EXIF block from its TIFF header on, empty when none
    QByteArray Xmp;  // XMP packet, empty when none
    QString Error;
};

// Decodes the primary picture. `applyTransformations` applies the file's rotation and mirroring
// boxes, which in HEIF take the place of the EXIF orientation. Respects QImageReader's allocation
// limit like Qt's own readers.
THeifPicture DecodeHeif(const QByteArray& bytes, bool applyTransformations = true);

} // namespace moyin

// A picture's EXIF, XMP and IPTC metadata, read from its file and written into an encoded output.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace moyin {

struct TMetadataData;

// An immutable, cheaply copied snapshot of a picture's metadata; safe to hand between threads.
class TPictureMetadata {
public:
    TPictureMetadata();

    bool IsEmpty() const;
    bool HasExif() const;
    bool HasXmp() const;
    bool HasIptc() const;

    // The EXIF orientation tag (1..8); 1 when there is none or it is out of range.
    int Orientation() const;

    // A value by its exiv2 key ("Exif.Image.Make", "Xmp.dc.creator", "Iptc.Application2.Byline");
    // empty when absent or the key is unknown.
    QString Value(const QString& key) const;
    bool Contains(const QString& key) const;

private:
    friend struct TMetadataAccess;
    std::shared_ptr<const TMetadataData> d;
};

// What happens to metadata on its way into an output.
enum class TStripMode {
    None, // keep everything
    Gps,  // remove the position tags only (EXIF GPS directory and XMP GPS properties)
    All,  // no EXIF, XMP or IPTC; the colour profile stays, colours depend on it
};

struct TMetadataWriteOptions {
    TStripMode Strip = TStripMode::None;
    // The output's pixel size, written to the dimension tags that exist.
    QSize PictureSize;
    // Leave the orientation tag as it is; for pictures kept in their stored orientation.
    bool KeepOrientation = false;
};

// Reads the metadata of an encoded picture (any format exiv2 knows). Metadata that cannot be
// parsed is dropped and a warning appended; this never fails.
TPictureMetadata ReadPictureMetadata(const QByteArray& bytes, QStringList* warnings = nullptr);

// Metadata from raw blocks, as HEIF carries them: an EXIF block starting at its TIFF header, and
// an XMP packet.
TPictureMetadata MetadataFromBlocks(const QByteArray& exifTiff, const QByteArray& xmpPacket,
                                    QStringList* warnings = nullptr);

// Returns `encoded` (JPEG, PNG, WebP or TIFF bytes) carrying `metadata`, with the orientation
// tag reset to 1, the dimension tags set to the output size and any embedded thumbnail removed
// (it would show the picture as it was before). The colour profile the encoder wrote stays.
// When exiv2 cannot write into the format, or writing fails, `encoded` comes back unchanged with
// a warning.
QByteArray WritePictureMetadata(const QByteArray& encoded, const TPictureMetadata& metadata,
                                const TMetadataWriteOptions& options, QStringList* warnings = nullptr);

} // namespace moyin

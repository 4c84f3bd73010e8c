// Small pictures made at test time, and an independent look at encoded outputs through exiv2.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>
#include <map>
#include <string>

namespace moyin::test {

// Encodes with Qt's writer ("jpeg", "png", "webp", "tiff"); quality -1 is the default.
QByteArray Encode(const QImage& image, const char* format, int quality = -1);

// Writes metadata into encoded bytes with exiv2 directly. Keys are exiv2 keys; values are strings
// ("Exif.Image.Orientation" -> "6", "Exif.GPSInfo.GPSLatitude" -> "31/1 12/1 0/1").
struct TFixtureMetadata {
    std::map<std::string, std::string> Exif;
    std::map<std::string, std::string> Xmp;
    std::map<std::string, std::string> Iptc;
    bool Thumbnail = false; // embed a small JPEG thumbnail in IFD1
};
QByteArray WithMetadata(const QByteArray& encoded, const TFixtureMetadata& metadata);

// What exiv2 sees in encoded bytes.
struct TSeenMetadata {
    std::map<std::string, std::string> Values; // every EXIF, XMP and IPTC key with its value
    size_t ThumbnailBytes = 0;
    QByteArray IccProfile;
    bool Has(const std::string& key) const { return Values.count(key) != 0; }
    std::string Get(const std::string& key) const {
        auto it = Values.find(key);
        return it == Values.end() ? std::string() : it->second;
    }
    bool AnyKeyStartsWith(const std::string& prefix) const;
};
TSeenMetadata SeeMetadata(const QByteArray& encoded);

// A picture as viewers should show it: white, with a red square in the top-left corner, a green
// one top-right and a blue one bottom-left, so every turn and mirror is told apart.
QImage MarkedPicture(int width, int height);
// The corner colours of MarkedPicture, for checks.
inline const QColor kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
// True when the pixel is within `tolerance` of `colour` on each channel.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 40);

// The pixels a camera stores for an upright picture taken with this EXIF orientation (1..8),
// built pixel by pixel from the orientation's definition.
QImage StoredForOrientation(const QImage& upright, int orientation);

// A HEIC written by libheif's HEVC encoder with an EXIF block; empty when the encoder is missing.
QByteArray MakeHeic(const QImage& image, const QByteArray& exifTiff = {});

} // namespace moyin::test

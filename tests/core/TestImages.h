#pragma once
// Small pictures made by the tests themselves.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace moyin::test {

// Opaque, every pixel different from its neighbours, same for the same arguments.
QImage Pattern(int width, int height, unsigned seed = 1);
QImage Filled(int width, int height, QRgb argb);
// Encoded with Qt's writer: "png", "jpeg" or "bmp".
QByteArray Encode(const QImage& img, const char* format);
QImage Decode(const QByteArray& bytes);
QString WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Bounding box of the pixels that differ from background; null when none do.
QRect InkBox(const QImage& img, QRgb background);
// Position of the first pixel where a and b differ, or (-1, -1); formats are compared as ARGB32.
QPoint FirstDifference(const QImage& a, const QImage& b);
// A real small JPEG whose frame header is patched to claim width x height.
QByteArray JpegClaiming(int width, int height);
// A real small PNG whose header chunk is patched (with a correct checksum) to claim width x height.
QByteArray PngClaiming(int width, int height);

} // namespace moyin::test

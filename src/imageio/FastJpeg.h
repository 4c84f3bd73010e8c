// JPEG for 32-bit pictures straight from their pixels: libjpeg-turbo reads blue, green and red
// where they lie, with no 24-bit copy of every row first, and the file is byte for byte what Qt's
// JPEG writer makes of the picture.
#pragma once

#include <QByteArray>
#include <QImage>

namespace moyin {

// True for a 32-bit picture without text entries (Qt writes those as comments).
bool FastJpegSupports(const QImage& image);
// Quality as Qt's writer reads it: below 0 means 75. Empty on failure.
QByteArray EncodeJpegFast(const QImage& image, int quality);

} // namespace moyin

// WebP for opaque 32-bit pictures straight from their pixels: libwebp reads them as they lie, with
// no 24-bit copy first, and the file is byte for byte what Qt's WebP writer makes of them.
#pragma once

#include <QByteArray>
#include <QImage>

namespace moyin {

// True for an opaque 32-bit picture within WebP's size limit.
bool FastWebpSupports(const QImage& image);
// Quality as Qt's writer reads it: below 0 means 75, 100 means lossless. Empty on failure.
QByteArray EncodeWebpFast(const QImage& image, int quality);

} // namespace moyin

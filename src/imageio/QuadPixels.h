// The compositor's pictures: 32 bits a pixel, blue to alpha in a QRgb. The fast writers read them
// row by row; other formats go to Qt.
#pragma once

#include <QImage>

namespace moyin {

inline bool HasQuadPixels(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace moyin

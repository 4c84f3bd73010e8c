/*
 * Maps each EXIF orientation value to a mirror, a quarter-turn rotation or both, applied to the
 * stored pixels; any value outside 2..8 returns the image untouched.
 */
#include "imageio/Orientation.h"

#include <QTransform>

namespace moyin {

namespace {
QImage Rotated(const QImage& image, int degrees) {
    // Quarter turns take Qt's exact pixel-moving path, no resampling.
    return image.transformed(QTransform().rotate(degrees));
}
} // namespace

QImage ApplyExifOrientation(const QImage& stored, int orientation) {
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return Rotated(stored, 180);
    case 4:
        return stored.mirrored(false, true);
    // Cases 5 and 7 rotate first and mirror afterwards, so the mirror axis is taken in the already
    // rotated picture; doing the two steps in the other order gives a different picture.
    case 5:
        return Rotated(stored, 90).mirrored(true, false);
    case 6:
        return Rotated(stored, 90);
    case 7:
        return Rotated(stored, 90).mirrored(false, true);
    case 8:
        return Rotated(stored, 270);
    default:
        return stored;
    }
}

bool OrientationSwapsAxes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace moyin

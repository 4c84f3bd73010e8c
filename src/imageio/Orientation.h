// EXIF orientation: the eight ways a camera stores a picture relative to how it is viewed.
#pragma once

#include <QImage>

namespace moyin {

// Turns a picture stored with EXIF orientation `orientation` (1..8) into the way viewers show
// it. Values outside 1..8 mean "as stored".
QImage ApplyExifOrientation(const QImage& stored, int orientation);

// True for the orientations that swap width and height (5..8).
bool OrientationSwapsAxes(int orientation);

} // namespace moyin

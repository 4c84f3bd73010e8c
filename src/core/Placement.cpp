/*
 * Places labels on a picture using only sizes and offsets. PlaceBox is the core: it splits an
 * anchor into a column and a row, converts percent offsets to pixels, and positions each axis
 * through Along. The other functions work out the sizes and spacings that PlaceBox and its callers
 * need. The functions keep no state and can be called in any order.
 */
#include "Placement.h"

#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace moyin {

namespace {

// Position along one axis: 0 for the near edge, 1 centred, 2 for the far edge.
double Along(int side, double offset, double extent, double size) {
    // Side 0 measures from the near edge, side 1 from the centre, and every other value, not just
    // 2, from the far edge.
    switch (side) {
    case 0:
        return offset;
    case 1:
        return (extent - size) / 2 + offset;
    default:
        return extent - size - offset;
    }
}

} // namespace

QRect PlaceBox(TAnchor anchor, TOffsetUnit unit, double left, double top, QSize box, QSize picture) {
    const int index = int(anchor);
    // Anchors run row by row in threes. For example, index 5 gives column 2 and row 1, which is
    // right and vertically centred.
    const int column = index % 3, row = index / 3;
    if (unit == TOffsetUnit::Percent) {
        left = left * picture.width() / 100.0;
        top = top * picture.height() / 100.0;
    }
    // With a 1000x800 picture, a 200x100 box, anchor index 5 and offsets of 10 and 0 pixels, x is
    // 1000 - 200 - 10 = 790 and y is (800 - 100) / 2 = 350.
    const double x = Along(column, left, picture.width(), box.width());
    const double y = Along(row, top, picture.height(), box.height());
    return QRect(int(std::lround(x)), int(std::lround(y)), box.width(), box.height());
}

int RelativeTextPixels(double sizePercent, QSize picture) {
    const int shorter = std::min(picture.width(), picture.height());
    // For a 1920x1080 picture at 5 percent, the size is 5 * 1080 / 100 = 54 pixels.
    return std::max(1, int(std::lround(sizePercent * shorter / 100.0)));
}

QSize ImageLabelSize(const ImageLabelData& label, QSize picture) {
    // Without a positive percent and a positive own width, the label keeps its own rectangle
    // unscaled.
    if (label.WidthPercent <= 0 || label.Width <= 0)
        return QSize(label.Width, label.Height);
    const double width = label.WidthPercent * picture.width() / 100.0;
    // A 400x300 label at 20 percent of a 1000-pixel-wide picture becomes 200 wide, so its height
    // is 200 * 300 / 400 = 150.
    const double height = width * label.Height / label.Width;
    return QSize(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))));
}

QSize RotatedSize(QSize size, double degrees) {
    // Whole turns, including negative ones, return the size untouched and skip the transform.
    if (std::fmod(degrees, 360.0) == 0)
        return size;
    const QRectF turned = QTransform().rotate(degrees).mapRect(QRectF(0, 0, size.width(), size.height()));
    // Tolerates the rounding of sin and cos, so a right angle swaps the sides exactly.
    auto whole = [](double v) { return int(std::ceil(v - 1e-6)); };
    return QSize(whole(turned.width()), whole(turned.height()));
}

bool IsClip(const QRect& box, QSize picture, bool tiled) {
    // An empty box never counts as a clip.
    if (tiled || box.isEmpty())
        return false;
    return !QRect(QPoint(0, 0), picture).contains(box);
}

double TileSpacing(double spacing, TOffsetUnit unit, QSize picture) {
    if (unit == TOffsetUnit::Percent)
        return spacing * std::min(picture.width(), picture.height()) / 100.0;
    return spacing;
}

} // namespace moyin

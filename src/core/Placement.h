#pragma once
// Where a label lands on a picture of a given size: pure arithmetic on sizes and offsets, shared
// by the compositor, the clip report and the workspace.
#include "Labels.h"

#include <QRect>
#include <QSize>

namespace moyin {

// The box of drawn size box (after rotation) on a picture of size picture. left and top are the
// offsets from the anchor's edges, in pixels or percent of the picture's width and height:
// horizontally a left anchor puts the box at left, a centred one at (W - w) / 2 + left and a right
// one at W - w - left; vertically the same with top, H and h. Positions are rounded to pixels.
QRect PlaceBox(TAnchor anchor, TOffsetUnit unit, double left, double top, QSize box, QSize picture);

// The label's own offsets: Left and Top in pixels, LeftPercent and TopPercent in percent.
template <typename Label> QRect PlaceLabel(const Label& label, QSize box, QSize picture) {
    const bool percent = label.Unit == TOffsetUnit::Percent;
    return PlaceBox(label.Anchor, label.Unit, percent ? label.LeftPercent : label.Left,
                    percent ? label.TopPercent : label.Top, box, picture);
}

// The pixel height of a text label's font for a relative size: sizePercent of the picture's
// shorter side, at least 1.
int RelativeTextPixels(double sizePercent, QSize picture);

// The unrotated size an image label is drawn at: its own rectangle, or with WidthPercent set that
// percent of the picture's width with the height following the rectangle's proportions.
QSize ImageLabelSize(const ImageLabelData& label, QSize picture);

// The bounding box size of a w x h box turned by degrees about its centre (whole pixels, never
// smaller than what the turned box covers).
QSize RotatedSize(QSize size, double degrees);

// A label box partly outside the picture. A tiled label covers the picture on purpose, so it
// never is one.
bool IsClip(const QRect& box, QSize picture, bool tiled);

// The gap between tiles in pixels for a spacing given in the tile's unit (percent of the
// picture's shorter side).
double TileSpacing(double spacing, TOffsetUnit unit, QSize picture);

} // namespace moyin

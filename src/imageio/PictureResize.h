// Resizing that keeps a picture's proportions.
#pragma once

#include <QImage>
#include <QSize>

namespace moyin {

enum class TResizeMode {
    None,
    FitWithin, // the largest size inside Box with the picture's aspect ratio
    LongSide,  // the longer side becomes LongSide, the other follows
};

struct TResizeSpec {
    TResizeMode Mode = TResizeMode::None;
    QSize Box;            // FitWithin
    int LongSide = 0;     // LongSide
    bool Upscale = false; // otherwise a picture already small enough keeps its size
};

// The size a picture of `source` gets. Each side is at least 1 pixel; a spec with a
// non-positive box or side leaves the size as it is.
QSize ResizeTarget(const QSize& source, const TResizeSpec& spec);

// The picture at ResizeTarget, resampled with Qt's smooth (bilinear, area-averaged when
// shrinking) filter; the same image when the size does not change.
QImage ResizePicture(const QImage& picture, const TResizeSpec& spec);

} // namespace moyin

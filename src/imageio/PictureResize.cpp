/*
 * Works out the size a picture gets under a TResizeSpec using only integer arithmetic.
 * ResizePicture scales a QImage to that size, and only when it differs from the current one.
 * ResizeTarget scales the source by mode, then Limit keeps the source size whenever the result
 * would grow either side and upscaling is off.
 */
#include "imageio/PictureResize.h"

namespace moyin {

namespace {
// round(a * b / c) in integers, so results do not depend on floating-point rounding.
int MulDivRound(qint64 a, qint64 b, qint64 c) {
    // Adding c before dividing by 2c rounds halves up: a=3, b=100, c=7 gives (600+7)/14 = 43 for
    // 42.86. A result below 1 becomes 1, so a very thin picture keeps a side.
    const qint64 v = (2 * a * b + c) / (2 * c);
    return v < 1 ? 1 : int(v);
}

QSize Limit(const QSize& source, const QSize& scaled, bool upscale) {
    const bool larger = scaled.width() > source.width() || scaled.height() > source.height();
    return larger && !upscale ? source : scaled;
}
} // namespace

QSize ResizeTarget(const QSize& source, const TResizeSpec& spec) {
    const qint64 w = source.width();
    const qint64 h = source.height();
    if (w <= 0 || h <= 0)
        return source;
    switch (spec.Mode) {
    case TResizeMode::FitWithin: {
        const qint64 bw = spec.Box.width();
        const qint64 bh = spec.Box.height();
        if (bw <= 0 || bh <= 0)
            return source;
        // Width limits when the picture is relatively wider than the box.
        const QSize scaled =
            w * bh >= h * bw ? QSize(int(bw), MulDivRound(h, bw, w)) : QSize(MulDivRound(w, bh, h), int(bh));
        return Limit(source, scaled, spec.Upscale);
    }
    case TResizeMode::LongSide: {
        const qint64 n = spec.LongSide;
        if (n <= 0)
            return source;
        const QSize scaled =
            w >= h ? QSize(int(n), MulDivRound(h, n, w)) : QSize(MulDivRound(w, n, h), int(n));
        return Limit(source, scaled, spec.Upscale);
    }
    case TResizeMode::None:
        break;
    }
    return source;
}

QImage ResizePicture(const QImage& picture, const TResizeSpec& spec) {
    const QSize target = ResizeTarget(picture.size(), spec);
    if (target == picture.size())
        return picture;
    return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace moyin

// PNG writing that stays small and fast: RGB for opaque pictures, adaptive row filters and
// libdeflate instead of zlib.
#pragma once

#include <QByteArray>
#include <QImage>

namespace moyin {

struct TFastPngOptions {
    // libdeflate's level, 1..12. 6 already beats zlib's default in both size and time.
    int Level = 6;
};

// True when no pixel of `image` is less than fully opaque; 32-bit pictures are read in place.
bool PictureIsOpaque(const QImage& image);

// True when EncodePngFast writes `image` without losing anything (8 bits per channel or fewer);
// deeper pictures are left to Qt's writer.
bool FastPngSupports(const QImage& image);

// The PNG bytes of `image`: grayscale pictures as gray, opaque ones as RGB, RGBA only when some
// pixel is not fully opaque. The colour space goes into iCCP and the resolution into pHYs.
// Empty when the picture is null or not supported (see FastPngSupports).
QByteArray EncodePngFast(const QImage& image, const TFastPngOptions& options = {});

} // namespace moyin

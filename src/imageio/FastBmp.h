// BMP writing straight from the compositor's 32-bit pictures. Qt's writer first converts a
// premultiplied picture to a second full-size one (on its own thread pool); here each row is
// turned into BMP bytes as it is read, with the same bytes as a result.
#pragma once

#include <QByteArray>
#include <QImage>

namespace moyin {

// True for the 32-bit formats EncodeBmpFast writes; other pictures are left to Qt's writer.
bool FastBmpSupports(const QImage& image);

// The 24-bit BMP Qt would write for `image`: bottom-up BGR rows padded to four bytes, the
// resolution in the header, the alpha channel dropped after un-premultiplying. Empty when the
// picture is null, not supported or too large for a BMP.
QByteArray EncodeBmpFast(const QImage& image);

} // namespace moyin

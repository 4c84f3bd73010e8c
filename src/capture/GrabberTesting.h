#pragma once
// Test hooks of libgrabber.so, so that region selection can be driven where no real screen exists.
#include "capture/Capture.h"

#include <QImage>

namespace moyin {

// From now on StartCapture shows Image instead of grabbing the screen; a null image brings the
// real grab back. Everything else (waiting for the hidden windows, the overlay, the events) stays real.
GRABBER_API void GrabberTestSetScreenImage(const QImage& Image);

} // namespace moyin

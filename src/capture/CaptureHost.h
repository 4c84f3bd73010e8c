#pragma once
// The main window's side of the screen capture: the three handlers the capture library calls and
// the procedure that hands them to the library.
#include "capture/Capture.h"

#include <QImage>

namespace moyin {

class IMainHost;

// Decodes a capture block (a whole BMP file) into a bitmap; null when the bytes do not decode.
QImage BitmapFromBytes(TBitmapBytes Bitmap);

class TCaptureHost {
public:
    // The newest host is the one InitCaptureEvents hands to the library.
    explicit TCaptureHost(IMainHost& Host);
    ~TCaptureHost();
    TCaptureHost(const TCaptureHost&) = delete;
    TCaptureHost& operator=(const TCaptureHost&) = delete;

    // Shows the main window, runs its save dialog as last set and writes the picture in the format
    // the chosen name's extension says (PNG, JPEG or BMP); a name without one gets ".png".
    void CaptureSaveImage(TBitmapBytes Bitmap);
    // Shows the main window and makes the picture the new base image, adjustments reset.
    void CaptureUseImage(TBitmapBytes Bitmap);
    // Shows the main window.
    void CaptureEnd();

    static TCaptureHost* Current();

private:
    void ShowMainWindow();

    IMainHost& FHost;
    TCaptureHost* FPrevious;
};

// Writes the current TCaptureHost's handlers into the library's record (CreateCapture calls it).
void InitCaptureEvents(TCaptureEvents* Events);

} // namespace moyin

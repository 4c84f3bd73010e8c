// JPEG output that keeps the original outside the labels: only the MCUs a label touches are
// re-encoded (with the input's own quantisation tables and sampling); every other block's DCT
// coefficients and every APPn/COM marker are copied unchanged.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace moyin {

enum class TLosslessJpegStatus {
    Done,
    NotJpeg,           // the input is another format
    Unreadable,        // libjpeg refused the input
    UnsupportedColour, // not a three-component YCbCr JPEG (grayscale, CMYK, RGB)
    Resized,           // the job changes the picture's size
    Translucent,       // the job makes the picture translucent
    Orientation,       // the EXIF orientation would be dropped and the turn is not lossless
    SizeMismatch,      // the composite given is not the input's upright size
    Failed,            // libjpeg failed while writing
};

// Draws the labels onto `canvas`, which shows the upright picture's rectangle starting at
// `origin` (so a label at upright (x, y) goes to canvas (x - origin.x(), y - origin.y())).
using TLosslessJpegPainter = std::function<void(QImage& canvas, const QPoint& origin)>;

struct TLosslessJpegRequest {
    QByteArray Jpeg;     // the input file's bytes
    int Orientation = 1; // its EXIF orientation; rectangles and painting are upright
    // The upright rectangles the labels may change, antialiasing and shadows included; the MCUs
    // they touch are re-encoded, nothing else.
    QList<QRect> Touched;
    // Either Paint (only the touched MCUs are decoded and drawn on) or Composite (the whole
    // upright result, from which the touched MCUs are taken).
    TLosslessJpegPainter Paint;
    QImage Composite;
    // What the job does besides drawing: a resize or an opacity means the normal path.
    bool Resize = false;
    bool Translucent = false;
    // The finished picture turns gray: done on the coefficients (chroma set to neutral, so the
    // picture shows its own luma), never through the kept scan.
    bool GrayAfter = false;
    // The output will not carry the EXIF orientation (metadata stripped), so the stored pixels
    // would show turned.
    bool DropsOrientation = false;
    // Copy APPn and COM markers (EXIF, ICC, XMP, ...) as they are.
    bool CopyMarkers = true;
    // false: a baseline input keeps its scan and tables (SpliceScan); any other is written
    // baseline with the standard Huffman tables, the fastest (about as large as an unoptimised
    // encode). true: Huffman tables fitted to the picture and a progressive input
    // written progressive; about 15 % smaller and roughly half as fast.
    bool CompactCoding = false;
    // A baseline input's scan is kept and only the touched MCUs rewritten when possible; false
    // sends every input through libjpeg's coefficient writer (for comparing the two).
    bool SpliceScan = true;
};

struct TLosslessJpegResult {
    TLosslessJpegStatus Status = TLosslessJpegStatus::Failed;
    QString Reason;   // empty when Done; otherwise why the normal path is needed
    QByteArray Bytes; // the output when Done
    int ReencodedMcus = 0;
    int TotalMcus = 0;
    bool Progressive = false; // written progressive (CompactCoding of a progressive input)
    // The input's scan was kept and only the touched MCUs' bits rewritten (a baseline input
    // without CompactCoding); otherwise every block went through libjpeg's encoder.
    bool Spliced = false;
};

// The output JPEG; on any status but Done, Bytes is empty and the caller takes the normal path.
TLosslessJpegResult EncodeJpegKeepingBlocks(const TLosslessJpegRequest& request);

// The reason shown for a fall-back status, in the system's words.
QString LosslessJpegReason(TLosslessJpegStatus status);

} // namespace moyin

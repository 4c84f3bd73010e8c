#pragma once
// Labels on a JPEG written as JPEG without touching the rest: only the MCUs under the labels are
// decoded, drawn on and encoded again; every other block is the input's own.
#include "BatchPicture.h"
#include "core/Labels.h"
#include "core/TextVariables.h"
#include "imageio/LosslessJpeg.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <atomic>

namespace moyin {

struct TLosslessLabelsRequest {
    QByteArray Jpeg;
    DrawScene Scene;
    // The EXIF orientation the stored pixels are shown with; labels are placed upright. 1 when the
    // pictures are drawn on as stored.
    int Orientation = 1;
    // Facts for the captions; a width or height of 0 takes the upright size.
    TPictureFacts Facts;
    bool CopyMarkers = true;
    // The finished picture turns gray (its luma, chroma neutral).
    bool GrayAfter = false;
};

// Done with the output bytes, or a status and Reason saying why the normal path is needed (a
// tiled label touches the whole picture: Failed with its own reason).
TLosslessJpegResult DrawLabelsKeepingBlocks(const TLosslessLabelsRequest& Request);

// The upright rectangles the scene's labels may change on a picture of that upright size, shadows
// and edges included; Tiled when a label repeats over everything.
struct TTouchedArea {
    QList<QRect> Rects;
    bool Tiled = false;
};
TTouchedArea LabelArea(const DrawScene& Scene, const TPictureFacts& Facts, QSize Upright);

// Why a scene with a tiled label takes the normal path.
QString LosslessTiledReason();

// One batch picture through the lossless path. True when it gave the output (Outcome Ok, the
// bytes or the archive entry set); false with Result.LosslessFallback saying why the normal path
// must draw it. Resize says the run resizes the picture; Index is the picture's place in the run.
bool RenderLosslessJpeg(const QString& File, int Index, const TPictureSettings& Settings, bool Resize,
                        TPictureResult& Result);

} // namespace moyin

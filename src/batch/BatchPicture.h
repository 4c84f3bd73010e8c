#pragma once
// One picture of a batch run, on any thread: load, resize, render with the scene and the two
// hooks, encode (and compress for an archive). Nothing here writes a file.
#include "BatchJob.h"
#include "ZipWriter.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

namespace moyin {

struct TPictureSettings {
    TBatchOptions Options;    // ExtIndex already within 0..3
    DrawScene Scene;          // image labels' pictures read once for the whole run
    bool DeflateHere = false; // compress for the archive on the rendering thread
};

struct TPictureResult {
    enum TOutcome {
        Ok,
        Unreadable,  // the file could not be read
        Undecodable, // no picture
        TooLarge,    // the picture, or the size it is stretched to, is more than can be processed
        Damaged,     // the data ends early: no output unless damaged pictures are allowed
        Failed,      // rendering or encoding failed
        Cancelled,   // the run ended before this picture was done
    };
    TOutcome Outcome = Cancelled;
    bool DataEndsEarly = false;         // also set for a damaged picture rendered anyway
    QByteArray Encoded;                 // the output file's bytes (empty once deflated)
    std::optional<TZipEntryData> Entry; // with DeflateHere
    QString Reason;                     // for the user, when the outcome is not Ok (or the data ends early)
    QStringList Warnings;               // metadata left out of the output, and why
    QSize Size;                         // of the output
    bool Clipped = false;               // labels fall partly outside the picture
    QString ClipReason;
    QString LosslessFallback; // why the lossless JPEG path was not taken, when asked for
};

// Renders File, the Index-th (1-based) picture of the run, as the run's settings say; Cancel is
// looked at between the steps.
TPictureResult RenderPicture(const QString& File, const TPictureSettings& Settings,
                             const std::atomic<bool>& Cancel, int Index = 1);

// Pixels the picture occupies while it is rendered, read from the file's header (0 when the
// header gives no size): the picture as decoded (a JPEG made smaller only at the size libjpeg
// decodes it to) and, with a custom size or a proportional resize, the resized copy.
std::int64_t PicturePixels(const QString& File, const TBatchOptions& Options);

// How hard the archive's deflate works for the output format.
TDeflateEffort EffortFor(int ExtIndex);

} // namespace moyin

#pragma once
// The batch engine: applies one label scene to every picture of a folder and writes the results
// into a folder or one ZIP archive. No widgets; the batch dialog and `moyin-cli batch` share it.
#include "core/Labels.h"
#include "imageio/PictureMetadata.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace moyin {

struct TBatchOptions {
    QString ImageFolder; // pictures to process: this folder only, not its subfolders
    QString OutPath;     // output folder, or the archive's path with OutZip
    bool OutZip = false;
    bool ZipFolder = true;   // archive entries go under the input folder's name
    bool CustomSize = false; // stretch every picture to Width x Height when both are above 0
    int Width = 0;
    int Height = 0;
    bool Gray = false;
    bool GrayBefore = false;   // gray the picture before the labels; otherwise the finished image
    int Alpha = 100;           // opacity in percent of a finished image grayed after the labels
    int ExtIndex = 0;          // 0 PNG, 1 JPEG, 2 BMP, 3 WebP
    int Jobs = 0;              // pictures rendered at once, on the run's own workers; 0: one per core
    bool AllowDamaged = false; // write pictures whose data ends early (their missing part stays gray)
    // Pixels of the pictures rendered at once (each picture and its stretched copy); a picture
    // above the bound runs alone. 0 takes DefaultMaxPixelsInFlight.
    std::int64_t MaxPixelsInFlight = 0;

    bool AutoOrient = true; // turn pictures upright by their EXIF orientation first
    // JPEG and WebP quality 1..100; -1 the encoder's default (75); BatchQualitySource: each
    // input JPEG's own quality, read from its quantisation tables (the default for other inputs).
    int Quality = -1;
    TStripMode Strip = TStripMode::None; // outputs keep the input's metadata unless stripped
    // Resizes that keep the proportions; CustomSize (a stretch) goes before them when set.
    int FitWidth = 0; // fit within FitWidth x FitHeight when both are above 0
    int FitHeight = 0;
    int LongSide = 0;        // otherwise the longer side becomes LongSide when above 0
    bool Upscale = false;    // let those two enlarge a smaller picture
    bool AllFormats = false; // also take BatchMoreExts
    // A picture with labels partly outside it is reported; with SkipClipped it is also left out
    // and counted as failed.
    bool SkipClipped = false;
    // A folder tree, a file list or one shard of either (BatchTree.h); outputs mirror the tree.
    bool Recursive = false;
    bool Hidden = false;    // hidden subfolders too
    QString FilesFrom;      // the pictures listed in this file ("-": standard input), not the folder
    bool FilesNull = false; // that list is NUL-separated
    QStringList FileList;   // the pictures given here (absolute or relative to ImageFolder)
    int ShardIndex = 0;     // this run takes part ShardIndex (1..ShardCount) of the whole list
    int ShardCount = 0;
    QString ReportFile; // a JSON Lines line per picture and a summary ("-": standard output)
    std::shared_ptr<class TBatchReport> Report; // shared by several runs instead (no summary then)
    bool Planned = false; // the list fixed and every name decided beforehand, as for a shard
    std::shared_ptr<struct TOutputNames> Names; // outputs kept across several runs (a watched folder)
    // JPEG in, JPEG out: re-encode only the MCUs the labels touch and keep every other block;
    // jobs it cannot do take the normal path (TBatchResult::LosslessFallbacks says which).
    bool LosslessJpeg = false;
};

constexpr int BatchQualitySource = -2;

// 512 MB of 32-bit pixels: four 24-megapixel photos side by side, or one picture of any size.
constexpr std::int64_t DefaultMaxPixelsInFlight = 128'000'000;

struct TBatchFileIssue {
    enum Kind { Undecodable, Failed, TooLarge, Damaged, Clipped };
    Kind kind = Failed;
    QString File;   // the input picture
    QString Reason; // for the user, in the program's language
};

struct TBatchResult {
    int Found = 0;          // pictures listed
    int Processed = 0;      // pictures handled, in input order ("已处理")
    int Written = 0;        // outputs written, renamed ones included
    int Renamed = 0;        // outputs that took a numbered name to avoid replacing another file
    int Undecodable = 0;    // pictures that did not decode: no output
    int Failed = 0;         // pictures that could not be read, or outputs that could not be written
    int Damaged = 0;        // pictures whose data ends early, left out unless AllowDamaged
    int DamagedWritten = 0; // of those, written anyway (AllowDamaged)
    int TooLarge = 0;       // pictures too large to process, or stretched to a size too large
    bool Stopped = false;
    QString Archive; // the archive written (beside an existing one for an incomplete run); empty if none
    bool ArchiveBeside = false; // Archive is not the path asked for: an existing archive was kept
    QString Error;              // the error that ended the run early; empty when none
    std::vector<TBatchFileIssue> Issues;
    QStringList Warnings;          // metadata dropped from an output that was written, "file: why"
    QStringList LosslessFallbacks; // with LosslessJpeg: pictures drawn the normal way, "file: why"
    int Clipped = 0;               // pictures with labels partly outside them, written or (SkipClipped) not

    // Every picture found became an output.
    bool AllWritten() const { return Error.isEmpty() && !Stopped && Written == Found && Failed == 0; }
};

// Called on the run's coordinating thread (not the caller's): first (found, 0) after listing,
// then (found, n) after the n-th picture has been handled.
using TBatchProgress = std::function<void(int Total, int Done)>;

// The extensions a run takes, in any letter case.
extern const QStringList BatchImageExts; // ".jpg", ".png", ".bmp"
// Taken as well with AllFormats: ".jpeg", ".jpe", ".webp", ".tif", ".tiff", ".heic", ".heif".
extern const QStringList BatchMoreExts;
QStringList BatchExtsFor(bool AllFormats);

// The pictures a run takes from Folder, in the order the file system lists them.
QStringList FindImageFiles(const QString& Folder, bool AllFormats = false);

// Runs the whole batch and returns when it has ended: pictures render several at once on
// workers of the run, within the bound of pixels in flight, while a coordinating thread writes
// and counts them in input order. StopDraw is read after every written picture: the run then
// ends leaving exactly the outputs counted so far. A failure of one picture is reported with
// its name and the run goes on; a cause that would hit every picture (no space left, no
// permission) ends the run with one Error. A run that writes nothing leaves an existing archive
// alone; a stopped run or one ended by an error completes its archive beside an existing one
// (Archive names it). Errors are reported in the result.
TBatchResult RunBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& StopDraw,
                      const TBatchProgress& Progress = {});

// What became of the pictures, in counts and in the program's language; empty when every
// picture found was simply written under its own name. Damaged pictures and an archive written
// beside an existing one are left to the caller, which names the files.
QString BatchSummary(const TBatchResult& Result);

// The output name of one picture: base name (cut at the first ".") plus the format's extension.
QString BatchOutputName(const QString& InputFile, int ExtIndex);

// The scene with every image label's picture (portrait set included) read once through its
// ReadImage, so workers can draw it without touching the image store.
DrawScene CachedScene(const DrawScene& scene);

// Name of a folder for archive entries: the last folder name of Path, with or without a
// trailing separator; for a root, the volume's label or an empty text.
QString ExtractDirName(const QString& Path);

} // namespace moyin

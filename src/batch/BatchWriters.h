#pragma once
// Where a batch run's outputs go: files in a folder, or entries of one ZIP archive. The run
// hands every rendered picture to one writer, in input order, on one thread.
#include "BatchPicture.h"
#include "BatchPlan.h"
#include "core/FileErrors.h"

#include <QString>
#include <memory>

namespace moyin {

struct TWriteResult {
    bool Ok = false;
    bool Renamed = false; // took a numbered name
    QString Reason;       // why not, for the user
    bool EndsRun = false; // the cause hits every further picture (no space, no permission, ...)
    QString Output;       // the file or archive entry written
};

struct TWriterEnd {
    QString Archive;   // the archive written, empty when none
    bool Lost = false; // the outputs counted as written are gone (an archive that broke)
    QString Error;     // why, when finishing failed
};

class TBatchWriter {
public:
    virtual ~TBatchWriter() = default;
    // Writes one picture's output under Base plus the run's extension, numbered when taken.
    virtual TWriteResult Write(const QString& Base, TPictureResult& Picture) = 0;
    // Writes one picture's output under a name decided beforehand: relative to the output folder
    // (its subfolders made as needed), or the whole archive entry name.
    virtual TWriteResult WriteAs(const QString& Name, bool Renamed, TPictureResult& Picture) = 0;
    // Ends the output; Complete when every picture was handled.
    virtual TWriterEnd Finish(bool Complete) = 0;
};

// Files in Options.OutPath; an output never replaces an input or an earlier output of the run.
std::unique_ptr<TBatchWriter> NewFolderWriter(const TBatchOptions& Options, const TBatchPlan& Plan);

// One archive at Options.OutPath, never one of the inputs (ZipError otherwise, or when it
// cannot be created). A run that writes nothing leaves an existing archive alone; a run that
// does not complete puts its archive beside an existing one. Pictures that come uncompressed
// are compressed here.
std::unique_ptr<TBatchWriter> NewZipWriter(const TBatchOptions& Options, const TBatchPlan& Plan);

} // namespace moyin

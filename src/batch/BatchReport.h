#pragma once
// The run report: one JSON object a line for every picture as soon as it is handled, and a
// summary line at the end. Lines are written and flushed one at a time, so memory stays flat and
// a run that is killed still leaves the lines of what it did.
#include "BatchJob.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <mutex>

namespace moyin {

struct TReportLine {
    QString Input;  // the picture, as given or found
    QString Output; // the file or archive entry written; empty when none
    QString Status; // "written", "renamed", "skipped", "failed" or "clipped"
    QString Reason; // why, in the program's language; empty for a plain write
    int Width = 0;  // of the output, 0 when not known
    int Height = 0;
    std::int64_t Milliseconds = 0; // reading, rendering and encoding the picture
};

class TBatchReport {
public:
    // Path "-" writes to standard output. Error() tells why a file could not be created.
    explicit TBatchReport(const QString& Path);
    bool IsOpen() const { return FFile.isOpen(); }
    QString Error() const { return FError; }
    // Says which part of the whole list the report covers (1..N), written into the summary.
    void SetShard(int K, int N) {
        FShardK = K;
        FShardN = N;
    }
    void Picture(const TReportLine& Line);
    // The summary line: counts of the run, and the shard.
    void Summary(const TBatchResult& Result);
    // Summary of several runs into this report (a watched folder).
    void Summary(int Found, int Written, int Renamed, int Skipped, int Failed, bool Stopped,
                 const QString& Error);

private:
    void WriteLine(const QByteArray& Json);
    std::mutex FLock;
    QFile FFile;
    QString FError;
    int FShardK = 0, FShardN = 0;
};

} // namespace moyin

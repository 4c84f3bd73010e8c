#pragma once
// A watched folder: the pictures there are processed, then every new picture once it is
// completely written, until asked to stop. Output goes to a folder only.
#include "BatchJob.h"

#include <QString>
#include <atomic>
#include <functional>

namespace moyin {

// A picture counts as complete when the writer closed it after writing or it was moved in whole;
// when the system's change notices are missed or unavailable, when its size and modification
// time stay the same for this long.
constexpr int WatchSettleMs = 2000;

struct TWatchTotals {
    int Runs = 0;
    int Found = 0;
    int Written = 0;
    int Renamed = 0;
    int Skipped = 0;
    int Failed = 0;
    QString Error; // the error that ended the watch; empty when stopped
};

// Runs until Stop is set (looked at several times a second). Each picture is processed once: one
// that fails is reported and not tried again unless it is written anew. OnRun is called after
// every run, on the calling thread. With Options.ReportFile the report covers the whole watch.
TWatchTotals WatchBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& Stop,
                        const std::function<void(const TBatchResult&)>& OnRun = {});

// True when Out is Folder itself or lies inside it: outputs would be taken as new pictures.
bool OutputInsideInput(const QString& Folder, const QString& Out);

} // namespace moyin

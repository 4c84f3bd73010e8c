#include "BatchScheduler.h"

#include <QThread>

#include <algorithm>

namespace moyin {

TBatchScheduler::TBatchScheduler(TSchedulerLimits Limits, int Count, std::function<std::int64_t(int)> Cost,
                                 std::function<void(int)> Work)
    : FLimits{std::max(1, Limits.Jobs), std::max<std::int64_t>(0, Limits.MaxPixels),
              std::max(std::max(1, Limits.Jobs), Limits.Ahead)},
      FCount(std::max(0, Count)), FCost(std::move(Cost)), FWork(std::move(Work)), FCosts(FCount, 0),
      FDone(FCount, 0) {
    // Workers of its own: a process pool kept busy by others never stalls the run, and the
    // taking thread never has to render.
    const int workers = std::min(FLimits.Jobs, std::max(1, FCount));
    // Fewer workers than cores leave Qt's own splitting of its image work the idle ones; as many
    // gain nothing from it and pay for the handing over.
    const TWorkerHome home =
        workers >= QThread::idealThreadCount() ? TWorkerHome::QtGlobalPool : TWorkerHome::OwnThreads;
    FWorkers = std::make_unique<TThreadPool>(workers, home);
}

TBatchScheduler::~TBatchScheduler() {
    Cancel();
    Wait();
    FWorkers.reset();
}

void TBatchScheduler::StartWhatFits(std::unique_lock<std::mutex>& Lock) {
    while (!FCancelled && FNext < FCount && FRunning < FLimits.Jobs && FNext - FTaken < FLimits.Ahead) {
        const int index = FNext;
        if (FNextCost < 0) {
            std::int64_t cost = 0;
            // With one job or no bound the cost changes nothing: it is not read.
            if (FCost && FLimits.Jobs > 1 && FLimits.MaxPixels > 0) {
                // Whoever reads it starts the item too; nothing moves FNext meanwhile.
                if (FCosting)
                    return;
                FCosting = true;
                // A header read: not under the lock, so finishing workers are never held up.
                Lock.unlock();
                try {
                    cost = std::max<std::int64_t>(0, FCost(index));
                } catch (...) {
                    Lock.lock();
                    FCosting = false;
                    throw;
                }
                Lock.lock();
                FCosting = false;
            }
            FNextCost = cost;
            if (FCancelled)
                return;
        }
        const std::int64_t cost = FNextCost;
        // An item above the whole bound still runs, alone.
        if (FLimits.MaxPixels > 0 && FRunning > 0 && FPixels + cost > FLimits.MaxPixels)
            return; // it starts when enough has finished
        FNextCost = -1;
        FCosts[index] = cost;
        ++FNext;
        ++FRunning;
        FPixels += cost;
        FPeakPixels = std::max(FPeakPixels, FPixels);
        FPeakRunning = std::max(FPeakRunning, FRunning);
        FWorkers->Queue([this, index] {
            try {
                FWork(index);
            } catch (...) {
                // The work keeps its own failures; nothing may leave a worker unfinished.
            }
            Finished(index);
        });
    }
}

void TBatchScheduler::Finished(int Index) {
    {
        std::unique_lock lock(FLock);
        FDone[Index] = 1;
        --FRunning;
        FPixels -= FCosts[Index];
        // The worker hands itself the next item: the taking thread may be busy writing, and a
        // worker waiting for it is a core left idle.
        try {
            StartWhatFits(lock);
        } catch (...) {
            // A cost that cannot be read is read again by the taking thread, which reports it.
        }
    }
    FChanged.notify_all();
}

void TBatchScheduler::Take(int Index) {
    std::unique_lock lock(FLock);
    FTaken = std::max(FTaken, Index);
    for (;;) {
        StartWhatFits(lock);
        if (Index < FCount && FDone[Index])
            break;
        if (Index >= FCount || (FCancelled && Index >= FNext))
            break;
        FChanged.wait(lock);
    }
    FTaken = Index + 1;
}

void TBatchScheduler::Cancel() {
    std::lock_guard lock(FLock);
    FCancelled = true;
}

void TBatchScheduler::Wait() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FRunning == 0; });
}

std::int64_t TBatchScheduler::PeakPixels() const {
    std::lock_guard lock(FLock);
    return FPeakPixels;
}

int TBatchScheduler::PeakRunning() const {
    std::lock_guard lock(FLock);
    return FPeakRunning;
}

} // namespace moyin

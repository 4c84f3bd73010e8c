#pragma once
// Runs the items 0..Count-1 of a batch on workers of its own while one thread takes them in
// order. Two bounds keep memory flat: the pixels of the items being rendered (an item larger
// than the whole bound runs alone), and how far started items may run ahead of the one taken.
#include "ThreadPool.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace moyin {

struct TSchedulerLimits {
    int Jobs = 1;               // items rendered at once
    std::int64_t MaxPixels = 0; // pixels of the items rendered at once; 0 no bound
    int Ahead = 2;              // items started and not yet taken, at most
};

class TBatchScheduler {
public:
    // Cost(i) gives item i's pixels; it is called before the item starts, on the taking thread
    // or on a worker that has just finished, when there is a bound to keep and more than one job.
    // Work(i) runs on a worker and keeps its result where the taker finds it.
    TBatchScheduler(TSchedulerLimits Limits, int Count, std::function<std::int64_t(int)> Cost,
                    std::function<void(int)> Work);
    // Starts nothing more and waits for what runs.
    ~TBatchScheduler();
    TBatchScheduler(const TBatchScheduler&) = delete;
    TBatchScheduler& operator=(const TBatchScheduler&) = delete;

    // Waits until item Index is done, starting items as the bounds allow meanwhile. Items are
    // taken in order: Index is the one after the last taken.
    void Take(int Index);
    // Starts nothing more; items already running finish.
    void Cancel();
    // Waits for the items running.
    void Wait();

    // The most pixels and items that were rendered at once so far.
    std::int64_t PeakPixels() const;
    int PeakRunning() const;

private:
    void StartWhatFits(std::unique_lock<std::mutex>& Lock);
    void Finished(int Index);

    const TSchedulerLimits FLimits;
    const int FCount;
    std::function<std::int64_t(int)> FCost;
    std::function<void(int)> FWork;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::int64_t> FCosts; // of the items started
    std::vector<char> FDone;
    int FNext = 0;               // first item not started
    std::int64_t FNextCost = -1; // its cost once read
    int FTaken = 0;              // items taken
    int FRunning = 0;
    std::int64_t FPixels = 0;
    std::int64_t FPeakPixels = 0;
    int FPeakRunning = 0;
    bool FCancelled = false;
    bool FCosting = false;                 // a thread is reading FNext's cost with the lock released
    std::unique_ptr<TThreadPool> FWorkers; // last: destroyed first, joining the workers
};

} // namespace moyin

#pragma once
// The process-wide worker pool: a fixed set of threads that run queued calls in arrival order.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace moyin {

class TThreadPool;
using TThreadMethod = std::function<void()>;
// Called on the worker with the pool and the exception that left a queued call.
using TErrorEvent = std::function<void(TThreadPool& Sender, std::exception_ptr E)>;

// Where a pool's workers run.
enum class TWorkerHome {
    OwnThreads,
    // Threads lent by Qt's global pool for the pool's life (its bound is raised to match, so
    // nothing else queued there waits for them). Qt splits its own image work, smooth scaling
    // and format conversion, across that pool unless the caller is one of its threads: workers
    // that already fill the cores then do it in place instead of queueing it behind each other.
    QtGlobalPool,
};

class TThreadPool {
public:
    // Starts APoolSize workers (at least one); they wait for work at once.
    explicit TThreadPool(int APoolSize, TWorkerHome Home = TWorkerHome::OwnThreads);
    // Lets the workers run every call queued so far, then joins them. Called from inside a
    // queued call it cannot wait for its own worker, so that worker is left to finish alone.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Appends a call; an empty one is ignored. Calls start in the order they were queued.
    void Queue(TThreadMethod AMethod);

    // Without a handler, an exception that leaves a queued call is dropped and the worker goes on.
    void SetOnError(TErrorEvent OnError);

    int Size() const { return FSize; }
    // Workers waiting for a call right now; 0 when all are busy. A snapshot only.
    int WaitingWorkers() const;
    // True on one of this pool's workers.
    bool IsWorkerThread() const;

private:
    // The queue lives apart from the pool object so that a worker left alone by a destroy
    // from inside a queued call still has a valid queue to drain.
    struct TQueue {
        std::mutex FCriticalSection;
        std::condition_variable FSemaphore;
        bool FTerminate = false;
        std::deque<TThreadMethod> FItems;
        TErrorEvent FOnError;
        TThreadPool* FPool = nullptr;       // cleared when the pool is destroyed
        int FWaiting = 0;                   // workers inside TakeNext
        std::vector<std::thread::id> FLent; // lent workers running their loop
        int FLentEnded = 0;
        std::condition_variable FLentEnd;
        bool TakeNext(TThreadMethod& method);
        bool IsLent(std::thread::id Id) const;
    };
    static void WorkerLoop(std::shared_ptr<TQueue> queue);
    static void LentLoop(std::shared_ptr<TQueue> queue);

    std::shared_ptr<TQueue> FQueue;
    std::vector<std::thread> FThreads;
    const TWorkerHome FHome;
    int FSize = 0;
};

// The process-wide pool of four workers. Created on first use unless StartThreadPool made it
// earlier; StopThreadPool (or program exit) drains and ends it.
TThreadPool& ThreadPool();
void StartThreadPool(int APoolSize = 4);
void StopThreadPool();

} // namespace moyin

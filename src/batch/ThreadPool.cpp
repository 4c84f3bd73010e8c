/*
 * Runs queued calls on a fixed number of workers: either threads of its own or tasks lent by Qt's
 * global pool. All of them share one TQueue held by shared_ptr, so the workers and the queue
 * outlive the pool object. Destroying the pool sets FTerminate, but workers still drain the queue
 * before they leave. The process-wide pool is created by ThreadPool() or StartThreadPool and
 * destroyed by StopThreadPool.
 */
#include "ThreadPool.h"

#include <QThreadPool>

#include <algorithm>

namespace moyin {

namespace {

// Raises (or lowers) the global pool's bound by the threads lent out, so what else is queued
// there keeps the threads it had.
void LendQtThreads(int Count) {
    // Serialises reading and setting the bound, so two pools changing it at once do not lose an
    // update.
    static std::mutex m;
    std::lock_guard lock(m);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + Count);
}

} // namespace

TThreadPool::TThreadPool(int APoolSize, TWorkerHome Home) : FQueue(std::make_shared<TQueue>()), FHome(Home) {
    FQueue->FPool = this;
    const int n = APoolSize < 1 ? 1 : APoolSize;
    FSize = n;
    if (FHome == TWorkerHome::QtGlobalPool) {
        // The bound goes up before the tasks start, so the n tasks get threads without taking any
        // from other work queued there.
        LendQtThreads(n);
        for (int i = 0; i < n; ++i)
            QThreadPool::globalInstance()->start([queue = FQueue] { LentLoop(queue); });
        return;
    }
    FThreads.reserve(n);
    for (int i = 0; i < n; ++i)
        FThreads.emplace_back(&TThreadPool::WorkerLoop, FQueue);
}

TThreadPool::~TThreadPool() {
    {
        std::lock_guard lock(FQueue->FCriticalSection);
        FQueue->FTerminate = true;
        // Once this is null, a failing call no longer reaches OnError with a pool that is being
        // destroyed.
        FQueue->FPool = nullptr;
    }
    FQueue->FSemaphore.notify_all();
    const auto self = std::this_thread::get_id();
    if (FHome == TWorkerHome::QtGlobalPool) {
        {
            std::unique_lock lock(FQueue->FCriticalSection);
            // A lent worker that is running this destructor cannot end while doing so. With FSize
            // 4, the wait is therefore for 3 workers.
            const int left = FQueue->IsLent(self) ? 1 : 0;
            FQueue->FLentEnd.wait(lock, [&] { return FQueue->FLentEnded >= FSize - left; });
        }
        LendQtThreads(-FSize);
        return;
    }
    for (auto& t : FThreads) {
        // A thread that destroys its own pool detaches itself, because joining the calling thread
        // would throw.
        if (t.get_id() == self)
            t.detach();
        else if (t.joinable())
            t.join();
    }
}

void TThreadPool::Queue(TThreadMethod AMethod) {
    if (!AMethod)
        return;
    // Once the call is queued a worker may run it at once, and the call may destroy the pool:
    // from then on only the queue, held here, is touched.
    const std::shared_ptr<TQueue> queue = FQueue;
    {
        std::lock_guard lock(queue->FCriticalSection);
        queue->FItems.push_back(std::move(AMethod));
    }
    queue->FSemaphore.notify_one();
}

void TThreadPool::SetOnError(TErrorEvent OnError) {
    std::lock_guard lock(FQueue->FCriticalSection);
    FQueue->FOnError = std::move(OnError);
}

int TThreadPool::WaitingWorkers() const {
    std::lock_guard lock(FQueue->FCriticalSection);
    return FQueue->FWaiting;
}

bool TThreadPool::IsWorkerThread() const {
    const auto self = std::this_thread::get_id();
    if (FHome == TWorkerHome::QtGlobalPool) {
        std::lock_guard lock(FQueue->FCriticalSection);
        // Lent threads belong to Qt, so they are recognised by the ids they register in LentLoop.
        return FQueue->IsLent(self);
    }
    for (const auto& t : FThreads)
        if (t.get_id() == self)
            return true;
    return false;
}

// Queued items win over the stop request, so everything queued before shutdown still runs.
bool TThreadPool::TQueue::TakeNext(TThreadMethod& method) {
    std::unique_lock lock(FCriticalSection);
    // Counts this worker as waiting while it blocks. The predicate also covers spurious wakeups.
    ++FWaiting;
    FSemaphore.wait(lock, [this] { return !FItems.empty() || FTerminate; });
    --FWaiting;
    if (FItems.empty())
        return false;
    method = std::move(FItems.front());
    FItems.pop_front();
    return true;
}

bool TThreadPool::TQueue::IsLent(std::thread::id Id) const {
    return std::find(FLent.begin(), FLent.end(), Id) != FLent.end();
}

void TThreadPool::LentLoop(std::shared_ptr<TQueue> queue) {
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(queue->FCriticalSection);
        queue->FLent.push_back(self);
    }
    WorkerLoop(queue);
    {
        std::lock_guard lock(queue->FCriticalSection);
        queue->FLent.erase(std::find(queue->FLent.begin(), queue->FLent.end(), self));
        // Counted for the destructor, which waits until all lent workers have left.
        ++queue->FLentEnded;
    }
    queue->FLentEnd.notify_all();
}

void TThreadPool::WorkerLoop(std::shared_ptr<TQueue> queue) {
    TThreadMethod method;
    while (queue->TakeNext(method)) {
        try {
            method();
        } catch (...) {
            TErrorEvent onError;
            TThreadPool* pool = nullptr;
            {
                std::lock_guard lock(queue->FCriticalSection);
                // Copied under the lock and called outside it, so the handler may call SetOnError
                // or Queue without deadlock. With no handler or no pool, the exception goes no
                // further.
                onError = queue->FOnError;
                pool = queue->FPool;
            }
            if (onError && pool)
                onError(*pool, std::current_exception());
        }
        method = nullptr; // release what the call captured before waiting again
    }
}

namespace {

std::mutex& PoolMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<TThreadPool>& PoolInstance() {
    static std::unique_ptr<TThreadPool> pool;
    return pool;
}

} // namespace

TThreadPool& ThreadPool() {
    std::lock_guard lock(PoolMutex());
    auto& pool = PoolInstance();
    if (!pool)
        pool = std::make_unique<TThreadPool>(4);
    return *pool;
}

void StartThreadPool(int APoolSize) {
    std::lock_guard lock(PoolMutex());
    auto& pool = PoolInstance();
    // Only the first call has an effect; a later size is ignored while a pool exists.
    if (!pool)
        pool = std::make_unique<TThreadPool>(APoolSize);
}

void StopThreadPool() {
    std::unique_ptr<TThreadPool> pool;
    {
        std::lock_guard lock(PoolMutex());
        pool = std::move(PoolInstance());
    }
    // Destroyed outside PoolMutex, so calls still draining can call ThreadPool() without deadlock;
    // such a call creates a new pool.
    pool.reset();
}

} // namespace moyin

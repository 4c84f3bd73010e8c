// The worker pool and the switches between the window thread and its workers.
#include "BatchTestUtils.h"
#include "batch/Fibers.h"
#include "batch/ThreadPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace moyin;
using moyin::test::WaitFor;
using namespace std::chrono_literals;

namespace {

// Waits on a future with a limit so a broken pool fails the test instead of hanging it.
template <class T> bool Ready(std::future<T>& f) {
    // Futures made from a promise are never deferred, so the only outcomes here are ready or a
    // timeout after thirty seconds, and a timeout returns false for the caller's ASSERT to report.
    return f.wait_for(30s) == std::future_status::ready;
}

} // namespace

// Every case holds for workers of the pool's own and for threads lent by Qt's global pool.
class ThreadPoolOn : public ::testing::TestWithParam<TWorkerHome> {};

// With a single worker nothing may overtake, so the calls must come out as 0, 1, …, 199, and the
// check runs only after the pool is gone, so none can still be pending.
TEST_P(ThreadPoolOn, OneWorkerRunsCallsInArrivalOrder) {
    std::vector<int> order;
    std::mutex m;
    {
        TThreadPool pool(1, GetParam());
        for (int i = 0; i < 200; ++i)
            pool.Queue([&, i] {
                std::lock_guard lock(m);
                order.push_back(i);
            });
    } // destroying the pool drains the queue
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

// Each call waits until started reaches 3, so a pool that ran them one after another would leave
// the first call waiting thirty seconds and reporting false.
TEST_P(ThreadPoolOn, ThreeCallsOnFourWorkersRunAtTheSameTime) {
    TThreadPool pool(4, GetParam());
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    std::vector<std::thread::id> threads;
    std::vector<std::promise<bool>> done(3);
    for (int i = 0; i < 3; ++i)
        pool.Queue([&, i] {
            // This is a unique_lock because wait_for must release the mutex while waiting, which
            // lets the other calls in to raise started.
            std::unique_lock lock(m);
            ++started;
            threads.push_back(std::this_thread::get_id());
            cv.notify_all();
            // Only possible when all three run at once.
            done[i].set_value(cv.wait_for(lock, 30s, [&] { return started == 3; }));
        });
    for (auto& d : done) {
        auto f = d.get_future();
        ASSERT_TRUE(Ready(f));
        EXPECT_TRUE(f.get());
    }
    // Sorting puts equal ids side by side so unique can collapse them: ids {a, b, a} would leave 2
    // and fail, while three distinct ids leave 3.
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), 3);
}

TEST_P(ThreadPoolOn, QueuedCallsStillRunWhenThePoolIsDestroyed) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto pool = std::make_unique<TThreadPool>(2, GetParam());
    // Both workers are held up, so the fifty calls are certainly still queued at shutdown.
    for (int i = 0; i < 2; ++i)
        pool->Queue([gate] { gate.wait(); });
    for (int i = 0; i < 50; ++i)
        pool->Queue([&] { ++ran; });
    // The destructor blocks until the gated calls end, and only this thread can open the gate, so
    // destroying the pool here would deadlock; a separate thread waits instead.
    std::thread destroyer([&] { pool.reset(); });
    std::this_thread::sleep_for(50ms); // lets the destroyer reach the join; the check holds either way
    // Opening the gate lets both workers leave their blocking calls and work through the fifty
    // queued ones before the destructor returns.
    release.set_value();
    destroyer.join();
    EXPECT_EQ(ran.load(), 50);
}

TEST_P(ThreadPoolOn, AnExceptionGoesToOnErrorAndTheWorkerGoesOn) {
    TThreadPool pool(1, GetParam());
    std::promise<std::string> error;
    std::promise<bool> after;
    TThreadPool* sender = nullptr;
    pool.SetOnError([&](TThreadPool& Sender, std::exception_ptr E) {
        sender = &Sender;
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& e) {
            error.set_value(e.what());
        }
    });
    // Both calls go to the one worker in order, so the second one running at all shows the worker
    // outlived the throw.
    pool.Queue([] { throw std::runtime_error("broken call"); });
    pool.Queue([&] { after.set_value(true); });
    auto e = error.get_future();
    auto a = after.get_future();
    ASSERT_TRUE(Ready(e));
    EXPECT_EQ(e.get(), "broken call");
    EXPECT_EQ(sender, &pool);
    ASSERT_TRUE(Ready(a));
}

TEST_P(ThreadPoolOn, WithoutOnErrorAnExceptionIsDroppedAndTheWorkerGoesOn) {
    TThreadPool pool(1, GetParam());
    std::promise<bool> after;
    pool.Queue([] { throw std::runtime_error("dropped"); });
    pool.Queue([&] { after.set_value(true); });
    auto a = after.get_future();
    ASSERT_TRUE(Ready(a));
}

TEST_P(ThreadPoolOn, AnEmptyCallIsIgnored) {
    std::atomic<int> ran{0};
    {
        TThreadPool pool(1, GetParam());
        // An empty call must be skipped without raising; ran counting exactly 1 shows that the
        // next call still ran and the empty one added nothing.
        pool.Queue(nullptr);
        pool.Queue([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 1);
}

// One of the pool's own workers deletes the pool, so the destructor must return on that thread,
// and done is set only after it has; nothing touches the pool after the delete.
TEST_P(ThreadPoolOn, DestroyedFromInsideAQueuedCallDoesNotHang) {
    auto* pool = new TThreadPool(2, GetParam());
    std::promise<bool> done;
    pool->Queue([&] {
        delete pool;
        done.set_value(true);
    });
    auto f = done.get_future();
    ASSERT_TRUE(Ready(f));
}

TEST(ThreadPool, LentWorkersAreQtPoolThreadsAndLeaveTheRestOfItFree) {
    QThreadPool* qt = QThreadPool::globalInstance();
    // This is read before the pool exists, so it can be compared with the bound once the pool has
    // been destroyed.
    const int bound = qt->maxThreadCount();
    {
        TThreadPool pool(2, TWorkerHome::QtGlobalPool);
        EXPECT_FALSE(pool.IsWorkerThread());
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::vector<std::promise<std::pair<bool, bool>>> seen(2);
        for (auto& s : seen)
            pool.Queue([&, gate] {
                // Each call reports whether its thread belongs to Qt's global pool and whether the
                // pool counts it as one of its workers; both must be true.
                s.set_value({qt->contains(QThread::currentThread()), pool.IsWorkerThread()});
                gate.wait();
            });
        for (auto& s : seen) {
            auto f = s.get_future();
            ASSERT_TRUE(Ready(f));
            EXPECT_EQ(f.get(), std::make_pair(true, true));
        }
        // Both lent workers are busy; work queued on Qt's pool meanwhile still gets every thread
        // it had: as many calls as the old bound all run at once.
        std::mutex m;
        std::condition_variable cv;
        int started = 0;
        std::vector<std::promise<bool>> together(bound);
        // Each of the bound tasks waits for all of them to start, so with a bound of 8, all 8 must
        // run together while both lent threads are still held; Qt's pool must keep its full
        // capacity beside the borrowed threads.
        for (int i = 0; i < bound; ++i)
            qt->start([&, i] {
                bool all = false;
                {
                    std::unique_lock lock(m);
                    ++started;
                    cv.notify_all();
                    all = cv.wait_for(lock, 30s, [&] { return started == bound; });
                }
                together[i].set_value(all);
            });
        for (auto& t : together) {
            auto f = t.get_future();
            ASSERT_TRUE(Ready(f));
            EXPECT_TRUE(f.get());
        }
        // The gate is opened before the block ends so the pool's destructor does not wait on the
        // two held calls.
        release.set_value();
    }
    EXPECT_EQ(qt->maxThreadCount(), bound);
}

// Every TEST_P runs once per home; the name generator turns the enum into a test-name suffix,
// which gtest requires to be letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Homes, ThreadPoolOn,
                         ::testing::Values(TWorkerHome::OwnThreads, TWorkerHome::QtGlobalPool),
                         [](const auto& info) {
                             return info.param == TWorkerHome::OwnThreads ? "OwnThreads" : "QtGlobalPool";
                         });

// ---- switching threads ----

namespace {

struct Trace {
    std::thread::id start, worker, back;
    bool workerIsPoolThread = false;
    bool finished = false;
};

TFiber HopThere(Trace& t) {
    t.start = std::this_thread::get_id();
    co_await SwitchToWorkerThread();
    t.worker = std::this_thread::get_id();
    t.workerIsPoolThread = ThreadPool().IsWorkerThread();
    co_await SwitchToMainThread();
    t.back = std::this_thread::get_id();
    t.finished = true;
}

TFiber StayOnMain(bool& finished) {
    co_await SwitchToMainThread(); // already there: no trip through the event loop
    finished = true;
}

// The error is caught on the worker into an exception_ptr and rethrown only after the fiber is
// back on the window thread, so it leaves the fiber there rather than on the worker.
TFiber FailOnWorkerThenReturn(std::thread::id& failedOn) {
    co_await SwitchToWorkerThread();
    std::exception_ptr error;
    try {
        failedOn = std::this_thread::get_id();
        throw std::runtime_error("run failed");
    } catch (...) {
        error = std::current_exception();
    }
    co_await SwitchToMainThread();
    std::rethrow_exception(error);
}

// The unreachable co_return is what makes this a coroutine; without it, the throw would happen in
// an ordinary function call before any fiber existed.
TFiber FailAtOnce() {
    throw std::runtime_error("at once");
    co_return;
}

} // namespace

TEST(Fibers, HopToAWorkerAndBackToTheWindowThread) {
    const auto mainId = std::this_thread::get_id();
    Trace t;
    // Start runs the fiber on this thread until its first switch.
    HopThere(t).Start();
    EXPECT_FALSE(t.finished); // Start returned when the fiber left the window thread
    ASSERT_TRUE(WaitFor([&] { return t.finished; }));
    EXPECT_EQ(t.start, mainId);
    EXPECT_NE(t.worker, mainId);
    EXPECT_TRUE(t.workerIsPoolThread);
    EXPECT_EQ(t.back, mainId);
}

TEST(Fibers, SwitchToMainThreadOnTheWindowThreadGoesStraightOn) {
    bool finished = false;
    StayOnMain(finished).Start();
    EXPECT_TRUE(finished);
}

TEST(Fibers, AnErrorOnTheWorkerIsRaisedOnTheWindowThreadAfterTheFinish) {
    QString caught;
    std::thread::id caughtOn;
    std::atomic<int> poolErrors{0};
    // This counts any report to the pool's handler; the test expects none, so the worker side must
    // not see the error.
    ThreadPool().SetOnError([&](TThreadPool&, std::exception_ptr) { ++poolErrors; });
    // The replacement dispatcher runs every call posted back to the window thread inside this try,
    // where the fiber's rethrow is caught and recorded.
    SetMainThreadDispatcher([&](std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&, call = std::move(call)] {
                try {
                    call();
                } catch (const std::exception& e) {
                    caught = QString::fromUtf8(e.what());
                    caughtOn = std::this_thread::get_id();
                }
            },
            Qt::QueuedConnection);
    });
    std::thread::id failedOn;
    FailOnWorkerThenReturn(failedOn).Start();
    const bool done = WaitFor([&] { return !caught.isEmpty(); });
    // Both global hooks are reset before any ASSERT can leave the test, so they never outlive the
    // locals they capture.
    SetMainThreadDispatcher(nullptr);
    ThreadPool().SetOnError(nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(caught, QStringLiteral("run failed"));
    EXPECT_EQ(caughtOn, std::this_thread::get_id());
    EXPECT_NE(failedOn, std::this_thread::get_id());
    EXPECT_EQ(poolErrors.load(), 0);
}

TEST(Fibers, AnErrorBeforeTheFirstSwitchComesOutOfStart) {
    EXPECT_THROW(FailAtOnce().Start(), std::runtime_error);
}

TEST(Fibers, AFiberNeverStartedIsFreedWithoutRunning) {
    bool finished = false;
    { auto fiber = StayOnMain(finished); }
    EXPECT_FALSE(finished);
}

// The batch scheduler with stand-in work: items come out in order, and the pixels rendered at
// once stay within the bound (a larger item runs alone).
#include "batch/BatchScheduler.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using namespace moyin;

namespace {

// Work that records what runs at the same time. Items finish in a shuffled order: each waits
// until every item started before it that is meant to finish earlier has finished, or the
// limit passes.
struct Recorder {
    std::mutex m;
    std::int64_t pixels = 0, peakPixels = 0;
    int running = 0, peakRunning = 0;
    std::vector<std::pair<int, std::int64_t>> overBound; // items over the bound, with what ran beside them
    std::vector<int> ran;

    void Begin(int i, std::int64_t cost, std::int64_t bound) {
        std::lock_guard lock(m);
        if (bound > 0 && cost > bound)
            overBound.emplace_back(i, pixels);
        pixels += cost;
        ++running;
        peakPixels = std::max(peakPixels, pixels);
        peakRunning = std::max(peakRunning, running);
        ran.push_back(i);
    }
    void End(std::int64_t cost) {
        std::lock_guard lock(m);
        pixels -= cost;
        --running;
    }
};

} // namespace

TEST(BatchScheduler, ItemsAreTakenInOrderWithinTheBounds) {
    struct Case {
        int jobs;
        std::int64_t bound;
        std::vector<std::int64_t> costs;
    } cases[] = {
        {1, 0, {5, 5, 5, 5}},
        {4, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {4, 100, {40, 40, 40, 40, 40, 40}},           // two at a time, though four could run
        {3, 100, {10, 500, 10, 10, 300, 10, 10, 10}}, // the large ones alone
        {2, 100, {0, 0, 0, 0}},                       // no size known: only the job count
        {4, 10, {30, 30, 30}},                        // every item over the bound: one at a time
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        Recorder rec;
        const int n = int(c.costs.size());
        std::vector<int> results(n, -1);
        std::vector<int> delayMs(n);
        for (int& d : delayMs)
            d = int(rng() % 4);
        {
            TBatchScheduler s(
                {c.jobs, c.bound, 2 * c.jobs}, n, [&](int i) { return c.costs[i]; },
                [&](int i) {
                    rec.Begin(i, c.costs[i], c.bound);
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs[i]));
                    results[i] = i * 10;
                    rec.End(c.costs[i]);
                });
            for (int i = 0; i < n; ++i) {
                s.Take(i);
                EXPECT_EQ(results[i], i * 10) << "item " << i << " taken before it was done";
            }
            if (c.bound > 0 && c.jobs > 1) { // otherwise the costs are never read
                EXPECT_EQ(s.PeakPixels(), rec.peakPixels);
            }
        }
        EXPECT_EQ(int(rec.ran.size()), n);
        EXPECT_LE(rec.peakRunning, c.jobs);
        for (const auto& [item, beside] : rec.overBound)
            EXPECT_EQ(beside, 0) << "item " << item << " above the bound ran beside others";
        if (c.bound > 0) {
            const std::int64_t largest = *std::max_element(c.costs.begin(), c.costs.end());
            EXPECT_LE(rec.peakPixels, std::max(c.bound, largest));
        }
    }
}

TEST(BatchScheduler, StartsAsManyAsTheBoundAllows) {
    // Four items of 40 under a bound of 100 on four jobs: exactly two run together. The items
    // wait for each other, so the count is not a matter of timing.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::atomic<int> started{0};
    Recorder rec;
    TBatchScheduler s(
        {4, 100, 8}, 4, [](int) { return 40; },
        [&](int i) {
            rec.Begin(i, 40, 100);
            ++started;
            gate.wait_for(std::chrono::seconds(30));
            rec.End(40);
        });
    std::thread taker([&] {
        for (int i = 0; i < 4; ++i)
            s.Take(i);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(started.load(), 2);
    go.set_value();
    taker.join();
    EXPECT_EQ(rec.peakRunning, 2);
    EXPECT_EQ(s.PeakPixels(), 80);
}

TEST(BatchScheduler, NothingStartsAfterCancel) {
    std::atomic<int> ran{0};
    {
        TBatchScheduler s(
            {2, 0, 2}, 50, [](int) { return 1; }, [&](int) { ++ran; });
        s.Take(0);
        s.Take(1);
        s.Cancel();
        s.Take(2); // returns at once when item 2 never started
    }
    EXPECT_LE(ran.load(), 4); // the two taken and at most the two started ahead
    EXPECT_GE(ran.load(), 2);
}

TEST(BatchScheduler, AFinishedWorkerStartsTheNextItemWhileTheTakerIsAway) {
    // The taker takes item 0 and then does not come back until every item ahead has run: the
    // workers must start those themselves, with and without a cost to read.
    for (const std::int64_t bound : {std::int64_t(0), std::int64_t(100)}) {
        std::atomic<int> done{0};
        std::atomic<int> costsRead{0};
        TBatchScheduler s(
            {2, bound, 6}, 7,
            [&](int) {
                ++costsRead;
                return 10;
            },
            [&](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++done;
            });
        s.Take(0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (done < 7 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Items 1..6 may run ahead of the one taken next; item 0 was taken.
        EXPECT_EQ(done.load(), 7) << "bound " << bound;
        for (int i = 1; i < 7; ++i)
            s.Take(i);
        EXPECT_EQ(costsRead.load(), bound > 0 ? 7 : 0);
        EXPECT_EQ(s.PeakRunning(), 2);
    }
}

TEST(BatchScheduler, WorkersThatFillTheCoresAreLentByQtsPool) {
    // There Qt does its image work in place instead of splitting it across its pool; fewer
    // workers than cores leave that splitting the idle ones.
    const int cores = QThread::idealThreadCount();
    for (const int jobs : {1, cores}) {
        std::vector<char> onQtPool(jobs * 2, 0);
        {
            TBatchScheduler s(
                {jobs, 0, 2 * jobs}, jobs * 2, [](int) { return 1; },
                [&](int i) {
                    onQtPool[i] = QThreadPool::globalInstance()->contains(QThread::currentThread());
                });
            for (int i = 0; i < jobs * 2; ++i)
                s.Take(i);
        }
        const bool lent = jobs >= cores;
        for (const char c : onQtPool)
            EXPECT_EQ(bool(c), lent) << jobs << " jobs on " << cores << " cores";
    }
}

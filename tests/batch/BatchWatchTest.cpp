// The watched folder: pictures already there, one copied in slowly, one half written, one that
// fails. Every wait has a limit.
#include "batch/BatchWatch.h"
#include "BatchTestUtils.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

using namespace moyin;
using namespace moyin::test;

namespace {

// Waits without an event loop: the watch runs on a thread of its own.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    // Polls every 50 ms, so the limit can be overrun by up to one pause.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Both the incoming and the output folders exist before any watch starts.
class BatchWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("incoming");
        out = tmp.filePath("out");
        ASSERT_TRUE(QDir().mkpath(in));
        ASSERT_TRUE(QDir().mkpath(out));
    }
    // Stopping here means a failed ASSERT does not leave the thread running, since a joinable
    // std::thread that is destroyed ends the program.
    void TearDown() override { StopWatch(); }

    // The options are copied into the thread and Jobs is forced to 1; the callback runs on the
    // watcher thread, so runs and issues are changed only under m, and totals may be read only
    // after StopWatch joins.
    void StartWatch(TBatchOptions o) {
        o.ImageFolder = in;
        o.OutPath = out;
        o.Jobs = 1;
        watcher = std::thread([this, o] {
            totals = WatchBatch(o, {}, stop, [this](const TBatchResult& r) {
                std::lock_guard lock(m);
                ++runs;
                for (const TBatchFileIssue& issue : r.Issues)
                    issues << QFileInfo(issue.File).fileName();
            });
        });
    }
    void StopWatch() {
        // The flag is set before the join so that WatchBatch returns and the join can finish.
        stop = true;
        if (watcher.joinable())
            watcher.join();
    }
    int Runs() {
        std::lock_guard lock(m);
        return runs;
    }
    QStringList Issues() {
        std::lock_guard lock(m);
        return issues;
    }

    QTemporaryDir tmp;
    QString in, out;
    std::atomic<bool> stop{false};
    std::thread watcher;
    std::mutex m;
    int runs = 0;
    QStringList issues;
    TWatchTotals totals;
};

} // namespace

TEST_F(BatchWatch, TakesWhatIsThereThenACopyOnlyOnceItIsComplete) {
    WritePicture(in + "/first.png", MakePicture(30, 20));
    StartWatch({});
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/first.png"); }, 20000));

    // Copied in slowly: half, a pause, the rest. The half must not be taken.
    const QByteArray bytes = Encode(MakePicture(40, 30), "png");
    QFile slow(in + "/slow.png");
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    // Half of the bytes are written and flushed so the partial file is on disk; for 1.5 s it must
    // produce neither an output nor an issue.
    ASSERT_EQ(slow.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    ASSERT_TRUE(slow.flush());
    QThread::msleep(1500);
    EXPECT_FALSE(QFileInfo::exists(out + "/slow.png"));
    EXPECT_TRUE(Issues().isEmpty()) << Issues().join(",").toStdString();
    ASSERT_EQ(slow.write(bytes.mid(bytes.size() / 2)), bytes.size() - bytes.size() / 2);
    slow.close();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/slow.png"); }, 20000));
    EXPECT_EQ(QImage(out + "/slow.png").size(), QSize(40, 30));
    EXPECT_TRUE(Issues().isEmpty()) << Issues().join(",").toStdString();

    // Moved in whole.
    WritePicture(tmp.filePath("moved.jpg"), MakePicture(16, 16));
    ASSERT_TRUE(QFile::rename(tmp.filePath("moved.jpg"), in + "/moved.jpg"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/moved.png"); }, 20000));
    StopWatch();
    // Three pictures: first, slow and moved.
    EXPECT_EQ(totals.Written, 3);
    EXPECT_TRUE(totals.Error.isEmpty());
}

TEST_F(BatchWatch, APictureThatFailsIsReportedOnceAndNotRetried) {
    StartWatch({});
    QThread::msleep(300); // the watch is set up before the file arrives
    WriteFile(in + "/broken.png", "not a picture");
    ASSERT_TRUE(WaitUntil([&] { return Issues().contains("broken.png"); }, 20000));
    // Remembers the number of runs at the moment the failure was reported, so any later retry
    // would raise it.
    const int runsThen = Runs();
    // Longer than the settling time and a rescan: nothing more happens to it.
    QThread::msleep(WatchSettleMs + 3500);
    EXPECT_EQ(Issues().count("broken.png"), 1);
    EXPECT_EQ(Runs(), runsThen);
    // Written anew, it is a new picture.
    WritePicture(in + "/broken.png", MakePicture(10, 10));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/broken.png"); }, 20000));
}

TEST_F(BatchWatch, NewSubfoldersAreWatchedWithRecursive) {
    TBatchOptions o;
    o.Recursive = true;
    StartWatch(o);
    QThread::msleep(300);
    // The subfolder is made only after the watch has started, so it must be picked up while the
    // watch runs.
    ASSERT_TRUE(QDir().mkpath(in + "/day1/cam"));
    WritePicture(in + "/day1/cam/x.png", MakePicture(12, 12));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/day1/cam/x.png"); }, 20000));
}

TEST(BatchWatchRule, AnOutputInsideTheInputIsRecognised) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("in/sub")));
    // Inside counts the same folder, an existing subfolder and one not made yet; a sibling sharing
    // the prefix "in" and the input's parent do not count.
    EXPECT_TRUE(OutputInsideInput(tmp.filePath("in"), tmp.filePath("in")));
    EXPECT_TRUE(OutputInsideInput(tmp.filePath("in"), tmp.filePath("in/sub")));
    EXPECT_TRUE(OutputInsideInput(tmp.filePath("in"), tmp.filePath("in/new")));
    EXPECT_FALSE(OutputInsideInput(tmp.filePath("in"), tmp.filePath("inside")));
    EXPECT_FALSE(OutputInsideInput(tmp.filePath("in/sub"), tmp.filePath("in")));
}

TEST_F(BatchWatch, ALaterPictureNeverTakesAnEarlierOnesOutputButARewriteKeepsItsOwn) {
    WritePicture(in + "/x.jpg", MakePicture(20, 10));
    StartWatch({});
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/x.png"); }, 20000));
    WritePicture(in + "/x.png", MakePicture(30, 10));
    // x.png's output would collide with x.jpg's earlier output, so it takes "x (2).png" and leaves
    // the first one alone.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(out + "/x (2).png"); }, 20000));
    EXPECT_EQ(QImage(out + "/x.png").size(), QSize(20, 10));
    EXPECT_EQ(QImage(out + "/x (2).png").size(), QSize(30, 10));
    // x.jpg written anew replaces its own output.
    WritePicture(in + "/x.jpg", MakePicture(40, 10));
    // Rewriting x.jpg replaces its own x.png, and no third numbered name appears.
    ASSERT_TRUE(WaitUntil([&] { return QImage(out + "/x.png").size() == QSize(40, 10); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(out + "/x (3).png"));
}

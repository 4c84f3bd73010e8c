#include "BatchJob.h"

#include "BatchPicture.h"
#include "BatchPlan.h"
#include "BatchReport.h"
#include "BatchScheduler.h"
#include "BatchWriters.h"
#include "FileSearch.h"
#include "core/DrawImage.h"
#include "core/PictureMemory.h"
#include "imageio/PictureIo.h"
#include "imageio/SpareBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace moyin {

const QStringList BatchImageExts = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};

const QStringList BatchMoreExts = [] {
    QStringList exts;
    for (const QString& e : ExtraPictureExtensions())
        exts << QLatin1Char('.') + e;
    return exts;
}();

QStringList BatchExtsFor(bool AllFormats) {
    return AllFormats ? BatchImageExts + BatchMoreExts : BatchImageExts;
}

QStringList FindImageFiles(const QString& Folder, bool AllFormats) {
    QStringList files;
    SearchFiles(Folder, BatchExtsFor(AllFormats), [&files](int, const QString& path) { files << path; });
    return files;
}

QString BatchOutputName(const QString& InputFile, int ExtIndex) {
    return FileBaseName(InputFile, false, false) + OutputExtension(TOutputFormat(ExtIndex));
}

QString ExtractDirName(const QString& Path) {
    QString p = QDir::fromNativeSeparators(Path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    const bool driveRoot = p.size() == 3 && p[1] == QLatin1Char(':');
    if (p == QLatin1String("/") || driveRoot) {
        const QStorageInfo volume(p);
        return volume.isValid() ? volume.name() : QString();
    }
    p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Workers never touch the store, and it is read once per run instead of once per picture and
// label. The labels cannot change meanwhile: the scene is a copy taken when the run started.
DrawScene CachedScene(const DrawScene& scene) {
    DrawScene cached = scene;
    if (!scene.ReadImage)
        return cached;
    auto pictures = std::make_shared<std::map<int, std::optional<QByteArray>>>();
    // The portrait set's pictures as well: a label there may use a picture the main set does not.
    std::vector<ImageLabelData> labels = scene.ImageLabels;
    if (scene.Portrait)
        labels.insert(labels.end(), scene.Portrait->ImageLabels.begin(), scene.Portrait->ImageLabels.end());
    for (const ImageLabelData& label : labels) {
        if (pictures->count(label.ID))
            continue;
        QByteArray bytes;
        if (scene.ReadImage(label.ID, bytes))
            (*pictures)[label.ID] = bytes;
        else
            (*pictures)[label.ID] = std::nullopt;
    }
    cached.ReadImage = [pictures](int id, QByteArray& out) {
        auto it = pictures->find(id);
        if (it == pictures->end() || !it->second)
            return false;
        out = *it->second;
        return true;
    };
    return cached;
}

namespace {

int JobsFor(const TBatchOptions& o) {
    const int jobs = o.Jobs > 0 ? o.Jobs : QThread::idealThreadCount();
    return std::clamp(jobs, 1, 64);
}

// Counts one picture's outcome and keeps its issue, if any.
void Count(TBatchResult& r, const QString& input, const TPictureResult& p) {
    if (p.Clipped) {
        ++r.Clipped;
        r.Issues.push_back({TBatchFileIssue::Clipped, input, p.ClipReason});
        if (p.Outcome != TPictureResult::Ok) { // left out on purpose
            ++r.Failed;
            return;
        }
    }
    switch (p.Outcome) {
    case TPictureResult::Ok:
        if (p.DataEndsEarly) {
            ++r.Damaged;
            ++r.DamagedWritten;
            r.Issues.push_back({TBatchFileIssue::Damaged, input, p.Reason});
        }
        break;
    case TPictureResult::Undecodable:
        ++r.Undecodable;
        r.Issues.push_back({TBatchFileIssue::Undecodable, input, p.Reason});
        break;
    case TPictureResult::TooLarge:
        ++r.TooLarge;
        r.Issues.push_back({TBatchFileIssue::TooLarge, input, p.Reason});
        break;
    case TPictureResult::Damaged:
        ++r.Damaged;
        r.Issues.push_back({TBatchFileIssue::Damaged, input, p.Reason});
        break;
    case TPictureResult::Unreadable:
    case TPictureResult::Failed:
    case TPictureResult::Cancelled:
        ++r.Failed;
        r.Issues.push_back({TBatchFileIssue::Failed, input, p.Reason});
        break;
    }
}

// The report's line for a rendered picture, before it is written; Milliseconds the time it took
// to read, render and encode.
TReportLine ReportLineFor(const QString& input, const TPictureResult& p, std::int64_t Milliseconds) {
    TReportLine l;
    l.Input = input;
    l.Width = std::max(0, p.Size.width());
    l.Height = std::max(0, p.Size.height());
    l.Milliseconds = Milliseconds;
    l.Reason = p.Reason;
    switch (p.Outcome) {
    case TPictureResult::Ok:
        l.Status = p.Clipped ? QStringLiteral("clipped") : QStringLiteral("written");
        if (p.Clipped && l.Reason.isEmpty())
            l.Reason = QCoreApplication::translate("BatchPicture", "有标签超出图像边界");
        break;
    case TPictureResult::Undecodable:
    case TPictureResult::TooLarge:
    case TPictureResult::Damaged:
        l.Status = QStringLiteral("skipped");
        break;
    default:
        l.Status = QStringLiteral("failed");
        break;
    }
    return l;
}

// The outcome of writing a rendered picture, into its report line.
void Written(TReportLine& l, const TWriteResult& w, const QString& output) {
    if (!w.Ok) {
        l.Status = QStringLiteral("failed");
        l.Reason = w.Reason;
        return;
    }
    l.Output = w.Output.isEmpty() ? output : w.Output;
    if (w.Renamed && l.Status == QLatin1String("written")) {
        l.Status = QStringLiteral("renamed");
        if (l.Reason.isEmpty())
            l.Reason = QCoreApplication::translate("BatchOutput", "重名, 另取了文件名");
    }
}

// The coordinating loop: plans, hands the pictures to the scheduler, writes them in input
// order and finishes the output.
TBatchResult Coordinate(const TBatchOptions& Options, const DrawScene& Scene,
                        const std::atomic<bool>& StopDraw, const TBatchProgress& Progress) {
    TBatchResult result;
    const TBatchPlan plan = PlanBatch(Options);
    result.Found = static_cast<int>(plan.Files.size());
    for (const TBatchFileIssue& problem : plan.Problems) {
        ++result.Failed;
        result.Issues.push_back(problem);
    }
    std::shared_ptr<TBatchReport> report = Options.Report;
    const bool ownReport = !report && !Options.ReportFile.isEmpty();
    if (ownReport) {
        report = std::make_shared<TBatchReport>(Options.ReportFile);
        if (!report->IsOpen()) {
            result.Error = report->Error();
            return result;
        }
        if (Options.ShardCount > 0)
            report->SetShard(Options.ShardIndex, Options.ShardCount);
    }
    if (report)
        for (const TBatchFileIssue& problem : plan.Problems)
            report->Picture({problem.File, {}, QStringLiteral("failed"), problem.Reason});
    if (Progress)
        Progress(result.Found, 0);

    const int jobs = JobsFor(Options);
    auto settings = std::make_shared<TPictureSettings>();
    settings->Options = Options;
    settings->Options.ExtIndex = plan.ExtIndex;
    // With one render worker the writing thread has a core of its own: it deflates there, so
    // compressing overlaps the next rendering. With more workers they deflate in parallel.
    settings->DeflateHere = Options.OutZip && jobs > 1;

    std::unique_ptr<TBatchWriter> writer;
    try {
        settings->Scene = CachedScene(Scene);
        writer = Options.OutZip ? NewZipWriter(Options, plan) : NewFolderWriter(Options, plan);
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
        return result;
    }

    std::atomic<bool> cancel{false};
    std::vector<TPictureResult> pictures(plan.Files.size());
    std::vector<std::int64_t> milliseconds(report ? plan.Files.size() : 0);
    TSchedulerLimits limits;
    limits.Jobs = jobs;
    limits.MaxPixels = Options.MaxPixelsInFlight > 0 ? Options.MaxPixelsInFlight : DefaultMaxPixelsInFlight;
    limits.Ahead = 2 * jobs; // rendered pictures waiting for their turn: bounds the encoded bytes
    std::exception_ptr unexpected;
    {
        TBatchScheduler scheduler(
            limits, result.Found, [&](int i) { return PicturePixels(plan.Files[i], settings->Options); },
            [&](int i) {
                QElapsedTimer timer;
                timer.start();
                pictures[i] = RenderPicture(plan.Files[i], *settings, cancel,
                                            plan.Positions.empty() ? i + 1 : plan.Positions[i]);
                if (report)
                    milliseconds[i] = timer.elapsed();
            });
        try {
            for (int i = 0; i < result.Found; ++i) {
                scheduler.Take(i);
                TPictureResult picture = std::move(pictures[i]);
                pictures[i] = TPictureResult{};
                const QString input = QDir::toNativeSeparators(plan.Files[i]);
                Count(result, input, picture);
                for (const QString& w : picture.Warnings)
                    result.Warnings << input + QStringLiteral(": ") + w;
                if (!picture.LosslessFallback.isEmpty())
                    result.LosslessFallbacks << input + QStringLiteral(": ") + picture.LosslessFallback;
                TReportLine line;
                if (report)
                    line = ReportLineFor(input, picture, milliseconds[i]);
                if (picture.Outcome == TPictureResult::Ok) {
                    const TWriteResult w =
                        plan.Outputs.isEmpty()
                            ? writer->Write(FileBaseName(plan.Files[i], false, false), picture)
                            : writer->WriteAs(plan.Outputs[i], plan.OutputRenamed[i] != 0, picture);
                    if (report)
                        Written(line, w, plan.Outputs.isEmpty() ? QString() : plan.Outputs[i]);
                    if (w.Ok) {
                        ++result.Written;
                        if (w.Renamed)
                            ++result.Renamed;
                    } else {
                        ++result.Failed;
                        result.Issues.push_back({TBatchFileIssue::Failed, input, w.Reason});
                        if (w.EndsRun)
                            result.Error = w.Reason; // said once: it would hit every further picture
                    }
                }
                KeepSpareBytes(std::move(picture.Encoded));
                if (report)
                    report->Picture(line);
                ++result.Processed;
                if (Progress)
                    Progress(result.Found, result.Processed);
                if (!result.Error.isEmpty())
                    break;
                if (StopDraw && result.Processed < result.Found) {
                    result.Stopped = true;
                    break;
                }
            }
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        } catch (...) {
            unexpected = std::current_exception();
        }
        // Nothing may outlive the run: what has not started never starts, what runs is waited for.
        cancel = true;
    }

    const bool complete = result.Error.isEmpty() && !unexpected && result.Processed == result.Found;
    const TWriterEnd end = writer->Finish(complete);
    result.Archive = end.Archive;
    result.ArchiveBeside =
        !end.Archive.isEmpty() && !SameFile(end.Archive, Options.OutPath) &&
        QFileInfo(end.Archive).absoluteFilePath() != QFileInfo(Options.OutPath).absoluteFilePath();
    if (!end.Error.isEmpty() && result.Error.isEmpty())
        result.Error = end.Error;
    if (end.Lost) {
        // The entries counted as written are lost with the archive; the old file stays.
        result.Failed += result.Written;
        result.Written = 0;
        result.Renamed = 0;
    }
    if (ownReport)
        report->Summary(result);
    if (unexpected)
        std::rethrow_exception(unexpected);
    return result;
}

} // namespace

namespace {

// glibc hands out buffers of a few megabytes (a JPEG's bytes, its scan, the output) as fresh
// mappings whose threshold moves with what was freed last, and gives them back after each
// picture: every picture then faults its pages in again, and with a worker per core that cost
// a tenth of the block-keeping JPEG path's time. Fixed thresholds keep such buffers in the heap
// for the next picture. While a batch runs, pictures of tens of megabytes come from the heap too
// (no mappings at all), so each worker's next picture reuses the memory of the one before; decoded
// pictures, which the per-thread heaps would give back whole, are kept explicitly. When the last
// batch ends, mappings are allowed again and the unused memory goes back to the system.
class TBatchMemory {
public:
    TBatchMemory() {
        std::lock_guard hold(Lock());
        if (Running()++ > 0)
            return;
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_MMAP_MAX, 0);
#endif
        KeepPictureMemory(true);
        KeepSpareBytesOn(true);
    }
    ~TBatchMemory() {
        std::lock_guard hold(Lock());
        if (--Running() > 0)
            return;
        KeepSpareBytesOn(false);
        KeepPictureMemory(false);
#if defined(__GLIBC__)
        mallopt(M_MMAP_MAX, 65536); // glibc's own default
        malloc_trim(0);
#endif
    }
    TBatchMemory(const TBatchMemory&) = delete;
    TBatchMemory& operator=(const TBatchMemory&) = delete;

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static int& Running() {
        static int running = 0;
        return running;
    }
};

} // namespace

TBatchResult RunBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& StopDraw,
                      const TBatchProgress& Progress) {
    const TBatchMemory memory;
    // The coordinating loop gets a thread of its own, whoever calls: it only waits and writes,
    // and never takes a worker the pictures could use.
    TBatchResult result;
    std::exception_ptr error;
    std::thread coordinator([&] {
        try {
            result = Coordinate(Options, Scene, StopDraw, Progress);
        } catch (...) {
            error = std::current_exception();
        }
    });
    coordinator.join();
    if (error)
        std::rethrow_exception(error);
    return result;
}

QString BatchSummary(const TBatchResult& r) {
    QStringList parts;
    if (r.Written != r.Found || r.Renamed > 0 || r.Stopped || !r.Error.isEmpty() || !r.Issues.empty()) {
        parts << QCoreApplication::translate("BatchSummary", "共找到 %1 个图像文件, 已写入 %2 个.")
                     .arg(r.Found)
                     .arg(r.Written);
        if (r.Renamed > 0)
            parts << QCoreApplication::translate("BatchSummary", "其中 %1 个因重名另取了文件名.")
                         .arg(r.Renamed);
        if (r.Undecodable > 0)
            parts << QCoreApplication::translate("BatchSummary", "%1 个不是可识别的图像, 已跳过.")
                         .arg(r.Undecodable);
        if (r.TooLarge > 0)
            parts << QCoreApplication::translate("BatchSummary", "%1 个图像过大, 无法处理, 已跳过.")
                         .arg(r.TooLarge);
        if (r.Clipped > 0)
            parts << QCoreApplication::translate("BatchSummary", "%1 个图像上有标签超出图片范围.")
                         .arg(r.Clipped);
        if (r.Failed > 0)
            parts << QCoreApplication::translate("BatchSummary", "%1 个读取或写入失败.").arg(r.Failed);
        const int left = r.Found - r.Processed;
        if (left > 0)
            parts << QCoreApplication::translate("BatchSummary", "%1 个未处理.").arg(left);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace moyin

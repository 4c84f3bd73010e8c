#include "BatchJob.h"

#include "BatchPicture.h"
#include "BatchPlan.h"
#include "BatchScheduler.h"
#include "BatchWriters.h"
#include "FileSearch.h"
#include "core/DrawImage.h"
#include "imageio/PictureIo.h"

#include <QDir>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>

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

namespace {

// Reads every image label's picture once, so workers never touch the store and the store is
// read once per run instead of once per picture and label. The labels cannot change meanwhile:
// the scene is a copy taken when the run started.
DrawScene CachedScene(const DrawScene& scene) {
    DrawScene cached = scene;
    if (!scene.ReadImage)
        return cached;
    auto pictures = std::make_shared<std::map<int, std::optional<QByteArray>>>();
    for (const ImageLabelData& label : scene.ImageLabels) {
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

int JobsFor(const TBatchOptions& o) {
    const int jobs = o.Jobs > 0 ? o.Jobs : QThread::idealThreadCount();
    return std::clamp(jobs, 1, 64);
}

// Counts one picture's outcome and keeps its issue, if any.
void Count(TBatchResult& r, const QString& input, const TPictureResult& p) {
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
    TSchedulerLimits limits;
    limits.Jobs = jobs;
    limits.MaxPixels = Options.MaxPixelsInFlight > 0 ? Options.MaxPixelsInFlight : DefaultMaxPixelsInFlight;
    limits.Ahead = 2 * jobs; // rendered pictures waiting for their turn: bounds the encoded bytes
    std::exception_ptr unexpected;
    {
        TBatchScheduler scheduler(
            limits, result.Found, [&](int i) { return PicturePixels(plan.Files[i], settings->Options); },
            [&](int i) { pictures[i] = RenderPicture(plan.Files[i], *settings, cancel); });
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
                if (picture.Outcome == TPictureResult::Ok) {
                    const TWriteResult w = writer->Write(FileBaseName(plan.Files[i], false, false), picture);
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
    if (unexpected)
        std::rethrow_exception(unexpected);
    return result;
}

} // namespace

TBatchResult RunBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& StopDraw,
                      const TBatchProgress& Progress) {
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
        parts << QStringLiteral("共找到 %1 个图像文件, 已写入 %2 个.").arg(r.Found).arg(r.Written);
        if (r.Renamed > 0)
            parts << QStringLiteral("其中 %1 个因重名另取了文件名.").arg(r.Renamed);
        if (r.Undecodable > 0)
            parts << QStringLiteral("%1 个不是可识别的图像, 已跳过.").arg(r.Undecodable);
        if (r.TooLarge > 0)
            parts << QStringLiteral("%1 个图像过大, 无法处理, 已跳过.").arg(r.TooLarge);
        if (r.Failed > 0)
            parts << QStringLiteral("%1 个读取或写入失败.").arg(r.Failed);
        const int left = r.Found - r.Processed;
        if (left > 0)
            parts << QStringLiteral("%1 个未处理.").arg(left);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace moyin

#include "BatchJob.h"

#include "FileSearch.h"
#include "ThreadPool.h"
#include "ZipWriter.h"
#include "core/DrawImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace moyin {

const QStringList BatchImageExts = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};

QStringList FindImageFiles(const QString& Folder) {
    QStringList files;
    SearchFiles(Folder, BatchImageExts, [&files](int, const QString& path) { files << path; });
    return files;
}

QString BatchOutputName(const QString& InputFile, int ExtIndex) {
    return FileBaseName(InputFile, false, false) + QLatin1String(ImageExts[ExtIndex]);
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

// ---- rendering one picture (any thread) ----

struct TRenderContext {
    TBatchOptions Options;
    DrawScene Scene;
    std::atomic<bool> Cancel{false};

    std::mutex Lock;
    std::condition_variable Changed;
    int Active = 0; // tasks handed out and not finished
    // With one render worker the writing thread has a core of its own: it deflates there, so
    // compressing overlaps the next rendering. With more workers they deflate in parallel.
    bool DeflateOnWorker = true;
};

TDeflateEffort EffortFor(int extIndex) {
    // Pictures already compressed gain almost nothing from a full deflate search.
    return extIndex == 2 ? TDeflateEffort::Full : TDeflateEffort::HuffmanOnly;
}

struct TRenderTask {
    QString File;
    std::atomic<int> State{0}; // 0 waiting, 1 rendering, 2 done
    enum Outcome { Ok, Undecodable, Failed, Skipped } Result = Skipped;
    QByteArray Encoded;  // folder output
    TZipEntryData Entry; // archive output
    QString Reason;
    std::exception_ptr Error; // an unexpected failure, ends the run
};

QString NativeName(const QString& file) {
    return QDir::toNativeSeparators(file);
}

// The two hooks of every picture's compositor. The 10 ms pauses of old only yielded the
// processor; workers make them pointless.

// Before the background is painted: gray the picture under the labels.
void ImageBeforeDraw(const TBatchOptions& o, TDrawImage& Sender) {
    // Painting the background through GrayMatrix equals baking it first (gray maps onto itself),
    // without a PNG round trip of the whole picture.
    if (o.Gray && o.GrayBefore)
        Sender.SetGray(true);
}

// After the labels: the finished image turns gray and, below 100, partly transparent.
void ImageAfferDraw(const TBatchOptions& o, TDrawImage&, QPainter& GPGraphics, QImage& Image) {
    if (!o.Gray || o.GrayBefore)
        return;
    QImage finished = ColorMatrixApplied(Image, GrayMatrix);
    if (o.Alpha < 100) {
        ColorMatrix m = IdentityMatrix;
        m[3][3] = static_cast<float>(o.Alpha & 127) / 100.0f;
        ApplyColorMatrix(finished, m);
    }
    GPGraphics.setCompositionMode(QPainter::CompositionMode_Source);
    GPGraphics.drawImage(0, 0, finished);
}

enum class TLoadResult { Ok, Unreadable, Undecodable };

// Fills Buffer with the picture as the run draws it: the file's bytes, or a PNG stretched to the
// custom size when both sides are above 0. Reason says why when the result is not Ok.
TLoadResult LoadImageStream(QByteArray& Buffer, const QString& FileName, const TBatchOptions& o,
                            QString& Reason) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Reason = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return TLoadResult::Unreadable;
    }
    Buffer = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Reason = QStringLiteral("无法读取文件: %1").arg(file.errorString());
        return TLoadResult::Unreadable;
    }
    file.close();
    {
        // Only the header: a picture that does not even announce a size is not rendered.
        QBuffer probe(&Buffer);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        const QSize size = reader.size();
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0) {
            Reason = QStringLiteral("不是可识别的图像文件.");
            return TLoadResult::Undecodable;
        }
    }
    if (o.CustomSize && o.Width > 0 && o.Height > 0) {
        try {
            Buffer = ResizeImageStream(Buffer, o.Height, o.Width, InterpolationModeLowQuality);
        } catch (const ImageError& e) {
            Reason = QString::fromStdString(e.what());
            return TLoadResult::Undecodable;
        }
    }
    return TLoadResult::Ok;
}

void Render(TRenderTask& t, TRenderContext& ctx) {
    const TBatchOptions& o = ctx.Options;
    QByteArray source;
    switch (LoadImageStream(source, t.File, o, t.Reason)) {
    case TLoadResult::Ok:
        break;
    case TLoadResult::Unreadable:
        t.Result = TRenderTask::Failed;
        return;
    case TLoadResult::Undecodable:
        t.Result = TRenderTask::Undecodable;
        return;
    }
    if (ctx.Cancel)
        return;
    std::shared_ptr<IDrawImage> draw;
    try {
        draw = NewDrawImage(source, QString(), ctx.Scene);
    } catch (const ImageError& e) { // too large to work on
        t.Result = TRenderTask::Undecodable;
        t.Reason = QString::fromStdString(e.what());
        return;
    }
    source = QByteArray(); // the compositor holds its own copy
    if (draw->GetImageWidth() == 0 || draw->GetImageHeight() == 0) {
        t.Result = TRenderTask::Undecodable;
        t.Reason = QStringLiteral("不是可识别的图像文件.");
        return;
    }
    if (ctx.Cancel)
        return;
    draw->SetOnDraw([&o](TDrawImage& Sender) { ImageBeforeDraw(o, Sender); },
                    [&o](TDrawImage& Sender, QPainter& GPGraphics, QImage& Image) {
                        ImageAfferDraw(o, Sender, GPGraphics, Image);
                    });
    QBuffer out(&t.Encoded);
    out.open(QIODevice::WriteOnly);
    try {
        draw->Draw(static_cast<std::uint8_t>(o.ExtIndex), out);
    } catch (const ImageError& e) {
        t.Result = TRenderTask::Failed;
        t.Reason = QString::fromStdString(e.what());
        t.Encoded.clear();
        return;
    }
    out.close();
    draw.reset();
    if (o.OutZip && ctx.DeflateOnWorker) {
        t.Entry = DeflateForZip(t.Encoded, EffortFor(o.ExtIndex));
        t.Encoded = QByteArray();
    }
    t.Result = TRenderTask::Ok;
}

// Runs a task unless someone else took it first; true when this call ran it.
bool RunTask(const std::shared_ptr<TRenderTask>& t, const std::shared_ptr<TRenderContext>& ctx) {
    int expected = 0;
    if (!t->State.compare_exchange_strong(expected, 1))
        return false;
    if (!ctx->Cancel) {
        try {
            Render(*t, *ctx);
        } catch (...) {
            t->Error = std::current_exception();
        }
    }
    {
        std::lock_guard lock(ctx->Lock);
        t->State = 2;
        --ctx->Active;
    }
    ctx->Changed.notify_all();
    return true;
}

// ---- naming outputs (writer thread) ----

struct TFileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const TFileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const TFileId& o) const { return dev == o.dev && ino == o.ino; }
};

std::optional<TFileId> FileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}

QString NumberedName(const QString& base, const QString& ext, int n) {
    return n == 1 ? base + ext : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
}

// Output files never replace an input of the run or an earlier output of it. The check goes by
// file identity, so it holds on case-insensitive file systems and through links as well.
class TFolderNames {
public:
    TFolderNames(QString folder, const QStringList& inputs) : FFolder(std::move(folder)) {
        if (!FFolder.endsWith(QLatin1Char('/')) && !FFolder.endsWith(QDir::separator()))
            FFolder += QLatin1Char('/');
        for (const QString& in : inputs)
            if (auto id = FileIdOf(in))
                FTaken.insert(*id);
    }
    // The path for base + ext, and whether it had to be numbered.
    std::pair<QString, bool> Pick(const QString& base, const QString& ext) const {
        for (int n = 1;; ++n) {
            const QString path = FFolder + NumberedName(base, ext, n);
            QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                return {path, n > 1};
            if (!info.isFile())
                continue; // a folder or a dangling link of that name
            const auto id = FileIdOf(path);
            if (id && !FTaken.count(*id))
                return {path, n > 1};
        }
    }
    void Written(const QString& path) {
        if (auto id = FileIdOf(path))
            FTaken.insert(*id);
    }

private:
    QString FFolder;
    std::set<TFileId> FTaken;
};

// Archive entry names never repeat, in any letter case (extracting on Windows or macOS would
// otherwise overwrite one with another).
class TEntryNames {
public:
    explicit TEntryNames(QString prefix) : FPrefix(std::move(prefix)) {}
    std::pair<QString, bool> Pick(const QString& base, const QString& ext) {
        for (int n = 1;; ++n) {
            const QString name = FPrefix + NumberedName(base, ext, n);
            if (!FUsed.contains(name.toCaseFolded())) {
                FUsed.insert(name.toCaseFolded());
                return {name, n > 1};
            }
        }
    }

private:
    QString FPrefix;
    QSet<QString> FUsed;
};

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
    int jobs = o.Jobs > 0 ? o.Jobs : QThread::idealThreadCount();
    const int pool = ThreadPool().Size();
    if (jobs > pool)
        jobs = pool;
    return jobs < 1 ? 1 : jobs;
}

} // namespace

TBatchResult RunBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& StopDraw,
                      const TBatchProgress& Progress) {
    TBatchResult result;
    const QStringList files = FindImageFiles(Options.ImageFolder);
    result.Found = static_cast<int>(files.size());
    if (Progress)
        Progress(result.Found, 0);

    auto ctx = std::make_shared<TRenderContext>();
    ctx->Options = Options;
    if (ctx->Options.ExtIndex < 0 || ctx->Options.ExtIndex > 2)
        ctx->Options.ExtIndex = 0;
    const QString ext = QLatin1String(ImageExts[ctx->Options.ExtIndex]);

    std::unique_ptr<TZipWriter> zip;
    std::optional<TEntryNames> entryNames;
    std::optional<TFolderNames> folderNames;
    try {
        ctx->Scene = CachedScene(Scene);
        if (Options.OutZip) {
            if (const auto target = FileIdOf(Options.OutPath))
                for (const QString& in : files)
                    if (FileIdOf(in) == target)
                        throw ZipError(QStringLiteral("压缩文件不能替换需处理的图像文件 \"%1\".")
                                           .arg(NativeName(in))
                                           .toStdString());
            zip = std::make_unique<TZipWriter>(Options.OutPath);
            QString prefix;
            if (Options.ZipFolder) {
                prefix = ExtractDirName(QFileInfo(Options.ImageFolder).absoluteFilePath());
                if (!prefix.isEmpty())
                    prefix += QLatin1Char('/'); // ZIP's own separator
            }
            entryNames.emplace(prefix);
        } else {
            folderNames.emplace(Options.OutPath, files);
        }
    } catch (const std::exception& e) {
        result.Error = QString::fromStdString(e.what());
        return result;
    }

    // Pictures render on pool workers, at most `jobs` at once, while this thread writes them in
    // input order; so even one worker never waits for a write (a synced file, an archive entry).
    const int jobs = JobsFor(Options);
    ctx->DeflateOnWorker = jobs > 1;
    const int window = 2 * jobs; // pictures handed out ahead of the writer: bounds memory
    TThreadPool& pool = ThreadPool();
    std::vector<std::shared_ptr<TRenderTask>> tasks(files.size());
    int submitted = 0;

    auto topUp = [&] {
        // Called under ctx->Lock.
        while (submitted < result.Found && submitted - result.Processed < window && ctx->Active < jobs) {
            auto t = std::make_shared<TRenderTask>();
            t->File = files[submitted];
            tasks[submitted] = t;
            ++submitted;
            ++ctx->Active;
            pool.Queue([t, ctx] { RunTask(t, ctx); });
        }
    };

    std::exception_ptr unexpected;
    bool zipBroken = false;
    try {
        while (result.Processed < result.Found) {
            std::shared_ptr<TRenderTask> t;
            {
                std::unique_lock lock(ctx->Lock);
                topUp();
                t = tasks[result.Processed];
            }
            // A picture still waiting while every worker is busy is rendered here, so the run never
            // waits on a pool kept busy by others (or on a pool whose only worker is this thread).
            for (bool waited = false;; waited = true) {
                if (waited && t->State == 0 && pool.WaitingWorkers() == 0 && RunTask(t, ctx))
                    break;
                std::unique_lock lock(ctx->Lock);
                if (ctx->Changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
                        if (t->State == 2)
                            return true;
                        topUp();
                        return false;
                    }))
                    break;
            }
            if (t->Error)
                std::rethrow_exception(t->Error);

            const QString input = NativeName(t->File);
            if (t->Result == TRenderTask::Undecodable) {
                ++result.Undecodable;
                result.Issues.push_back({TBatchFileIssue::Undecodable, input, t->Reason});
            } else if (t->Result == TRenderTask::Failed) {
                ++result.Failed;
                result.Issues.push_back({TBatchFileIssue::Failed, input, t->Reason});
            } else if (zip) {
                const auto [name, renamed] = entryNames->Pick(FileBaseName(t->File, false, false), ext);
                try {
                    if (ctx->DeflateOnWorker)
                        zip->Add(name, t->Entry);
                    else
                        zip->Add(name, DeflateForZip(t->Encoded, EffortFor(ctx->Options.ExtIndex)));
                } catch (...) {
                    zipBroken = true;
                    throw;
                }
                ++result.Written;
                if (renamed)
                    ++result.Renamed;
            } else {
                const auto [path, renamed] = folderNames->Pick(FileBaseName(t->File, false, false), ext);
                QSaveFile out(path);
                if (out.open(QIODevice::WriteOnly) && out.write(t->Encoded) == t->Encoded.size() &&
                    out.commit()) {
                    folderNames->Written(path);
                    ++result.Written;
                    if (renamed)
                        ++result.Renamed;
                } else {
                    ++result.Failed;
                    result.Issues.push_back(
                        {TBatchFileIssue::Failed, input,
                         QStringLiteral("无法写入 \"%1\": %2").arg(NativeName(path), out.errorString())});
                }
            }
            tasks[result.Processed].reset(); // the output is written: free it
            ++result.Processed;
            if (Progress)
                Progress(result.Found, result.Processed);
            if (StopDraw && result.Processed < result.Found) {
                result.Stopped = true;
                break;
            }
        }
    } catch (const std::exception& e) {
        result.Error = QString::fromStdString(e.what());
    } catch (...) {
        unexpected = std::current_exception();
    }

    // Nothing may outlive the run: cancel what has not started and wait for what has.
    ctx->Cancel = true;
    for (auto& t : tasks)
        if (t)
            RunTask(t, ctx);
    {
        std::unique_lock lock(ctx->Lock);
        ctx->Changed.wait(lock, [&] { return ctx->Active == 0; });
    }
    tasks.clear();

    if (zip) {
        try {
            if (zipBroken)
                zip->Abandon();
            else
                zip->Commit();
        } catch (const std::exception& e) {
            if (result.Error.isEmpty())
                result.Error = QString::fromStdString(e.what());
            zipBroken = true;
        }
        if (zipBroken) {
            // The entries counted as written are lost with the archive; the old file stays.
            result.Failed += result.Written;
            result.Written = 0;
            result.Renamed = 0;
        }
    }
    if (unexpected)
        std::rethrow_exception(unexpected);
    return result;
}

QString BatchSummary(const TBatchResult& r) {
    QStringList parts;
    if (r.Written != r.Found || r.Renamed > 0 || r.Stopped || !r.Error.isEmpty()) {
        parts << QStringLiteral("共找到 %1 个图像文件, 已写入 %2 个.").arg(r.Found).arg(r.Written);
        if (r.Renamed > 0)
            parts << QStringLiteral("其中 %1 个因重名另取了文件名.").arg(r.Renamed);
        if (r.Undecodable > 0)
            parts << QStringLiteral("%1 个不是可识别的图像, 已跳过.").arg(r.Undecodable);
        if (r.Failed > 0)
            parts << QStringLiteral("%1 个读取或写入失败.").arg(r.Failed);
        const int left = r.Found - r.Processed;
        if (left > 0)
            parts << QStringLiteral("%1 个未处理.").arg(left);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace moyin

// moyin-cli batch: one arrangement applied to every picture of a folder, through the batch engine.
#include "CliSupport.h"
#include "Commands.h"
#include "batch/BatchJob.h"
#include "batch/ThreadPool.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace moyin::cli {
namespace {

std::atomic<bool> gStop{false};

// The first Ctrl-C asks the run to stop after the picture being written, so the archive is still
// completed; a second one ends the program at once.
extern "C" void OnInterrupt(int) {
    gStop = true;
    std::signal(SIGINT, SIG_DFL);
}

int FormatIndexOf(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("png"))
        return 0;
    if (n == QLatin1String("jpg") || n == QLatin1String("jpeg"))
        return 1;
    if (n == QLatin1String("bmp"))
        return 2;
    return -1;
}

int WholeNumber(const QString& text, const QString& option, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        throw UsageError(
            QStringLiteral("--%1 needs a whole number from %2 to %3").arg(option).arg(low).arg(high));
    return v;
}

class ProgressBar {
public:
    explicit ProgressBar(bool show) : FShow(show) {}
    void Update(int total, int done) {
        if (!FShow || total <= 0)
            return;
        constexpr int width = 30;
        const int filled = done * width / total;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(),
                     std::string(width - filled, '-').c_str(), done, total);
        std::fflush(stderr);
        FDrawn = true;
    }
    void Finish() {
        if (FDrawn)
            std::fputc('\n', stderr);
        FDrawn = false;
    }

private:
    bool FShow;
    bool FDrawn = false;
};

int Batch(const QStringList& rawArgs) {
    TBatchOptions o;
    DrawScene scene;
    QString library;
    try {
        QStringList args = rawArgs;
        o.ZipFolder = args.removeAll(QStringLiteral("--zip-folder")) > 0;
        const ParsedArgs parsed = ParseArgs(
            args, {"arrangement", "out-dir", "zip", "size", "gray", "opacity", "format", "library", "jobs"});
        if (parsed.positional.size() != 1)
            throw UsageError("batch needs one INPUT_DIR");
        if (!parsed.options.contains("arrangement"))
            throw UsageError("batch needs --arrangement FILE");
        const bool toDir = parsed.options.contains("out-dir"), toZip = parsed.options.contains("zip");
        if (toDir == toZip)
            throw UsageError("batch needs either --out-dir DIR or --zip FILE.zip");
        if (o.ZipFolder && !toZip)
            throw UsageError("--zip-folder goes with --zip");
        o.ImageFolder = parsed.positional[0];
        o.OutZip = toZip;
        o.OutPath = parsed.Option(toZip ? "zip" : "out-dir");
        if (parsed.options.contains("size")) {
            static const QRegularExpression size(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
            const auto m = size.match(parsed.Option("size"));
            if (!m.hasMatch())
                throw UsageError("--size needs WIDTHxHEIGHT, such as 800x600");
            o.CustomSize = true;
            o.Width = m.captured(1).toInt();
            o.Height = m.captured(2).toInt();
        }
        if (parsed.options.contains("gray")) {
            const QString g = parsed.Option("gray");
            if (g != QLatin1String("before") && g != QLatin1String("after"))
                throw UsageError("--gray needs before or after");
            o.Gray = true;
            o.GrayBefore = g == QLatin1String("before");
        }
        if (parsed.options.contains("opacity")) {
            o.Alpha = WholeNumber(parsed.Option("opacity"), "opacity", 1, 100);
            if (!o.Gray || o.GrayBefore)
                std::fprintf(stderr, "moyin-cli: 注意: --opacity 只在 --gray after 时起作用\n");
        }
        if (parsed.options.contains("format")) {
            o.ExtIndex = FormatIndexOf(parsed.Option("format"));
            if (o.ExtIndex < 0)
                throw UsageError("--format needs png, jpg or bmp");
        }
        if (parsed.options.contains("jobs"))
            o.Jobs = WholeNumber(parsed.Option("jobs"), "jobs", 1, 64);
        library = parsed.Option("library", DefaultLibraryPath());
        scene = LoadArrangementFile(parsed.Option("arrangement"));
    } catch (const UsageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    } catch (const ArrangementError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }

    if (!QFileInfo(o.ImageFolder).isDir()) {
        PrintError(
            QStringLiteral("未确定需处理的图像文件夹. (%1)").arg(QDir::toNativeSeparators(o.ImageFolder)));
        return 2;
    }
    if (o.OutZip) {
        if (QFileInfo(o.OutPath).fileName().isEmpty() || QFileInfo(o.OutPath).isDir()) {
            PrintError(
                QStringLiteral("保存到的压缩文件路径不正确. (%1)").arg(QDir::toNativeSeparators(o.OutPath)));
            return 2;
        }
    } else if (!QDir().mkpath(o.OutPath)) {
        PrintError(QStringLiteral("无法创建保存的文件夹 \"%1\".").arg(QDir::toNativeSeparators(o.OutPath)));
        return 2;
    }

    LibraryGuard guard;
    if (!AttachLibrary(scene, library))
        return 1;

    if (o.Jobs > 4)
        StartThreadPool(o.Jobs);
    ProgressBar bar(::isatty(::fileno(stderr)) == 1);
    gStop = false;
    std::signal(SIGINT, OnInterrupt);
    const TBatchResult r =
        RunBatch(o, scene, gStop, [&bar](int total, int done) { bar.Update(total, done); });
    std::signal(SIGINT, SIG_DFL);
    StopThreadPool(); // the workers end while the application object still exists
    bar.Finish();

    for (const TBatchFileIssue& issue : r.Issues)
        PrintError(QStringLiteral("%1: %2").arg(issue.File, issue.Reason));
    std::printf("%s\n", QStringLiteral("已处理 %1/%2 个图像文件, 写入 %3 个 -> %4")
                            .arg(r.Processed)
                            .arg(r.Found)
                            .arg(r.Written)
                            .arg(QDir::toNativeSeparators(o.OutPath))
                            .toUtf8()
                            .constData());
    const QString summary = BatchSummary(r);
    if (!summary.isEmpty())
        std::printf("%s\n", summary.toUtf8().constData());
    if (r.Stopped)
        std::printf("%s\n", QStringLiteral("已停止.").toUtf8().constData());
    if (!r.Error.isEmpty())
        PrintError(r.Error);
    return r.AllWritten() ? 0 : 1;
}

const RegisterCommand registered(
    "batch",
    "  moyin-cli batch --arrangement A.json INPUT_DIR (--out-dir DIR | --zip FILE.zip [--zip-folder])\n"
    "                  [--size WxH] [--gray before|after] [--opacity 1..100] [--format png|jpg|bmp]\n"
    "                  [--library DATA.db3] [--jobs N]\n"
    "      draws the labels of A.json on every .jpg, .png and .bmp of INPUT_DIR (not its subfolders)\n"
    "      into DIR or one archive; --zip-folder puts the entries under INPUT_DIR's name. --size\n"
    "      stretches when both sides are above 0; --opacity applies with --gray after. Ctrl-C stops\n"
    "      after the picture being written. Exit code 0 only when every picture was written.",
    Batch);

} // namespace
} // namespace moyin::cli

// moyin-cli batch: one arrangement applied to every picture of a folder, through the batch engine.
#include "CliSupport.h"
#include "Commands.h"
#include "PictureOptions.h"
#include "batch/BatchJob.h"
#include "batch/BatchTree.h"
#include "batch/BatchWatch.h"
#include "batch/ThreadPool.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace moyin::cli {
namespace {

// Written by the signal handlers and handed by reference to RunBatch and WatchBatch. Being atomic
// lets a handler's write reach the running batch; it is reset to false before each run.
std::atomic<bool> gStop{false};

// The first Ctrl-C asks the run to stop after the picture being written, so the archive is still
// completed; a second one ends the program at once.
extern "C" void OnInterrupt(int) {
    gStop = true;
    // Restoring the default action makes the handler run once: the next SIGINT terminates the
    // process at once instead of setting the flag again.
    std::signal(SIGINT, SIG_DFL);
}

// A watched folder ends on SIGTERM as on Ctrl-C.
extern "C" void OnTerminate(int) {
    gStop = true;
    // A second SIGTERM likewise ends the process at once, because the default action is back in
    // place.
    std::signal(SIGTERM, SIG_DFL);
}

// Parses an integer in the inclusive range low..high, or throws a UsageError that names the option
// and the range. For example "--jobs 0" with 1..64 fails, and so do "3.5" and an empty text,
// because toInt reports them as not ok.
int WholeNumber(const QString& text, const QString& option, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        throw UsageError(
            QStringLiteral("--%1 needs a whole number from %2 to %3").arg(option).arg(low).arg(high));
    return v;
}

// The same file or folder, compared by absolute path (the archive may not exist yet).
bool SamePath(const QString& a, const QString& b) {
    // absoluteFilePath does not need the file to exist and does not resolve links; cleanPath folds
    // "." and ".." segments. So "dir/../a.zip" and "a.zip" seen from one folder compare equal,
    // while two links to one file do not.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The pictures the run found damaged, in input order.
QStringList DamagedFiles(const TBatchResult& r) {
    // Only Damaged issues are collected. Clipped and other kinds are skipped, so this list can be
    // shorter than the run's damaged count (see the heading below).
    QStringList files;
    for (const TBatchFileIssue& issue : r.Issues)
        if (issue.kind == TBatchFileIssue::Damaged)
            files << issue.File;
    return files;
}

// A 30-column text bar on stderr, redrawn in place after a carriage return; it draws only when
// built with show set to true.
class ProgressBar {
public:
    explicit ProgressBar(bool show) : FShow(show) {}
    void Update(int total, int done) {
        if (!FShow || total <= 0)
            return;
        constexpr int width = 30;
        // Integer division rounds down. For example, 7 of 20 done gives 7*30/20 = 10 '#' and 20
        // '-', and the bar fills completely only when done equals total.
        const int filled = done * width / total;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(),
                     std::string(width - filled, '-').c_str(), done, total);
        std::fflush(stderr);
        // Records that a line without a newline is on stderr, so Finish ends it. If the bar never
        // drew, Finish prints nothing.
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

// The same text serves as the head of this command's help and is passed to RegisterCommand at the
// end of the file.
const char* const Usage =
    "  moyin-cli batch --arrangement A.json INPUT_DIR (--out-dir DIR | --zip FILE.zip [--zip-folder])\n"
    "                  [--size WxH | --fit WxH | --long-side N] [--upscale] [--gray before|after]\n"
    "                  [--opacity 1..100] [--format png|jpg|bmp|webp] [--quality 1..100|source]\n"
    "                  [--strip gps|all] [--no-auto-orient] [--all-formats]\n"
    "                  [--library DATA.db3] [--jobs N] [--allow-damaged]\n"
    "                  [--recursive [--hidden]] [--files-from FILE|- [--null]] [--shard K/N]\n"
    "                  [--report FILE.jsonl] [--watch]\n"
    "      draws the labels of A.json on every .jpg, .png and .bmp of INPUT_DIR (not its subfolders)\n"
    "      into DIR or one archive; --all-formats also takes .jpeg, .jpe, .webp, .tif, .tiff, .heic\n"
    "      and .heif. --zip-folder puts the entries under INPUT_DIR's name. --size stretches when both\n"
    "      sides are above 0; --fit scales to fit within WxH and --long-side makes the longer side N,\n"
    "      both keeping the proportions and never enlarging unless --upscale. --opacity applies with\n"
    "      --gray after. Pictures are turned upright by their EXIF orientation first and keep their\n"
    "      metadata unless --strip. Pictures whose data ends early are left out unless\n"
    "      --allow-damaged. A picture with a label partly outside it is warned about on stderr\n"
    "      (--clip warn, the default) or left out and counted as failed (--clip skip). Ctrl-C stops\n"
    "      after the picture being written. Exit code 0 only when every picture was written.\n"
    "      --lossless-jpeg: a JPEG written as JPEG keeps every 8x8 block the labels do not touch\n"
    "      (--gray after keeps the luma of each); pictures it cannot keep so (resize, --gray before,\n"
    "      --opacity, --strip, tiled labels, not JPEG) are drawn as usual, each named on stderr with\n"
    "      the reason.\n"
    "      --recursive takes subfolders too and mirrors them in the output; --files-from takes the\n"
    "      pictures listed (one a line, or NUL-separated with --null; relative to INPUT_DIR);\n"
    "      --shard K/N takes part K of N of the list, the parts together giving one run's outputs;\n"
    "      --report writes a JSON line per picture; --watch then processes each new picture until\n"
    "      Ctrl-C or SIGTERM (with --out-dir only).";

// Parses and checks every option, checks the input and output paths, attaches the image library,
// then runs once or keeps watching. A usage error returns UsageFailure's code, a bad input or
// output path returns 2, and a run returns 0 only when every picture was written, otherwise 1.
int Batch(const QStringList& args) {
    CommandLine line(QStringLiteral("batch"), QString::fromUtf8(Usage));
    line.AddOption(QStringLiteral("arrangement"), QStringLiteral("A.json"),
                   QStringLiteral("the labels to draw"));
    line.AddOption(QStringLiteral("out-dir"), QStringLiteral("DIR"),
                   QStringLiteral("write the pictures into DIR"));
    line.AddOption(QStringLiteral("zip"), QStringLiteral("FILE.zip"),
                   QStringLiteral("write one ZIP archive"));
    line.AddFlag(QStringLiteral("zip-folder"), QStringLiteral("archive entries go under INPUT_DIR's name"));
    line.AddOption(QStringLiteral("size"), QStringLiteral("WxH"), QStringLiteral("stretch every picture"));
    line.AddOption(QStringLiteral("gray"), QStringLiteral("before|after"),
                   QStringLiteral("gray the picture under the labels, or the whole result"));
    line.AddOption(QStringLiteral("opacity"), QStringLiteral("1..100"),
                   QStringLiteral("opacity of the result, with --gray after"));
    line.AddOption(QStringLiteral("fit"), QStringLiteral("WxH"),
                   QStringLiteral("scale every picture to fit within WxH, keeping its proportions"));
    line.AddOption(QStringLiteral("long-side"), QStringLiteral("N"),
                   QStringLiteral("scale every picture so its longer side is N pixels"));
    line.AddFlag(QStringLiteral("upscale"),
                 QStringLiteral("let --fit and --long-side enlarge smaller pictures"));
    line.AddOption(QStringLiteral("format"), QStringLiteral("png|jpg|bmp|webp"),
                   QStringLiteral("the output format"));
    AddPictureOptions(line);
    line.AddFlag(QStringLiteral("all-formats"),
                 QStringLiteral("also take .jpeg, .jpe, .webp, .tif, .tiff, .heic and .heif pictures"));
    line.AddOption(QStringLiteral("library"), QStringLiteral("DATA.db3"),
                   QStringLiteral("the image library (default: DATA.db3 beside the program, or in "
                                  "~/.local/share/moyin when that folder is not writable)"));
    line.AddOption(QStringLiteral("jobs"), QStringLiteral("N"), QStringLiteral("pictures rendered at once"));
    line.AddFlag(QStringLiteral("allow-damaged"),
                 QStringLiteral("write pictures whose data ends early (their missing part stays gray)"));
    line.AddOption(QStringLiteral("clip"), QStringLiteral("warn|skip"),
                   QStringLiteral("what to do with a picture whose labels fall partly outside it"));
    line.AddFlag(QStringLiteral("recursive"), QStringLiteral("take subfolders too, mirrored in the output"));
    line.AddFlag(QStringLiteral("hidden"), QStringLiteral("take hidden subfolders too"));
    line.AddOption(QStringLiteral("files-from"), QStringLiteral("FILE"),
                   QStringLiteral("take the pictures listed in FILE (- for standard input)"));
    line.AddFlag(QStringLiteral("null"), QStringLiteral("the list is NUL-separated"));
    line.AddOption(QStringLiteral("shard"), QStringLiteral("K/N"), QStringLiteral("take part K of N"));
    line.AddOption(QStringLiteral("report"), QStringLiteral("FILE"),
                   QStringLiteral("write a JSON line per picture (- for standard output)"));
    line.AddFlag(QStringLiteral("watch"), QStringLiteral("then process new pictures until interrupted"));
    line.AddFlag(QStringLiteral("lossless-jpeg"),
                 QStringLiteral("JPEG to JPEG: re-encode only the blocks under the labels, keep the rest"));
    int exitCode = 0;
    // Parse returns false both for an error and after printing --help; in both cases exitCode
    // already holds the code to return (0 after help).
    if (!line.Parse(args, exitCode))
        return exitCode;

    TBatchOptions o;
    DrawScene scene;
    QString library;
    // All option checks happen in this try block, so a UsageError or a bad arrangement file ends
    // the command with the usage code before any folder or archive is created.
    try {
        const QStringList positional = line.Positional();
        if (positional.size() != 1)
            throw UsageError("batch needs one INPUT_DIR");
        if (!line.IsSet("arrangement"))
            throw UsageError("batch needs --arrangement FILE");
        const bool toDir = line.IsSet("out-dir"), toZip = line.IsSet("zip");
        // Exactly one destination: giving both --out-dir and --zip is refused, and so is giving
        // neither.
        if (toDir == toZip)
            throw UsageError("batch needs either --out-dir DIR or --zip FILE.zip");
        o.ZipFolder = line.IsSet("zip-folder");
        if (o.ZipFolder && !toZip)
            throw UsageError("--zip-folder goes with --zip");
        o.AllowDamaged = line.IsSet("allow-damaged");
        o.LosslessJpeg = line.IsSet("lossless-jpeg");
        o.ImageFolder = positional[0];
        o.OutZip = toZip;
        o.OutPath = line.Value(toZip ? "zip" : "out-dir");
        // Static, so the pattern is built once. Each side takes one to six digits, joined by x or
        // X, as in "800x600". "0x600" matches as well: --size accepts it, while --fit rejects
        // sides below 1 just below.
        static const QRegularExpression size(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
        // Each flag counts as 0 or 1, so any two of the three sizing options together are refused.
        if (int(line.IsSet("size")) + int(line.IsSet("fit")) + int(line.IsSet("long-side")) > 1)
            throw UsageError("--size, --fit and --long-side exclude each other");
        if (line.IsSet("size")) {
            const auto m = size.match(line.Value("size"));
            if (!m.hasMatch())
                throw UsageError("--size needs WIDTHxHEIGHT, such as 800x600");
            o.CustomSize = true;
            o.Width = m.captured(1).toInt();
            o.Height = m.captured(2).toInt();
        }
        if (line.IsSet("fit")) {
            const auto m = size.match(line.Value("fit"));
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1)
                throw UsageError("--fit needs WIDTHxHEIGHT above 0, such as 1920x1080");
            o.FitWidth = m.captured(1).toInt();
            o.FitHeight = m.captured(2).toInt();
        }
        if (line.IsSet("long-side"))
            o.LongSide = WholeNumber(line.Value("long-side"), "long-side", 1, 100000);
        o.Upscale = line.IsSet("upscale");
        // --upscale only changes --fit and --long-side, so alone or with --size it is a usage
        // error.
        if (o.Upscale && !line.IsSet("fit") && !line.IsSet("long-side"))
            throw UsageError("--upscale goes with --fit or --long-side");
        const PictureOptions picture = ReadPictureOptions(line);
        o.AutoOrient = picture.AutoOrient;
        // ReadPictureOptions reports "--quality source" as QualityFromSource; the batch engine
        // gets its own BatchQualitySource value instead.
        o.Quality = picture.Quality == QualityFromSource ? BatchQualitySource : picture.Quality;
        o.Strip = picture.Strip;
        o.AllFormats = line.IsSet("all-formats");
        if (line.IsSet("gray")) {
            const QString g = line.Value("gray");
            if (g != QLatin1String("before") && g != QLatin1String("after"))
                throw UsageError("--gray needs before or after");
            o.Gray = true;
            o.GrayBefore = g == QLatin1String("before");
        }
        if (line.IsSet("opacity")) {
            o.Alpha = WholeNumber(line.Value("opacity"), "opacity", 1, 100);
            // The value is still stored: without --gray after the option only draws a warning, it
            // is not refused.
            if (!o.Gray || o.GrayBefore)
                PrintError(QCoreApplication::translate("Cli", "注意: --opacity 只在 --gray after 时起作用"));
        }
        if (line.IsSet("format")) {
            // OutputFormatIndex gives a negative index for a name it does not know.
            o.ExtIndex = OutputFormatIndex(line.Value("format"));
            if (o.ExtIndex < 0)
                throw UsageError("--format needs png, jpg, bmp or webp");
        }
        if (line.IsSet("jobs"))
            o.Jobs = WholeNumber(line.Value("jobs"), "jobs", 1, 64);
        const QString clip = line.Value("clip", QStringLiteral("warn"));
        if (clip != QLatin1String("warn") && clip != QLatin1String("skip"))
            throw UsageError(QStringLiteral("unknown --clip '%1' (warn or skip)").arg(clip));
        o.SkipClipped = clip == QLatin1String("skip");
        // Planned like a shard, so a run and its shards always agree.
        o.Planned = true;
        o.Recursive = line.IsSet("recursive");
        o.Hidden = line.IsSet("hidden");
        if (o.Hidden && !o.Recursive)
            throw UsageError("--hidden goes with --recursive");
        o.FilesFrom = line.Value("files-from");
        o.FilesNull = line.IsSet("null");
        if (o.FilesNull && o.FilesFrom.isEmpty())
            throw UsageError("--null goes with --files-from");
        // ParseShard fills ShardIndex and ShardCount, and runs only when --shard is given, so
        // without it the option defaults stay.
        if (line.IsSet("shard") && !ParseShard(line.Value("shard"), o.ShardIndex, o.ShardCount))
            throw UsageError("--shard needs K/N with 1 <= K <= N, such as 2/4");
        o.ReportFile = line.Value("report");
        if (line.IsSet("watch")) {
            if (toZip)
                throw UsageError("--watch writes into --out-dir only");
            if (line.IsSet("shard") || line.IsSet("files-from"))
                throw UsageError("--watch goes without --shard and --files-from");
            // New outputs inside the input folder would be seen by the watch as new pictures. That
            // matters with --recursive for any folder inside, and otherwise only when the output
            // folder is the input folder itself.
            if (OutputInsideInput(o.ImageFolder, o.OutPath) &&
                (o.Recursive || QDir(o.ImageFolder).canonicalPath() == QDir(o.OutPath).canonicalPath()))
                throw UsageError("--watch needs an --out-dir outside INPUT_DIR");
        }
        // The default library path is used only when --library is not given.
        library = line.Value("library", DefaultLibraryPath());
        scene = LoadArrangementFile(line.Value("arrangement"));
    } catch (const UsageError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    } catch (const ArrangementError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    }

    // Checked after all parsing, so usage errors are reported first. A missing input folder
    // returns 2, apart from the usage code and from a run that failed (1).
    if (!QFileInfo(o.ImageFolder).isDir()) {
        PrintError(QCoreApplication::translate("Cli", "未确定需处理的图像文件夹. (%1)")
                       .arg(QDir::toNativeSeparators(o.ImageFolder)));
        return 2;
    }
    if (o.OutZip) {
        // A path ending in a separator has an empty file name, and an existing folder cannot
        // become the archive; the archive file itself need not exist yet.
        if (QFileInfo(o.OutPath).fileName().isEmpty() || QFileInfo(o.OutPath).isDir()) {
            PrintError(QCoreApplication::translate("Cli", "保存到的压缩文件路径不正确. (%1)")
                           .arg(QDir::toNativeSeparators(o.OutPath)));
            return 2;
        }
    } else if (!QDir().mkpath(o.OutPath)) {
        PrintError(QCoreApplication::translate("Cli", "无法创建保存的文件夹 \"%1\".")
                       .arg(QDir::toNativeSeparators(o.OutPath)));
        return 2;
    }

    // The guard's destructor closes the image library on every return below, including the early
    // ones.
    LibraryGuard guard;
    // Fails only when the arrangement has image labels and the library is missing or cannot be
    // opened; AttachLibrary has already printed why.
    if (!AttachLibrary(scene, library))
        return 1;

    // A pool is started only for more than 4 jobs; StopThreadPool is still called on both paths
    // below.
    if (o.Jobs > 4)
        StartThreadPool(o.Jobs);
    // isatty gives 1 only for a terminal, so stderr redirected to a file or pipe gets no bar and
    // no carriage returns.
    ProgressBar bar(::isatty(::fileno(stderr)) == 1);
    // Reset before the handler goes in, so a flag left set by an earlier call cannot stop this run
    // at its start.
    gStop = false;
    // The handler covers only the run; both paths set SIGINT back to the default afterwards, so a
    // Ctrl-C during the summary ends the program normally.
    std::signal(SIGINT, OnInterrupt);
    if (line.IsSet("watch")) {
        std::signal(SIGTERM, OnTerminate);
        // Each result WatchBatch reports is printed at once: its issues go to stderr and its
        // counts to stdout. stdout is flushed each time, so a reader on a pipe sees every result
        // without waiting for the watch to end.
        const TWatchTotals t = WatchBatch(o, scene, gStop, [](const TBatchResult& r) {
            for (const TBatchFileIssue& issue : r.Issues)
                PrintError(QStringLiteral("%1: %2").arg(issue.File, issue.Reason));
            std::printf("%s\n", QCoreApplication::translate("Cli", "已处理 %1 个图像文件, 写入 %2 个")
                                    .arg(r.Processed)
                                    .arg(r.Written)
                                    .toUtf8()
                                    .constData());
            std::fflush(stdout);
        });
        // The default actions are restored before the pool is stopped, so a signal from here on
        // ends the program instead of setting a flag nobody reads.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        StopThreadPool();
        if (!t.Error.isEmpty())
            PrintError(t.Error);
        std::printf("%s\n",
                    QCoreApplication::translate("Cli", "已停止监视: 共处理 %1 个图像文件, 写入 %2 个.")
                        .arg(t.Found)
                        .arg(t.Written)
                        .toUtf8()
                        .constData());
        // As for one run: 0 only when every picture found was written.
        return t.Error.isEmpty() && t.Failed == 0 && t.Written == t.Found ? 0 : 1;
    }
    // The engine reports total and done pictures through this callback, which only redraws the
    // bar.
    const TBatchResult r =
        RunBatch(o, scene, gStop, [&bar](int total, int done) { bar.Update(total, done); });
    std::signal(SIGINT, SIG_DFL);
    StopThreadPool(); // the workers end while the application object still exists
    // Ends the bar's line, so the issue and summary lines start at the left margin.
    bar.Finish();

    for (const TBatchFileIssue& issue : r.Issues) {
        // Under --clip warn a clipped picture was still written, so its line is marked as a
        // warning. Under --clip skip it counts as failed and prints like any other issue.
        if (issue.kind == TBatchFileIssue::Clipped && !o.SkipClipped)
            PrintError(QCoreApplication::translate("Cli", "警告: %1: %2").arg(issue.File, issue.Reason));
        else
            PrintError(QStringLiteral("%1: %2").arg(issue.File, issue.Reason));
    }
    for (const QString& warning : r.Warnings)
        PrintError(warning);
    for (const QString& fallback : r.LosslessFallbacks)
        PrintError(QCoreApplication::translate("Cli", "未能无损保留, 已按常规方式处理: %1").arg(fallback));
    // A run that did not complete leaves an existing archive alone and writes beside it.
    const QString target = o.OutZip && !r.Archive.isEmpty() ? r.Archive : o.OutPath;
    // Names the place written to. For example, with 5 pictures found, 3 processed and 3 written,
    // it shows 3/5 and 3, followed by the folder or the archive the run produced.
    std::printf("%s\n", QCoreApplication::translate("Cli", "已处理 %1/%2 个图像文件, 写入 %3 个 -> %4")
                            .arg(r.Processed)
                            .arg(r.Found)
                            .arg(r.Written)
                            .arg(QDir::toNativeSeparators(target))
                            .toUtf8()
                            .constData());
    // When the run wrote beside an existing archive rather than over it, both paths are named, so
    // the user finds the new result and knows the old file is untouched.
    if (o.OutZip && !r.Archive.isEmpty() && !SamePath(r.Archive, o.OutPath))
        std::printf("%s\n", QCoreApplication::translate(
                                "Cli", "已有的压缩文件 \"%1\" 保持不变, 本次的结果写入 \"%2\".")
                                .arg(QDir::toNativeSeparators(o.OutPath), QDir::toNativeSeparators(r.Archive))
                                .toUtf8()
                                .constData());
    // BatchSummary may give an empty text, in which case no line is printed.
    const QString summary = BatchSummary(r);
    if (!summary.isEmpty())
        std::printf("%s\n", summary.toUtf8().constData());
    const QStringList damaged = DamagedFiles(r);
    if (!damaged.isEmpty()) {
        // The heading says whether the damaged pictures were still written (--allow-damaged) or
        // left out, and how to include them.
        const QString head =
            o.AllowDamaged
                ? QCoreApplication::translate("Cli", "%1 个图像已损坏 (数据提前结束), 仍已写出:")
                : QCoreApplication::translate(
                      "Cli", "%1 个图像已损坏 (数据提前结束), 未写入 (加 --allow-damaged 仍可写出):");
        // The count is the larger of the names listed and r.Damaged, so the heading never shows
        // fewer than the names printed below it. For example, 2 names with r.Damaged at 3 prints
        // 3.
        std::printf("%s\n", head.arg(std::max<qsizetype>(damaged.size(), r.Damaged)).toUtf8().constData());
        for (const QString& file : damaged)
            std::printf("  %s\n", QDir::toNativeSeparators(file).toUtf8().constData());
    }
    // Set when the run ended early on the stop flag, such as after Ctrl-C; the counts above then
    // cover only part of the input.
    if (r.Stopped)
        std::printf("%s\n", QCoreApplication::translate("Cli", "已停止.").toUtf8().constData());
    if (!r.Error.isEmpty())
        PrintError(r.Error);
    // Any picture not written, whether skipped, failed, damaged or left by a stop, makes the exit
    // code 1.
    return r.AllWritten() ? 0 : 1;
}

// A namespace-scope object, so the command is registered during static initialisation, before main
// runs.
const RegisterCommand registered("batch", Usage, Batch);

} // namespace
} // namespace moyin::cli

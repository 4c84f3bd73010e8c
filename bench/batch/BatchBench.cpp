// Batch throughput and memory against a plain Qt decode and encode of the same files.
//
//   bench_batch [--dir DIR] [--files N] [--width W --height H] [--big N] [--skip-big] [--repeat R]
//               [--large N] [--skip-large] [--huge N] [--huge-size WxH] [--skip-huge] [--only-tiled]
//               [--variants]
//
// Makes N (default 40) JPEG photos of W x H (default 4000 x 3000, 12 megapixels) with noise and
// gradients in DIR (default a folder under the system's temporary folder, kept for the next
// run), and a folder of --big (default 400) hard links to them for the memory test. Peak memory
// is also shown for --large (default 8) photos of 40 megapixels, and for --huge (default 4)
// small solid-colour PNG files that decode to huge pictures (default 20000 x 24000, 480
// megapixels). Every figure comes from a fresh child process, so its peak memory (VmHWM) is its
// own. The "tiled" case draws one tiled, rotated text label at 40 % opacity instead of the five
// labels; --only-tiled measures it and the plain one-thread figure alone. --variants runs every
// output variant (PNG, JPEG, gray after and before, opacity, resize, block-keeping JPEG plain and
// gray, BMP, WebP) on one worker and on every core against a plain Qt decode and encode of the same
// format on as many threads, and on one single-worker process per core, each on its share of the
// files: the speed-up this machine gives when nothing is shared.
#include "batch/BatchJob.h"
#include "batch/ThreadPool.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace moyin;

namespace {

long PeakKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Photographic-ish content: smooth gradients and blobs under per-pixel noise, deterministic.
QImage MakePhoto(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    const double cx = w * (0.3 + (seed % 5) * 0.1), cy = h * (0.4 + (seed % 3) * 0.1);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / w;
            int r = int(255.0 * x / w * (1 - d)) + noise(rng);
            int g = int(255.0 * y / h) + noise(rng) / 2;
            int b = int(128 + 100 * std::sin(x * 0.01 + y * 0.013 + seed)) + noise(rng);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

QByteArray Png(const QImage& img) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "png");
    return bytes;
}

DrawScene BenchScene() {
    DrawScene s;
    s.TextLabels.push_back(
        {"墨印工坊 Moyin", "DejaVu Sans", 48, QColor(255, 255, 255), true, false, false, false, 100, 100});
    s.TextLabels.push_back(
        {"© 2024 sample", "DejaVu Serif", 28, QColor(255, 200, 0), false, true, false, false, 200, 2700});
    s.TextLabels.push_back(
        {"watermark", "DejaVu Sans Mono", 72, QColor(0, 0, 0), false, false, true, false, 2000, 1400});
    QImage logo(256, 256, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        p.setBrush(QColor(0, 120, 255, 160));
        p.drawEllipse(8, 8, 240, 240);
    }
    const QByteArray png = Png(logo);
    s.ImageLabels.push_back({1, 3400, 2400, 400, 400});
    s.ImageLabels.push_back({2, 50, 2600, 300, 150});
    s.ReadImage = [png](int, QByteArray& out) {
        out = png;
        return true;
    };
    return s;
}

// A protective mark: one rotated, semi-transparent text label repeated over the whole picture.
DrawScene TiledScene() {
    DrawScene s;
    TextLabelData t{
        "© 墨印工坊 Moyin", "DejaVu Sans", 48, QColor(255, 255, 255), true, false, false, false, 0, 0};
    t.Opacity = 40;
    t.Rotation = -30;
    t.Tile = TLabelTile{160, 120, TOffsetUnit::Pixels, true};
    s.TextLabels.push_back(t);
    return s;
}

// ---- child: one measurement ----

int Child(const QStringList& a) {
    const QString mode = a[0], in = a[1], out = a[2];
    const int jobs = a[3].toInt();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QStringList files;
    for (const QString& n : QDir(in).entryList(QDir::Files, QDir::Name))
        files << in + "/" + n;
    // Made before the clock starts: drawing and saving the bench's own logo is not the batch's work
    // (saving it loads every image plugin, a fixed cost that hid part of the speed-up).
    const DrawScene scene = mode == "tiled" ? TiledScene() : BenchScene();
    QElapsedTimer t;
    t.start();
    const double cpu0 = CpuSeconds();
    double megapixels = 0;
    int written = 0;
    if (mode.startsWith("plain")) {
        const QByteArray format = mode == "plain" ? QByteArray("jpeg") : mode.mid(6).toLatin1();
        std::atomic<int> next{0};
        std::atomic<long long> pixels{0};
        std::vector<std::thread> threads;
        for (int j = 0; j < jobs; ++j)
            threads.emplace_back([&] {
                for (int i; (i = next++) < files.size();) {
                    QFile f(files[i]);
                    f.open(QIODevice::ReadOnly);
                    QByteArray bytes = f.readAll();
                    QBuffer src(&bytes);
                    QImageReader reader(&src);
                    const QImage img = reader.read();
                    pixels += qint64(img.width()) * img.height();
                    QByteArray encoded;
                    QBuffer dst(&encoded);
                    dst.open(QIODevice::WriteOnly);
                    QImageWriter(&dst, format).write(img);
                    QFile o(out + "/" + QFileInfo(files[i]).fileName());
                    o.open(QIODevice::WriteOnly);
                    o.write(encoded);
                }
            });
        for (auto& th : threads)
            th.join();
        megapixels = pixels / 1e6;
        written = int(files.size());
    } else {
        TBatchOptions o;
        o.ImageFolder = in;
        o.OutZip = mode == "zip";
        o.ZipFolder = true;
        o.OutPath = o.OutZip ? out + "/out.zip" : out;
        o.ExtIndex = mode == "png" ? 0 : mode == "bmp" ? 2 : mode == "webp" ? 3 : 1;
        o.Gray = mode == "gray" || mode == "gray-before" || mode == "opacity" || mode == "lossless-gray";
        o.GrayBefore = mode == "gray-before";
        o.Alpha = mode == "opacity" ? 60 : 100;
        if (mode == "resize")
            o.LongSide = 2000;
        o.LosslessJpeg = mode.startsWith("lossless");
        o.Jobs = jobs;
        std::atomic<bool> stop{false};
        const TBatchResult r = RunBatch(o, scene, stop);
        written = r.Written;
        for (const QString& f : r.LosslessFallbacks)
            std::fprintf(stderr, "fell back: %s\n", qPrintable(f));
        if (!r.Error.isEmpty())
            std::fprintf(stderr, "error: %s\n", qPrintable(r.Error));
        for (const QString& f : files) {
            QImageReader reader(f);
            megapixels += reader.size().width() * double(reader.size().height()) / 1e6;
        }
    }
    const double wall = t.elapsed() / 1000.0, cpu = CpuSeconds() - cpu0;
    qint64 bytes = 0;
    for (const QFileInfo& fi : QDir(out).entryInfoList(QDir::Files))
        bytes += fi.size();
    QDir(out).removeRecursively();
    std::printf("%d %.3f %.3f %.3f %ld %lld\n", written, megapixels, wall, cpu, PeakKiB(), bytes);
    return 0;
}

struct Figure {
    int written = 0;
    double mp = 0, wall = 0, cpu = 0;
    long peakKiB = 0;
    long long bytes = 0;
};

void StartChild(QProcess& p, const QString& mode, const QString& in, const QString& out, int jobs) {
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--child", mode, in, out, QString::number(jobs)});
}

Figure ChildFigure(QProcess& p, const QString& mode) {
    p.waitForFinished(-1);
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    Figure r;
    if (f.size() < 6) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(mode));
        return r;
    }
    r.written = f[0].toInt();
    r.mp = f[1].toDouble();
    r.wall = f[2].toDouble();
    r.cpu = f[3].toDouble();
    r.peakKiB = f[4].toLong();
    r.bytes = f[5].toLongLong();
    return r;
}

Figure Measure(const QString& mode, const QString& in, const QString& out, int jobs) {
    // The previous run's outputs are still being written back (hundreds of MiB for BMP); each run
    // starts on a quiet disk.
    ::sync();
    QProcess p;
    StartChild(p, mode, in, out, jobs);
    return ChildFigure(p, mode);
}

// What this machine gives when nothing is shared: one single-worker process per part of the
// folder, all at once. A virtual machine's cores, memory bandwidth and disk slow each other down;
// a batch's speed-up can only be judged against this ceiling.
Figure MeasureApart(const QString& mode, const QStringList& parts, const QString& out) {
    ::sync();
    std::vector<std::unique_ptr<QProcess>> children;
    for (int k = 0; k < parts.size(); ++k) {
        children.push_back(std::make_unique<QProcess>());
        StartChild(*children.back(), mode, parts[k], out + QStringLiteral("-part%1").arg(k), 1);
    }
    Figure all;
    for (auto& c : children) {
        const Figure f = ChildFigure(*c, mode);
        all.written += f.written;
        all.mp += f.mp;
        all.wall = std::max(all.wall, f.wall);
        all.cpu += f.cpu;
        all.peakKiB = std::max(all.peakKiB, f.peakKiB);
        all.bytes += f.bytes;
    }
    return all;
}

// The folder dealt out in turn into n folders of hard links.
QStringList Parts(const QString& in, int n) {
    const QStringList names = QDir(in).entryList(QDir::Files, QDir::Name);
    QStringList parts;
    for (int k = 0; k < n; ++k) {
        parts << in + QStringLiteral("-part%1of%2").arg(k + 1).arg(n);
        QDir().mkpath(parts.back());
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString target = in + "/" + names[i], link = parts[i % n] + "/" + names[i];
        if (QFileInfo::exists(link))
            continue;
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
            QFile::copy(target, link);
    }
    return parts;
}

void Print(const char* what, int files, const Figure& f) {
    std::printf("%-34s %4d files %7.1f MP/s wall %7.1f MP/s cpu  %6.1f s  peak %5ld MiB  out %6.1f MiB\n",
                what, f.written, f.mp / f.wall, f.mp / f.cpu, f.wall, f.peakKiB / 1024, f.bytes / 1048576.0);
    (void)files;
}

Figure Median(std::vector<Figure> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) { return a.wall < b.wall; });
    Figure m = runs[runs.size() / 2];
    std::vector<double> cpu;
    for (const Figure& f : runs)
        cpu.push_back(f.cpu);
    std::sort(cpu.begin(), cpu.end());
    m.cpu = cpu[cpu.size() / 2];
    return m;
}

// The least disturbed run: on a shared virtual machine, other guests and the disk's writeback add
// seconds to single runs that medians of three do not always hide.
Figure Best(const std::vector<Figure>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Figure& a, const Figure& b) { return a.wall < b.wall; });
}

// Every output variant on one worker, on every core and as one single-worker process per core,
// against a plain Qt decode and encode of the same output format on as many threads.
int Variants(const QString& in, const QString& out, int files, int w, int h, int cores, int repeat) {
    std::printf("%d JPEG photos of %dx%d (%.1f MP), 3 text and 2 image labels, %d cores; medians of %d "
                "rounds\n",
                files, w, h, w * h / 1e6, cores, repeat);
    // jobs 0: one single-worker process per core, each on its share of the files.
    struct Config {
        const char* mode;
        int jobs;
        std::vector<Figure> runs;
    };
    const QStringList parts = Parts(in, cores);
    std::vector<Config> configs;
    for (const char* mode : {"plain-png", "png", "plain", "folder", "gray", "gray-before", "opacity",
                             "resize", "lossless", "lossless-gray", "plain-bmp", "bmp", "plain-webp", "webp"})
        for (int jobs : {1, cores, 0})
            if (jobs > 0 || !QLatin1String(mode).startsWith(QLatin1String("plain")))
                configs.push_back({mode, jobs, {}});
    for (int round = 0; round < repeat; ++round)
        for (Config& c : configs)
            c.runs.push_back(c.jobs > 0 ? Measure(c.mode, in, out, c.jobs)
                                        : MeasureApart(c.mode, parts, out));
    bool best = false;
    auto find = [&](const char* mode, int jobs) {
        for (const Config& c : configs)
            if (QLatin1String(c.mode) == QLatin1String(mode) && c.jobs == jobs)
                return best ? Best(c.runs) : Median(c.runs);
        return Figure{};
    };
    const struct {
        const char* mode;
        const char* plain;
        const char* what;
    } rows[] = {
        {"png", "plain-png", "PNG out"},
        {"folder", "plain", "JPEG out"},
        {"gray", "plain", "gray after, JPEG out"},
        {"gray-before", "plain", "gray before, JPEG out"},
        {"opacity", "plain", "opacity 60, JPEG out"},
        {"resize", "plain", "long side 2000, JPEG"},
        {"lossless", "plain", "lossless JPEG"},
        {"lossless-gray", "plain", "lossless, gray after"},
        {"bmp", "plain-bmp", "BMP out"},
        {"webp", "plain-webp", "WebP out"},
    };
    std::printf("%-22s %7s %8s %8s %7s %8s %8s %9s %9s\n", "", "workers", "wall s", "cpu s", "MP/s",
                "peak MiB", "out MiB", "plain MiB", "plain pk");
    for (const auto& row : rows)
        for (int jobs : {1, cores}) {
            const Figure f = find(row.mode, jobs), p = find(row.plain, jobs);
            std::printf("%-22s %7d %8.2f %8.2f %7.1f %8ld %8.1f %9.1f %9ld\n", row.what, jobs, f.wall, f.cpu,
                        f.mp / f.wall, f.peakKiB / 1024, f.bytes / 1048576.0, p.bytes / 1048576.0,
                        p.peakKiB / 1024);
        }
    for (const bool b : {false, true}) {
        best = b;
        std::printf(
            "\nagainst plain Qt of the same format on the same threads (below 1: faster); speed-up of %d "
            "over 1; ceiling: the speed-up of %d single-worker processes on a share each, and the "
            "speed-up's part of it; %s\n",
            cores, cores, best ? "the fastest round of each" : "medians");
        std::printf("%-22s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "", "wall 1", "cpu 1", "wall all",
                    "cpu all", "speed-up", "cpu 1/all", "plain s-u", "ceiling", "of it");
        for (const auto& row : rows) {
            const Figure f1 = find(row.mode, 1), fn = find(row.mode, cores), p1 = find(row.plain, 1),
                         pn = find(row.plain, cores), apart = find(row.mode, 0);
            std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", row.what,
                        f1.wall / p1.wall, f1.cpu / p1.cpu, fn.wall / pn.wall, fn.cpu / pn.cpu,
                        f1.wall / fn.wall, f1.cpu / fn.cpu, p1.wall / pn.wall, f1.wall / apart.wall,
                        apart.wall / fn.wall);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "--child")
        return Child(args.mid(1));

    QString dir = QDir::tempPath() + "/moyin-bench-batch";
    int files = 40, big = 400, w = 4000, h = 3000;
    bool skipBig = false, skipLarge = false, skipHuge = false, onlyTiled = false, variants = false;
    int repeat = 3, large = 8, huge = 4, hugeW = 20000, hugeH = 24000;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--dir")
            dir = next();
        else if (a == "--files")
            files = next().toInt();
        else if (a == "--big")
            big = next().toInt();
        else if (a == "--width")
            w = next().toInt();
        else if (a == "--height")
            h = next().toInt();
        else if (a == "--repeat")
            repeat = std::max(1, next().toInt());
        else if (a == "--skip-big")
            skipBig = true;
        else if (a == "--large")
            large = next().toInt();
        else if (a == "--skip-large")
            skipLarge = true;
        else if (a == "--huge")
            huge = next().toInt();
        else if (a == "--huge-size") {
            const QStringList wh = next().split(QLatin1Char('x'));
            hugeW = wh.value(0).toInt();
            hugeH = wh.value(1).toInt();
        } else if (a == "--skip-huge")
            skipHuge = true;
        else if (a == "--only-tiled")
            onlyTiled = true;
        else if (a == "--variants")
            variants = true;
        else {
            std::fprintf(stderr, "usage: bench_batch [--dir DIR] [--files N] [--width W --height H] [--big "
                                 "N] [--skip-big] [--repeat R] [--large N] [--skip-large] [--huge N] "
                                 "[--huge-size WxH] [--skip-huge] [--only-tiled] [--variants]\n");
            return 2;
        }
    }
    const QString in = QStringLiteral("%1/in-%2-%3x%4").arg(dir).arg(files).arg(w).arg(h);
    const QString inBig = QStringLiteral("%1/in-%2-links-%3x%4").arg(dir).arg(big).arg(w).arg(h);
    const QString out = dir + "/out";
    QDir().mkpath(in);
    for (int i = 0; i < files; ++i) {
        const QString f = QStringLiteral("%1/photo%2.jpg").arg(in).arg(i, 3, 10, QLatin1Char('0'));
        if (QFileInfo::exists(f))
            continue;
        std::fprintf(stderr, "\rmaking %s", qPrintable(f));
        MakePhoto(w, h, unsigned(i + 1)).save(f, "jpeg", 90);
    }
    std::fprintf(stderr, "\n");
    const int cores = QThread::idealThreadCount();
    if (variants)
        return Variants(in, out, files, w, h, cores, repeat);
    std::printf(
        "%d JPEG photos of %dx%d (%.1f MP), JPEG output, 3 text and 2 image labels, %d cores, pool of %d\n",
        files, w, h, w * h / 1e6, cores, 4);

    // Rounds interleave the configurations, so a burst of load elsewhere on the machine touches
    // them alike; each figure is the median of its rounds.
    struct Config {
        const char* mode;
        int jobs;
        QString label;
        std::vector<Figure> runs;
    };
    std::vector<Config> configs = {
        {"plain", 1, "plain Qt decode+encode, 1 thread", {}},
        {"plain", cores, QStringLiteral("plain Qt decode+encode, %1 threads").arg(cores), {}},
        {"folder", 1, "batch to folder, 1 worker", {}},
        {"folder", cores, QStringLiteral("batch to folder, %1 workers").arg(cores), {}},
        {"folder", 4, "batch to folder, 4 workers", {}},
        {"zip", 1, "batch to ZIP, 1 worker", {}},
        {"zip", cores, QStringLiteral("batch to ZIP, %1 workers").arg(cores), {}},
        {"tiled", 1, "batch tiled label, 1 worker", {}},
    };
    if (onlyTiled)
        configs = {configs.front(), configs.back()};
    for (int round = 0; round < repeat; ++round)
        for (Config& c : configs)
            c.runs.push_back(Measure(c.mode, in, out, c.jobs));
    auto median = [](std::vector<Figure> runs) {
        std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) { return a.wall < b.wall; });
        Figure m = runs[runs.size() / 2];
        std::vector<double> cpu;
        for (const Figure& f : runs)
            cpu.push_back(f.cpu);
        std::sort(cpu.begin(), cpu.end());
        m.cpu = cpu[cpu.size() / 2];
        return m;
    };
    std::vector<Figure> med;
    std::printf("medians of %d rounds\n", repeat);
    for (const Config& c : configs) {
        med.push_back(median(c.runs));
        Print(qPrintable(c.label), files, med.back());
    }
    std::printf("\ntiled, 1 worker / plain 1 thread: wall %.2f  cpu %.2f (goal: <= 1.5)\n",
                med.back().wall / med[0].wall, med.back().cpu / med[0].cpu);
    if (onlyTiled)
        return 0;
    const Figure &plain1 = med[0], &plainN = med[1], &folder1 = med[2], &folderN = med[3], &zip1 = med[5],
                 &zipN = med[6];

    std::printf("\nratios (goal: 1 worker <= 1.25 x plain; all workers >= 1.7 x one worker)\n");
    std::printf("  folder, 1 worker / plain 1 thread: wall %.2f  cpu %.2f\n", folder1.wall / plain1.wall,
                folder1.cpu / plain1.cpu);
    std::printf("  ZIP,    1 worker / plain 1 thread: wall %.2f  cpu %.2f\n", zip1.wall / plain1.wall,
                zip1.cpu / plain1.cpu);
    std::printf("  folder, %d workers / plain %d threads: wall %.2f\n", cores, cores,
                folderN.wall / plainN.wall);
    std::printf("  speed-up, %d workers over 1: folder %.2f  ZIP %.2f  (plain itself: %.2f)\n", cores,
                folder1.wall / folderN.wall, zip1.wall / zipN.wall, plain1.wall / plainN.wall);

    if (!skipBig) {
        QDir().mkpath(inBig);
        for (int i = 0; i < big; ++i) {
            const QString link = QStringLiteral("%1/p%2.jpg").arg(inBig).arg(i, 4, 10, QLatin1Char('0'));
            if (QFileInfo::exists(link))
                continue;
            const QString target =
                QStringLiteral("%1/photo%2.jpg").arg(in).arg(i % files, 3, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
                QFile::copy(target, link);
        }
        const Figure zipBig = Measure("zip", inBig, out, cores);
        const Figure folderBig = Measure("folder", inBig, out, cores);
        std::printf(
            "\npeak memory, %d workers: ZIP %d files %ld MiB, %d files %ld MiB; folder %d files %ld MiB, "
            "%d files %ld MiB\n",
            cores, files, zipN.peakKiB / 1024, big, zipBig.peakKiB / 1024, files, folderN.peakKiB / 1024, big,
            folderBig.peakKiB / 1024);
        Print("batch to ZIP, big folder", big, zipBig);
        Print("batch to folder, big folder", big, folderBig);
    }

    // Peak memory grows with the pixels in flight, not with the number of files.
    auto peaks = [&](const QString& folder, int n, const char* what, std::vector<int> jobList) {
        std::printf("\npeak memory, %d %s:\n", n, what);
        jobList.erase(std::unique(jobList.begin(), jobList.end()), jobList.end());
        for (int jobs : jobList) {
            const Figure z = Measure("zip", folder, out, jobs);
            const Figure f = Measure("folder", folder, out, jobs);
            std::printf(
                "  %d workers: ZIP %5ld MiB (%d written, %.1f s)  folder %5ld MiB (%d written, %.1f s)\n",
                jobs, z.peakKiB / 1024, z.written, z.wall, f.peakKiB / 1024, f.written, f.wall);
        }
    };
    if (!skipBig || !skipLarge)
        peaks(in, files, qPrintable(QStringLiteral("photos of %1 MP").arg(w * h / 1e6, 0, 'f', 1)),
              {1, cores, 4});
    if (!skipLarge && large > 0) {
        const int lw = 7300, lh = 5475;
        const QString inLarge = QStringLiteral("%1/in-%2-%3x%4").arg(dir).arg(large).arg(lw).arg(lh);
        QDir().mkpath(inLarge);
        for (int i = 0; i < large; ++i) {
            const QString f = QStringLiteral("%1/photo%2.jpg").arg(inLarge).arg(i, 3, 10, QLatin1Char('0'));
            if (QFileInfo::exists(f))
                continue;
            std::fprintf(stderr, "\rmaking %s", qPrintable(f));
            MakePhoto(lw, lh, unsigned(i + 1)).save(f, "jpeg", 90);
        }
        std::fprintf(stderr, "\n");
        peaks(inLarge, large, "photos of 40.0 MP", {1, cores, 4});
    }
    if (!skipHuge && huge > 0 && hugeW > 0 && hugeH > 0) {
        const QString inHuge =
            QStringLiteral("%1/in-%2-solid-%3x%4").arg(dir).arg(huge).arg(hugeW).arg(hugeH);
        QDir().mkpath(inHuge);
        for (int i = 0; i < huge; ++i) {
            const QString f = QStringLiteral("%1/solid%2.png").arg(inHuge).arg(i);
            if (QFileInfo::exists(f))
                continue;
            std::fprintf(stderr, "\rmaking %s", qPrintable(f));
            QImage img(hugeW, hugeH, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 70 % 360, 200, 200));
            img.save(f, "png");
        }
        std::fprintf(stderr, "\n");
        qint64 bytes = 0;
        for (const QFileInfo& fi : QDir(inHuge).entryInfoList(QDir::Files))
            bytes += fi.size();
        peaks(inHuge, huge,
              qPrintable(QStringLiteral("PNG files of %1 KiB in all that decode to %2 MP each")
                             .arg(bytes / 1024)
                             .arg(double(hugeW) * hugeH / 1e6, 0, 'f', 0)),
              {1, cores}); // more at once would only show the same unbounded growth at a greater risk
    }
    return 0;
}

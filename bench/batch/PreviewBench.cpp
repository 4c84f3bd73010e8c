// The look before a batch run: how soon the grid shows its first 50 thumbnails and all of them.
//
//   bench_preview [--dir DIR] [--files N] [--distinct D] [--width W --height H]
//
// Makes D (default 20) JPEG photos of W x H (default 4000 x 3000, 12 megapixels) in DIR (default
// a folder under the system's temporary folder, kept for the next run) and a folder of N (default
// 200) hard links to them, then fills the preview grid with that folder on the worker pool, with
// three text labels (one anchored, one relative, one with variables) and a tiled one, and prints
// the times. The files are read once beforehand, so they come from the page cache as on a second
// look; the first look also waits for the disk.
#include "batch/BatchPreview.h"
#include "batch/ThreadPool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <cstdio>
#include <random>
#include <unistd.h>

using namespace moyin;

namespace {

QImage MakePhoto(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(std::clamp(255 * x / w + noise(rng), 0, 255),
                           std::clamp(255 * y / h + noise(rng), 0, 255),
                           std::clamp(int(seed * 37 % 256) + noise(rng), 0, 255));
    }
    return img;
}

DrawScene Scene() {
    DrawScene s;
    TextLabelData corner{"墨印工坊 Moyin", "DejaVu Sans", 48, Qt::white, true, false, false, false, 40, 40};
    corner.Anchor = TAnchor::BottomRight;
    s.TextLabels.push_back(corner);
    TextLabelData relative{"© sample", "DejaVu Serif", 28, QColor(255, 200, 0), false, true, false, false, 2,
                           2};
    relative.Unit = TOffsetUnit::Percent;
    relative.LeftPercent = relative.TopPercent = 2;
    relative.SizePercent = 4;
    s.TextLabels.push_back(relative);
    s.TextLabels.push_back(
        {"{name} #{index} {date}", "DejaVu Sans", 24, Qt::black, false, false, false, false, 20, 20});
    TextLabelData tiled{"墨印", "DejaVu Sans", 64, Qt::white, false, false, false, false, 0, 0};
    tiled.Opacity = 40;
    tiled.Rotation = -30;
    tiled.Tile = TLabelTile{200, 150, TOffsetUnit::Pixels, true};
    s.TextLabels.push_back(tiled);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dir = QDir::tempPath() + "/moyin-bench-preview";
    int files = 200, distinct = 20, w = 4000, h = 3000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (args[i] == "--dir")
            dir = next();
        else if (args[i] == "--files")
            files = next().toInt();
        else if (args[i] == "--distinct")
            distinct = std::max(1, next().toInt());
        else if (args[i] == "--width")
            w = next().toInt();
        else if (args[i] == "--height")
            h = next().toInt();
        else {
            std::fprintf(
                stderr,
                "usage: bench_preview [--dir DIR] [--files N] [--distinct D] [--width W --height H]\n");
            return 2;
        }
    }
    const QString photos = QStringLiteral("%1/photos-%2-%3x%4").arg(dir).arg(distinct).arg(w).arg(h);
    const QString in = QStringLiteral("%1/in-%2-links-%3x%4").arg(dir).arg(files).arg(w).arg(h);
    QDir().mkpath(photos);
    QDir().mkpath(in);
    for (int i = 0; i < distinct; ++i) {
        const QString f = QStringLiteral("%1/photo%2.jpg").arg(photos).arg(i, 3, 10, QLatin1Char('0'));
        if (QFileInfo::exists(f))
            continue;
        std::fprintf(stderr, "\rmaking %s", qPrintable(f));
        MakePhoto(w, h, unsigned(i + 1)).save(f, "jpeg", 90);
    }
    std::fprintf(stderr, "\n");
    for (int i = 0; i < files; ++i) {
        const QString link = QStringLiteral("%1/p%2.jpg").arg(in).arg(i, 4, 10, QLatin1Char('0'));
        if (QFileInfo::exists(link))
            continue;
        const QString target =
            QStringLiteral("%1/photo%2.jpg").arg(photos).arg(i % distinct, 3, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
            QFile::copy(target, link);
    }
    for (int i = 0; i < distinct; ++i) { // into the page cache
        QFile f(QStringLiteral("%1/photo%2.jpg").arg(photos).arg(i, 3, 10, QLatin1Char('0')));
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }

    TBatchOptions options;
    options.ImageFolder = in;
    TBatchPreview grid;
    grid.resize(900, 700);
    grid.show();
    QElapsedTimer t;
    qint64 first50 = -1, longestStep = 0;
    t.start();
    grid.Start(options, Scene());
    const qint64 listed = t.elapsed();
    QElapsedTimer step;
    while (!grid.Finished()) {
        step.start();
        app.processEvents(QEventLoop::AllEvents, 10);
        longestStep = std::max(longestStep, step.elapsed()); // how long the window thread was busy at once
        if (first50 < 0 && grid.Ready() >= std::min(50, grid.count()))
            first50 = t.elapsed();
        if (t.elapsed() > 600000)
            break;
        if (!grid.Finished())
            QThread::msleep(1);
    }
    const qint64 all = t.elapsed();
    std::printf("%d JPEG photos of %dx%d (%.1f MP), pool of %d workers, %d cores\n", grid.count(), w, h,
                w * h / 1e6, ThreadPool().Size(), QThread::idealThreadCount());
    std::printf("  listed and grid filled with placeholders: %lld ms\n", listed);
    std::printf("  first 50 thumbnails: %lld ms\n", first50);
    std::printf("  all %d thumbnails:  %lld ms (%d clipped)\n", grid.Ready(), all, grid.ClippedCount());
    std::printf("  longest the window thread was busy at once: %lld ms\n", longestStep);
    StopThreadPool();
    return 0;
}

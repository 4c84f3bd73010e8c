// A tree of many small pictures: how long listing and planning take before the first picture
// renders, and whether memory stays flat as the tree grows (the report is streamed).
//
//   bench_batch_tree [--dir DIR] [--files N] [--per-folder M]
//
// Makes N (default 10000) 16 x 12 PNG files, M (default 100) to a folder, in DIR (default a folder
// under the system's temporary folder, kept for the next run). Each figure comes from a fresh
// child process, so its peak memory (VmHWM) is its own.
#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <atomic>
#include <cstdio>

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

void MakeTree(const QString& dir, int files, int perFolder) {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    QImageWriter(&b, "png").write(img);
    for (int i = 0; i < files; ++i) {
        const QString folder =
            QStringLiteral("%1/f%2/g%3").arg(dir).arg(i / perFolder / 10).arg(i / perFolder);
        const QString path = QStringLiteral("%1/p%2.png").arg(folder).arg(i);
        if (QFile::exists(path))
            continue;
        QDir().mkpath(folder);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(png);
    }
}

// One figure in this process: plan only, or the whole run with a report.
int Child(const QString& mode, const QString& in, const QString& out, int shard) {
    TBatchOptions o;
    o.ImageFolder = in;
    o.OutPath = out;
    o.Recursive = true;
    if (shard > 0) {
        o.ShardIndex = 1;
        o.ShardCount = shard;
    }
    QElapsedTimer t;
    t.start();
    if (mode == "plan") {
        const TBatchPlan plan = PlanBatch(o);
        std::printf("%lld %lld %ld\n", static_cast<long long>(plan.Files.size()), t.elapsed(), PeakKiB());
        return 0;
    }
    o.ReportFile = out + ".jsonl";
    o.Jobs = 2;
    std::atomic<bool> stop{false};
    qint64 firstMs = -1;
    const TBatchResult r = RunBatch(o, {}, stop, [&](int, int done) {
        if (done == 0)
            firstMs = t.elapsed();
    });
    std::printf("%d %lld %ld %lld\n", r.Written, firstMs, PeakKiB(), t.elapsed());
    return 0;
}

QString RunChild(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.value(0) == "--child")
        return Child(a.value(1), a.value(2), a.value(3), a.value(4).toInt());
    QString dir = QDir::tempPath() + "/moyin-bench-tree";
    int files = 10000, perFolder = 100;
    for (int i = 0; i + 1 < a.size(); i += 2) {
        if (a[i] == "--dir")
            dir = a[i + 1];
        else if (a[i] == "--files")
            files = a[i + 1].toInt();
        else if (a[i] == "--per-folder")
            perFolder = a[i + 1].toInt();
    }
    for (const int n : {files / 10, files}) {
        const QString in = QStringLiteral("%1/in%2").arg(dir).arg(n);
        MakeTree(in, n, perFolder);
        const QString out = QStringLiteral("%1/out%2").arg(dir).arg(n);
        QDir(out).removeRecursively();
        const QStringList plan = RunChild({"plan", in, out, "0"}).split(' ');
        const QStringList shard = RunChild({"plan", in, out, "4"}).split(' ');
        const QStringList run = RunChild({"run", in, out, "0"}).split(' ');
        std::printf("%6d pictures: listing and planning %s ms (shard 1/4: %s ms, %s files), peak %s KiB\n", n,
                    qPrintable(plan.value(1)), qPrintable(shard.value(1)), qPrintable(shard.value(0)),
                    qPrintable(plan.value(2)));
        std::printf("%6s           whole run with report: first picture after %s ms, %s written in %s ms, "
                    "peak %s KiB\n",
                    "", qPrintable(run.value(1)), qPrintable(run.value(0)), qPrintable(run.value(3)),
                    qPrintable(run.value(2)));
    }
    return 0;
}

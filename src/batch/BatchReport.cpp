/*
 * Writes the run report as JSON Lines. The constructor opens standard output or truncates a file.
 * Picture and Summary each build one compact JSON object. WriteLine appends each object with a
 * newline under a mutex and flushes it at once, so lines from concurrent callers stay whole. If
 * opening fails, Error holds a translated message and every later line is dropped.
 */
#include "BatchReport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace moyin {

TBatchReport::TBatchReport(const QString& Path) {
    bool ok = false;
    // A path of exactly "-" writes to the process's standard output, unbuffered, so each line
    // reaches the stream as soon as it is written.
    if (Path == QLatin1String("-"))
        ok = FFile.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    else {
        FFile.setFileName(Path);
        ok = FFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!ok)
        FError = QCoreApplication::translate("BatchOutput", "无法写入报告文件 \"%1\": %2.")
                     .arg(Path, FFile.errorString());
}

void TBatchReport::WriteLine(const QByteArray& Json) {
    std::lock_guard<std::mutex> lock(FLock);
    // A report that failed to open drops lines quietly instead of stopping the run.
    if (!FFile.isOpen())
        return;
    FFile.write(Json);
    FFile.write("\n", 1);
    FFile.flush();
}

void TBatchReport::Picture(const TReportLine& l) {
    QJsonObject o;
    o.insert(QStringLiteral("input"), l.Input);
    o.insert(QStringLiteral("output"), l.Output);
    o.insert(QStringLiteral("status"), l.Status);
    o.insert(QStringLiteral("reason"), l.Reason);
    o.insert(QStringLiteral("width"), l.Width);
    o.insert(QStringLiteral("height"), l.Height);
    o.insert(QStringLiteral("milliseconds"), static_cast<qint64>(l.Milliseconds));
    WriteLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TBatchReport::Summary(int Found, int Written, int Renamed, int Skipped, int Failed, bool Stopped,
                           const QString& Error) {
    QJsonObject o;
    o.insert(QStringLiteral("summary"), true);
    o.insert(QStringLiteral("found"), Found);
    o.insert(QStringLiteral("written"), Written);
    o.insert(QStringLiteral("renamed"), Renamed);
    o.insert(QStringLiteral("skipped"), Skipped);
    o.insert(QStringLiteral("failed"), Failed);
    o.insert(QStringLiteral("stopped"), Stopped);
    o.insert(QStringLiteral("error"), Error);
    // The shard is added only after SetShard was given an N above 0, written as "K/N", for example
    // "2/4".
    if (FShardN > 0)
        o.insert(QStringLiteral("shard"), QStringLiteral("%1/%2").arg(FShardK).arg(FShardN));
    WriteLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TBatchReport::Summary(const TBatchResult& r) {
    // Skipped combines undecodable, too-large and damaged pictures, minus the damaged ones that
    // were still written: Damaged 3 with DamagedWritten 1 counts 2.
    Summary(r.Found, r.Written, r.Renamed, r.Undecodable + r.TooLarge + (r.Damaged - r.DamagedWritten),
            r.Failed, r.Stopped, r.Error);
}

} // namespace moyin

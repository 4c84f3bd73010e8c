#pragma once
// Waiting on the disk audio driver's output file, always with a deadline.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cmath>
#include <cstring>
#include <functional>

namespace moyin::test {

constexpr int kWaitMs = 15000;

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline qint64 FileSize(const QString& path) {
    return QFile(path).size();
}

// Largest absolute sample of the float output from byte `from` on.
inline float Peak(const QByteArray& raw, qsizetype from = 0) {
    float peak = 0;
    for (qsizetype at = from - from % 4; at + 4 <= raw.size(); at += 4) {
        float v;
        std::memcpy(&v, raw.constData() + at, 4);
        if (std::isfinite(v))
            peak = std::fmax(peak, std::fabs(v));
    }
    return peak;
}

} // namespace moyin::test

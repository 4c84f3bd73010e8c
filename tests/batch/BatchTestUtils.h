#pragma once
// Fixtures for the batch tests: small pictures made on the spot, an independent ZIP reader, and
// waiting with a time limit.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace moyin::test {

// A picture with a horizontal colour gradient, so scaling and graying are visible.
inline QImage MakePicture(int w, int h, QColor from = Qt::red, QColor to = Qt::green) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(img.rect(), g);
    return img;
}

inline QByteArray Encode(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(img)) << format;
    return bytes;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes a picture in the format its extension names (".JPG" and ".jpg" alike).
inline void WritePicture(const QString& path, const QImage& img) {
    const QString ext = path.section(QLatin1Char('.'), -1).toLower();
    const char* format = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? "jpeg"
                         : ext == QLatin1String("bmp")                               ? "bmp"
                                                                                     : "png";
    WriteFile(path, Encode(img, format));
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct ZipListing {
    bool valid = false;
    bool crcOk = false;
    QString error;
    QJsonArray entries;
    QStringList Names() const {
        QStringList names;
        for (const auto& e : entries)
            names << e.toObject().value("name").toString();
        return names;
    }
};

// Reads the archive with Python's zipfile, an implementation independent of ours.
inline ZipListing ReadZipWithPython(const QString& zipPath) {
    ZipListing listing;
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(MOYIN_ZIP_LISTING_SCRIPT), zipPath});
    if (!python.waitForFinished(60000)) {
        listing.error = QStringLiteral("python3 did not finish");
        return listing;
    }
    const QByteArray out = python.readAllStandardOutput();
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    if (o.isEmpty()) {
        listing.error = QString::fromUtf8(out + python.readAllStandardError());
        return listing;
    }
    listing.valid = o.value("valid").toBool();
    listing.crcOk = o.value("crc_ok").toBool();
    listing.error = o.value("error").toString();
    listing.entries = o.value("entries").toArray();
    return listing;
}

// Runs the event loop until done() or the limit; returns done().
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace moyin::test

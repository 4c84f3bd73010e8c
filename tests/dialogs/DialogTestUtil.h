#pragma once
// Helpers for the dialog tests: pictures and files made on the spot, plus the shared way of
// answering modal boxes and driving modal dialogs.
#include "../app/TestSettings.h"
#include "../common/ModalScript.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace moyin::test {

inline QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A picture with fine detail: one-pixel stripes on the left half, a gradient on the right.
inline QImage DetailedPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < width / 2)
                img.setPixel(x, y, ((x + y) % 2) ? qRgb(250, 250, 250) : qRgb(10, 10, 10));
            else
                img.setPixel(x, y, qRgb(255 * x / width, 80, 255 * y / height));
        }
    return img;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves a picture of the widget when MOYIN_SHOTS_DIR names a folder.
inline void Shot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("MOYIN_SHOTS_DIR");
    if (!dir.isEmpty())
        widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace moyin::test

// A test main whose settings live in a temporary folder (the main window remembers its folders).
#define MOYIN_DIALOG_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        moyin::test::UseTemporarySettings();                                                                 \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

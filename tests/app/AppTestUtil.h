#pragma once
// Helpers for the main window tests: scripted answers for modal boxes through the seam, running a
// modal dialog while a callback acts in it, pictures made on the spot, and pointer events.
#include "../common/ModalScript.h"
#include "TestSettings.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "core/PaintImage.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

namespace moyin::test {

inline QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

// A picture with colour everywhere, so grayscale and flattening show in every pixel.
inline QImage ColourfulPicture(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y,
                         qRgba((x * 255) / qMax(1, width - 1), (y * 255) / qMax(1, height - 1), 160, 255));
    return img;
}

inline QImage SolidPicture(int width, int height, const QColor& color) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

// Makes picture the base image the way the open dialog does: new bytes, adjustments reset,
// workspace sized and label bounds refreshed.
inline void LoadBase(TMainForm& main, const QImage& picture) {
    main.BaseImage().UpdateImage(EncodePng(picture));
    main.BaseImage().SetAlpha(100);
    main.BaseImage().SetGray(false);
    main.SetImageGrayState(true, false);
    main.ResizeWorkspace(int(main.BaseImage().GetImageWidth()), int(main.BaseImage().GetImageHeight()));
    main.SetPathItem(1, QString::number(main.BaseImage().GetImageHeight()));
    main.SetPathItem(3, QString::number(main.BaseImage().GetImageWidth()));
    main.UpdateLabelBounds();
}

// The pointer entering and leaving a widget, as the window system reports it.
inline void Enter(QWidget* w) {
    const QPointF local(1, 1);
    QEnterEvent e(local, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}
inline void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A left-button drag of a label that grabs it at grab (label coordinates) and moves the pointer
// so that, if the step is accepted, the label's top-left corner lands on target.
inline void DragTo(QWidget* label, QPoint grab, QPoint target) {
    QTest::mousePress(label, Qt::LeftButton, {}, grab);
    QTest::mouseMove(label, target - label->pos() + grab);
    QTest::mouseRelease(label, Qt::LeftButton, {}, target - label->pos() + grab);
}

// Bounding box of the pixels darker than threshold (by their gray value); null when none are.
inline QRect InkBox(const QImage& image, int threshold = 128) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) > 128 && qGray(line[x]) < threshold) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The first pixel where a and b differ, as text, or empty when they are equal.
inline QString FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ: %1x%2 vs %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            if (x.pixel(i, j) != y.pixel(i, j))
                return QStringLiteral("pixel (%1,%2): %3 vs %4")
                    .arg(i)
                    .arg(j)
                    .arg(x.pixel(i, j), 8, 16, QLatin1Char('0'))
                    .arg(y.pixel(i, j), 8, 16, QLatin1Char('0'));
    return QString();
}

} // namespace moyin::test

// A test main on the program's own application object, so that escaped exceptions are reported
// exactly as in the program.
#define MOYIN_APP_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char** argv) {                                                                        \
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi);                                                     \
        moyin::TMoyinApplication app(argc, argv);                                                            \
        moyin::test::UseTemporarySettings();                                                                 \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

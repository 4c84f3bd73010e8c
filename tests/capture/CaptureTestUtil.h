#pragma once
// Shared by the capture tests: finding the overlay, dragging on it, and a screen picture whose
// every pixel names its own position.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace capturetest {

// Red and green hold the low bits of x and y, blue their high bits: unique below 4096 x 4096.
inline QRgb PatternPixel(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) << 4 | ((y >> 8) & 0x0F));
}

inline QImage PatternImage(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = PatternPixel(x, y);
    }
    return image;
}

// Empty string when image equals source.copy(region), else where and how it first differs.
inline QString CompareWithRegion(const QImage& image, const QImage& source, const QRect& region) {
    if (image.size() != region.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(region.width())
            .arg(region.height());
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb got = a.pixel(x, y) | 0xFF000000u;
            const QRgb want = source.pixel(region.left() + x, region.top() + y) | 0xFF000000u;
            if (got != want)
                return QStringLiteral("pixel (%1,%2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got, 8, 16, QLatin1Char('0'))
                    .arg(want, 8, 16, QLatin1Char('0'));
        }
    return {};
}

inline QWidget* FindTopLevel(const char* name) {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets)
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

inline QWidget* Overlay() {
    return FindTopLevel("CaptureOverlay");
}
inline QMessageBox* FailureBox() {
    return qobject_cast<QMessageBox*>(FindTopLevel("CaptureFailureBox"));
}

// QTest reads the point (0, 0) as "the widget's centre": do not drag from or to it.
inline void Drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + (to - from) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// A borderless window that shows a picture at its own (0, 0).
class TPictureWindow : public QWidget {
public:
    TPictureWindow(const QImage& picture, const QPoint& at)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FPicture(picture) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(at, picture.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, FPicture); }

private:
    QImage FPicture;
};

} // namespace capturetest

// A real grab on a real X server (Xvfb, started by the test command): the library waits until the
// caller's hidden window is off the screen, so the picture shows what was beneath it, and the
// region the user drags comes back pixel for pixel.
#include "CaptureTestUtil.h"
#include "capture/Capture.h"

#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace moyin;
using namespace capturetest;

namespace {

// Counts of each capture callback since the last reset, the last bitmap handed over, and the
// window that a finished capture shows again. Every test begins by assigning a fresh TRecorder.
struct TRecorder {
    int Use = 0;
    int Save = 0;
    int End = 0;
    QByteArray Bmp;
    QWidget* Host = nullptr;
};
// A single global, because the callbacks are plain functions registered with a null user pointer
// and so cannot reach the test object.
TRecorder Rec;

// Copies the block into Bmp using BitmapBytesLength for the size. hold lives until this function
// returns, and the first grab test later expects LiveBitmapBytes() to be zero once the callback is
// over.
void Keep(TBitmapBytes block) {
    TBitmapBytesRef hold(block);
    Rec.Bmp = QByteArray(reinterpret_cast<const char*>(block), BitmapBytesLength(block));
    // Showing the host here is what the tests check with host.isVisible() once Use, Save or End
    // reaches 1.
    if (Rec.Host)
        Rec.Host->show();
}
void OnUse(void*, TBitmapBytes block) {
    ++Rec.Use;
    Keep(block);
}
void OnSave(void*, TBitmapBytes block) {
    ++Rec.Save;
    Keep(block);
}
void OnEnd(void*) {
    ++Rec.End;
    if (Rec.Host)
        Rec.Host->show();
}
// Handed to CreateCapture in initTestCase. Each of the three events gets its handler, with a null
// user pointer that the handlers ignore.
void Init(TCaptureEvents* events) {
    events->OnSaveImage = {&OnSave, nullptr};
    events->OnUseImage = {&OnUse, nullptr};
    events->OnCaptureEnd = {&OnEnd, nullptr};
}

// Something like a desktop behind everything, so the dimmed part of the overlay shows.
QImage Wallpaper(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    // The gradient runs corner to corner over the whole screen size, so every pixel outside the
    // other windows is light blue to grey, not black.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(70, 130, 180));
    g.setColorAt(1, QColor(200, 220, 235));
    p.fillRect(image.rect(), g);
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(560, 520, 440, 120), Qt::AlignCenter, QStringLiteral("墨印工坊 屏幕抓取"));
    return image;
}

// An opaque single-colour picture; the tests use magenta for the caller's window because nothing
// else on screen has that colour.
QImage Filled(const QSize& size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class XvfbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The grab is for X, so the whole run stops here under any other Qt platform plugin.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        CreateCapture(&Init);
    }
    void cleanupTestCase() { DestroyCapture(); }

    void grabShowsWhatWasBeneathTheHiddenWindow() {
        // Clears counters, Bmp and Host left by an earlier test, so each count below starts at
        // zero.
        Rec = TRecorder();
        // The "desktop": a picture whose every pixel names its place, partly covered by the
        // caller's magenta main window.
        const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
        TPictureWindow wallpaper(Wallpaper(screenRect.size()), screenRect.topLeft());
        wallpaper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wallpaper));
        const QImage pattern = PatternImage({400, 300});
        TPictureWindow desktop(pattern, {100, 100});
        // The host overlaps the pattern window: the pattern spans (100,100) to (500,400) and the
        // host spans (300,200) to (700,500), so the 200x200 area from (300,200) to (500,400) is
        // covered.
        TPictureWindow host(Filled({400, 300}, Qt::magenta), {300, 200});
        Rec.Host = &host;
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Lets pending paints reach the X server before the host is hidden.
        QCoreApplication::processEvents();

        // Hidden before StartCapture, as a caller would do it; the picture must not contain the
        // host even though it was on screen moments before.
        host.hide();
        StartCapture();
        QWidget* overlay = nullptr;
        // The overlay appears asynchronously, so this polls for up to 10 seconds, keeping the
        // widget once it exists.
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        QCOMPARE(overlay->geometry(), QGuiApplication::primaryScreen()->geometry());
        QVERIFY(!host.isVisible());

        // Selects exactly the 400x300 rectangle where the pattern window stands, which the
        // overlay's sizeText confirms.
        Drag(overlay, {100, 100}, {500, 400});
        QCOMPARE(overlay->property("sizeText").toString(), QStringLiteral("400 × 300"));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->findChild<QPushButton*>("Btn_Use")->isVisible(), 5000);

        // Only when this variable is set, the screen with the overlay on it is saved as a PNG for
        // a person to look at.
        const QByteArray shotPath = qgetenv("MOYIN_CAPTURE_SCREENSHOT");
        if (!shotPath.isEmpty()) {
            QTest::qWait(200); // let the X server show the overlay's last paint
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            QVERIFY(screen.save(QString::fromLocal8Bit(shotPath), "PNG"));
        }

        // Return takes the Use path, so OnUse must fire exactly once and show the host again.
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 10000);
        QVERIFY(host.isVisible());
        const QImage used = QImage::fromData(Rec.Bmp, "BMP");
        // Where the main window stood, the picture beneath it, not the window.
        QCOMPARE(CompareWithRegion(used, pattern, pattern.rect()), QString());
        // No bitmap block is still alive once the callback has returned.
        QCOMPARE(LiveBitmapBytes(), 0);
    }

    void regionOutsideEveryWindowIsTheBareScreen() {
        Rec = TRecorder();
        // The green window spans (50,50) to (250,250); the host spans (200,150) to (500,450).
        TPictureWindow desktop(Filled({200, 200}, QColor(10, 200, 30)), {50, 50});
        TPictureWindow host(Filled({300, 300}, Qt::magenta), {200, 150});
        Rec.Host = &host;
        desktop.show();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        StartCapture();
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        // Half green window, half bare screen where the host was.
        Drag(overlay, {150, 150}, {350, 350});
        // The Save button takes the OnSave path instead of Use.
        QTest::mouseClick(overlay->findChild<QPushButton*>("Btn_Save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Save, 1, 10000);
        QVERIFY(host.isVisible());
        // Converted to RGB32 so that pixel() compares directly with qRgb values, whatever format
        // the BMP decodes into.
        const QImage saved = QImage::fromData(Rec.Bmp, "BMP").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(200, 200));
        // Saved (50,50) is screen (200,200), inside the green window.
        QCOMPARE(saved.pixel(50, 50), qRgb(10, 200, 30)); // inside the green window
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                QVERIFY2(saved.pixel(x, y) != qRgb(255, 0, 255),
                         qPrintable(QStringLiteral("main window visible at (%1,%2)").arg(x).arg(y)));
    }

    void escapeGivesTheWindowBack() {
        Rec = TRecorder();
        TPictureWindow desktop(PatternImage({300, 200}), {400, 300});
        TPictureWindow host(Filled({200, 100}, Qt::magenta), {10, 10});
        Rec.Host = &host;
        desktop.show();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        StartCapture();
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        // Escape ends the capture without a picture: only OnCaptureEnd may fire.
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 10000);
        QVERIFY(host.isVisible());
        // The overlay goes away after the end callback, so this polls instead of checking once.
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QCOMPARE(Rec.Use + Rec.Save, 0);
    }

    void blackScreenIsAPicture() {
        // With nothing on it, Xvfb's screen is black to the last pixel: a black picture, not a
        // failure.
        Rec = TRecorder();
        TPictureWindow host(Filled({200, 100}, Qt::magenta), {10, 10});
        Rec.Host = &host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        StartCapture();
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        // A screen that is black everywhere must not bring up the failure box.
        QVERIFY(FailureBox() == nullptr);
        // A 60x40 selection from (20,20) to (80,60), compared below with a black 60x40 image.
        Drag(overlay, {20, 20}, {80, 60});
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 10000);
        QVERIFY(host.isVisible());
        QCOMPARE(Rec.End + Rec.Save, 0);
        QCOMPARE(CompareWithRegion(QImage::fromData(Rec.Bmp, "BMP"), Filled({60, 40}, Qt::black),
                                   QRect(0, 0, 60, 40)),
                 QString());
    }

    void closingTheOverlayWindowGivesTheWindowBack() {
        Rec = TRecorder();
        TPictureWindow desktop(PatternImage({300, 200}), {400, 300});
        TPictureWindow host(Filled({200, 100}, Qt::magenta), {10, 10});
        Rec.Host = &host;
        desktop.show();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        StartCapture();
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        // Closes the overlay through its native window rather than a key, the way a window manager
        // would.
        overlay->windowHandle()->close();
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 10000);
        QVERIFY(host.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        // A short wait so that a late second callback would still be counted below.
        QTest::qWait(50);
        // Exactly one callback in total, and it must be the end one.
        QCOMPARE(Rec.Use + Rec.Save + Rec.End, 1);
    }
};

QTEST_MAIN(XvfbTest)
#include "XvfbTest.moc"

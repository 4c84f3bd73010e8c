// A capture on a platform with no screen (offscreen): the user is told, the caller's window comes
// back through OnCaptureEnd, and nothing waits for ever.
#include "CaptureTestUtil.h"
#include "capture/Capture.h"

#include <QPushButton>
#include <QTest>

using namespace moyin;
using namespace capturetest;

namespace {

// Counters for the two kinds of library callback, read by the test after the capture.
int Ends = 0;
int Pictures = 0;
// The widget that OnEnd shows again. It is set only while a test's widget is alive.
QWidget* Host = nullptr;
void OnPicture(void*, TBitmapBytes) {
    ++Pictures;
}
// Counts each end of the capture and shows the host window again, as a real caller would.
void OnEnd(void*) {
    ++Ends;
    if (Host)
        Host->show();
}
// Routes both picture events to one counter, with no data pointer.
void Init(TCaptureEvents* events) {
    events->OnSaveImage = {&OnPicture, nullptr};
    events->OnUseImage = {&OnPicture, nullptr};
    events->OnCaptureEnd = {&OnEnd, nullptr};
}

} // namespace

class NoScreenTest : public QObject {
    Q_OBJECT
private slots:
    void realGrabWithoutScreenGivesTheMessageAndTheWindowBack() {
        QWidget host;
        host.resize(320, 200);
        Host = &host;
        CreateCapture(&Init);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        // No screen image is fed here, so the grab runs against the offscreen platform itself.
        StartCapture();
        QTRY_COMPARE_WITH_TIMEOUT(Ends, 1, 5000);
        QVERIFY(host.isVisible());
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = FailureBox()) != nullptr, 5000);
        QCOMPARE(box->text(), QStringLiteral("无法抓取屏幕图像."));
        QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY(Overlay() == nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FailureBox() == nullptr, 5000);
        QCOMPARE(Pictures, 0);
        // The end callback runs exactly once, even after the failure box has been answered.
        QCOMPARE(Ends, 1);
        QVERIFY(host.isVisible());
        DestroyCapture();
        // Cleared so that OnEnd can never touch the widget after it is destroyed.
        Host = nullptr;
    }
};

QTEST_MAIN(NoScreenTest)
#include "NoScreenTest.moc"

// libgrabber.so on its own: a fed screen picture, region selection with synthetic mouse and keys,
// and which handler each user action reaches. The handlers are written into the record at raw
// byte offsets, so the library is held to the layout, not to our own struct.
#include "CaptureTestUtil.h"
#include "capture/Capture.h"
#include "capture/GrabberTesting.h"

#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <cstring>

using namespace moyin;
using namespace capturetest;

namespace {

// The one record all three handlers report into; init replaces it with a fresh default each test,
// so counts start at zero and a -1 left in a count field means no block ever reached a handler.
struct TRecorder {
    int Use = 0;
    int Save = 0;
    int End = 0;
    int CountOnEntry = -1; // the block's count as the handler found it
    int CountAfterAddRef = -1;
    int WrongSelf = 0; // calls whose object was not the one written into the record
    QByteArray Bmp;
};
// Its address is the self pointer RawInit writes next to each handler, and each handler compares
// the self it is given against it.
TRecorder Rec;

// Reads the count as the handler found it, takes a reference, reads again, copies the bytes, then
// releases its own reference. The Release has to match the AddRef, since cleanup requires
// LiveBitmapBytes() to be 0; the Enter test expects 1 then 2 here.
void KeepBlock(TBitmapBytes block) {
    Rec.CountOnEntry = BitmapBytesRefCount(block);
    BitmapBytesAddRef(block);
    Rec.CountAfterAddRef = BitmapBytesRefCount(block);
    // The copy starts at the block pointer itself and runs BitmapBytesLength bytes; UsedImage
    // later decodes these bytes as BMP.
    Rec.Bmp = QByteArray(reinterpret_cast<const char*>(block), BitmapBytesLength(block));
    BitmapBytesRelease(block);
}
// OnUse, OnSave and OnEnd only count their calls and flag a wrong self; only the use and save
// handlers receive a block.
void OnUse(void* self, TBitmapBytes block) {
    if (self != &Rec)
        ++Rec.WrongSelf;
    ++Rec.Use;
    KeepBlock(block);
}
void OnSave(void* self, TBitmapBytes block) {
    if (self != &Rec)
        ++Rec.WrongSelf;
    ++Rec.Save;
    KeepBlock(block);
}
void OnEnd(void* self) {
    if (self != &Rec)
        ++Rec.WrongSelf;
    ++Rec.End;
}

// Writes one pointer-sized value slot * sizeof(void*) bytes into the record, through memcpy so a
// function pointer needs no cast to any field type. The static_assert refuses a T of any other
// size; on a 64-bit build slot 5 lands at byte 40.
template <class T> void PutSlot(TCaptureEvents* events, std::size_t slot, T value) {
    static_assert(sizeof(T) == sizeof(void*));
    std::memcpy(reinterpret_cast<unsigned char*>(events) + slot * sizeof(void*), &value, sizeof(void*));
}

// Given to CreateCapture to fill the record: each handler is followed by the self pointer it is
// called with, save at slots 4 and 5, use at 6 and 7, end at 10 and 11. Slots 0 to 3, 8 and 9 are
// not written here.
void RawInit(TCaptureEvents* events) {
    void* self = &Rec;
    PutSlot(events, 4, &OnSave);
    PutSlot(events, 5, self);
    PutSlot(events, 6, &OnUse);
    PutSlot(events, 7, self);
    PutSlot(events, 10, &OnEnd);
    PutSlot(events, 11, self);
}

// The total of all handler calls, so a test can require exactly one outcome per capture whichever
// handler it was.
int Outcomes() {
    return Rec.Use + Rec.Save + Rec.End;
}

} // namespace

class OverlayTest : public QObject {
    Q_OBJECT

    QImage FScreen;

    // Sets the picture the grabber will hand out, starts a capture and waits up to 5 s for the
    // overlay. The lambda is needed because a failing QTRY_VERIFY returns from the function it
    // sits in, and this function returns a pointer; inside the void lambda a failure leaves
    // overlay null, so the caller's QVERIFY(overlay) then fails.
    QWidget* StartWithPicture(const QImage& picture) {
        GrabberTestSetScreenImage(picture);
        StartCapture();
        QWidget* overlay = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000); }();
        return overlay;
    }
    // Decodes whatever KeepBlock last kept; with no block kept Rec.Bmp is empty and the result is
    // a null image.
    QImage UsedImage() const { return QImage::fromData(Rec.Bmp, "BMP"); }

private slots:
    // Before each test: a fresh recorder, a pattern the size of the primary screen to feed as the
    // screen, and a new capture whose record RawInit fills.
    void init() {
        Rec = TRecorder();
        FScreen = PatternImage(QGuiApplication::primaryScreen()->geometry().size());
        CreateCapture(&RawInit);
    }
    // After each test, in this order: destroy the capture, clear the fed picture, wait for the
    // overlay to close, then require that no block is left alive and that no handler got a foreign
    // self.
    void cleanup() {
        DestroyCapture();
        GrabberTestSetScreenImage(QImage());
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QCOMPARE(LiveBitmapBytes(), 0);
        QCOMPARE(Rec.WrongSelf, 0);
    }

    void dragThenEnterUsesExactlyTheSelectedPixels() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        QCOMPARE(overlay->geometry(), QGuiApplication::primaryScreen()->geometry());
        // Dragging from (100, 80) to (300, 230) gives x 100, y 80, width 300 - 100 = 200 and
        // height 230 - 80 = 150.
        Drag(overlay, {100, 80}, {300, 230});
        QCOMPARE(overlay->property("selection").toRect(), QRect(100, 80, 200, 150));
        QCOMPARE(overlay->property("sizeText").toString(), QStringLiteral("200 × 150"));
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(Rec.Save + Rec.End, 0);
        QVERIFY(Rec.Bmp.startsWith("BM"));
        const QImage used = UsedImage();
        QCOMPARE(CompareWithRegion(used, FScreen, QRect(100, 80, 200, 150)), QString());
        // The library holds one reference while the handler runs and frees the block afterwards.
        QCOMPARE(Rec.CountOnEntry, 1);
        QCOMPARE(Rec.CountAfterAddRef, 2);
        QCOMPARE(LiveBitmapBytes(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
    }

    // Dragging from the bottom-right back to the top-left must normalise to the same rectangle,
    // and the keypad Enter key accepts just as Return does.
    void dragUpwardsToTheLeftSelectsTheSameRectangle() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        Drag(overlay, {300, 230}, {100, 80});
        QCOMPARE(overlay->property("selection").toRect(), QRect(100, 80, 200, 150));
        QTest::keyClick(overlay, Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(CompareWithRegion(UsedImage(), FScreen, QRect(100, 80, 200, 150)), QString());
    }

    // The action names the input to send, the three counts say how often each handler must run;
    // button rows give the button's object name as the action, and the final else branch looks the
    // button up by it.
    void actionsReachTheirHandlers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("use");
        QTest::addColumn<int>("save");
        QTest::addColumn<int>("end");
        QTest::newRow("Enter") << "enter" << 1 << 0 << 0;
        QTest::newRow("button 用作底图") << "Btn_Use" << 1 << 0 << 0;
        QTest::newRow("double click inside") << "double" << 1 << 0 << 0;
        QTest::newRow("button 保存为文件") << "Btn_Save" << 0 << 1 << 0;
        QTest::newRow("Ctrl+S") << "ctrl+s" << 0 << 1 << 0;
        QTest::newRow("Escape") << "escape" << 0 << 0 << 1;
        QTest::newRow("right click") << "right" << 0 << 0 << 1;
        QTest::newRow("button 取消") << "Btn_Cancel" << 0 << 0 << 1;
    }
    void actionsReachTheirHandlers() {
        QFETCH(QString, action);
        QFETCH(int, use);
        QFETCH(int, save);
        QFETCH(int, end);
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        // The selection becomes QRect(40, 50, 100, 60); the double click at (90, 70) falls inside
        // it, the right click at (500, 400) outside it.
        Drag(overlay, {40, 50}, {140, 110});
        if (action == "enter") {
            QTest::keyClick(overlay, Qt::Key_Return);
        } else if (action == "double") {
            QTest::mouseDClick(overlay, Qt::LeftButton, {}, {90, 70});
        } else if (action == "ctrl+s") {
            QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        } else if (action == "escape") {
            QTest::keyClick(overlay, Qt::Key_Escape);
        } else if (action == "right") {
            QTest::mouseClick(overlay, Qt::RightButton, {}, {500, 400});
        } else {
            auto* button = overlay->findChild<QPushButton*>(action);
            QVERIFY(button);
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Outcomes(), 1, 5000);
        QCOMPARE(Rec.Use, use);
        QCOMPARE(Rec.Save, save);
        QCOMPARE(Rec.End, end);
        // Only the use and save handlers receive a block, so an ending leaves no picture to
        // compare.
        if (use + save)
            QCOMPARE(CompareWithRegion(UsedImage(), FScreen, QRect(40, 50, 100, 60)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        // Exactly one outcome per capture, even after the event loop has run on.
        QTest::qWait(50);
        QCOMPARE(Outcomes(), 1);
    }

    // Cancelling needs no selection: Escape, and then a right click on a second capture, each
    // reach only the end handler.
    void escapeAndRightClickCancelEvenWithoutSelection() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
        overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        QTest::mouseClick(overlay, Qt::RightButton, {}, {10, 10});
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 2, 5000);
        QCOMPARE(Rec.Use + Rec.Save, 0);
    }

    // With nothing selected, Return does nothing and the Btn_Use button is hidden; the overlay
    // must still be the same widget afterwards.
    void enterWithoutSelectionKeepsTheOverlay() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        QVERIFY(!overlay->findChild<QPushButton*>("Btn_Use")->isVisible());
        QTest::keyClick(overlay, Qt::Key_Return);
        // A click without movement selects nothing either.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, {200, 200});
        QTest::keyClick(overlay, Qt::Key_Return);
        // Gives any late outcome 100 ms to arrive before requiring that none did.
        QTest::qWait(100);
        QCOMPARE(Outcomes(), 0);
        QCOMPARE(Overlay(), overlay);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
    }

    // Each row grabs the start selection (100, 100)-(300, 200) at a corner, an edge, inside or
    // outside it. For example, the left edge moved from 100 to 400 passes the right edge at 300,
    // so the rectangle runs from 300 to 400, width 100; a move by (-700, -650) stops at (0, 0) and
    // keeps its 200 × 100 size.
    void handlesAdjustTheSelection_data() {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("drop");
        QTest::addColumn<QRect>("expected");
        // Start selection: (100, 100) to (300, 200).
        QTest::newRow("bottom-right corner")
            << QPoint(300, 200) << QPoint(350, 260) << QRect(100, 100, 250, 160);
        QTest::newRow("top-left corner") << QPoint(100, 100) << QPoint(60, 90) << QRect(60, 90, 240, 110);
        QTest::newRow("right edge") << QPoint(300, 150) << QPoint(320, 170) << QRect(100, 100, 220, 100);
        QTest::newRow("top edge handle") << QPoint(200, 100) << QPoint(230, 40) << QRect(100, 40, 200, 160);
        QTest::newRow("bottom edge") << QPoint(180, 200) << QPoint(180, 150) << QRect(100, 100, 200, 50);
        QTest::newRow("left edge past the right flips")
            << QPoint(100, 150) << QPoint(400, 150) << QRect(300, 100, 100, 100);
        QTest::newRow("move inside") << QPoint(200, 150) << QPoint(250, 180) << QRect(150, 130, 200, 100);
        QTest::newRow("move stops at the screen edge")
            << QPoint(200, 150) << QPoint(-500, -500) << QRect(0, 0, 200, 100);
        QTest::newRow("drag outside starts anew")
            << QPoint(500, 400) << QPoint(520, 430) << QRect(500, 400, 20, 30);
    }
    // The second drag must reshape or move the selection to the expected rectangle, and the
    // accepted pixels must match that rectangle of the fed screen exactly.
    void handlesAdjustTheSelection() {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, drop);
        QFETCH(QRect, expected);
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        Drag(overlay, {100, 100}, {300, 200});
        QCOMPARE(overlay->property("selection").toRect(), QRect(100, 100, 200, 100));
        Drag(overlay, grab, drop);
        QCOMPARE(overlay->property("selection").toRect(), expected);
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(CompareWithRegion(UsedImage(), FScreen, expected), QString());
    }

    // The drag starts 50 by 40 pixels inside the bottom-right corner and ends past it, so the
    // selection stops at the screen edge with width 50 and height 40.
    void selectionIsClampedToTheScreen() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        const QSize s = overlay->size();
        Drag(overlay, {s.width() - 50, s.height() - 40}, {s.width() + 300, s.height() + 300});
        const QRect expected(s.width() - 50, s.height() - 40, 50, 40);
        QCOMPARE(overlay->property("selection").toRect(), expected);
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(CompareWithRegion(UsedImage(), FScreen, expected), QString());
    }

    // The logical drag (10, 20)-(110, 70) is 100 × 50; at two picture pixels per logical pixel it
    // is cut at (20, 40) with size 200 × 100, and sizeText reports picture pixels.
    void denserPictureIsCutInItsOwnPixels() {
        // A screen with two picture pixels per logical pixel, as on a scaled display.
        const QImage dense = PatternImage(FScreen.size() * 2);
        QWidget* overlay = StartWithPicture(dense);
        QVERIFY(overlay);
        Drag(overlay, {10, 20}, {110, 70});
        QCOMPARE(overlay->property("sizeText").toString(), QStringLiteral("200 × 100"));
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(CompareWithRegion(UsedImage(), dense, QRect(20, 40, 200, 100)), QString());
    }

    // A second StartCapture while the overlay is up must not add another visible top-level widget
    // named CaptureOverlay, and the later Escape still yields just one outcome.
    void secondStartWhileRunningIsIgnored() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        StartCapture();
        QTest::qWait(300);
        int overlays = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "CaptureOverlay" && w->isVisible())
                ++overlays;
        QCOMPARE(overlays, 1);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
        QTest::qWait(50);
        QCOMPARE(Outcomes(), 1);
    }

    // Destroying the capture in the middle of a selection closes the overlay without calling any
    // handler.
    void destroyDuringSelectionCallsNoHandler() {
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        Drag(overlay, {10, 10}, {60, 60});
        DestroyCapture();
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QTest::qWait(50);
        QCOMPARE(Outcomes(), 0);
    }

    void waitsForHiddenWindowsBeforeGrabbing() {
        // The caller hides its window just before starting; the picture is taken only after that
        // window is off the screen.
        QWidget host;
        host.resize(300, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.hide();
        GrabberTestSetScreenImage(FScreen);
        StartCapture();
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() != nullptr, 5000);
        // The host, hidden before StartCapture, must no longer be exposed once the overlay is
        // there.
        QVERIFY(!host.windowHandle()->isExposed());
        QTest::keyClick(Overlay(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
    }

    // A fully transparent and an all-black picture, both the size of the primary screen.
    void blackOrClearGrabsArePictures_data() {
        QTest::addColumn<QImage>("picture");
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        QImage clear(size, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTest::newRow("transparent") << clear;
        QTest::newRow("black") << black;
    }
    void blackOrClearGrabsArePictures() {
        // A black screen is a screen: the user may well want a black picture.
        QFETCH(QImage, picture);
        QWidget* overlay = StartWithPicture(picture);
        QVERIFY(overlay);
        // Neither picture may bring up the failure box; both must open the overlay as usual.
        QVERIFY(FailureBox() == nullptr);
        Drag(overlay, {10, 20}, {50, 40});
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.Use, 1, 5000);
        QCOMPARE(Rec.End, 0);
        // The drag (10, 20)-(50, 40) is 40 × 20, and for both rows the used pixels are expected to
        // equal plain black, the transparent picture included.
        QImage black(40, 20, QImage::Format_RGB32);
        black.fill(Qt::black);
        QCOMPARE(CompareWithRegion(UsedImage(), black, QRect(0, 0, 40, 20)), QString());
    }

    // Four ways of closing, each with and without a selection, plus the Btn_Cancel button, which
    // is given only with a selection.
    void everyWayOfClosingEndsOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withSelection");
        for (const bool selected : {false, true}) {
            const char* suffix = selected ? ", region selected" : ", nothing selected";
            QTest::newRow(qPrintable(QString("window manager") + suffix)) << "window" << selected;
            QTest::newRow(qPrintable(QString("widget close") + suffix)) << "close" << selected;
            QTest::newRow(qPrintable(QString("Escape") + suffix)) << "escape" << selected;
            QTest::newRow(qPrintable(QString("right click") + suffix)) << "right" << selected;
        }
        QTest::newRow("button 取消") << "Btn_Cancel" << true;
    }
    void everyWayOfClosingEndsOnce() {
        QFETCH(QString, how);
        QFETCH(bool, withSelection);
        QWidget* overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        if (withSelection)
            Drag(overlay, {40, 50}, {140, 110});
        // The "window", "close", "escape" and "right" rows close the overlay directly, and any
        // other row clicks the button found by its object name.
        if (how == "window") {
            // The window manager's close goes through the window, as a spontaneous close event.
            QVERIFY(overlay->windowHandle());
            overlay->windowHandle()->close();
        } else if (how == "close") {
            overlay->close();
        } else if (how == "escape") {
            QTest::keyClick(overlay, Qt::Key_Escape);
        } else if (how == "right") {
            QTest::mouseClick(overlay, Qt::RightButton, {}, {500, 400});
        } else {
            QTest::mouseClick(overlay->findChild<QPushButton*>(how), Qt::LeftButton);
        }
        // Each way must reach the end handler once, close the overlay, and add nothing in the next
        // 50 ms; a fresh capture afterwards must then end at a count of 2.
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QTest::qWait(50);
        QCOMPARE(Outcomes(), 1);
        // The capture is over: the next one starts afresh.
        overlay = StartWithPicture(FScreen);
        QVERIFY(overlay);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 2, 5000);
    }

    // An otherwise black picture with one faint pixel in its last corner still opens the overlay
    // and can be cancelled as usual.
    void oneLitPixelIsAScreen() {
        QImage almost(FScreen.size(), QImage::Format_RGB32);
        almost.fill(Qt::black);
        almost.setPixel(almost.width() - 1, almost.height() - 1, qRgb(0, 0, 1));
        QWidget* overlay = StartWithPicture(almost);
        QVERIFY(overlay);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Rec.End, 1, 5000);
    }
};

// Builds the application and runs every private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(OverlayTest)
#include "OverlayTest.moc"

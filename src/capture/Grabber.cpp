// libgrabber.so: takes a picture of the screen under the pointer (a grab through the window system,
// or the desktop portal where the grab gives nothing), lets the user pick a region on it and hands
// the region to the program as a BMP block through the program's handlers.
#include "capture/Capture.h"
#include "capture/CaptureOverlay.h"
#include "capture/GrabberTesting.h"
#include "capture/ScreenSource.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <limits>
#include <vector>

namespace moyin {

namespace {

std::atomic<std::int32_t> LiveBlocks{0};

QImage& TestScreenImage() {
    static QImage image;
    return image;
}

constexpr int PollInterval = 15; // ms between looks at the hidden windows
// Once our windows are unmapped, other programs still have to repaint what they uncovered.
constexpr int SettleTime = 150;
// A window that never reports itself unmapped must not stall the capture for good.
constexpr int GoneTimeout = 2000;

const char* const GrabFailedText = QT_TRANSLATE_NOOP("Grabber", "无法抓取屏幕图像.");

// True when every window this process has hidden is off the screen, not merely flagged hidden.
bool HiddenWindowsGone() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* w : windows)
        if (!w->isVisible() && w->isExposed())
            return false;
    return true;
}

QByteArray EncodeBmp(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image))
        return {};
    return bytes;
}

enum class TOutcome { Use, Save, End };

class TCaptureInstance : public QObject {
public:
    explicit TCaptureInstance(TInitCaptureEvents InitEvents) {
        if (InitEvents)
            InitEvents(&FEvents);
        FTimer.setInterval(PollInterval);
        connect(&FTimer, &QTimer::timeout, this, &TCaptureInstance::Poll);
    }
    ~TCaptureInstance() override {
        FTimer.stop();
        // An open portal request is closed with its source; no handler hears of it.
        delete FSource.data();
        CloseOverlay();
        if (FFailureBox) {
            FFailureBox->hide();
            FFailureBox->deleteLater();
        }
    }

    void Start() {
        if (FRunning)
            return;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // Without a widget application there is nothing to show; give the caller its window back.
            FireEnd();
            return;
        }
        FRunning = true;
        FGoneAt = -1;
        FClock.start();
        FTimer.start();
    }

private:
    void Poll() {
        const qint64 now = FClock.elapsed();
        if (FGoneAt < 0 && (HiddenWindowsGone() || now >= GoneTimeout))
            FGoneAt = now;
        if (FGoneAt >= 0 && now - FGoneAt >= SettleTime) {
            FTimer.stop();
            Grab();
        }
    }

    void Grab() {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen) {
            Fail();
            return;
        }
        FScreen = screen;
        const QImage fed = TestScreenImage();
        if (!fed.isNull()) {
            Show(fed);
            return;
        }
        FSourcesLeft = ScreenSourceOrder();
        TryNextSource();
    }

    void TryNextSource() {
        RetireSource();
        if (FSourcesLeft.empty()) {
            Fail();
            return;
        }
        const TScreenSourceKind kind = FSourcesLeft.front();
        FSourcesLeft.erase(FSourcesLeft.begin());
        FSource = MakeScreenSource(kind, this);
        connect(FSource, &TScreenSource::Taken, this, [this](const QImage& Shot) {
            RetireSource();
            Show(Shot);
        });
        connect(FSource, &TScreenSource::Failed, this, [this] { TryNextSource(); });
        connect(FSource, &TScreenSource::Refused, this, [this] {
            RetireSource();
            FSourcesLeft.clear();
            FRunning = false;
            FireEnd();
        });
        FSource->Take(FScreen);
    }

    // A source may be in the middle of its own signal.
    void RetireSource() {
        if (FSource)
            FSource->deleteLater();
        FSource = nullptr;
    }

    void Show(const QImage& Shot) {
        // The portal's dialog may have outlived the screen the capture started on.
        QScreen* screen = FScreen ? FScreen.data() : QGuiApplication::primaryScreen();
        if (!screen || !IsUsableShot(Shot)) {
            Fail();
            return;
        }
        FOverlay = new TCaptureOverlay(Shot.convertToFormat(QImage::Format_RGB32), screen->geometry());
        connect(FOverlay, &TCaptureOverlay::UseRequested, this, [this] { Finish(TOutcome::Use); });
        connect(FOverlay, &TCaptureOverlay::SaveRequested, this, [this] { Finish(TOutcome::Save); });
        connect(FOverlay, &TCaptureOverlay::CancelRequested, this, [this] { Finish(TOutcome::End); });
        FOverlay->setScreen(screen);
        FOverlay->showFullScreen();
        FOverlay->activateWindow();
        FOverlay->setFocus(Qt::ActiveWindowFocusReason);
        // A window manager may give the focus elsewhere; Escape and Enter must still reach us.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            FOverlay->grabKeyboard();
    }

    void Fail() {
        FRunning = false;
        // The program's window comes back first, so the message stands in front of it.
        FireEnd();
        if (FFailureBox)
            return;
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"),
                                    QCoreApplication::translate("Grabber", GrabFailedText), QMessageBox::Ok);
        box->setObjectName(QStringLiteral("CaptureFailureBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        box->setWindowModality(Qt::ApplicationModal);
        FFailureBox = box;
        box->show();
    }

    void CloseOverlay() {
        if (!FOverlay)
            return;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            FOverlay->releaseKeyboard();
        FOverlay->hide();
        FOverlay->deleteLater();
        FOverlay = nullptr;
    }

    void Finish(TOutcome Outcome) {
        if (!FOverlay)
            return;
        const QImage part = Outcome == TOutcome::End ? QImage() : FOverlay->SelectedImage();
        CloseOverlay();
        FRunning = false;
        // The handlers may run modal dialogs; let them start from the event loop, not from inside
        // the overlay's key or mouse handler.
        QMetaObject::invokeMethod(
            this, [this, Outcome, part] { Dispatch(Outcome, part); }, Qt::QueuedConnection);
    }

    void Dispatch(TOutcome Outcome, const QImage& Part) {
        if (Outcome == TOutcome::End || Part.isNull()) {
            FireEnd();
            return;
        }
        const QByteArray bmp = EncodeBmp(Part);
        if (bmp.isEmpty() || bmp.size() > std::numeric_limits<std::int32_t>::max()) {
            Fail();
            return;
        }
        const TBitmapBytes block = NewBitmapBytes(bmp.constData(), std::int32_t(bmp.size()));
        if (!block) {
            Fail();
            return;
        }
        // The library's own reference; the handler takes and drops its own around its work.
        struct THold {
            TBitmapBytes Block;
            ~THold() { BitmapBytesRelease(Block); }
        } hold{block};
        const TBitmapBytesEvent event = Outcome == TOutcome::Use ? FEvents.OnUseImage : FEvents.OnSaveImage;
        if (event.Code)
            event.Code(event.Data, block);
        else
            FireEnd();
    }

    void FireEnd() {
        if (FEvents.OnCaptureEnd.Code)
            FEvents.OnCaptureEnd.Code(FEvents.OnCaptureEnd.Data);
    }

    TCaptureEvents FEvents;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FGoneAt = -1;
    bool FRunning = false;
    QPointer<QScreen> FScreen;
    std::vector<TScreenSourceKind> FSourcesLeft;
    QPointer<TScreenSource> FSource;
    QPointer<TCaptureOverlay> FOverlay;
    QPointer<QMessageBox> FFailureBox;
};

TCaptureInstance* Instance = nullptr;

} // namespace

extern "C" {

GRABBER_API void CreateCapture(TInitCaptureEvents InitEvents) {
    delete Instance;
    Instance = nullptr;
    Instance = new TCaptureInstance(InitEvents);
}

GRABBER_API void StartCapture() {
    if (Instance)
        Instance->Start();
}

GRABBER_API void DestroyCapture() {
    delete Instance;
    Instance = nullptr;
}

GRABBER_API TBitmapBytes NewBitmapBytes(const void* Data, std::int32_t Size) {
    if (Size < 0)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(std::malloc(std::size_t(Size) + 8));
    if (!base)
        return nullptr;
    const std::int32_t one = 1;
    std::memcpy(base, &one, 4);
    std::memcpy(base + 4, &Size, 4);
    if (Size > 0) {
        if (Data)
            std::memcpy(base + 8, Data, std::size_t(Size));
        else
            std::memset(base + 8, 0, std::size_t(Size));
    }
    LiveBlocks.fetch_add(1);
    return base + 8;
}

GRABBER_API void FreeBitmapBytes(TBitmapBytes Bitmap) {
    if (!Bitmap)
        return;
    std::free(Bitmap - 8);
    LiveBlocks.fetch_sub(1);
}

GRABBER_API std::int32_t LiveBitmapBytes() {
    return LiveBlocks.load();
}

} // extern "C"

GRABBER_API void GrabberTestSetScreenImage(const QImage& Image) {
    TestScreenImage() = Image;
}

} // namespace moyin

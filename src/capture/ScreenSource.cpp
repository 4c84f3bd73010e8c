#include "capture/ScreenSource.h"
#include "capture/PortalScreenSource.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace moyin {

namespace {

// The offscreen and minimal platforms draw into memory only: a "screen" grab there returns our own
// windows over whatever the buffer held before, never a picture of a screen.
bool PlatformHasScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// A Wayland compositor lets no client read the screen; even through XWayland an X grab sees only the
// X windows on black.
bool WaylandSession() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

class TGrabScreenSource : public TScreenSource {
public:
    using TScreenSource::TScreenSource;
    void Take(QScreen* Screen) override {
        const QImage shot = Screen && PlatformHasScreen() ? Screen->grabWindow(0).toImage() : QImage();
        if (IsUsableShot(shot))
            emit Taken(shot);
        else
            emit Failed();
    }
};

class TNoScreenSource : public TScreenSource {
public:
    using TScreenSource::TScreenSource;
    void Take(QScreen*) override { emit Failed(); }
};

} // namespace

bool IsUsableShot(const QImage& Shot) {
    return !Shot.isNull() && Shot.width() > 0 && Shot.height() > 0;
}

std::vector<TScreenSourceKind> ScreenSourceOrder() {
    const QString forced = qEnvironmentVariable("MOYIN_SCREEN_SOURCE").trimmed().toLower();
    if (forced == QLatin1String("grab") || forced == QLatin1String("x11"))
        return {TScreenSourceKind::Grab};
    if (forced == QLatin1String("portal"))
        return {TScreenSourceKind::Portal};
    if (forced == QLatin1String("none"))
        return {TScreenSourceKind::None};
    if (WaylandSession())
        return {TScreenSourceKind::Portal};
    return {TScreenSourceKind::Grab, TScreenSourceKind::Portal};
}

TScreenSource* MakeScreenSource(TScreenSourceKind Kind, QObject* Parent) {
    switch (Kind) {
    case TScreenSourceKind::Grab:
        return new TGrabScreenSource(Parent);
    case TScreenSourceKind::Portal:
        return new TPortalScreenSource(Parent);
    case TScreenSourceKind::None:
        break;
    }
    return new TNoScreenSource(Parent);
}

} // namespace moyin

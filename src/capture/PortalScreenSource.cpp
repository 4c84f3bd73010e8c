#include "capture/PortalScreenSource.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUrl>
#include <cmath>

namespace moyin {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The call itself only opens the request (the user answers later, on the request); a portal that
// is started on demand may need a while for that.
constexpr int CallTimeout = 30000;

// The portal answers 0 for a picture, 1 when the user cancelled, 2 when it ended some other way.
constexpr uint ResponseSuccess = 0;

QString NextToken() {
    static int counter = 0;
    return QStringLiteral("moyin%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The portal pictures the whole desktop, while the overlay covers one screen: keep that screen's
// part. A picture of another shape (one window, an area) is the user's choice and stays whole.
QImage PartForScreen(const QImage& Shot, QScreen* Screen) {
    if (!Screen)
        return Shot;
    const QRect desk = Screen->virtualGeometry();
    const QRect own = Screen->geometry();
    if (desk == own || desk.width() <= 0 || desk.height() <= 0)
        return Shot;
    const double sx = double(Shot.width()) / desk.width();
    const double sy = double(Shot.height()) / desk.height();
    if (std::abs(sx - sy) > 0.01 * sx)
        return Shot;
    const int l = int(std::lround((own.left() - desk.left()) * sx));
    const int t = int(std::lround((own.top() - desk.top()) * sy));
    const int r = int(std::lround((own.left() - desk.left() + own.width()) * sx));
    const int b = int(std::lround((own.top() - desk.top() + own.height()) * sy));
    const QRect part = QRect(l, t, r - l, b - t).intersected(Shot.rect());
    return part.isEmpty() ? Shot : Shot.copy(part);
}

} // namespace

TPortalScreenSource::TPortalScreenSource(QObject* Parent)
    : TScreenSource(Parent), FBus(QDBusConnection::sessionBus()) {}

TPortalScreenSource::~TPortalScreenSource() {
    if (FPending && FBus.isConnected()) {
        QDBusMessage close = QDBusMessage::createMethodCall(PortalService, FRequestPath, RequestInterface,
                                                            QStringLiteral("Close"));
        FBus.send(close);
    }
    EndRequest();
}

void TPortalScreenSource::Take(QScreen* Screen) {
    if (FPending)
        return;
    FScreen = Screen;
    if (!FBus.isConnected()) {
        emit Failed();
        return;
    }
    // The request's path follows from our name and the token, so we listen before asking: the
    // answer may come before the call returns.
    const QString token = NextToken();
    QString sender = FBus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    FPending = true;
    if (!Listen(PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token)) {
        Fail();
        return;
    }

    // A portal that goes away while the user is choosing would otherwise leave us waiting for good.
    FWatcher =
        new QDBusServiceWatcher(PortalService, FBus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { Fail(); });

    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    // No parent window: ours is hidden for the capture.
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("interactive"), true}};
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, CallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* Call) {
        Call->deleteLater();
        if (!FPending)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *Call;
        if (reply.isError()) {
            Fail();
            return;
        }
        // Older portals choose the path themselves.
        const QString path = reply.value().path();
        if (path != FRequestPath && !Listen(path))
            Fail();
    });
}

void TPortalScreenSource::OnResponse(uint Response, const QVariantMap& Results) {
    if (!FPending)
        return;
    EndRequest();
    if (Response != ResponseSuccess) {
        emit Refused();
        return;
    }
    // The file is the desktop's (often in the user's pictures folder): read it and leave it be.
    const QUrl uri(Results.value(QStringLiteral("uri")).toString());
    const QImage shot = uri.isLocalFile() ? QImage(uri.toLocalFile()) : QImage();
    if (!IsUsableShot(shot)) {
        emit Failed();
        return;
    }
    emit Taken(PartForScreen(shot, FScreen));
}

bool TPortalScreenSource::Listen(const QString& RequestPath) {
    StopListening();
    FRequestPath = RequestPath;
    return FBus.connect(PortalService, FRequestPath, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(OnResponse(uint, QVariantMap)));
}

void TPortalScreenSource::StopListening() {
    if (FRequestPath.isEmpty())
        return;
    FBus.disconnect(PortalService, FRequestPath, RequestInterface, QStringLiteral("Response"), this,
                    SLOT(OnResponse(uint, QVariantMap)));
    FRequestPath.clear();
}

void TPortalScreenSource::EndRequest() {
    FPending = false;
    StopListening();
    // May be the watcher's own signal that brought us here.
    if (FWatcher)
        FWatcher->deleteLater();
    FWatcher = nullptr;
}

void TPortalScreenSource::Fail() {
    if (!FPending)
        return;
    EndRequest();
    emit Failed();
}

} // namespace moyin

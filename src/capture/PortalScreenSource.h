#pragma once
// The screen through the desktop portal's Screenshot call: the desktop asks the user, writes the
// picture to a file and answers on a request object of its own.
#include "ScreenSource.h"

#include <QDBusConnection>
#include <QPointer>
#include <QScreen>
#include <QVariantMap>

class QDBusServiceWatcher;

namespace moyin {

class TPortalScreenSource : public TScreenSource {
    Q_OBJECT
public:
    explicit TPortalScreenSource(QObject* Parent);
    // A request still open is closed, so the desktop takes its dialog away.
    ~TPortalScreenSource() override;
    void Take(QScreen* Screen) override;

private slots:
    void OnResponse(uint Response, const QVariantMap& Results);

private:
    // False when the answer could not be listened for: without it we would wait for good.
    bool Listen(const QString& RequestPath);
    void StopListening();
    void EndRequest();
    void Fail();

    QDBusConnection FBus;
    QString FRequestPath;
    bool FPending = false;
    QPointer<QScreen> FScreen;
    QDBusServiceWatcher* FWatcher = nullptr;
};

} // namespace moyin

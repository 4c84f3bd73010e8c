#pragma once
// Acts on the next real modal window once it is up, as a person would; a window that never
// appears fails the test instead of hanging it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class DialogDriver : public QObject {
public:
    // action runs once on the active modal widget; it must close it (or arrange for that).
    explicit DialogDriver(std::function<void(QWidget*)> action, int timeoutMs = 5000)
        : FAction(std::move(action)), FTimeoutMs(timeoutMs), FDeadline(timeoutMs) {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, &DialogDriver::Poll);
        FTimer.start();
    }
    bool acted() const { return FActed; }

private:
    void Poll() {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            FTimer.stop();
            FActed = true;
            FAction(modal);
            // An action that failed half-way must not leave the test waiting on its window.
            QPointer<QWidget> left(modal);
            QTimer::singleShot(FTimeoutMs, modal, [left] {
                if (auto* dialog = qobject_cast<QDialog*>(left.data()); dialog && dialog->isVisible())
                    dialog->done(0);
            });
            return;
        }
        if (FDeadline.hasExpired()) {
            FTimer.stop();
            // Nothing to act on: close whatever is open so the test can report instead of hanging.
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
        }
    }

    std::function<void(QWidget*)> FAction;
    int FTimeoutMs;
    QDeadlineTimer FDeadline;
    QTimer FTimer;
    bool FActed = false;
};

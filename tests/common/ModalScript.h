#pragma once
// Answers modal boxes and dialogs in widget tests through the seam, and runs a modal dialog while
// a callback acts in it like a person would.
#include "components/Seams.h"

#include <QApplication>
#include <QColor>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace moyin::test {

// Every request that reached the seam, as asked, in order; answers are taken from a queue. Without
// a queued answer a box gets OK (a question gets No) and a dialog is cancelled.
class ModalScript {
public:
    using Answer = std::function<int(TModalRequest&)>;

    ModalScript() {
        SetModalAnswerer([this](TModalRequest& r) {
            // Recorded as the program asked, before the answer fills it in.
            Requests.push_back(r);
            if (FAnswers.empty())
                return r.kind == TModalRequest::Question ? 7 : (r.kind <= TModalRequest::Information ? 1 : 0);
            Answer a = FAnswers.front();
            FAnswers.erase(FAnswers.begin());
            return a(r);
        });
    }
    ~ModalScript() { SetModalAnswerer({}); }

    void Then(Answer a) { FAnswers.push_back(std::move(a)); }
    void ThenOpenFile(const QString& path) {
        Then([path](TModalRequest& r) {
            r.value = path;
            return 1;
        });
    }
    void ThenSaveFile(const QString& path, int filterIndex = 1) {
        Then([path, filterIndex](TModalRequest& r) {
            r.value = path;
            r.filterIndex = filterIndex;
            return 1;
        });
    }
    void ThenInput(const QString& text, bool ok) {
        Then([text, ok](TModalRequest& r) {
            if (ok)
                r.value = text;
            return ok ? 1 : 0;
        });
    }
    void ThenColor(const QColor& c) {
        Then([c](TModalRequest& r) {
            r.color = c;
            return 1;
        });
    }
    void ThenYes() {
        Then([](TModalRequest&) { return 6; });
    }
    void ThenNo() {
        Then([](TModalRequest&) { return 7; });
    }
    int Pending() const { return int(FAnswers.size()); }

    // The requests of one kind, in order.
    std::vector<TModalRequest> Of(TModalRequest::Kind kind) const {
        std::vector<TModalRequest> out;
        for (const auto& r : Requests)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    std::vector<TModalRequest> Requests;

private:
    std::vector<Answer> FAnswers;
};

// Runs open(), which shows a modal dialog and returns when it closes, while act() works inside
// the dialog's event loop. A dialog still open after timeoutMs is closed and false returned.
inline bool DriveModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act,
                       int timeoutMs = 15000) {
    QObject context;
    bool timedOut = false;
    QTimer::singleShot(0, &context, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            act(modal);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &context, [&] {
        timedOut = true;
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    guard.start(timeoutMs);
    open();
    guard.stop();
    return !timedOut;
}

} // namespace moyin::test

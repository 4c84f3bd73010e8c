/*
 * Names and versions the application and wraps event delivery, so a std::exception thrown by a
 * handler is counted and shown instead of ending the run.
 */
#include "app/Application.h"

#include "MoyinVersion.h"
#include "components/MessageBox.h"

#include <exception>

namespace moyin {

TMoyinApplication::TMoyinApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("moyin"));
    setApplicationVersion(QStringLiteral(MOYIN_VERSION));
}

bool TMoyinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    }
    // After a caught exception the event counts as not handled.
    return false;
}

void TMoyinApplication::ShowException(const QString& message) {
    ++FExceptionCount;
    if (FMessageBox) {
        FMessageBox->ErrorDlg(message);
        return;
    }
    TlmMessageBox box;
    box.ErrorDlg(message);
}

} // namespace moyin

#pragma once
// The application object: an exception that leaves an event handler is shown to the user in a
// message box, and the program goes on with the next event.
#include "components/MessageBox.h"

#include <QApplication>
#include <QPointer>

namespace moyin {

class TMoyinApplication : public QApplication {
    Q_OBJECT
public:
    TMoyinApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The box that reports exceptions (the main window's); without one a box of its own is used.
    void SetMessageBox(TlmMessageBox* box) { FMessageBox = box; }
    // Shows message as an error box; the default report for an exception nobody caught.
    void ShowException(const QString& message);
    // Exceptions reported so far.
    int ExceptionCount() const { return FExceptionCount; }

private:
    QPointer<TlmMessageBox> FMessageBox;
    int FExceptionCount = 0;
};

} // namespace moyin

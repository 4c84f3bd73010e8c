#include "app/AppForms.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "batch/ThreadPool.h"
#include "core/ImageWarnings.h"
#include "i18n/Translations.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

namespace {

// The application icon in every size compiled in (see src/app/CMakeLists.txt).
QIcon ProgramIcon() {
    QIcon icon;
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        icon.addFile(it.next());
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    moyin::InstallImageWarningFilter(); // codec warnings only with MOYIN_DEBUG set
    // The workers exist before any window, and outlive them all.
    moyin::StartThreadPool();
    // Points are 1/96 inch on every screen, as in the compositor, so a label on the workspace
    // covers the same image pixels that its text covers in the saved picture.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    moyin::TMoyinApplication app(argc, argv);
    // Before the first window: every text is looked up when its control is made.
    moyin::InstallSystemTranslations();
    // The desktop matches the windows with the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(MOYIN_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    int result = 0;
    {
        moyin::TApplicationForms forms;
        app.SetMessageBox(&forms.MainForm().MessageBox());
        forms.MainForm().show();
        // The workspace of the last run comes back, and is kept from now on.
        forms.MainForm().RestoreWorkspace();
        forms.MainForm().SetAutosave(true);
        // "moyin FILE" (a file manager's "Open with"): the picture becomes the base image once the
        // window is up, so a file that does not open is reported over it.
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1) {
            const QString file = QFileInfo(args.at(1)).absoluteFilePath();
            QTimer::singleShot(0, &forms.MainForm(),
                               [&forms, file] { forms.MainForm().OpenBaseImageFile(file); });
        }
        result = app.exec();
        app.SetMessageBox(nullptr);
    }
    // Queued work drains while the application object still exists.
    moyin::StopThreadPool();
    return result;
}

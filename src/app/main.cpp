#include "app/AppForms.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "batch/ThreadPool.h"
#include "core/ImageWarnings.h"

int main(int argc, char** argv) {
    moyin::InstallImageWarningFilter(); // codec warnings only with MOYIN_DEBUG set
    // The workers exist before any window, and outlive them all.
    moyin::StartThreadPool();
    // Points are 1/96 inch on every screen, as in the compositor, so a label on the workspace
    // covers the same image pixels that its text covers in the saved picture.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    moyin::TMoyinApplication app(argc, argv);
    int result = 0;
    {
        moyin::TApplicationForms forms;
        app.SetMessageBox(&forms.MainForm().MessageBox());
        forms.MainForm().show();
        // The workspace of the last run comes back, and is kept from now on.
        forms.MainForm().RestoreWorkspace();
        forms.MainForm().SetAutosave(true);
        result = app.exec();
        app.SetMessageBox(nullptr);
    }
    // Queued work drains while the application object still exists.
    moyin::StopThreadPool();
    return result;
}

#include "app/AppForms.h"
#include "app/Application.h"
#include "app/MainForm.h"

int main(int argc, char** argv) {
    // Points are 1/96 inch on every screen, as in the compositor, so a label on the workspace
    // covers the same image pixels that its text covers in the saved picture.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    moyin::TMoyinApplication app(argc, argv);
    moyin::TApplicationForms forms;
    app.SetMessageBox(&forms.MainForm().MessageBox());
    forms.MainForm().show();
    return app.exec();
}

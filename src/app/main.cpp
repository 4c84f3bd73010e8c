#include "app/AppForms.h"
#include "app/Application.h"
#include "app/MainForm.h"

int main(int argc, char** argv) {
    moyin::TMoyinApplication app(argc, argv);
    moyin::TApplicationForms forms;
    app.SetMessageBox(&forms.MainForm().MessageBox());
    forms.MainForm().show();
    return app.exec();
}

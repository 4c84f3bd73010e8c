#pragma once
// Opens a picture file as the new base image, unchanged or redrawn at a typed size.
#include <QDialog>

class QRadioButton;
class QSpinBox;
class QPushButton;

namespace moyin {

class IMainHost;
class TlmLabBtnEdit;
class TlmLabel;

class TOpenImageForm : public QDialog {
    Q_OBJECT
public:
    TOpenImageForm(IMainHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally; true when a new base image was loaded.
    bool Execute();

    // Handlers, public so that the main window's tests can drive the dialog like a person.
    void Edit_ImageRightButtonClick();
    // Loads the chosen file; on success the dialog is reset and closed, otherwise it stays open
    // with the base image untouched and returns false.
    bool Btn_OKClick();
    void Btn_CancelClick();

    TlmLabBtnEdit* Edit_Image = nullptr;
    QRadioButton* rb_AutoSize = nullptr;
    QRadioButton* rb_CustomSize = nullptr;
    QSpinBox* se_Width = nullptr;
    QSpinBox* se_Height = nullptr;
    TlmLabel* Lab_ImageInfo = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    IMainHost& FHost;
};

} // namespace moyin

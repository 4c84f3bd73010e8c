#pragma once
// Creates a blank base image of a typed size in one colour.
#include <QDialog>
#include <QStringList>

class QSpinBox;
class QPushButton;

namespace moyin {

class IMainHost;
class TColorEdit;

class TNewBaseBitmapForm : public QDialog {
    Q_OBJECT
public:
    TNewBaseBitmapForm(IMainHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally; true when a new base image was created.
    bool Execute();

    // Creates the picture and closes; false (dialog stays open) when the size is refused.
    bool Btn_OKClick();
    void Btn_CancelClick();

    QSpinBox* se_Width = nullptr;
    QSpinBox* se_Height = nullptr;
    TColorEdit* EditColor = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    // The sixteen custom colours offered by EditColor, "ColorA=FFAED7" .. "ColorP=FFFFFF".
    static const QStringList& DefaultCustomColors();

protected:
    void showEvent(QShowEvent* event) override;

private:
    IMainHost& FHost;
};

} // namespace moyin

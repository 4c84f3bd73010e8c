#pragma once
// Changes the base image's pixel size or its transparency while the workspace shows the result;
// on closing the change is either baked into the picture or discarded.
#include "core/PaintImage.h"

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace moyin {

class IMainHost;
class TlmLabel;

class TPanelBaseEditorForm : public QDialog {
    Q_OBJECT
public:
    TPanelBaseEditorForm(IMainHost& host, QWidget* parent = nullptr);

    // The two entries of the base panel menu. Each reports a missing base image itself and then
    // does not open.
    void ShowChangeSize();
    void ShowChangeAlpha();

    void Btn_SizeOKClick();
    void tk_ImageAlphaChange(int position);
    // Keeps or discards the changes of this showing; the dialog always closes afterwards.
    void FormCloseQuery();

    // The slider's hint as the balloon shows it, e.g. "透明度: 30".
    QString AlphaHint() const;
    // The picture saved on entry: the source of every resize and what a discard restores.
    const QByteArray& OLDStream() const { return FOLDStream; }

    QWidget* Panel_ChangeSize = nullptr;
    QSpinBox* se_Width = nullptr;
    QSpinBox* se_Height = nullptr;
    TlmLabel* Lab_ImageInfo = nullptr;
    QPushButton* Btn_SizeOK = nullptr;
    QCheckBox* cb_OLDStream = nullptr;
    QWidget* Panel_Alpha = nullptr;
    QSlider* tk_ImageAlpha = nullptr;
    QLabel* Lab_AlphaValue = nullptr; // the slider's position as a percentage, beside it

    void done(int result) override;

private:
    bool Enter(bool sizeFace);
    void Restore();

    IMainHost& FHost;
    QByteArray FOLDStream;
    int FTag = 0;
    TAlphBlendValue FEntryAlpha = 100;
    bool FEntryGray = false;
    bool FClosing = false;
};

} // namespace moyin

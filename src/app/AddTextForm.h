#pragma once
// The text label dialog: writes a new text label with a live preview, or changes the font of an
// existing one.
#include "core/Labels.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace moyin {

class TMainForm;
class TLabelFrame;
class TTickTrackBar;
class TFontPreviewComboBox;
class TFontColorEdit;

class TAddTextForm : public QDialog {
    Q_OBJECT
public:
    TAddTextForm(TMainForm& main, QWidget* parent = nullptr);

    // Add mode: a new label on the workspace when OK is pressed.
    void ShowAddTextForm();
    // Edit mode: OK gives label the preview's font.
    void ShowEditTextForm(TLabelFrame* label);
    // The two preparations the entries run before showing, for callers that show it themselves.
    void PrepareAdd();
    void PrepareEdit(TLabelFrame* label);

    TLabelFrame* PLabAddress() const { return FPLabAddress; }

    // Handlers, public so that tests drive the dialog as a person would.
    void edtCaptionChange();
    void cbxFontsChange();
    void trkPointSizeChange();
    void edtFontColorChange();
    void chkBoldClick();
    void chkItalicClick();
    void chkStrikeoutClick();
    void chkUnderlineClick();
    void trkPointSizeDrawTick(QPainter& Canvas, int Index, QPoint Tick);
    void btnOKClick();

    QLabel* Label1 = nullptr;
    QPlainTextEdit* edtCaption = nullptr;
    QGroupBox* Gb_TextStyle = nullptr;
    QLabel* Label2 = nullptr;
    TFontPreviewComboBox* cbxFonts = nullptr;
    QLabel* Label6 = nullptr;
    TTickTrackBar* trkPointSize = nullptr;
    QLabel* Label3 = nullptr;
    TFontColorEdit* edtFontColor = nullptr;
    QGroupBox* grpFontStyle = nullptr;
    QCheckBox* chkBold = nullptr;
    QCheckBox* chkItalic = nullptr;
    QCheckBox* chkStrikeout = nullptr;
    QCheckBox* chkUnderline = nullptr;
    QGroupBox* grpPreview = nullptr;
    QLabel* lblPreview = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // The effects, shown below the buttons when "效果 >>" is pressed.
    QPushButton* btnEffects = nullptr;
    QGroupBox* grpEffects = nullptr;
    QSpinBox* spnOpacity = nullptr;
    QSpinBox* spnRotation = nullptr;
    QSpinBox* spnOutline = nullptr;
    TFontColorEdit* edtOutlineColor = nullptr;
    QCheckBox* chkShadow = nullptr;
    QSpinBox* spnShadowDX = nullptr;
    QSpinBox* spnShadowDY = nullptr;
    QSpinBox* spnShadowBlur = nullptr;
    TFontColorEdit* edtShadowColor = nullptr;
    // The preview of a label with effects, drawn the compositor's way; lblPreview shows the others.
    QLabel* lblStyledPreview = nullptr;

    // The effects as the controls set them: opacity, outline, shadow and rotation.
    int EffectOpacity() const;
    TLabelOutline EffectOutline() const;
    std::optional<TLabelShadow> EffectShadow() const;
    double EffectRotation() const;
    bool HasEffects() const;
    // Redraws the preview for the effects in force.
    void UpdateStyledPreview();

private:
    void CreateControls();
    // The font and colour of the last label added, when there was one.
    void RecallLastFont();
    void SetStyleFlag(void (QFont::*setter)(bool), bool on);
    void SetPreviewFont(const QFont& font);
    // Selects family in the font box without touching the preview; no selection when it is not listed.
    void ShowFamily(const QString& family);
    void CreateEffectControls();
    void ShowEffects(bool shown);
    // Sets the effect controls without redrawing in between.
    void SetEffects(const TextLabelData& look);

    TMainForm& FMain;
    QPointer<TLabelFrame> FPLabAddress;
    bool FEditMode = false;
};

} // namespace moyin

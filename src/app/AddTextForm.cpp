/*
 * Builds and runs the text label dialog; one instance both adds new labels and edits an existing
 * TLabelFrame. PrepareAdd or PrepareEdit loads the controls. Each control's handler then rebuilds
 * the QFont or colour held by lblPreview, and btnOKClick reads the result back from that preview
 * and the effect controls. lblPreview is the state every part shares: SetPreviewFont is the one
 * path that changes its font, and it also refreshes lblStyledPreview, which takes the preview's
 * place whenever an effect is set. Adding a label stores its font and colour in QSettings so that
 * RecallLastFont can offer them the next time.
 */
#include "app/AddTextForm.h"

#include "app/MainForm.h"
#include "app/TextControls.h"
#include "components/MessageBox.h"
#include "components/SmallControls.h"
#include "core/DrawImage.h"
#include "core/Labels.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

namespace moyin {

namespace {

const QColor Cream(0xFF, 0xFB, 0xF0);

// The font, size, style and colour of the last text label added, offered for the next one.
const char* const LastFontKey = "AddText/Font";
const char* const LastColorKey = "AddText/Color";

// Every read and write of the last font goes through this one user-scoped native store, so
// RecallLastFont finds what btnOKClick saved.
QSettings MoyinSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                     QStringLiteral("moyin"));
}

// Gives each style check box a caption drawn in the style it toggles, e.g. the bold box in bold:
// Verdana at the dialog font's point size, with only the flag reached through the member pointer
// switched on.
QFont StyledCaptionFont(const QFont& base, void (QFont::*setter)(bool)) {
    QFont f(QStringLiteral("Verdana"), base.pointSize());
    (f.*setter)(true);
    return f;
}

} // namespace

// The dialog keeps a reference to the main form for its font, palette, base image and label
// placement, so the main form must outlive the dialog.
TAddTextForm::TAddTextForm(TMainForm& main, QWidget* parent) : QDialog(parent), FMain(main) {
    setWindowTitle(tr("添加文本"));
    setFont(main.MainFont());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The 434 here equals DialogHeight, defined further down; ShowEffects later changes only the
    // height, by EffectsHeight.
    setFixedSize(310, 434);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Cream);
    setPalette(pal);
    setAutoFillBackground(true);
    CreateControls();
}

void TAddTextForm::CreateControls() {
    Label1 = new QLabel(tr("文本"), this);
    Label1->setGeometry(10, 6, 120, 16);

    edtCaption = new QPlainTextEdit(this);
    edtCaption->setObjectName(QStringLiteral("edtCaption"));
    edtCaption->setGeometry(10, 24, 291, 67);
    edtCaption->setTabChangesFocus(true);
    // Every caption edit goes through edtCaptionChange, so lblPreview's text mirrors the edit box;
    // PrepareAdd blocks this signal while it clears the box.
    connect(edtCaption, &QPlainTextEdit::textChanged, this, [this] { edtCaptionChange(); });

    Gb_TextStyle = new QGroupBox(tr("文本样式"), this);
    Gb_TextStyle->setGeometry(10, 96, 291, 176);

    Label2 = new QLabel(tr("字体: "), Gb_TextStyle);
    Label2->setGeometry(8, 24, 40, 20);
    cbxFonts = new TFontPreviewComboBox(Gb_TextStyle);
    cbxFonts->setObjectName(QStringLiteral("cbxFonts"));
    cbxFonts->setGeometry(50, 22, 231, 24);
    connect(cbxFonts, &QFontComboBox::currentFontChanged, this, [this] { cbxFontsChange(); });

    Label6 = new QLabel(tr("大小:"), Gb_TextStyle);
    Label6->setGeometry(8, 54, 40, 20);
    trkPointSize = new TTickTrackBar(Gb_TextStyle);
    trkPointSize->setObjectName(QStringLiteral("trkPointSize"));
    trkPointSize->setGeometry(40, 52, 248, 40);
    // Nineteen steps, 0 to 18. Each value is an index into FontSizes(), which both
    // trkPointSizeChange and the tick painter read, so FontSizes() must have at least 19 entries.
    trkPointSize->setRange(0, 18);
    trkPointSize->setValue(0);
    trkPointSize->OnDrawTick = [this](QPainter& c, int i, QPoint t) { trkPointSizeDrawTick(c, i, t); };
    connect(trkPointSize, &QSlider::valueChanged, this, [this] { trkPointSizeChange(); });

    Label3 = new QLabel(tr("颜色: "), Gb_TextStyle);
    Label3->setGeometry(8, 98, 40, 20);
    edtFontColor = new TFontColorEdit(Gb_TextStyle);
    edtFontColor->setObjectName(QStringLiteral("edtFontColor"));
    edtFontColor->setGeometry(50, 95, 120, 24);
    connect(edtFontColor, &TFontColorEdit::ColorChanged, this, [this] { edtFontColorChange(); });

    grpFontStyle = new QGroupBox(tr("字体样式"), Gb_TextStyle);
    grpFontStyle->setGeometry(8, 122, 275, 46);
    chkBold = new QCheckBox(tr("粗体"), grpFontStyle);
    chkItalic = new QCheckBox(tr("斜体"), grpFontStyle);
    chkStrikeout = new QCheckBox(tr("删去线"), grpFontStyle);
    chkUnderline = new QCheckBox(tr("下划线"), grpFontStyle);
    chkBold->setFont(StyledCaptionFont(font(), &QFont::setBold));
    chkItalic->setFont(StyledCaptionFont(font(), &QFont::setItalic));
    chkStrikeout->setFont(StyledCaptionFont(font(), &QFont::setStrikeOut));
    chkUnderline->setFont(StyledCaptionFont(font(), &QFont::setUnderline));
    chkBold->setGeometry(10, 20, 60, 20);
    chkItalic->setGeometry(75, 20, 60, 20);
    chkStrikeout->setGeometry(140, 20, 65, 20);
    chkUnderline->setGeometry(208, 20, 65, 20);
    FitCaptionRow({chkBold, chkItalic, chkStrikeout, chkUnderline}, grpFontStyle->width() - 4);
    // Programmatic changes run the handlers too, so the preview always follows the boxes.
    connect(chkBold, &QCheckBox::toggled, this, [this] { chkBoldClick(); });
    connect(chkItalic, &QCheckBox::toggled, this, [this] { chkItalicClick(); });
    connect(chkStrikeout, &QCheckBox::toggled, this, [this] { chkStrikeoutClick(); });
    connect(chkUnderline, &QCheckBox::toggled, this, [this] { chkUnderlineClick(); });

    grpPreview = new QGroupBox(tr("预览"), this);
    grpPreview->setGeometry(10, 276, 289, 126);
    lblPreview = new QLabel(grpPreview);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    // Plain text at top-left with no margin or indent, so after adjustSize the preview is exactly
    // as large as its text.
    lblPreview->setTextFormat(Qt::PlainText);
    lblPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPreview->setMargin(0);
    lblPreview->setIndent(0);
    lblPreview->move(10, 22);

    btnOK = new QPushButton(tr("确定"), this);
    btnOK->setGeometry(144, 406, 75, 25);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    // btnOKClick runs before accept, so the label is written while the controls still hold their
    // values. The dialog closes even when btnOKClick returns early because the text is empty or
    // there is no base image.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        btnOKClick();
        accept();
    });
    btnCancel = new QPushButton(tr("取消"), this);
    btnCancel->setGeometry(226, 406, 75, 25);
    btnCancel->setAutoDefault(false);
    // Cancel closes the dialog without touching any label.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    CreateEffectControls();
}

namespace {
// The dialog's height without effects. The effects group is placed at this y, below the visible
// area, until ShowEffects enlarges the dialog by EffectsHeight.
constexpr int DialogHeight = 434;
constexpr int EffectsHeight = 140;
} // namespace

void TAddTextForm::CreateEffectControls() {
    btnEffects = new QPushButton(tr("效果 >>"), this);
    btnEffects->setObjectName(QStringLiteral("btnEffects"));
    btnEffects->setGeometry(10, 406, 75, 25);
    btnEffects->setCheckable(true);
    btnEffects->setAutoDefault(false);
    connect(btnEffects, &QPushButton::toggled, this, [this](bool on) { ShowEffects(on); });

    grpEffects = new QGroupBox(tr("效果"), this);
    grpEffects->setGeometry(10, DialogHeight, 291, EffectsHeight - 6);
    auto label = [this](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, grpEffects);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    // Each spin box gets its value before its signal is connected, because UpdateStyledPreview
    // uses lblStyledPreview, which is made only at the end of this method.
    auto spin = [this](const char* name, int lo, int hi, int value, int x, int y, int w) {
        auto* b = new QSpinBox(grpEffects);
        b->setObjectName(QString::fromLatin1(name));
        b->setRange(lo, hi);
        b->setValue(value);
        b->setGeometry(x, y, w, 22);
        connect(b, &QSpinBox::valueChanged, this, [this] { UpdateStyledPreview(); });
        return b;
    };
    QLabel* opacityLabel = label(tr("不透明度:"), 8, 20, 60);
    // Opacity starts at 100, the value at which HasEffects sees no opacity effect; 1 is the floor,
    // the same floor TLabelPlacement::SetStyle clamps to.
    spnOpacity = spin("spnOpacity", 1, 100, 100, 70, 20, 60);
    spnOpacity->setSuffix(QStringLiteral(" %"));
    QLabel* rotationLabel = label(tr("旋转:"), 150, 20, 40);
    spnRotation = spin("spnRotation", -180, 180, 0, 190, 20, 60);
    spnRotation->setSuffix(QStringLiteral("°"));
    FitCaptionRow({opacityLabel, spnOpacity, rotationLabel, spnRotation}, grpEffects->width() - 8);
    QLabel* outlineLabel = label(tr("描边:"), 8, 48, 60);
    // An outline width of 0 means no outline, whatever colour the box next to it holds.
    spnOutline = spin("spnOutline", 0, 20, 0, 70, 48, 60);
    edtOutlineColor = new TFontColorEdit(grpEffects);
    edtOutlineColor->setObjectName(QStringLiteral("edtOutlineColor"));
    edtOutlineColor->setGeometry(150, 48, 120, 22);
    FitCaptionRow({outlineLabel, spnOutline, edtOutlineColor}, grpEffects->width() - 8);
    // The default colour is set before the ColorChanged connection below, so it does not redraw
    // the preview before that preview exists.
    edtOutlineColor->SetSelectedColor(Qt::white);
    connect(edtOutlineColor, &TFontColorEdit::ColorChanged, this, [this] { UpdateStyledPreview(); });
    chkShadow = new QCheckBox(tr("阴影"), grpEffects);
    chkShadow->setObjectName(QStringLiteral("chkShadow"));
    chkShadow->setGeometry(8, 76, 60, 22);
    connect(chkShadow, &QCheckBox::toggled, this, [this] { UpdateStyledPreview(); });
    // Shadow offsets and blur start at 2 and count only while chkShadow is checked.
    spnShadowDX = spin("spnShadowDX", -50, 50, 2, 70, 76, 50);
    spnShadowDY = spin("spnShadowDY", -50, 50, 2, 124, 76, 50);
    QLabel* blurLabel = label(tr("模糊:"), 180, 76, 40);
    spnShadowBlur = spin("spnShadowBlur", 0, 30, 2, 220, 76, 50);
    FitCaptionRow({chkShadow, spnShadowDX, spnShadowDY, blurLabel, spnShadowBlur}, grpEffects->width() - 8);
    QLabel* shadowColorLabel = label(tr("阴影颜色:"), 8, 104, 60);
    edtShadowColor = new TFontColorEdit(grpEffects);
    edtShadowColor->setObjectName(QStringLiteral("edtShadowColor"));
    edtShadowColor->setGeometry(70, 104, 120, 22);
    FitCaptionRow({shadowColorLabel, edtShadowColor}, grpEffects->width() - 8);
    edtShadowColor->SetSelectedColor(Qt::black);
    connect(edtShadowColor, &TFontColorEdit::ColorChanged, this, [this] { UpdateStyledPreview(); });
    grpEffects->hide();

    // Sits at the same spot as lblPreview; UpdateStyledPreview shows exactly one of the two.
    lblStyledPreview = new QLabel(grpPreview);
    lblStyledPreview->setObjectName(QStringLiteral("lblStyledPreview"));
    lblStyledPreview->move(10, 22);
    lblStyledPreview->hide();
}

// The width stays the same and the height switches between 434 and 574, e.g. when btnEffects is
// toggled on.
void TAddTextForm::ShowEffects(bool shown) {
    grpEffects->setVisible(shown);
    setFixedSize(width(), DialogHeight + (shown ? EffectsHeight : 0));
    btnEffects->setText(shown ? tr("效果 <<") : tr("效果 >>"));
}

int TAddTextForm::EffectOpacity() const {
    return spnOpacity->value();
}

TLabelOutline TAddTextForm::EffectOutline() const {
    // The outline colour is always returned; only Width decides whether an outline is drawn.
    return TLabelOutline{edtOutlineColor->SelectedColor(), spnOutline->value()};
}

std::optional<TLabelShadow> TAddTextForm::EffectShadow() const {
    // An unchecked shadow box gives no shadow at all, whatever the offset, blur and colour boxes
    // hold.
    if (!chkShadow->isChecked())
        return std::nullopt;
    return TLabelShadow{edtShadowColor->SelectedColor(), spnShadowDX->value(), spnShadowDY->value(),
                        spnShadowBlur->value()};
}

double TAddTextForm::EffectRotation() const {
    return spnRotation->value();
}

bool TAddTextForm::HasEffects() const {
    // An effect counts as soon as one value leaves its neutral setting: opacity below 100, an
    // outline at least 1 wide, a checked shadow, or a rotation other than 0.
    return EffectOpacity() < 100 || EffectOutline().Width > 0 || EffectShadow() || EffectRotation() != 0;
}

void TAddTextForm::SetEffects(const TextLabelData& look) {
    // The nine controls are loaded with their signals blocked, so the styled preview is drawn once
    // at the end rather than after each value.
    for (QObject* o :
         std::initializer_list<QObject*>{spnOpacity, spnRotation, spnOutline, edtOutlineColor, chkShadow,
                                         spnShadowDX, spnShadowDY, spnShadowBlur, edtShadowColor})
        o->blockSignals(true);
    spnOpacity->setValue(look.Opacity);
    // The spin box holds whole degrees, so a rotation of 12.6 shows as 13.
    spnRotation->setValue(int(std::lround(look.Rotation)));
    spnOutline->setValue(look.Outline.Width);
    // A label without an outline shows white in the colour box, the default from
    // CreateEffectControls, rather than its stored colour.
    edtOutlineColor->SetSelectedColor(look.Outline.Width > 0 ? look.Outline.Color : QColor(Qt::white));
    chkShadow->setChecked(bool(look.Shadow));
    // Without a shadow, the offset, blur and colour boxes keep whatever values they held before.
    if (look.Shadow) {
        spnShadowDX->setValue(look.Shadow->DX);
        spnShadowDY->setValue(look.Shadow->DY);
        spnShadowBlur->setValue(look.Shadow->Blur);
        edtShadowColor->SetSelectedColor(look.Shadow->Color);
    }
    for (QObject* o :
         std::initializer_list<QObject*>{spnOpacity, spnRotation, spnOutline, edtOutlineColor, chkShadow,
                                         spnShadowDX, spnShadowDY, spnShadowBlur, edtShadowColor})
        o->blockSignals(false);
    UpdateStyledPreview();
}

void TAddTextForm::UpdateStyledPreview() {
    // With an empty caption the plain preview is always shown, even when effects are set.
    const bool styled = HasEffects() && !lblPreview->text().isEmpty();
    lblPreview->setVisible(!styled);
    lblStyledPreview->setVisible(styled);
    if (!styled)
        return;
    // The label as the compositor draws it, on a picture just large enough for it.
    const QFont f = lblPreview->font();
    TextLabelData d;
    d.Caption = lblPreview->text();
    d.FontName = f.family();
    // A font set in pixels has no point size, so 12 is used for it here.
    d.FontSize = f.pointSize() > 0 ? f.pointSize() : 12;
    d.Color = lblPreview->palette().color(QPalette::WindowText);
    d.Bold = f.bold();
    d.Italic = f.italic();
    d.Underline = f.underline();
    d.StrikeOut = f.strikeOut();
    d.Opacity = EffectOpacity();
    d.Outline = EffectOutline();
    d.Shadow = EffectShadow();
    d.Rotation = EffectRotation();
    // The picture is the preview group less 20 by 30 pixels for its border and title; with the
    // group at 289 by 126 that gives 269 by 96.
    const QSize room = grpPreview->size() - QSize(20, 30);
    // Anchored at the centre of the picture, not at its top-left corner.
    d.Anchor = TAnchor::Center;
    DrawScene scene;
    scene.TextLabels.push_back(d);
    QImage picture(room, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    QPainter p(&picture);
    TPictureFacts facts;
    facts.Width = room.width();
    facts.Height = room.height();
    DrawSceneLabels(p, scene, facts, room);
    // Painting is ended before the image is turned into a pixmap.
    p.end();
    lblStyledPreview->setPixmap(QPixmap::fromImage(picture));
    lblStyledPreview->adjustSize();
}

// The single path for font changes. The plain preview is resized to its new text, and the styled
// one is redrawn once it exists; while CreateEffectControls has not yet run, lblStyledPreview is
// still null and the redraw is skipped.
void TAddTextForm::SetPreviewFont(const QFont& font) {
    lblPreview->setFont(font);
    lblPreview->adjustSize();
    if (lblStyledPreview)
        UpdateStyledPreview();
}

// ---- entries ----

void TAddTextForm::PrepareAdd() {
    // Add mode: OK places a new label instead of changing one.
    FPLabAddress = nullptr;
    FEditMode = false;
    {
        // Blocked so that clearing does not run edtCaptionChange; lblPreview is cleared just below
        // instead.
        const QSignalBlocker block(edtCaption);
        edtCaption->clear();
    }
    lblPreview->clear();
    lblPreview->adjustSize();
    const QFont mainFont = FMain.MainFont();
    SetPreviewFont(mainFont);
    QPalette pal = lblPreview->palette();
    pal.setColor(QPalette::WindowText, FMain.palette().color(QPalette::WindowText));
    lblPreview->setPalette(pal);
    // The colour box takes the dialog's own text colour as both default and selection, while the
    // preview takes the main form's.
    edtFontColor->SetDefaultColor(palette().color(QPalette::WindowText));
    edtFontColor->SetSelectedColor(palette().color(QPalette::WindowText));
    // The box shows the family the preview draws with, so the label gets what the box shows.
    ShowFamily(mainFont.family());
    // These resets run with signals live, so any box or slider whose value changes passes through
    // its handler into the preview font; e.g. a bold box left checked by an earlier edit removes
    // bold from the preview.
    trkPointSize->setValue(0);
    chkBold->setChecked(false);
    chkItalic->setChecked(false);
    chkStrikeout->setChecked(false);
    chkUnderline->setChecked(false);
    RecallLastFont();
    SetEffects(TextLabelData());
    setWindowTitle(tr("添加文本"));
}

void TAddTextForm::RecallLastFont() {
    const QSettings settings = MoyinSettings();
    QFont font;
    const QColor color(settings.value(QLatin1String(LastColorKey)).toString());
    // Both keys must hold usable values. A font string that does not parse or an invalid colour,
    // as when nothing was saved yet, leaves the add-mode defaults as they are.
    if (!font.fromString(settings.value(QLatin1String(LastFontKey)).toString()) || !color.isValid())
        return;
    if (font.pointSize() > 0)
        trkPointSize->setValue(std::min(FontSizeIndex(QString::number(font.pointSize())), 18));
    ShowFamily(font.family());
    for (auto [box, on] :
         {std::pair{chkBold, font.bold()}, std::pair{chkItalic, font.italic()},
          std::pair{chkStrikeout, font.strikeOut()}, std::pair{chkUnderline, font.underline()}}) {
        // Blocked because SetPreviewFont below gives the preview the whole saved font at once.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    SetPreviewFont(font);
    edtFontColor->SetSelectedColor(color);
    QPalette pal = lblPreview->palette();
    pal.setColor(QPalette::WindowText, color);
    lblPreview->setPalette(pal);
}

// The label's font reaches the preview first. The slider, font box and check boxes are then set
// with their signals live, so any that changes value also passes through its handler to the
// preview.
void TAddTextForm::PrepareEdit(TLabelFrame* label) {
    if (!label)
        return;
    edtCaption->setPlainText(label->Caption());
    lblPreview->setText(label->Caption());
    SetPreviewFont(label->font());
    QPalette pal = lblPreview->palette();
    pal.setColor(QPalette::WindowText, label->FontColor());
    lblPreview->setPalette(pal);
    edtFontColor->SetSelectedColor(label->FontColor());
    trkPointSize->setValue(FontSizeIndex(QString::number(label->font().pointSize())));
    ShowFamily(label->font().family());
    chkBold->setChecked(label->font().bold());
    chkItalic->setChecked(label->font().italic());
    chkStrikeout->setChecked(label->font().strikeOut());
    chkUnderline->setChecked(label->font().underline());
    SetEffects(label->Snapshot());
    // Set only after all loading. FPLabAddress is a QPointer, so a label destroyed while the
    // dialog is open reads as null in btnOKClick.
    FPLabAddress = label;
    FEditMode = true;
    setWindowTitle(tr("编辑文本"));
}

void TAddTextForm::ShowAddTextForm() {
    PrepareAdd();
    // Modal; returns once OK or Cancel closes the dialog.
    exec();
}

void TAddTextForm::ShowEditTextForm(TLabelFrame* label) {
    // A null label opens nothing.
    if (!label)
        return;
    PrepareEdit(label);
    exec();
}

// ---- live preview ----

void TAddTextForm::edtCaptionChange() {
    lblPreview->setText(edtCaption->toPlainText());
    lblPreview->adjustSize();
    UpdateStyledPreview();
}

void TAddTextForm::ShowFamily(const QString& family) {
    const QSignalBlocker block(cbxFonts);
    // findText gives -1 for a family that is not listed, which clears the selection. The blocker
    // keeps cbxFontsChange from running, so the preview font stays as it is.
    cbxFonts->setCurrentIndex(cbxFonts->findText(family, Qt::MatchExactly));
}

void TAddTextForm::cbxFontsChange() {
    // Without a listed family the preview keeps its own: an empty or unknown name would be drawn
    // in whatever face the platform falls back to.
    if (cbxFonts->currentIndex() < 0)
        return;
    QFont f = lblPreview->font();
    f.setFamily(cbxFonts->itemText(cbxFonts->currentIndex()));
    SetPreviewFont(f);
}

void TAddTextForm::trkPointSizeChange() {
    QFont f = lblPreview->font();
    // The slider value is an index into FontSizes(), whose entries are numbers as text; step 0
    // gives the point size of the first entry.
    f.setPointSize(FontSizes().at(trkPointSize->value()).toInt());
    SetPreviewFont(f);
}

void TAddTextForm::edtFontColorChange() {
    QPalette pal = lblPreview->palette();
    // The preview's WindowText colour is the one colour btnOKClick and UpdateStyledPreview read
    // back.
    pal.setColor(QPalette::WindowText, edtFontColor->SelectedColor());
    lblPreview->setPalette(pal);
    UpdateStyledPreview();
}

// Shared by the four style check boxes; the member pointer chooses which QFont flag is set on a
// copy of the preview font.
void TAddTextForm::SetStyleFlag(void (QFont::*setter)(bool), bool on) {
    QFont f = lblPreview->font();
    (f.*setter)(on);
    SetPreviewFont(f);
}

void TAddTextForm::chkBoldClick() {
    SetStyleFlag(&QFont::setBold, chkBold->isChecked());
}

void TAddTextForm::chkItalicClick() {
    SetStyleFlag(&QFont::setItalic, chkItalic->isChecked());
}

void TAddTextForm::chkStrikeoutClick() {
    SetStyleFlag(&QFont::setStrikeOut, chkStrikeout->isChecked());
}

void TAddTextForm::chkUnderlineClick() {
    SetStyleFlag(&QFont::setUnderline, chkUnderline->isChecked());
}

// Draws each size caption centred under its tick in a 7-point face of the dialog family, e.g. a
// caption 12 pixels wide under a tick at x 40 starts at x 34. The baseline is set to ascent plus
// 1, so the text's top sits one pixel below the tick point.
void TAddTextForm::trkPointSizeDrawTick(QPainter& Canvas, int Index, QPoint Tick) {
    Canvas.setBrush(trkPointSize->palette().color(QPalette::Window));
    QFont f(font().family());
    f.setPointSize(7);
    // Nineteen captions share the track; narrowed a little so neighbours stay apart.
    f.setStretch(80);
    Canvas.setFont(f);
    const QString text = FontSizes().at(Index);
    const int w = Canvas.fontMetrics().horizontalAdvance(text);
    const int x = Tick.x() - w / 2;
    Canvas.drawText(QPoint(x, Tick.y() + 1 + Canvas.fontMetrics().ascent()), text);
}

// ---- OK ----

void TAddTextForm::btnOKClick() {
    // With empty text nothing is changed or placed.
    if (lblPreview->text().isEmpty())
        return;
    const QColor color = lblPreview->palette().color(QPalette::WindowText);
    // Edit mode neither checks the base image nor stores the font as the last one used.
    if (FEditMode) {
        // What the dialog shows is what the label gets: its text as well as its font.
        if (FPLabAddress) {
            FPLabAddress->AssignFont(lblPreview->font(), color);
            FPLabAddress->SetCaption(edtCaption->toPlainText());
            FPLabAddress->SetEffects(EffectOpacity(), EffectOutline(), EffectShadow(), EffectRotation());
        }
        return;
    }
    // A base image of size zero stops the add with an error box.
    if (FMain.BaseImage().GetImageSize() == 0) {
        FMain.MessageBox().ErrorDlg(tr("未创建底图无法添加."));
        return;
    }
    TLabelLook look;
    look.Opacity = EffectOpacity();
    look.Outline = EffectOutline();
    look.Shadow = EffectShadow();
    look.Rotation = EffectRotation();
    FMain.PlaceTextLabel(edtCaption->toPlainText(), lblPreview->font(), color, look);
    // Only a label that was actually placed is remembered. The colour is saved with its alpha as
    // #AARRGGBB text, which the QColor string constructor in RecallLastFont reads back.
    QSettings settings = MoyinSettings();
    settings.setValue(QLatin1String(LastFontKey), lblPreview->font().toString());
    settings.setValue(QLatin1String(LastColorKey), color.name(QColor::HexArgb));
}

} // namespace moyin

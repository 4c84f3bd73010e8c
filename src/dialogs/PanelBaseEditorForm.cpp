/*
 * Builds a dialog with two panels, one for pixel size and one for transparency, and Enter shows
 * only one of them per showing. Enter stores the base image's bytes, alpha and gray flag as they
 * were. Btn_SizeOKClick and tk_ImageAlphaChange then change the live base image and the workspace
 * at once. Every close passes through done, which runs FormCloseQuery once to either save the
 * result or hand the stored state to Restore. Enter must run before exec, because every later step
 * reads what it stored.
 */
#include "dialogs/PanelBaseEditorForm.h"

#include "components/MessageBox.h"
#include "components/SmallControls.h"
#include "dialogs/DialogUtil.h"
#include "dialogs/MainHost.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace moyin {

TPanelBaseEditorForm::TPanelBaseEditorForm(IMainHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("PanelBaseEditorForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);

    Panel_ChangeSize = new QWidget(this);
    Panel_ChangeSize->setObjectName(QStringLiteral("Panel_ChangeSize"));
    auto* sizeGrid = new QGridLayout(Panel_ChangeSize);
    sizeGrid->setContentsMargins(0, 0, 0, 0);
    sizeGrid->setHorizontalSpacing(8);
    sizeGrid->setVerticalSpacing(10);
    Lab_ImageInfo = new TlmLabel(Panel_ChangeSize);
    Lab_ImageInfo->setObjectName(QStringLiteral("Lab_ImageInfo"));
    SetupInfoLabel(*Lab_ImageInfo);
    Lab_ImageInfo->SetCaption(tr("原 = "));
    se_Width = MakeSizeSpin(Panel_ChangeSize, QStringLiteral("se_Width"));
    se_Height = MakeSizeSpin(Panel_ChangeSize, QStringLiteral("se_Height"));
    cb_OLDStream = new QCheckBox(tr("原图"), Panel_ChangeSize);
    cb_OLDStream->setObjectName(QStringLiteral("cb_OLDStream"));
    Btn_SizeOK = new QPushButton(tr("更改"), Panel_ChangeSize);
    Btn_SizeOK->setObjectName(QStringLiteral("Btn_SizeOK"));
    sizeGrid->addWidget(Lab_ImageInfo, 0, 0, 1, 4);
    sizeGrid->addWidget(new QLabel(tr("宽: "), Panel_ChangeSize), 1, 0, Qt::AlignRight);
    sizeGrid->addWidget(se_Width, 1, 1);
    sizeGrid->addWidget(new QLabel(tr("长: "), Panel_ChangeSize), 1, 2, Qt::AlignRight);
    sizeGrid->addWidget(se_Height, 1, 3);
    sizeGrid->addWidget(cb_OLDStream, 2, 1);
    sizeGrid->addWidget(Btn_SizeOK, 2, 3);
    sizeGrid->setColumnMinimumWidth(1, 100);
    sizeGrid->setColumnMinimumWidth(3, 100);
    root->addWidget(Panel_ChangeSize);

    Panel_Alpha = new QWidget(this);
    Panel_Alpha->setObjectName(QStringLiteral("Panel_Alpha"));
    auto* alphaBox = new QVBoxLayout(Panel_Alpha);
    alphaBox->setContentsMargins(0, 0, 0, 0);
    alphaBox->setSpacing(2);
    tk_ImageAlpha = new QSlider(Qt::Horizontal, Panel_Alpha);
    tk_ImageAlpha->setObjectName(QStringLiteral("tk_ImageAlpha"));
    // The lowest position is 1, not 0, which is the same floor tk_ImageAlphaChange clamps to, so
    // the slider cannot ask for an alpha of 0.
    tk_ImageAlpha->setRange(1, 100);
    tk_ImageAlpha->setValue(100);
    tk_ImageAlpha->setTickInterval(2);
    tk_ImageAlpha->setTickPosition(QSlider::TicksBelow);
    tk_ImageAlpha->setPageStep(10);
    tk_ImageAlpha->setMinimumWidth(320);
    Lab_AlphaValue = new QLabel(Panel_Alpha);
    Lab_AlphaValue->setObjectName(QStringLiteral("Lab_AlphaValue"));
    Lab_AlphaValue->setMinimumWidth(44);
    Lab_AlphaValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont valueFont = Lab_AlphaValue->font();
    valueFont.setBold(true);
    Lab_AlphaValue->setFont(valueFont);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(tk_ImageAlpha, 1);
    sliderRow->addWidget(Lab_AlphaValue);
    auto* scale = new QHBoxLayout;
    scale->addWidget(new QLabel(tr("透明"), Panel_Alpha));
    scale->addStretch(1);
    scale->addWidget(new QLabel(tr("不透明"), Panel_Alpha));
    scale->addSpacing(50);
    alphaBox->addLayout(sliderRow);
    alphaBox->addLayout(scale);
    root->addWidget(Panel_Alpha);

    connect(Btn_SizeOK, &QPushButton::clicked, this, [this] { Btn_SizeOKClick(); });
    connect(tk_ImageAlpha, &QSlider::valueChanged, this, [this](int v) { tk_ImageAlphaChange(v); });
    // Fixes the dialog at its layout's size hint, so hiding one panel in Enter shrinks the dialog
    // to the other panel instead of leaving empty space.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString TPanelBaseEditorForm::AlphaHint() const {
    return tr("透明度: %1").arg(tk_ImageAlpha->value());
}

bool TPanelBaseEditorForm::Enter(bool sizeFace) {
    TPaintImage& base = FHost.BaseImage();
    // A size of 0 means there is no base image. The error is shown here, and ShowChangeSize and
    // ShowChangeAlpha then skip exec.
    if (base.GetImageSize() == 0) {
        FHost.MessageBox().ErrorDlg(tr("未创建底图."));
        return false;
    }
    Panel_ChangeSize->setVisible(sizeFace);
    Panel_Alpha->setVisible(!sizeFace);
    setWindowTitle(sizeFace ? tr("更改底图大小") : tr("更改底图透明度"));

    // This copy is the entry picture: every resize starts from it, a ticked cb_OLDStream puts it
    // back, and FormCloseQuery compares against it to tell whether anything changed.
    FOLDStream.clear();
    base.CopyTo(FOLDStream);
    // Kept for Restore, which puts both back on a discard.
    FEntryAlpha = base.GetAlpha();
    FEntryGray = base.GetGray();
    const int width = int(base.GetImageWidth());
    const int height = int(base.GetImageHeight());
    if (sizeFace)
        Lab_ImageInfo->SetCaption(tr("原 = 宽: %1长: %2").arg(width).arg(height));
    se_Width->setValue(width);
    se_Height->setValue(height);
    // 0 means the slider has not moved in this showing; tk_ImageAlphaChange sets it to 2, and
    // FormCloseQuery reads it.
    FTag = 0;
    if (!sizeFace) {
        // Putting the slider where the picture stands is no change by the user.
        const QSignalBlocker block(tk_ImageAlpha);
        tk_ImageAlpha->setValue(base.GetAlpha());
        tk_ImageAlpha->setToolTip(AlphaHint());
        // The blocked signal never reaches tk_ImageAlphaChange, so the tooltip and label are set
        // here by hand.
        Lab_AlphaValue->setText(QStringLiteral("%1%").arg(tk_ImageAlpha->value()));
    }
    adjustSize();
    CenterOnScreen(*this);
    return true;
}

void TPanelBaseEditorForm::ShowChangeSize() {
    // exec runs only after Enter has stored the entry state, and its close goes through done.
    if (Enter(true))
        exec();
}

void TPanelBaseEditorForm::ShowChangeAlpha() {
    if (Enter(false))
        exec();
}

void TPanelBaseEditorForm::Btn_SizeOKClick() {
    const int width = se_Width->value();
    const int height = se_Height->value();
    // A zero width or height is refused before anything is changed.
    if (!(width > 0) || !(height > 0)) {
        FHost.MessageBox().ErrorDlg(tr("底图大小设置错误."));
        return;
    }
    TPaintImage& base = FHost.BaseImage();
    // With 原图 ticked the spin boxes are ignored, and the entry picture comes back at its own size.
    if (cb_OLDStream->isChecked()) {
        base.UpdateImage(FOLDStream);
    } else {
        // Checked before resizing, so an oversized request never reaches ResizeImageStream.
        if (SizeTooLarge(width, height)) {
            FHost.MessageBox().ErrorDlg(TooLargeMessage());
            return;
        }
        QByteArray resized;
        try {
            // Always from the picture of entry, so repeated changes do not add up their losses.
            resized = ResizeImageStream(FOLDStream, height, width, InterpolationModeLowQuality);
        } catch (const std::exception& e) {
            FHost.MessageBox().ErrorDlg(QString::fromUtf8(e.what()));
            return;
        }
        // An empty result is treated as a picture that is too large, and gets the same message as
        // the check above.
        if (resized.isEmpty()) {
            FHost.MessageBox().ErrorDlg(TooLargeMessage());
            return;
        }
        base.UpdateImage(resized);
    }
    // The workspace and path items take the size the base image now has: height in item 1, width
    // in item 3. After a restore through 原图 they show the entry size, not the spin values.
    FHost.ResizeWorkspace(int(base.GetImageWidth()), int(base.GetImageHeight()));
    FHost.SetPathItem(1, QString::number(base.GetImageHeight()));
    FHost.SetPathItem(3, QString::number(base.GetImageWidth()));
}

void TPanelBaseEditorForm::tk_ImageAlphaChange(int position) {
    FTag = 2;
    TPaintImage& base = FHost.BaseImage();
    // The clamp keeps the value within 1..100 even when a direct call passes a position outside
    // the slider's range.
    base.SetAlpha(TAlphBlendValue(std::clamp(position, 1, 100)));
    tk_ImageAlpha->setToolTip(AlphaHint());
    Lab_AlphaValue->setText(QStringLiteral("%1%").arg(position));
    // The balloon appears only while the user drags the slider or the slider has focus, so a
    // change made from code does not pop one up.
    if (tk_ImageAlpha->isVisible() && (tk_ImageAlpha->isSliderDown() || tk_ImageAlpha->hasFocus())) {
        const QRect handle = tk_ImageAlpha->rect();
        // Estimates the handle's x across the slider's width less 12 pixels. For example, a
        // 332-pixel slider at position 50 gives (320 × 49) / 99 = 158, and the balloon appears 30
        // pixels above that point.
        const int x = handle.left() + (handle.width() - 12) * (position - 1) / 99;
        QToolTip::showText(tk_ImageAlpha->mapToGlobal(QPoint(x, -30)), AlphaHint(), tk_ImageAlpha);
    }
    // The base image was changed in place, so a repaint shows the new alpha while the slider
    // moves.
    FHost.RepaintWorkspace();
}

void TPanelBaseEditorForm::Restore() {
    TPaintImage& base = FHost.BaseImage();
    base.UpdateImage(FOLDStream);
    // The workspace must not go on showing a transparency that the stored picture lacks.
    base.SetAlpha(FEntryAlpha);
    // Gray is only switched back on here, never off.
    if (FEntryGray)
        base.SetGray(true);
    // Only a picture of another size moves the view back to its top-left.
    const TPanelRect shown = FHost.WorkspaceRect();
    if (shown.Width == int(base.GetImageWidth()) && shown.Height == int(base.GetImageHeight()))
        FHost.RepaintWorkspace();
    else
        FHost.ResizeWorkspace(int(base.GetImageWidth()), int(base.GetImageHeight()));
}

void TPanelBaseEditorForm::FormCloseQuery() {
    TPaintImage& base = FHost.BaseImage();
    // The question is needed when the slider moved (FTag 2) or the bytes differ from the entry
    // copy. For example, a resize followed by a change with 原图 ticked gives equal bytes, so the
    // dialog closes without asking.
    if (FTag != 2 && FOLDStream == base.GetBaseBitmap())
        return;
    if (FHost.MessageBox().QuestionDlg(tr("即可保存当前底图?\r\n确定保存?"))) {
        base.Save();
        // After saving, the picture is shown again at full alpha.
        base.SetAlpha(100);
        FHost.RepaintWorkspace();
    } else {
        Restore();
    }
    // Both answers end with the path items showing the base image's current height (item 1) and
    // width (item 3).
    FHost.SetPathItem(1, QString::number(base.GetImageHeight()));
    FHost.SetPathItem(3, QString::number(base.GetImageWidth()));
}

void TPanelBaseEditorForm::done(int result) {
    // FClosing stops a done call made while FormCloseQuery is still running from running it again.
    // A hidden dialog has no showing whose changes need keeping or discarding.
    if (isVisible() && !FClosing) {
        FClosing = true;
        FormCloseQuery();
        FClosing = false;
    }
    // Reached whichever way the question was answered, so the dialog always closes.
    QDialog::done(result);
}

} // namespace moyin

/*
 * Implements the modal "new base image" dialog. The dialog takes a width, a height and a colour,
 * then replaces the host's base image with a solid bitmap of that size. Everything outside the
 * dialog is reached through IMainHost: the message box, the colour dialog, the base image and the
 * workspace. Btn_OKClick validates the input and only then touches the base image. On any refusal
 * it leaves the dialog open.
 */
#include "dialogs/NewBaseBitmapForm.h"

#include "components/MessageBox.h"
#include "dialogs/ColorEdit.h"
#include "dialogs/DialogUtil.h"
#include "dialogs/MainHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace moyin {

const QStringList& TNewBaseBitmapForm::DefaultCustomColors() {
    // The list is built once, on first call, and shared by every dialog.
    static const QStringList colors = {
        QStringLiteral("ColorA=FFAED7"), QStringLiteral("ColorB=7000DF"), QStringLiteral("ColorC=007D7D"),
        QStringLiteral("ColorD=7D007D"), QStringLiteral("ColorE=FFFFFF"), QStringLiteral("ColorF=FFFFFF"),
        QStringLiteral("ColorG=FFFFFF"), QStringLiteral("ColorH=FFFFFF"), QStringLiteral("ColorI=000091"),
        QStringLiteral("ColorJ=FFDBB7"), QStringLiteral("ColorK=B95C00"), QStringLiteral("ColorL=FFDFEF"),
        QStringLiteral("ColorM=FFFFFF"), QStringLiteral("ColorN=FFFFFF"), QStringLiteral("ColorO=FFFFFF"),
        QStringLiteral("ColorP=FFFFFF"),
    };
    return colors;
}

TNewBaseBitmapForm::TNewBaseBitmapForm(IMainHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("NewBaseBitmapForm"));
    setWindowTitle(tr("新建底图"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 10);
    root->setSpacing(12);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    se_Width = MakeSizeSpin(this, QStringLiteral("se_Width"));
    // The dialog opens at 1024x860 in white.
    se_Width->setValue(1024);
    se_Height = MakeSizeSpin(this, QStringLiteral("se_Height"));
    se_Height->setValue(860);
    EditColor = new TColorEdit(this);
    EditColor->setObjectName(QStringLiteral("EditColor"));
    EditColor->SetSelectedColor(Qt::white);
    EditColor->SetCustomColors(DefaultCustomColors());
    // The colour edit's "more colours" item is routed to the host's shared colour dialog.
    EditColor->SetColorDialog([this](QColor& c) { return FHost.RunColorDialog(c); });

    grid->addWidget(new QLabel(tr("宽: "), this), 0, 0, Qt::AlignRight);
    grid->addWidget(se_Width, 0, 1);
    grid->addWidget(new QLabel(tr("长: "), this), 0, 2, Qt::AlignRight);
    grid->addWidget(se_Height, 0, 3);
    grid->addWidget(new QLabel(tr("底色: "), this), 1, 0, Qt::AlignRight);
    grid->addWidget(EditColor, 1, 1, 1, 3);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnMinimumWidth(3, 110);
    root->addLayout(grid);

    AddOkCancelRow(*this, *root, Btn_OK, Btn_Cancel);

    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
    // A fixed size constraint makes the dialog exactly as large as its layout.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TNewBaseBitmapForm::Execute() {
    return exec() == QDialog::Accepted;
}

void TNewBaseBitmapForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(*this);
}

bool TNewBaseBitmapForm::Btn_OKClick() {
    const int width = se_Width->value();
    const int height = se_Height->value();
    // Zero in either spin is refused before the size check.
    if (!(height > 0 && width > 0)) {
        FHost.MessageBox().ErrorDlg(tr("请正确设置底图长宽."));
        return false;
    }
    // For example, 10000x10001 is 100010000 pixels, just over the limit, and is refused here
    // before any allocation.
    if (SizeTooLarge(width, height)) {
        FHost.MessageBox().ErrorDlg(TooLargeMessage());
        return false;
    }
    // "无颜色" leaves a fresh bitmap as it starts out: white.
    const QColor color =
        EditColor->SelectedColor().isValid() ? EditColor->SelectedColor() : QColor(Qt::white);
    QImage bitmap(width, height, QImage::Format_RGB32);
    // A null image means the pixel memory could not be had, so this is also reported as too large.
    if (bitmap.isNull()) {
        FHost.MessageBox().ErrorDlg(TooLargeMessage());
        return false;
    }
    // rgb() is opaque, so the fill is a solid colour.
    bitmap.fill(color.rgb());

    TPaintImage& base = FHost.BaseImage();
    base.UpdateImage(bitmap, true);
    // The workspace is sized from what the base image reports after the update, not from the spin
    // values.
    FHost.ResizeWorkspace(int(base.GetImageWidth()), int(base.GetImageHeight()));
    accept();
    return true;
}

void TNewBaseBitmapForm::Btn_CancelClick() {
    reject();
}

} // namespace moyin

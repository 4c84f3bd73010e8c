/*
 * Implements the modal "open base image" dialog. The dialog loads a picture file, upright,
 * optionally redraws it at a typed size, and installs it as the host's base image. Browsing fills
 * the file field and presets the size spins from the file's own dimensions. Btn_OKClick reads and
 * resizes the whole picture first. Only then does it reset the dialog, replace the base image,
 * reset alpha and grayscale, and resize and rebound the workspace. Failures are reported through
 * the host's message box and keep the dialog open.
 */
#include "dialogs/OpenImageForm.h"

#include "components/Icons.h"
#include "components/MessageBox.h"
#include "components/SmallControls.h"
#include "dialogs/DialogUtil.h"
#include "dialogs/MainHost.h"
#include "dialogs/PictureSource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace moyin {

namespace {
// Alternating description and pattern parts separated by "|". The first entry covers every
// supported type.
const char* const OpenFilter =
    "(JPEG,BMP,PNG,WebP,TIFF,HEIC FILE )|*.jpg;*.jpeg;*.jpe;*.bmp;*.Png;*.webp;*.tif;*.tiff;*.heic;*.heif"
    "|( JPEG FILE )|*.jpg;*.jpeg;*.jpe|( BMP FILE )|*.bmp|( PNG FILE )|*.png|( WebP FILE )|*.webp"
    "|( TIFF FILE )|*.tif;*.tiff|( HEIC FILE )|*.heic;*.heif";
}

TOpenImageForm::TOpenImageForm(IMainHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("OpenImageForm"));
    setWindowTitle(tr("底图"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);
    root->setSpacing(10);

    auto* fileRow = new QHBoxLayout;
    Edit_Image = new TlmLabBtnEdit(this);
    Edit_Image->setObjectName(QStringLiteral("Edit_Image"));
    Edit_Image->setMinimumWidth(320);
    // The edit places its own caption to its left; the layout keeps that room free.
    fileRow->addSpacing(SetupBrowseEdit(*Edit_Image, tr("文件: "), [this] { Edit_ImageRightButtonClick(); }));
    fileRow->addWidget(Edit_Image, 1);
    root->addLayout(fileRow);

    auto* sizeBox = new QGroupBox(tr("大小"), this);
    auto* grid = new QGridLayout(sizeBox);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    rb_AutoSize = new QRadioButton(tr("原图大小"), sizeBox);
    rb_AutoSize->setObjectName(QStringLiteral("rb_AutoSize"));
    rb_AutoSize->setChecked(true);
    rb_CustomSize = new QRadioButton(tr("自定义大小"), sizeBox);
    rb_CustomSize->setObjectName(QStringLiteral("rb_CustomSize"));
    se_Width = MakeSizeSpin(sizeBox, QStringLiteral("se_Width"));
    se_Height = MakeSizeSpin(sizeBox, QStringLiteral("se_Height"));
    // Auto size is checked by default, so the spins are ignored unless custom size is chosen.
    grid->addWidget(rb_AutoSize, 0, 0, 1, 2);
    grid->addWidget(rb_CustomSize, 0, 2, 1, 2);
    grid->addWidget(new QLabel(tr("宽: "), sizeBox), 1, 0, Qt::AlignRight);
    grid->addWidget(se_Width, 1, 1);
    grid->addWidget(new QLabel(tr("长: "), sizeBox), 1, 2, Qt::AlignRight);
    grid->addWidget(se_Height, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addWidget(sizeBox);

    Lab_ImageInfo = new TlmLabel(this);
    Lab_ImageInfo->setObjectName(QStringLiteral("Lab_ImageInfo"));
    SetupInfoLabel(*Lab_ImageInfo);
    root->addWidget(Lab_ImageInfo);

    AddOkCancelRow(*this, *root, Btn_OK, Btn_Cancel);

    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TOpenImageForm::Execute() {
    return exec() == QDialog::Accepted;
}

void TOpenImageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(*this);
    // Focus goes to the width spin rather than the file field.
    se_Width->setFocus();
}

void TOpenImageForm::Edit_ImageRightButtonClick() {
    // Sound 1 is the click.
    FHost.PlaySound(1);
    QString fileName;
    if (!FHost.RunOpenDialog(QString::fromUtf8(OpenFilter), fileName))
        return;
    Edit_Image->setText(fileName);
    int width = 0;
    int height = 0;
    try {
        // Only the dimensions are read here. The picture itself is loaded on OK.
        UprightPictureSize(fileName, width, height);
    } catch (const std::exception& e) {
        FHost.MessageBox().ErrorDlg(QString::fromUtf8(e.what()));
        return;
    }
    // A file whose size cannot be read keeps the previous spin values and info line. Note that the
    // info line and the spins list height before width.
    if (width > 0) {
        Lab_ImageInfo->SetCaption(tr("长: %1 宽: %2").arg(height).arg(width));
        se_Height->setValue(height);
        se_Width->setValue(width);
    }
}

bool TOpenImageForm::Btn_OKClick() {
    const QString fileName = Edit_Image->text().trimmed();
    if (fileName.isEmpty()) {
        FHost.MessageBox().ErrorDlg(tr("请选择图像文件."));
        return false;
    }
    const bool custom = rb_CustomSize->isChecked();
    // Size checks apply only in custom mode. In auto mode the file's own size is used.
    if (custom && (se_Width->value() <= 0 || se_Height->value() <= 0)) {
        FHost.MessageBox().ErrorDlg(tr("请正确设置底图长宽."));
        return false;
    }
    if (custom && SizeTooLarge(se_Width->value(), se_Height->value())) {
        FHost.MessageBox().ErrorDlg(TooLargeMessage());
        return false;
    }

    // Everything is read and checked before the base image is touched, so a refused file
    // leaves the current picture in place.
    QByteArray picture;
    int width = 0;
    int height = 0;
    try {
        picture = LoadUprightPicture(fileName, width, height);
        if (width <= 0 || height <= 0) {
            FHost.MessageBox().ErrorDlg(tr("所选文件不是可识别的图像."));
            return false;
        }
        if (custom) {
            width = se_Width->value();
            height = se_Height->value();
            // The resize call takes height before width.
            picture = ResizeImageStream(picture, height, width, InterpolationModeLowQuality);
            // An empty result means the redraw failed. The base image is still untouched at this
            // point.
            if (picture.isEmpty()) {
                FHost.MessageBox().ErrorDlg(tr("无法按此大小重绘图像."));
                return false;
            }
        }
    } catch (const std::exception& e) {
        FHost.MessageBox().ErrorDlg(QString::fromUtf8(e.what()));
        return false;
    }

    // Path bar item 1 holds the height and item 3 the width.
    FHost.SetPathItem(1, QString::number(height));
    FHost.SetPathItem(3, QString::number(width));

    // The form is reset for the next time it opens: auto size, no info, and zero in both spins.
    rb_AutoSize->setChecked(true);
    Lab_ImageInfo->Clear(false);
    se_Width->setValue(0);
    se_Height->setValue(0);

    TPaintImage& base = FHost.BaseImage();
    base.UpdateImage(picture);
    // The source is recorded against the bitmap the base image now holds, after the update.
    SetBaseImageSource(fileName, base.GetBaseBitmap());
    base.SetAlpha(100);
    base.SetGray(false);
    // Grayscale is switched off for the new picture, and its menu item is enabled and unchecked to
    // match.
    FHost.SetImageGrayState(true, false);
    FHost.ResizeWorkspace(int(base.GetImageWidth()), int(base.GetImageHeight()));
    // Label bounds are refreshed after the workspace takes its new size, so they use the new
    // rectangle.
    FHost.UpdateLabelBounds();

    // Path bar item 7 gets the file name, and the field is emptied for the next opening.
    FHost.SetPathItem(7, fileName);
    Edit_Image->setText(QString());
    accept();
    return true;
}

void TOpenImageForm::Btn_CancelClick() {
    reject();
}

} // namespace moyin

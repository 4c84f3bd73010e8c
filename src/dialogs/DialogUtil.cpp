/*
 * Helpers that set up the spin boxes, browse fields, info lines, placement and OK/Cancel rows
 * shared by the base image dialogs. Each helper configures widgets the caller has created or
 * passes in, and leaves signal wiring of the buttons to the caller.
 */
#include "dialogs/DialogUtil.h"

#include "components/Icons.h"
#include "components/SmallControls.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

namespace moyin {

QString TooLargeMessage() {
    return QCoreApplication::translate("DialogUtil", "底图尺寸过大,请设置较小的长宽.");
}

QSpinBox* MakeSizeSpin(QWidget* parent, const QString& name) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // Zero is allowed so the spins can be cleared. Callers must reject non-positive sizes
    // themselves.
    spin->setRange(0, 999999);
    spin->setAccelerated(true);
    spin->setMinimumWidth(96);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return spin;
}

void CenterOnScreen(QDialog& dialog) {
    if (QScreen* screen = dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}

int SetupBrowseEdit(TlmLabBtnEdit& edit, const QString& caption, std::function<void()> onBrowse) {
    edit.EditLabel()->SetCaption(caption);
    edit.EditLabel()->SetAutoSize(true);
    edit.RightButton()->SetStyle(bsOpen);
    edit.RightButton()->SetHint(QCoreApplication::translate("DialogUtil", "浏览..."));
    QObject::connect(&edit, &TlmLabBtnEdit::RightButtonClick, &edit,
                     [onBrowse = std::move(onBrowse)] { onBrowse(); });
    edit.setMinimumHeight(24);
    // The caption sits outside the edit's own rectangle. Callers reserve this width in their
    // layout.
    return edit.EditLabel()->sizeHint().width() + edit.LabelSpacing();
}

void SetupInfoLabel(TlmLabel& label) {
    label.SetImages({MoyinIcon(QStringLiteral("info")).pixmap(16, 16)});
    label.SetImageIndex(0);
    label.SetLayout(tlCenter);
    label.setMinimumHeight(20);
}

void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok = new QPushButton(QCoreApplication::translate("DialogUtil", "确定"), &dialog);
    ok->setObjectName(QStringLiteral("Btn_OK"));
    // As the default button, OK answers the Enter key. Neither button is connected here.
    ok->setDefault(true);
    cancel = new QPushButton(QCoreApplication::translate("DialogUtil", "取消"), &dialog);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout.addLayout(buttons);
}

} // namespace moyin

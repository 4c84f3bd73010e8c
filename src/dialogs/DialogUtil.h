#pragma once
// Small pieces shared by the base image dialogs.
#include <QString>
#include <functional>

class QDialog;
class QBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace moyin {

class TlmLabBtnEdit;
class TlmLabel;

// A pixel-size spin edit, 0..999999.
QSpinBox* MakeSizeSpin(QWidget* parent, const QString& name);
// Places the dialog in the middle of the screen it is on.
void CenterOnScreen(QDialog& dialog);
// A file field: caption on the left, an open button inside its right edge calling onBrowse.
// Returns the width the caption needs to the left of the edit.
int SetupBrowseEdit(TlmLabBtnEdit& edit, const QString& caption, std::function<void()> onBrowse);
// An information line with the main window's small picture 0 in front of its text.
void SetupInfoLabel(TlmLabel& label);
// The right-aligned "确定" (default) and "取消" row, named Btn_OK and Btn_Cancel, added to layout.
void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel);

} // namespace moyin

namespace moyin {
// Pictures larger than this many pixels are refused before any memory is taken for them.
constexpr long long MaxBasePixels = 100'000'000LL;
inline bool SizeTooLarge(long long width, long long height) {
    return width * height > MaxBasePixels;
}
// "底图尺寸过大,请设置较小的长宽."
QString TooLargeMessage();
} // namespace moyin

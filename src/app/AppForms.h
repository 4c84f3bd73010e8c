#pragma once
// The program's windows, made once at start-up in their fixed order and kept for the whole run.
#include <QDialog>
#include <memory>
#include <vector>

namespace moyin {

class TMainForm;
class TAddTextForm;

class TApplicationForms {
public:
    // Creates TMainForm, TOpenImageForm, TAddTextForm, TAddImageForm, TBatchDrawImageForm,
    // TNewBaseBitmapForm, TPanelBaseEditorForm, in this order (those that are built), and hands
    // the dialogs to the main window.
    TApplicationForms();
    // The dialogs go first, in reverse order; the main window last.
    ~TApplicationForms();
    TApplicationForms(const TApplicationForms&) = delete;
    TApplicationForms& operator=(const TApplicationForms&) = delete;

    TMainForm& MainForm() const { return *FMainForm; }
    TAddTextForm& AddTextForm() const { return *FAddTextForm; }

private:
    std::unique_ptr<TMainForm> FMainForm;
    TAddTextForm* FAddTextForm = nullptr;
    std::vector<std::unique_ptr<QDialog>> FDialogs; // in creation order
};

} // namespace moyin

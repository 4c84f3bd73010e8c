/*
 * Builds the main window and its dialogs once, in the order the header gives, and tears them down
 * in reverse order. Make creates each dialog as a child of the main window and hands its ownership
 * to FDialogs.
 */
#include "app/AppForms.h"

#include "app/AddTextForm.h"
#include "app/MainForm.h"

#include "batch/BatchDrawImageForm.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#include "library/AddImageForm.h"

namespace moyin {

namespace {

template <class T> T* Make(std::vector<std::unique_ptr<QDialog>>& list, TMainForm& main) {
    auto* dialog = new T(main, &main);
    list.emplace_back(dialog);
    return dialog;
}

} // namespace

TApplicationForms::TApplicationForms() {
    FMainForm = std::make_unique<TMainForm>();
    TMainForm& main = *FMainForm;
    TMainFormDialogs d;
    d.OpenImageForm = Make<TOpenImageForm>(FDialogs, main);
    d.AddTextForm = FAddTextForm = Make<TAddTextForm>(FDialogs, main);
    d.AddImageForm = Make<TAddImageForm>(FDialogs, main);
    d.BatchDrawImageForm = Make<TBatchDrawImageForm>(FDialogs, main);
    d.NewBaseBitmapForm = Make<TNewBaseBitmapForm>(FDialogs, main);
    d.PanelBaseEditorForm = Make<TPanelBaseEditorForm>(FDialogs, main);
    main.SetDialogs(d);
}

TApplicationForms::~TApplicationForms() {
    // The main window first drops its dialog pointers. The dialogs are then destroyed newest
    // first, before the main window, so each one leaves its parent before that parent is deleted.
    FMainForm->SetDialogs({});
    while (!FDialogs.empty())
        FDialogs.pop_back();
    FMainForm.reset();
}

} // namespace moyin

#include "app/AppForms.h"

#include "app/AddTextForm.h"
#include "app/MainForm.h"

#ifdef MOYIN_HAVE_DIALOGS
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#endif
#ifdef MOYIN_HAVE_LIBRARY_UI
#include "library/AddImageForm.h"
#endif
#ifdef MOYIN_HAVE_BATCH_UI
#include "batch/BatchDrawImageForm.h"
#endif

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
#ifdef MOYIN_HAVE_DIALOGS
    d.OpenImageForm = Make<TOpenImageForm>(FDialogs, main);
#endif
    d.AddTextForm = FAddTextForm = Make<TAddTextForm>(FDialogs, main);
#ifdef MOYIN_HAVE_LIBRARY_UI
    d.AddImageForm = Make<TAddImageForm>(FDialogs, main);
#endif
#ifdef MOYIN_HAVE_BATCH_UI
    d.BatchDrawImageForm = Make<TBatchDrawImageForm>(FDialogs, main);
#endif
#ifdef MOYIN_HAVE_DIALOGS
    d.NewBaseBitmapForm = Make<TNewBaseBitmapForm>(FDialogs, main);
    d.PanelBaseEditorForm = Make<TPanelBaseEditorForm>(FDialogs, main);
#endif
    main.SetDialogs(d);
}

TApplicationForms::~TApplicationForms() {
    FMainForm->SetDialogs({});
    while (!FDialogs.empty())
        FDialogs.pop_back();
    FMainForm.reset();
}

} // namespace moyin

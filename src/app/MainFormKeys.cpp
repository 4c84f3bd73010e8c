// The main window's keyboard: the tool panel's commands, undo and redo, zoom, and moving or
// deleting the label under the pointer.
#include "app/MainForm.h"

#include <QAction>
#include <QKeySequence>
#include <QToolButton>
#include <QUndoStack>

namespace moyin {

// Makes every keyboard command an action of the main window with Qt::WindowShortcut, so the keys
// work wherever focus is inside this window. It reads the tool buttons and ZoomBar, so those
// controls must exist before this runs; FUndoStack is only used when a key is pressed.
void TMainForm::CreateShortcuts() {
    auto action = [this](const char* name, const QList<QKeySequence>& keys, std::function<void()> run) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    // The tool buttons' commands, each named in its button's tooltip.
    auto tool = [&](QToolButton* button, const char* name, const QList<QKeySequence>& keys,
                    void (TMainForm::*handler)()) {
        // The handler is captured by value. Only the first key is added to the button's tooltip,
        // so capture shows Ctrl+Shift+A and not Print.
        action(name, keys, [this, handler] { (this->*handler)(); });
        button->setToolTip(button->toolTip() + QStringLiteral(" (") +
                           keys.front().toString(QKeySequence::NativeText) + QStringLiteral(")"));
    };
    tool(Btn_OpenImage, "Act_OpenImage", {QKeySequence(Qt::CTRL | Qt::Key_O)},
         &TMainForm::Btn_OpenImageClick);
    tool(Btn_NewBitmap, "Act_NewBitmap", {QKeySequence(Qt::CTRL | Qt::Key_N)},
         &TMainForm::Btn_NewBitmapClick);
    tool(Btn_Capture, "Act_Capture",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), QKeySequence(Qt::Key_Print)},
         &TMainForm::Btn_CaptureClick);
    tool(Btn_Text, "Act_Text", {QKeySequence(Qt::CTRL | Qt::Key_T)}, &TMainForm::Btn_TextClick);
    tool(Btn_Image, "Act_Image", {QKeySequence(Qt::CTRL | Qt::Key_L)}, &TMainForm::Btn_ImageClick);
    // Ctrl+S runs the draw-image command here.
    tool(Btn_DrawImage, "Act_DrawImage", {QKeySequence(Qt::CTRL | Qt::Key_S)},
         &TMainForm::Btn_DrawImageClick);
    tool(Btn_BatchDrawImage, "Act_BatchDrawImage", {QKeySequence(Qt::CTRL | Qt::Key_B)},
         &TMainForm::Btn_BatchDrawImageClick);
    tool(Btn_About, "Act_About", {QKeySequence(Qt::Key_F1)}, &TMainForm::Btn_AboutClick);
    // tool does not return its action, so Act_Help is found by the object name given above.
    // Searching direct children is enough because action parents each QAction to this window.
    Act_Help = findChild<QAction*>(QStringLiteral("Act_About"), Qt::FindDirectChildrenOnly);

    Act_Undo = action("Act_Undo", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { FUndoStack->undo(); });
    Act_Redo = action("Act_Redo",
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                      [this] { FUndoStack->redo(); });

    // Ctrl+= is accepted too, so zooming in works without Shift on keyboards where + shares the =
    // key.
    Act_ZoomIn =
        action("Act_ZoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
               [this] { ZoomIn(); });
    Act_ZoomOut = action("Act_ZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { ZoomOut(); });
    Act_ZoomActual = action("Act_ZoomActual", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { ZoomActual(); });
    Act_ZoomFit = action("Act_ZoomFit", {QKeySequence(Qt::Key_F)}, [this] { ZoomFit(); });
    // shortcut() gives only the first of an action's sequences, so the zoom-in tooltip names
    // Ctrl++ alone.
    auto hint = [](QToolButton* b, const QString& text, QAction* a) {
        b->setToolTip(text + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) +
                      QStringLiteral(")"));
    };
    hint(ZoomBar->Btn_ZoomIn, tr("放大"), Act_ZoomIn);
    hint(ZoomBar->Btn_ZoomOut, tr("缩小"), Act_ZoomOut);
    hint(ZoomBar->Btn_ZoomActual, tr("原始大小"), Act_ZoomActual);
    hint(ZoomBar->Btn_ZoomFit, tr("适合窗口"), Act_ZoomFit);

    // The label under the pointer moves by one picture pixel, ten with Shift.
    const struct {
        const char* name;
        Qt::Key key;
        int dx, dy;
    } moves[] = {{"Act_MoveLeft", Qt::Key_Left, -1, 0},
                 {"Act_MoveRight", Qt::Key_Right, 1, 0},
                 {"Act_MoveUp", Qt::Key_Up, 0, -1},
                 {"Act_MoveDown", Qt::Key_Down, 0, 1}};
    // Each direction gets two actions. The plain arrow nudges by one pixel and Shift+arrow by ten
    // under the name plus "10", e.g. Act_MoveLeft10 calls NudgeLabel(-10, 0). NudgeLabel decides
    // whether the move happens.
    for (const auto& m : moves) {
        const int dx = m.dx, dy = m.dy;
        action(m.name, {QKeySequence(m.key)}, [this, dx, dy] { NudgeLabel(dx, dy); });
        // The temporary QByteArray lives until the call ends, and action copies the name inside
        // the call, so constData stays valid.
        action((QByteArray(m.name) + "10").constData(), {QKeySequence(Qt::SHIFT | m.key)},
               [this, dx, dy] { NudgeLabel(dx * 10, dy * 10); });
    }
    // FObjectAddress is a QPointer, so it reads null once its label widget is destroyed. Delete
    // then does nothing, and no destroyed label reaches DeleteLabel.
    Act_DeleteLabel = action("Act_DeleteLabel", {QKeySequence(Qt::Key_Delete)}, [this] {
        if (FObjectAddress)
            DeleteLabel(FObjectAddress.data());
    });
}

} // namespace moyin

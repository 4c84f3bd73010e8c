// Undo and redo over every change of the labels and of the base image: each command, undone, puts
// back exactly the state before it (the base image's bytes and adjustments, every label property)
// and, redone, exactly the state after it.
#include "AppTestUtil.h"

#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "app/UndoCommands.h"
#include "capture/CaptureHost.h"
#include "components/LmPath.h"
#include "components/SmallControls.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#include "library/ImageStore.h"

#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// Builds a one-line summary of a workspace state for failure messages: the base's byte count,
// alpha and gray, then each label's kind, Id, Index, rectangle, caption and font string.
QString Describe(const TWorkspaceState& s) {
    QString out = QStringLiteral("base %1 bytes alpha %2 gray %3; ")
                      .arg(s.Base.Bytes.size())
                      .arg(s.Base.Alpha)
                      .arg(s.Base.Gray);
    for (const TLabelState& l : s.Labels)
        out += QStringLiteral("[%1 %2 #%3 %4,%5 %6x%7 '%8' %9] ")
                   .arg(l.IsText ? QStringLiteral("text") : QStringLiteral("image"))
                   .arg(l.Id)
                   .arg(l.Index)
                   .arg(l.Rect.x())
                   .arg(l.Rect.y())
                   .arg(l.Rect.width())
                   .arg(l.Rect.height())
                   .arg(l.Caption)
                   .arg(l.Font.toString());
    return out;
}

// Two states are the same when their base states compare equal and their label lists match element
// by element, in order. The size check comes first because the three-iterator std::equal reads b
// only as far as a's length.
bool Same(const TWorkspaceState& a, const TWorkspaceState& b) {
    return a.Base == b.Base && a.Labels.size() == b.Labels.size() &&
           std::equal(a.Labels.begin(), a.Labels.end(), b.Labels.begin());
}

} // namespace

// init builds the same workspace before every slot: a 320x240 base, a green block at (200,150) and
// a 14 pt text label at (20,30). It then empties the undo stack, so each slot counts only its own
// steps.
class UndoTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    std::unique_ptr<QTemporaryDir> tmp;
    // Set in init for each slot and used by Run's commands as their target; both live in the main
    // window that forms owns.
    TLabelFrame* text = nullptr;
    TImageFrame* image = nullptr;

    TMainForm& Main() { return forms->MainForm(); }

    // Registers a 40x20 solid PNG in the image library under a fresh id, then places an image
    // label from the same bytes. The node carries that id, so the label refers to the library
    // entry.
    TImageFrame* AddBlock(const QColor& color) {
        const QByteArray png = EncodePng(SolidPicture(40, 20, color));
        const int id = NewLibraryImageID();
        AddLibraryImage(QStringLiteral("block"), 20, 40, png, id);
        TImageNode node;
        node.ID = id;
        node.Text = QStringLiteral("block");
        node.Width = 40;
        node.Height = 20;
        return Main().PlaceImageLabel(png, node);
    }

    // Runs the command the row names.
    void Run(const QString& command) {
        // Created before the command runs, so any question, input or colour request the command
        // raises is answered by the replies queued with ThenInput, ThenColor or ThenYes.
        ModalScript script;
        if (command == QStringLiteral("add text")) {
            Main().PlaceTextLabel(QStringLiteral("新"), Main().MainFont(), Qt::red);
        } else if (command == QStringLiteral("add image")) {
            QVERIFY(AddBlock(Qt::blue));
        } else if (command == QStringLiteral("delete text")) {
            // Entering the label first makes it the target of the menu action or key that follows.
            Main().LabelEnter(text);
            Main().Delete1->trigger();
        } else if (command == QStringLiteral("delete image")) {
            Main().ImageEnter(image);
            Main().Delete2->trigger();
        } else if (command == QStringLiteral("delete key")) {
            Main().LabelEnter(text);
            QTest::keyClick(&Main(), Qt::Key_Delete);
        } else if (command == QStringLiteral("drag")) {
            Main().LabelEnter(text);
            DragTo(text, QPoint(2, 2), QPoint(60, 70));
        } else if (command == QStringLiteral("arrow keys")) {
            Main().LabelEnter(text);
            // Shift+Right and then Down are two key moves, yet undoRedo still requires them to
            // make only one undo step.
            QTest::keyClick(&Main(), Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(&Main(), Qt::Key_Down);
        } else if (command == QStringLiteral("text")) {
            script.ThenInput(QStringLiteral("改了"), true);
            Main().LabelEnter(text);
            Main().ChangeText1->trigger();
        } else if (command == QStringLiteral("colour")) {
            script.ThenColor(QColor(0, 0, 200));
            Main().LabelEnter(text);
            Main().Color1->trigger();
        } else if (command == QStringLiteral("font size")) {
            Main().LabelEnter(text);
            // Triggers the size menu entry whose data is 24, whatever its position in the menu.
            for (QAction* a : Main().Size1->actions())
                if (a->data().toInt() == 24)
                    a->trigger();
        } else if (command == QStringLiteral("style")) {
            Main().LabelEnter(text);
            Main().FsBold1->trigger();
        } else if (command == QStringLiteral("font by editor")) {
            Main().LabelEnter(text);
            TAddTextForm& dlg = forms->AddTextForm();
            QVERIFY(DriveModal([&] { Main().Editor1->trigger(); },
                               [&](QWidget*) {
                                   dlg.chkItalic->click();
                                   dlg.btnOK->click();
                               }));
        } else if (command == QStringLiteral("image label size")) {
            Main().ImageEnter(image);
            for (QAction* a : Main().ImageSize2->actions())
                if (a->text() == QStringLiteral("32x32"))
                    a->trigger();
        } else if (command == QStringLiteral("open")) {
            const QString file = tmp->filePath(QStringLiteral("other.png"));
            QVERIFY(ColourfulPicture(200, 150).save(file));
            TOpenImageForm* open = Main().Dialogs().OpenImageForm;
            QVERIFY(DriveModal([&] { Main().Btn_OpenImage->click(); },
                               [&](QWidget*) {
                                   open->Edit_Image->setText(file);
                                   // Auto size is chosen before OK, so the opened picture replaces
                                   // the base at its own size.
                                   open->rb_AutoSize->setChecked(true);
                                   open->Btn_OKClick();
                               }));
        } else if (command == QStringLiteral("new")) {
            TNewBaseBitmapForm* create = Main().Dialogs().NewBaseBitmapForm;
            QVERIFY(DriveModal([&] { Main().Btn_NewBitmap->click(); },
                               [&](QWidget*) {
                                   create->se_Width->setValue(120);
                                   create->se_Height->setValue(90);
                                   create->Btn_OKClick();
                               }));
        } else if (command == QStringLiteral("base size")) {
            TPanelBaseEditorForm* editor = Main().Dialogs().PanelBaseEditorForm;
            // Queues a yes for the question this command asks before it changes the base.
            script.ThenYes();
            QVERIFY(DriveModal([&] { Main().ChangeSize1->trigger(); },
                               [&](QWidget*) {
                                   editor->se_Width->setValue(160);
                                   editor->se_Height->setValue(100);
                                   editor->Btn_SizeOK->click();
                                   // Btn_SizeOK applies the new size; closing the editor is what
                                   // ends its modal loop.
                                   editor->close();
                               }));
        } else if (command == QStringLiteral("transparency")) {
            TPanelBaseEditorForm* editor = Main().Dialogs().PanelBaseEditorForm;
            script.ThenYes();
            QVERIFY(DriveModal([&] { Main().ChangeAlpha1->trigger(); },
                               [&](QWidget*) {
                                   editor->tk_ImageAlpha->setValue(40);
                                   editor->close();
                               }));
        } else if (command == QStringLiteral("grayscale")) {
            script.ThenYes();
            Main().ImageGray1->trigger();
        } else if (command == QStringLiteral("apply labels")) {
            Main().Flatten1->trigger();
        } else if (command == QStringLiteral("clear text")) {
            Main().CLearTextTag1->trigger();
        } else if (command == QStringLiteral("clear image")) {
            Main().ClearImageTag1->trigger();
        } else if (command == QStringLiteral("clear all")) {
            Main().CLearAll1->trigger();
        } else {
            // A row name with no branch fails the slot instead of passing without running
            // anything.
            QFAIL(qPrintable(QStringLiteral("no command ") + command));
        }
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QVERIFY(ImageLibraryOpened());
        LoadBase(Main(), ColourfulPicture(320, 240));
        image = AddBlock(Qt::green);
        QVERIFY(image);
        image->SetPicturePos(QPoint(200, 150));
        QFont f = Main().MainFont();
        f.setPointSize(14);
        text = Main().PlaceTextLabel(QStringLiteral("墨印"), f, Qt::black);
        text->SetPicturePos(QPoint(20, 30));
        // Cleared last, so none of the setup above can be undone and every slot starts with a
        // count of 0.
        Main().UndoStack()->clear();
    }

    void cleanup() {
        forms.reset();
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        tmp.reset();
    }

    void undoRedo_data() {
        QTest::addColumn<QString>("command");
        // One row per command; each name must match a branch in Run exactly.
        for (const char* c : {"add text",         "add image", "delete text",  "delete image",
                              "delete key",       "drag",      "arrow keys",   "text",
                              "colour",           "font size", "style",        "font by editor",
                              "image label size", "open",      "new",          "base size",
                              "transparency",     "grayscale", "apply labels", "clear text",
                              "clear image",      "clear all"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    void undoRedo() {
        QFETCH(QString, command);
        const TWorkspaceState before = Main().WorkspaceState();
        const QImage shownBefore = Main().PanelBase->grab().toImage();
        Run(command);
        // A failed QVERIFY inside Run returns only from Run, so this slot has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        // Keys go to the main window again once a dialog has closed.
        QApplication::setActiveWindow(&Main());
        QCOMPARE(QApplication::activeWindow(), &Main());
        const TWorkspaceState after = Main().WorkspaceState();
        // The command must change the state, or the undo and redo checks would prove nothing.
        QVERIFY2(!Same(before, after), qPrintable(Describe(after)));
        // Exactly one step, even for commands that make several changes, such as two arrow keys or
        // a whole dialog.
        QCOMPARE(Main().UndoStack()->count(), 1);

        QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier);
        const TWorkspaceState undone = Main().WorkspaceState();
        QVERIFY2(Same(undone, before),
                 qPrintable(Describe(undone) + QStringLiteral(" vs ") + Describe(before)));
        // Beyond the state comparison, the base bitmap's bytes, the 320x240 picture size and the
        // grabbed panel pixels must all come back, so the picture on screen is restored too.
        QCOMPARE(Main().BaseImage().GetBaseBitmap(), before.Base.Bytes);
        QCOMPARE(Main().PictureSize(), QSize(320, 240));
        QCOMPARE(Main().PanelBase->grab().toImage(), shownBefore);

        // Ctrl+Y redoes the step.
        QTest::keyClick(&Main(), Qt::Key_Y, Qt::ControlModifier);
        const TWorkspaceState redone = Main().WorkspaceState();
        QVERIFY2(Same(redone, after),
                 qPrintable(Describe(redone) + QStringLiteral(" vs ") + Describe(after)));
        QCOMPARE(Main().BaseImage().GetBaseBitmap(), after.Base.Bytes);
        // And back once more with the other redo key.
        QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Same(Main().WorkspaceState(), before));
        // Ctrl+Shift+Z is the second redo key and must give the same state after.
        QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Same(Main().WorkspaceState(), after));
    }

    // A base image step keeps the picture's encoded bytes, shared with the base image, not a copy.
    void baseStepsShareTheirBytes() {
        const QByteArray original = Main().BaseImage().GetBaseBitmap();
        ModalScript script;
        script.ThenYes();
        Main().ImageGray1->trigger();
        QVERIFY(Main().BaseImage().GetBaseBitmap() != original);
        Main().UndoStack()->undo();
        // Compares data pointers, not contents: after undo, the base image holds the very buffer
        // it held before the gray step.
        QCOMPARE(Main().BaseImage().GetBaseBitmap().constData(), original.constData());
        // Held: the original and the gray picture, each once.
        Main().UndoStack()->redo();
        // HeldPictureBytes sums the picture bytes the stack keeps. Any extra copy would push the
        // sum above the size of the two distinct buffers.
        const qint64 held = HeldPictureBytes(*Main().UndoStack(), {});
        QCOMPARE(held, qint64(original.size() + Main().BaseImage().GetBaseBitmap().size()));
    }

    // A picture captured while the window was hidden is one step, undone when the window is back.
    void captureIsOneStep() {
        const TWorkspaceState before = Main().WorkspaceState();
        // The capture step is opened before the window hides and before the capture host delivers
        // the picture.
        Main().BeginCaptureStep();
        Main().hide();
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ColourfulPicture(150, 100).save(&buffer, "BMP"));
        // The BMP bytes are wrapped in a TBitmapBytes block, handed to the capture host, and
        // released by the test once CaptureUseImage returns.
        TBitmapBytes block = NewBitmapBytes(bmp.constData(), std::int32_t(bmp.size()));
        QVERIFY(block && TCaptureHost::Current());
        TCaptureHost::Current()->CaptureUseImage(block);
        BitmapBytesRelease(block);
        // After CaptureEnd the window is visible again. The step may reach the stack later, so its
        // count is polled for up to 5 seconds.
        TCaptureHost::Current()->CaptureEnd();
        QVERIFY(Main().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(Main().UndoStack()->count(), 1, 5000);
        QCOMPARE(Main().PictureSize(), QSize(150, 100));
        Main().UndoStack()->undo();
        QVERIFY(Same(Main().WorkspaceState(), before));
        QCOMPARE(Main().PictureSize(), QSize(320, 240));
    }

    // Label steps survive the label being deleted and made again.
    void stepsFollowARecreatedLabel() {
        Main().LabelEnter(text);
        DragTo(text, QPoint(2, 2), QPoint(50, 60));
        Main().LabelEnter(text);
        Main().Delete1->trigger();
        Main().UndoStack()->undo(); // the label is back, a new widget with the same identity
        Main().UndoStack()->undo(); // and moves back
        QCOMPARE(Main().LabelFrames.Count(), 1);
        // (20,30) is the picture position init gave the label, so both undos must have taken
        // effect on the recreated widget.
        QCOMPARE(Main().LabelFrames.Items(0)->PictureRect().topLeft(), QPoint(20, 30));
    }
};

MOYIN_APP_TEST_MAIN(UndoTest)
#include "tst_app_undo.moc"

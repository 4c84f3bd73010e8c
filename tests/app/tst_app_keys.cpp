// The main window from the keyboard and what the eye expects of it: shortcuts on the real window,
// arrow keys and Delete on the label under the pointer, Tab through the tool buttons, a word after
// saving, menus that show the label's state, image labels resized on the workspace only, and the
// window and workspace as they were after a restart.
#include "AppTestUtil.h"

#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "components/AboutDialog.h"
#include "components/LmPath.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <memory>

using namespace moyin;
using namespace moyin::test;

class KeysTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }

    void Start() {
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QApplication::setActiveWindow(&Main());
    }

    TImageFrame* AddBlock(int width, int height) {
        const QByteArray png = EncodePng(SolidPicture(width, height, Qt::black));
        const int id = NewLibraryImageID();
        AddLibraryImage(QStringLiteral("block"), height, width, png, id);
        TImageNode node;
        node.ID = id;
        node.Text = QStringLiteral("block");
        node.Width = width;
        node.Height = height;
        return Main().PlaceImageLabel(png, node);
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        TMainForm::SetWorkspaceFolder(tmp->filePath(QStringLiteral("data")));
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                  QStringLiteral("moyin"))
            .remove(QStringLiteral("MainWindow"));
        Start();
    }

    void cleanup() {
        forms.reset();
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        TMainForm::SetWorkspaceFolder(QString());
        tmp.reset();
    }

    // Each tool panel command opens its window from its key.
    void shortcutsOpenTheirDialogs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("window");
        QTest::newRow("open") << int(Qt::Key_O) << int(Qt::ControlModifier)
                              << QStringLiteral("OpenImageForm");
        QTest::newRow("new") << int(Qt::Key_N) << int(Qt::ControlModifier)
                             << QStringLiteral("NewBaseBitmapForm");
        QTest::newRow("text") << int(Qt::Key_T) << int(Qt::ControlModifier) << QStringLiteral("TAddTextForm");
        QTest::newRow("library") << int(Qt::Key_L) << int(Qt::ControlModifier)
                                 << QStringLiteral("TAddImageForm");
        QTest::newRow("batch") << int(Qt::Key_B) << int(Qt::ControlModifier)
                               << QStringLiteral("TBatchDrawImageForm");
        QTest::newRow("about") << int(Qt::Key_F1) << int(Qt::NoModifier) << QStringLiteral("about");
    }

    void shortcutsOpenTheirDialogs() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, window);
        QWidget* seen = nullptr;
        QVERIFY(DriveModal([&] { QTest::keyClick(&Main(), Qt::Key(key), Qt::KeyboardModifiers(modifiers)); },
                           [&](QWidget* modal) {
                               seen = modal;
                               modal->close();
                           }));
        QVERIFY(seen);
        if (window == QStringLiteral("about"))
            QCOMPARE(seen, Main().lmAboutDialog->AboutDlg());
        else
            QVERIFY2(
                seen->objectName() == window || window == QString::fromLatin1(seen->metaObject()->className())
                                                              .section(QStringLiteral("::"), -1),
                qPrintable(seen->objectName() + QStringLiteral(" / ") + seen->metaObject()->className()));
    }

    // Save by its key; capture's keys are named in its tooltip.
    void saveAndCaptureKeys() {
        ModalScript script;
        QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(script.Of(TModalRequest::Error).size(), std::size_t(1));
        QCOMPARE(script.Of(TModalRequest::Error).at(0).text, QStringLiteral("无可保存图像."));
        auto* capture = Main().findChild<QAction*>(QStringLiteral("Act_Capture"));
        QVERIFY(capture);
        QVERIFY(capture->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)));
        QVERIFY(capture->shortcuts().contains(QKeySequence(Qt::Key_Print)));
        QVERIFY(Main().Btn_Capture->toolTip().endsWith(QStringLiteral("(Ctrl+Shift+A)")));
    }

    // A saved file is confirmed beside the path bar, without a box.
    void saveIsConfirmed() {
        LoadBase(Main(), ColourfulPicture(200, 100));
        ModalScript script;
        const QString file = tmp->filePath(QStringLiteral("done.png"));
        script.ThenSaveFile(file, 1);
        QVERIFY(Main().ZoomBar->Message().isEmpty());
        QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(file));
        QCOMPARE(Main().ZoomBar->Message(), QStringLiteral("已保存: done.png"));
        QCOMPARE(script.Requests.size(), std::size_t(1)); // the save dialog only
        QTRY_VERIFY_WITH_TIMEOUT(Main().ZoomBar->Message().isEmpty(), 8000);
    }

    // Arrow keys move the label under the pointer by one picture pixel, ten with Shift, by the drag
    // rule; Delete removes it.
    void arrowKeysAndDelete() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        Main().SetZoom(3.0);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("键"), Main().MainFont(), Qt::black);
        label->SetPicturePos(QPoint(20, 30));
        Main().LabelEnter(label);
        QTest::keyClick(&Main(), Qt::Key_Right);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(21, 30));
        QTest::keyClick(&Main(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(21, 40));
        QTest::keyClick(&Main(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&Main(), Qt::Key_Up);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(11, 39));
        QCOMPARE(Main().PathItem(5), QStringLiteral("文字:  X=11 Y=39"));
        // Ten to the left would reach x = 1; one more step of ten would touch the edge: refused.
        QTest::keyClick(&Main(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(1, 39));
        QTest::keyClick(&Main(), Qt::Key_Left);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(1, 39));
        // The key steps of one label are one undo step.
        QCOMPARE(Main().UndoStack()->count(), 2); // the label's placing, and its moves
        Main().UndoStack()->undo();
        QCOMPARE(label->PictureRect().topLeft(), QPoint(20, 30));
        QTest::keyClick(&Main(), Qt::Key_Delete);
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QVERIFY(!Main().ObjectAddress());
    }

    // Tab walks the tool buttons, and the focused one looks different.
    void tabReachesTheToolButtons() {
        Main().Btn_About->setFocus(Qt::OtherFocusReason);
        const QImage plain = Main().Btn_OpenImage->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QList<QToolButton*> reached;
        for (int i = 0; i < 30; ++i) {
            if (auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget()))
                if (b->parent() == Main().ToolsPanel && !reached.contains(b))
                    reached << b;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(reached.contains(Main().Btn_OpenImage));
        QVERIFY(reached.contains(Main().Btn_DrawImage));
        QCOMPARE(reached.size(), 8);
        Main().Btn_OpenImage->setFocus(Qt::TabFocusReason);
        QVERIFY(Main().Btn_OpenImage->hasFocus());
        QVERIFY(Main().Btn_OpenImage->grab().toImage() != plain);
    }

    // The colour dialog starts at the label's colour; the style and size menus show the label's own.
    void labelMenusShowTheLabel() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QFont f = Main().MainFont();
        f.setPointSize(16);
        f.setItalic(true);
        f.setUnderline(true);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("色"), f, QColor(10, 20, 30));
        Main().LabelEnter(label);
        ModalScript script;
        script.ThenColor(QColor(200, 0, 0));
        Main().Color1->trigger();
        QCOMPARE(script.Of(TModalRequest::Color).at(0).color, QColor(10, 20, 30));
        QCOMPARE(label->FontColor(), QColor(200, 0, 0));

        emit Main().PM_LabelObject->aboutToShow();
        QVERIFY(Main().fsItalic1->isChecked());
        QVERIFY(Main().fsUnderline1->isChecked());
        QVERIFY(!Main().FsBold1->isChecked());
        QVERIFY(!Main().FsNone1->isChecked());
        for (QAction* a : Main().Size1->actions())
            QCOMPARE(a->isChecked(), a->data().toInt() == 16);
        Main().FsNone1->trigger();
        emit Main().PM_LabelObject->aboutToShow();
        QVERIFY(Main().FsNone1->isChecked());
        QVERIFY(!Main().fsItalic1->isChecked());
    }

    // An image label's size changes on the workspace and in the saved picture; the library keeps
    // its picture as it was.
    void imageLabelResize() {
        QVERIFY(ImageLibraryOpened());
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        TImageFrame* image = AddBlock(40, 20);
        QVERIFY(image);
        const int id = image->Node.ID;
        QByteArray stored;
        QVERIFY(ReadLibraryImage(id, stored));
        Main().ImageEnter(image);
        for (QAction* a : Main().ImageSize2->actions())
            if (a->text() == QStringLiteral("48x48"))
                a->trigger();
        QCOMPARE(image->PictureRect().size(), QSize(48, 48));
        ModalScript script;
        script.ThenInput(QStringLiteral("80"), true);
        Main().findChild<QAction*>(QStringLiteral("ImageCustomSize2"))->trigger();
        QCOMPARE(image->PictureRect().size(), QSize(80, 40)); // the picture's own proportions
        QCOMPARE(Main().CurrentScene().ImageLabels.at(0).Width, 80);
        QCOMPARE(Main().CurrentScene().ImageLabels.at(0).Height, 40);
        script.ThenInput(QStringLiteral("0"), true);
        Main().findChild<QAction*>(QStringLiteral("ImageCustomSize2"))->trigger();
        QCOMPARE(script.Of(TModalRequest::Error).size(), std::size_t(1));
        QCOMPARE(image->PictureRect().size(), QSize(80, 40));
        Main().findChild<QAction*>(QStringLiteral("ImageOwnSize2"))->trigger();
        QCOMPARE(image->PictureRect().size(), QSize(40, 20));
        QByteArray after;
        QVERIFY(ReadLibraryImage(id, after));
        QCOMPARE(after, stored);
        Main().UndoStack()->undo();
        QCOMPARE(image->PictureRect().size(), QSize(80, 40));
    }

    // The window comes back where and as large as it was left.
    void windowGeometryIsRemembered() {
        Main().resize(900, 700);
        Main().move(40, 30);
        const QRect left = Main().geometry();
        Main().close();
        forms.reset();
        Start();
        QCOMPARE(Main().geometry(), left);
    }

    // The workspace is kept when the window closes and comes back on the next start; a cleared
    // workspace leaves nothing to restore.
    void workspaceRestoredAfterRestart() {
        QVERIFY(ImageLibraryOpened());
        Main().SetAutosave(true);
        LoadBase(Main(), ColourfulPicture(320, 240));
        Main().SetPathItem(7, QStringLiteral("photo.jpg"));
        TImageFrame* image = AddBlock(30, 12);
        image->SetPicturePos(QPoint(100, 90));
        image->SetPictureSize(QSize(60, 24));
        QFont f = Main().MainFont();
        f.setPointSize(20);
        f.setBold(true);
        TLabelFrame* text = Main().PlaceTextLabel(QStringLiteral("留存"), f, QColor(200, 30, 40));
        text->SetPicturePos(QPoint(15, 25));
        // A change is kept a moment later without closing.
        const QString kept = QDir(TMainForm::WorkspaceFolder()).filePath(QStringLiteral("workspace.json"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(kept), 5000);
        const QByteArray bytes = Main().BaseImage().GetBaseBitmap();
        const DrawScene scene = Main().CurrentScene();
        Main().close();
        forms.reset();

        Start();
        QVERIFY(Main().RestoreWorkspace());
        QCOMPARE(Main().BaseImage().GetBaseBitmap(), bytes);
        QCOMPARE(Main().PictureSize(), QSize(320, 240));
        QCOMPARE(Main().PathItem(7), QStringLiteral("photo.jpg"));
        const DrawScene back = Main().CurrentScene();
        QCOMPARE(back.ImageLabels.size(), std::size_t(1));
        QCOMPARE(back.TextLabels.size(), std::size_t(1));
        QCOMPARE(back.ImageLabels[0].ID, scene.ImageLabels[0].ID);
        QCOMPARE(QRect(back.ImageLabels[0].Left, back.ImageLabels[0].Top, back.ImageLabels[0].Width,
                       back.ImageLabels[0].Height),
                 QRect(100, 90, 60, 24));
        QCOMPARE(back.TextLabels[0].Caption, QStringLiteral("留存"));
        QCOMPARE(back.TextLabels[0].FontName, scene.TextLabels[0].FontName);
        QCOMPARE(back.TextLabels[0].FontSize, 20);
        QVERIFY(back.TextLabels[0].Bold);
        QCOMPARE(back.TextLabels[0].Color, QColor(200, 30, 40));
        QCOMPARE(QPoint(back.TextLabels[0].Left, back.TextLabels[0].Top), QPoint(15, 25));

        // Cleared by the user: the next start has nothing to restore.
        Main().SetAutosave(true);
        Main().CLearAll1->trigger();
        Main().close();
        forms.reset();
        QVERIFY(!QFile::exists(kept));
        Start();
        QVERIFY(!Main().RestoreWorkspace());
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QCOMPARE(Main().BaseImage().GetImageSize(), 0);
    }
};

MOYIN_APP_TEST_MAIN(KeysTest)
#include "tst_app_keys.moc"

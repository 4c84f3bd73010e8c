// The main window as a person uses it: start-up, the workspace, the position read-out, every
// command of the popup menus and the save command, and exceptions that escape a handler. Modal
// boxes and file dialogs are answered through the seam; everything behind them is real.
#include "AppTestUtil.h"
#include "MoyinVersion.h"

#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "components/LmPath.h"
#include "components/MessageBox.h"
#include "library/ImageStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <stdexcept>

using namespace moyin;
using namespace moyin::test;

namespace {

// An object whose handler fails the way a command can fail.
class Thrower : public QObject {
public:
    // Counts the events of type User + 1 that reach this object, so a test can see that the event
    // loop still delivers events after another event's handler has thrown.
    int Handled = 0;
    // An event of type User throws from inside event delivery. An event of type User + 1 is
    // counted and reported as handled. Every other event goes to the base class.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("磁盘已满, 无法写入.");
        if (e->type() == QEvent::Type(QEvent::User + 1)) {
            ++Handled;
            return true;
        }
        return QObject::event(e);
    }
};

// QImage::load leaves the image null if the file is missing or cannot be decoded, so a failed save
// shows up later as a size mismatch rather than a crash.
QImage ReadImage(const QString& path) {
    QImage img;
    img.load(path);
    return img;
}

// Qt detects the format from the bytes. Converting to ARGB32 gives pixelColor comparisons one
// pixel layout no matter how the store encoded the bitmap. Bytes that cannot be decoded give a
// null image.
QImage Decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private:
    // Owns the main window and its dialogs; it is rebuilt in init and reset in cleanup, so Main()
    // is valid only while a test runs.
    std::unique_ptr<TApplicationForms> forms;
    // Folder for files written by save commands; resetting it deletes the folder together with its
    // contents.
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }

    // Every text label from this helper uses the main font at 14 points in black, so size and
    // colour tests start from known values.
    TLabelFrame* AddText(const QString& text) {
        QFont f = Main().MainFont();
        f.setPointSize(14);
        return Main().PlaceTextLabel(text, f, Qt::black);
    }

    // The picture is a 24 x 16 solid PNG and the node carries the given ID, which may not be in
    // the library. The call returns null if the window refuses the picture.
    TImageFrame* AddImage(int id, const QColor& color) {
        TImageNode node;
        node.ID = id;
        node.Text = QStringLiteral("logo");
        node.Width = 24;
        node.Height = 16;
        return Main().PlaceImageLabel(EncodePng(SolidPicture(24, 16, color)), node);
    }

private slots:
    void init() {
        // Each test gets a fresh temporary folder and a fresh set of forms, so no label, base
        // image or save file carries over between tests. Showing the window and waiting until it
        // is exposed runs the first-showing work, such as opening the image library, before any
        // test step starts.
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }

    // The forms are destroyed first, and only then is the library checked, so destroying the forms
    // must close the image store. The database file and the temporary folder are removed
    // afterwards.
    void cleanup() {
        forms.reset();
        QVERIFY(!ImageLibraryOpened());
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        tmp.reset();
    }

    // ---- start-up and layout ----

    void layout() {
        TMainForm& m = Main();
        // The version macro is a string literal, so it joins the title literal at compile time;
        // the title changes with every version.
        QCOMPARE(m.windowTitle(), QStringLiteral("墨印工坊  V: " MOYIN_VERSION));
        // The window starts at 792 x 650 and the tool panel at 42 pixels high; the buttons inside
        // it are 38 x 38.
        QCOMPARE(m.size(), QSize(792, 650));
        QCOMPARE(m.ToolsPanel->height(), 42);
        const QList<QToolButton*> buttons = {m.Btn_OpenImage,      m.Btn_NewBitmap, m.Btn_Capture,
                                             m.Btn_Text,           m.Btn_Image,     m.Btn_DrawImage,
                                             m.Btn_BatchDrawImage, m.Btn_About};
        // Each hint names the command's key.
        const QStringList hints = {"打开一张图像作为底图. (Ctrl+O)",   "建立一个底图图像. (Ctrl+N)",
                                   "抓取一个底图图像. (Ctrl+Shift+A)", "添加一个文字标签. (Ctrl+T)",
                                   "添加一个图像标签. (Ctrl+L)",       "绘制保存图像. (Ctrl+S)",
                                   "批量绘制处理图像. (Ctrl+B)",       "关于本软件. (F1)"};
        // Starting at -1 lets the first button sit at x = 0 and still pass the strictly-increasing
        // check below.
        int lastX = -1;
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->size(), QSize(38, 38));
            QCOMPARE(buttons[i]->toolTip(), hints[i]);
            QVERIFY(!buttons[i]->icon().isNull());
            QVERIFY(buttons[i]->x() > lastX); // left to right in this order
            lastX = buttons[i]->x();
        }
        QCOMPARE(m.Lnk_Oru->size(), QSize(45, 13));
        QCOMPARE(m.MainGroupBox->Caption(), QStringLiteral("图像"));
        QCOMPARE(m.MainGroupBox->Color(), QColor(0x85, 0x85, 0x85));
        // The path bar has eight items that alternate between heading and value. Headings sit at
        // even indices 0, 2, 4 and 6, and values at the odd indices. The values are still empty at
        // start-up.
        QCOMPARE(m.PathBar->Count(), 8);
        QCOMPARE(m.PathItem(0), QStringLiteral("长"));
        QCOMPARE(m.PathItem(2), QStringLiteral("宽"));
        QCOMPARE(m.PathItem(4), QStringLiteral("标签"));
        QCOMPARE(m.PathItem(6), QStringLiteral("文件"));
        // The bar's text joins all eight items with " > ". Empty values therefore leave doubled
        // separators, as in "长 >  > 宽".
        QCOMPARE(m.PathBar->Text(), QStringLiteral("长 >  > 宽 >  > 标签 >  > 文件 > "));
        // There is no base image yet, so the workspace panel has no area at all.
        QCOMPARE(m.PanelBase->size(), QSize(0, 0));
        QVERIFY(m.Dialogs().AddTextForm);
    }

    void linkFollowsWindowWidth() {
        // The rule is about the outer width, window frame included.
        const int frame = Main().frameGeometry().width() - Main().width();
        Main().resize(1000 - frame, 650);
        QCOMPARE(Main().frameGeometry().width(), 1000);
        // The link is 45 wide and kept 30 pixels in from the outer right edge, so with an outer
        // width of 1000 its x is 1000 - 45 - 30 = 925.
        QCOMPARE(Main().Lnk_Oru->x(), 1000 - 45 - 30);
    }

    void firstShowingOpensTheLibraryOnce() {
        TMainForm& m = Main();
        // Tag is 1 once the first showing has been handled. The library file is created in the
        // application's folder.
        QCOMPARE(m.Tag(), 1);
        QVERIFY(ImageLibraryOpened());
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/DATA.db3")));
        // The size menu has 19 entries, from text "6" up to data 72, and is built only once.
        QCOMPARE(m.Size1->actions().size(), 19);
        // Showing again (as after a capture) neither reopens the store nor rebuilds the menu.
        CloseImageLibrary();
        m.hide();
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QVERIFY(!ImageLibraryOpened());
        QCOMPARE(m.Size1->actions().size(), 19);
        QCOMPARE(m.Size1->actions().first()->text(), QStringLiteral("6"));
        QCOMPARE(m.Size1->actions().last()->data().toInt(), 72);
    }

    // ---- workspace ----

    void workspaceTakesThePictureSize() {
        LoadBase(Main(), ColourfulPicture(640, 480));
        // The workspace panel sits at (1, 1) inside its parent and takes exactly the picture's
        // size.
        QCOMPARE(Main().PanelBase->geometry(), QRect(1, 1, 640, 480));
        const TPanelRect r = Main().WorkspaceRect();
        QCOMPARE(r.Width, 640);
        QCOMPARE(r.Height, 480);
        // The workspace shows the picture one (logical) pixel to one pixel.
        QImage shown(640, 480, QImage::Format_ARGB32);
        shown.fill(Qt::black);
        Main().PanelBase->render(&shown);
        const QImage pic = ColourfulPicture(640, 480);
        // Two opposite corners and one inner point are compared, which catches both an offset and
        // a scale between picture and screen.
        QCOMPARE(shown.pixel(0, 0), pic.pixel(0, 0));
        QCOMPARE(shown.pixel(639, 479), pic.pixel(639, 479));
        QCOMPARE(shown.pixel(300, 200), pic.pixel(300, 200));
    }

    void workspaceShowsPendingAdjustment() {
        LoadBase(Main(), SolidPicture(50, 40, QColor(200, 40, 40)));
        // SetGray only marks a pending change. ResizeWorkspace makes the panel draw again, so the
        // grab shows the gray version with equal red, green and blue.
        Main().BaseImage().SetGray(true);
        Main().ResizeWorkspace(50, 40);
        const QColor gray = Main().PanelBase->grab().toImage().pixelColor(10, 10);
        QCOMPARE(gray.red(), gray.green());
        QCOMPARE(gray.green(), gray.blue());
        // The stored picture itself is untouched.
        QCOMPARE(Decoded(Main().BaseImage().GetBaseBitmap()).pixelColor(10, 10), QColor(200, 40, 40));
    }

    // The button is stored as an int column, and the test turns it back into Qt::MouseButton.
    void workspaceDragsWithAnyButton_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void workspaceDragsWithAnyButton() {
        QFETCH(int, button);
        LoadBase(Main(), ColourfulPicture(120, 90));
        QWidget* panel = Main().Panel;
        const QPoint start = panel->pos();
        const auto b = Qt::MouseButton(button);
        // A press at (20, 20) starts a drag with any of the three buttons. A move to (50, 35)
        // shifts the panel's parent by the difference, (30, 15).
        QTest::mousePress(Main().PanelBase, b, {}, QPoint(20, 20));
        QVERIFY(Main().WorkspaceDragging());
        QTest::mouseMove(Main().PanelBase, QPoint(50, 35));
        QCOMPARE(panel->pos(), start + QPoint(30, 15));
        // Release leaves the panel where the last move put it, and the drag flag goes back to
        // false.
        QTest::mouseRelease(Main().PanelBase, b, {}, QPoint(20, 20));
        QVERIFY(!Main().WorkspaceDragging());
        QCOMPARE(panel->pos(), start + QPoint(30, 15));
    }

    // ---- labels and the read-out ----

    void readOut() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* text = AddText(QStringLiteral("水印"));
        // A new text label is placed at (5, 5) and gets the text-label popup menu.
        QCOMPARE(text->pos(), QPoint(5, 5));
        QCOMPARE(Main().LabelFrames.Count(), 1);
        QCOMPARE(text->PopupMenu(), Main().PM_LabelObject);

        // A stale value is put into slot 5 first, so the test can see that entering a label clears
        // the read-out.
        Main().SetPathItem(5, QStringLiteral("old"));
        Enter(text);
        QCOMPARE(Main().ObjectAddress(), text);
        QCOMPARE(Main().PathItem(5), QString());
        // DragTo presses at (3, 3) inside the label and drags it. Slot 5 then shows the kind of
        // label and its new position, here X=40 Y=27.
        DragTo(text, QPoint(3, 3), QPoint(40, 27));
        QCOMPARE(Main().PathItem(5), QStringLiteral("文字:  X=40 Y=27"));

        TImageFrame* image = AddImage(7, Qt::green);
        QVERIFY(image);
        QCOMPARE(image->PopupMenu(), Main().PM_ImageObject);
        QCOMPARE(image->Node.ID, 7);
        Enter(image);
        QCOMPARE(Main().ObjectAddress(), image);
        QCOMPARE(Main().PathItem(5), QString());
        DragTo(image, QPoint(3, 3), QPoint(100, 60));
        QCOMPARE(Main().PathItem(5), QStringLiteral("图像:  X=100 Y=60"));
        // A refused step leaves the read-out as it was.
        DragTo(image, QPoint(3, 3), QPoint(290, 60));
        QCOMPARE(Main().PathItem(5), QStringLiteral("图像:  X=100 Y=60"));
    }

    void imageLabelRefusesBrokenPicture() {
        LoadBase(Main(), ColourfulPicture(100, 100));
        TImageNode node;
        node.ID = 3;
        // The bytes are not a picture, so PlaceImageLabel returns null and adds no frame.
        QVERIFY(!Main().PlaceImageLabel(QByteArray("no picture"), node));
        QCOMPARE(Main().ImageFrames.Count(), 0);
    }

    void menusActOnTheEnteredLabelAfterADelete() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* a = AddText(QStringLiteral("A"));
        // QPointer becomes null once the frame is deleted, which lets the test see the deletion
        // without touching freed memory.
        QPointer<TLabelFrame> b = AddText(QStringLiteral("B"));
        Enter(b);
        // The menu commands act on the label last entered. Deleting it also clears ObjectAddress,
        // so no dangling pointer remains.
        Main().Delete1->trigger();
        QVERIFY(b.isNull());
        QCOMPARE(Main().LabelFrames.Count(), 1);
        QVERIFY(!Main().ObjectAddress());
        // Nothing entered since: the menus do nothing.
        Main().Delete1->trigger();
        Main().FsBold1->trigger();
        QCOMPARE(Main().LabelFrames.Count(), 1);
        QVERIFY(!a->font().bold());
        // Entering the other label makes the menus act on it.
        Enter(a);
        Main().FsBold1->trigger();
        QVERIFY(a->font().bold());
        Main().Delete1->trigger();
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QVERIFY(!Main().ObjectAddress());
    }

    void imageMenuDeletesTheEnteredImage() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QPointer<TImageFrame> first = AddImage(1, Qt::red);
        QPointer<TImageFrame> second = AddImage(2, Qt::blue);
        Enter(second);
        // The image menu has its own Delete item, Delete2. It removes only the entered image frame
        // and clears ObjectAddress the same way the text menu does.
        Main().Delete2->trigger();
        QVERIFY(second.isNull());
        QVERIFY(!first.isNull());
        QVERIFY(!Main().ObjectAddress());
        Main().Delete2->trigger();
        QVERIFY(!first.isNull());
        Enter(first);
        Main().Delete2->trigger();
        QVERIFY(first.isNull());
        QCOMPARE(Main().ImageFrames.Count(), 0);
    }

    void styleItemsReplaceTheStyle_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strike");
        // Each row names a menu action by its object name. findChild matches the exact name, so
        // the lower-case "fs" names must stay as they are.
        QTest::newRow("none") << "FsNone1" << false << false << false << false;
        QTest::newRow("bold") << "FsBold1" << true << false << false << false;
        QTest::newRow("italic") << "fsItalic1" << false << true << false << false;
        QTest::newRow("underline") << "fsUnderline1" << false << false << true << false;
        QTest::newRow("strike-out") << "fsStrikeOut1" << false << false << false << true;
    }

    // The label starts bold, italic and underlined. Each item sets the whole style instead of
    // toggling one flag, so the "italic" row expects bold and underline to be turned off.
    void styleItemsReplaceTheStyle() {
        QFETCH(QString, item);
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* label = AddText(QStringLiteral("样式"));
        QFont f = label->font();
        f.setBold(true);
        f.setItalic(true);
        f.setUnderline(true);
        label->setFont(f);
        Enter(label);
        QAction* action = Main().FontStyle1->findChild<QAction*>(item);
        QVERIFY(action);
        action->trigger();
        QTEST(label->font().bold(), "bold");
        QTEST(label->font().italic(), "italic");
        QTEST(label->font().underline(), "underline");
        QTEST(label->font().strikeOut(), "strike");
    }

    void sizeMenuAndResize() {
        LoadBase(Main(), ColourfulPicture(400, 300));
        TLabelFrame* label = AddText(QStringLiteral("大小"));
        const QSize before = label->size();
        Enter(label);
        QAction* size40 = nullptr;
        // The size entry is found by its text. Its data must carry the same number, because the
        // command reads the size from the data.
        for (QAction* a : Main().Size1->actions())
            if (a->text() == QStringLiteral("40"))
                size40 = a;
        QVERIFY(size40);
        QCOMPARE(size40->data().toInt(), 40);
        size40->trigger();
        QCOMPARE(label->font().pointSize(), 40);
        // The label follows its text extent.
        QVERIFY(label->width() > before.width());
        QVERIFY(label->height() > before.height());
    }

    void colourItem() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* label = AddText(QStringLiteral("颜色"));
        ModalScript script;
        Enter(label);
        // Only one colour answer is scripted. The second colour request gets no answer and counts
        // as a cancel, which keeps the colour chosen first.
        script.ThenColor(QColor(10, 200, 30));
        Main().Color1->trigger();
        QCOMPARE(label->FontColor(), QColor(10, 200, 30));
        QCOMPARE(label->Snapshot().Color, QColor(10, 200, 30));
        // Cancel keeps the colour.
        Main().Color1->trigger();
        QCOMPARE(label->FontColor(), QColor(10, 200, 30));
        // Both triggers opened the colour dialog, so exactly two colour requests are recorded.
        QCOMPARE(script.Of(TModalRequest::Color).size(), std::size_t(2));
    }

    void changeText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new text") << QStringLiteral("新的文本") << true << QStringLiteral("新的文本");
        // Confirming an empty text keeps the old caption, just as cancelling does. A label never
        // ends up with an empty caption through this command.
        QTest::newRow("empty text") << QString() << true << QStringLiteral("原文");
        QTest::newRow("cancel") << QStringLiteral("ignored") << false << QStringLiteral("原文");
    }

    void changeText() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* label = AddText(QStringLiteral("原文"));
        Enter(label);
        ModalScript script;
        script.ThenInput(typed, ok);
        Main().ChangeText1->trigger();
        QTEST(label->Caption(), "expected");
        // Every row asks exactly one input question, with the same caption and prompt whatever the
        // answer.
        const auto inputs = script.Of(TModalRequest::Input);
        QCOMPARE(inputs.size(), std::size_t(1));
        QCOMPARE(inputs[0].caption, QStringLiteral("请输入.."));
        QCOMPARE(inputs[0].text, QStringLiteral("输入新的文本: "));
    }

    void editorItemOpensTheTextDialogInEditMode() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* label = AddText(QStringLiteral("编辑"));
        Enter(label);
        TAddTextForm& dlg = forms->AddTextForm();
        QString title;
        // DriveModal runs the trigger and hands the open modal widget to the callback. The
        // callback records the title and cancels the dialog, and DriveModal returns whether the
        // dialog closed.
        const bool closed = DriveModal([&] { Main().Editor1->trigger(); },
                                       [&](QWidget* modal) {
                                           title = modal->windowTitle();
                                           dlg.btnCancel->click();
                                       });
        QVERIFY(closed);
        QCOMPARE(title, QStringLiteral("编辑文本"));
        // The dialog is bound to the entered label in edit mode. That binding remains after a
        // cancel.
        QCOMPARE(dlg.PLabAddress(), label);
    }

    // ---- base image commands ----

    void commandsWithoutBaseImage() {
        // Without a base image, draw and flatten each report an error. Grayscale and opacity do
        // nothing at all: only two requests are recorded in total, and the grayscale item is not
        // checked.
        ModalScript script;
        Main().Btn_DrawImage->click();
        Main().Flatten1->trigger();
        Main().ImageGray1->trigger();
        Main().ChangeAlpha1->trigger();
        const auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(errors.size(), std::size_t(2));
        QCOMPARE(errors[0].text, QStringLiteral("无可保存图像."));
        QCOMPARE(errors[1].text, QStringLiteral("未加载底图."));
        QCOMPARE(script.Requests.size(), std::size_t(2));
        QVERIFY(!Main().ImageGray1->isChecked());
    }

    // Filter indices 1 to 3 pick PNG, JPEG and BMP in the order of the filter string. The expected
    // file begins with that format's standard signature bytes.
    void saveTypeDecidesTheExtension_data() {
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("png") << 1 << "out.png"
                             << "out.png" << QByteArray("\x89PNG");
        // The chosen filter decides the type, so a name typed as .png with filter 2 is written as
        // out.jpg.
        QTest::newRow("jpg typed as png") << 2 << "out.png"
                                          << "out.jpg" << QByteArray("\xFF\xD8\xFF");
        // A name with no extension gets the extension of the chosen filter.
        QTest::newRow("bmp without extension") << 3 << "picture"
                                               << "picture.bmp" << QByteArray("BM");
    }

    void saveTypeDecidesTheExtension() {
        QFETCH(int, filterIndex);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        LoadBase(Main(), ColourfulPicture(160, 120));
        AddText(QStringLiteral("保存"));
        ModalScript script;
        script.ThenSaveFile(tmp->filePath(typed), filterIndex);
        Main().Btn_DrawImage->click();
        const auto saves = script.Of(TModalRequest::SaveFile);
        QCOMPARE(saves.size(), std::size_t(1));
        // The filter is a "|"-separated list of description and pattern pairs, and the dialog is
        // offered no preset value.
        QCOMPARE(saves[0].text, QStringLiteral("( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp"));
        QCOMPARE(saves[0].value, QString());
        // Exactly one file is written, under the expected name. Its first bytes show its real
        // format, and its size is the base picture's 160 x 120.
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{written});
        QFile f(tmp->filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(magic.size()) == magic);
        QCOMPARE(ReadImage(tmp->filePath(written)).size(), QSize(160, 120));
        QVERIFY(script.Of(TModalRequest::Error).empty());
    }

    void saveCancelledWritesNothing() {
        LoadBase(Main(), ColourfulPicture(60, 40));
        // No file answer is scripted, so the save dialog counts as cancelled. One save request is
        // made, but no file is written.
        ModalScript script;
        Main().SaveImage1->trigger();
        QCOMPARE(script.Of(TModalRequest::SaveFile).size(), std::size_t(1));
        QVERIFY(QDir(tmp->path()).entryList(QDir::Files).isEmpty());
    }

    void unwritableSaveShowsAnError() {
        LoadBase(Main(), ColourfulPicture(60, 40));
        ModalScript script;
        // The target lies in folders that do not exist. The save fails with one error naming the
        // file and creates neither the file nor the folders.
        const QString target = tmp->filePath(QStringLiteral("missing/folder/out.png"));
        script.ThenSaveFile(target, 1);
        Main().Btn_DrawImage->click();
        const auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QVERIFY2(errors[0].text.startsWith(QStringLiteral("无法保存图像文件")), qPrintable(errors[0].text));
        QVERIFY(errors[0].text.contains(QStringLiteral("out.png")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QDir(tmp->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void saveDrawsPictureAsStoredPlusLabels() {
        // Opacity pending on the workspace does not reach the output.
        LoadBase(Main(), SolidPicture(100, 60, QColor(250, 250, 250)));
        // Opacity 30 is pending only on the workspace. The saved pixel at (95, 55), far from the
        // label, still has the stored colour (250, 250, 250).
        Main().BaseImage().SetAlpha(30);
        TLabelFrame* label = AddText(QStringLiteral("墨"));
        label->move(20, 10);
        ModalScript script;
        script.ThenSaveFile(tmp->filePath(QStringLiteral("a.png")), 1);
        Main().Btn_DrawImage->click();
        const QImage out =
            ReadImage(tmp->filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.pixelColor(95, 55), QColor(250, 250, 250));
        const QRect ink = InkBox(out);
        QVERIFY(!ink.isNull());
        // The ink found in the output starts within 3 pixels of the label's x, so the label is
        // drawn where it was placed.
        QVERIFY(qAbs(ink.left() - label->x()) <= 3);
    }

    void flattenThenSaveGivesTheSamePicture() {
        LoadBase(Main(), ColourfulPicture(200, 150));
        TLabelFrame* text = AddText(QStringLiteral("合并"));
        text->move(30, 40);
        // ID 123 is not in the library, so flattening leaves this image out of the merged picture.
        AddImage(123, Qt::red); // not in the library: left out, as a deleted entry would be
        const QByteArray before = Main().BaseImage().GetBaseBitmap();

        // Flattening draws the labels into the stored bitmap and removes every frame. It clears
        // ObjectAddress, keeps the workspace at 200 x 150 and enables the grayscale item.
        Main().Flatten1->trigger();
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QCOMPARE(Main().ImageFrames.Count(), 0);
        QVERIFY(!Main().ObjectAddress());
        QVERIFY(Main().BaseImage().GetBaseBitmap() != before);
        const QImage merged = Decoded(Main().BaseImage().GetBaseBitmap());
        QCOMPARE(merged.size(), QSize(200, 150));
        QVERIFY(!InkBox(merged, 40).isNull()); // the black text is in the picture now
        QCOMPARE(Main().PanelBase->size(), QSize(200, 150));
        QVERIFY(Main().ImageGray1->isEnabled());

        ModalScript script;
        script.ThenSaveFile(tmp->filePath(QStringLiteral("flat.png")), 1);
        Main().Btn_DrawImage->click();
        const QImage saved =
            ReadImage(tmp->filePath(QStringLiteral("flat.png"))).convertToFormat(QImage::Format_ARGB32);
        // FirstDifference returns an empty string when the two images match and a description
        // otherwise, so saving after a flatten adds nothing more.
        QVERIFY2(FirstDifference(saved, merged).isEmpty(), qPrintable(FirstDifference(saved, merged)));
    }

    void grayscaleAnsweredNo() {
        LoadBase(Main(), SolidPicture(40, 30, QColor(220, 30, 30)));
        const QByteArray before = Main().BaseImage().GetBaseBitmap();
        ModalScript script;
        // The answer No drops the pending gray. The stored bitmap stays byte for byte the same,
        // the item stays enabled and unchecked, and the workspace shows red again.
        script.ThenNo();
        Main().ImageGray1->trigger();
        const auto questions = script.Of(TModalRequest::Question);
        QCOMPARE(questions.size(), std::size_t(1));
        QCOMPARE(questions[0].text, QStringLiteral("已灰度,是否保存结果?"));
        QVERIFY(!Main().BaseImage().GetGray());
        QVERIFY(Main().ImageGray1->isEnabled());
        QVERIFY(!Main().ImageGray1->isChecked());
        QCOMPARE(Main().BaseImage().GetBaseBitmap(), before);
        QCOMPARE(Main().PanelBase->grab().toImage().pixelColor(5, 5), QColor(220, 30, 30));
    }

    void grayscaleAnsweredYes() {
        LoadBase(Main(), SolidPicture(40, 30, QColor(220, 30, 30)));
        ModalScript script;
        bool checkedWhileAsking = false;
        // The callback looks at the item while the question is open, and its return value is the
        // answer to the question.
        script.Then([&](TModalRequest&) {
            checkedWhileAsking = Main().ImageGray1->isChecked() && Main().ImageGray1->isEnabled();
            return 6;
        });
        Main().ImageGray1->trigger();
        // While the question was asked, the item was already checked and still enabled. After the
        // answer it stays checked but is disabled, and the stored bitmap is gray.
        QVERIFY(checkedWhileAsking);
        QVERIFY(!Main().ImageGray1->isEnabled());
        QVERIFY(Main().ImageGray1->isChecked());
        const QColor stored = Decoded(Main().BaseImage().GetBaseBitmap()).pixelColor(5, 5);
        QCOMPARE(stored.red(), stored.green());
        QCOMPARE(stored.green(), stored.blue());
        // A disabled item does nothing.
        Main().ImageGray1->trigger();
        QCOMPARE(script.Of(TModalRequest::Question).size(), std::size_t(1));
        // A new base image enables it again without its check mark.
        LoadBase(Main(), SolidPicture(40, 30, Qt::blue));
        QVERIFY(Main().ImageGray1->isEnabled());
        QVERIFY(!Main().ImageGray1->isChecked());
    }

    void clearCommands() {
        LoadBase(Main(), ColourfulPicture(120, 80));
        Main().SetPathItem(7, QStringLiteral("photo.jpg"));
        AddText(QStringLiteral("一"));
        AddText(QStringLiteral("二"));
        AddImage(1, Qt::red);
        // Clearing text labels leaves image labels alone, and clearing image labels leaves text
        // labels alone.
        Main().CLearTextTag1->trigger();
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QCOMPARE(Main().ImageFrames.Count(), 1);
        AddText(QStringLiteral("三"));
        Main().ClearImageTag1->trigger();
        QCOMPARE(Main().ImageFrames.Count(), 0);
        QCOMPARE(Main().LabelFrames.Count(), 1);

        Main().BaseImage().SetAlpha(40);
        // Clear all removes the labels and the base image and shrinks the panel to 0 x 0. Path
        // items 1 and 3 keep the last height 80 and width 120, but the file name in item 7 is
        // cleared.
        Main().CLearAll1->trigger();
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QCOMPARE(Main().BaseImage().GetImageSize(), 0);
        QCOMPARE(Main().PanelBase->size(), QSize(0, 0));
        QCOMPARE(Main().PathItem(1), QStringLiteral("80"));
        QCOMPARE(Main().PathItem(3), QStringLiteral("120"));
        QCOMPARE(Main().PathItem(7), QString());
        // The opacity setting of 40 survives Clear all, and no QLabel remains on the panel.
        QCOMPARE(Main().BaseImage().GetAlpha(), TAlphBlendValue(40));
        QVERIFY(Main().PanelBase->findChildren<QLabel*>().isEmpty());
    }

    // ---- exceptions ----

    void exceptionLeavingAHandlerIsShownAndTheProgramGoesOn() {
        auto* app = qobject_cast<TMoyinApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        // Errors that escape a handler are reported through the main window's message box, where
        // the script records them.
        app->SetMessageBox(&Main().MessageBox());
        ModalScript script;
        Thrower thrower;
        QEvent fail(QEvent::User);
        // sendEvent delivers the event at once. The thrown exception is caught during delivery and
        // shown as one error with caption "Error" and the exception's message.
        QCoreApplication::sendEvent(&thrower, &fail);
        auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("磁盘已满, 无法写入."));
        QCOMPARE(errors[0].caption, QStringLiteral("Error"));

        // The loop goes on delivering events.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
        QTRY_COMPARE_WITH_TIMEOUT(thrower.Handled, 1, 5000);

        // A failing button command is reported too, and the button works again afterwards.
        QPushButton button(QStringLiteral("go"));
        int clicks = 0;
        // The handler throws on the first click only. The second click still arrives, and the
        // first click's message is the second recorded error.
        QObject::connect(&button, &QPushButton::clicked, [&] {
            if (++clicks == 1)
                throw std::runtime_error("第一次失败.");
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        errors = script.Of(TModalRequest::Error);
        QCOMPARE(errors.size(), std::size_t(2));
        QCOMPARE(errors[1].text, QStringLiteral("第一次失败."));
        // The message box belongs to forms that cleanup destroys, so the application must stop
        // using it before the test ends.
        app->SetMessageBox(nullptr);
    }
};

MOYIN_APP_TEST_MAIN(MainFormTest)
#include "tst_app_mainform.moc"

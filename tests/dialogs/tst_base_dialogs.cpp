// The open, new and editor dialogs driven on the real main window under the offscreen platform.
#include "DialogTestUtil.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "app/Workspace.h"
#include "components/SmallControls.h"
#include "core/PaintImage.h"
#include "dialogs/ColorEdit.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// Compared word for word against the text of the one file request the open command makes, so any
// change to the dialog's filter string, down to the letter case of a pattern, must be copied here.
const QString OpenFilter = QStringLiteral(
    "(JPEG,BMP,PNG,WebP,TIFF,HEIC FILE )|*.jpg;*.jpeg;*.jpe;*.bmp;*.Png;*.webp;*.tif;*.tiff;*.heic;*.heif"
    "|( JPEG FILE )|*.jpg;*.jpeg;*.jpe|( BMP FILE )|*.bmp|( PNG FILE )|*.png|( WebP FILE )|*.webp"
    "|( TIFF FILE )|*.tif;*.tiff|( HEIC FILE )|*.heic;*.heif");

// loadFromData guesses the format from the bytes themselves; bytes it cannot read leave a null
// image of size 0 x 0.
QImage Decode(const QByteArray& bytes) {
    QImage img;
    img.loadFromData(bytes);
    return img;
}

// Every pixel of img equals c (alpha ignored when the picture has none).
bool AllPixels(const QImage& img, QColor c) {
    // Converting first gives every source format the same 32-bit layout, so each scan line can be
    // read as QRgb values; the 0xFFFFFF mask below then compares red, green and blue only.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        // constScanLine avoids a deep copy of the converted picture, which nothing else shares.
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) != (c.rgb() & 0xFFFFFF))
                return false;
    }
    // A null or empty picture has no rows, so it also ends here with true; callers that need a
    // real picture check its size separately.
    return true;
}

} // namespace

// QTest calls init before and cleanup after every slot and every data row, so each test gets a new
// temporary folder, main window, dialogs and photo.jpg.
class BaseDialogsTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder; photo.jpg, notes.jpg and the folder.jpg directory are created
    // inside it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> main;
    // The three dialog pointers are parented to main, so resetting main destroys them; they are
    // only valid between init and cleanup.
    TOpenImageForm* open = nullptr;
    TNewBaseBitmapForm* create = nullptr;
    TPanelBaseEditorForm* editor = nullptr;
    QString jpeg; // 800 x 600
    // The exact encoded JPEG bytes written to jpeg; tests compare stored base bitmaps against
    // these to tell stored-as-is from re-encoded.
    QByteArray jpegBytes;

    QString Path(const QString& name) const { return dir->filePath(name); }

    // Puts bytes into the base image and then sizes the workspace from the decoded width and
    // height, so the panel size matches the picture; tests use it to build a known state before a
    // command.
    void LoadBase(const QByteArray& bytes) {
        main->BaseImage().UpdateImage(bytes);
        main->ResizeWorkspace(int(main->BaseImage().GetImageWidth()),
                              int(main->BaseImage().GetImageHeight()));
    }

private slots:
    // The folder must exist before photo.jpg is written, and the dialogs must be registered
    // through SetDialogs before any main-window command can show them.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        main = std::make_unique<TMainForm>();
        open = new TOpenImageForm(*main, main.get());
        create = new TNewBaseBitmapForm(*main, main.get());
        editor = new TPanelBaseEditorForm(*main, main.get());
        // Only the three fields set below are filled in; every other member keeps its default.
        TMainFormDialogs dialogs;
        dialogs.OpenImageForm = open;
        dialogs.NewBaseBitmapForm = create;
        dialogs.PanelBaseEditorForm = editor;
        main->SetDialogs(dialogs);
        jpeg = Path(QStringLiteral("photo.jpg"));
        // An 800 x 600 detailed picture at quality 90; the stripes make any resampling visibly
        // change the bytes.
        jpegBytes = Encode(DetailedPicture(800, 600), "jpeg", 90);
        QVERIFY(WriteFile(jpeg, jpegBytes));
    }
    // The window and its child dialogs go first, so nothing still points into the folder when it
    // is deleted.
    void cleanup() {
        main.reset();
        dir.reset();
    }

    // Browse, read the size, OK with the original size: the file's bytes become the base image
    // and every reset of the open command happens.
    void openOriginalSize() {
        // Before opening, alpha 40, gray on, a changed gray menu state and a label at (20, 12) are
        // set up so the test can show which of them the open command resets and which it keeps.
        ModalScript script;
        LoadBase(Encode(DetailedPicture(50, 40), "png"));
        main->BaseImage().SetAlpha(40);
        main->BaseImage().SetGray(true);
        main->SetImageGrayState(false, true);
        QVERIFY(main->PlaceImageLabel(Encode(DetailedPicture(10, 10), "png"), TImageNode{"x", 7, 10, 10}));
        TImageFrame* label = main->ImageFrames.Items(0);
        label->move(20, 12);

        // Queues the answer for the next file request: the browse returns the path of photo.jpg.
        script.ThenOpenFile(jpeg);
        bool sawSize = false;
        // The first lambda starts the modal command; the second runs while the modal is up and
        // gets the shown widget; it must end with OK or Cancel so the modal loop returns.
        QVERIFY(DriveModal([&] { main->Btn_OpenImageClick(); },
                           [&](QWidget* modal) {
                               QCOMPARE(modal, open);
                               QCOMPARE(open->windowTitle(), QStringLiteral("底图"));
                               // Clicking the edit's button runs the browse, which takes the
                               // queued file answer and reads the picture's size into the caption
                               // (height 600 first, then width 800) and the spin boxes.
                               QTest::mouseClick(open->Edit_Image->Button(), Qt::LeftButton);
                               // A failing QCOMPARE in this lambda would only return from the
                               // lambda, so this check is kept as a flag and asserted once the
                               // modal has closed.
                               sawSize =
                                   open->Lab_ImageInfo->Caption() == QStringLiteral("长: 600 宽: 800") &&
                                   open->se_Height->value() == 600 && open->se_Width->value() == 800;
                               QTest::mouseClick(open->Btn_OK, Qt::LeftButton);
                           }));
        QVERIFY(sawSize);
        // Of filters the recorded requests by kind; exactly one file request must have been made,
        // and its text carries the filter.
        const auto files = script.Of(TModalRequest::OpenFile);
        QCOMPARE(int(files.size()), 1);
        QCOMPARE(files[0].text, OpenFilter);

        TPaintImage& base = main->BaseImage();
        // With the original size the file's bytes are stored unchanged rather than decoded and
        // encoded again.
        QCOMPARE(base.GetBaseBitmap(), jpegBytes);
        QCOMPARE(base.GetImageWidth(), 800u);
        QCOMPARE(base.GetImageHeight(), 600u);
        // The earlier alpha 40 and gray setting are both cleared by the open.
        QCOMPARE(int(base.GetAlpha()), 100);
        QCOMPARE(base.GetGray(), false);
        QVERIFY(!base.Adjusted());
        QVERIFY(main->ImageGray1->isEnabled());
        QVERIFY(!main->ImageGray1->isChecked());
        // Path item 1 shows the height, item 3 the width and item 7 the opened file's path.
        QCOMPARE(main->PathItem(1), QStringLiteral("600"));
        QCOMPARE(main->PathItem(3), QStringLiteral("800"));
        QCOMPARE(main->PathItem(7), jpeg);
        QCOMPARE(main->PanelBase->size(), QSize(800, 600));
        // The labels keep their place and learn the new bounds.
        QCOMPARE(label->pos(), QPoint(20, 12));
        // PanelRect reports the new 800 x 600 panel even though the label was not moved.
        QCOMPARE(label->PanelRect().Width, 800);
        QCOMPARE(label->PanelRect().Height, 600);
        // The dialog is reset for the next time.
        QVERIFY(open->rb_AutoSize->isChecked());
        QVERIFY(open->Lab_ImageInfo->Caption().isEmpty());
        QCOMPARE(open->se_Width->value(), 0);
        QCOMPARE(open->se_Height->value(), 0);
        QVERIFY(open->Edit_Image->text().isEmpty());
        QVERIFY(script.Of(TModalRequest::Error).empty());
    }

    // The browse is started by calling the edit's right-button handler directly, the same path as
    // the mouse click in the test above.
    void openCustomSize() {
        ModalScript script;
        script.ThenOpenFile(jpeg);
        QVERIFY(DriveModal([&] { main->Btn_OpenImageClick(); },
                           [&](QWidget*) {
                               open->Edit_ImageRightButtonClick();
                               open->rb_CustomSize->setChecked(true);
                               open->se_Width->setValue(400);
                               open->se_Height->setValue(400);
                               QTest::mouseClick(open->Btn_OK, Qt::LeftButton);
                           }));
        TPaintImage& base = main->BaseImage();
        // A custom size makes the stored bytes a new PNG instead of the JPEG file's bytes.
        QVERIFY(base.GetBaseBitmap().startsWith("\x89PNG"));
        QCOMPARE(base.GetImageWidth(), 400u);
        QCOMPARE(base.GetImageHeight(), 400u);
        // Relies on ResizeImageStream giving the same bytes each time for the same input, size and
        // interpolation mode.
        QCOMPARE(base.GetBaseBitmap(), ResizeImageStream(jpegBytes, 400, 400, InterpolationModeLowQuality));
        QCOMPARE(main->PathItem(1), QStringLiteral("400"));
        QCOMPARE(main->PathItem(3), QStringLiteral("400"));
        QCOMPARE(main->PanelBase->size(), QSize(400, 400));
        // Stretched, not cropped: the right edge shows the gradient's right end.
        const QImage img = Decode(base.GetBaseBitmap());
        // x = 395 of 400 corresponds to about x = 790 of the 800-pixel source, where the
        // gradient's red is 255 * 790 / 800, about 251; the bound of 200 leaves room for JPEG and
        // resampling error.
        QVERIFY(qRed(img.pixel(395, 200)) > 200);
    }

    // Refused input leaves the base image as it was and keeps the dialog open with a message.
    void openRefused_data() {
        // Each row names a file, whether a custom size is used with which width and height, and
        // the error text expected; an empty text accepts any non-empty message.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a picture") << "notes.jpg" << false << 0 << 0 << "所选文件不是可识别的图像.";
        QTest::newRow("not a picture, custom size")
            << "notes.jpg" << true << 300 << 200 << "所选文件不是可识别的图像.";
        QTest::newRow("custom width 0") << "photo.jpg" << true << 0 << 300 << "请正确设置底图长宽.";
        QTest::newRow("custom height 0") << "photo.jpg" << true << 300 << 0 << "请正确设置底图长宽.";
        // 999999 x 999999 is meant to be over the dialog's size limit, not a value the spin boxes
        // refuse.
        QTest::newRow("custom size too large")
            << "photo.jpg" << true << 999999 << 999999 << "底图尺寸过大,请设置较小的长宽.";
        // gone.jpg is never created, and folder.jpg is a directory, so the dialog fails to read
        // either and only a non-empty message is required.
        QTest::newRow("missing file") << "gone.jpg" << false << 0 << 0 << "";
        QTest::newRow("a folder") << "folder.jpg" << false << 0 << 0 << "";
        // An empty name leaves the edit blank, so no path is tried at all.
        QTest::newRow("no file") << "" << false << 0 << 0 << "请选择图像文件.";
    }
    void openRefused() {
        QFETCH(QString, file);
        QFETCH(bool, custom);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, message);
        // Every row gets the same disk setup; init gives each row a fresh temporary folder.
        QVERIFY(WriteFile(Path(QStringLiteral("notes.jpg")), "these are not picture bytes"));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.jpg")));
        const QByteArray before = Encode(DetailedPicture(64, 48), "png");
        LoadBase(before);
        // A known path item 7 lets the test show that a refused open does not write the path bar.
        main->SetPathItem(7, QStringLiteral("old.png"));

        ModalScript script;
        bool stayed = false;
        // Execute is called on the dialog itself rather than through the main window's command.
        QVERIFY(DriveModal([&] { open->Execute(); },
                           [&](QWidget*) {
                               open->Edit_Image->setText(file.isEmpty() ? QString() : Path(file));
                               open->rb_CustomSize->setChecked(custom);
                               open->se_Width->setValue(width);
                               open->se_Height->setValue(height);
                               QTest::mouseClick(open->Btn_OK, Qt::LeftButton);
                               // Read right after OK: the dialog still showing means the input was
                               // refused; Cancel then ends the modal so DriveModal can return.
                               stayed = open->isVisible();
                               open->Btn_CancelClick();
                           }));
        QVERIFY(stayed);
        const auto errors = script.Of(TModalRequest::Error);
        // Each refusal must raise exactly one error box, no more.
        QCOMPARE(int(errors.size()), 1);
        if (!message.isEmpty())
            QCOMPARE(errors[0].text, message);
        else
            QVERIFY(!errors[0].text.isEmpty());
        // The base bytes, path item 7 and panel size are all left as they were before the dialog
        // opened.
        QCOMPARE(main->BaseImage().GetBaseBitmap(), before);
        QCOMPARE(main->PathItem(7), QStringLiteral("old.png"));
        QCOMPARE(main->PanelBase->size(), QSize(64, 48));
    }

    // Alpha is set to 40 first to show the new command leaves a pending transparency alone.
    void newDefaults() {
        ModalScript script;
        main->BaseImage().SetAlpha(40);
        QVERIFY(DriveModal([&] { main->Btn_NewBitmapClick(); },
                           [&](QWidget* modal) {
                               QCOMPARE(modal, create);
                               QCOMPARE(create->windowTitle(), QStringLiteral("新建底图"));
                               // Defaults are 1024 x 860 in white each time the dialog opens.
                               QCOMPARE(create->se_Width->value(), 1024);
                               QCOMPARE(create->se_Height->value(), 860);
                               QCOMPARE(create->EditColor->SelectedColor(), QColor(Qt::white));
                               QTest::mouseClick(create->Btn_OK, Qt::LeftButton);
                           }));
        TPaintImage& base = main->BaseImage();
        // A new base is stored as a BMP, which starts with "BM".
        QVERIFY(base.GetBaseBitmap().startsWith("BM"));
        QCOMPARE(base.GetImageWidth(), 1024u);
        QCOMPARE(base.GetImageHeight(), 860u);
        // AllPixels ignores alpha, so only red, green and blue must be white.
        QVERIFY(AllPixels(Decode(base.GetBaseBitmap()), Qt::white));
        QCOMPARE(main->PanelBase->size(), QSize(1024, 860));
        // Neither the pending transparency nor the path bar is touched.
        QCOMPARE(int(base.GetAlpha()), 40);
        // The main window is new for this test, so path item 7 was empty and must stay so.
        QVERIFY(main->PathItem(7).isEmpty());
    }

    // There are 16 default entries of the form "Name=hex", and the colour edit starts with exactly
    // that list.
    void newCustomColours() {
        QCOMPARE(create->EditColor->CustomColors(), TNewBaseBitmapForm::DefaultCustomColors());
        QCOMPARE(TNewBaseBitmapForm::DefaultCustomColors().size(), 16);
        QCOMPARE(TNewBaseBitmapForm::DefaultCustomColors().first(), QStringLiteral("ColorA=FFAED7"));
        QCOMPARE(TNewBaseBitmapForm::DefaultCustomColors().at(10), QStringLiteral("ColorK=B95C00"));
        // Stored blue first: "B95C00" is red 0, green 0x5C, blue 0xB9.
        QCOMPARE(TColorEdit::ColorFromEntry(QStringLiteral("ColorK=B95C00")), QColor(0x00, 0x5C, 0xB9));
        QCOMPARE(TColorEdit::ColorFromEntry(QStringLiteral("ColorA=FFAED7")), QColor(0xD7, 0xAE, 0xFF));
        // Hex that does not parse gives an invalid QColor rather than black.
        QVERIFY(!TColorEdit::ColorFromEntry(QStringLiteral("ColorA=XYZ")).isValid());
        QMenu* palette = create->EditColor->Palette();
        for (const QString& entry : TNewBaseBitmapForm::DefaultCustomColors()) {
            // section('=', 0, 0) keeps the part before '=', for example "ColorK", which is the
            // object name of that entry's swatch button.
            auto* swatch = palette->findChild<QToolButton*>(entry.section(QLatin1Char('='), 0, 0));
            QVERIFY2(swatch, qPrintable(entry));
            // Each swatch carries its colour in the dynamic property swatchColor, which must match
            // the parsed entry.
            QCOMPARE(swatch->property("swatchColor").value<QColor>(), TColorEdit::ColorFromEntry(entry));
        }
        // Next to the 16 swatches the palette also holds a button named NoColor.
        QVERIFY(palette->findChild<QToolButton*>(QStringLiteral("NoColor")));
    }

    // Every pixel of the new picture is exactly the chosen colour, whether it came from the
    // palette or from the colour dialog.
    void newColourExact_data() {
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QColor>("dialogColor");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("custom ColorK") << "ColorK" << QColor() << QColor(0x00, 0x5C, 0xB9);
        QTest::newRow("custom ColorB") << "ColorB" << QColor() << QColor(0xDF, 0x00, 0x70);
        QTest::newRow("red from the colour dialog") << "" << QColor(255, 0, 0) << QColor(255, 0, 0);
        QTest::newRow("odd colour from the dialog") << "" << QColor(201, 13, 77) << QColor(201, 13, 77);
    }
    void newColourExact() {
        QFETCH(QString, swatch);
        QFETCH(QColor, dialogColor);
        QFETCH(QColor, expected);
        ModalScript script;
        // A colour answer is queued only for the dialog rows; the swatch rows pass an invalid
        // QColor and queue nothing.
        if (dialogColor.isValid())
            script.ThenColor(dialogColor);
        QVERIFY(DriveModal([&] { create->Execute(); },
                           [&](QWidget*) {
                               QMenu* palette = create->EditColor->Palette();
                               if (!swatch.isEmpty()) {
                                   auto* b = palette->findChild<QToolButton*>(swatch);
                                   QVERIFY(b);
                                   b->click();
                               } else {
                                   // MoreColors is looked up as a QAction, unlike the swatches,
                                   // which are QToolButtons.
                                   auto* more = palette->findChild<QAction*>(QStringLiteral("MoreColors"));
                                   QVERIFY(more);
                                   more->trigger();
                               }
                               // A small odd size such as 37 x 23 keeps the full-pixel check fast
                               // and shows the fill covers the whole picture.
                               create->se_Width->setValue(37);
                               create->se_Height->setValue(23);
                               QTest::mouseClick(create->Btn_OK, Qt::LeftButton);
                           }));
        // The chosen colour stays selected in the colour edit after OK.
        QCOMPARE(create->EditColor->SelectedColor(), expected);
        const QImage img = Decode(main->BaseImage().GetBaseBitmap());
        QCOMPARE(img.size(), QSize(37, 23));
        QVERIFY(AllPixels(img, expected));
    }

    // One zero side is enough to refuse, and every row expects the same message.
    void newZeroSize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("width 0") << 0 << 860;
        QTest::newRow("height 0") << 1024 << 0;
        QTest::newRow("both 0") << 0 << 0;
    }
    void newZeroSize() {
        QFETCH(int, width);
        QFETCH(int, height);
        const QByteArray before = Encode(DetailedPicture(30, 20), "png");
        LoadBase(before);
        ModalScript script;
        bool stayed = false;
        QVERIFY(DriveModal([&] { create->Execute(); },
                           [&](QWidget*) {
                               create->se_Width->setValue(width);
                               create->se_Height->setValue(height);
                               QTest::mouseClick(create->Btn_OK, Qt::LeftButton);
                               stayed = create->isVisible();
                               create->Btn_CancelClick();
                           }));
        QVERIFY(stayed);
        const auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(int(errors.size()), 1);
        QCOMPARE(errors[0].text, QStringLiteral("请正确设置底图长宽."));
        QCOMPARE(main->BaseImage().GetBaseBitmap(), before);
    }

    // Btn_OKClick is called straight from the test with no modal shown; it returns false when it
    // refuses, and still records one error box.
    void newTooLarge() {
        const QByteArray before = Encode(DetailedPicture(30, 20), "png");
        LoadBase(before);
        ModalScript script;
        create->se_Width->setValue(999999);
        create->se_Height->setValue(999999);
        QVERIFY(!create->Btn_OKClick());
        QCOMPARE(int(script.Of(TModalRequest::Error).size()), 1);
        QCOMPARE(main->BaseImage().GetBaseBitmap(), before);
    }

    // 800x600 -> 400x300 -> 1600x1200: the second picture is made from the picture of entry.
    void editorResizeChainYes() {
        LoadBase(jpegBytes);
        ModalScript script;
        script.ThenYes();
        QByteArray after400;
        QVERIFY(DriveModal([&] { main->ChangeSize1Click(); },
                           [&](QWidget* modal) {
                               QCOMPARE(modal, editor);
                               QCOMPARE(editor->windowTitle(), QStringLiteral("更改底图大小"));
                               // The editor shows only the panel for the command that opened it:
                               // size here, transparency in the alpha tests.
                               QVERIFY(editor->Panel_ChangeSize->isVisible());
                               QVERIFY(!editor->Panel_Alpha->isVisible());
                               // The caption gives the width first here, unlike the open dialog's
                               // caption.
                               QCOMPARE(editor->Lab_ImageInfo->Caption(),
                                        QStringLiteral("原 = 宽: 800长: 600"));
                               QCOMPARE(editor->se_Width->value(), 800);
                               QCOMPARE(editor->se_Height->value(), 600);
                               editor->se_Width->setValue(400);
                               editor->se_Height->setValue(300);
                               QTest::mouseClick(editor->Btn_SizeOK, Qt::LeftButton);
                               // Each size OK writes to the main window's base image at once while
                               // the editor stays open.
                               after400 = main->BaseImage().GetBaseBitmap();
                               QCOMPARE(main->PanelBase->size(), QSize(400, 300));
                               QCOMPARE(main->PathItem(1), QStringLiteral("300"));
                               QCOMPARE(main->PathItem(3), QStringLiteral("400"));
                               editor->se_Width->setValue(1600);
                               editor->se_Height->setValue(1200);
                               QTest::mouseClick(editor->Btn_SizeOK, Qt::LeftButton);
                               editor->close();
                           }));
        QCOMPARE(Decode(after400).size(), QSize(400, 300));
        // The call passes 1200 then 1600, and the result checked below is 1600 wide and 1200 high,
        // so height comes before width in this call.
        const QByteArray fromEntry = ResizeImageStream(jpegBytes, 1200, 1600, InterpolationModeLowQuality);
        const QByteArray fromSmall = ResizeImageStream(after400, 1200, 1600, InterpolationModeLowQuality);
        // The two resizes differ, so matching the final picture to fromEntry proves the second
        // size was made from the entry picture, not the 400 x 300 one.
        QVERIFY(fromEntry != fromSmall);
        const auto questions = script.Of(TModalRequest::Question);
        QCOMPARE(int(questions.size()), 1);
        // The closing question uses a CR LF line break between its two parts.
        QCOMPARE(questions[0].text, QStringLiteral("即可保存当前底图?\r\n确定保存?"));
        TPaintImage& base = main->BaseImage();
        // The same pixels; whether a PNG carries an alpha channel is the encoder's choice.
        QCOMPARE(Decode(base.GetBaseBitmap()).convertToFormat(QImage::Format_ARGB32),
                 Decode(fromEntry).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(base.GetImageWidth(), 1600u);
        QCOMPARE(base.GetImageHeight(), 1200u);
        // A resize leaves the transparency at 100.
        QCOMPARE(int(base.GetAlpha()), 100);
        QCOMPARE(main->PanelBase->size(), QSize(1600, 1200));
        QVERIFY(!editor->isVisible());
    }

    // Path items 1 and 3 are set by hand so the restore after No can be checked against known
    // text.
    void editorResizeNo() {
        LoadBase(jpegBytes);
        main->SetPathItem(1, QStringLiteral("600"));
        main->SetPathItem(3, QStringLiteral("800"));
        ModalScript script;
        script.ThenNo();
        QVERIFY(DriveModal([&] { editor->ShowChangeSize(); },
                           [&](QWidget*) {
                               editor->se_Width->setValue(200);
                               editor->se_Height->setValue(100);
                               // Btn_SizeOKClick is called directly rather than through a mouse
                               // click.
                               editor->Btn_SizeOKClick();
                               editor->close();
                           }));
        QCOMPARE(int(script.Of(TModalRequest::Question).size()), 1);
        QCOMPARE(main->BaseImage().GetBaseBitmap(), jpegBytes);
        QCOMPARE(main->PanelBase->size(), QSize(800, 600));
        QCOMPARE(main->PathItem(1), QStringLiteral("600"));
        QCOMPARE(main->PathItem(3), QStringLiteral("800"));
    }

    // "原图" brings back the picture of entry; closing then asks nothing.
    void editorOriginalPicture() {
        LoadBase(jpegBytes);
        ModalScript script;
        QVERIFY(DriveModal([&] { editor->ShowChangeSize(); },
                           [&](QWidget*) {
                               editor->se_Width->setValue(333);
                               editor->se_Height->setValue(222);
                               editor->Btn_SizeOKClick();
                               QCOMPARE(main->BaseImage().GetImageWidth(), 333u);
                               // With cb_OLDStream checked, applying puts the entry bytes back
                               // instead of resizing, so the base equals its entry state.
                               editor->cb_OLDStream->setChecked(true);
                               editor->Btn_SizeOKClick();
                               editor->close();
                           }));
        // With the base back at its entry picture, closing has nothing to ask about.
        QVERIFY(script.Of(TModalRequest::Question).empty());
        QCOMPARE(main->BaseImage().GetBaseBitmap(), jpegBytes);
        QCOMPARE(main->PanelBase->size(), QSize(800, 600));
    }

    void editorRefusals() {
        ModalScript script;
        // No base image: a message and no dialog.
        editor->ShowChangeSize();
        editor->ShowChangeAlpha();
        auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(int(errors.size()), 2);
        QCOMPARE(errors[0].text, QStringLiteral("未创建底图."));
        QCOMPARE(errors[1].text, QStringLiteral("未创建底图."));
        // The menu command does not even open it without a base image.
        main->ChangeAlpha1Click();
        QCOMPARE(int(script.Of(TModalRequest::Error).size()), 2);

        LoadBase(jpegBytes);
        QVERIFY(DriveModal([&] { editor->ShowChangeSize(); },
                           [&](QWidget*) {
                               // A width of 0 is refused at apply time, leaving the editor open
                               // until it is closed here.
                               editor->se_Width->setValue(0);
                               editor->Btn_SizeOKClick();
                               editor->close();
                           }));
        // Of returns every error recorded so far, in order, so the new one sits at index 2.
        errors = script.Of(TModalRequest::Error);
        QCOMPARE(int(errors.size()), 3);
        QCOMPARE(errors[2].text, QStringLiteral("底图大小设置错误."));
        QCOMPARE(main->BaseImage().GetBaseBitmap(), jpegBytes);
        // A refused size changes nothing, so closing asks no question.
        QVERIFY(script.Of(TModalRequest::Question).empty());
    }

    // Slider at 30 and Yes: the stored picture has 30 percent of its opacity, Alpha reads 100,
    // and the next opening starts at 100.
    void editorAlphaYes() {
        // The slider runs from 1 to 100 and starts at 100; moving it changes GetAlpha at once, and
        // the Yes on closing bakes the value into the pixels.
        LoadBase(jpegBytes);
        ModalScript script;
        script.ThenYes();
        QVERIFY(DriveModal([&] { main->ChangeAlpha1Click(); },
                           [&](QWidget*) {
                               QCOMPARE(editor->windowTitle(), QStringLiteral("更改底图透明度"));
                               QVERIFY(editor->Panel_Alpha->isVisible());
                               QVERIFY(!editor->Panel_ChangeSize->isVisible());
                               QCOMPARE(editor->tk_ImageAlpha->value(), 100);
                               QCOMPARE(editor->tk_ImageAlpha->minimum(), 1);
                               QCOMPARE(editor->tk_ImageAlpha->maximum(), 100);
                               editor->tk_ImageAlpha->setValue(30);
                               // The base image's alpha follows the slider while the editor is
                               // still open.
                               QCOMPARE(int(main->BaseImage().GetAlpha()), 30);
                               QCOMPARE(editor->AlphaHint(), QStringLiteral("透明度: 30"));
                               QCOMPARE(editor->tk_ImageAlpha->toolTip(), QStringLiteral("透明度: 30"));
                               editor->close();
                           }));
        QCOMPARE(int(script.Of(TModalRequest::Question).size()), 1);
        TPaintImage& base = main->BaseImage();
        // Once baked in, the pixels carry the transparency and the alpha value reads 100 again.
        QCOMPARE(int(base.GetAlpha()), 100);
        const QImage stored = Decode(base.GetBaseBitmap()).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(stored.size(), QSize(800, 600));
        // The corners, the centre and one random pixel must each have alpha 30% of 255 = 76.5, so
        // 77 within one for rounding.
        for (QPoint p : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599), QPoint(123, 456)})
            QVERIFY2(qAbs(qAlpha(stored.pixel(p)) - 77) <= 1,
                     qPrintable(QString::number(qAlpha(stored.pixel(p)))));

        QVERIFY(DriveModal([&] { editor->ShowChangeAlpha(); },
                           [&](QWidget*) {
                               // A new opening starts from 100, and closing untouched raises no
                               // second question.
                               QCOMPARE(editor->tk_ImageAlpha->value(), 100);
                               editor->close();
                           }));
        QCOMPARE(int(script.Of(TModalRequest::Question).size()), 1); // untouched: no question
    }

    // Slider at 30 and No: the bytes of entry are back and so is the transparency of entry.
    void editorAlphaNo() {
        // No on closing brings back the entry bytes and alpha 100, and leaves no adjusted state.
        LoadBase(jpegBytes);
        ModalScript script;
        script.ThenNo();
        QVERIFY(DriveModal([&] { editor->ShowChangeAlpha(); },
                           [&](QWidget*) {
                               editor->tk_ImageAlpha->setValue(30);
                               editor->close();
                           }));
        QCOMPARE(int(script.Of(TModalRequest::Question).size()), 1);
        QCOMPARE(main->BaseImage().GetBaseBitmap(), jpegBytes);
        QCOMPARE(int(main->BaseImage().GetAlpha()), 100);
        QVERIFY(!main->BaseImage().Adjusted());
    }

    void screenshots() {
        // Runs only when MOYIN_SHOTS_DIR is set, since it only saves pictures and checks nothing.
        if (qEnvironmentVariableIsEmpty("MOYIN_SHOTS_DIR"))
            QSKIP("MOYIN_SHOTS_DIR not set");
        ModalScript script;
        script.ThenOpenFile(jpeg);
        QVERIFY(DriveModal([&] { open->Execute(); },
                           [&](QWidget*) {
                               // The browse takes the queued file answer, so the shot shows a
                               // filled-in dialog; reject then closes it without loading.
                               open->Edit_ImageRightButtonClick();
                               Shot(*open, QStringLiteral("dlg_open"));
                               open->reject();
                           }));
        QVERIFY(DriveModal([&] { create->Execute(); },
                           [&](QWidget*) {
                               Shot(*create, QStringLiteral("dlg_new"));
                               QMenu* palette = create->EditColor->Palette();
                               // The palette pops up 24 pixels below the colour edit, and the
                               // short wait gives it time to show before it is grabbed.
                               palette->popup(create->EditColor->mapToGlobal(QPoint(0, 24)));
                               QTest::qWait(50);
                               Shot(*palette, QStringLiteral("dlg_new_palette"));
                               palette->close();
                               create->reject();
                           }));
        // The editor needs a base image, so one is loaded before the two editor shots.
        LoadBase(jpegBytes);
        QVERIFY(DriveModal([&] { editor->ShowChangeSize(); },
                           [&](QWidget*) {
                               Shot(*editor, QStringLiteral("dlg_editor_size"));
                               editor->close();
                           }));
        // The slider change below makes closing ask, and the queued No restores the base.
        script.ThenNo();
        QVERIFY(DriveModal([&] { editor->ShowChangeAlpha(); },
                           [&](QWidget*) {
                               editor->tk_ImageAlpha->setValue(64);
                               Shot(*editor, QStringLiteral("dlg_editor_alpha"));
                               editor->close();
                           }));
    }
};

// Builds a main that creates the QApplication at 96 DPI, points settings at a temporary folder and
// runs every slot of the class.
MOYIN_DIALOG_TEST_MAIN(BaseDialogsTest)
#include "tst_base_dialogs.moc"

// What the workspace shows against what is saved, and how the save and open dialogs choose the file:
// the file written is the one the user was asked about, a picture's own source file is never
// replaced unasked, the dialogs start where the user last was, and a new base image shows from its
// top-left. Boxes and file dialogs are answered through the seam except where the real file dialog
// itself is under test.
#include "AppTestUtil.h"

#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "capture/Capture.h"
#include "capture/CaptureHost.h"
#include "components/LmPath.h"
#include "components/SmallControls.h"
#include "dialogs/ColorEdit.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#include "dialogs/PictureSource.h"
#include "library/ImageStore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// Pairs of a label and a pattern, separated by '|': PNG first, JPEG second, BMP third. These match
// the 1-based filter indices the tests pass to ThenSaveFile, where 1 gives .png, 2 gives .jpg and
// 3 gives .bmp.
const QString SaveFilter = QStringLiteral("( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp");

// A file that cannot be opened reads as an empty array, so comparing it with a picture's original
// bytes fails instead of aborting the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written; a short write counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// If loading fails, img stays null and converting a null image yields a null image. Checks on the
// result then see a 0×0 picture rather than stale pixels.
QImage ReadImage(const QString& path) {
    QImage img;
    img.load(path);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Pixels of a and b (same size) whose channels differ by more than tolerance.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    // Both sides are brought to ARGB32 so pixel() returns values of the same layout, for example
    // when a grabbed RGB32 screen image is compared with a PNG read back. The loops walk a's size,
    // so b must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            // Only red, green and blue are compared; alpha differences never count.
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

// Pixels that are clearly red.
int RedPixels(const QImage& image) {
    // A pixel counts when its red exceeds both green and blue by more than 100. (230,0,0) and
    // (200,30,30) count, since 200 > 130. Any gray pixel, with equal channels, never counts.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields a bool, which adds as 0 or 1.
            n += c.red() > c.green() + 100 && c.red() > c.blue() + 100;
        }
    return n;
}

} // namespace

// Each test function gets fresh application forms and a fresh temporary folder from init(), and
// both are torn down in cleanup().
class SavingTest : public QObject {
    Q_OBJECT

private:
    // Owns the whole set of application windows. Resetting it and calling StartForms again is how
    // the tests imitate a second run of the program.
    std::unique_ptr<TApplicationForms> forms;
    // Per-test folder that every saved or opened file in these tests lives in.
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }
    QString Path(const QString& name) const { return tmp->filePath(name); }

    // Waits until the main window is exposed, so later grabs and synthesized mouse events reach
    // widgets that have been laid out and painted.
    void StartForms() {
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }

    // What the workspace shows of the base image and its labels, one pixel to one pixel.
    QImage Shown() { return Main().PanelBase->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Saves the composite as PNG under name through the save command; the written picture.
    QImage Saved(const QString& name) {
        // Queues the answer to the next save dialog: this path with filter index 1, the PNG type.
        ModalScript script;
        script.ThenSaveFile(Path(name), 1);
        // The save command raises the save dialog, which the queued script answers instead of a
        // person.
        Main().Btn_DrawImage->click();
        // Returns a null image if the command wrote nothing at that path.
        return ReadImage(Path(name));
    }

    // The open command's dialog, answered with path and the original size.
    void OpenBase(const QString& path) {
        // The path is typed straight into the edit box, so no file dialog is raised. Btn_OKClick
        // reports whether the image was accepted, and a false result fails the test.
        TOpenImageForm* open = Main().Dialogs().OpenImageForm;
        open->Edit_Image->setText(path);
        open->rb_AutoSize->setChecked(true);
        QVERIFY(open->Btn_OKClick());
    }

    // Triggering grayscale asks exactly one question; answering Yes commits it, after which the
    // command is expected to be disabled.
    void GrayAnsweredYes() {
        ModalScript script;
        script.ThenYes();
        Main().ImageGray1->trigger();
        QCOMPARE(script.Of(TModalRequest::Question).size(), std::size_t(1));
        QVERIFY(!Main().ImageGray1->isEnabled());
    }

private slots:
    // QtTest runs init before every test function and every data row.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        // isValid is false when the temporary folder could not be created; the test stops there.
        QVERIFY(tmp->isValid());
        StartForms();
    }

    // The forms are destroyed before the database file and settings are removed, so nothing of
    // this test remains for the next one.
    void cleanup() {
        forms.reset();
        // Deletes DATA.db3 from the program's current folder, so library images added by one test
        // are not found by the next.
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        // Clears the settings stored under organisation and application "moyin". This removes the
        // remembered dialog folders and JPEG choices that later tests depend on starting without.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                  QStringLiteral("moyin"))
            .clear();
        // QTemporaryDir removes its folder and contents when destroyed.
        tmp.reset();
    }

    // ---- the workspace shows what is saved ----

    void grayCommittedThenWorkspaceShowsTheSavedPicture_data() {
        // Each row runs the test once, with "then" choosing what follows the committed grayscale.
        QTest::addColumn<QString>("then");
        QTest::newRow("labels merged") << QStringLiteral("flatten");
        QTest::newRow("new base image") << QStringLiteral("new");
    }

    void grayCommittedThenWorkspaceShowsTheSavedPicture() {
        QFETCH(QString, then);
        // Colourful 160×100 base, so grayscale visibly changes it.
        LoadBase(Main(), ColourfulPicture(160, 100));
        QFont f = Main().MainFont();
        f.setPointSize(20);
        f.setBold(true);
        // Red text label at (20,20), placed before the grayscale is committed.
        Main().PlaceTextLabel(QStringLiteral("红字"), f, QColor(230, 0, 0))->move(20, 20);
        GrayAnsweredYes();
        // The stored picture is gray and nothing is pending any more.
        const QColor stored = QImage::fromData(Main().BaseImage().GetBaseBitmap()).pixelColor(80, 50);
        // After grayscale, red equals blue at the picture's centre (80,50).
        QCOMPARE(stored.red(), stored.blue());

        if (then == QStringLiteral("flatten")) {
            // Merging the labels into the base must leave no label frames.
            Main().Flatten1->trigger();
            QCOMPARE(Main().LabelFrames.Count(), 0);
        } else {
            TNewBaseBitmapForm* create = Main().Dialogs().NewBaseBitmapForm;
            // A new 90×60 base filled with (200,30,30), a colour RedPixels counts. The panel size
            // of 90×60 shows it is displayed at 1:1.
            create->se_Width->setValue(90);
            create->se_Height->setValue(60);
            create->EditColor->SetSelectedColor(QColor(200, 30, 30));
            QVERIFY(create->Btn_OKClick());
            QCOMPARE(Main().PanelBase->size(), QSize(90, 60));
        }
        // The workspace is grabbed before saving, so the comparison is against what the user saw.
        const QImage shown = Shown();
        const QImage saved = Saved(QStringLiteral("after.png"));
        // FirstDifference is empty when the two pictures match, and otherwise its text is printed
        // with the failure.
        QVERIFY2(FirstDifference(shown, saved).isEmpty(), qPrintable(FirstDifference(shown, saved)));
        // The gray flag must be cleared. In the check that follows, the new base must be red in
        // all 90×60 = 5400 pixels, and the flattened text must leave at least 30 red pixels.
        QVERIFY(!Main().BaseImage().GetGray());
        // What came after the grayscale keeps its colour: the red text, or the whole new picture.
        QVERIFY(RedPixels(saved) >= (then == QStringLiteral("new") ? 90 * 60 : 30));
    }

    void overlappingLabelsStackAsTheCompositorDrawsThem_data() {
        QTest::addColumn<bool>("imageFirst");
        QTest::newRow("logo placed after the text") << false;
        QTest::newRow("logo placed before the text") << true;
    }

    void overlappingLabelsStackAsTheCompositorDrawsThem() {
        QFETCH(bool, imageFirst);
        // Near-white 200×120 base; neither it nor the blue logo passes the yellow test below.
        LoadBase(Main(), SolidPicture(200, 120, QColor(250, 250, 250)));
        const QImage logo = SolidPicture(70, 50, QColor(20, 60, 230));
        const int id = NewLibraryImageID();
        // The logo is registered in the library with its height before its width, and the id is
        // reused for the label's node.
        AddLibraryImage(QStringLiteral("logo"), logo.height(), logo.width(), EncodePng(logo), id);
        QFont f = Main().MainFont();
        f.setPointSize(28);
        f.setBold(true);
        auto placeImage = [&] {
            TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", id, 50, 70});
            // Inside a lambda, a failed QVERIFY records the failure and returns from the lambda
            // only.
            QVERIFY(frame);
            frame->move(30, 20);
        };
        auto placeText = [&] {
            // Yellow text at (40,25) overlaps the logo, which covers (30,20) to (99,69).
            Main().PlaceTextLabel(QStringLiteral("墨印"), f, QColor(250, 250, 0))->move(40, 25);
        };
        // Both placement orders expect the same result: the text above the logo, whichever was
        // placed first.
        if (imageFirst) {
            placeImage();
            placeText();
        } else {
            placeText();
            placeImage();
        }
        const QImage shown = Shown();
        const QImage saved = Saved(QStringLiteral("stacked.png"));
        QCOMPARE(shown.size(), saved.size());
        // The yellow text lies over the blue logo in both; a logo over the text would hide it.
        const QRect logoRect(30, 20, 70, 50);
        // QRect::right() and bottom() are inclusive (99 and 69 here), hence the <= bounds. Yellow
        // means red and green above 200 with blue below 90. The logo's (20,60,230) and the base's
        // (250,250,250) both fail that test on blue.
        auto yellowInLogo = [&](const QImage& img) {
            int n = 0;
            for (int y = logoRect.top(); y <= logoRect.bottom(); ++y)
                for (int x = logoRect.left(); x <= logoRect.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.red() > 200 && c.green() > 200 && c.blue() < 90;
                }
            return n;
        };
        // More than 50 yellow pixels inside the logo's area show the text was drawn over it in the
        // saved file.
        QVERIFY(yellowInLogo(saved) > 50);
        // The shown count may differ from the saved one by at most a tenth, using integer
        // division; for example, 400 saved allows 360 to 440 shown. The check after it lets fewer
        // than 1% of pixels differ by more than 96 in a channel, which is under 240 for a 200×120
        // picture.
        QVERIFY2(qAbs(yellowInLogo(shown) - yellowInLogo(saved)) <= yellowInLogo(saved) / 10,
                 qPrintable(QStringLiteral("yellow pixels over the logo: shown %1, saved %2")
                                .arg(yellowInLogo(shown))
                                .arg(yellowInLogo(saved))));
        // Apart from the glyph edges, the two pictures agree.
        QVERIFY(DifferingPixels(shown, saved, 96) < shown.width() * shown.height() / 100);
    }

    // ---- the save dialog ----

    void saveDialogExtensionFollowsTheType() {
        LoadBase(Main(), ColourfulPicture(60, 40));
        ModalScript script;
        // A bare name with filter 3 must be written as picture.bmp.
        script.ThenSaveFile(Path(QStringLiteral("picture")), 3);
        Main().Btn_DrawImage->click();
        // The second name, with filter 2, must be written as second.jpg.
        script.ThenSaveFile(Path(QStringLiteral("second")), 2);
        Main().Btn_DrawImage->click();
        const auto saves = script.Of(TModalRequest::SaveFile);
        QCOMPARE(saves.size(), std::size_t(2));
        // The dialog opens with the type used last, and adds that type's extension.
        QCOMPARE(saves[0].defaultExt, QStringLiteral("png"));
        // The second dialog opens on the type chosen last, filter 3, even though its answer then
        // switches to JPEG.
        QCOMPARE(saves[1].filterIndex, 3);
        QCOMPARE(saves[1].defaultExt, QStringLiteral("bmp"));
        // The directory listing order is not guaranteed, so it is sorted before comparing.
        QStringList written = QDir(tmp->path()).entryList(QDir::Files);
        written.sort();
        QCOMPARE(written, (QStringList{QStringLiteral("picture.bmp"), QStringLiteral("second.jpg")}));
        // Neither file existed, so no overwrite question may have been asked.
        QVERIFY(script.Of(TModalRequest::Question).empty());
    }

    // The platform's own dialog, as a person uses it: switching the type changes the extension it
    // adds, and its overwrite question names the file that would really be written.
    void realSaveDialogAsksUnderTheWrittenName() {
        LoadBase(Main(), ColourfulPicture(60, 40));
        // Bytes that are not a picture; they must still be there at the end.
        const QByteArray old("not a picture, must survive");
        QVERIFY(WriteAll(Path(QStringLiteral("exists.bmp")), old));
        {
            // A first save remembers the folder the real dialog then starts in.
            ModalScript script;
            // The scripted save goes through the same command, so the folder it used is
            // remembered.
            script.ThenSaveFile(Path(QStringLiteral("first.png")), 1);
            Main().Btn_DrawImage->click();
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("first.png"))));
        }
        QString startFolder, suffixAtStart, suffixAfterSwitch, question;
        // No answer is queued here. The click raises the real dialog, which the second lambda
        // receives and operates.
        QVERIFY(DriveModal([&] { Main().Btn_DrawImage->click(); },
                           [&](QWidget* modal) {
                               // The object names looked up below are those of Qt's widget-based
                               // file dialog. If they are not found, the checks fail.
                               auto* dialog = qobject_cast<QFileDialog*>(modal);
                               QVERIFY(dialog);
                               startFolder = dialog->directory().absolutePath();
                               suffixAtStart = dialog->defaultSuffix();
                               auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                               auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                               QVERIFY(types && name);
                               // Two Down presses move the type from index 0 (png) to index 2
                               // (bmp).
                               QTest::keyClick(types, Qt::Key_Down);
                               QTest::keyClick(types, Qt::Key_Down);
                               QCOMPARE(types->currentIndex(), 2);
                               suffixAfterSwitch = dialog->defaultSuffix();
                               // A name without a suffix; the dialog appends bmp, which makes it
                               // the existing exists.bmp.
                               name->setText(QStringLiteral("exists"));
                               // A zero-delay timer fires inside the overwrite box's own event
                               // loop, started by the Save click below. It records the box's text
                               // and answers No. With no box, question stays empty and the later
                               // check fails.
                               QTimer::singleShot(0, dialog, [&] {
                                   auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                   if (!box)
                                       return;
                                   question = box->text();
                                   box->button(QMessageBox::No)->click();
                               });
                               auto* buttons =
                                   dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                               QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
                               // The click blocks until the overwrite box raised from it has been
                               // answered.
                               buttons->button(QDialogButtonBox::Save)->click();
                               // Refused: the dialog stays open, and is left with Cancel.
                               QVERIFY(dialog->isVisible());
                               // Rejecting is the same as Cancel, so nothing is saved.
                               dialog->reject();
                           }));
        // The real dialog starts in the folder of the first save.
        QCOMPARE(QDir(startFolder), QDir(tmp->path()));
        QCOMPARE(suffixAtStart, QStringLiteral("png"));
        QCOMPARE(suffixAfterSwitch, QStringLiteral("bmp"));
        // The question must name the file with the suffix added, not the typed "exists".
        QVERIFY2(question.contains(QStringLiteral("exists.bmp")), qPrintable(question));
        // Answering No left the existing bytes untouched.
        QCOMPARE(ReadAll(Path(QStringLiteral("exists.bmp"))), old);
    }

    // A composite never replaces the picture the base image came from without a question naming it.
    void saveOverTheSourcePicture_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filterIndex");
        // The handler returns this value unchanged. The rows named No use 7 and the one named Yes
        // uses 6.
        QTest::addColumn<int>("answer"); // to our own question; 0 when none is expected
        QTest::addColumn<bool>("replaced");
        // Typed photo.png with the JPEG type must still be treated as the source photo.jpg. This
        // is why a question is expected and why replacement follows only the Yes answer.
        QTest::newRow("other extension, No") << "photo.png" << 2 << 7 << false;
        QTest::newRow("other extension, Yes") << "photo.png" << 2 << 6 << true;
        // The upper-case extension counts as the same file as photo.jpg.
        QTest::newRow("upper-case extension, No") << "photo.JPG" << 2 << 7 << false;
        // The dialog itself asked about photo.jpg: no second question.
        QTest::newRow("no extension") << "photo" << 2 << 0 << true;
        // Typing the source's exact name needs no further question.
        QTest::newRow("the very name") << "photo.jpg" << 2 << 0 << true;
        // A name unrelated to the source leaves the source alone and asks nothing.
        QTest::newRow("another file") << "other.png" << 2 << 0 << false;
    }

    void saveOverTheSourcePicture() {
        QFETCH(QString, typed);
        QFETCH(int, filterIndex);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString source = Path(QStringLiteral("photo.jpg"));
        QImage photo = ColourfulPicture(120, 80);
        // The source is a real JPEG whose bytes are kept for later comparison.
        QVERIFY(photo.save(source, "JPEG"));
        const QByteArray original = ReadAll(source);
        OpenBase(source);
        // Path item 7 shows where the base image came from.
        QCOMPARE(Main().PathItem(7), source);
        // The label makes the composite differ from the source, so overwriting the source changes
        // its bytes.
        Main().PlaceTextLabel(QStringLiteral("水印"), Main().MainFont(), Qt::black);

        ModalScript script;
        script.ThenSaveFile(Path(typed), filterIndex);
        if (answer)
            script.Then([answer](TModalRequest&) { return answer; });
        Main().Btn_DrawImage->click();
        const auto questions = script.Of(TModalRequest::Question);
        // When one question is expected, its text must contain the source path in native
        // separators.
        QCOMPARE(questions.size(), std::size_t(answer ? 1 : 0));
        if (answer)
            QVERIFY2(questions[0].text.contains(QDir::toNativeSeparators(source)),
                     qPrintable(questions[0].text));
        // The source's bytes changed exactly when a replacement was expected.
        QCOMPARE(ReadAll(source) != original, replaced);
        if (!replaced && answer)
            QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("photo.jpg")});
        // No error box may appear in any row.
        QVERIFY(script.Of(TModalRequest::Error).empty());
    }

    // ---- the folders the dialogs start in ----

    void dialogsStartInTheFolderUsedLast() {
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("in")));
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("out")));
        const QString picture = Path(QStringLiteral("in/a.png"));
        // The picture lies in "in" and the saves go to "out", so the two remembered folders can be
        // told apart.
        QVERIFY(ColourfulPicture(40, 30).save(picture));
        TOpenImageForm* open = Main().Dialogs().OpenImageForm;
        {
            ModalScript script;
            script.ThenOpenFile(picture);
            // The browse button raises the open dialog; the second raise must start where the
            // first picked.
            open->Edit_ImageRightButtonClick();
            script.ThenOpenFile(picture);
            open->Edit_ImageRightButtonClick();
            // Accepting the form loads the picture as the base, so the save command has something
            // to save.
            QVERIFY(open->Btn_OKClick());
            // A save before any save starts where the pictures come from.
            script.ThenSaveFile(Path(QStringLiteral("out/b.png")), 1);
            Main().Btn_DrawImage->click();
            script.ThenSaveFile(Path(QStringLiteral("out/c.png")), 1);
            Main().Btn_DrawImage->click();
            const auto opens = script.Of(TModalRequest::OpenFile);
            const auto saves = script.Of(TModalRequest::SaveFile);
            QCOMPARE(opens.size(), std::size_t(2));
            QCOMPARE(saves.size(), std::size_t(2));
            // Compared as exact strings, so the remembered folder carries no trailing separator.
            QCOMPARE(opens[1].directory, Path(QStringLiteral("in")));
            QCOMPARE(saves[0].directory, Path(QStringLiteral("in")));
            // Once a save has happened, saves start where the last save went, not where pictures
            // came from.
            QCOMPARE(saves[1].directory, Path(QStringLiteral("out")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("out/c.png"))));
        }
        // Remembered across runs of the program, in the test's own settings folder.
        forms.reset();
        // New forms over the same settings, which are only cleared in cleanup.
        StartForms();
        ModalScript script;
        Main().Dialogs().OpenImageForm->Edit_ImageRightButtonClick();
        // Nothing was opened in this run, so a base is set directly for the save command to act
        // on.
        Main().BaseImage().UpdateImage(EncodePng(ColourfulPicture(10, 10)));
        Main().Btn_DrawImage->click();
        // Both remembered folders survived the restart.
        QCOMPARE(script.Of(TModalRequest::OpenFile).at(0).directory, Path(QStringLiteral("in")));
        QCOMPARE(script.Of(TModalRequest::SaveFile).at(0).directory, Path(QStringLiteral("out")));
        const QString settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("moyin"), QStringLiteral("moyin"))
                                         .fileName();
        // Checks that the settings path lies under the folder UseTemporarySettings returns.
        QVERIFY2(settingsFile.startsWith(UseTemporarySettings()), qPrintable(settingsFile));
    }

    void aFolderThatIsGoneIsNotOffered() {
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("gone")));
        ModalScript script;
        // Only the folder of the answered path is remembered; x.png never needs to exist.
        script.ThenOpenFile(Path(QStringLiteral("gone/x.png")));
        Main().Dialogs().OpenImageForm->Edit_ImageRightButtonClick();
        QVERIFY(QDir(Path(QStringLiteral("gone"))).removeRecursively());
        Main().Dialogs().OpenImageForm->Edit_ImageRightButtonClick();
        // Once the remembered folder is deleted, the next dialog is offered an empty directory
        // rather than the missing path.
        QCOMPARE(script.Of(TModalRequest::OpenFile).at(1).directory, QString());
    }

    // ---- a new base image shows from its top-left ----

    void newBaseImageShowsFromTheTopLeft_data() {
        QTest::addColumn<QString>("change");
        // Each row replaces the base image a different way; all must end the same.
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("new") << QStringLiteral("new");
        QTest::newRow("resize") << QStringLiteral("resize");
        QTest::newRow("capture") << QStringLiteral("capture");
    }

    void newBaseImageShowsFromTheTopLeft() {
        QFETCH(QString, change);
        // 1600×1200 is larger than the workspace.
        LoadBase(Main(), ColourfulPicture(1600, 1200));
        // At 1:1, dragged up and to the left, then scrolled.
        Main().ZoomActual();
        // Zoom at 1:1, so the drag below moves the panel pixel for pixel.
        QCOMPARE(Main().Zoom(), 1.0);
        Main().Panel->move(1, 1);
        QWidget* base = Main().PanelBase;
        // Dragging from (300,300) to (200,150) moves the panel by (−100,−150), from (1,1) to
        // (−99,−149).
        QTest::mousePress(base, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseMove(base, QPoint(200, 150));
        QTest::mouseRelease(base, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(Main().Panel->pos(), QPoint(1 - 100, 1 - 150));
        Main().ScrollBox->horizontalScrollBar()->setValue(120);
        Main().ScrollBox->verticalScrollBar()->setValue(90);
        // Only the horizontal bar is checked to have moved; the reset to 0 below is checked on
        // both.
        QVERIFY(Main().ScrollBox->horizontalScrollBar()->value() > 0);

        const QString file = Path(QStringLiteral("next.png"));
        // 900×700 is smaller than the old picture but still larger than the visible workspace.
        QVERIFY(ColourfulPicture(900, 700).save(file));
        if (change == QStringLiteral("open")) {
            OpenBase(file);
        } else if (change == QStringLiteral("new")) {
            TNewBaseBitmapForm* create = Main().Dialogs().NewBaseBitmapForm;
            // A blank picture of the same 900×700 size; its colour is left as the form offers it.
            create->se_Width->setValue(900);
            create->se_Height->setValue(700);
            QVERIFY(create->Btn_OKClick());
        } else if (change == QStringLiteral("resize")) {
            TPanelBaseEditorForm* editor = Main().Dialogs().PanelBaseEditorForm;
            ModalScript script;
            // The editor asks on closing whether to keep the new size; Yes keeps it.
            script.ThenYes(); // keep the new size when the editor closes
            QVERIFY(DriveModal([&] { Main().ChangeSize1->trigger(); },
                               [&](QWidget*) {
                                   editor->se_Width->setValue(900);
                                   editor->se_Height->setValue(700);
                                   // The size is applied with the editor's button before the
                                   // editor is closed.
                                   QTest::mouseClick(editor->Btn_SizeOK, Qt::LeftButton);
                                   editor->close();
                               }));
        } else {
            // The same picture is re-encoded as BMP bytes and handed to the capture host as if it
            // had been captured.
            QImage picture;
            QVERIFY(picture.load(file));
            QByteArray bmpBytes;
            QBuffer buffer(&bmpBytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "BMP"));
            TBitmapBytes block = NewBitmapBytes(bmpBytes.constData(), std::int32_t(bmpBytes.size()));
            // Fails when the byte block could not be made or no capture host exists.
            QVERIFY(block && TCaptureHost::Current());
            TCaptureHost::Current()->CaptureUseImage(block);
            // The block is released once CaptureUseImage has returned.
            BitmapBytesRelease(block);
        }
        // Larger than the visible workspace: shown whole, fitted, from its top-left.
        QCOMPARE(Main().PictureSize(), QSize(900, 700));
        // The workspace rectangle takes the new picture's full size.
        QCOMPARE(Main().WorkspaceRect().Width, 900);
        QCOMPARE(Main().WorkspaceRect().Height, 700);
        // Fit mode with zoom below 1 means the picture was shrunk to be seen whole.
        QVERIFY(Main().FitMode());
        const double z = Main().Zoom();
        QVERIFY(z < 1.0);
        // The shown size is the picture's size times the zoom; for example, z = 0.8 gives 720×560.
        QCOMPARE(Main().PanelBase->size(), QSize(qRound(900 * z), qRound(700 * z)));
        // The drag offset is gone: the panel is back at (1,1), and both scroll bars are at 0.
        QCOMPARE(Main().Panel->pos(), QPoint(1, 1));
        QCOMPARE(Main().ScrollBox->horizontalScrollBar()->value(), 0);
        QCOMPARE(Main().ScrollBox->verticalScrollBar()->value(), 0);
        // With the panel at (1,1) and no scrolling, the picture's top-left lands at (2,2) of the
        // viewport.
        QCOMPARE(base->mapTo(Main().ScrollBox->viewport(), QPoint(0, 0)), QPoint(2, 2));
        const QRect shown(base->mapTo(Main().ScrollBox->viewport(), QPoint(0, 0)), base->size());
        // The whole shown picture fits inside the viewport.
        QVERIFY(Main().ScrollBox->viewport()->rect().contains(shown));
        // The path bar shows the new size, also after a new blank picture.
        QCOMPARE(Main().PathItem(1), QStringLiteral("700"));
        // Path item 1 shows the height and item 3 the width, including after a new blank picture.
        QCOMPARE(Main().PathItem(3), QStringLiteral("900"));
    }

    // A visual adjustment of the same picture leaves the view where the user put it.
    void adjustmentsKeepTheView() {
        LoadBase(Main(), ColourfulPicture(800, 600));
        QWidget* base = Main().PanelBase;
        // Dragging from (300,300) to (260,250) moves the panel by (−40,−50) from (1,1).
        QTest::mousePress(base, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseMove(base, QPoint(260, 250));
        QTest::mouseRelease(base, Qt::LeftButton, {}, QPoint(260, 250));
        const QPoint dragged = Main().Panel->pos();
        QCOMPARE(dragged, QPoint(1 - 40, 1 - 50));
        ModalScript script;
        // The grayscale question is answered No.
        script.ThenNo();
        Main().ImageGray1->trigger();
        Main().PlaceTextLabel(QStringLiteral("合并"), Main().MainFont(), Qt::black);
        // Merging a label into the base counts as an adjustment and must not move the view.
        Main().Flatten1->trigger();
        QCOMPARE(Main().Panel->pos(), dragged);
        // Moving the transparency slider, then discarding it.
        TPanelBaseEditorForm* editor = Main().Dialogs().PanelBaseEditorForm;
        // Answers the question the transparency editor asks on closing, discarding the change.
        script.ThenNo();
        QPoint whileSliding;
        QVERIFY(DriveModal([&] { Main().ChangeAlpha1->trigger(); },
                           [&](QWidget*) {
                               editor->tk_ImageAlpha->setValue(30);
                               // The view is sampled while the slider's change is still live,
                               // before the editor closes.
                               whileSliding = Main().Panel->pos();
                               editor->close();
                           }));
        // Two questions in all, one from grayscale and one from the transparency editor;
        // flattening asked none.
        QCOMPARE(script.Of(TModalRequest::Question).size(), std::size_t(2));
        QCOMPARE(whileSliding, dragged);
        QCOMPARE(Main().Panel->pos(), dragged);
    }
    // ---- how JPEG is saved ----

    void jpegOptionsAreChosenFromTheMenu() {
        LoadBase(Main(), ColourfulPicture(160, 120));
        // The menu refreshes its check mark and quality text when about to show. A fresh start is
        // not lossless and has quality 75.
        emit Main().JpegOptions1->aboutToShow();
        QVERIFY(!Main().JpegLossless1->isChecked());
        QCOMPARE(Main().JpegQuality1->text(), QStringLiteral("JPEG 质量: 75..."));
        // Triggering the checkable item toggles lossless on.
        Main().JpegLossless1->trigger();
        QVERIFY(SaveLosslessJpeg());

        ModalScript script;
        // An accepted input of 95 sets the quality and is reflected in the item's text.
        script.ThenInput(QStringLiteral("95"), true);
        Main().JpegQuality1->trigger();
        QCOMPARE(SaveJpegQuality(), 95);
        QCOMPARE(Main().JpegQuality1->text(), QStringLiteral("JPEG 质量: 95..."));
        // Values out of range are refused with a message; a cancelled box changes nothing.
        for (const char* bad : {"0", "101", "九十"}) {
            // 0 and 101 lie just outside the accepted range on either side, and 九十 is not a
            // number. Each must give one error.
            script.ThenInput(QString::fromUtf8(bad), true);
            Main().JpegQuality1->trigger();
        }
        // A cancelled input box must change nothing and show no error.
        script.ThenInput(QString(), false);
        Main().JpegQuality1->trigger();
        // Every queued answer was used, so each trigger raised exactly one box.
        QCOMPARE(script.Pending(), 0);
        QCOMPARE(script.Of(TModalRequest::Error).size(), std::size_t(3));
        QCOMPARE(script.Of(TModalRequest::Error).front().text, QStringLiteral("JPEG 质量设置错误."));
        // The refused and cancelled inputs left the quality at 95.
        QCOMPARE(SaveJpegQuality(), 95);

        // The next window starts with the same choices.
        forms.reset();
        // A new window must start with lossless on and quality 95.
        StartForms();
        emit Main().JpegOptions1->aboutToShow();
        QVERIFY(Main().JpegLossless1->isChecked());
        QCOMPARE(Main().JpegQuality1->text(), QStringLiteral("JPEG 质量: 95..."));

        // The quality reaches the file: a drawn picture saved at 95 is larger than at 20.
        Main().JpegLossless1->trigger();
        // The second trigger turns lossless off again, so the quality setting takes effect.
        QVERIFY(!SaveLosslessJpeg());
        // The new window starts without a base, so one is loaded before saving.
        LoadBase(Main(), ColourfulPicture(160, 120));
        // Filter 2 saves as JPEG at quality 95.
        script.ThenSaveFile(Path(QStringLiteral("q95.jpg")), 2);
        Main().Btn_DrawImage->click();
        script.ThenInput(QStringLiteral("20"), true);
        Main().JpegQuality1->trigger();
        script.ThenSaveFile(Path(QStringLiteral("q20.jpg")), 2);
        Main().Btn_DrawImage->click();
        const qint64 high = QFileInfo(Path(QStringLiteral("q95.jpg"))).size();
        const qint64 low = QFileInfo(Path(QStringLiteral("q20.jpg"))).size();
        // The same picture saved at 95 must give a larger non-empty file than at 20.
        QVERIFY2(low > 0 && high > low, qPrintable(QStringLiteral("%1 vs %2 bytes").arg(high).arg(low)));
    }
};

MOYIN_APP_TEST_MAIN(SavingTest)
#include "tst_app_saving.moc"

// Labels that depend on the picture: captions with variables, anchored and relative labels, clips,
// and arrangement files, checked as the workspace shows them against what the window saves.
#include "AppTestUtil.h"

#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "app/TextControls.h"
#include "components/LmPath.h"
#include "components/SmallControls.h"
#include "core/Placement.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// Unlike the loader in the main-window tests, this one also converts to ARGB32, so DifferingPixels
// and InkBox get one pixel layout. A failed load gives a null image.
QImage ReadImage(const QString& path) {
    QImage img;
    img.load(path);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Pixels of a and b (same size) whose channels differ by more than tolerance.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    // Both images are converted to one format, so a channel comparison does not depend on how each
    // image was stored.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // The loops cover a's size, so b must be at least that large. A pixel counts once if any of
    // its channels differs by more than the tolerance. With tolerance 3, (100,100,100) against
    // (104,100,100) counts one.
    int count = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            count += qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                     qAbs(qBlue(p) - qBlue(q)) > tolerance;
        }
    return count;
}

// Each of the four edges may differ by up to the tolerance. For example, (10,10 20x20) and (11,9
// 20x20) are near at tolerance 1. Two null rects also count as near, because their edges are
// equal.
bool Near(const QRect& a, const QRect& b, int tolerance = 1) {
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance &&
           qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

// Formats a rect as "(x,y wxh)" for failure messages.
QString Describe(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }
    QString Path(const QString& name) const { return tmp->filePath(name); }

    // What the workspace shows at 1:1, one picture pixel to one pixel.
    QImage Shown() {
        Main().ZoomActual();
        return Main().PanelBase->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // The save uses filter 1, the first entry of the save filter, through the draw button. If the
    // save fails, the result is a null image.
    QImage Saved(const QString& name) {
        ModalScript script;
        script.ThenSaveFile(Path(name), 1);
        Main().Btn_DrawImage->click();
        return ReadImage(Path(name));
    }

    // The open command's dialog, answered with path and the original size.
    void OpenBase(const QString& path) {
        // The open dialog is filled in directly and confirmed through Btn_OKClick, whose result
        // says whether the picture was opened.
        TOpenImageForm* open = Main().Dialogs().OpenImageForm;
        open->Edit_Image->setText(path);
        open->rb_AutoSize->setChecked(true);
        QVERIFY(open->Btn_OKClick());
    }

    TLabelFrame* PlaceText(const QString& caption, int points = 20) {
        QFont f = Main().MainFont();
        f.setPointSize(points);
        return Main().PlaceTextLabel(caption, f, Qt::black);
    }

private slots:
    // Showing and exposing the window before each test lets the first-showing work finish before
    // labels are placed.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }

    void cleanup() {
        forms.reset();
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        // Clearing the user settings under "moyin" keeps one test's stored settings out of the
        // next test.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                  QStringLiteral("moyin"))
            .clear();
        tmp.reset();
    }

    // ---- text variables ----

    void variablesShowAsTheyAreSaved_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        // The date row expects today's date in yyyy-MM-dd form, so the test does not depend on the
        // calendar.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // An opened file provides the name, extension and size, so the caption expands to
        // "shot.png 240x130".
        QTest::newRow("opened file") << true << QStringLiteral("{name}.{ext} {width}x{height}")
                                     << QStringLiteral("shot.png 240x130");
        QTest::newRow("opened file, date") << true << QStringLiteral("{date}") << today;
        // A picture loaded without a file gives the name "untitled", and the size still comes from
        // the picture.
        QTest::newRow("blank picture")
            << false << QStringLiteral("{name} {width}") << QStringLiteral("untitled 240");
        // Doubled braces become single braces, and an unknown variable stays as typed.
        QTest::newRow("unknown and braces")
            << false << QStringLiteral("{{x}} {nope}") << QStringLiteral("{x} {nope}");
    }

    void variablesShowAsTheyAreSaved() {
        QFETCH(bool, opened);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        const QImage picture = SolidPicture(240, 130, Qt::white);
        if (opened) {
            const QString file = Path(QStringLiteral("shot.png"));
            QVERIFY(picture.save(file));
            OpenBase(file);
        } else {
            LoadBase(Main(), picture);
        }
        TLabelFrame* label = PlaceText(caption);
        label->SetPicturePos(QPoint(10, 30));
        // The label keeps the caption as typed and only shows it expanded.
        QCOMPARE(label->Caption(), caption);
        QCOMPARE(label->ShownCaption(), shown);
        // The caption as typed goes to the compositor, which expands it with the same facts.
        QCOMPARE(Main().CurrentScene().TextLabels.at(0).Caption, caption);
        // The text's ink on screen and in the saved file must line up within 1 pixel, so both
        // sides expand the caption the same way.
        const QRect onScreen = InkBox(Shown());
        const QRect onFile = InkBox(Saved(QStringLiteral("out.png")));
        QVERIFY(!onFile.isNull());
        QVERIFY2(Near(onScreen, onFile),
                 qPrintable(QStringLiteral("shown %1, saved %2").arg(Describe(onScreen), Describe(onFile))));
    }

    void variablesFollowANewPicture() {
        LoadBase(Main(), SolidPicture(240, 130, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("{width}"));
        QCOMPARE(label->ShownCaption(), QStringLiteral("240"));
        // A new picture expands {width} again, with no change to the label.
        LoadBase(Main(), SolidPicture(1000, 130, Qt::white));
        QCOMPARE(label->ShownCaption(), QStringLiteral("1000"));
        // The file name "holiday.jpg.png" gives {name} = "holiday", so the name ends at the first
        // dot.
        const QString file = Path(QStringLiteral("holiday.jpg.png"));
        QVERIFY(SolidPicture(50, 40, Qt::white).save(file, "PNG"));
        label->SetCaption(QStringLiteral("{name}"));
        OpenBase(file);
        QCOMPARE(label->ShownCaption(), QStringLiteral("holiday"));
    }

    // ---- anchors and relative sizes ----

    void anchoredLabelsFollowTheirAnchor_data() {
        // The anchor is stored as an int, because the value also serves as a grid index below.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<bool>("image");
        QTest::newRow("text, bottom-right") << int(TAnchor::BottomRight) << false;
        QTest::newRow("text, centre") << int(TAnchor::Center) << false;
        QTest::newRow("text, top") << int(TAnchor::Top) << false;
        QTest::newRow("text, left") << int(TAnchor::Left) << false;
        QTest::newRow("image, bottom-right") << int(TAnchor::BottomRight) << true;
        QTest::newRow("image, bottom") << int(TAnchor::Bottom) << true;
    }

    void anchoredLabelsFollowTheirAnchor() {
        QFETCH(int, anchor);
        QFETCH(bool, image);
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        QWidget* w = nullptr;
        if (image) {
            const QImage logo = SolidPicture(40, 30, Qt::black);
            TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", 7, 30, 40});
            QVERIFY(frame);
            w = frame;
        } else {
            w = PlaceText(QStringLiteral("墨印"));
        }
        // Text and image frames both have PictureRect, but the test reaches it through each
        // concrete type.
        auto rectOf = [&] {
            if (auto* t = qobject_cast<TLabelFrame*>(w))
                return t->PictureRect();
            return static_cast<TImageFrame*>(w)->PictureRect();
        };
        const QSize box = rectOf().size();
        // Placed 12 pixels in from the right and 9 up from the bottom, then anchored there.
        const QPoint at(300 - box.width() - 12, 200 - box.height() - 9);
        if (auto* t = qobject_cast<TLabelFrame*>(w))
            t->SetPicturePos(at);
        else
            static_cast<TImageFrame*>(w)->SetPicturePos(at);
        Enter(w);
        QCOMPARE(Main().ObjectAddress(), w);
        // Text and image labels have separate anchor menus. The action chosen is the checkable one
        // whose data equals the anchor value.
        QMenu* anchors = image ? Main().Anchor2 : Main().Anchor1;
        QAction* choice = nullptr;
        for (QAction* a : anchors->actions())
            if (a->isCheckable() && a->data().toInt() == anchor)
                choice = a;
        QVERIFY(choice);
        choice->trigger();
        // Choosing an anchor does not move the label.
        QCOMPARE(rectOf().topLeft(), at);

        const QSize bigger(520, 410);
        LoadBase(Main(), SolidPicture(bigger.width(), bigger.height(), Qt::white));
        // The test reads the anchor value as a 3 x 3 grid stored row by row, so value 5 gives
        // column 2 and row 1.
        const int column = anchor % 3, row = anchor / 3;
        // Column 0 keeps x. Column 1 adds half the width growth: (520 - 300) / 2 = 110. Column 2
        // keeps the 12-pixel margin on the right: 520 - width - 12.
        const int x = column == 0   ? at.x()
                      : column == 1 ? qRound((bigger.width() - 300) / 2.0) + at.x()
                                    : bigger.width() - box.width() - 12;
        // Rows work the same way: row 1 adds (410 - 200) / 2 = 105, and row 2 keeps the 9-pixel
        // margin at the bottom.
        const int y = row == 0   ? at.y()
                      : row == 1 ? qRound((bigger.height() - 200) / 2.0) + at.y()
                                 : bigger.height() - box.height() - 9;
        QVERIFY2(Near(rectOf(), QRect(QPoint(x, y), box), 1),
                 qPrintable(QStringLiteral("at %1, expected (%2,%3)").arg(Describe(rectOf())).arg(x).arg(y)));
        // Image ID 7 was never added to the library, and such labels are left out of the saved
        // picture, so only text rows compare the screen with the file.
        if (!image) {
            // What the workspace shows is what is saved on the resized picture.
            const QRect onScreen = InkBox(Shown());
            const QRect onFile = InkBox(Saved(QStringLiteral("anchored.png")));
            QVERIFY2(Near(onScreen, onFile),
                     qPrintable(Describe(onScreen) + QStringLiteral(" vs ") + Describe(onFile)));
        }
    }

    void theSizeEditorKeepsACornerLabelInItsCorner() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印"), 18);
        const QSize box = label->PictureRect().size();
        label->SetPicturePos(QPoint(300 - box.width() - 10, 200 - box.height() - 6));
        Main().SetLabelAnchor(label, TAnchor::BottomRight);
        TPanelBaseEditorForm* editor = Main().Dialogs().PanelBaseEditorForm;
        ModalScript script;
        // The resize asks one question, which is scripted Yes before the editor opens.
        script.ThenYes();
        QVERIFY(DriveModal([&] { Main().ChangeSize1->trigger(); },
                           [&](QWidget*) {
                               editor->se_Width->setValue(450);
                               editor->se_Height->setValue(260);
                               editor->Btn_SizeOK->click();
                               editor->close();
                           }));
        QCOMPARE(Main().BaseImage().GetImageWidth(), 450u);
        // The label anchored bottom-right keeps its margins of 10 and 6. A 50 x 24 box moves from
        // (240, 170) to (390, 230).
        QCOMPARE(label->PictureRect().topLeft(), QPoint(450 - box.width() - 10, 260 - box.height() - 6));
        // Undo of the resize puts the picture and the label back together.
        Main().UndoStack()->undo();
        QCOMPARE(Main().BaseImage().GetImageWidth(), 300u);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(300 - box.width() - 10, 200 - box.height() - 6));
    }

    void defaultLabelsStayWhereTheyAre() {
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印"));
        label->SetPicturePos(QPoint(40, 30));
        LoadBase(Main(), SolidPicture(600, 500, Qt::white));
        // An unanchored label has TopLeft and Pixels by default, so a bigger picture leaves it at
        // (40, 30).
        QCOMPARE(label->PictureRect().topLeft(), QPoint(40, 30));
        QCOMPARE(label->Snapshot().Anchor, TAnchor::TopLeft);
        QCOMPARE(label->Snapshot().Unit, TOffsetUnit::Pixels);
    }

    void relativeSizeFollowsThePicture() {
        LoadBase(Main(), SolidPicture(400, 200, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("Moyin"), 24);
        label->SetPicturePos(QPoint(40, 20));
        const QImage logo = SolidPicture(60, 30, Qt::black);
        TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", 7, 30, 60});
        QVERIFY(frame);
        frame->SetPicturePos(QPoint(200, 100));
        const QSize textBefore = label->PictureRect().size();
        Enter(label);
        // Relative1 is the text menu's item and Relative2 the image menu's. Turning either on
        // keeps the label's position.
        Main().Relative1->trigger();
        Enter(frame);
        Main().Relative2->trigger();
        QVERIFY(label->Look().SizePercent > 0);
        // A 60-pixel-wide logo on a 400-pixel-wide picture is 15 percent.
        QCOMPARE(frame->Look().SizePercent, 15.0);
        QCOMPARE(label->PictureRect().topLeft(), QPoint(40, 20));

        LoadBase(Main(), SolidPicture(800, 400, Qt::white));
        // At width 800 the relative logo doubles to 120 x 60 and keeps its shape. Its position
        // scales too, from (200, 100) to (400, 200), as the text label's goes from (40, 20) to
        // (80, 40).
        QCOMPARE(frame->PictureRect(), QRect(400, 200, 120, 60));
        const QSize textAfter = label->PictureRect().size();
        // The text's height about doubles, within 2 pixels of rounding in the font size.
        QVERIFY2(qAbs(textAfter.height() - 2 * textBefore.height()) <= 2,
                 qPrintable(QStringLiteral("%1 then %2").arg(textBefore.height()).arg(textAfter.height())));
        QCOMPARE(label->PictureRect().topLeft(), QPoint(80, 40));
        // The text only: the logo is not in the library, so the saved picture leaves it out.
        const QRect textArea(0, 0, 400, 200);
        const QRect onScreen = InkBox(Shown().copy(textArea));
        const QRect onFile = InkBox(Saved(QStringLiteral("relative.png")).copy(textArea));
        QVERIFY2(Near(onScreen, onFile),
                 qPrintable(Describe(onScreen) + QStringLiteral(" vs ") + Describe(onFile)));

        // Off again: the label keeps the size it has now, in points.
        Enter(label);
        Main().Relative1->trigger();
        // Turning relative size off sets SizePercent to 0 and keeps the current height within 2
        // pixels.
        QCOMPARE(label->Look().SizePercent, 0.0);
        QVERIFY(qAbs(label->PictureRect().height() - textAfter.height()) <= 2);
    }

    void anchorAndRelativeSizeAreUndone() {
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印"));
        label->SetPicturePos(QPoint(200, 150));
        const int id = label->LabelId;
        Enter(label);
        // The anchor and the relative size are separate undo steps. The first undo turns only
        // relative size off, back to Pixels, and keeps the anchor.
        Main().SetLabelAnchor(label, TAnchor::BottomRight);
        Main().SetLabelRelative(label, true);
        QCOMPARE(label->Look().Anchor, TAnchor::BottomRight);
        Main().UndoStack()->undo();
        QCOMPARE(label->Look().SizePercent, 0.0);
        QCOMPARE(label->Look().Unit, TOffsetUnit::Pixels);
        QCOMPARE(label->Look().Anchor, TAnchor::BottomRight);
        Main().UndoStack()->undo();
        QCOMPARE(label->Look().Anchor, TAnchor::TopLeft);
        // Undoing the anchor change does not move the label.
        QCOMPARE(label->PictureRect().topLeft(), QPoint(200, 150));
        Main().UndoStack()->redo();
        Main().UndoStack()->redo();
        QCOMPARE(label->Look().Anchor, TAnchor::BottomRight);
        QVERIFY(label->Look().SizePercent > 0);
        // A deleted anchored label comes back anchored.
        Main().DeleteLabel(label);
        Main().UndoStack()->undo();
        auto* back = qobject_cast<TLabelFrame*>(Main().LabelById(id));
        QVERIFY(back);
        QCOMPARE(back->Look().Anchor, TAnchor::BottomRight);
        QCOMPARE(back->PictureRect().topLeft(), QPoint(200, 150));
    }

    // ---- arrangement files ----

    void savedAndLoadedArrangementDrawsTheSame() {
        LoadBase(Main(), ColourfulPicture(320, 220));
        const QImage logo = SolidPicture(50, 30, QColor(20, 60, 230));
        const int id = NewLibraryImageID();
        // Only a logo stored in the library can appear in a saved picture, so this test stores it
        // first under a fresh ID.
        AddLibraryImage(QStringLiteral("logo"), logo.height(), logo.width(), EncodePng(logo), id);
        TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", id, 30, 50});
        QVERIFY(frame);
        frame->SetPicturePos(QPoint(250, 170));
        Main().SetLabelAnchor(frame, TAnchor::BottomRight);
        TLabelFrame* caption = PlaceText(QStringLiteral("{name} {width}"), 18);
        caption->SetPicturePos(QPoint(100, 90));
        Main().SetLabelAnchor(caption, TAnchor::Center);
        Main().SetLabelRelative(caption, true);
        TLabelFrame* plain = PlaceText(QStringLiteral("墨印"), 12);
        plain->SetPicturePos(QPoint(12, 8));
        const QImage before = Saved(QStringLiteral("before.png"));
        // The logo from the library is in the corner where it was placed.
        QCOMPARE(before.pixelColor(275, 185), QColor(20, 60, 230));

        const QString file = Path(QStringLiteral("labels.json"));
        {
            ModalScript script;
            // The arrangement is saved as JSON through the save dialog, and the test checks that
            // no error was reported.
            script.ThenSaveFile(file);
            Main().SaveArrangement1->trigger();
            QCOMPARE(script.Of(TModalRequest::SaveFile).size(), std::size_t(1));
            QVERIFY(script.Of(TModalRequest::Error).empty());
        }
        QVERIFY(QFile::exists(file));
        // Clear all also removes the base, so the same picture is loaded again before loading the
        // arrangement.
        Main().CLearAll1->trigger();
        LoadBase(Main(), ColourfulPicture(320, 220));
        QCOMPARE(Main().LabelFrames.Count() + Main().ImageFrames.Count(), 0);
        {
            ModalScript script;
            script.ThenOpenFile(file);
            Main().LoadArrangement1->trigger();
            QVERIFY(script.Of(TModalRequest::Warning).empty());
            QVERIFY(script.Of(TModalRequest::Error).empty());
        }
        QCOMPARE(Main().LabelFrames.Count(), 2);
        QCOMPARE(Main().ImageFrames.Count(), 1);
        // Frames come back in the order they were placed. Text item 0 is the centred, relative
        // caption.
        QCOMPARE(Main().ImageFrames.Items(0)->Look().Anchor, TAnchor::BottomRight);
        QCOMPARE(Main().LabelFrames.Items(0)->Look().Anchor, TAnchor::Center);
        const QImage after = Saved(QStringLiteral("after.png"));
        // The picture drawn after loading must match the one drawn before, pixel for pixel.
        QVERIFY2(FirstDifference(before, after).isEmpty(), qPrintable(FirstDifference(before, after)));
        // The loaded labels are shown as saved, too.
        const QImage shown = Shown();
        QCOMPARE(shown.size(), after.size());
        // The top-left 60 x 40 area holds the plain label placed at (12, 8), and its ink on screen
        // must match the file.
        QVERIFY(Near(InkBox(shown.copy(0, 0, 60, 40)), InkBox(after.copy(0, 0, 60, 40))));

        // Loading is one step: undo brings back the workspace as it was before.
        Main().UndoStack()->undo();
        QCOMPARE(Main().LabelFrames.Count() + Main().ImageFrames.Count(), 0);
    }

    void aMissingLibraryPictureIsReportedOnLoading() {
        LoadBase(Main(), SolidPicture(200, 150, Qt::white));
        const QImage logo = SolidPicture(20, 20, Qt::red);
        const int id = NewLibraryImageID();
        AddLibraryImage(QStringLiteral("gone"), 20, 20, EncodePng(logo), id);
        QVERIFY(Main().PlaceImageLabel(EncodePng(logo), TImageNode{"gone", id, 20, 20}));
        PlaceText(QStringLiteral("墨印"));
        const QString file = Path(QStringLiteral("gone.json"));
        {
            ModalScript script;
            script.ThenSaveFile(file);
            Main().SaveArrangement1->trigger();
        }
        // The library entry is removed after the arrangement was saved, so the file refers to an
        // ID that no longer exists.
        QVERIFY(DeleteLibraryImage(id));
        ModalScript script;
        script.ThenOpenFile(file);
        Main().LoadArrangement1->trigger();
        const auto warnings = script.Of(TModalRequest::Warning);
        // One warning names the missing ID. That image label is skipped, and the text label still
        // loads.
        QCOMPARE(warnings.size(), std::size_t(1));
        QVERIFY2(warnings.front().text.contains(QString::number(id)), qPrintable(warnings.front().text));
        QCOMPARE(Main().ImageFrames.Count(), 0);
        QCOMPARE(Main().LabelFrames.Count(), 1);
    }

    void aFileThatIsNoArrangementIsRefused() {
        LoadBase(Main(), SolidPicture(200, 150, Qt::white));
        PlaceText(QStringLiteral("墨印"));
        const QString file = Path(QStringLiteral("bad.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "text" holds a number where the caption is expected, so the whole file is refused with
        // one error.
        f.write(R"({"version": 2, "text_labels": [{"text": 5}], "image_labels": []})");
        f.close();
        ModalScript script;
        script.ThenOpenFile(file);
        Main().LoadArrangement1->trigger();
        QCOMPARE(script.Of(TModalRequest::Error).size(), std::size_t(1));
        // The workspace keeps its labels.
        QCOMPARE(Main().LabelFrames.Count(), 1);
    }

    // ---- styles ----

    void styledLabelsShowAsSaved_data() {
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("tiled");
        QTest::newRow("text, 40 % opaque") << false << 40 << 0.0 << false;
        QTest::newRow("text, turned 30°") << false << 100 << 30.0 << false;
        QTest::newRow("text, tiled, turned, faded") << false << 50 << -20.0 << true;
        QTest::newRow("logo, turned 45°") << true << 100 << 45.0 << false;
        QTest::newRow("logo, tiled") << true << 70 << 0.0 << true;
    }

    void styledLabelsShowAsSaved() {
        QFETCH(bool, image);
        QFETCH(int, opacity);
        QFETCH(double, rotation);
        QFETCH(bool, tiled);
        LoadBase(Main(), SolidPicture(320, 220, QColor(250, 250, 250)));
        QWidget* w = nullptr;
        if (image) {
            const QImage logo = SolidPicture(50, 24, QColor(20, 60, 230));
            const int id = NewLibraryImageID();
            AddLibraryImage(QStringLiteral("logo"), logo.height(), logo.width(), EncodePng(logo), id);
            TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", id, 24, 50});
            QVERIFY(frame);
            frame->SetPicturePos(QPoint(120, 90));
            w = frame;
        } else {
            TLabelFrame* label = PlaceText(QStringLiteral("墨印 Moyin"), 20);
            label->SetPicturePos(QPoint(100, 90));
            w = label;
        }
        // A plain label as well, which the workspace then draws the compositor's way too.
        PlaceText(QStringLiteral("A"), 14)->SetPicturePos(QPoint(6, 4));
        // Only tiled rows pass a tile. nullopt means no tiling.
        std::optional<TLabelTile> tile;
        if (tiled)
            tile = TLabelTile{30, 20, TOffsetUnit::Pixels, true};
        Main().SetLabelStyle(w, opacity, rotation, tile);
        const QImage shown = Shown();
        const QImage saved = Saved(QStringLiteral("styled.png"));
        QCOMPARE(shown.size(), saved.size());
        // The label changed the picture, and the workspace shows the very same pixels.
        QVERIFY(DifferingPixels(saved, SolidPicture(320, 220, QColor(250, 250, 250)), 10) > 200);
        // The screen and the file may differ in at most 4 pixels, by more than 3 in a channel.
        // This leaves room for edge rounding only.
        QVERIFY2(DifferingPixels(shown, saved, 3) <= 4,
                 qPrintable(QStringLiteral("%1 pixels differ").arg(DifferingPixels(shown, saved, 3))));
        if (!tiled) {
            const QRect onScreen = InkBox(shown, 200);
            const QRect onFile = InkBox(saved, 200);
            QVERIFY2(Near(onScreen, onFile),
                     qPrintable(Describe(onScreen) + QStringLiteral(" vs ") + Describe(onFile)));
        }
    }

    void aTurnedLabelsFrameFollowsItsBox() {
        LoadBase(Main(), SolidPicture(320, 220, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印工坊"), 20);
        label->SetPicturePos(QPoint(100, 90));
        const QSize upright = label->PictureRect().size();
        // A 90-degree turn swaps PictureRect's width and height, while ContentSize keeps the
        // upright size.
        Main().SetLabelStyle(label, 100, 90, std::nullopt);
        // Turned a quarter: the box stands upright, about the same centre.
        QCOMPARE(label->PictureRect().size(), upright.transposed());
        QCOMPARE(label->ContentSize(), upright);
        Main().SetLabelStyle(label, 100, 45, std::nullopt);
        // The grab makes the workspace draw, and only after that is the turned label reported as
        // hollow.
        Shown();
        QVERIFY(label->Hollow());
        Enter(label);
        const QImage frame = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        auto isFrame = [&](int x, int y) { return frame.pixelColor(x, y) == label->FrameColor(); };
        int onFrame = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                onFrame += frame.pixelColor(x, y).blue() > frame.pixelColor(x, y).red() + 60;
        QVERIFY(onFrame > 20);
        // The turned outline leaves the widget's corners, which an upright frame would cover.
        QVERIFY(!isFrame(0, 0));
        QVERIFY(!isFrame(frame.width() - 1, frame.height() - 1));
    }

    void draggingATiledLabelMovesThePattern() {
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印"), 16);
        label->SetPicturePos(QPoint(100, 80));
        Main().SetLabelStyle(label, 100, 0, TLabelTile{25, 15, TOffsetUnit::Pixels, false});
        const QImage before = Shown();
        const QPoint start = label->PictureRect().topLeft();
        // The target is in workspace coordinates, so adding (11, 7) to the widget position moves
        // the picture position by the same (11, 7).
        DragTo(label, QPoint(3, 3), label->pos() + QPoint(11, 7));
        QCOMPARE(label->PictureRect().topLeft(), start + QPoint(11, 7));
        const QImage after = Shown();
        QVERIFY(DifferingPixels(before, after, 10) > 100);
        // The whole pattern moved with the label.
        const QRect inner(30, 30, 200, 120);
        QVERIFY(DifferingPixels(before.copy(inner), after.copy(inner.translated(11, 7)), 10) == 0);
        QVERIFY(DifferingPixels(Saved(QStringLiteral("tiled.png")), after, 3) <= 4);
    }

    void styleChangesAreUndone() {
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        const QImage logo = SolidPicture(40, 20, Qt::black);
        TImageFrame* frame = Main().PlaceImageLabel(EncodePng(logo), TImageNode{"logo", 7, 20, 40});
        QVERIFY(frame);
        frame->SetPicturePos(QPoint(100, 100));
        const QRect upright = frame->PictureRect();
        Enter(frame);
        {
            ModalScript script;
            // Each answer goes to the command triggered right after it. The text "10,12,1" sets a
            // tile with SpacingY 12 and staggering on, and each command is its own undo step.
            script.ThenInput(QStringLiteral("35"), true);
            Main().Opacity2->trigger();
            script.ThenInput(QStringLiteral("90"), true);
            Main().Rotation2->trigger();
            script.ThenInput(QStringLiteral("10,12,1"), true);
            Main().Tile2->trigger();
            QVERIFY(script.Of(TModalRequest::Error).empty());
        }
        QCOMPARE(frame->Look().Opacity, 35);
        QCOMPARE(frame->Look().Rotation, 90.0);
        QVERIFY(frame->Look().Tile);
        QCOMPARE(frame->Look().Tile->SpacingY, 12.0);
        QVERIFY(frame->Look().Tile->Stagger);
        // Turned 90 degrees, the 40 x 20 logo's box is 20 x 40, while its stored width stays 40.
        QCOMPARE(frame->PictureRect().size(), QSize(20, 40));
        QCOMPARE(frame->Snapshot().Width, 40);
        Shown();
        QVERIFY(frame->Hollow());
        // Undo runs in reverse order: tile first, then rotation, which restores the upright box,
        // then opacity. Without any style the frame is no longer hollow.
        Main().UndoStack()->undo();
        QVERIFY(!frame->Look().Tile);
        Main().UndoStack()->undo();
        QCOMPARE(frame->Look().Rotation, 0.0);
        QCOMPARE(frame->PictureRect(), upright);
        Main().UndoStack()->undo();
        QCOMPARE(frame->Look().Opacity, 100);
        Shown();
        QVERIFY(!frame->Hollow());
        // Redo applies only the next step, the opacity of 35.
        Main().UndoStack()->redo();
        QCOMPARE(frame->Look().Opacity, 35);
        // A bad value is refused and changes nothing.
        ModalScript script;
        // A rotation of 400 is refused with one error and leaves the rotation at 0, the value
        // after the undos.
        script.ThenInput(QStringLiteral("400"), true);
        Main().Rotation2->trigger();
        QCOMPARE(script.Of(TModalRequest::Error).size(), std::size_t(1));
        QCOMPARE(frame->Look().Rotation, 0.0);
    }

    void textDialogEffectsReachTheLabel() {
        LoadBase(Main(), SolidPicture(320, 220, QColor(200, 200, 200)));
        TAddTextForm& d = *Main().Dialogs().AddTextForm;
        // The dialog opens at 310 x 434 for adding. Checking the effects button makes it taller.
        d.PrepareAdd();
        QCOMPARE(d.size(), QSize(310, 434));
        d.btnEffects->setChecked(true);
        QVERIFY(d.height() > 434);
        d.edtCaption->setPlainText(QStringLiteral("墨印 Moyin"));
        QVERIFY(d.lblPreview->isVisibleTo(&d));
        d.edtFontColor->SetSelectedColor(QColor(200, 0, 0));
        d.spnOpacity->setValue(60);
        d.spnRotation->setValue(-25);
        d.spnOutline->setValue(2);
        d.edtOutlineColor->SetSelectedColor(Qt::white);
        d.chkShadow->setChecked(true);
        d.spnShadowDX->setValue(3);
        d.spnShadowDY->setValue(4);
        d.spnShadowBlur->setValue(2);
        // The preview now draws the label the compositor's way.
        QVERIFY(!d.lblPreview->isVisibleTo(&d));
        QVERIFY(d.lblStyledPreview->isVisibleTo(&d));
        QVERIFY(!d.lblStyledPreview->pixmap().isNull());
        // Confirming adds one label, and its snapshot carries every effect from the dialog.
        d.btnOKClick();
        QCOMPARE(Main().LabelFrames.Count(), 1);
        TLabelFrame* label = Main().LabelFrames.Items(0);
        const TextLabelData saved = label->Snapshot();
        QCOMPARE(saved.Opacity, 60);
        QCOMPARE(saved.Rotation, -25.0);
        QCOMPARE(saved.Outline.Width, 2);
        QVERIFY(saved.Shadow);
        QCOMPARE(saved.Shadow->DY, 4);
        label->SetPicturePos(QPoint(60, 70));
        const QImage shown = Shown();
        const QImage file = Saved(QStringLiteral("effects.png"));
        QVERIFY(DifferingPixels(file, SolidPicture(320, 220, QColor(200, 200, 200)), 10) > 200);
        QVERIFY2(DifferingPixels(shown, file, 3) <= 4,
                 qPrintable(QStringLiteral("%1 pixels differ").arg(DifferingPixels(shown, file, 3))));
        // Adding it is one step, effects included.
        Main().UndoStack()->undo();
        Main().UndoStack()->redo();
        QCOMPARE(Main().LabelFrames.Items(0)->Snapshot().Rotation, -25.0);
        // The edit mode starts from the label's effects.
        d.PrepareEdit(Main().LabelFrames.Items(0));
        QCOMPARE(d.spnOpacity->value(), 60);
        QCOMPARE(d.spnOutline->value(), 2);
        QVERIFY(d.chkShadow->isChecked());
        QCOMPARE(d.spnRotation->value(), -25);
    }

    // ---- portrait layout ----

    void portraitLayoutIsDesignedBesideTheMainOne() {
        LoadBase(Main(), SolidPicture(320, 220, Qt::white));
        PlaceText(QStringLiteral("横"), 20)->SetPicturePos(QPoint(30, 40));
        QVERIFY(!Main().PortraitLayout());
        // Switching to the portrait layout hides the main set of labels. New labels go into the
        // portrait set.
        Main().PortraitLayout1->trigger();
        QVERIFY(Main().PortraitLayout());
        QVERIFY(Main().PortraitLayout1->isChecked());
        QCOMPARE(Main().LabelFrames.Count(), 0);
        PlaceText(QStringLiteral("竖"), 16)->SetPicturePos(QPoint(50, 60));
        Main().SetLabelAnchor(Main().LabelFrames.Items(0), TAnchor::Bottom);

        const QString file = Path(QStringLiteral("both.json"));
        {
            ModalScript script;
            script.ThenSaveFile(file);
            Main().SaveArrangement1->trigger();
        }
        // The saved file holds the main set at the top level and the portrait set under Portrait,
        // anchor included.
        const DrawScene both = LoadArrangementFile(file);
        QCOMPARE(both.TextLabels.size(), std::size_t(1));
        QCOMPARE(both.TextLabels[0].Caption, QStringLiteral("横"));
        QVERIFY(both.Portrait);
        QCOMPARE(both.Portrait->TextLabels.size(), std::size_t(1));
        QCOMPARE(both.Portrait->TextLabels[0].Caption, QStringLiteral("竖"));
        QCOMPARE(both.Portrait->TextLabels[0].Anchor, TAnchor::Bottom);
        // The picture is saved with the labels shown.
        QCOMPARE(Main().CurrentScene().TextLabels.at(0).Caption, QStringLiteral("竖"));

        // Each switch swaps the two sets back and puts every label where it was.
        Main().PortraitLayout1->trigger();
        QVERIFY(!Main().PortraitLayout());
        QCOMPARE(Main().LabelFrames.Count(), 1);
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("横"));
        QCOMPARE(Main().LabelFrames.Items(0)->PictureRect().topLeft(), QPoint(30, 40));
        Main().PortraitLayout1->trigger();
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("竖"));
        QCOMPARE(Main().LabelFrames.Items(0)->PictureRect().topLeft(), QPoint(50, 60));

        // The next run of the program finds both sets, the portrait one shown.
        TMainForm::SetWorkspaceFolder(Path(QStringLiteral("data")));
        QVERIFY(Main().SaveWorkspace());
        Main().LabelFrames.Clear();
        // The labels are cleared first, so the restore must rebuild them. After the restore the
        // portrait layout is active with its set shown, and switching still reaches the main set.
        const bool restored = Main().RestoreWorkspace();
        TMainForm::SetWorkspaceFolder(QString());
        QVERIFY(restored);
        QVERIFY(Main().PortraitLayout());
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("竖"));
        Main().PortraitLayout1->trigger();
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("横"));
        Main().PortraitLayout1->trigger();

        // Loading a file shows its main set, and its portrait set is the one kept aside.
        Main().CLearTextTag1->trigger();
        {
            ModalScript script;
            script.ThenOpenFile(file);
            Main().LoadArrangement1->trigger();
        }
        QVERIFY(!Main().PortraitLayout());
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("横"));
        Main().PortraitLayout1->trigger();
        QCOMPARE(Main().LabelFrames.Items(0)->Caption(), QStringLiteral("竖"));
    }

    void aLabelOutsideThePictureShowsAsAClip() {
        LoadBase(Main(), SolidPicture(300, 200, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("墨印工坊水印"), 28);
        label->SetPicturePos(QPoint(10, 10));
        Main().SetLabelAnchor(label, TAnchor::BottomRight);
        // The label is anchored bottom-right and starts fully inside the picture.
        QVERIFY(!label->Clipped());
        // A picture narrower than the label: the label sticks out on the left.
        LoadBase(Main(), SolidPicture(label->PictureRect().width() / 2, 150, Qt::white));
        QVERIFY(label->Clipped());
        Enter(label);
        const QImage frame = label->grab().toImage();
        auto count = [&](const QColor& c) {
            int n = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    n += frame.pixelColor(x, y) == c;
            return n;
        };
        // A clipped label's frame is drawn in ClipFrameColor, with no pixel in the normal frame
        // colour.
        QVERIFY(count(ClipFrameColor) > 0);
        QCOMPARE(count(label->FrameColor()), 0);
    }
};

MOYIN_APP_TEST_MAIN(PlacementTest)
#include "tst_app_placement.moc"

// The text label dialog in add and edit mode, driven inside its own modal loop as a person would:
// typing, the live preview, the size track and its ticks, styles, colour, OK and Cancel.
#include "AppTestUtil.h"

#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "app/TextControls.h"
#include "components/LmPath.h"
#include "core/Labels.h"

#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSettings>
#include <QTest>
#include <QTextLayout>
#include <memory>

using namespace moyin;
using namespace moyin::test;

// Each slot gets a fresh main window and dialog: init builds a new TApplicationForms and cleanup
// destroys it, so the only state shared between slots is the settings that init clears.
class TextDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns the main window and the text dialog that Main() and Dlg() return, so both references
    // are only valid between init and cleanup.
    std::unique_ptr<TApplicationForms> forms;

    TMainForm& Main() { return forms->MainForm(); }
    TAddTextForm& Dlg() { return forms->AddTextForm(); }

    // Text arrives the way an input method commits it (key events carry only Latin-1 in tests).
    void Type(const QString& text) {
        Dlg().edtCaption->setFocus();
        // A commit event with no preedit puts the whole string into the caption edit in one step,
        // so Chinese text arrives whole, as it would from an input method.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Dlg().edtCaption, &commit);
    }

    // Opens the dialog in add mode, types text, lets more() act, then presses OK.
    bool AddWithOK(const QString& text, const std::function<void()>& more = {}) {
        // DriveModal's first callable opens the dialog and its second runs inside the modal loop;
        // the bool it returns is what callers QVERIFY.
        return DriveModal([&] { Main().Btn_TextClick(); },
                          [&](QWidget*) {
                              Type(text);
                              if (more)
                                  more();
                              // OK is pressed last, so more() already sees the typed text and the
                              // live preview built from it.
                              QTest::mouseClick(Dlg().btnOK, Qt::LeftButton);
                          });
    }

    // Returns the label at the highest index, or null when there are none, so callers can QVERIFY
    // it before using it.
    TLabelFrame* LastLabel() {
        const int n = Main().LabelFrames.Count();
        return n ? Main().LabelFrames.Items(n - 1) : nullptr;
    }

private slots:
    void init() {
        // Every test starts as a first use: no font remembered from an earlier label.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                  QStringLiteral("moyin"))
            .remove(QStringLiteral("AddText"));
        // Built only after the settings group is removed, so nothing remembered from an earlier
        // run or test can reach this instance.
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        // Waits until the window is exposed, so later clicks and drags land on a window that is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }

    void cleanup() {
        forms.reset();
        // Also removes DATA.db3 from the current path, so the next slot does not start with it.
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
    }

    // Checks add-mode geometry and texts without opening the modal loop. The track's 0..18 range
    // counts ticks, not points: other slots show index 9 giving 18 pt and index 12 giving 24 pt.
    void layout() {
        TAddTextForm& d = Dlg();
        d.PrepareAdd();
        QCOMPARE(d.size(), QSize(310, 434));
        QCOMPARE(d.windowTitle(), QStringLiteral("添加文本"));
        QCOMPARE(d.edtCaption->size(), QSize(291, 67));
        QCOMPARE(d.grpPreview->size(), QSize(289, 126));
        QCOMPARE(d.trkPointSize->minimum(), 0);
        QCOMPARE(d.trkPointSize->maximum(), 18);
        QCOMPARE(d.btnOK->text(), QStringLiteral("确定"));
        QVERIFY(d.btnOK->isDefault());
        QCOMPARE(d.btnCancel->text(), QStringLiteral("取消"));
        QCOMPARE(d.chkBold->text(), QStringLiteral("粗体"));
        // Each style box is drawn in the style it turns on.
        QVERIFY(d.chkBold->font().bold());
        QVERIFY(d.chkItalic->font().italic());
        QVERIFY(d.chkStrikeout->font().strikeOut());
        QVERIFY(d.chkUnderline->font().underline());
        QCOMPARE(TFontPreviewComboBox::SampleText(), QStringLiteral("AaBbYyZz"));
    }

    // With no base image loaded, OK raises exactly one error and the dialog still closes, with no
    // label made.
    void addWithoutBaseImageIsRefused() {
        // Created before the dialog opens, so it records the error box that OK raises inside the
        // loop.
        ModalScript script;
        QVERIFY(AddWithOK(QStringLiteral("没有底图")));
        const auto errors = script.Of(TModalRequest::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].text, QStringLiteral("未创建底图无法添加."));
        QCOMPARE(Main().LabelFrames.Count(), 0);
        QVERIFY(!Dlg().isVisible());
    }

    // Pins the first-add defaults: the main window's font family at 8 pt, placed at (5,5) on
    // PanelBase with the label popup menu.
    void firstAddUsesTheMainFontAt8pt() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QVERIFY(AddWithOK(QStringLiteral("你好 Moyin")));
        QCOMPARE(Main().LabelFrames.Count(), 1);
        TLabelFrame* label = LastLabel();
        QCOMPARE(label->Caption(), QStringLiteral("你好 Moyin"));
        QCOMPARE(label->pos(), QPoint(5, 5));
        QCOMPARE(label->font().family(), Main().MainFont().family());
        QCOMPARE(label->font().pointSize(), 8);
        QCOMPARE(label->PopupMenu(), Main().PM_LabelObject);
        QCOMPARE(label->parentWidget(), Main().PanelBase);
        // Connected to the main window's handlers.
        Enter(label);
        QCOMPARE(Main().ObjectAddress(), label);
        // A drag ending at (20,30) shows in status item 5 as X=20 Y=30, which proves the label's
        // move reaches the main window's handlers.
        DragTo(label, QPoint(2, 2), QPoint(20, 30));
        QCOMPARE(Main().PathItem(5), QStringLiteral("文字:  X=20 Y=30"));
    }

    void emptyTextCreatesNothing() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        // An empty caption still goes through OK, but no label is made from it.
        QVERIFY(AddWithOK(QString()));
        QCOMPARE(Main().LabelFrames.Count(), 0);
    }

    void twoLinesMakeATwoLineLabel() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QVERIFY(AddWithOK(QStringLiteral("一行")));
        QVERIFY(LastLabel());
        const int oneLine = LastLabel()->height();
        QVERIFY(DriveModal([&] { Main().Btn_TextClick(); },
                           [&](QWidget*) {
                               // The preview is checked inside the loop, before OK, because it
                               // follows the edit as the text changes.
                               Dlg().edtCaption->setPlainText(QStringLiteral("一行\n第二行"));
                               QCOMPARE(Dlg().lblPreview->text(), QStringLiteral("一行\n第二行"));
                               QTest::mouseClick(Dlg().btnOK, Qt::LeftButton);
                           }));
        QCOMPARE(Main().LabelFrames.Count(), 2);
        QCOMPARE(LastLabel()->Caption(), QStringLiteral("一行\n第二行"));
        // At the same font, two lines should be about twice the height of one; the 2 pixels of
        // slack allow for rounding in line spacing.
        QVERIFY(LastLabel()->height() >= 2 * oneLine - 2);
    }

    void choicesReachThePreviewAndTheLabel() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QVERIFY(AddWithOK(QStringLiteral("样式"), [&] {
            TAddTextForm& d = Dlg();
            QCOMPARE(d.lblPreview->text(), QStringLiteral("样式"));
            // Track index 9 stands for 18 pt in the size table, and the preview's point size
            // confirms it.
            d.trkPointSize->setValue(9); // "18"
            QCOMPARE(d.lblPreview->font().pointSize(), 18);
            QTest::mouseClick(d.chkBold, Qt::LeftButton);
            QTest::mouseClick(d.chkUnderline, Qt::LeftButton);
            QVERIFY(d.lblPreview->font().bold());
            QVERIFY(d.lblPreview->font().underline());
            QTest::mouseClick(d.chkUnderline, Qt::LeftButton);
            QVERIFY(!d.lblPreview->font().underline());
            QVERIFY(d.lblPreview->font().bold()); // the other style stays
            d.edtFontColor->SetSelectedColor(QColor(200, 20, 90));
            QCOMPARE(d.lblPreview->palette().color(QPalette::WindowText), QColor(200, 20, 90));
            // Takes index 1 when the box has at least two families and 0 otherwise, so the slot
            // still runs on a machine with a single family.
            const QString family = d.cbxFonts->itemText(qMin(1, d.cbxFonts->count() - 1));
            d.cbxFonts->setCurrentIndex(qMin(1, d.cbxFonts->count() - 1));
            QCOMPARE(d.lblPreview->font().family(), family);
        }));
        TLabelFrame* label = LastLabel();
        QVERIFY(label);
        QCOMPARE(label->font().pointSize(), 18);
        QVERIFY(label->font().bold());
        QVERIFY(!label->font().underline());
        QCOMPARE(label->FontColor(), QColor(200, 20, 90));
        // The label is compared with the preview's resolved family rather than with the item text,
        // because that resolved family is what the label takes.
        QCOMPARE(label->font().family(), Dlg().lblPreview->font().family());
    }

    // The next add starts with the font, size, style and colour of the last label added.
    void nextAddStartsWithTheLastFont() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QVERIFY(AddWithOK(QStringLiteral("大"), [&] {
            // Index 12 stands for 24 pt, which the label's point size checks right after.
            Dlg().trkPointSize->setValue(12);
            Dlg().chkBold->click();
            Dlg().edtFontColor->SetSelectedColor(QColor(10, 120, 40));
        }));
        QCOMPARE(LastLabel()->font().pointSize(), 24);
        // Starting values of -1 and false make the comparisons fail if the in-loop code never ran.
        int trackAtOpen = -1, previewAtOpen = -1;
        bool boldAtOpen = false;
        QColor colorAtOpen;
        QVERIFY(DriveModal([&] { Main().Btn_TextClick(); },
                           [&](QWidget*) {
                               trackAtOpen = Dlg().trkPointSize->value();
                               previewAtOpen = Dlg().lblPreview->font().pointSize();
                               boldAtOpen = Dlg().chkBold->isChecked();
                               colorAtOpen = Dlg().edtFontColor->SelectedColor();
                               Type(QStringLiteral("小"));
                               QTest::mouseClick(Dlg().btnOK, Qt::LeftButton);
                           }));
        QCOMPARE(trackAtOpen, 12);
        QCOMPARE(previewAtOpen, 24);
        QVERIFY(boldAtOpen);
        QCOMPARE(colorAtOpen, QColor(10, 120, 40));
        QCOMPARE(LastLabel()->font().pointSize(), 24);
        QVERIFY(LastLabel()->font().bold());
        QCOMPARE(LastLabel()->FontColor(), QColor(10, 120, 40));
        // The font box shows the family the preview and the label use.
        QCOMPARE(Dlg().cbxFonts->currentText(), LastLabel()->font().family());
        // A new run of the program offers it too.
        forms.reset();
        forms = std::make_unique<TApplicationForms>();
        // PrepareAdd alone, without the modal loop, brings back size index 12 and 24 pt in the
        // fresh forms, so the choice must come from the settings written by the last add.
        Dlg().PrepareAdd();
        QCOMPARE(Dlg().trkPointSize->value(), 12);
        QCOMPARE(Dlg().lblPreview->font().pointSize(), 24);
    }

    void editModeOpensWithTheLabelsSettings() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QFont f = Main().MainFont();
        f.setPointSize(14);
        f.setBold(true);
        // The label is placed directly rather than through the dialog, so edit mode is tested on
        // its own.
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("粗体十四"), f, QColor(0, 0, 200));
        label->move(40, 50);
        int track = -1;
        bool bold = false;
        QString caption, title;
        QVERIFY(DriveModal([&] { Dlg().ShowEditTextForm(label); },
                           [&](QWidget*) {
                               TAddTextForm& d = Dlg();
                               track = d.trkPointSize->value();
                               bold = d.chkBold->isChecked();
                               caption = d.edtCaption->toPlainText();
                               title = d.windowTitle();
                               QCOMPARE(d.lblPreview->font().pointSize(), 14);
                               QCOMPARE(d.edtFontColor->SelectedColor(), QColor(0, 0, 200));
                               // Bold is turned off inside the dialog. Afterwards the label must
                               // lose bold but keep its size, caption and its position at (40,50),
                               // and no second label may appear.
                               QTest::mouseClick(d.chkBold, Qt::LeftButton);
                               QTest::mouseClick(d.btnOK, Qt::LeftButton);
                           }));
        // The track stands at the table index of "14", and the table maps that index back to "14".
        QCOMPARE(track, FontSizeIndex(QStringLiteral("14")));
        QCOMPARE(FontSizes().at(track), QStringLiteral("14"));
        QVERIFY(bold);
        QCOMPARE(caption, QStringLiteral("粗体十四"));
        QCOMPARE(title, QStringLiteral("编辑文本"));
        QVERIFY(!label->font().bold());
        QCOMPARE(label->font().pointSize(), 14);
        QCOMPARE(label->Caption(), QStringLiteral("粗体十四"));
        QCOMPARE(label->pos(), QPoint(40, 50));
        QCOMPARE(Main().LabelFrames.Count(), 1);
    }

    // The editor gives the label what the dialog shows: the text typed there as well as the font.
    void editorAppliesTheTextToo() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QFont f = Main().MainFont();
        f.setPointSize(12);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("旧的文本"), f, Qt::black);
        const int oldWidth = label->width();
        // Entering the label makes it the object that Editor1 acts on.
        Enter(label);
        QVERIFY(DriveModal([&] { Main().Editor1->trigger(); },
                           [&](QWidget*) {
                               Dlg().edtCaption->setPlainText(QStringLiteral("新的文本, 更长一些"));
                               QTest::mouseClick(Dlg().chkItalic, Qt::LeftButton);
                               QTest::mouseClick(Dlg().btnOK, Qt::LeftButton);
                           }));
        QCOMPARE(label->Caption(), QStringLiteral("新的文本, 更长一些"));
        QVERIFY(label->font().italic());
        QVERIFY(label->width() > oldWidth); // sized to the new text
        // The label's Snapshot carries the new caption too, not only its visible text.
        QCOMPARE(label->Snapshot().Caption, QStringLiteral("新的文本, 更长一些"));
        QCOMPARE(Main().LabelFrames.Count(), 1);
    }

    // A name typed into the font box is taken only as an installed family, shown as such, and the
    // label gets exactly that family.
    void typedFontNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: refused, the family before stays
        QTest::newRow("other case") << "dejavu serif"
                                    << "DejaVu Serif";
        QTest::newRow("beginning of a name") << "DejaVu Sans M"
                                             << "DejaVu Sans Mono";
        QTest::newRow("part of a name") << "micro hei"
                                        << "WenQuanYi Micro Hei";
        QTest::newRow("no such font") << "NoSuchFontXyz" << QString();
    }

    void typedFontNames() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const QStringList installed = QFontDatabase::families();
        // The slot is skipped, not failed, when any of the four families the rows depend on is
        // missing.
        for (const char* needed : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "WenQuanYi Micro Hei"})
            if (!installed.contains(QString::fromLatin1(needed)))
                QSKIP(
                    qPrintable(QStringLiteral("font %1 is not installed").arg(QString::fromLatin1(needed))));
        LoadBase(Main(), ColourfulPicture(300, 200));
        // Enter in the font box takes the name, then presses the dialog's default button.
        QString before, shown, preview;
        bool closedByEnter = false;
        QVERIFY(DriveModal([&] { Main().Btn_TextClick(); },
                           [&](QWidget*) {
                               TAddTextForm& d = Dlg();
                               // A caption is typed first so that the OK pressed by Enter makes a
                               // label to inspect.
                               Type(QStringLiteral("字体 Font"));
                               before = d.cbxFonts->currentText();
                               QLineEdit* edit = d.cbxFonts->lineEdit();
                               // Selecting all makes the typed name replace the family shown
                               // instead of being added to it.
                               edit->selectAll();
                               QTest::keyClicks(edit, typed);
                               QTest::keyClick(edit, Qt::Key_Return);
                               // One Return both takes the name and presses the default OK button,
                               // so the dialog must already be hidden at this point.
                               closedByEnter = !d.isVisible();
                               shown = d.cbxFonts->currentText();
                               preview = d.lblPreview->font().family();
                           }));
        QVERIFY(closedByEnter);
        // An empty expected value marks a refused name; in that case the family shown before
        // typing must stay.
        if (expected.isEmpty())
            expected = before;
        QVERIFY(installed.contains(expected));
        QCOMPARE(shown, expected);
        QCOMPARE(preview, expected);
        QCOMPARE(Main().LabelFrames.Count(), 1);
        TLabelFrame* label = LastLabel();
        QVERIFY(label);
        QCOMPARE(label->font().family(), expected);
        QCOMPARE(label->Snapshot().FontName, expected);
        // QFontInfo reports the family actually matched, so this fails if the label only names the
        // family but is drawn with another.
        QCOMPARE(QFontInfo(label->font()).family(), expected);
    }

    // A new label starts in the desktop's sans-serif family, which the font box shows, and Chinese
    // text in it is drawn by a font that has the characters.
    void newLabelStartsInTheDesktopSansSerif() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QString shown;
        QVERIFY(AddWithOK(QStringLiteral("墨印 Moyin"), [&] { shown = Dlg().cbxFonts->currentText(); }));
        TLabelFrame* label = LastLabel();
        QVERIFY(label);
        const QString family = label->font().family();
        QCOMPARE(shown, family);
        QVERIFY(QFontDatabase::families().contains(family));
        // Each generic name with its style hint resolves, through QFontInfo, to the desktop's
        // default family of that kind.
        QFont sans(QStringLiteral("sans-serif"));
        sans.setStyleHint(QFont::SansSerif);
        QFont serif(QStringLiteral("serif"));
        serif.setStyleHint(QFont::Serif);
        QCOMPARE(family, QFontInfo(sans).family());
        QVERIFY(family != QFontInfo(serif).family());
        // Every glyph exists: the Chinese ones come from the CJK fallback.
        QTextLayout layout(label->Caption(), label->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                // Glyph index 0 is the font's missing-glyph box, so any 0 means a character was
                // drawn by no font. The failure message names the font that was used.
                QVERIFY2(index != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        }
        // The caption has eight characters counting the space, so at least eight glyphs must have
        // been laid out.
        QVERIFY(glyphs >= 8);
    }

    void sizeOutsideTheTableGoesToTheLastTick() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QFont f = Main().MainFont();
        f.setPointSize(13);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("十三"), f, Qt::black);
        Dlg().PrepareAdd(); // the track stands at 0 before the edit
        Dlg().PrepareEdit(label);
        // 13 pt is not in the table: FontSizeIndex gives 19, past the track maximum of 18. The
        // track is clamped to the last tick, and the preview takes that tick's size, 72 pt.
        QCOMPARE(FontSizeIndex(QStringLiteral("13")), 19);
        QCOMPARE(Dlg().trkPointSize->value(), 18);
        QCOMPARE(Dlg().lblPreview->font().pointSize(), 72);
    }

    // Cancel in add mode makes no label. Cancel in edit mode keeps the label's size, italic state
    // and colour, even after the track and a style box were changed in the dialog.
    void cancelChangesNothing() {
        LoadBase(Main(), ColourfulPicture(300, 200));
        QVERIFY(DriveModal([&] { Main().Btn_TextClick(); },
                           [&](QWidget*) {
                               Type(QStringLiteral("取消的"));
                               QTest::mouseClick(Dlg().btnCancel, Qt::LeftButton);
                           }));
        QCOMPARE(Main().LabelFrames.Count(), 0);

        QFont f = Main().MainFont();
        f.setPointSize(20);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("留下"), f, Qt::darkGreen);
        QVERIFY(DriveModal([&] { Dlg().ShowEditTextForm(label); },
                           [&](QWidget*) {
                               Dlg().trkPointSize->setValue(2);
                               QTest::mouseClick(Dlg().chkItalic, Qt::LeftButton);
                               QTest::mouseClick(Dlg().btnCancel, Qt::LeftButton);
                           }));
        QCOMPARE(label->font().pointSize(), 20);
        QVERIFY(!label->font().italic());
        QCOMPARE(label->FontColor(), QColor(Qt::darkGreen));
    }

    void tickCaptionsAreCentredOnTheirTicks() {
        TAddTextForm& d = Dlg();
        d.PrepareAdd();
        // The canvas is as wide as the track and 40 pixels high, and it is refilled white each
        // round, so only this tick's caption leaves ink.
        QImage canvas(d.trkPointSize->width(), 40, QImage::Format_ARGB32);
        for (int index : {0, 9, 18}) {
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            // The tick point is 5 pixels down, so a caption drawn below it has room to show.
            const QPoint tick(d.trkPointSize->TickX(index), 5);
            d.trkPointSizeDrawTick(p, index, tick);
            p.end();
            // InkBox, called with 160, gives the box of drawn pixels; a null box means the caption
            // drew nothing.
            const QRect ink = InkBox(canvas, 160);
            QVERIFY(!ink.isNull());
            // The caption must be centred within 2 pixels of its tick, which allows for glyph side
            // bearings and rounding.
            QVERIFY2(qAbs(ink.center().x() - tick.x()) <= 2,
                     qPrintable(QStringLiteral("tick %1 at x=%2, caption centred at %3")
                                    .arg(index)
                                    .arg(tick.x())
                                    .arg(ink.center().x())));
            QVERIFY(ink.top() >= tick.y() + 1);
        }
        // Ticks run left to right across the track.
        QVERIFY(d.trkPointSize->TickX(0) < d.trkPointSize->TickX(9));
        QVERIFY(d.trkPointSize->TickX(9) < d.trkPointSize->TickX(18));
    }
};

// The moc file is included after this because the Q_OBJECT class is declared in this .cpp file.
MOYIN_APP_TEST_MAIN(TextDialogTest)
#include "tst_app_textdialog.moc"

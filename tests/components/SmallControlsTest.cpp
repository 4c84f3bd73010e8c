// The labelled edit with its inner button, the icon label and the link label, as real widgets.
#include "components/SmallControls.h"
#include "components/Icons.h"
#include "components/Seams.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moyin;

// Registering the three enums lets them be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(moyin::TLabelPosition)
Q_DECLARE_METATYPE(moyin::TlmLinkType)
Q_DECLARE_METATYPE(moyin::TTextLayout)

namespace {

// A solid-colour pixmap serves as a recognisable picture: a pixel of that colour in a grab can
// only come from it.
QPixmap Filled(int w, int h, const QColor& color) {
    QPixmap pm(w, h);
    pm.fill(color);
    return pm;
}

// Records what the link label would open, instead of starting a browser.
struct ShellRecorder {
    // The opener is installed on construction and cleared in the destructor, so a link click
    // during a test is only recorded, and the seam is empty again when the test returns.
    ShellRecorder() {
        SetShellOpener([this](const TShellRequest& r) {
            requests.append(r);
            return true;
        });
    }
    ~ShellRecorder() { SetShellOpener({}); }
    QList<TShellRequest> requests;
};

} // namespace

// Slots are grouped by widget: colour conversion, the labelled edit with its right button, the
// icon label and the link label. Many slots show the form and wait for it to be exposed or active,
// because visibility, focus and grabbed pixels depend on a shown window.
class SmallControlsTest : public QObject {
    Q_OBJECT
private slots:
    void colorFromBGR_data();
    void colorFromBGR();

    void editDefaults();
    void framePaintsBorderColour();
    void labelPlacement_data();
    void labelPlacement();
    void leftLabelFollowsResizeAndMove();
    void labelFollowsItsOwnSize();
    void labelFollowsEdit();
    void rightButtonGeometry();
    void longTextNeverUnderButton();
    void hiddenButtonFreesMargin();
    void rightButtonPressFocusesEditAndFires();
    void otherMouseButtonsFireNothing();
    void disabledEditDisablesButton();
    void buttonStylesDrawGlyphs();
    void customGlyphOnlyWithCustomStyle();
    void autoSelectOnKeyboardEntry();
    void readOnlyIgnoresCutAndPaste();

    void iconLabelDrawsPictureBeforeText();
    void iconLabelLayout_data();
    void iconLabelLayout();
    void iconLabelClear();

    void linkDefaults();
    void linkEnterAndLeave();
    void linkValidation_data();
    void linkValidation();
    void linkTypeChangeEmptiesUnfitLink();
    void linkClickOpens_data();
    void linkClickOpens();
    void linkFontSizeAboveZero();
};

// Values are in BGR order, with red in the lowest byte. For example, 16744448 is 0xFF8000, so red
// is 0x00, green 0x80 and blue 0xFF, which gives "#0080ff".
void SmallControlsTest::colorFromBGR_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("link font") << 16744448u << "#0080ff";
    QTest::newRow("link enter") << 7605236u << "#f40b74";
    QTest::newRow("border") << 13553358u << "#cecece";
    QTest::newRow("about link") << 16749092u << "#2492ff";
    QTest::newRow("about link enter") << 9181951u << "#ff1a8c";
}

void SmallControlsTest::colorFromBGR() {
    QFETCH(uint, value);
    QFETCH(QString, hex);
    QCOMPARE(ColorFromBGR(value).name(), hex);
    // Converting back must give the same integer, so the two conversions are inverses on these
    // values.
    QCOMPARE(ColorToBGR(ColorFromBGR(value)), value);
}

// A fresh edit is 121 wide, with a light grey border and an 18-high label on the left, 3 pixels
// away. The label's parent is the form, not the edit, which is why later tests check that it
// follows the edit's geometry, visibility and parent.
void SmallControlsTest::editDefaults() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    QCOMPARE(edit->width(), 121);
    QCOMPARE(edit->BorderColor(), QColor(0xCE, 0xCE, 0xCE));
    QCOMPARE(edit->LabelPosition(), lpLeft);
    QCOMPARE(edit->LabelSpacing(), 3);
    QCOMPARE(edit->EditLabel()->height(), 18);
    QCOMPARE(edit->EditLabel()->parentWidget(), &form);
    QCOMPARE(edit->About(), QString("关于."));
    // The caption starts as the component's name and follows it until set otherwise.
    edit->setObjectName("Edit_Image");
    QCOMPARE(edit->EditLabel()->Caption(), QString("Edit_Image"));
    edit->EditLabel()->SetCaption("文件: ");
    edit->setObjectName("Renamed");
    QCOMPARE(edit->EditLabel()->Caption(), QString("文件: "));
    QCOMPARE(edit->RightButton()->Style(), bsDefault);
    QVERIFY(edit->RightButton()->Visible());
    QVERIFY(edit->RightButton()->Enabled());
}

// Grabbing paints the widget even though it is not shown. The outer pixel ring, including (0,0)
// and bottom row 20, has the border colour, while (1,1) has the palette's Base colour, so the
// frame is one pixel thick.
void SmallControlsTest::framePaintsBorderColour() {
    TlmCustomEdit edit;
    edit.resize(60, 21);
    QImage image = edit.grab().toImage();
    QCOMPARE(image.pixelColor(0, 0), QColor(0xCE, 0xCE, 0xCE));
    QCOMPARE(image.pixelColor(30, 20), QColor(0xCE, 0xCE, 0xCE));
    QCOMPARE(image.pixelColor(1, 1), edit.palette().color(QPalette::Base));
    // A new border colour shows on the next grab at the right edge, column 59 of 60.
    edit.SetBorderColor(QColor(200, 10, 10));
    image = edit.grab().toImage();
    QCOMPARE(image.pixelColor(59, 10), QColor(200, 10, 10));
}

// Each side is tested at the default spacing, plus a wider and a zero spacing, to show the gap
// between label and edit is exactly the spacing value.
void SmallControlsTest::labelPlacement_data() {
    QTest::addColumn<TLabelPosition>("position");
    QTest::addColumn<int>("spacing");
    QTest::newRow("above") << lpAbove << 3;
    QTest::newRow("below") << lpBelow << 3;
    QTest::newRow("left") << lpLeft << 3;
    QTest::newRow("right") << lpRight << 3;
    QTest::newRow("left, spacing 10") << lpLeft << 10;
    QTest::newRow("above, spacing 0") << lpAbove << 0;
}

void SmallControlsTest::labelPlacement() {
    QFETCH(TLabelPosition, position);
    QFETCH(int, spacing);
    QWidget form;
    form.resize(400, 300);
    auto* edit = new TlmLabBtnEdit(&form);
    edit->EditLabel()->SetCaption("图像文件夹: ");
    edit->setGeometry(150, 100, 121, 23);
    edit->SetLabelSpacing(spacing);
    edit->SetLabelPosition(position);
    const QRect e = edit->geometry();
    const QRect l = edit->EditLabel()->geometry();
    const int w = l.width(), h = l.height(), s = spacing;
    QVERIFY(w > 20); // sized to its caption
    QPoint expected;
    // The expected corner comes from the edit's geometry: above and below leave s pixels between
    // label and edit, and left and right also centre the label vertically, with integer halving.
    // For the edit at y 100, height 23, an 18-high label on the left gets y = 100 + (23 - 18) / 2
    // = 102.
    switch (position) {
    case lpAbove:
        expected = {e.x(), e.y() - h - s};
        break;
    case lpBelow:
        expected = {e.x(), e.y() + e.height() + s};
        break;
    case lpLeft:
        expected = {e.x() - w - s, e.y() + (e.height() - h) / 2};
        break;
    case lpRight:
        expected = {e.x() + e.width() + s, e.y() + (e.height() - h) / 2};
        break;
    }
    QCOMPARE(l.topLeft(), expected);
}

// The doubled-coordinate check compares the middles of label and edit without division and allows
// one pixel of difference, which is what integer halving leaves when the two heights differ by an
// odd number.
void SmallControlsTest::leftLabelFollowsResizeAndMove() {
    QWidget form;
    form.resize(500, 300);
    auto* edit = new TlmLabBtnEdit(&form);
    edit->EditLabel()->SetCaption("输出路径: ");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<QRect> geometries = {
        {120, 40, 121, 21}, {120, 40, 300, 21}, {90, 70, 200, 40}, {200, 10, 80, 17}, {150, 150, 150, 64}};
    for (const QRect& g : geometries) {
        edit->setGeometry(g);
        const QRect l = edit->EditLabel()->geometry();
        // Right edge 3 pixels left of the edit; middle level with the edit's middle.
        QCOMPARE(l.x() + l.width() + 3, g.x());
        QCOMPARE(l.y(), g.y() + (g.height() - l.height()) / 2);
        QVERIFY(qAbs((l.y() * 2 + l.height()) - (g.y() * 2 + g.height())) <= 1);
    }
}

// A longer caption widens the label, and the label moves left so its right edge stays 3 pixels
// before the edit's x of 200; geometry().right() is x + width - 1, hence the + 1.
void SmallControlsTest::labelFollowsItsOwnSize() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    edit->setGeometry(200, 50, 121, 21);
    edit->EditLabel()->SetCaption("短");
    const int shortWidth = edit->EditLabel()->width();
    edit->EditLabel()->SetCaption("一个长得多的标签文字: ");
    QVERIFY(edit->EditLabel()->width() > shortWidth);
    QCOMPARE(edit->EditLabel()->geometry().right() + 1 + 3, 200);
}

// The label copies the edit's visibility, enabled state and layout direction, and moves with the
// edit to a new parent.
void SmallControlsTest::labelFollowsEdit() {
    QWidget form, other;
    auto* edit = new TlmLabBtnEdit(&form);
    edit->EditLabel()->SetCaption("文件: ");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(edit->EditLabel()->isVisible());

    edit->hide();
    QVERIFY(!edit->EditLabel()->isVisible());
    edit->show();
    QVERIFY(edit->EditLabel()->isVisible());

    edit->setEnabled(false);
    QVERIFY(!edit->EditLabel()->isEnabled());
    edit->setEnabled(true);
    QVERIFY(edit->EditLabel()->isEnabled());

    edit->setLayoutDirection(Qt::RightToLeft);
    QCOMPARE(edit->EditLabel()->layoutDirection(), Qt::RightToLeft);

    // Qt hides a widget when it changes parent, so the edit is shown again; the label must become
    // visible with it and keep its 3-pixel gap inside the new parent.
    edit->setParent(&other);
    QCOMPARE(edit->EditLabel()->parentWidget(), &other);
    other.show();
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(edit->EditLabel()->isVisible());
    edit->move(150, 30);
    QCOMPARE(edit->EditLabel()->geometry().right() + 1 + 3, 150);

    // The label goes with its edit.
    QPointer<TlmBoundLabel> label = edit->EditLabel();
    // A QPointer becomes null when its object is destroyed, so deleting the edit must also delete
    // the label, even though the label's parent is the form.
    delete edit;
    QVERIFY(label.isNull());
}

void SmallControlsTest::rightButtonGeometry() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // At 121 by 21 the formula gives a button at (102, 2), 17 wide and 18 high.
    for (const QSize& size : {QSize(121, 21), QSize(260, 21), QSize(90, 30)}) {
        edit->resize(size);
        const int W = size.width(), H = size.height();
        // x = W - 17 - 4, y = 0 inside the two-pixel frame; height H - 3.
        QCOMPARE(edit->Button()->geometry(), QRect(W - 17 - 4 + 2, 2, 17, H - 3));
        // The right text margin holds the button plus 2 pixels on each side, 21 in all, so text
        // stops before the button.
        QCOMPARE(edit->textMargins().right(), 2 + 17 + 2);
    }
    // In right-to-left layout the button moves to x 2 at the left edge, the wide margin moves to
    // the left, and 2 pixels remain on the right.
    edit->setLayoutDirection(Qt::RightToLeft);
    QCOMPARE(edit->Button()->geometry().x(), 2);
    QCOMPARE(edit->textMargins().left(), 2 + 17 + 2);
    QCOMPARE(edit->textMargins().right(), 2);
}

// An empty edit is grabbed first. With long text scrolled to each end, every column from one pixel
// left of the button to its right edge must match the empty grab pixel for pixel, so no text is
// drawn under or against the button.
void SmallControlsTest::longTextNeverUnderButton() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    edit->setGeometry(80, 20, 121, 21);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect button = edit->Button()->geometry();
    const QImage empty = edit->grab().toImage();
    edit->setText(QString("/home/user/pictures/a very long folder name/").repeated(4));
    for (bool atEnd : {true, false}) {
        if (atEnd)
            edit->end(false);
        else
            edit->home(false);
        // The paint scrolls the text; the cursor and every text pixel stay left of the button.
        const QImage filled = edit->grab().toImage();
        QVERIFY(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().right() < button.x());
        // A changed picture shows text was actually painted, so unchanged button columns are not
        // explained by an empty paint.
        QVERIFY(filled != empty);
        for (int y = 0; y < filled.height(); ++y)
            for (int x = button.x() - 1; x <= button.right(); ++x)
                QCOMPARE(filled.pixel(x, y), empty.pixel(x, y));
    }
}

// Hiding the button shrinks the right margin to the bare 2 pixels; showing it again restores 21.
void SmallControlsTest::hiddenButtonFreesMargin() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    edit->RightButton()->SetVisible(false);
    QVERIFY(!edit->RightButton()->Visible());
    QCOMPARE(edit->textMargins().right(), 2);
    QCOMPARE(edit->Button()->width(), 17); // kept for when it is shown again
    edit->RightButton()->SetVisible(true);
    QVERIFY(edit->RightButton()->Visible());
    QCOMPARE(edit->textMargins().right(), 2 + 17 + 2);
}

// Another edit holds focus first, so the press must move focus into the edit itself and never onto
// the button.
void SmallControlsTest::rightButtonPressFocusesEditAndFires() {
    QWidget form;
    auto* other = new QLineEdit(&form);
    other->setGeometry(10, 10, 80, 21);
    auto* edit = new TlmLabBtnEdit(&form);
    edit->setGeometry(100, 10, 121, 21);
    edit->setText("abc");
    QSignalSpy clicks(edit, &TlmLabBtnEdit::RightButtonClick);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QTest::mousePress(edit->Button(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1); // on the press itself
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!edit->Button()->hasFocus());
    QTest::mouseRelease(edit->Button(), Qt::LeftButton);
    // The release fires no second signal, and the button is no longer drawn pressed.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!edit->Button()->isDown());
}

// Right and middle clicks reach the button but fire nothing; only the left button counts.
void SmallControlsTest::otherMouseButtonsFireNothing() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    QSignalSpy clicks(edit, &TlmLabBtnEdit::RightButtonClick);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(edit->Button(), Qt::RightButton);
    QTest::mouseClick(edit->Button(), Qt::MiddleButton);
    QCOMPARE(clicks.count(), 0);
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

// Both ways of disabling reach the inner button: disabling the whole edit, and disabling only the
// right button while the edit stays enabled. Neither click is counted.
void SmallControlsTest::disabledEditDisablesButton() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    QSignalSpy clicks(edit, &TlmLabBtnEdit::RightButtonClick);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    edit->setEnabled(false);
    QVERIFY(!edit->Button()->isEnabled());
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    edit->setEnabled(true);
    edit->RightButton()->SetEnabled(false);
    QVERIFY(!edit->Button()->isEnabled());
    QVERIFY(!edit->RightButton()->Enabled());
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 0);
}

// The blank reference is the custom style with no glyph. Each of the eight built-in styles must
// differ from it, and putting the raw image bytes into a set shows the eight pictures are all
// different.
void SmallControlsTest::buttonStylesDrawGlyphs() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    const QImage blank = [&] {
        edit->RightButton()->SetStyle(bsCustom); // no glyph given: nothing drawn
        return edit->Button()->grab().toImage();
    }();
    QSet<QByteArray> looks;
    for (TlmButtonStyle style :
         {bsDefault, bsRemove, bsDropDown, bsAccept, bsOpen, bsSave, bsFolder, bsSearch}) {
        edit->RightButton()->SetStyle(style);
        const QImage image = edit->Button()->grab().toImage();
        QVERIFY2(image != blank, qPrintable(QString("style %1 draws nothing").arg(int(style))));
        looks.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(looks.size(), 8); // each style its own picture
}

// A glyph set while a built-in style is active is dropped, so Glyph() stays null. Under bsCustom
// it is kept and drawn, as the red pixel at the button's centre shows.
void SmallControlsTest::customGlyphOnlyWithCustomStyle() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    edit->RightButton()->SetStyle(bsOpen);
    edit->RightButton()->SetGlyph(Filled(9, 9, Qt::red));
    QVERIFY(edit->RightButton()->Glyph().isNull());
    edit->RightButton()->SetStyle(bsCustom);
    edit->RightButton()->SetGlyph(Filled(9, 9, Qt::red));
    QVERIFY(!edit->RightButton()->Glyph().isNull());
    const QImage image = edit->Button()->grab().toImage();
    const QRect b = edit->Button()->rect();
    QCOMPARE(image.pixelColor(b.center()), QColor(Qt::red));
    // The hint becomes the button's tooltip.
    edit->RightButton()->SetHint("浏览");
    QCOMPARE(edit->Button()->toolTip(), QString("浏览"));
}

// Auto-select applies to keyboard entry: tab focus selects all the text, mouse focus selects
// nothing, and with auto-select off tab focus selects nothing. Focus goes back to the other edit
// between steps, so each setFocus is a real focus change carrying its reason.
void SmallControlsTest::autoSelectOnKeyboardEntry() {
    QWidget form;
    auto* first = new QLineEdit(&form);
    auto* edit = new TlmLabBtnEdit(&form);
    edit->move(100, 0);
    edit->setText("selected");
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QString("selected"));

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Clearing the earlier selection ensures an empty result comes from the mouse reason, not from
    // what was left over.
    edit->deselect();
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(edit->selectedText().isEmpty());

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    edit->SetAutoSelect(false);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(edit->selectedText().isEmpty());
}

// With all text selected, cut and paste on a read-only edit must leave "keep" unchanged; the
// clipboard already holds "pasted", so a paste that went through would be visible.
void SmallControlsTest::readOnlyIgnoresCutAndPaste() {
    QWidget form;
    auto* edit = new TlmLabBtnEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QApplication::clipboard()->setText("pasted");
    edit->setText("keep");
    edit->setReadOnly(true);
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Cut);
    QCOMPARE(edit->text(), QString("keep"));
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), QString("keep"));
    // The same keys work when the edit is writable, so the checks above are meaningful.
    edit->setReadOnly(false);
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), QString("pasted"));
}

// ---- icon label ----

void SmallControlsTest::iconLabelDrawsPictureBeforeText() {
    // A fresh label is 20 high with centred layout.
    TlmLabel label;
    QCOMPARE(label.height(), 20);
    QCOMPARE(label.Layout(), tlCenter);
    label.resize(200, 30);
    label.SetImages({Filled(16, 16, Qt::green), Filled(16, 16, Qt::blue)});
    label.SetImageIndex(1);
    label.SetCaption("长: 600 宽: 800");
    const QImage image = label.grab().toImage();
    // Picture at the left edge, centred vertically: rows 7..22 of 30.
    QCOMPARE(image.pixelColor(0, 7), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(15, 22), QColor(Qt::blue));
    QVERIFY(image.pixelColor(0, 6) != QColor(Qt::blue));
    QVERIFY(image.pixelColor(0, 23) != QColor(Qt::blue));
    // The text starts after the picture plus a 2-pixel gap, at x 18.
    QCOMPARE(label.TextRect().left(), 16 + 2);

    // Index -1 means no picture, and the text moves back to x 0; the grab runs a paint before
    // TextRect is read.
    label.SetImageIndex(-1);
    label.grab();
    QCOMPARE(label.TextRect().left(), 0);
}

void SmallControlsTest::iconLabelLayout_data() {
    QTest::addColumn<TTextLayout>("layout");
    QTest::newRow("top") << tlTop;
    QTest::newRow("center") << tlCenter;
    QTest::newRow("bottom") << tlBottom;
}

// For a label 60 high, top starts the text rect at row 0 and bottom ends it at row 59. Centre
// keeps top + bottom within one of 59, which allows for an odd remainder after halving.
void SmallControlsTest::iconLabelLayout() {
    QFETCH(TTextLayout, layout);
    TlmLabel label;
    label.resize(150, 60);
    label.SetCaption("原 = 宽: 800长: 600");
    label.SetLayout(layout);
    label.grab();
    const QRect r = label.TextRect();
    QVERIFY(r.height() > 0);
    if (layout == tlTop)
        QCOMPARE(r.top(), 0);
    else if (layout == tlBottom)
        QCOMPARE(r.bottom(), 59);
    else
        QVERIFY(qAbs((r.top() + r.bottom()) - 59) <= 1);
}

// Clear(false) empties the caption but keeps the image index. Clear(true) also resets the index to
// -1, which leaves no current picture.
void SmallControlsTest::iconLabelClear() {
    TlmLabel label;
    label.SetImages({Filled(16, 16, Qt::green)});
    label.SetImageIndex(0);
    label.SetCaption("text");
    label.Clear(false);
    QVERIFY(label.Caption().isEmpty());
    QCOMPARE(label.ImageIndex(), 0);
    label.SetCaption("text");
    label.Clear(true);
    QVERIFY(label.Caption().isEmpty());
    QCOMPARE(label.ImageIndex(), -1);
    QVERIFY(label.CurrentPicture().isNull());
}

// ---- link label ----

void SmallControlsTest::linkDefaults() {
    // The default font colour is also the palette's WindowText colour, and the font starts
    // underlined.
    TlmLabelLink link;
    QCOMPARE(link.FontColor(), QColor("#0080FF"));
    QCOMPARE(link.EnterFontColor(), QColor("#F40B74"));
    QCOMPARE(link.LinkType(), TyURL);
    QVERIFY(link.font().underline());
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor("#0080FF"));
}

// Synthetic enter and leave events are sent, so the result does not depend on where the real
// pointer is. Entering switches to the enter colour, removes the underline and shows a pointing
// hand; leaving restores all three. The point size of 8 survives the font change on entering.
void SmallControlsTest::linkEnterAndLeave() {
    QWidget form;
    auto* link = new TlmLabelLink(&form);
    link->SetCaption("Moyin");
    link->SetFontSize(8);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    QVERIFY(link->PointerInside());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor("#F40B74"));
    QVERIFY(!link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->font().pointSize(), 8);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QVERIFY(!link->PointerInside());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor("#0080FF"));
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
}

// A URL without a scheme is rejected, while upper-case HTTPS is kept. A mail link needs an @. An
// exe link must name an existing file, not a folder, and a folder link an existing directory, not
// a file.
void SmallControlsTest::linkValidation_data() {
    QTest::addColumn<TlmLinkType>("type");
    QTest::addColumn<QString>("link"); // "$FILE" and "$DIR" stand for real paths made by the test
    QTest::addColumn<bool>("kept");
    QTest::newRow("url http") << TyURL << "http://example.org" << true;
    QTest::newRow("url HTTPS upper") << TyURL << "HTTPS://EXAMPLE.ORG" << true;
    QTest::newRow("url without http") << TyURL << "www.example.org" << false;
    QTest::newRow("mail") << TyMail << "someone@example.org" << true;
    QTest::newRow("mail without @") << TyMail << "someone.example.org" << false;
    QTest::newRow("exe existing file") << TyExe << "$FILE" << true;
    QTest::newRow("exe missing file") << TyExe << "$DIR/missing" << false;
    QTest::newRow("exe is a folder") << TyExe << "$DIR" << false;
    QTest::newRow("folder existing") << TyFolder << "$DIR" << true;
    QTest::newRow("folder is a file") << TyFolder << "$FILE" << false;
}

// The temporary folder holds a real empty file, so $FILE and $DIR name paths that exist, while
// $DIR/missing does not.
void SmallControlsTest::linkValidation() {
    QFETCH(TlmLinkType, type);
    QFETCH(QString, link);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("tool.sh"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    link.replace("$FILE", file.fileName()).replace("$DIR", dir.path());

    TlmLabelLink label;
    label.SetLinkType(type);
    QVERIFY(label.Link().isEmpty());
    label.SetLink(link);
    // A fresh label's link is empty, so a rejected first value leaves it empty.
    QCOMPARE(label.Link(), kept ? link : QString());
    // A link that does not fit leaves the old one in place.
    const QString good = type == TyURL    ? "http://a.example"
                         : type == TyMail ? "a@b"
                         : type == TyExe  ? file.fileName()
                                          : dir.path();
    // The good value fits the row's type, so the second SetLink starts from a non-empty link that
    // it either replaces or leaves in place.
    label.SetLink(good);
    label.SetLink(link);
    QCOMPARE(label.Link(), kept ? link : good);
}

void SmallControlsTest::linkTypeChangeEmptiesUnfitLink() {
    TlmLabelLink label;
    label.SetLink("http://someone@example.org");
    label.SetLinkType(TyMail); // still fits: has an @
    QCOMPARE(label.Link(), QString("http://someone@example.org"));
    label.SetLinkType(TyFolder);
    QVERIFY(label.Link().isEmpty());
}

// kind is stored as an int, so TShellRequest's enum needs no metatype. Program rows give the
// program followed by its arguments, joined by spaces.
void SmallControlsTest::linkClickOpens_data() {
    QTest::addColumn<TlmLinkType>("type");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what"); // url, or program followed by its arguments
    QTest::newRow("url") << TyURL << "" << int(TShellRequest::Url) << "http://example.org";
    QTest::newRow("url with browser") << TyURL << "/usr/bin/firefox" << int(TShellRequest::Program)
                                      << "/usr/bin/firefox http://example.org";
    QTest::newRow("mail") << TyMail << "" << int(TShellRequest::Url) << "mailto:someone@example.org";
    QTest::newRow("folder") << TyFolder << "" << int(TShellRequest::Url) << "$DIR";
    QTest::newRow("program") << TyExe << "" << int(TShellRequest::Program) << "$FILE";
}

// ShellRecorder captures the request a click would send. Each row builds a link that fits its type
// from the same temporary file and folder.
void SmallControlsTest::linkClickOpens() {
    QFETCH(TlmLinkType, type);
    QFETCH(QString, browser);
    QFETCH(int, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QFile file(dir.filePath("tool.sh"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ShellRecorder shell;
    QWidget form;
    auto* label = new TlmLabelLink(&form);
    label->SetCaption("link");
    label->SetLinkType(type);
    label->SetBrowser(browser);
    const QString link = type == TyURL    ? "http://example.org"
                         : type == TyMail ? "someone@example.org"
                         : type == TyExe  ? file.fileName()
                                          : dir.path();
    label->SetLink(link);
    QCOMPARE(label->Link(), link);
    QSignalSpy clicked(label, &TlmLabelLink::Clicked);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The click lands at (3, 3), inside the caption. It must emit Clicked once and record exactly
    // one request.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(shell.requests.size(), 1);
    const TShellRequest& r = shell.requests[0];
    QCOMPARE(int(r.kind), kind);
    what.replace("$DIR", dir.path()).replace("$FILE", file.fileName());
    // A folder link goes out as a local-file URL and is compared as a QUrl. URL and mail links are
    // compared as strings, with mailto: added in front of the mail address.
    if (r.kind == TShellRequest::Url) {
        if (type == TyFolder)
            QCOMPARE(r.url, QUrl::fromLocalFile(what));
        else
            QCOMPARE(r.url.toString(), what);
    } else {
        // When a browser is set, the URL is passed as the browser's argument; an exe link runs
        // with its own folder as the working directory.
        QCOMPARE((QStringList{r.program} + r.arguments).join(' '), what);
        if (type == TyExe)
            QCOMPARE(r.workingDir, dir.path());
    }

    // A right click opens nothing, so the count stays at 1.
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(shell.requests.size(), 1);
}

// Zero and negative sizes are ignored, so the last valid size, 12, stays in both the property and
// the font's point size.
void SmallControlsTest::linkFontSizeAboveZero() {
    TlmLabelLink link;
    link.SetFontSize(12);
    link.SetFontSize(0);
    link.SetFontSize(-3);
    QCOMPARE(link.FontSize(), 12);
    QCOMPARE(link.font().pointSize(), 12);
}

QTEST_MAIN(SmallControlsTest)
#include "SmallControlsTest.moc"

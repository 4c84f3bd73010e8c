/*
 * Implements the small controls declared in SmallControls.h, plus a row-fitting helper and
 * conversion between colours and 0x00BBGGRR integers. TlmCustomLabel paints an optional picture
 * and then its text, and can resize its own width to fit them. TlmLabeledEdit is a frameless line
 * edit that draws its own border and keeps a TlmBoundLabel in its parent placed beside it, moving,
 * showing and enabling it along with the edit. TlmLabBtnEdit adds a TlmEditButton inside the frame
 * and reserves a text margin for it. TlmLabelLink hands its link to ShellOpen, so an installed
 * opener sees the request instead of the desktop.
 */
#include "components/SmallControls.h"

#include "components/Icons.h"
#include "components/Seams.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <numeric>

namespace moyin {

// Example: a check box at x 10, width 50, hint 80, then a field at x 70, width 100, right 195.
// Need is [80,100] and the gap is 10. 10+180+10 exceeds 195, so widths fall back to need, room is
// 5, and the gap shrinks to 5. The box is set 80 wide and the field moves to x 95.
void FitCaptionRow(const QList<QWidget*>& row, int right) {
    if (row.isEmpty())
        return;
    // What each box needs: a caption its size hint, a field the width it has.
    QList<int> need, width;
    bool fits = true;
    for (QWidget* w : row) {
        // Only buttons and labels carry captions that may outgrow their box; any other widget
        // needs just its present width.
        const bool captioned = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w);
        const int n = captioned ? w->sizeHint().width() : w->width();
        need << n;
        width << w->width();
        fits = fits && n <= w->width();
    }
    if (fits)
        return;
    const int left = row.front()->x();
    QList<int> gaps;
    for (int i = 1; i < row.size(); ++i)
        gaps << qMax(0, row[i]->x() - (row[i - 1]->x() + row[i - 1]->width()));
    const auto sum = [](const QList<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };
    // First keep every box at least as wide as it was; then let boxes with slack give it up; then
    // narrow the gaps.
    QList<int> widths;
    for (int i = 0; i < row.size(); ++i)
        widths << qMax(need[i], width[i]);
    if (left + sum(widths) + sum(gaps) > right)
        widths = need;
    const int room = right - left - sum(widths);
    if (room < 0)
        return;
    if (const int total = sum(gaps); total > room)
        for (int& g : gaps)
            g = g * room / total;
    int x = left;
    for (int i = 0; i < row.size(); ++i) {
        row[i]->setGeometry(x, row[i]->y(), widths[i], row[i]->height());
        x += widths[i] + (i < gaps.size() ? gaps[i] : 0);
    }
}

// The low byte is red, so 0x0000FF gives pure red; ColorToBGR packs the same layout back.
QColor ColorFromBGR(std::uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::uint32_t ColorToBGR(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16;
}

// ---- icon label ----

TlmCustomLabel::TlmCustomLabel(QWidget* parent) : QWidget(parent), FAbout(QStringLiteral("关于.")) {
    resize(65, 20);
}

void TlmCustomLabel::SetCaption(const QString& value) {
    // An unchanged caption returns early, which skips the resize and repaint.
    if (FCaption == value)
        return;
    FCaption = value;
    AdjustBounds();
    // The size hint depends on the caption, so layouts must be told.
    updateGeometry();
    update();
}

void TlmCustomLabel::SetImages(const QList<QPixmap>& images) {
    FImages = images;
    AdjustBounds();
    update();
}

void TlmCustomLabel::SetImageIndex(int value) {
    // Any negative index becomes -1, but an index past the list is kept as it is; CurrentPicture
    // then returns a null pixmap until enough images arrive.
    FImageIndex = value < 0 ? -1 : value;
    AdjustBounds();
    update();
}

void TlmCustomLabel::SetAlignment(Qt::Alignment value) {
    // Vertical alignment is dropped here because FLayout places the text block vertically.
    FAlignment = value & Qt::AlignHorizontal_Mask;
    update();
}

void TlmCustomLabel::SetLayout(TTextLayout value) {
    FLayout = value;
    update();
}

void TlmCustomLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    AdjustBounds();
    update();
}

void TlmCustomLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TlmCustomLabel::SetTransparent(bool value) {
    FTransparent = value;
    update();
}

void TlmCustomLabel::SetColor(const QColor& value) {
    FColor = value;
    update();
}

QPixmap TlmCustomLabel::CurrentPicture() const {
    if (FImageIndex < 0 || FImageIndex >= FImages.size())
        return QPixmap();
    return FImages.at(FImageIndex);
}

void TlmCustomLabel::Clear(bool bValue) {
    SetCaption(QString());
    if (bValue)
        SetImageIndex(-1);
}

int TlmCustomLabel::TextFlags() const {
    // Always top-aligned: paintEvent has already moved the block to its vertical place.
    return static_cast<int>(FAlignment) | Qt::AlignTop | (FWordWrap ? Qt::TextWordWrap : 0);
}

QSize TlmCustomLabel::TextSize(int width) const {
    const QFontMetrics fm = fontMetrics();
    // An empty caption still measures one line high, so an empty label keeps its height.
    if (FCaption.isEmpty())
        return QSize(0, fm.height());
    const int flags = FWordWrap ? TextFlags() : (TextFlags() & ~Qt::TextWordWrap);
    // 100000 serves as an unbounded height, and as an unbounded width when callers pass it.
    return fm.boundingRect(QRect(0, 0, qMax(1, width), 100000), flags, FCaption).size();
}

QSize TlmCustomLabel::sizeHint() const {
    const QPixmap picture = CurrentPicture();
    const QSize pic = picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
    const int picWidth = picture.isNull() ? 0 : pic.width() + 2;
    // With word wrap the text wraps to the present width less the picture, so the hinted height
    // follows the width.
    const QSize text = TextSize(FWordWrap ? qMax(1, width() - picWidth) : 100000);
    // The height is at least 20, whatever the text and picture need.
    return QSize(picWidth + text.width(), std::max({20, text.height(), pic.height()}));
}

void TlmCustomLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    const QPixmap picture = CurrentPicture();
    const int picWidth = picture.isNull() ? 0 : qRound(picture.deviceIndependentSize().width()) + 2;
    // With word wrap the width is left as it is; only unwrapped text sets the width. The +2
    // matches the gap paintEvent leaves after the picture.
    const int textWidth = FWordWrap ? width() - picWidth : TextSize(100000).width();
    resize(qMax(picWidth + textWidth, 1), height());
    // Called even when the width did not change, because a hidden widget gets no resize event
    // until it is shown.
    BoundsAdjusted();
}

void TlmCustomLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
    QWidget::changeEvent(event);
}

void TlmCustomLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FTransparent)
        p.fillRect(rect(), FColor.isValid() ? FColor : palette().color(QPalette::Window));

    QRect area = rect();
    const QPixmap picture = CurrentPicture();
    if (!picture.isNull()) {
        const QSize size = picture.deviceIndependentSize().toSize();
        // The picture sits at the left edge, centred vertically; the text area starts 2 pixels
        // past it.
        p.drawPixmap(QPoint(0, (height() - size.height()) / 2), picture);
        area.setLeft(size.width() + 2);
    }

    const QSize text = TextSize(area.width());
    int top = 0;
    if (FLayout == tlCenter)
        top = (area.height() - text.height()) / 2;
    else if (FLayout == tlBottom)
        top = area.height() - text.height();
    const QRect block(area.left(), area.top() + top, area.width(), text.height());

    // Disabled labels use the palette's disabled text colour.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setFont(font());
    QRect drawn;
    p.drawText(block, TextFlags(), FCaption, &drawn);
    // Kept for TextRect.
    FTextRect = drawn;
}

TlmLabel::TlmLabel(QWidget* parent) : TlmCustomLabel(parent) {
    resize(width(), 20);
}

// ---- bound label ----

TlmBoundLabel::TlmBoundLabel(TlmLabeledEdit* edit) : TlmCustomLabel(nullptr), FEdit(edit) {
    // SetAutoSize comes last and calls BoundsAdjusted. Inside the edit's constructor FLabeled is
    // still null at that point, so PlaceLabel returns at once, and the edit places the label
    // itself afterwards.
    SetTransparent(true);
    resize(width(), 18);
    SetAutoSize(true);
}

void TlmBoundLabel::BoundsAdjusted() {
    if (FEdit)
        FEdit->PlaceLabel();
}

void TlmBoundLabel::resizeEvent(QResizeEvent* event) {
    TlmCustomLabel::resizeEvent(event);
    if (FEdit)
        FEdit->PlaceLabel();
}

// ---- text block ----

TlmLabelText::TlmLabelText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TlmLabelText::SetLines(const QStringList& lines) {
    FLines = lines;
    setText(lines.join(QLatin1Char('\n')));
    // Resizes the block to fit all lines.
    adjustSize();
}

// ---- link label ----

TlmLabelLink::TlmLabelLink(QWidget* parent)
    : TlmCustomLabel(parent), FFontColor(ColorFromBGR(16744448)), FEnterFontColor(ColorFromBGR(7605236)) {
    const int points = font().pointSize();
    // A font sized in pixels reports a negative point size, so the default of 9 stays.
    if (points > 0)
        FFontSize = points;
    SetTransparent(true);
    // Auto-size is on before ApplyLook sets the font, so the FontChange event fits the width to
    // the link font.
    SetAutoSize(true);
    ApplyLook();
}

bool TlmLabelLink::LinkFits(TlmLinkType type, const QString& link) {
    switch (type) {
    case TyURL:
        // Matches "http" anywhere in the text, not just at the start.
        return link.contains(QLatin1String("http"), Qt::CaseInsensitive);
    case TyMail:
        return link.contains(QLatin1Char('@'));
    case TyExe:
        // Program and folder links are checked against the file system when they are set, not when
        // they are opened.
        return !link.isEmpty() && QFileInfo(link).isFile();
    case TyFolder:
        return !link.isEmpty() && QFileInfo(link).isDir();
    }
    return false;
}

void TlmLabelLink::SetLinkType(TlmLinkType value) {
    FLinkType = value;
    if (!LinkFits(FLinkType, FLink))
        FLink.clear();
}

void TlmLabelLink::SetLink(const QString& value) {
    // A value that does not fit is ignored, and the old link stays.
    if (LinkFits(FLinkType, value))
        FLink = value;
}

void TlmLabelLink::SetFontSize(int value) {
    if (value <= 0)
        return;
    FFontSize = value;
    ApplyLook();
}

void TlmLabelLink::SetFontColor(const QColor& value) {
    FFontColor = value;
    ApplyLook();
}

void TlmLabelLink::SetEnterFontColor(const QColor& value) {
    FEnterFontColor = value;
    ApplyLook();
}

void TlmLabelLink::ApplyLook() {
    QFont f = font();
    f.setPointSize(FFontSize);
    // Underlined while the pointer is outside, plain while it hovers.
    f.setUnderline(!FInside);
    setFont(f);
    QPalette pal = palette();
    const QColor color = FInside ? FEnterFontColor : FFontColor;
    pal.setColor(QPalette::Active, QPalette::WindowText, color);
    // Only active and inactive text are coloured; the disabled colour is left to the palette.
    pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(pal);
    if (FInside)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void TlmLabelLink::enterEvent(QEnterEvent* event) {
    FInside = true;
    ApplyLook();
    TlmCustomLabel::enterEvent(event);
}

void TlmLabelLink::leaveEvent(QEvent* event) {
    FInside = false;
    ApplyLook();
    TlmCustomLabel::leaveEvent(event);
}

void TlmLabelLink::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only inside the label, so dragging off cancels. Clicked is emitted even
    // when the link is empty.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
        OpenLink();
    }
    TlmCustomLabel::mouseReleaseEvent(event);
}

bool TlmLabelLink::OpenLink() {
    if (FLink.isEmpty())
        return false;
    TShellRequest request;
    switch (FLinkType) {
    case TyURL:
        // With a browser set, the link is passed as that program's single argument instead of
        // going to the desktop.
        if (FBrowser.isEmpty()) {
            request.url = QUrl::fromUserInput(FLink);
        } else {
            request.kind = TShellRequest::Program;
            request.program = FBrowser;
            request.arguments = {FLink};
        }
        break;
    case TyMail:
        request.url = QUrl(QStringLiteral("mailto:") + FLink);
        break;
    case TyExe:
        request.kind = TShellRequest::Program;
        request.program = FLink;
        // A program starts in its own folder.
        request.workingDir = QFileInfo(FLink).absolutePath();
        break;
    case TyFolder:
        request.url = QUrl::fromLocalFile(FLink);
        break;
    }
    return ShellOpen(request);
}

// ---- edit with its own frame ----

TlmCustomEdit::TlmCustomEdit(QWidget* parent)
    : QLineEdit(parent), FBorderColor(ColorFromBGR(13553358)), FAbout(QStringLiteral("关于.")) {
    // The built-in frame is off; paintEvent draws a two-pixel one and the text margins keep text
    // clear of it.
    setFrame(false);
    resize(121, 21);
    // During this base constructor the virtual call reaches only this class's ExtraTextMargin,
    // which returns 0; TlmLabBtnEdit repeats the call in its own constructor.
    UpdateTextMargins();
}

void TlmCustomEdit::SetBorderColor(const QColor& value) {
    FBorderColor = value;
    update();
}

void TlmCustomEdit::UpdateTextMargins() {
    const int f = FrameWidth;
    const int extra = ExtraTextMargin();
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(f + extra, f, f, f);
    else
        setTextMargins(f, f, f + extra, f);
}

void TlmCustomEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(FBorderColor);
    p.setBrush(Qt::NoBrush);
    // The outer pixel ring takes the border colour and the inner ring the base colour; the -1
    // keeps the one-pixel pen inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Base));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TlmCustomEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        break;
    // Focus from Tab, shortcuts or code (including TlmLabBtnEdit::ButtonPressed) selects all or
    // clears the selection; mouse and window activation keep what QLineEdit did.
    default:
        if (FAutoSelect)
            selectAll();
        else
            deselect();
    }
}

// ---- labelled edit ----

TlmLabeledEdit::TlmLabeledEdit(QWidget* parent) : TlmCustomEdit(parent) {
    // The label is created without a parent; FollowParent moves it into the edit's parent.
    FLabeled = new TlmBoundLabel(this);
    FNameCaption = objectName();
    FLabeled->SetCaption(FNameCaption);
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        // The caption follows the object name only while it still equals the previous name; a
        // caption set by hand is kept.
        if (FLabeled && FLabeled->Caption() == FNameCaption)
            FLabeled->SetCaption(name);
        FNameCaption = name;
    });
    FollowParent();
    PlaceLabel();
}

TlmLabeledEdit::~TlmLabeledEdit() {
    // The label belongs to the edit's parent, not to the edit, so it is deleted here. If the
    // parent deleted it first, the QPointer is null and deleting null does nothing.
    delete FLabeled.data();
}

void TlmLabeledEdit::SetLabelPosition(TLabelPosition value) {
    FLabelPosition = value;
    PlaceLabel();
}

void TlmLabeledEdit::SetLabelSpacing(int value) {
    FLabelSpacing = value;
    PlaceLabel();
}

void TlmLabeledEdit::PlaceLabel() {
    if (!FLabeled)
        return;
    // Edit and label share a parent, so both use the same coordinates.
    const QRect e = geometry();
    const int w = FLabeled->width();
    const int h = FLabeled->height();
    const int s = FLabelSpacing;
    QPoint at;
    switch (FLabelPosition) {
    case lpAbove:
        at = QPoint(e.x(), e.y() - h - s);
        break;
    case lpBelow:
        at = QPoint(e.x(), e.y() + e.height() + s);
        break;
    case lpLeft:
        // Example: an edit at (100,50) sized 121×21, with a label 40×18 and spacing 3, puts the
        // label at (57,51).
        at = QPoint(e.x() - w - s, e.y() + (e.height() - h) / 2);
        break;
    case lpRight:
        at = QPoint(e.x() + e.width() + s, e.y() + (e.height() - h) / 2);
        break;
    }
    FLabeled->move(at);
}

void TlmLabeledEdit::FollowParent() {
    if (!FLabeled)
        return;
    QWidget* parent = parentWidget();
    if (FLabeled->parentWidget() != parent)
        FLabeled->setParent(parent);
    // Without a parent the label would become a window of its own.
    FLabeled->setVisible(parent && isVisibleTo(parent));
    // Mirrors only the edit's own setEnabled(false), not a state inherited from the parent, which
    // the label inherits anyway.
    FLabeled->setEnabled(!testAttribute(Qt::WA_ForceDisabled));
    FLabeled->setLayoutDirection(layoutDirection());
}

void TlmLabeledEdit::setVisible(bool visible) {
    TlmCustomEdit::setVisible(visible);
    // Without a parent the label is left alone, so it never opens as a window of its own.
    if (FLabeled && parentWidget())
        FLabeled->setVisible(visible);
}

void TlmLabeledEdit::moveEvent(QMoveEvent* event) {
    TlmCustomEdit::moveEvent(event);
    PlaceLabel();
}

void TlmLabeledEdit::resizeEvent(QResizeEvent* event) {
    TlmCustomEdit::resizeEvent(event);
    PlaceLabel();
}

void TlmLabeledEdit::changeEvent(QEvent* event) {
    TlmCustomEdit::changeEvent(event);
    if (!FLabeled)
        return;
    if (event->type() == QEvent::EnabledChange)
        FLabeled->setEnabled(!testAttribute(Qt::WA_ForceDisabled));
    else if (event->type() == QEvent::LayoutDirectionChange)
        FLabeled->setLayoutDirection(layoutDirection());
}

bool TlmLabeledEdit::event(QEvent* event) {
    const bool result = TlmCustomEdit::event(event);
    // Handled after the base class so parentWidget() already names the new parent.
    if (event->type() == QEvent::ParentChange) {
        FollowParent();
        PlaceLabel();
    }
    return result;
}

// ---- the button inside the edit ----

namespace {

QString GlyphNameOf(TlmButtonStyle style) {
    switch (style) {
    case bsDefault:
        return QStringLiteral("ellipsis");
    case bsRemove:
        return QStringLiteral("remove");
    case bsDropDown:
        return QStringLiteral("dropdown");
    case bsAccept:
        return QStringLiteral("accept");
    case bsOpen:
        return QStringLiteral("open");
    case bsSave:
        return QStringLiteral("save");
    case bsFolder:
        return QStringLiteral("folder");
    case bsSearch:
        return QStringLiteral("search");
    case bsCustom:
        break;
    }
    // bsCustom has no built-in glyph; paintEvent draws FGlyph instead.
    return QString();
}

} // namespace

TlmEditButton::TlmEditButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Without this the button would show the edit's text cursor.
    setCursor(Qt::ArrowCursor);
    // Hover events make underMouse repaint the highlight.
    setAttribute(Qt::WA_Hover);
}

void TlmEditButton::SetStyle(TlmButtonStyle value) {
    FStyle = value;
    update();
}

void TlmEditButton::SetGlyph(const QPixmap& value) {
    FGlyph = value;
    update();
}

void TlmEditButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half-pixel insets keep the antialiased one-pixel outline sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled() && (isDown() || underMouse())) {
        p.setPen(QColor(0xA9, 0xC3, 0xDD));
        p.setBrush(isDown() ? QColor(0xC9, 0xDC, 0xEF) : QColor(0xE5, 0xEF, 0xF8));
        p.drawRoundedRect(frame, 2, 2);
    }
    // Example: a 17×18 button gives a 13-pixel square at (2, 2.5).
    const int side = qMax(1, qMin(width(), height()) - 4);
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (FStyle != bsCustom) {
        PaintMoyinGlyph(p, GlyphNameOf(FStyle), box, isEnabled());
        return;
    }
    if (FGlyph.isNull())
        return;
    QPixmap glyph = FGlyph;
    if (!isEnabled()) {
        QStyleOption option;
        option.initFrom(this);
        // A disabled custom glyph is greyed by the style.
        glyph = style()->generatedIconPixmap(QIcon::Disabled, FGlyph, &option);
    }
    const QSizeF size = glyph.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), glyph);
}

void TlmEditButton::mousePressEvent(QMouseEvent* event) {
    // The press itself is the click; the usual press-and-release handling is skipped so the
    // button never holds the mouse or the focus.
    event->accept();
    // Other buttons are accepted but ignored, so the press does not reach the edit.
    if (event->button() != Qt::LeftButton)
        return;
    setDown(true);
    emit LeftPressed();
}

void TlmEditButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Clears the pressed look whichever button was released.
    setDown(false);
}

void TlmRightButton::SetGlyph(const QPixmap& value) {
    // Ignored for built-in styles, which draw their own glyph.
    if (FButton->Style() == bsCustom)
        FButton->SetGlyph(value);
}

void TlmRightButton::SetVisible(bool value) {
    FButton->setVisible(value);
    // The edit's text margin depends on whether the button is visible.
    FEdit->UpdateTextMargins();
}

// ---- labelled edit with a button ----

TlmLabBtnEdit::TlmLabBtnEdit(QWidget* parent)
    : TlmLabeledEdit(parent), FRButton(new TlmEditButton(this)), FRightButton(this, FRButton) {
    connect(FRButton, &TlmEditButton::LeftPressed, this, &TlmLabBtnEdit::ButtonPressed);
    PlaceButton();
    // Needed again because the base constructor computed margins before this override applied.
    UpdateTextMargins();
}

int TlmLabBtnEdit::ExtraTextMargin() const {
    // isVisibleTo still works before the edit is shown; the button's width plus 2 pixels is kept
    // free of text.
    return FRButton && FRButton->isVisibleTo(this) ? ButtonWidth + 2 : 0;
}

void TlmLabBtnEdit::PlaceButton() {
    // Button coordinates count from inside the frame, flush with its right side.
    const int W = width();
    const int H = height();
    // Example: width 121 gives x 102; in right-to-left it mirrors to 2. The height 21 gives a
    // button 18 high.
    int x = FrameWidth + W - ButtonWidth - 4;
    if (layoutDirection() == Qt::RightToLeft)
        x = W - x - ButtonWidth;
    FRButton->setGeometry(x, FrameWidth, ButtonWidth, qMax(0, H - 3));
}

void TlmLabBtnEdit::resizeEvent(QResizeEvent* event) {
    TlmLabeledEdit::resizeEvent(event);
    PlaceButton();
}

void TlmLabBtnEdit::changeEvent(QEvent* event) {
    TlmLabeledEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        PlaceButton();
        UpdateTextMargins();
    }
}

void TlmLabBtnEdit::ButtonPressed() {
    if (focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::OtherFocusReason);
    emit RightButtonClick();
}

} // namespace moyin

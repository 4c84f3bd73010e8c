/*
 * Implements the workspace widgets for text and image labels. TLabelPlacement, shared by both,
 * keeps the label's box in picture pixels (FRect), its anchor offsets, its look and the picture
 * size; Place maps the box through the zoom onto the widget, and Sync reads back geometry changed
 * on the widget from outside. UpdateOffsets turns a position into offsets and Replace turns
 * offsets back into a position, so setters call Sync first, then change state in picture units,
 * then place the widget. TLabelFrame adds caption expansion, relative font sizes and zoomed text
 * painting, TImageFrame adds relative picture sizes, and both drag themselves and report through
 * callbacks.
 */
#include "app/LabelFrames.h"

#include "core/Placement.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <cmath>

namespace moyin {

namespace {

// Frame colour shown on hover; ClipFrameColor replaces it when the label does not fit the picture.
const QColor DefaultFrameColor(62, 158, 255);

// Text is laid out at 96 dots per inch, as the compositor lays it out.
constexpr double TextDpi = 96.0;

// The label shows its text exactly where the compositor draws it: at its own top-left corner,
// with no margin, indent or frame in between.
void SetupTextLayout(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setMargin(0);
    label.setIndent(0);
    label.setFrameShape(QFrame::NoFrame);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(false);
    label.setContentsMargins(0, 0, 0, 0);
}

} // namespace

const QColor ClipFrameColor(235, 64, 52);

bool AcceptDragStep(const QRect& geometry, QPoint pointer, QPoint oldPoint, const TPanelRect& rect,
                    QPoint& newPos) {
    // The new corner is the pointer's movement since the grab (pointer minus oldPoint) added to
    // the current position, e.g. a box at (10,10) grabbed at (3,3) with the pointer now at (8,5)
    // gives (15,12).
    const int newLeft = pointer.x() + geometry.x() - oldPoint.x();
    const int newTop = pointer.y() + geometry.y() - oldPoint.y();
    // Accepted only when the whole box stays strictly inside the panel, so a corner at 0 or an
    // edge exactly on the panel's width or height is refused.
    if (!(newLeft > 0 && newTop > 0 && newLeft + geometry.width() < rect.Width &&
          newTop + geometry.height() < rect.Height))
        return false;
    newPos = QPoint(newLeft, newTop);
    return true;
}

// ---- TLabelPlacement ----
//
// How a label looks at a zoom other than 1:1. The widget stays the thing the user points at
// (hover, menus, dragging), sized to cover the label's picture rectangle at the zoom, but its
// content is painted through a transform: translated to the label's exact scaled picture position
// and scaled by the zoom, then drawn with the very calls the compositor makes at 1:1 (the text
// with the same font, flags and origin; the picture stretched into the label's picture
// rectangle). Text layout is done in picture units and only then scaled, so line breaks, advances
// and positions are those of the saved picture; what the workspace shows at any zoom is the saved
// picture scaled, and at 1:1 the widget's own drawing is the compositor's.

namespace {

constexpr double ZoomEpsilon = 1e-9;

bool IsOneToOne(double zoom) {
    return std::abs(zoom - 1.0) < ZoomEpsilon;
}

// Four one-pixel strips hug the edges on scaled screens too, where a stroked rectangle would round
// away from the last row or column.
void PaintFrame(QPainter& p, const QRect& r, const QColor& colour) {
    const int w = r.width(), h = r.height();
    p.fillRect(QRect(0, 0, w, 1), colour);
    p.fillRect(QRect(0, h - 1, w, 1), colour);
    p.fillRect(QRect(0, 0, 1, h), colour);
    p.fillRect(QRect(w - 1, 0, 1, h), colour);
}

// The compositor's text drawing of the caption as shown, at the label's own origin.
void DrawCompositorText(QPainter& painter, const TextLabelData& label, const QString& shown) {
    QFont font(label.FontName);
    // A stored size of 0 or less still yields a valid 1-point font, and the text colour is drawn
    // fully opaque whatever its alpha.
    font.setPointSize(std::max(1, label.FontSize));
    font.setBold(label.Bold);
    font.setItalic(label.Italic);
    font.setUnderline(label.Underline);
    font.setStrikeOut(label.StrikeOut);
    QColor colour = label.Color;
    colour.setAlpha(255);
    painter.setFont(font);
    painter.setPen(colour);
    // A zero-size rectangle with TextDontClip anchors the text at (0,0) and lets it run past the
    // rectangle, so lines break only at newlines.
    painter.drawText(QRectF(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
}

} // namespace

// Rounds outward, left and top down and right and bottom up, with the epsilon keeping exact
// products from tipping over; e.g. x 10 and width 5 at zoom 1.5 span 15 to 22.5, giving view x 15
// and width 8. Width and height are never below 1.
QRect TLabelPlacement::ViewRect() const {
    const int x0 = int(std::floor(FRect.x() * FZoom + ZoomEpsilon));
    const int y0 = int(std::floor(FRect.y() * FZoom + ZoomEpsilon));
    const int x1 = int(std::ceil((FRect.x() + FRect.width()) * FZoom - ZoomEpsilon));
    const int y1 = int(std::ceil((FRect.y() + FRect.height()) * FZoom - ZoomEpsilon));
    return QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

// The fraction lost when ViewRect rounded the corner down, e.g. x 7 at zoom 1.5 is 10.5 with view
// x 10, so the offset is 0.5; painting translates by it to reach the exact scaled position.
QPointF TLabelPlacement::ViewOffset() const {
    const QRect v = ViewRect();
    return QPointF(FRect.x() * FZoom - v.x(), FRect.y() * FZoom - v.y());
}

// Takes in geometry that someone other than Place set on the widget: a new size is scaled back to
// picture pixels, and a new corner moves FRect and recomputes the offsets. FPlaced then holds that
// geometry, so a second call does nothing; since the method is const, the state it refreshes must
// be mutable.
void TLabelPlacement::Sync() const {
    if (FPlacing || !FWidget)
        return;
    const QRect g = FWidget->geometry();
    if (g == FPlaced)
        return;
    if (g.size() != FPlaced.size()) {
        FRect.setSize(QSize(std::max(1, qRound(g.width() / FZoom)), std::max(1, qRound(g.height() / FZoom))));
        // Only an unrotated label takes its new box size as its content size; a turned label's box
        // is not the size of its content.
        if (std::fmod(FLook.Rotation, 360.0) == 0)
            FContent = FRect.size();
    }
    if (g.topLeft() != FPlaced.topLeft()) {
        FRect.moveTopLeft(QPoint(qRound(g.x() / FZoom), qRound(g.y() / FZoom)));
        UpdateOffsets();
    }
    FPlaced = g;
}

namespace {

// The offset along one axis that puts a box of size at pos: the inverse of the placement.
double OffsetAlong(int side, double pos, double extent, double size) {
    switch (side) {
    case 0:
        return pos;
    case 1:
        return pos - (extent - size) / 2;
    default:
        return extent - size - pos;
    }
}

bool NeedsPicture(const TLabelLook& look) {
    // Only a top-left anchor with pixel offsets can be placed without knowing the picture's size.
    return look.Anchor != TAnchor::TopLeft || look.Unit == TOffsetUnit::Percent;
}

} // namespace

void TLabelPlacement::UpdateOffsets() const {
    // Without a picture size, the offsets keep their old values whenever they depend on that size.
    if (FPicture.isEmpty() && NeedsPicture(FLook)) {
        return;
    }
    // The anchor is read as a 3 by 3 grid, e.g. value 5 is column 2 and row 1: offsets from the
    // right edge and from the vertical centre.
    const int column = int(FLook.Anchor) % 3, row = int(FLook.Anchor) / 3;
    double x = OffsetAlong(column, FRect.x(), FPicture.width(), FRect.width());
    double y = OffsetAlong(row, FRect.y(), FPicture.height(), FRect.height());
    // Percent offsets are parts of the picture's width and height, e.g. 30 pixels on a 200-wide
    // picture is 15.
    if (FLook.Unit == TOffsetUnit::Percent) {
        x = x * 100.0 / FPicture.width();
        y = y * 100.0 / FPicture.height();
    }
    FOffsets = QPointF(x, y);
}

void TLabelPlacement::Replace() {
    if (FPicture.isEmpty() && NeedsPicture(FLook))
        return;
    // PlaceBox places a box of the current size by the anchor and offsets; only its corner is
    // taken, so the size stays.
    const QRect box = PlaceBox(FLook.Anchor, FLook.Unit, FOffsets.x(), FOffsets.y(), FRect.size(), FPicture);
    FRect.moveTopLeft(box.topLeft());
}

bool TLabelPlacement::Styled() const {
    // A rotation by whole turns, e.g. 360, counts as no rotation.
    return FLook.Opacity < 100 || FLook.Shadow || std::fmod(FLook.Rotation, 360.0) != 0 || FLook.Tile ||
           FLook.Outline.Width > 0;
}

void TLabelPlacement::SetHollow(bool hollow) {
    // Redraws only when the state actually changes; a hollow label paints none of its own content.
    if (hollow == FHollow)
        return;
    FHollow = hollow;
    const_cast<QWidget*>(FWidget)->update();
}

void TLabelPlacement::FitBox(bool keepCentre) {
    const QPoint centre = FRect.center();
    // The box becomes RotatedSize of the content at the current rotation. With keepCentre the
    // centre stays put, so turning pivots about the middle; otherwise the top-left corner stays.
    FRect.setSize(RotatedSize(FContent, FLook.Rotation));
    if (keepCentre)
        FRect.moveCenter(centre);
}

void TLabelPlacement::SetStyle(int opacity, double rotation, const std::optional<TLabelTile>& tile) {
    Sync();
    // Opacity is clamped to 1..100, e.g. 0 becomes 1. The box is refitted and the offsets
    // recomputed only when the rotation actually changes.
    FLook.Opacity = std::clamp(opacity, 1, 100);
    FLook.Tile = tile;
    if (rotation != FLook.Rotation) {
        FLook.Rotation = rotation;
        FitBox(true);
        UpdateOffsets();
    }
    Place(*const_cast<QWidget*>(FWidget));
}

void TLabelPlacement::PaintHoverFrame(QWidget& w, const QColor& colour) const {
    QPainter p(&w);
    // An unrotated label frames its widget's edges. A turned one draws its content's outline in
    // picture units about the box centre, with the pen width set to 1/FZoom so it stays one view
    // pixel wide after scaling.
    if (std::fmod(FLook.Rotation, 360.0) == 0) {
        PaintFrame(p, w.rect(), colour);
        return;
    }
    // The turned content's outline, about the box's centre, in view pixels.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1));
    p.translate(ViewOffset());
    p.scale(FZoom, FZoom);
    p.translate(FRect.width() / 2.0, FRect.height() / 2.0);
    p.rotate(FLook.Rotation);
    p.setPen(QPen(colour, 1.0 / FZoom));
    p.drawRect(
        QRectF(-FContent.width() / 2.0, -FContent.height() / 2.0, FContent.width(), FContent.height()));
}

bool TLabelPlacement::Clipped() const {
    Sync();
    // With no picture size a label never counts as clipped; IsClip is also told whether the label
    // tiles.
    return !FPicture.isEmpty() && IsClip(FRect, FPicture, bool(FLook.Tile));
}

// Copies placement and look into saved label data. Percent offsets are saved as they are, and
// pixel offsets for any anchor other than top-left are saved as whole numbers that reproduce the
// position.
template <typename Label> void TLabelPlacement::FillLook(Label& d) const {
    Sync();
    d.Anchor = FLook.Anchor;
    d.Unit = FLook.Unit;
    d.Left = FRect.x();
    d.Top = FRect.y();
    if (FLook.Unit == TOffsetUnit::Percent) {
        d.LeftPercent = FOffsets.x();
        d.TopPercent = FOffsets.y();
    } else if (FLook.Anchor != TAnchor::TopLeft) {
        // Whole pixels that the placement's rounding puts exactly where the label is.
        auto whole = [&](double offset, bool horizontal) {
            // Tries the rounded offset, then its floor, then its ceiling, and keeps the first that
            // PlaceBox puts exactly on FRect; e.g. 12.5 that only lands right as 12 is saved as
            // 12, not the rounded 13. If none lands, the rounded value is kept.
            for (int candidate :
                 {int(std::lround(offset)), int(std::floor(offset)), int(std::ceil(offset))}) {
                const QRect box = PlaceBox(FLook.Anchor, FLook.Unit, horizontal ? candidate : FOffsets.x(),
                                           horizontal ? FOffsets.y() : candidate, FRect.size(), FPicture);
                if ((horizontal ? box.x() : box.y()) == (horizontal ? FRect.x() : FRect.y()))
                    return candidate;
            }
            return int(std::lround(offset));
        };
        d.Left = whole(FOffsets.x(), true);
        d.Top = whole(FOffsets.y(), false);
    }
    d.Opacity = FLook.Opacity;
    d.Shadow = FLook.Shadow;
    d.Rotation = FLook.Rotation;
    d.Tile = FLook.Tile;
}

void TLabelPlacement::Place(QWidget& w) {
    // FPlaced is updated and FPlacing raised before setGeometry, so a Sync run while the widget
    // handles the move does not take the new geometry for an outside change.
    FPlacing = true;
    FPlaced = ViewRect();
    w.setGeometry(FPlaced);
    FPlacing = false;
    w.update();
}

void TLabelPlacement::BeginDrag(const QWidget& w, QPointF pointer) {
    Sync();
    // The press point is kept in panel coordinates, and the corner in picture pixels, both as of
    // the press.
    FPressPanel = QPointF(w.pos()) + pointer;
    FPressPos = FRect.topLeft();
}

bool TLabelPlacement::DragStep(const QWidget& w, QPointF pointer, QPoint& newPos) const {
    // The pointer's panel movement since the press, divided by the zoom, is added to the corner at
    // press time; e.g. a 30-pixel move at zoom 2 moves the label 15 picture pixels. Measuring from
    // the press rather than from the last step keeps rounding errors from adding up.
    const QPointF moved = (QPointF(w.pos()) + pointer - FPressPanel) / FZoom;
    const QPoint target = FPressPos + QPoint(qRound(moved.x()), qRound(moved.y()));
    // The described rule on picture pixels: the grab point stays under the pointer, and a step
    // that would touch or cross an edge is refused whole.
    return AcceptDragStep(FRect, target - FRect.topLeft(), QPoint(0, 0), FPanelRect, newPos);
}

// ---- TLabelFrame ----

TLabelFrame::TLabelFrame(QWidget* AOwner, const TPanelRect& APanelRect)
    : QLabel(AOwner), TLabelPlacement(this), FFrameColor(DefaultFrameColor) {
    FPanelRect = APanelRect;
    SetupTextLayout(*this);
    // The font colour starts as the widget palette's text colour until SetFontColor replaces it.
    FFontColor = palette().color(QPalette::WindowText);
}

void TLabelFrame::SetFrameColor(const QColor& c) {
    FFrameColor = c;
    update();
}

void TLabelFrame::SetCaption(const QString& caption) {
    // FCaption keeps the text with its variables, while the widget shows it expanded against the
    // current picture facts.
    FCaption = caption;
    setText(ExpandVariables(FCaption, FFacts));
    FitText();
}

void TLabelFrame::SetFacts(const TPictureFacts& facts) {
    Sync();
    FFacts = facts;
    // Negative sizes count as 0, and a relative font is rescaled only when the picture size
    // actually changed.
    const QSize picture(std::max(0, facts.Width), std::max(0, facts.Height));
    const bool resized = picture != FPicture;
    FPicture = picture;
    const QString shown = ExpandVariables(FCaption, FFacts);
    if (shown != text())
        setText(shown);
    if (resized)
        ApplyRelativeFont();
    FitText();
}

void TLabelFrame::FitText() {
    Sync();
    // The content size is the size hint, the space the text needs at the current font, and the box
    // is then fitted around it.
    FContent = sizeHint();
    FitBox(false);
    // A label anchored elsewhere than top-left grows and shrinks from its anchor.
    Replace();
    Place(*this);
}

void TLabelFrame::SetPicturePos(QPoint pos) {
    Sync();
    FRect.moveTopLeft(pos);
    UpdateOffsets();
    Place(*this);
}

void TLabelFrame::SetLook(const TLabelLook& look) {
    Sync();
    FLook = look;
    ApplyRelativeFont();
    FitBox(false);
    Place(*this);
    // The offsets are recomputed last, from the box as placed under the new look.
    UpdateOffsets();
}

void TLabelFrame::SetAnchor(TAnchor anchor) {
    Sync();
    // Changing the anchor keeps the label where it is and only recomputes the offsets; SetOffsets
    // instead keeps the offsets and moves the label.
    FLook.Anchor = anchor;
    UpdateOffsets();
}

void TLabelFrame::SetOffsets(QPointF offsets) {
    Sync();
    FOffsets = offsets;
    Replace();
    Place(*this);
}

void TLabelFrame::SetRelative(bool on) {
    Sync();
    // Switching on needs a picture size; asking for the current state again does nothing.
    if (on == (FLook.SizePercent > 0) || (on && FPicture.isEmpty()))
        return;
    const QFont f = font();
    // The pixel size is used when set, otherwise points at 96 dpi, e.g. 12 pt is 16 px; on a 400
    // by 300 picture that makes 16*100/300, about 5.33 percent of the shorter side. Switching off
    // turns 16 px back into 12 pt.
    const double pixels = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * TextDpi / 72.0;
    // The font changes first, while the offsets still count in the old unit.
    if (on) {
        FLook.SizePercent = pixels * 100.0 / std::min(FPicture.width(), FPicture.height());
        ApplyRelativeFont();
    } else {
        FLook.SizePercent = 0;
        QFont points = f;
        points.setPointSize(std::max(1, int(std::lround(pixels * 72.0 / TextDpi))));
        setFont(points);
    }
    FLook.Unit = on ? TOffsetUnit::Percent : TOffsetUnit::Pixels;
    UpdateOffsets();
}

void TLabelFrame::SetEffects(int opacity, const TLabelOutline& outline,
                             const std::optional<TLabelShadow>& shadow, double rotation) {
    Sync();
    FLook.Outline = outline;
    FLook.Shadow = shadow;
    // The current tile setting is passed back unchanged, so only opacity, outline, shadow and
    // rotation change.
    SetStyle(opacity, rotation, FLook.Tile);
}

void TLabelFrame::ApplyRelativeFont() {
    if (FLook.SizePercent <= 0 || FPicture.isEmpty())
        return;
    QFont f = font();
    const int pixels = RelativeTextPixels(FLook.SizePercent, FPicture);
    // The same pixel size is not set again, because setFont raises a font change that changeEvent
    // answers by refitting the text.
    if (f.pixelSize() == pixels)
        return;
    f.setPixelSize(pixels);
    setFont(f);
}

void TLabelFrame::SetZoom(double zoom) {
    Sync();
    // Only the view changes; FRect stays in picture pixels.
    FZoom = zoom;
    Place(*this);
}

void TLabelFrame::SetFontColor(const QColor& color) {
    FFontColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TLabelFrame::AssignFont(const QFont& font, const QColor& color) {
    setFont(font);
    SetFontColor(color);
    FitText();
}

TextLabelData TLabelFrame::Snapshot() const {
    TextLabelData d;
    const QFont f = font();
    d.Caption = FCaption;
    d.FontName = f.family();
    // A font set in pixels is saved in points at 96 dpi further down, e.g. 20 px becomes 15 pt.
    d.FontSize = f.pointSize() > 0 ? f.pointSize() : qRound(f.pointSizeF());
    d.Color = FFontColor;
    d.Bold = f.bold();
    d.Italic = f.italic();
    d.Underline = f.underline();
    d.StrikeOut = f.strikeOut();
    if (f.pixelSize() > 0)
        d.FontSize = std::max(1, int(std::lround(f.pixelSize() * 72.0 / TextDpi)));
    FillLook(d);
    d.SizePercent = FLook.SizePercent;
    d.Outline = FLook.Outline;
    return d;
}

void TLabelFrame::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    FHovered = true;
    update();
    // While the pointer is over the label, the size-all cursor shows that it can be dragged.
    setCursor(Qt::SizeAllCursor);
    if (FOnLabelEnter)
        FOnLabelEnter(this);
}

void TLabelFrame::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    FHovered = false;
    repaint();
    unsetCursor();
}

void TLabelFrame::mousePressEvent(QMouseEvent* e) {
    // Every button stays with the label, so a press on a label never drags the workspace.
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    // Only the left button starts a drag; other buttons are accepted and otherwise ignored.
    FMouseMoveing = true;
    BeginDrag(*this, e->position());
    update();
}

void TLabelFrame::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (!FMouseMoveing)
        return;
    QPoint pos;
    // A refused step leaves the label where it is. An accepted one reports the new corner and the
    // pointer's position inside the label, both in picture pixels.
    if (!DragStep(*this, e->position(), pos))
        return;
    SetPicturePos(pos);
    if (FOnMouseMove) {
        const QPointF inside = (e->position() - ViewOffset()) / FZoom;
        FOnMouseMove(pos.x(), pos.y(), qRound(inside.x()), qRound(inside.y()));
    }
}

void TLabelFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || !FMouseMoveing)
        return;
    FMouseMoveing = false;
    update();
    // The callback runs only when the label really moved, and it receives the corner as it was at
    // the press.
    if (FOnDragEnd && FRect.topLeft() != FPressPos)
        FOnDragEnd(this, FPressPos);
}

void TLabelFrame::paintEvent(QPaintEvent* e) {
    // A hollow label is left to the workspace; at 1:1 QLabel draws the text itself, and at any
    // other zoom the compositor's text drawing runs through the view offset and the zoom. The
    // frame goes on top in every case.
    Sync();
    if (FHollow) {
        // Drawn by the workspace with the compositor's own drawing.
    } else if (IsOneToOne(FZoom)) {
        QLabel::paintEvent(e);
    } else {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(ViewOffset());
        p.scale(FZoom, FZoom);
        DrawCompositorText(p, Snapshot(), text());
    }
    if (!FrameShown())
        return;
    PaintHoverFrame(*this, Clipped() ? ClipFrameColor : FFrameColor);
}

void TLabelFrame::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() != QEvent::FontChange)
        return;
    const QFont f = font();
    // A font in points chosen for a relative label becomes a new percentage, e.g. 12 pt (16 px) on
    // a 400 by 200 picture gives 8. ApplyRelativeFont turns that back into a pixel font, whose own
    // change event then reaches FitText.
    if (FLook.SizePercent > 0 && f.pixelSize() <= 0 && !FPicture.isEmpty()) {
        // A size in points chosen for a relative label: the same size relative to this picture.
        FLook.SizePercent =
            f.pointSizeF() * TextDpi / 72.0 * 100.0 / std::min(FPicture.width(), FPicture.height());
        ApplyRelativeFont();
        return;
    }
    FitText();
}

void TLabelFrame::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // popup(), not exec(): a menu command may destroy this label.
    if (FPopupMenu)
        FPopupMenu->popup(e->globalPos());
}

// ---- TImageFrame ----

TImageFrame::TImageFrame(QWidget* AOwner, const TPanelRect& APanelRect)
    : QLabel(AOwner), TLabelPlacement(this) {
    FPanelRect = APanelRect;
    setMargin(0);
    setIndent(0);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    // The pixmap is stretched over the widget, so at 1:1 it fills the label's box.
    setScaledContents(true);
}

ImageLabelData TImageFrame::Snapshot() const {
    ImageLabelData d;
    d.ID = Node.ID;
    const QSize size = ContentSize();
    d.Width = size.width();
    d.Height = size.height();
    FillLook(d);
    // A relative image saves its base size and width percentage instead of its current size.
    if (FLook.SizePercent > 0 && !FRelativeBase.isEmpty()) {
        d.WidthPercent = FLook.SizePercent;
        d.Width = FRelativeBase.width();
        d.Height = FRelativeBase.height();
    }
    return d;
}

void TImageFrame::SetPicturePos(QPoint pos) {
    Sync();
    FRect.moveTopLeft(pos);
    UpdateOffsets();
    Place(*this);
}

void TImageFrame::SetPictureSize(QSize size) {
    Sync();
    FContent = size;
    FitBox(false);
    // For a relative image the new size becomes the base and the percentage is taken from its
    // width, e.g. 150 wide on a 600-wide picture gives 25.
    if (FLook.SizePercent > 0 && FPicture.width() > 0) {
        FRelativeBase = size;
        FLook.SizePercent = size.width() * 100.0 / FPicture.width();
    }
    Replace();
    Place(*this);
}

void TImageFrame::SetPicture(QSize picture) {
    Sync();
    if (picture == FPicture)
        return;
    FPicture = picture;
    // A new picture size resizes a relative image from its base size and percentage. The image is
    // then placed again by its offsets, so an anchored image follows the picture's edges.
    if (FLook.SizePercent > 0 && !FRelativeBase.isEmpty() && !picture.isEmpty()) {
        ImageLabelData d;
        d.Width = FRelativeBase.width();
        d.Height = FRelativeBase.height();
        d.WidthPercent = FLook.SizePercent;
        FContent = ImageLabelSize(d, picture);
        FitBox(false);
    }
    Replace();
    Place(*this);
}

void TImageFrame::SetLook(const TLabelLook& look) {
    Sync();
    FLook = look;
    // The current content size becomes the base that a relative size is worked out from.
    FRelativeBase = FContent;
    if (FLook.SizePercent > 0 && !FRelativeBase.isEmpty() && !FPicture.isEmpty()) {
        ImageLabelData d;
        d.Width = FRelativeBase.width();
        d.Height = FRelativeBase.height();
        d.WidthPercent = FLook.SizePercent;
        FContent = ImageLabelSize(d, FPicture);
    }
    FitBox(false);
    Place(*this);
    UpdateOffsets();
}

void TImageFrame::SetAnchor(TAnchor anchor) {
    Sync();
    FLook.Anchor = anchor;
    UpdateOffsets();
}

void TImageFrame::SetRelative(bool on) {
    Sync();
    if (on == (FLook.SizePercent > 0) || (on && FPicture.isEmpty()))
        return;
    FLook.Unit = on ? TOffsetUnit::Percent : TOffsetUnit::Pixels;
    // The percentage comes from the current width, e.g. 120 wide on a 480-wide picture gives 25;
    // the offsets change unit along with it.
    FLook.SizePercent = on ? FContent.width() * 100.0 / FPicture.width() : 0;
    FRelativeBase = FContent;
    UpdateOffsets();
}

void TImageFrame::SetOffsets(QPointF offsets) {
    Sync();
    FOffsets = offsets;
    Replace();
    Place(*this);
}

void TImageFrame::SetZoom(double zoom) {
    Sync();
    FZoom = zoom;
    Place(*this);
}

void TImageFrame::paintEvent(QPaintEvent* e) {
    Sync();
    if (FHollow) {
        // Drawn by the workspace with the compositor's own drawing.
    } else if (IsOneToOne(FZoom)) {
        QLabel::paintEvent(e);
    } else if (const QPixmap pm = pixmap(); !pm.isNull()) {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(ViewOffset());
        p.scale(FZoom, FZoom);
        // The pixmap is stretched into the label's box in picture units and then scaled by the
        // zoom, as the compositor stretches it.
        p.drawPixmap(QRectF(0, 0, FRect.width(), FRect.height()), pm, QRectF(pm.rect()));
    }
    // Image labels show a frame only to say that they do not fit the picture.
    if ((FHovered || FMouseMoveing) && (Clipped() || (FHollow && Styled())))
        PaintHoverFrame(*this, Clipped() ? ClipFrameColor : DefaultFrameColor);
}

void TImageFrame::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    FHovered = true;
    update();
    setCursor(Qt::SizeAllCursor);
    if (FOnImageEnter)
        FOnImageEnter(this);
}

void TImageFrame::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    FHovered = false;
    repaint();
    unsetCursor();
}

void TImageFrame::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    FMouseMoveing = true;
    BeginDrag(*this, e->position());
}

void TImageFrame::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (!FMouseMoveing)
        return;
    QPoint pos;
    if (!DragStep(*this, e->position(), pos))
        return;
    SetPicturePos(pos);
    if (FOnMouseMove) {
        const QPointF inside = (e->position() - ViewOffset()) / FZoom;
        FOnMouseMove(pos.x(), pos.y(), qRound(inside.x()), qRound(inside.y()));
    }
}

void TImageFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || !FMouseMoveing)
        return;
    FMouseMoveing = false;
    if (FOnDragEnd && FRect.topLeft() != FPressPos)
        FOnDragEnd(this, FPressPos);
}

void TImageFrame::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (FPopupMenu)
        FPopupMenu->popup(e->globalPos());
}

// ---- label functions ----

TPanelRect GetPanelRect(const QWidget* panel) {
    TPanelRect r;
    r.Left = panel->x();
    r.Top = panel->y();
    r.Height = panel->height();
    r.Width = panel->width();
    return r;
}

void UpdateFramesPanelRect(TLabelFrameList& labels, TImageFrameList& images, const TPanelRect& APanelRect,
                           bool AFlag) {
    // AFlag chooses the text labels (true) or the image labels (false); only live frames are
    // updated.
    if (AFlag) {
        for (TLabelFrame* f : labels.Live())
            f->UpdatePanelRect(APanelRect);
    } else {
        for (TImageFrame* f : images.Live())
            f->UpdatePanelRect(APanelRect);
    }
}

TLabelFrame* CreateLabelFrame(QWidget* panel, const TPanelRect& rect, const QString& text) {
    auto* label = new TLabelFrame(panel, rect);
    // Placed at (5,5) before the caption is set, so FitText sizes the label from that corner.
    label->SetPicturePos(QPoint(5, 5));
    label->SetCaption(text);
    label->show();
    return label;
}

TImageFrame* CreateImageFrame(QWidget* panel, const TPanelRect& rect, const QByteArray& png) {
    QImage img;
    // PNG data that does not decode gives nullptr and creates no widget; otherwise the frame
    // starts at (5,5) at the image's own size.
    if (!img.loadFromData(png, "PNG") || img.isNull())
        return nullptr;
    auto* frame = new TImageFrame(panel, rect);
    frame->setPixmap(QPixmap::fromImage(img));
    frame->SetPicturePos(QPoint(5, 5));
    frame->SetPictureSize(img.size());
    frame->show();
    return frame;
}

} // namespace moyin

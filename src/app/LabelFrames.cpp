#include "app/LabelFrames.h"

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

const QColor DefaultFrameColor(62, 158, 255);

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

bool AcceptDragStep(const QRect& geometry, QPoint pointer, QPoint oldPoint, const TPanelRect& rect,
                    QPoint& newPos) {
    const int newLeft = pointer.x() + geometry.x() - oldPoint.x();
    const int newTop = pointer.y() + geometry.y() - oldPoint.y();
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

// The compositor's text drawing of the caption as shown, at the label's own origin.
void DrawCompositorText(QPainter& painter, const TextLabelData& label, const QString& shown) {
    QFont font(label.FontName);
    font.setPointSize(std::max(1, label.FontSize));
    font.setBold(label.Bold);
    font.setItalic(label.Italic);
    font.setUnderline(label.Underline);
    font.setStrikeOut(label.StrikeOut);
    QColor colour = label.Color;
    colour.setAlpha(255);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
}

} // namespace

QRect TLabelPlacement::ViewRect() const {
    const int x0 = int(std::floor(FRect.x() * FZoom + ZoomEpsilon));
    const int y0 = int(std::floor(FRect.y() * FZoom + ZoomEpsilon));
    const int x1 = int(std::ceil((FRect.x() + FRect.width()) * FZoom - ZoomEpsilon));
    const int y1 = int(std::ceil((FRect.y() + FRect.height()) * FZoom - ZoomEpsilon));
    return QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

QPointF TLabelPlacement::ViewOffset() const {
    const QRect v = ViewRect();
    return QPointF(FRect.x() * FZoom - v.x(), FRect.y() * FZoom - v.y());
}

void TLabelPlacement::Sync() const {
    if (FPlacing || !FWidget)
        return;
    const QRect g = FWidget->geometry();
    if (g == FPlaced)
        return;
    if (g.topLeft() != FPlaced.topLeft())
        FRect.moveTopLeft(QPoint(qRound(g.x() / FZoom), qRound(g.y() / FZoom)));
    if (g.size() != FPlaced.size())
        FRect.setSize(QSize(std::max(1, qRound(g.width() / FZoom)), std::max(1, qRound(g.height() / FZoom))));
    FPlaced = g;
}

void TLabelPlacement::Place(QWidget& w) {
    FPlacing = true;
    FPlaced = ViewRect();
    w.setGeometry(FPlaced);
    FPlacing = false;
    w.update();
}

void TLabelPlacement::BeginDrag(const QWidget& w, QPointF pointer) {
    Sync();
    FPressPanel = QPointF(w.pos()) + pointer;
    FPressPos = FRect.topLeft();
}

bool TLabelPlacement::DragStep(const QWidget& w, QPointF pointer, QPoint& newPos) const {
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
    FFontColor = palette().color(QPalette::WindowText);
}

void TLabelFrame::SetFrameColor(const QColor& c) {
    FFrameColor = c;
    update();
}

void TLabelFrame::SetCaption(const QString& caption) {
    FCaption = caption;
    setText(ExpandVariables(FCaption, FFacts));
    FitText();
}

void TLabelFrame::SetFacts(const TPictureFacts& facts) {
    FFacts = facts;
    const QString shown = ExpandVariables(FCaption, FFacts);
    if (shown == text())
        return;
    setText(shown);
    FitText();
}

void TLabelFrame::FitText() {
    Sync();
    FRect.setSize(sizeHint());
    Place(*this);
}

void TLabelFrame::SetPicturePos(QPoint pos) {
    Sync();
    FRect.moveTopLeft(pos);
    Place(*this);
}

void TLabelFrame::SetZoom(double zoom) {
    Sync();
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
    d.FontSize = f.pointSize() > 0 ? f.pointSize() : qRound(f.pointSizeF());
    d.Color = FFontColor;
    d.Bold = f.bold();
    d.Italic = f.italic();
    d.Underline = f.underline();
    d.StrikeOut = f.strikeOut();
    const QRect r = PictureRect();
    d.Left = r.x();
    d.Top = r.y();
    return d;
}

void TLabelFrame::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    FHovered = true;
    update();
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
    FMouseMoveing = true;
    BeginDrag(*this, e->position());
    update();
}

void TLabelFrame::mouseMoveEvent(QMouseEvent* e) {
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

void TLabelFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || !FMouseMoveing)
        return;
    FMouseMoveing = false;
    update();
    if (FOnDragEnd && FRect.topLeft() != FPressPos)
        FOnDragEnd(this, FPressPos);
}

void TLabelFrame::paintEvent(QPaintEvent* e) {
    Sync();
    if (IsOneToOne(FZoom)) {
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
    // Four one-pixel strips hug the edges on scaled screens too, where a stroked rectangle
    // would round away from the last row or column.
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(QRect(0, 0, w, 1), FFrameColor);
    p.fillRect(QRect(0, h - 1, w, 1), FFrameColor);
    p.fillRect(QRect(0, 0, 1, h), FFrameColor);
    p.fillRect(QRect(w - 1, 0, 1, h), FFrameColor);
}

void TLabelFrame::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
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
    setScaledContents(true);
}

ImageLabelData TImageFrame::Snapshot() const {
    ImageLabelData d;
    d.ID = Node.ID;
    const QRect r = PictureRect();
    d.Left = r.x();
    d.Top = r.y();
    d.Width = r.width();
    d.Height = r.height();
    return d;
}

void TImageFrame::SetPicturePos(QPoint pos) {
    Sync();
    FRect.moveTopLeft(pos);
    Place(*this);
}

void TImageFrame::SetPictureSize(QSize size) {
    Sync();
    FRect.setSize(size);
    Place(*this);
}

void TImageFrame::SetZoom(double zoom) {
    Sync();
    FZoom = zoom;
    Place(*this);
}

void TImageFrame::paintEvent(QPaintEvent* e) {
    Sync();
    if (IsOneToOne(FZoom)) {
        QLabel::paintEvent(e);
        return;
    }
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(ViewOffset());
    p.scale(FZoom, FZoom);
    p.drawPixmap(QRectF(0, 0, FRect.width(), FRect.height()), pm, QRectF(pm.rect()));
}

void TImageFrame::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    setCursor(Qt::SizeAllCursor);
    if (FOnImageEnter)
        FOnImageEnter(this);
}

void TImageFrame::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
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
    label->SetPicturePos(QPoint(5, 5));
    label->SetCaption(text);
    label->show();
    return label;
}

TImageFrame* CreateImageFrame(QWidget* panel, const TPanelRect& rect, const QByteArray& png) {
    QImage img;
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

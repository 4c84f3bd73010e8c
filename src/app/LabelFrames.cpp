#include "app/LabelFrames.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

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

// ---- TLabelFrame ----

TLabelFrame::TLabelFrame(QWidget* AOwner, const TPanelRect& APanelRect)
    : QLabel(AOwner), FFrameColor(DefaultFrameColor), FPanelRect(APanelRect) {
    SetupTextLayout(*this);
    FFontColor = palette().color(QPalette::WindowText);
}

void TLabelFrame::SetFrameColor(const QColor& c) {
    FFrameColor = c;
    update();
}

void TLabelFrame::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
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
    adjustSize();
}

TextLabelData TLabelFrame::Snapshot() const {
    TextLabelData d;
    const QFont f = font();
    d.Caption = text();
    d.FontName = f.family();
    d.FontSize = f.pointSize() > 0 ? f.pointSize() : qRound(f.pointSizeF());
    d.Color = FFontColor;
    d.Bold = f.bold();
    d.Italic = f.italic();
    d.Underline = f.underline();
    d.StrikeOut = f.strikeOut();
    d.Left = x();
    d.Top = y();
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
    FMouseOldPoint = e->position().toPoint();
    update();
}

void TLabelFrame::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (!FMouseMoveing)
        return;
    const QPoint p = e->position().toPoint();
    QPoint pos;
    if (!AcceptDragStep(geometry(), p, FMouseOldPoint, FPanelRect, pos))
        return;
    move(pos);
    if (FOnMouseMove)
        FOnMouseMove(pos.x(), pos.y(), p.x(), p.y());
}

void TLabelFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    FMouseMoveing = false;
    update();
}

void TLabelFrame::paintEvent(QPaintEvent* e) {
    QLabel::paintEvent(e);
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
        adjustSize();
}

void TLabelFrame::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // popup(), not exec(): a menu command may destroy this label.
    if (FPopupMenu)
        FPopupMenu->popup(e->globalPos());
}

// ---- TImageFrame ----

TImageFrame::TImageFrame(QWidget* AOwner, const TPanelRect& APanelRect)
    : QLabel(AOwner), FPanelRect(APanelRect) {
    setMargin(0);
    setIndent(0);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    setScaledContents(true);
}

ImageLabelData TImageFrame::Snapshot() const {
    ImageLabelData d;
    d.ID = Node.ID;
    d.Left = x();
    d.Top = y();
    d.Width = width();
    d.Height = height();
    return d;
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
    FMouseOldPoint = e->position().toPoint();
}

void TImageFrame::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (!FMouseMoveing)
        return;
    const QPoint p = e->position().toPoint();
    QPoint pos;
    if (!AcceptDragStep(geometry(), p, FMouseOldPoint, FPanelRect, pos))
        return;
    move(pos);
    if (FOnMouseMove)
        FOnMouseMove(pos.x(), pos.y(), p.x(), p.y());
}

void TImageFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton)
        FMouseMoveing = false;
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
    label->move(5, 5);
    label->SetCaption(text);
    label->show();
    return label;
}

TImageFrame* CreateImageFrame(QWidget* panel, const TPanelRect& rect, const QByteArray& png) {
    QImage img;
    if (!img.loadFromData(png, "PNG") || img.isNull())
        return nullptr;
    auto* frame = new TImageFrame(panel, rect);
    frame->move(5, 5);
    frame->setPixmap(QPixmap::fromImage(img));
    frame->resize(img.size());
    frame->show();
    return frame;
}

} // namespace moyin

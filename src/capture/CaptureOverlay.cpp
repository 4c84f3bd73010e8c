/*
 * Shows a frozen screen picture over the whole window and lets the user drag out, move and resize
 * a selection on it, then asks for it to be used, saved or dropped through signals. PlacePicture
 * decides where the picture sits, every selection is clipped to that rectangle, and ImageSelection
 * maps the selection back to the picture's own pixels for SelectedImage and the size label. The
 * mouse handlers share the drag state: a press records the grabbed part, its start point and the
 * old selection, each move calls DragTo, and the release ends with SetSelection, which also places
 * the toolbar.
 */
#include "capture/CaptureOverlay.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace moyin {

namespace {

// Handles are drawn as squares of this side, centred on their point (HandleSize / 2 is 3).
constexpr int HandleSize = 7;
constexpr int GripDistance = 6; // how close to a handle or an edge the pointer must be to take it
const QColor FrameColor(0, 160, 255);
const QColor Dim(0, 0, 0, 120);

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Keys belong to the overlay: Enter must mean "use" whichever button was clicked last.
    b->setFocusPolicy(Qt::NoFocus);
    // Child widgets inherit the overlay's cross cursor unless they are given their own.
    b->setCursor(Qt::ArrowCursor);
    return b;
}

} // namespace

TCaptureOverlay::TCaptureOverlay(const QImage& Shot, const QRect& Geometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FShot(Shot) {
    setObjectName(QStringLiteral("CaptureOverlay"));
    setWindowTitle(tr("抓取屏幕图像"));
    // The program's main window is hidden while this shows; closing this must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // paintEvent covers every pixel, with the picture and black bars if needed, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking sends move events even with no button held, so UpdateCursor can show the shape of
    // the handle under the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setGeometry(Geometry);
    // Needs the geometry set first, since it compares the picture's shape with the overlay's.
    PlacePicture();

    FToolBar = new QFrame(this);
    FToolBar->setObjectName(QStringLiteral("CaptureToolBar"));
    FToolBar->setAutoFillBackground(true);
    FToolBar->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(FToolBar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    Btn_Use = MakeButton(FToolBar, "Btn_Use", tr("用作底图"));
    Btn_Save = MakeButton(FToolBar, "Btn_Save", tr("保存为文件"));
    Btn_Cancel = MakeButton(FToolBar, "Btn_Cancel", tr("取消"));
    Btn_Use->setToolTip(tr("把选中的区域作为底图 (回车)"));
    Btn_Save->setToolTip(tr("把选中的区域保存为图像文件 (Ctrl+S)"));
    Btn_Cancel->setToolTip(tr("放弃抓取 (Esc 或右键)"));
    layout->addWidget(Btn_Use);
    layout->addWidget(Btn_Save);
    layout->addWidget(Btn_Cancel);
    FToolBar->adjustSize();
    // Stays hidden until PlaceToolBar finds a selection to sit beside.
    FToolBar->hide();
    connect(Btn_Use, &QPushButton::clicked, this, &TCaptureOverlay::UseRequested);
    connect(Btn_Save, &QPushButton::clicked, this, &TCaptureOverlay::SaveRequested);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TCaptureOverlay::CancelRequested);
}

// Starts with the picture filling the overlay and keeps that when both shapes match within 1%.
// Otherwise the picture shows at its logical size, shrunk to fit if needed, and centred. Example:
// a 1000×500 shot at ratio 1 on 1920×1080 has aspect 2.0 against 1.78, so it is drawn at 1000×500
// from (460, 290).
void TCaptureOverlay::PlacePicture() {
    FPictureRect = rect();
    if (FShot.isNull() || width() <= 0 || height() <= 0)
        return;
    const double shotAspect = double(FShot.width()) / FShot.height();
    const double ownAspect = double(width()) / height();
    if (std::abs(shotAspect - ownAspect) <= 0.01 * ownAspect)
        return;
    QSizeF size = QSizeF(FShot.size()) / devicePixelRatioF();
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    // At least one pixel each way, so ImageSelection never divides by a zero width or height.
    const QSize s(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
    FPictureRect = QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void TCaptureOverlay::SetSelection(const QRect& Rect) {
    // Normalizing accepts a drag in any direction. A zero-width or zero-height result becomes a
    // null rectangle, so every isEmpty test reads it as nothing selected.
    FSelection = Rect.normalized().intersected(FPictureRect);
    if (FSelection.width() <= 0 || FSelection.height() <= 0)
        FSelection = QRect();
    PlaceToolBar();
    update();
}

QRect TCaptureOverlay::ImageSelection() const {
    const QRect& p = FPictureRect;
    if (FSelection.isEmpty() || p.width() <= 0 || p.height() <= 0)
        return {};
    // Shown-to-image scale. Example: a 3840-wide shot shown 1920 wide gives sx 2, so a selection
    // from x 100 to 150 maps to 200 to 300.
    const double sx = double(FShot.width()) / p.width();
    const double sy = double(FShot.height()) / p.height();
    // Map the edges, not the size, so neighbouring selections tile without gaps.
    const int l = int(std::lround((FSelection.left() - p.left()) * sx));
    const int t = int(std::lround((FSelection.top() - p.top()) * sy));
    const int r = int(std::lround((FSelection.left() + FSelection.width() - p.left()) * sx));
    const int b = int(std::lround((FSelection.top() + FSelection.height() - p.top()) * sy));
    // The minimum of 1 keeps a tiny selection at one image pixel, and the intersection keeps
    // rounding inside the image.
    return QRect(l, t, std::max(r - l, 1), std::max(b - t, 1)).intersected(FShot.rect());
}

QImage TCaptureOverlay::SelectedImage() const {
    const QRect r = ImageSelection();
    return r.isEmpty() ? QImage() : FShot.copy(r);
}

QString TCaptureOverlay::SizeText() const {
    const QRect r = ImageSelection();
    // Counts image pixels, so on a scaled screen it gives the size the kept image will have.
    return r.isEmpty() ? QString() : QStringLiteral("%1 × %2").arg(r.width()).arg(r.height());
}

QPoint TCaptureOverlay::Clamp(const QPoint& Pos) const {
    // Edges run between pixels, so the far edge may sit just past the picture's last pixel.
    const QRect& p = FPictureRect;
    return QPoint(std::clamp(Pos.x(), p.left(), p.left() + p.width()),
                  std::clamp(Pos.y(), p.top(), p.top() + p.height()));
}

// Corners are tested first, so a point near both a vertical and a horizontal edge takes the
// corner. An edge counts only along its span plus the grip margin, the inside moves the selection,
// and anything else starts a new one. Example: selection (100,100) 50×50 and pointer (153,98)
// gives htTopRight.
TCaptureOverlay::THit TCaptureOverlay::HitTest(const QPoint& Pos) const {
    if (FSelection.isEmpty())
        return htCreate;
    const int l = FSelection.left(), t = FSelection.top();
    const int r = l + FSelection.width(), b = t + FSelection.height();
    auto near = [](int a, int v) { return std::abs(a - v) <= GripDistance; };
    const bool inX = Pos.x() >= l - GripDistance && Pos.x() <= r + GripDistance;
    const bool inY = Pos.y() >= t - GripDistance && Pos.y() <= b + GripDistance;
    const bool nl = near(Pos.x(), l), nr = near(Pos.x(), r), nt = near(Pos.y(), t), nb = near(Pos.y(), b);
    if (nl && nt)
        return htTopLeft;
    if (nr && nt)
        return htTopRight;
    if (nl && nb)
        return htBottomLeft;
    if (nr && nb)
        return htBottomRight;
    if (nl && inY)
        return htLeft;
    if (nr && inY)
        return htRight;
    if (nt && inX)
        return htTop;
    if (nb && inX)
        return htBottom;
    if (FSelection.contains(Pos))
        return htMove;
    return htCreate;
}

void TCaptureOverlay::UpdateCursor(const QPoint& Pos) {
    // During a drag the cursor keeps the grabbed part's shape, even when the pointer strays off
    // the handle.
    switch (FDragging ? FDrag : HitTest(Pos)) {
    case htMove:
        setCursor(Qt::SizeAllCursor);
        break;
    case htLeft:
    case htRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case htTop:
    case htBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case htTopLeft:
    case htBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case htTopRight:
    case htBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case htCreate:
        setCursor(Qt::CrossCursor);
        break;
    }
}

// Rebuilds the selection each time from FDragOrigin and FDragStart instead of adding steps, so the
// result depends only on where the pointer is now. Normalizing and dropping zero size wait for
// SetSelection on release.
void TCaptureOverlay::DragTo(const QPoint& Pos) {
    const QPoint p = Clamp(Pos);
    const QRect& o = FDragOrigin;
    if (FDrag == htCreate) {
        FSelection = QRect(QPoint(std::min(p.x(), FDragStart.x()), std::min(p.y(), FDragStart.y())),
                           QSize(std::abs(p.x() - FDragStart.x()), std::abs(p.y() - FDragStart.y())));
    } else if (FDrag == htMove) {
        // Moves by the raw pointer offset, then clamps the top-left so the whole rectangle stays
        // in the picture. std::max keeps the upper bound valid when the selection is larger than
        // the picture. Example: a 1920-wide picture and a 200-wide selection allow left edges 0 to
        // 1720.
        const QPoint d = Pos - FDragStart;
        const QRect& p = FPictureRect;
        const int x =
            std::clamp(o.left() + d.x(), p.left(), std::max(p.left(), p.left() + p.width() - o.width()));
        const int y =
            std::clamp(o.top() + d.y(), p.top(), std::max(p.top(), p.top() + p.height() - o.height()));
        FSelection = QRect(QPoint(x, y), o.size());
    } else {
        // Sides not grabbed keep their place from before the drag, and grabbed ones follow the
        // clamped pointer.
        int l = o.left(), t = o.top(), r = o.left() + o.width(), b = o.top() + o.height();
        if (FDrag == htLeft || FDrag == htTopLeft || FDrag == htBottomLeft)
            l = p.x();
        if (FDrag == htRight || FDrag == htTopRight || FDrag == htBottomRight)
            r = p.x();
        if (FDrag == htTop || FDrag == htTopLeft || FDrag == htTopRight)
            t = p.y();
        if (FDrag == htBottom || FDrag == htBottomLeft || FDrag == htBottomRight)
            b = p.y();
        // Dragging an edge past the opposite one flips the rectangle rather than collapsing it.
        FSelection = QRect(QPoint(std::min(l, r), std::min(t, b)), QSize(std::abs(r - l), std::abs(b - t)));
    }
    update();
}

void TCaptureOverlay::mousePressEvent(QMouseEvent* Event) {
    // A right click cancels at any time, even in the middle of a drag.
    if (Event->button() == Qt::RightButton) {
        emit CancelRequested();
        return;
    }
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint pos = Event->position().toPoint();
    FDrag = HitTest(pos);
    FDragging = true;
    // A new selection starts from a point inside the picture. Moves keep the raw point, since
    // DragTo measures the raw offset from it.
    FDragStart = FDrag == htCreate ? Clamp(pos) : pos;
    // Moves and resizes are measured against this copy of the selection as it stood before the
    // press.
    FDragOrigin = FSelection;
    if (FDrag == htCreate)
        FSelection = QRect();
    FToolBar->hide();
    update();
}

void TCaptureOverlay::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (FDragging)
        DragTo(pos);
    UpdateCursor(pos);
}

void TCaptureOverlay::mouseReleaseEvent(QMouseEvent* Event) {
    // A release with no left press before it, such as one after a right-click cancel, does
    // nothing.
    if (Event->button() != Qt::LeftButton || !FDragging)
        return;
    DragTo(Event->position().toPoint());
    // Cleared before SetSelection, because PlaceToolBar keeps the toolbar hidden while a drag is
    // on. A click with no movement leaves an empty selection.
    FDragging = false;
    SetSelection(FSelection);
    UpdateCursor(Event->position().toPoint());
}

void TCaptureOverlay::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Anywhere outside the selection, a double click acts as a press, so a new drag can begin.
    if (Event->button() == Qt::LeftButton && FSelection.contains(Event->position().toPoint())) {
        emit UseRequested();
        return;
    }
    mousePressEvent(Event);
}

void TCaptureOverlay::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Escape:
        emit CancelRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ignored during a drag, so a half-drawn selection is never used.
        if (!FSelection.isEmpty() && !FDragging)
            emit UseRequested();
        return;
    case Qt::Key_S:
        if ((Event->modifiers() & Qt::ControlModifier) && !FSelection.isEmpty() && !FDragging) {
            emit SaveRequested();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(Event);
}

void TCaptureOverlay::closeEvent(QCloseEvent* Event) {
    // Without this the overlay would just vanish, and the program, whose window is hidden for the
    // capture, would go on running with no window at all.
    emit CancelRequested();
    QWidget::closeEvent(Event);
}

// Fits the picture to the new size, then clips the current selection to the new picture rectangle
// and moves the toolbar.
void TCaptureOverlay::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    PlacePicture();
    SetSelection(FSelection);
}

// Lines the toolbar's right edge up with the selection's, kept inside the overlay's width. It goes
// below the selection, else above, else inside along the bottom. Example: at overlay height 1080,
// with a 30-high bar and the selection bottom at 1060, y would be 1066 and 1096 is over 1080, so
// the bar goes above.
void TCaptureOverlay::PlaceToolBar() {
    if (FSelection.isEmpty() || FDragging) {
        FToolBar->hide();
        return;
    }
    const QSize s = FToolBar->sizeHint();
    FToolBar->resize(s);
    const int gap = 6;
    const int r = FSelection.left() + FSelection.width();
    const int b = FSelection.top() + FSelection.height();
    const int x = std::clamp(r - s.width(), 0, std::max(0, width() - s.width()));
    int y = b + gap;
    if (y + s.height() > height())
        y = FSelection.top() - gap - s.height(); // no room below
    if (y < 0)
        y = std::max(0, b - gap - s.height()); // nor above: inside
    FToolBar->move(x, y);
    FToolBar->show();
    FToolBar->raise();
}

// Pads the text's bounds by 6 and 3 pixels and moves the box to At, then back inside the overlay.
// It draws a dark rounded box with the text centred in white.
void TCaptureOverlay::PaintLabel(QPainter& Painter, const QString& Text, const QPoint& At) const {
    const QFontMetrics fm(Painter.font());
    QRect box = fm.boundingRect(Text).adjusted(-6, -3, 6, 3);
    box.moveTopLeft(At);
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0, std::max(0, height() - box.height())));
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 3, 3);
    Painter.fillPath(path, QColor(20, 20, 20, 200));
    Painter.setPen(Qt::white);
    Painter.drawText(box, Qt::AlignCenter, Text);
}

void TCaptureOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The black fill is only needed when a centred picture leaves bars uncovered.
    if (FPictureRect != rect())
        painter.fillRect(rect(), Qt::black);
    painter.drawImage(FPictureRect, FShot);
    // Dims everything but the selection; with no selection the whole screen is dimmed.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(FSelection)));
    painter.fillRect(rect(), Dim);
    painter.setClipping(false);

    if (FSelection.isEmpty()) {
        const QString hint = tr("按住鼠标左键拖动选择区域    回车: 用作底图    Esc 或右键: 取消");
        const QFontMetrics fm(painter.font());
        PaintLabel(painter, hint, QPoint((width() - fm.horizontalAdvance(hint)) / 2, 12));
        return;
    }

    painter.setPen(QPen(FrameColor, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset lays the 1-pixel pen on the selection's own edge pixels.
    painter.drawRect(QRectF(FSelection).adjusted(0.5, 0.5, -0.5, -0.5));

    const int l = FSelection.left(), t = FSelection.top();
    const int r = l + FSelection.width(), b = t + FSelection.height();
    // Corners and edge midpoints, clockwise from the top left, on the same edge lines HitTest
    // measures against.
    const QPoint handles[] = {{l, t}, {(l + r) / 2, t}, {r, t}, {r, (t + b) / 2},
                              {r, b}, {(l + r) / 2, b}, {l, b}, {l, (t + b) / 2}};
    painter.setBrush(Qt::white);
    for (const QPoint& h : handles)
        painter.drawRect(QRect(h.x() - HandleSize / 2, h.y() - HandleSize / 2, HandleSize, HandleSize));

    const QString size = SizeText();
    const int labelHeight = QFontMetrics(painter.font()).height() + 6;
    // The label sits 4 pixels above the selection, or just inside its top edge when there is no
    // room above.
    const int above = t - labelHeight - 4;
    PaintLabel(painter, size, QPoint(l, above >= 0 ? above : t + 4));
}

} // namespace moyin

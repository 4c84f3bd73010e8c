/*
 * Widgets for the main window's workspace. TEventPanel passes painting and mouse events to
 * optional callbacks and opens its own popup menu. TScrollBox sizes its client widget from the
 * client's visible children, and it watches them so the scroll range follows every move, resize or
 * show. The banner group box, path bar and zoom bar paint their own gradient backgrounds. The zoom
 * bar also holds the zoom buttons and a message label that a single-shot timer clears.
 */
#include "app/Workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace moyin {

// ---- TEventPanel ----

TEventPanel::TEventPanel(QWidget* parent) : QWidget(parent) {}

// Nothing is painted without OnPaint; the callback gets the rectangle to repaint, so it can limit
// its drawing to that area.
void TEventPanel::paintEvent(QPaintEvent* e) {
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p, e->rect());
}

void TEventPanel::mousePressEvent(QMouseEvent* e) {
    // Each mouse event is accepted so it does not pass on to the parent widget.
    e->accept();
    if (e->button() == Qt::RightButton) {
        FRightDown = true;
        // The press position is kept so the release can tell a click from a right-button drag.
        FRightDownGlobal = e->globalPosition().toPoint();
    }
    if (OnMouseDown)
        OnMouseDown(this, e);
}

void TEventPanel::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (OnMouseMove)
        OnMouseMove(this, e);
}

void TEventPanel::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (OnMouseUp)
        OnMouseUp(this, e);
    // OnMouseUp runs before the menu opens. The menu opens only when the release is less than
    // startDragDistance from the press, measured as Manhattan length, so a right-button drag shows
    // no menu.
    if (e->button() == Qt::RightButton && FRightDown) {
        FRightDown = false;
        const QPoint g = e->globalPosition().toPoint();
        if (FPopupMenu && (g - FRightDownGlobal).manhattanLength() < QApplication::startDragDistance())
            FPopupMenu->popup(g);
    }
}

void TEventPanel::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TEventPanel::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TEventPanel::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // The mouse's menu comes with the button release; only the keyboard's is shown here.
    if (e->reason() != QContextMenuEvent::Mouse && FPopupMenu)
        FPopupMenu->popup(e->globalPos());
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent), FClient(new QWidget) {
    // Not resizable, so only UpdateRange sets the client's size.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FClient->setAutoFillBackground(false);
    // The filter on the client catches ChildAdded, so each new child widget gets the filter too.
    FClient->installEventFilter(this);
    setWidget(FClient);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
}

void TScrollBox::UpdateRange() {
    QSize extent(0, 0);
    for (QObject* o : FClient->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isHidden())
            continue;
        const QRect g = w->geometry();
        // right() is x + width - 1, so adding 2 leaves one spare pixel; for example, a child at x
        // 10 and 100 wide gives an extent width of 111.
        extent = extent.expandedTo(QSize(g.right() + 2, g.bottom() + 2));
    }
    // Content that fits the area without scroll bars gets no scroll bars, even when bars shown for
    // earlier, larger content would make the area look too small for it.
    const QSize full = maximumViewportSize();
    // maximumViewportSize is the area without any scroll bars, so "fits" is judged against the
    // largest the viewport can be.
    const bool fits = extent.width() <= full.width() && extent.height() <= full.height();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (horizontalScrollBarPolicy() != policy) {
        setHorizontalScrollBarPolicy(policy);
        // Both bars always share one policy, and it is set only when it changes.
        setVerticalScrollBarPolicy(policy);
    }
    // Content that fits gets a client filling the whole area. Otherwise the client is at least the
    // viewport size, so scrolling covers the whole extent.
    const QSize need = fits ? full : viewport()->size().expandedTo(extent);
    if (FClient->size() != need)
        FClient->resize(need);
}

void TScrollBox::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    UpdateRange();
    // OnViewportResize runs after the range has been updated, so it sees the new client size.
    if (OnViewportResize)
        OnViewportResize();
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FClient && e->type() == QEvent::ChildAdded) {
        auto* ce = static_cast<QChildEvent*>(e);
        if (ce->child()->isWidgetType())
            ce->child()->installEventFilter(this);
    } else if (watched != FClient && watched->parent() == FClient &&
               (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
        UpdateRange();
    }
    // Events are passed on and never consumed.
    return QScrollArea::eventFilter(watched, e);
}

// ---- TToolsPanel ----

TToolsPanel::TToolsPanel(QWidget* parent) : QWidget(parent) {}

void TToolsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(0xFC, 0xFD, 0xFE));
    g.setColorAt(0.55, QColor(0xE4, 0xEA, 0xF2));
    g.setColorAt(1.0, QColor(0xC9, 0xD3, 0xE0));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x9A, 0xA6, 0xB6));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---- TBannerGroupBox ----

namespace {
constexpr int BannerHeight = 22;
}

TBannerGroupBox::TBannerGroupBox(const QString& caption, const QColor& color, QWidget* parent)
    : QWidget(parent), FCaption(caption), FColor(color) {
    // A top margin of BannerHeight + 1 places laid-out children below the banner and the line
    // drawn at y = BannerHeight.
    setContentsMargins(2, BannerHeight + 1, 2, 2);
}

void TBannerGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColor);
    const QRect banner(0, 0, width(), BannerHeight);
    QLinearGradient g(0, 0, 0, BannerHeight);
    g.setColorAt(0.0, FColor.lighter(135));
    g.setColorAt(1.0, FColor.darker(115));
    p.fillRect(banner, g);
    p.setPen(FColor.darker(150));
    p.drawLine(0, BannerHeight, width(), BannerHeight);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(banner.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, FCaption);
}

// ---- TPathBar ----

TPathBar::TPathBar(int count, QWidget* parent) : QWidget(parent) {
    // The item count is fixed at construction. For any index outside it, Item returns empty and
    // SetItem does nothing.
    for (int i = 0; i < count; ++i)
        FItems << QString();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TPathBar::Item(int index) const {
    return index >= 0 && index < FItems.size() ? FItems[index] : QString();
}

void TPathBar::SetItem(int index, const QString& text) {
    if (index < 0 || index >= FItems.size() || FItems[index] == text)
        return;
    // Reached only for a changed text, so unchanged text causes no repaint.
    FItems[index] = text;
    update();
}

QString TPathBar::Text() const {
    return FItems.join(QStringLiteral(" > "));
}

QSize TPathBar::sizeHint() const {
    return QSize(200, fontMetrics().height() + 10);
}

void TPathBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(0xF7, 0xF8, 0xFA));
    g.setColorAt(1.0, QColor(0xE1, 0xE5, 0xEB));
    p.fillRect(rect(), g);
    p.setPen(QColor(0xA8, 0xB0, 0xBC));
    p.drawLine(0, 0, width(), 0);

    const QFontMetrics fm = fontMetrics();
    const int sepGap = 7;
    // Items start 8 pixels in. Each item is followed by a 7-pixel gap, and a '>' plus another gap
    // goes between items, so an empty item still takes up gaps. Example: items 40 and 30 wide with
    // a 6-wide '>' place the second item at 8 + 40 + 7 + 6 + 7 = 68.
    int x = 8;
    for (int i = 0; i < FItems.size(); ++i) {
        const QString& t = FItems[i];
        const int w = fm.horizontalAdvance(t);
        p.setPen(QColor(0x20, 0x2A, 0x36));
        p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, t);
        x += w + sepGap;
        if (i + 1 < FItems.size()) {
            p.setPen(QColor(0x7A, 0x86, 0x96));
            const int sw = fm.horizontalAdvance(QLatin1Char('>'));
            p.drawText(QRect(x, 0, sw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral(">"));
            x += sw + sepGap;
        }
    }
}

// ---- TZoomBar ----

namespace {

// Uses the same gradient and top line as the path bar, so the two bars look alike.
void PaintBarBackground(QWidget& w) {
    QPainter p(&w);
    QLinearGradient g(0, 0, 0, w.height());
    g.setColorAt(0.0, QColor(0xF7, 0xF8, 0xFA));
    g.setColorAt(1.0, QColor(0xE1, 0xE5, 0xEB));
    p.fillRect(w.rect(), g);
    p.setPen(QColor(0xA8, 0xB0, 0xBC));
    p.drawLine(0, 0, w.width(), 0);
}

} // namespace

TZoomBar::TZoomBar(QWidget* parent) : QWidget(parent), FMessageTimer(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 4, 0);
    layout->setSpacing(2);
    Lab_Message = new QLabel(this);
    Lab_Message->setObjectName(QStringLiteral("Lab_Message"));
    QPalette pal = Lab_Message->palette();
    pal.setColor(QPalette::WindowText, QColor(0x1E, 0x6B, 0x2E));
    Lab_Message->setPalette(pal);
    layout->addWidget(Lab_Message);
    layout->addSpacing(10);
    auto button = [this, layout](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setAutoRaise(true);
        // Tab focus only, so a mouse click does not move keyboard focus to the button.
        b->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(b);
        return b;
    };
    Btn_ZoomOut = button("Btn_ZoomOut", QStringLiteral("－"));
    Lab_Zoom = new QLabel(this);
    Lab_Zoom->setObjectName(QStringLiteral("Lab_Zoom"));
    Lab_Zoom->setAlignment(Qt::AlignCenter);
    // Wide enough for a four-digit percentage, so the label keeps its width as the zoom changes.
    Lab_Zoom->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000%")) + 6);
    layout->addWidget(Lab_Zoom);
    Btn_ZoomIn = button("Btn_ZoomIn", QStringLiteral("＋"));
    Btn_ZoomFit = button("Btn_ZoomFit", tr("适合窗口"));
    Btn_ZoomFit->setCheckable(true);
    Btn_ZoomActual = button("Btn_ZoomActual", QStringLiteral("100%"));
    Btn_ZoomActual->setCheckable(true);
    FMessageTimer->setSingleShot(true);
    connect(FMessageTimer, &QTimer::timeout, Lab_Message, &QLabel::clear);
    // The bar starts at 100% with fit on, so both the fit and 100% buttons are checked.
    SetZoom(1.0, true);
}

void TZoomBar::SetZoom(double zoom, bool fit) {
    // The percentage is rounded; for example, zoom 0.333 shows "33%". The 100% button is checked
    // only within 1e-9 of 1.0, whatever the fit flag is.
    Lab_Zoom->setText(QStringLiteral("%1%").arg(qRound(zoom * 100)));
    Btn_ZoomFit->setChecked(fit);
    Btn_ZoomActual->setChecked(qAbs(zoom - 1.0) < 1e-9);
}

QString TZoomBar::ZoomText() const {
    return Lab_Zoom->text();
}

void TZoomBar::ShowMessage(const QString& text, int ms) {
    Lab_Message->setText(text);
    // Restarting the timer gives a new message its full time, even if an earlier message was still
    // showing.
    FMessageTimer->start(ms);
}

QString TZoomBar::Message() const {
    return Lab_Message->text();
}

void TZoomBar::paintEvent(QPaintEvent*) {
    PaintBarBackground(*this);
}

} // namespace moyin

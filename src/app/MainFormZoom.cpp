// The main window's workspace view: painting the base image at any zoom, fitting, zooming around
// the pointer, and keeping the whole picture reachable.
#include "app/MainForm.h"

#include "core/DrawImage.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace moyin {

namespace {

// Transparent parts of the base image show over a light checkerboard.
const QBrush& CheckerBrush() {
    static const QBrush brush = [] {
        QPixmap tile(16, 16);
        tile.fill(QColor(0xFF, 0xFF, 0xFF));
        QPainter p(&tile);
        p.fillRect(0, 0, 8, 8, QColor(0xD6, 0xD6, 0xD6));
        p.fillRect(8, 8, 8, 8, QColor(0xD6, 0xD6, 0xD6));
        return QBrush(tile);
    }();
    return brush;
}

// The zoom steps of the zoom in and out commands.
constexpr double ZoomSteps[] = {0.05, 0.1, 0.125, 0.25, 0.33, 0.5, 0.67, 0.75, 1.0,
                                1.5,  2.0, 3.0,   4.0,  6.0,  8.0, 12.0, 16.0};
constexpr double MinZoom = 0.01;
constexpr double MaxZoom = 16.0;

QSize ViewSize(QSize picture, double zoom) {
    if (picture.isEmpty())
        return QSize(0, 0);
    return QSize(std::max(1, int(std::lround(picture.width() * zoom))),
                 std::max(1, int(std::lround(picture.height() * zoom))));
}

} // namespace

// ---- workspace ----

void TMainForm::RzPanel1Paint(QPainter& painter, const QRect& exposed) {
    PaintBasePicture(painter, exposed);
    PaintLabelLayer(painter, exposed);
}

void TMainForm::PaintLabelLayer(QPainter& painter, const QRect& exposed) {
    bool styled = false;
    for (const TLabelFrame* f : LabelFrames.Live())
        styled = styled || f->Styled();
    for (const TImageFrame* f : ImageFrames.Live())
        styled = styled || f->Styled();
    // Labels with a look that only the compositor draws: then every label is drawn here by it, in
    // its order, and the label widgets only take the pointer.
    for (TLabelFrame* f : LabelFrames.Live())
        f->SetHollow(styled);
    for (TImageFrame* f : ImageFrames.Live())
        f->SetHollow(styled);
    const QRect r = exposed & QRect(QPoint(0, 0), PanelBase->size());
    if (!styled || r.isEmpty() || FPictureSize.isEmpty())
        return;
    // Text is laid out at the compositor's resolution, whatever the screen's.
    QImage layer(r.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    layer.setDotsPerMeterX(3780);
    layer.setDotsPerMeterY(3780);
    QPainter p(&layer);
    p.translate(-r.topLeft());
    p.scale(FZoom, FZoom);
    const TPictureFacts facts = WorkspaceFacts();
    DrawSceneLabels(p, CurrentScene(), facts, QSize(facts.Width, facts.Height));
    p.end();
    painter.drawImage(r.topLeft(), layer);
}

void TMainForm::PaintBasePicture(QPainter& painter, const QRect& exposed) {
    if (!FBaseImage || FBaseImage->GetImageSize() <= 0)
        return;
    if (FBaseImage->GetPaintClass() != pcImage)
        return;
    const QImage& img = FBaseImage->AdjustedImage();
    if (std::abs(FZoom - 1.0) < 1e-9) {
        const QRect r = exposed & QRect(QPoint(0, 0), img.size());
        if (r.isEmpty())
            return;
        if (img.hasAlphaChannel())
            painter.fillRect(r, CheckerBrush());
        painter.drawImage(r, img, r);
        return;
    }
    const QRect view(QPoint(0, 0), PanelBase->size());
    const QRect r = exposed & view;
    if (r.isEmpty() || img.isNull())
        return;
    if (img.hasAlphaChannel())
        painter.fillRect(r, CheckerBrush());
    if (FZoom < 1.0) {
        // Below 1:1 every repaint draws from one smoothly scaled copy, made once per picture and zoom.
        const QImage& scaled = ScaledPicture();
        painter.drawImage(r, scaled, r);
        return;
    }
    // Above 1:1 the exposed part is drawn from the picture's own pixels, each a square block, so a
    // close look shows the pixels that will be saved; no enlarged copy is ever held.
    const double sx = double(view.width()) / img.width();
    const double sy = double(view.height()) / img.height();
    const QRect source = QRect(QPoint(int(std::floor(r.left() / sx)), int(std::floor(r.top() / sy))),
                               QPoint(int(std::floor(r.right() / sx)), int(std::floor(r.bottom() / sy))))
                             .intersected(img.rect());
    const QRectF target(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
    painter.setClipRect(r);
    painter.drawImage(target, img, source);
}

const QImage& TMainForm::ScaledPicture() {
    const QImage& img = FBaseImage->AdjustedImage();
    const QSize size = PanelBase->size();
    if (FScaledKey != img.cacheKey() || FScaledPicture.size() != size) {
        FScaledPicture = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        FScaledKey = img.cacheKey();
    }
    return FScaledPicture;
}

void TMainForm::ResizeWorkspace(int w, int h) {
    FPictureSize = QSize(std::max(0, w), std::max(0, h));
    // A new picture is shown whole: fitted when it is larger than the visible workspace, at 1:1
    // otherwise, from its top-left, wherever the old one was dragged or scrolled.
    FFitMode = true;
    FZoom = FitZoom();
    LayoutWorkspace();
    Panel->move(1, 1);
    ScrollBox->UpdateRange();
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    if (!FPictureSize.isEmpty()) {
        SetPathItem(1, QString::number(h));
        SetPathItem(3, QString::number(w));
    }
    UpdateLabelFacts();
    PanelBase->repaint();
}

// ---- zoom ----

double TMainForm::FitZoom() const {
    // Before the window is shown there is no visible workspace to fit; the first showing fits then.
    if (FPictureSize.isEmpty() || !ScrollBox->isVisible())
        return 1.0;
    // Room without scroll bars, less the container's frame around the picture.
    const QSize room = ScrollBox->maximumViewportSize() - QSize(4, 4);
    const double z = std::min(
        {1.0, double(room.width()) / FPictureSize.width(), double(room.height()) / FPictureSize.height()});
    return std::max(MinZoom, z);
}

void TMainForm::LayoutWorkspace() {
    const QSize view = ViewSize(FPictureSize, FZoom);
    PanelBase->setGeometry(1, 1, view.width(), view.height());
    Panel->resize(view.width() + 2, view.height() + 2);
    for (TImageFrame* f : ImageFrames.Live())
        f->SetZoom(FZoom);
    for (TLabelFrame* f : LabelFrames.Live())
        f->SetZoom(FZoom);
    ScrollBox->UpdateRange();
    ZoomBar->SetZoom(FZoom, FFitMode);
}

QPointF TMainForm::WorkspaceOrigin() const {
    return QPointF(PanelBase->mapTo(ScrollBox->viewport(), QPoint(0, 0)));
}

void TMainForm::PlaceWorkspaceOrigin(QPointF origin) {
    QScrollBar* hs = ScrollBox->horizontalScrollBar();
    QScrollBar* vs = ScrollBox->verticalScrollBar();
    // The picture's left edge inside the view: no scrolling needed. Past it: the container goes
    // back to its home and the scroll bars take the rest, so they reach every part of the picture.
    auto place = [](double o, int& panel, int& scroll) {
        if (o >= 2.0) {
            panel = int(std::lround(o - 2.0)) + 1;
            scroll = 0;
        } else {
            panel = 1;
            scroll = int(std::lround(2.0 - o));
        }
    };
    int px = 1, py = 1, sx = 0, sy = 0;
    place(origin.x(), px, sx);
    place(origin.y(), py, sy);
    Panel->move(px, py);
    ScrollBox->UpdateRange();
    hs->setValue(sx);
    vs->setValue(sy);
    // Where the range could not take the whole offset, the container keeps the rest.
    for (int i = 0; i < 3; ++i) {
        const QPointF err = origin - WorkspaceOrigin();
        const QPoint d(int(std::lround(err.x())), int(std::lround(err.y())));
        if (d.isNull())
            break;
        Panel->move(Panel->pos() + d);
        ScrollBox->UpdateRange();
    }
}

void TMainForm::ZoomAt(double zoom, QPoint viewportPos) {
    if (FPictureSize.isEmpty()) {
        ZoomBar->SetZoom(FZoom, FFitMode);
        return;
    }
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    const QPointF anchor(viewportPos);
    const QPointF picture = (anchor - WorkspaceOrigin()) / FZoom;
    FZoom = zoom;
    FFitMode = false;
    LayoutWorkspace();
    PlaceWorkspaceOrigin(anchor - picture * zoom);
    PanelBase->update();
}

void TMainForm::SetZoom(double zoom) {
    const QRect vp = ScrollBox->viewport()->rect();
    const QRect shown = QRect(WorkspaceOrigin().toPoint(), PanelBase->size()).intersected(vp);
    ZoomAt(zoom, shown.isEmpty() ? vp.center() : shown.center());
}

void TMainForm::ZoomIn() {
    for (double step : ZoomSteps)
        if (step > FZoom * 1.001) {
            SetZoom(step);
            return;
        }
}

void TMainForm::ZoomOut() {
    double next = 0;
    for (double step : ZoomSteps)
        if (step < FZoom * 0.999)
            next = step;
    if (next > 0)
        SetZoom(next);
}

void TMainForm::ZoomFit() {
    FFitMode = true;
    FZoom = FitZoom();
    LayoutWorkspace();
    PlaceWorkspaceOrigin(QPointF(2, 2));
    PanelBase->update();
}

void TMainForm::ZoomActual() {
    SetZoom(1.0);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ScrollBox->viewport() && WorkspaceDropEvent(e))
        return true;
    if (watched == ScrollBox->viewport() && e->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(e);
        if (we->modifiers() & Qt::ControlModifier) {
            const int steps = we->angleDelta().y();
            if (steps != 0) {
                const QPoint at = we->position().toPoint();
                double target = FZoom;
                if (steps > 0) {
                    for (double step : ZoomSteps)
                        if (step > FZoom * 1.001) {
                            target = step;
                            break;
                        }
                } else {
                    for (double step : ZoomSteps)
                        if (step < FZoom * 0.999)
                            target = step;
                }
                ZoomAt(target, at);
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace moyin

// Workspace responsiveness: one drag step of a text label on a 24-megapixel base image with an
// opacity of 50 pending, from the mouse event to the finished repaint of the window, at 1:1 and
// fitted to the window (where every repaint draws from the cached scaled picture), and of a tiled,
// turned, see-through label whose whole pattern moves with it.
#include "app/Application.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "core/PaintImage.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace moyin;

namespace {

// Counts the paints of the workspace panel and the area they covered.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    qint64 Pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++Paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                Pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

struct Workspace {
    std::unique_ptr<TMainForm> Main;
    TLabelFrame* Label = nullptr;

    Workspace(int width, int height, int alpha, bool fit) {
        Main = std::make_unique<TMainForm>();
        Main->show();
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qRgb(x & 255, y & 255, (x + y) & 255);
        }
        Main->BaseImage().UpdateImage(picture, true);
        Main->BaseImage().SetAlpha(TAlphBlendValue(alpha));
        Main->ResizeWorkspace(width, height);
        // A new picture this large is shown fitted; 1:1 keeps its top-left in view.
        if (!fit)
            Main->ZoomAt(1.0, QPoint(2, 2));
        Main->UpdateLabelBounds();
        QFont f = Main->MainFont();
        // At fit the label is as large on screen as the 1:1 one.
        f.setPointSize(fit ? int(24 / Main->Zoom()) : 24);
        Label = Main->PlaceTextLabel(QStringLiteral("墨印水印 Watermark"), f, Qt::white);
        Label->SetPicturePos(QPoint(int(100 / Main->Zoom()), int(100 / Main->Zoom())));
        QCoreApplication::processEvents(); // first paint builds the adjusted picture
    }
};

// Time per accepted drag step; also reports the median step and how much of the workspace each
// step repainted.
void DragStep(benchmark::State& state, int width, int height, int alpha, bool fit = false,
              bool tiled = false) {
    Workspace ws(width, height, alpha, fit);
    if (tiled) {
        // A turned, see-through pattern over the whole picture: every label is then drawn by the
        // compositor's own code on each repaint.
        ws.Label->SetStyle(40, -30, TLabelTile{120, 90, TOffsetUnit::Pixels, true});
        ws.Main->PanelBase->update();
        QCoreApplication::processEvents();
    }
    state.counters["zoom"] = ws.Main->Zoom();
    PaintCounter counter;
    ws.Main->PanelBase->installEventFilter(&counter);
    TLabelFrame* label = ws.Label;
    const QPoint grab(10, 10);
    // The pointer comes over the label before it presses, as a hand on the mouse does: the
    // window then knows which label is being dragged.
    QEnterEvent enter(grab, label->mapTo(label->window(), grab), label->mapToGlobal(grab));
    QCoreApplication::sendEvent(label, &enter);
    QTest::mousePress(label, Qt::LeftButton, {}, grab);
    std::vector<double> steps;
    int i = 0;
    for (auto _ : state) {
        // Back and forth across a 40-pixel stretch, every step accepted.
        const int dx = (i++ / 20) % 2 ? -2 : 2;
        QElapsedTimer t;
        t.start();
        QTest::mouseMove(label, grab + QPoint(dx, 1 - (i % 2) * 2));
        QCoreApplication::sendPostedEvents(); // the window's update request: the repaint itself
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    QTest::mouseRelease(label, Qt::LeftButton, {}, grab);
    if (counter.Paints < int(steps.size()) / 2)
        state.SkipWithError("the workspace was not repainted per step");
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps.empty() ? 0.0 : steps[steps.size() / 2];
    state.counters["paints_per_step"] =
        double(counter.Paints) / double(std::max<std::size_t>(1, steps.size()));
    state.counters["px_per_paint"] = counter.Paints ? double(counter.Pixels) / counter.Paints : 0.0;
}

void BM_LabelDragStep_24MP_Alpha50(benchmark::State& state) {
    DragStep(state, 6000, 4000, 50);
}
BENCHMARK(BM_LabelDragStep_24MP_Alpha50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LabelDragStep_24MP_Opaque(benchmark::State& state) {
    DragStep(state, 6000, 4000, 100);
}
BENCHMARK(BM_LabelDragStep_24MP_Opaque)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LabelDragStep_24MP_Alpha50_Fit(benchmark::State& state) {
    DragStep(state, 6000, 4000, 50, true);
}
BENCHMARK(BM_LabelDragStep_24MP_Alpha50_Fit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TiledLabelDragStep_24MP_Fit(benchmark::State& state) {
    DragStep(state, 6000, 4000, 100, true, true);
}
BENCHMARK(BM_TiledLabelDragStep_24MP_Fit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TiledLabelDragStep_24MP(benchmark::State& state) {
    DragStep(state, 6000, 4000, 100, false, true);
}
BENCHMARK(BM_TiledLabelDragStep_24MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For scale: repainting all of the workspace that the window shows.
void FullRepaint(benchmark::State& state, bool fit) {
    Workspace ws(6000, 4000, 50, fit);
    PaintCounter counter;
    ws.Main->PanelBase->installEventFilter(&counter);
    for (auto _ : state) {
        ws.Main->PanelBase->update();
        QCoreApplication::sendPostedEvents();
    }
    if (counter.Paints < int(state.iterations()))
        state.SkipWithError("the workspace was not repainted");
    state.counters["px_per_paint"] = counter.Paints ? double(counter.Pixels) / counter.Paints : 0.0;
}

void BM_WorkspaceFullRepaint_24MP_Alpha50(benchmark::State& state) {
    FullRepaint(state, false);
}
BENCHMARK(BM_WorkspaceFullRepaint_24MP_Alpha50)->Unit(benchmark::kMillisecond);

void BM_WorkspaceFullRepaint_24MP_Alpha50_Fit(benchmark::State& state) {
    FullRepaint(state, true);
}
BENCHMARK(BM_WorkspaceFullRepaint_24MP_Alpha50_Fit)->Unit(benchmark::kMillisecond);

// A zoom step below 1:1: the scaled copy is made again, then the visible workspace repainted.
void BM_ZoomStep_24MP_Alpha50(benchmark::State& state) {
    Workspace ws(6000, 4000, 50, true);
    const double zooms[] = {0.125, 0.1};
    int i = 0;
    for (auto _ : state) {
        ws.Main->ZoomAt(zooms[i++ % 2], QPoint(200, 200));
        ws.Main->PanelBase->repaint();
    }
}
BENCHMARK(BM_ZoomStep_24MP_Alpha50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window loads its sounds at the first showing; on a machine without a sound card that
    // would stop the run at the start-up error box. The benchmark is about the workspace only.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    TMoyinApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

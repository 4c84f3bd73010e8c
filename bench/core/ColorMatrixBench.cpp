// Colour matrix throughput on one core, in pixels per second (items_per_second).
#include "core/PaintImage.h"

#include <benchmark/benchmark.h>

using namespace moyin;

namespace {

// A 12-megapixel photo-like picture: smooth gradients with noise, fully opaque.
QImage Photo() {
    // Every pixel is written with qRgb, which sets alpha to 255, so the premultiplied values equal
    // the straight ones and the picture is fully opaque as the comment above says.
    QImage img(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 12345;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // A fixed-seed linear congruential step, so each run builds the same picture; seed >>
            // 27 keeps the top 5 bits (0..31), and subtracting 16 gives noise from -16 to 15.
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            row[x] = qRgb(qBound(0, x * 255 / 4000 + n, 255), qBound(0, y * 255 / 3000 + n, 255),
                          qBound(0, ((x + y) & 511) / 2 + n, 255));
        }
    }
    return img;
}

// A function-local static is built once, on first call; Run calls this before its timed loop, so
// building the 12-megapixel picture is never timed, and every benchmark shares the one copy.
const QImage& SharedPhoto() {
    static const QImage photo = Photo();
    return photo;
}

enum class Mode { NewImage, ReusedBuffer, FloatReference };

// Rates are per CPU second of the one benchmark thread: the figure for one core, whatever
// else the machine is doing.
void Run(benchmark::State& state, const ColorMatrix& m, Mode mode) {
    const QImage& src = SharedPhoto();
    // Declared outside the loop, so ColorMatrixInto gets the same destination image on every
    // iteration, unlike NewImage, which makes a fresh result each time.
    QImage reused;
    for (auto _ : state) {
        switch (mode) {
        case Mode::NewImage: {
            QImage out = ColorMatrixApplied(src, m);
            // Handing the pixel pointer to DoNotOptimize keeps the compiler from dropping the
            // result as unused.
            benchmark::DoNotOptimize(out.constBits());
            break;
        }
        case Mode::ReusedBuffer:
            ColorMatrixInto(src, reused, m);
            benchmark::DoNotOptimize(reused.constBits());
            break;
        case Mode::FloatReference: {
            QImage out = ColorMatrixAppliedReference(src, m);
            benchmark::DoNotOptimize(out.constBits());
            break;
        }
        }
    }
    // Items are pixels: iterations times 4000 x 3000 = 12,000,000, so items_per_second reads as
    // pixels per second.
    state.SetItemsProcessed(state.iterations() * src.width() * src.height());
    // kIsIterationInvariantRate multiplies the per-iteration 12.0 by the iteration count and
    // divides by time; for example, 10 iterations in 0.5 s give 240 MPixel/s.
    state.counters["MPixel/s"] = benchmark::Counter(double(src.width()) * src.height() / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

ColorMatrix Alpha50() {
    // The identity matrix with only its [3][3] entry set to 0.5.
    ColorMatrix m = IdentityMatrix;
    m[3][3] = 0.5f;
    return m;
}

void BM_ColorMatrix_Gray(benchmark::State& state) {
    Run(state, GrayMatrix, Mode::ReusedBuffer);
}
void BM_ColorMatrix_Alpha50(benchmark::State& state) {
    Run(state, Alpha50(), Mode::ReusedBuffer);
}
void BM_ColorMatrix_Gray_NewImage(benchmark::State& state) {
    Run(state, GrayMatrix, Mode::NewImage);
}
void BM_ColorMatrix_Alpha50_NewImage(benchmark::State& state) {
    Run(state, Alpha50(), Mode::NewImage);
}
void BM_ColorMatrix_Gray_FloatReference(benchmark::State& state) {
    Run(state, GrayMatrix, Mode::FloatReference);
}

} // namespace

BENCHMARK(BM_ColorMatrix_Gray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMatrix_Alpha50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMatrix_Gray_NewImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMatrix_Alpha50_NewImage)->Unit(benchmark::kMillisecond);
// The float reference gets a fixed count of 2 iterations.
BENCHMARK(BM_ColorMatrix_Gray_FloatReference)->Unit(benchmark::kMillisecond)->Iterations(2);

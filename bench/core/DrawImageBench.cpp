// The compositor on a 12-megapixel photo (three text labels, two image labels, JPEG out) against
// a plain decode and encode of the same file, and a tiled, turned, semi-transparent text label on
// a 24-megapixel photo. Times are process CPU time, so decoder or
// conversion threads count and other load on the machine does not.
#include "core/DrawImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>

using namespace moyin;

namespace {

QByteArray Encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(img);
    return bytes;
}

// Noise over gradients and soft shapes, so the encoder works as hard as on a real photo.
QByteArray MakePhotoJpeg(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    quint32 seed = 2024;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 26) - 32;
            const int wave = int(40 * std::sin(x / 97.0) * std::cos(y / 61.0));
            row[x] = qRgb(qBound(0, 60 + x * 150 / width + wave + n, 255),
                          qBound(0, 90 + y * 120 / height - wave + n, 255),
                          qBound(0, 140 + ((x ^ y) & 63) + n / 2, 255));
        }
    }
    return Encoded(img, "jpeg");
}

const QByteArray& PhotoJpeg() {
    static const QByteArray jpeg = MakePhotoJpeg(4000, 3000);
    return jpeg;
}

// 24 megapixels, as a full-frame camera takes them.
const QByteArray& LargePhotoJpeg() {
    static const QByteArray jpeg = MakePhotoJpeg(6000, 4000);
    return jpeg;
}

const QByteArray& LogoPng() {
    static const QByteArray png = [] {
        QImage logo(240, 90, QImage::Format_ARGB32_Premultiplied);
        logo.fill(Qt::transparent);
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 240, 90);
        g.setColorAt(0, QColor(255, 80, 0, 220));
        g.setColorAt(1, QColor(0, 90, 255, 160));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 236, 86), 20, 20);
        p.setPen(Qt::white);
        p.setFont(QFont(QString(), 36, QFont::Bold));
        p.drawText(QRect(0, 0, 240, 90), Qt::AlignCenter, QStringLiteral("MOYIN"));
        p.end();
        return Encoded(logo, "png");
    }();
    return png;
}

DrawScene Scene() {
    DrawScene scene;
    auto text = [](const QString& caption, int size, int left, int top) {
        TextLabelData t;
        t.Caption = caption;
        t.FontName = QFontInfo(QFont()).family();
        t.FontSize = size;
        t.Color = QColor(255, 255, 255);
        t.Left = left;
        t.Top = top;
        return t;
    };
    scene.TextLabels = {text(QStringLiteral("© 2024 墨印工坊"), 48, 120, 2700),
                        text(QStringLiteral("Sample watermark\nsecond line"), 28, 2400, 200),
                        text(QStringLiteral("PROOF"), 72, 1600, 1400)};
    scene.TextLabels[0].Bold = true;
    scene.TextLabels[1].Italic = true;
    scene.TextLabels[2].Underline = true;
    scene.ImageLabels = {{7, 3500, 2700, 480, 180}, {7, 100, 100, 1200, 450}};
    scene.ReadImage = [](int, QByteArray& out) {
        out = LogoPng();
        return true;
    };
    return scene;
}

// One text label repeated over the whole picture, turned and at 40 % opacity, with its size and
// spacing relative to the picture.
DrawScene TiledScene() {
    TextLabelData t;
    t.Caption = QStringLiteral("© 墨印工坊 {year}");
    t.FontName = QFontInfo(QFont()).family();
    t.Color = QColor(255, 255, 255);
    t.Bold = true;
    t.Anchor = TAnchor::Center;
    t.SizePercent = 4;
    t.Opacity = 40;
    t.Rotation = -30;
    t.Tile = TLabelTile{8, 8, TOffsetUnit::Percent, true};
    DrawScene scene;
    scene.TextLabels = {t};
    return scene;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QByteArray PlainReencode(const QByteArray& jpeg) {
    QBuffer in;
    in.setData(jpeg);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    QImage img;
    reader.read(&img);
    return Encoded(img, "jpeg");
}

QByteArray Composite(const QByteArray& jpeg, const DrawScene& scene) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    NewDrawImage(jpeg, QString(), scene)->Draw(1, out);
    return bytes;
}

void BM_PlainDecodeEncode(benchmark::State& state) {
    const QByteArray& jpeg = PhotoJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainReencode(jpeg).size());
}

void BM_DrawJpeg(benchmark::State& state) {
    const QByteArray& jpeg = PhotoJpeg();
    const DrawScene scene = Scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(Composite(jpeg, scene).size());
}

// Both in every iteration, so the ratio compares like with like.
void BM_DrawVsPlain(benchmark::State& state) {
    const QByteArray& jpeg = PhotoJpeg();
    const DrawScene scene = Scene();
    double plain = 0, draw = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(PlainReencode(jpeg).size());
        const double t1 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(Composite(jpeg, scene).size());
        const double t2 = ProcessCpuSeconds();
        plain += t1 - t0;
        draw += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["draw_ms"] = draw / n * 1e3;
    state.counters["ratio"] = draw / plain;
}

// The tiled label against the same compositor with no labels and against a plain decode and
// encode, on a 24-megapixel JPEG, all three in every iteration.
void BM_TiledVsPlain(benchmark::State& state) {
    const QByteArray& jpeg = LargePhotoJpeg();
    const DrawScene tiled = TiledScene();
    double plain = 0, bare = 0, styled = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(PlainReencode(jpeg).size());
        const double t1 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(Composite(jpeg, DrawScene{}).size());
        const double t2 = ProcessCpuSeconds();
        benchmark::DoNotOptimize(Composite(jpeg, tiled).size());
        const double t3 = ProcessCpuSeconds();
        plain += t1 - t0;
        bare += t2 - t1;
        styled += t3 - t2;
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["no_labels_ms"] = bare / n * 1e3;
    state.counters["tiled_ms"] = styled / n * 1e3;
    state.counters["tiled_vs_plain"] = styled / plain;
    state.counters["tiled_vs_no_labels"] = styled / bare;
}

} // namespace

BENCHMARK(BM_PlainDecodeEncode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DrawJpeg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DrawVsPlain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_TiledVsPlain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// PNG and lossless-JPEG encoders against Qt's, on generated photo-like pictures.
//
//   bench_imageio [--width W --height H] [--noise N] [--repeat R] [--png-only | --jpeg-only]
//
// PNG: a 12-megapixel photo (gradients, blobs, noise of +-N (default 8), passed through a JPEG at quality 90
// as camera pictures are) written by Qt's PNG writer and by EncodePngFast at several levels (and by libspng
// when the bench was built with it). JPEG: the same photo as a baseline JPEG (4:2:0, 4:4:4, 4:2:0 with
// restart markers) and a progressive one, a small text label drawn, written by a plain Qt decode, paint and
// encode and by EncodeJpegKeepingBlocks, both its writer that keeps the input's scan (baseline inputs) and
// its coefficient writer. Times are the best of R runs, in CPU time of the one thread.
#include "../../tests/common/LibjpegCodec.h"
#include "imageio/FastPng.h"
#include "imageio/LosslessJpeg.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <time.h>

#include <jpeglib.h>

#ifdef MOYIN_BENCH_SPNG
#include <spng.h>
#endif

using namespace moyin;

namespace {

// Builds the same picture on every run: rng is seeded with 11, noise is drawn from [-amount,
// amount] and halved for green, red fades with distance d from (0.4w, 0.45h) measured in picture
// widths, and blue follows a sine wave between 28 and 228 before noise.
QImage MakePhoto(int w, int h, int amount) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-amount, amount);
    const double cx = w * 0.4, cy = h * 0.45;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / w;
            const int r = int(255.0 * x / w * (1 - d)) + noise(rng);
            const int g = int(255.0 * y / h) + noise(rng) / 2;
            const int b = int(128 + 100 * std::sin(x * 0.01 + y * 0.013)) + noise(rng);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

// A quality of -1 leaves the writer at its default; progressive and optimized are passed straight
// to the writer, which is how the fitted-Huffman-table input is made.
QByteArray QtEncode(const QImage& image, const char* format, int quality = -1, bool progressive = false,
                    bool optimized = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimized);
    writer.write(image);
    return bytes;
}

// CPU time of the calling thread in milliseconds, from seconds and nanoseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Best of `repeat` runs, in milliseconds of this thread's CPU time (everything measured runs on
// the calling thread), which other work on a shared machine disturbs far less than wall time;
// `result` keeps the last output.
double Time(int repeat, const std::function<QByteArray()>& run, QByteArray* result) {
    // Starts huge so the first run always sets it; main clamps --repeat to at least 1, so at least
    // one run is measured.
    double best = 1e18;
    for (int i = 0; i < repeat; ++i) {
        const double start = ThreadCpuMs();
        *result = run();
        best = std::min(best, ThreadCpuMs() - start);
    }
    return best;
}

#ifdef MOYIN_BENCH_SPNG
// Packs RGB888 rows into one buffer of width * 3 bytes per row, so no scan-line padding reaches
// libspng; on an encode failure the result stays empty and Line reports a size of 0.
QByteArray SpngEncode(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(rgb.width());
    ihdr.height = uint32_t(rgb.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    QByteArray packed;
    packed.reserve(qsizetype(rgb.width()) * 3 * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    QByteArray out;
    if (spng_encode_image(ctx, packed.constData(), size_t(packed.size()), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(ctx, &size, &error);
        out = QByteArray(static_cast<const char*>(buffer), qsizetype(size));
        // The PNG buffer from libspng is copied into a QByteArray first, then released with free.
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}
#endif

// In picture pixels, inside the default 4000 x 3000 picture.
const QRect kLabel(300, 2400, 900, 160);

// Draws in picture coordinates; the lossless path translates its painter by -origin first, so the
// same call lands on the same pixels of a canvas whose top-left is origin.
void DrawLabel(QPainter& p) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(110);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(kLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("墨印工坊 © 2026"));
}

// Qt always writes 4:2:0 without restart markers; other inputs come from libjpeg.
QByteArray EncodeLibjpeg(const QImage& image, int quality, bool full, int restartRows) {
    test::TCoding coding;
    coding.Restart = restartRows;
    coding.RestartInRows = true;
    // Sampling factors 1 x 1 give 4:4:4 and 2 x 2 give 4:2:0; with RestartInRows set, Restart
    // counts MCU rows, so 1 puts a marker after every row.
    return test::EncodeJpeg(image, full ? 1 : 2, full ? 1 : 2, false, quality, {}, false, coding);
}

// The speed column is baseMs / ms and the size column is bytes / baseBytes; for example, 200 ms
// and 5 MiB against a Qt base of 600 ms and 10 MiB print 3.00x and 50.0%.
void Line(const char* what, double ms, qsizetype bytes, double baseMs, qsizetype baseBytes) {
    std::printf("  %-34s %8.0f ms CPU  %8.2f MiB   %5.2fx time  %6.1f%% size\n", what, ms, bytes / 1048576.0,
                baseMs / ms, 100.0 * double(bytes) / double(baseBytes));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int width = 4000, height = 3000, repeat = 3, amount = 8;
    bool png = true, jpeg = true;
    // Value options take effect only when a value follows; unknown arguments are skipped, and
    // --png-only and --jpeg-only together turn off both sections.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--width" && i + 1 < argc)
            width = std::atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc)
            height = std::atoi(argv[++i]);
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--noise" && i + 1 < argc)
            amount = std::max(0, std::atoi(argv[++i]));
        else if (a == "--png-only")
            jpeg = false;
        else if (a == "--jpeg-only")
            png = false;
    }
    // The picture goes through a quality-90 JPEG and back, so the PNG encoders get JPEG artefacts
    // rather than clean synthetic noise.
    const QByteArray sourceJpeg = QtEncode(MakePhoto(width, height, amount), "jpeg", 90);
    QImage photo;
    photo.loadFromData(sourceJpeg, "jpeg");
    photo = photo.convertToFormat(QImage::Format_ARGB32); // as the batch hands it over
    std::printf("picture %d x %d (%.1f MP), noise %d, best of %d\n", width, height, width * height / 1e6,
                amount, repeat);

    if (png) {
        std::printf("PNG\n");
        QByteArray out;
        const double qtMs = Time(
            repeat, [&] { return QtEncode(photo, "png"); }, &out);
        const qsizetype qtBytes = out.size();
        Line("Qt (libpng, zlib default)", qtMs, qtBytes, qtMs, qtBytes);
        // The same pixels in RGB32, to show what the input format alone costs Qt's writer.
        const QImage opaque = photo.convertToFormat(QImage::Format_RGB32);
        const double qtRgbMs = Time(
            repeat, [&] { return QtEncode(opaque, "png"); }, &out);
        Line("Qt, picture handed over as RGB32", qtRgbMs, out.size(), qtMs, qtBytes);
#ifdef MOYIN_BENCH_SPNG
        const double spngMs = Time(
            repeat, [&] { return SpngEncode(photo); }, &out);
        Line("libspng (RGB, its defaults)", spngMs, out.size(), qtMs, qtBytes);
#endif
        for (int level : {1, 3, 6, 7, 8, 9}) {
            TFastPngOptions options;
            options.Level = level;
            const double ms = Time(
                repeat, [&] { return EncodePngFast(photo, options); }, &out);
            const QByteArray name = "EncodePngFast level " + QByteArray::number(level);
            Line(name.constData(), ms, out.size(), qtMs, qtBytes);
        }
    }

    if (jpeg) {
        struct TInput {
            const char* Name;
            bool Progressive, Full;
            int RestartRows;
            bool Optimized = false;
        };
        // Only the fitted-tables input sets Optimized; none of the libjpeg inputs is progressive,
        // so no progressive flag is lost on that path.
        for (const TInput& kind :
             {TInput{"baseline 4:2:0", false, false, 0}, TInput{"baseline 4:4:4", false, true, 0},
              TInput{"baseline 4:2:0, restart every MCU row", false, false, 1},
              TInput{"baseline 4:2:0, fitted Huffman tables", false, false, 0, true},
              TInput{"progressive 4:2:0", true, false, 0}}) {
            const bool progressive = kind.Progressive;
            // Conversion and input encoding happen outside Time, so only the work per picture is
            // measured.
            const QImage rgb = photo.convertToFormat(QImage::Format_RGB32);
            // 4:4:4 or restart markers send the input to libjpeg; the other kinds, including
            // progressive and fitted tables, come from Qt's writer.
            const QByteArray input = kind.Full || kind.RestartRows
                                         ? EncodeLibjpeg(rgb, 90, kind.Full, kind.RestartRows)
                                         : QtEncode(rgb, "jpeg", 90, progressive, kind.Optimized);
            std::printf("JPEG in and out, quality 90, %s input, label %dx%d\n", kind.Name, kLabel.width(),
                        kLabel.height());
            QByteArray out;
            // The Qt figure decodes, paints and re-encodes at quality 90 with the input's
            // progressive setting; Optimized is not passed, so the output uses standard tables.
            const double qtMs = Time(
                repeat,
                [&] {
                    QImage image;
                    image.loadFromData(input, "jpeg");
                    QPainter p(&image);
                    DrawLabel(p);
                    p.end();
                    return QtEncode(image, "jpeg", 90, progressive);
                },
                &out);
            const qsizetype qtBytes = out.size();
            Line("Qt decode, paint, encode", qtMs, qtBytes, qtMs, qtBytes);
            // Declared outside the lambdas, so after the loop it holds the last run with splice
            // false; the CompactCoding and no-label runs never assign it, and the MCU counts
            // printed at the end come from that run.
            TLosslessJpegResult result;
            for (const bool splice : {true, false}) {
                const double ms = Time(
                    repeat,
                    [&] {
                        TLosslessJpegRequest request;
                        request.Jpeg = input;
                        request.Touched = {kLabel};
                        request.SpliceScan = splice;
                        request.Paint = [](QImage& canvas, const QPoint& origin) {
                            QPainter p(&canvas);
                            p.translate(-origin);
                            DrawLabel(p);
                        };
                        result = EncodeJpegKeepingBlocks(request);
                        return result.Bytes;
                    },
                    &out);
                // The label is chosen after timing from the last splice run's Spliced flag, so it
                // shows whether the scan was really kept or the encoder fell back.
                Line(splice ? (result.Spliced ? "EncodeJpegKeepingBlocks, scan kept"
                                              : "EncodeJpegKeepingBlocks (fell back)")
                            : "  same, coefficient writer",
                     ms, out.size(), qtMs, qtBytes);
            }
            const double compactMs = Time(
                repeat,
                [&] {
                    TLosslessJpegRequest request;
                    request.Jpeg = input;
                    request.Touched = {kLabel};
                    // SpliceScan is left at its default here; only the coding mode differs from
                    // the runs above.
                    request.CompactCoding = true;
                    request.Paint = [](QImage& canvas, const QPoint& origin) {
                        QPainter p(&canvas);
                        p.translate(-origin);
                        DrawLabel(p);
                    };
                    return EncodeJpegKeepingBlocks(request).Bytes;
                },
                &out);
            Line("  same, CompactCoding", compactMs, out.size(), qtMs, qtBytes);
            // The floor: coefficients read and written back with nothing re-encoded.
            const double floorMs = Time(
                repeat,
                [&] {
                    // No Touched rectangles and no Paint, so no block is painted.
                    TLosslessJpegRequest request;
                    request.Jpeg = input;
                    return EncodeJpegKeepingBlocks(request).Bytes;
                },
                &out);
            Line("  same, no label", floorMs, out.size(), qtMs, qtBytes);
            std::printf("    (%d of %d MCUs re-encoded, input %.2f MiB)\n", result.ReencodedMcus,
                        result.TotalMcus, input.size() / 1048576.0);
        }
    }
    return 0;
}

#include "imageio/FastPng.h"
#include "imageio/QuadPixels.h"
#include "imageio/SpareBytes.h"

#include <QColorSpace>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace moyin {
namespace {

struct TCompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorDeleter>;

// Writes a chunk at `at`; 12 bytes more than its data.
size_t PutChunk(uchar* at, const char type[4], const uchar* data, size_t size) {
    qToBigEndian<quint32>(quint32(size), at);
    std::memcpy(at + 4, type, 4);
    if (size > 0)
        std::memcpy(at + 8, data, size);
    const quint32 crc = libdeflate_crc32(0, at + 4, size + 4);
    qToBigEndian<quint32>(crc, at + 8 + size);
    return size + 12;
}

void AppendChunk(QByteArray& out, const char type[4], const uchar* data, size_t size) {
    const qsizetype at = out.size();
    out.resize(at + qsizetype(size) + 12);
    PutChunk(reinterpret_cast<uchar*>(out.data()) + at, type, data, size);
}

QByteArray Deflate(libdeflate_compressor* compressor, const uchar* data, size_t size) {
    QByteArray out = TakeSpareBytes(qsizetype(libdeflate_zlib_compress_bound(compressor, size)));
    const size_t written = libdeflate_zlib_compress(compressor, data, size, out.data(), size_t(out.size()));
    if (written == 0)
        return {};
    out.truncate(qsizetype(written));
    return out;
}

inline int PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

inline uint32_t Cost(uchar v) {
    return uint32_t(std::abs(int(qint8(v))));
}

// The filtered byte i of a row under filter `type`; `prior` is a zero row for the first one.
inline uchar Filtered(int type, const uchar* row, const uchar* prior, size_t i, int bpp) {
    const int x = row[i];
    const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= size_t(bpp) ? prior[i - bpp] : 0;
    switch (type) {
    case 1:
        return uchar(x - a);
    case 2:
        return uchar(x - b);
    case 3:
        return uchar(x - ((a + b) >> 1));
    case 4:
        return uchar(x - PaethPredictor(a, b, c));
    default:
        return uchar(x);
    }
}

// Picks the filter with the smallest sum of absolute signed bytes, the heuristic libpng uses;
// it tracks deflate's output size well. Each filter's cost is its own loop so the compiler can
// vectorise it; the first pixel of a row (no left neighbour) is done apart.
void FilterRow(const uchar* row, const uchar* prior, size_t length, int bpp, uchar* out) {
    const size_t b = size_t(bpp);
    uint64_t sums[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < b && i < length; ++i)
        for (int k = 0; k < 5; ++k)
            sums[k] += Cost(Filtered(k, row, prior, i, bpp));
    uint32_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
    // Sums are flushed every row chunk to keep the 32-bit lanes from overflowing.
    for (size_t start = b; start < length; start += 1 << 20) {
        const size_t stop = std::min(length, start + (size_t(1) << 20));
        none = sub = up = avg = paeth = 0;
        for (size_t i = start; i < stop; ++i)
            none += Cost(row[i]);
        for (size_t i = start; i < stop; ++i)
            sub += Cost(uchar(row[i] - row[i - b]));
        for (size_t i = start; i < stop; ++i)
            up += Cost(uchar(row[i] - prior[i]));
        for (size_t i = start; i < stop; ++i)
            avg += Cost(uchar(row[i] - ((row[i - b] + prior[i]) >> 1)));
        for (size_t i = start; i < stop; ++i)
            paeth += Cost(uchar(row[i] - PaethPredictor(row[i - b], prior[i], prior[i - b])));
        sums[0] += none;
        sums[1] += sub;
        sums[2] += up;
        sums[3] += avg;
        sums[4] += paeth;
    }
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (sums[k] < sums[best])
            best = k;
    out[0] = uchar(best);
    uchar* f = out + 1;
    for (size_t i = 0; i < b && i < length; ++i)
        f[i] = Filtered(best, row, prior, i, bpp);
    switch (best) {
    case 0:
        std::memcpy(f + b, row + b, length > b ? length - b : 0);
        break;
    case 1:
        for (size_t i = b; i < length; ++i)
            f[i] = uchar(row[i] - row[i - b]);
        break;
    case 2:
        for (size_t i = b; i < length; ++i)
            f[i] = uchar(row[i] - prior[i]);
        break;
    case 3:
        for (size_t i = b; i < length; ++i)
            f[i] = uchar(row[i] - ((row[i - b] + prior[i]) >> 1));
        break;
    default:
        for (size_t i = b; i < length; ++i)
            f[i] = uchar(row[i] - PaethPredictor(row[i - b], prior[i], prior[i - b]));
        break;
    }
}

} // namespace

bool PictureIsOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    // Premultiplying keeps alpha: the top byte is the alpha of both formats.
    const QImage quads = HasQuadPixels(image) ? image : image.convertToFormat(QImage::Format_ARGB32);
    // Bounds read once: a call per pixel would keep the loop from being vectorised.
    const int width = quads.width(), height = quads.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(quads.constScanLine(y));
        QRgb all = ~QRgb(0);
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

bool FastPngSupports(const QImage& image) {
    if (image.isNull())
        return false;
    switch (image.format()) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return false;
    default:
        return true;
    }
}

QByteArray EncodePngFast(const QImage& image, const TFastPngOptions& options) {
    if (!FastPngSupports(image))
        return {};
    int colourType;
    int bpp;
    QImage pixels;
    // Opaque 32-bit pictures are turned into RGB a row at a time, as they are filtered: with
    // alpha at 255 everywhere, premultiplied or not, the colour bytes are the RGB ones.
    bool quads = false;
    if (image.format() == QImage::Format_Grayscale8) {
        colourType = 0;
        bpp = 1;
        pixels = image;
    } else if (PictureIsOpaque(image)) {
        colourType = 2;
        bpp = 3;
        quads = HasQuadPixels(image);
        pixels = quads ? image : image.convertToFormat(QImage::Format_RGB888);
    } else {
        colourType = 6;
        bpp = 4;
        // PNG stores straight alpha.
        pixels = image.convertToFormat(QImage::Format_RGBA8888);
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const size_t rowBytes = size_t(width) * size_t(bpp);

    QByteArray filtered = TakeSpareBytes(qsizetype((rowBytes + 1) * size_t(height)));
    auto* filteredRows = reinterpret_cast<uchar*>(filtered.data());
    const std::vector<uchar> zeroRow(rowBytes, 0);
    std::vector<uchar> rgb[2];
    if (quads)
        rgb[0].resize(rowBytes), rgb[1].resize(rowBytes);
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels.constScanLine(y);
        if (quads) {
            const auto* in = reinterpret_cast<const QRgb*>(row);
            uchar* out = rgb[y & 1].data();
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = uchar(qRed(in[x]));
                out[1] = uchar(qGreen(in[x]));
                out[2] = uchar(qBlue(in[x]));
            }
            row = rgb[y & 1].data();
        }
        const uchar* prior = y == 0  ? zeroRow.data()
                             : quads ? rgb[(y - 1) & 1].data()
                                     : pixels.constScanLine(y - 1);
        FilterRow(row, prior, rowBytes, bpp, filteredRows + size_t(y) * (rowBytes + 1));
    }

    TCompressor compressor(libdeflate_alloc_compressor(qBound(1, options.Level, 12)));
    if (!compressor)
        return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size_t(filtered.size()));
    QByteArray idat = Deflate(compressor.get(), filteredRows, size_t(filtered.size()));
    KeepSpareBytes(std::move(filtered));
    if (idat.isEmpty())
        return {};

    QByteArray head("\x89PNG\r\n\x1a\n", 8);
    uchar ihdr[13];
    qToBigEndian<quint32>(quint32(width), ihdr);
    qToBigEndian<quint32>(quint32(height), ihdr + 4);
    ihdr[8] = 8;
    ihdr[9] = uchar(colourType);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    AppendChunk(head, "IHDR", ihdr, sizeof ihdr);

    const QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    if (!icc.isEmpty()) {
        const QByteArray packed =
            Deflate(compressor.get(), reinterpret_cast<const uchar*>(icc.constData()), size_t(icc.size()));
        if (!packed.isEmpty()) {
            QByteArray chunk("ICC Profile");
            chunk.append('\0');
            chunk.append('\0'); // compression method: deflate
            chunk.append(packed);
            AppendChunk(head, "iCCP", reinterpret_cast<const uchar*>(chunk.constData()),
                        size_t(chunk.size()));
        }
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        uchar phys[9];
        qToBigEndian<quint32>(quint32(image.dotsPerMeterX()), phys);
        qToBigEndian<quint32>(quint32(image.dotsPerMeterY()), phys + 4);
        phys[8] = 1; // per metre
        AppendChunk(head, "pHYs", phys, sizeof phys);
    }
    // Chunks of 1 MiB keep every length far from the format's 2^31 limit.
    constexpr qsizetype kIdatChunk = 1 << 20;
    const qsizetype chunks = (idat.size() + kIdatChunk - 1) / kIdatChunk;
    const qsizetype length = head.size() + idat.size() + 12 * chunks + 12;
    // Asked for as if the stream had taken all it could: then every large buffer of a picture of
    // this size, scratch or output, can serve the next picture as any of them.
    QByteArray out = TakeSpareBytes(length - idat.size() + qsizetype(bound));
    out.truncate(length);
    auto* at = reinterpret_cast<uchar*>(out.data());
    std::memcpy(at, head.constData(), size_t(head.size()));
    at += head.size();
    for (qsizetype from = 0; from < idat.size(); from += kIdatChunk)
        at += PutChunk(at, "IDAT", reinterpret_cast<const uchar*>(idat.constData() + from),
                       size_t(std::min(kIdatChunk, idat.size() - from)));
    PutChunk(at, "IEND", nullptr, 0);
    KeepSpareBytes(std::move(idat));
    return out;
}

} // namespace moyin

#include "imageio/FastBmp.h"

#include "imageio/QuadPixels.h"
#include "imageio/SpareBytes.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

namespace moyin {
namespace {

constexpr qsizetype HeaderSize = 14 + 40;

void Put16(uchar*& p, quint16 v) {
    qToLittleEndian(v, p);
    p += 2;
}

void Put32(uchar*& p, quint32 v) {
    qToLittleEndian(v, p);
    p += 4;
}

// Four pixels become twelve bytes at a time, put together from the pixels' values, so the
// machine's byte order does not matter. Returns all pixels ANDed, whose alpha tells whether the
// row was opaque.
QRgb RowToBgr(const QRgb* in, int width, uchar* out) {
    QRgb all = ~0u;
    int x = 0;
    for (; x + 4 <= width; x += 4, out += 12) {
        const quint32 p0 = in[x], p1 = in[x + 1], p2 = in[x + 2], p3 = in[x + 3];
        all &= p0 & p1 & p2 & p3;
        const quint32 w0 = (p0 & 0xffffffu) | (p1 << 24);
        const quint32 w1 = ((p1 >> 8) & 0xffffu) | (p2 << 16);
        const quint32 w2 = ((p2 >> 16) & 0xffu) | (p3 << 8);
        qToLittleEndian(w0, out);
        qToLittleEndian(w1, out + 4);
        qToLittleEndian(w2, out + 8);
    }
    for (; x < width; ++x, out += 3) {
        all &= in[x];
        out[0] = uchar(qBlue(in[x]));
        out[1] = uchar(qGreen(in[x]));
        out[2] = uchar(qRed(in[x]));
    }
    return all;
}

} // namespace

bool FastBmpSupports(const QImage& image) {
    return HasQuadPixels(image);
}

QByteArray EncodeBmpFast(const QImage& image) {
    if (image.isNull() || !FastBmpSupports(image))
        return {};
    const int width = image.width();
    const int height = image.height();
    const qint64 rowBytes = ((qint64(width) * 24 + 31) / 32) * 4;
    const qint64 total = HeaderSize + rowBytes * height;
    if (total > std::numeric_limits<qint32>::max())
        return {};
    QByteArray bytes = TakeSpareBytes(qsizetype(total));
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    *p++ = 'B';
    *p++ = 'M';
    Put32(p, quint32(total));
    Put32(p, 0); // two reserved words
    Put32(p, quint32(HeaderSize));
    Put32(p, 40);
    Put32(p, quint32(width));
    Put32(p, quint32(height));
    Put16(p, 1);
    Put16(p, 24);
    Put32(p, 0); // no compression
    Put32(p, quint32(rowBytes * height));
    Put32(p, quint32(image.dotsPerMeterX()));
    Put32(p, quint32(image.dotsPerMeterY()));
    Put32(p, 0);
    Put32(p, 0);

    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const qsizetype padding = qsizetype(rowBytes - qint64(width) * 3);
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb all = RowToBgr(row, width, p);
        if (premultiplied && qAlpha(all) != 255) {
            // A translucent row is un-premultiplied by Qt itself, so the colours are the ones its
            // own writer gives; a single row stays below Qt's threshold for pooled conversion.
            const QImage line =
                QImage(reinterpret_cast<const uchar*>(row), width, 1, image.bytesPerLine(), image.format())
                    .convertToFormat(QImage::Format_ARGB32);
            if (line.isNull())
                return {};
            RowToBgr(reinterpret_cast<const QRgb*>(line.constScanLine(0)), width, p);
        }
        p += qsizetype(width) * 3;
        std::memset(p, 0, size_t(padding));
        p += padding;
    }
    return bytes;
}

} // namespace moyin

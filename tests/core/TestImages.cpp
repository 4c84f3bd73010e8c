/*
 * Builds the test pictures and byte streams: deterministic opaque patterns, Qt encode and decode
 * round trips, file writes and reads, pixel comparisons that ignore format, and real small JPEG
 * and PNG streams whose headers are patched to claim huge sizes.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <zlib.h>

namespace moyin::test {

QImage Pattern(int width, int height, unsigned seed) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Each pixel is a hash of x, y and seed, so colours look unrelated from pixel to pixel
            // and repeat for the same arguments; alpha is forced opaque.
            unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (seed * 83492791u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            row[x] = 0xff000000u | (h & 0xffffffu);
        }
    }
    return img;
}

QImage Filled(int width, int height, QRgb argb) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(argb);
    return img;
}

QByteArray Encode(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(img))
        return {};
    return bytes;
}

QImage Decode(const QByteArray& bytes) {
    return QImage::fromData(bytes);
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Returns an empty string on open failure or a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QRect InkBox(const QImage& img, QRgb background) {
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    // QRect's |= unions boxes starting from a null rect, so the result stays null if nothing
    // differs.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (row[x] != background)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

QPoint FirstDifference(const QImage& a, const QImage& b) {
    // A size mismatch reports (0, 0), the same as a difference at the first pixel.
    if (a.size() != b.size())
        return {0, 0};
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if (ca.pixel(x, y) != cb.pixel(x, y))
                return {x, y};
    return {-1, -1};
}

QByteArray JpegClaiming(int width, int height) {
    QByteArray jpeg = Encode(Pattern(16, 16), "jpeg");
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = uchar(jpeg[i + 1]);
        // 0xFF C0, C1 or C2 starts a baseline, extended or progressive frame header: after the
        // 2-byte length and 1-byte precision come the height at i + 5 and the width at i + 7,
        // big-endian 16 bits.
        if (uchar(jpeg[i]) == 0xff && marker >= 0xc0 && marker <= 0xc2) {
            qToBigEndian(quint16(height), jpeg.data() + i + 5);
            qToBigEndian(quint16(width), jpeg.data() + i + 7);
            return jpeg;
        }
    }
    return {};
}

QByteArray PngClaiming(int width, int height) {
    QByteArray png = Encode(Pattern(16, 16), "png");
    // Signature (8), chunk length (4), "IHDR" (4), width, height, ..., checksum after 13 data bytes.
    qToBigEndian(quint32(width), png.data() + 16);
    qToBigEndian(quint32(height), png.data() + 20);
    // The checksum covers the chunk type and 13 data bytes, 17 bytes from offset 12, and is stored
    // at 12 + 17 = 29.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
    qToBigEndian(quint32(crc), png.data() + 29);
    return png;
}

} // namespace moyin::test

/*
 * Finds the first quantisation table with id 0 by walking the JPEG marker segments from SOI, and
 * moves its entries from zig-zag into natural order. It then scales the Annex K luminance table by
 * the IJG formula at every quality from 1 to 100. The quality whose scaled table has the smallest
 * sum of absolute differences from the file's table is the estimate.
 */
#include "imageio/JpegQuality.h"

#include <cstdlib>
#include <limits>

namespace moyin {

namespace {
// The example luminance table of the JPEG standard (Annex K), natural order.
constexpr std::array<int, 64> kStandardLuminance = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};

// Position in natural order of the k-th coefficient of the zig-zag order tables are stored in.
constexpr std::array<int, 64> kZigZagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int ScaledEntry(int base, int quality) {
    // Quality 50 gives scale 100, so the entries stay the same. Quality 75 gives scale 50, so base
    // 16 becomes (16*50+50)/100 = 8. Quality 25 gives scale 200. Callers pass only 1..100, so the
    // division never sees zero.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const int value = (base * scale + 50) / 100;
    // Baseline tables hold 8-bit entries; IJG clamps the same way.
    return value < 1 ? 1 : (value > 255 ? 255 : value);
}
} // namespace

std::optional<std::array<int, 64>> ReadJpegLuminanceTable(const QByteArray& jpeg) {
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (p[pos] != 0xFF)
            return std::nullopt;
        const unsigned char marker = p[pos + 1];
        // A run of 0xFF fill bytes is stepped over one at a time until the marker byte itself is
        // reached.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // SOI, RSTn and TEM have no length field, so only their two marker bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data or end: tables come before
            return std::nullopt;
        // The big-endian length counts its own two bytes but not the marker, so end is the first
        // byte after the segment.
        const qsizetype length = (qsizetype(p[pos + 2]) << 8) | p[pos + 3];
        const qsizetype end = pos + 2 + length;
        if (length < 2 || end > n)
            return std::nullopt;
        if (marker == 0xDB) {
            qsizetype q = pos + 4;
            while (q < end) {
                const int precision = p[q] >> 4;
                const int id = p[q] & 0x0F;
                // A nonzero precision nibble means 16-bit entries: 128 bytes instead of 64.
                const qsizetype size = precision ? 128 : 64;
                if (q + 1 + size > end)
                    return std::nullopt;
                // The first table 0 met is returned, even if a later DQT redefines it.
                if (id == 0) {
                    std::array<int, 64> table{};
                    for (int k = 0; k < 64; ++k) {
                        const int v = precision ? (p[q + 1 + 2 * k] << 8) | p[q + 2 + 2 * k] : p[q + 1 + k];
                        table[kZigZagToNatural[k]] = v;
                    }
                    return table;
                }
                q += 1 + size;
            }
        }
        pos = end;
    }
    return std::nullopt;
}

int EstimateJpegQuality(const std::array<int, 64>& table) {
    int best = 75;
    long bestError = std::numeric_limits<long>::max();
    for (int quality = 1; quality <= 100; ++quality) {
        long error = 0;
        for (int i = 0; i < 64; ++i)
            error += std::labs(long(table[i]) - ScaledEntry(kStandardLuminance[i], quality));
        // The strict comparison keeps the lower quality on ties, and quality 1 always replaces the
        // initial 75.
        if (error < bestError) {
            bestError = error;
            best = quality;
        }
    }
    return best;
}

int EstimateJpegQuality(const QByteArray& jpeg) {
    const auto table = ReadJpegLuminanceTable(jpeg);
    return table ? EstimateJpegQuality(*table) : -1;
}

} // namespace moyin

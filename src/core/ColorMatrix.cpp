// Colour matrices on 32-bit pictures. Every path works on unpremultiplied channels and
// premultiplies the result, exactly as the reference evaluation does; the fast paths only skip
// terms that are exactly zero and take per-channel products from tables holding the very
// same float products, so they agree with the reference bit for bit.
#include "PaintImage.h"

#include <QColorSpace>
#include <QImage>
#include <cmath>

namespace moyin {

const ColorMatrix IdentityMatrix = {{
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
}};

const ColorMatrix GrayMatrix = {{
    {0.3f, 0.3f, 0.3f, 0.0f, 0.0f},
    {0.59f, 0.59f, 0.59f, 0.0f, 0.0f},
    {0.11f, 0.11f, 0.11f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
}};

namespace {

inline float Channel(std::uint32_t c) { return float(c) / 255.0f; }

// Clamp to 0..1 and round to the nearest of 0..255 (NaN counts as 0).
inline std::uint32_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    return std::uint32_t(v * 255.0f + 0.5f);
}

// One output channel j of the reference evaluation, the sum taken in row order.
inline std::uint32_t Column(const float in[4], const ColorMatrix& m, int j) {
    float s = in[0] * m[0][j];
    s += in[1] * m[1][j];
    s += in[2] * m[2][j];
    s += in[3] * m[3][j];
    s += m[4][j];
    return ToByte(s);
}

inline QRgb Unpremultiplied(QRgb p) { return qAlpha(p) == 255 ? p : qUnpremultiply(p); }

QRgb ReferencePixel(QRgb premultiplied, const ColorMatrix& m) {
    const QRgb u = Unpremultiplied(premultiplied);
    const float in[4] = {Channel(qRed(u)), Channel(qGreen(u)), Channel(qBlue(u)), Channel(qAlpha(u))};
    return qPremultiply(qRgba(Column(in, m, 0), Column(in, m, 1), Column(in, m, 2), Column(in, m, 3)));
}

bool Finite(const ColorMatrix& m) {
    for (const auto& row : m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// The alpha column is a pure scale: (0, 0, 0, s, 0).
bool AlphaIsScale(const ColorMatrix& m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[4][3] == 0.0f;
}

bool ColourIsIdentity(const ColorMatrix& m) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

// Red, green and blue all receive the same weighted sum of the colour channels.
bool ColourIsGray(const ColorMatrix& m) {
    for (int i = 0; i < 3; ++i)
        if (m[i][0] != m[i][1] || m[i][0] != m[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (m[3][j] != 0.0f || m[4][j] != 0.0f) return false;
    return true;
}

struct AlphaTable {
    std::uint8_t v[256];
    explicit AlphaTable(const ColorMatrix& m) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            const float in[4] = {0.0f, 0.0f, 0.0f, Channel(a)};
            v[a] = std::uint8_t(Column(in, m, 3));
        }
    }
};

// in[i] * m[i][0] for every channel value, the products the reference forms.
struct GrayTables {
    float r[256], g[256], b[256];
    explicit GrayTables(const ColorMatrix& m) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            r[c] = Channel(c) * m[0][0];
            g[c] = Channel(c) * m[1][0];
            b[c] = Channel(c) * m[2][0];
        }
    }
};

// Premultiplies an opaque colour by a, as qPremultiply does.
inline QRgb PremultiplyBy(QRgb rgb, std::uint32_t a) {
    std::uint32_t t = (rgb & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    std::uint32_t x = ((rgb >> 8) & 0xff) * a;
    x = (x + ((x >> 8) & 0xff) + 0x80);
    x &= 0xff00;
    return x | t | (a << 24);
}

void IdentityAlphaRow(const QRgb* src, QRgb* dst, int n, const AlphaTable& alpha) {
    const std::uint32_t opaque = alpha.v[255];
    for (int x = 0; x < n; ++x) {
        const QRgb p = src[x];
        const std::uint32_t a = p >> 24;
        if (a == 255) {
            dst[x] = opaque == 255 ? p : PremultiplyBy(p, opaque);
        } else {
            dst[x] = PremultiplyBy(qUnpremultiply(p), alpha.v[a]);
        }
    }
}

void GrayRow(const QRgb* src, QRgb* dst, int n, const GrayTables& t, const AlphaTable& alpha) {
    for (int x = 0; x < n; ++x) {
        const QRgb p = src[x];
        const std::uint32_t a = p >> 24;
        const QRgb u = a == 255 ? p : qUnpremultiply(p);
        float s = t.r[(u >> 16) & 0xff];
        s += t.g[(u >> 8) & 0xff];
        s += t.b[u & 0xff];
        const std::uint32_t gray = ToByte(s) * 0x010101u;
        const std::uint32_t na = alpha.v[a];
        dst[x] = na == 255 ? (0xff000000u | gray) : PremultiplyBy(gray, na);
    }
}

// Runs the matrix from src rows into dst rows (both ARGB32_Premultiplied or RGB32 sources,
// which hold the same bits for opaque pixels); src may be dst.
void Run(const QImage& src, QImage& dst, const ColorMatrix& m) {
    const int w = src.width(), h = src.height();
    const bool fastAlpha = Finite(m) && AlphaIsScale(m);
    if (fastAlpha && ColourIsIdentity(m)) {
        const AlphaTable alpha(m);
        for (int y = 0; y < h; ++y)
            IdentityAlphaRow(reinterpret_cast<const QRgb*>(src.constScanLine(y)),
                             reinterpret_cast<QRgb*>(dst.scanLine(y)), w, alpha);
    } else if (fastAlpha && ColourIsGray(m)) {
        const AlphaTable alpha(m);
        const GrayTables tables(m);
        for (int y = 0; y < h; ++y)
            GrayRow(reinterpret_cast<const QRgb*>(src.constScanLine(y)),
                    reinterpret_cast<QRgb*>(dst.scanLine(y)), w, tables, alpha);
    } else {
        for (int y = 0; y < h; ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
            for (int x = 0; x < w; ++x) d[x] = ReferencePixel(s[x], m);
        }
    }
}

bool ReadsAsPremultiplied(QImage::Format f) {
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}

} // namespace

void ApplyColorMatrix(QImage& img, const ColorMatrix& m) {
    if (img.isNull()) return;
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        img = std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Run(img, img, m);
}

QImage ColorMatrixApplied(const QImage& src, const ColorMatrix& m) {
    if (src.isNull()) return {};
    if (!ReadsAsPremultiplied(src.format())) {
        QImage copy = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Run(copy, copy, m);
        return copy;
    }
    QImage dst(src.size(), QImage::Format_ARGB32_Premultiplied);
    if (dst.isNull()) throw ImageError(QStringLiteral("内存不足,无法处理图像."));
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    dst.setColorSpace(src.colorSpace());
    Run(src, dst, m);
    return dst;
}

QImage ColorMatrixAppliedReference(const QImage& src, const ColorMatrix& m) {
    if (src.isNull()) return {};
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) d[x] = ReferencePixel(d[x], m);
    }
    return img;
}

} // namespace moyin

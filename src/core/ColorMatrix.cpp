// Colour matrices on 32-bit pictures. Every path works on unpremultiplied channels and
// premultiplies the result, exactly as the reference evaluation does; the fast paths only skip
// terms that are exactly zero and take per-channel products from tables holding the very
// same float products, so they agree with the reference bit for bit.
#include "PaintImage.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline float Channel(std::uint32_t c) {
    return float(c) / 255.0f;
}

// Clamp to 0..1 and round to the nearest of 0..255 (NaN counts as 0).
inline std::uint32_t ToByte(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        v = 1.0f;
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

inline QRgb Unpremultiplied(QRgb p) {
    return qAlpha(p) == 255 ? p : qUnpremultiply(p);
}

QRgb ReferencePixel(QRgb premultiplied, const ColorMatrix& m) {
    const QRgb u = Unpremultiplied(premultiplied);
    const float in[4] = {Channel(qRed(u)), Channel(qGreen(u)), Channel(qBlue(u)), Channel(qAlpha(u))};
    return qPremultiply(qRgba(Column(in, m, 0), Column(in, m, 1), Column(in, m, 2), Column(in, m, 3)));
}

bool Finite(const ColorMatrix& m) {
    for (const auto& row : m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The alpha column is a pure scale: (0, 0, 0, s, 0).
bool AlphaIsScale(const ColorMatrix& m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[4][3] == 0.0f;
}

bool ColourIsIdentity(const ColorMatrix& m) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
    return true;
}

// Red, green and blue all receive the same weighted sum of the colour channels.
bool ColourIsGray(const ColorMatrix& m) {
    for (int i = 0; i < 3; ++i)
        if (m[i][0] != m[i][1] || m[i][0] != m[i][2])
            return false;
    for (int j = 0; j < 3; ++j)
        if (m[3][j] != 0.0f || m[4][j] != 0.0f)
            return false;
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

#if defined(__SSE2__)
// Four pixels at once when all four are opaque; qPremultiply's rounding in 16-bit lanes:
// (c * a + ((c * a) >> 8) + 0x80) >> 8, which also turns an alpha of 255 into a.
inline __m128i PremultiplyBy4(__m128i p, __m128i a16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), a16);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), a16);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half), 8);
    return _mm_packus_epi16(lo, hi);
}

inline bool AllOpaque(__m128i p) {
    const __m128i amask = _mm_set1_epi32(int(0xff000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, amask), amask)) == 0xffff;
}

// The reference's c / 255 * k for each channel, summed in row order, clamped and rounded.
inline __m128i Gray4(__m128i p, __m128 kr, __m128 kg, __m128 kb) {
    const __m128i ff = _mm_set1_epi32(0xff);
    const __m128 v255 = _mm_set1_ps(255.0f);
    const __m128 fr = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), ff)), v255);
    const __m128 fg = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), ff)), v255);
    const __m128 fb = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(p, ff)), v255);
    __m128 s = _mm_mul_ps(fr, kr);
    s = _mm_add_ps(s, _mm_mul_ps(fg, kg));
    s = _mm_add_ps(s, _mm_mul_ps(fb, kb));
    s = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i g = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(s, v255), _mm_set1_ps(0.5f)));
    return _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)),
                        _mm_or_si128(_mm_slli_epi32(g, 16), _mm_set1_epi32(int(0xff000000u))));
}
#endif

inline QRgb IdentityAlphaPixel(QRgb p, const AlphaTable& alpha) {
    const std::uint32_t a = p >> 24;
    if (a == 255)
        return PremultiplyBy(p, alpha.v[255]);
    return PremultiplyBy(qUnpremultiply(p), alpha.v[a]);
}

void IdentityAlphaRow(const QRgb* src, QRgb* dst, int n, const AlphaTable& alpha) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i a16 = _mm_set1_epi16(short(alpha.v[255]));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if (AllOpaque(p)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), PremultiplyBy4(p, a16));
        } else {
            for (int k = 0; k < 4; ++k)
                dst[x + k] = IdentityAlphaPixel(src[x + k], alpha);
        }
    }
#endif
    for (; x < n; ++x)
        dst[x] = IdentityAlphaPixel(src[x], alpha);
}

inline QRgb GrayPixel(QRgb p, const GrayTables& t, const AlphaTable& alpha) {
    const std::uint32_t a = p >> 24;
    const QRgb u = a == 255 ? p : qUnpremultiply(p);
    float s = t.r[(u >> 16) & 0xff];
    s += t.g[(u >> 8) & 0xff];
    s += t.b[u & 0xff];
    const std::uint32_t gray = ToByte(s) * 0x010101u;
    const std::uint32_t na = alpha.v[a];
    return na == 255 ? (0xff000000u | gray) : PremultiplyBy(gray, na);
}

void GrayRow(const QRgb* src, QRgb* dst, int n, const ColorMatrix& m, const GrayTables& t,
             const AlphaTable& alpha) {
    int x = 0;
#if defined(__SSE2__)
    if (alpha.v[255] == 255) {
        const __m128 kr = _mm_set1_ps(m[0][0]), kg = _mm_set1_ps(m[1][0]), kb = _mm_set1_ps(m[2][0]);
        for (; x + 4 <= n; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            if (AllOpaque(p)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Gray4(p, kr, kg, kb));
            } else {
                for (int k = 0; k < 4; ++k)
                    dst[x + k] = GrayPixel(src[x + k], t, alpha);
            }
        }
    }
#else
    (void)m;
#endif
    for (; x < n; ++x)
        dst[x] = GrayPixel(src[x], t, alpha);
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
                    reinterpret_cast<QRgb*>(dst.scanLine(y)), w, m, tables, alpha);
    } else {
        for (int y = 0; y < h; ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
            for (int x = 0; x < w; ++x)
                d[x] = ReferencePixel(s[x], m);
        }
    }
}

// A large output is backed by huge pages where the system offers them: faulting in a fresh
// 48 MB buffer page by page otherwise costs as much as the matrix itself.
QImage NewPicture(QSize size) {
#if defined(__linux__)
    constexpr std::size_t Huge = std::size_t(2) << 20;
    const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
    if (bytes >= 4 * Huge) {
        const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
        if (void* data = std::aligned_alloc(Huge, rounded)) {
            madvise(data, rounded, MADV_HUGEPAGE);
            QImage img(
                static_cast<uchar*>(data), size.width(), size.height(), size.width() * 4,
                QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, data);
            if (!img.isNull())
                return img;
            std::free(data);
        }
    }
#endif
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

bool ReadsAsPremultiplied(QImage::Format f) {
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}

} // namespace

void ApplyColorMatrix(QImage& img, const ColorMatrix& m) {
    if (img.isNull())
        return;
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        img = std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Run(img, img, m);
}

void ColorMatrixInto(const QImage& src, QImage& dst, const ColorMatrix& m) {
    if (src.isNull()) {
        dst = QImage();
        return;
    }
    if (!ReadsAsPremultiplied(src.format())) {
        dst = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Run(dst, dst, m);
        return;
    }
    const bool reusable = dst.size() == src.size() && dst.format() == QImage::Format_ARGB32_Premultiplied &&
                          dst.isDetached() && dst.constBits() != src.constBits();
    if (!reusable) {
        dst = NewPicture(src.size());
        if (dst.isNull())
            throw ImageError(QCoreApplication::translate("ImageError", "内存不足,无法处理图像."));
    }
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    dst.setColorSpace(src.colorSpace());
    Run(src, dst, m);
}

QImage ColorMatrixApplied(const QImage& src, const ColorMatrix& m) {
    QImage dst;
    ColorMatrixInto(src, dst, m);
    return dst;
}

QImage ColorMatrixAppliedReference(const QImage& src, const ColorMatrix& m) {
    if (src.isNull())
        return {};
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            d[x] = ReferencePixel(d[x], m);
    }
    return img;
}

} // namespace moyin

/*
 * Encodes opaque 32-bit pictures as WebP through libwebp, lossy or, at quality 100, lossless. When
 * the picture carries a valid colour space, the plain file is rebuilt with libwebp's mux as an
 * extended file with an ICC chunk. If any mux step fails, the plain file is returned without the
 * profile.
 */
#include "FastWebp.h"

#include "FastPng.h"
#include "QuadPixels.h"

#include <QColorSpace>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>

namespace moyin {

bool FastWebpSupports(const QImage& image) {
    // RGB32 is taken without looking at its pixels; other 32-bit formats pass only after a scan
    // finds every pixel opaque.
    return HasQuadPixels(image) && image.width() <= WEBP_MAX_DIMENSION &&
           image.height() <= WEBP_MAX_DIMENSION &&
           (image.format() == QImage::Format_RGB32 || PictureIsOpaque(image));
}

QByteArray EncodeWebpFast(const QImage& image, int quality) {
    if (!FastWebpSupports(image))
        return {};
    WebPPicture picture;
    WebPConfig config;
    if (!WebPPictureInit(&picture) || !WebPConfigInit(&config))
        return {};
    // Frees the picture's buffers on every return from here on.
    const std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> ownPicture(&picture, WebPPictureFree);
    // Quality 80 gives lossy at 80; quality 100 switches to lossless with 70 as the effort value.
    // Alpha quality follows either way.
    const int asked = quality < 0 ? 75 : std::min(quality, 100);
    config.lossless = asked == 100;
    config.quality = config.lossless ? 70 : float(asked); // lossless: the effort, libwebp's default
    config.alpha_quality = int(config.quality);
    picture.width = image.width();
    picture.height = image.height();
    // Lossless codes the pixels themselves; lossy goes to YUV at import, as libwebp would convert
    // them later anyway.
    picture.use_argb = config.lossless;
    // A QRgb lies in memory as blue, green, red, alpha; the alpha byte is 255 here.
    if (!WebPPictureImportBGRX(&picture, image.constBits(), int(image.bytesPerLine())))
        return {};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const std::unique_ptr<WebPMemoryWriter, decltype(&WebPMemoryWriterClear)> ownWriter(
        &writer, WebPMemoryWriterClear);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture))
        return {};
    // Copied here because ownWriter frees writer.mem on return.
    const QByteArray plain(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    if (!image.colorSpace().isValid())
        return plain;
    // The profile goes into an extended file, chunk by chunk as Qt's writer puts it there.
    const std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), WebPMuxDelete);
    if (!mux)
        return plain;
    const WebPData data = {writer.mem, writer.size};
    // With 0 as the last argument the mux refers to writer.mem instead of copying it, so the
    // writer must outlive the assembly, which ownWriter ensures.
    WebPMuxSetImage(mux.get(), &data, 0);
    // The sides are stored minus one as 24-bit little-endian values: width 1920 gives 1919, the
    // bytes 0x7F, 0x07, 0x00.
    const unsigned w = unsigned(image.width() - 1), h = unsigned(image.height() - 1);
    const uint8_t vp8x[10] = {0x20,
                              0,
                              0,
                              0,
                              uint8_t(w),
                              uint8_t(w >> 8),
                              uint8_t(w >> 16),
                              uint8_t(h),
                              uint8_t(h >> 8),
                              uint8_t(h >> 16)};
    const WebPData vp8xData = {vp8x, sizeof vp8x};
    if (WebPMuxSetChunk(mux.get(), "VP8X", &vp8xData, 0) != WEBP_MUX_OK)
        return plain;
    const QByteArray icc = image.colorSpace().iccProfile();
    // Also referenced rather than copied, so `icc` must stay alive until WebPMuxAssemble has run.
    const WebPData iccData = {reinterpret_cast<const uint8_t*>(icc.constData()), size_t(icc.size())};
    if (WebPMuxSetChunk(mux.get(), "ICCP", &iccData, 0) != WEBP_MUX_OK)
        return plain;
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        WebPDataClear(&assembled);
        return plain;
    }
    // Copied out before WebPDataClear frees the assembled buffer.
    QByteArray out(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    return out;
}

} // namespace moyin

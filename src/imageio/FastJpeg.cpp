/*
 * Turns JPEG files into RGB32 pictures and 32-bit pictures back into JPEG bytes with libjpeg,
 * matching the choices Qt's JPEG reader and writer make. Decoding fills the caller's picture a
 * batch of scanlines at a time and gives up on anything that could decode differently from Qt's
 * reader. Encoding hands libjpeg the rows as they lie in memory and streams its output into a
 * QByteArray through TByteArrayDestination, which grows it by doubling. SetDensity and
 * WriteProfile must run in the order EncodeJpegFast calls them, after the defaults are set and
 * after compression has started.
 */
#include "imageio/FastJpeg.h"

#include "imageio/JpegLib.h"
#include "imageio/QuadPixels.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <vector>

namespace moyin {
namespace {

// Output straight into a QByteArray that doubles when full: no second copy of the file.
struct TByteArrayDestination {
    // Must stay the first member: Of casts libjpeg's dest pointer straight back to the whole
    // struct.
    jpeg_destination_mgr Manager{};
    QByteArray* Out = nullptr;

    static TByteArrayDestination* Of(j_compress_ptr info) {
        return reinterpret_cast<TByteArrayDestination*>(info->dest);
    }
    static void Init(j_compress_ptr info) {
        TByteArrayDestination* d = Of(info);
        // The whole pre-sized array is the first buffer, so Out must be non-empty before
        // compression starts.
        d->Manager.next_output_byte = reinterpret_cast<JOCTET*>(d->Out->data());
        d->Manager.free_in_buffer = std::size_t(d->Out->size());
    }
    static boolean Grow(j_compress_ptr info) {
        TByteArrayDestination* d = Of(info);
        // Called only when the buffer is full.
        const qsizetype used = d->Out->size();
        // For example, a full 65536-byte array becomes 131072 bytes and writing resumes at offset
        // 65536 with 65536 bytes free. The pointer is taken again because resizing may move the
        // data.
        d->Out->resize(used * 2);
        d->Manager.next_output_byte = reinterpret_cast<JOCTET*>(d->Out->data()) + used;
        d->Manager.free_in_buffer = std::size_t(d->Out->size() - used);
        return TRUE;
    }
    static void Term(j_compress_ptr info) {
        TByteArrayDestination* d = Of(info);
        // Cuts off the unused tail: 131072 bytes with 20000 still free leaves 111072.
        d->Out->resize(d->Out->size() - qsizetype(d->Manager.free_in_buffer));
    }
};

// JFIF density as Qt's writer picks it: whichever unit rounds the resolution with less error.
void SetDensity(jpeg_compress_struct& info, const QImage& image) {
    const int dpmX = image.dotsPerMeterX(), dpmY = image.dotsPerMeterY();
    // Each error is measured in dots per inch; the centimetre error is scaled by 2.54 so the two
    // compare. With 2835 dots per metre, inches give 72.009 (total error 0.018) and centimetres
    // give 28.35 (error 0.7 × 2.54 = 1.778), so 72 dpi is written.
    const double diffInch = qAbs(dpmX * 2.54 / 100. - qRound(dpmX * 2.54 / 100.)) +
                            qAbs(dpmY * 2.54 / 100. - qRound(dpmY * 2.54 / 100.));
    const double diffCm =
        (qAbs(dpmX / 100. - qRound(dpmX / 100.)) + qAbs(dpmY / 100. - qRound(dpmY / 100.))) * 2.54;
    // A tie goes to centimetres: 10000 dots per metre is exactly 254 dpi and exactly 100 per cm,
    // and the cm branch is taken.
    if (diffInch < diffCm) {
        info.density_unit = 1; // dots per inch
        info.X_density = UINT16(qRound(dpmX * 2.54 / 100.));
        info.Y_density = UINT16(qRound(dpmY * 2.54 / 100.));
    } else {
        info.density_unit = 2; // dots per centimetre
        info.X_density = UINT16((dpmX + 50) / 100);
        info.Y_density = UINT16((dpmY + 50) / 100);
    }
}

// The colour profile in APP2 markers of at most 65533 bytes, numbered from 1, as Qt writes it.
void WriteProfile(jpeg_compress_struct& info, const QImage& image) {
    const QByteArray profile = image.colorSpace().iccProfile();
    if (profile.isEmpty())
        return;
    static const QByteArray signature("ICC_PROFILE", 12);
    // Each marker carries the 12-byte signature with its terminating NUL, then two count bytes,
    // leaving 65519 profile bytes. A 100000-byte profile takes two markers, of 65519 and 34481
    // bytes.
    constexpr qsizetype most = 65533 - (12 + 2);
    const qsizetype markers = (profile.size() + most - 1) / most;
    // The marker count has to fit in one byte; the failure is caught in EncodeJpegFast, which then
    // returns nothing.
    if (markers > 255)
        throw TJpegFailure("colour profile too large");
    qsizetype at = 0;
    for (qsizetype marker = 1; marker <= markers; ++marker) {
        const qsizetype length = std::min(profile.size() - at, most);
        const QByteArray block = signature + char(marker) + char(markers) + profile.mid(at, length);
        jpeg_write_marker(&info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(block.constData()),
                          unsigned(block.size()));
        at += length;
    }
}

} // namespace

int JpegEighths(QSize stored, QSize target) {
    // The side that shrinks least decides. Stored 4000×3000 asked for at 1000×750 gives f = 4 and
    // M = 2; at 1200×900, f ≈ 3.33 and 8/f = 2.4 rounds up to 3. A target larger than the stored
    // picture gives M = 8, a full-size decode.
    const double f = qMin(double(stored.width()) / target.width(), double(stored.height()) / target.height());
    return qBound(1, qCeil(8 / f), 8);
}

QSize JpegDecodeSize(QSize stored, QSize target) {
    // libjpeg rounds each side up.
    const int m = JpegEighths(stored, target);
    // 64-bit products keep large sides from overflowing: 4000 × 3 / 8 gives 1500, and 4001 gives
    // 1501.
    return QSize(int((qint64(stored.width()) * m + 7) / 8), int((qint64(stored.height()) * m + 7) / 8));
}

bool DecodeJpegFast(const QByteArray& bytes, QImage& into, QSize scaledSize) {
    try {
        TDecompress d;
        jpeg_decompress_struct& info = d.Info;
        SetJpegSource(&info, bytes);
        // Markers must be asked for before the header is read, or they are not kept in
        // marker_list.
        jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3 ||
            (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
            return false;
        QByteArray profile;
        for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
            if (m->marker == JPEG_COM)
                return false;
            // The profile's parts joined in file order, each behind its 14-byte header, as Qt's
            // reader joins them.
            if (m->marker == JPEG_APP0 + 2 && m->data_length > 128 + 4 + 14 &&
                std::memcmp(m->data, "ICC_PROFILE", 12) == 0)
                profile.append(reinterpret_cast<const char*>(m->data) + 14, qsizetype(m->data_length) - 14);
        }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // In memory these orders match a QRgb, so libjpeg writes straight into RGB32 scanlines
        // with the alpha byte filled in.
        info.out_color_space = JCS_EXT_BGRA;
#else
        info.out_color_space = JCS_EXT_ARGB;
#endif
        // Only a non-empty target asks for eighths; the default QSize() decodes at full size.
        if (!scaledSize.isEmpty() && info.image_width && info.image_height) {
            info.scale_num =
                unsigned(JpegEighths(QSize(int(info.image_width), int(info.image_height)), scaledSize));
            info.scale_denom = 8;
        }
        // Gives the output size for the chosen scale before any pixels are decoded, so the picture
        // can be allocated to match.
        jpeg_calc_output_dimensions(&info);
        const QSize size(int(info.output_width), int(info.output_height));
        if (into.size() != size || into.format() != QImage::Format_RGB32) {
            // Qt's reader refuses a picture above its allocation limit; so does this one.
            const int limit = QImageReader::allocationLimit();
            // The limit is in MiB: with 256, a picture of 8192×8192×4 = 268435456 bytes is still
            // allowed and one row more is refused.
            if (limit > 0 && qsizetype(size.width()) * 4 * size.height() > (qsizetype(limit) << 20))
                return false;
            into = QImage(size, QImage::Format_RGB32);
        }
        if (into.isNull())
            return false;
        jpeg_start_decompress(&info);
        constexpr int kRows = 16;
        JSAMPROW rows[kRows];
        // jpeg_read_scanlines may return fewer rows than asked for; the loop goes by
        // output_scanline, so the next batch starts where it stopped.
        while (info.output_scanline < info.output_height) {
            const int n = int(std::min<JDIMENSION>(kRows, info.output_height - info.output_scanline));
            for (int i = 0; i < n; ++i)
                rows[i] = into.scanLine(int(info.output_scanline) + i);
            jpeg_read_scanlines(&info, rows, JDIMENSION(n));
        }
        jpeg_finish_decompress(&info);
        // A damaged stream decodes as Qt decodes it only when Qt's reader does it.
        if (d.Err.num_warnings > 0)
            return false;
        // Any other unit sets no resolution, so a reused `into` keeps whatever it had.
        if (info.density_unit == 1) {
            into.setDotsPerMeterX(int(100. * info.X_density / 2.54));
            into.setDotsPerMeterY(int(100. * info.Y_density / 2.54));
        } else if (info.density_unit == 2) {
            into.setDotsPerMeterX(int(100. * info.X_density));
            into.setDotsPerMeterY(int(100. * info.Y_density));
        }
        // An invalid target (the default) skips this; otherwise the eighths decode is at or above
        // the target, and smooth scaling brings it down the rest of the way.
        if (scaledSize.isValid() && scaledSize != size) {
            into = into.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (into.isNull())
                return false;
        }
        if (!profile.isEmpty())
            into.setColorSpace(QColorSpace::fromIccProfile(profile));
        return true;
    } catch (const TJpegFailure&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FastJpegSupports(const QImage& image) {
    // Text entries are refused because Qt writes them as comment markers, which this writer does
    // not.
    return HasQuadPixels(image) && image.textKeys().isEmpty() && image.width() <= JPEG_MAX_DIMENSION &&
           image.height() <= JPEG_MAX_DIMENSION;
}

QByteArray EncodeJpegFast(const QImage& image, int quality) {
    if (image.isNull() || !FastJpegSupports(image))
        return {};
    QByteArray out;
    try {
        // Declared before the destination, so the compressor still exists whenever libjpeg calls
        // the destination's hooks.
        TCompress c(false);
        jpeg_compress_struct& info = c.Info;
        TByteArrayDestination destination;
        destination.Out = &out;
        destination.Manager.init_destination = &TByteArrayDestination::Init;
        destination.Manager.empty_output_buffer = &TByteArrayDestination::Grow;
        destination.Manager.term_destination = &TByteArrayDestination::Term;
        // A photo at the usual qualities needs well under a byte a pixel.
        out.resize(std::max<qsizetype>(qsizetype(image.width()) * image.height() / 2, 1 << 16));
        info.dest = &destination.Manager;
        info.image_width = JDIMENSION(image.width());
        info.image_height = JDIMENSION(image.height());
        info.input_components = 4;
        // The red, green and blue of a QRgb whatever its alpha, as Qt's writer reads them.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.in_color_space = JCS_EXT_BGRX;
#else
        info.in_color_space = JCS_EXT_XRGB;
#endif
        // Defaults must come first: setting them afterwards would overwrite the density and
        // quality set below.
        jpeg_set_defaults(&info);
        SetDensity(info, image);
        // Quality 150 becomes 100 and any negative value becomes 75; TRUE forces
        // baseline-compatible tables.
        jpeg_set_quality(&info, quality >= 0 ? std::min(quality, 100) : 75, TRUE);
        jpeg_start_compress(&info, TRUE);
        // libjpeg takes extra markers only after compression has started and before the first
        // scanline.
        WriteProfile(info, image);
        constexpr int kRows = 16;
        JSAMPROW rows[kRows];
        while (info.next_scanline < info.image_height) {
            const int n = int(std::min<JDIMENSION>(kRows, info.image_height - info.next_scanline));
            for (int i = 0; i < n; ++i)
                rows[i] = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline) + i));
            jpeg_write_scanlines(&info, rows, JDIMENSION(n));
        }
        jpeg_finish_compress(&info);
    } catch (const TJpegFailure&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Already trimmed to the written length by Term.
    return out;
}

} // namespace moyin

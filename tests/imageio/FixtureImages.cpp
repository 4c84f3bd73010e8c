/*
 * Builds test pictures at run time and inspects encoded bytes without going through the code under
 * test. Qt's image writer turns pixels into bytes, exiv2 adds or reads EXIF, XMP and IPTC data and
 * a thumbnail in those bytes through in-memory IO, and libheif writes HEIC files. MarkedPicture
 * draws coloured corner squares that Near lets tests find again after turns and mirrors.
 * StoredForOrientation inverts an EXIF orientation by asking Shown where each stored pixel would
 * appear. Bytes from WithMetadata can be passed straight to SeeMetadata, because both open them
 * the same way.
 */
#include "FixtureImages.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <cstring>
#include <libheif/heif.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace moyin::test {

namespace {
// Reads the whole in-memory IO from its start, after exiv2 has rewritten it. The cast to long
// bounds the size to what long can hold.
QByteArray IoBytes(Exiv2::BasicIo& io) {
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), buffer.size_);
}
} // namespace

// QBuffer grows `bytes` as the writer writes. A negative quality leaves the writer's default. A
// failed write gives an empty array, which callers treat as "this format cannot be written".
QByteArray Encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray WithMetadata(const QByteArray& encoded, const TFixtureMetadata& metadata) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                           static_cast<long>(encoded.size()));
    // The existing blocks are read first, so keys not named in `metadata` are kept. Each listed
    // entry then adds its key or overwrites it.
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    for (const auto& [key, value] : metadata.Exif)
        exif[key] = value;
    // The thumbnail goes into the local EXIF copy before setExifData, so writeMetadata stores it.
    // At 16x12 its corner squares are 4 pixels wide.
    if (metadata.Thumbnail) {
        const QByteArray thumb = Encode(MarkedPicture(16, 12), "jpeg");
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.constData()),
                                                static_cast<long>(thumb.size()));
    }
    image->setExifData(exif);
    Exiv2::XmpData xmp = image->xmpData();
    for (const auto& [key, value] : metadata.Xmp)
        xmp[key] = value;
    image->setXmpData(xmp);
    Exiv2::IptcData iptc = image->iptcData();
    for (const auto& [key, value] : metadata.Iptc)
        iptc[key] = value;
    image->setIptcData(iptc);
    // writeMetadata rewrites the memory IO in place, and IoBytes then copies the result out.
    image->writeMetadata();
    return IoBytes(image->io());
}

bool TSeenMetadata::AnyKeyStartsWith(const std::string& prefix) const {
    // rfind from position 0 can only match at the start, so this is a starts-with test. An empty
    // prefix matches as soon as any key exists.
    for (const auto& [key, value] : Values)
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TSeenMetadata SeeMetadata(const QByteArray& encoded) {
    TSeenMetadata seen;
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                           static_cast<long>(encoded.size()));
    image->readMetadata();
    // All three families share one map. Exiv2 keys begin with their family name, so the families
    // cannot clash, but a key repeated within one family keeps only its last value.
    for (const auto& d : image->exifData())
        seen.Values[d.key()] = d.toString();
    for (const auto& d : image->xmpData())
        seen.Values[d.key()] = d.toString();
    for (const auto& d : image->iptcData())
        seen.Values[d.key()] = d.toString();
    Exiv2::ExifThumbC thumb(image->exifData());
    // When no thumbnail is present the copy is empty, so ThumbnailBytes stays 0.
    seen.ThumbnailBytes = size_t(thumb.copy().size_);
    if (image->iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image->iccProfile();
        seen.IccProfile = QByteArray(reinterpret_cast<const char*>(icc->pData_), icc->size_);
    }
    return seen;
}

QImage MarkedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The corner size is a quarter of the shorter side, at least 4. For example, 40x30 gives 7,
    // and 16x12 gives 3, which is raised to 4.
    const int s = qMax(4, qMin(width, height) / 4);
    QPainter p(&image);
    p.fillRect(0, 0, s, s, kRed);
    p.fillRect(width - s, 0, s, s, kGreen);
    p.fillRect(0, height - s, s, s, kBlue);
    return image;
}

bool Near(QRgb pixel, const QColor& colour, int tolerance) {
    // Only the colour channels are compared; alpha is ignored.
    return qAbs(qRed(pixel) - colour.red()) <= tolerance &&
           qAbs(qGreen(pixel) - colour.green()) <= tolerance &&
           qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QByteArray MakeHeic(const QImage& source, const QByteArray& exifTiff) {
    // Without an HEVC encoder the result is empty, and the HEIC tests skip on that.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return {};
    // RGB888 has 3 bytes per pixel, which matches the interleaved RGB plane created below.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because libheif's stride and Qt's scanlines, which are padded
    // to 4 bytes, can both differ from width*3.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image_handle* handle = nullptr;
    heif_error e = heif_context_encode_image(context, image, encoder, nullptr, &handle);
    QByteArray out;
    if (e.code == heif_error_Ok) {
        // EXIF is attached to the handle of the encoded image, so it can only be added after a
        // successful encode.
        if (!exifTiff.isEmpty())
            heif_context_add_exif_metadata(context, handle, exifTiff.constData(), int(exifTiff.size()));
        heif_writer writer{};
        writer.writer_api_version = 1;
        // libheif may call this more than once. Each call appends its chunk to `out`, which
        // arrives as the user pointer.
        writer.write = [](heif_context*, const void* data, size_t size, void* user) {
            static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        heif_context_write(context, &writer, &out);
        // The handle exists only on success. The encoder, image and context below are freed on
        // both paths, and `out` stays empty if encoding failed.
        heif_image_handle_release(handle);
    }
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    return out;
}

// Where a stored pixel is shown, straight from the EXIF definition of each orientation
// (sw, sh: stored size).
static QPoint Shown(int orientation, int x, int y, int sw, int sh) {
    switch (orientation) {
    // Worked example for orientation 6 with a 40x30 upright picture: the stored picture is 30x40,
    // and stored (0,0) is shown at (40-1-0, 0) = (39,0), the upright top-right corner.
    case 2:
        return {sw - 1 - x, y};
    case 3:
        return {sw - 1 - x, sh - 1 - y};
    case 4:
        return {x, sh - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {sh - 1 - y, x};
    case 7:
        return {sh - 1 - y, sw - 1 - x};
    case 8:
        return {y, sw - 1 - x};
    // Orientation 1 and any value outside 2..8 leave the pixel where it is.
    default:
        return {x, y};
    }
}

QImage StoredForOrientation(const QImage& upright, int orientation) {
    // Orientations 5 to 8 transpose the picture, so the stored width is the upright height.
    const bool swap = orientation >= 5;
    const int sw = swap ? upright.height() : upright.width();
    const int sh = swap ? upright.width() : upright.height();
    QImage stored(sw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Each stored pixel pulls its colour from the upright position where it is shown, so
            // every stored pixel is filled exactly once.
            const QPoint p = Shown(orientation, x, y, sw, sh);
            stored.setPixel(x, y, upright.pixel(p));
        }
    return stored;
}

} // namespace moyin::test

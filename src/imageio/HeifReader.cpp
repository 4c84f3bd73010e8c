/*
 * Decodes the primary picture of a HEIF file with libheif into RGB32 or ARGB32, along with its ICC
 * colour space, the TIFF part of its EXIF data and its XMP packet. libheif objects are held in
 * unique_ptrs with matching deleters. Because the context is declared first, it is released last,
 * after the handle and image that come from it. Every failure returns a THeifPicture whose Error
 * holds a translated message, and no further steps run.
 */
#include "imageio/HeifReader.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>
#include <QtEndian>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace moyin {

namespace {
struct TContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TOptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

QString ErrorText(const heif_error& e) {
    // A null libheif message becomes an empty argument instead of being read.
    return QCoreApplication::translate("HeifReader", "HEIF 图片无法解码：%1")
        .arg(QString::fromUtf8(e.message ? e.message : ""));
}

// Returns the first block of `type` whose content type equals `contentType`, or the first of any
// content type when that is null. A block that fails to read is skipped in favour of the next one.
// No match gives an empty array.
QByteArray MetadataBlock(heif_image_handle* handle, const char* type, const char* contentType) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (heif_item_id id : ids) {
        if (contentType && QByteArray(heif_image_handle_get_metadata_content_type(handle, id)) != contentType)
            continue;
        QByteArray data(qsizetype(heif_image_handle_get_metadata_size(handle, id)), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
            continue;
        return data;
    }
    return {};
}

QByteArray ExifTiff(const QByteArray& block) {
    // A HEIF EXIF item starts with the offset from its end to the TIFF header.
    if (block.size() < 4)
        return {};
    // With a 4-byte offset of 6 in a 30-byte block, the TIFF data starts at byte 10. An offset of
    // 27 exceeds the 26 bytes after the field, and the result is empty.
    const quint32 offset = qFromBigEndian<quint32>(block.constData());
    if (offset > quint32(block.size() - 4))
        return {};
    return block.mid(4 + qsizetype(offset));
}

QColorSpace ColorSpaceOf(heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only these two kinds carry raw ICC bytes; any other kind gives an invalid colour space,
    // which DecodeHeif does not set.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(icc);
}
} // namespace

bool LooksLikeHeif(const QByteArray& bytes) {
    // The box type must sit at bytes 4 to 7; at most the first 64 bytes go to libheif.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    const heif_filetype_result r = heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                       int(qMin<qsizetype>(bytes.size(), 64)));
    // Files libheif recognises but cannot decode also count, so DecodeHeif takes them and reports
    // libheif's error.
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

THeifPicture DecodeHeif(const QByteArray& bytes, bool applyTransformations) {
    THeifPicture out;
    std::unique_ptr<heif_context, TContextDeleter> context(heif_context_alloc());
    // libheif reads `bytes` in place, so they must stay alive for as long as the context is used,
    // which holds within this function.
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                              size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok) {
        out.Error = ErrorText(e);
        return out;
    }
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (e.code != heif_error_Ok) {
        out.Error = ErrorText(e);
        return out;
    }
    std::unique_ptr<heif_image_handle, THandleDeleter> handle(rawHandle);

    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // Counted in 64 bits: 20000×15000×4 is 1.2 GB, well over a 256 MiB limit. A limit of 0 turns
    // the check off.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (width <= 0 || height <= 0 || (limitBytes > 0 && width * height * 4 > limitBytes)) {
        out.Error =
            QCoreApplication::translate("HeifReader", "HEIF 图片尺寸超出限制：%1×%2").arg(width).arg(height);
        return out;
    }

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    std::unique_ptr<heif_decoding_options, TOptionsDeleter> options(heif_decoding_options_alloc());
    // Transformations are applied unless the caller asks otherwise, so the decoded size can differ
    // from the handle's, for example after a rotation.
    options->ignore_transformations = applyTransformations ? 0 : 1;
    heif_image* rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (e.code != heif_error_Ok) {
        out.Error = ErrorText(e);
        return out;
    }
    std::unique_ptr<heif_image, TImageDeleter> image(rawImage);

    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded plane's own size is used, not the handle's, for the reason above.
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0) {
        out.Error = QCoreApplication::translate("HeifReader", "HEIF 图片无法解码：没有像素数据");
        return out;
    }
    QImage picture(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (picture.isNull()) {
        out.Error = QCoreApplication::translate("HeifReader", "HEIF 图片无法解码：内存不足");
        return out;
    }
    const qsizetype rowBytes = qsizetype(w) * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y)
        memcpy(picture.scanLine(y), plane + qsizetype(y) * stride, size_t(rowBytes));
    // The same pixel formats Qt's own readers give, so the compositor sees nothing new.
    out.Image = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (const QColorSpace space = ColorSpaceOf(handle.get()); space.isValid())
        out.Image.setColorSpace(space);
    out.Exif = ExifTiff(MetadataBlock(handle.get(), "Exif", nullptr));
    out.Xmp = MetadataBlock(handle.get(), "mime", "application/rdf+xml");
    return out;
}

} // namespace moyin

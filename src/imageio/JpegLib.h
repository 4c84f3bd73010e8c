// libjpeg's objects with their error handling, shared by the JPEG writers of this library.
#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace moyin {

// libjpeg reports fatal errors through error_exit; turning them into exceptions keeps every
// object's destructor running (libjpeg-turbo is built with unwind tables).
struct TJpegFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void ThrowOnJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw TJpegFailure(message);
}

inline void QuietJpegMessage(j_common_ptr) {}

inline jpeg_error_mgr* InitJpegError(jpeg_error_mgr* err) {
    jpeg_std_error(err);
    err->error_exit = ThrowOnJpegError;
    err->output_message = QuietJpegMessage;
    return err;
}

// Reads from bytes that outlive the decompressor.
inline void SetJpegSource(jpeg_decompress_struct* info, const QByteArray& bytes) {
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 (unsigned long)bytes.size());
}

struct TDecompress {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    TDecompress() {
        Info.err = InitJpegError(&Err);
        jpeg_create_decompress(&Info);
    }
    ~TDecompress() { jpeg_destroy_decompress(&Info); }
    TDecompress(const TDecompress&) = delete;
    TDecompress& operator=(const TDecompress&) = delete;
};

struct TCompress {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // Into libjpeg's growing memory buffer unless the caller sets a destination of its own.
    explicit TCompress(bool toMemory = true) {
        Info.err = InitJpegError(&Err);
        jpeg_create_compress(&Info);
        if (toMemory)
            jpeg_mem_dest(&Info, &Buffer, &Size);
    }
    ~TCompress() {
        jpeg_destroy_compress(&Info);
        std::free(Buffer);
    }
    QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(Buffer), qsizetype(Size)); }
    TCompress(const TCompress&) = delete;
    TCompress& operator=(const TCompress&) = delete;
};

} // namespace moyin

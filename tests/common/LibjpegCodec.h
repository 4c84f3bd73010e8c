#pragma once
// libjpeg used directly by the tests and benchmarks of the JPEG writers: pictures with a chosen
// sampling, progression, restart interval and Huffman tables (which Qt cannot choose), and decodes
// with or without fancy upsampling, or of the luma alone.
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace moyin::test {

inline void JpegThrow(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(message);
}

// Gradients with noise, every channel different, like a small photo.
inline QImage PhotoLike(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB888);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(random() % 13);
            line[3 * x] = uchar((x * 255 / w + n) & 255);
            line[3 * x + 1] = uchar((y * 255 / h + n) & 255);
            line[3 * x + 2] = uchar(((x + y) / 3 + 2 * n) & 255);
        }
    }
    return image;
}

struct TMarker {
    int Code;
    QByteArray Data;
};

struct TCoding {
    int Restart = 0;            // restart interval in MCUs
    bool RestartInRows = false; // Restart counts MCU rows instead
    bool Optimize = false;      // Huffman tables fitted to the picture
    // AC tables of sixteen codes, one of each length from 1 to 16, which leave no code free:
    // enough for a flat picture and nothing more.
    bool FullAcTables = false;
};

// Encodes with libjpeg directly, since Qt cannot choose the sampling or progression.
inline QByteArray EncodeJpeg(const QImage& image, int h, int v, bool progressive, int quality = 90,
                             const std::vector<TMarker>& markers = {}, bool gray = false,
                             const TCoding& coding = {}) {
    const QImage rgb = image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    err.error_exit = JpegThrow;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (!gray) {
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
    }
    if (progressive)
        jpeg_simple_progression(&info);
    if (coding.RestartInRows)
        info.restart_in_rows = coding.Restart;
    else
        info.restart_interval = unsigned(coding.Restart);
    info.optimize_coding = coding.Optimize ? TRUE : FALSE;
    if (coding.FullAcTables) {
        const UINT8 bits[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const UINT8 values[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                  0x08, 0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x15};
        for (JHUFF_TBL* table : {info.ac_huff_tbl_ptrs[0], info.ac_huff_tbl_ptrs[1]}) {
            std::memcpy(table->bits, bits, sizeof(bits));
            std::memcpy(table->huffval, values, sizeof(values));
        }
    }
    jpeg_start_compress(&info, TRUE);
    for (const TMarker& m : markers)
        jpeg_write_marker(&info, m.Code, reinterpret_cast<const JOCTET*>(m.Data.constData()),
                          unsigned(m.Data.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// Destroys a decompressor however the reading ends (a zeroed one too).
struct TReadingGuard {
    jpeg_decompress_struct* Info;
    ~TReadingGuard() { jpeg_destroy_decompress(Info); }
};

// Reads the header of bytes with libjpeg; its errors are thrown.
inline void StartReading(jpeg_decompress_struct& info, jpeg_error_mgr& err, const QByteArray& bytes) {
    info.err = jpeg_std_error(&err);
    err.error_exit = JpegThrow;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
}

// Decodes with libjpeg's defaults (fancy upsampling, as Qt does) or without fancy upsampling,
// where each pixel depends only on its own MCU; JCS_GRAYSCALE gives a YCbCr picture's own luma.
inline QImage DecodeJpeg(const QByteArray& bytes, bool fancy = true, J_COLOR_SPACE space = JCS_RGB) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    const TReadingGuard guard{&info};
    StartReading(info, err, bytes);
    info.out_color_space = space;
    info.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height),
                 space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return image;
}

inline QImage DecodeLuma(const QByteArray& bytes) {
    return DecodeJpeg(bytes, true, JCS_GRAYSCALE);
}

} // namespace moyin::test

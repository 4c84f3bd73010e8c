/*
 * Rewrites the touched rectangles of a JPEG while every other block keeps its DCT coefficients as
 * stored. EncodeJpegKeepingBlocks refuses requests it cannot serve, then tries Splice, which uses
 * TJpegSplice to decode only the MCUs it needs and copy the rest of the scan bit for bit. When
 * that gives nothing, it reads all coefficients through libjpeg, re-encodes the touched areas, may
 * drop chroma, and writes a new file from the coefficients. Touched rectangles arrive in upright
 * coordinates and are turned back to stored ones and aligned to MCUs. ReencodeAreas makes each
 * area's pixels and ReplaceBlocks turns them into blocks with the input's tables. libjpeg errors
 * arrive as TJpegFailure and become a fallback status or an empty result.
 */
#include "imageio/LosslessJpeg.h"

#include "imageio/JpegLib.h"
#include "imageio/JpegSplice.h"
#include "imageio/Orientation.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace moyin {
namespace {

// The upright-to-stored turn is the same EXIF turn except that the two quarter turns swap.
int InverseOrientation(int orientation) {
    // Only 6 and 8 change; every other value maps to itself, including values outside 1..8.
    if (orientation == 6)
        return 8;
    if (orientation == 8)
        return 6;
    return orientation;
}

// Where pixel (x, y) of a w x h picture stored with `orientation` lands once it is upright.
QPoint TurnPoint(int x, int y, int w, int h, int orientation) {
    // w and h are the stored size, so for the swapping cases 5 to 8 the result lies in an h x w
    // picture. Example: orientation 6 on a 4 x 2 picture sends (0, 0) to (2 - 1 - 0, 0) = (1, 0).
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        return {x, y};
    }
}

// Each orientation maps an axis-aligned rectangle onto another, but the corners can trade places,
// so the two turned corners are sorted with min and max. QRect's right() and bottom() are
// inclusive, which keeps the turned size exact.
QRect TurnRect(const QRect& r, int w, int h, int orientation) {
    const QPoint a = TurnPoint(r.left(), r.top(), w, h, orientation);
    const QPoint b = TurnPoint(r.right(), r.bottom(), w, h, orientation);
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                 QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

// Rounds outwards to the MCU grid and clamps at the picture edge, so the last column or row may be
// partial. Example: x 5..20, mcuW 16, width 30 gives x0 = 0, x1 = min(32, 30) = 30. Left and top
// must not be negative, as integer division rounds toward zero.
QRect AlignToMcu(const QRect& r, int mcuW, int mcuH, int width, int height) {
    const int x0 = r.left() / mcuW * mcuW;
    const int y0 = r.top() / mcuH * mcuH;
    const int x1 = qMin((r.right() / mcuW + 1) * mcuW, width);
    const int y1 = qMin((r.bottom() / mcuH + 1) * mcuH, height);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Blocks of component `c` covered by a picture of w x h pixels.
int BlocksAcross(const jpeg_decompress_struct& src, int c, int w) {
    // Two ceiling divisions: samples = ceil(w * h / max_h), blocks = ceil(samples / 8). Example: w
    // = 17 with factor 1 of max 2 gives 9 samples and 2 blocks.
    const int samples =
        (w * src.comp_info[c].h_samp_factor + src.max_h_samp_factor - 1) / src.max_h_samp_factor;
    return (samples + DCTSIZE - 1) / DCTSIZE;
}
// The same ceiling arithmetic with the vertical factors.
int BlocksDown(const jpeg_decompress_struct& src, int c, int h) {
    const int samples =
        (h * src.comp_info[c].v_samp_factor + src.max_v_samp_factor - 1) / src.max_v_samp_factor;
    return (samples + DCTSIZE - 1) / DCTSIZE;
}

// Decodes the stored rectangle `r` (MCU-aligned) straight from the input's coefficients: they
// are written as a small JPEG of their own and decoded, so nothing outside `r` is touched.
QImage DecodeBlocks(jpeg_decompress_struct& src, jvirt_barray_ptr* arrays, const QRect& r, int mcuW,
                    int mcuH) {
    // Copying the critical parameters gives the small JPEG the input's quantisation tables,
    // sampling and colour space, so the copied coefficients decode as they would in the input.
    TCompress mini;
    jpeg_copy_critical_parameters(&src, &mini.Info);
    mini.Info.image_width = JDIMENSION(r.width());
    mini.Info.image_height = JDIMENSION(r.height());
    const int n = src.num_components;
    std::vector<jvirt_barray_ptr> own(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        const int across = BlocksAcross(src, c, r.width());
        const int down = BlocksDown(src, c, r.height());
        // Rounded up to whole MCUs of this component so every MCU of the small picture has its
        // full set of blocks; e.g. 3 blocks across with h = 2 gives 4.
        const int roundAcross = (across + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
        const int roundDown = (down + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
        // Pre-zeroed, so the padding blocks past the copied ones decode as flat grey instead of
        // holding stray data. The arrays come from the input's image pool and live as long as it
        // does.
        own[size_t(c)] = (*src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE,
                                                         TRUE, JDIMENSION(roundAcross), JDIMENSION(roundDown),
                                                         JDIMENSION(comp.v_samp_factor));
    }
    (*src.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&src));
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        // The first block of `r` in this component is its MCU column times the sampling factor.
        // Example: r.x() = 32, mcuW = 16 gives MCU 2, so block 4 for a component with h = 2 and
        // block 2 for one with h = 1.
        const int bx0 = r.x() / mcuW * comp.h_samp_factor;
        const int by0 = r.y() / mcuH * comp.v_samp_factor;
        // Clamped to the component's real blocks so the copy never reads past the right or bottom
        // edge of the input's arrays.
        const int across = qMin(BlocksAcross(src, c, r.width()), int(comp.width_in_blocks) - bx0);
        const int down = qMin(BlocksDown(src, c, r.height()), int(comp.height_in_blocks) - by0);
        for (int y = 0; y < down; ++y) {
            JBLOCKARRAY from = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), arrays[c],
                                                              JDIMENSION(by0 + y), 1, FALSE);
            JBLOCKARRAY to = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src),
                                                            own[size_t(c)], JDIMENSION(y), 1, TRUE);
            // One block row: `across` blocks starting at column bx0 of input row by0 + y go to the
            // start of row y.
            std::memcpy(to[0], from[0] + bx0, size_t(across) * sizeof(JBLOCK));
        }
    }
    // The coefficients are compressed without any DCT or quantisation step, so the small file
    // carries exactly the copied blocks.
    jpeg_write_coefficients(&mini.Info, own.data());
    jpeg_finish_compress(&mini.Info);

    const QByteArray bytes = mini.Bytes();
    TDecompress d;
    SetJpegSource(&d.Info, bytes);
    jpeg_read_header(&d.Info, TRUE);
    // RGB output gives three samples per pixel, which matches Format_RGB888 so each decoded row
    // can go straight into a scanline.
    d.Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.Info);
    QImage image(int(d.Info.output_width), int(d.Info.output_height), QImage::Format_RGB888);
    while (d.Info.output_scanline < d.Info.output_height) {
        JSAMPROW row = image.scanLine(int(d.Info.output_scanline));
        jpeg_read_scanlines(&d.Info, &row, 1);
    }
    jpeg_finish_decompress(&d.Info);
    return image;
}

// Encodes `pixels` (the stored rectangle `r`, MCU-aligned) with the input's tables and sampling
// and puts the resulting blocks into the input's coefficient arrays.
void ReplaceBlocks(jpeg_decompress_struct& src, jvirt_barray_ptr* arrays, const QRect& r,
                   const QImage& pixels, int mcuW, int mcuH) {
    // Encoded with the input's quantisation tables and sampling. Because `r` starts on an MCU
    // boundary, the small picture's block grid lines up with the input's.
    TCompress enc;
    jpeg_copy_critical_parameters(&src, &enc.Info);
    enc.Info.image_width = JDIMENSION(r.width());
    enc.Info.image_height = JDIMENSION(r.height());
    enc.Info.in_color_space = JCS_RGB;
    enc.Info.input_components = 3;
    enc.Info.dct_method = JDCT_ISLOW;
    // TRUE writes all tables, so the decoder below can read this file on its own.
    jpeg_start_compress(&enc.Info, TRUE);
    // `pixels` must be at least r.width() x r.height(), since one row is read for each scanline of
    // the small picture.
    const QImage rgb = pixels.convertToFormat(QImage::Format_RGB888);
    while (enc.Info.next_scanline < enc.Info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(enc.Info.next_scanline)));
        jpeg_write_scanlines(&enc.Info, &row, 1);
    }
    jpeg_finish_compress(&enc.Info);

    const QByteArray bytes = enc.Bytes();
    TDecompress d;
    SetJpegSource(&d.Info, bytes);
    jpeg_read_header(&d.Info, TRUE);
    // Decoding only to coefficients gets back the quantised blocks the encoder made, without going
    // through pixels again.
    jvirt_barray_ptr* fresh = jpeg_read_coefficients(&d.Info);
    for (int c = 0; c < src.num_components; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        const int bx0 = r.x() / mcuW * comp.h_samp_factor;
        const int by0 = r.y() / mcuH * comp.v_samp_factor;
        // Only blocks that are real in both pictures are copied, so padding made by edge
        // replication at the picture's right or bottom never lands in the input.
        const int across = qMin(int(d.Info.comp_info[c].width_in_blocks), int(comp.width_in_blocks) - bx0);
        const int down = qMin(int(d.Info.comp_info[c].height_in_blocks), int(comp.height_in_blocks) - by0);
        for (int y = 0; y < down; ++y) {
            JBLOCKARRAY from = (*d.Info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d.Info),
                                                                 fresh[c], JDIMENSION(y), 1, FALSE);
            JBLOCKARRAY to = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), arrays[c],
                                                            JDIMENSION(by0 + y), 1, TRUE);
            // Opening the rows for writing marks them changed, so the input's arrays keep the new
            // blocks.
            std::memcpy(to[0] + bx0, from[0], size_t(across) * sizeof(JBLOCK));
        }
    }
    // `fresh` lives in d's memory, so the copy has to be finished before d is.
    jpeg_finish_decompress(&d.Info);
}

// Orientation turns stored coordinates into upright ones and Inverse turns them back; McusAcross
// rounds a partial last column up.
struct TGeometry {
    int Width = 0, Height = 0;      // stored
    int UprightW = 0, UprightH = 0; // as shown
    int McuW = 0, McuH = 0;
    int Orientation = 1, Inverse = 1;
    int McusAcross() const { return (Width + McuW - 1) / McuW; }
};

// The MCU is 8 pixels times the largest sampling factor, e.g. 16 x 16 for 4:2:0 and 8 x 8 for
// 4:4:4.
TGeometry GeometryOf(const jpeg_decompress_struct& info, int orientation) {
    TGeometry g;
    g.Width = int(info.image_width);
    g.Height = int(info.image_height);
    const bool swaps = OrientationSwapsAxes(orientation);
    g.UprightW = swaps ? g.Height : g.Width;
    g.UprightH = swaps ? g.Width : g.Height;
    g.McuW = DCTSIZE * info.max_h_samp_factor;
    g.McuH = DCTSIZE * info.max_v_samp_factor;
    g.Orientation = orientation;
    g.Inverse = InverseOrientation(orientation);
    return g;
}

// A touched rectangle in the stored picture, MCU-aligned, and the area decoded around it for
// painting: one MCU more on each side so the labels' edges see the same neighbours as in a
// whole-picture decode.
struct TArea {
    QRect Stored;
    QRect Context;
};

// Touched rectangles are in upright coordinates. Each is clipped to the upright picture and
// skipped when empty, so `areas` may be shorter than request.Touched. Example: stored 16..31 with
// 16-pixel MCUs in a 64-pixel-wide picture gives a context of 0..47.
std::vector<TArea> TouchedAreas(const TLosslessJpegRequest& request, const TGeometry& g) {
    std::vector<TArea> areas;
    const QRect picture(0, 0, g.UprightW, g.UprightH);
    const QRect stored(0, 0, g.Width, g.Height);
    for (const QRect& touched : request.Touched) {
        const QRect upright = touched.intersected(picture);
        if (upright.isEmpty())
            continue;
        TArea area;
        area.Stored = AlignToMcu(TurnRect(upright, g.UprightW, g.UprightH, g.Inverse), g.McuW, g.McuH,
                                 g.Width, g.Height);
        // Clipping comes before alignment because the grown rectangle can start at a negative
        // coordinate, which AlignToMcu cannot round.
        area.Context = AlignToMcu(area.Stored.adjusted(-g.McuW, -g.McuH, g.McuW, g.McuH).intersected(stored),
                                  g.McuW, g.McuH, g.Width, g.Height);
        areas.push_back(area);
    }
    return areas;
}

// Flags are row-major, MCU row times McusAcross plus column, and `r` must lie inside the picture.
// Its inclusive right and bottom edges mark the last MCU too.
void MarkMcus(std::vector<char>& flags, const QRect& r, const TGeometry& g) {
    const int across = g.McusAcross();
    for (int y = r.top() / g.McuH; y <= r.bottom() / g.McuH; ++y)
        for (int x = r.left() / g.McuW; x <= r.right() / g.McuW; ++x)
            flags[size_t(y * across + x)] = 1;
}

// Puts the new blocks of every touched area into `arrays`. Each area is re-encoded on its own;
// where two overlap, the shared MCUs get the same blocks twice, since a block depends only on its
// own MCU's pixels.
void ReencodeAreas(jpeg_decompress_struct& src, jvirt_barray_ptr* arrays, const TLosslessJpegRequest& request,
                   const TGeometry& g, const std::vector<TArea>& areas) {
    // Areas are handled in order, and DecodeBlocks reads from `arrays`, so a later area's context
    // already holds the blocks an earlier overlapping area wrote.
    for (const TArea& area : areas) {
        QImage pixels;
        if (!request.Composite.isNull()) {
            // With Composite, the pixels come from the finished upright picture: its part of the
            // stored area is cut out and turned back to stored orientation.
            const QRect uprightArea = TurnRect(area.Stored, g.Width, g.Height, g.Orientation);
            pixels = ApplyExifOrientation(request.Composite.copy(uprightArea), g.Inverse);
        } else {
            // Otherwise the context is decoded, turned upright and painted. Paint gets the
            // context's upright top-left so it can draw in whole-picture coordinates.
            const QImage decoded = DecodeBlocks(src, arrays, area.Context, g.McuW, g.McuH);
            QImage canvas =
                ApplyExifOrientation(decoded, g.Orientation).convertToFormat(QImage::Format_RGB32);
            const QRect uprightContext = TurnRect(area.Context, g.Width, g.Height, g.Orientation);
            if (request.Paint)
                request.Paint(canvas, uprightContext.topLeft());
            // The crop offset is the stored area's position inside the context, both in stored
            // coordinates.
            pixels =
                ApplyExifOrientation(canvas, g.Inverse).copy(area.Stored.translated(-area.Context.topLeft()));
        }
        ReplaceBlocks(src, arrays, area.Stored, pixels, g.McuW, g.McuH);
    }
}

// The common case, a baseline input written with its own tables: its scan is kept and only the
// touched MCUs' bits (and the DC differences right after them) are rewritten, which spares a
// Huffman decode and encode of the whole picture. Empty when the input is of another kind or
// anything is not understood; the coefficient path then runs.
// libjpeg checks the tables when a scan starts, not when the header is read: the first rows are
// decoded so that a header it would refuse is refused here too, and never kept as it is.
bool LibjpegStartsTheScan(const QByteArray& jpeg) {
    // The row is read with the fast DCT and thrown away. Any libjpeg error up to here arrives as
    // TJpegFailure and returns false.
    TDecompress probe;
    try {
        SetJpegSource(&probe.Info, jpeg);
        jpeg_read_header(&probe.Info, TRUE);
        probe.Info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&probe.Info);
        std::vector<JSAMPLE> row(size_t(probe.Info.output_width) * size_t(probe.Info.output_components));
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&probe.Info, &line, 1);
        return true;
    } catch (const TJpegFailure&) {
        return false;
    }
}

// TJpegSplice parses the file itself, so libjpeg's reading of the same header is checked against
// it. Any disagreement returns empty and the coefficient path runs.
std::optional<TLosslessJpegResult> Splice(const TLosslessJpegRequest& request, int orientation) {
    TJpegSplice splice;
    if (!splice.Parse(request.Jpeg) || !LibjpegStartsTheScan(request.Jpeg))
        return std::nullopt;
    TDecompress src;
    jpeg_decompress_struct& info = src.Info;
    try {
        SetJpegSource(&info, request.Jpeg);
        jpeg_read_header(&info, TRUE);
        if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3 || info.progressive_mode ||
            info.arith_code || int(info.image_width) != splice.Width() ||
            int(info.image_height) != splice.Height())
            return std::nullopt;
        const TGeometry g = GeometryOf(info, orientation);
        if (g.McusAcross() != splice.McusAcross())
            return std::nullopt;
        const std::vector<TJpegSplice::TComponent>& comps = splice.Components();
        // Sampling factors and block counts must agree per component, since the blocks Walk hands
        // over are stored by libjpeg's geometry.
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = info.comp_info[c];
            if (comp.h_samp_factor != comps[size_t(c)].H || comp.v_samp_factor != comps[size_t(c)].V ||
                int(comp.width_in_blocks) != comps[size_t(c)].BlocksAcross ||
                int(comp.height_in_blocks) != comps[size_t(c)].BlocksDown)
                return std::nullopt;
        }
        if (!request.Composite.isNull() && request.Composite.size() != QSize(g.UprightW, g.UprightH))
            return std::nullopt;

        const std::vector<TArea> areas = TouchedAreas(request, g);
        const size_t mcus = size_t(splice.McuCount());
        // `changed` marks the MCUs whose bits Write replaces. `needed` marks those whose
        // coefficients must be known: the stored area with a composite, and also the decoded
        // context otherwise.
        std::vector<char> changed(mcus, 0), needed(mcus, 0);
        for (const TArea& area : areas) {
            MarkMcus(changed, area.Stored, g);
            MarkMcus(needed, request.Composite.isNull() ? area.Context : area.Stored, g);
        }

        // Whole-picture arrays, of which only the rows around the labels are ever written: their
        // other pages are never touched.
        const auto common = reinterpret_cast<j_common_ptr>(&info);
        // The arrays span whole MCUs, padding blocks included. They are not pre-zeroed, so only
        // blocks of needed MCUs ever hold data, and only those are read afterwards.
        jvirt_barray_ptr arrays[3];
        JBLOCKARRAY rows[3];
        for (int c = 0; c < 3; ++c) {
            const int down = splice.McusDown() * comps[size_t(c)].V;
            arrays[c] = (*info.mem->request_virt_barray)(common, JPOOL_IMAGE, FALSE,
                                                         JDIMENSION(splice.McusAcross() * comps[size_t(c)].H),
                                                         JDIMENSION(down), JDIMENSION(down));
        }
        (*info.mem->realize_virt_arrays)(common);
        // Each array is opened once for its full height and writable. Because the access height
        // equals the full height, libjpeg keeps it in memory, so these row pointers address the
        // same blocks that later calls reach through access_virt_barray.
        for (int c = 0; c < 3; ++c)
            rows[c] = (*info.mem->access_virt_barray)(
                common, arrays[c], 0, JDIMENSION(splice.McusDown() * comps[size_t(c)].V), TRUE);
        // Walk passes frame-component block coordinates; one JBLOCK is 64 coefficients, as in
        // TCoefficients.
        const auto store = [&](int c, int bx, int by, int16_t* coefficients) {
            std::memcpy(rows[c][by][bx], coefficients, sizeof(JBLOCK));
        };
        if (!splice.Walk(needed, store))
            return std::nullopt;
        // The re-encoded blocks land in the same storage, so `fetch` below returns the new
        // coefficients for every changed MCU.
        ReencodeAreas(info, arrays, request, g, areas);
        const auto fetch = [&](int c, int bx, int by, int16_t* coefficients) {
            std::memcpy(coefficients, rows[c][by][bx], sizeof(JBLOCK));
        };
        TLosslessJpegResult result;
        if (!splice.Write(changed, fetch, request.CopyMarkers, &result.Bytes))
            return std::nullopt;
        result.Status = TLosslessJpegStatus::Done;
        result.Spliced = true;
        result.TotalMcus = int(mcus);
        // Each MCU counts once, however many areas cover it.
        result.ReencodedMcus = int(std::count(changed.begin(), changed.end(), 1));
        return result;
    } catch (const TJpegFailure&) {
        return std::nullopt;
    }
}

// Gray in the DCT domain: Cb and Cr become the neutral 128 everywhere (all their coefficients 0),
// so the picture decodes to its own luma Y = 0.299 R + 0.587 G + 0.114 B, no block of which is
// touched.
void DropChroma(jpeg_decompress_struct& src, jvirt_barray_ptr* arrays) {
    // Component 0, the luma, is left alone. Rows and columns are rounded up to whole MCUs so the
    // padding blocks the arrays carry are zeroed as well.
    for (int c = 1; c < src.num_components; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        const JDIMENSION rows = (comp.height_in_blocks + JDIMENSION(comp.v_samp_factor) - 1) /
                                JDIMENSION(comp.v_samp_factor) * JDIMENSION(comp.v_samp_factor);
        const JDIMENSION across = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                  JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor);
        for (JDIMENSION y = 0; y < rows; ++y) {
            JBLOCKARRAY row =
                (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), arrays[c], y, 1, TRUE);
            std::memset(row[0], 0, size_t(across) * sizeof(JBLOCK));
        }
    }
}

// Bytes stays empty, so the caller has only the status and its message.
TLosslessJpegResult Fallback(TLosslessJpegStatus status) {
    TLosslessJpegResult result;
    result.Status = status;
    result.Reason = LosslessJpegReason(status);
    return result;
}

} // namespace

// Each status maps to a translatable message, empty for Done. The final return covers values
// outside the enumeration.
QString LosslessJpegReason(TLosslessJpegStatus status) {
    switch (status) {
    case TLosslessJpegStatus::Done:
        return {};
    case TLosslessJpegStatus::NotJpeg:
        return QCoreApplication::translate("LosslessJpeg", "原图不是 JPEG");
    case TLosslessJpegStatus::Unreadable:
        return QCoreApplication::translate("LosslessJpeg", "原图无法按 JPEG 读取");
    case TLosslessJpegStatus::UnsupportedColour:
        return QCoreApplication::translate("LosslessJpeg", "原图的颜色模式不支持无损模式");
    case TLosslessJpegStatus::Resized:
        return QCoreApplication::translate("LosslessJpeg", "需要缩放");
    case TLosslessJpegStatus::Translucent:
        return QCoreApplication::translate("LosslessJpeg", "设置了图片不透明度");
    case TLosslessJpegStatus::Orientation:
        return QCoreApplication::translate("LosslessJpeg", "拍摄方向无法无损保留");
    case TLosslessJpegStatus::SizeMismatch:
        return QCoreApplication::translate("LosslessJpeg", "合成图与原图尺寸不符");
    case TLosslessJpegStatus::Failed:
        return QCoreApplication::translate("LosslessJpeg", "JPEG 编码失败");
    }
    return {};
}

// The first three bytes must be the start-of-image marker followed by the start of another marker.
// Resizing and translucency are refused before anything is decoded, because both change every
// block.
TLosslessJpegResult EncodeJpegKeepingBlocks(const TLosslessJpegRequest& request) {
    const QByteArray& in = request.Jpeg;
    if (in.size() < 3 || uchar(in[0]) != 0xFF || uchar(in[1]) != 0xD8 || uchar(in[2]) != 0xFF)
        return Fallback(TLosslessJpegStatus::NotJpeg);
    if (request.Resize)
        return Fallback(TLosslessJpegStatus::Resized);
    if (request.Translucent)
        return Fallback(TLosslessJpegStatus::Translucent);
    // Orientation values outside 1..8 count as upright.
    const int orientation = request.Orientation >= 1 && request.Orientation <= 8 ? request.Orientation : 1;
    if (request.DropsOrientation && orientation != 1)
        return Fallback(TLosslessJpegStatus::Orientation);

    // Gray changes the chroma of every MCU, so no scan data can be kept; the coefficients can.
    if (!request.CompactCoding && request.SpliceScan && !request.GrayAfter)
        if (std::optional<TLosslessJpegResult> spliced = Splice(request, orientation))
            return *spliced;

    TDecompress src;
    jvirt_barray_ptr* arrays = nullptr;
    try {
        SetJpegSource(&src.Info, in);
        // Up to 0xFFFF bytes of every COM and APPn segment are kept, so they come back whole in
        // marker_list.
        if (request.CopyMarkers) {
            jpeg_save_markers(&src.Info, JPEG_COM, 0xFFFF);
            for (int m = 0; m < 16; ++m)
                jpeg_save_markers(&src.Info, JPEG_APP0 + m, 0xFFFF);
        }
        jpeg_read_header(&src.Info, TRUE);
        if (src.Info.jpeg_color_space != JCS_YCbCr || src.Info.num_components != 3)
            return Fallback(TLosslessJpegStatus::UnsupportedColour);
        // Reads the whole scan into virtual coefficient arrays, one per component.
        arrays = jpeg_read_coefficients(&src.Info);
    } catch (const TJpegFailure&) {
        return Fallback(TLosslessJpegStatus::Unreadable);
    }

    const TGeometry g = GeometryOf(src.Info, orientation);
    if (!request.Composite.isNull() && request.Composite.size() != QSize(g.UprightW, g.UprightH))
        return Fallback(TLosslessJpegStatus::SizeMismatch);

    TLosslessJpegResult result;
    // Both dimensions round up. Example: 100 x 50 with 16 x 16 MCUs gives 7 x 4 = 28.
    result.TotalMcus = g.McusAcross() * ((g.Height + g.McuH - 1) / g.McuH);
    try {
        const std::vector<TArea> areas = TouchedAreas(request, g);
        ReencodeAreas(src.Info, arrays, request, g, areas);
        std::vector<char> seen(size_t(result.TotalMcus), 0);
        for (const TArea& area : areas)
            MarkMcus(seen, area.Stored, g);
        result.ReencodedMcus = int(std::count(seen.begin(), seen.end(), 1));
        // Done after re-encoding, so the painted areas lose their chroma too.
        if (request.GrayAfter)
            DropChroma(src.Info, arrays);

        TCompress out;
        // The output keeps the input's quantisation tables and sampling, so its coefficients are
        // written without requantisation.
        jpeg_copy_critical_parameters(&src.Info, &out.Info);
        // Standard Huffman tables take one pass over the coefficients; fitted ones (and any
        // progression) take two, for about 15 % less size.
        result.Progressive = request.CompactCoding && src.Info.progressive_mode;
        // Progression is only written when the input was progressive and compact coding was asked
        // for.
        if (result.Progressive)
            jpeg_simple_progression(&out.Info);
        out.Info.optimize_coding = request.CompactCoding ? TRUE : FALSE;
        jpeg_write_coefficients(&out.Info, arrays);
        // Markers have to be written after jpeg_write_coefficients and before the scan, which
        // jpeg_finish_compress writes.
        for (jpeg_saved_marker_ptr m = src.Info.marker_list; m; m = m->next) {
            // libjpeg writes its own JFIF and Adobe markers; copies would double them.
            if (out.Info.write_JFIF_header && m->marker == JPEG_APP0 && m->data_length >= 5 &&
                std::memcmp(m->data, "JFIF", 5) == 0)
                continue;
            if (out.Info.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
                std::memcmp(m->data, "Adobe", 5) == 0)
                continue;
            jpeg_write_marker(&out.Info, int(m->marker), m->data, m->data_length);
        }
        jpeg_finish_compress(&out.Info);
        // The coefficients are read from src's arrays while jpeg_finish_compress runs, so src can
        // only be finished after it.
        jpeg_finish_decompress(&src.Info);
        result.Bytes = out.Bytes();
    } catch (const TJpegFailure&) {
        return Fallback(TLosslessJpegStatus::Failed);
    }
    result.Status = TLosslessJpegStatus::Done;
    return result;
}

} // namespace moyin

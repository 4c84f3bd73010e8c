// JPEG output that keeps every block outside the labels: coefficients and pixels outside the
// touched MCUs are the input's, inside they match a normal encode, for every sampling and for
// progressive inputs.
#include "imageio/LosslessJpeg.h"
#include "../common/LibjpegCodec.h"
#include "imageio/JpegSplice.h"
#include "imageio/Orientation.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace moyin {
namespace {

using namespace moyin::test;

// Quantised DCT coefficients of every block of a file, with the geometry needed to map each block
// to its MCU. ReadCoefficients fills it, and the tests compare two of them block by block.
struct TCoefficients {
    // The MCU size in pixels is 8 times the largest sampling factor. For 4:2:0 (2, 2) that is 16 x
    // 16, and for 4:1:1 (4, 1) it is 32 x 8.
    int McuW = 0, McuH = 0;
    bool Progressive = false;
    // Per component, in file order: the sampling factors, and the block counts across and down
    // that index the matching entry of Blocks.
    std::vector<int> H, V, Across, Down;
    std::vector<std::vector<JBLOCK>> Blocks; // per component, row-major
};

// Takes the coefficients straight from libjpeg with no inverse DCT, so equal blocks here mean
// equal stored data, not just similar pixels. Every scan of a progressive file is merged into the
// result before it is returned.
TCoefficients ReadCoefficients(const QByteArray& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    const TReadingGuard guard{&info};
    StartReading(info, err, bytes);
    // Reads the whole image into one virtual block array per component, indexed by component.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    TCoefficients out;
    // For interleaved scans an MCU covers 8 pixels times the largest factor in each direction.
    out.McuW = 8 * info.max_h_samp_factor;
    out.McuH = 8 * info.max_v_samp_factor;
    out.Progressive = info.progressive_mode;
    // Sampling factors and block counts are each component's own. For a 251-pixel-wide 4:2:0 file,
    // luma has ceil(251/8) = 32 blocks across and chroma has ceil(251/16) = 16.
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        out.H.push_back(comp.h_samp_factor);
        out.V.push_back(comp.v_samp_factor);
        out.Across.push_back(int(comp.width_in_blocks));
        out.Down.push_back(int(comp.height_in_blocks));
        // Only width_in_blocks x height_in_blocks are kept, so any padding blocks the arrays hold
        // past the picture are not compared.
        std::vector<JBLOCK> blocks(size_t(comp.width_in_blocks) * comp.height_in_blocks);
        for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
            // A row pointer from access_virt_barray is used only until the next access, so each
            // row is copied out at once. FALSE asks for read-only access.
            JBLOCKARRAY row = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                              arrays[c], y, 1, FALSE);
            std::memcpy(&blocks[size_t(y) * comp.width_in_blocks], row[0],
                        comp.width_in_blocks * sizeof(JBLOCK));
        }
        out.Blocks.push_back(std::move(blocks));
    }
    // Ends the read that jpeg_read_coefficients started.
    jpeg_finish_decompress(&info);
    return out;
}

// Grows a rect outward to MCU boundaries and clips it to the picture. With 16 x 16 MCUs, QRect(37,
// 29, 50, 19) has right 86 and bottom 47, so it becomes x 32..95, y 16..47, that is QRect(32, 16,
// 64, 32). At the right edge of a 251-wide picture, (250 / 16 + 1) * 16 = 256 is clipped to 251.
QRect McuAligned(const QRect& r, int mcuW, int mcuH, const QSize& size) {
    const int x0 = r.left() / mcuW * mcuW, y0 = r.top() / mcuH * mcuH;
    const int x1 = qMin((r.right() / mcuW + 1) * mcuW, size.width());
    const int y1 = qMin((r.bottom() / mcuH + 1) * mcuH, size.height());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// True when the point lies in any of the rects; an empty list gives false.
bool Inside(const std::vector<QRect>& rects, int x, int y) {
    for (const QRect& r : rects)
        if (r.contains(x, y))
            return true;
    return false;
}

// Mean absolute difference per colour channel, alpha ignored, over the pixels of the rects. A
// pixel in two overlapping rects counts twice. No pixels gives 0 rather than a division by zero.
double MeanAbsDiff(const QImage& a, const QImage& b, const std::vector<QRect>& within) {
    double sum = 0;
    long count = 0;
    for (const QRect& r : within)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
                // Three samples per pixel: red, green and blue.
                count += 3;
            }
    return count ? sum / double(count) : 0;
}

// Draws in picture coordinates. Translating by -offset lets a canvas whose top-left sits at offset
// in the picture receive exactly the strokes that fall on it, so painting piece by piece matches
// painting the whole picture.
void DrawLabel(QPainter& p, const QPoint& offset) {
    p.translate(-offset);
    p.fillRect(QRect(37, 29, 50, 19), QColor(250, 30, 30));
    p.setPen(QPen(QColor(20, 240, 60), 3));
    p.drawLine(150, 100, 190, 130);
}
// Bounds of what DrawLabel paints: the box exactly, and the line from (150, 100) to (190, 130)
// widened by the 3-pixel pen, which gives x 148..191 and y 98..131.
const std::vector<QRect> kLabelRects = {QRect(37, 29, 50, 19), QRect(148, 98, 44, 34)};

// The picture with the label drawn on, as the normal path composes it.
QImage Labelled(const QImage& picture) {
    // Converted to RGB32 so QPainter draws on a copy whose pixel() values compare like for like
    // with the other decoded images; the picture passed in is not changed.
    QImage composite = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&composite);
    DrawLabel(p, QPoint());
    return composite;
}

// One sampling case. H and V are the luma factors given to EncodeJpeg, Progressive picks the
// input's coding, Compact becomes the request's CompactCoding, and Name becomes the test name.
struct TSampling {
    const char* Name;
    int H, V;
    bool Progressive;
    bool Compact = false;
};

class LosslessJpegTest : public ::testing::TestWithParam<TSampling> {};

// Checks the whole contract for one sampling: which writer ran, markers carried over, exact blocks
// outside the touched MCUs, pixels outside them, quality inside them, and repeatability.
TEST_P(LosslessJpegTest, KeepsEveryBlockOutsideTheLabels) {
    const TSampling& s = GetParam();
    const QImage photo = PhotoLike(251, 173, 3); // not a multiple of any MCU size
    // An APP2 ICC payload (marker 1 of 1) padded with 300 filler bytes, and a minimal Exif payload
    // with a big-endian TIFF header. Both are plain byte strings so the output can be searched for
    // them.
    const QByteArray icc = QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(300, 'p');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*\0\0\0\x08\0\0", 10);
    // Quality 88, carrying the Exif, ICC and comment markers as {marker, payload} pairs.
    const QByteArray input = EncodeJpeg(photo, s.H, s.V, s.Progressive, 88,
                                        {{JPEG_APP0 + 1, exif}, {JPEG_APP0 + 2, icc}, {JPEG_COM, "hello"}});
    // Decoding the input the way Qt does and drawing on that keeps the composite equal to the
    // input everywhere outside the labels.
    const QImage decodedInput = DecodeJpeg(input);
    const QImage composite = Labelled(decodedInput);

    TLosslessJpegRequest request;
    request.Jpeg = input;
    request.Touched = QList<QRect>(kLabelRects.begin(), kLabelRects.end());
    request.Composite = composite;
    request.CompactCoding = s.Compact;
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done) << result.Reason.toStdString();
    EXPECT_TRUE(result.Reason.isEmpty());
    // A progressive output is expected only for a progressive input with compact coding. The scan
    // is expected to be kept (Spliced) only for a baseline input without compact coding, so
    // baseline plus compact gives neither.
    EXPECT_EQ(result.Progressive, s.Progressive && s.Compact);
    EXPECT_EQ(result.Spliced, !s.Progressive && !s.Compact);
    // The labels reach some MCUs but not all, so the count must be strictly between 0 and the
    // total.
    EXPECT_GT(result.ReencodedMcus, 0);
    EXPECT_LT(result.ReencodedMcus, result.TotalMcus);

    // Markers travel byte for byte.
    EXPECT_TRUE(result.Bytes.contains(icc));
    // The payloads are searched for whole, so a marker that is shortened or rewritten fails the
    // test.
    EXPECT_TRUE(result.Bytes.contains(exif));
    EXPECT_TRUE(result.Bytes.contains("hello"));

    // Coefficients: every block of an untouched MCU is the input's; touched ones changed.
    const TCoefficients before = ReadCoefficients(input);
    // Compared with the input's geometry: block counts must match component by component before
    // any block is compared.
    const TCoefficients after = ReadCoefficients(result.Bytes);
    EXPECT_EQ(after.Progressive, s.Progressive && s.Compact);
    std::vector<QRect> touched;
    for (const QRect& r : kLabelRects)
        touched.push_back(McuAligned(r, before.McuW, before.McuH, photo.size()));
    int changed = 0;
    for (size_t c = 0; c < before.Blocks.size(); ++c) {
        ASSERT_EQ(before.Across[c], after.Across[c]);
        for (int by = 0; by < before.Down[c]; ++by)
            for (int bx = 0; bx < before.Across[c]; ++bx) {
                // Block (bx, by) of a component lies in MCU (bx / H, by / V). In 4:2:0, luma block
                // (5, 3) is in MCU (2, 1), while chroma (H = V = 1) has one block per MCU. Since
                // the touched rects start on MCU boundaries, an MCU is touched exactly when its
                // top-left pixel is inside one.
                const int mx = bx / before.H[c], my = by / before.V[c];
                const JBLOCK& a = before.Blocks[c][size_t(by) * before.Across[c] + bx];
                const JBLOCK& b = after.Blocks[c][size_t(by) * before.Across[c] + bx];
                // Compares all 64 coefficients of the block, not just the DC.
                const bool same = std::memcmp(a, b, sizeof(JBLOCK)) == 0;
                if (!Inside(touched, mx * before.McuW, my * before.McuH)) {
                    ASSERT_TRUE(same) << "component " << c << " block " << bx << "," << by;
                } else {
                    // Inside the touched MCUs blocks may stay equal, but at least one must differ,
                    // or the labels were lost.
                    changed += same ? 0 : 1;
                }
            }
    }
    EXPECT_GT(changed, 0);

    // Pixels: decoded without fancy upsampling, everything outside the touched MCUs is the
    // input's exactly; with it (Qt's way), chroma blends one pixel across block edges, so the
    // ring next to the touched MCUs is left out.
    const QImage plainIn = DecodeJpeg(input, false), plainOut = DecodeJpeg(result.Bytes, false);
    const QImage fancyOut = DecodeJpeg(result.Bytes);
    // With fancy upsampling, chroma from a re-encoded MCU bleeds one pixel into its neighbours, so
    // each touched rect is widened by one pixel on every side before the exact comparison.
    std::vector<QRect> ring;
    for (const QRect& r : touched)
        ring.push_back(r.adjusted(-1, -1, 1, 1));
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            if (!Inside(touched, x, y)) {
                ASSERT_EQ(plainIn.pixel(x, y), plainOut.pixel(x, y)) << x << "," << y;
            }
            if (!Inside(ring, x, y)) {
                ASSERT_EQ(decodedInput.pixel(x, y), fancyOut.pixel(x, y)) << x << "," << y;
            }
        }

    // Inside: as close to the composite as a normal encode of it at the same settings.
    const QImage normal = DecodeJpeg(EncodeJpeg(composite, s.H, s.V, s.Progressive, 88));
    const double lossless = MeanAbsDiff(fancyOut, composite, touched);
    const double plain = MeanAbsDiff(normal, composite, touched);
    // Inside the touched MCUs the result may be at most one level per channel worse than the
    // normal encode, and it must stay within 4 levels of it on average.
    EXPECT_LT(lossless, plain + 1.0) << lossless << " vs " << plain;
    EXPECT_LT(MeanAbsDiff(fancyOut, normal, touched), 4.0);

    // The same bytes every time.
    EXPECT_EQ(EncodeJpegKeepingBlocks(request).Bytes, result.Bytes);
}

// Gray after the labels, on the coefficients: chroma becomes neutral everywhere and every luma
// block outside the touched MCUs stays the input's, so the picture shows the input's own luma; it
// differs from the described weights (0.3, 0.59, 0.11) on the decoded colours only by rounding.
TEST_P(LosslessJpegTest, GrayAfterKeepsTheLumaOfEveryBlockOutsideTheLabels) {
    const TSampling& s = GetParam();
    const QImage photo = PhotoLike(251, 173, 5);
    const QByteArray input = EncodeJpeg(photo, s.H, s.V, s.Progressive, 88);
    const QImage composite = Labelled(DecodeJpeg(input));
    TLosslessJpegRequest request;
    request.Jpeg = input;
    request.Touched = QList<QRect>(kLabelRects.begin(), kLabelRects.end());
    request.Composite = composite;
    request.CompactCoding = s.Compact;
    // GrayAfter makes the output gray after the labels are drawn, at the coefficient level.
    request.GrayAfter = true;
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done) << result.Reason.toStdString();
    // Every MCU's chroma changes, so the input's scan cannot be kept as it is.
    EXPECT_FALSE(result.Spliced);

    const TCoefficients before = ReadCoefficients(input);
    const TCoefficients after = ReadCoefficients(result.Bytes);
    std::vector<QRect> touched;
    for (const QRect& r : kLabelRects)
        touched.push_back(McuAligned(r, before.McuW, before.McuH, photo.size()));
    // Only component 0, luma, is expected to be unchanged outside the touched MCUs.
    for (int by = 0; by < before.Down[0]; ++by)
        for (int bx = 0; bx < before.Across[0]; ++bx) {
            const int mx = bx / before.H[0], my = by / before.V[0];
            if (Inside(touched, mx * before.McuW, my * before.McuH))
                continue;
            const size_t i = size_t(by) * before.Across[0] + bx;
            ASSERT_EQ(std::memcmp(before.Blocks[0][i], after.Blocks[0][i], sizeof(JBLOCK)), 0)
                << bx << "," << by;
        }
    // Every chroma coefficient, DC included, must be 0. A zero DC after JPEG's level shift is Cb =
    // Cr = 128, which is neutral.
    for (size_t c = 1; c < after.Blocks.size(); ++c)
        for (const JBLOCK& block : after.Blocks[c])
            for (JCOEF v : block)
                ASSERT_EQ(v, 0) << "component " << c;

    const QImage out = DecodeJpeg(result.Bytes);
    double diff = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // Each decoded pixel must have equal red, green and blue, not just be close to gray.
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            const QRgb c = composite.pixel(x, y);
            diff += std::abs(qRed(p) - (0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c)));
        }
    // The average over the whole picture, labels included, must stay below 2.5 levels.
    EXPECT_LT(diff / (out.width() * out.height()), 2.5);
}

// Checks the Paint callback: it must be asked to draw only small canvases around the labels, and
// the result must match handing over a full composite.
TEST_P(LosslessJpegTest, PaintingOnlyTheTouchedMcusMatchesTheComposite) {
    const TSampling& s = GetParam();
    const QByteArray input = EncodeJpeg(PhotoLike(240, 160, 5), s.H, s.V, s.Progressive, 92);
    const QImage composite = Labelled(DecodeJpeg(input));
    TLosslessJpegRequest request;
    request.Jpeg = input;
    request.Touched = QList<QRect>(kLabelRects.begin(), kLabelRects.end());
    QList<QRect> canvases;
    // Records each canvas as a rect in picture coordinates: its origin and size.
    request.Paint = [&](QImage& canvas, const QPoint& origin) {
        canvases.append(QRect(origin, canvas.size()));
        QPainter p(&canvas);
        DrawLabel(p, origin);
    };
    const TLosslessJpegResult painted = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(painted.Status, TLosslessJpegStatus::Done);
    // One canvas per label rect; the two labels here fall in separate MCUs.
    ASSERT_EQ(canvases.size(), qsizetype(kLabelRects.size()));
    for (const QRect& c : canvases)
        EXPECT_LT(c.width() * c.height(), 240 * 160 / 2); // only around the labels

    // Clearing Paint makes the second call use the full composite, with everything else the same.
    request.Paint = {};
    request.Composite = composite;
    const TLosslessJpegResult whole = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(whole.Status, TLosslessJpegStatus::Done);
    const TCoefficients geometry = ReadCoefficients(input);
    std::vector<QRect> touched;
    for (const QRect& r : kLabelRects)
        touched.push_back(McuAligned(r, geometry.McuW, geometry.McuH, composite.size()));
    // Inside the touched MCUs the two ways must agree within one level on average.
    EXPECT_LT(MeanAbsDiff(DecodeJpeg(painted.Bytes), DecodeJpeg(whole.Bytes), touched), 1.0);
    const QImage in = DecodeJpeg(input, false), out = DecodeJpeg(painted.Bytes, false);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            if (!Inside(touched, x, y)) {
                ASSERT_EQ(in.pixel(x, y), out.pixel(x, y)) << x << "," << y;
            }
}

// Every sampling is run in both codings. Compact is tried for one baseline case (4:2:0) and one
// progressive case (4:2:2).
INSTANTIATE_TEST_SUITE_P(Samplings, LosslessJpegTest,
                         ::testing::Values(TSampling{"S444", 1, 1, false}, TSampling{"S422", 2, 1, false},
                                           TSampling{"S420", 2, 2, false},
                                           TSampling{"S444Progressive", 1, 1, true},
                                           TSampling{"S422Progressive", 2, 1, true},
                                           TSampling{"S420Progressive", 2, 2, true},
                                           TSampling{"S420Compact", 2, 2, false, true},
                                           TSampling{"S422ProgressiveCompact", 2, 1, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An Exif orientation value, and whether the labels come through Paint (true) or a Composite
// (false).
struct TTurn {
    int Orientation;
    bool Paint;
};

class LosslessJpegTurned : public ::testing::TestWithParam<TTurn> {};

TEST_P(LosslessJpegTurned, LabelsLandUprightAndTheRestIsKept) {
    const TTurn turn = GetParam();
    // Stored so that the upright picture is 240 x 160 whatever the turn.
    const QSize stored = OrientationSwapsAxes(turn.Orientation) ? QSize(160, 240) : QSize(240, 160);
    const QByteArray input = EncodeJpeg(PhotoLike(stored.width(), stored.height(), 9), 2, 2, false, 90);
    // The labels are drawn on the upright picture. The request carries the orientation, and the
    // result is read back through the same turn before it is checked.
    const QImage upright = ApplyExifOrientation(DecodeJpeg(input), turn.Orientation);
    ASSERT_EQ(upright.size(), QSize(240, 160));
    const QImage composite = Labelled(upright);
    TLosslessJpegRequest request;
    request.Jpeg = input;
    request.Orientation = turn.Orientation;
    request.Touched = QList<QRect>(kLabelRects.begin(), kLabelRects.end());
    if (turn.Paint)
        request.Paint = [](QImage& canvas, const QPoint& origin) {
            QPainter p(&canvas);
            DrawLabel(p, origin);
        };
    else
        request.Composite = composite;
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
    const QImage out = ApplyExifOrientation(DecodeJpeg(result.Bytes), turn.Orientation);
    ASSERT_EQ(out.size(), composite.size());
    // The red box is where it was drawn, upright.
    EXPECT_LT(MeanAbsDiff(out, composite, {QRect(40, 32, 44, 13)}), 6.0);
    // Spots far from the labels are untouched.
    for (const QRect& far : {QRect(200, 10, 30, 30), QRect(10, 120, 30, 30)})
        EXPECT_EQ(out.copy(far), upright.copy(far));
}

// Covers orientations 2 to 8; 6 and 8 are run both with Paint and with a Composite.
INSTANTIATE_TEST_SUITE_P(Turns, LosslessJpegTurned,
                         ::testing::Values(TTurn{2, true}, TTurn{3, false}, TTurn{4, true}, TTurn{5, false},
                                           TTurn{6, true}, TTurn{6, false}, TTurn{7, true}, TTurn{8, false},
                                           TTurn{8, true}),
                         [](const auto& info) {
                             return "Orientation" + std::to_string(info.param.Orientation) +
                                    (info.param.Paint ? "Paint" : "Composite");
                         });

// One refusal case: the test name, and the status the request must give.
struct TFallback {
    const char* Name;
    TLosslessJpegStatus Expected;
};

class LosslessJpegFallback : public ::testing::TestWithParam<TFallback> {};

// Starts from a valid 64 x 48 4:2:0 request with a no-op Paint, then breaks one thing per case.
// Each refusal must give empty bytes and the reason that LosslessJpegReason gives for that status.
TEST_P(LosslessJpegFallback, IsReportedWithAReason) {
    const TLosslessJpegStatus expected = GetParam().Expected;
    const QImage photo = PhotoLike(64, 48, 1);
    TLosslessJpegRequest request;
    request.Jpeg = EncodeJpeg(photo, 2, 2, false);
    request.Touched = {QRect(4, 4, 10, 10)};
    request.Paint = [](QImage&, const QPoint&) {};
    switch (expected) {
    case TLosslessJpegStatus::NotJpeg: {
        QByteArray png;
        // The 8-byte PNG signature followed by 40 zero bytes.
        png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\0');
        request.Jpeg = png;
        break;
    }
    case TLosslessJpegStatus::Unreadable:
        // A JPEG start followed by an APP0 marker whose length bytes read 0x1111, far more than
        // the 50 bytes that follow.
        request.Jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(50, '\x11');
        break;
    case TLosslessJpegStatus::UnsupportedColour:
        // The trailing true gives a one-component file, which the Grayscale instance expects to be
        // refused as an unsupported colour.
        request.Jpeg = EncodeJpeg(photo, 1, 1, false, 90, {}, true);
        break;
    case TLosslessJpegStatus::Resized:
        request.Resize = true;
        break;
    case TLosslessJpegStatus::Translucent:
        request.Translucent = true;
        break;
    case TLosslessJpegStatus::Orientation:
        request.Orientation = 6;
        // The same orientation without DropsOrientation succeeds, as
        // AnOrientationKeptInTheOutputNeedsNoFallback shows; only dropping it leads to this
        // refusal.
        request.DropsOrientation = true;
        break;
    case TLosslessJpegStatus::SizeMismatch:
        request.Paint = {};
        // One pixel narrower than the 64-pixel-wide JPEG.
        request.Composite = QImage(63, 48, QImage::Format_RGB32);
        break;
    default:
        break;
    }
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    EXPECT_EQ(result.Status, expected);
    EXPECT_TRUE(result.Bytes.isEmpty());
    EXPECT_FALSE(result.Reason.isEmpty());
    EXPECT_EQ(result.Reason, LosslessJpegReason(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LosslessJpegFallback,
                         ::testing::Values(TFallback{"NotJpeg", TLosslessJpegStatus::NotJpeg},
                                           TFallback{"Unreadable", TLosslessJpegStatus::Unreadable},
                                           TFallback{"Grayscale", TLosslessJpegStatus::UnsupportedColour},
                                           TFallback{"Resize", TLosslessJpegStatus::Resized},
                                           TFallback{"Opacity", TLosslessJpegStatus::Translucent},
                                           TFallback{"Orientation", TLosslessJpegStatus::Orientation},
                                           TFallback{"SizeMismatch", TLosslessJpegStatus::SizeMismatch}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Orientation 6 in the request, with DropsOrientation left unset, must not cause the Orientation
// refusal.
TEST(LosslessJpeg, AnOrientationKeptInTheOutputNeedsNoFallback) {
    TLosslessJpegRequest request;
    request.Jpeg = EncodeJpeg(PhotoLike(64, 48, 1), 2, 2, false);
    request.Orientation = 6;
    request.Touched = {QRect(4, 4, 10, 10)};
    request.Paint = [](QImage&, const QPoint&) {};
    EXPECT_EQ(EncodeJpegKeepingBlocks(request).Status, TLosslessJpegStatus::Done);
}

// The baseline writer that keeps the input's scan: labels at the corners and edges (where MCUs
// carry padding blocks), in the middle and over several MCU rows.
const std::vector<QRect> kSpliceLabels = {QRect(0, 0, 9, 6),      QRect(246, 40, 5, 30),
                                          QRect(60, 170, 40, 3),  QRect(240, 165, 11, 8),
                                          QRect(100, 70, 30, 20), QRect(20, 30, 13, 95)};

// Fills each splice label inset by one pixel, so the paint stays strictly inside its rect. The
// shade steps by 40, so each of the six boxes has its own colour. The green line, with its 2-pixel
// pen, lies inside the middle rect, x 100..129 and y 70..89.
void DrawSpliceLabels(QPainter& p, const QPoint& offset) {
    p.translate(-offset);
    int shade = 0;
    for (const QRect& r : kSpliceLabels) {
        p.fillRect(r.adjusted(1, 1, -1, -1), QColor(250 - shade, 30 + shade, 90));
        shade += 40;
    }
    p.setPen(QPen(QColor(20, 240, 60), 2));
    p.drawLine(102, 72, 127, 88);
}

// A photo with hard edges of every size and contrast drawn over it, so that even Huffman tables
// fitted to it have codes for most coefficients.
QImage Busy(const QImage& photo, unsigned seed) {
    // A fixed seed makes the picture the same on every run, so the test and its failures can be
    // repeated.
    QImage image = photo.convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    std::mt19937 random(seed);
    const auto colour = [&] { return QColor(int(random() % 256), int(random() % 256), int(random() % 256)); };
    for (int i = 0; i < 150; ++i) {
        const int x = int(random() % unsigned(image.width())), y = int(random() % unsigned(image.height()));
        p.fillRect(QRect(x, y, 2 + int(random() % 30), 2 + int(random() % 20)), colour());
        p.setPen(QPen(colour(), 1 + int(random() % 3)));
        p.drawLine(x, y, int(random() % unsigned(image.width())), int(random() % unsigned(image.height())));
    }
    return image;
}

// The entropy-coded data and what follows, after the scan header.
QByteArray ScanOf(const QByteArray& jpeg) {
    // Finds the first start-of-scan marker. The two bytes after it hold the scan header length
    // big-endian, and that length includes its own two bytes, so sos + 2 + length is the first
    // entropy-coded byte. Everything from there to the end of the file is returned.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    if (sos < 0)
        return {};
    return jpeg.mid(sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3])));
}

// One splice case: sampling factors and the TCoding the input is written with. The instance names
// give the restart interval and whether tables are optimised.
struct TSpliceCase {
    const char* Name;
    int H, V;
    TCoding Coding;
};

class LosslessJpegSplice : public ::testing::TestWithParam<TSpliceCase> {};

// Requires equal block counts per component, then every block to be identical.
void ExpectSameBlocks(const TCoefficients& a, const TCoefficients& b) {
    ASSERT_EQ(a.Blocks.size(), b.Blocks.size());
    for (size_t c = 0; c < a.Blocks.size(); ++c) {
        ASSERT_EQ(a.Blocks[c].size(), b.Blocks[c].size());
        for (size_t i = 0; i < a.Blocks[c].size(); ++i)
            ASSERT_EQ(std::memcmp(a.Blocks[c][i], b.Blocks[c][i], sizeof(JBLOCK)), 0)
                << "component " << c << " block " << i;
    }
}

// Requires the scan-keeping writer and the coefficient writer to produce the same blocks for
// labels at corners, edges, the middle and across MCU rows, in every sampling, restart and table
// variant.
TEST_P(LosslessJpegSplice, KeepsTheScanAndWritesWhatTheCoefficientPathWrites) {
    const TSpliceCase& s = GetParam();
    const QImage photo = Busy(PhotoLike(251, 173, 7), 7);
    const QByteArray input = EncodeJpeg(photo, s.H, s.V, false, 88, {{JPEG_COM, "kept"}}, false, s.Coding);
    QImage composite = DecodeJpeg(input).convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&composite);
        DrawSpliceLabels(p, QPoint());
    }
    // Each case runs twice, once with a Composite and once with Paint; both must give the same
    // results.
    for (const bool paint : {false, true}) {
        SCOPED_TRACE(paint ? "painted" : "composite");
        TLosslessJpegRequest request;
        request.Jpeg = input;
        request.Touched = QList<QRect>(kSpliceLabels.begin(), kSpliceLabels.end());
        if (paint)
            request.Paint = [](QImage& canvas, const QPoint& origin) {
                QPainter p(&canvas);
                DrawSpliceLabels(p, origin);
            };
        else
            request.Composite = composite;
        const TLosslessJpegResult spliced = EncodeJpegKeepingBlocks(request);
        // The first call keeps the request's default and is expected to splice. Turning SpliceScan
        // off gives the coefficient writer's output as the reference.
        request.SpliceScan = false;
        const TLosslessJpegResult whole = EncodeJpegKeepingBlocks(request);
        ASSERT_EQ(spliced.Status, TLosslessJpegStatus::Done);
        ASSERT_EQ(whole.Status, TLosslessJpegStatus::Done);
        EXPECT_TRUE(spliced.Spliced);
        EXPECT_FALSE(whole.Spliced);
        // Both writers must count the same touched MCUs and the same total.
        EXPECT_EQ(spliced.ReencodedMcus, whole.ReencodedMcus);
        EXPECT_EQ(spliced.TotalMcus, whole.TotalMcus);
        EXPECT_TRUE(spliced.Bytes.contains("kept"));

        // Both writers hold the same blocks, so every decoded pixel is the same, fancy
        // upsampling or not.
        ExpectSameBlocks(ReadCoefficients(spliced.Bytes), ReadCoefficients(whole.Bytes));
        EXPECT_EQ(DecodeJpeg(spliced.Bytes), DecodeJpeg(whole.Bytes));

        // Outside the touched MCUs: the input's pixels, and the labels really changed the rest.
        const TCoefficients geometry = ReadCoefficients(input);
        std::vector<QRect> touched;
        for (const QRect& r : kSpliceLabels)
            touched.push_back(McuAligned(r, geometry.McuW, geometry.McuH, photo.size()));
        const QImage in = DecodeJpeg(input, false), out = DecodeJpeg(spliced.Bytes, false);
        int differing = 0;
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                // Outside the touched MCUs the pixels must match exactly; inside, the number of
                // changed pixels is counted.
                if (!Inside(touched, x, y)) {
                    ASSERT_EQ(in.pixel(x, y), out.pixel(x, y)) << x << "," << y;
                } else {
                    differing += in.pixel(x, y) != out.pixel(x, y);
                }
            }
        // More than 300 changed pixels shows the labels really reached the output.
        EXPECT_GT(differing, 300);
    }
}

// With no touched rects nothing is re-encoded, and the file must come back byte for byte while
// still counting as spliced.
TEST_P(LosslessJpegSplice, WithoutLabelsTheFileIsUnchanged) {
    const TSpliceCase& s = GetParam();
    const QByteArray input = EncodeJpeg(PhotoLike(251, 173, 8), s.H, s.V, false, 90, {}, false, s.Coding);
    TLosslessJpegRequest request;
    request.Jpeg = input;
    request.Paint = [](QImage&, const QPoint&) {};
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
    EXPECT_TRUE(result.Spliced);
    EXPECT_EQ(result.ReencodedMcus, 0);
    EXPECT_EQ(result.Bytes, input);
}

TEST_P(LosslessJpegSplice, BitsBeforeTheFirstTouchedMcuAreCopiedAsTheyAre) {
    const TSpliceCase& s = GetParam();
    const QByteArray input =
        EncodeJpeg(Busy(PhotoLike(251, 173, 9), 9), s.H, s.V, false, 90, {}, false, s.Coding);
    TLosslessJpegRequest request;
    request.Jpeg = input;
    // The bottom-right 2 x 2 pixels of the 251 x 173 picture lie in the last MCU for every
    // sampling here.
    request.Touched = {QRect(249, 171, 2, 2)}; // the last MCU only
    const TCoefficients geometry = ReadCoefficients(input);
    // The last MCU, clipped to the picture. With 16 x 16 MCUs it is x 240, y 160, 11 x 13. With
    // 4:1:1's 32 x 8 MCUs it is x 224, y 168, 27 x 5.
    const QRect last((250 / geometry.McuW) * geometry.McuW, (172 / geometry.McuH) * geometry.McuH,
                     251 - (250 / geometry.McuW) * geometry.McuW,
                     173 - (172 / geometry.McuH) * geometry.McuH);
    request.Paint = [&](QImage& canvas, const QPoint& origin) {
        QPainter p(&canvas);
        // Maps the MCU from picture coordinates to the canvas.
        const QRect target = last.translated(-origin);
        p.fillRect(target, Qt::white);
    };
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
    EXPECT_TRUE(result.Spliced);
    EXPECT_EQ(result.ReencodedMcus, 1);
    ASSERT_NE(result.Bytes, input);
    // The scans, after their headers (where fitted tables may have grown).
    const QByteArray scanIn = ScanOf(input), scanOut = ScanOf(result.Bytes);
    qsizetype common = 0;
    // Length of the shared prefix of the two scans' entropy data.
    while (common < qMin(scanIn.size(), scanOut.size()) && scanIn[common] == scanOut[common])
        ++common;
    // One MCU of this picture takes far less than 600 bytes.
    EXPECT_GT(common, scanIn.size() - 600) << common << " of " << scanIn.size();
    const QImage in = DecodeJpeg(input, false), out = DecodeJpeg(result.Bytes, false);
    // Left edge of the last MCU column and top edge of the last MCU row. A pixel left of lastX or
    // above lastY lies outside the last MCU, so it must match exactly.
    const int lastX = (in.width() - 1) / geometry.McuW * geometry.McuW;
    const int lastY = (in.height() - 1) / geometry.McuH * geometry.McuH;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            if (x < lastX || y < lastY) {
                ASSERT_EQ(in.pixel(x, y), out.pixel(x, y)) << x << "," << y;
            }
    // The white fill must reach the bottom-right pixel.
    EXPECT_NE(out.pixel(in.width() - 1, in.height() - 1), in.pixel(in.width() - 1, in.height() - 1));
}

// Adds 4:4:0 and 4:1:1 sampling, restart intervals (one of them per MCU row) and optimised tables
// to the samplings used above.
INSTANTIATE_TEST_SUITE_P(Codings, LosslessJpegSplice,
                         ::testing::Values(TSpliceCase{"S444", 1, 1, {}}, TSpliceCase{"S422", 2, 1, {}},
                                           TSpliceCase{"S420", 2, 2, {}}, TSpliceCase{"S440", 1, 2, {}},
                                           TSpliceCase{"S411", 4, 1, {}},
                                           TSpliceCase{"S444Restart5", 1, 1, {5}},
                                           TSpliceCase{"S422Restart5", 2, 1, {5}},
                                           TSpliceCase{"S420Restart5", 2, 2, {5}},
                                           TSpliceCase{"S420RestartRow", 2, 2, {1, true}},
                                           TSpliceCase{"S444Optimized", 1, 1, {0, false, true}},
                                           TSpliceCase{"S422Optimized", 2, 1, {0, false, true}},
                                           TSpliceCase{"S420Optimized", 2, 2, {0, false, true}},
                                           TSpliceCase{"S420OptimizedRestart3", 2, 2, {3, false, true}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every quality, so that long codes, long zero runs and large values all occur in the blocks the
// writer passes over.
TEST(LosslessJpeg, TheScanIsFollowedAtEveryQuality) {
    // 333 x 250 is a multiple of neither 8 nor 16, and the busy picture gives a wide range of
    // coefficient values.
    const QImage photo = Busy(PhotoLike(333, 250, 4), 4);
    for (const int quality : {10, 50, 75, 95, 100}) {
        // h is used for both factors, so this covers 4:4:4 and 4:2:0.
        for (const int h : {1, 2}) {
            SCOPED_TRACE(quality);
            SCOPED_TRACE(h);
            TLosslessJpegRequest request;
            request.Jpeg = EncodeJpeg(photo, h, h, false, quality);
            // The touched rect is exactly the box that Paint fills.
            request.Touched = {QRect(150, 100, 30, 20)};
            request.Paint = [](QImage& canvas, const QPoint& origin) {
                QPainter p(&canvas);
                p.translate(-origin);
                p.fillRect(QRect(150, 100, 30, 20), QColor(10, 200, 250));
            };
            const TLosslessJpegResult spliced = EncodeJpegKeepingBlocks(request);
            request.SpliceScan = false;
            const TLosslessJpegResult whole = EncodeJpegKeepingBlocks(request);
            ASSERT_TRUE(spliced.Spliced);
            // The spliced file must hold the same blocks as the coefficient writer's file, at
            // every quality.
            ExpectSameBlocks(ReadCoefficients(spliced.Bytes), ReadCoefficients(whole.Bytes));
        }
    }
}

// With CopyMarkers off, the scan-keeping writer must drop the Exif and comment markers yet still
// be used.
TEST(LosslessJpeg, TheScanKeepingWriterDropsMarkersWhenAsked) {
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*\0\0\0\x08\0\0", 10);
    TLosslessJpegRequest request;
    request.Jpeg =
        EncodeJpeg(PhotoLike(64, 48, 2), 2, 2, false, 90, {{JPEG_APP0 + 1, exif}, {JPEG_COM, "note"}});
    request.Touched = {QRect(4, 4, 10, 10)};
    // Fills the whole canvas, so every pixel the writer hands over turns red, not only the label
    // rect.
    request.Paint = [](QImage& canvas, const QPoint&) { canvas.fill(Qt::red); };
    request.CopyMarkers = false;
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
    EXPECT_TRUE(result.Spliced);
    EXPECT_FALSE(result.Bytes.contains(exif));
    EXPECT_FALSE(result.Bytes.contains("note"));
    // A JFIF header is still written after the input's markers are dropped.
    EXPECT_TRUE(result.Bytes.contains("JFIF")); // it tells decoders the colours are YCbCr
    request.SpliceScan = false;
    // CopyMarkers stays off for the coefficient writer too, so the two files must decode alike.
    EXPECT_EQ(DecodeJpeg(result.Bytes), DecodeJpeg(EncodeJpegKeepingBlocks(request).Bytes));
}

// A cut-off file has no end to its scan to keep: libjpeg's reading of it (the missing part gray)
// is written instead.
TEST(LosslessJpeg, ATruncatedBaselineFileGoesThroughTheCoefficientPath) {
    // 96 x 64 in 4:2:0 at quality 90.
    const QByteArray whole = EncodeJpeg(PhotoLike(96, 64, 6), 2, 2, false, 90);
    TLosslessJpegRequest request;
    // Keeps the first two thirds of the bytes, which cuts off part of the scan and the end marker.
    request.Jpeg = whole.left(whole.size() * 2 / 3);
    request.Touched = {QRect(4, 4, 10, 10)};
    request.Paint = [](QImage& canvas, const QPoint&) { canvas.fill(Qt::red); };
    const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
    ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
    EXPECT_FALSE(result.Spliced);
    // The output still has the full picture size.
    EXPECT_EQ(DecodeJpeg(result.Bytes).size(), QSize(96, 64));
}

// The Huffman table segments of a file, as written.
QByteArray HuffmanSegments(const QByteArray& jpeg) {
    // Walks the marker segments from just after the start marker until a start-of-scan marker, a
    // byte that is not 0xFF, or fewer than 4 bytes left. Each segment's length counts its own two
    // bytes, so the next marker sits at p + length + 2. Each Huffman segment (0xC4) is copied
    // whole, marker included.
    QByteArray tables;
    for (qsizetype p = 2; p + 4 <= jpeg.size() && uchar(jpeg[p]) == 0xFF && uchar(jpeg[p + 1]) != 0xDA;) {
        const qsizetype length = uchar(jpeg[p + 2]) << 8 | uchar(jpeg[p + 3]);
        if (uchar(jpeg[p + 1]) == 0xC4)
            tables += jpeg.mid(p, length + 2);
        p += length + 2;
    }
    return tables;
}

// How the input's Huffman tables are written. Standard sets neither Optimize nor FullAcTables,
// Fitted sets Optimize, and Full sets FullAcTables.
enum class TTables { Standard, Fitted, Full };

// A flat picture: fitted tables have hardly more than the end-of-block code, so a label needs
// codes they lack. They are added where the table has room (existing codes unchanged); a table
// whose code space is full sends the picture to the coefficient writer.
TEST(LosslessJpeg, CodesALabelNeedsAreAddedToTheInputsTablesOrTheCoefficientPathRuns) {
    QImage flat(64, 48, QImage::Format_RGB888);
    flat.fill(QColor(120, 130, 140));
    const auto drawBox = [](QImage& canvas, const QPoint& origin) {
        QPainter p(&canvas);
        p.translate(-origin);
        p.fillRect(QRect(10, 10, 20, 13), QColor(250, 20, 20));
    };
    for (const TTables tables : {TTables::Standard, TTables::Fitted, TTables::Full}) {
        SCOPED_TRACE(int(tables));
        TCoding coding;
        // Fitted tables are optimised for the flat picture; Full tables leave no room in the AC
        // code space.
        coding.Optimize = tables == TTables::Fitted;
        coding.FullAcTables = tables == TTables::Full;
        const QByteArray input = EncodeJpeg(flat, 2, 2, false, 90, {}, false, coding);
        TLosslessJpegRequest request;
        request.Jpeg = input;
        request.Touched = {QRect(10, 10, 20, 13)};
        request.Paint = drawBox;
        const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
        ASSERT_EQ(result.Status, TLosslessJpegStatus::Done);
        // Only a full table forces the coefficient writer.
        EXPECT_EQ(result.Spliced, tables != TTables::Full);
        if (tables == TTables::Standard) {
            // Standard tables already hold every code the label needs, so the table segments stay
            // byte for byte. Fitted tables must grow.
            EXPECT_EQ(HuffmanSegments(result.Bytes), HuffmanSegments(input));
        } else if (tables == TTables::Fitted) {
            EXPECT_GT(HuffmanSegments(result.Bytes).size(), HuffmanSegments(input).size());
        }
        request.SpliceScan = false;
        const QByteArray whole = EncodeJpegKeepingBlocks(request).Bytes;
        ExpectSameBlocks(ReadCoefficients(result.Bytes), ReadCoefficients(whole));
        EXPECT_EQ(DecodeJpeg(result.Bytes), DecodeJpeg(whole));
        const QImage in = DecodeJpeg(input, false), out = DecodeJpeg(result.Bytes, false);
        // With 4:2:0's 16 x 16 MCUs, QRect(10, 10, 20, 13) has right 29 and bottom 22, so it
        // aligns to QRect(0, 0, 32, 32).
        const QRect touched = McuAligned(QRect(10, 10, 20, 13), 16, 16, in.size());
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x)
                if (!touched.contains(x, y)) {
                    ASSERT_EQ(in.pixel(x, y), out.pixel(x, y)) << x << "," << y;
                }
        EXPECT_LT(MeanAbsDiff(DecodeJpeg(result.Bytes),
                              [&] {
                                  QImage c = DecodeJpeg(input).convertToFormat(QImage::Format_RGB32);
                                  drawBox(c, QPoint());
                                  return c;
                              }(),
                              {QRect(12, 12, 16, 9)}),
                  8.0);
    }
}

// Damaged scans: the scan-keeping writer either refuses them or reads them as libjpeg does, so
// its output decodes as the coefficient writer's.
// Damage before the scan (tables, frame and scan headers) or a file cut short: whatever libjpeg
// can read is written readably, and a picture libjpeg refuses is refused too, never written.
TEST(LosslessJpeg, DamagedHeadersAndCutFilesAreRefusedOrWrittenReadably) {
    // 96 x 64, 4:2:0, quality 85, with restart coding.
    const QByteArray clean = EncodeJpeg(Busy(PhotoLike(96, 64, 3), 3), 2, 2, false, 85, {}, false, {4});
    // For three components the scan header is 12 bytes: 6 + 2 x 3. Adding the 2 marker bytes, +14
    // is the first entropy-coded byte, so damage lands in the tables and headers before it.
    const qsizetype scan = clean.indexOf("\xFF\xDA") + 14;
    std::mt19937 random(7);
    int written = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray damaged = clean;
        // Every fourth case cuts the file at a random length. The others overwrite one to three
        // random bytes between the start marker and the scan data.
        if (i % 4 == 3) {
            damaged.truncate(qsizetype(random() % unsigned(clean.size())));
        } else {
            for (int n = 0; n < 1 + i % 3; ++n)
                damaged[2 + qsizetype(random() % unsigned(scan - 2))] = char(random() % 256);
        }
        bool readable = true;
        // readable means libjpeg decodes the damaged file without throwing. A written result
        // requires it; a refused one must have no bytes.
        try {
            DecodeJpeg(damaged, false);
        } catch (const std::exception&) {
            readable = false;
        }
        TLosslessJpegRequest request;
        request.Jpeg = damaged;
        request.Touched = {QRect(40, 20, 12, 12)};
        request.Paint = [](QImage& canvas, const QPoint&) { canvas.fill(Qt::blue); };
        const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
        if (result.Status != TLosslessJpegStatus::Done) {
            EXPECT_TRUE(result.Bytes.isEmpty());
            ++refused;
            continue;
        }
        ++written;
        EXPECT_TRUE(readable) << "case " << i << ": an unreadable picture was written";
        EXPECT_NO_THROW(DecodeJpeg(result.Bytes, false)) << "case " << i;
    }
    // The damage must produce both outcomes at least once.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

// Damages only the entropy-coded data of two files and requires every spliced result to decode
// exactly as the coefficient writer's result does.
TEST(LosslessJpeg, DamagedScansAreReadAsLibjpegReadsThemOrLeftToIt) {
    // A short scan in restart intervals, and a long one without, which is read from two places
    // at once: damage never makes the result differ from libjpeg's.
    const struct {
        QByteArray Clean;
        QList<QRect> Touched;
        unsigned Seed;
    } cases[] = {
        {EncodeJpeg(Busy(PhotoLike(96, 64, 3), 3), 2, 2, false, 85, {}, false, {4}),
         {QRect(40, 20, 12, 12)},
         5},
        {EncodeJpeg(Busy(PhotoLike(320, 240, 4), 4), 2, 2, false, 85),
         {QRect(280, 200, 20, 20), QRect(10, 10, 12, 12)},
         11},
    };
    for (const auto& c : cases) {
        const QByteArray& clean = c.Clean;
        const qsizetype scan = clean.indexOf("\xFF\xDA") + 14;
        std::mt19937 random(c.Seed);
        int spliced = 0;
        for (int i = 0; i < 150; ++i) {
            QByteArray damaged = clean;
            for (int n = 0; n < 1 + i % 3; ++n) {
                // The damage falls between the first scan byte and the last two bytes, so the end
                // marker is never hit.
                const qsizetype at = scan + qsizetype(random() % unsigned(damaged.size() - scan - 2));
                damaged[at] = char(random() % 256);
            }
            TLosslessJpegRequest request;
            request.Jpeg = damaged;
            request.Touched = c.Touched;
            request.Paint = [](QImage& canvas, const QPoint&) { canvas.fill(Qt::blue); };
            const TLosslessJpegResult result = EncodeJpegKeepingBlocks(request);
            // Results that fell back to the coefficient path have nothing to compare, so only
            // spliced ones are checked.
            if (!result.Spliced)
                continue;
            ++spliced;
            request.SpliceScan = false;
            const TLosslessJpegResult whole = EncodeJpegKeepingBlocks(request);
            ASSERT_EQ(whole.Status, TLosslessJpegStatus::Done) << c.Seed << " " << i;
            ASSERT_EQ(DecodeJpeg(result.Bytes, false), DecodeJpeg(whole.Bytes, false)) << c.Seed << " " << i;
        }
        // At least one damaged file per case must still splice.
        EXPECT_GT(spliced, 0) << c.Seed;
    }
}

// A long scan is indexed from its start and from its middle at once. What the second reader finds
// is used only from where the first one meets it, so every block handed out is libjpeg's, in
// either half.
TEST(LosslessJpeg, AScanIndexedFromBothEndsOfItsFirstHalfGivesLibjpegsBlocks) {
    // Drives TJpegSplice directly on a 640 x 480 picture in 4:2:0, 4:4:4 and 4:2:2, comparing
    // every block it hands out with libjpeg's own read.
    for (const auto& [h, v] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{2, 1}}) {
        const QByteArray jpeg = EncodeJpeg(Busy(PhotoLike(640, 480, 9), 9), h, v, false, 90);
        const TCoefficients expected = ReadCoefficients(jpeg);
        TJpegSplice splice;
        ASSERT_TRUE(splice.Parse(jpeg));
        const int mcus = splice.McuCount();
        // Marks seven distinct MCUs: the first, both sides of the middle, points in the second
        // half, and the last two.
        std::vector<char> needed(size_t(mcus), 0);
        for (const int m : {0, mcus / 2 - 1, mcus / 2, mcus / 2 + 3, mcus * 3 / 4, mcus - 2, mcus - 1})
            needed[size_t(m)] = 1;
        int checked = 0;
        // Walk calls back once per block of each needed MCU, with the component, the block
        // position within that component, and the 64 coefficients.
        ASSERT_TRUE(splice.Walk(needed, [&](int c, int bx, int by, int16_t* coefficients) {
            ++checked;
            ASSERT_EQ(std::memcmp(coefficients,
                                  expected.Blocks[size_t(c)][size_t(by * expected.Across[size_t(c)] + bx)],
                                  sizeof(JBLOCK)),
                      0)
                << h << "x" << v << " component " << c << " block " << bx << "," << by;
        }));
        // Each MCU holds h x v luma blocks plus one Cb and one Cr block. For 4:2:0 that is 7 x 6 =
        // 42 calls, and for 4:4:4 it is 7 x 3 = 21.
        EXPECT_EQ(checked, 7 * (h * v + 2)) << h << "x" << v;
        // The second reader must supply more than a quarter of the MCUs. For 4:2:0 that is more
        // than 300 of the 40 x 30 = 1200.
        EXPECT_GT(splice.McusFromSecondReader(), mcus / 4) << h << "x" << v;
    }
}

} // namespace
} // namespace moyin

#include "BatchLossless.h"

#include "BatchFacts.h"

#include "core/DrawImage.h"
#include "core/PaintImage.h"
#include "imageio/Orientation.h"
#include "imageio/PictureMetadata.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>

namespace moyin {

namespace {

// How far a label's drawing may reach beyond its box: antialiased edges, an outline's stroke,
// a shadow's offset and blur.
template <typename Label> int Reach(const Label& label, int outline) {
    int reach = 2 + std::max(0, outline);
    if (label.Shadow)
        reach += std::max(std::abs(label.Shadow->DX), std::abs(label.Shadow->DY)) +
                 3 * std::max(0, label.Shadow->Blur) + 1;
    return reach;
}

TLosslessJpegResult Refused(TLosslessJpegStatus status, const QString& reason) {
    TLosslessJpegResult r;
    r.Status = status;
    r.Reason = reason;
    return r;
}

} // namespace

TTouchedArea LabelArea(const DrawScene& Scene, const TPictureFacts& Facts, QSize Upright) {
    TTouchedArea area;
    const TLabelSet set = LabelsFor(Scene, Upright.width(), Upright.height());
    for (const TPlacedLabel& placed : LayoutScene(Scene, Facts, Upright)) {
        int reach = 0;
        bool tiled = false;
        if (placed.Text && placed.Index < int(set.TextLabels.size())) {
            const TextLabelData& label = set.TextLabels[size_t(placed.Index)];
            tiled = bool(label.Tile);
            reach = Reach(label, label.Outline.Width);
        } else if (!placed.Text && placed.Index < int(set.ImageLabels.size())) {
            const ImageLabelData& label = set.ImageLabels[size_t(placed.Index)];
            tiled = bool(label.Tile);
            reach = Reach(label, 0);
        }
        if (tiled) {
            area.Tiled = true;
            area.Rects = {QRect(QPoint(0, 0), Upright)};
            return area;
        }
        area.Rects << placed.Box.adjusted(-reach, -reach, reach, reach);
    }
    return area;
}

namespace {

// The size a JPEG's header gives, as stored; invalid when it is none.
QSize StoredJpegSize(const QByteArray& Jpeg) {
    QBuffer probe;
    probe.setData(Jpeg);
    probe.open(QIODevice::ReadOnly);
    return QImageReader(&probe, "jpeg").size();
}

} // namespace

TLosslessJpegResult DrawLabelsKeepingBlocks(const TLosslessLabelsRequest& Request) {
    QSize size = StoredJpegSize(Request.Jpeg);
    if (!size.isValid())
        return Refused(TLosslessJpegStatus::NotJpeg, LosslessJpegReason(TLosslessJpegStatus::NotJpeg));
    if (OrientationSwapsAxes(Request.Orientation))
        size.transpose();
    TPictureFacts facts = Request.Facts;
    if (facts.Width <= 0 || facts.Height <= 0) {
        facts.Width = size.width();
        facts.Height = size.height();
    }
    const TTouchedArea area = LabelArea(Request.Scene, facts, size);
    if (area.Tiled)
        return Refused(TLosslessJpegStatus::Failed, LosslessTiledReason());

    TLosslessJpegRequest request;
    request.Jpeg = Request.Jpeg;
    request.Orientation = Request.Orientation;
    request.Touched = area.Rects;
    request.CopyMarkers = Request.CopyMarkers;
    request.GrayAfter = Request.GrayAfter;
    const DrawScene& scene = Request.Scene;
    // Each piece gets the compositor of the normal path, shifted: the same placement, glyphs and
    // sampling, so inside the labels only JPEG's rounding differs.
    request.Paint = [&scene, &facts](QImage& canvas, const QPoint& origin) {
        DrawLabelsOnPiece(canvas, origin, scene, facts);
        canvas.convertTo(QImage::Format_RGB32);
    };
    return EncodeJpegKeepingBlocks(request);
}

QString LosslessTiledReason() {
    return QCoreApplication::translate("BatchPicture", "平铺的标签覆盖整张图片");
}

bool RenderLosslessJpeg(const QString& File, int Index, const TPictureSettings& Settings, bool Resize,
                        TPictureResult& Result) {
    const TBatchOptions& o = Settings.Options;
    auto fallBack = [&Result](const QString& reason) {
        Result.LosslessFallback = reason;
        return false;
    };
    if (Resize)
        return fallBack(LosslessJpegReason(TLosslessJpegStatus::Resized));
    if (o.Gray && o.GrayBefore)
        return fallBack(QCoreApplication::translate("BatchPicture", "需要先将原图转为灰度"));
    // Gray after the labels is done on the blocks; with an opacity the whole picture changes.
    if (o.Gray && o.Alpha < 100)
        return fallBack(LosslessJpegReason(TLosslessJpegStatus::Translucent));
    if (o.Strip != TStripMode::None)
        return fallBack(QCoreApplication::translate("BatchPicture", "需要删除元数据"));
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the normal path says why
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < 3 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return fallBack(LosslessJpegReason(TLosslessJpegStatus::NotJpeg));
    if (ImageDataEndsEarly(bytes))
        return fallBack(QCoreApplication::translate("BatchPicture", "原图数据不完整"));

    TLosslessLabelsRequest request;
    request.Jpeg = bytes;
    request.Scene = Settings.Scene;
    request.GrayAfter = o.Gray;
    QStringList ignored;
    const TPictureMetadata metadata = ReadPictureMetadata(bytes, &ignored);
    // Drawn on upright; the stored pixels keep their turn and the copied EXIF keeps its tag.
    if (o.AutoOrient)
        request.Orientation = metadata.Orientation();
    // The same facts as the normal path: anchors, sizes, the portrait set and the variables follow
    // this picture, and a clip is reported alike.
    request.Facts = BatchPictureFacts(File, Index, metadata);
    // From the bytes already read: the size belongs to the picture being spliced.
    QSize upright = StoredJpegSize(bytes);
    if (request.Orientation >= 5 && request.Orientation <= 8)
        upright.transpose();
    if (upright.isValid()) {
        if (const QString clipped = ClippedLabelNames(LayoutScene(Settings.Scene, request.Facts, upright));
            !clipped.isEmpty()) {
            Result.Clipped = true;
            Result.ClipReason = ClipReason(clipped, o.SkipClipped);
            Result.Size = upright;
            if (o.SkipClipped) {
                Result.Outcome = TPictureResult::Failed;
                Result.Reason = Result.ClipReason;
                return true;
            }
        }
    }
    TLosslessJpegResult out;
    try {
        out = DrawLabelsKeepingBlocks(request);
    } catch (const std::exception&) {
        out = Refused(TLosslessJpegStatus::Failed, LosslessJpegReason(TLosslessJpegStatus::Failed));
    }
    if (out.Status != TLosslessJpegStatus::Done || out.Bytes.isEmpty())
        return fallBack(out.Reason.isEmpty() ? LosslessJpegReason(out.Status) : out.Reason);
    Result.Encoded = std::move(out.Bytes);
    if (Settings.DeflateHere) {
        Result.Entry = DeflateForZip(Result.Encoded, EffortFor(o.ExtIndex));
        Result.Encoded = QByteArray();
    }
    Result.Outcome = TPictureResult::Ok;
    Result.Size = upright;
    return true;
}

} // namespace moyin

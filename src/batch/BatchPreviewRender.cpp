/*
 * Renders one batch picture for the preview. The file is read once, and QImageReader is asked for
 * the shrunken target size so codecs that can decode smaller do so. When Qt cannot read the file,
 * DecodePicture decodes it at full size and the picture is scaled afterwards. The result is
 * encoded again and drawn by TDrawImage with facts carrying the run's output size, so labels sit
 * as in the real output; gray is applied before or after drawing as the options say. RenderPreview
 * turns allocation failures and other standard exceptions into an Error.
 */
#include "BatchPreviewRender.h"

#include "BatchFacts.h"
#include "core/DrawImage.h"
#include "core/PaintImage.h"
#include "imageio/PictureIo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <new>

namespace moyin {

namespace {

QString NotAPicture() {
    return QCoreApplication::translate("BatchPicture", "不是可识别的图像文件.");
}

// The compositor takes encoded bytes; BMP costs least for a small picture.
QByteArray Bmp(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A picture with an alpha channel goes as PNG so its transparency is kept.
    QImageWriter(&buffer, image.hasAlphaChannel() ? "png" : "bmp").write(image);
    return bytes;
}

TPreviewPicture Render(const QString& file, int index, const DrawScene& scene, const TBatchOptions& o,
                       QSize box) {
    TPreviewPicture p;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        p.Error = QCoreApplication::translate("BatchPicture", "无法打开文件: %1").arg(f.errorString());
        return p;
    }
    // The bytes are kept for both decoders and for the metadata read.
    const QByteArray bytes = f.readAll();
    f.close();

    QImage picture;
    QSize upright;
    {
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source);
        reader.setAutoTransform(o.AutoOrient);
        // The stored size comes before any turn; an invalid size sends the file to the fallback
        // decoder.
        const QSize stored = reader.size();
        if (stored.isValid() && !stored.isEmpty()) {
            const bool turned =
                o.AutoOrient && (reader.transformation() & QImageIOHandler::TransformationRotate90);
            // Example: stored 4000 x 3000 with a 90-degree turn gives upright 3000 x 4000.
            upright = turned ? stored.transposed() : stored;
            p.OutputSize = BatchOutputSize(upright, o);
            QSize target = p.OutputSize;
            // Only shrinks into the box, never enlarges: output 3000 x 4000 in a 160 box gives 120
            // x 160, and expandedTo keeps each side at least 1.
            if (box.isValid() && !box.isEmpty() &&
                (target.width() > box.width() || target.height() > box.height()))
                target = target.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            // The scaled size is the stored picture's; the turn comes after it.
            reader.setScaledSize(turned ? target.transposed() : target);
            picture = reader.read();
        }
    }
    // Also reached when Qt gives the size but fails to decode.
    if (picture.isNull()) {
        // Formats Qt cannot read (HEIF) go through our own decoder at full size.
        TDecodeOptions decode;
        decode.AutoOrient = o.AutoOrient;
        decode.ReadMetadata = false;
        picture = DecodePicture(bytes, decode).Image;
        if (picture.isNull()) {
            p.Error = NotAPicture();
            return p;
        }
        p.OutputSize = BatchOutputSize(picture.size(), o);
        QSize target = p.OutputSize;
        if (box.isValid() && !box.isEmpty())
            target = target.boundedTo(p.OutputSize.scaled(box, Qt::KeepAspectRatio));
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Metadata is parsed only when the scene uses capture facts.
    TPictureFacts facts = BatchPictureFacts(
        file, index, UsesCaptureFacts(scene) ? ReadPictureMetadata(bytes) : TPictureMetadata());
    // The facts carry the run's output size rather than the preview's, so size labels show what
    // the run will write.
    facts.Width = p.OutputSize.width();
    facts.Height = p.OutputSize.height();
    TDrawImage draw(Bmp(picture), QString(), scene);
    // Drops the decoded picture so it is not held while drawing.
    picture = QImage();
    // A zero width or height means TDrawImage could not read the bytes.
    if (draw.GetImageWidth() == 0 || draw.GetImageHeight() == 0) {
        p.Error = NotAPicture();
        return p;
    }
    draw.SetPictureFacts(facts);
    // Clipping is judged from the planned layout before anything is drawn.
    p.ClippedLabels = ClippedLabelNames(draw.PlannedLayout());
    p.Clipped = !p.ClippedLabels.isEmpty();
    // With GrayBefore the gray is set through the draw hook; otherwise the finished picture,
    // labels included, goes through GrayMatrix afterwards.
    if (o.Gray && o.GrayBefore)
        draw.SetOnDraw([](TDrawImage& sender) { sender.SetGray(true); }, {});
    p.Image = draw.Render();
    if (o.Gray && !o.GrayBefore)
        p.Image = ColorMatrixApplied(p.Image, GrayMatrix);
    return p;
}

} // namespace

TPreviewPicture RenderPreview(const QString& file, int index, const DrawScene& scene,
                              const TBatchOptions& options, QSize box) {
    // Only standard exceptions are caught; any other kind reaches the caller.
    try {
        return Render(file, index, scene, options, box);
    } catch (const std::bad_alloc&) {
        TPreviewPicture p;
        p.Error = QCoreApplication::translate("BatchPicture", "内存不足,无法处理图像.");
        return p;
    } catch (const std::exception& e) {
        TPreviewPicture p;
        p.Error = QString::fromUtf8(e.what());
        return p;
    }
}

} // namespace moyin

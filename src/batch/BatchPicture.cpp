#include "BatchPicture.h"

#include "core/DrawImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <new>

namespace moyin {

TDeflateEffort EffortFor(int ExtIndex) {
    // Pictures already compressed gain almost nothing from a full deflate search.
    return ExtIndex == 2 ? TDeflateEffort::Full : TDeflateEffort::HuffmanOnly;
}

namespace {

bool UsesCustomSize(const TBatchOptions& o) {
    return o.CustomSize && o.Width > 0 && o.Height > 0;
}

QString TooLargeReason(std::int64_t width, std::int64_t height) {
    return QStringLiteral("图像过大,无法处理. 宽: %1 高: %2").arg(width).arg(height);
}

QString CustomTooLargeReason(const TBatchOptions& o) {
    return QStringLiteral("自定义大小过大,无法处理. 宽: %1 高: %2").arg(o.Width).arg(o.Height);
}

bool TooManyPixels(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width * height > MaxImagePixels;
}

// The two hooks of every picture's compositor. The 10 ms pauses of old only yielded the
// processor; workers make them pointless.

// Before the background is painted: gray the picture under the labels.
void ImageBeforeDraw(const TBatchOptions& o, TDrawImage& Sender) {
    // Painting the background through GrayMatrix equals baking it first (gray maps onto itself),
    // without a PNG round trip of the whole picture.
    if (o.Gray && o.GrayBefore)
        Sender.SetGray(true);
}

// After the labels: the finished image turns gray and, below 100, partly transparent.
void ImageAfferDraw(const TBatchOptions& o, TDrawImage&, QPainter& GPGraphics, QImage& Image) {
    if (!o.Gray || o.GrayBefore)
        return;
    QImage finished = ColorMatrixApplied(Image, GrayMatrix);
    if (o.Alpha < 100) {
        ColorMatrix m = IdentityMatrix;
        m[3][3] = static_cast<float>(o.Alpha & 127) / 100.0f;
        ApplyColorMatrix(finished, m);
    }
    GPGraphics.setCompositionMode(QPainter::CompositionMode_Source);
    GPGraphics.drawImage(0, 0, finished);
}

// Fills Buffer with the picture as the run draws it: the file's bytes, or a PNG stretched to the
// custom size. Returns Ok or the outcome that ends this picture, with Result.Reason set.
TPictureResult::TOutcome LoadImageStream(QByteArray& Buffer, const QString& FileName, const TBatchOptions& o,
                                         TPictureResult& Result) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Result.Reason = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return TPictureResult::Unreadable;
    }
    Buffer = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Result.Reason = QStringLiteral("无法读取文件: %1").arg(file.errorString());
        return TPictureResult::Unreadable;
    }
    file.close();
    {
        // Only the header: a picture that does not even announce a size is not rendered.
        QBuffer probe(&Buffer);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        const QSize size = reader.size();
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0) {
            Result.Reason = QStringLiteral("不是可识别的图像文件.");
            return TPictureResult::Undecodable;
        }
        if (TooManyPixels(size.width(), size.height())) {
            Result.Reason = TooLargeReason(size.width(), size.height());
            return TPictureResult::TooLarge;
        }
    }
    if (ImageDataEndsEarly(Buffer)) {
        Result.DataEndsEarly = true;
        Result.Reason = QStringLiteral("图像数据提前结束, 文件已损坏.");
        if (!o.AllowDamaged)
            return TPictureResult::Damaged;
    }
    if (UsesCustomSize(o)) {
        if (TooManyPixels(o.Width, o.Height)) {
            Result.Reason = CustomTooLargeReason(o);
            return TPictureResult::TooLarge;
        }
        try {
            Buffer = ResizeImageStream(Buffer, o.Height, o.Width, InterpolationModeLowQuality);
        } catch (const ImageError& e) {
            Result.Reason = QString::fromStdString(e.what());
            return TPictureResult::Failed;
        } catch (const std::bad_alloc&) {
            Result.Reason = CustomTooLargeReason(o);
            return TPictureResult::TooLarge;
        }
    }
    return TPictureResult::Ok;
}

void Render(const QString& File, const TPictureSettings& s, const std::atomic<bool>& Cancel,
            TPictureResult& r) {
    const TBatchOptions& o = s.Options;
    QByteArray source;
    const TPictureResult::TOutcome loaded = LoadImageStream(source, File, o, r);
    if (loaded != TPictureResult::Ok) {
        r.Outcome = loaded;
        return;
    }
    if (Cancel)
        return;
    std::shared_ptr<IDrawImage> draw;
    try {
        draw = NewDrawImage(source, QString(), s.Scene);
    } catch (const ImageError& e) {
        r.Outcome = TPictureResult::TooLarge;
        r.Reason = QString::fromStdString(e.what());
        return;
    }
    source = QByteArray(); // the compositor holds its own copy
    if (draw->GetImageWidth() == 0 || draw->GetImageHeight() == 0) {
        // Damaged pictures allowed through may still give too little to draw.
        r.Outcome = r.DataEndsEarly ? TPictureResult::Damaged : TPictureResult::Undecodable;
        if (!r.DataEndsEarly)
            r.Reason = QStringLiteral("不是可识别的图像文件.");
        return;
    }
    if (Cancel)
        return;
    draw->SetOnDraw([&o](TDrawImage& Sender) { ImageBeforeDraw(o, Sender); },
                    [&o](TDrawImage& Sender, QPainter& GPGraphics, QImage& Image) {
                        ImageAfferDraw(o, Sender, GPGraphics, Image);
                    });
    QBuffer out(&r.Encoded);
    out.open(QIODevice::WriteOnly);
    try {
        draw->Draw(static_cast<std::uint8_t>(o.ExtIndex), out);
    } catch (const ImageError& e) {
        r.Outcome = TPictureResult::Failed;
        r.Reason = QString::fromStdString(e.what());
        r.Encoded.clear();
        return;
    }
    out.close();
    draw.reset();
    if (s.DeflateHere) {
        r.Entry = DeflateForZip(r.Encoded, EffortFor(o.ExtIndex));
        r.Encoded = QByteArray();
    }
    r.Outcome = TPictureResult::Ok;
}

} // namespace

TPictureResult RenderPicture(const QString& File, const TPictureSettings& Settings,
                             const std::atomic<bool>& Cancel) {
    TPictureResult r;
    if (Cancel)
        return r;
    // One picture's failure is its own: it is reported with its name and the run goes on.
    try {
        Render(File, Settings, Cancel, r);
    } catch (const std::bad_alloc&) {
        r = TPictureResult{};
        r.Outcome = TPictureResult::TooLarge;
        r.Reason = QStringLiteral("内存不足,无法处理图像.");
    } catch (const std::exception& e) {
        r = TPictureResult{};
        r.Outcome = TPictureResult::Failed;
        r.Reason = QString::fromUtf8(e.what());
    }
    return r;
}

std::int64_t PicturePixels(const QString& File, const TBatchOptions& Options) {
    QImageReader reader(File);
    const QSize size = reader.size();
    std::int64_t pixels = size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
    if (UsesCustomSize(Options))
        pixels += std::int64_t(Options.Width) * Options.Height;
    return pixels;
}

} // namespace moyin

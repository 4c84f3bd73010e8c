#include "BatchPicture.h"

#include "BatchFacts.h"
#include "BatchLossless.h"
#include "core/DrawImage.h"
#include "imageio/FastBmp.h"
#include "imageio/FastJpeg.h"
#include "imageio/FastPng.h"
#include "imageio/HeifReader.h"
#include "imageio/JpegQuality.h"
#include "imageio/Orientation.h"
#include "imageio/PictureIo.h"
#include "imageio/PictureResize.h"
#include "imageio/SpareBytes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <new>
#include <utility>

namespace moyin {

TDeflateEffort EffortFor(int ExtIndex) {
    // Pictures already compressed gain almost nothing from a full deflate search.
    return ExtIndex == 2 ? TDeflateEffort::Full : TDeflateEffort::HuffmanOnly;
}

namespace {

// Metadata goes into every output but BMP, which has no place for it.
bool KeepsMetadata(const TBatchOptions& o) {
    return o.Strip != TStripMode::All && o.ExtIndex != 2;
}

// What the output takes over from its input, besides the pixels.
struct TSourceFacts {
    TPictureMetadata Metadata;
    int Quality = -1;
    QColorSpace ColorSpace;   // set when the picture went through our own decode
    QImage Decoded;           // the turned or resized picture, drawn on as it is
    TPictureMetadata Capture; // what the labels' date and camera come from, kept or not
};

QString TooLargeReason(std::int64_t width, std::int64_t height) {
    return QCoreApplication::translate("BatchPicture", "图像过大,无法处理. 宽: %1 高: %2")
        .arg(width)
        .arg(height);
}

QString CustomTooLargeReason(const TBatchOptions& o) {
    return QCoreApplication::translate("BatchPicture", "自定义大小过大,无法处理. 宽: %1 高: %2")
        .arg(o.Width)
        .arg(o.Height);
}

bool TooManyPixels(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width * height > MaxImagePixels;
}

std::int64_t Area(QSize s) {
    return s.isValid() ? std::int64_t(s.width()) * s.height() : 0;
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
    // In place, on this worker: a second picture-sized buffer and a copy back through the
    // painter cost page faults and memory bandwidth that two workers then contend for.
    GPGraphics.end();
    if (o.Alpha >= 100) {
        ApplyColorMatrix(Image, GrayMatrix);
        return;
    }
    ColorMatrix m = IdentityMatrix;
    m[3][3] = static_cast<float>(o.Alpha & 127) / 100.0f;
    // Both passes over a band of rows while it is in the cache: one trip through memory, not two.
    if (Image.format() != QImage::Format_ARGB32_Premultiplied)
        Image = std::move(Image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    constexpr int kBand = 16;
    for (int y = 0; y < Image.height(); y += kBand) {
        QImage band(Image.scanLine(y), Image.width(), std::min(kBand, Image.height() - y),
                    Image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        ApplyColorMatrix(band, GrayMatrix);
        ApplyColorMatrix(band, m);
    }
}

// Encodes a picture the run has turned or resized for the compositor, which takes bytes: BMP is
// the cheapest to write and read again, PNG keeps the alpha channel.
QByteArray BaseBytes(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        if (QByteArray bytes = EncodeBmpFast(picture); !bytes.isEmpty())
            return bytes;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, picture.hasAlphaChannel() ? "png" : "bmp");
    if (picture.hasAlphaChannel())
        writer.setCompression(1);
    if (!writer.write(picture))
        throw ImageError(QCoreApplication::translate("BatchPicture", "无法编码图像."));
    return bytes;
}

// Fills Buffer with the picture as the run draws it: the file's bytes, or the picture turned
// upright, resized, or stretched to the custom size. Returns Ok or the outcome that ends this
// picture, with Result.Reason set.
TPictureResult::TOutcome LoadImageStream(QByteArray& Buffer, const QString& FileName, const TBatchOptions& o,
                                         TSourceFacts& Facts, TPictureResult& Result, bool NeedCapture) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Result.Reason =
            QCoreApplication::translate("BatchPicture", "无法打开文件: %1").arg(file.errorString());
        return TPictureResult::Unreadable;
    }
    Buffer = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Result.Reason =
            QCoreApplication::translate("BatchPicture", "无法读取文件: %1").arg(file.errorString());
        return TPictureResult::Unreadable;
    }
    file.close();
    const bool heif = LooksLikeHeif(Buffer);
    QSize size;
    bool jpeg = false;
    if (!heif) {
        // Only the header: a picture that does not even announce a size is not rendered.
        QBuffer probe(&Buffer);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        size = reader.size();
        jpeg = reader.format() == "jpeg";
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0) {
            Result.Reason = QCoreApplication::translate("BatchPicture", "不是可识别的图像文件.");
            return TPictureResult::Undecodable;
        }
        if (TooManyPixels(size.width(), size.height())) {
            Result.Reason = TooLargeReason(size.width(), size.height());
            return TPictureResult::TooLarge;
        }
    }
    if (ImageDataEndsEarly(Buffer)) {
        Result.DataEndsEarly = true;
        Result.Reason = QCoreApplication::translate("BatchPicture", "图像数据提前结束, 文件已损坏.");
        if (!o.AllowDamaged)
            return TPictureResult::Damaged;
    }
    if (o.Quality == BatchQualitySource)
        Facts.Quality = EstimateJpegQuality(Buffer);

    // Most pictures go to the compositor as they are; only a turn, a proportional resize or a
    // format Qt cannot read costs a decode of our own and an encode.
    const bool keepMetadata = KeepsMetadata(o);
    const TResizeSpec resize = ResizeSpecOf(o);
    QImage picture;
    int orientation = 1; // as stored, unless the run turns pictures upright
    if (heif) {
        // As large as the compositor takes (Qt's default stops at 256 MB).
        QImageReader::setAllocationLimit(int(MaxImagePixels * 4 / (1 << 20)) + 64);
        TDecodeOptions decode;
        decode.AutoOrient = o.AutoOrient;
        decode.ReadMetadata = keepMetadata || NeedCapture;
        TDecodedPicture decoded = DecodePicture(Buffer, decode);
        if (decoded.Image.isNull()) {
            Result.Reason = QCoreApplication::translate("BatchPicture", "不是可识别的图像文件.");
            return TPictureResult::Undecodable;
        }
        picture = std::move(decoded.Image);
        Facts.Capture = decoded.Metadata;
        if (keepMetadata)
            Facts.Metadata = decoded.Metadata;
        Result.Warnings << decoded.Warnings;
    } else if (keepMetadata || o.AutoOrient || NeedCapture) {
        QStringList warnings;
        const TPictureMetadata metadata = ReadPictureMetadata(Buffer, &warnings);
        Facts.Capture = metadata;
        if (keepMetadata) {
            Facts.Metadata = metadata;
            Result.Warnings << warnings;
        }
        if (o.AutoOrient)
            orientation = metadata.Orientation();
    }
    const bool swaps = OrientationSwapsAxes(orientation);
    const QSize upright = swaps ? size.transposed() : size;
    const QSize smaller = ResizeTarget(upright, resize);
    // libjpeg scales while it decodes, and the run's preview decodes the same way: the picture
    // never exists at full size and what the preview shows is what is written.
    const bool shrink = jpeg && resize.Mode != TResizeMode::None && smaller.width() < upright.width() &&
                        smaller.height() < upright.height();
    if (picture.isNull() && (shrink || orientation != 1 || resize.Mode != TResizeMode::None)) {
        picture = shrink ? ImageFromStream(Buffer, swaps ? smaller.transposed() : smaller)
                         : ImageFromStream(Buffer);
        if (picture.isNull()) {
            Result.Reason = QCoreApplication::translate("BatchPicture", "不是可识别的图像文件.");
            return TPictureResult::Undecodable;
        }
        if (orientation != 1) {
            const QColorSpace space = picture.colorSpace();
            picture = ApplyExifOrientation(picture, orientation);
            picture.setColorSpace(space);
        }
    }
    if (resize.Mode != TResizeMode::None) {
        const QSize target = ResizeTarget(picture.size(), resize);
        if (TooManyPixels(target.width(), target.height())) {
            Result.Reason = TooLargeReason(target.width(), target.height());
            return TPictureResult::TooLarge;
        }
        const QColorSpace space = picture.colorSpace();
        picture = ResizePicture(picture, resize);
        picture.setColorSpace(space);
    }
    if (!picture.isNull()) {
        Facts.ColorSpace = picture.colorSpace();
        // An opaque picture goes to the compositor, or to the stretch, as it is; sending it as
        // BMP bytes cost an encode and a decode of the whole picture.
        if (picture.format() == QImage::Format_RGB32)
            Facts.Decoded = std::move(picture);
        else
            Buffer = BaseBytes(picture);
        picture = QImage();
    }
    if (UsesCustomSize(o)) {
        if (TooManyPixels(o.Width, o.Height)) {
            Result.Reason = CustomTooLargeReason(o);
            return TPictureResult::TooLarge;
        }
        try {
            // The stretched picture went to the compositor as PNG bytes that zlib took seconds to
            // make at its default level: an opaque one now goes as it is, one with transparency
            // as PNG made at the fastest level (the same pixels).
            QImage source =
                Facts.Decoded.isNull() ? ImageFromStream(Buffer) : std::exchange(Facts.Decoded, QImage());
            // The stretched picture is a fresh one: it keeps its colours only with the profile.
            if (!Facts.ColorSpace.isValid())
                Facts.ColorSpace = source.colorSpace();
            QImage stretched = StretchImage(source, o.Height, o.Width, InterpolationModeLowQuality);
            source = QImage();
            if (PictureIsOpaque(stretched))
                Facts.Decoded = std::move(stretched);
            else
                Buffer = BaseBytes(stretched);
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

void Render(const QString& File, int Index, const TPictureSettings& s, const std::atomic<bool>& Cancel,
            TPictureResult& r) {
    const TBatchOptions& o = s.Options;
    if (o.LosslessJpeg && o.ExtIndex == 1 &&
        RenderLosslessJpeg(File, Index, s, UsesCustomSize(o) || ResizeSpecOf(o).Mode != TResizeMode::None, r))
        return;
    QByteArray source;
    TSourceFacts facts;
    const TPictureResult::TOutcome loaded =
        LoadImageStream(source, File, o, facts, r, UsesCaptureFacts(s.Scene));
    if (loaded != TPictureResult::Ok) {
        r.Outcome = loaded;
        return;
    }
    if (Cancel)
        return;
    std::shared_ptr<TDrawImage> draw;
    try {
        draw = facts.Decoded.isNull()
                   ? std::make_shared<TDrawImage>(source, QString(), s.Scene)
                   : std::make_shared<TDrawImage>(std::move(facts.Decoded), QString(), s.Scene);
    } catch (const ImageError& e) {
        r.Outcome = TPictureResult::TooLarge;
        r.Reason = QString::fromStdString(e.what());
        return;
    }
    if (draw->GetImageWidth() == 0 || draw->GetImageHeight() == 0) {
        // Damaged pictures allowed through may still give too little to draw.
        r.Outcome = r.DataEndsEarly ? TPictureResult::Damaged : TPictureResult::Undecodable;
        if (!r.DataEndsEarly)
            r.Reason = QCoreApplication::translate("BatchPicture", "不是可识别的图像文件.");
        return;
    }
    // Anchors, relative sizes, the portrait set and the variables follow this picture.
    draw->SetPictureFacts(BatchPictureFacts(File, Index, facts.Capture));
    if (const QString clipped = ClippedLabelNames(draw->PlannedLayout()); !clipped.isEmpty()) {
        r.Clipped = true;
        r.ClipReason = ClipReason(clipped, o.SkipClipped);
        if (o.SkipClipped) {
            r.Outcome = TPictureResult::Failed;
            r.Reason = r.ClipReason;
            return;
        }
    }
    if (Cancel)
        return;
    draw->SetOnDraw([&o](TDrawImage& Sender) { ImageBeforeDraw(o, Sender); },
                    [&o](TDrawImage& Sender, QPainter& GPGraphics, QImage& Image) {
                        ImageAfferDraw(o, Sender, GPGraphics, Image);
                    });
    r.Clipped = AnyClipped(draw->PlannedLayout());
    QImage finished;
    try {
        finished = draw->Render();
    } catch (const ImageError& e) {
        r.Outcome = TPictureResult::Failed;
        r.Reason = QString::fromStdString(e.what());
        return;
    }
    draw.reset();
    // The bytes (the file's, or the picture the run encoded) serve the next picture's.
    KeepSpareBytes(std::move(source));
    if (Cancel)
        return;
    r.Size = finished.size();
    if (facts.ColorSpace.isValid())
        finished.setColorSpace(facts.ColorSpace);
    TEncodeOptions encode;
    encode.Quality = o.Quality == BatchQualitySource ? facts.Quality : o.Quality;
    encode.Metadata = facts.Metadata;
    encode.Strip = o.Strip;
    encode.KeepOrientation = !o.AutoOrient;
    r.Encoded = EncodePicture(finished, TOutputFormat(o.ExtIndex), encode, &r.Warnings);
    finished = QImage();
    if (r.Encoded.isEmpty()) {
        r.Outcome = TPictureResult::Failed;
        r.Reason = QCoreApplication::translate("BatchPicture", "无法编码图像.");
        return;
    }
    if (s.DeflateHere) {
        r.Entry = DeflateForZip(r.Encoded, EffortFor(o.ExtIndex));
        KeepSpareBytes(std::move(r.Encoded));
    }
    r.Outcome = TPictureResult::Ok;
}

} // namespace

TPictureResult RenderPicture(const QString& File, const TPictureSettings& Settings,
                             const std::atomic<bool>& Cancel, int Index) {
    TPictureResult r;
    if (Cancel)
        return r;
    // One picture's failure is its own: it is reported with its name and the run goes on.
    try {
        Render(File, Index, Settings, Cancel, r);
    } catch (const std::bad_alloc&) {
        r = TPictureResult{};
        r.Outcome = TPictureResult::TooLarge;
        r.Reason = QCoreApplication::translate("BatchPicture", "内存不足,无法处理图像.");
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
    std::int64_t pixels = Area(size);
    if (UsesCustomSize(Options))
        pixels += Area(QSize(Options.Width, Options.Height));
    const TResizeSpec resize = ResizeSpecOf(Options);
    if (size.isValid() && resize.Mode != TResizeMode::None) {
        // The EXIF turn is not read here: the larger of either way up.
        const bool jpeg = reader.format() == "jpeg";
        std::int64_t decoded = 0, resized = 0;
        for (const QSize upright : {size, size.transposed()}) {
            const QSize target = ResizeTarget(upright, resize);
            resized = std::max(resized, Area(target));
            const bool shrinks =
                jpeg && target.width() < upright.width() && target.height() < upright.height();
            decoded = std::max(decoded, shrinks ? Area(JpegDecodeSize(upright, target)) : Area(upright));
        }
        pixels += decoded + resized - Area(size);
    }
    return pixels;
}

} // namespace moyin

/*
 * Opens picture files as upright base-image bytes and saves drawn pictures back to disk. The file
 * a base image came from is kept in one shared record, together with a SHA-1 digest of the bytes
 * it was given. At save time BaseImageSource therefore finds that file only while those bytes are
 * still the base image, so its metadata and JPEG blocks can be reused. JPEG quality and the
 * lossless switch live in per-user settings and are read on each save. SaveDrawnPicture first
 * tries the block-keeping path through SaveKeepingBlocks, then falls back to rendering and
 * encoding the whole picture.
 */
#include "dialogs/PictureSource.h"

#include "batch/BatchLossless.h"
#include "core/DrawImage.h"
#include "core/FileErrors.h"
#include "core/PaintImage.h"
#include "imageio/HeifReader.h"
#include "imageio/Orientation.h"
#include "imageio/PictureIo.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

namespace moyin {

namespace {

struct TSource {
    QString File;
    QByteArray Digest; // of the bytes the base image was given
};

TSource& Source() {
    static TSource source; // the window's thread only
    return source;
}

// The digest only identifies the bytes, so no full copy of the base image needs to be kept.
QByteArray Digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// A fresh settings object on each call, always under the same organisation and application, so
// every getter and setter uses the same per-user store.
QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                     QStringLiteral("moyin"));
}

const char* const JpegQualityKey = "Save/JpegQuality";
const char* const LosslessJpegKey = "Save/LosslessJpeg";

// The source JPEG with the labels drawn into its touched blocks only; false (the reason logged)
// when it must be saved the normal way.
bool SaveKeepingBlocks(const QString& source, const QString& target, const DrawScene& Scene) {
    QFile file(source);
    // An unreadable source returns false without a log line, and the caller then saves the normal
    // way.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TLosslessLabelsRequest request;
    request.Jpeg = file.readAll();
    file.close();
    if (!request.Jpeg.startsWith("\xFF\xD8"))
        return false; // not a JPEG opened from a JPEG
    QString why;
    // A truncated source is not worked on; its reason is logged like any refusal from
    // DrawLabelsKeepingBlocks.
    if (ImageDataEndsEarly(request.Jpeg)) {
        why = QStringLiteral("原图数据不完整");
    } else {
        // The base image is the upright picture; the stored pixels keep their turn and the tag.
        request.Orientation = ReadPictureMetadata(request.Jpeg).Orientation();
        request.Scene = Scene;
        const TLosslessJpegResult result = DrawLabelsKeepingBlocks(request);
        if (result.Status == TLosslessJpegStatus::Done) {
            // QSaveFile writes the new file aside and replaces the target only on commit, so a
            // failed write throws and leaves the old file in place.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(result.Bytes) != result.Bytes.size() ||
                !out.commit())
                throw ImageError(QCoreApplication::translate("PictureSource", "无法保存图像文件: %1")
                                     .arg(QDir::toNativeSeparators(target)));
            return true;
        }
        why = result.Reason;
    }
    qWarning().noquote() << QDir::toNativeSeparators(source)
                         << QStringLiteral("未能无损保留, 已按常规方式处理: %1").arg(why);
    // Returns false after logging, so the caller renders and encodes the whole picture.
    return false;
}

} // namespace

QByteArray LoadUprightPicture(const QString& FileName, int& Width, int& Height) {
    QByteArray bytes = LoadImageFile(FileName, Width, Height);
    if (LooksLikeHeif(bytes)) {
        const TDecodedPicture heif = DecodePicture(bytes, {true, false});
        // A failed HEIF decode returns the file's own bytes with a size of 0 × 0.
        if (heif.Image.isNull()) {
            Width = Height = 0;
            return bytes;
        }
        Width = heif.Image.width();
        Height = heif.Image.height();
        return EncodePicture(heif.Image, TOutputFormat::Png);
    }
    // When the file holds no picture, its bytes and the non-positive size are returned as they
    // are.
    if (Width <= 0 || Height <= 0)
        return bytes;
    // Only a picture that needs turning is decoded here; the rest keep their bytes.
    const int orientation = ReadPictureMetadata(bytes).Orientation();
    // Orientation 1 needs no turn, so the file's own bytes are returned.
    if (orientation == 1)
        return bytes;
    QImage picture = ImageFromStream(bytes);
    if (picture.isNull())
        return bytes;
    // The colour space is read before turning and set on the turned picture before it is encoded.
    const QColorSpace space = picture.colorSpace();
    picture = ApplyExifOrientation(picture, orientation);
    picture.setColorSpace(space);
    // Width and height become the turned size. For example, a 4000 × 3000 picture whose tag swaps
    // the axes reports 3000 × 4000.
    Width = picture.width();
    Height = picture.height();
    return EncodePicture(picture, TOutputFormat::Png);
}

void UprightPictureSize(const QString& FileName, int& Width, int& Height) {
    const QByteArray bytes = LoadImageFile(FileName, Width, Height);
    if (LooksLikeHeif(bytes)) {
        // HEIF needs a full decode to learn its size, so it goes through LoadUprightPicture and
        // the returned bytes are dropped.
        LoadUprightPicture(FileName, Width, Height);
        return;
    }
    // Other files are not decoded; a tag that swaps the axes just exchanges the two values.
    if (Width > 0 && Height > 0 && OrientationSwapsAxes(ReadPictureMetadata(bytes).Orientation()))
        std::swap(Width, Height);
}

void SetBaseImageSource(const QString& FileName, const QByteArray& BaseBytes) {
    Source() = {FileName, Digest(BaseBytes)};
}

QString BaseImageSource(const QByteArray& BaseBytes) {
    const TSource& s = Source();
    // A source is reported only when a file was set and the digest of the given bytes matches.
    // After any change to the base image this returns an empty QString.
    return !s.File.isEmpty() && s.Digest == Digest(BaseBytes) ? s.File : QString();
}

int SaveJpegQuality() {
    bool ok = false;
    const int q = Settings().value(QLatin1String(JpegQualityKey), -1).toInt(&ok);
    // A missing, unparsable or out-of-range stored value reads as -1; for example, a stored 0 or
    // 101 does.
    return ok && q >= 1 && q <= 100 ? q : -1;
}

bool SaveLosslessJpeg() {
    return Settings().value(QLatin1String(LosslessJpegKey), false).toBool();
}

void SetSaveLosslessJpeg(bool On) {
    Settings().setValue(QLatin1String(LosslessJpegKey), On);
}

void SetSaveJpegQuality(int Quality) {
    // Values outside 1..100, such as 0 or 150, are stored as -1.
    Settings().setValue(QLatin1String(JpegQualityKey), Quality >= 1 && Quality <= 100 ? Quality : -1);
}

void SaveDrawnPicture(const QByteArray& Base, const QString& FileName, const DrawScene& Scene,
                      std::uint8_t ExtIndex, const TPictureFacts& Facts) {
    const QString target = ChangeImageExt(FileName, ExtIndex);
    // Only JPEG output (ExtIndex 1) with the switch on tries the block-keeping path. A false
    // return falls through to the full encode below, while a write failure inside that path
    // throws.
    if (ExtIndex == 1 && SaveLosslessJpeg()) {
        const QString source = BaseImageSource(Base);
        if (!source.isEmpty() && SaveKeepingBlocks(source, target, Scene))
            return;
    }
    TDrawImage draw(Base, FileName, Scene);
    draw.SetPictureFacts(Facts);
    const QImage picture = draw.Render();
    TEncodeOptions options;
    if (ExtIndex == 1)
        options.Quality = SaveJpegQuality();
    // Looked up here even when the block-keeping path was not tried. With no source,
    // options.Metadata stays unset.
    const QString source = BaseImageSource(Base);
    if (!source.isEmpty()) {
        QFile file(source);
        QStringList warnings;
        // The base image is upright already; the tag is reset on the way out.
        if (file.open(QIODevice::ReadOnly))
            options.Metadata = ReadPictureMetadata(file.readAll(), &warnings);
        // Metadata warnings are logged under the source file's name and do not stop the save.
        for (const QString& w : warnings)
            qWarning().noquote() << QDir::toNativeSeparators(source) << w;
    }
    QStringList warnings;
    const QByteArray bytes = EncodePicture(picture, TOutputFormat(ExtIndex), options, &warnings);
    // An empty encoding throws before the target is touched.
    if (bytes.isEmpty())
        throw ImageError(QCoreApplication::translate("PictureSource", "无法编码图像."));
    // WriteWholeFile returns a nonzero error code on failure, and that code becomes the system
    // reason in the message.
    if (const int error = WriteWholeFile(target, bytes))
        throw ImageError(QCoreApplication::translate("PictureSource", "无法保存图像文件: %1 (%2)")
                             .arg(QDir::toNativeSeparators(target), SystemReason(error)));
    // Encoder warnings are logged only after the file has been written.
    for (const QString& w : warnings)
        qWarning().noquote() << QDir::toNativeSeparators(target) << w;
}

} // namespace moyin

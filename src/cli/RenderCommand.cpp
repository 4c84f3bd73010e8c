// moyin-cli render: one picture with the labels of an arrangement file, through the compositor.
#include "CliSupport.h"
#include "Commands.h"
#include "PictureOptions.h"
#include "batch/BatchLossless.h"
#include "core/DrawImage.h"
#include "core/FileErrors.h"
#include "core/PaintImage.h"
#include "imageio/PictureIo.h"
#include "imageio/PictureMetadata.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>

namespace moyin::cli {
namespace {

const char* const Usage =
    "  moyin-cli render --arrangement A.json [--library DATA.db3] [--format png|jpg|bmp|webp]\n"
    "                   [--quality 1..100|source] [--strip gps|all] [--no-auto-orient]\n"
    "                   [--allow-damaged] [--clip warn|skip] [--lossless-jpeg] INPUT OUTPUT\n"
    "      draws the labels of A.json on INPUT; the format (default: OUTPUT's own suffix, else png)\n"
    "      sets OUTPUT's extension. The library is read only when there are image labels. A picture\n"
    "      whose data ends early is refused unless --allow-damaged; OUTPUT never replaces INPUT.\n"
    "      A label partly outside the picture is a clip: warned about on stderr (warn, the default),\n"
    "      or the picture is not written and the exit code is 1 (skip).\n"
    "      INPUT may be JPEG, PNG, BMP, WebP, TIFF or HEIC; it is turned upright by its EXIF\n"
    "      orientation and OUTPUT keeps its metadata unless --strip. With --lossless-jpeg a JPEG\n"
    "      written as JPEG keeps every 8x8 block the labels do not touch (metadata and orientation\n"
    "      tag as they were, the input's own quality); otherwise the reason is printed and the\n"
    "      picture is drawn as usual.";

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// "文字标签 2, 图像标签 1" for the labels that fall partly outside the picture; empty when none do.
QString ClippedLabels(const std::vector<TPlacedLabel>& layout) {
    QStringList names;
    for (const TPlacedLabel& label : layout)
        if (label.Clipped)
            names << (label.Text ? QCoreApplication::translate("Cli", "文字标签 %1")
                                 : QCoreApplication::translate("Cli", "图像标签 %1"))
                         .arg(label.Index + 1);
    return names.join(QStringLiteral(", "));
}

// Why --lossless-jpeg cannot keep this picture's blocks; empty when it can try.
QString LosslessObstacle(const TDecodedPicture& decoded, const PictureOptions& options,
                         const QByteArray& bytes) {
    if (decoded.Format != TPictureFormat::Jpeg)
        return LosslessJpegReason(TLosslessJpegStatus::NotJpeg);
    if (options.Strip != TStripMode::None)
        return QCoreApplication::translate("Cli", "需要删除元数据");
    if (ImageDataEndsEarly(bytes))
        return QCoreApplication::translate("Cli", "原图数据不完整");
    return {};
}

// Writes the block-keeping output whole or not at all, and names it as the usual path does.
int WriteKept(const QByteArray& bytes, const QString& written) {
    QSaveFile file(written);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        PrintError(QCoreApplication::translate("Cli", "无法保存图像文件: %1").arg(Native(written)));
        return ExitFailed;
    }
    std::printf("%s\n", Native(written).toUtf8().constData());
    return 0;
}

int Render(const QStringList& args) {
    CommandLine line(QStringLiteral("render"), QString::fromUtf8(Usage));
    line.AddOption(QStringLiteral("arrangement"), QStringLiteral("A.json"),
                   QStringLiteral("the labels to draw"));
    line.AddOption(QStringLiteral("library"), QStringLiteral("DATA.db3"),
                   QStringLiteral("the image library (default: DATA.db3 beside the program, or in "
                                  "~/.local/share/moyin when that folder is not writable)"));
    line.AddOption(QStringLiteral("format"), QStringLiteral("png|jpg|bmp|webp"),
                   QStringLiteral("the output format"));
    AddPictureOptions(line);
    line.AddOption(QStringLiteral("clip"), QStringLiteral("warn|skip"),
                   QStringLiteral("what to do when a label falls partly outside the picture"));
    line.AddFlag(QStringLiteral("allow-damaged"),
                 QStringLiteral("write a picture whose data ends early (its missing part stays gray)"));
    line.AddFlag(QStringLiteral("lossless-jpeg"),
                 QStringLiteral("JPEG to JPEG: re-encode only the blocks under the labels, keep the rest"));
    int exitCode = 0;
    if (!line.Parse(args, exitCode))
        return exitCode;
    const QStringList positional = line.Positional();
    if (positional.size() != 2)
        return UsageFailure(QStringLiteral("render needs INPUT and OUTPUT"));
    if (!line.IsSet(QStringLiteral("arrangement")))
        return UsageFailure(QStringLiteral("render needs --arrangement FILE"));
    const QString input = positional[0], output = positional[1];
    const QString clip = line.Value(QStringLiteral("clip"), QStringLiteral("warn"));
    if (clip != QLatin1String("warn") && clip != QLatin1String("skip"))
        return UsageFailure(QStringLiteral("unknown --clip '%1' (warn or skip)").arg(clip));

    PictureOptions pictureOptions;
    try {
        pictureOptions = ReadPictureOptions(line);
    } catch (const UsageError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    }
    int format = 0;
    if (line.IsSet(QStringLiteral("format"))) {
        format = OutputFormatIndex(line.Value(QStringLiteral("format")));
        if (format < 0)
            return UsageFailure(QStringLiteral("unknown format '%1' (png, jpg, bmp or webp)")
                                    .arg(line.Value(QStringLiteral("format"))));
    } else if (const int fromName = OutputFormatIndex(QFileInfo(output).suffix()); fromName >= 0) {
        format = fromName;
    }
    // The format decides the extension, so the file written may be another than OUTPUT.
    const QString written = WithOutputExt(output, format);

    DrawScene scene;
    try {
        scene = LoadArrangementFile(line.Value(QStringLiteral("arrangement")));
    } catch (const ArrangementError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    }

    QByteArray picture;
    QString readError;
    if (!ReadRegularFile(input, picture, readError))
        return UsageFailure(readError);
    if (SameFile(input, written))
        return UsageFailure(QCoreApplication::translate(
                                "Cli", "输出文件 \"%1\" 就是输入的图片 \"%2\", 不能覆盖. 请另选输出文件名.")
                                .arg(Native(written), Native(input)));
    if (ImageDataEndsEarly(picture) && !line.IsSet(QStringLiteral("allow-damaged")))
        return UsageFailure(
            QCoreApplication::translate(
                "Cli", "图片文件 \"%1\" 已损坏: 数据提前结束, 未处理. (加 --allow-damaged 仍可写出)")
                .arg(Native(input)));

    LibraryGuard guard;
    // Rendering only reads the library: a missing file is an error, never created here.
    if (!AttachLibrary(scene, line.Value(QStringLiteral("library"), DefaultLibraryPath())))
        return ExitFailed;

    // A JPEG kept outside its labels needs no decode of the whole picture: its size, metadata and
    // the labels' places are enough, and only the labels' blocks are decoded.
    const bool lossless = line.IsSet(QStringLiteral("lossless-jpeg")) && format == 1;
    bool losslessTried = false, warningsShown = false, clipsShown = false;
    // Labels partly outside the picture are named once; false when the picture is not to be written.
    const auto reportClips = [&](const QString& clipped) {
        if (clipped.isEmpty())
            return true;
        clipsShown = true;
        if (clip == QLatin1String("skip")) {
            PrintError(QCoreApplication::translate(
                           "Cli", "图片 \"%1\" 上有标签超出图片范围 (%2), 按 --clip skip 未写出.")
                           .arg(Native(input), clipped));
            return false;
        }
        PrintError(QCoreApplication::translate("Cli", "警告: 图片 \"%1\" 上有标签超出图片范围 (%2)")
                       .arg(Native(input), clipped));
        return true;
    };
    if (lossless && pictureOptions.Strip == TStripMode::None && picture.startsWith("\xFF\xD8") &&
        !ImageDataEndsEarly(picture)) {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::ReadOnly);
        QSize upright = QImageReader(&buffer, "jpeg").size();
        if (upright.isValid()) {
            QStringList warnings;
            const TPictureMetadata metadata = ReadPictureMetadata(picture, &warnings);
            const int orientation = pictureOptions.AutoOrient ? metadata.Orientation() : 1;
            if (orientation >= 5 && orientation <= 8)
                upright.transpose();
            PrintMetadataWarnings(input, warnings);
            warningsShown = true;
            TPictureFacts facts = FileFacts(input, upright.width(), upright.height(), 1);
            AddExifFacts(facts, metadata);
            if (!reportClips(ClippedLabels(LayoutScene(scene, facts, upright))))
                return ExitFailed;
            TLosslessLabelsRequest request;
            request.Jpeg = picture;
            request.Scene = scene;
            request.Orientation = orientation;
            request.Facts = facts;
            const TLosslessJpegResult kept = DrawLabelsKeepingBlocks(request);
            if (kept.Status == TLosslessJpegStatus::Done)
                return WriteKept(kept.Bytes, written);
            PrintError(QCoreApplication::translate("Cli", "未能无损保留, 已按常规方式处理: %1: %2")
                           .arg(Native(input), kept.Reason));
            losslessTried = true;
        }
    }

    // Upright and with its metadata; the compositor takes bytes, so a turned picture, or one Qt
    // cannot read, goes to it as PNG. A picture our decoder refuses is left to the compositor.
    // Our decoder takes pictures as large as the compositor does (Qt's default stops at 256 MB).
    QImageReader::setAllocationLimit(int(MaxImagePixels * 4 / (1 << 20)) + 64);
    TDecodeOptions decodeOptions;
    decodeOptions.AutoOrient = pictureOptions.AutoOrient;
    decodeOptions.ReadMetadata = true; // for the label facts as well; stripping is the encoder's

    const QByteArray inputBytes = picture; // the compositor may get a turned copy instead
    TDecodedPicture decoded = DecodePicture(picture, decodeOptions);
    const QColorSpace colorSpace = decoded.Image.colorSpace();
    if (!warningsShown)
        PrintMetadataWarnings(input, decoded.Warnings);
    // A turned or HEIF picture goes to the compositor decoded; an opaque one as it is, the rest
    // through PNG bytes.
    const bool decodedBase =
        !decoded.Image.isNull() &&
        ((decoded.Oriented && decoded.SourceOrientation != 1) || decoded.Format == TPictureFormat::Heif);
    const bool adopt = decodedBase && decoded.Image.format() == QImage::Format_RGB32;
    if (decodedBase && !adopt)
        picture = EncodePicture(decoded.Image, TOutputFormat::Png);

    std::shared_ptr<TDrawImage> draw;
    try {
        // Handed over, not shared: adopting a shared picture would copy its pixels.
        draw = adopt ? std::make_shared<TDrawImage>(std::move(decoded.Image), output, std::move(scene))
                     : std::make_shared<TDrawImage>(picture, output, std::move(scene));
    } catch (const ImageError& e) { // a picture too large to work on
        return UsageFailure(QString::fromUtf8(e.what()));
    }
    const int width = int(draw->GetImageWidth()), height = int(draw->GetImageHeight());
    if (width == 0 || height == 0)
        return UsageFailure(QCoreApplication::translate(
                                "Cli", "无法解码图片文件 \"%1\" (支持 JPEG, PNG, BMP, WebP, TIFF, HEIC)")
                                .arg(Native(input)));
    // {date} is the capture date when EXIF has one, else the file's modification date.
    TPictureFacts facts = FileFacts(input, width, height, 1);
    AddExifFacts(facts, decoded.Metadata);
    draw->SetPictureFacts(facts);
    if (!clipsShown && !reportClips(ClippedLabels(draw->PlannedLayout())))
        return ExitFailed;
    // The blocks were kept above whenever that could be tried; here only the reason remains.
    if (lossless && !losslessTried) {
        const QString why = LosslessObstacle(decoded, pictureOptions, inputBytes);
        PrintError(QCoreApplication::translate("Cli", "未能无损保留, 已按常规方式处理: %1: %2")
                       .arg(Native(input),
                            why.isEmpty() ? LosslessJpegReason(TLosslessJpegStatus::Unreadable) : why));
    }
    TEncodeOptions encode = KeepingMetadataOf(decoded);
    encode.Quality =
        pictureOptions.Quality == QualityFromSource ? decoded.JpegQuality : pictureOptions.Quality;
    encode.Strip = pictureOptions.Strip;
    QStringList warnings;
    QByteArray bytes;
    try {
        QImage result = draw->Render();
        if (colorSpace.isValid())
            result.setColorSpace(colorSpace);
        bytes = EncodePicture(result, TOutputFormat(format), encode, &warnings);
    } catch (const ImageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitFailed;
    }
    PrintMetadataWarnings(input, warnings);
    if (bytes.isEmpty()) {
        PrintError(QCoreApplication::translate("Cli", "无法编码图像: %1").arg(Native(written)));
        return ExitFailed;
    }
    if (const int error = WriteWholeFile(written, bytes)) { // nothing is left behind
        PrintError(QCoreApplication::translate("Cli", "无法保存图像文件: %1 (%2)")
                       .arg(Native(written), SystemReason(error)));
        return ExitFailed;
    }
    std::printf("%s\n", Native(written).toUtf8().constData());
    return 0;
}

const RegisterCommand registered("render", Usage, Render);

} // namespace
} // namespace moyin::cli

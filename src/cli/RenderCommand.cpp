// moyin-cli render: one picture with the labels of an arrangement file, through the compositor.
#include "CliSupport.h"
#include "Commands.h"
#include "core/DrawImage.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <set>

namespace moyin::cli {
namespace {

// Index into ImageExts for a format name or file suffix; -1 when it names none.
int FormatIndex(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("png"))
        return 0;
    if (n == QLatin1String("jpg") || n == QLatin1String("jpeg"))
        return 1;
    if (n == QLatin1String("bmp"))
        return 2;
    return -1;
}

// Closes the process-wide library however the command ends.
int Render(const QStringList& args) {
    ParsedArgs parsed;
    try {
        parsed = ParseArgs(args, {"arrangement", "library", "format"});
        if (parsed.positional.size() != 2)
            throw UsageError("render needs INPUT and OUTPUT");
        if (!parsed.options.contains("arrangement"))
            throw UsageError("render needs --arrangement FILE");
    } catch (const UsageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }
    const QString input = parsed.positional[0], output = parsed.positional[1];

    int format = 0;
    if (parsed.options.contains("format")) {
        format = FormatIndex(parsed.Option("format"));
        if (format < 0) {
            PrintError(QStringLiteral("unknown format '%1' (png, jpg or bmp)").arg(parsed.Option("format")));
            return 2;
        }
    } else if (const int fromName = FormatIndex(QFileInfo(output).suffix()); fromName >= 0) {
        format = fromName;
    }

    DrawScene scene;
    try {
        scene = LoadArrangementFile(parsed.Option("arrangement"));
    } catch (const ArrangementError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }

    QFile inputFile(input);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("无法读取图片文件 \"%1\": %2")
                       .arg(QDir::toNativeSeparators(input), inputFile.errorString()));
        return 2;
    }
    const QByteArray picture = inputFile.readAll();
    inputFile.close();

    LibraryGuard guard;
    // Rendering only reads the library: a missing file is an error, never created here.
    if (!AttachLibrary(scene, parsed.Option("library", DefaultLibraryPath())))
        return 1;

    std::shared_ptr<IDrawImage> draw;
    try {
        draw = NewDrawImage(picture, output, std::move(scene));
    } catch (const ImageError& e) { // a picture too large to work on
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }
    if (draw->GetImageWidth() == 0 || draw->GetImageHeight() == 0) {
        PrintError(QStringLiteral("无法解码图片文件 \"%1\" (支持 JPEG, PNG, BMP)")
                       .arg(QDir::toNativeSeparators(input)));
        return 2;
    }
    try {
        draw->Draw(std::uint8_t(format));
    } catch (const ImageError& e) { // the output could not be written; nothing is left behind
        PrintError(QString::fromUtf8(e.what()));
        return 1;
    }
    std::printf("%s\n",
                QDir::toNativeSeparators(ChangeImageExt(output, std::uint8_t(format))).toUtf8().constData());
    return 0;
}

const RegisterCommand registered(
    "render",
    "  moyin-cli render --arrangement A.json [--library DATA.db3] [--format png|jpg|bmp] INPUT OUTPUT\n"
    "      draws the labels of A.json on INPUT; the format (default: OUTPUT's own suffix, else png)\n"
    "      sets OUTPUT's extension. The library is read only when there are image labels.",
    Render);

} // namespace
} // namespace moyin::cli

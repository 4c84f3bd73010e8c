// moyin-cli library: list, add, delete and export the pictures of the image library.
#include "CliSupport.h"
#include "Commands.h"
#include "core/Labels.h"
#include "core/PaintImage.h"
#include "library/ImageStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <vector>

namespace moyin::cli {
namespace {

struct LibraryGuard {
    ~LibraryGuard() { CloseImageLibrary(); }
};

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Library subcommands that need an existing file; false (and a message) when it is missing.
bool LibraryFileExists(const QString& path) {
    if (QFileInfo(path).isFile())
        return true;
    PrintError(QStringLiteral("图像库文件不存在: %1").arg(Native(path)));
    return false;
}

struct Row {
    QString id, name, height, width;
};

int CollectRow(void* user, int count, char** values, char**) {
    auto text = [&](int c) { return c < count && values[c] ? QString::fromUtf8(values[c]) : QString(); };
    static_cast<std::vector<Row>*>(user)->push_back(Row{text(0), text(1), text(2), text(3)});
    return 0;
}

// One line per entry; a name is shown as the dialog shows it, cut to 64 characters, and kept on
// its line.
int List(const QString& library) {
    if (!LibraryFileExists(library))
        return 1;
    OpenImageLibraryReadOnly(library);
    std::vector<Row> rows;
    ReadImageLibrary(CollectRow, &rows);
    for (const Row& r : rows) {
        QString name = ShortName(r.name);
        for (QChar& c : name)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        std::printf("%s\t%s\t%sx%s\n", r.id.toUtf8().constData(), name.toUtf8().constData(),
                    r.width.toUtf8().constData(), r.height.toUtf8().constData());
    }
    return 0;
}

bool IsPngSignature(const QByteArray& bytes) {
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

int Add(const QString& library, const QString& file, const QString& givenName, bool hasName) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("无法读取文件 \"%1\": %2").arg(Native(file), in.errorString()));
        return 2;
    }
    const QByteArray bytes = in.readAll();
    // Only PNG files go into the library; what is stored is the decoded picture encoded again.
    QImage picture;
    if (IsPngSignature(bytes))
        picture = ImageFromStream(bytes);
    if (picture.isNull()) {
        PrintError(QStringLiteral("\"%1\" 不是可读取的 PNG 图像, 未添加.").arg(Native(file)));
        return 2;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32))) {
        PrintError(QStringLiteral("无法编码图像 \"%1\": %2").arg(Native(file), writer.errorString()));
        return 1;
    }
    QString name = givenName;
    if (!hasName) {
        name = QFileInfo(file).fileName();
        const qsizetype dot = name.indexOf('.');
        if (dot >= 0)
            name.truncate(dot);
    }
    OpenImageLibrary(library);
    const int id = NewLibraryImageID();
    AddLibraryImage(name, picture.height(), picture.width(), png, id);
    std::printf("%d\t%s\t%dx%d\n", id, ShortName(name).toUtf8().constData(), picture.width(),
                picture.height());
    return 0;
}

int Delete(const QString& library, int id) {
    if (!LibraryFileExists(library))
        return 1;
    OpenImageLibrary(library);
    if (!LibraryImageExists(id)) {
        PrintError(QStringLiteral("图像库中没有编号为 %1 的图像.").arg(id));
        return 1;
    }
    if (!DeleteLibraryImage(id)) {
        PrintError(QStringLiteral("无法删除编号为 %1 的图像.").arg(id));
        return 1;
    }
    return 0;
}

int Export(const QString& library, int id, const QString& out) {
    if (!LibraryFileExists(library))
        return 1;
    OpenImageLibraryReadOnly(library);
    QByteArray png;
    if (!ReadLibraryImage(id, png)) {
        PrintError(QStringLiteral("图像库中没有编号为 %1 的图像.").arg(id));
        return 1;
    }
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        PrintError(QStringLiteral("无法保存图像文件: %1 (%2)").arg(Native(out), file.errorString()));
        return 1;
    }
    return 0;
}

int Library(const QStringList& args) {
    ParsedArgs parsed;
    try {
        parsed = ParseArgs(args, {"library", "name"});
        const QStringList& p = parsed.positional;
        const QString action = p.value(0);
        const qsizetype wanted = action == "list"                        ? 1
                                 : action == "add" || action == "delete" ? 2
                                 : action == "export"                    ? 3
                                                                         : -1;
        if (wanted < 0)
            throw UsageError(QStringLiteral("library needs list, add, delete or export"));
        if (p.size() != wanted)
            throw UsageError(QStringLiteral("wrong number of arguments for library %1").arg(action));
        if (parsed.options.contains("name") && action != "add")
            throw UsageError(QStringLiteral("--name belongs to library add"));
    } catch (const UsageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }
    const QStringList& p = parsed.positional;
    const QString library = parsed.Option("library", DefaultLibraryPath());
    LibraryGuard guard;
    try {
        if (p[0] == "list")
            return List(library);
        if (p[0] == "add")
            return Add(library, p[1], parsed.Option("name"), parsed.options.contains("name"));
        if (p[0] == "delete")
            return Delete(library, ParseID(p[1]));
        return Export(library, ParseID(p[1]), p[2]);
    } catch (const UsageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    } catch (const ESQLiteError& e) {
        PrintError(
            QStringLiteral("图像库 \"%1\" 出错: %2").arg(Native(library), QString::fromUtf8(e.what())));
        return 1;
    } catch (const ImageError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 2;
    }
}

const RegisterCommand
    registered("library",
               "  moyin-cli library list [--library DATA.db3]\n"
               "  moyin-cli library add FILE.png [--name NAME] [--library DATA.db3]\n"
               "  moyin-cli library delete ID [--library DATA.db3]\n"
               "  moyin-cli library export ID OUT.png [--library DATA.db3]\n"
               "      the image library (default: DATA.db3 in the program's folder); list prints\n"
               "      ID, name and WIDTHxHEIGHT separated by tabs, one entry a line.",
               Library);

} // namespace
} // namespace moyin::cli

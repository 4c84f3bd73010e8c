// moyin-cli library: list, add, delete and export the pictures of the image library.
#include "CliSupport.h"
#include "Commands.h"
#include "core/Labels.h"
#include "core/PaintImage.h"
#include "library/ImageStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace moyin::cli {
namespace {

// Paths in messages are shown with the platform's own separators, so a path given with forward
// slashes on Windows is printed with backslashes.
QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Library subcommands that need an existing file; false (and a message) when it is missing.
bool LibraryFileExists(const QString& path) {
    // QFileInfo::isFile is true only for an existing regular file or a link to one, so a folder or
    // a missing path stops list, delete and export here, before the library is opened.
    if (QFileInfo(path).isFile())
        return true;
    PrintError(QCoreApplication::translate("Cli", "图像库文件不存在: %1").arg(Native(path)));
    return false;
}

// All four columns are kept as text exactly as read; an empty QString stands for a column the
// table lacks or a NULL value.
struct Row {
    QString id, name, height, width;
};

// The values are picked by column name: a table made by another tool may order its columns
// differently.
int CollectRow(void* user, int count, char** values, char** names) {
    // Scans the column names case-insensitively and takes the first match; a null name is skipped,
    // and a missing column or a NULL value gives an empty string.
    auto text = [&](const char* column) {
        for (int c = 0; c < count; ++c)
            if (names[c] && qstricmp(names[c], column) == 0)
                return values[c] ? QString::fromUtf8(values[c]) : QString();
        return QString();
    };
    // user must point to the std::vector<Row> that List hands to ReadImageLibrary; each call
    // appends one row.
    static_cast<std::vector<Row>*>(user)->push_back(
        Row{text(ColID), text(ColImageName), text(ColHeight), text(ColWidth)});
    return 0;
}

// One line per entry; a name is shown as the dialog shows it, cut to 64 characters, and kept on
// its line.
int List(const QString& library) {
    // Checked before opening, so listing a missing path reports it and exits 1.
    if (!LibraryFileExists(library))
        return 1;
    // Opened read-only, so listing never creates or changes the file.
    OpenImageLibraryReadOnly(library);
    std::vector<Row> rows;
    ReadImageLibrary(CollectRow, &rows);
    // Width is printed before height, e.g. id 7, name "Logo", 640 wide and 480 high gives
    // "7\tLogo\t640x480"; the name goes through ListedName so a tab or line break in it cannot
    // split the columns.
    for (const Row& r : rows)
        std::printf("%s\t%s\t%sx%s\n", r.id.toUtf8().constData(), ListedName(r.name).toUtf8().constData(),
                    r.width.toUtf8().constData(), r.height.toUtf8().constData());
    return 0;
}

// Only the eight signature bytes are checked here; whether the rest decodes is left to
// ImageFromStream.
bool IsPngSignature(const QByteArray& bytes) {
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// The input is read, checked, decoded and re-encoded before the library is opened, so a bad input
// file returns before the library file is opened or made. hasName tells an empty --name, which is
// kept, from no --name at all.
int Add(const QString& library, const QString& file, const QString& givenName, bool hasName) {
    QByteArray bytes;
    QString readError;
    // An unreadable or non-regular input file is a usage error, exit 2.
    if (!ReadRegularFile(file, bytes, readError))
        return UsageFailure(readError);
    // Only PNG files go into the library; what is stored is the decoded picture encoded again.
    QImage picture;
    // A non-PNG file leaves picture null, so it gets the same refusal and exit 2 as a PNG that
    // does not decode.
    if (IsPngSignature(bytes))
        picture = ImageFromStream(bytes);
    if (picture.isNull()) {
        PrintError(
            QCoreApplication::translate("Cli", "\"%1\" 不是可读取的 PNG 图像, 未添加.").arg(Native(file)));
        return 2;
    }
    // The picture is encoded into memory; converting to ARGB32 first gives every stored PNG the
    // same pixel layout whatever the input's format. An encoder failure is a failed job, exit 1.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32))) {
        PrintError(QCoreApplication::translate("Cli", "无法编码图像 \"%1\": %2")
                       .arg(Native(file), writer.errorString()));
        return 1;
    }
    // Without --name the name is the file name up to its first dot: "logo.v2.png" gives "logo",
    // and ".hidden.png" gives an empty name because the dot sits at 0.
    QString name = givenName;
    if (!hasName) {
        name = QFileInfo(file).fileName();
        const qsizetype dot = name.indexOf('.');
        if (dot >= 0)
            name.truncate(dot);
    }
    // Only this writable open may make the library file, and only after the input proved good.
    OpenImageLibrary(library);
    // The new identifier is taken first and passed to AddLibraryImage; the printed line matches
    // the list format, width before height.
    const int id = NewLibraryImageID();
    AddLibraryImage(name, picture.height(), picture.width(), png, id);
    std::printf("%d\t%s\t%dx%d\n", id, ListedName(name).toUtf8().constData(), picture.width(),
                picture.height());
    return 0;
}

// Existence is checked first so a missing identifier gets its own message rather than the generic
// delete failure; both exit 1.
int Delete(const QString& library, int id) {
    if (!LibraryFileExists(library))
        return 1;
    OpenImageLibrary(library);
    if (!LibraryImageExists(id)) {
        PrintError(QCoreApplication::translate("Cli", "图像库中没有编号为 %1 的图像.").arg(id));
        return 1;
    }
    if (!DeleteLibraryImage(id)) {
        PrintError(QCoreApplication::translate("Cli", "无法删除编号为 %1 的图像.").arg(id));
        return 1;
    }
    return 0;
}

// The library is opened read-only; a false ReadLibraryImage is reported as a missing identifier.
int Export(const QString& library, int id, const QString& out) {
    if (!LibraryFileExists(library))
        return 1;
    OpenImageLibraryReadOnly(library);
    QByteArray png;
    if (!ReadLibraryImage(id, png)) {
        PrintError(QCoreApplication::translate("Cli", "图像库中没有编号为 %1 的图像.").arg(id));
        return 1;
    }
    // QSaveFile writes to a temporary file and only commit replaces OUT, so a failed write leaves
    // no partial file and an existing OUT unchanged; the checks short-circuit, and errorString
    // names the step that failed.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        PrintError(QCoreApplication::translate("Cli", "无法保存图像文件: %1 (%2)")
                       .arg(Native(out), file.errorString()));
        return 1;
    }
    return 0;
}

// arguments counts positional arguments with the action's name, e.g. "export ID OUT.png" is 3.
struct Action {
    const char* name;
    qsizetype arguments; // positional arguments, the action's name included
    const char* usage;
};

// The order here is the order of the usage lines.
const Action Actions[] = {
    {"list", 1,
     "  moyin-cli library list [--library DATA.db3]\n"
     "      prints ID, name and WIDTHxHEIGHT separated by tabs, one entry a line"},
    {"add", 2,
     "  moyin-cli library add FILE.png [--name NAME] [--library DATA.db3]\n"
     "      stores the PNG picture under a new identifier (the library file is made when missing)"},
    {"delete", 2, "  moyin-cli library delete ID [--library DATA.db3]"},
    {"export", 3, "  moyin-cli library export ID OUT.png [--library DATA.db3]"},
};

// The full help: every action's usage followed by the default library note; it also becomes the
// registry's usage text.
QString LibraryUsage() {
    QStringList lines;
    for (const Action& a : Actions)
        lines << QString::fromUtf8(a.usage);
    lines << QStringLiteral("      the image library (default: DATA.db3 in the program's folder, or in")
          << QStringLiteral("      ~/.local/share/moyin when that folder is not writable)");
    return lines.join(QLatin1Char('\n'));
}

// Exact, case-sensitive match; an empty or unknown name gives nullptr.
const Action* FindAction(const QString& name) {
    for (const Action& a : Actions)
        if (name == QLatin1String(a.name))
            return &a;
    return nullptr;
}

// The help text is picked from the raw first argument before parsing, so "library add --help"
// shows add alone but "library --library X add --help" shows all actions.
int Library(const QStringList& args) {
    // "library add --help" shows the help of add alone.
    const Action* named = FindAction(args.value(0));
    CommandLine line(QStringLiteral("library"), named ? QString::fromUtf8(named->usage) : LibraryUsage());
    line.AddOption(QStringLiteral("library"), QStringLiteral("DATA.db3"),
                   QStringLiteral("the image library (default: DATA.db3 beside the program, or in "
                                  "~/.local/share/moyin when that folder is not writable)"));
    line.AddOption(QStringLiteral("name"), QStringLiteral("NAME"),
                   QStringLiteral("add: the display name (default: the file name up to its first \".\")"));
    int exitCode = 0;
    // Parse returns false after --help (exit 0) or a wrong command line (exit 2).
    if (!line.Parse(args, exitCode))
        return exitCode;
    const QStringList p = line.Positional();
    const Action* action = FindAction(p.value(0));
    if (!action)
        return UsageFailure(QStringLiteral("library needs list, add, delete or export"));
    // E.g. "library delete" without an ID has one positional argument where two are needed, so
    // exit 2.
    if (p.size() != action->arguments)
        return UsageFailure(QStringLiteral("wrong number of arguments for library %1 (see moyin-cli library "
                                           "%1 --help)")
                                .arg(p[0]));
    // --name is refused for every action but add instead of being ignored.
    if (line.IsSet(QStringLiteral("name")) && p[0] != QLatin1String("add"))
        return UsageFailure(QStringLiteral("--name belongs to library add"));
    // The default path is computed only when --library is absent.
    const QString library = line.Value(QStringLiteral("library"), DefaultLibraryPath());
    // Declared before the try so the library is closed on every return and every caught exception
    // below.
    LibraryGuard guard;
    // ParseID's UsageError and ImageError exit 2; ESQLiteError exits 1. Masking with 0xff takes
    // SQLite's primary result code out of an extended one, so every busy variant gets the hint.
    try {
        if (p[0] == QLatin1String("list"))
            return List(library);
        if (p[0] == QLatin1String("add"))
            return Add(library, p[1], line.Value(QStringLiteral("name")), line.IsSet(QStringLiteral("name")));
        if (p[0] == QLatin1String("delete"))
            return Delete(library, ParseID(p[1]));
        // Reaching here the action can only be export, since FindAction accepted one of four names
        // and the other three returned above.
        return Export(library, ParseID(p[1]), p[2]);
    } catch (const UsageError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    } catch (const ESQLiteError& e) {
        QString message = QCoreApplication::translate("Cli", "图像库 \"%1\" 出错: %2")
                              .arg(Native(library), QString::fromUtf8(e.what()));
        // Writers wait for each other; only a lock held past that wait ends up here.
        if ((e.Code() & 0xff) == SQLITE_BUSY)
            message += QCoreApplication::translate(
                "Cli", " (另一个程序正在写入图像库, 等待 10 秒后仍未结束, 请稍后再试.)");
        PrintError(message);
        return ExitFailed;
    } catch (const ImageError& e) {
        return UsageFailure(QString::fromUtf8(e.what()));
    }
}

// Registered during static initialisation under "library"; Registry's operator[] would replace an
// earlier command of the same name.
const RegisterCommand registered("library", LibraryUsage().toStdString(), Library);

} // namespace
} // namespace moyin::cli

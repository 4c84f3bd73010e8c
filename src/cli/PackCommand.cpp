// moyin-cli pack: make, list and unpack pack files such as Sound.dat.
#include "CliSupport.h"
#include "Commands.h"

#include "components/DataBuilder.h"

#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace moyin::cli {
namespace {

// tag 0 and compression on are the defaults when --tag and --no-compress are absent.
struct PackOptions {
    int32_t tag = 0;
    bool compress = true;
    QStringList rest; // positional arguments in order
};

// The same text serves "pack --help" and the registry.
const char* const Usage = "  moyin-cli pack create OUT [--tag N] [--no-compress] FILE[=NAME]...\n"
                          "      make a pack file; tag 0 (the default) generates one from the clock\n"
                          "  moyin-cli pack list FILE [--tag N] [--no-compress]\n"
                          "      list the items (tag 0 reads the tag the pack wrote itself)\n"
                          "  moyin-cli pack extract FILE [--tag N] [--no-compress] INDEX OUT\n"
                          "      write the item whose index is INDEX to OUT";

// Reads --tag N and --no-compress anywhere among the arguments; nullopt with the exit code in
// *ExitCode after "--help" or a wrong command line.
std::optional<PackOptions> ParseOptions(const QStringList& args, int& ExitCode) {
    CommandLine line(QStringLiteral("pack"), QString::fromUtf8(Usage));
    line.AddOption(QStringLiteral("tag"), QStringLiteral("N"),
                   QStringLiteral("the pack's tag (a 32-bit integer)"));
    line.AddFlag(QStringLiteral("no-compress"), QStringLiteral("items are stored without zlib compression"));
    if (!line.Parse(args, ExitCode))
        return std::nullopt;
    PackOptions o;
    // toInt fails on text and on values outside 32 bits, e.g. "abc" or "4294967296", giving exit
    // 2.
    if (line.IsSet(QStringLiteral("tag"))) {
        bool ok = false;
        o.tag = line.Value(QStringLiteral("tag")).toInt(&ok);
        if (!ok) {
            ExitCode = UsageFailure(QStringLiteral("--tag needs a 32-bit integer"));
            return std::nullopt;
        }
    }
    o.compress = !line.IsSet(QStringLiteral("no-compress"));
    // rest still starts with the action name; Run removes it.
    o.rest = line.Positional();
    return o;
}

// The suffix after the last dot, lowercased: "PHOTO.JPG" gives btJpeg, "a.tar.gz" and a name
// without suffix give btCustom.
TdBuildType TypeOf(const QString& name) {
    static const std::pair<const char*, TdBuildType> kinds[] = {
        {"jpg", btJpeg}, {"jpeg", btJpeg}, {"bmp", btBmp}, {"gif", btGif}, {"png", btPng},
        {"ico", btIcon}, {"exe", btExe},   {"dll", btDll}, {"sys", btSys}, {"txt", btText},
        {"ini", btIni},  {"doc", btDoc},   {"xls", btXls}, {"ppt", btPpt}, {"rtf", btRtf},
        {"mp3", btMp3},  {"wav", btWav},   {"mp4", btMp4}, {"avi", btAvi}};
    const QString ext = QFileInfo(name).suffix().toLower();
    for (const auto& [e, t] : kinds)
        if (ext == QLatin1String(e))
            return t;
    return btCustom;
}

// LoadFromFile reports only true or false, so one message names every possible cause.
const char* const kUnreadable =
    "cannot read pack '%1': missing, damaged, another tag, or another compression "
    "setting (see --no-compress)";

// rest[0] is OUT and each later argument one item. Every check returns before SaveToFile, so a bad
// item leaves no pack written.
int Create(const PackOptions& o) {
    if (o.rest.size() < 2) {
        PrintError(QStringLiteral("pack create needs OUT and at least one FILE"));
        return 2;
    }
    TlmDataBuilder builder;
    builder.SetEnabeldCompress(o.compress);
    builder.SetTag(o.tag);
    for (int i = 1; i < o.rest.size(); ++i) {
        const QString& spec = o.rest[i];
        // Split at the first '=': "a.wav=intro" stores a.wav as "intro", "x=y=z" stores x as
        // "y=z", and "dir/b.txt" stores it as "b.txt". The limit counts UTF-8 bytes, not
        // characters.
        const int eq = spec.indexOf(QLatin1Char('='));
        const QString file = eq < 0 ? spec : spec.left(eq);
        const QString name = eq < 0 ? QFileInfo(spec).fileName() : spec.mid(eq + 1);
        if (name.isEmpty() || name.toUtf8().size() > kDataNameMaxBytes) {
            PrintError(
                QStringLiteral("item name '%1' must have 1 to %2 bytes").arg(name).arg(kDataNameMaxBytes));
            return 2;
        }
        if (!QFileInfo(file).isFile()) {
            PrintError(QStringLiteral("no such file '%1'").arg(file));
            return 2;
        }
        try {
            // A false WriteFile is treated as bad input (exit 2); a file that cannot be opened is
            // a failure (exit 1).
            if (!builder.WriteFile(file, name, TypeOf(file))) {
                PrintError(QStringLiteral("'%1' is empty or too large for a pack").arg(file));
                return 2;
            }
        } catch (const EFOpenError& e) {
            PrintError(QString::fromUtf8(e.what()));
            return 1;
        }
    }
    if (!builder.SaveToFile(o.rest[0])) {
        PrintError(QStringLiteral("cannot write '%1'").arg(o.rest[0]));
        return 1;
    }
    // Prints builder.Tag(), not o.tag, so with tag 0 it shows the value the builder holds.
    std::printf("%s: %d items, tag %d\n", o.rest[0].toUtf8().constData(), builder.Count(), builder.Tag());
    return 0;
}

// The compression setting must match the pack's own for loading to succeed.
int List(const PackOptions& o) {
    if (o.rest.size() != 1) {
        PrintError(QStringLiteral("pack list needs exactly one FILE"));
        return 2;
    }
    TlmDataBuilder builder;
    builder.SetEnabeldCompress(o.compress);
    if (!builder.LoadFromFile(o.tag, o.rest[0])) {
        PrintError(QString::fromLatin1(kUnreadable).arg(o.rest[0]));
        return 1;
    }
    // Header().Tag is the tag read from the file, which matters when 0 was given.
    std::printf("tag %d, %d items\n", builder.Header().Tag, builder.Count());
    std::printf("index\tsize\ttype\tname\n");
    // Rows go by position, but the printed Index is what extract takes, looked up through
    // DataInfos.
    for (int i = 0; i < builder.Count(); ++i) {
        const TdBuildDataInfo d = builder.DataInfoAt(i);
        std::printf("%d\t%d\t%d\t%s\n", d.Index, d.DataSize, d.BuildType,
                    builder.FileNames(i).toUtf8().constData());
    }
    return 0;
}

// INDEX is the Index column of "pack list"; an entry with no positive DataSize counts as missing,
// exit 1.
int Extract(const PackOptions& o) {
    if (o.rest.size() != 3) {
        PrintError(QStringLiteral("pack extract needs FILE, INDEX and OUT"));
        return 2;
    }
    bool ok = false;
    const int32_t index = o.rest[1].toInt(&ok);
    if (!ok) {
        PrintError(QStringLiteral("INDEX must be an integer, not '%1'").arg(o.rest[1]));
        return 2;
    }
    TlmDataBuilder builder;
    builder.SetEnabeldCompress(o.compress);
    if (!builder.LoadFromFile(o.tag, o.rest[0])) {
        PrintError(QString::fromLatin1(kUnreadable).arg(o.rest[0]));
        return 1;
    }
    if (builder.DataInfos(index).DataSize <= 0) {
        PrintError(QStringLiteral("no item with index %1 in '%2'").arg(index).arg(o.rest[0]));
        return 1;
    }
    if (!builder.Extract(index, o.rest[2])) {
        PrintError(QStringLiteral("cannot write '%1'").arg(o.rest[2]));
        return 1;
    }
    return 0;
}

// Options are parsed over all arguments so --tag and --no-compress may stand anywhere; the first
// positional argument picks the action.
int Run(const QStringList& args) {
    int exitCode = 0;
    const auto options = ParseOptions(args, exitCode);
    if (!options)
        return exitCode;
    const QString action = options->rest.value(0);
    if (options->rest.isEmpty())
        return UsageFailure(QStringLiteral("pack needs create, list or extract"));
    // Copied because options is const; removing the action name leaves each action only its own
    // arguments.
    PackOptions o = *options;
    o.rest.removeFirst();
    if (action == QLatin1String("create"))
        return Create(o);
    if (action == QLatin1String("list"))
        return List(o);
    if (action == QLatin1String("extract"))
        return Extract(o);
    return UsageFailure(QStringLiteral("unknown pack action '%1' (create, list, extract)").arg(action));
}

// Registered at static initialisation under "pack".
const RegisterCommand kRegister("pack", Usage, Run);

} // namespace
} // namespace moyin::cli

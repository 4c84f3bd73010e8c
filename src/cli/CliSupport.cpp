/*
 * Shared command-line support for the moyin-cli commands. CommandLine wraps QCommandLineParser and
 * records each option name so Parse can reject repeats. It shields negative numbers from being
 * read as options, and builds its help from the command's own usage text. A command adds its
 * options and flags, calls Parse once, then reads Value and Positional, which strip the shield
 * again. The other helpers report usage errors with the usage exit code, read regular files
 * without blocking on FIFOs, compare files by device and inode, keep a name on one list line, and
 * open the image library read-only when a scene's image labels need it.
 */
#include "CliSupport.h"

#include "Commands.h"
#include "components/LmPath.h"
#include "library/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace moyin::cli {

CommandLine::CommandLine(QString Command, QString Usage)
    : FCommand(std::move(Command)), FUsage(std::move(Usage)) {
    // Single-dash words are split into short options ("-h" is help). Options after positional
    // arguments are still taken as options, so "batch DIR --zip out.zip" works as well as the
    // reverse order.
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    FParser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    FParser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help")));
    // FNames holds every registered long name so Parse can check each for repeats; help is
    // included.
    FNames << QStringLiteral("help");
}

void CommandLine::AddOption(const QString& Name, const QString& ValueName, const QString& Description) {
    FParser.addOption(QCommandLineOption(Name, Description, ValueName));
    FNames << Name;
}

void CommandLine::AddFlag(const QString& Name, const QString& Description) {
    FParser.addOption(QCommandLineOption(Name, Description));
    FNames << Name;
}

QString CommandLine::HelpText() const {
    // Qt's own help would name the executable's path; the usage lines say it the user's way.
    QString help = QStringLiteral("Usage:\n") + FUsage + QStringLiteral("\n");
    const QString qtHelp = FParser.helpText();
    // Only Qt's text from "Options:" on is kept; its own usage line is dropped. If Qt's help has
    // no such heading, only the command's usage lines appear.
    const qsizetype options = qtHelp.indexOf(QLatin1String("Options:"));
    if (options >= 0)
        help += QLatin1Char('\n') + qtHelp.mid(options);
    return help;
}

namespace {

// No option is a digit, so "-1" is a number (an index, an identifier, a tag); the parser would
// take it for options. It passes the parser under a mark that no typed argument starts with.
const QChar NumberMark(0xE000);

// True only for a single "-" followed by one or more digits, such as "-1" or "-042". A lone "-",
// "-1.5", "--1" and "-x1" all give false and reach the parser unchanged.
bool IsNegativeNumber(const QString& arg) {
    if (arg.size() < 2 || arg[0] != QLatin1Char('-'))
        return false;
    for (qsizetype i = 1; i < arg.size(); ++i)
        if (!arg[i].isDigit())
            return false;
    return true;
}

QString Unmarked(QString arg) {
    if (arg.startsWith(NumberMark))
        arg.remove(0, 1);
    return arg;
}

} // namespace

QString CommandLine::Value(const QString& Name, const QString& Fallback) const {
    // The fallback is used only when the option is absent; an option given with an empty value
    // returns that empty value.
    return FParser.isSet(Name) ? Unmarked(FParser.value(Name)) : Fallback;
}

QStringList CommandLine::Positional() const {
    QStringList args = FParser.positionalArguments();
    for (QString& arg : args)
        arg = Unmarked(arg);
    return args;
}

bool CommandLine::Parse(const QStringList& Args, int& ExitCode) {
    // The parser treats its first element as the program name and skips it, so the command name
    // stands in that place.
    QStringList marked{QStringLiteral("moyin-cli %1").arg(FCommand)};
    for (const QString& arg : Args)
        marked << (IsNegativeNumber(arg) ? NumberMark + arg : arg);
    if (!FParser.parse(marked)) {
        const QStringList unknown = FParser.unknownOptionNames();
        // An unknown one-letter name is shown with "-", a longer one with "--". Only the first
        // unknown option is reported.
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            ExitCode = UsageFailure(
                QStringLiteral("unknown option %1%2 (see moyin-cli %3 --help)")
                    .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name, FCommand));
        } else {
            ExitCode = UsageFailure(FParser.errorText());
        }
        return false;
    }
    // Help is checked only after a successful parse. It prints to stdout and returns false with
    // exit code 0, so the caller returns without running.
    if (FParser.isSet(QStringLiteral("help"))) {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        ExitCode = 0;
        return false;
    }
    const QStringList given = FParser.optionNames();
    for (const QString& name : FNames) {
        // optionNames lists each occurrence, so "--jobs 2 --jobs 4" counts jobs twice and is
        // refused rather than one value silently winning.
        if (given.count(name) > 1) {
            ExitCode = UsageFailure(QStringLiteral("option --%1 given twice").arg(name));
            return false;
        }
    }
    return true;
}

int UsageFailure(const QString& Message) {
    PrintError(Message);
    return ExitUsage;
}

QString DefaultLibraryPath() {
    return TlmPath::LibraryFile();
}

int ParseID(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("'%1' is not an image identifier (a whole number)").arg(text));
    return id;
}

bool ReadRegularFile(const QString& Path, QByteArray& Bytes, QString& Error) {
    const QString shown = QDir::toNativeSeparators(Path);
    // Opened without blocking, so a FIFO with no writer cannot hold the command; the kind of file
    // is then checked on the open descriptor, not on a name that could change in between.
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Error = QCoreApplication::translate("Cli", "无法读取文件 \"%1\": %2")
                    .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // Directories, FIFOs and devices are refused here. A symbolic link to a regular file passes,
    // because open followed the link.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Error =
            QCoreApplication::translate("Cli", "\"%1\" 不是普通文件 (只能读取普通文件或指向普通文件的链接).")
                .arg(shown);
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile owns fd from here on, so the later error returns must not
    // close it again; fd is closed by hand only when this open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Error = QCoreApplication::translate("Cli", "无法读取文件 \"%1\": %2").arg(shown, file.errorString());
        return false;
    }
    Bytes = file.readAll();
    // readAll can return part of the data and still fail, so the error state is checked
    // separately. A short read is never handed back as the whole file.
    if (file.error() != QFileDevice::NoError) {
        Error = QCoreApplication::translate("Cli", "无法读取文件 \"%1\": %2").arg(shown, file.errorString());
        return false;
    }
    return true;
}

bool SameFile(const QString& A, const QString& B) {
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(A).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(B).constData(), &b) != 0)
        return false;
    // Same device and inode, so hard links and symbolic links to one file match. If either path
    // cannot be stat'ed, the answer is false.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString ListedName(const QString& Name) {
    QString name = ShortName(Name);
    // Tabs and line breaks become spaces, so each name stays on one line of a listing.
    for (QChar& c : name)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return name;
}

LibraryGuard::~LibraryGuard() {
    // Runs at every exit from the scope, whether or not AttachLibrary opened the library.
    CloseImageLibrary();
}

bool AttachLibrary(DrawScene& scene, const QString& library) {
    // The portrait set's image labels read from the library too.
    std::vector<ImageLabelData> labels = scene.ImageLabels;
    if (scene.Portrait)
        labels.insert(labels.end(), scene.Portrait->ImageLabels.begin(), scene.Portrait->ImageLabels.end());
    // With no image labels the library is not needed, so a missing library file is no error then.
    if (labels.empty())
        return true;
    if (!QFileInfo(library).isFile()) {
        PrintError(QCoreApplication::translate("Cli", "图像库文件不存在: %1")
                       .arg(QDir::toNativeSeparators(library)));
        return false;
    }
    try {
        OpenImageLibraryReadOnly(library);
    } catch (const ESQLiteError& e) {
        PrintError(QCoreApplication::translate("Cli", "无法打开图像库 \"%1\": %2")
                       .arg(QDir::toNativeSeparators(library), QString::fromUtf8(e.what())));
        return false;
    }
    // A set of IDs already warned about, so several labels using one missing image produce a
    // single warning.
    std::set<int> warned;
    for (const ImageLabelData& label : labels)
        if (!LibraryImageExists(label.ID) && warned.insert(label.ID).second)
            PrintError(
                QCoreApplication::translate("Cli", "警告: 图像库中没有编号 %1 的图像, 该图像标签不会画出")
                    .arg(label.ID));
    // The scene reads library images through this reader. It is set only after the library opened,
    // and labels naming absent images stay in the scene, drawing nothing.
    scene.ReadImage = [](int id, QByteArray& out) { return ReadLibraryImage(id, out); };
    return true;
}

} // namespace moyin::cli

#pragma once
// Shared pieces of the subcommands: the command-line reader, file checks and the default library.
#include "core/Labels.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace moyin::cli {

// Exit codes: 0 success, 1 the work failed, 2 a wrong command line or bad input.
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// A command line that does not fit the usage; the subcommand prints it and exits with 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}
};

// One subcommand's command line, read by QCommandLineParser: long options "--name value" or
// "--name=value", flags, positional arguments, and "--help" / "-h". Every subcommand reads its
// arguments this way, so all of them report mistakes alike.
class CommandLine {
public:
    // Command is the subcommand's name ("render"); Usage the lines "--help" shows first.
    CommandLine(QString Command, QString Usage);

    void AddOption(const QString& Name, const QString& ValueName, const QString& Description);
    void AddFlag(const QString& Name, const QString& Description);

    // False when the process should end now with *ExitCode: after "--help" (the help on stdout,
    // 0), or after a wrong command line (the message on stderr, 2). An option given twice is
    // wrong too. A negative number ("-1") is an argument, not options.
    bool Parse(const QStringList& Args, int& ExitCode);

    bool IsSet(const QString& Name) const { return FParser.isSet(Name); }
    QString Value(const QString& Name, const QString& Fallback = QString()) const;
    QStringList Positional() const;
    QString HelpText() const;

private:
    QString FCommand;
    QString FUsage;
    QCommandLineParser FParser;
    QStringList FNames; // every option declared, without the dashes
};

// Prints the message as "moyin-cli: <message>" and returns ExitUsage.
int UsageFailure(const QString& Message);

// "DATA.db3" in the program's folder, or in the user's data folder when the program's folder is
// not writable (the window program's rule).
QString DefaultLibraryPath();

// An identifier as typed on the command line; raises UsageError when it is not a whole number.
int ParseID(const QString& text);

// Reads a whole input file. Only regular files (or links to them) are opened: a FIFO, a device or
// a folder is refused at once instead of blocking. False with the reason, for the user, in Error.
bool ReadRegularFile(const QString& Path, QByteArray& Bytes, QString& Error);

// True when A and B name the same existing file (the same inode, hard links and symlinks
// included).
bool SameFile(const QString& A, const QString& B);

// A name shown on one line, as "library list" shows it: cut to 64 characters, with tabs and
// line breaks turned into spaces so the columns stay apart.
QString ListedName(const QString& Name);

// Closes the image library when a subcommand leaves, however it leaves.
struct LibraryGuard {
    ~LibraryGuard();
};

// Lets the scene's image labels read from the library file, opened read-only (never created).
// Labels whose picture is missing are warned about once each. Prints the error and returns
// false when the file is missing or cannot be opened. A scene without image labels needs no file.
bool AttachLibrary(DrawScene& scene, const QString& library);

} // namespace moyin::cli

#pragma once
// Shared pieces of the subcommands: option parsing and the default library file.
#include "core/Labels.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace moyin::cli {

// A command line that does not fit the usage; the subcommand prints it and exits with 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}
};

// "--name value" or "--name=value" for each name in valueOptions; everything else that does not
// start with "--" is positional. An unknown option or a missing value raises UsageError.
struct ParsedArgs {
    QMap<QString, QString> options; // without the leading "--"
    QStringList positional;
    QString Option(const QString& name, const QString& fallback = QString()) const {
        return options.value(name, fallback);
    }
};
ParsedArgs ParseArgs(const QStringList& args, const QStringList& valueOptions);

// "DATA.db3" in the program's folder.
QString DefaultLibraryPath();

// An identifier as typed on the command line; raises UsageError when it is not a whole number.
int ParseID(const QString& text);

// Closes the image library when a subcommand leaves, however it leaves.
struct LibraryGuard {
    ~LibraryGuard();
};

// Lets the scene's image labels read from the library file, opened read-only (never created).
// Labels whose picture is missing are warned about once each. Prints the error and returns
// false when the file is missing or cannot be opened. A scene without image labels needs no file.
bool AttachLibrary(DrawScene& scene, const QString& library);

} // namespace moyin::cli

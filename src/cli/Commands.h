#pragma once
// Subcommands of moyin-cli register themselves here, one source file each.
#include <QStringList>
#include <functional>
#include <map>
#include <string>

namespace moyin::cli {

// Receives the arguments after the subcommand's name; returns the process exit code
// (0 success, 1 failure, 2 usage or input error).
using CommandFn = std::function<int(const QStringList& args)>;

struct CommandInfo {
    CommandFn run;
    std::string usage; // one or more lines for the help text
};

std::map<std::string, CommandInfo>& Registry();

struct RegisterCommand {
    RegisterCommand(const std::string& name, std::string usage, CommandFn fn) {
        Registry()[name] = CommandInfo{std::move(fn), std::move(usage)};
    }
};

// Errors go to stderr as "moyin-cli: <message>".
void PrintError(const QString& message);

} // namespace moyin::cli

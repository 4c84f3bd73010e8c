#include "Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <unistd.h>

namespace moyin::cli {

std::map<std::string, CommandInfo>& Registry() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}

void PrintError(const QString& message) {
    std::fprintf(stderr, "moyin-cli: %s\n", message.toUtf8().constData());
}

} // namespace moyin::cli

namespace {

void PrintHelp(FILE* out) {
    std::fprintf(out, "moyin-cli: the headless front end of Moyin (墨印工坊)\n\nUsage:\n");
    for (const auto& [name, info] : moyin::cli::Registry())
        std::fprintf(out, "%s\n", info.usage.c_str());
    std::fprintf(out, "  moyin-cli --help\n");
}

} // namespace

int main(int argc, char** argv) {
    // Text rendering needs a GUI application; no window is ever shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (cron, CI, ssh) Qt would warn on every run; a private folder keeps stderr ours.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString dir = QDir::tempPath() + QStringLiteral("/moyin-runtime-%1").arg(getuid());
        if (QDir().mkpath(dir) &&
            QFile::setPermissions(dir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const auto& reg = moyin::cli::Registry();
    auto it = reg.find(args[0].toStdString());
    if (it == reg.end()) {
        moyin::cli::PrintError(QStringLiteral("unknown command '%1' (see moyin-cli --help)").arg(args[0]));
        return 2;
    }
    try {
        return it->second.run(args.mid(1));
    } catch (const std::exception& e) {
        moyin::cli::PrintError(QString::fromUtf8(e.what()));
        return 1;
    }
}

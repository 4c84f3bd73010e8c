#include "CliSupport.h"
#include "Commands.h"
#include "core/ImageWarnings.h"
#include "i18n/Translations.h"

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
    std::fprintf(out, "  moyin-cli COMMAND --help\n      the options of one command\n");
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
    // The image codecs' own warnings (libpng, libjpeg) are not ours to print.
    moyin::InstallImageWarningFilter();
    QGuiApplication app(argc, argv);
    // The reasons the engines give follow the user's language; the tool's own lines are English,
    // so Qt's texts (its command-line parser's) stay English too.
    moyin::InstallSystemTranslations(moyin::TQtTexts::Leave);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        PrintHelp(stderr);
        return moyin::cli::ExitUsage;
    }
    const QString command = args[0];
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        (command == QLatin1String("help") && args.size() == 1)) {
        PrintHelp(stdout);
        return 0;
    }
    const auto& reg = moyin::cli::Registry();
    // "moyin-cli help render" is "moyin-cli render --help".
    const bool helpFor = command == QLatin1String("help");
    auto it = reg.find((helpFor ? args[1] : command).toStdString());
    if (it == reg.end())
        return moyin::cli::UsageFailure(
            QStringLiteral("unknown command '%1' (see moyin-cli --help)").arg(helpFor ? args[1] : command));
    try {
        return it->second.run(helpFor ? QStringList{QStringLiteral("--help")} : args.mid(1));
    } catch (const std::exception& e) {
        moyin::cli::PrintError(QString::fromUtf8(e.what()));
        return moyin::cli::ExitFailed;
    }
}

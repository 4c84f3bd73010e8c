#include "CliSupport.h"

#include "components/LmPath.h"

namespace moyin::cli {

ParsedArgs ParseArgs(const QStringList& args, const QStringList& valueOptions) {
    ParsedArgs parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            parsed.positional << arg;
            continue;
        }
        QString name = arg.mid(2), value;
        const qsizetype eq = name.indexOf('=');
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (!valueOptions.contains(name))
            throw UsageError(QStringLiteral("unknown option --%1").arg(name));
        if (eq < 0) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
            value = args[++i];
        }
        if (parsed.options.contains(name))
            throw UsageError(QStringLiteral("option --%1 given twice").arg(name));
        parsed.options.insert(name, value);
    }
    return parsed;
}

QString DefaultLibraryPath() {
    return TlmPath::Current() + QStringLiteral("DATA.db3");
}

int ParseID(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("'%1' is not an image identifier (a whole number)").arg(text));
    return id;
}

} // namespace moyin::cli

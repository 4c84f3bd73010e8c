#include "CliSupport.h"

#include "Commands.h"
#include "components/LmPath.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <set>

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

LibraryGuard::~LibraryGuard() {
    CloseImageLibrary();
}

bool AttachLibrary(DrawScene& scene, const QString& library) {
    if (scene.ImageLabels.empty())
        return true;
    if (!QFileInfo(library).isFile()) {
        PrintError(QStringLiteral("图像库文件不存在: %1").arg(QDir::toNativeSeparators(library)));
        return false;
    }
    try {
        OpenImageLibraryReadOnly(library);
    } catch (const ESQLiteError& e) {
        PrintError(QStringLiteral("无法打开图像库 \"%1\": %2")
                       .arg(QDir::toNativeSeparators(library), QString::fromUtf8(e.what())));
        return false;
    }
    std::set<int> warned;
    for (const ImageLabelData& label : scene.ImageLabels)
        if (!LibraryImageExists(label.ID) && warned.insert(label.ID).second)
            std::fprintf(stderr, "moyin-cli: 警告: 图像库中没有编号 %d 的图像, 该图像标签不会画出\n",
                         label.ID);
    scene.ReadImage = [](int id, QByteArray& out) { return ReadLibraryImage(id, out); };
    return true;
}

} // namespace moyin::cli

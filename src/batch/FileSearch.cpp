#include "FileSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace moyin {

void SearchFiles(const QString& Folder, const QStringList& Exts, const TSearchCallback& Callback,
                 const TSearchProblemCallback& Problem) {
    (void)Problem;
    QString dir = Folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QDir::separator()))
        dir += QLatin1Char('/');
    // QDir::Files also takes links to files; broken links do not exist and are left out.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : name.mid(dot).toUpper();
        if (!MatchFileExt(ext, Exts))
            continue;
        if (Callback)
            Callback(++count, path);
    }
}

bool MatchFileExt(const QString& Ext, const QStringList& Exts) {
    if (Exts.isEmpty() || Exts.first() == QLatin1String(".*"))
        return true;
    for (const QString& e : Exts) {
        if (e.toUpper() == Ext)
            return true;
        if (!e.isEmpty() && Ext.contains(e, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString FileBaseName(const QString& FileName, bool WithPath, bool WithExt) {
    const QString native = QDir::fromNativeSeparators(FileName);
    const int slash = native.lastIndexOf(QLatin1Char('/'));
    QString name = FileName.mid(slash + 1);
    if (!name.isEmpty() && !WithExt) {
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    if (WithPath)
        name.prepend(FileName.left(slash + 1));
    return name;
}

} // namespace moyin

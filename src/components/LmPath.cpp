/*
 * Works out folders relative to the running program. Every folder it returns ends in "/". Bundled
 * files are looked for in the program folder, then in the installed share and lib layout beside
 * it. The data folder is the program folder when a probe file can be created there; otherwise it
 * is a per-user data folder, created on demand.
 */
#include "components/LmPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace moyin {

namespace {

// Appends "/" only when it is missing, so "a/b" and "a/b/" both become "a/b/" and callers can
// concatenate file names directly.
QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString TlmPath::Current() {
    return WithSlash(QCoreApplication::applicationDirPath());
}

QStringList TlmPath::SearchFolders(const QString& ProgramDir) {
    const QString program = WithSlash(ProgramDir);
    return {program, WithSlash(QDir::cleanPath(program + QStringLiteral("../share/moyin"))),
            WithSlash(QDir::cleanPath(program + QStringLiteral("../lib/moyin")))};
}

QString TlmPath::Locate(const QString& Name, const QString& ProgramDir) {
    const QStringList folders = SearchFolders(ProgramDir);
    for (const QString& folder : folders) {
        const QFileInfo candidate(folder + Name);
        // Folders are tried in SearchFolders order, so a copy in the program folder wins over the
        // installed one.
        if (candidate.exists() && !candidate.isDir())
            return candidate.filePath();
    }
    // With no match the first folder, the program folder, is used, so "x.bin" under /opt/app/bin/
    // comes back as /opt/app/bin/x.bin even when absent.
    return folders.first() + Name;
}

bool TlmPath::FolderWritable(const QString& Dir) {
    const QFileInfo info(Dir);
    if (!info.isDir() || !info.isWritable())
        return false;
    // The permission bits do not tell everything (root ignores them, a read-only mount or an
    // immutable folder refuses anyway): only a real file settles it.
    QTemporaryFile probe(WithSlash(Dir) + QStringLiteral(".moyin-probe-XXXXXX"));
    // QTemporaryFile removes its file when probe goes out of scope, so the check leaves nothing
    // behind.
    return probe.open();
}

QString TlmPath::DataFolder(const QString& ProgramDir) {
    const QString program = WithSlash(ProgramDir);
    if (FolderWritable(program))
        return program;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty writable location falls back to the XDG default under the home folder.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = WithSlash(base) + QStringLiteral("moyin/");
    QDir().mkpath(folder);
    return folder;
}

QString TlmPath::LibraryFile() {
    return DataFolder() + QStringLiteral("DATA.db3");
}

} // namespace moyin

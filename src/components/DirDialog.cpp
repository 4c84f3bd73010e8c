/*
 * Runs the folder picker and turns its answer into a path and a display name. Execute clears the
 * last result and calls the show handler. It then runs RunFolderDialog under the owner or the
 * active window, starting at Root. A confirmed existing folder is stored in native form with a
 * trailing separator, together with its ExtractDirName, before the close handler runs.
 */
#include "components/DirDialog.h"

#include "components/Seams.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QWidget>

namespace moyin {

namespace {

bool IsSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QDir::separator();
}

// Gives an empty text unless root is itself the root of a valid volume, so an ordinary folder
// never gets a label.
QString VolumeLabel(const QString& root) {
    const QStorageInfo storage(root);
    if (!storage.isValid() ||
        QDir::cleanPath(storage.rootPath()) != QDir::cleanPath(QDir::fromNativeSeparators(root)))
        return QString();
    return storage.name();
}

} // namespace

TlmDirDialog::TlmDirDialog(QObject* parent) : QObject(parent), FAbout(QStringLiteral("关于.")) {}

QString TlmDirDialog::ExtractDirName(const QString& Path) {
    if (Path.isEmpty())
        return QString();
    // A drive root in either separator style, with or without its separator.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]?$"));
    if (driveRoot.match(Path).hasMatch()) {
        QString root = Path;
        // "C:" becomes "C:\" so it matches the root path the storage query reports.
        if (root.size() == 2)
            root += QLatin1Char('\\');
        return VolumeLabel(root);
    }
    // Example: "/home/user" gains a separator and becomes "/home/user/", is chopped back, and the
    // scan stops at the last separator, giving "user".
    QString path = Path;
    if (!IsSeparator(path.back()))
        path += QDir::separator();
    // Only a lone separator such as "/" reaches this with size 1.
    if (path.size() == 1)
        return VolumeLabel(path);
    path.chop(1);
    qsizetype last = path.size() - 1;
    while (last >= 0 && !IsSeparator(path.at(last)))
        --last;
    return path.mid(last + 1);
}

bool TlmDirDialog::Execute() {
    FDirPath.clear();
    FDirName.clear();
    if (FOnShow)
        FOnShow(this);
    QWidget* owner = FOwner ? FOwner : QApplication::activeWindow();
    QString folder = FRoot;
    const bool confirmed = RunFolderDialog(owner, FCaption, folder);
    if (confirmed && !folder.isEmpty() && QFileInfo(folder).isDir()) {
        QString path = QDir::toNativeSeparators(folder);
        if (!path.endsWith(QDir::separator()))
            path += QDir::separator();
        FDirPath = path;
        FDirName = ExtractDirName(FDirPath);
    }
    if (FOnClose)
        FOnClose(this);
    return confirmed;
}

} // namespace moyin

#include "FileSearch.h"

#include "core/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace moyin {

namespace {

// The name as text with every byte that is not part of a valid UTF-8 sequence shown as \xNN, and
// control characters likewise, so a name in an old code page can still be told apart in a message.
QString DisplayName(const QByteArray& raw) {
    QString out;
    const auto* d = reinterpret_cast<const unsigned char*>(raw.constData());
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = d[i];
        int len = c < 0x80                   ? 1
                  : (c >= 0xc2 && c <= 0xdf) ? 2
                  : (c >= 0xe0 && c <= 0xef) ? 3
                  : (c >= 0xf0 && c <= 0xf4) ? 4
                                             : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            if (i + k >= n || (d[i + k] & 0xc0) != 0x80) {
                len = 0;
                break;
            }
            cp = (cp << 6) | (d[i + k] & 0x3f);
        }
        const bool valid = len > 0 && !(len == 3 && cp < 0x800) &&
                           !(len == 4 && (cp < 0x10000 || cp > 0x10ffff)) && !(cp >= 0xd800 && cp <= 0xdfff);
        if (!valid || cp < 0x20 || cp == 0x7f) {
            out +=
                QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
            continue;
        }
        out += QString::fromUcs4(&cp, 1);
        i += len;
    }
    return out;
}

} // namespace

void SearchFiles(const QString& Folder, const QStringList& Exts, const TSearchCallback& Callback,
                 const TSearchProblemCallback& Problem) {
    QString dir = Folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QDir::separator()))
        dir += QLatin1Char('/');
    const auto problem = [&Problem](const QString& path, const QString& reason) {
        if (Problem)
            Problem(path, reason);
    };
    // Listed with readdir, not QDir: Qt leaves out every name that is not valid UTF-8 without a
    // word, and such a picture must at least be named to the user.
    const QByteArray dirBytes = QFile::encodeName(dir);
    DIR* listing = ::opendir(dirBytes.constData());
    if (!listing) {
        if (errno != ENOENT && errno != ENOTDIR)
            problem(QDir::toNativeSeparators(Folder), SystemReason(errno));
        return;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // Qt opens files by the name's UTF-8 bytes: a name that does not come back the same is
        // out of its reach.
        const bool reachable = QFile::encodeName(name) == raw;
        const QString shown = reachable ? name : DisplayName(raw);
        const int dot = shown.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : shown.mid(dot).toUpper();
        if (!MatchFileExt(ext, Exts))
            continue;
        const QString path = dir + shown;
        const QByteArray full = dirBytes + raw;
        struct stat st;
        if (::lstat(full.constData(), &st) != 0) {
            if (errno != ENOENT) // gone since it was listed: nothing to report
                problem(path, SystemReason(errno));
            continue;
        }
        if (S_ISLNK(st.st_mode) && ::stat(full.constData(), &st) != 0) {
            problem(path, errno == ENOENT ? QCoreApplication::translate("BatchFiles", "链接指向的文件不存在")
                          : errno == ELOOP ? QCoreApplication::translate("BatchFiles", "链接循环")
                                           : SystemReason(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode))
            continue; // folders are not entered, whatever their names
        if (!S_ISREG(st.st_mode)) {
            // A FIFO would block the run on its first read; a device may never end.
            problem(path, QCoreApplication::translate("BatchFiles", "不是普通文件"));
            continue;
        }
        if (!reachable) {
            problem(path, QCoreApplication::translate("BatchFiles", "文件名不是 UTF-8 编码, 无法打开"));
            continue;
        }
        if (Callback)
            Callback(++count, path);
    }
    ::closedir(listing);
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

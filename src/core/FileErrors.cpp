#include "FileErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace moyin {

QString SystemReason(int Errno) {
    switch (Errno) {
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("FileErrors", "磁盘空间不足");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("FileErrors", "没有写入权限");
    case EROFS:
        return QCoreApplication::translate("FileErrors", "文件系统是只读的");
    case ENOENT:
        return QCoreApplication::translate("FileErrors", "文件夹不存在");
    case ENOTDIR:
        return QCoreApplication::translate("FileErrors", "输出路径不是文件夹");
    case ENAMETOOLONG:
        return QCoreApplication::translate("FileErrors", "文件名过长");
    case EIO:
        return QCoreApplication::translate("FileErrors", "设备读写错误");
    default:
        return QString::fromLocal8Bit(std::strerror(Errno));
    }
}

bool HitsEveryFile(int Errno) {
    switch (Errno) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EIO:
        return true;
    default:
        return false;
    }
}

int WriteWholeFile(const QString& Path, const QByteArray& Bytes) {
    const QString Folder = Path.left(Path.lastIndexOf(QLatin1Char('/')) + 1);
    static std::atomic<unsigned> counter{0};
    // A short temporary name, so it fits wherever the final name fits.
    const QByteArray temp =
        QFile::encodeName(QStringLiteral("%1.moyin-%2-%3.tmp").arg(Folder).arg(::getpid()).arg(counter++));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < Bytes.size() && !error;) {
        const ssize_t n = ::write(fd, Bytes.constData() + done, std::size_t(Bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    // A full disk often shows only when the data reaches it.
    if (!error && ::fdatasync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (!error && std::rename(temp.constData(), QFile::encodeName(Path).constData()) != 0)
        error = errno;
    if (error)
        ::unlink(temp.constData());
    return error;
}

} // namespace moyin

#include "FileErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

namespace {

int WriteAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            done += std::size_t(n);
    }
    return 0;
}

#ifdef O_DIRECT
// Large outputs go to the disk without the page cache: they are synced before they are named
// anyway, so caching them buys nothing, and the copy into the cache cost the writing thread more
// time than anything else in a BMP batch on every core.
constexpr qsizetype DirectFrom = qsizetype(1) << 20;
constexpr std::size_t DirectAlign = 4096;
constexpr std::size_t DirectChunk = std::size_t(4) << 20;

// Whole blocks at the start of bytes that themselves start on a block boundary.
int WriteAlignedBlocks(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, std::min(DirectChunk, size - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        if (w == 0 || std::size_t(w) % DirectAlign != 0)
            return EINVAL; // a short write leaves an offset the next one cannot start at
        done += std::size_t(w);
    }
    return 0;
}

// Bytes through an aligned buffer, the last block padded and the file then cut to size; bytes
// already on a block boundary go to the disk from where they are, and only their last part is
// copied. EINVAL when the file system or the device will not take it so (the caller then writes
// as usual).
int WriteDirect(int fd, const QByteArray& Bytes) {
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };
    thread_local std::unique_ptr<char, TFree> buffer;
    if (!buffer) {
        void* p = nullptr;
        if (::posix_memalign(&p, DirectAlign, DirectChunk) != 0)
            return EINVAL;
        buffer.reset(static_cast<char*>(p));
    }
    const std::size_t size = std::size_t(Bytes.size());
    std::size_t done = 0;
    if (reinterpret_cast<std::uintptr_t>(Bytes.constData()) % DirectAlign == 0) {
        done = size / DirectAlign * DirectAlign;
        if (const int error = WriteAlignedBlocks(fd, Bytes.constData(), done))
            return error;
    }
    while (done < size) {
        const std::size_t n = std::min(DirectChunk, size - done);
        const std::size_t padded = (n + DirectAlign - 1) / DirectAlign * DirectAlign;
        std::memcpy(buffer.get(), Bytes.constData() + done, n);
        std::memset(buffer.get() + n, 0, padded - n);
        if (const int error = WriteAlignedBlocks(fd, buffer.get(), padded))
            return error;
        done += n;
    }
    return ::ftruncate(fd, off_t(size)) != 0 ? errno : 0;
}
#endif

} // namespace

int WriteWholeFile(const QString& Path, const QByteArray& Bytes) {
    const QString Folder = Path.left(Path.lastIndexOf(QLatin1Char('/')) + 1);
    static std::atomic<unsigned> counter{0};
    // A short temporary name, so it fits wherever the final name fits.
    const QByteArray temp =
        QFile::encodeName(QStringLiteral("%1.moyin-%2-%3.tmp").arg(Folder).arg(::getpid()).arg(counter++));
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int error = 0;
    int fd = -1;
    bool written = false;
#ifdef O_DIRECT
    if (Bytes.size() >= DirectFrom) {
        fd = ::open(temp.constData(), flags | O_DIRECT, 0666);
        if (fd >= 0) {
            error = WriteDirect(fd, Bytes);
            written = !error;
            if (error == EINVAL) {
                // Not this way here: written as usual instead.
                error = 0;
                if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT) != 0 || ::ftruncate(fd, 0) != 0 ||
                    ::lseek(fd, 0, SEEK_SET) != 0)
                    error = errno;
            }
        } else if (errno == EINVAL) {
            // Refused after the name was made on some file systems: the name is ours (O_EXCL).
            ::unlink(temp.constData());
        } else {
            return errno;
        }
    }
#endif
    if (fd < 0) {
        fd = ::open(temp.constData(), flags, 0666);
        if (fd < 0)
            return errno;
    }
    if (!written && !error)
        error = WriteAll(fd, Bytes.constData(), std::size_t(Bytes.size()));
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

#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <minizip/zip.h>
#include <new>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace moyin {

namespace {

constexpr unsigned long kUtf8NameFlag = 1u << 11;
// Upper byte 3: made on Unix. Without it Info-ZIP's unzip takes the names for an MS-DOS code
// page and garbles Chinese names despite the UTF-8 flag. Lower byte: ZIP format version 2.0.
constexpr unsigned long kVersionMadeByUnix = (3u << 8) | 20u;
// A regular file readable by everyone, writable by its owner, as Unix archivers store it.
constexpr unsigned long kUnixFileAttributes = static_cast<unsigned long>(S_IFREG | 0644) << 16;

// Says what the file beside the archive is and whose it is, so a leftover can be recognised.
const QString kTempMarker = QStringLiteral(".moyin-partial-");

std::string ZipFailure(const QString& fileName, int error = 0) {
    const QString name = QDir::toNativeSeparators(fileName);
    const QString text =
        error == 0 ? QCoreApplication::translate("BatchOutput", "无法写入压缩文件 \"%1\".").arg(name)
                   : QCoreApplication::translate("BatchOutput", "无法写入压缩文件 \"%1\": %2.")
                         .arg(name, QString::fromLocal8Bit(std::strerror(error)));
    return text.toStdString();
}

QString ZlibReason(const z_stream& zs, int rc) {
    return zs.msg ? QString::fromLatin1(zs.msg)
                  : QCoreApplication::translate("BatchOutput", "zlib 错误 %1").arg(rc);
}

qsizetype NameMax(const QString& folder) {
    const long n = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return n > 0 ? n : 255;
}

// Drops whole characters from the end of text until it takes at most bytes in file-name encoding.
QString ChopToBytes(QString text, qsizetype bytes) {
    while (!text.isEmpty() && QFile::encodeName(text).size() > bytes)
        text.chop(text.size() > 1 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    return text;
}

// The temporary archive's name up to its marker: the target's name, shortened for a target whose
// name leaves no room for the marker, the process id and the number.
QString TempStem(const QFileInfo& target) {
    constexpr qsizetype kRoom = 10 + 1 + 3; // process id, "-", number
    return ChopToBytes(target.fileName(), NameMax(target.absolutePath()) - kTempMarker.size() - kRoom);
}

bool ProcessGone(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes temporary archives of FileName left by runs whose process has ended (killed, or a
// crash). Only names this writer makes for that very target are looked at; a name whose process
// still runs is another run's, and a reused process id merely keeps a leftover a while longer.
// Process ids are this machine's: a folder shared with another machine or another process-id
// namespace could lose a running writer's temporary; that is not guarded against.
void RemoveStaleTemporaries(const QString& fileName) {
    const QFileInfo target(fileName);
    const QString stem = QRegularExpression::escape(TempStem(target));
    const QString base = QRegularExpression::escape(target.fileName());
    // The current name, and the one of earlier versions ("out.zip.<pid>-<n>.tmp").
    const QRegularExpression current(
        QStringLiteral("^%1%2(\\d+)-\\d+$").arg(stem, QRegularExpression::escape(kTempMarker)));
    const QRegularExpression earlier(QStringLiteral("^%1\\.(\\d+)-\\d+\\.tmp$").arg(base));
    const QDir dir = target.absoluteDir();
    // No wildcard filter: a target's name may hold wildcard characters itself.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QRegularExpressionMatch m = current.match(name);
        if (!m.hasMatch())
            m = earlier.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        if (ok && pid != QCoreApplication::applicationPid() && ProcessGone(pid))
            QFile::remove(dir.filePath(name));
    }
}

// "out.zip" -> "out (N).zip", the base name shortened when the numbered name would be longer
// than a file name may be.
QString NumberedName(const QString& fileName, int n) {
    const QFileInfo fi(fileName);
    QString base = fi.completeBaseName();
    QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    if (base.isEmpty()) { // ".zip": the whole name is the base
        base = suffix;
        suffix.clear();
    }
    const QString number = QStringLiteral(" (%1)").arg(n);
    base = ChopToBytes(base, NameMax(fi.absolutePath()) - QFile::encodeName(number + suffix).size());
    return fi.absoluteDir().filePath(base + number + suffix);
}

// Moves from to to unless something is at to already: 0, or the errno (EEXIST when taken).
int RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: a hard link fails as well when to exists.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Neither (FAT on a memory card): look, then move; only a race with another writer is left.
    struct stat st;
    if (::lstat(dst.constData(), &st) == 0)
        return EEXIST;
    return std::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

} // namespace

TZipEntryData DeflateForZip(const QByteArray& Data, TDeflateEffort Effort) {
    TZipEntryData e;
    e.Size = static_cast<std::uint64_t>(Data.size());
    z_stream zs{};
    const int strategy = Effort == TDeflateEffort::HuffmanOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    const int rcInit = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    if (rcInit == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (rcInit != Z_OK)
        throw ZipError(QCoreApplication::translate("BatchOutput", "无法开始压缩: %1.")
                           .arg(ZlibReason(zs, rcInit))
                           .toStdString());

    // The output grows whenever deflate runs out of room, so no strategy and no kind of data can
    // make an entry fail for want of space; deflateBound is only the first guess. Pictures already
    // compressed start there; uncompressed ones (the full search) shrink a lot, so they start small
    // and rarely hold memory they do not use.
    constexpr std::uint64_t kChunk = std::numeric_limits<uInt>::max() / 2;
    const std::uint64_t bound = deflateBound(
        &zs, static_cast<uLong>(std::min<std::uint64_t>(e.Size, std::numeric_limits<uLong>::max())));
    const std::uint64_t firstGuess =
        Effort == TDeflateEffort::HuffmanOnly ? bound : std::min<std::uint64_t>(bound, e.Size / 4 + 4096);
    e.Deflated.resize(static_cast<qsizetype>(std::max<std::uint64_t>(firstGuess, 64)));
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* in = reinterpret_cast<const Bytef*>(Data.constData());
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && consumed < e.Size) {
            const auto n = static_cast<uInt>(std::min(kChunk, e.Size - consumed));
            zs.next_in = const_cast<Bytef*>(in + consumed);
            zs.avail_in = n;
            crc = crc32(crc, in + consumed, n);
            consumed += n;
        }
        if (produced == static_cast<std::uint64_t>(e.Deflated.size()))
            e.Deflated.resize(e.Deflated.size() + std::max<qsizetype>(e.Deflated.size() / 2, 4096));
        const auto room = static_cast<uInt>(
            std::min<std::uint64_t>(kChunk, static_cast<std::uint64_t>(e.Deflated.size()) - produced));
        zs.next_out = reinterpret_cast<Bytef*>(e.Deflated.data()) + produced;
        zs.avail_out = room;
        rc = deflate(&zs, consumed == e.Size ? Z_FINISH : Z_NO_FLUSH);
        produced += room - zs.avail_out;
        // Z_BUF_ERROR only says that no progress was possible with this room: more room follows.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            const QString reason = ZlibReason(zs, rc);
            deflateEnd(&zs);
            throw ZipError(
                QCoreApplication::translate("BatchOutput", "压缩数据失败: %1.").arg(reason).toStdString());
        }
    }
    deflateEnd(&zs);
    e.Deflated.truncate(static_cast<qsizetype>(produced));
    if (e.Deflated.capacity() > e.Deflated.size() + e.Deflated.size() / 4 + 4096)
        e.Deflated.squeeze(); // the entry may wait a while for its turn in the archive
    e.Crc32 = static_cast<std::uint32_t>(crc);
    return e;
}

TZipWriter::TZipWriter(const QString& FileName) : FFileName(QFileInfo(FileName).absoluteFilePath()) {
    RemoveStaleTemporaries(FFileName);
    // Made by us with O_EXCL: the temporary name is ours alone and gets the usual permissions.
    const qint64 pid = QCoreApplication::applicationPid();
    int error = 0;
    for (int n = 0; n < 100 && FTempName.isEmpty(); ++n) {
        const QString candidate = QFileInfo(FFileName).absoluteDir().filePath(
            QStringLiteral("%1%2%3-%4").arg(TempStem(QFileInfo(FFileName)), kTempMarker).arg(pid).arg(n));
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            FTempName = candidate;
        } else if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    if (FTempName.isEmpty())
        throw ZipError(ZipFailure(FFileName, error));
    FZip = zipOpen64(QFile::encodeName(FTempName).constData(), APPEND_STATUS_CREATE);
    if (!FZip) {
        error = errno;
        QFile::remove(FTempName);
        FTempName.clear();
        throw ZipError(ZipFailure(FFileName, error));
    }
}

TZipWriter::~TZipWriter() {
    Abandon();
}

void TZipWriter::Add(const QString& Name, const TZipEntryData& Entry) {
    if (!FZip)
        throw ZipError(ZipFailure(FFileName));
    zip_fileinfo info{};
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
    info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
    info.external_fa = kUnixFileAttributes;
    const QByteArray name = Name.toUtf8();
    const int zip64 =
        Entry.Size >= 0xffffffffu || static_cast<std::uint64_t>(Entry.Deflated.size()) >= 0xffffffffu;
    errno = 0;
    int rc = zipOpenNewFileInZip4_64(
        FZip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
        /*raw*/ 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeByUnix, kUtf8NameFlag, zip64);
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    for (qsizetype at = 0; rc == ZIP_OK && at < Entry.Deflated.size(); at += kPiece)
        rc = zipWriteInFileInZip(FZip, Entry.Deflated.constData() + at,
                                 static_cast<unsigned>(std::min(kPiece, Entry.Deflated.size() - at)));
    const int error = errno;
    const int rcClose = zipCloseFileInZipRaw64(FZip, Entry.Size, Entry.Crc32);
    if (rc != ZIP_OK || rcClose != ZIP_OK)
        throw ZipError(ZipFailure(FFileName, rc == ZIP_ERRNO || rcClose == ZIP_ERRNO ? error : 0));
    ++FCount;
}

void TZipWriter::Commit() {
    if (!FZip)
        throw ZipError(ZipFailure(FFileName));
    errno = 0;
    const int rc = zipClose(FZip, nullptr);
    FZip = nullptr;
    if (rc != ZIP_OK) {
        const int error = errno;
        Abandon();
        throw ZipError(ZipFailure(FFileName, error));
    }
    // rename() replaces an existing archive in one step: readers see the old one or the new one.
    if (std::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) !=
        0) {
        const int error = errno;
        Abandon();
        throw ZipError(ZipFailure(FFileName, error));
    }
    FTempName.clear();
}

QString TZipWriter::CommitBeside() {
    if (!FZip)
        throw ZipError(ZipFailure(FFileName));
    errno = 0;
    const int rc = zipClose(FZip, nullptr);
    FZip = nullptr;
    if (rc != ZIP_OK) {
        const int error = errno;
        Abandon();
        throw ZipError(ZipFailure(FFileName, error));
    }
    // Each name is claimed in one step that fails when the name is taken, so even an archive
    // appearing meanwhile is never replaced.
    QString target = FFileName;
    for (int n = 2;; ++n) {
        const int error = RenameNoReplace(FTempName, target);
        if (error == 0)
            break;
        if (error != EEXIST || n > 9999) {
            Abandon();
            throw ZipError(ZipFailure(target, error));
        }
        target = NumberedName(FFileName, n);
    }
    FTempName.clear();
    return target;
}

void TZipWriter::Abandon() {
    if (FZip) {
        zipClose(FZip, nullptr);
        FZip = nullptr;
    }
    if (!FTempName.isEmpty()) {
        QFile::remove(FTempName);
        FTempName.clear();
    }
}

} // namespace moyin

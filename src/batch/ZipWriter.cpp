#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <limits>
#include <minizip/zip.h>
#include <new>
#include <zlib.h>

namespace moyin {

namespace {

constexpr unsigned long kUtf8NameFlag = 1u << 11;

std::string ZipFailure(const QString& fileName) {
    return QStringLiteral("无法写入压缩文件 \"%1\".").arg(QDir::toNativeSeparators(fileName)).toStdString();
}

} // namespace

TZipEntryData DeflateForZip(const QByteArray& Data, TDeflateEffort Effort) {
    if (static_cast<std::uint64_t>(Data.size()) > std::numeric_limits<uInt>::max() / 2)
        throw ZipError("压缩文件中的单个文件过大.");
    TZipEntryData e;
    e.Size = static_cast<std::uint64_t>(Data.size());
    e.Crc32 = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                               reinterpret_cast<const Bytef*>(Data.constData()),
                                               static_cast<uInt>(Data.size())));
    z_stream zs{};
    const int strategy = Effort == TDeflateEffort::HuffmanOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
        throw std::bad_alloc();
    e.Deflated.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(Data.size()))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    zs.avail_in = static_cast<uInt>(Data.size());
    zs.next_out = reinterpret_cast<Bytef*>(e.Deflated.data());
    zs.avail_out = static_cast<uInt>(e.Deflated.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = static_cast<qsizetype>(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw ZipError("deflate failed");
    e.Deflated.truncate(written);
    return e;
}

TZipWriter::TZipWriter(const QString& FileName) : FFileName(QFileInfo(FileName).absoluteFilePath()) {
    // Made by us with O_EXCL: the temporary name is ours alone and gets the usual permissions.
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 0; n < 100 && FTempName.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("%1.%2-%3.tmp").arg(FFileName).arg(pid).arg(n);
        QFile f(candidate);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            FTempName = candidate;
        else if (f.error() != QFileDevice::OpenError || !QFileInfo::exists(candidate))
            break;
    }
    if (FTempName.isEmpty())
        throw ZipError(ZipFailure(FFileName));
    FZip = zipOpen64(QFile::encodeName(FTempName).constData(), APPEND_STATUS_CREATE);
    if (!FZip) {
        QFile::remove(FTempName);
        throw ZipError(ZipFailure(FFileName));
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
    const QByteArray name = Name.toUtf8();
    const int zip64 =
        Entry.Size >= 0xffffffffu || static_cast<std::uint64_t>(Entry.Deflated.size()) >= 0xffffffffu;
    int rc = zipOpenNewFileInZip4_64(
        FZip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
        /*raw*/ 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, /*versionMadeBy*/ 0, kUtf8NameFlag, zip64);
    if (rc == ZIP_OK && !Entry.Deflated.isEmpty())
        rc = zipWriteInFileInZip(FZip, Entry.Deflated.constData(),
                                 static_cast<unsigned>(Entry.Deflated.size()));
    const int rcClose = zipCloseFileInZipRaw64(FZip, Entry.Size, Entry.Crc32);
    if (rc != ZIP_OK || rcClose != ZIP_OK)
        throw ZipError(ZipFailure(FFileName));
    ++FCount;
}

void TZipWriter::Commit() {
    if (!FZip)
        throw ZipError(ZipFailure(FFileName));
    const int rc = zipClose(FZip, nullptr);
    FZip = nullptr;
    if (rc != ZIP_OK) {
        Abandon();
        throw ZipError(ZipFailure(FFileName));
    }
    // rename() replaces an existing archive in one step: readers see the old one or the new one.
    if (std::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) !=
        0) {
        Abandon();
        throw ZipError(ZipFailure(FFileName));
    }
    FTempName.clear();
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

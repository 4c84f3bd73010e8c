#pragma once
// A ZIP archive written entry by entry. The archive grows under a temporary name beside the
// target and replaces the target only when Commit has written its central directory, so a
// crash or an error never leaves a half archive under the user's name.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace moyin {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry compressed ahead of time (raw deflate), so the compression can run on any thread.
struct TZipEntryData {
    QByteArray Deflated;
    std::uint32_t Crc32 = 0;
    std::uint64_t Size = 0; // uncompressed
};

// How hard deflate works. Pictures already compressed (JPEG, PNG) gain under 1 % from a full
// search: Huffman coding alone keeps nearly all of that at a third of the time. Uncompressed
// pictures (BMP) shrink a lot and get the full search.
enum class TDeflateEffort { Full, HuffmanOnly };

// Raw deflate (no zlib header), with CRC-32 and size.
TZipEntryData DeflateForZip(const QByteArray& Data, TDeflateEffort Effort = TDeflateEffort::Full);

class TZipWriter {
public:
    // Creates the temporary archive beside FileName ("out.zip.moyin-partial-<pid>-<n>"), after
    // removing those that runs of the same target left when they were killed; throws ZipError
    // when it cannot.
    explicit TZipWriter(const QString& FileName);
    ~TZipWriter(); // an archive never committed is removed
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Adds an entry named Name (UTF-8, flag bit 11) with deflate, stamped with the current time.
    void Add(const QString& Name, const TZipEntryData& Entry);
    void Add(const QString& Name, const QByteArray& Data) { Add(Name, DeflateForZip(Data)); }
    // Writes the central directory and moves the archive into place, replacing an older file.
    void Commit();
    // For a run that did not complete: writes the central directory and moves the archive to
    // FileName when nothing is there, otherwise to the first free "name (N).ext" beside it, so
    // an existing archive is never replaced. Returns the path written.
    QString CommitBeside();
    // Removes the temporary archive; the target stays as it was.
    void Abandon();

    int Count() const { return FCount; }
    QString FileName() const { return FFileName; }

private:
    QString FFileName;
    QString FTempName;
    void* FZip = nullptr;
    int FCount = 0;
};

} // namespace moyin

#pragma once
// The pack file: named binary items kept in memory and stored as one image (data area, directory,
// trailer), optionally wrapped in zlib. A 32-bit tag in the trailer ties a pack to its reader.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace moyin {

// What the writer said an item is; nothing interprets it.
enum TdBuildType : uint8_t {
    btCustom = 0,
    btJpeg,
    btBmp,
    btGif,
    btPng,
    btIcon,
    btExe,
    btDll,
    btSys,
    btText,
    btIni,
    btDoc,
    btXls,
    btPpt,
    btRtf,
    btMp3,
    btWav,
    btMp4,
    btAvi
};

// The trailer that ends every pack image (276 bytes on disk, little-endian).
struct TdBuildHeader {
    int32_t Tag;
    int32_t Count;
    int32_t Size;
    char TagText[261]; // decimal tag when the writer generated it, else empty; NUL-terminated
    uint8_t Padding[3];
};
static_assert(sizeof(TdBuildHeader) == 276);
static_assert(offsetof(TdBuildHeader, TagText) == 12);

// One directory record (88 bytes on disk, little-endian).
struct TdBuildDataInfo {
    char DataName[61]; // UTF-8, at most 60 bytes plus NUL; folder parts separated by backslashes
    uint8_t Padding1[3];
    int32_t DataSize;
    uint8_t BuildType;
    uint8_t Padding2[3];
    int32_t Index;
    uint8_t Padding3[4];
    int64_t Position; // offset of the item's first byte from the start of the image
};
static_assert(sizeof(TdBuildDataInfo) == 88);
static_assert(offsetof(TdBuildDataInfo, DataSize) == 64);
static_assert(offsetof(TdBuildDataInfo, BuildType) == 68);
static_assert(offsetof(TdBuildDataInfo, Index) == 72);
static_assert(offsetof(TdBuildDataInfo, Position) == 80);

constexpr int kBuildHeaderSize = 276;
constexpr int kBuildDataInfoSize = 88;
constexpr int kDataNameMaxBytes = 60;

// Raised when a file handed to the builder cannot be opened.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TdfBuildProgress = std::function<void(int FileIndex, const QString& Filename, uint32_t FileSize)>;
using TDataCompleteEvent = std::function<void()>;

class TlmCustomDataBuilder {
public:
    TlmCustomDataBuilder();
    virtual ~TlmCustomDataBuilder();
    TlmCustomDataBuilder(const TlmCustomDataBuilder&) = delete;
    TlmCustomDataBuilder& operator=(const TlmCustomDataBuilder&) = delete;

    // Appends the whole content of InStream (from its start). False for an empty or unreadable
    // stream, or when the pack would outgrow its 32-bit sizes. Names are cut to 60 UTF-8 bytes
    // on a character boundary.
    virtual bool WriteStream(QIODevice* InStream, const QString& DataName, TdBuildType bt);
    bool WriteStream(const QByteArray& Data, const QString& DataName, TdBuildType bt);
    // Opens FileName read-only; throws EFOpenError when it cannot be opened.
    virtual bool WriteFile(const QString& FileName, const QString& DataName, TdBuildType bt);

    // Writes the stored form at OutStream's current position. A Tag of 0 is generated from the
    // clock first. Afterwards the data area is the whole image just written.
    virtual bool SaveToStream(QIODevice* OutStream);
    // Atomic: on failure the old file stays as it was.
    virtual bool SaveToFile(const QString& Filename);

    // Accepts the pack only when its trailer carries the expected tag (ATag, or with ATag 0 the
    // number in TagText) and every record lies inside the image. A refused pack leaves the
    // directory, data area and Tag unchanged; Header always holds the trailer read, if any.
    virtual bool LoadFromStream(int32_t ATag, QIODevice* InStream);
    virtual bool LoadFromFile(int32_t ATag, const QString& Filename);

    // Finds the entry by its Index field (not its list position) and appends its bytes at
    // OutStream's current position. True when OutStream is not empty afterwards.
    bool Extract(int32_t Index, QIODevice* OutStream);
    // Into a file, written atomically: on failure an existing file is left untouched.
    bool Extract(int32_t Index, const QString& FileName);
    // Writes every entry below OutPath, creating folders. Entries whose names would land
    // outside OutPath (absolute, "..", a link leading out) or whose folder cannot be made are
    // skipped. True when OutPath is an existing folder and there was at least one entry.
    virtual bool ExtractAll(const QString& OutPath);

    // Removes the entry at list position i and renumbers the Index fields 0, 1, 2 ...
    void Delete(int i);
    // Empties the pack and sets Tag to 0; Header keeps its last value.
    void Clear();

    bool EnabeldCompress() const { return FEnabeldCompress; }
    void SetEnabeldCompress(bool value) { FEnabeldCompress = value; }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t value) { FTag = value; }
    int Count() const { return static_cast<int>(FdfBuildDataInfos.size()); }
    int64_t DataSize() const { return FDataStream.size(); }
    int32_t HeaderSize() const { return FSelfSize; }
    const QByteArray& Stream() const { return FDataStream; }
    const TdBuildHeader& Header() const { return FMDataInfo; }
    QStringList Files() const;
    QString FileNames(int i) const;
    void SetFileNames(int i, const QString& name);
    // Copy of the record at list position i; all zero when i is out of range.
    TdBuildDataInfo DataInfoAt(int i) const;

    TdfBuildProgress OnLoadProgress;
    TdfBuildProgress OnExtractProgress;
    TDataCompleteEvent OnSaveDataComplete;
    TDataCompleteEvent OnLoadDataComplete;

    // The tag a save with Tag 0 generates at that moment: whole days since 30 December 1899 times
    // 86400 plus the seconds of the day, local time, truncated to 32 bits.
    static int32_t GenerateTag();

protected:
    // Copy of the entry whose Index field equals n; all zero when none does.
    TdBuildDataInfo DataInfoByIndex(int32_t n) const;

    bool FEnabeldCompress = true;
    int32_t FSelfSize = 0;
    int32_t FTag = 0;
    int64_t FDataSize = 0; // size of the data area after the last load or save
    QByteArray FDataStream;
    TdBuildHeader FMDataInfo{};
    std::vector<TdBuildDataInfo> FdfBuildDataInfos;
};

class TlmDataBuilder : public TlmCustomDataBuilder {
public:
    TdBuildDataInfo DataInfos(int32_t n) const { return DataInfoByIndex(n); }
};

// Pure helpers of the format, shared with tools and tests.
namespace pack {
QByteArray EncodeHeader(const TdBuildHeader& h);
QByteArray EncodeDataInfo(const TdBuildDataInfo& d);
TdBuildHeader DecodeHeader(const char* p);
TdBuildDataInfo DecodeDataInfo(const char* p);
// Text fields of the format, read up to the first NUL; the field's last byte is always its end.
QString FieldText(const char* field, int width);
} // namespace pack

} // namespace moyin

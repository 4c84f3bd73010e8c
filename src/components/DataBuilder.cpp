/*
 * Packs named blobs into one image and saves, loads and extracts it. The image is the blobs back
 * to back, then a directory of fixed-size entries, one per item, then a fixed-size header at the
 * very end with tag, count, size and tag text. When compression is on, the whole image is
 * zlib-compressed behind a 4-byte little-endian uncompressed length. WriteStream and WriteFile
 * append bytes to FDataStream and an entry to FdfBuildDataInfos, whose Position is an offset into
 * FDataStream. SaveToStream assembles and writes the image and keeps it as FDataStream.
 * LoadFromStream checks the tag and bounds before replacing both. Extract and ExtractAll copy
 * items out.
 */
#include "components/DataBuilder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace moyin {

namespace {

// This is the largest image the format's 32-bit lengths, the compressed-length prefix and each
// DataSize, can describe.
constexpr int64_t kMaxImage = std::numeric_limits<int32_t>::max();
// Deflate cannot expand data by more than about 1032:1, so a claimed length beyond that is a lie.
constexpr int64_t kMaxInflateRatio = 1040;

template <typename T> T ReadLE(const char* p) {
    return qFromLittleEndian<T>(reinterpret_cast<const uchar*>(p));
}

template <typename T> void WriteLE(char* p, T v) {
    qToLittleEndian<T>(v, reinterpret_cast<uchar*>(p));
}

// UTF-8 cut to the field's width without splitting a character.
QByteArray ToFieldBytes(const QString& text, int maxBytes) {
    // A continuation byte (10xxxxxx) at the cut means a character started earlier, so the cut
    // backs up to its lead byte. For example, with maxBytes 63 and a 3-byte character at bytes
    // 62..64, the cut moves to 62 and 62 bytes are kept.
    QByteArray u = text.toUtf8();
    if (u.size() > maxBytes) {
        int cut = maxBytes;
        while (cut > 0 && (static_cast<uchar>(u[cut]) & 0xC0) == 0x80)
            --cut;
        u.truncate(cut);
    }
    return u;
}

void SetField(char* field, int width, const QByteArray& bytes) {
    // At most width-1 bytes are copied, so the last byte always stays the zero terminator that
    // FieldText expects.
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), std::min<qsizetype>(bytes.size(), width - 1));
}

// Inflates exactly `length` bytes from a zlib stream; bytes after it are ignored.
bool InflateExactly(const char* src, qsizetype srcLen, int64_t length, QByteArray& out) {
    if (length <= 0 || length > kMaxImage)
        return false;
    // The claimed length must fit the ratio. For example, 10 compressed bytes may claim at most
    // 10*1040+1024 = 11424 bytes.
    if (length > static_cast<int64_t>(srcLen) * kMaxInflateRatio + 1024)
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    // Grow with the output actually produced, so a false length costs no memory.
    out = QByteArray(static_cast<qsizetype>(std::min<int64_t>(length, 1 << 20)), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
    zs.avail_in = static_cast<uInt>(std::min<qsizetype>(srcLen, std::numeric_limits<uInt>::max()));
    qsizetype produced = 0;
    bool ok = false;
    for (;;) {
        // When the buffer is full, reaching length ends the work even before the stream ends.
        // Otherwise the buffer doubles, capped at length; a 3 MiB image grows 1, 2, 3 MiB.
        if (produced == out.size()) {
            if (produced >= length) {
                ok = true;
                break;
            }
            out.resize(
                static_cast<qsizetype>(std::min<int64_t>(length, static_cast<int64_t>(out.size()) * 2)));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END) {
            // A stream that ends before filling length fails; only an exact match is accepted.
            ok = produced == length;
            break;
        }
        if (rc != Z_OK)
            break; // damaged data, or input ended before the image did
    }
    inflateEnd(&zs);
    // On any failure the caller gets an empty buffer.
    if (!ok)
        out.clear();
    return ok;
}

bool WriteAll(QIODevice* out, const QByteArray& bytes) {
    // A short write counts as failure.
    return out->write(bytes) == bytes.size();
}

} // namespace

namespace pack {

// The layout is Tag at byte 0, Count at 4, Size at 8 and TagText from 12, all little-endian. The
// last TagText byte is forced to zero.
QByteArray EncodeHeader(const TdBuildHeader& h) {
    QByteArray b(kBuildHeaderSize, '\0');
    char* p = b.data();
    WriteLE<int32_t>(p + 0, h.Tag);
    WriteLE<int32_t>(p + 4, h.Count);
    WriteLE<int32_t>(p + 8, h.Size);
    std::memcpy(p + 12, h.TagText, sizeof h.TagText);
    p[12 + sizeof h.TagText - 1] = '\0';
    return b;
}

// The layout is the name from byte 0, DataSize at 64, the type byte at 68, Index at 72 and
// Position at 80. The gaps between stay zero.
QByteArray EncodeDataInfo(const TdBuildDataInfo& d) {
    QByteArray b(kBuildDataInfoSize, '\0');
    char* p = b.data();
    std::memcpy(p, d.DataName, sizeof d.DataName);
    p[sizeof d.DataName - 1] = '\0';
    WriteLE<int32_t>(p + 64, d.DataSize);
    p[68] = static_cast<char>(d.BuildType);
    WriteLE<int32_t>(p + 72, d.Index);
    WriteLE<int64_t>(p + 80, d.Position);
    return b;
}

// TagText is copied raw with no terminator forced; readers go through FieldText, which stops one
// byte short of the width.
TdBuildHeader DecodeHeader(const char* p) {
    TdBuildHeader h{};
    h.Tag = ReadLE<int32_t>(p + 0);
    h.Count = ReadLE<int32_t>(p + 4);
    h.Size = ReadLE<int32_t>(p + 8);
    std::memcpy(h.TagText, p + 12, sizeof h.TagText);
    return h;
}

TdBuildDataInfo DecodeDataInfo(const char* p) {
    TdBuildDataInfo d{};
    std::memcpy(d.DataName, p, sizeof d.DataName);
    d.DataSize = ReadLE<int32_t>(p + 64);
    d.BuildType = static_cast<uint8_t>(p[68]);
    d.Index = ReadLE<int32_t>(p + 72);
    d.Position = ReadLE<int64_t>(p + 80);
    return d;
}

QString FieldText(const char* field, int width) {
    // The last byte of a field is its terminator, even when a damaged file put text there.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, static_cast<size_t>(width) - 1)));
}

} // namespace pack

TlmCustomDataBuilder::TlmCustomDataBuilder() = default;
TlmCustomDataBuilder::~TlmCustomDataBuilder() = default;

// The tag is whole seconds of local time since 1899-12-30 (days*86400 + seconds of the day),
// wrapped to 32 bits. Once the count passes 2^31-1, the tag comes out negative.
int32_t TlmCustomDataBuilder::GenerateTag() {
    const QDateTime now = QDateTime::currentDateTime();
    const int64_t days = QDate(1899, 12, 30).daysTo(now.date());
    const int64_t value = days * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// A random-access device is rewound so its whole content is stored; a sequential one is read from
// where it stands.
bool TlmCustomDataBuilder::WriteStream(QIODevice* InStream, const QString& DataName, TdBuildType bt) {
    if (InStream == nullptr || !InStream->isReadable())
        return false;
    if (!InStream->isSequential() && !InStream->seek(0))
        return false;
    return WriteStream(InStream->readAll(), DataName, bt);
}

bool TlmCustomDataBuilder::WriteStream(const QByteArray& Data, const QString& DataName, TdBuildType bt) {
    // Empty data is refused because LoadFromStream rejects any entry with DataSize <= 0.
    if (Data.isEmpty())
        return false;
    // Sizes and positions of the format are 32-bit, and the image adds the directory and trailer.
    const int64_t after = static_cast<int64_t>(FDataStream.size()) + Data.size() +
                          (static_cast<int64_t>(FdfBuildDataInfos.size()) + 1) * kBuildDataInfoSize +
                          kBuildHeaderSize;
    if (after > kMaxImage)
        return false;
    TdBuildDataInfo info{};
    SetField(info.DataName, sizeof info.DataName, ToFieldBytes(DataName, kDataNameMaxBytes));
    info.BuildType = bt;
    // Index is the list position, so indexes run 0..Count-1 in the order items were added.
    info.Index = static_cast<int32_t>(FdfBuildDataInfos.size());
    info.Position = FDataStream.size();
    info.DataSize = static_cast<int32_t>(Data.size());
    FDataStream.append(Data);
    FdfBuildDataInfos.push_back(info);
    return true;
}

bool TlmCustomDataBuilder::WriteFile(const QString& FileName, const QString& DataName, TdBuildType bt) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QCoreApplication::translate("DataBuilder", "无法打开文件 \"%1\". %2")
                              .arg(QDir::toNativeSeparators(FileName), file.errorString())
                              .toStdString());
    return WriteStream(&file, DataName, bt);
}

bool TlmCustomDataBuilder::SaveToStream(QIODevice* OutStream) {
    if (OutStream == nullptr || !OutStream->isWritable())
        return false;
    try {
        TdBuildHeader header{};
        header.Size = HeaderSize();
        int32_t tag = FTag;
        bool generated = false;
        // A zero FTag means a tag is generated, and TagText is filled only for generated tags. A
        // file saved with an explicit tag therefore has empty tag text, and loading it with ATag 0
        // fails.
        if (tag == 0) {
            tag = GenerateTag();
            generated = true;
            SetField(header.TagText, sizeof header.TagText, QByteArray::number(tag));
        }
        header.Tag = tag;
        header.Count = Count();

        const int64_t imageSize = static_cast<int64_t>(FDataStream.size()) +
                                  static_cast<int64_t>(FdfBuildDataInfos.size()) * kBuildDataInfoSize +
                                  kBuildHeaderSize;
        if (imageSize > kMaxImage)
            return false;
        QByteArray image;
        image.reserve(static_cast<qsizetype>(imageSize));
        // The order is data, then entries in list order, then the header last, because the loader
        // finds the header at the end.
        image.append(FDataStream);
        for (const TdBuildDataInfo& d : FdfBuildDataInfos)
            image.append(pack::EncodeDataInfo(d));
        image.append(pack::EncodeHeader(header));

        if (FEnabeldCompress) {
            // compressBound is zlib's worst case; 4 extra bytes hold the uncompressed length, and
            // the truncate keeps only what compress2 produced.
            uLongf bound = compressBound(static_cast<uLong>(image.size()));
            QByteArray stored(static_cast<qsizetype>(bound) + 4, Qt::Uninitialized);
            WriteLE<int32_t>(stored.data(), static_cast<int32_t>(image.size()));
            if (compress2(reinterpret_cast<Bytef*>(stored.data() + 4), &bound,
                          reinterpret_cast<const Bytef*>(image.constData()), static_cast<uLong>(image.size()),
                          Z_BEST_COMPRESSION) != Z_OK)
                return false;
            stored.truncate(static_cast<qsizetype>(bound) + 4);
            if (!WriteAll(OutStream, stored))
                return false;
        } else if (!WriteAll(OutStream, image)) {
            return false;
        }

        // FTag is stored only after a successful write, so a failed save generates a fresh tag
        // next time.
        if (generated)
            FTag = tag;
        FMDataInfo = header;
        // FDataStream now holds the full image as a load would leave it; item positions are
        // unchanged because the data is at the front.
        FDataStream = std::move(image);
        FDataSize = FDataStream.size();
    } catch (const std::exception&) {
        return false;
    }
    if (OnSaveDataComplete)
        OnSaveDataComplete();
    return true;
}

bool TlmCustomDataBuilder::SaveToFile(const QString& Filename) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file intact.
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!SaveToStream(&file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TlmCustomDataBuilder::LoadFromStream(int32_t ATag, QIODevice* InStream) {
    if (InStream == nullptr || !InStream->isReadable())
        return false;
    if (!InStream->isSequential() && InStream->size() == 0)
        return false;
    // From here on, a failure leaves FMDataInfo cleared or holding the rejected header.
    // FdfBuildDataInfos and FDataStream keep their previous contents until the very end.
    FMDataInfo = TdBuildHeader{};
    if (!InStream->isSequential() && !InStream->seek(0))
        return false;
    // A pack image is below 2 GiB; its compressed form cannot be much larger.
    if (!InStream->isSequential() && InStream->size() > kMaxImage + (kMaxImage >> 8) + 64)
        return false;
    const QByteArray raw = InStream->readAll();
    if (raw.isEmpty())
        return false;

    QByteArray image;
    // FEnabeldCompress must match the setting used when saving; nothing in the data says which
    // form it is.
    if (FEnabeldCompress) {
        if (raw.size() < 4)
            return false;
        const int32_t length = ReadLE<int32_t>(raw.constData());
        // A length below the header size could not hold a header.
        if (length < kBuildHeaderSize)
            return false;
        if (!InflateExactly(raw.constData() + 4, raw.size() - 4, length, image))
            return false;
    } else {
        if (raw.size() > kMaxImage)
            return false;
        image = raw;
    }
    const int64_t size = image.size();
    if (size < kBuildHeaderSize)
        return false;

    FMDataInfo = pack::DecodeHeader(image.constData() + size - kBuildHeaderSize);

    // When ATag is 0, the trimmed tag text must parse as a number, and that number must equal Tag.
    int32_t expected = ATag;
    if (expected == 0) {
        bool ok = false;
        expected = pack::FieldText(FMDataInfo.TagText, sizeof FMDataInfo.TagText).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (expected != FMDataInfo.Tag)
        return false;

    // The directory is found from the end; it, and every item it names, must lie in the image.
    const int64_t count = FMDataInfo.Count;
    // Count is a 32-bit field widened to 64 bits, so count*kBuildDataInfoSize cannot overflow.
    if (count < 0)
        return false;
    // A Size below 1 puts the directory directly before the header; otherwise its start is taken
    // one entry width nearer the end.
    const int64_t tail = FMDataInfo.Size < 1 ? kBuildHeaderSize : kBuildHeaderSize - kBuildDataInfoSize;
    const int64_t dirStart = size - (count * kBuildDataInfoSize + tail);
    if (dirStart < 0)
        return false;

    std::vector<TdBuildDataInfo> infos;
    infos.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        TdBuildDataInfo d = pack::DecodeDataInfo(image.constData() + dirStart + i * kBuildDataInfoSize);
        // The size check is written as a subtraction so that Position+DataSize cannot overflow.
        // For example, with an image size of 1000, Position 900 and DataSize 200, 200 > 100
        // rejects the entry.
        if (d.DataSize <= 0 || d.Position < 0 || d.Position > size || d.DataSize > size - d.Position)
            return false;
        infos.push_back(d);
    }
    // Progress callbacks run only after every entry has passed the checks, and before the state is
    // replaced.
    for (size_t i = 0; i < infos.size(); ++i) {
        if (OnLoadProgress)
            OnLoadProgress(static_cast<int>(i), pack::FieldText(infos[i].DataName, sizeof infos[i].DataName),
                           static_cast<uint32_t>(infos[i].DataSize));
    }
    FdfBuildDataInfos = std::move(infos);
    FDataStream = std::move(image);
    FDataSize = FDataStream.size();
    if (OnLoadDataComplete)
        OnLoadDataComplete();
    return true;
}

bool TlmCustomDataBuilder::LoadFromFile(int32_t ATag, const QString& Filename) {
    // A directory or a missing path fails here before opening.
    if (!QFileInfo(Filename).isFile())
        return false;
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        return LoadFromStream(ATag, &file);
    } catch (const std::exception&) {
        return false;
    }
}

// The search is linear on the Index field; no match gives a zeroed entry.
TdBuildDataInfo TlmCustomDataBuilder::DataInfoByIndex(int32_t n) const {
    for (const TdBuildDataInfo& d : FdfBuildDataInfos)
        if (d.Index == n)
            return d;
    return TdBuildDataInfo{};
}

bool TlmCustomDataBuilder::Extract(int32_t Index, QIODevice* OutStream) {
    if (OutStream == nullptr)
        return false;
    auto it = std::find_if(FdfBuildDataInfos.begin(), FdfBuildDataInfos.end(),
                           [Index](const TdBuildDataInfo& d) { return d.Index == Index; });
    if (it == FdfBuildDataInfos.end())
        return false;
    if (it->Position < 0 || it->DataSize < 0 || it->Position + it->DataSize > FDataStream.size())
        return false;
    const qint64 written = OutStream->write(FDataStream.constData() + it->Position, it->DataSize);
    if (written != it->DataSize)
        return false;
    // Success also needs the device to report a nonzero size after the write.
    return OutStream->size() > 0;
}

bool TlmCustomDataBuilder::Extract(int32_t Index, const QString& FileName) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!Extract(Index, &file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TlmCustomDataBuilder::ExtractAll(const QString& OutPath) {
    const QFileInfo root(OutPath);
    // The target folder must already exist, and there must be at least one item.
    if (OutPath.isEmpty() || !root.isDir() || FdfBuildDataInfos.empty())
        return false;
    const QString rootCanonical = root.canonicalFilePath();
    for (size_t i = 0; i < FdfBuildDataInfos.size(); ++i) {
        const TdBuildDataInfo& d = FdfBuildDataInfos[i];
        QString name = pack::FieldText(d.DataName, sizeof d.DataName);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList parts = name.split(QLatin1Char('/'));
        // A name may only lead down into OutPath.
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name) ||
            parts.contains(QStringLiteral("..")))
            continue;
        if (d.Position < 0 || d.DataSize <= 0 || d.Position + d.DataSize > FDataStream.size())
            continue;
        const QString target = QDir::cleanPath(OutPath + QLatin1Char('/') + name);
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder))
            continue;
        // Comparing against root plus '/' stops a sibling such as "out2" from passing as inside
        // "out".
        const QString folderCanonical = QFileInfo(folder).canonicalFilePath();
        if (folderCanonical != rootCanonical && !folderCanonical.startsWith(rootCanonical + QLatin1Char('/')))
            continue; // a link inside OutPath leads elsewhere
        // Nothing is written through a link or onto a folder.
        if (QFileInfo(target).isSymLink() || QFileInfo(target).isDir())
            continue;
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // A failed item is skipped without a progress call; the method still returns true even if
        // every item was skipped.
        if (file.write(FDataStream.constData() + d.Position, d.DataSize) != d.DataSize || !file.commit())
            continue;
        if (OnExtractProgress)
            OnExtractProgress(static_cast<int>(i), QDir::toNativeSeparators(target),
                              static_cast<uint32_t>(d.DataSize));
    }
    return true;
}

void TlmCustomDataBuilder::Delete(int i) {
    if (i < 0 || i >= Count())
        return;
    // Deleting the only item goes through Clear, which also resets FTag.
    if (Count() == 1) {
        Clear();
        return;
    }
    const TdBuildDataInfo gone = FdfBuildDataInfos[static_cast<size_t>(i)];
    // The later items shift down and are renumbered. For example, with items at 0 (10 bytes), 10
    // (5) and 15 (7), deleting index 1 moves the third item to position 10 with Index 1.
    FDataStream.remove(static_cast<qsizetype>(gone.Position), gone.DataSize);
    FdfBuildDataInfos.erase(FdfBuildDataInfos.begin() + i);
    int32_t index = 0;
    for (TdBuildDataInfo& d : FdfBuildDataInfos) {
        if (d.Position > gone.Position)
            d.Position -= gone.DataSize;
        d.Index = index++;
    }
}

void TlmCustomDataBuilder::Clear() {
    FDataStream.clear();
    FdfBuildDataInfos.clear();
    // Resetting FTag makes the next save generate a new tag.
    FTag = 0;
}

QStringList TlmCustomDataBuilder::Files() const {
    QStringList names;
    names.reserve(Count());
    for (const TdBuildDataInfo& d : FdfBuildDataInfos)
        names.append(pack::FieldText(d.DataName, sizeof d.DataName));
    return names;
}

TdBuildDataInfo TlmCustomDataBuilder::DataInfoAt(int i) const {
    // An out-of-range index gives a zeroed entry.
    if (i < 0 || i >= Count())
        return TdBuildDataInfo{};
    return FdfBuildDataInfos[static_cast<size_t>(i)];
}

QString TlmCustomDataBuilder::FileNames(int i) const {
    if (i < 0 || i >= Count())
        return {};
    const TdBuildDataInfo& d = FdfBuildDataInfos[static_cast<size_t>(i)];
    return pack::FieldText(d.DataName, sizeof d.DataName);
}

void TlmCustomDataBuilder::SetFileNames(int i, const QString& name) {
    if (i < 0 || i >= Count())
        return;
    TdBuildDataInfo& d = FdfBuildDataInfos[static_cast<size_t>(i)];
    // Only the directory name changes, cut to kDataNameMaxBytes; the stored bytes stay as they
    // are.
    SetField(d.DataName, sizeof d.DataName, ToFieldBytes(name, kDataNameMaxBytes));
}

} // namespace moyin

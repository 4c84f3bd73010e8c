/*
 * Reads EXIF, XMP and IPTC through exiv2 into a shared, immutable TMetadataData, answers key
 * lookups on it, and writes a prepared copy into freshly encoded bytes. The write step drops
 * thumbnails and TIFF structure tags, optionally drops GPS, resets orientation and updates
 * dimension tags, but only where those tags already exist. Reading and writing run inside a
 * TWarningScope, which initialises exiv2 once, sends the thread's exiv2 log messages into a
 * per-call list and hands them to the caller as translated warnings. exiv2 exceptions are caught
 * and become a warning, with empty metadata or the unchanged bytes as the result.
 */
#include "imageio/PictureMetadata.h"

#include "imageio/MetadataData.h"

#include <QCoreApplication>
#include <mutex>

namespace moyin {

namespace {

// exiv2 reports recoverable faults through one global log handler; each thread collects its own
// into the list of the call it is running.
thread_local QStringList* tWarningSink = nullptr;

// Drops messages below warning level, messages on a thread where no call is collecting, and null
// text; trimming and the contains check keep a message that exiv2 repeats to a single entry.
void CollectExiv2Message(int level, const char* message) {
    if (level < Exiv2::LogMsg::warn || !tWarningSink || !message)
        return;
    const QString text = QString::fromUtf8(message).trimmed();
    if (!text.isEmpty() && !tWarningSink->contains(text))
        tWarningSink->append(text);
}

// One process-wide mutex is handed to the XMP toolkit, and LockXmp turns the toolkit's lock/unlock
// callback into calls on it.
std::mutex gXmpMutex;

void LockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// The log level and handler are global to exiv2, so they are set once, before the first parse on
// any thread.
void InitExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The XMP toolkit is not thread safe on its own; workers decode in parallel.
        Exiv2::XmpParser::initialize(LockXmp, &gXmpMutex);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(CollectExiv2Message);
    });
}

// Gathers exiv2's messages during one call and hands them to the caller as our own warnings.
class TWarningScope {
public:
    // Keeps the thread's previous sink so that a nested scope hands collection back to the outer
    // one; InitExiv2 runs first so the handler is installed before any exiv2 call in this scope.
    explicit TWarningScope(QStringList* out) : Out(out), Previous(tWarningSink) {
        InitExiv2();
        tWarningSink = &Raw;
    }
    // The sink is restored before the messages are handed over; each collected message is wrapped
    // in the translated sentence, and with no Out they are dropped.
    ~TWarningScope() {
        tWarningSink = Previous;
        if (Out)
            for (const QString& text : Raw)
                Out->append(
                    QCoreApplication::translate("PictureMetadata", "元数据有误，无法读取的部分已丢弃：%1")
                        .arg(text));
    }
    // Appends at once, so a failure line comes before exiv2's own messages, which are only added
    // when the scope ends.
    void Fail(const QString& what, const char* reason) {
        if (Out)
            //: What was lost, then the metadata library's own reason (in English).
            Out->append(QCoreApplication::translate("PictureMetadata", "%1：%2")
                            .arg(what, QString::fromUtf8(reason)));
    }

private:
    QStringList* Out;
    QStringList* Previous;
    QStringList Raw;
};

// Reinterprets the pointer without copying, so the result is valid only while the QByteArray lives
// and stays unchanged.
const Exiv2::byte* Bytes(const QByteArray& a) {
    return reinterpret_cast<const Exiv2::byte*>(a.constData());
}

// rfind(prefix, 0) == 0 is a starts-with test, so "Exif.GPSInfo.GPSLatitude" matches;
// Exif.Image.GPSTag, which points at the GPS directory, is matched by name.
bool IsGpsKey(const std::string& key) {
    return key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.GPSTag" ||
           key.rfind("Xmp.exif.GPS", 0) == 0;
}

// Tags that describe how a TIFF stores its pixels, or embed other metadata blocks; copied into
// another file they would point at nothing or duplicate what is written separately.
constexpr const char* kStructureTags[] = {"Exif.Image.NewSubfileType",
                                          "Exif.Image.SubfileType",
                                          "Exif.Image.BitsPerSample",
                                          "Exif.Image.Compression",
                                          "Exif.Image.PhotometricInterpretation",
                                          "Exif.Image.StripOffsets",
                                          "Exif.Image.SamplesPerPixel",
                                          "Exif.Image.RowsPerStrip",
                                          "Exif.Image.StripByteCounts",
                                          "Exif.Image.PlanarConfiguration",
                                          "Exif.Image.Predictor",
                                          "Exif.Image.ExtraSamples",
                                          "Exif.Image.SampleFormat",
                                          "Exif.Image.TileWidth",
                                          "Exif.Image.TileLength",
                                          "Exif.Image.TileOffsets",
                                          "Exif.Image.TileByteCounts",
                                          "Exif.Image.InterColorProfile",
                                          "Exif.Image.XMLPacket",
                                          "Exif.Image.IPTCNAA",
                                          "Exif.Image.ImageResources"};

// Removes only the first entry that findKey returns; an absent key changes nothing.
template <typename Data, typename Key> void EraseKey(Data& data, const char* key) {
    auto it = data.findKey(Key(key));
    if (it != data.end())
        data.erase(it);
}

// Only rewrites a tag the file already has and never adds one; the C++ type of the value, uint16_t
// or uint32_t, decides the stored type.
template <typename T> void SetIfPresent(Exiv2::ExifData& exif, const char* key, T value) {
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
        exif[key] = value;
}

// XMP keeps values as text, so 4032 is stored as "4032".
void SetIfPresent(Exiv2::XmpData& xmp, const char* key, uint32_t value) {
    if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
        xmp[key] = std::to_string(value);
}

// Works on a copy of the source's EXIF. GPS entries are removed only in Gps strip mode; All never
// gets this far.
void PrepareExif(Exiv2::ExifData& exif, const TMetadataWriteOptions& options) {
    // Dropping IFD1 drops the thumbnail, which would still show the unmarked picture.
    Exiv2::ExifThumb(exif).erase();
    // erase hands back the next entry, so the iterator only advances when nothing was removed.
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "Thumbnail" || (options.Strip == TStripMode::Gps && IsGpsKey(it->key())))
            it = exif.erase(it);
        else
            ++it;
    }
    for (const char* key : kStructureTags)
        EraseKey<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
    // Pixels written without the tag are already upright, so an existing tag is reset to 1 rather
    // than removed.
    if (!options.KeepOrientation)
        SetIfPresent(exif, "Exif.Image.Orientation", uint16_t(1));
    // A default QSize is invalid and leaves the dimension tags as they were.
    if (options.PictureSize.isValid()) {
        const auto w = uint32_t(options.PictureSize.width());
        const auto h = uint32_t(options.PictureSize.height());
        SetIfPresent(exif, "Exif.Photo.PixelXDimension", w);
        SetIfPresent(exif, "Exif.Photo.PixelYDimension", h);
        SetIfPresent(exif, "Exif.Image.ImageWidth", w);
        SetIfPresent(exif, "Exif.Image.ImageLength", h);
    }
}

// The XMP counterpart of PrepareExif, which has no thumbnail or structure tags to remove; the
// literal 1 becomes the text "1".
void PrepareXmp(Exiv2::XmpData& xmp, const TMetadataWriteOptions& options) {
    if (options.Strip == TStripMode::Gps) {
        for (auto it = xmp.begin(); it != xmp.end();) {
            if (IsGpsKey(it->key()))
                it = xmp.erase(it);
            else
                ++it;
        }
    }
    if (!options.KeepOrientation)
        SetIfPresent(xmp, "Xmp.tiff.Orientation", 1);
    if (options.PictureSize.isValid()) {
        const auto w = uint32_t(options.PictureSize.width());
        const auto h = uint32_t(options.PictureSize.height());
        SetIfPresent(xmp, "Xmp.exif.PixelXDimension", w);
        SetIfPresent(xmp, "Xmp.exif.PixelYDimension", h);
        SetIfPresent(xmp, "Xmp.tiff.ImageWidth", w);
        SetIfPresent(xmp, "Xmp.tiff.ImageLength", h);
    }
}

// Seeks to the start so that the whole buffer is copied wherever the last write left the position;
// the io is the one exiv2 rewrote in memory.
QByteArray ReadAll(Exiv2::BasicIo& io) {
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    const long size = static_cast<long>(io.size());
    Exiv2::DataBuf buffer = io.read(size);
    io.close();
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), buffer.size_);
}

} // namespace

TPictureMetadata::TPictureMetadata() = default;

bool TPictureMetadata::IsEmpty() const {
    return !HasExif() && !HasXmp() && !HasIptc();
}
bool TPictureMetadata::HasExif() const {
    return d && !d->Exif.empty();
}
bool TPictureMetadata::HasXmp() const {
    return d && !d->Xmp.empty();
}
bool TPictureMetadata::HasIptc() const {
    return d && !d->Iptc.empty();
}

// No data, no tag, an empty tag or a value outside 1..8 (0 or 9, say) all give 1, so callers can
// treat 1 as "no turn".
int TPictureMetadata::Orientation() const {
    if (!d)
        return 1;
    auto it = d->Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == d->Exif.end() || it->count() == 0)
        return 1;
    const long value = it->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

// The key's prefix picks the container; an unknown prefix, a missing key or an exiv2 exception all
// give an empty string. InitExiv2 runs, but no warning scope is opened.
QString TPictureMetadata::Value(const QString& key) const {
    if (!d)
        return {};
    InitExiv2();
    const std::string k = key.toStdString();
    try {
        if (key.startsWith(QLatin1String("Exif."))) {
            auto it = d->Exif.findKey(Exiv2::ExifKey(k));
            return it == d->Exif.end() ? QString() : QString::fromStdString(it->toString());
        }
        if (key.startsWith(QLatin1String("Xmp."))) {
            auto it = d->Xmp.findKey(Exiv2::XmpKey(k));
            return it == d->Xmp.end() ? QString() : QString::fromStdString(it->toString());
        }
        if (key.startsWith(QLatin1String("Iptc."))) {
            auto it = d->Iptc.findKey(Exiv2::IptcKey(k));
            return it == d->Iptc.end() ? QString() : QString::fromStdString(it->toString());
        }
    } catch (const Exiv2::AnyError&) {
        // An unknown key simply has no value.
    }
    return {};
}

// A tag that exists but whose text is empty counts as absent.
bool TPictureMetadata::Contains(const QString& key) const {
    return !Value(key).isEmpty();
}

// Every failure returns default metadata with no data, so IsEmpty is true; shared data is created
// only when all three blocks were read.
TPictureMetadata ReadPictureMetadata(const QByteArray& bytes, QStringList* warnings) {
    TWarningScope scope(warnings);
    auto data = std::make_shared<TMetadataData>();
    try {
        // Formats exiv2 does not know (PPM, ICO, TGA) have no metadata to lose: no warning.
        if (Exiv2::ImageFactory::getType(Bytes(bytes), static_cast<long>(bytes.size())) ==
            Exiv2::ImageType::none)
            return {};
        auto image = Exiv2::ImageFactory::open(Bytes(bytes), static_cast<long>(bytes.size()));
        // A corrupt file throws here, and the handler below turns that into a warning.
        image->readMetadata();
        data->Exif = image->exifData();
        data->Xmp = image->xmpData();
        data->Iptc = image->iptcData();
    } catch (const Exiv2::AnyError& e) {
        scope.Fail(QCoreApplication::translate("PictureMetadata", "元数据无法读取，已丢弃"), e.what());
        return {};
    }
    // Copies of the result share this one block, which is never changed after this point.
    return TMetadataAccess::Make(std::move(data));
}

// EXIF and XMP are parsed independently, and a failure clears only its own block; IPTC always
// stays empty. Data is made even when both inputs are empty, which still gives IsEmpty true.
TPictureMetadata MetadataFromBlocks(const QByteArray& exifTiff, const QByteArray& xmpPacket,
                                    QStringList* warnings) {
    TWarningScope scope(warnings);
    auto data = std::make_shared<TMetadataData>();
    if (!exifTiff.isEmpty()) {
        try {
            // invalidByteOrder means the TIFF header was not recognised; the block is cleared so
            // no half-parsed entries remain.
            const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(data->Exif, Bytes(exifTiff),
                                                                     static_cast<uint32_t>(exifTiff.size()));
            if (order == Exiv2::invalidByteOrder) {
                data->Exif.clear();
                scope.Fail(QCoreApplication::translate("PictureMetadata", "EXIF 元数据无法读取，已丢弃"),
                           "invalid TIFF header");
            }
        } catch (const Exiv2::AnyError& e) {
            data->Exif.clear();
            scope.Fail(QCoreApplication::translate("PictureMetadata", "EXIF 元数据无法读取，已丢弃"),
                       e.what());
        }
    }
    if (!xmpPacket.isEmpty()) {
        try {
            // A non-zero result means the packet did not parse, and the block is cleared for the
            // same reason.
            if (Exiv2::XmpParser::decode(data->Xmp, xmpPacket.toStdString()) != 0) {
                data->Xmp.clear();
                scope.Fail(QCoreApplication::translate("PictureMetadata", "XMP 元数据无法读取，已丢弃"),
                           "invalid packet");
            }
        } catch (const Exiv2::AnyError& e) {
            data->Xmp.clear();
            scope.Fail(QCoreApplication::translate("PictureMetadata", "XMP 元数据无法读取，已丢弃"),
                       e.what());
        }
    }
    return TMetadataAccess::Make(std::move(data));
}

// The early return opens no warning scope. After an exiv2 exception the encoded bytes come back
// unchanged with a warning added.
QByteArray WritePictureMetadata(const QByteArray& encoded, const TPictureMetadata& metadata,
                                const TMetadataWriteOptions& options, QStringList* warnings) {
    const TMetadataData* source = TMetadataAccess::Data(metadata);
    if (options.Strip == TStripMode::All || !source || metadata.IsEmpty())
        return encoded;
    TWarningScope scope(warnings);
    try {
        auto image = Exiv2::ImageFactory::open(Bytes(encoded), static_cast<long>(encoded.size()));
        // Reading first keeps what the encoder wrote, the colour profile above all: exiv2
        // rewrites the file from what it holds.
        image->readMetadata();
        // EXIF and XMP are written only where the format allows it and are skipped silently
        // otherwise, while IPTC adds a warning below.
        if (source->Exif.count() && (image->checkMode(Exiv2::mdExif) & Exiv2::amWrite)) {
            // The source is shared and const, so it is copied before PrepareExif changes it.
            Exiv2::ExifData exif = source->Exif;
            PrepareExif(exif, options);
            image->setExifData(exif);
        }
        if (source->Xmp.count() && (image->checkMode(Exiv2::mdXmp) & Exiv2::amWrite)) {
            Exiv2::XmpData xmp = source->Xmp;
            PrepareXmp(xmp, options);
            image->setXmpData(xmp);
        }
        if (source->Iptc.count()) {
            if (image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite)
                image->setIptcData(source->Iptc);
            else if (warnings)
                warnings->append(
                    QCoreApplication::translate("PictureMetadata", "此格式不能保存 IPTC 元数据，已丢弃"));
        }
        // exiv2 rewrites the in-memory file here, and ReadAll copies the rewritten bytes out.
        image->writeMetadata();
        return ReadAll(image->io());
    } catch (const Exiv2::AnyError& e) {
        scope.Fail(QCoreApplication::translate("PictureMetadata", "元数据无法写入，图片已不带元数据保存"),
                   e.what());
        return encoded;
    }
}

} // namespace moyin

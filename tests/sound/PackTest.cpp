// The pack file: its byte layout, tags, extraction, re-saving, deleting, and refusal of damaged packs.
#include "components/DataBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <zlib.h>

using namespace moyin;

namespace {

// Returns the stored form: compressed or plain, depending on the builder's setting.
QByteArray SaveBytes(TlmDataBuilder& b) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(b.SaveToStream(&buf));
    return out;
}

// bytes is taken by value so the buffer reads from a local copy that lives until the load returns.
bool LoadBytes(TlmDataBuilder& b, int32_t tag, QByteArray bytes) {
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    return b.LoadFromStream(tag, &buf);
}

// ok, when given, receives Extract's own result, since an empty output alone cannot tell failure
// from success.
QByteArray ExtractBytes(TlmDataBuilder& b, int32_t index, bool* ok = nullptr) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    const bool r = b.Extract(index, &buf);
    if (ok != nullptr)
        *ok = r;
    return out;
}

// Entries are named item0.bin, item1.bin, … and typed btCustom, so tests can predict names and
// indexes.
TlmDataBuilder& Fill(TlmDataBuilder& b, const QList<QByteArray>& items) {
    for (int i = 0; i < items.size(); ++i)
        EXPECT_TRUE(b.WriteStream(items[i], QStringLiteral("item%1.bin").arg(i), btCustom));
    return b;
}

// A hand-made pack image, independent of the writer, so layouts can be damaged on purpose.
struct RawRecord {
    QByteArray name;
    int32_t size;
    int32_t index;
    int64_t position;
    uint8_t type = btWav;
};

// One 88-byte directory record: name at 0 (at most 61 bytes copied), size at 64, type byte at 68,
// index at 72, 64-bit position at 80, all little-endian.
QByteArray Record(const RawRecord& r) {
    QByteArray b(88, '\0');
    std::memcpy(b.data(), r.name.constData(), static_cast<size_t>(std::min<qsizetype>(r.name.size(), 61)));
    qToLittleEndian<int32_t>(r.size, b.data() + 64);
    b[68] = static_cast<char>(r.type);
    qToLittleEndian<int32_t>(r.index, b.data() + 72);
    qToLittleEndian<int64_t>(r.position, b.data() + 80);
    return b;
}

// The 276-byte trailer: tag at 0, count at 4, size at 8, tag text from byte 12; the rest stays
// zero.
QByteArray Trailer(int32_t tag, int32_t count, int32_t size = 0, const QByteArray& tagText = {}) {
    QByteArray b(276, '\0');
    qToLittleEndian<int32_t>(tag, b.data());
    qToLittleEndian<int32_t>(count, b.data() + 4);
    qToLittleEndian<int32_t>(size, b.data() + 8);
    std::memcpy(b.data() + 12, tagText.constData(), static_cast<size_t>(tagText.size()));
    return b;
}

// The claimed length is written separately from the real one, so tests can forge a header that
// disagrees with the zlib data.
QByteArray Compressed(const QByteArray& image, int32_t claimedLength) {
    uLongf bound = compressBound(static_cast<uLong>(image.size()));
    QByteArray z(static_cast<qsizetype>(bound), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(z.data()), &bound, reinterpret_cast<const Bytef*>(image.constData()),
              static_cast<uLong>(image.size()), 9);
    z.truncate(static_cast<qsizetype>(bound));
    QByteArray out(4, '\0');
    qToLittleEndian<int32_t>(claimedLength, out.data());
    return out + z;
}

// Two items "AAAA" and "BBBBBB" with tag 7.
QByteArray GoodImage() {
    // Layout: 10 data bytes, records at offsets 10 and 98, trailer at 186, 462 bytes in all.
    return QByteArray("AAAA") + QByteArray("BBBBBB") + Record({"a.wav", 4, 0, 0}) +
           Record({"b.wav", 6, 1, 4}) + Trailer(7, 2);
}

TEST(Pack, UncompressedImageHasTheDocumentedLayout) {
    TlmDataBuilder b;
    b.SetEnabeldCompress(false);
    b.SetTag(7);
    ASSERT_TRUE(b.WriteStream(QByteArray("AAAA"), QStringLiteral("a.wav"), btWav));
    ASSERT_TRUE(b.WriteStream(QByteArray("BBBBBB"), QStringLiteral("b.wav"), btWav));
    EXPECT_EQ(SaveBytes(b), GoodImage());
    // After a save the data area is the whole image (462 bytes), and there is no separate header.
    EXPECT_EQ(b.DataSize(), GoodImage().size()); // the data area is now the whole image
    EXPECT_EQ(b.HeaderSize(), 0);
}

// The stored form is the image length as a 4-byte little-endian number, then the zlib stream of
// the image.
TEST(Pack, CompressedFormIsLengthThenZlibLevel9) {
    TlmDataBuilder b;
    b.SetTag(7);
    b.WriteStream(QByteArray("AAAA"), QStringLiteral("a.wav"), btWav);
    b.WriteStream(QByteArray("BBBBBB"), QStringLiteral("b.wav"), btWav);
    const QByteArray stored = SaveBytes(b);
    const QByteArray image = GoodImage();
    ASSERT_GT(stored.size(), 6);
    EXPECT_EQ(qFromLittleEndian<int32_t>(stored.constData()), image.size());
    EXPECT_EQ(static_cast<uint8_t>(stored[4]), 0x78); // deflate, 32 KiB window
    EXPECT_EQ(static_cast<uint8_t>(stored[5]), 0xDA); // best compression
    QByteArray back(image.size(), '\0');
    uLongf len = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                         reinterpret_cast<const Bytef*>(stored.constData() + 4),
                         static_cast<uLong>(stored.size() - 4)),
              Z_OK);
    EXPECT_EQ(back, image);
}

// Saving with no tag set makes one between two GenerateTag calls and writes it as decimal text. A
// reader with tag 0 goes by that text; a reader with the number also loads.
TEST(Pack, GeneratedTagIsWrittenAsTextAndLoadsBothWays) {
    TlmDataBuilder b;
    Fill(b, {"one", "two"});
    const int32_t before = TlmDataBuilder::GenerateTag();
    const QByteArray stored = SaveBytes(b);
    const int32_t after = TlmDataBuilder::GenerateTag();
    EXPECT_TRUE(b.Tag() == before || b.Tag() == after || (b.Tag() > before && b.Tag() < after));
    EXPECT_EQ(QString::fromUtf8(b.Header().TagText), QString::number(b.Tag()));

    TlmDataBuilder byText;
    ASSERT_TRUE(LoadBytes(byText, 0, stored));
    EXPECT_EQ(ExtractBytes(byText, 1), QByteArray("two"));
    TlmDataBuilder byTag;
    EXPECT_TRUE(LoadBytes(byTag, b.Tag(), stored));
    EXPECT_EQ(byTag.Tag(), 0); // loading never changes the builder's own tag
}

TEST(Pack, GeneratedTagCountsSecondsSince1899) {
    const QDateTime now = QDateTime::currentDateTime();
    const int32_t tag = TlmDataBuilder::GenerateTag();
    // Whole days times 86400 plus the seconds elapsed today; the result can exceed 32 bits, hence
    // the truncation below.
    const int64_t expected =
        QDate(1899, 12, 30).daysTo(now.date()) * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    const int32_t truncated = static_cast<int32_t>(static_cast<uint32_t>(expected));
    // The unsigned difference allows the tag to be up to 2 seconds later; a tag earlier than
    // expected wraps to a huge value and fails.
    EXPECT_LE(static_cast<uint32_t>(tag) - static_cast<uint32_t>(truncated), 2u);
}

// A preset tag leaves the tag text empty, so a tag-0 reader has nothing to match and refuses.
TEST(Pack, PresetTagLeavesTagTextEmpty) {
    TlmDataBuilder b;
    b.SetTag(1234);
    Fill(b, {"x"});
    const QByteArray stored = SaveBytes(b);
    EXPECT_EQ(b.Header().TagText[0], '\0');
    TlmDataBuilder r;
    EXPECT_FALSE(LoadBytes(r, 0, stored));
    EXPECT_TRUE(LoadBytes(r, 1234, stored));
}

// A refused load still reads the trailer into Header, but keeps the previous entries, data and the
// builder's own tag (99).
TEST(Pack, WrongTagLeavesTheLoadedPackUsable) {
    TlmDataBuilder writer;
    writer.SetTag(1);
    const QByteArray first = SaveBytes(Fill(writer, {"first-a", "first-b"}));
    TlmDataBuilder other;
    other.SetTag(2);
    const QByteArray second = SaveBytes(Fill(other, {"second"}));

    TlmDataBuilder r;
    r.SetTag(99);
    ASSERT_TRUE(LoadBytes(r, 1, first));
    EXPECT_FALSE(LoadBytes(r, 1, second));
    EXPECT_EQ(r.Header().Tag, 2); // the refused trailer is still read into Header
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Tag(), 99);
    EXPECT_EQ(ExtractBytes(r, 1), QByteArray("first-b"));
}

// Extract and DataInfos look entries up by the Index field stored in the record, not by list
// position.
TEST(Pack, ExtractFindsEntriesByTheirIndexField) {
    // Records in list order carry Index 1 and then 0.
    const QByteArray image = QByteArray("first") + QByteArray("second") + Record({"f", 5, 1, 0}) +
                             Record({"s", 6, 0, 5}) + Trailer(7, 2);
    TlmDataBuilder b;
    b.SetEnabeldCompress(false);
    ASSERT_TRUE(LoadBytes(b, 7, image));
    EXPECT_EQ(ExtractBytes(b, 1), QByteArray("first"));
    EXPECT_EQ(ExtractBytes(b, 0), QByteArray("second"));
    EXPECT_EQ(b.DataInfos(0).DataSize, 6);
    EXPECT_EQ(QString::fromUtf8(b.DataInfos(1).DataName), QStringLiteral("f"));
    EXPECT_EQ(b.DataInfos(5).DataSize, 0); // all zero when no entry carries the number
    EXPECT_EQ(b.DataInfos(5).Position, 0);

    bool ok = true;
    EXPECT_TRUE(ExtractBytes(b, 2, &ok).isEmpty());
    EXPECT_FALSE(ok);
}

// Extract writes at the stream's current position and does not truncate: bytes 2 to 4 become XYZ,
// and "56" stays.
TEST(Pack, ExtractWritesAtTheStreamPositionAndReportsANonEmptyStream) {
    TlmDataBuilder b;
    Fill(b, {"XYZ"});
    QByteArray out("0123456");
    QBuffer buf(&out);
    buf.open(QIODevice::ReadWrite);
    buf.seek(2);
    EXPECT_TRUE(b.Extract(0, &buf));
    EXPECT_EQ(out, QByteArray("01XYZ56"));
    // An index no entry carries writes nothing, whatever the stream holds.
    EXPECT_FALSE(b.Extract(3, &buf));
    EXPECT_EQ(out, QByteArray("01XYZ56"));
}

// A failing path extract neither empties an existing file nor creates a new one.
TEST(Pack, ExtractToAFileNeverTruncatesOnFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    TlmDataBuilder b;
    Fill(b, {"payload"});
    ASSERT_TRUE(b.Extract(0, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("payload"));
    f.close();
    EXPECT_FALSE(b.Extract(9, path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("payload"));
    EXPECT_FALSE(b.Extract(9, dir.filePath(QStringLiteral("new.bin"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bin"))));
}

// After a load, Stream is the whole decompressed image, old directory and trailer included. A new
// item goes after it, so the next save has DataSize = old image + 5 + 3 × 88 + 276, and gamma sits
// at old image size.
TEST(Pack, LoadThenSaveKeepsTheOldDirectoryInsideTheDataArea) {
    TlmDataBuilder w;
    w.SetTag(5);
    const QByteArray firstStored = SaveBytes(Fill(w, {"alpha", "beta"}));
    const QByteArray firstImage = w.Stream();

    TlmDataBuilder r;
    ASSERT_TRUE(LoadBytes(r, 5, firstStored));
    EXPECT_EQ(r.Stream(), firstImage);
    ASSERT_TRUE(r.WriteStream(QByteArray("gamma"), QStringLiteral("c"), btText));
    r.SetTag(5);
    const QByteArray secondStored = SaveBytes(r);

    TlmDataBuilder again;
    ASSERT_TRUE(LoadBytes(again, 5, secondStored));
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.DataSize(), firstImage.size() + 5 + 3 * 88 + 276);
    EXPECT_TRUE(again.Stream().startsWith(firstImage));
    EXPECT_EQ(ExtractBytes(again, 0), QByteArray("alpha"));
    EXPECT_EQ(ExtractBytes(again, 1), QByteArray("beta"));
    EXPECT_EQ(ExtractBytes(again, 2), QByteArray("gamma"));
    EXPECT_EQ(again.DataInfos(2).Position, firstImage.size());
}

// Delete takes a list position. Removing bbbbb leaves DataSize 3 + 2 + 1 = 6, and Index fields are
// renumbered 0, 1, 2 so later extracts use the new numbers.
TEST(Pack, DeleteMovesLaterBytesDownAndRenumbers) {
    TlmDataBuilder b;
    Fill(b, {"aaa", "bbbbb", "cc", "d"});
    b.Delete(1);
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.DataSize(), 3 + 2 + 1);
    EXPECT_EQ(b.Files(), QStringList({"item0.bin", "item2.bin", "item3.bin"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.DataInfoAt(i).Index, i);
    EXPECT_EQ(ExtractBytes(b, 1), QByteArray("cc"));
    EXPECT_EQ(ExtractBytes(b, 2), QByteArray("d"));
    b.Delete(7); // not a list position: nothing happens
    b.Delete(-1);
    EXPECT_EQ(b.Count(), 3);

    b.SetTag(3);
    TlmDataBuilder r;
    ASSERT_TRUE(LoadBytes(r, 3, SaveBytes(b)));
    EXPECT_EQ(ExtractBytes(r, 0), QByteArray("aaa"));
    EXPECT_EQ(ExtractBytes(r, 2), QByteArray("d"));
}

// Emptying the list resets the tag to 0, but Header still holds what the last save wrote.
TEST(Pack, DeletingTheOnlyEntryClearsAndResetsTheTag) {
    TlmDataBuilder b;
    b.SetTag(42);
    Fill(b, {"only"});
    SaveBytes(b);
    b.Delete(0);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.DataSize(), 0);
    EXPECT_EQ(b.Tag(), 0);
    EXPECT_EQ(b.Header().Tag, 42); // Header keeps its last value
}

// Only matching settings load; either mismatch is refused.
TEST(Pack, CompressionSettingsMustMatch) {
    struct Case {
        bool writerCompresses;
        bool readerCompresses;
        bool loads;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, false, true}, Case{true, false, false},
                          Case{false, true, false}}) {
        TlmDataBuilder w;
        w.SetEnabeldCompress(c.writerCompresses);
        w.SetTag(11);
        const QByteArray stored = SaveBytes(Fill(w, {"clip-zero", "clip-one"}));
        TlmDataBuilder r;
        r.SetEnabeldCompress(c.readerCompresses);
        EXPECT_EQ(LoadBytes(r, 11, stored), c.loads) << c.writerCompresses << c.readerCompresses;
    }
}

// The whole device is read from its start, whatever its position (here 6), and an empty device
// adds nothing.
TEST(Pack, WriteStreamTakesTheWholeStreamAndRefusesEmptyOnes) {
    TlmDataBuilder b;
    QByteArray content("0123456789");
    QBuffer in(&content);
    in.open(QIODevice::ReadOnly);
    in.seek(6);
    ASSERT_TRUE(b.WriteStream(&in, QStringLiteral("digits"), btText));
    EXPECT_EQ(ExtractBytes(b, 0), content);
    EXPECT_EQ(b.DataInfoAt(0).BuildType, btText);

    QByteArray nothing;
    QBuffer empty(&nothing);
    empty.open(QIODevice::ReadOnly);
    EXPECT_FALSE(b.WriteStream(&empty, QStringLiteral("none"), btText));
    EXPECT_EQ(b.Count(), 1);
}

// 25 three-byte characters are 75 bytes; the cut at 60 bytes keeps 20 whole characters. 61 ASCII
// bytes become 60.
TEST(Pack, NamesAreCutTo60BytesOnACharacterBoundary) {
    TlmDataBuilder b;
    const QString longName = QString(25, QChar(0x58A8)); // 25 × 3 bytes in UTF-8
    ASSERT_TRUE(b.WriteStream(QByteArray("x"), longName, btCustom));
    EXPECT_EQ(b.FileNames(0), QString(20, QChar(0x58A8)));
    b.SetFileNames(0, QStringLiteral("sub\\renamed.wav"));
    EXPECT_EQ(b.Files(), QStringList({"sub\\renamed.wav"}));
    b.SetFileNames(0, QString(61, QLatin1Char('n')));
    EXPECT_EQ(b.FileNames(0).size(), 60);
}

// Save completion fires once. Load progress reports index, name and size for each entry, and
// completion fires once per accepted load, not on the refused one.
TEST(Pack, EventsReportProgressAndCompletion) {
    TlmDataBuilder w;
    w.SetTag(9);
    int saved = 0;
    w.OnSaveDataComplete = [&] { ++saved; };
    const QByteArray stored = SaveBytes(Fill(w, {"12345", "123"}));
    EXPECT_EQ(saved, 1);

    TlmDataBuilder r;
    QStringList seen;
    int loaded = 0;
    r.OnLoadProgress = [&](int i, const QString& name, uint32_t size) {
        seen << QStringLiteral("%1 %2 %3").arg(i).arg(name).arg(size);
    };
    r.OnLoadDataComplete = [&] { ++loaded; };
    ASSERT_TRUE(LoadBytes(r, 9, stored));
    EXPECT_EQ(seen, QStringList({"0 item0.bin 5", "1 item1.bin 3"}));
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(LoadBytes(r, 10, stored));
    EXPECT_EQ(loaded, 1);
}

TEST(Pack, TrailerSizeOfOneMovesTheDirectory) {
    // With Size >= 1 the directory starts Count*88 + 188 bytes before the end, so a single record
    // is the trailer's own first 88 bytes: DataSize at trailer byte 64, Position at byte 80.
    auto shaped = [](int32_t size) {
        // Count 1 and Size 1, with the record fields laid into the trailer: size 4 at byte 64,
        // position 0 at byte 80.
        QByteArray t = Trailer(7, 1, size);
        qToLittleEndian<int32_t>(4, t.data() + 64);
        qToLittleEndian<int64_t>(0, t.data() + 80);
        // The image is 4 + 276 = 280 bytes; the directory starts at 280 − 88 − 188 = 4, the
        // trailer's first byte.
        return QByteArray("DATA") + t;
    };
    TlmDataBuilder b;
    b.SetEnabeldCompress(false);
    ASSERT_TRUE(LoadBytes(b, 7, shaped(1)));
    EXPECT_EQ(ExtractBytes(b, 0), QByteArray("DATA"));
    // Read by the ordinary rule the same bytes need a directory before the image's start.
    TlmDataBuilder plain;
    plain.SetEnabeldCompress(false);
    // With Size 0 the record would start at 280 − 276 − 88 = −84, before the image, so the load is
    // refused.
    EXPECT_FALSE(LoadBytes(plain, 7, shaped(0)));
}

// A stored pack, the compression setting and the tag to read it with, with a label for failure
// messages.
struct DamagedCase {
    const char* what;
    QByteArray stored;
    bool compressed;
    int32_t tag;
};

// Each case first loads a good plain pack. The refused load must keep its two entries, its bytes
// and its extraction intact.
TEST(Pack, DamagedPacksAreRefusedAndChangeNothing) {
    const QByteArray good = GoodImage();
    auto image = [&](QList<RawRecord> recs, int32_t count, const QByteArray& data = "AAAABBBBBB") {
        QByteArray b = data;
        for (const RawRecord& r : recs)
            b += Record(r);
        return b + Trailer(7, count);
    };
    // The good image compressed with its true length, the base for the zlib-damage cases.
    const QByteArray z = Compressed(good, good.size());
    const std::vector<DamagedCase> cases = {
        {"empty stream", QByteArray(), true, 7},
        {"shorter than the length field", QByteArray("\x10\x00", 2), true, 7},
        {"truncated zlib data", z.left(z.size() - 12), true, 7},
        {"zlib data cut after the header", z.left(7), true, 7},
        {"garbage instead of zlib", QByteArray(4, '\x40') + QByteArray(200, 'g'), true, 7},
        {"negative length", Compressed(good, -5), true, 7},
        {"length below a trailer", Compressed(good, 100), true, 7},
        {"length larger than the data", Compressed(good, good.size() + 1), true, 7},
        {"absurd length", Compressed(good, 0x7FFFFFFF), true, 7},
        {"image shorter than its trailer", good.left(275), false, 7},
        {"count negative", image({}, -1), false, 7},
        {"count larger than the image holds", image({{"a", 4, 0, 0}}, 50), false, 7},
        {"count overflowing 32-bit arithmetic", image({}, 0x7FFFFFFF), false, 7},
        {"position past the image", image({{"a", 4, 0, 4000}}, 1), false, 7},
        {"size past the image", image({{"a", 5000, 0, 0}}, 1), false, 7},
        {"negative size", image({{"a", -4, 0, 0}}, 1), false, 7},
        {"zero size", image({{"a", 0, 0, 0}}, 1), false, 7},
        {"negative position", image({{"a", 4, 0, -1}}, 1), false, 7},
        {"position overflowing with the size", image({{"a", 4, 0, 0x7FFFFFFFFFFFFFFELL}}, 1), false, 7},
        {"second record bad", image({{"a", 4, 0, 0}, {"b", 6, 1, 1LL << 40}}, 2), false, 7},
        {"other tag", good, false, 8},
        {"tag text empty with tag 0", good, false, 0},
        {"tag text not a number", QByteArray("AAAA") + Record({"a", 4, 0, 0}) + Trailer(7, 1, 0, "7x"), false,
         0},
    };
    // Compression is switched only after the good load, so the good pack always loads as plain.
    for (const DamagedCase& c : cases) {
        TlmDataBuilder b;
        b.SetEnabeldCompress(false);
        ASSERT_TRUE(LoadBytes(b, 7, good));
        b.SetEnabeldCompress(c.compressed);
        EXPECT_FALSE(LoadBytes(b, c.tag, c.stored)) << c.what;
        EXPECT_EQ(b.Count(), 2) << c.what;
        EXPECT_EQ(b.Stream(), good) << c.what;
        EXPECT_EQ(ExtractBytes(b, 1), QByteArray("BBBBBB")) << c.what;
    }
    // The same shapes, undamaged, load: the table above fails for the stated reason only.
    TlmDataBuilder ok;
    ok.SetEnabeldCompress(false);
    EXPECT_TRUE(LoadBytes(ok, 7, image({{"a", 4, 0, 0}, {"b", 6, 1, 4}}, 2)));
    // A tag text with spaces around the number is accepted under tag 0.
    EXPECT_TRUE(LoadBytes(ok, 0, QByteArray("AAAA") + Record({"a", 4, 0, 0}) + Trailer(7, 1, 0, " 7 ")));
    ok.SetEnabeldCompress(true);
    EXPECT_TRUE(LoadBytes(ok, 7, z));
    // Bytes after the zlib stream are not read.
    EXPECT_TRUE(LoadBytes(ok, 7, z + QByteArray("trailing bytes are ignored")));
}

// A refused save reports false and leaves the file already written at path loadable.
TEST(Pack, FilesRoundTripThroughSaveAndLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Sound.dat"));
    TlmDataBuilder w;
    w.SetTag(321);
    Fill(w, {"one", "two"});
    ASSERT_TRUE(w.SaveToFile(path));
    TlmDataBuilder r;
    EXPECT_FALSE(r.LoadFromFile(321, dir.filePath(QStringLiteral("missing.dat"))));
    ASSERT_TRUE(r.LoadFromFile(321, path));
    EXPECT_EQ(ExtractBytes(r, 1), QByteArray("two"));
    // A save that cannot be written reports False and leaves the old file alone.
    EXPECT_FALSE(w.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.dat"))));
    EXPECT_TRUE(r.LoadFromFile(321, path));
}

// WriteFile must read its source without write access; a missing source throws EFOpenError instead
// of returning false.
TEST(Pack, WriteFileOpensItsFileReadOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.wav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFFdata");
    }
    // inotify tells a close after writing access from a close after reading only.
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
              0);
    TlmDataBuilder b;
    ASSERT_TRUE(b.WriteFile(path, QStringLiteral("clip.wav"), btWav));
    // Aligned so the buffer can be read as inotify_event records.
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(fd, events, sizeof events);
    close(fd);
    ASSERT_GT(n, 0);
    uint32_t mask = 0;
    for (ssize_t off = 0; off < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + off);
        mask |= e->mask;
        // Each event is a fixed header followed by e->len name bytes.
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_TRUE(mask & IN_CLOSE_NOWRITE);
    EXPECT_FALSE(mask & IN_CLOSE_WRITE);
    EXPECT_EQ(ExtractBytes(b, 0), QByteArray("RIFFdata"));

    EXPECT_THROW(b.WriteFile(dir.filePath(QStringLiteral("missing.wav")), QStringLiteral("m"), btWav),
                 EFOpenError);
}

// Backslashes in names become folders. Names that climb with "..", absolute paths, paths through a
// symlink and names ending in a separator are skipped, yet ExtractAll still returns true. Progress
// lists only written entries: "top.bin-bytes" is 13 bytes, and the nested name plus "-bytes" is 21
// + 6 = 27.
TEST(Pack, ExtractAllWritesEntriesBelowTheFolderOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), out + QStringLiteral("/link")));
    const QString absolute = dir.filePath(QStringLiteral("abs.bin"));
    // Names are cut to 60 bytes, and a cut absolute path would test something else.
    ASSERT_LE(absolute.toUtf8().size(), 60) << "temporary folder name too long for this case";

    TlmDataBuilder b;
    struct Entry {
        QString name;
        bool written;
        QString where; // relative to the temporary folder
    };
    const QList<Entry> entries = {
        {"top.bin", true, "out/top.bin"},
        {"sub\\deeper\\nested.bin", true, "out/sub/deeper/nested.bin"},
        {"..\\escape.bin", false, "escape.bin"},
        {"sub\\..\\..\\escape2.bin", false, "escape2.bin"},
        {"a/../../escape3.bin", false, "escape3.bin"},
        {absolute, false, "abs.bin"},
        {"link\\through.bin", false, "elsewhere/through.bin"},
        {"folder\\", false, "out/folder"},
    };
    for (const Entry& e : entries)
        ASSERT_TRUE(b.WriteStream(e.name.toUtf8() + "-bytes", e.name, btCustom));
    QStringList progress;
    b.OnExtractProgress = [&](int i, const QString& path, uint32_t size) {
        progress << QStringLiteral("%1 %2 %3").arg(i).arg(QDir::fromNativeSeparators(path)).arg(size);
    };
    EXPECT_TRUE(b.ExtractAll(out));
    for (const Entry& e : entries) {
        QFile f(dir.filePath(e.where));
        const bool isFile = QFileInfo(f.fileName()).isFile();
        EXPECT_EQ(isFile, e.written) << e.name.toStdString();
        if (e.written && f.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(f.readAll(), e.name.toUtf8() + "-bytes");
        }
    }
    EXPECT_EQ(progress, QStringList({QStringLiteral("0 %1/top.bin 13").arg(out),
                                     QStringLiteral("1 %1/sub/deeper/nested.bin 27").arg(out)}));

    // A missing target folder and a builder with no entries both return false.
    EXPECT_FALSE(b.ExtractAll(dir.filePath(QStringLiteral("missing"))));
    TlmDataBuilder empty;
    EXPECT_FALSE(empty.ExtractAll(out));
}

// Clear resets entries, data and tag, but Header keeps the count of 2 from the last save.
TEST(Pack, ClearEmptiesEverythingButTheHeader) {
    TlmDataBuilder b;
    b.SetTag(17);
    Fill(b, {"a", "b"});
    SaveBytes(b);
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.DataSize(), 0);
    EXPECT_EQ(b.Tag(), 0);
    EXPECT_EQ(b.Header().Count, 2);
    EXPECT_TRUE(b.Files().isEmpty());
}

} // namespace

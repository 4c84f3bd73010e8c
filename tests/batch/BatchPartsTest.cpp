// One picture's job and the two writers, each on its own.
#include "BatchTestUtils.h"
#include "batch/BatchPicture.h"
#include "batch/BatchWriters.h"
#include "core/DrawImage.h"
#include "imageio/PictureIo.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace moyin;
using namespace moyin::test;

TEST(BatchPicture, OutcomeOfOnePicture) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString good = tmp.filePath("good.png"), junk = tmp.filePath("junk.png"),
                  cut = tmp.filePath("cut.jpg");
    WritePicture(good, MakePicture(30, 20));
    WriteFile(junk, "no picture");
    const QByteArray jpeg = Encode(MakePicture(400, 300), "jpeg"); // cut in its scan data, past the header
    WriteFile(cut, jpeg.left(jpeg.size() / 2));
    struct Case {
        QString file;
        bool custom;
        int w, h;
        bool allowDamaged, cancel;
        TPictureResult::TOutcome outcome;
        QString reasonHas;
        QSize size; // of the output, when there is one
    } cases[] = {
        {good, false, 0, 0, false, false, TPictureResult::Ok, "", {30, 20}},
        {good, true, 8, 6, false, false, TPictureResult::Ok, "", {8, 6}},
        {good, true, 999999, 999999, false, false, TPictureResult::TooLarge, "999999", {}},
        {junk, false, 0, 0, false, false, TPictureResult::Undecodable, "", {}},
        {tmp.filePath("missing.png"), false, 0, 0, false, false, TPictureResult::Unreadable, "", {}},
        {cut, false, 0, 0, false, false, TPictureResult::Damaged, QStringLiteral("数据提前结束"), {}},
        {cut, false, 0, 0, true, false, TPictureResult::Ok, QStringLiteral("数据提前结束"), {400, 300}},
        {good, false, 0, 0, false, true, TPictureResult::Cancelled, "", {}},
    };
    for (const auto& c : cases) {
        TPictureSettings s;
        s.Options.CustomSize = c.custom;
        s.Options.Width = c.w;
        s.Options.Height = c.h;
        s.Options.AllowDamaged = c.allowDamaged;
        const std::atomic<bool> cancel{c.cancel};
        const TPictureResult r = RenderPicture(c.file, s, cancel);
        const std::string what = QFileInfo(c.file).fileName().toStdString() + " " + std::to_string(c.w);
        EXPECT_EQ(r.Outcome, c.outcome) << what;
        EXPECT_TRUE(r.Reason.contains(c.reasonHas)) << what << ": " << r.Reason.toStdString();
        if (c.outcome == TPictureResult::Ok)
            EXPECT_EQ(QImage::fromData(r.Encoded).size(), c.size) << what;
        else
            EXPECT_TRUE(r.Encoded.isEmpty()) << what;
    }
}

TEST(BatchPicture, PixelsInFlightComeFromTheHeader) {
    QTemporaryDir tmp;
    const QString f = tmp.filePath("p.png");
    WritePicture(f, MakePicture(40, 30));
    TBatchOptions o;
    EXPECT_EQ(PicturePixels(f, o), 1200);
    o.CustomSize = true;
    o.Width = 100;
    o.Height = 10;
    EXPECT_EQ(PicturePixels(f, o), 1200 + 1000);
    WriteFile(tmp.filePath("junk.png"), "no picture");
    o.CustomSize = false;
    EXPECT_EQ(PicturePixels(tmp.filePath("junk.png"), o), 0);
}

TEST(BatchPicture, AJpegMadeSmallerCountsOnlyWhatItIsDecodedTo) {
    // Made smaller, a JPEG is decoded at M/8 of its size: a 1600 x 1200 photo to a long side of
    // 400 is decoded at 400 x 300, never at full size, and several such pictures fit the bound at
    // once. A PNG is decoded whole, and an enlargement too.
    QTemporaryDir tmp;
    const QString jpeg = tmp.filePath("p.jpg"), png = tmp.filePath("p.png");
    WriteFile(jpeg, Encode(MakePicture(1600, 1200), "jpeg"));
    WritePicture(png, MakePicture(1600, 1200));
    TBatchOptions o;
    o.LongSide = 400;
    EXPECT_EQ(PicturePixels(jpeg, o), 400 * 300 + 400 * 300);
    EXPECT_EQ(PicturePixels(png, o), 1600 * 1200 + 400 * 300);
    o.LongSide = 700; // 7 / 16: decoded at 4 / 8, 800 x 600
    EXPECT_EQ(PicturePixels(jpeg, o), 800 * 600 + 700 * 525);
    o.LongSide = 3200;
    o.Upscale = true;
    EXPECT_EQ(PicturePixels(jpeg, o), 1600 * 1200 + 3200 * 2400);
    // Fitting a box: the turn is not known, so the larger of both ways up counts.
    o = TBatchOptions();
    o.FitWidth = 400;
    o.FitHeight = 400;
    EXPECT_EQ(PicturePixels(jpeg, o), 400 * 300 + 400 * 300);
}

TEST(BatchWriters, WhereTheArchiveGoes) {
    // Whether an archive was there, entries written, whether the run completed ->
    // where the archive goes ("" none), and whether the old one is untouched.
    struct Case {
        bool existed;
        int entries;
        bool complete;
        QString archive;
    } cases[] = {
        {false, 0, true, "out.zip"}, // an empty folder still gives an (empty) archive
        {true, 0, true, ""},         // nothing to write: the old archive stays
        {true, 0, false, ""},         {false, 0, false, ""},
        {false, 2, true, "out.zip"},  {true, 2, true, "out.zip"},      // a complete run replaces it
        {false, 2, false, "out.zip"}, {true, 2, false, "out (2).zip"}, // an incomplete one goes beside it
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        const QString target = tmp.filePath("out.zip");
        const QByteArray old = "the old archive";
        if (c.existed)
            WriteFile(target, old);
        TBatchOptions o;
        o.OutZip = true;
        o.OutPath = target;
        TBatchPlan plan;
        plan.Ext = ".png";
        auto writer = NewZipWriter(o, plan);
        for (int i = 0; i < c.entries; ++i) {
            TPictureResult p;
            p.Outcome = TPictureResult::Ok;
            p.Encoded = Encode(MakePicture(5, 5), "png");
            EXPECT_TRUE(writer->Write(QStringLiteral("p%1").arg(i), p).Ok);
        }
        const TWriterEnd end = writer->Finish(c.complete);
        const std::string what =
            std::to_string(c.existed) + std::to_string(c.entries) + std::to_string(c.complete);
        EXPECT_EQ(QFileInfo(end.Archive).fileName(), c.archive) << what;
        EXPECT_FALSE(end.Lost) << what;
        if (c.existed && c.archive != "out.zip") {
            EXPECT_EQ(ReadFile(target), old) << what;
        }
        if (!c.archive.isEmpty()) {
            const ZipListing z = ReadZipWithPython(end.Archive);
            ASSERT_TRUE(z.valid) << what << z.error.toStdString();
            EXPECT_EQ(z.entries.size(), c.entries) << what;
        }
        QStringList expected = c.existed ? QStringList{"out.zip"} : QStringList{};
        if (!c.archive.isEmpty() && !expected.contains(c.archive))
            expected << c.archive;
        expected.sort();
        EXPECT_EQ(FilesIn(tmp.path()), expected) << what; // no temporary left behind
    }
}

TEST(BatchWriters, FolderOutputsNeverReplaceInputsOrEachOther) {
    QTemporaryDir tmp;
    const QString in = tmp.filePath("a.png");
    WritePicture(in, MakePicture(5, 5));
    TBatchOptions o;
    o.OutPath = tmp.path();
    TBatchPlan plan;
    plan.Files << in;
    plan.Ext = ".png";
    auto writer = NewFolderWriter(o, plan);
    const QByteArray before = ReadFile(in);
    QStringList renamed;
    for (int i = 0; i < 3; ++i) {
        TPictureResult p;
        p.Outcome = TPictureResult::Ok;
        p.Encoded = QByteArray::number(i);
        const TWriteResult w = writer->Write("a", p);
        EXPECT_TRUE(w.Ok) << w.Reason.toStdString();
        EXPECT_TRUE(w.Renamed);
    }
    EXPECT_EQ(ReadFile(in), before);
    EXPECT_EQ(FilesIn(tmp.path()), QStringList({"a (2).png", "a (3).png", "a (4).png", "a.png"}));
    EXPECT_EQ(ReadFile(tmp.filePath("a (4).png")), "2");
}

TEST(BatchWriters, SystemReasonsInTheProgramsWords) {
    struct Case {
        int error;
        QString reason;
        bool everyFile;
    } cases[] = {
        {ENOSPC, QStringLiteral("磁盘空间不足"), true},
        {EDQUOT, QStringLiteral("磁盘空间不足"), true},
        {EACCES, QStringLiteral("没有写入权限"), true},
        {EROFS, QStringLiteral("文件系统是只读的"), true},
        {ENAMETOOLONG, QStringLiteral("文件名过长"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemReason(c.error), c.reason) << c.error;
        EXPECT_EQ(HitsEveryFile(c.error), c.everyFile) << c.error;
    }
}

// The stretch to a custom size no longer reaches the compositor as PNG bytes when the stretched
// picture is opaque: the output must still be what that route made, with and without
// transparency, turned or not.
TEST(BatchPicture, ACustomSizeDrawsWhatItsPngRouteDrew) {
    QTemporaryDir tmp;
    QImage translucent = MakePicture(64, 40).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xffffff) | (uint(x * 4 + y) << 24));
    const QString opaque = tmp.filePath("opaque.jpg"), clear = tmp.filePath("clear.png");
    WritePicture(opaque, MakePicture(64, 40, Qt::blue, Qt::yellow));
    WritePicture(clear, translucent);
    for (const QString& file : {opaque, clear})
        for (const QSize size : {QSize(150, 70), QSize(33, 90)}) {
            SCOPED_TRACE(
                (QFileInfo(file).fileName() + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height()))
                    .toStdString());
            TPictureSettings s;
            s.Options.CustomSize = true;
            s.Options.Width = size.width();
            s.Options.Height = size.height();
            s.Options.ExtIndex = 0; // PNG keeps every pixel
            const std::atomic<bool> cancel{false};
            const TPictureResult r = RenderPicture(file, s, cancel);
            ASSERT_EQ(r.Outcome, TPictureResult::Ok) << r.Reason.toStdString();
            TDrawImage route(
                ResizeImageStream(ReadFile(file), size.height(), size.width(), InterpolationModeLowQuality),
                QString(), {});
            // Both through the same encoder, so only what the compositor drew can differ.
            const QImage expected = QImage::fromData(EncodePicture(route.Render(), TOutputFormat::Png))
                                        .convertToFormat(QImage::Format_ARGB32);
            const QImage got = QImage::fromData(r.Encoded).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(got.size(), size);
            EXPECT_EQ(got, expected);
        }
}

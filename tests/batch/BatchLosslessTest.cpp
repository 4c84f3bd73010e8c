// JPEG written keeping every block outside the labels, through the batch engine: the rest of the
// picture decodes exactly as the input, the labels look as the normal path draws them, the jobs
// it cannot do are drawn the normal way and named, and workers never change a byte.
#include "batch/BatchLossless.h"
#include "../common/LibjpegCodec.h"
#include "BatchTestUtils.h"
#include "FixtureImages.h"
#include "batch/BatchJob.h"
#include "core/DrawImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <random>
#include <stdexcept>

using namespace moyin;
using namespace moyin::test;

namespace {

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QImage DecodeBytes(const QByteArray& bytes) {
    return QImage::fromData(bytes, "jpeg").convertToFormat(QImage::Format_RGB32);
}

DrawScene LabelScene() {
    DrawScene scene;
    scene.TextLabels.push_back(
        {"WATERMARK", "DejaVu Sans", 20, Qt::yellow, true, false, false, false, 60, 50});
    scene.TextLabels.push_back({"2026", "DejaVu Sans", 12, Qt::blue, false, false, false, false, 200, 180});
    return scene;
}

// Pixels of the MCUs (mcu x mcu) the scene's labels touch.
std::vector<bool> TouchedMask(const DrawScene& scene, QSize size, int mcu) {
    // The mask is row-major with one entry per pixel, read back as mask[y * width + x] by every
    // test below.
    std::vector<bool> mask(size_t(size.width() * size.height()), false);
    // Only width and height are set here; LabelArea gets these facts together with the size and
    // returns the rectangles the labels cover.
    TPictureFacts facts;
    facts.Width = size.width();
    facts.Height = size.height();
    for (QRect r : LabelArea(scene, facts, size).Rects) {
        // Each rectangle is clipped to the picture first, so a label running past an edge only
        // marks blocks inside the picture.
        r = r.intersected(QRect(QPoint(0, 0), size));
        if (r.isEmpty())
            continue;
        // Left and top round down to the grid. Right and bottom are inclusive in QRect, so the
        // block holding them is included: with mcu 8, a rect spanning x 61..130 gives x0 = 56 and
        // x1 = min(width, 136).
        const int x0 = r.left() / mcu * mcu, y0 = r.top() / mcu * mcu;
        // Clamping to the picture keeps a partial block at the right or bottom edge inside the
        // mask. With mcu 1 the mask is just the clipped label rectangles.
        const int x1 = std::min(size.width(), (r.right() / mcu + 1) * mcu);
        const int y1 = std::min(size.height(), (r.bottom() / mcu + 1) * mcu);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                mask[size_t(y * size.width() + x)] = true;
    }
    return mask;
}

// Each test gets its own temporary tree: the input folder "photos" and one output folder per run,
// named by the test, so runs can be compared file against file.
class BatchLossless : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("photos");
        ASSERT_TRUE(QDir().mkpath(in));
    }
    // Only the output folder name, lossless mode and worker count vary; ExtIndex 1 and
    // BatchQualitySource are the same for every run unless a test changes them afterwards.
    TBatchOptions Options(const QString& outName, bool lossless, int jobs = 1) const {
        TBatchOptions o;
        o.ImageFolder = in;
        o.OutPath = tmp.filePath(outName);
        QDir().mkpath(o.OutPath);
        o.ExtIndex = 1;
        o.Jobs = jobs;
        o.LosslessJpeg = lossless;
        o.Quality = BatchQualitySource;
        return o;
    }
    // The stop flag is never set, so RunBatch returns only after the whole folder is done.
    TBatchResult Run(const TBatchOptions& o, const DrawScene& scene) const {
        std::atomic<bool> stop{false};
        return RunBatch(o, scene, stop);
    }

    // Removed with everything written into it when the fixture is destroyed.
    QTemporaryDir tmp;
    QString in;
};

TEST_F(BatchLossless, OutsideTheTouchedBlocksTheOutputDecodesAsTheInput) {
    // 320 x 240 is a multiple of 8 both ways, so with 1x1 sampling the 8-pixel block grid covers
    // the picture with no partial blocks.
    const QImage photo = PhotoLike(320, 240, 7);
    const QByteArray input = EncodeJpeg(photo, 1, 1, false);
    WriteFile(in + "/photo.jpg", input);
    const DrawScene scene = LabelScene();

    // The same scene is written twice: lossless into "kept", and re-encoded into "normal" as the
    // reference for how the labels should look.
    const TBatchResult kept = Run(Options("kept", true), scene);
    ASSERT_EQ(kept.Written, 1);
    EXPECT_TRUE(kept.LosslessFallbacks.isEmpty()) << kept.LosslessFallbacks.join('\n').toStdString();
    const TBatchResult normal = Run(Options("normal", false), scene);
    ASSERT_EQ(normal.Written, 1);

    // All three are decoded the same way, so any difference comes from the bytes written, not from
    // the decoder.
    const QImage before = DecodeBytes(input);
    const QImage after = DecodeBytes(ReadFile(tmp.filePath("kept/photo.jpg")));
    const QImage drawn = DecodeBytes(ReadFile(tmp.filePath("normal/photo.jpg")));
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(drawn.size(), before.size());
    // Block size 8 matches the 1x1 sampling used to encode the input.
    const std::vector<bool> touched = TouchedMask(scene, before.size(), 8);

    // The composite the normal path encodes, before any rounding.
    TDrawImage draw(input, QString(), scene);
    const QImage composite = draw.Render().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(composite.size(), before.size());

    // The two error sums add absolute R, G and B differences over the touched pixels only: one for
    // the lossless output against the composite, one for the normal output against it.
    int outsideDiffering = 0, insideChanged = 0, insidePixels = 0;
    long long keptError = 0, normalError = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = after.pixel(x, y);
            // Outside the touched blocks equality is exact, with no tolerance: a single changed
            // pixel fails the test.
            if (!touched[size_t(y * before.width() + x)]) {
                outsideDiffering += a != before.pixel(x, y);
                continue;
            }
            ++insidePixels;
            insideChanged += a != before.pixel(x, y);
            const QRgb c = composite.pixel(x, y), n = drawn.pixel(x, y);
            keptError +=
                std::abs(qRed(a) - qRed(c)) + std::abs(qGreen(a) - qGreen(c)) + std::abs(qBlue(a) - qBlue(c));
            normalError +=
                std::abs(qRed(n) - qRed(c)) + std::abs(qGreen(n) - qGreen(c)) + std::abs(qBlue(n) - qBlue(c));
        }
    EXPECT_EQ(outsideDiffering, 0);
    ASSERT_GT(insidePixels, 0);
    // The labels were drawn, and where they are the output is the normal path's composite up to
    // JPEG's rounding: no further from it than the normal path's own output.
    EXPECT_GT(insideChanged, insidePixels / 10);
    // Mean error per channel sample over the touched blocks: with 1000 touched pixels, keptError
    // may reach 12000 and no more.
    EXPECT_LE(double(keptError) / (3 * insidePixels), 4.0);
    EXPECT_LE(keptError, normalError);
}

// Each picture gets its own facts, as on the normal path: its place in the run for {index}, and a
// label outside it is a clip, reported and (with SkipClipped) left out.
TEST_F(BatchLossless, EachPictureGetsItsOwnFactsAndClips) {
    // Three pictures with different seeds, so that "{index}" is rendered with a different value in
    // each and a shared rendering would show up.
    for (int i = 0; i < 3; ++i)
        WriteFile(in + QStringLiteral("/p%1.jpg").arg(i),
                  EncodeJpeg(PhotoLike(240, 160, 11 + i), 1, 1, false));
    DrawScene scene;
    scene.TextLabels.push_back(
        {"#{index}", "DejaVu Sans", 28, Qt::yellow, true, false, false, false, 40, 40});
    const TBatchResult kept = Run(Options("kept", true), scene);
    const TBatchResult normal = Run(Options("normal", false), scene);
    ASSERT_EQ(kept.Written, 3);
    ASSERT_EQ(normal.Written, 3);
    EXPECT_TRUE(kept.LosslessFallbacks.isEmpty()) << kept.LosslessFallbacks.join('\n').toStdString();
    // Pairs each normal output with the lossless output of the same name.
    for (const QString& name : QDir(tmp.filePath("normal")).entryList(QDir::Files)) {
        const QImage a = DecodeBytes(ReadFile(tmp.filePath("kept/" + name)));
        const QImage b = DecodeBytes(ReadFile(tmp.filePath("normal/" + name)));
        ASSERT_EQ(a.size(), b.size());
        long long error = 0;
        // A 120 x 60 window around the label at 40,40. The divisor below, 3 * 60 * 120, is the
        // number of channel samples in it.
        for (int y = 30; y < 90; ++y)
            for (int x = 30; x < 150; ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                error += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q));
            }
        // JPEG's rounding only: another number drawn there would differ by far more.
        EXPECT_LE(double(error) / (3 * 60 * 120), 4.0) << name.toStdString();
    }

    // A copy of the scene with only the label moved.
    DrawScene outside = scene;
    outside.TextLabels.front().Left = 200; // runs past the right edge of every picture
    TBatchOptions skip = Options("skipped", true);
    // With SkipClipped every picture is counted as clipped and none is written, so the output
    // folder stays empty.
    skip.SkipClipped = true;
    const TBatchResult skipped = Run(skip, outside);
    EXPECT_EQ(skipped.Written, 0);
    EXPECT_EQ(skipped.Clipped, 3);
    EXPECT_TRUE(QDir(tmp.filePath("skipped")).entryList(QDir::Files).isEmpty());
    // Without SkipClipped all three are written and still counted as clipped.
    const TBatchResult warned = Run(Options("warned", true), outside);
    EXPECT_EQ(warned.Written, 3);
    EXPECT_EQ(warned.Clipped, 3);
}

TEST_F(BatchLossless, EveryChromaSamplingKeepsTheUntouchedMcus) {
    // With subsampled chroma, smoothing reaches one pixel across an MCU edge: the pixels of the
    // MCUs that are neither touched nor next to a touched one decode exactly as the input.
    struct Case {
        int h, v;
    } cases[] = {{1, 1}, {2, 1}, {2, 2}};
    const DrawScene scene = LabelScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "x" << c.v);
        // The input folder is emptied so that each case's run sees only its own picture.
        QDir(in).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(in));
        // 200 rows is a multiple of 8 but not of 16, so the 2x2 case ends in a partial MCU row.
        const QByteArray input = EncodeJpeg(PhotoLike(256, 200, 11), c.h, c.v, false);
        WriteFile(in + "/p.jpg", input);
        const QString outName = QStringLiteral("out%1%2").arg(c.h).arg(c.v);
        const TBatchResult r = Run(Options(outName, true), scene);
        ASSERT_EQ(r.Written, 1);
        ASSERT_TRUE(r.LosslessFallbacks.isEmpty());
        const QImage before = DecodeBytes(input);
        const QImage after = DecodeBytes(ReadFile(tmp.filePath(outName + "/p.jpg")));
        const int mcuW = 8 * c.h, mcuH = 8 * c.v;
        // A mask at pixel size: the neighbourhood test below widens it by whole MCUs.
        std::vector<bool> touched = TouchedMask(scene, before.size(), 1);
        int differing = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                bool near = false;
                // For each pixel, the 3 x 3 MCUs around its own MCU are scanned, clamped to the
                // picture. With 16 x 8 MCUs, pixel (40,10) has mx 2 and my 1, so tx runs over
                // 16..63 and ty over 0..23.
                const int mx = x / mcuW, my = y / mcuH;
                for (int ty = std::max(0, (my - 1) * mcuH);
                     ty < std::min(before.height(), (my + 2) * mcuH) && !near; ++ty)
                    for (int tx = std::max(0, (mx - 1) * mcuW);
                         tx < std::min(before.width(), (mx + 2) * mcuW); ++tx)
                        if (touched[size_t(ty * before.width() + tx)]) {
                            near = true;
                            // The break leaves only the tx loop; the "!near" in the ty condition
                            // ends the outer one.
                            break;
                        }
                if (!near)
                    differing += after.pixel(x, y) != before.pixel(x, y);
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(BatchLossless, ATurnedPhotoGetsItsLabelsUprightAndKeepsItsTag) {
    // Stored 160 x 96 and shown turned a quarter (orientation 6): 96 x 160 upright, on the same
    // 8-pixel grid.
    TFixtureMetadata tags;
    // Both tags must come through the lossless path unchanged.
    tags.Exif = {{"Exif.Image.Orientation", "6"}, {"Exif.Image.Make", "Moyin Phone"}};
    const QByteArray input = WithMetadata(EncodeJpeg(PhotoLike(160, 96, 5), 1, 1, false), tags);
    WriteFile(in + "/turned.jpg", input);
    DrawScene scene;
    // The top of 100 lies below the stored height of 96, so the label lands in the picture only if
    // it is laid out on the upright 96 x 160 frame.
    scene.TextLabels.push_back({"UP", "DejaVu Sans", 14, Qt::yellow, true, false, false, false, 8, 100});
    const TBatchResult r = Run(Options("turned", true), scene);
    ASSERT_EQ(r.Written, 1);
    ASSERT_TRUE(r.LosslessFallbacks.isEmpty()) << r.LosslessFallbacks.join('\n').toStdString();
    const QByteArray output = ReadFile(tmp.filePath("turned/turned.jpg"));
    const TSeenMetadata seen = SeeMetadata(output);
    EXPECT_EQ(seen.Get("Exif.Image.Orientation"), "6");
    EXPECT_EQ(seen.Get("Exif.Image.Make"), "Moyin Phone");

    // With auto-transform the reader applies the Exif orientation, so input and output are
    // compared in the same upright frame.
    auto upright = [](const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        return reader.read().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = upright(input), after = upright(output);
    // Confirms that the tag was honoured: 160 x 96 stored is shown as 96 x 160.
    ASSERT_EQ(before.size(), QSize(96, 160));
    ASSERT_EQ(after.size(), before.size());
    // 160 and 96 are both multiples of 8, so the stored block grid maps onto an 8-pixel grid in
    // the upright frame.
    const std::vector<bool> touched = TouchedMask(scene, before.size(), 8);
    int outside = 0, inside = 0, insidePixels = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const bool changed = after.pixel(x, y) != before.pixel(x, y);
            if (touched[size_t(y * before.width() + x)]) {
                ++insidePixels;
                inside += changed;
            } else {
                outside += changed;
            }
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, insidePixels / 10); // drawn where the upright layout puts the label
}

TEST_F(BatchLossless, JobsItCannotDoAreDrawnNormallyAndNamed) {
    // Each case has a trace name, a change applied to the options and the scene, whether the input
    // is PNG, and the text the one reported fallback must end with.
    struct Case {
        const char* name;
        void (*change)(TBatchOptions&, DrawScene&);
        bool pngInput;
        QString reason;
    } cases[] = {
        {"resize", [](TBatchOptions& o, DrawScene&) { o.LongSide = 100; }, false, QStringLiteral("需要缩放")},
        {"gray after with an opacity",
         [](TBatchOptions& o, DrawScene&) {
             // Gray together with an opacity falls back; Gray alone stays lossless, as the gray
             // test below requires.
             o.Gray = true;
             o.Alpha = 60;
         },
         false, QStringLiteral("设置了图片不透明度")},
        {"gray before",
         [](TBatchOptions& o, DrawScene&) {
             o.Gray = true;
             o.GrayBefore = true;
         },
         false, QStringLiteral("需要先将原图转为灰度")},
        {"strip", [](TBatchOptions& o, DrawScene&) { o.Strip = TStripMode::Gps; }, false,
         QStringLiteral("需要删除元数据")},
        {"tiled",
         [](TBatchOptions&, DrawScene& s) {
             // The expected reason comes from LosslessTiledReason itself rather than from a
             // literal.
             s.TextLabels[0].Tile = TLabelTile{10, 10};
         },
         false, LosslessTiledReason()},
        {"png input", [](TBatchOptions&, DrawScene&) {}, true, QStringLiteral("原图不是 JPEG")},
    };
    // Gives each case its own output folder.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(in).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(in));
        const QImage photo = PhotoLike(160, 120, 3);
        if (c.pngInput)
            WriteFile(in + "/a.png", EncodePng(photo));
        else
            WriteFile(in + "/a.jpg", EncodeJpeg(photo, 2, 2, false));
        TBatchOptions o = Options(QStringLiteral("fb%1").arg(n++), true);
        DrawScene scene = LabelScene();
        // The change is applied to the standard two-label scene.
        c.change(o, scene);
        const TBatchResult r = Run(o, scene);
        // The picture is still written, and exactly one report line names the file and ends with
        // the reason.
        EXPECT_EQ(r.Written, 1);
        ASSERT_EQ(r.LosslessFallbacks.size(), 1);
        EXPECT_TRUE(r.LosslessFallbacks[0].contains(c.pngInput ? "a.png" : "a.jpg"));
        EXPECT_TRUE(r.LosslessFallbacks[0].endsWith(c.reason)) << r.LosslessFallbacks[0].toStdString();
    }
}

// Gray after the labels on the blocks: every pixel gray, and outside the labels' MCUs exactly the
// luma of the input; the normal path's gray (its own weights, on the decoded colours) is within
// JPEG's rounding of it.
TEST_F(BatchLossless, GrayAfterTheLabelsKeepsTheLumaOfTheUntouchedMcus) {
    const QImage photo = PhotoLike(256, 200, 9);
    const QByteArray input = EncodeJpeg(photo, 2, 2, false);
    WriteFile(in + "/a.jpg", input);
    // Both runs turn gray after the labels; only the lossless mode differs.
    TBatchOptions kept = Options("gray-kept", true), normal = Options("gray-normal", false);
    kept.Gray = normal.Gray = true;
    const TBatchResult r = Run(kept, LabelScene());
    ASSERT_EQ(r.Written, 1);
    EXPECT_TRUE(r.LosslessFallbacks.isEmpty()) << r.LosslessFallbacks.join("; ").toStdString();
    ASSERT_EQ(Run(normal, LabelScene()).Written, 1);
    const QByteArray written = ReadFile(tmp.filePath("gray-kept/a.jpg"));
    const QImage out = DecodeBytes(written);
    const QImage usual = DecodeBytes(ReadFile(tmp.filePath("gray-normal/a.jpg")));
    // The luma planes are compared through DecodeLuma, separately from the RGB decode above.
    const QImage luma = DecodeLuma(input), lumaOut = DecodeLuma(written);
    ASSERT_EQ(out.size(), photo.size());
    // Block size 16, because 2x2 sampling gives 16 x 16 MCUs.
    const std::vector<bool> touched = TouchedMask(LabelScene(), photo.size(), 16);
    double diff = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            // ASSERT stops at the first mismatch and prints its coordinates.
            if (!touched[size_t(y * out.width() + x)]) {
                ASSERT_EQ(lumaOut.pixelColor(x, y), luma.pixelColor(x, y)) << x << "," << y;
            }
            // Red alone is enough, since every output pixel was just asserted to be gray.
            diff += std::abs(qRed(p) - qRed(usual.pixel(x, y)));
        }
    EXPECT_LT(diff / (out.width() * out.height()), 2.5);
}

TEST_F(BatchLossless, WithoutTheOptionNothingIsReported) {
    // A PNG input, which produces a fallback when lossless is requested, reports nothing when it
    // is not.
    WriteFile(in + "/a.png", EncodePng(PhotoLike(64, 48, 1)));
    const TBatchResult r = Run(Options("plain", false), LabelScene());
    EXPECT_EQ(r.Written, 1);
    EXPECT_TRUE(r.LosslessFallbacks.isEmpty());
}

// Every variant gives the same bytes on one worker and on several.
TEST_F(BatchLossless, OneWorkerAndManyWriteTheSameBytes) {
    // Six pictures with widths 200 to 240 in steps of 8 and different seeds.
    for (int i = 0; i < 6; ++i)
        WriteFile(in + QStringLiteral("/p%1.jpg").arg(i),
                  EncodeJpeg(PhotoLike(200 + 8 * i, 150, unsigned(i)), 2, 2, false));
    struct Case {
        const char* name;
        void (*change)(TBatchOptions&);
    } cases[] = {
        {"lossless jpeg", [](TBatchOptions&) {}},
        {"lossless jpeg, gray after", [](TBatchOptions& o) { o.Gray = true; }},
        {"jpeg", [](TBatchOptions& o) { o.LosslessJpeg = false; }},
        {"gray after",
         [](TBatchOptions& o) {
             o.LosslessJpeg = false;
             o.Gray = true;
         }},
        {"gray after, png, opacity",
         [](TBatchOptions& o) {
             o.Gray = true;
             o.Alpha = 60;
             // ExtIndex 0 is the PNG output, as in the "png" case below.
             o.ExtIndex = 0;
         }},
        {"png", [](TBatchOptions& o) { o.ExtIndex = 0; }},
        {"resize", [](TBatchOptions& o) { o.LongSide = 120; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString one = QStringLiteral("one%1").arg(n), many = QStringLiteral("many%1").arg(n);
        ++n;
        // The base is lossless on one worker against four; each case then changes both option sets
        // in the same way.
        TBatchOptions a = Options(one, true, 1), b = Options(many, true, 4);
        c.change(a);
        c.change(b);
        ASSERT_EQ(Run(a, LabelScene()).Written, 6);
        ASSERT_EQ(Run(b, LabelScene()).Written, 6);
        // Sorted by name; each file in "one" is compared byte for byte with the file of the same
        // name in "many".
        const QStringList files = QDir(tmp.filePath(one)).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 6);
        for (const QString& f : files)
            EXPECT_EQ(ReadFile(tmp.filePath(one + "/" + f)), ReadFile(tmp.filePath(many + "/" + f)))
                << f.toStdString();
    }
}

} // namespace

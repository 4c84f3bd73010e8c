// moyin-cli batch in a child process, on real pictures, a real image library and real archives.
#include "BatchTestUtils.h"
#include "library/ImageStore.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace moyin;
using namespace moyin::test;

namespace {

// The outcome of one child run: code stays -1 when the process did not finish in time or did not
// exit normally, so a test expecting 0, 1 or 2 fails on such a run rather than passing by chance.
struct CliRun {
    int code = -1;
    QString out, err;
};

// Starts the CLI at the path fixed by the build, always with "batch" in front of the given
// arguments, and waits up to 120 seconds; on timeout it returns the default result without reading
// either stream.
CliRun RunCli(const QStringList& args) {
    CliRun r;
    QProcess p;
    p.start(QStringLiteral(MOYIN_CLI_PATH), QStringList{"batch"} + args);
    if (!p.waitForFinished(120000))
        return r;
    // An exit code means something only after a normal exit; a crash is reported as -1 like a
    // timeout.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Each test gets a fresh temporary folder with an input folder named 相册, an arrangement holding
// one text label and one image label with id 77, and a library file that holds image 77.
class BatchCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        in = tmp.filePath("相册");
        ASSERT_TRUE(QDir().mkpath(in));
        arrangement = tmp.filePath("a.json");
        WriteFile(arrangement,
                  R"({"version": 1,
                      "text_labels": [{"text": "墨印", "font": "DejaVu Sans", "size": 12, "color": "#ff0000",
                                       "bold": false, "italic": false, "underline": false, "strikeout": false,
                                       "left": 4, "top": 4}],
                      "image_labels": [{"id": 77, "left": 30, "top": 5, "width": 10, "height": 10}]})");
        // The image label's picture lives in a real library file.
        library = tmp.filePath("DATA.db3");
        // The library is filled and closed again before any test starts the CLI, which opens the
        // same file through --library.
        OpenImageLibrary(library);
        // The id 77 is the one the arrangement's image label refers to; the stored picture is 4x4
        // while the label asks for 10x10.
        AddLibraryImage("blue", 4, 4, Encode(MakePicture(4, 4, Qt::blue, Qt::blue), "png"), 77);
        CloseImageLibrary();
    }
    QTemporaryDir tmp;
    QString in, arrangement, library;
};

} // namespace

// Three pictures with two jobs; --zip-folder puts every entry under the input folder's name, and
// --format png turns each .jpg into .png.
TEST_F(BatchCli, WatermarksAFolderIntoAnArchiveUnderTheFolderName) {
    for (int i = 0; i < 3; ++i)
        WritePicture(in + QStringLiteral("/p%1.jpg").arg(i), MakePicture(60, 40));
    const QString zip = tmp.filePath("out.zip");
    const CliRun r = RunCli({"--arrangement", arrangement, "--library", library, in, "--zip", zip,
                             "--zip-folder", "--format", "png", "--jobs", "2"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("写入 3 个"))) << r.out.toStdString();
    // The archive must read back as valid, and the names are sorted so the check does not depend
    // on entry order.
    const ZipListing z = ReadZipWithPython(zip);
    ASSERT_TRUE(z.valid) << z.error.toStdString();
    QStringList names = z.Names();
    names.sort();
    EXPECT_EQ(names, QStringList({"相册/p0.png", "相册/p1.png", "相册/p2.png"}));
}

TEST_F(BatchCli, FolderOutputWithSizeGrayAndOpacity) {
    WritePicture(in + "/a.png", MakePicture(60, 40));
    // A nested output folder that does not exist yet.
    const QString out = tmp.filePath("out/sub"); // made when missing
    const CliRun r = RunCli({"--arrangement", arrangement, "--library", library, in, "--out-dir", out,
                             "--size", "80x50", "--gray", "after", "--opacity", "40"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage img = QImage(out + "/a.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(80, 50));
    // Near the bottom-right of the 80x50 result, away from the labels at (4, 4) and (30, 5); gray
    // "after" makes red equal green, and 40 percent opacity is expected as 0.4 * 255 = 102 alpha,
    // within one for rounding.
    const QRgb p = img.pixel(70, 45);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_NEAR(qAlpha(p), 102, 1);
}

TEST_F(BatchCli, ExitCodeOneWhenAPictureWasNotWritten) {
    WritePicture(in + "/a.png", MakePicture(20, 20));
    WriteFile(in + "/b.png", "broken");
    const CliRun r =
        RunCli({"--arrangement", arrangement, "--library", library, in, "--out-dir", tmp.filePath("o")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("b.png")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 个不是可识别的图像"))) << r.out.toStdString();
    EXPECT_EQ(FilesIn(tmp.filePath("o")), QStringList({"a.png"}));
}

// Each argument list is wrong in exactly one way, as its comment or odd value shows (for example a
// size without height, opacity 0, an unknown format or a missing input folder); every one must
// exit with 2 and say something on stderr.
TEST_F(BatchCli, UsageErrorsExitWithTwo) {
    const QString zip = tmp.filePath("x.zip");
    const QList<QStringList> bad = {
        {in, "--zip", zip},                                                        // no arrangement
        {"--arrangement", arrangement, in},                                        // no output
        {"--arrangement", arrangement, in, "--zip", zip, "--out-dir", tmp.path()}, // both outputs
        {"--arrangement", arrangement, in, "--out-dir", tmp.path(),
         "--zip-folder"}, // folder flag without zip
        {"--arrangement", arrangement, in, "--zip", zip, "--size", "800"},
        {"--arrangement", arrangement, in, "--zip", zip, "--gray", "sideways"},
        {"--arrangement", arrangement, in, "--zip", zip, "--opacity", "0"},
        {"--arrangement", arrangement, in, "--zip", zip, "--format", "gif"},
        {"--arrangement", arrangement, tmp.filePath("nowhere"), "--zip", zip},
        {"--arrangement", tmp.filePath("missing.json"), in, "--zip", zip},
    };
    for (const QStringList& args : bad) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // None of the refused runs may leave the archive behind.
    EXPECT_FALSE(QFileInfo::exists(zip));
}

// A picture cut off halfway is named as damaged and left out, unless the user asks for it.
TEST_F(BatchCli, DamagedPicturesAreListedAndWrittenOnlyWhenAllowed) {
    WritePicture(in + "/whole.png", MakePicture(40, 30));
    const QByteArray jpeg = Encode(MakePicture(160, 120), "jpeg");
    // Only the first half of a valid JPEG's bytes, so its data ends early.
    WriteFile(in + "/cut.jpg", jpeg.left(jpeg.size() / 2));
    struct Case {
        bool allow;
        int code;
        QStringList written;
    } cases[] = {{false, 1, {"whole.png"}}, {true, 0, {"cut.png", "whole.png"}}};
    for (const Case& c : cases) {
        const QString out = tmp.filePath(c.allow ? "allowed" : "refused");
        QStringList args{"--arrangement", arrangement, "--library", library, in, "--out-dir", out};
        if (c.allow)
            args << "--allow-damaged";
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // The summary names the damaged file under its own heading.
        if (!c.allow) {
            // The damaged file must be listed after its heading, so the name is searched from the
            // heading's position on.
            const qsizetype heading = r.out.indexOf(QStringLiteral("已损坏 (数据提前结束)"));
            EXPECT_GE(heading, 0) << r.out.toStdString();
            EXPECT_GT(r.out.indexOf(QStringLiteral("cut.jpg"), heading), heading) << r.out.toStdString();
            // The summary also points at the flag that would let the file through.
            EXPECT_TRUE(r.out.contains(QStringLiteral("--allow-damaged"))) << r.out.toStdString();
        }
        QStringList files = FilesIn(out);
        files.sort();
        EXPECT_EQ(files, c.written);
    }
}

// a.jpg has a JPEG source and b.png does not, so with --lossless-jpeg exactly one picture must be
// reported as drawn the normal way, and both outputs must still be readable.
TEST_F(BatchCli, LosslessJpegNamesEachPictureDrawnTheNormalWay) {
    WritePicture(in + "/a.jpg", MakePicture(64, 48));
    WritePicture(in + "/b.png", MakePicture(64, 48));
    const QString out = tmp.filePath("kept");
    const CliRun r = RunCli({"--arrangement", arrangement, "--library", library, in, "--out-dir", out,
                             "--format", "jpg", "--lossless-jpeg"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Gathers the stderr lines that carry the fall-back phrase; any second one fails the size
    // check.
    QStringList fellBack;
    for (const QString& line : r.err.split('\n'))
        if (line.contains(QStringLiteral("未能无损保留")))
            fellBack << line;
    ASSERT_EQ(fellBack.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(fellBack[0].contains("b.png"));
    EXPECT_TRUE(fellBack[0].contains(QStringLiteral("原图不是 JPEG")));
    EXPECT_FALSE(QImage(out + "/a.jpg").isNull());
    EXPECT_FALSE(QImage(out + "/b.jpg").isNull());
}

// The render command, not batch, so RunCli cannot be used; a plain run must keep the blocks, while
// --strip all is expected to fall back and say so.
TEST_F(BatchCli, RenderWithLosslessJpegKeepsTheBlocksOrSaysWhyNot) {
    const QString input = tmp.filePath("in.jpg");
    WritePicture(input, MakePicture(64, 48));
    struct Case {
        QStringList extra;
        bool fallsBack;
    } cases[] = {{{}, false}, {{"--strip", "all"}, true}};
    int n = 0;
    for (const Case& c : cases) {
        // Outputs are numbered r0.jpg, r1.jpg in case order, so r0.jpg is the run without extra
        // flags.
        const QString output = tmp.filePath(QStringLiteral("r%1.jpg").arg(n++));
        QProcess p;
        p.start(QStringLiteral(MOYIN_CLI_PATH),
                QStringList{"render", "--arrangement", arrangement, "--library", library, "--lossless-jpeg"} +
                    c.extra + QStringList{input, output});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(err.contains(QStringLiteral("未能无损保留")), c.fallsBack) << err.toStdString();
        EXPECT_FALSE(QImage(output).isNull());
    }
    // The picture rendered alone is the picture the batch writes, byte for byte.
    WritePicture(in + "/in.jpg", MakePicture(64, 48));
    const QString out = tmp.filePath("batch");
    ASSERT_EQ(RunCli({"--arrangement", arrangement, "--library", library, in, "--out-dir", out, "--format",
                      "jpg", "--lossless-jpeg"})
                  .code,
              0);
    EXPECT_EQ(ReadFile(out + "/in.jpg"), ReadFile(tmp.filePath("r0.jpg")));
}

// A label partly outside the picture is reported once, whether the blocks are kept or not.
TEST_F(BatchCli, RenderWithLosslessJpegReportsAClipOnce) {
    const QString input = tmp.filePath("in.jpg");
    WritePicture(input, MakePicture(64, 48));
    const QString clipped = tmp.filePath("clipped.json");
    // The text starts at x = 50 on a 64-pixel-wide picture, so it runs past the right edge; no
    // library is passed since there are no image labels.
    WriteFile(clipped, R"({"version": 1, "image_labels": [],
                      "text_labels": [{"text": "墨印工坊", "font": "DejaVu Sans", "size": 12, "color": "#ff0000",
                      "bold": false, "italic": false, "underline": false, "strikeout": false,
                      "left": 50, "top": 5}]})");
    for (const QStringList& extra : {QStringList{}, QStringList{"--strip", "all"}}) {
        QProcess p;
        p.start(QStringLiteral(MOYIN_CLI_PATH),
                QStringList{"render", "--arrangement", clipped, "--lossless-jpeg"} + extra +
                    QStringList{input, tmp.filePath("c.jpg")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        // The clip warning must appear exactly once per run, with or without --strip all.
        EXPECT_EQ(err.count(QStringLiteral("超出图片范围")), 1) << err.toStdString();
    }
}

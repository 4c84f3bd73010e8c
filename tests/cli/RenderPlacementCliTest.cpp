// moyin-cli render with anchored, styled and variable labels: clip reports and picture facts.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one CLI run. A code of -1 means a timeout and -2 a crash, so neither can pass a check
// for 0, 1 or 2.
struct Result {
    int code = -1;
    QString out, err;
};

class RenderPlacement : public ::testing::Test {
protected:
    // Every helper writes into the temporary directory, so a test stops at once if that directory
    // could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Starts the CLI named by MOYIN_CLI_UNDER_TEST, or MOYIN_CLI_PATH when that is unset. The
    // offscreen platform and the temporary directory as both runtime and working directory let it
    // run without a display. It waits up to 60 seconds; on a timeout it kills the process, records
    // a failure and returns the default Result.
    Result Run(const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(qEnvironmentVariable("MOYIN_CLI_UNDER_TEST", QStringLiteral(MOYIN_CLI_PATH)), args);
        Result r;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "moyin-cli did not finish: " << args.join(' ').toStdString();
            return r;
        }
        // A crash is reported as -2 rather than as whatever exit code Qt gives it.
        r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The input is pure white, so Ink of an untouched copy is empty and any drawn pixel shows up.
    void SavePng(const QString& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(Path(name), "png"));
    }

    // The file is closed by QFile's destructor, which writes the bytes out before the CLI is
    // started.
    void WriteText(const QString& name, const QByteArray& text) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Bounding box of the pixels that are not white.
    static QRect Ink(const QImage& img) {
        // Starts as a null rect and grows by uniting one-pixel rects, so an all-white picture
        // gives an empty box. Alpha is masked off, and only exact white counts as background, so
        // antialiased edges count as ink.
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) != 0xffffff)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QTemporaryDir dir;
};

// Builds a version 2 arrangement with one 14 px black DejaVu Sans text label at left 5, top 5.
// Extra is spliced in before the closing brace, so it must be empty or begin with a comma. The
// text goes in unescaped, so it must hold no quotes or backslashes.
QByteArray TextArrangement(const QByteArray& text, const QByteArray& extra) {
    return R"({"version": 2, "image_labels": [], "text_labels": [{"text": ")" + text +
           R"(", "font": "DejaVu Sans", "size": 14, "color": "#000000", "bold": false, "italic": false,
              "underline": false, "strikeout": false, "left": 5, "top": 5)" +
           extra + "}]}";
}

// The same bottom-right label is rendered on a 60x40 and a 600x400 input; only the small one
// clips.
TEST_F(RenderPlacement, ClippedLabelsAreWarnedAboutOrSkipped) {
    SavePng("small.png", 60, 40);
    SavePng("large.png", 600, 400);
    WriteText("a.json", TextArrangement("A long watermark text", R"(, "anchor": "bottom-right")"));

    // Fits on the large picture: no warning.
    Result r = Run({"render", "--arrangement", Path("a.json"), Path("large.png"), Path("out-large.png")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QString::fromUtf8("超出"))) << r.err.toStdString();

    // Too wide for the small one: warned, written all the same.
    r = Run({"render", "--arrangement", Path("a.json"), Path("small.png"), Path("out-small.png")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Stderr must hold exactly one nonempty line: the warning naming the picture and the label,
    // with labels numbered from 1.
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("moyin-cli: 警告: 图片 \""))) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains("small.png")) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("文字标签 1"))) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("out-small.png")));

    // --clip skip: nothing written, exit 1, the picture named.
    r = Run({"render", "--arrangement", Path("a.json"), "--clip", "skip", Path("small.png"),
             Path("skipped.png")});
    // A skipped picture exits 1 with empty stdout and no output file. An unknown --clip value,
    // tried below, exits 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("small.png")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--clip skip")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("skipped.png")));
    EXPECT_TRUE(r.out.isEmpty());

    r = Run(
        {"render", "--arrangement", Path("a.json"), "--clip", "skip", Path("large.png"), Path("kept.png")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("kept.png")));

    r = Run({"render", "--arrangement", Path("a.json"), "--clip", "maybe", Path("large.png"), Path("x.png")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("--clip")) << r.err.toStdString();
}

// The over-wide text, tiled with rotation and stagger on a 60x40 input, gives neither a warning
// nor a skip, even with --clip skip.
TEST_F(RenderPlacement, ATiledLabelIsNeverAClip) {
    SavePng("small.png", 60, 40);
    WriteText("a.json", TextArrangement("A long watermark text",
                                        R"(, "rotation": 30, "opacity": 50,
                                 "tile": {"spacing_x": 10, "spacing_y": 10, "unit": "px", "stagger": true})"));
    const Result r = Run(
        {"render", "--arrangement", Path("a.json"), "--clip", "skip", Path("small.png"), Path("out.png")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QImage out(Path("out.png"));
    // The output keeps the input size, and each 30x20 quarter must then hold some ink.
    ASSERT_EQ(out.size(), QSize(60, 40));
    // The pattern reaches all four quarters.
    for (const QRect quarter :
         {QRect(0, 0, 30, 20), QRect(30, 0, 30, 20), QRect(0, 20, 30, 20), QRect(30, 20, 30, 20)})
        EXPECT_FALSE(Ink(out.copy(quarter)).isEmpty()) << quarter.x() << "," << quarter.y();
}

// With a bottom-right anchor, left and top act as gaps from the right and bottom edges. For
// 300x200, the ink's right edge must lie in 280..290 and its bottom in 180..192. The sizes include
// portrait and a larger picture.
TEST_F(RenderPlacement, AnAnchoredLabelKeepsItsCornerOnEverySize) {
    WriteText("a.json", TextArrangement("MARK", R"(, "anchor": "bottom-right", "left": 10, "top": 8)"));
    for (const QSize size : {QSize(300, 200), QSize(200, 300), QSize(900, 600)}) {
        SavePng("in.png", size.width(), size.height());
        const Result r = Run({"render", "--arrangement", Path("a.json"), Path("in.png"), Path("out.png")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QRect ink = Ink(QImage(Path("out.png")));
        ASSERT_FALSE(ink.isEmpty());
        // Glyphs sit inside the label's box, which ends 10 and 8 pixels from the corner.
        EXPECT_LE(ink.right(), size.width() - 10) << size.width();
        EXPECT_GE(ink.right(), size.width() - 20) << size.width();
        EXPECT_LE(ink.bottom(), size.height() - 8) << size.width();
        EXPECT_GE(ink.bottom(), size.height() - 20) << size.width();
    }
}

// The input's modification time is set to 2022-03-04 10:00 local time. The test expects {name}
// {width} {date} to render pixel for pixel like the spelled-out text: base name without extension,
// width 240, and a yyyy-MM-dd date.
TEST_F(RenderPlacement, VariablesTakeTheInputsNameSizeAndDate) {
    SavePng("holiday.png", 240, 60);
    QFile file(Path("holiday.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2022, 3, 4), QTime(10, 0)), QFileDevice::FileModificationTime));
    file.close();
    WriteText("vars.json", TextArrangement("{name} {width} {date}", ""));
    WriteText("spelled.json", TextArrangement("holiday 240 2022-03-04", ""));
    ASSERT_EQ(Run({"render", "--arrangement", Path("vars.json"), Path("holiday.png"), Path("a.png")}).code,
              0);
    ASSERT_EQ(Run({"render", "--arrangement", Path("spelled.json"), Path("holiday.png"), Path("b.png")}).code,
              0);
    const QImage a(Path("a.png")), b(Path("b.png"));
    // Requiring some ink keeps two blank renders from passing as equal.
    ASSERT_FALSE(Ink(a).isEmpty());
    EXPECT_TRUE(a == b);
}

} // namespace

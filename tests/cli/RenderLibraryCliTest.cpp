// moyin-cli as a user runs it: the built program in a child process, files in a temporary folder.
#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// code stays -1 when Run gave up waiting; -2 means the program did not exit normally.
struct Result {
    int code = -1;
    QString out, err;
};

class CliTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, removed with the fixture.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Offscreen platform so no display is needed, a runtime folder inside the test folder, and
    // MOYIN_DEBUG removed so stderr checks see only default output. Each extra entry is split at
    // its first '=', so a value may itself contain '='.
    QProcessEnvironment Environment(const QStringList& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.remove("MOYIN_DEBUG");
        for (const QString& pair : extra)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        return env;
    }

    // MOYIN_CLI_UNDER_TEST runs another build of the program through the same tests.
    static QString Program() {
        return qEnvironmentVariable("MOYIN_CLI_UNDER_TEST", QStringLiteral(MOYIN_CLI_PATH));
    }

    Result Run(const QStringList& args, const QStringList& extraEnv = {}) {
        QProcess process;
        process.setProcessEnvironment(Environment(extraEnv));
        // Relative paths given to the program resolve inside the temporary folder.
        process.setWorkingDirectory(dir.path());
        process.start(Program(), args);
        Result r;
        // After 60 seconds the child is killed and a failure is recorded; the returned Result has
        // code -1 and empty output.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "moyin-cli did not finish: " << args.join(' ').toStdString();
            return r;
        }
        // A crash becomes -2, so it can never be mistaken for any real exit code the tests expect.
        r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    void SavePng(const QString& name, int w, int h, QColor color) {
        // ARGB32 so a colour with alpha, such as mark.png's 128, is written with its transparency.
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(Path(name), "png"));
    }

    void WriteText(const QString& name, const QByteArray& text) {
        QFile file(Path(name));
        // An ASSERT in a void helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Adds name to the library at lib and returns the identifier it printed.
    int AddToLibrary(const QString& lib, const QString& file, const QStringList& extra = {}) {
        const Result r = Run(QStringList{"library", "add", Path(file), "--library", lib} + extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        bool ok = false;
        // The identifier is the first tab-separated field of stdout. If it is not a number, toInt
        // gives 0 and a failure is recorded.
        const int id = r.out.section('\t', 0, 0).toInt(&ok);
        EXPECT_TRUE(ok) << r.out.toStdString();
        return id;
    }

    QStringList ListLines(const QString& lib) {
        const Result r = Run({"library", "list", "--library", lib});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // One entry per line, empty lines dropped, so an empty library gives an empty list.
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

// A complete text label: the same ten fields FULL_TEXT lists below, here in DejaVu Sans at size
// 24, bold.
QJsonObject TextLabel(const QString& text, const QString& color, int left, int top) {
    return QJsonObject{
        {"text", text},    {"font", "DejaVu Sans"}, {"size", 24},         {"color", color}, {"bold", true},
        {"italic", false}, {"underline", false},    {"strikeout", false}, {"left", left},   {"top", top}};
}

// Builds a version 1 arrangement with both label arrays, the shape the program accepts.
QByteArray Arrangement(const QJsonArray& texts, const QJsonArray& images) {
    return QJsonDocument(QJsonObject{{"version", 1}, {"text_labels", texts}, {"image_labels", images}})
        .toJson();
}

// Loose thresholds, because antialiasing and JPEG shift the colours of text edges.
bool IsBlue(QRgb p) {
    return qBlue(p) > 150 && qRed(p) < 110 && qGreen(p) < 110;
}
bool IsWhite(QRgb p) {
    return qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225;
}

// ---- arrangement errors ------------------------------------------------------------------------

struct BadArrangement {
    const char* json;
    const char* field; // must appear in the message
};

class ArrangementErrors : public CliTest, public ::testing::WithParamInterface<BadArrangement> {};

// Each bad arrangement must end with exit code 2 and a message that starts with the program name
// and names the offending field. No output file may be written.
TEST_P(ArrangementErrors, ExitWithTwoAndNameTheField) {
    SavePng("in.png", 10, 10, Qt::white);
    WriteText("a.json", GetParam().json);
    const Result r = Run({"render", "--arrangement", Path("a.json"), Path("in.png"), Path("out.png")});
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().field))) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("moyin-cli: ")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
}

// TL and IL put one label body into an otherwise valid document. FULL_TEXT is a valid text-label
// body, and some cases append a second key with a wrong value after it, e.g. size as the string
// "9".
#define TL(body) "{\"version\":1,\"image_labels\":[],\"text_labels\":[{" body "}]}"
#define FULL_TEXT                                                                                            \
    "\"text\":\"a\",\"font\":\"f\",\"size\":9,\"color\":\"#000000\",\"bold\":false,"                         \
    "\"italic\":false,\"underline\":false,\"strikeout\":false,\"left\":1,\"top\":2"
#define IL(body) "{\"version\":1,\"text_labels\":[],\"image_labels\":[{" body "}]}"

// The cases cover: a version of 3 or no version, missing or non-array label lists, a missing or
// wrongly typed field of either label kind, and JSON cut off mid-way, reported as "JSON".
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangementErrors,
    ::testing::Values(
        BadArrangement{"{\"version\":3,\"text_labels\":[],\"image_labels\":[]}", "\"version\""},
        BadArrangement{"{\"text_labels\":[],\"image_labels\":[]}", "\"version\""},
        BadArrangement{"{\"version\":1,\"image_labels\":[]}", "\"text_labels\""},
        BadArrangement{"{\"version\":1,\"text_labels\":[]}", "\"image_labels\""},
        BadArrangement{"{\"version\":1,\"text_labels\":{},\"image_labels\":[]}", "\"text_labels\""},
        BadArrangement{TL("\"font\":\"f\",\"size\":9,\"color\":\"#000000\",\"bold\":false,\"italic\":false,"
                          "\"underline\":false,\"strikeout\":false,\"left\":1,\"top\":2"),
                       "\"text_labels[0].text\""},
        BadArrangement{TL(FULL_TEXT ",\"size\":\"9\""), "\"text_labels[0].size\""},
        BadArrangement{TL(FULL_TEXT ",\"color\":\"blue\""), "\"text_labels[0].color\""},
        BadArrangement{TL(FULL_TEXT ",\"bold\":1"), "\"text_labels[0].bold\""},
        BadArrangement{TL(FULL_TEXT ",\"top\":1.5"), "\"text_labels[0].top\""},
        BadArrangement{IL("\"left\":1,\"top\":2,\"width\":3,\"height\":4"), "\"image_labels[0].id\""},
        BadArrangement{IL("\"id\":1,\"left\":1,\"top\":2,\"height\":4"), "\"image_labels[0].width\""},
        BadArrangement{IL("\"id\":1,\"left\":\"1\",\"top\":2,\"width\":3,\"height\":4"),
                       "\"image_labels[0].left\""},
        BadArrangement{"{\"version\":1,\"text_labels\":[", "JSON"}));

// A missing arrangement file is an input error (2) that names the file.
TEST_F(CliTest, MissingArrangementFileIsAnInputError) {
    SavePng("in.png", 10, 10, Qt::white);
    const Result r = Run({"render", "--arrangement", Path("none.json"), Path("in.png"), Path("out.png")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("none.json")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
}

// ---- render ------------------------------------------------------------------------------------

struct FormatCase {
    // written is the file that must appear; codec is the format its bytes must decode as.
    const char* option; // value of --format, or "" for none
    const char* output; // OUTPUT as given
    const char* written;
    const char* codec;
};

class RenderFormats : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RenderFormats, WriteTheFormatUnderItsExtensionWithTheTextDrawn) {
    const FormatCase c = GetParam();
    SavePng("base.png", 200, 100, Qt::white);
    WriteText("a.json", Arrangement({TextLabel("MMMM", "#0000FF", 10, 20)}, {}));
    QStringList args{"render", "--arrangement", Path("a.json"), "--library", Path("absent.db3")};
    if (*c.option)
        args << "--format" << c.option;
    const Result r = Run(args << Path("base.png") << Path(c.output));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // stdout carries only the path actually written, in native separators.
    EXPECT_EQ(r.out.trimmed(), QDir::toNativeSeparators(Path(c.written)));
    // Without image labels the library is neither needed nor created.
    EXPECT_FALSE(QFileInfo::exists(Path("absent.db3")));
    // When the name was changed, nothing may exist under the name given on the command line.
    if (QString(c.output) != c.written) {
        EXPECT_FALSE(QFileInfo::exists(Path(c.output)));
    }

    QFile file(Path(c.written));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage out = QImage::fromData(bytes, c.codec);
    ASSERT_FALSE(out.isNull()) << "not a " << c.codec << " file";
    EXPECT_EQ(out.size(), QSize(200, 100));
    int blue = 0, strayInk = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // A box around "MMMM" at (10,20) in 24-pixel bold; blue ink is counted only inside it.
            const bool inText = x >= 8 && x < 160 && y >= 18 && y < 70;
            // JPEG blurs edges within its 16-pixel blocks.
            const bool nearText = x < 176 && y >= 16 && y < 80;
            if (inText && IsBlue(p))
                ++blue;
            // Outside the wider margin every pixel must stay white, so no ink lands anywhere else.
            if (!nearText && !IsWhite(p))
                ++strayInk;
        }
    EXPECT_GT(blue, 100) << "no text ink";
    EXPECT_EQ(strayInk, 0);
}

// Each case gives the --format value, OUTPUT as typed, the file expected, and the codec that must
// read it.
INSTANTIATE_TEST_SUITE_P(Cases, RenderFormats,
                         ::testing::Values(FormatCase{"png", "out.png", "out.png", "png"},
                                           FormatCase{"jpg", "out.png", "out.jpg", "jpeg"},
                                           FormatCase{"bmp", "out", "out.bmp", "bmp"},
                                           FormatCase{"", "photo.jpg", "photo.jpg", "jpeg"},
                                           FormatCase{"", "x.y.tif", "x.y.png", "png"}));

TEST_F(CliTest, RenderDrawsImageLabelsFromTheLibraryUnderTheText) {
    SavePng("logo.png", 10, 5, Qt::red);
    SavePng("base.png", 200, 100, Qt::white);
    const QString lib = Path("DATA.db3");
    const int id = AddToLibrary(lib, "logo.png");
    // The library's bytes before rendering, compared at the end to prove that rendering only
    // reads.
    const QByteArray libBefore = [&] {
        QFile f(lib);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The library holds a single entry, so whichever of 1 and 2 is not id has no picture.
    const int absent = id == 1 ? 2 : 1;
    auto label = [](int id, int left, int top, int width, int height) {
        return QJsonObject{{"id", id}, {"left", left}, {"top", top}, {"width", width}, {"height", height}};
    };
    // One label clear of the text, one under it, one whose picture is not in the library.
    WriteText("a.json", Arrangement({TextLabel("MM", "#0000FF", 10, 20)},
                                    {label(id, 120, 60, 60, 30), label(id, 10, 20, 30, 30),
                                     label(absent, 0, 80, 9, 9)}));
    const Result r =
        Run({"render", "--arrangement", Path("a.json"), "--library", lib, Path("base.png"), Path("out.png")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A label whose picture is missing is reported on stderr by its id, yet the render still
    // succeeds with exit code 0.
    EXPECT_TRUE(r.err.contains(QString::number(absent))) << r.err.toStdString();
    const QImage out = QImage(Path("out.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(out.size(), QSize(200, 100));
    // Stretched from 10x5 to 60x30 at (120, 60), nothing around it.
    for (const QPoint p : {QPoint(120, 60), QPoint(150, 75), QPoint(179, 89)})
        EXPECT_EQ(out.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    // Just outside the stretched picture at 119, 181 and 91; (4,84) lies inside the 9x9 label
    // whose picture is absent, which must stay white; (195,5) is far from everything.
    for (const QPoint p : {QPoint(119, 75), QPoint(181, 75), QPoint(150, 91), QPoint(4, 84), QPoint(195, 5)})
        EXPECT_EQ(out.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    // Inside the second label the text is drawn over the picture: both show.
    int red = 0, blue = 0;
    for (int y = 20; y < 50; ++y)
        for (int x = 10; x < 40; ++x) {
            const QRgb p = out.pixel(x, y);
            if (p == qRgb(255, 0, 0))
                ++red;
            if (IsBlue(p))
                ++blue;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    QFile f(lib);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rendering with image labels must leave the library file byte for byte as it was.
    EXPECT_EQ(f.readAll(), libBefore) << "rendering changed the library";
}

TEST_F(CliTest, RenderRefusesWhatItCannotDo) {
    SavePng("base.png", 20, 20, Qt::white);
    WriteText("text.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));
    WriteText(
        "image.json",
        Arrangement({}, {QJsonObject{{"id", 1}, {"left", 0}, {"top", 0}, {"width", 5}, {"height", 5}}}));
    WriteText("broken.png", "not a picture at all");
    // code is the exit code expected, says must appear on stderr, leavesNo names a file that must
    // not exist afterwards.
    struct Case {
        QStringList args;
        int code;
        const char* says;
        const char* leavesNo;
    } cases[] = {
        {{"--arrangement", Path("image.json"), "--library", Path("missing.db3"), Path("base.png"),
          Path("o1.png")},
         1,
         "missing.db3",
         "missing.db3"},
        {{"--arrangement", Path("text.json"), Path("broken.png"), Path("o2.png")}, 2, "broken.png", "o2.png"},
        {{"--arrangement", Path("text.json"), Path("nothing.png"), Path("o3.png")},
         2,
         "nothing.png",
         "o3.png"},
        {{"--arrangement", Path("text.json"), "--format", "gif", Path("base.png"), Path("o4.png")},
         2,
         "gif",
         "o4.png"},
        {{Path("base.png"), Path("o5.png")}, 2, "--arrangement", "o5.png"},
        {{"--arrangement", Path("text.json"), Path("base.png")}, 2, "OUTPUT", "base.png.png"},
        {{"--arrangement", Path("text.json"), "--colour", "red", Path("base.png"), Path("o6.png")},
         2,
         "--colour",
         "o6.png"},
        {{"--arrangement", Path("text.json"), Path("base.png"), Path("no/such/folder/o7.png")},
         1,
         "o7.png",
         "no"},
    };
    // A missing library (needed by an image label) and an unwritable folder give 1. A broken or
    // missing input, the unknown format gif, no --arrangement, no OUTPUT (where base.png.png must
    // not appear), or an unknown option give 2.
    for (const Case& c : cases) {
        const Result r = Run(QStringList{"render"} + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path(c.leavesNo))) << c.leavesNo;
    }
    // Only the fixtures are left in the folder: nothing half-written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"base.png", "broken.png", "image.json", "text.json"}));
}

// ---- library -----------------------------------------------------------------------------------

TEST_F(CliTest, LibraryAddListExportDeleteRoundTrip) {
    // With no --name the entry is named from the file name up to its first dot, so logo.v2.png
    // lists as "logo".
    SavePng("logo.v2.png", 20, 10, QColor(10, 200, 30));
    // Half-transparent blue, to check that alpha survives a store and an export.
    SavePng("mark.png", 7, 3, QColor(0, 0, 255, 128));
    const QString lib = Path("DATA.db3");
    const int logo = AddToLibrary(lib, "logo.v2.png");
    const int mark = AddToLibrary(lib, "mark.png", {"--name", "007 墨印"});
    EXPECT_NE(logo, mark);
    for (int id : {logo, mark}) {
        // Every identifier the program hands out lies between 0 and 999998.
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 999998);
    }
    // Each list line is id, name and WIDTHxHEIGHT, separated by tabs, in order of addition.
    EXPECT_EQ(ListLines(lib), (QStringList{QString("%1\tlogo\t20x10").arg(logo),
                                           QString::fromUtf8("%1\t007 墨印\t7x3").arg(mark)}));

    Result r = Run({"library", "export", QString::number(mark), Path("back.png"), "--library", lib});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile exported(Path("back.png"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // Export writes PNG bytes, starting with the PNG signature.
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    const QImage back = QImage::fromData(bytes, "png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(7, 3));
    // Alpha 128 comes back exactly, so the picture is stored without losing transparency.
    EXPECT_EQ(back.pixel(3, 1), qRgba(0, 0, 255, 128));

    r = Run({"library", "delete", QString::number(logo), "--library", lib});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(ListLines(lib), QStringList{QString::fromUtf8("%1\t007 墨印\t7x3").arg(mark)});
    // Deleting an id that is gone is exit code 1 naming the id; exporting it is also 1 and writes
    // no file.
    r = Run({"library", "delete", QString::number(logo), "--library", lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QString::number(logo))) << r.err.toStdString();
    r = Run({"library", "export", QString::number(logo), Path("gone.png"), "--library", lib});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFileInfo::exists(Path("gone.png")));
}

TEST_F(CliTest, LongNamesAreListedCutTo64Characters) {
    SavePng("p.png", 2, 2, Qt::black);
    const QString lib = Path("DATA.db3");
    // 70 characters of one CJK ideograph, so the cut at 64 is counted in characters, not bytes.
    const QString name = QString(70, QChar(0x58A8)); // 墨 x 70
    const int id = AddToLibrary(lib, "p.png", {"--name", name});
    EXPECT_EQ(ListLines(lib), QStringList{QString("%1\t%2\t2x2").arg(id).arg(name.left(64))});
}

TEST_F(CliTest, FilesThatAreNotPngAreNotAdded) {
    QImage jpeg(8, 8, QImage::Format_RGB32);
    jpeg.fill(Qt::red);
    // Four refusals: a JPEG under a PNG name, plain text, the first 40 bytes of a real PNG
    // (signature and header chunk, then a few bytes of the next chunk), and a missing file.
    ASSERT_TRUE(jpeg.save(Path("photo.png"), "jpeg")); // a JPEG under a PNG name
    WriteText("text.png", "plain text");
    QByteArray truncated;
    {
        SavePng("whole.png", 40, 40, Qt::green);
        QFile f(Path("whole.png"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        truncated = f.readAll().left(40);
    }
    WriteText("cut.png", truncated);
    const QString lib = Path("DATA.db3");
    for (const char* file : {"photo.png", "text.png", "cut.png", "missing.png"}) {
        const Result r = Run({"library", "add", Path(file), "--library", lib});
        EXPECT_EQ(r.code, 2) << file;
        EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
        // A refused first add must not leave a library file behind.
        EXPECT_FALSE(QFileInfo::exists(lib)) << "library created for a refused file";
    }
    AddToLibrary(lib, "whole.png");
    // Once the library exists, a refused file still adds no row.
    const Result r = Run({"library", "add", Path("text.png"), "--library", lib});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(ListLines(lib).size(), 1);
}

TEST_F(CliTest, LibraryCommandsNeedAnExistingLibraryExceptAdd) {
    const QString lib = Path("DATA.db3");
    // list, delete and export all fail with 1 on a missing library, name it, and do not create it.
    for (const QStringList& args :
         {QStringList{"list"}, QStringList{"delete", "5"}, QStringList{"export", "5", Path("x.png")}}) {
        const Result r = Run(QStringList{"library"} + args + QStringList{"--library", lib});
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("DATA.db3")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lib));
    }
    // A file that is not a database is reported and left as it was.
    WriteText("DATA.db3", QByteArray(2048, 'x'));
    for (const QStringList& args : {QStringList{"list"}, QStringList{"delete", "5"}}) {
        const Result r = Run(QStringList{"library"} + args + QStringList{"--library", lib});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("SQLite3 Error 26")) << r.err.toStdString();
    }
    QFile f(lib);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Neither command wrote to the file.
    EXPECT_EQ(f.readAll(), QByteArray(2048, 'x'));
}

TEST_F(CliTest, LibraryUsageErrors) {
    // No subcommand, an unknown one, a missing argument, a non-numeric id, an option that belongs
    // to another subcommand, and an option without its value: each gives 2 with something on
    // stderr.
    for (const QStringList& args :
         {QStringList{}, QStringList{"rename"}, QStringList{"add"}, QStringList{"delete", "abc"},
          QStringList{"export", "1"}, QStringList{"list", "--name", "x"}, QStringList{"list", "--library"}}) {
        const Result r = Run(QStringList{"library"} + args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

// ---- the command line --------------------------------------------------------------------------

TEST_F(CliTest, EveryCommandHasItsHelp) {
    // Each help request exits 0 with usage on stdout that starts with "Usage:", names "moyin-cli"
    // and the command, mentions --help, and leaves stderr empty.
    for (const QStringList& args :
         {QStringList{"render", "--help"}, QStringList{"library", "--help"},
          QStringList{"library", "add", "-h"}, QStringList{"batch", "--help"}, QStringList{"pack", "--help"},
          QStringList{"pack", "list", "--help"}, QStringList{"help", "render"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        // For "help render" the command is the second word, not "help".
        const QString command = args[0] == "help" ? args[1] : args[0];
        EXPECT_TRUE(r.out.startsWith("Usage:")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("moyin-cli " + command)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--help")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const Result r = Run({"render", "--help"});
    // Both render and batch must offer --allow-damaged.
    EXPECT_TRUE(r.out.contains("--allow-damaged")) << r.out.toStdString();
    EXPECT_TRUE(Run({"batch", "--help"}).out.contains("--allow-damaged"));
}

// Every subcommand reports a wrong command line alike: one line on stderr and exit code 2.
TEST_F(CliTest, WrongCommandLinesAreReportedAlike) {
    // Unknown options, options missing their values, options given twice (including --tag 1 then
    // --tag=2), and an unknown subcommand.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"render", "--colour", "red", "a.png", "b.png"}, "--colour"},
        {{"library", "list", "--colour", "red"}, "--colour"},
        {{"batch", "--colour", "red", "in", "--zip", "x.zip"}, "--colour"},
        {{"pack", "list", "p.dat", "--colour"}, "--colour"},
        {{"render", "--arrangement"}, "--arrangement"},
        {{"batch", "in", "--zip"}, "--zip"},
        {{"pack", "list", "p.dat", "--tag"}, "--tag"},
        {{"render", "--format", "png", "--format", "bmp", "--arrangement", "a.json", "a.png", "b.png"},
         "--format"},
        {{"library", "list", "--library", "a.db3", "--library", "b.db3"}, "--library"},
        {{"pack", "list", "p.dat", "--tag", "1", "--tag=2"}, "--tag"},
        {{"batch", "--allow-damaged", "--allow-damaged", "--arrangement", "a.json", "in", "--zip", "x.zip"},
         "--allow-damaged"},
        {{"frobnicate"}, "frobnicate"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("moyin-cli: ")) << r.err.toStdString();
        // Exactly one line on stderr.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// A negative number is an argument, not a cluster of one-letter options.
TEST_F(CliTest, NegativeNumbersAreArguments) {
    SavePng("p.png", 2, 2, Qt::black);
    const QString lib = Path("DATA.db3");
    AddToLibrary(lib, "p.png");
    // -5 and -7 must reach the commands as identifiers that do not exist, which gives 1, not the
    // usage error 2.
    for (const QStringList& args :
         {QStringList{"library", "delete", "-5", "--library", lib},
          QStringList{"library", "export", "-7", Path("x.png"), "--library", lib}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        // args[2] is the negative number, which the message must name.
        EXPECT_TRUE(r.err.contains(args[2])) << r.err.toStdString();
    }
}

// ---- image codec warnings ----------------------------------------------------------------------

quint32 Crc32(const QByteArray& bytes) {
    // CRC-32 as PNG chunks use it: reflected polynomial 0xEDB88320, one bit at a time. 0u - (crc &
    // 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in
    // only then.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk: 4-byte big-endian length of the data, the type, the data, then the CRC over type
// and data.
QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(Crc32(type + data), crc.data());
    return out + crc;
}

// A PNG with an "iCCP" chunk right after its header: Name, then the profile zlib-compressed.
QByteArray PngWithProfile(const QByteArray& name, const QByteArray& profile) {
    QImage image(64, 64, QImage::Format_RGB32); // room for the label: no clip warning
    image.fill(QColor(40, 90, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    // qCompress puts a 4-byte big-endian length before the zlib stream; dropping it leaves the
    // bare stream iCCP holds.
    const QByteArray zlib = qCompress(profile).mid(4); // qCompress puts the length in front
    // 8-byte signature, then the IHDR chunk: length 4, type 4, data 13, CRC 4, which is 33 bytes.
    // The new chunk goes right after it.
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    // iCCP data: the name, its null terminator, a compression method byte of 0, then the
    // compressed profile.
    return png.left(afterHeader) + Chunk("iCCP", name + '\0' + '\0' + zlib) + png.mid(afterHeader);
}

TEST_F(CliTest, ImageCodecWarningsStayOffStderr) {
    // A profile whose own description is no valid PNG keyword: Qt's writer passes it on as the name.
    QColorSpace described(QColorSpace::SRgb);
    // A space at each end of " Kamera-Profil " plus 90 letters gives 105 characters.
    described.setDescription(QStringLiteral(" Kamera-Profil ") + QString(90, QLatin1Char('x')));
    const QByteArray profile = described.iccProfile();
    ASSERT_FALSE(profile.isEmpty());
    const QByteArray cases[] = {
        PngWithProfile(" bad  name ", QByteArray(40, '\x01')), // a profile too short, a name libpng rejects
        PngWithProfile("ICC Profile", profile),
    };
    WriteText("a.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));
    int index = 0;
    // Each file is rendered to PNG and to JPEG, and neither run may print anything on stderr.
    for (const QByteArray& png : cases) {
        const QString in = QStringLiteral("icc%1.png").arg(index++);
        WriteText(in, png);
        for (const char* format : {"png", "jpg"}) {
            const Result r = Run({"render", "--arrangement", Path("a.json"), "--format", format, Path(in),
                                  Path(QStringLiteral("out-%1").arg(in))});
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << in.toStdString() << ": " << r.err.toStdString();
        }
        // The warnings are there to be seen when asked for: reading the first file does make libpng
        // speak (the second only ever troubled Qt's own PNG writer, which PNG output no longer uses).
        if (index > 1)
            continue;
        const Result debug =
            Run({"render", "--arrangement", Path("a.json"), Path(in), Path("debug.png")}, {"MOYIN_DEBUG=1"});
        EXPECT_EQ(debug.code, 0);
        EXPECT_TRUE(debug.err.contains("libpng")) << in.toStdString() << ": " << debug.err.toStdString();
    }
}

// ---- odd libraries -----------------------------------------------------------------------------

// Runs SQL on a database file of its own (made when missing), outside the program.
void ExecSql(const QString& file, const char* sql) {
    // Its own SQLite connection, closed before returning. The ASSERT on open only leaves the
    // helper.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

struct OddLibrary {
    const char* name;
    const char* sql;    // run on a fresh file; nullptr leaves the file empty
    int code;           // of "library list"
    const char* listed; // stdout of "library list"
    const char* says;   // in stderr
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const OddLibrary& c, std::ostream* os) {
    *os << c.name;
}

class OddLibraries : public CliTest, public ::testing::WithParamInterface<OddLibrary> {};

TEST_P(OddLibraries, ListThemOrSayWhatIsMissing) {
    const OddLibrary c = GetParam();
    const QString lib = Path("odd.db3");
    // Starts as a zero-length file, which SQLite opens as an empty database.
    WriteText("odd.db3", "");
    if (c.sql)
        ExecSql(lib, c.sql);
    const QByteArray before = [&] {
        QFile f(lib);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const Result r = Run({"library", "list", "--library", lib});
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    // stdout must equal listed exactly, trailing newline included.
    EXPECT_EQ(r.out, QString::fromUtf8(c.listed));
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    if (c.code != 0) {
        EXPECT_TRUE(r.err.startsWith("moyin-cli: ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // Rendering reads the same way: an image label whose picture is not there is left out.
    WriteText(
        "a.json",
        Arrangement({}, {QJsonObject{{"id", 3}, {"left", 0}, {"top", 0}, {"width", 2}, {"height", 2}}}));
    SavePng("in.png", 4, 4, Qt::white);
    const Result render =
        Run({"render", "--arrangement", Path("a.json"), "--library", lib, Path("in.png"), Path("out.png")});
    // The exit code of the render follows that of list: 0 stays 0, and any failure must be 1.
    EXPECT_EQ(render.code, c.code == 0 ? 0 : 1) << render.err.toStdString();
    QFile f(lib);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "reading changed the library";
}

// A lower-case table name and columns in another order are accepted. A missing Width, Height or
// PngImage column, or no ImageTable at all, is an error naming what is missing. Rows list as
// WidthxHeight, so Height 3 and Width 4 list as 4x3.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddLibraries,
    ::testing::Values(
        OddLibrary{"EmptyFile", nullptr, 0, "", ""},
        OddLibrary{"LowerCaseTable",
                   "CREATE TABLE imagetable (ID INTEGER, ImageName STRING, Height INTEGER, Width INTEGER, "
                   "PngImage BLOB); INSERT INTO imagetable VALUES (5, 'five', 3, 4, NULL);",
                   0, "5\tfive\t4x3\n", ""},
        OddLibrary{"ColumnsInAnotherOrder",
                   "CREATE TABLE IMAGETABLE (PngImage BLOB, Width INTEGER, Height INTEGER, ImageName STRING, "
                   "ID INTEGER); INSERT INTO IMAGETABLE VALUES (NULL, 8, 6, 'six', 7);",
                   0, "7\tsix\t8x6\n", ""},
        OddLibrary{"NoWidth",
                   "CREATE TABLE ImageTable (ID INTEGER, ImageName STRING, Height INTEGER, PngImage BLOB); "
                   "INSERT INTO ImageTable VALUES (5, 'five', 3, NULL);",
                   1, "", "Width"},
        OddLibrary{"NoHeight",
                   "CREATE TABLE ImageTable (ID INTEGER, ImageName STRING, Width INTEGER, PngImage BLOB);", 1,
                   "", "Height"},
        OddLibrary{"NoPicture", "CREATE TABLE ImageTable (ID INTEGER, ImageName STRING, Height, Width);", 1,
                   "", "PngImage"},
        OddLibrary{"OtherTablesOnly", "CREATE TABLE Other (x);", 1, "", "ImageTable"}),
    [](const ::testing::TestParamInfo<OddLibrary>& info) { return std::string(info.param.name); });

TEST_F(CliTest, AddPrintsTheNameAsListDoes) {
    SavePng("p.png", 2, 2, Qt::black);
    const QString lib = Path("DATA.db3");
    // The name holds a tab, a newline and a carriage return.
    const Result r = Run({"library", "add", Path("p.png"), "--library", lib, "--name", "a\tb\nc\rd"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = ListLines(lib);
    ASSERT_EQ(lines.size(), 1);
    // add prints the same line that list prints for the new entry.
    EXPECT_EQ(r.out, lines[0] + "\n");
    // Each control character in the name is listed as a space.
    EXPECT_TRUE(lines[0].endsWith("\ta b c d\t2x2")) << lines[0].toStdString();
}

// ---- interrupted and parallel writers ----------------------------------------------------------

TEST_F(CliTest, ReadersRecoverALibraryWhoseWriterWasKilled) {
    SavePng("logo.png", 3, 2, Qt::red);
    const QString lib = Path("DATA.db3");
    const int kept = AddToLibrary(lib, "logo.png", {"--name", "kept"});
    const QStringList before = ListLines(lib);
    ASSERT_EQ(before.size(), 1);

    QProcess writer;
    // The helper writes 40 rows of 256 KiB, about 10 MiB, inside one open transaction.
    writer.start(QStringLiteral(MOYIN_KILLED_WRITER), {lib, "40"});
    ASSERT_TRUE(writer.waitForStarted(10000));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // Reads stdout until "ready", for up to 60 seconds, and only while the helper still runs.
    while (!said.contains("ready") && waited.elapsed() < 60000 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        said += writer.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready")) << writer.readAllStandardError().toStdString();
    ::kill(pid_t(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(10000));
    // The killed transaction left its journal behind, and half of its pages in the file.
    ASSERT_TRUE(QFileInfo::exists(lib + "-journal"));

    // Every reading command sees exactly what was committed.
    EXPECT_EQ(ListLines(lib), before);
    const Result exported =
        Run({"library", "export", QString::number(kept), Path("back.png"), "--library", lib});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    // By the time export has run, the hot journal has been rolled back and removed.
    EXPECT_FALSE(QFileInfo::exists(lib + "-journal"));
    // And the library takes new entries again.
    AddToLibrary(lib, "logo.png", {"--name", "after"});
    EXPECT_EQ(ListLines(lib).size(), 2);
}

TEST_F(CliTest, ParallelAddersAllSucceed) {
    SavePng("logo.png", 40, 30, Qt::green);
    const QString lib = Path("DATA.db3");
    // The program under test runs directly here, not through Run, so eight adders can run at once.
    AddToLibrary(lib, "logo.png"); // the file and its table exist before the rush
    // Eight adders at a time for four rounds: 32 rows on top of the first one.
    constexpr int Processes = 8, Rounds = 4;
    int failures = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> adders;
        for (int i = 0; i < Processes; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(Environment());
            p->start(Program(), {"library", "add", Path("logo.png"), "--library", lib, "--name",
                                 QStringLiteral("r%1p%2").arg(round).arg(i)});
            adders.push_back(std::move(p));
        }
        for (auto& p : adders) {
            // A timed-out adder is killed, and the exit check below then counts it as a failure.
            if (!p->waitForFinished(60000)) {
                p->kill();
                p->waitForFinished(5000);
            }
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                ++failures;
                ADD_FAILURE() << p->readAllStandardError().toStdString();
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ListLines(lib).size(), 1 + Processes * Rounds);
}

// A lock held past the writers' wait still ends the command with a message that says why.
TEST_F(CliTest, ALockHeldTooLongIsExplained) {
    SavePng("logo.png", 4, 4, Qt::green);
    const QString lib = Path("DATA.db3");
    AddToLibrary(lib, "logo.png");
    sqlite3* holder = nullptr;
    // An exclusive transaction on a separate connection holds the lock for the whole of the add.
    ASSERT_EQ(sqlite3_open(lib.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const Result r = Run({"library", "add", Path("logo.png"), "--library", lib});
    // Released before the checks, since ListLines below must read the library.
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("database is locked")) << r.err.toStdString();
    // The message carries SQLite's own text and the program's explanation.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("另一个程序正在写入图像库"))) << r.err.toStdString();
    EXPECT_EQ(ListLines(lib).size(), 1);
}

// ---- odd input files ---------------------------------------------------------------------------

TEST_F(CliTest, OnlyRegularFilesAreRead) {
    // A FIFO under a PNG name: reading it would block with no writer on the other end.
    const QString fifo = Path("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A folder under a PNG name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    WriteText("a.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));
    const QString lib = Path("DATA.db3");
    for (const QString& odd : {fifo, Path("folder.png")}) {
        for (const QStringList& args :
             {QStringList{"render", "--arrangement", Path("a.json"), odd, Path("out.png")},
              QStringList{"library", "add", odd, "--library", lib}}) {
            // Run waits with a timeout: a command that blocks on the FIFO fails here.
            const Result r = Run(args);
            EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QFileInfo(odd).fileName())) << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
    // No output picture and no library came from any of these runs.
    EXPECT_FALSE(QFileInfo::exists(lib));
    // A link to a regular file is read as the file.
    SavePng("real.png", 5, 4, Qt::blue);
    // A symbolic link: the entry is named after the link, "link", and has the real file's size.
    ASSERT_TRUE(QFile::link(Path("real.png"), Path("link.png")));
    const Result r = Run({"library", "add", Path("link.png"), "--library", lib});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("\tlink\t5x4\n")) << r.out.toStdString();
}

// Returns an empty array when the file cannot be opened.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(CliTest, RenderNeverReplacesItsInput) {
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    ASSERT_TRUE(photo.save(Path("photo.jpg"), "jpeg"));
    ASSERT_TRUE(photo.save(Path("pic.png"), "png"));
    ASSERT_EQ(::link(QFile::encodeName(Path("pic.png")).constData(),
                     QFile::encodeName(Path("twin.png")).constData()),
              0);
    WriteText("a.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));
    struct Case {
        QStringList args; // after the arrangement
        // input is the file that must stay untouched and be named in the message.
        const char* input;
    } cases[] = {
        {{"--format", "jpg", Path("photo.jpg"), Path("photo.png")}, "photo.jpg"}, // the format renames OUTPUT
        {{Path("photo.jpg"), Path("photo.jpg")}, "photo.jpg"},
        {{Path("pic.png"), Path("sub/../pic.png")}, "pic.png"},
        {{Path("pic.png"), Path("twin")}, "pic.png"}, // a hard link of the input, once named
    };
    // sub must exist, so that sub/../pic.png resolves to pic.png.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const Case& c : cases) {
        const QByteArray before = ReadBytes(Path(c.input));
        const Result r = Run(QStringList{"render", "--arrangement", Path("a.json")} + c.args);
        // Each case is refused with 2, names the input, and leaves its bytes as they were.
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.input)) << r.err.toStdString();
        EXPECT_EQ(ReadBytes(Path(c.input)), before) << c.input;
    }
    // Another name is fine.
    const Result r = Run({"render", "--arrangement", Path("a.json"), "--format", "jpg", Path("photo.jpg"),
                          Path("marked.png")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("marked.jpg")));
}

TEST_F(CliTest, RenderRefusesADamagedPictureUnlessAllowed) {
    // A busy picture, so the JPEG is not tiny and cutting it in half keeps the header and part of
    // the image data.
    QImage photo(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "jpeg", 90));
    WriteText("cut.jpg", jpeg.left(jpeg.size() / 2));
    WriteText("a.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));

    // Without --allow-damaged, a cut-off picture is an input error that names the file and says
    // its data ended early.
    Result r = Run({"render", "--arrangement", Path("a.json"), Path("cut.jpg"), Path("out.png")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("cut.jpg")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("数据提前结束"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out.png")));

    // With the option the same file renders at full size.
    r = Run({"render", "--arrangement", Path("a.json"), "--allow-damaged", Path("cut.jpg"), Path("out.png")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(Path("out.png")).size(), QSize(320, 240));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // libjpeg's own complaint is not shown
}

// A full or read-only disk: the message names the file and the system's reason, once, with no
// line of the encoder's own, and nothing is left behind.
TEST_F(CliTest, RenderSaysWhyTheOutputCouldNotBeWritten) {
    // A fixed seed gives the same noise each run. Noise hardly compresses, and its 400x300x3 =
    // 360000 bytes of raw pixels far exceed the 64k tmpfs.
    std::mt19937 rng(7);
    QImage noise(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, rng() & 0xffffff);
    ASSERT_TRUE(noise.save(Path("noise.png")));
    WriteText("a.json", Arrangement({TextLabel("A", "#000000", 1, 1)}, {}));
    struct Case {
        const char* options;
        QString reason;
    } cases[] = {{"size=64k", QStringLiteral("磁盘空间不足")},
                 {"size=64k,ro", QStringLiteral("文件系统是只读的")}};
    for (const Case& c : cases) {
        const QString small = Path("small");
        QDir().mkpath(small);
        QProcess mount;
        // Mounting needs privileges; without them the test is skipped.
        mount.start("mount", {"-t", "tmpfs", "-o", c.options, "tmpfs", small});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << mount.readAllStandardError().toStdString();
        const Result r =
            Run({"render", "--arrangement", Path("a.json"), Path("noise.png"), small + "/out.png"});
        // Listed before unmounting, hidden entries included, so any temporary file left behind
        // would show.
        const QStringList left =
            QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QProcess umount;
        // A lazy unmount.
        umount.start("umount", {"-l", small});
        umount.waitForFinished(30000);
        EXPECT_EQ(r.code, 1) << c.options;
        EXPECT_TRUE(r.err.contains("out.png") && r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}
} // namespace

int main(int argc, char** argv) {
    // The QCoreApplication exists for the whole run; InitGoogleTest then takes its own flags from
    // argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// moyin-cli pack: create, list and extract round trips, and its refusals.
#include "components/DataBuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;

namespace {

// The code stays -1 when the run times out or crashes, so a test expecting exit code 0, 1 or 2
// fails instead of matching a default.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs the binary named by MOYIN_CLI with "pack" put before args, waits up to 60 seconds, and
// collects stdout and stderr decoded as UTF-8.
CliRun Cli(const QStringList& args) {
    // A private runtime folder keeps Qt's start-up warning about a missing one out of stderr.
    static QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MOYIN_CLI), QStringList{QStringLiteral("pack")} + args);
    CliRun r;
    // On a timeout the result keeps code -1 and empty output.
    if (!p.waitForFinished(60000))
        return r;
    // A crash also maps to -1, so it is never taken for a real exit code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class PackCli : public ::testing::Test {
protected:
    // a.wav holds 10 bytes and b.bin 5000; the expected list output below depends on these sizes.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Write(QStringLiteral("a.wav"), "first clip");
        Write(QStringLiteral("b.bin"), QByteArray(5000, 'b'));
    }
    QString P(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(P(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& name) const {
        QFile f(P(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

// "path=name" stores a file under another name, here with a backslash folder. In the list output
// the type column reads 16 for a.wav and 0 for b.bin.
TEST_F(PackCli, CreateListExtractRoundTrip) {
    const CliRun made =
        Cli({"create", P("p.dat"), "--tag", "77", P("a.wav"), P("b.bin") + "=sub\\second.bin"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const CliRun listed = Cli({"list", P("p.dat"), "--tag", "77"});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, QStringLiteral("tag 77, 2 items\nindex\tsize\ttype\tname\n"
                                         "0\t10\t16\ta.wav\n1\t5000\t0\tsub\\second.bin\n"));
    ASSERT_EQ(Cli({"extract", P("p.dat"), "--tag", "77", "1", P("out.bin")}).code, 0);
    EXPECT_EQ(Read(QStringLiteral("out.bin")), QByteArray(5000, 'b'));

    // The file is an ordinary compressed pack.
    TlmDataBuilder b;
    // Loading with tag 77 and the builder's default compression shows the CLI compresses unless
    // told not to.
    ASSERT_TRUE(b.LoadFromFile(77, P("p.dat")));
    EXPECT_EQ(b.Files(), QStringList({"a.wav", "sub\\second.bin"}));
}

// A plain pack read without --no-compress exits 1, and its error names the flag to add; the
// "--tag=5" form is accepted too.
TEST_F(PackCli, CompressionSettingMustMatchOnReading) {
    ASSERT_EQ(Cli({"create", P("plain.dat"), "--no-compress", "--tag", "5", P("a.wav")}).code, 0);
    const CliRun wrong = Cli({"list", P("plain.dat"), "--tag", "5"});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("--no-compress")));
    EXPECT_EQ(Cli({"list", P("plain.dat"), "--tag", "5", "--no-compress"}).code, 0);
    EXPECT_EQ(Cli({"extract", P("plain.dat"), "--no-compress", "--tag=5", "0", P("x.wav")}).code, 0);
    EXPECT_EQ(Read(QStringLiteral("x.wav")), QByteArray("first clip"));
}

// Without --tag, create writes a generated tag; list without --tag still reads it, while an
// unrelated explicit tag fails with 1.
TEST_F(PackCli, GeneratedTagIsReadBackWithTagZero) {
    ASSERT_EQ(Cli({"create", P("gen.dat"), P("a.wav")}).code, 0);
    const CliRun listed = Cli({"list", P("gen.dat")});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("a.wav")));
    EXPECT_EQ(Cli({"list", P("gen.dat"), "--tag", "12345"}).code, 1);
}

// Usage and input errors exit 2: no subcommand, an unknown one, no input files, a non-numeric tag,
// a bad --level, a missing input, a 61-byte name, and extract without an output path. A pack that
// cannot be read exits 1. Every refusal's stderr starts with "moyin-cli: ".
TEST_F(PackCli, RefusesBadRequests) {
    struct Case {
        QStringList args;
        int code;
    };
    const QList<Case> cases = {
        {{}, 2},
        {{"unpack"}, 2},
        {{"create", P("o.dat")}, 2},
        {{"create", P("o.dat"), "--tag", "x", P("a.wav")}, 2},
        {{"create", P("o.dat"), "--level", P("a.wav")}, 2},
        {{"create", P("o.dat"), P("missing.wav")}, 2},
        {{"create", P("o.dat"), P("a.wav") + "=" + QString(61, 'n')}, 2},
        {{"list", P("missing.dat")}, 1},
        {{"extract", P("missing.dat"), "0"}, 2},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("moyin-cli: "))) << r.err.toStdString();
    }
    // No refused create may leave a partial o.dat behind.
    EXPECT_FALSE(QFile::exists(P("o.dat")));

    ASSERT_EQ(Cli({"create", P("p.dat"), "--tag", "3", P("a.wav")}).code, 0);
    // Index 4 is not in a one-item pack: exit 1, and no output file is created.
    EXPECT_EQ(Cli({"extract", P("p.dat"), "--tag", "3", "4", P("none.bin")}).code, 1);
    EXPECT_FALSE(QFile::exists(P("none.bin")));
}

} // namespace

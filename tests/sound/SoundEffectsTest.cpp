// The sound player and the program's sound effects end to end: a program folder made by the test,
// the real libbass.so and Sound.dat of the build, and SDL's disk audio driver as the sound card.
#include "components/SoundEffects.h"

#include "AudioWait.h"
#include "WavFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace moyin;
using namespace moyin::test;

namespace {

// Runs the effect player against a program folder built in a temporary directory for each test.
// Each test copies in the library and a sound pack (the built Sound.dat or one assembled from test
// clips) before calling Load. SetUp points SDL at its disk driver before any Load, so output lands
// in output.raw: the file's presence shows whether an output was ever opened, and its contents
// show what was played. Error reports reach the test through OnSoundError into messages_, which
// the tests expect to stay empty or to hold a single entry. LoadedLibrary reads stream state from
// inside the library copy the player opened.
const QString kBinDir = QStringLiteral(MOYIN_BIN_DIR);
const QString kOldBass = QStringLiteral(MOYIN_OLD_BASS);
const QString kNotBass = QStringLiteral(MOYIN_NOT_BASS);

// Calls into the copy of libbass.so the player has loaded, to look at its streams.
class LoadedLibrary {
public:
    // RTLD_NOLOAD makes dlopen return a handle only when this path is already resident, and never
    // load it. A non-null handle also adds a reference, which the destructor drops, so the check
    // itself does not keep the library loaded.
    explicit LoadedLibrary(const QString& path)
        : handle_(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    bool IsLoaded() const { return handle_ != nullptr; }
    // Mode 0 asks for the byte position. For a handle the library no longer knows, it answers
    // ~QWORD{0}, which the tests compare against.
    QWORD Position(DWORD h) const {
        return Fn<decltype(&BASS_ChannelGetPosition)>("BASS_ChannelGetPosition")(h, 0);
    }
    // The code belongs to the last failing call on this thread, so it must be read straight after
    // the call it explains and before any other library call.
    int Error() const { return Fn<decltype(&BASS_ErrorGetCode)>("BASS_ErrorGetCode")(); }

private:
    // Looks the symbol up in the resident copy on every call and casts it to the signature of the
    // header's declaration of the same function.
    template <typename F> F Fn(const char* name) const { return reinterpret_cast<F>(dlsym(handle_, name)); }
    void* handle_;
};

class SoundEffects : public ::testing::Test {
protected:
    // The output is started inside Load, as the failing-driver test shows, so both variables must
    // be in place before any test calls Load.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = dir_.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program_));
        disk_ = dir_.filePath(QStringLiteral("output.raw"));
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_.toLocal8Bit().constData(), 1);
        sound_.OnSoundError = [this](const QString& m) { messages_ << m; };
    }

    QString InProgram(const QString& name) const { return QDir(program_).filePath(name); }
    void Copy(const QString& from, const QString& name) { ASSERT_TRUE(QFile::copy(from, InProgram(name))); }
    void WithLibrary() { Copy(kBinDir + QStringLiteral("/libbass.so"), QStringLiteral("libbass.so")); }
    void WithBuiltPack() { Copy(kBinDir + QStringLiteral("/Sound.dat"), QStringLiteral("Sound.dat")); }
    // Clips are stored in order, so clip i answers to item i: with two clips, kSoundAbout plays
    // the first and kSoundClick the second. A tag other than kSoundPackTag gives a pack that the
    // player rejects.
    void WithPack(const QList<QByteArray>& clips, int32_t tag = kSoundPackTag) {
        TlmDataBuilder b;
        b.SetTag(tag);
        for (int i = 0; i < clips.size(); ++i)
            b.WriteStream(clips[i], QStringLiteral("clip%1.wav").arg(i), btWav);
        ASSERT_TRUE(b.SaveToFile(InProgram(QStringLiteral("Sound.dat"))));
    }

    // Removed together with the fixture, taking the program folder and output.raw with it.
    QTemporaryDir dir_;
    QString program_;
    QString disk_;
    QStringList messages_;
    TSoundEffects sound_; // declared last: destroyed first, while the folder still exists
};

// Each listed code must raise exactly one exception carrying its text. Codes 8, 38 and 50 raise
// the plain runtime_error, every other listed code raises EBassError, and -1 gets the generic
// text.
TEST(LmBassErrors, EveryCodeHasItsTextAndClass) {
    struct Row {
        int code;
        const char* text;
        bool bassError; // EBassError, else the plain base class
    };
    const Row rows[] = {
        {1, "内存错误!", true},
        {2, "无法打开文件!", true},
        {3, "无法找到一个免费的声音驱动程序!", true},
        {4, "样品缓冲丢失!", true},
        {5, "句柄无效!", true},
        {6, "不支持的样本格式!", true},
        {7, "无效的位置!", true},
        {8, "BASS初始化错误.", false},
        {9, "未被成功调用!", true},
        {14, "暂停任何已初始化!", true},
        {27, "这不是一个文件流", true},
        {29, "没有可用硬件的声音", true},
        {31, "该MOD音乐没有序列数据", true},
        {33, "无法创建文件!", true},
        {38, "该频道是一个解码.", false},
        {40, "连接超时!", true},
        {41, "不支持的文件格式!", true},
        {42, "不可用扬声器!", true},
        {46, "该设备正忙!", true},
        {50, "BASS未被加载.", false},
        {-1, "未知的错误!", true},
    };
    // The EBassError clause must come first, because the runtime_error clause would also match it
    // and the class check could then never fail.
    for (const Row& r : rows) {
        try {
            TlmBass::RaiseError(r.code);
            ADD_FAILURE() << "code " << r.code << " raised nothing";
        } catch (const EBassError& e) {
            EXPECT_TRUE(r.bassError) << r.code;
            EXPECT_STREQ(e.what(), r.text);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(r.bassError) << r.code;
            EXPECT_STREQ(e.what(), r.text);
        }
    }
    // -1 above raises the generic text, yet -2 raises nothing, so negative codes are not all
    // treated alike.
    for (int silent : {0, 10, 20, 24, 45, 51, -2})
        EXPECT_NO_THROW(TlmBass::RaiseError(silent)) << silent;
}

// A player whose library was never loaded must refuse each of these calls with code 50's text,
// thrown as the base class rather than EBassError.
TEST(LmBassErrors, ThePlayerNeedsItsLibrary) {
    TlmBass player;
    QBuffer clip;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { player.LoadFromStream(&clip); }, [&] { player.Play(false); }, [&] { player.Stop(); }}) {
        try {
            call();
            ADD_FAILURE() << "no error without a library";
        } catch (const EBassError&) {
            ADD_FAILURE() << "code 50 raises the base class";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "BASS未被加载.");
        }
    }
}

// LoadBass must answer false and leave no handle behind, without raising. This holds for a path
// that does not exist, for a file that is not a library, and for kNotBass.
TEST_F(SoundEffects, LoadBassIsSilentAboutMissingOrForeignFiles) {
    QFile junk(InProgram(QStringLiteral("junk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    for (const QString& path : {InProgram(QStringLiteral("missing.so")), junk.fileName(), kNotBass}) {
        TlmBass player;
        player.BassDll().Filename = path;
        EXPECT_FALSE(player.LoadBass()) << path.toStdString();
        EXPECT_FALSE(player.Loaded());
        EXPECT_EQ(player.DllHandle(), nullptr);
    }
}

// The disk driver keeps writing even while nothing plays, as the size wait in the next test relies
// on. So this test waits on the level inside the file rather than on its size.
TEST_F(SoundEffects, AClickWritesAudio) {
    WithLibrary();
    WithBuiltPack();
    ASSERT_TRUE(sound_.Load(program_));
    EXPECT_TRUE(sound_.SoundLoaded());
    sound_.PlaySound(kSoundClick);
    EXPECT_NE(sound_.Bass().Handle(), 0u);
    EXPECT_TRUE(WaitFor([&] { return Peak(ReadAll(disk_)) > 0.05f; }))
        << "the click never reached the output";
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SoundEffects, ClosingTheAboutBoxStopsAndRewindsItsSound) {
    WithLibrary();
    WithBuiltPack();
    ASSERT_TRUE(sound_.Load(program_));
    LoadedLibrary lib(InProgram(QStringLiteral("libbass.so")));
    ASSERT_TRUE(lib.IsLoaded());
    sound_.PlaySound(kSoundAbout);
    const DWORD h = sound_.Bass().Handle();
    // A nonzero position shows the stream has really started before it is stopped.
    ASSERT_TRUE(WaitFor([&] { return lib.Position(h) > 0; }));
    sound_.StopSound();
    EXPECT_EQ(lib.Position(h), 0u);
    const qint64 size = FileSize(disk_);
    // If the stream were still playing, its position would move on while these 32768 bytes are
    // written. A zero position after them therefore shows it stayed stopped and rewound.
    ASSERT_TRUE(WaitFor([&] { return FileSize(disk_) > size + 32768; }));
    EXPECT_EQ(lib.Position(h), 0u) << "the About sound went on after the box closed";
    EXPECT_EQ(sound_.Bass().Handle(), h); // the stream stays until the next click
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SoundEffects, ANewClickCutsThePreviousClipOff) {
    WithLibrary();
    WithBuiltPack();
    ASSERT_TRUE(sound_.Load(program_));
    LoadedLibrary lib(InProgram(QStringLiteral("libbass.so")));
    sound_.PlaySound(kSoundAbout);
    const DWORD first = sound_.Bass().Handle();
    // The second clip must free the first stream, not just replace the handle. The old handle then
    // reads as ~QWORD{0} with BASS_ERROR_HANDLE, while the new one still answers.
    sound_.PlaySound(kSoundClick);
    const DWORD second = sound_.Bass().Handle();
    EXPECT_NE(first, second);
    EXPECT_EQ(lib.Position(first), ~QWORD{0});
    EXPECT_EQ(lib.Error(), BASS_ERROR_HANDLE);
    EXPECT_NE(lib.Position(second), ~QWORD{0});
}

TEST_F(SoundEffects, MissingPackKeepsSilentAndNeverLoadsTheLibrary) {
    WithLibrary();
    // Without Sound.dat, Load gives up before touching the library: no handle, no resident copy,
    // no output file. Later plays and stops then do nothing and report nothing.
    EXPECT_FALSE(sound_.Load(program_));
    EXPECT_FALSE(sound_.Bass().Loaded());
    EXPECT_EQ(sound_.Bass().DllHandle(), nullptr);
    EXPECT_FALSE(LoadedLibrary(InProgram(QStringLiteral("libbass.so"))).IsLoaded());
    sound_.PlaySound(kSoundClick);
    sound_.PlaySound(kSoundAbout);
    sound_.StopSound();
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(QFile::exists(disk_)) << "an output was opened";
}

TEST_F(SoundEffects, MissingLibraryKeepsSilent) {
    WithBuiltPack();
    EXPECT_FALSE(sound_.Load(program_));
    sound_.PlaySound(kSoundClick);
    sound_.StopSound();
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(QFile::exists(disk_));
}

TEST_F(SoundEffects, PackOfAnotherProgramKeepsSilent) {
    WithLibrary();
    // The tag is one off kSoundPackTag, so the pack is refused, and even item 0, which exists in
    // it, stays silent.
    WithPack({ToneWav(44100, 0.1, 440, 0.5)}, kSoundPackTag + 1);
    EXPECT_FALSE(sound_.Load(program_));
    sound_.PlaySound(0);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(QFile::exists(disk_));
}

TEST_F(SoundEffects, NoOutputDeviceIsReportedOnce) {
    // An unknown SDL driver makes starting the output fail. Over Load, three plays and a stop,
    // this is reported only once, with code 8's text.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    WithLibrary();
    WithBuiltPack();
    EXPECT_FALSE(sound_.Load(program_));
    for (int i = 0; i < 3; ++i)
        sound_.PlaySound(kSoundClick);
    sound_.StopSound();
    EXPECT_EQ(messages_, QStringList({QStringLiteral("BASS初始化错误.")}));
}

TEST_F(SoundEffects, LibraryOfAnotherVersionIsReportedOnce) {
    // kOldBass is a library of another version. The player reports this once and never starts it,
    // so no output file appears.
    Copy(kOldBass, QStringLiteral("libbass.so"));
    WithBuiltPack();
    EXPECT_FALSE(sound_.Load(program_));
    sound_.PlaySound(kSoundClick);
    EXPECT_EQ(messages_, QStringList({QStringLiteral("An incorrect version of bass.dll was loaded!")}));
    EXPECT_FALSE(QFile::exists(disk_)) << "a library of another version was started";
}

TEST_F(SoundEffects, AFailingClipIsReportedOnceAndTheCommandGoesOn) {
    WithLibrary();
    // kSoundAbout gets the tone and kSoundClick the bytes that are not a WAV, so each click fails
    // while the About sound can still play.
    WithPack({ToneWav(44100, 0.2, 660, 0.5), QByteArray("this clip is not a WAV file")});
    ASSERT_TRUE(sound_.Load(program_));
    // The failure goes to OnSoundError instead of being thrown, and the second failing click adds
    // no second message.
    EXPECT_NO_THROW(sound_.PlaySound(kSoundClick));
    EXPECT_NO_THROW(sound_.PlaySound(kSoundClick));
    EXPECT_EQ(messages_, QStringList({QStringLiteral("不支持的文件格式!")}));
    // A clip that fails to load leaves no stream handle behind.
    EXPECT_EQ(sound_.Bass().Handle(), 0u);
    sound_.StopSound(); // no clip: nothing to stop, nothing to say
    sound_.PlaySound(kSoundAbout);
    EXPECT_NE(sound_.Bass().Handle(), 0u);
    EXPECT_TRUE(WaitFor([&] { return Peak(ReadAll(disk_)) > 0.3f; }));
    EXPECT_EQ(messages_.size(), 1);
}

TEST_F(SoundEffects, AClipMissingFromThePackIsSilent) {
    WithLibrary();
    // A one-clip pack holds only kSoundAbout, so a click finds no clip: no stream and no message.
    WithPack({ToneWav(44100, 0.2, 660, 0.5)});
    ASSERT_TRUE(sound_.Load(program_));
    sound_.PlaySound(kSoundClick);
    EXPECT_EQ(sound_.Bass().Handle(), 0u);
    sound_.StopSound();
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SoundEffects, ShutdownUnloadsTheLibrary) {
    WithLibrary();
    WithBuiltPack();
    const QString lib = InProgram(QStringLiteral("libbass.so"));
    {
        // Kept local so that the check after the block runs once the player is gone, and it is
        // destroyed while the About sound still plays.
        TSoundEffects sound;
        ASSERT_TRUE(sound.Load(program_));
        sound.PlaySound(kSoundAbout); // still sounding when the window goes
        // Each LoadedLibrary here is a temporary whose reference is dropped at the end of its
        // statement, so it cannot keep the copy resident for the check after the block.
        EXPECT_TRUE(LoadedLibrary(lib).IsLoaded());
    }
    EXPECT_FALSE(LoadedLibrary(lib).IsLoaded());
}

// Checks the built pack directly through the linked library, not through the player. It must hold
// two WAV items, each decodable, audible and unclipped, with a long About chime and a short click.
TEST(BuiltSoundPack, HoldsTheChimeAndTheClick) {
    TlmDataBuilder pack;
    ASSERT_TRUE(pack.LoadFromFile(kSoundPackTag, kBinDir + QStringLiteral("/Sound.dat")));
    EXPECT_EQ(pack.Files(), QStringList({"About.wav", "Click.wav"}));
    EXPECT_EQ(pack.DataInfos(kSoundAbout).BuildType, btWav);
    EXPECT_EQ(pack.DataInfos(kSoundClick).BuildType, btWav);

    QTemporaryDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.filePath(QStringLiteral("out.raw")).toLocal8Bit().constData(), 1);
    // -1 picks the default device, here SDL's disk driver set just above, at 44100 Hz. BASS_Free
    // after the loop releases it.
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);
    // Indexed by item number, so kSoundAbout and kSoundClick have to be 0 and 1.
    double seconds[2] = {};
    for (uint8_t item : {kSoundAbout, kSoundClick}) {
        QByteArray clip;
        QBuffer buf(&clip);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(pack.Extract(item, &buf));
        // The leading 1 makes the library read the clip from memory, starting at offset 0 and
        // taking clip.size() bytes.
        const HSTREAM h = BASS_StreamCreateFile(1, clip.constData(), 0, static_cast<QWORD>(clip.size()), 0);
        ASSERT_NE(h, 0u) << int(item);
        seconds[item] = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE));
        // Samples are 16-bit, so the byte count is halved to size the int16_t vector.
        std::vector<int16_t> samples(BASS_ChannelGetData(h, nullptr, 0) / 2);
        BASS_ChannelGetData(h, samples.data(), static_cast<DWORD>(samples.size() * 2));
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int(s)));
        // 3000 and 30000 are about 9% and 92% of the 16-bit full scale of 32767.
        EXPECT_GT(peak, 3000) << int(item);  // audible
        EXPECT_LT(peak, 30000) << int(item); // not clipped
    }
    BASS_Free();
    EXPECT_GT(seconds[kSoundAbout], 0.5);
    EXPECT_LT(seconds[kSoundAbout], 3.0);
    EXPECT_LT(seconds[kSoundClick], 0.1);
}

} // namespace

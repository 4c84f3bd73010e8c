// libbass.so on its own: the BASS calls, their error codes and what they do to the output, with
// SDL's disk audio driver standing in for a sound card.
#include "bass/BassApi.h"

#include "AudioWait.h"
#include "WavFixtures.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace moyin::test;

namespace {

class BassLib : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        disk_ = dir_.filePath(QStringLiteral("output.raw"));
        // BASS_Init reads these variables when it starts, which is why the device test below can
        // change SDL_AUDIODRIVER between two Init calls and get different results; they must be
        // set before any test calls Init.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", disk_.toLocal8Bit().constData(), 1);
    }
    // Runs even when a test never started BASS or already freed it; then BASS_Free just returns
    // false with BASS_ERROR_INIT, which is ignored here, so each test begins with BASS stopped.
    void TearDown() override { BASS_Free(); }

    // A first argument of 1 makes BASS read the clip from the memory at wav, from offset 0 for
    // wav.size() bytes; with 0 the pointer is taken as a file path, as the failure and file tests
    // below use.
    HSTREAM Stream(const QByteArray& wav, DWORD flags = 0) {
        return BASS_StreamCreateFile(1, wav.constData(), 0, static_cast<QWORD>(wav.size()), flags);
    }

    QTemporaryDir dir_;
    QString disk_;
};

TEST_F(BassLib, ReportsVersion24) {
    // The top 16 bits of the version word carry the major and minor number, 0x0204 here; asking
    // for the version sets the error code to BASS_OK even without Init.
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
}

TEST_F(BassLib, CallsBeforeInitFailWithTheirCodes) {
    const QByteArray wav = ToneWav(8000, 0.1, 440, 0.5);
    EXPECT_EQ(Stream(wav), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // Before Init, play on handle 1 reports BASS_ERROR_HANDLE, not BASS_ERROR_INIT, unlike stream
    // creation and Free.
    EXPECT_FALSE(BASS_ChannelPlay(1, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassLib, InitFailsWithCode8WhenNoOutputOpens) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // An SDL driver that does not exist makes Init fail; switching back to disk lets the very next
    // Init succeed.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
}

TEST_F(BassLib, InitRefusesASecondStartAndUnknownDevices) {
    // Device 5 is refused with BASS_ERROR_DEVICE while -1 is accepted; after Free the library is
    // back to its uninitialized state, so stream creation fails with BASS_ERROR_INIT again.
    EXPECT_FALSE(BASS_Init(5, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(Stream(ToneWav(8000, 0.1, 440, 0.5)), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(BassLib, StreamsRefuseWhatIsNotAWavClip) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const QByteArray junk("this is not a wave file at all, only text");
    EXPECT_EQ(Stream(junk), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // 30 bytes is shorter than the 44-byte WAV header, so a cut header is a form error, while a
    // null memory pointer is an open error and a zero memory length an illegal parameter.
    QByteArray cut = ToneWav(8000, 0.1, 440, 0.5).left(30);
    EXPECT_EQ(Stream(cut), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(BASS_StreamCreateFile(1, nullptr, 0, 10, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(BASS_StreamCreateFile(1, junk.constData(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_StreamCreateFile(0, "/no/such/file.wav", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(BASS_StreamCreateURL("http://example.invalid/a.wav", 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(BassLib, PositionsCountSixteenBitFramesOfTheClip) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    std::vector<double> samples(2 * 11025);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(static_cast<double>(i) * 0.01) * 0.8;
    // 22050 interleaved values at two channels are 11025 frames, 0.5 s at 22050 Hz; at 4 bytes per
    // 16-bit stereo frame the length is 11025 * 4 = 44100 bytes.
    const QByteArray wav = MakeWav(22050, 2, 16, samples); // 0.5 s of stereo
    const HSTREAM h = Stream(wav);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 44100u);
    // 0.25 s is 5512.5 frames; the fraction is dropped, giving 5512 frames or 22048 bytes.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.25), 5512u * 4);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.0), 0u);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 44100), 0.5);
    // A negative time yields all bits set together with BASS_ERROR_ILLPARAM.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, -1.0), ~QWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);

    // 44104 is one frame past the end and is refused with BASS_ERROR_POSITION; 4002 lies inside
    // frame 1000, so the position is rounded down to 4000.
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 44104, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 4002, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 4000u); // whole frames
    // 99 is no position mode, hence BASS_ERROR_ILLTYPE.
    EXPECT_EQ(BASS_ChannelGetPosition(h, 99), ~QWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

    char data[64];
    // A 63-byte request is cut to whole frames, 15 * 4 = 60 bytes, taken from the clip's data
    // right after the 44-byte header at the current position.
    EXPECT_EQ(BASS_ChannelGetData(h, data, 63), 60u);
    EXPECT_EQ(QByteArray(data, 60), wav.mid(44 + 4000, 60));
    // A null buffer with length 0 only reports what is left, 44100 - 4000 bytes, and moves
    // nothing.
    EXPECT_EQ(BASS_ChannelGetData(h, nullptr, 0), 44100u - 4000u);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 4000u); // reading data does not move it
}

TEST_F(BassLib, EightBitClipsAreWidenedToSixteen) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const QByteArray wav = MakeWav(8000, 1, 8, {0.0, 0.5, -0.5, 1.0});
    const HSTREAM h = Stream(wav);
    ASSERT_NE(h, 0u);
    // Four 8-bit mono samples count as 8 bytes because lengths and data are in the widened 16-bit
    // form; each 8-bit value is scaled by 256, so 0.5 becomes about 64 * 256.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 8u);
    int16_t s[4] = {};
    ASSERT_EQ(BASS_ChannelGetData(h, s, sizeof s), 8u);
    EXPECT_EQ(s[0], 0);
    EXPECT_NEAR(s[1], 64 * 256, 300);
    EXPECT_NEAR(s[2], -64 * 256, 300);
    EXPECT_NEAR(s[3], 127 * 256, 300);
}

TEST_F(BassLib, FlagsAndAttributes) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = Stream(ToneWav(11025, 0.2, 440, 0.5));
    ASSERT_NE(h, 0u);
    // The third argument is the mask of flags to change; a mask of 0 only reads the flags back,
    // and the call returns the flags as they are afterwards.
    EXPECT_EQ(BASS_ChannelFlags(h, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP), BASS_SAMPLE_LOOP);
    EXPECT_EQ(BASS_ChannelFlags(h, 0, 0), BASS_SAMPLE_LOOP);
    EXPECT_EQ(BASS_ChannelFlags(h, 0, BASS_SAMPLE_LOOP), 0u);

    float v = -5;
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &v));
    // The rate attribute starts at the clip's own rate; setting it to 0 puts that rate back rather
    // than storing 0.
    EXPECT_EQ(v, 11025.0f);
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 22050));
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &v));
    EXPECT_EQ(v, 22050.0f);
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 0));
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &v));
    EXPECT_EQ(v, 11025.0f);
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.25f));
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_VOL, &v));
    EXPECT_EQ(v, 0.25f);
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_PAN, -1));
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_PAN, &v));
    EXPECT_EQ(v, -1.0f);

    // Pan outside -1..1 and a negative volume are illegal parameters, 77 is no attribute, pausing
    // a stream that was never played gives BASS_ERROR_NOPLAY, and h + 1 is no handle.
    EXPECT_FALSE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_PAN, 2));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, -1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(BASS_ChannelSetAttribute(h, 77, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    EXPECT_FALSE(BASS_ChannelSetAttribute(h + 1, BASS_ATTRIB_VOL, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassLib, PlayingAClipWritesItToTheOutput) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = Stream(ToneWav(44100, 0.3, 440, 0.5));
    ASSERT_NE(h, 0u);
    const QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    // The position stops at the full length when a clip without the loop flag ends.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) == length; }));
    // Playing an ended clip again starts it from the beginning.
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    // Free has to come before reading so the disk driver has written out and closed its file; Peak
    // then reads it as 4-byte floats and finds the tone's 0.5 amplitude.
    ASSERT_TRUE(BASS_Free()); // closes the output file
    const float peak = Peak(ReadAll(disk_));
    EXPECT_NEAR(peak, 0.5f, 0.03f);
}

TEST_F(BassLib, StopHoldsThePositionAndFreeingEndsTheStream) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = Stream(ToneWav(44100, 3.0, 440, 0.5));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    ASSERT_TRUE(BASS_ChannelStop(h));
    const QWORD held = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    const qint64 size = FileSize(disk_);
    // After stop the output file keeps growing by more than 32768 bytes, yet the stream's position
    // must not move.
    ASSERT_TRUE(WaitFor([&] { return FileSize(disk_) > size + 32768; })); // the output runs on
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), held);
    // A second argument of 1 restarts the clip instead of resuming.
    ASSERT_TRUE(BASS_ChannelPlay(h, 1)); // restart
    EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), held);
    ASSERT_TRUE(BASS_StreamFree(h));
    // Once freed, the handle reports all bits set with BASS_ERROR_HANDLE and a second free fails.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), ~QWORD{0});
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_StreamFree(h));
    // With the only stream gone the output falls silent.
    const qint64 after = FileSize(disk_) + 16384; // past the buffers already mixed
    ASSERT_TRUE(WaitFor([&] { return FileSize(disk_) > after + 32768; }));
    // Everything written past the skipped buffers must be exact silence.
    EXPECT_EQ(Peak(ReadAll(disk_), after), 0.0f);
}

TEST_F(BassLib, LoopingClipKeepsSounding) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = Stream(ToneWav(44100, 0.05, 440, 0.4), BASS_SAMPLE_LOOP);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    const qint64 start = FileSize(disk_);
    // Half a second of output is ten times the clip.
    ASSERT_TRUE(WaitFor([&] { return FileSize(disk_) > start + 44100 * 8 / 2; }));
    const QByteArray raw = ReadAll(disk_);
    // The last 8192 bytes must still carry the 0.4 tone, and the position stays inside the clip
    // because looping wraps it.
    EXPECT_GT(Peak(raw, raw.size() - 8192), 0.3f);
    EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
}

TEST_F(BassLib, PausedClipResumesWherePaused) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = Stream(ToneWav(44100, 3.0, 440, 0.5));
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    ASSERT_TRUE(BASS_ChannelPause(h));
    const QWORD held = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    // Play without restart after a pause continues from the held position, so it only needs to
    // grow past it.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > held; }));
}

TEST_F(BassLib, FilesAndFileAddressesOpenToo) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const QByteArray wav = ToneWav(8000, 0.1, 440, 0.5);
    const QString path = dir_.filePath(QStringLiteral("clip.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PREFIX");
    f.write(wav);
    f.close();
    const QByteArray p = path.toUtf8();
    // Offset 6 skips the written "PREFIX"; 0.1 s at 8000 Hz is 800 frames, and the expected 1600
    // bytes means two bytes per frame. The path goes in as UTF-8 bytes with BASS_UNICODE set.
    const HSTREAM h = BASS_StreamCreateFile(0, p.constData(), 6, 0, BASS_UNICODE);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 800u * 2);
    EXPECT_EQ(BASS_StreamCreateFile(0, p.constData(), 0, 0, 0), 0u); // the prefix is no WAV header
    const QByteArray url = "file://" + dir_.filePath(QStringLiteral("plain.wav")).toUtf8();
    QFile g(dir_.filePath(QStringLiteral("plain.wav")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(wav);
    g.close();
    EXPECT_NE(BASS_StreamCreateURL(url.constData(), 0, 0, nullptr, nullptr), 0u);
}

TEST_F(BassLib, FailedProbesOfAMissingSoundCardStayOffStderr) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    const QString captured = dir_.filePath(QStringLiteral("stderr.txt"));
    // Standard error is saved and pointed at a file only around Init and restored before any
    // assertion, so test output is not caught in the file.
    const int saved = dup(2);
    const int fd = open(captured.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    const BOOL started = BASS_Init(-1, 44100, 0, nullptr, nullptr);
    const int code = BASS_ErrorGetCode();
    dup2(saved, 2);
    close(fd);
    close(saved);
    // If ALSA really opens a device there is no failure to check, so the test is skipped.
    if (started)
        GTEST_SKIP() << "this machine has an ALSA output device";
    EXPECT_EQ(code, BASS_ERROR_INIT);
    EXPECT_EQ(ReadAll(captured), QByteArray());
}

} // namespace

// libbass.so: WAV streams mixed into one SDL2 output device.
#include "bass/BassApi.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Gives each exported function default visibility and C linkage, so it can be looked up by its
// plain name even when the build hides other symbols.
#define BASS_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef MOYIN_BASS_VERSION
// A build may define MOYIN_BASS_VERSION to report another version from BASS_GetVersion.
#define MOYIN_BASS_VERSION BASS_VERSION_2_4
#endif

namespace {

// One code per thread, as the header promises: a call on one thread does not overwrite the code
// another thread is about to read.
thread_local int g_error = BASS_OK;

// Every exported call but BASS_ErrorGetCode returns through Fail or Ok, so the code describes the
// last such call on this thread.
template <typename T> T Fail(int code, T result) {
    g_error = code;
    return result;
}

template <typename T> T Ok(T result) {
    g_error = BASS_OK;
    return result;
}

// All-ones values returned by the QWORD and DWORD calls on failure.
constexpr QWORD kBadQword = ~QWORD{0};
constexpr DWORD kBadDword = ~DWORD{0};

enum class State { Stopped, Playing, Paused };

struct Channel {
    std::vector<int16_t> pcm; // interleaved 16-bit samples, `channels` per frame
    int channels = 1;
    int rate = 44100; // the clip's own rate
    size_t frames = 0;
    // Counted in frames, not bytes; when freq differs from rate it advances in fractions, e.g. a
    // 22050 Hz clip on a 44100 Hz device moves 0.5 per output frame.
    double pos = 0; // in frames, fractional while resampling
    // Set to rate by DecodeWav, so a new stream plays at its own speed.
    float freq = 0; // playback rate
    float volume = 1;
    float pan = 0;
    DWORD flags = 0;
    State state = State::Stopped;

    // Bytes per frame of 16-bit samples, e.g. 4 for stereo; the API's byte positions are frames
    // times this.
    DWORD BlockAlign() const { return static_cast<DWORD>(channels) * 2; }
    QWORD LengthBytes() const { return static_cast<QWORD>(frames) * BlockAlign(); }
};

using SndErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SndSetErrorHandler = int (*)(SndErrorHandler);

// No-op sinks for ALSA and SDL messages while SilenceBackends is in force.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietSdlLog(void*, int, SDL_LogPriority, const char*) {}

// Process-wide state. Its destructor runs when the library is unloaded (or at exit) and closes the
// device first, so the audio thread never runs code of an unmapped library.
class Engine {
public:
    // Closes the device first, then restores SDL's log output and clears the ALSA handler, so ALSA
    // is unloaded only once its handler no longer points into this library.
    ~Engine() {
        Shutdown();
        if (sdlLogSaved_)
            SDL_LogSetOutputFunction(savedLog_, savedLogData_);
        if (alsa_ != nullptr) {
            if (alsaSet_ != nullptr)
                alsaSet_(nullptr);
            dlclose(alsa_);
        }
    }

    // Guards the map and every field of each channel; the audio callback holds it for the whole
    // mix.
    std::mutex mutex;
    std::map<DWORD, std::unique_ptr<Channel>> channels;
    SDL_AudioDeviceID device = 0;
    int deviceRate = 44100;
    // 0 is the failed-stream value, so handles start at 1.
    DWORD nextHandle = 1;

    bool Initialized() const { return device != 0; }

    // Without a sound card ALSA and SDL report their failed probes on stderr; the program's own
    // output stays clean. The handlers live here until the library is unloaded.
    void SilenceBackends() {
        if (!sdlLogSaved_) {
            // The previous SDL log output is saved once and given back by the destructor.
            SDL_LogGetOutputFunction(&savedLog_, &savedLogData_);
            SDL_LogSetOutputFunction(QuietSdlLog, nullptr);
            sdlLogSaved_ = true;
        }
        if (alsa_ == nullptr) {
            // ALSA is opened only to reach its error-handler setter; without the library or the
            // symbol nothing changes there.
            alsa_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
            if (alsa_ != nullptr) {
                alsaSet_ = reinterpret_cast<SndSetErrorHandler>(dlsym(alsa_, "snd_lib_error_set_handler"));
                if (alsaSet_ != nullptr)
                    alsaSet_(QuietAlsa);
            }
        }
    }

    void Shutdown() {
        // The device is closed without the mutex held: closing waits for the audio thread, and the
        // callback takes the same mutex, so holding it here would leave each waiting on the other.
        if (device != 0) {
            SDL_CloseAudioDevice(device); // waits for the audio thread
            device = 0;
            // Balances the SDL_InitSubSystem of BASS_Init.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        std::lock_guard lock(mutex);
        // Every stream goes with the device, so handles from before are invalid afterwards.
        channels.clear();
    }

    Channel* Find(DWORD handle) {
        auto it = channels.find(handle);
        return it == channels.end() ? nullptr : it->second.get();
    }

    DWORD NewHandle() {
        // Skips 0 and any handle still in use once the counter has wrapped, e.g. with handle 5
        // still live at nextHandle 5 the new handle is 6.
        while (nextHandle == 0 || channels.count(nextHandle) != 0)
            ++nextHandle;
        return nextHandle++;
    }

private:
    void* alsa_ = nullptr;
    SndSetErrorHandler alsaSet_ = nullptr;
    bool sdlLogSaved_ = false;
    SDL_LogOutputFunction savedLog_ = nullptr;
    void* savedLogData_ = nullptr;
};

Engine g_engine;

// Scales a 16-bit sample to -1..1 by 32768, so -32768 maps to -1.
float Sample(const Channel& c, size_t frame, int ch) {
    return static_cast<float>(c.pcm[frame * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)]) /
           32768.0f;
}

// Adds one channel into the stereo float buffer, moving its position.
void MixChannel(Channel& c, float* out, int outFrames, int deviceRate) {
    // Source frames per output frame, e.g. 48000 / 44100 gives about 1.088.
    const double step = static_cast<double>(c.freq) / deviceRate;
    const bool loop = (c.flags & BASS_SAMPLE_LOOP) != 0;
    // A mono clip feeds channel 0 to both sides; clips with more channels use only their first
    // two.
    const int right = c.channels > 1 ? 1 : 0;
    // Pan only lowers the far side: at -1 the left keeps full volume and the right gets 0; at 0.5
    // the left gets half and the right full.
    const float gainL = c.volume * std::min(1.0f, 1.0f - c.pan);
    const float gainR = c.volume * std::min(1.0f, 1.0f + c.pan);
    for (int n = 0; n < outFrames; ++n) {
        // Past the end a non-looping clip is parked at its length and stopped, which lets
        // BASS_ChannelPlay start it over; a looping one wraps, e.g. pos 1000.5 in a 1000-frame
        // clip becomes 0.5.
        if (c.pos >= static_cast<double>(c.frames)) {
            if (!loop) {
                c.pos = static_cast<double>(c.frames);
                c.state = State::Stopped;
                return;
            }
            c.pos = std::fmod(c.pos, static_cast<double>(c.frames));
        }
        const size_t i = static_cast<size_t>(c.pos);
        // The frame to blend toward: the next one, the first when a loop wraps, or the same one at
        // the end of a non-looping clip.
        const size_t j = i + 1 < c.frames ? i + 1 : (loop ? 0 : i);
        const float t = static_cast<float>(c.pos - static_cast<double>(i));
        // Linear blend, e.g. at pos 10.25 it takes three quarters of frame 10 and a quarter of
        // frame 11.
        const float l = Sample(c, i, 0) + (Sample(c, j, 0) - Sample(c, i, 0)) * t;
        const float r = Sample(c, i, right) + (Sample(c, j, right) - Sample(c, i, right)) * t;
        out[2 * n] += l * gainL;
        out[2 * n + 1] += r * gainR;
        c.pos += step;
    }
}

void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
    float* out = reinterpret_cast<float*>(stream);
    // The device format is two float channels, 8 bytes per frame, e.g. 8192 bytes for 1024 frames.
    const int frames = len / static_cast<int>(2 * sizeof(float));
    // Channels are added into the buffer, so it starts from silence.
    std::fill(out, out + 2 * frames, 0.0f);
    // API calls on other threads wait while a buffer is mixed, so no channel changes halfway
    // through one.
    std::lock_guard lock(g_engine.mutex);
    for (auto& [handle, channel] : g_engine.channels)
        if (channel->state == State::Playing)
            MixChannel(*channel, out, frames, g_engine.deviceRate);
    // Several loud channels can sum past full scale; the sum is held to -1..1.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Decodes a WAV clip into 16-bit samples of its own channel count and rate.
int DecodeWav(const void* data, size_t size, Channel& c) {
    // SDL_RWFromConstMem takes an int size, hence the INT32_MAX limit.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX))
        return BASS_ERROR_FILEFORM;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr)
        return BASS_ERROR_MEM;
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // Passing 1 has SDL close rw itself once it has read the clip.
    if (SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len) == nullptr)
        return BASS_ERROR_FILEFORM;
    // Frees SDL's sample buffer on every return below.
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> wav(buf, &SDL_FreeWAV);
    if (spec.channels < 1 || spec.freq < 1)
        return BASS_ERROR_FORMAT;
    SDL_AudioCVT cvt;
    // Only the sample format changes, to native 16-bit; channel count and rate are kept, so
    // positions stay in the clip's own channels and rate as the header describes.
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels,
                          spec.freq) < 0)
        return BASS_ERROR_FORMAT;
    const size_t inBytes = len;
    const size_t frameBytes = 2 * static_cast<size_t>(spec.channels);
    try {
        if (cvt.needed) {
            // SDL converts in place and needs len times len_mult bytes of room.
            std::vector<Uint8> work(inBytes * static_cast<size_t>(cvt.len_mult));
            std::memcpy(work.data(), buf, inBytes);
            cvt.buf = work.data();
            cvt.len = static_cast<int>(inBytes);
            if (SDL_ConvertAudio(&cvt) != 0)
                return BASS_ERROR_FORMAT;
            // Whole frames only, e.g. 10 converted bytes of a stereo clip give 2 frames, 4
            // samples, and the trailing 2 bytes are dropped.
            const size_t samples = static_cast<size_t>(cvt.len_cvt) / frameBytes * spec.channels;
            const auto* first = reinterpret_cast<const int16_t*>(work.data());
            c.pcm.assign(first, first + samples);
        } else {
            // Already native 16-bit, so the samples are copied straight from SDL's buffer, again
            // in whole frames.
            const size_t samples = inBytes / frameBytes * spec.channels;
            const auto* first = reinterpret_cast<const int16_t*>(buf);
            c.pcm.assign(first, first + samples);
        }
    } catch (const std::bad_alloc&) {
        return BASS_ERROR_MEM;
    }
    const size_t frames = c.pcm.size() / spec.channels;
    // A clip shorter than one frame is reported as no playable WAV.
    if (frames == 0)
        return BASS_ERROR_FILEFORM;
    c.channels = spec.channels;
    c.rate = spec.freq;
    c.freq = static_cast<float>(spec.freq);
    c.frames = frames;
    return BASS_OK;
}

HSTREAM AddStream(const void* data, size_t size, DWORD flags) {
    auto channel = std::make_unique<Channel>();
    // Decoding runs before the mutex is taken, so a long clip does not hold up the audio callback
    // or other calls.
    const int rc = DecodeWav(data, size, *channel);
    if (rc != BASS_OK)
        return Fail<HSTREAM>(rc, 0);
    // Flags are kept as given; only BASS_SAMPLE_LOOP is read later.
    channel->flags = flags;
    std::lock_guard lock(g_engine.mutex);
    const DWORD handle = g_engine.NewHandle();
    g_engine.channels.emplace(handle, std::move(channel));
    return Ok<HSTREAM>(handle);
}

HSTREAM StreamFromPath(const char* path, QWORD offset, QWORD length, DWORD flags) {
    // Opened at the end so tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return Fail<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    const QWORD fileSize = static_cast<QWORD>(in.tellg());
    if (offset > fileSize)
        return Fail<HSTREAM>(BASS_ERROR_ILLPARAM, 0);
    // Length 0 means the rest of the file, e.g. size 1000 and offset 100 give 900 bytes; a length
    // of 950 there is out of range.
    QWORD count = length == 0 ? fileSize - offset : length;
    if (count > fileSize - offset)
        return Fail<HSTREAM>(BASS_ERROR_ILLPARAM, 0);
    // The same limit as DecodeWav, checked before the buffer is allocated.
    if (count > static_cast<QWORD>(INT32_MAX))
        return Fail<HSTREAM>(BASS_ERROR_FILEFORM, 0);
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return Fail<HSTREAM>(BASS_ERROR_MEM, 0);
    }
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(count)))
        return Fail<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    return AddStream(bytes.data(), bytes.size(), flags);
}

} // namespace

BASS_EXPORT DWORD BASS_GetVersion(void) {
    return Ok<DWORD>(MOYIN_BASS_VERSION);
}

BASS_EXPORT int BASS_ErrorGetCode(void) {
    return g_error;
}

BASS_EXPORT BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*) {
    if (g_engine.Initialized())
        return Fail<BOOL>(BASS_ERROR_ALREADY, 0);
    // Only the default device is offered, under either of its two numbers.
    if (device != BASS_DEVICE_DEFAULT && device != 1)
        return Fail<BOOL>(BASS_ERROR_DEVICE, 0);
    // 0 asks for 44100 Hz; any other rate must lie in 8000..192000.
    if (freq == 0)
        freq = 44100;
    if (freq < 8000 || freq > 192000)
        return Fail<BOOL>(BASS_ERROR_ILLPARAM, 0);

    // Keeps SDL from installing its own SIGINT and SIGTERM handlers in the host process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Silenced first, because the failing probes happen while the subsystem starts and the device
    // opens.
    g_engine.SilenceBackends();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return Fail<BOOL>(BASS_ERROR_INIT, 0);
    // Float stereo in 1024-frame buffers, the format AudioCallback writes.
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Fail<BOOL>(BASS_ERROR_INIT, 0);
    }
    g_engine.device = dev;
    // MixChannel's step divides by this rate.
    g_engine.deviceRate = have.freq;
    // Unpausing starts the callback; with no channel playing it writes silence.
    SDL_PauseAudioDevice(dev, 0);
    return Ok<BOOL>(1);
}

BASS_EXPORT BOOL BASS_Free(void) {
    if (!g_engine.Initialized())
        return Fail<BOOL>(BASS_ERROR_INIT, 0);
    g_engine.Shutdown();
    return Ok<BOOL>(1);
}

BASS_EXPORT HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                          DWORD flags) {
    if (!g_engine.Initialized())
        return Fail<HSTREAM>(BASS_ERROR_INIT, 0);
    if (file == nullptr)
        return Fail<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    if (!mem)
        return StreamFromPath(static_cast<const char*>(file), offset, length, flags);
    // An in-memory clip needs an explicit length; offset moves the start pointer.
    if (length == 0 || length > static_cast<QWORD>(INT32_MAX))
        return Fail<HSTREAM>(BASS_ERROR_ILLPARAM, 0);
    return AddStream(static_cast<const char*>(file) + offset, static_cast<size_t>(length), flags);
}

BASS_EXPORT HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC*, void*) {
    if (!g_engine.Initialized())
        return Fail<HSTREAM>(BASS_ERROR_INIT, 0);
    static constexpr char kScheme[] = "file://";
    if (url == nullptr || std::strncmp(url, kScheme, sizeof kScheme - 1) != 0)
        return Fail<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    // The offset is honoured; the length always runs to the end of the file.
    return StreamFromPath(url + sizeof kScheme - 1, offset, 0, flags);
}

BASS_EXPORT BOOL BASS_StreamFree(HSTREAM handle) {
    std::lock_guard lock(g_engine.mutex);
    // Freeing does not need BASS_Init; an unknown or already freed handle reports
    // BASS_ERROR_HANDLE.
    if (g_engine.channels.erase(handle) == 0)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    return Ok<BOOL>(1);
}

BASS_EXPORT BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    // A restart, or a clip that ran off its end, begins at frame 0; a paused or stopped one
    // resumes where it was.
    if (restart || c->pos >= static_cast<double>(c->frames))
        c->pos = 0;
    c->state = State::Playing;
    return Ok<BOOL>(1);
}

BASS_EXPORT BOOL BASS_ChannelStop(DWORD handle) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    // The position stays, so a later play without restart resumes from here.
    c->state = State::Stopped;
    return Ok<BOOL>(1);
}

BASS_EXPORT BOOL BASS_ChannelPause(DWORD handle) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    // Only a playing channel can be paused.
    if (c->state != State::Playing)
        return Fail<BOOL>(BASS_ERROR_NOPLAY, 0);
    c->state = State::Paused;
    return Ok<BOOL>(1);
}

BASS_EXPORT QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, kBadQword);
    if (mode != BASS_POS_BYTE)
        return Fail(BASS_ERROR_ILLTYPE, kBadQword);
    return Ok(c->LengthBytes());
}

BASS_EXPORT QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, kBadQword);
    if (mode != BASS_POS_BYTE)
        return Fail(BASS_ERROR_ILLTYPE, kBadQword);
    // The fractional position is cut to a whole frame, e.g. 10.7 in stereo gives 40 bytes.
    return Ok(static_cast<QWORD>(c->pos) * c->BlockAlign());
}

BASS_EXPORT BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    if (mode != BASS_POS_BYTE)
        return Fail<BOOL>(BASS_ERROR_ILLTYPE, 0);
    // The end itself is a valid position; a byte offset inside a frame rounds down, e.g. 41 in
    // stereo gives frame 10.
    if (pos > c->LengthBytes())
        return Fail<BOOL>(BASS_ERROR_POSITION, 0);
    c->pos = static_cast<double>(pos / c->BlockAlign());
    return Ok<BOOL>(1);
}

BASS_EXPORT double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, -1.0);
    // Counted at the clip's own rate, not the playback rate, e.g. 176400 bytes of a 44100 Hz
    // stereo clip give 1.0 second.
    return Ok(static_cast<double>(pos / c->BlockAlign()) / c->rate);
}

BASS_EXPORT QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, kBadQword);
    // The negated test also rejects NaN; the cap keeps the frame count, and its product with the
    // frame size, inside a QWORD.
    if (!(pos >= 0) || pos * c->rate > 1e15)
        return Fail(BASS_ERROR_ILLPARAM, kBadQword);
    return Ok(static_cast<QWORD>(pos * c->rate) * c->BlockAlign());
}

BASS_EXPORT BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    switch (attrib) {
    case BASS_ATTRIB_FREQ:
        // 0 goes back to the clip's own rate; the negated range test also rejects NaN.
        if (value == 0)
            value = static_cast<float>(c->rate);
        if (!(value >= 100 && value <= 1000000))
            return Fail<BOOL>(BASS_ERROR_ILLPARAM, 0);
        c->freq = value;
        break;
    case BASS_ATTRIB_VOL:
        // Values above 1 amplify; AudioCallback limits the mixed result.
        if (!(value >= 0 && value <= 100))
            return Fail<BOOL>(BASS_ERROR_ILLPARAM, 0);
        c->volume = value;
        break;
    case BASS_ATTRIB_PAN:
        if (!(value >= -1 && value <= 1))
            return Fail<BOOL>(BASS_ERROR_ILLPARAM, 0);
        c->pan = value;
        break;
    default:
        return Fail<BOOL>(BASS_ERROR_ILLTYPE, 0);
    }
    return Ok<BOOL>(1);
}

BASS_EXPORT BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail<BOOL>(BASS_ERROR_HANDLE, 0);
    // Checked after the handle, so an unknown handle reports BASS_ERROR_HANDLE first.
    if (value == nullptr)
        return Fail<BOOL>(BASS_ERROR_ILLPARAM, 0);
    switch (attrib) {
    case BASS_ATTRIB_FREQ:
        *value = c->freq;
        break;
    case BASS_ATTRIB_VOL:
        *value = c->volume;
        break;
    case BASS_ATTRIB_PAN:
        *value = c->pan;
        break;
    default:
        return Fail<BOOL>(BASS_ERROR_ILLTYPE, 0);
    }
    return Ok<BOOL>(1);
}

BASS_EXPORT DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, kBadDword);
    // Only the loop bit can change, e.g. mask ~0 with flags 0 clears looping and keeps every other
    // flag.
    const DWORD changeable = mask & BASS_SAMPLE_LOOP;
    c->flags = (c->flags & ~changeable) | (flags & changeable);
    return Ok(c->flags);
}

BASS_EXPORT DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    std::lock_guard lock(g_engine.mutex);
    Channel* c = g_engine.Find(handle);
    if (c == nullptr)
        return Fail(BASS_ERROR_HANDLE, kBadDword);
    // Larger requests are refused rather than shortened.
    if (length > static_cast<DWORD>(INT32_MAX))
        return Fail(BASS_ERROR_ILLTYPE, kBadDword);
    // A position past the end counts as the end, leaving 0 bytes available.
    const size_t frame = std::min(static_cast<size_t>(c->pos), c->frames);
    const size_t available = (c->frames - frame) * c->BlockAlign();
    if (buffer == nullptr)
        return Ok(static_cast<DWORD>(std::min<size_t>(available, INT32_MAX)));
    // Rounded down to whole frames, e.g. 10 bytes asked of a stereo clip copy 8; the position does
    // not move.
    const size_t count = std::min<size_t>(length / c->BlockAlign() * c->BlockAlign(), available);
    std::memcpy(buffer, c->pcm.data() + frame * static_cast<size_t>(c->channels), count);
    return Ok(static_cast<DWORD>(count));
}

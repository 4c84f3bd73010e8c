/*
 * Loads the BASS audio library at run time with dlopen and resolves every function the player
 * uses. It then checks the library's version and calls its init with device -1 at 44100 before
 * marking it loaded. A sound is a copy of a stream's bytes kept in PlayMem and played through one
 * channel handle, Fhandle. Play, Pause and Stop act on that channel and then call their handlers.
 * Library error codes become exceptions carrying a text from ErrorText, and every playback call
 * throws the not-loaded error until LoadBass has succeeded.
 */
#include "components/LmBass.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <dlfcn.h>

namespace moyin {

namespace {

// kNotLoaded matches the not-loaded text in ErrorText, and kInitError matches the initialisation
// text.
constexpr int kNotLoaded = 50;
constexpr int kInitError = 8;

// Casts the looked-up symbol to fn's pointer type; false when the module has no such symbol, which
// leaves fn null.
template <typename F> bool Resolve(void* module, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(module, name));
    return fn != nullptr;
}

} // namespace

TlmBass::TlmBass() = default;

TlmBass::~TlmBass() {
    try {
        // FreeSound must run before FreeBass, because it frees the channel only while FLoaded is
        // still set, and FreeBass clears that flag.
        FreeSound(false);
    } catch (...) {
        // Shutdown goes on whatever the library says.
    }
    FreeBass();
}

QString TlmBass::ErrorText(int code) {
    // Codes without a text, including 0, give an empty string.
    switch (code) {
    case 1:
        return tr("内存错误!");
    case 2:
        return tr("无法打开文件!");
    case 3:
        return tr("无法找到一个免费的声音驱动程序!");
    case 4:
        return tr("样品缓冲丢失!");
    case 5:
        return tr("句柄无效!");
    case 6:
        return tr("不支持的样本格式!");
    case 7:
        return tr("无效的位置!");
    case 8:
        return tr("BASS初始化错误.");
    case 9:
        return tr("未被成功调用!");
    case 14:
        return tr("暂停任何已初始化!");
    case 27:
        return tr("这不是一个文件流");
    case 29:
        return tr("没有可用硬件的声音");
    case 31:
        return tr("该MOD音乐没有序列数据");
    case 33:
        return tr("无法创建文件!");
    case 38:
        return tr("该频道是一个解码.");
    case 40:
        return tr("连接超时!");
    case 41:
        return tr("不支持的文件格式!");
    case 42:
        return tr("不可用扬声器!");
    case 46:
        return tr("该设备正忙!");
    case 50:
        return tr("BASS未被加载.");
    case -1:
        return tr("未知的错误!");
    default:
        return {};
    }
}

void TlmBass::RaiseError(int code) {
    const QString text = ErrorText(code);
    // An empty text raises nothing, so RaiseLast after a call that left code 0 returns normally.
    if (text.isEmpty())
        return;
    // Codes 8, 38 and 50 throw a plain std::runtime_error; every other code with a text throws an
    // EBassError.
    if (code == 8 || code == 38 || code == 50)
        throw std::runtime_error(text.toStdString());
    throw EBassError(text.toStdString());
}

void TlmBass::CheckLoaded() const {
    if (!FLoaded)
        RaiseError(kNotLoaded);
}

void TlmBass::RaiseLast() const {
    RaiseError(BASS_ErrorGetCode());
}

bool TlmBass::LoadBass() {
    // Returns true at once when already loaded. Returns false when the file is missing, cannot be
    // mapped, or lacks any function.
    if (FLoaded)
        return true;
    if (!QFileInfo(FBass.Filename).isFile())
        return false;
    if (FBassHandle != nullptr) { // left mapped by an earlier failed start
        dlclose(FBassHandle);
        FBassHandle = nullptr;
    }
    void* module = dlopen(QFile::encodeName(FBass.Filename).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return false;
    // A library without every function the player calls is not one it can use.
    const bool complete = Resolve(module, "BASS_GetVersion", FGetVersion) &&
                          Resolve(module, "BASS_Init", FInit) &&
                          Resolve(module, "BASS_ChannelBytes2Seconds", BASS_ChannelBytes2Seconds) &&
                          Resolve(module, "BASS_ChannelGetPosition", BASS_ChannelGetPosition) &&
                          Resolve(module, "BASS_ChannelGetLength", BASS_ChannelGetLength) &&
                          Resolve(module, "BASS_ChannelPlay", BASS_ChannelPlay) &&
                          Resolve(module, "BASS_ChannelStop", BASS_ChannelStop) &&
                          Resolve(module, "BASS_ChannelPause", BASS_ChannelPause) &&
                          Resolve(module, "BASS_StreamFree", BASS_StreamFree) &&
                          Resolve(module, "BASS_StreamCreateFile", BASS_StreamCreateFile) &&
                          Resolve(module, "BASS_ChannelSetAttribute", BASS_ChannelSetAttribute) &&
                          Resolve(module, "BASS_ChannelSetPosition", BASS_ChannelSetPosition) &&
                          Resolve(module, "BASS_ErrorGetCode", BASS_ErrorGetCode) &&
                          Resolve(module, "BASS_ChannelSeconds2Bytes", BASS_ChannelSeconds2Bytes) &&
                          Resolve(module, "BASS_ChannelGetAttribute", BASS_ChannelGetAttribute) &&
                          Resolve(module, "BASS_ChannelFlags", BASS_ChannelFlags) &&
                          Resolve(module, "BASS_ChannelGetData", BASS_ChannelGetData) &&
                          Resolve(module, "BASS_StreamCreateURL", BASS_StreamCreateURL);
    if (!complete) {
        dlclose(module);
        return false;
    }
    // The handle is kept before the version check and init, so if either throws, the mapping stays
    // here to be closed by the next LoadBass or by FreeBass.
    FBassHandle = module;
    if ((FGetVersion() >> 16) != 0x0204)
        throw EBassError("An incorrect version of bass.dll was loaded!");
    if (FInit(-1, 44100, 0, nullptr, nullptr) == 0)
        RaiseError(kInitError);
    // Set only after both checks pass, so a failed start leaves every playback call raising the
    // not-loaded error.
    FLoaded = true;
    return true;
}

void TlmBass::LoadFromStream(QIODevice* Stream) {
    CheckLoaded();
    // Any earlier sound is freed first, with errors raised. A null or empty stream leaves no sound
    // loaded, and a seekable stream is read from its start.
    FreeSound(true);
    if (Stream == nullptr || Stream->size() == 0)
        return;
    if (!Stream->isSequential())
        Stream->seek(0);
    // PlayMem holds the bytes the channel is created over; it is cleared when creation fails and
    // otherwise replaced only by the next load.
    PlayMem = Stream->readAll();
    if (PlayMem.isEmpty())
        return;
    Fhandle =
        BASS_StreamCreateFile(-1, PlayMem.constData(), 0, static_cast<QWORD>(PlayMem.size()), BASS_UNICODE);
    if (Fhandle == 0) {
        PlayMem.clear();
        RaiseLast();
        return;
    }
    FSource = BSSo_Stream;
}

void TlmBass::Play(bool Loop) {
    CheckLoaded();
    // A failure whose code has a text throws before the handler runs.
    if (BASS_ChannelPlay(Fhandle, Loop ? 1 : 0) == 0)
        RaiseLast();
    if (OnPlay)
        OnPlay();
}

void TlmBass::Pause() {
    CheckLoaded();
    if (BASS_ChannelPause(Fhandle) == 0)
        RaiseLast();
    if (OnPause)
        OnPause();
}

void TlmBass::Stop() {
    CheckLoaded();
    BASS_ChannelStop(Fhandle);
    // The position goes back to zero only when a channel exists and the source is not marked as a
    // URL.
    if (FSource != BSSo_URL && Fhandle != 0)
        BASS_ChannelSetPosition(Fhandle, BASS_ChannelSeconds2Bytes(Fhandle, 0.0), BASS_POS_BYTE);
    if (OnStop)
        OnStop();
    RaiseLast();
}

void TlmBass::FreeSound(bool BError) {
    if (Fhandle == 0)
        return;
    // The handle is cleared before the free is attempted, so even a failed free leaves no handle.
    // When the library is not loaded, the handle is just dropped.
    const uint32_t handle = Fhandle;
    Fhandle = 0;
    if (!FLoaded)
        return;
    if (BASS_StreamFree(handle) != 0) {
        FSource = BSSo_None;
    } else if (BError) {
        RaiseLast();
    }
}

void TlmBass::FreeBass() {
    // Leaves the object as if the library had never been loaded, so a later LoadBass maps it anew.
    FLoaded = false;
    Fhandle = 0;
    FSource = BSSo_None;
    if (FBassHandle != nullptr) {
        dlclose(FBassHandle);
        FBassHandle = nullptr;
    }
}

} // namespace moyin

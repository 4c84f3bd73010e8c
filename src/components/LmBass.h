#pragma once
// The sound player: loads a BASS-compatible library by path at run time and plays one clip at a
// time from memory.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "bass/BassApi.h"

class QIODevice;

namespace moyin {

// The player's own error class. Some codes raise the plain base class instead (see RaiseError).
class EBassError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TBassSoundSource { BSSo_None, BSSo_File, BSSo_Stream, BSSo_URL };

// Where the library comes from. Loading from an in-memory image is not offered: the library is
// always loaded from Filename.
struct TlmBassDll {
    QString Filename; // full path of the library
};

class TlmBass {
    Q_DECLARE_TR_FUNCTIONS(TlmBass)

public:
    using TNotify = std::function<void()>;

    TlmBass();
    ~TlmBass(); // frees the current stream and unloads the library
    TlmBass(const TlmBass&) = delete;
    TlmBass& operator=(const TlmBass&) = delete;

    // Loads the library if not loaded yet and starts its default output. False, silently, when the
    // file is missing, cannot be loaded or lacks one of the player's functions. Throws EBassError
    // for a library of another version and the base error (code 8) when no output can be started;
    // the library then stays mapped but counts as unloaded.
    bool LoadBass();
    // Replaces the current stream by one playing all of Stream's bytes; the previous clip stops.
    void LoadFromStream(QIODevice* Stream);
    void Play(bool Loop);
    // Stops and rewinds the current stream.
    void Stop();
    void Pause();
    // BError: raise the mapped error when the library refuses to free the stream.
    void FreeSound(bool BError);
    void FreeBass();

    // Raises the exception of a code: EBassError, or std::runtime_error for 8, 38 and 50. Codes
    // outside the table, and 0, raise nothing.
    static void RaiseError(int code);
    // The fixed text of a code, empty when the code is not in the table.
    static QString ErrorText(int code);

    uint32_t Handle() const { return Fhandle; }
    TBassSoundSource Source() const { return FSource; }
    void* DllHandle() const { return FBassHandle; }
    bool Loaded() const { return FLoaded; }
    TlmBassDll& BassDll() { return FBass; }
    const QString& About() const { return FAbout; }

    TNotify OnPlay;
    TNotify OnPause;
    TNotify OnStop;

private:
    void CheckLoaded() const;
    void RaiseLast() const;

    QString FAbout = QStringLiteral("关于.");
    uint32_t Fhandle = 0;
    TlmBassDll FBass;
    bool FLoaded = false;
    TBassSoundSource FSource = BSSo_None;
    QByteArray PlayMem; // the clip's bytes, kept alive while its stream exists
    void* FBassHandle = nullptr;

    decltype(&::BASS_GetVersion) FGetVersion = nullptr;
    decltype(&::BASS_Init) FInit = nullptr;
    decltype(&::BASS_ChannelBytes2Seconds) BASS_ChannelBytes2Seconds = nullptr;
    decltype(&::BASS_ChannelGetPosition) BASS_ChannelGetPosition = nullptr;
    decltype(&::BASS_ChannelGetLength) BASS_ChannelGetLength = nullptr;
    decltype(&::BASS_ChannelPlay) BASS_ChannelPlay = nullptr;
    decltype(&::BASS_ChannelStop) BASS_ChannelStop = nullptr;
    decltype(&::BASS_ChannelPause) BASS_ChannelPause = nullptr;
    decltype(&::BASS_StreamFree) BASS_StreamFree = nullptr;
    decltype(&::BASS_StreamCreateFile) BASS_StreamCreateFile = nullptr;
    decltype(&::BASS_ChannelSetAttribute) BASS_ChannelSetAttribute = nullptr;
    decltype(&::BASS_ChannelSetPosition) BASS_ChannelSetPosition = nullptr;
    decltype(&::BASS_ErrorGetCode) BASS_ErrorGetCode = nullptr;
    decltype(&::BASS_ChannelSeconds2Bytes) BASS_ChannelSeconds2Bytes = nullptr;
    decltype(&::BASS_ChannelGetAttribute) BASS_ChannelGetAttribute = nullptr;
    decltype(&::BASS_ChannelFlags) BASS_ChannelFlags = nullptr;
    decltype(&::BASS_ChannelGetData) BASS_ChannelGetData = nullptr;
    decltype(&::BASS_StreamCreateURL) BASS_StreamCreateURL = nullptr;
};

} // namespace moyin

#pragma once
// The program's click and About sounds: the sound pack "Sound.dat" and the player library
// "libbass.so", both in the program folder and both optional. Owned by the main window.
#include <QString>
#include <cstdint>
#include <functional>

#include "components/DataBuilder.h"
#include "components/LmBass.h"

namespace moyin {

// Identifies "Sound.dat" as this program's sound pack (the build packs it with the same number).
constexpr int32_t kSoundPackTag = 1297699662;

// Clip numbers in the pack.
constexpr uint8_t kSoundAbout = 0;
constexpr uint8_t kSoundClick = 1;

class TSoundEffects {
public:
    using TOnSoundError = std::function<void(const QString& message)>;

    TSoundEffects() = default;
    ~TSoundEffects(); // frees the current clip, then unloads the library
    TSoundEffects(const TSoundEffects&) = delete;
    TSoundEffects& operator=(const TSoundEffects&) = delete;

    // Start-up: points the player at "libbass.so", loads "Sound.dat" (each from ProgramDir, or
    // from the installed folders beside it, see TlmPath::Locate) with the sound-pack tag and, only when that
    // worked, the library. A missing or unusable pack or library leaves the program silent without a word; a
    // library of another version or an output that cannot be started is reported through OnSoundError.
    // Returns SoundLoaded().
    bool Load(const QString& ProgramDir);

    // Plays clip Index of the pack, cutting off the clip still sounding. Never throws: the first
    // failure of the run is reported through OnSoundError, later ones stay quiet, and the command
    // that asked for the sound goes on.
    void PlaySound(uint8_t Index);

    // The About box's hide handler: silences its clip when sound effects are available.
    void StopSound();

    bool SoundLoaded() const { return FSoundLoaded; }
    TlmDataBuilder& SoundDat() { return FSoundDat; }
    TlmBass& Bass() { return lmBass; }

    // Shows a message to the user; with none set, failures are dropped.
    TOnSoundError OnSoundError;

private:
    void Report(const std::exception& e);

    TlmDataBuilder FSoundDat;
    TlmBass lmBass;
    bool FSoundLoaded = false;
    bool FErrorShown = false;
};

} // namespace moyin

#include "components/SoundEffects.h"

#include "components/LmPath.h"

#include <QBuffer>

namespace moyin {

TSoundEffects::~TSoundEffects() {
    try {
        lmBass.FreeSound(false);
    } catch (...) {
        // Shutdown goes on whatever the library says.
    }
    lmBass.FreeBass();
}

void TSoundEffects::Report(const std::exception& e) {
    if (FErrorShown)
        return;
    FErrorShown = true;
    if (OnSoundError)
        OnSoundError(QString::fromUtf8(e.what()));
}

bool TSoundEffects::Load(const QString& ProgramDir) {
    if (FSoundLoaded)
        return true;
    // Beside the program, or where an installed copy keeps its library and data.
    lmBass.BassDll().Filename = TlmPath::Locate(QStringLiteral("libbass.so"), ProgramDir);
    if (!FSoundDat.LoadFromFile(kSoundPackTag, TlmPath::Locate(QStringLiteral("Sound.dat"), ProgramDir)))
        return false;
    try {
        FSoundLoaded = lmBass.LoadBass();
    } catch (const std::exception& e) {
        Report(e);
    }
    return FSoundLoaded;
}

void TSoundEffects::PlaySound(uint8_t Index) {
    if (!FSoundLoaded)
        return;
    try {
        QBuffer clip;
        clip.open(QIODevice::ReadWrite);
        if (FSoundDat.Extract(Index, &clip) && clip.size() > 0) {
            clip.seek(0);
            lmBass.LoadFromStream(&clip);
            lmBass.Play(false);
        }
    } catch (const std::exception& e) {
        Report(e);
    }
}

void TSoundEffects::StopSound() {
    // With no clip there is nothing to silence; asking the library would only report a bad handle.
    if (!FSoundLoaded || lmBass.Handle() == 0)
        return;
    try {
        lmBass.Stop();
    } catch (const std::exception& e) {
        Report(e);
    }
}

} // namespace moyin

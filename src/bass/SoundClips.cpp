// Makes the program's sound pack: About.wav (item 0), a short rising chime for the About box, and
// Click.wav (item 1), a soft click for command buttons, synthesised here and packed with the
// player's own tag, so the pack is what the player expects by construction.
#include "components/DataBuilder.h"
#include "components/SoundEffects.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

void PutLE(QByteArray& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 16-bit mono PCM at kRate.
QByteArray Wav(const std::vector<double>& samples) {
    QByteArray b;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    b.append("RIFF");
    PutLE(b, 36 + dataBytes, 4);
    b.append("WAVEfmt ");
    PutLE(b, 16, 4);
    PutLE(b, 1, 2); // PCM
    PutLE(b, 1, 2); // mono
    PutLE(b, kRate, 4);
    PutLE(b, kRate * 2, 4);
    PutLE(b, 2, 2);
    PutLE(b, 16, 2);
    b.append("data");
    PutLE(b, dataBytes, 4);
    for (double s : samples) {
        const long v = std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0);
        PutLE(b, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
    }
    return b;
}

// A bell-like note: a few partials with their own decay, a soft attack.
void AddBell(std::vector<double>& out, double start, double freq, double amp, double decay) {
    static constexpr double partials[][3] = {
        {1.0, 1.0, 1.0}, {2.0, 0.35, 1.8}, {3.01, 0.12, 2.6}, {4.2, 0.05, 3.5}};
    const size_t first = static_cast<size_t>(start * kRate);
    for (size_t n = first; n < out.size(); ++n) {
        const double t = static_cast<double>(n - first) / kRate;
        const double attack = std::fmin(1.0, t / 0.006);
        double v = 0;
        for (const auto& p : partials)
            v += p[1] * std::exp(-t * decay * p[2]) * std::sin(2 * kPi * freq * p[0] * t);
        out[n] += amp * attack * v;
    }
}

std::vector<double> Chime() {
    std::vector<double> s(static_cast<size_t>(kRate * 1.4), 0.0);
    AddBell(s, 0.00, 1046.50, 0.22, 3.2); // C6
    AddBell(s, 0.12, 1318.51, 0.20, 3.2); // E6
    AddBell(s, 0.24, 1567.98, 0.20, 2.6); // G6
    // Fade the tail to silence so the clip ends without a step.
    const size_t fade = kRate / 10;
    for (size_t i = 0; i < fade; ++i)
        s[s.size() - fade + i] *= 1.0 - static_cast<double>(i) / fade;
    return s;
}

std::vector<double> Click() {
    std::vector<double> s(static_cast<size_t>(kRate * 0.035), 0.0);
    for (size_t n = 0; n < s.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double env = std::fmin(1.0, t / 0.0008) * std::exp(-t / 0.005);
        s[n] = 0.3 * env * (std::sin(2 * kPi * 1800 * t) + 0.4 * std::sin(2 * kPi * 3100 * t));
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.dat\n", argv[0]);
        return 2;
    }
    moyin::TlmDataBuilder pack;
    pack.SetTag(moyin::kSoundPackTag);
    // The player plays clips by their index: the About chime first, then the click.
    if (!pack.WriteStream(Wav(Chime()), QStringLiteral("About.wav"), moyin::btWav) ||
        !pack.WriteStream(Wav(Click()), QStringLiteral("Click.wav"), moyin::btWav) ||
        !pack.SaveToFile(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write the sound pack %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

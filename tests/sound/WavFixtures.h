/*
 * Builds PCM WAV clips in memory for the tests. MakeWav clamps samples to -1..1, packs them as
 * 8-bit unsigned or 16-bit little-endian signed values, and puts the standard 44-byte RIFF header
 * in front; ToneWav feeds it a mono sine.
 */
#pragma once
// Small WAV clips made by the tests.
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <vector>

namespace moyin::test {

// PCM WAV with the given interleaved samples in -1..1, written at 8 or 16 bits.
inline QByteArray MakeWav(int rate, int channels, int bits, const std::vector<double>& samples) {
    // Used only for the byte rate and block align fields of the header.
    const int bytesPerSample = bits / 8;
    QByteArray data;
    for (double s : samples) {
        const double c = std::fmax(-1.0, std::fmin(1.0, s));
        if (bits == 8) {
            // 8-bit WAV samples are unsigned and centred on 128: 0.5 becomes lround(63.5)+128 =
            // 192, and -1 becomes 1.
            data.append(static_cast<char>(static_cast<uint8_t>(std::lround(c * 127.0) + 128)));
        } else {
            char b[2];
            // 16-bit samples are signed: 0.5 becomes lround(16383.5) = 16384.
            qToLittleEndian<int16_t>(static_cast<int16_t>(std::lround(c * 32767.0)), b);
            data.append(b, 2);
        }
    }
    QByteArray h(44, '\0');
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes, which is the 36 remaining header
    // bytes plus the data.
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(36 + data.size()), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // A 16-byte fmt chunk whose format 1 marks plain PCM.
    qToLittleEndian<uint32_t>(16, p + 16);
    qToLittleEndian<uint16_t>(1, p + 20);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(channels), p + 22);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(rate), p + 24);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(rate * channels * bytesPerSample), p + 28);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(channels * bytesPerSample), p + 32);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(bits), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(data.size()), p + 40);
    return h + data;
}

// A mono sine tone.
inline QByteArray ToneWav(int rate, double seconds, double freq, double amplitude, int bits = 16) {
    // The count is truncated: 44100 Hz for 0.2 s gives 8820 samples, which is 17640 data bytes at
    // 16 bits.
    std::vector<double> s(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate);
    return MakeWav(rate, 1, bits, s);
}

} // namespace moyin::test

#pragma once
#include <cstddef>
#include <cstdint>

// Feeds one input to the pack reader and checks what an accepted pack promises. Aborts on a broken
// promise; returns normally otherwise.
void FuzzLoadPack(const uint8_t* data, size_t size);

#include <QByteArray>
#include <vector>

// Valid inputs for FuzzLoadPack (settings byte first): packs with and without compression, with a
// set tag and a generated one, with zero, one and several entries.
std::vector<QByteArray> FuzzSeeds();

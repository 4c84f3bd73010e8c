#pragma once
// The capture library's picture block: a whole BMP file whose 32-bit byte count sits in the
// 4 bytes before the first byte and a 32-bit reference count in the 4 bytes before those.
#include <cstdint>
#include <cstring>

namespace moyin {

using TBitmapBytes = std::uint8_t*; // points at the first byte of the BMP file; may be null

inline std::int32_t BitmapBytesLength(const std::uint8_t* p) {
    std::int32_t n = 0;
    if (p)
        std::memcpy(&n, p - 4, 4);
    return n;
}
inline std::int32_t BitmapBytesRefCount(const std::uint8_t* p) {
    std::int32_t n = 0;
    if (p)
        std::memcpy(&n, p - 8, 4);
    return n;
}

} // namespace moyin

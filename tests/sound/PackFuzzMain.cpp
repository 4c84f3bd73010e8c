// libFuzzer entry for the pack reader.
#include "PackFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLoadPack(data, size);
    return 0;
}

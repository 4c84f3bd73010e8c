// A library that has BASS's version call and nothing else.
extern "C" __attribute__((visibility("default"))) unsigned BASS_GetVersion() {
    return 0x02040000u;
}

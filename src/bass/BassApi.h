#pragma once
// The C interface of libbass.so: a small WAV player in the shape of the BASS audio library, so
// that the sound player can load it by path at run time. Every call sets the calling thread's
// error code (0 on success), read back with BASS_ErrorGetCode.
//
// Streams are WAV clips (PCM 8/16/24/32-bit, IEEE float, A-law, mu-law, MS and IMA ADPCM). A
// stream's byte positions and lengths count 16-bit samples in the clip's own channel count and
// rate, so BASS_ChannelGetData hands out exactly such samples.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef void(DOWNLOADPROC)(const void* buffer, DWORD length, void* user);

// Version 2.4: the high 16 bits are 0x0204.
#define BASS_VERSION_2_4 0x02040000u

// Error codes.
#define BASS_OK 0
#define BASS_ERROR_MEM 1       // memory error
#define BASS_ERROR_FILEOPEN 2  // the file or address could not be opened
#define BASS_ERROR_DRIVER 3    // no free sound driver
#define BASS_ERROR_HANDLE 5    // invalid handle
#define BASS_ERROR_FORMAT 6    // unsupported sample format
#define BASS_ERROR_POSITION 7  // invalid position
#define BASS_ERROR_INIT 8      // BASS_Init has not succeeded, or no output device could be opened
#define BASS_ERROR_START 9     // the output could not be started
#define BASS_ERROR_ALREADY 14  // already initialised
#define BASS_ERROR_ILLTYPE 19  // unknown attribute or data request
#define BASS_ERROR_ILLPARAM 20 // a parameter is out of range
#define BASS_ERROR_DEVICE 23   // unknown device number
#define BASS_ERROR_NOPLAY 24   // the channel is not playing
#define BASS_ERROR_FILEFORM 41 // not a WAV clip this library can play
#define BASS_ERROR_UNKNOWN (-1)

// Devices for BASS_Init: -1 the default output; 1 the same.
#define BASS_DEVICE_DEFAULT (-1)

// Flags of streams (BASS_StreamCreateFile, BASS_ChannelFlags).
#define BASS_SAMPLE_LOOP 4u      // play the clip round and round
#define BASS_UNICODE 0x80000000u // file names are UTF-8 here either way

// BASS_ChannelGetLength / GetPosition / SetPosition modes.
#define BASS_POS_BYTE 0u

// Attributes (BASS_ChannelSetAttribute / GetAttribute).
#define BASS_ATTRIB_FREQ 1u // playback rate in Hz; setting 0 restores the clip's own rate
#define BASS_ATTRIB_VOL 2u  // volume, 0 silent, 1 as recorded
#define BASS_ATTRIB_PAN 3u  // -1 left .. 0 centre .. +1 right

DWORD BASS_GetVersion(void);
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_Free(void);
int BASS_ErrorGetCode(void);

// mem non-zero: `file` points at the clip's bytes; offset and length select them (length > 0).
// mem zero: `file` is a UTF-8 path; length 0 reads to the end of the file.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// Only "file://" addresses are opened; any other address fails with BASS_ERROR_FILEOPEN.
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user);
BOOL BASS_StreamFree(HSTREAM handle);

// Starts or resumes; restart non-zero plays from the beginning. A clip that has played to its end
// starts again from the beginning.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// Stops the channel, keeping its position.
BOOL BASS_ChannelStop(DWORD handle);
BOOL BASS_ChannelPause(DWORD handle);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);
// Changes the flags selected by mask (only BASS_SAMPLE_LOOP can change); returns the new flags.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
// Copies up to `length` bytes of samples from the current position without moving it; with a null
// buffer returns how many bytes lie between the position and the end.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

#ifdef __cplusplus
}
#endif

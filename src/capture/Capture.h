#pragma once
// The screen capture library's public face, shared by libgrabber.so and the program that loads it:
// the three exports, the event record the program fills, and the reference counting of the picture
// blocks the library hands out.
#include "core/BitmapBytes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(MOYIN_BUILDING_GRABBER)
#define GRABBER_API __attribute__((visibility("default")))
#else
#define GRABBER_API
#endif

namespace moyin {

// A method pointer as the record stores it: the code address, then the object it is called on.
// The object comes first in the call, so a handler is a plain function taking it back.
using TBitmapBytesProc = void (*)(void* Self, TBitmapBytes Bitmap);
using TNotifyProc = void (*)(void* Self);

struct TBitmapBytesEvent {
    TBitmapBytesProc Code = nullptr;
    void* Data = nullptr;
};
struct TCaptureEndEvent {
    TNotifyProc Code = nullptr;
    void* Data = nullptr;
};

// Laid out in pointer-sized slots: on a 32-bit build the handlers sit at bytes 16, 24 and 40,
// on a 64-bit build at 32, 48 and 80. Every slot not named here belongs to the library.
struct TCaptureEvents {
    void* LibrarySlotsA[4] = {};
    TBitmapBytesEvent OnSaveImage; // slots 4-5
    TBitmapBytesEvent OnUseImage;  // slots 6-7
    void* LibrarySlotsB[2] = {};
    TCaptureEndEvent OnCaptureEnd; // slots 10-11
};

static_assert(sizeof(TBitmapBytesProc) == sizeof(void*) && sizeof(TNotifyProc) == sizeof(void*));
static_assert(sizeof(TBitmapBytesEvent) == 2 * sizeof(void*) &&
              sizeof(TCaptureEndEvent) == 2 * sizeof(void*));
static_assert(offsetof(TCaptureEvents, OnSaveImage) == 4 * sizeof(void*));
static_assert(offsetof(TCaptureEvents, OnUseImage) == 6 * sizeof(void*));
static_assert(offsetof(TCaptureEvents, OnCaptureEnd) == 10 * sizeof(void*));
static_assert(sizeof(TCaptureEvents) == 12 * sizeof(void*));
static_assert(sizeof(void*) != 8 ||
              (offsetof(TCaptureEvents, OnSaveImage) == 32 && offsetof(TCaptureEvents, OnUseImage) == 48 &&
               offsetof(TCaptureEvents, OnCaptureEnd) == 80));
static_assert(sizeof(void*) != 4 ||
              (offsetof(TCaptureEvents, OnSaveImage) == 16 && offsetof(TCaptureEvents, OnUseImage) == 24 &&
               offsetof(TCaptureEvents, OnCaptureEnd) == 40));

// The program's procedure that writes its handlers into the library's record.
using TInitCaptureEvents = void (*)(TCaptureEvents* Events);

extern "C" {
// Makes the library's one instance and lets InitEvents fill its record at once.
GRABBER_API void CreateCapture(TInitCaptureEvents InitEvents);
// Grabs the screen under the pointer once the caller's hidden windows are really gone and lets
// the user pick a region. Returns at once; exactly one handler reports the outcome later:
// OnUseImage or OnSaveImage with the region as a BMP block, or OnCaptureEnd (cancelled, or no
// screen could be grabbed, in which case the library also tells the user). Needs a QApplication.
GRABBER_API void StartCapture();
// Ends a capture in progress without calling any handler and frees the instance.
GRABBER_API void DestroyCapture();

// A new block holding a copy of Size bytes, reference count 1. Null when Size is negative or
// memory runs out.
GRABBER_API TBitmapBytes NewBitmapBytes(const void* Data, std::int32_t Size);
// Frees a block whose count has reached zero; BitmapBytesRelease calls it.
GRABBER_API void FreeBitmapBytes(TBitmapBytes Bitmap);
// Blocks made and not yet freed, for leak checks.
GRABBER_API std::int32_t LiveBitmapBytes();
}

// Handlers raise the count on entry and lower it on exit; whoever lowers it to zero has the
// library free the block.
inline void BitmapBytesAddRef(TBitmapBytes Bitmap) {
    if (Bitmap)
        std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(Bitmap - 8)).fetch_add(1);
}
inline void BitmapBytesRelease(TBitmapBytes Bitmap) {
    if (Bitmap &&
        std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(Bitmap - 8)).fetch_sub(1) == 1)
        FreeBitmapBytes(Bitmap);
}

// Holds one reference for the lifetime of a scope.
class TBitmapBytesRef {
public:
    explicit TBitmapBytesRef(TBitmapBytes Bitmap) : FBitmap(Bitmap) { BitmapBytesAddRef(FBitmap); }
    ~TBitmapBytesRef() { BitmapBytesRelease(FBitmap); }
    TBitmapBytesRef(const TBitmapBytesRef&) = delete;
    TBitmapBytesRef& operator=(const TBitmapBytesRef&) = delete;

private:
    TBitmapBytes FBitmap;
};

} // namespace moyin

// The capture record's layout and the reference counting of the picture blocks.
#include "capture/Capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace moyin;

namespace {

// Offsets are counted in pointer-sized slots, so with 8-byte pointers, slots 4, 6 and 10 are bytes
// 32, 48 and 80, the literal values checked below.
TEST(CaptureEvents, HandlersSitAtTheirSlots) {
    const std::size_t slot = sizeof(void*);
    EXPECT_EQ(offsetof(TCaptureEvents, OnSaveImage), 4 * slot);
    EXPECT_EQ(offsetof(TCaptureEvents, OnUseImage), 6 * slot);
    EXPECT_EQ(offsetof(TCaptureEvents, OnCaptureEnd), 10 * slot);
    // Within each method pointer: the code first, the object second.
    EXPECT_EQ(offsetof(TBitmapBytesEvent, Code), 0u);
    EXPECT_EQ(offsetof(TBitmapBytesEvent, Data), slot);
    EXPECT_EQ(offsetof(TCaptureEndEvent, Code), 0u);
    EXPECT_EQ(offsetof(TCaptureEndEvent, Data), slot);
    if (slot == 8) {
        EXPECT_EQ(offsetof(TCaptureEvents, OnSaveImage), 32u);
        EXPECT_EQ(offsetof(TCaptureEvents, OnUseImage), 48u);
        EXPECT_EQ(offsetof(TCaptureEvents, OnCaptureEnd), 80u);
    }
}

// These are globals because the init procedure is a plain function pointer with nowhere to carry
// context.
int InitCalls = 0;
std::vector<unsigned char> SeenRecord;

void RecordingInit(TCaptureEvents* events) {
    ++InitCalls;
    const auto* bytes = reinterpret_cast<const unsigned char*>(events);
    // This keeps a raw copy of the record exactly as it was handed over, before anything fills it.
    SeenRecord.assign(bytes, bytes + sizeof(TCaptureEvents));
}

TEST(CaptureEvents, CreateCaptureHandsAnEmptyRecordToTheInitProcedureOnce) {
    InitCalls = 0;
    SeenRecord.clear();
    CreateCapture(&RecordingInit);
    EXPECT_EQ(InitCalls, 1);
    ASSERT_EQ(SeenRecord.size(), sizeof(TCaptureEvents));
    // Every byte must be zero, so no handler is set when the init procedure first sees the record.
    for (std::size_t i = 0; i < SeenRecord.size(); ++i)
        EXPECT_EQ(SeenRecord[i], 0) << "byte " << i;
    DestroyCapture();
    // Destroying must not call the init procedure again.
    EXPECT_EQ(InitCalls, 1);
    // Starting without an instance, or destroying twice, is harmless.
    StartCapture();
    DestroyCapture();
}

TEST(BitmapBytes, BlockCarriesLengthAndCountBeforeItsFirstByte) {
    // Only the change in live blocks is checked, so blocks left by other tests do not matter.
    const std::int32_t live = LiveBitmapBytes();
    const char data[] = "BM0123456789";
    TBitmapBytes block = NewBitmapBytes(data, 12);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LiveBitmapBytes(), live + 1);
    EXPECT_EQ(std::memcmp(block, data, 12), 0);
    std::int32_t length = 0, count = 0;
    // The block points at the first data byte; the length lies 4 bytes before it and the count 8
    // bytes before, and both are read with memcpy so no alignment is assumed.
    std::memcpy(&length, block - 4, 4);
    std::memcpy(&count, block - 8, 4);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(BitmapBytesLength(block), 12);
    EXPECT_EQ(BitmapBytesRefCount(block), 1);
    BitmapBytesRelease(block);
    EXPECT_EQ(LiveBitmapBytes(), live);
}

// The count runs 1 after New, 3 after two AddRefs, 2 after a Release, 3 and then 2 around the
// scoped reference, then 1, and the last Release at 0 frees the block.
TEST(BitmapBytes, FreedExactlyWhenTheLastReferenceGoes) {
    const std::int32_t live = LiveBitmapBytes();
    TBitmapBytes block = NewBitmapBytes("abc", 3);
    ASSERT_NE(block, nullptr);
    BitmapBytesAddRef(block);
    BitmapBytesAddRef(block);
    EXPECT_EQ(BitmapBytesRefCount(block), 3);
    BitmapBytesRelease(block);
    EXPECT_EQ(BitmapBytesRefCount(block), 2);
    EXPECT_EQ(LiveBitmapBytes(), live + 1);
    {
        TBitmapBytesRef scoped(block);
        EXPECT_EQ(BitmapBytesRefCount(block), 3);
    }
    EXPECT_EQ(BitmapBytesRefCount(block), 2);
    BitmapBytesRelease(block);
    // The count is 1 here, so the block is still live.
    EXPECT_EQ(LiveBitmapBytes(), live + 1);
    BitmapBytesRelease(block);
    EXPECT_EQ(LiveBitmapBytes(), live);
}

TEST(BitmapBytes, EdgeSizes) {
    const std::int32_t live = LiveBitmapBytes();
    // A negative length gives no block; a null source with length 0 gives a valid empty block, and
    // with length 16 a zero-filled one.
    EXPECT_EQ(NewBitmapBytes("x", -1), nullptr);
    TBitmapBytes empty = NewBitmapBytes(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(BitmapBytesLength(empty), 0);
    TBitmapBytes zeros = NewBitmapBytes(nullptr, 16);
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zeros[i], 0);
    BitmapBytesRelease(empty);
    BitmapBytesRelease(zeros);
    EXPECT_EQ(LiveBitmapBytes(), live);
    // Null blocks are ignored by the helpers.
    BitmapBytesAddRef(nullptr);
    BitmapBytesRelease(nullptr);
    EXPECT_EQ(BitmapBytesLength(nullptr), 0);
}

} // namespace

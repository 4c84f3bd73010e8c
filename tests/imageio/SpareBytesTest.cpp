// Large output buffers come back for the next picture of the same size, on a 4 KiB boundary, and
// nothing a caller still holds is ever handed out again.
#include "imageio/SpareBytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace moyin {
namespace {

bool OnBoundary(const QByteArray& bytes) {
    return reinterpret_cast<std::uintptr_t>(bytes.constData()) % SpareBytesAlign == 0;
}

TEST(SpareBytes, ALargeBufferServesTheNextPictureOfItsSize) {
    KeepSpareBytesOn(true);
    const qsizetype size = 36'000'054; // a 12-megapixel BMP
    QByteArray first = TakeSpareBytes(size);
    ASSERT_EQ(first.size(), size);
    EXPECT_TRUE(OnBoundary(first));
    first[0] = 'B';
    first[size - 1] = 'x';
    const char* memory = first.constData();
    KeepSpareBytes(std::move(first));
    EXPECT_TRUE(first.isEmpty());

    // Far larger than asked for: not handed out; a little larger: shortened and handed out.
    const QByteArray small = TakeSpareBytes(size / 2);
    EXPECT_NE(small.constData(), memory);
    EXPECT_EQ(small.size(), size / 2);
    QByteArray again = TakeSpareBytes(size - 1000);
    EXPECT_EQ(again.constData(), memory);
    EXPECT_EQ(again.size(), size - 1000);
    EXPECT_TRUE(OnBoundary(again));
    // Once taken it is the caller's alone.
    EXPECT_NE(TakeSpareBytes(size - 1000).constData(), memory);

    // Cut to what an encoder wrote, it still comes back whole, for a picture as large as the first.
    again.truncate(size / 3);
    KeepSpareBytes(std::move(again));
    const QByteArray whole = TakeSpareBytes(size);
    EXPECT_EQ(whole.constData(), memory);
    EXPECT_EQ(whole.size(), size);
    EXPECT_EQ(whole[size - 1], 'x') << "the bytes stayed where they were";
    KeepSpareBytesOn(false);
}

TEST(SpareBytes, ABufferStillHeldElsewhereIsNotKept) {
    KeepSpareBytesOn(true);
    const qsizetype size = 20 << 20;
    QByteArray taken = TakeSpareBytes(size);
    const QByteArray holder = taken; // still read elsewhere
    const char* memory = taken.constData();
    KeepSpareBytes(std::move(taken));
    QByteArray next = TakeSpareBytes(size);
    EXPECT_NE(next.constData(), memory);
    next.fill('z');
    EXPECT_EQ(holder.constData(), memory);
    KeepSpareBytesOn(false);
}

} // namespace
} // namespace moyin

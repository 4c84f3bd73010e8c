/*
 * Hands out large 8- or 32-bit QImage buffers from a small pool of freed blocks, so pictures of
 * repeated sizes reuse memory instead of allocating it again. ReusablePicture takes a close-enough
 * kept block, or mallocs one, and attaches GiveBack as the image's cleanup. GiveBack returns the
 * block to the pool while keeping is on and the pool is below its limit, and frees it otherwise.
 * KeepPictureMemory switches pooling and, when it turns pooling off, frees the kept blocks outside
 * the lock.
 */
#include "PictureMemory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace moyin {
namespace {

struct TBlock {
    uchar* Data;
    qsizetype Size;
};

struct TKept {
    std::mutex Lock;
    bool On = false;
    std::vector<TBlock> Blocks;
};

// Never destroyed: a picture may be freed after the program's statics are gone.
TKept& Kept() {
    static auto* kept = new TKept;
    return *kept;
}

// One idle block per core covers a worker on each.
std::size_t MostKept() {
    // hardware_concurrency may report 0; the clamp then keeps 2, and it caps the count at 16.
    return std::size_t(std::clamp(int(std::thread::hardware_concurrency()), 2, 16));
}

void GiveBack(void* info) {
    auto* block = static_cast<TBlock*>(info);
    {
        TKept& kept = Kept();
        std::lock_guard hold(kept.Lock);
        if (kept.On && kept.Blocks.size() < MostKept()) {
            kept.Blocks.push_back(*block);
            delete block;
            return;
        }
    }
    std::free(block->Data);
    delete block;
}

} // namespace

void KeepPictureMemory(bool on) {
    std::vector<TBlock> freed;
    {
        TKept& kept = Kept();
        std::lock_guard hold(kept.Lock);
        kept.On = on;
        if (!on)
            freed.swap(kept.Blocks);
    }
    for (const TBlock& b : freed)
        std::free(b.Data);
}

QImage ReusablePicture(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || (depth != 8 && depth != 32))
        return {};
    // Qt's own rows: 32-bit aligned.
    const qsizetype bytesPerLine = (qsizetype(size.width()) * depth / 8 + 3) & ~qsizetype(3);
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < PictureMemoryFrom)
        return {};
    TBlock block{nullptr, 0};
    {
        TKept& kept = Kept();
        std::lock_guard hold(kept.Lock);
        if (!kept.On)
            return {};
        // A block far larger than asked for would hold memory the picture does not need.
        for (auto it = kept.Blocks.begin(); it != kept.Blocks.end(); ++it)
            if (it->Size >= bytes && it->Size - bytes <= bytes / 4) {
                block = *it;
                kept.Blocks.erase(it);
                break;
            }
    }
    if (!block.Data) {
        block.Data = static_cast<uchar*>(std::malloc(std::size_t(bytes)));
        if (!block.Data)
            return {};
        block.Size = bytes;
    }
    auto* info = new TBlock(block);
    QImage picture(block.Data, size.width(), size.height(), bytesPerLine, format, GiveBack, info);
    if (picture.isNull())
        GiveBack(info);
    return picture;
}

} // namespace moyin

#include "imageio/SpareBytes.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace moyin {
namespace {

// A picture being written, one per worker and one waiting, on a few cores.
constexpr std::size_t MostKept = 4;

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::deque<QByteArray>& Kept() {
    static std::deque<QByteArray> kept;
    return kept;
}

bool& On() {
    static bool on = false;
    return on;
}

bool Aligned(const QByteArray& bytes) {
    return reinterpret_cast<std::uintptr_t>(bytes.constData()) % SpareBytesAlign == 0;
}

} // namespace

QByteArray TakeSpareBytes(qsizetype size) {
    if (size < SpareBytesFrom)
        return QByteArray(size, Qt::Uninitialized);
    {
        std::lock_guard hold(Lock());
        auto& kept = Kept();
        // Only ever shortened: growing could move the bytes off their boundary. A buffer far
        // larger than asked for would hold memory the picture does not need.
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->size() >= size && it->size() - size <= size / 4) {
                QByteArray bytes = std::move(*it);
                kept.erase(it);
                bytes.truncate(size);
                return bytes;
            }
    }
    QByteArray bytes(size + SpareBytesAlign - 1, Qt::Uninitialized);
    const auto address = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const auto skip = qsizetype((SpareBytesAlign - address % SpareBytesAlign) % SpareBytesAlign);
    // Qt drops leading bytes by moving where the data starts, not by moving the data.
    bytes.remove(0, skip);
    bytes.truncate(size);
    return bytes;
}

void KeepSpareBytes(QByteArray&& bytes) {
    QByteArray taken = std::move(bytes);
    bytes = QByteArray();
    if (taken.size() < SpareBytesFrom || !Aligned(taken) || !taken.isDetached())
        return;
    std::lock_guard hold(Lock());
    if (!On())
        return;
    auto& kept = Kept();
    kept.push_back(std::move(taken));
    if (kept.size() > MostKept)
        kept.pop_front();
}

void KeepSpareBytesOn(bool on) {
    std::deque<QByteArray> dropped;
    std::lock_guard hold(Lock());
    On() = on;
    if (!on)
        dropped.swap(Kept());
}

} // namespace moyin

#include "imageio/SpareBytes.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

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

// The full size of each kept buffer now handed out, by where it starts: a caller that shortens a
// buffer (an encoder's output cut to what it wrote) gives back all of it.
std::unordered_map<const char*, qsizetype>& Full() {
    static std::unordered_map<const char*, qsizetype> full;
    return full;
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
        // Shortened here, grown back when it comes back. A buffer far larger than asked for would
        // hold memory the picture does not need.
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->size() >= size && it->size() - size <= size / 4) {
                QByteArray bytes = std::move(*it);
                kept.erase(it);
                Full()[bytes.constData()] = bytes.size();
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
    std::lock_guard hold(Lock());
    if (On())
        Full()[bytes.constData()] = size;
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
    if (const auto full = Full().find(taken.constData()); full != Full().end()) {
        const qsizetype size = full->second;
        Full().erase(full);
        // Within what was allocated, growing leaves the bytes where they are.
        if (size > taken.size()) {
            const char* at = taken.constData();
            taken.resize(size);
            if (taken.constData() != at)
                return;
        }
    }
    auto& kept = Kept();
    kept.push_back(std::move(taken));
    if (kept.size() > MostKept)
        kept.pop_front();
}

void KeepSpareBytesOn(bool on) {
    std::deque<QByteArray> dropped;
    std::lock_guard hold(Lock());
    On() = on;
    if (!on) {
        dropped.swap(Kept());
        Full().clear();
    }
}

} // namespace moyin

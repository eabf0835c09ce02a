#include "sys/sound_ring.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace sys::sound {

std::uint32_t PlayRing::play_offset() const {
    const std::int64_t p = played_.load(std::memory_order_acquire);
    return ring_.empty() ? 0 : std::uint32_t(p % std::int64_t(ring_.size()));
}

bool PlayRing::lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** p1, std::uint32_t* n1,
                    std::uint8_t** p2, std::uint32_t* n2) {
    const std::int64_t size = std::int64_t(ring_.size());
    if (offset >= ring_.size() || bytes > ring_.size() || bytes == 0)
        return false;
    // The region ends ahead of the cursor (the mixer writes ahead of what
    // plays); its end is placed within half a ring of the cursor, which keeps
    // a mixer that fell behind, even by laps, writing at the cursor's lap.
    const std::int64_t played = played_.load(std::memory_order_seq_cst);
    const std::int64_t endOffset = (std::int64_t(offset) + bytes) % size;
    std::int64_t end = played - played % size + endOffset;
    if (end <= played - size / 2)
        end += size;
    else if (end > played + size / 2)
        end -= size;
    const std::int64_t start = end - bytes;
    // Published bytes the region would overwrite are taken back: anything
    // from its start on, or everything unplayed when it reaches a lap ahead.
    const std::int64_t keep = end - size > played ? played : std::max(start, played);
    if (published_.load(std::memory_order_relaxed) > keep) {
        published_.store(keep, std::memory_order_seq_cst);
        // A callback that read the old end may still be copying them.
        while (reading_.load(std::memory_order_seq_cst))
            std::this_thread::yield();
    }
    locked_start_ = start;
    locked_end_ = end;
    const std::uint32_t first = std::min(bytes, std::uint32_t(ring_.size()) - offset);
    *p1 = ring_.data() + offset;
    *n1 = first;
    if (p2)
        *p2 = first < bytes ? ring_.data() : nullptr;
    if (n2)
        *n2 = bytes - first;
    return true;
}

void PlayRing::unlock() {
    if (locked_start_ > published_.load(std::memory_order_relaxed))
        fresh_.store(locked_start_, std::memory_order_relaxed);
    published_.store(locked_end_, std::memory_order_release);
}

void PlayRing::read(std::uint8_t* out, std::uint32_t len) {
    const std::int64_t size = std::int64_t(ring_.size());
    if (size == 0) {
        std::memset(out, 0, len);
        return;
    }
    reading_.store(true, std::memory_order_seq_cst);
    const std::int64_t from = played_.load(std::memory_order_relaxed);
    const std::int64_t upto = published_.load(std::memory_order_seq_cst);
    const std::int64_t fresh = fresh_.load(std::memory_order_relaxed);
    for (std::int64_t p = from; p < from + len;) {
        const std::int64_t at = p % size;
        const std::int64_t n = std::min(from + len - p, size - at);
        // Bytes not yet published (or a lap old) play as silence.
        const std::int64_t skip = std::clamp(fresh - p, std::int64_t(0), n);
        const std::int64_t ready = std::clamp(upto - p, skip, n);
        std::memset(out, 0, std::size_t(skip));
        std::memcpy(out + skip, ring_.data() + at + skip, std::size_t(ready - skip));
        std::memset(out + ready, 0, std::size_t(n - ready));
        out += n;
        p += n;
    }
    played_.store(from + len, std::memory_order_seq_cst);
    reading_.store(false, std::memory_order_release);
}

} // namespace sys::sound

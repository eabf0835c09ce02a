// The output ring between the mixer and an audio callback on another thread.
// The mixer writes regions of the ring between lock and unlock, as a
// DirectSound stream buffer is written; the callback plays from its cursor.
// Positions count bytes since the start, so a byte is "published" when its
// position lies below the end of the last unlocked region: the callback
// copies only published bytes at or after its cursor and plays silence in
// their place otherwise (a mixer that fell behind), and a lock first takes
// back whatever published bytes its region would overwrite, waiting for a
// callback still reading them. A region that does not follow on the
// published bytes (the mixer came back laps later) leaves the bytes before
// it unread: they are a lap old. The two threads share nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace sys::sound {

class PlayRing {
public:
    explicit PlayRing(std::uint32_t bytes) : ring_(bytes, 0) {}

    std::uint32_t size() const { return std::uint32_t(ring_.size()); }
    // The ring offset the callback plays next.
    std::uint32_t play_offset() const;

    // The mixer's side: the region [offset, offset + bytes) of the ring, in
    // one or two pieces (the second from the ring's start); false when the
    // region does not fit the ring.
    bool lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** p1, std::uint32_t* n1,
              std::uint8_t** p2, std::uint32_t* n2);
    // Publishes the region of the last lock.
    void unlock();

    // The callback's side: fills out with the next len bytes.
    void read(std::uint8_t* out, std::uint32_t len);

private:
    std::vector<std::uint8_t> ring_;
    std::atomic<std::int64_t> played_{0};            // position of the callback's cursor
    std::atomic<std::int64_t> published_{0};         // bytes below it may be read
    std::atomic<std::int64_t> fresh_{0};             // ...and from here on: older bytes are stale
    std::atomic<bool> reading_{false};               // a callback is copying
    std::int64_t locked_start_ = 0, locked_end_ = 0; // the mixer's own: the locked region
};

} // namespace sys::sound

#include "sys/sound_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using sys::sound::PlayRing;

// Writes the region [offset, offset + bytes) with the values first, first + 1, ...
void Write(PlayRing& ring, std::uint32_t offset, std::uint32_t bytes, std::uint8_t first) {
    std::uint8_t *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(ring.lock(offset, bytes, &p1, &n1, &p2, &n2));
    for (std::uint32_t i = 0; i < n1; ++i)
        p1[i] = std::uint8_t(first + i);
    for (std::uint32_t i = 0; i < n2; ++i)
        p2[i] = std::uint8_t(first + n1 + i);
    ring.unlock();
}

std::vector<std::uint8_t> Read(PlayRing& ring, std::uint32_t len) {
    std::vector<std::uint8_t> out(len, 0xEE);
    ring.read(out.data(), len);
    return out;
}

TEST(PlayRing, OnlyPublishedBytesPlayAndTheRestIsSilence) {
    PlayRing ring(64);
    // The start-up fill of the whole ring is not played: it lies a lap behind.
    Write(ring, 0, 64, 100);
    EXPECT_EQ(Read(ring, 8), std::vector<std::uint8_t>(8, 0));
    // Ahead of the cursor (8): bytes 8..23 play, then silence where the
    // mixer has not written yet.
    Write(ring, 8, 16, 1);
    std::vector<std::uint8_t> heard = Read(ring, 24);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(heard[std::size_t(i)], 1 + i) << i;
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(heard[std::size_t(i)], 0) << "not yet written: " << i;
    // The mixer fell behind: it goes on at 24, which the cursor (32) has
    // passed; only its bytes from the cursor on play.
    Write(ring, 24, 16, 50);
    heard = Read(ring, 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(heard[std::size_t(i)], 58 + i) << i;
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(heard[std::size_t(i)], 0) << i;
    // Several laps later the mixer writes ahead of the cursor again (48 +
    // 3 laps); the bytes it skipped stay silent, a region across the ring's
    // end plays whole.
    Read(ring, 3 * 64);
    Write(ring, 56, 16, 200);
    heard = Read(ring, 24);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(heard[std::size_t(i)], 0) << "a lap old: " << i;
    for (int i = 8; i < 24; ++i)
        EXPECT_EQ(heard[std::size_t(i)], std::uint8_t(200 + i - 8)) << i;
    EXPECT_EQ(ring.play_offset(), 8u);
}

TEST(PlayRing, RegionsThatDoNotFitAreRefused) {
    PlayRing ring(64);
    std::uint8_t *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    EXPECT_FALSE(ring.lock(64, 1, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(ring.lock(0, 65, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(ring.lock(0, 0, &p1, &n1, &p2, &n2));
}

// The mixer's write-ahead against a callback on its own thread, the mixer
// now and then stalling for longer than the ring lasts. Under the thread
// sanitizer this is the hand-off's proof; everywhere, every byte heard is
// silence or a byte of the mixer's sequence in order.
TEST(PlayRing, AMixerFallingBehindNeverRacesTheCallback) {
    constexpr std::uint32_t kSize = 4096, kChunk = 256, kLead = 1024;
    PlayRing ring(kSize);
    std::atomic<bool> done{false};
    std::uint64_t silent = 0, heard = 0, breaks = 0;
    std::thread callback([&] {
        std::vector<std::uint8_t> out(kChunk);
        int previous = -1;
        for (int k = 0; k < 3000; ++k) {
            ring.read(out.data(), kChunk);
            for (std::uint8_t b : out) {
                if (b == 0) {
                    ++silent;
                    previous = -1;
                    continue;
                }
                ++heard;
                // The sequence runs 1..251 and round again.
                if (previous >= 0 && b != previous % 251 + 1)
                    ++breaks;
                previous = b;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        done = true;
    });
    std::uint32_t last = 0;
    std::uint64_t counter = 0;
    for (int round = 0; !done; ++round) {
        const std::uint32_t target = (ring.play_offset() + kLead) % kSize;
        const std::int32_t d = std::int32_t(target) - std::int32_t(last);
        const std::int32_t half = kSize / 2;
        std::uint32_t bytes = 0;
        if (d > 0 && d <= half)
            bytes = std::uint32_t(d);
        else if (d <= -half)
            bytes = kSize - last + target;
        if (bytes) {
            std::uint8_t *p1 = nullptr, *p2 = nullptr;
            std::uint32_t n1 = 0, n2 = 0;
            ASSERT_TRUE(ring.lock(last, bytes, &p1, &n1, &p2, &n2));
            for (std::uint32_t i = 0; i < n1 + n2; ++i)
                (i < n1 ? p1[i] : p2[i - n1]) = std::uint8_t(counter++ % 251 + 1);
            ring.unlock();
            last = target;
        }
        // Every 40th round the mixer stalls for several rings' worth.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 40 == 39 ? 20000 : 100));
    }
    callback.join();
    EXPECT_GT(heard, 0u) << "the mixer's bytes were played";
    EXPECT_GT(silent, 0u) << "the mixer fell behind";
    EXPECT_EQ(breaks, 0u) << "a byte out of the mixer's order was played";
}

} // namespace

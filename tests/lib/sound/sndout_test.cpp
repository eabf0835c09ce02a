#include "lib/sound/sndout.h"

#include "lib/sound/sndconfig.h"
#include "support/recording_sound_device.h"
#include "support/sound_fixture.h"
#include "support/sound_source.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Locks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct SndOutTest : SoundLibraryTest {
    Locks locks() { return null_.state().lock_log; }
    void clearLocks() { null_.state().lock_log.clear(); }
};

TEST_F(SndOutTest, TheStreamBufferHoldsHalfASecondInBlocksOf16) {
    ASSERT_TRUE(start());
    const SndDevice& d = SND_device();
    EXPECT_EQ(d.frames, 22048u);
    EXPECT_EQ(d.bytes, 88192u);
    EXPECT_EQ(d.half, 11024u);
    EXPECT_EQ(d.frame_bytes, 4);
    EXPECT_EQ(null_.state().primary_format.rate, 44100u);
    EXPECT_EQ(null_.state().primary_format.channels, 2);
    EXPECT_EQ(null_.state().primary_format.tag, sys::sound::WAVE_FORMAT_PCM);
    // Opening zeroed the whole buffer under one lock.
    EXPECT_EQ(locks(), (Locks{{0, 88192}}));
}

TEST_F(SndOutTest, SurroundUsesTheExtensibleFormat) {
    ASSERT_TRUE(start(3));
    const sys::sound::WaveFormat& f = null_.state().primary_format;
    EXPECT_EQ(f.tag, sys::sound::WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(f.channels, 6);
    EXPECT_EQ(f.channel_mask, 0x3Fu);
    EXPECT_EQ(f.extra_size, 22);
    EXPECT_EQ(f.block_align, 12);
    EXPECT_EQ(SND_device().frames, 22048u);
    EXPECT_EQ(SND_device().bytes, 22048u * 12);
}

TEST_F(SndOutTest, TheFirstTickRearmsTheCountdownAndWritesAhead) {
    VirtualClock clock; // ticks measure no real time, however loaded the machine
    ASSERT_TRUE(start());
    clearLocks();
    SND_servicetick();
    const SndDevice& d = SND_device();
    // 45 ms ahead of the write cursor at 0: 1984.5 frames, rounded to even and to 16.
    EXPECT_EQ(locks(), (Locks{{0, 1984 * 4}}));
    EXPECT_EQ(d.last_written, 1984u);
    EXPECT_EQ(d.countdown, 3000);
    EXPECT_EQ(d.latency, 10.0f);
    EXPECT_EQ(d.interval_max, 10);
    EXPECT_EQ(d.interval_peak, 10u);
    clearLocks();
    tick(441);
    // Now 40 ms ahead: 441 + 1764 = 2205, down to 2192.
    EXPECT_EQ(locks(), (Locks{{1984 * 4, 208 * 4}}));
    EXPECT_EQ(d.countdown, 2999);
}

TEST_F(SndOutTest, ATargetPastTheEndIsWrittenAsTwoPieces) {
    VirtualClock clock; // ticks measure no real time, however loaded the machine
    ASSERT_TRUE(start());
    SND_servicetick();
    tick(8000);
    tick(8000);
    tick(4000);
    ASSERT_EQ(SND_device().last_written, 21760u);
    clearLocks();
    tick(441);
    // 20441 + 1764 = 22205 -> 22192, wrapped to 144.
    EXPECT_EQ(locks(), (Locks{{21760 * 4, 288 * 4}, {0, 144 * 4}}));
    EXPECT_EQ(SND_device().last_written, 144u);
}

TEST_F(SndOutTest, NothingIsWrittenWhenFarBehindOrAhead) {
    VirtualClock clock; // ticks measure no real time, however loaded the machine
    ASSERT_TRUE(start());
    SND_servicetick();
    clearLocks();
    tick(12000); // target 13764 -> 13760: more than half a buffer past 1984
    EXPECT_TRUE(locks().empty());
    EXPECT_EQ(SND_device().last_written, 13760u);
    tick(441); // caught up again from the new target
    EXPECT_EQ(locks(), (Locks{{13760 * 4, 432 * 4}}));
    // A longer latency puts the mixer ahead once the estimate drops back.
    SndDevice& d = SND_device();
    d.latency = 100.0f;
    d.interval_max = 100;
    tick(0);
    clearLocks();
    d.latency = 10.0f;
    d.interval_max = 10;
    tick(16);
    EXPECT_TRUE(locks().empty()) << "the mixer is ahead of the target";
}

TEST_F(SndOutTest, ALostBufferIsRestoredAndAStoppedOnePlaysAgain) {
    ASSERT_TRUE(start());
    null_.state().lost = true;
    clearLocks();
    SND_servicetick();
    EXPECT_TRUE(locks().empty());
    EXPECT_EQ(null_.state().restores, 1);
    const int plays = null_.state().plays;
    SND_servicetick(); // restored buffers stop: the next tick plays it
    EXPECT_EQ(null_.state().plays, plays + 1);
    EXPECT_TRUE(locks().empty());
    SND_servicetick();
    EXPECT_EQ(locks().size(), 1u);
}

TEST_F(SndOutTest, ALockFailureSkipsTheTickAndRestoresOnTheNext) {
    ASSERT_TRUE(start());
    SND_servicetick();
    const std::uint32_t written = SND_device().last_written;
    null_.state().fail_locks = 1;
    tick(441);
    EXPECT_EQ(SND_device().lock_failures, 1u);
    EXPECT_EQ(SND_device().last_written, written);
    EXPECT_EQ(null_.state().restores, 0);
    tick(441);
    EXPECT_EQ(null_.state().restores, 1);
    tick(0);
    tick(441);
    EXPECT_GT(SND_device().last_written, written) << "writing resumed";
}

TEST_F(SndOutTest, LatencyFollowsTheLongestIntervalWithinItsBounds) {
    VirtualClock clock;
    ASSERT_TRUE(start());
    SND_servicetick();
    const SndDevice& d = SND_device();
    clock.advance_ms(40);
    SND_servicetick();
    EXPECT_EQ(d.latency, 40.0f);
    EXPECT_EQ(d.interval_max, 40);
    clock.advance_ms(500); // a stall beyond 300 ms is not counted
    SND_servicetick();
    EXPECT_EQ(d.latency, 40.0f);
    clock.advance_ms(250);
    SND_servicetick();
    EXPECT_EQ(d.latency, 200.0f) << "the ceiling";
    EXPECT_EQ(d.interval_max, 250);
}

TEST_F(SndOutTest, TheProbeRateFollowsTheDevicesMaximum) {
    const struct {
        std::uint32_t max;
        std::uint32_t probed;
    } cases[] = {{0, 11025}, {96000, 44100}, {22050, 22050}};
    for (const auto& c : cases) {
        SND_reset();
        null_.state().caps.max_secondary_rate = c.max;
        std::uint8_t available = 0;
        ASSERT_EQ(SND_querymode(1, &available), 0);
        EXPECT_EQ(null_.state().primary_format.rate, c.probed);
    }
}

TEST_F(SndOutTest, ControlTicksFallEvery10MsOfOutput) {
    ASSERT_TRUE(start());
    std::vector<std::int16_t> out(2 * 1000);
    SND_lock();
    SND_render(out.data(), 441);
    SND_unlock();
    // 441 frames per tick, cut to 432 with the remainder carried.
    EXPECT_EQ(SND_renderclock().tick_count, 2);
    EXPECT_EQ(SND_renderclock().frames_emitted, 432 + 448);
    EXPECT_EQ(SND_renderclock().frames_to_tick, 432 + 448 - 441);
}

TEST_F(SndOutTest, TheServiceThreadKeepsTheBufferFilledOnVirtualTime) {
    VirtualClock clock;
    null_.state().follow_clock = true;
    SND_setservicethread(true);
    struct Count : SndTickObserver {
        int before = 0, after = 0;
        void before_tick() override { ++before; }
        void after_tick() override { ++after; }
    } count;
    SND_settickobserver(&count);
    // Held across the start, so that the thread's first tick already hears the source.
    SND_lock();
    ASSERT_TRUE(start());
    TestSoundSource* src = test_source_ramp(0.0f, 1.0f, 30000, -1);
    play(0, &src->head, {1.0f, 1.0f});
    SND_unlock();
    clock.advance_ms(1000);
    ASSERT_EQ(SND_shutdown(), 0);
    EXPECT_GE(count.after, 99);
    EXPECT_LE(count.after, 101);
    const std::vector<std::int16_t> pcm = null_.captured_samples();
    ASSERT_GE(pcm.size(), 2u * 44000);
    for (std::size_t k = 0; k < pcm.size() / 2; ++k) {
        ASSERT_EQ(pcm[2 * k], std::int16_t(k % 30000)) << k;
        ASSERT_EQ(pcm[2 * k + 1], std::int16_t(k % 30000)) << k;
    }
    EXPECT_EQ(SND_device().lock_failures, 0u);
}

// On a stepped clock the thread keeps its 10 ms by the clock: it waits for
// the clock's owner instead of waking every millisecond of real time, and a
// shutdown wakes it.
TEST_F(SndOutTest, TheServiceThreadWaitsForTheSteppedClock) {
    SND_setservicethread(true);
    struct Count : SndTickObserver {
        std::atomic<int> after{0};
        void after_tick() override { ++after; }
    } count;
    SND_settickobserver(&count);
    ASSERT_TRUE(start());
    const auto settle = [&](int ticks) {
        for (int k = 0; k < 2000 && count.after < ticks; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Real time passes, the clock stands: no further tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return count.after.load();
    };
    ASSERT_EQ(settle(1), 1);
    for (int step = 1; step <= 10; ++step) {
        clock().advance_to_ns(clock().now_ns() + 10000000);
        ASSERT_EQ(settle(1 + step), 1 + step) << "step " << step;
    }
    ASSERT_EQ(SND_shutdown(), 0);
    EXPECT_EQ(count.after, 11);
}

// A shutdown whose wake lands after the thread has looked at its running
// flag but before it waits on the stepped clock still ends the thread.
TEST_F(SndOutTest, AShutdownBetweenTheThreadsCheckAndItsWaitEndsIt) {
    SND_setservicethread(true);
    struct Late : SndTickObserver {
        std::atomic<bool> armed{false}, inside{false}, stopping{false};
        void after_tick() override {
            if (!armed)
                return;
            inside = true;
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The shutdown's first wake goes by before this thread waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } late;
    SND_settickobserver(&late);
    ASSERT_TRUE(start());
    late.armed = true;
    clock().advance_to_ns(clock().now_ns() + 10000000);
    for (int k = 0; k < 2000 && !late.inside; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(late.inside);
    late.stopping = true;
    std::atomic<bool> done{false};
    std::thread stop([&] {
        SND_shutdown();
        done = true;
    });
    for (int k = 0; k < 2000 && !done; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done) << "the shutdown waited for a thread nobody woke";
    // Free a stuck thread so that the test ends either way.
    for (int k = 0; !done && k < 100; ++k) {
        clock().advance_to_ns(clock().now_ns() + 1000000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.join();
    SND_settickobserver(nullptr);
}

} // namespace

namespace {

TEST_F(SndOutTest, HardwareVoicesOpenA3DPrimaryAndTheListener) {
    RecordingSoundFactory recording;
    sys::sound::set_device_factory(&recording);
    SndConfig c{};
    ASSERT_EQ(SND_defaultconfig(&c), 0);
    EXPECT_EQ(c.driver_hw_channels, 32);
    EXPECT_EQ(c.driver_eax, 1);
    EXPECT_EQ(c.offered_count, 3);
    c.hw_channels = 8;
    c.mode_count = 2;
    c.modes[1] = 0x91;
    ASSERT_EQ(SND_applyconfig(&c), 0);
    ASSERT_EQ(SND_init(block_.data(), kBlock, 0), 0);
    EXPECT_EQ(SND_runconfig().channel_count, 40);
    EXPECT_NE(SND_voiceslot(39), nullptr);
    const std::vector<std::string>& calls = recording.calls();
    const auto has = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_TRUE(has("CreateSoundBuffer(flags 11, 0 bytes)")) << "a primary buffer with 3D control";
    EXPECT_TRUE(has("SetFormat(tag 1, 2 channels, 44100 Hz)"));
    EXPECT_TRUE(has("CreateSoundBuffer(flags 18000, 88192 bytes)"));
    EXPECT_TRUE(has("Play(1)"));
    SND_shutdown();
    EXPECT_EQ(recording.calls().back(), "ReleaseDevice");
}

} // namespace

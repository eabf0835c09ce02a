/*
 * Runs the sound library from start to shutdown on SDL's dummy driver, with one sine as the
 * voice's source. The order matters: the environment and device factory are set before the library
 * gets its memory and starts, and the voice is built under the library's lock. The test then polls
 * the play position and checks that the voice is still playing and no buffer lock failed.
 */
#include "lib/sound/mix.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"
#include "support/sound_source.h"
#include "sys/sound_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// SDL's dummy audio driver consumes the stream in real time without a sound card.
TEST(SoundSdlSmoke, ATonePlaysThroughTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOCKEY_AUDIO", "sdl", 1);
    SND_shutdown();
    SND_reset();
    // The replaced factory is kept and put back after shutdown, so that later tests find the one
    // they expect.
    sys::sound::DeviceFactory* previous = sys::sound::set_device_factory(nullptr);
    std::vector<std::uint8_t> block(0x5f000);
    ASSERT_EQ(SND_setmemory(0, block.data(), std::uint32_t(block.size())), 0);
    std::uint8_t available = 0;
    ASSERT_EQ(SND_querymode(1, &available), 0);
    ASSERT_EQ(available, 1);
    ASSERT_EQ(SND_start(0x80303), 0);
    ASSERT_TRUE(SND_started());
    SND_lock();
    ASSERT_EQ(MIX_setupvoice(0, 0, SNDREF_NULL, 0, -1, 0), 0);
    ASSERT_EQ(MIX_insertnode(0, &test_source_sine(8000.0f, 100.0f, -1)->head), 0);
    MIX_setgain(0, 0, 1.0f);
    MIX_setgain(0, 1, 1.0f);
    MIX_startvoice(0);
    SND_unlock();
    // Wait (at most a few seconds) until the device has played past the first write.
    std::uint32_t played = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // The lock covers only the position query and is released before the sleep.
        SND_lock();
        SND_device().stream->get_current_position(&played, nullptr);
        SND_unlock();
        if (played > 8000 * 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(played, 8000u * 4);
    EXPECT_EQ(MIX_voice(0)->state, 2) << "still playing";
    EXPECT_EQ(SND_device().lock_failures, 0u);
    EXPECT_EQ(SND_shutdown(), 0);
    sys::sound::set_device_factory(previous);
    SND_reset();
    unsetenv("HOCKEY_AUDIO");
}

} // namespace

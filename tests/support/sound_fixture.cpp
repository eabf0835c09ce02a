/*
 * Runs each test on a sound library that was shut down and reset, with the null device and a
 * stepped clock in place of the installed ones. A test calls start, then tick, which moves device
 * and clock together before the service call.
 */
#include "support/sound_fixture.h"

#include "lib/sound/mix.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"

void SoundLibraryTest::SetUp() {
    SND_shutdown();
    SND_reset();
    previousClock_ = sys::set_time_source(&clock_);
    previous_ = sys::sound::set_device_factory(&null_);
    null_.state().follow_clock = false;
    null_.state().capture = true;
    SND_setservicethread(false);
    block_.assign(kBlock, 0xCD);
}

void SoundLibraryTest::TearDown() {
    // The library stops while the fixture's device and clock are still installed, as both go away
    // with the fixture.
    SND_shutdown();
    SND_reset();
    SND_setservicethread(true);
    SND_settickobserver(nullptr);
    sys::sound::set_device_factory(previous_);
    sys::set_time_source(previousClock_);
}

bool SoundLibraryTest::start(int mode) {
    EXPECT_EQ(SND_setmemory(0, block_.data(), kBlock), 0);
    EXPECT_EQ(SND_setmode(mode), 0);
    EXPECT_EQ(SND_start(0x80303), 0);
    return SND_started();
}

void SoundLibraryTest::tick(std::uint32_t frames) {
    null_.advance_frames(frames);
    // The fallback avoids a division by zero. At 44100, 441 frames move the clock by 10 ms.
    const std::int64_t rate = SND_runconfig().c.rate ? SND_runconfig().c.rate : 44100;
    clock_.advance_to_ns(clock_.now_ns() + std::int64_t(frames) * 1000000000 / rate);
    SND_servicetick();
}

void SoundLibraryTest::play(int voice, SndChainNode* node, std::vector<float> gains) {
    SND_lock();
    ASSERT_EQ(MIX_setupvoice(voice, 0, SNDREF_NULL, 0, -1, 0), 0);
    ASSERT_EQ(MIX_insertnode(voice, node), 0);
    for (int s = 0; s < int(gains.size()); ++s)
        MIX_setgain(voice, s, gains[s]);
    MIX_startvoice(voice);
    SND_unlock();
}

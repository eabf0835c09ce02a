/*
 * Checks how the library turns a requested configuration into the one it runs with. A test takes
 * the defaults, changes a few fields, applies them and reads the result from the run
 * configuration, where values out of range have been clamped and totals such as the channel count
 * derived. The later tests start the library to see which settings can still change while it runs
 * and which angles belong to each channel layout.
 */
#include "lib/sound/sndconfig.h"

#include "lib/sound/snd.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

namespace {

using SndConfigTest = SoundLibraryTest;

TEST_F(SndConfigTest, DefaultsFromTheFirstQuery) {
    SndConfig c{};
    ASSERT_EQ(SND_defaultconfig(&c), 0);
    EXPECT_EQ(c.min_rate, 11025);
    EXPECT_EQ(c.max_rate, 48000);
    EXPECT_EQ(c.max_layout, 5) << "the null device accepts six channels";
    EXPECT_EQ(c.max_sw_channels, 128);
    EXPECT_EQ(c.offered_count, 1);
    EXPECT_EQ(c.offered[0], 0x24);
    EXPECT_EQ(c.bank_slots, 16);
    EXPECT_EQ(c.rate, 44100);
    // Later expectations build on this default: the hardware stream case gets its 40 channels from
    // these 32 plus 8 in hardware.
    EXPECT_EQ(c.sw_channels, 32);
    EXPECT_EQ(c.resample_quality, 25);
    EXPECT_EQ(c.stream_players, 16);
    EXPECT_EQ(c.speaker_layout, 2);
    EXPECT_EQ(c.angles[1][0], 0x4000);
    EXPECT_EQ(c.angles[1][1], 0xC000);
    EXPECT_EQ(c.angles[3][3], 0xE000);
}

TEST_F(SndConfigTest, ApplyingClampsTheSettings) {
    // One row of the table: edit changes the defaults before they are applied, and check looks at
    // the outcome. Both are plain function pointers, so their lambdas cannot capture and each row
    // has to spell out its own numbers.
    struct Case {
        const char* what;
        void (*edit)(SndConfig&);
        void (*check)(const SndRunConfig&);
    };
    const Case cases[] = {
        {"40 stream players", [](SndConfig& c) { c.stream_players = 40; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.stream_players, 32); }},
        {"200 software channels", [](SndConfig& c) { c.sw_channels = 200; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.sw_channels, 128); }},
        {"software and hardware above 256",
         [](SndConfig& c) {
             // The software maximum is raised as well, or the request would be cut to 128. 250 +
             // 20 exceeds the total of 256, and the hardware side gives way: 256 - 250 leaves 6.
             c.max_sw_channels = 250;
             c.sw_channels = 250;
             c.driver_hw_channels = 20;
             c.hw_channels = 20;
             // This descriptor turns on hardware samples but not streams; 0x92 in the hardware
             // streams case does the reverse.
             c.modes[0] = 0x91;
         },
         [](const SndRunConfig& r) {
             EXPECT_EQ(r.c.hw_channels, 6);
             EXPECT_EQ(r.channel_count, 256);
             EXPECT_EQ(r.hw_in_use, 1);
             EXPECT_EQ(r.hw_samples, 1);
             EXPECT_EQ(r.hw_streams, 0);
         }},
        {"period -1", [](SndConfig& c) { c.service_period = -1; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.service_period, 20.0f); }},
        {"period 5", [](SndConfig& c) { c.service_period = 5; },
         [](const SndRunConfig& r) {
             // Short periods are raised to 10, but -1 is not treated as just another short one:
             // the case above gets 20.
             EXPECT_EQ(r.c.service_period, 10.0f);
             EXPECT_EQ(r.service_increment, 1.0f);
         }},
        {"period 500", [](SndConfig& c) { c.service_period = 500; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.service_period, 100.0f); }},
        {"rate beyond the range", [](SndConfig& c) { c.rate = 50000; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.rate, 48000); }},
        {"rate below the range", [](SndConfig& c) { c.rate = 8000; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.rate, 11025); }},
        {"layout 6 without the low channel",
         [](SndConfig& c) {
             // The default maximum is 5, so it is raised here to let layout 6 through. The 5 in
             // the result then comes from the missing low channel, not from the driver's limit.
             c.max_layout = 6;
             c.speaker_layout = 6;
         },
         [](const SndRunConfig& r) {
             EXPECT_EQ(r.c.speaker_layout, 5);
             EXPECT_EQ(r.c.lfe, 1);
             // Layout 5 plus the low channel, which was switched on along the way, gives six
             // outputs.
             EXPECT_EQ(r.output_channels, 6);
         }},
        {"layout 4 clears the low channel",
         [](SndConfig& c) {
             c.speaker_layout = 4;
             c.lfe = 1;
         },
         [](const SndRunConfig& r) {
             EXPECT_EQ(r.c.lfe, 0);
             EXPECT_EQ(r.output_channels, 4);
         }},
        {"layout above the driver's",
         [](SndConfig& c) {
             c.max_layout = 2;
             c.speaker_layout = 4;
         },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.speaker_layout, 2); }},
        {"hardware descriptors without hardware channels",
         [](SndConfig& c) {
             c.mode_count = 3;
             c.modes[0] = 0x91;
             c.modes[1] = 0;
             c.modes[2] = 0x24;
             c.hw_channels = 8;
         },
         [](const SndRunConfig& r) {
             EXPECT_EQ(r.c.mode_count, 1);
             // 0x24 was in the third slot. The hardware descriptor and the empty one are dropped,
             // and the survivor moves to the front.
             EXPECT_EQ(r.c.modes[0], 0x24);
             EXPECT_EQ(r.hw_in_use, 0);
             EXPECT_EQ(r.c.hw_channels, 0);
         }},
        {"hardware streams",
         [](SndConfig& c) {
             c.driver_hw_channels = 8;
             c.hw_channels = 8;
             c.mode_count = 2;
             c.modes[0] = 0x24;
             c.modes[1] = 0x92;
         },
         [](const SndRunConfig& r) {
             EXPECT_EQ(r.hw_streams, 1);
             EXPECT_EQ(r.hw_samples, 0);
             EXPECT_EQ(r.channel_count, 40);
         }},
        {"a descriptor count beyond the list",
         [](SndConfig& c) {
             c.mode_count = 200;
             // Every slot gets a usable descriptor, so none is dropped and the resulting count
             // shows the clamp alone.
             for (auto& m : c.modes)
                 m = 0x24;
         },
         [](const SndRunConfig& r) { EXPECT_EQ(r.c.mode_count, SND_MAXMODES); }},
        {"SSE not allowed", [](SndConfig& c) { c.sse_allowed = 0; },
         [](const SndRunConfig& r) { EXPECT_EQ(r.cpu_mask & 2u, 0u); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a reset library and freshly read defaults, so edits do not add up
        // from row to row.
        SND_reset();
        SndConfig c{};
        ASSERT_EQ(SND_defaultconfig(&c), 0);
        k.edit(c);
        ASSERT_EQ(SND_applyconfig(&c), 0);
        k.check(SND_runconfig());
    }
}

TEST_F(SndConfigTest, ARunningLibraryKeepsItsConfigurationButTheQuality) {
    ASSERT_TRUE(start());
    SndConfig c = SND_runconfig().c;
    c.sw_channels = 8;
    c.resample_quality = 60;
    // Applying to a running library still reports success, although the new channel count is
    // ignored and only the quality is taken over.
    ASSERT_EQ(SND_applyconfig(&c), 0);
    EXPECT_EQ(SND_runconfig().c.sw_channels, 32);
    EXPECT_EQ(SND_runconfig().c.resample_quality, 60);
}

TEST_F(SndConfigTest, DefaultChannelAnglesFollowTheLayout) {
    ASSERT_TRUE(start(1));
    EXPECT_EQ(SND_channelangles(2)[0], 0xC000);
    EXPECT_EQ(SND_channelangles(2)[1], 0x4000);
    // Left and right mirror each other modulo 0x10000, as with 0xE000 and 0x2000 among the five;
    // 0xD555 and 0x2AAA miss it by one through rounding.
    const std::uint16_t three[3] = {0xD555, 0x2AAA, 0x8000};
    const std::uint16_t five[5] = {0xE000, 0, 0x2000, 0xA000, 0x6000};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SND_channelangles(3)[i], three[i]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SND_channelangles(5)[i], five[i]);
        // Six channels use the same first five angles, and the sixth is 0.
        EXPECT_EQ(SND_channelangles(6)[i], five[i]);
    }
    EXPECT_EQ(SND_channelangles(6)[5], 0);
    EXPECT_EQ(SND_channelangles(0), nullptr);
    EXPECT_EQ(SND_channelangles(7), nullptr);
    // A running library keeps its configuration, so it has to stop before it can start with
    // another layout.
    SND_shutdown();
    ASSERT_TRUE(start(2));
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 4);
    // The angles for two channels depend on how the library was started: 0xC000 and 0x4000 before,
    // a narrower pair now.
    EXPECT_EQ(SND_channelangles(2)[0], 0xE000);
    EXPECT_EQ(SND_channelangles(2)[1], 0x2000);
}

} // namespace

/*
 * Drives hardware voices against a recording device that logs calls as text and keeps the memory
 * of the buffers it made. A bank or stream is played through the library's sound calls, then the
 * log and the buffer contents are compared with what is expected. With mode 0x91 samples are
 * decoded whole into buffers at bank registration and voices are duplicates of them; with 0x92 a
 * voice gets a looping ring that SND_servicetick refills. The tests move playback along that ring
 * by setting write_cursor before a tick.
 */
#include "lib/sound/hwvoice.h"

#include "lib/platform/files/filesys.h"
#include "lib/sound/chan.h"
#include "lib/sound/fx.h"
#include "lib/sound/region.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "sndwrite/sndwrite.h"
#include "support/recording_sound_device.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::Bank;
using sndwrite::Bytes;
using sndwrite::TagList;

// No sample is zero, so a zero in a buffer means silence. The pattern repeats after 1000 samples,
// which does not divide the 16384-sample ring, so data left over from the previous lap sits 384
// steps off and is noticed.
std::vector<std::int16_t> Ramp(int n) {
    std::vector<std::int16_t> s;
    for (int k = 0; k < n; ++k)
        s.push_back(std::int16_t((k % 1000) * 10 + 1));
    return s;
}

// Loop points are inclusive: 20 and 59 loop 40 samples, or 80 bytes. The default of -1 leaves the
// loop tags out, which makes a one-shot.
TagList MonoRegion(int frames, int loop_start = -1, int loop_end = -1) {
    TagList l;
    l.Int(0xA0, 8, 1).Int(0x84, 22050, 2).Int(0x85, frames, 4).Int(0x88, 0, 4);
    if (loop_end > 0)
        l.Int(0x86, loop_start, 4).Int(0x87, loop_end, 4);
    return l;
}

struct HwVoiceTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        sys::sound::set_device_factory(&recording);
    }
    void TearDown() override {
        // Shuts down while recording and image are still alive and before the base fixture goes;
        // tests that already shut down come through here as well.
        SND_shutdown();
        SoundLibraryTest::TearDown();
    }

    // Starts the library with four hardware channels on one descriptor.
    void Start(std::uint16_t mode) {
        SndConfig c{};
        ASSERT_EQ(SND_defaultconfig(&c), 0);
        c.hw_channels = 4;
        c.mode_count = 1;
        c.modes[0] = mode;
        ASSERT_EQ(SND_applyconfig(&c), 0);
        ASSERT_EQ(SND_setmemory(0, block_.data(), kBlock), 0);
        ASSERT_EQ(SND_init(block_.data(), kBlock, 0), 0);
    }
    int Register(const Bank& bank) {
        // Kept in a member so the bytes stay in place after Register returns; a second Register in
        // one test would replace them.
        image = sndwrite::WriteBank(bank);
        int slot = -1;
        EXPECT_EQ(BANK_register(&slot, image.data(), std::uint32_t(image.size())), 8);
        return slot;
    }
    int Count(const std::string& call) const {
        return int(std::count(recording.calls().begin(), recording.calls().end(), call));
    }
    // Gives the newest call that starts with prefix, or an empty string if there was none. Count,
    // in contrast, needs the full text of the entry.
    std::string Last(const std::string& prefix) const {
        for (auto it = recording.calls().rbegin(); it != recording.calls().rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return *it;
        return "";
    }
    // The 16-bit samples of the index-th buffer the device made.
    std::vector<std::int16_t> Memory(std::size_t index) {
        const std::vector<std::uint8_t>& m = *recording.log().memory.at(index);
        std::vector<std::int16_t> s(m.size() / 2);
        std::memcpy(s.data(), m.data(), s.size() * 2);
        return s;
    }
    // Buffers are numbered in the order they were made, so a test reads this count first and uses
    // it as the index of the next one.
    std::size_t Buffers() { return recording.log().memory.size(); }

    RecordingSoundFactory recording;
    Bytes image;
};

TEST_F(HwVoiceTest, HeldSamplesAreDecodedWholeAndPlayedAsDuplicates) {
    Start(0x91);
    Bank b;
    b.data = sndwrite::Pcm16(Ramp(100));
    TagList none = MonoRegion(100);
    none.Int(0xA0, 16, 1); // a codec without a whole-sample decoder
    b.programs = {{MonoRegion(100)}, {MonoRegion(100, 20, 59)}, {none}};
    const std::size_t before = Buffers();
    const int slot = Register(b);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(Buffers(), before + 2) << "no buffer for the codec without a decoder";
    EXPECT_EQ(Count("CreateSoundBuffer(flags 480b0, 200 bytes)"), 1);
    EXPECT_EQ(Count("CreateSoundBuffer(flags 480b0, 80 bytes)"), 1) << "only the loop part";
    const std::vector<std::int16_t> whole = Memory(before), loop = Memory(before + 1);
    const std::vector<std::int16_t> ramp = Ramp(100);
    EXPECT_EQ(whole, ramp);
    EXPECT_EQ(loop, std::vector<std::int16_t>(ramp.begin() + 20, ramp.begin() + 60));

    const std::int32_t once = SND_playprogram(slot, 0, SND_defaultplayparams());
    const std::int32_t looped = SND_playprogram(slot, 1, SND_defaultplayparams());
    ASSERT_GE(once, 0);
    ASSERT_GE(looped, 0);
    EXPECT_EQ(SND_playprogram(slot, 2, SND_defaultplayparams()), SND_ERR_NOSLOT);
    EXPECT_EQ(Count("DuplicateSoundBuffer"), 2);
    EXPECT_EQ(Count("Play(2)"), 1) << "the one-shot, in hardware";
    EXPECT_EQ(Count("Play(3)"), 1) << "the loop, in hardware and looping";
    EXPECT_EQ(Count("SetFrequency(22050)"), 2);
    EXPECT_EQ(Last("SetVolume"), "SetVolume(0)") << "full volume";
    EXPECT_NE(Last("Set(4a4e6fc0, 1,"), "") << "a reverb mix for the buffer";

    // The completion poll (every fourth service tick) releases the ended one-shot.
    recording.log().one_shots_end = true;
    // Four ticks contain a completion poll wherever the count stands; the looping voice must
    // survive it.
    for (int i = 0; i < 4; ++i)
        SND_servicetick();
    EXPECT_LT(CHAN_validate(once), 0);
    EXPECT_GE(CHAN_validate(looped), 0);

    // Pitch: the buffer frequency stays inside the device's range.
    ASSERT_GE(SND_setsoundpitch(looped, 0x4000), 0);
    EXPECT_EQ(Last("SetFrequency"), "SetFrequency(48000)");
    ASSERT_GE(SND_setsoundpitch(looped, 0x200), 0);
    EXPECT_EQ(Last("SetFrequency"), "SetFrequency(4000)");

    // The ended one-shot was released above, so the count taken here already includes it.
    const int releases = Count("Release");
    EXPECT_EQ(BANK_unregister(slot), 0);
    EXPECT_EQ(Count("Release"), releases + 3) << "the looping voice and both samples";
    EXPECT_LT(CHAN_validate(looped), 0);
}

TEST_F(HwVoiceTest, PanAndElevationBecomeA3DDirection) {
    Start(0x91);
    Bank b;
    b.data = sndwrite::Pcm16(Ramp(100));
    b.programs = {{MonoRegion(100, 0, 99)}};
    const int slot = Register(b);
    const std::int32_t h = SND_playprogram(slot, 0, SND_defaultplayparams());
    ASSERT_GE(h, 0);
    const std::uint16_t region = CHAN_table()[CHAN_validate(h)].region_pan;
    // A full turn is 0x10000, so 0x4000 points along x and an elevation of 0x3FFF almost straight
    // along y. At 45 degrees both ways x is 0.7071 x 0.7071, about 0.5.
    const struct {
        int angle, elevation;
        const char* position;
    } cases[] = {
        {0, 0, "SetPosition(0, 0, 0.999969)"},
        {0x4000, 0, "SetPosition(0.999969, 0, 0)"},
        {0x8000, 0, "SetPosition(0, 0, -0.999985)"},
        {0, 0x3FFF, "SetPosition(0, 0.999985, 0)"},
        {0x2000, 0x2000, "SetPosition(0.499969, 0.707092, 0.499969)"},
    };
    for (const auto& c : cases) {
        // Taking off the region's own pan makes the sum come out at the table's angle, and the
        // 16-bit cast lets it wrap: for a region pan of 0x2000, angle 0 is passed as 0xE000.
        ASSERT_GE(CHAN_setpan(h, std::uint16_t(c.angle - region), c.elevation), 0);
        EXPECT_EQ(Last("SetPosition"), c.position) << c.angle << " " << c.elevation;
    }
}

TEST_F(HwVoiceTest, StreamedVoicesFillTheirRingAndPlayOutTheTail) {
    Start(0x92);
    Bank b;
    b.data = sndwrite::Pcm16(Ramp(1000));
    b.programs = {{MonoRegion(1000)}};
    const int slot = Register(b);
    const std::size_t ring = Buffers();
    const std::int32_t h = SND_playprogram(slot, 0, SND_defaultplayparams());
    ASSERT_GE(h, 0);
    EXPECT_EQ(Count("CreateSoundBuffer(flags 80b4, 32768 bytes)"), 1);
    EXPECT_EQ(Last("Play"), "Play(1)");
    const SndHwVoice* v = HWVOICE_record(CHAN_validate(h));
    ASSERT_NE(v, nullptr);
    // 100 ms at 22050 Hz is 2205 samples, cut to a multiple of 16: 2192.
    const std::uint32_t lead = (22050 * 100 / 1000) & 0xFFFFF0u;
    EXPECT_EQ(v->lead_frames, lead);
    EXPECT_EQ(v->write, lead) << "the ring starts a lead ahead";

    // Nothing to do while the cursor stands; then what the cursor passed.
    SND_servicetick();
    EXPECT_EQ(v->write, lead);
    // The cursor is in bytes and the write position in samples: 512 samples passed let the tick
    // move write from 2192 to 2704.
    recording.log().write_cursor = 512 * 2;
    SND_servicetick();
    EXPECT_EQ(v->write, lead + 512);
    const std::vector<std::int16_t> first = Memory(ring);
    const std::vector<std::int16_t> ramp = Ramp(1000);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 512, first.begin() + lead));

    // The source ends after 1000 samples; the voice plays a lead more, then ends.
    std::uint32_t written = 512;
    // written follows the cursor in samples, and the 8000 limit ends the loop if the voice never
    // stops. The source was written a lead ahead, so the cursor must reach 1000 + 2192 = 3192
    // before all of it has played; in steps of 256 the bounds below allow 3328 or 3584.
    while (CHAN_validate(h) >= 0 && written < 8000) {
        recording.log().write_cursor = (written + 256) * 2;
        SND_servicetick();
        written += 256;
    }
    EXPECT_GE(written, 1000 + lead);
    EXPECT_LE(written, 1000 + lead + 512);
    EXPECT_LT(CHAN_validate(h), 0);
    const std::vector<std::int16_t> out = Memory(ring);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin() + lead));
    EXPECT_EQ(out[lead + 1000], 0) << "silence after the source";
}

TEST_F(HwVoiceTest, ACursorThatOvertookTheWritePositionAcrossTheEndCatchesUp) {
    Start(0x92);
    Bank b;
    b.data = sndwrite::Pcm16(Ramp(1000));
    // A loop over the whole region keeps the source from ending during the cursor jumps.
    b.programs = {{MonoRegion(1000, 0, 999)}};
    const int slot = Register(b);
    const std::int32_t h = SND_playprogram(slot, 0, SND_defaultplayparams());
    ASSERT_GE(h, 0);
    const SndHwVoice* v = HWVOICE_record(CHAN_validate(h));
    ASSERT_NE(v, nullptr);
    const std::uint32_t lead = v->lead_frames;
    recording.log().write_cursor = 14000 * 2;
    SND_servicetick();
    // 14000 is a multiple of 16, so write stands at 16192, 192 short of the ring's end.
    ASSERT_EQ(v->write, 14000 + lead - 14000 % 16);
    // A late service: the cursor has wrapped past the write position.
    recording.log().write_cursor = 100 * 2;
    SND_servicetick();
    // 100 is cut to 96, so write becomes 2288: the tick fills 192 samples to the end of the ring
    // and 2288 from its start.
    EXPECT_EQ(v->write, lead + 96) << "filled up to a lead past the wrapped cursor";
}

TEST_F(HwVoiceTest, AStreamPlayerFeedsAHardwareRingAcrossItsWrap) {
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    Start(0x92);
    testsupport::TempDir dir;
    std::vector<std::uint8_t> memory(SND_streambuffersize(2, 16) + 65536);
    SndPlayParams params{};
    SND_defaultstreamconfig(&params);
    const int player = SND_createstream(params, 2, 16, memory.data(), std::uint32_t(memory.size()));
    ASSERT_GE(player, 0);
    const std::vector<std::int16_t> ramp = Ramp(30000);
    const std::string file = dir.put("a.str", sndwrite::PcmStream(22050, {ramp}, 500));
    const std::size_t ring = Buffers();
    ASSERT_GE(SND_playstream(player, 0, file.c_str(), 0), 0);
    std::uint32_t cursor = 0;
    auto frame = [&](std::uint32_t advance) {
        // Stream work comes before the cursor move, so the tick that refills the ring runs after
        // the player has had its turn.
        STRM_settle(SND_streamring(player));
        SND_periodic();
        cursor = (cursor + advance) % SND_HWRING;
        recording.log().write_cursor = cursor * 2;
        SND_servicetick();
    };
    for (int f = 0; f < 3; ++f)
        frame(0); // header and first blocks, with the cursor standing
    ASSERT_GT(Buffers(), ring) << "the sound went to a hardware voice";
    // 20480 samples is one ring of 16384 and 4096 more, and stays below the 30000 in the file, so
    // the source does not end.
    const std::uint32_t n = 80 * 256;
    for (std::uint32_t k = 0; k < n; k += 256)
        frame(256);
    const std::vector<std::int16_t> out = Memory(ring);
    const std::uint32_t lead = (22050 * 100 / 1000) & 0xFFFFF0u;
    // The ring has wrapped: it holds the newest 16384 samples in stream order.
    for (std::uint32_t k = n - SND_HWRING; k < n; ++k)
        ASSERT_EQ(out[(lead + k) % SND_HWRING], ramp[k]) << k;
    // Shut down here and not just in TearDown, which runs after the body's memory and dir are
    // gone; the sound library stops before the file system its stream uses.
    SND_shutdown();
    FILESYS_shutdown();
}

TEST_F(HwVoiceTest, EnvironmentsMapToEaxSettings) {
    Start(0x91);
    // A decay or damping of -1 adds no call of its own. Damping is scaled so that 1 << 24 is one,
    // hence 1 << 23 gives 0.5.
    const struct {
        int code, decay, damping;
        std::vector<std::string> sets;
    } cases[] = {
        {4, -1, -1, {"Set(4a4e6fc1, 1, #9)", "Set(4a4e6fc1, 2, 1)"}}, // not in the table: arena
        {1, 1 << 24, 1 << 24, {"Set(4a4e6fc1, 1, #1)", "Set(4a4e6fc1, 2, #0)"}}, // reverb off
        {50,
         1 << 24,
         1 << 23,
         {"Set(4a4e6fc1, 1, #9)", "Set(4a4e6fc1, 2, 1)", "Set(4a4e6fc1, 3, 100)",
          "Set(4a4e6fc1, 4, 0.5)"}},
        {110, -1, -1, {"Set(4a4e6fc1, 1, #10)", "Set(4a4e6fc1, 2, 1)"}}, // 100..120: hangar
        {38, -1, -1, {"Set(4a4e6fc1, 1, #6)", "Set(4a4e6fc1, 2, 1)"}},
    };
    for (const auto& c : cases) {
        // The count taken before the call cuts off the earlier log, so the new calls must match
        // the whole list and an extra one fails.
        const std::size_t from = recording.calls().size();
        EXPECT_EQ(SND_setenvironment(c.code, c.decay, c.damping), 0);
        const std::vector<std::string> made(recording.calls().begin() + std::ptrdiff_t(from),
                                            recording.calls().end());
        EXPECT_EQ(made, c.sets) << c.code;
    }
}

TEST_F(HwVoiceTest, WithoutEaxEnvironmentsAreRefusedButKept) {
    recording.log().eax = false;
    Start(0x91);
    const std::size_t from = recording.calls().size();
    EXPECT_EQ(SND_setenvironment(50, -1, -1), -1);
    // An unchanged log shows that the refused call never reached the device.
    EXPECT_EQ(recording.calls().size(), from);
    SND_shutdown();
    // The hardware effect record given before start is applied when a device with EAX opens.
    ASSERT_EQ(SND_seteffectdata(0x80, 70, 50, nullptr, 0), 0);
    recording.log().eax = true;
    SND_resetconfig(); // the driver is asked again
    Start(0x91);
    EXPECT_NE(std::find(recording.calls().begin(), recording.calls().end(), "Set(4a4e6fc1, 1, #9)"),
              recording.calls().end());
}

} // namespace

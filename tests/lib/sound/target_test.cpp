/*
 * Runs sound routine 27 on a hand-built block of instance memory and checks what it writes back
 * there, along with the channel or stream player behind its handle. The fixture registers a bank
 * with one looping and one single-pass program; each test lays a Target over it and calls run()
 * with state 0 to stop, 1 to play or 2 to hold. The handle and kind bytes carry the node's state
 * from one run to the next, so one Target must serve a whole sequence. Sound time moves on only
 * where a test calls tick().
 */
#include "lib/sound/target.h"

#include "lib/platform/files/filesys.h"
#include "lib/sound/chan.h"
#include "lib/sound/region.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/stream.h"
#include "lib/sound/streamer.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::Bank;
using sndwrite::Bytes;
using sndwrite::TagList;

// A target node at offset 0 of an instance: candidates {kind, program or
// offset}, one pitch entry and the report words.
struct Target {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(256, 0);
    // Points into this object's own memory, so a copied Target would still run on the original's
    // bytes.
    SndRoutineContext context{};
    std::uint32_t head = 0;

    // Kind 0 takes a program number of the bank in slot samples; kinds 1 and 2 take an offset into
    // the file at path, played once or looped. Each candidate fills 12 bytes from offset 8, so
    // with two of them head is 32 and the last report word used, head + 32, still lies well inside
    // the 256 bytes.
    Target(const std::vector<std::pair<int, int>>& candidates, int samples, const char* path) {
        context.memory = memory.data();
        context.size = std::uint32_t(memory.size());
        context.period = 20.0f;
        context.samples = samples;
        context.path = path;
        put(4, std::int32_t(candidates.size()));
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            memory[8 + 12 * i] = std::uint8_t(candidates[i].first);
            memory[8 + 12 * i + 1] = 50;
            put(std::uint32_t(8 + 12 * i + 4), candidates[i].second);
        }
        head = std::uint32_t(8 + 12 * candidates.size());
        // Handle -1 and kind 0xFF are the idle state; kind() reads that byte as signed, so it must
        // give -1 again after a stop or an end.
        put(head, -1);
        memory[head + 6] = 1; // one entry: pitch
        memory[head + 7] = 1; // reports
        memory[head + 8] = 0xFF;
        memory[head + 20] = SNDPARAM_PITCH;
        put(head + 24, 4096);
        put(head + 28, 4096);
    }
    // Copies through memcpy because the words live in a byte array, where a cast to an int pointer
    // would break aliasing rules.
    void put(std::uint32_t at, std::int32_t v) { std::memcpy(&memory[at], &v, 4); }
    std::int32_t word(std::uint32_t at) const {
        std::int32_t v;
        std::memcpy(&v, &memory[at], 4);
        return v;
    }
    // Both input words are rewritten on each run, so a call that leaves out the candidate asks for
    // the first one again. The return value is the state the node reports, which may differ from
    // the one requested.
    std::int32_t run(int state, int candidate = 0) {
        put(head + 12, candidate);
        put(head + 16, state);
        return SNDROUTINE_call(27, &context, 0);
    }
    std::int32_t handle() const { return word(head); }
    int kind() const { return std::int8_t(memory[head + 8]); }
};

// A loop covers frame 0 up to and including frames - 1, so 2000 frames loop from 0 to 1999.
TagList Region(int frames, int offset, bool loops) {
    TagList l;
    l.Int(0xA0, 8, 1).Int(0x84, 22050, 2).Int(0x85, frames, 4).Int(0x88, offset, 4);
    if (loops)
        l.Int(0x86, 0, 4).Int(0x87, frames - 1, 4);
    return l;
}

struct TargetTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start());
        Bank b;
        b.data = sndwrite::Pcm16(std::vector<std::int16_t>(2000, 3000));
        // Both programs share the 2000 samples: program 0 loops over them and never ends by
        // itself, program 1 plays the first 300 once.
        b.programs = {{Region(2000, 0, true)}, {Region(300, 0, false)}};
        image = sndwrite::WriteBank(b);
        ASSERT_EQ(BANK_register(&slot, image.data(), std::uint32_t(image.size())), 8);
    }
    // Gives null once the handle is no longer valid, which is how a test sees that a stop released
    // the channel.
    const SndChannel* Channel(std::int32_t h) {
        const int i = CHAN_validate(h);
        return i >= 0 ? &CHAN_table()[i] : nullptr;
    }
    Bytes image;
    int slot = -1;
};

TEST_F(TargetTest, PlayHoldResumeAndStopOneSound) {
    Target t({{0, 0}, {0, 1}}, slot, nullptr);
    EXPECT_EQ(t.run(0), 0) << "stopped: nothing active";
    EXPECT_EQ(t.run(1), 1);
    const std::int32_t h = t.handle();
    ASSERT_NE(Channel(h), nullptr);
    EXPECT_EQ(Channel(h)->program, 0);
    t.put(t.head + 28, 8192); // the pitch input changes
    EXPECT_EQ(t.run(1), 1);
    EXPECT_EQ(Channel(h)->pitch_factor, 8192);
    EXPECT_EQ(t.run(2), 2) << "held";
    // A hold keeps the channel but silences it and sets its pitch factor to 0; the next play must
    // restore both on the same handle.
    EXPECT_EQ(Channel(h)->level, 0);
    EXPECT_EQ(Channel(h)->pitch_factor, 0);
    EXPECT_EQ(t.run(1), 1);
    EXPECT_EQ(t.handle(), h) << "resumed, not restarted";
    EXPECT_EQ(Channel(h)->pitch_factor, 8192);
    // 0x7FFF / 256 is 127 in whole numbers, so full level is 127 shifted up by 16 bits.
    EXPECT_EQ(Channel(h)->level, (0x7FFF / 256) << 16);
    EXPECT_EQ(t.run(0), 0);
    EXPECT_EQ(Channel(h), nullptr) << "stopped";
    EXPECT_EQ(t.kind(), -1);
}

TEST_F(TargetTest, CandidateIndexesAreClampedToTheList) {
    // Candidate i plays program i here, so the program shows which entry was taken: -5 falls to
    // the first, 9 to the last.
    const struct { int index, program; } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {9, 1}};
    for (const auto& c : cases) {
        Target t({{0, 0}, {0, 1}}, slot, nullptr);
        ASSERT_EQ(t.run(1, c.index), 1) << c.index;
        ASSERT_NE(Channel(t.handle()), nullptr);
        EXPECT_EQ(Channel(t.handle())->program, c.program) << c.index;
        // Stops the sound before its Target, the holder of the handle, goes out of scope.
        t.run(0);
    }
}

TEST_F(TargetTest, AnEndedSoundResetsTheTargetAndReports) {
    Target t({{0, 1}}, slot, nullptr);
    ASSERT_EQ(t.run(1), 1);
    // 300 frames at 22050 Hz last 13.6 ms, cut to 13.
    EXPECT_EQ(t.word(t.head + 32), 300 * 1000 / 22050) << "remaining of the one-shot";
    int polls = 0;
    // Ticks a hundredth of a second per round; the cap of 50 turns a sound that never ends into a
    // failure instead of a hang.
    while (t.run(1) == 1 && polls < 50) {
        tick(std::uint32_t(SND_runconfig().c.rate / 100));
        ++polls;
    }
    EXPECT_LT(polls, 50);
    EXPECT_EQ(t.kind(), -1) << "reset once the sound ended";
    EXPECT_EQ(t.word(t.head + 32), 0);
    EXPECT_EQ(t.run(1), 0) << "no new start while the state stays";
    EXPECT_EQ(t.run(0), 0);
    EXPECT_EQ(t.run(1), 1) << "a new start after a stop";
}

TEST_F(TargetTest, AStreamCandidatePlaysOnTheStreamer) {
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    testsupport::TempDir dir;
    const int rate = int(SND_runconfig().c.rate);
    const std::string path = dir.put(
        "s.dat", sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 5, 2000)}, 400));
    std::vector<std::uint8_t> memory(512000);
    ASSERT_GT(SND_setstreambuffer(memory.data(), 512000, 3), 0);
    Target t({{1, 0}}, slot, path.c_str());
    EXPECT_EQ(t.run(1), 1);
    EXPECT_GE(STREAMER_player(t.handle()), 0);
    EXPECT_EQ(t.word(t.head + 32), INT32_MAX) << "a stream reports no end at first";
    int polls = 0;
    // The stream holds a fifth of a second and each round plays a hundredth, so about 20 rounds
    // are due, between the limits of 5 and 100.
    for (; polls < 100 && t.run(1) == 1; ++polls) {
        STRM_settle(SND_streamring(STREAMER_player(t.handle())));
        SND_periodic();
        tick(std::uint32_t(rate / 100));
    }
    EXPECT_GT(polls, 5);
    EXPECT_LT(polls, 100) << "the one-shot ended";
    EXPECT_EQ(t.kind(), -1);
    // Must run here, not later: the stream buffer is a local that dies with the test body.
    SND_shutdown();
    FILESYS_shutdown();
}

TEST_F(TargetTest, ALoopingStreamCandidateKeepsPlayingItsBody) {
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    testsupport::TempDir dir;
    const int rate = int(SND_runconfig().c.rate);
    const Bytes first =
        sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 10, 1500)}, 400);
    const Bytes body = sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 10, 900)}, 400);
    Bytes all = first;
    all.insert(all.end(), body.begin(), body.end());
    const std::string path = dir.put("loop.dat", all);
    std::vector<std::uint8_t> memory(512000);
    ASSERT_GT(SND_setstreambuffer(memory.data(), 512000, 3), 0);
    Target t({{2, 0}}, slot, path.c_str());
    // Candidate 0 starts at 8 and its third word lies 8 bytes on. The body follows the first part
    // directly in the file, so its offset is the first part's size.
    t.put(8 + 8, std::int32_t(first.size())); // the loop body's offset
    ASSERT_EQ(t.run(1), 1);
    const std::int32_t id = t.handle();
    std::vector<std::int16_t> heard;
    // 80 rounds make 0.8 seconds against 0.1 for each part, so the body has to repeat several
    // times.
    for (int f = 0; f < 80; ++f) {
        STRM_settle(SND_streamring(STREAMER_player(id)));
        SND_periodic();
        tick(std::uint32_t(rate / 100));
        ASSERT_EQ(t.run(1), 1) << "a looping stream never ends, frame " << f;
    }
    EXPECT_EQ(t.handle(), id);
    // The parts hold the constant values 1500 and 900, so a sample's level tells which one was
    // playing; zeros are dropped as silence.
    for (const std::int16_t v : null_.captured_samples())
        if (v != 0)
            heard.push_back(v);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), heard[heard.size() / 2]) << "the body goes on";
    EXPECT_NE(heard.front(), heard.back()) << "after the first part";
    EXPECT_EQ(t.run(2), 2) << "held";
    EXPECT_EQ(t.run(0), 0);
    EXPECT_EQ(STREAMER_player(id), SND_ERR_HANDLE) << "stopped: the node is free";
    SND_shutdown();
    FILESYS_shutdown();
}

} // namespace

/*
 * Follows bank data from its bytes to the speakers. Tag lists and regions are parsed on their own
 * first; then BankTest writes images with sndwrite, registers them in slots and inspects the
 * channels that their programs start. PlayTest goes on to the rendered output and compares it with
 * reference samples scaled by the expected gain. The library must be started before a bank is
 * registered, and the image must stay in memory until it is unregistered, moved or the library
 * stops.
 */
#include "lib/sound/region.h"

#include "lib/sound/mix.h"
#include "lib/sound/mixkernel.h"
#include "lib/sound/pan.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/swvoice.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sndwrite::Bank;
using sndwrite::Bytes;
using sndwrite::TagList;

// The reader is left where reading stopped, so callers can also check how the list ended.
std::vector<SndTag> tagsOf(const Bytes& list, SndTagReader* reader) {
    *reader = SndTagReader{list.data(), list.data() + list.size()};
    std::vector<SndTag> out;
    SndTag t{};
    while (TAG_next(reader, &t))
        out.push_back(t);
    return out;
}

TEST(TagList, FillerLongLengthsAndTheEnd) {
    TagList l;
    // Seven tags come back: fillers are skipped, and the one written after End is not reached.
    l.Filler().Int(14, 100, 1).Filler().Filler().Int(16, -2, 2).Alone(0xFD).Int(0x85, -70000, 3);
    l.Payload(0x8A, Bytes(300, 7)).Payload(20, Bytes{1, 2}, true).Alone(0xFE).End().Int(1, 1, 1);
    SndTagReader r{};
    const std::vector<SndTag> tags = tagsOf(l.bytes, &r);
    ASSERT_EQ(tags.size(), 7u);
    EXPECT_EQ(tags[0].tag, 14);
    EXPECT_EQ(tags[0].value, 100);
    // The value -2 is stored as the two bytes FF FE and must not read as 65534.
    EXPECT_EQ(tags[1].value, -2) << "sign-extended";
    EXPECT_EQ(tags[2].tag, 0xFD);
    EXPECT_EQ(tags[3].value, -70000);
    EXPECT_EQ(tags[4].length, 300u) << "length byte 0xFF: a u32 length follows";
    EXPECT_EQ(tags[4].payload[299], 7);
    EXPECT_EQ(tags[5].length, 2u);
    // Values are big-endian: the bytes 1 and 2 read as 0x0102.
    EXPECT_EQ(tags[5].value, 0x0102);
    EXPECT_EQ(tags[6].tag, 0xFE);
    // Since the end mark is not consumed, another read finds the end again instead of running into
    // the bytes after it.
    EXPECT_EQ(*r.at, 0xFF) << "the reader stays on the end";
}

TEST(TagList, LengthsRunningPastTheEndEndTheList) {
    // A damaged length gives no partial tag; the reader jumps to the end, so later reads also stop
    // there. The huge length 0xFFFFFFF0 would be -16 as a signed number and could pass a careless
    // comparison.
    const Bytes cases[] = {
        {14, 5, 1, 2},                         // payload cut short
        {14},                                  // no length byte
        {20, 0xFF, 0, 0, 1},                   // long length cut short
        {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 1}, // a huge long length
        {0xFC, 0xFC},                          // only filler
    };
    for (const Bytes& c : cases) {
        SndTagReader r{};
        EXPECT_TRUE(tagsOf(c, &r).empty());
        EXPECT_EQ(r.at, c.data() + c.size());
    }
}

TEST(Region, DefaultsAndTheRegionEnd) {
    TagList l;
    l.Int(7, 64, 1).Int(0x82, 2, 1).Int(0x84, 44100, 2).Int(0x86, 10, 4).Int(0x87, 99, 4);
    l.Int(0x9D, 0x100, 2).Int(26, 8, 4).Int(38, 30, 4).Int(0xF0, 5, 1);
    l.Alone(0xFE).Int(3, 40, 1).End();
    SndTagReader r{l.bytes.data(), l.bytes.data() + l.bytes.size()};
    SndRegion g{};
    // True means that another region follows, false that this was the last. The region is filled
    // in both cases, so a caller must use it before acting on the result.
    EXPECT_TRUE(REGION_parse(&r, &g));
    EXPECT_EQ(g.root, 64);
    EXPECT_EQ(g.channels, 2);
    EXPECT_EQ(g.rate, 44100);
    EXPECT_EQ(g.loop_start, 10);
    EXPECT_EQ(g.loop_end, 99);
    EXPECT_EQ(g.angle_offset[1], 0x100);
    EXPECT_EQ(g.aux[0], 8) << "each sample channel has its loop-body offset";
    EXPECT_EQ(g.aux[1], 30);
    // The fields from here on had no tag and show the defaults: the full key range, velocity up to
    // 127, full volume, centre pan and codec 10.
    EXPECT_EQ(g.key_lo, 0);
    EXPECT_EQ(g.key_hi, 127);
    EXPECT_EQ(g.vel_hi, 127);
    EXPECT_EQ(g.volume, 127);
    EXPECT_EQ(g.pan, 64);
    EXPECT_EQ(g.codec, 10);
    EXPECT_FALSE(REGION_parse(&r, &g));
    EXPECT_EQ(g.key_lo, 40);
    // The same struct was passed in again, so a rate of 22050 instead of the earlier 44100 shows
    // that each region starts from the defaults.
    EXPECT_EQ(g.rate, 22050);
}

// A one-region program list for a held sample at `offset` in the bank data.
TagList sampleRegion(int codec, std::uint32_t offset, int frames, int rate = 44100) {
    TagList l;
    l.Int(0xA0, codec, 1).Int(0x84, rate, 2).Int(0x85, frames, 4).Int(0x88, offset, 4);
    return l;
}

struct BankTest : SoundLibraryTest {
    void TearDown() override {
        // Registered images are used in place, so the library is stopped before the images member
        // is destroyed.
        SND_shutdown();
        SoundLibraryTest::TearDown();
    }
    // Registration answers 8 on success and stores the slot through its first argument. Both are
    // folded into one number here: a slot from 0 up, or a negative error.
    int add(const Bank& bank) {
        images.push_back(sndwrite::WriteBank(bank));
        int slot = -1;
        const int r =
            BANK_register(&slot, images.back().data(), std::uint32_t(images.back().size()));
        return r == 8 ? slot : r;
    }
    // State 1 is a sounding channel. A group master whose own note has ended has state 2 and is
    // not counted.
    int playingChannels() {
        int n = 0;
        for (int i = 0; i < CHAN_count(); ++i)
            n += CHAN_table()[i].state == 1 ? 1 : 0;
        return n;
    }
    std::vector<Bytes> images;
};

TEST_F(BankTest, MalformedImagesAreRefused) {
    ASSERT_TRUE(start());
    Bank good;
    const std::uint32_t at =
        sndwrite::AddData(good, sndwrite::Pcm16(std::vector<std::int16_t>(100)));
    good.programs = {{sampleRegion(8, at, 100)}};
    good.blobs = {Bytes(128, 1), Bytes(16, 0)};
    good.programs[0][0].Pointer(18, 0).Pointer(25, 1).Int(9, 2, 1);
    // The unchanged bank has to register first, so that the refusals below can be put down to the
    // change made in each.
    EXPECT_GE(add(good), 0);

    // Every variant starts from its own copy of the good bank, so one case's damage does not carry
    // over to the next.
    auto variant = [&](auto change) {
        Bank b = good;
        change(b);
        return b;
    };
    // The sample data is 200 bytes. A count of 101 frames needs 202, and 100 frames from offset 2
    // also end at 202, so both miss by a single sample.
    const Bank bad[] = {
        variant([](Bank& b) { b.programs[0][0].Int(0x82, 0, 1); }),
        variant([](Bank& b) { b.programs[0][0].Int(0x82, 7, 1); }),
        variant([](Bank& b) { b.programs[0][0].Int(0x84, 0, 2); }),
        variant([](Bank& b) { b.programs[0][0].Int(0x85, 101, 4); }), // data past the bank
        variant([](Bank& b) { b.programs[0][0].Int(0x88, 2, 4); }),
        variant([](Bank& b) { b.programs[0][0].Int(0x85, -5, 4); }),
        variant([](Bank& b) { b.programs[0][0].Int(9, 200, 1); }),     // an envelope past the end
        variant([](Bank& b) { b.programs[0][0].Int(18, 0x7FFF, 2); }), // a curve past the end
        variant([](Bank& b) { b.programs[0][0].Int(29, 0x7FFFFF, 4).Int(30, 4, 1); }),
        variant([](Bank& b) { b.programs[0][0].Int(23, -2000, 2); }), // before the image
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
        EXPECT_EQ(add(bad[i]), SND_ERR_HANDLE) << i;

    // Header damage: the program table and offsets.
    Bytes image = sndwrite::WriteBank(good);
    // The values near the top of 32 bits are there for the arithmetic: 0xFFFFFFF0 plus 16 wraps to
    // 0, which would look like a position inside the image.
    const struct {
        std::size_t at;
        std::uint32_t value;
        int width;
    } damage[] = {{0, 5000, 2}, {20, 0x7FFFFFF0, 4}, {4, 0xFFFFFFF0, 4}, {8, 1u << 30, 4}};
    for (const auto& d : damage) {
        Bytes b = image;
        if (d.width == 2)
            bytewrite::Put16(b, d.at, d.value);
        else
            bytewrite::Put32(b, d.at, d.value);
        int slot = -1;
        EXPECT_EQ(BANK_register(&slot, b.data(), std::uint32_t(b.size())), SND_ERR_HANDLE) << d.at;
    }
    int slot = -1;
    EXPECT_EQ(BANK_register(&slot, image.data(), 10), SND_ERR_HANDLE) << "shorter than a header";
    EXPECT_EQ(BANK_register(&slot, nullptr, 100), SND_ERR_HANDLE);
}

TEST_F(BankTest, APitchModulationDepthIsHeldTo16BitCents) {
    ASSERT_TRUE(start());
    Bank b;
    b.data = sndwrite::Pcm16(std::vector<std::int16_t>(64, 100));
    TagList r = sampleRegion(8, 0, 64);
    // Cut down to its low 16 bits, 0x7FFFFFF0 would turn into -16; the depth has to be clamped to
    // 32767 instead.
    r.Int(10, 0x7FFFFFF0, 4);
    b.programs = {{r}};
    const std::int32_t h = SND_playprogram(add(b), 0, SND_defaultplayparams());
    ASSERT_GE(h, 0);
    EXPECT_EQ(CHAN_table()[CHAN_validate(h)].depth1, 32767);
}

TEST_F(BankTest, SlotsRegisterValidateAndUnregister) {
    Bank b;
    b.programs = {{sampleRegion(8, 0, 0)}};
    int slot = -1;
    Bytes image = sndwrite::WriteBank(b);
    // Before the library starts the same call reports a different error, although the image itself
    // is good.
    EXPECT_EQ(BANK_register(&slot, image.data(), std::uint32_t(image.size())), SND_ERR_NOTSTARTED);
    ASSERT_TRUE(start());
    const int s = add(b);
    ASSERT_GE(s, 0);
    EXPECT_EQ(BANK_validate(s), 0);
    EXPECT_EQ(BANK_size(s), images.back().size());
    EXPECT_NE(BANK_program(s, 0), nullptr);
    // The bank has one program, so index 1 gives null here and a handle error when played below.
    EXPECT_EQ(BANK_program(s, 1), nullptr);
    EXPECT_EQ(BANK_validate(s + 1), SND_ERR_HANDLE);
    EXPECT_EQ(BANK_validate(99), SND_ERR_HANDLE);
    EXPECT_EQ(SND_playprogram(s, 1, SND_defaultplayparams()), SND_ERR_HANDLE);
    EXPECT_EQ(SND_playprogram(s + 1, 0, SND_defaultplayparams()), SND_ERR_HANDLE);
    EXPECT_EQ(BANK_unregister(s), 0);
    EXPECT_EQ(BANK_validate(s), SND_ERR_HANDLE);
    EXPECT_EQ(BANK_unregister(s), SND_ERR_HANDLE);
    // Slots run out with -9 and nothing is registered.
    int last = 0, count = 0;
    // The same bank is registered until the table is full. The slot used above was given back, so
    // it counts among these.
    while ((last = add(b)) >= 0)
        ++count;
    EXPECT_EQ(last, SND_ERR_NOSLOT);
    EXPECT_GE(count, 15);
    // An argument of -1 clears all slots, after which slot 0 is the first free one again.
    EXPECT_EQ(BANK_unregister(-1), 0);
    EXPECT_EQ(BANK_freeslot(), 0);
}

std::vector<SndEvent> gEvents;
void recordEvent(const SndEvent* e) {
    gEvents.push_back(*e);
}

TEST_F(BankTest, DataBlocksAreAnnouncedLastFirst) {
    ASSERT_TRUE(start());
    gEvents.clear();
    ASSERT_EQ(SND_addservicecallback(recordEvent), 0);
    Bank b;
    b.data = Bytes(64, 0);
    TagList r = sampleRegion(8, 0, 4);
    // Two blocks of 3 and 2 bytes. Registering, playing and unregistering each announce both, as
    // kinds 0, 1 and 2, so the total goes 2, 4, 6, and the shorter block, listed last, comes
    // first.
    r.Payload(20, Bytes{1, 2, 3}).Payload(20, Bytes{4, 5});
    b.programs = {{r}};
    const int s = add(b);
    ASSERT_GE(s, 0);
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0].kind, 0);
    EXPECT_EQ(gEvents[0].length, 2);
    EXPECT_EQ(gEvents[1].length, 3);
    EXPECT_GE(SND_playprogram(s, 0, SND_defaultplayparams()), 0);
    ASSERT_EQ(gEvents.size(), 4u);
    EXPECT_EQ(gEvents[2].kind, 1);
    BANK_unregister(s);
    ASSERT_EQ(gEvents.size(), 6u);
    EXPECT_EQ(gEvents[5].kind, 2);
    EXPECT_EQ(gEvents[5].length, 3);
    EXPECT_EQ(playingChannels(), 0) << "unregistering stops the bank's sounds";
}

TEST_F(BankTest, KeyAndVelocityMatching) {
    ASSERT_TRUE(start());
    Bank b;
    b.data = sndwrite::Pcm16(std::vector<std::int16_t>(64, 1));
    TagList low = sampleRegion(8, 0, 64), high = sampleRegion(8, 0, 64),
            soft = sampleRegion(8, 0, 64);
    // The bounds are inclusive. low takes keys 0 to 59, high 60 to 127, and soft any key at
    // velocity 0 to 40. Key 60 at velocity 40 therefore starts high and soft, two notes, while key
    // 127 at 41 starts only high.
    low.Int(3, 0, 1).Int(4, 59, 1);
    high.Int(3, 60, 1).Int(4, 127, 1);
    soft.Int(1, 0, 1).Int(2, 40, 1);
    b.programs = {{low, high, soft}};
    const int s = add(b);
    const struct {
        int key, velocity, notes;
    } cases[] = {{30, 100, 1}, {60, 100, 1}, {60, 40, 2}, {59, 0, 2}, {127, 41, 1}};
    for (const auto& c : cases) {
        SndPlayParams p = SND_defaultplayparams();
        p.key = std::uint8_t(c.key);
        p.velocity = std::uint8_t(c.velocity);
        const int h = SND_playprogram(s, 0, p);
        EXPECT_GE(h, 0) << c.key << " " << c.velocity;
        EXPECT_EQ(playingChannels(), c.notes) << c.key << " " << c.velocity;
        // One handle stops all the notes that the program started.
        EXPECT_EQ(SND_stopsound(h), 0);
        EXPECT_EQ(playingChannels(), 0);
    }
    Bank none;
    none.data = b.data;
    TagList only = sampleRegion(8, 0, 64);
    // The default key lies outside 70 to 80, so no region matches and no note starts.
    only.Int(3, 70, 1).Int(4, 80, 1);
    none.programs = {{only, only}};
    EXPECT_EQ(SND_playprogram(add(none), 0, SND_defaultplayparams()), SND_ERR_NOSLOT);
}

TEST_F(BankTest, AGroupAnswersToTheLastNotesHandle) {
    ASSERT_TRUE(start());
    Bank b;
    b.data = sndwrite::Pcm16(std::vector<std::int16_t>(64, 1000));
    TagList r = sampleRegion(8, 0, 64);
    r.Int(0x86, 0, 4).Int(0x87, 63, 4); // looping: plays until stopped
    // Three identical regions all match, so one play starts notes on channels 0, 1 and 2, and the
    // returned handle belongs to channel 2.
    b.programs = {{r, r, r}};
    const int s = add(b);
    const int h = SND_playprogram(s, 0, SND_defaultplayparams());
    ASSERT_GE(h, 0);
    const int master = CHAN_validate(h);
    EXPECT_EQ(master, 2) << "the last note started";
    EXPECT_EQ(playingChannels(), 3);
    // The level reaches every note of the group.
    EXPECT_EQ(CHAN_setlevel(h, 30), master);
    // Levels are kept with 16 fraction bits, so 30 is stored as 30 << 16.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CHAN_table()[i].level, 30 << 16) << i;
    // The master's own note ends: its handle still addresses the others.
    SND_lock();
    // The master goes to state 2: silent, but its channel stays taken, because the handle for the
    // whole group leads through it.
    SND_releasevoice(master);
    SND_unlock();
    EXPECT_EQ(CHAN_validate(h), master);
    EXPECT_EQ(CHAN_table()[master].state, 2);
    EXPECT_EQ(CHAN_setlevel(h, 90), master);
    EXPECT_EQ(CHAN_table()[0].level, 90 << 16);
    SND_lock();
    SND_releasevoice(0);
    SND_unlock();
    EXPECT_EQ(CHAN_validate(h), master);
    SND_lock();
    // Channel 1 is the last note still sounding, so its end also frees the master's channel and
    // the handle goes stale.
    SND_releasevoice(1);
    SND_unlock();
    EXPECT_EQ(CHAN_validate(h), SND_ERR_HANDLE) << "the last member ended";
    EXPECT_EQ(CHAN_table()[master].state, 0);
}

TEST_F(BankTest, EnvelopeTargetsOutsideTheLevelRangeAreHeldToIt) {
    ASSERT_TRUE(start());
    Bank b;
    b.data = sndwrite::Pcm16(std::vector<std::int16_t>(64, 1));
    // One tick up to a target far past 127, then one tick down far below 0.
    b.blobs = {Bytes{0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0x80, 0, 0, 0}};
    TagList r = sampleRegion(8, 0, 64);
    // The loop over all 64 frames keeps the note alive through both ticks.
    r.Int(0x86, 0, 4).Int(0x87, 63, 4).Pointer(25, 0).Int(9, 3, 1).Int(28, 0, 1);
    b.programs = {{r}};
    const int h = SND_playprogram(add(b), 0, SND_defaultplayparams());
    const int c = CHAN_validate(h);
    ASSERT_GE(c, 0);
    SND_lock();
    SND_channeltick();
    SND_unlock();
    // The first tick reaches the held maximum of 127 and not the stored target; the second lands
    // on 0, which also silences the computed level.
    EXPECT_EQ(CHAN_table()[c].env_value, 127 << 16);
    SND_lock();
    SND_channeltick();
    SND_unlock();
    EXPECT_EQ(CHAN_table()[c].env_value, 0);
    EXPECT_EQ(CHAN_table()[c].computed, 0.0f);
}

// --- end to end -----------------------------------------------------------------

struct PlayTest : BankTest {
    // Renders ahead, then lets the device pass `frames` frames; the captured samples.
    std::vector<std::int16_t> capture(std::uint32_t frames) {
        tick(0);
        tick(frames);
        return null_.captured_samples();
    }
};

std::vector<float> xaReference(const Bytes& data, int samples) {
    std::vector<float> out;
    // s1 and s2 carry the decoder's history from one frame to the next, so they are set once,
    // outside the loop.
    float s1 = 0.0f, s2 = 0.0f, frame[28];
    // Each 15-byte frame decodes to 28 samples. For 300 samples 11 frames are read, giving 308,
    // and the resize below cuts the extra 8.
    for (std::size_t at = 0; at + 15 <= data.size() && int(out.size()) < samples; at += 15) {
        sndwrite::XaDecodeFrame(data.data() + at, frame, &s1, &s2);
        out.insert(out.end(), frame, frame + 28);
    }
    out.resize(std::size_t(samples));
    return out;
}

Bytes speechData(std::vector<float>* decoded) {
    // Zero reflection coefficients: the synthesis passes the excitation through.
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 0, 3, 0}); // gain 32
    int index[12];
    for (int& i : index)
        i = 32;
    sndwrite::PutReflection(w, index);
    // The 432 samples are four groups of 108, written in the same order as the coded values.
    decoded->assign(432, 0.0f);
    for (int s = 0; s < 4; ++s) {
        w.Put(0, 8);
        w.Put(0, 4);
        w.Put(0, 6);
        for (int k = 0; k < 108; ++k) {
            // A fixed pattern of 2, -2 and 0. In group 0, k = 0 gives 2 and decodes to 64, and k =
            // 7 gives -2 and decodes to -64.
            const int v = (k * 7 + s) % 5 == 0 ? 2 : (k * 3 + s) % 7 == 0 ? -2 : 0;
            w.Code(v == 0 ? "0" : v > 0 ? "11" : "10");
            (*decoded)[std::size_t(108 * s + k)] = 32.0f * float(v);
        }
    }
    return w.Finish();
}

TEST_F(PlayTest, ASynthesizedBankPlaysThroughTheMixer) {
    Bank b;
    std::vector<std::int16_t> pcm16(300);
    std::vector<std::int8_t> pcm8(300);
    std::vector<std::int16_t> wave(300);
    for (int k = 0; k < 300; ++k) {
        pcm16[std::size_t(k)] = std::int16_t(k * 97 % 20000 - 10000);
        pcm8[std::size_t(k)] = std::int8_t(k * 13 % 200 - 100);
        wave[std::size_t(k)] = std::int16_t(12000.0 * std::sin(k * 0.21));
    }
    const Bytes xa = sndwrite::XaEncode(wave);
    std::vector<float> speech;
    const Bytes lpc = speechData(&speech);
    struct Case {
        int codec;
        int frames;
        std::vector<float> decoded;
    };
    std::vector<Case> cases;
    std::vector<float> d16(pcm16.begin(), pcm16.end()), d8;
    // 8-bit samples play at 16-bit scale: -100 is expected as -25600.
    for (std::int8_t v : pcm8)
        d8.push_back(float(v) * 256.0f);
    // The order of the cases must match the offsets below, since index i picks the case, its data
    // and its program number.
    cases.push_back({8, 300, d16});
    cases.push_back({9, 300, d8});
    cases.push_back({10, 300, xaReference(xa, 300)});
    cases.push_back({4, 432, speech});
    const std::uint32_t offsets[4] = {sndwrite::AddData(b, sndwrite::Pcm16(pcm16)),
                                      sndwrite::AddData(b, sndwrite::Pcm8(pcm8)),
                                      sndwrite::AddData(b, xa), sndwrite::AddData(b, lpc)};
    for (int i = 0; i < 4; ++i)
        b.programs.push_back(
            {sampleRegion(cases[std::size_t(i)].codec, offsets[i], cases[std::size_t(i)].frames)});
    // Full volume at centre pan: 127^3 / 127^3 and 181/255 on both speakers.
    const float volume = float(127 * 127) * 127.0f * 4.881899e-7f;
    // The volume comes to almost exactly 1, so the gain is about 0.71 and a sample of 10000 is
    // expected near 7098.
    const float gain = volume * 181.0f / 255.0f;
    for (int i = 0; i < 4; ++i) {
        // A fresh start each time: the capture begins with the note.
        null_.state().captured.clear();
        ASSERT_TRUE(start(1));
        const int s = add(b);
        ASSERT_GE(s, 0);
        const Case& c = cases[std::size_t(i)];
        const int h = SND_playprogram(s, i, SND_defaultplayparams());
        ASSERT_GE(h, 0) << c.codec;
        const std::vector<std::int16_t> out = capture(600);
        ASSERT_GE(out.size(), 1200u);
        // The output is stereo, so frame k is at 2k and 2k + 1. Centre pan gives both speakers the
        // same value, while decoding and scaling may differ from the reference by one step.
        for (int k = 0; k < c.frames && k < 600; ++k) {
            const float want = c.decoded[std::size_t(k)] * gain;
            ASSERT_NEAR(out[std::size_t(2 * k)], MIXK_tosample(want), 1) << c.codec << " " << k;
            ASSERT_EQ(out[std::size_t(2 * k)], out[std::size_t(2 * k + 1)]) << c.codec << " " << k;
        }
        // The extra frames carry the device well past the longest sample, so the end of the note
        // has been handled before the channel is checked.
        tick(2000);
        EXPECT_EQ(CHAN_isfree(h), 1) << c.codec << ": the note ended with its sample";
        ASSERT_EQ(playingChannels(), 0);
        SND_shutdown();
    }
}

// One stream's blocks, handed out in turn.
struct Blocks : SndBlockSource {
    std::vector<Bytes> blocks;
    std::size_t next_block = 0;
    bool next(int, SndBlock* block) override {
        if (next_block >= blocks.size())
            return false;
        // The blocks hold 16-bit mono samples, so the frame count is half the byte count. The
        // bytes stay owned by this object, which is why release has nothing to do.
        const Bytes& b = blocks[next_block++];
        *block = SndBlock{b.data(), std::uint32_t(b.size()), std::int32_t(b.size() / 2)};
        return true;
    }
    void release(int, std::uint32_t) override {}
};

TEST_F(PlayTest, AStreamPlayersChannelPlaysItsBlocks) {
    ASSERT_TRUE(start(1));
    TagList header;
    header.Int(0x82, 1, 1).Int(0x84, 44100, 2).Int(0xA0, 8, 1).End();
    std::int32_t handle = -1;
    // The lock is held from the allocation to the start of the voice, so no rendering can see the
    // channel half set up.
    SND_lock();
    const int c = CHAN_alloc(1, 50, &handle, 0, 32);
    ASSERT_GE(c, 0);
    SndStreamFormat format{};
    std::int32_t frames = -1;
    EXPECT_EQ(STREAMHDR_parse(header.bytes.data(), std::uint32_t(header.bytes.size()), &format,
                              &CHAN_table()[c], &frames),
              1);
    EXPECT_EQ(format.rate, 44100);
    EXPECT_EQ(format.codec, 8);
    // The header has no frame count, so the starting value -1 must be replaced by 0.
    EXPECT_EQ(frames, 0);
    SndChannel& ch = CHAN_table()[c];
    ch.flags = SNDCH_SOFTWARE;
    ch.mix = 127;
    Blocks blocks;
    blocks.blocks = {sndwrite::Pcm16({1000, 2000}), sndwrite::Pcm16({3000})};
    // The number 3 ties this source to the voice, whose source names the same stream.
    DEC_setblocksource(3, &blocks);
    SndVoiceSource source{};
    source.stream = 3;
    EXPECT_EQ(STREAMVOICE_start(c, 4096, source), 0);
    SND_unlock();
    const std::vector<std::int16_t> out = capture(8);
    const float gain = float(127 * 127) * 127.0f * 4.881899e-7f * 181.0f / 255.0f;
    EXPECT_EQ(out[0], MIXK_tosample(1000.0f * gain));
    EXPECT_EQ(out[2], MIXK_tosample(2000.0f * gain));
    // Frame 2 is the first sample of the second block, right after the two of the first, so no gap
    // may show between blocks. After it comes silence, yet the channel stays valid.
    EXPECT_EQ(out[4], MIXK_tosample(3000.0f * gain));
    EXPECT_EQ(out[6], 0);
    EXPECT_EQ(CHAN_validate(handle), c) << "a stream that runs dry keeps playing";
    // The block source is a local object, so the decoder must let go of it before the function
    // returns.
    DEC_setblocksource(3, nullptr);
}

TEST_F(PlayTest, AMovedBankKeepsPlayingFromItsNewPlace) {
    std::vector<std::int16_t> ramp(1000);
    for (int k = 0; k < 1000; ++k)
        ramp[std::size_t(k)] = std::int16_t(k * 10);
    const Bytes xa = sndwrite::XaEncode(ramp);
    std::vector<float> pcmDecoded(ramp.begin(), ramp.end());
    const struct {
        int codec;
        Bytes data;
        std::vector<float> decoded;
    } cases[] = {{8, sndwrite::Pcm16(ramp), pcmDecoded}, {10, xa, xaReference(xa, 1000)}};
    const float gain = float(127 * 127) * 127.0f * 4.881899e-7f * 181.0f / 255.0f;
    for (const auto& c : cases) {
        ASSERT_TRUE(start(1));
        Bank b;
        b.programs = {{sampleRegion(c.codec, sndwrite::AddData(b, c.data), 1000)}};
        const int s = add(b);
        ASSERT_GE(SND_playprogram(s, 0, SND_defaultplayparams()), 0);
        // 110 frames, the bank moves and its old place is overwritten, 100 more.
        std::vector<std::int16_t> out(2 * 210);
        SND_lock();
        // For codec 10, 110 frames are three full groups of 28 and 26 samples of a fourth, so the
        // move falls in the middle of a coded frame and the decoder's history has to survive it.
        SND_render(out.data(), 110);
        SND_unlock();
        Bytes moved(images.back().size());
        ASSERT_EQ(BANK_move(moved.data(), s), 0);
        // Filling the old place with 0xA5 makes any read through a kept pointer audible, so it
        // would fail the comparison below.
        std::fill(images.back().begin(), images.back().end(), 0xA5);
        EXPECT_NE(BANK_program(s, 0), nullptr);
        SND_lock();
        SND_render(out.data() + 2 * 110, 100);
        SND_unlock();
        // The two renders are checked as one run of 210 frames, so a skipped or repeated sample at
        // the move would show from frame 110 on.
        for (int k = 0; k < 210; ++k)
            ASSERT_NEAR(out[std::size_t(2 * k)], MIXK_tosample(c.decoded[std::size_t(k)] * gain), 1)
                << c.codec << " " << k;
        EXPECT_EQ(BANK_move(nullptr, s), SND_ERR_HANDLE);
        EXPECT_EQ(BANK_unregister(s), 0); // before its new place goes away
        SND_shutdown();
    }
}

TEST_F(PlayTest, PanAndSpeakerLevelsShapeTheSpeakers) {
    for (int mode : {1, 3}) {
        ASSERT_TRUE(start(mode));
        Bank b;
        const std::uint32_t at =
            sndwrite::AddData(b, sndwrite::Pcm16(std::vector<std::int16_t>(2000, 8000)));
        TagList mono = sampleRegion(8, at, 1000);
        mono.Int(12, 0, 1); // hard left
        TagList stereo = sampleRegion(8, at, 1000);
        // The second channel starts 2000 bytes further on, which is 1000 16-bit samples, so the
        // pair uses the two halves of the same data.
        stereo.Int(0x82, 2, 1).Int(0x89, at + 2000, 4);
        b.programs = {{mono}, {stereo}};
        const int s = add(b);
        const int h = SND_playprogram(s, 0, SND_defaultplayparams());
        const int ch = CHAN_validate(h);
        ASSERT_GE(ch, 0);
        const SndMixVoice* v = MIX_voice(ch);
        const int speakers = MIX_state().channels;
        int loud = 0;
        // Targets above 0.5 count as loud, which tells the speakers that carry the sound from
        // those that are silent.
        for (int j = 0; j < speakers; ++j)
            loud += v->target[j] > 0.5f ? 1 : 0;
        // Hard left is the left speaker, or halfway between rear and front left.
        EXPECT_EQ(loud, mode == 1 ? 1 : 2) << mode;
        // Levels: sub-voice 0 only on speaker 0 (the rest 0; 200 clamps to 127).
        const std::uint8_t levels[6] = {200, 0, 0, 0, 0, 0};
        SND_lock();
        EXPECT_EQ(MIX_setspeakerlevels(ch, levels), 0);
        SND_unlock();
        for (int j = 1; j < speakers; ++j)
            EXPECT_EQ(v->target[j], 0.0f) << j;
        SND_stopsound(h);

        const int h2 = SND_playprogram(s, 1, SND_defaultplayparams());
        const int lead = CHAN_validate(h2);
        ASSERT_GE(lead, 0);
        // Each sample channel has a voice of its own; sub[1] is the one that plays the second
        // channel.
        const int second = CHAN_table()[lead].sub[1];
        ASSERT_GT(second, lead);
        const SndMixVoice* v2 = MIX_voice(second);
        if (mode == 3) {
            // The last sub-channel of a multichannel sound goes to the LFE plane only.
            for (int j = 0; j < 5; ++j)
                EXPECT_EQ(v2->target[j], 0.0f) << j;
            EXPECT_GT(v2->target[5], 0.9f);
        } else {
            EXPECT_GT(v2->target[0], 0.9f) << "the second channel of a pair is on the right";
            EXPECT_EQ(v2->target[1], 0.0f);
        }
        // Six level bytes per sub-voice, read for the two sub-voices only.
        const std::uint8_t two[12] = {127, 127, 127, 127, 127, 127, 0, 0, 0, 0, 0, 0};
        SND_lock();
        EXPECT_EQ(MIX_setspeakerlevels(lead, two), 0);
        SND_unlock();
        for (int j = 0; j < speakers; ++j)
            EXPECT_EQ(v2->target[j], 0.0f) << j;
        // The next layout needs a library started afresh, so this one is stopped at the end of the
        // pass.
        SND_shutdown();
    }
}

} // namespace

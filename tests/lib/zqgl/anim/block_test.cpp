/*
 * Checks the block-coded channels, kinds 20 and 21, which load a block's first frame and step from
 * there to the frame asked for. Smooth generated tracks are written as records, played through
 * channels and compared with the source values, with the load and step counters, and with a newly
 * made channel bit for bit. Reverse stepping is a global switch, so tests that change it hold a
 * SwitchGuard. The last tests cover bone masks and the refusal of damaged records.
 */
#include "channel_fixture.h"
#include "lib/zqgl/anim/block_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// values[frame]: `count` components moving smoothly.
std::vector<std::vector<float>> Tracks(int frames, int count) {
    // Component i has amplitude i + 1 and its own phase, so tracks that were mixed up would show:
    // at frame 0 component 0 is 0 and component 1 is 2 sin(1), about 1.68.
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < count; ++i)
            v[std::size_t(f)].push_back(std::sin(0.3f * float(f) + float(i)) * float(i + 1));
    return v;
}

// Switch states restored whatever a test does.
struct SwitchGuard {
    // The tests take the switch to be on unless they turn it off, and a failed ASSERT leaves the
    // test early, so a destructor does the restoring.
    ~SwitchGuard() { SetReverseStepping(true); }
};

class Blocks : public Channels {
protected:
    // Records: kind 21 (4 tracks), kind 20 (2 tracks), both per frame; kind 21
    // keyed; then the targets and key times.
    const AnimationBank* LoadSet(int frames, int shift) {
        // Four tracks of one float, then two tracks of three floats each. The keyed record below
        // takes frame 12, so frames must be at least 13.
        floats = Tracks(frames, 4);
        vectors = Tracks(frames, 6);
        // A second call in the same test would otherwise add to the old keys.
        keyed.clear();
        for (int f : {0, 2, 3, 7, 12})
            keyed.push_back(floats[std::size_t(f)]);
        // The second argument names the record with the targets (3 or 4) and the third the one
        // with the key times (5), or -1 for one value per frame. The key times leave out the first
        // key at 0, so five keys need four times. Each constant is a target and its values. Just
        // the first three records are named as animations; the rest are support lists.
        return Load({animwrite::BlockRecord(21, 3, -1, floats, shift, {{40, {7.5f}}}),
                     animwrite::BlockRecord(20, 4, -1, vectors, shift, {{44, {1, 2, 3}}}),
                     animwrite::BlockRecord(21, 3, 5, keyed, shift),
                     animwrite::KeyTimes({0, 12, 24, 36}), animwrite::KeyTimes({0, 12}),
                     animwrite::KeyTimes({2, 3, 7, 12})},
                    3);
    }
    std::vector<std::vector<float>> floats, vectors, keyed;
};

float At(const float* out, const std::vector<std::uint16_t>& targets, int i, int comps) {
    // Splits a flat value number into track and component. With 3 components, value 4 is track 1,
    // component 1, and for targets {0, 12} that is out[13].
    return out[targets[std::size_t(i / comps)] + i % comps];
}

} // namespace

TEST_F(Blocks, RoundTripForwardsAndBackwardsWithTheSwitchOnAndOff) {
    SwitchGuard guard;
    const int frames = 13;
    const AnimationBank* bank = LoadSet(frames, 2);
    for (bool reverse : {true, false}) {
        SetReverseStepping(reverse);
        for (int record : {0, 1}) {
            Channel* c = Make(bank, record);
            ASSERT_NE(c, nullptr);
            const auto& want = record == 0 ? floats : vectors;
            const int comps = record == 0 ? 1 : 3;
            const std::vector<std::uint16_t> targets =
                record == 0 ? std::vector<std::uint16_t>{0, 12, 24, 36}
                            : std::vector<std::uint16_t>{0, 12};
            float length = 0;
            EXPECT_TRUE(c->GetNumFrames(&length));
            EXPECT_EQ(length, frames);
            // Plays 0 to 12 and then 12 to 0 on one channel, so frame 12 is asked for twice
            // running and the way back crosses block borders.
            std::vector<int> order;
            for (int f = 0; f < frames; ++f)
                order.push_back(f);
            for (int f = frames - 1; f >= 0; --f)
                order.push_back(f);
            for (int f : order) {
                float out[48] = {};
                EXPECT_TRUE(c->Sample(0, float(f), out));
                for (std::size_t i = 0; i < want[0].size(); ++i)
                    EXPECT_NEAR(At(out, targets, int(i), comps), want[std::size_t(f)][i], 0.02)
                        << "kind " << c->Kind() << " frame " << f << " value " << i;
                // The float record's constant lands in slot 40, the vector record's three start at
                // slot 44 with a 1.
                EXPECT_EQ(out[40 + (record ? 4 : 0)], record ? 1 : 7.5f) << "constant";
            }
            float out[48] = {};
            EXPECT_TRUE(c->Sample(0, 4.5f, out));
            // Slot 12 is the first component of track 1 in both records, which is value 1 with one
            // component per track and value 3 with three; hence the index comps.
            EXPECT_NEAR(out[12], (want[4][comps] + want[5][comps]) / 2, 0.03);
        }
        // Keyed: keys at 0, 2, 3, 7, 12.
        Channel* k = Make(bank, 2);
        float length = 0;
        EXPECT_TRUE(k->GetNumFrames(&length));
        // The last key is at 12, so the length counts frames 0 to 12.
        EXPECT_EQ(length, 13);
        float out[48] = {};
        // The times jump about so that the key search cannot rely on moving forwards. Time 20 lies
        // past the last key and holds key 4.
        for (auto [t, key] :
             std::vector<std::pair<float, int>>{{7, 3}, {0, 0}, {12, 4}, {3, 2}, {20, 4}}) {
            EXPECT_TRUE(k->Sample(0, t, out));
            EXPECT_NEAR(out[12], keyed[std::size_t(key)][1], 0.02) << t;
        }
        EXPECT_TRUE(k->Sample(0, 5, out)); // halfway from key 2 (3) to key 3 (7)
        EXPECT_NEAR(out[12], (keyed[2][1] + keyed[3][1]) / 2, 0.03);
        EXPECT_TRUE(k->Sample(0, 1, out)); // halfway to key 1 (2)
        EXPECT_NEAR(out[12], (keyed[0][1] + keyed[1][1]) / 2, 0.03);
    }
}

TEST_F(Blocks, LoadsStepsAndSwaps) {
    SwitchGuard guard;
    const AnimationBank* bank = LoadSet(13, 2); // blocks of 4
    float out[48];
    struct Request {
        float t;
        std::uint32_t loads, steps; // totals after the request
        std::int32_t a, b;          // frames held
    };
    // Totals add up over one channel's requests, so each list starts from a new channel. For 5.5 a
    // new channel loads frame 4 directly and steps to 5 and 6, giving 1 load and 2 steps; -1 means
    // that no second frame is held.
    auto run = [&](Channel* c, const std::vector<Request>& requests) {
        // Unchecked cast: pass channels of block records here and nothing else.
        auto* b = static_cast<BlockChannel*>(c);
        for (const Request& r : requests) {
            b->Sample(0, r.t, out);
            EXPECT_EQ(b->Loads(), r.loads) << r.t;
            EXPECT_EQ(b->Steps(), r.steps) << r.t;
            EXPECT_EQ(b->FrameA(), r.a) << r.t;
            EXPECT_EQ(b->FrameB(), r.b) << r.t;
        }
    };
    // One load, three forward steps, then the next block's load.
    run(Make(bank, 0),
        {{0, 1, 0, 0, -1}, {1, 1, 1, 1, -1}, {2, 1, 2, 2, -1}, {3, 1, 3, 3, -1}, {4, 2, 3, 4, -1}});
    // 5.5 holds 6 in B; 6.0 swaps without decoding.
    run(Make(bank, 0), {{5.5f, 1, 2, 5, 6}, {6, 1, 2, 6, -1}});
    // Back from 3 to 2: one subtraction with the switch on, a reload with it off.
    run(Make(bank, 0), {{3, 1, 3, 3, -1}, {2, 1, 4, 2, -1}});
    SetReverseStepping(false);
    // With the switch off, frame 2 needs a new load of frame 0 and two forward steps, so the
    // totals go from 1 load and 3 steps to 2 and 5.
    run(Make(bank, 0), {{3, 1, 3, 3, -1}, {2, 2, 5, 2, -1}});
}

TEST_F(Blocks, FramesHaveTheBitsOfAFreshDecode) {
    SwitchGuard guard;
    const AnimationBank* bank = LoadSet(37, 3);
    // The fixed seed repeats the same times on each run. The range reaches past both ends of
    // frames 0 to 36.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> time(-2, 40);
    for (bool reverse : {false, true}) {
        SetReverseStepping(reverse);
        for (int record : {0, 1, 2}) {
            Channel* played = Make(bank, record);
            float t = 0;
            for (int i = 0; i < 300; ++i) {
                // The switch off: any sequence. On: forward steps only.
                t = reverse ? t + (i % 4 ? 1.0f : 0.5f)
                            : (i % 3 ? std::floor(time(random)) : time(random));
                // Starts over at the beginning, which is the one backward jump in the run with the
                // switch on.
                if (t > 40)
                    t = 0;
                float a[48] = {}, b[48] = {};
                played->Sample(0, t, a);
                Channel* fresh = Make(bank, record);
                fresh->Sample(0, t, b);
                // Without the drop, 1800 comparison channels would stay alive until the end of the
                // test.
                Drop(fresh);
                // Compares bits and not nearness: history must not leave even a rounding
                // difference. Both buffers start zeroed, so a stray write shows as well.
                EXPECT_EQ(std::memcmp(a, b, sizeof a), 0)
                    << "kind " << played->Kind() << " t " << t;
            }
        }
    }
}

TEST_F(Blocks, MaskedSamplesTouchOnlySelectedTracks) {
    const AnimationBank* bank = LoadSet(13, 2);
    Channel* c = Make(bank, 0);
    // A bone covers 12 floats here, so bones 1 and 3 are the tracks at 12 and 36, and slot 40
    // belongs to bone 3. Slots 0 and 24, of bones 0 and 2, must stay zero.
    BoneMask mask{};
    mask.Set(1, true);
    mask.Set(3, true);
    float out[48] = {};
    EXPECT_TRUE(c->SampleMasked(6, out, &mask));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[24], 0);
    EXPECT_EQ(out[40], 7.5f); // bone 3's constant
    EXPECT_NEAR(out[12], floats[6][1], 0.02);
    // Constants are written on every sample, also outside the record.
    for (float t : {-5.0f, 100.0f}) {
        float fresh[48] = {};
        EXPECT_TRUE(c->Sample(0, t, fresh));
        EXPECT_EQ(fresh[40], 7.5f) << t;
        // Times outside the record hold the nearest end: -5 gives frame 0 and 100 gives frame 12.
        EXPECT_NEAR(fresh[12], floats[t < 0 ? 0 : 12][1], 0.02) << t;
    }
    // Unmasked next: every track again, right.
    EXPECT_TRUE(c->Sample(0, 7, out));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[12 * i], floats[7][std::size_t(i)], 0.02) << i;
}

TEST_F(Blocks, DamagedBlockRecordsAreRefused) {
    const auto values = Tracks(6, 2);
    // The base for the damage below; its targets are in record 1, which each case supplies.
    const auto good = animwrite::BlockRecord(21, 1, -1, values, 2);
    auto shift = good;
    shift.bytes[16] = 16;
    auto frames = good;
    // Makes the frame count 0x7FFF, low byte first, far more than the six frames stored.
    frames.bytes[12] = 0xFF;
    frames.bytes[13] = 0x7F;
    // The case supplies 81 targets too, so the number of tracks is the one thing wrong with it.
    auto tracks = animwrite::BlockRecord(21, 1, -1, Tracks(2, 81), 1);
    auto noFrames = good;
    noFrames.bytes[12] = 0;
    auto noTargets = good;
    // Without its link the target address is no longer filled in, and the byte patched next leaves
    // a value that points outside the image.
    noTargets.links.clear();
    noTargets.bytes[7] = 0x7F;
    // In the last case the time 2 comes twice: key times must rise strictly, so equal neighbours
    // are refused too.
    struct {
        const char* what;
        std::vector<RecordSpec> records;
    } damaged[] = {
        {"block shift 16", {shift, animwrite::KeyTimes({0, 12})}},
        {"blocks outside", {frames, animwrite::KeyTimes({0, 12})}},
        {"81 tracks", {tracks, animwrite::KeyTimes(std::vector<std::uint16_t>(81, 0))}},
        {"no frames", {noFrames, animwrite::KeyTimes({0, 12})}},
        {"targets outside", {noTargets, animwrite::KeyTimes({0, 12})}},
        {"times not ascending",
         {animwrite::BlockRecord(21, 1, 2, values, 2), animwrite::KeyTimes({0, 12}),
          animwrite::KeyTimes({1, 2, 2, 3, 4})}},
    };
    for (const auto& d : damaged) {
        ClearPrinted();
        // Naming just the first record keeps the support lists from being checked as animations.
        const AnimationBank* bank = Load(d.records, 1);
        EXPECT_EQ(GetMemoryManager()->CreateChannel(bank->records.get()[0].get()), nullptr)
            << d.what;
        EXPECT_NE(Printed().find("refused"), std::string::npos) << d.what;
    }
    // The undamaged record must be accepted, or the refusals above would prove nothing.
    EXPECT_NE(Make(Load({good, animwrite::KeyTimes({0, 12})}, 1), 0), nullptr);
}

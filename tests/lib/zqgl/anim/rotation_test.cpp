/*
 * Tests the compressed rotation channels of kinds 17, 18 and 19, with a frame for each step or
 * with key times. The fixture generates smooth rotations, packs them into records and keeps the
 * source values for comparison. A channel carries its decoding state from one Sample to the next,
 * so the tests vary the order of frames and compare with freshly made channels. A global switch
 * selects how a channel goes backwards, and the tests that change it restore it through a guard.
 */
#include "channel_fixture.h"
#include "lib/zqgl/anim/plain_channels.h"
#include "lib/zqgl/anim/rotation_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Turns the global switch back on when the test ends, also when a failed ASSERT returns early.
struct SwitchGuard {
    ~SwitchGuard() { SetReverseStepping(true); }
};

// Unit quaternions turning smoothly, one set of four per track.
std::vector<std::vector<float>> Turning(int frames, int tracks) {
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tracks; ++t) {
            CFQuaternion q;
            EulerToQuaternion(0.1f * float(f) + float(t), 0.05f * float(f * t), 0.3f, &q);
            // Each frame is one flat row, with track t at floats 4t to 4t + 3.
            for (float c : {q.x, q.y, q.z, q.w})
                v[std::size_t(f)].push_back(c);
        }
    return v;
}

// |a . b| with b normalised (kind 18 writes its decoded values as they are).
float AbsDot(const CFQuaternion& a, const float* b) {
    // Divides by the length of b alone, so a must already be a unit quaternion. The absolute value
    // makes q and -q count as equal.
    const float n = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
    return std::fabs(a.x * b[0] + a.y * b[1] + a.z * b[2] + a.w * b[3]) / n;
}

// One angle in radians per track. Even the largest set used, 40 frames, peaks at 0.08 * 39 - 0.5 +
// 0.4 = 3.02, still below pi.
std::vector<std::vector<float>> Angles(int frames, int tracks) {
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tracks; ++t)
            v[std::size_t(f)].push_back(0.08f * float(f) - 0.5f + 0.2f * float(t));
    return v;
}

// The first number says which Euler angle is free; the other two are the fixed angles, in the
// order of the remaining arguments.
const std::vector<animwrite::AxisTrackSpec> kAxisTracks = {
    {0, 0.3f, -0.4f}, {1, 0.5f, 0.2f}, {2, -0.6f, 0.7f}};

// Kind 19's rotation of a track at a free angle.
CFQuaternion AxisExpected(const animwrite::AxisTrackSpec& t, float angle) {
    CFQuaternion q;
    if (t.kind == 0)
        EulerToQuaternion(angle, t.a, t.b, &q);
    else if (t.kind == 1)
        EulerToQuaternion(t.a, angle, t.b, &q);
    else
        EulerToQuaternion(t.a, t.b, angle, &q);
    return q;
}

class Rotations : public Channels {
protected:
    // Records 0-2: kinds 17, 18, 19 (three tracks on bones 1, 3, 5); 3: kind
    // 18 keyed; then the bone list and key times.
    const AnimationBank* LoadSet(int frames, int shift) {
        turning = Turning(frames, 3);
        angles = Angles(frames, 3);
        keyed.clear();
        // Picks keys from the dense frames, so a set needs at least 12 of them. The record of key
        // times leaves out the first, which is frame 0.
        for (int f : {0, 2, 5, 6, 11})
            keyed.push_back(turning[std::size_t(f)]);
        // The numbers 4 and 5 are indexes in this list, of the bone list and of the key times, and
        // -1 means no key times. Inserting a record means renumbering them.
        return Load({animwrite::RotationRecord(17, 4, -1, turning, shift),
                     animwrite::RotationRecord(18, 4, -1, turning, shift),
                     animwrite::AxisRotationRecord(4, -1, kAxisTracks, angles, shift),
                     animwrite::RotationRecord(18, 4, 5, keyed, shift),
                     animwrite::ByteRecord({1, 3, 5}), animwrite::KeyTimes({2, 5, 6, 11})},
                    4);
    }
    // The rotation expected of record r's track t at frame f.
    CFQuaternion Expected(int r, int t, int f) const {
        // Record 3 has no case of its own: ask for record 1 at the source frame, since its keys
        // are copies of those frames.
        if (r == 2)
            return AxisExpected(kAxisTracks[std::size_t(t)],
                                angles[std::size_t(f)][std::size_t(t)]);
        const float* q = &turning[std::size_t(f)][std::size_t(4 * t)];
        return CFQuaternion(q[0], q[1], q[2], q[3]);
    }
    std::vector<std::vector<float>> turning, angles, keyed;
};

} // namespace

TEST_F(Rotations, RoundTripForwardsAndBackwardsWithTheSwitchOnAndOff) {
    SwitchGuard guard;
    const int frames = 19;
    const AnimationBank* bank = LoadSet(frames, 3);
    for (bool reverse : {true, false}) {
        SetReverseStepping(reverse);
        for (int r : {0, 1, 2}) {
            Channel* c = Make(bank, r);
            ASSERT_NE(c, nullptr) << r;
            float length = 0;
            EXPECT_TRUE(c->GetNumFrames(&length));
            EXPECT_EQ(length, frames);
            // One channel runs through the whole order without a restart: up, down, then jumps.
            // With a shift of 3 the jumps to 7, 0, 15 and 8 land on the edges of eight-frame
            // blocks.
            std::vector<int> order;
            for (int f = 0; f < frames; ++f)
                order.push_back(f);
            for (int f = frames - 1; f >= 0; --f)
                order.push_back(f);
            for (int f : {7, 0, 15, 8, 3})
                order.push_back(f);
            // The dot product is the cosine of half the angle between the rotations, so 0.9999
            // allows about 1.6 degrees and 0.999, for kind 19, about 5.
            const float limit = r == 2 ? 0.999f : 0.9999f;
            for (int f : order) {
                SQT pose[6] = {};
                EXPECT_TRUE(c->Sample(0, float(f), pose));
                for (int t = 0; t < 3; ++t) {
                    const CFQuaternion want = Expected(r, t, f);
                    EXPECT_GT(AbsDot(want, &pose[1 + 2 * t].rotation.x), limit)
                        << "kind " << c->Kind() << " frame " << f << " track " << t;
                }
                EXPECT_EQ(pose[0].rotation.w, 0) << "bones without tracks stay";
            }
            // Between frames: the normalised blend of its neighbours.
            SQT pose[6] = {};
            EXPECT_TRUE(c->Sample(0, 4.5f, pose));
            const CFQuaternion a = Expected(r, 1, 4), b = Expected(r, 1, 5);
            // The sources at frames 4 and 5 lie close together with matching signs, so their plain
            // average needs no sign flip before normalising.
            CFQuaternion mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2);
            mid.Normalize();
            EXPECT_GT(AbsDot(mid, &pose[3].rotation.x), limit) << c->Kind();
        }
        Channel* k = Make(bank, 3);
        float length = 0;
        EXPECT_TRUE(k->GetNumFrames(&length));
        EXPECT_EQ(length, 12);
        // The times are keys visited out of order. Each pair is compared by source frame, not key
        // number: time 5 is the third key but frame 5 of the source.
        for (auto [t, frame] :
             std::vector<std::pair<float, int>>{{5, 5}, {0, 0}, {11, 11}, {6, 6}, {2, 2}}) {
            SQT pose[6] = {};
            EXPECT_TRUE(k->Sample(0, t, pose));
            EXPECT_GT(AbsDot(Expected(1, 2, frame), &pose[5].rotation.x), 0.9999f) << t;
        }
    }
}

// A channel with history must give exactly the bits of one that has decoded nothing before. With
// reverse stepping on, time only moves forward here, because steps back by subtraction leave
// rounding differences.
TEST_F(Rotations, FramesHaveTheBitsOfAFreshDecode) {
    SwitchGuard guard;
    const AnimationBank* bank = LoadSet(40, 3);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> time(-2, 42);
    for (bool reverse : {false, true}) {
        SetReverseStepping(reverse);
        for (int r : {0, 1, 2, 3}) {
            Channel* played = Make(bank, r);
            float t = 0;
            for (int i = 0; i < 200; ++i) {
                // Stepping on: advances by 0.25, 1, 1 and so on. Stepping off: random times from
                // -2 to 42, two in three of them whole frames, so times beyond both ends occur as
                // well.
                t = reverse ? t + (i % 3 ? 1.0f : 0.25f)
                            : (i % 3 ? std::floor(time(random)) : time(random));
                if (t > 41) { // forwards only: a new channel starts again
                    t = 0;
                    Drop(played);
                    played = Make(bank, r);
                }
                SQT a[6] = {}, b[6] = {};
                played->Sample(0, t, a);
                Channel* fresh = Make(bank, r);
                fresh->Sample(0, t, b);
                // Given back at once, as one is made for every step.
                Drop(fresh);
                // Both poses start at zero, so the comparison also covers bones without tracks.
                EXPECT_EQ(std::memcmp(a, b, sizeof a), 0)
                    << "kind " << played->Kind() << " t " << t;
            }
        }
    }
}

TEST_F(Rotations, BackToTheBlockKeyRestartsOrSubtracts) {
    SwitchGuard guard;
    const AnimationBank* bank = LoadSet(16, 3);
    for (bool reverse : {false, true}) {
        SetReverseStepping(reverse);
        Channel* c = Make(bank, 1);
        SQT first[6] = {}, back[6] = {};
        c->Sample(0, 0, first);
        // Sampled just to move the decoder away from the key; the next call overwrites these
        // rotations. With the switch off the return decodes from the key again and matches bit for
        // bit. With it on the differences are subtracted, and rounding may leave a small error.
        c->Sample(0, 7, back);
        c->Sample(0, 0, back);
        if (!reverse) {
            EXPECT_EQ(std::memcmp(first, back, sizeof first), 0);
        } else {
            for (int b : {1, 3, 5}) {
                EXPECT_NEAR(back[b].rotation.x, first[b].rotation.x, 1e-5);
                EXPECT_NEAR(back[b].rotation.w, first[b].rotation.w, 1e-5);
            }
        }
    }
}

TEST_F(Rotations, OverlongVectorPartGivesUnitVectorAndZeroW) {
    // A kind-17 key of x = 0.8, y = 0.7 (|v|^2 = 1.13).
    std::vector<std::vector<float>> frames = {{0.8f, 0.7f, 0, 0.1f}};
    const AnimationBank* bank =
        Load({animwrite::RotationRecord(17, 1, -1, frames, 2), animwrite::ByteRecord({0})}, 1);
    Channel* c = Make(bank, 0);
    SQT pose[1] = {};
    EXPECT_TRUE(c->Sample(0, 0, pose));
    EXPECT_EQ(pose[0].rotation.w, 0);
    const CFQuaternion& q = pose[0].rotation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-5);
    EXPECT_NEAR(q.x / q.y, 0.8f / 0.7f, 1e-3);
}

TEST_F(Rotations, PackedKeyDecoders) {
    // Alternates the highest and lowest 16-bit codes to reach both ends of each span: -pi to pi
    // for the angles, -1 to 1 for the minimums, 0 to 2 for the ranges. Byte 12 is the kind.
    const std::uint8_t angle[14] = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 2, 0};
    AngleKey k;
    DecodeAngleKey(angle, &k);
    EXPECT_NEAR(k.a, 3.14159265f, 1e-5);
    EXPECT_NEAR(k.b, -3.14159265f, 1e-5);
    EXPECT_FLOAT_EQ(k.minimum1, 1);
    EXPECT_FLOAT_EQ(k.minimum2, -1);
    EXPECT_FLOAT_EQ(k.range1, 2);
    EXPECT_FLOAT_EQ(k.range2, 0);
    EXPECT_EQ(k.kind, 2);
    CFQuaternion q;
    // The first byte goes to the chosen axis and the second to w, with 255 giving 1 and 0 giving
    // -1. An axis number above 2 is treated as z.
    const std::uint8_t bytes[2] = {255, 0};
    for (int axis : {0, 1, 2, 7}) {
        DecodeAxisByteKey(bytes, axis, &q);
        const float expected[3] = {axis == 0 ? 1.0f : 0, axis == 1 ? 1.0f : 0,
                                   axis >= 2 ? 1.0f : 0};
        EXPECT_EQ(q.x, expected[0]);
        EXPECT_EQ(q.y, expected[1]);
        EXPECT_EQ(q.z, expected[2]);
        EXPECT_EQ(q.w, -1);
    }
    AngleKey d{};
    d.kind = 1;
    d.minimum1 = -0.5f;
    d.range1 = 1.5f;
    d.minimum2 = 0.25f;
    d.range2 = 0.75f;
    // The high nibble scales the axis and the low one w: 15/15 * 1.5 - 0.5 = 1 for y, and 0 leaves
    // w at its minimum, 0.25.
    DecodeAxisNibbleKey(0xF0, d, &q);
    EXPECT_FLOAT_EQ(q.y, 15 * 1.5f * 0.06666667f - 0.5f);
    EXPECT_FLOAT_EQ(q.w, 0.25f);
}

TEST_F(Rotations, DamagedRotationRecordsAreRefused) {
    const auto rotations = Turning(6, 2);
    // An intact record that several cases copy and then change in one respect.
    const auto good = animwrite::RotationRecord(18, 1, -1, rotations, 2);
    auto shift = good;
    shift.bytes[16] = 16;
    auto frames = good;
    // Sets the frame count to 0x7FFF, low byte first, so the blocks it calls for run past the
    // record.
    frames.bytes[4] = 0xFF;
    frames.bytes[5] = 0x7F;
    auto noBones = good;
    noBones.links = {};
    noBones.bytes[15] = 0x7F;
    auto axis = animwrite::AxisRotationRecord(1, -1, {{0, 0, 0}, {1, 0, 0}}, Angles(6, 2), 2);
    // Reaches the second track's 14-byte angle key after the first 16 bytes and sets its kind,
    // byte 12, to 3; the valid kinds are 0 to 2.
    axis.bytes[16 + 14 + 12] = 3;
    // The bone list in this case also has 130 entries, so it is the number of tracks that is
    // refused and not a list that is too short.
    const auto many = animwrite::RotationRecord(18, 1, -1, Turning(1, 130), 2);
    struct {
        const char* what;
        std::vector<RecordSpec> records;
    } damaged[] = {
        {"block shift 16", {shift, animwrite::ByteRecord({0, 1})}},
        {"blocks outside", {frames, animwrite::ByteRecord({0, 1})}},
        {"bone list outside", {noBones, animwrite::ByteRecord({0, 1})}},
        {"track kind 3", {axis, animwrite::ByteRecord({0, 1})}},
        {"130 tracks", {many, animwrite::ByteRecord(std::vector<std::uint8_t>(130, 0))}},
        {"key times not ascending",
         {animwrite::RotationRecord(18, 1, 2, rotations, 2), animwrite::ByteRecord({0, 1}),
          animwrite::KeyTimes({3, 2, 4, 5, 6})}},
    };
    for (const auto& d : damaged) {
        ClearPrinted();
        const AnimationBank* bank = Load(d.records, 1);
        EXPECT_EQ(GetMemoryManager()->CreateChannel(bank->records.get()[0].get()), nullptr)
            << d.what;
        EXPECT_NE(Printed().find("refused"), std::string::npos) << d.what;
    }
    // Keyed length: the last key at 40 gives 41.
    Channel* c = Make(Load({animwrite::RotationRecord(18, 1, 2, Turning(3, 2), 2),
                            animwrite::ByteRecord({0, 1}), animwrite::KeyTimes({20, 40})},
                           1),
                      0);
    ASSERT_NE(c, nullptr);
    float length = 0;
    EXPECT_TRUE(c->GetNumFrames(&length));
    EXPECT_EQ(length, 41);
}

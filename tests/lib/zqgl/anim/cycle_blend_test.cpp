/*
 * Tests how cycles are blended: the wrapping of time into a range, the choice of segment and
 * fraction, the phase held across a change of blend, the turn built up as cycles repeat, root
 * motion, the search for a frame by value, and the sampling of loaded clips. Stub children and a
 * stub clip blend give answers that can be worked out by hand, so the expected numbers follow from
 * the inputs written beside them. A blend carries its phase offset and turn from one call to the
 * next, so the order of calls within a test matters.
 */
#include "channel_fixture.h"
#include "lib/zqgl/anim/cycle_blend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The root rotation whose facing (the rotated (0, 1, 0)) is (sin a, 0, cos a).
CFQuaternion Facing(float a) {
    const CFQuaternion yaw{0, std::sin(a / 2), 0, std::cos(a / 2)};
    const float h = std::sqrt(0.5f);
    const CFQuaternion tilt{h, 0, 0, h}; // (0, 1, 0) -> (0, 0, 1)
    // The product yaw * tilt: the tilt acts first and lays (0, 1, 0) onto z, then the yaw swings
    // it round y. For a = pi/2 the facing goes (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0). With the
    // factors swapped it would be (0, 0, 1) for any a, since a yaw leaves the y axis alone.
    return {yaw.w * tilt.x + yaw.x * tilt.w + yaw.y * tilt.z - yaw.z * tilt.y,
            yaw.w * tilt.y - yaw.x * tilt.z + yaw.y * tilt.w + yaw.z * tilt.x,
            yaw.w * tilt.z + yaw.x * tilt.y - yaw.y * tilt.x + yaw.z * tilt.w,
            yaw.w * tilt.w - yaw.x * tilt.x - yaw.y * tilt.y - yaw.z * tilt.z};
}

// A cycle with a frequency, turning `turn` radians over its frames, stepping
// by a fixed displacement.
class FakeCycle : public CycleBlendChannel {
public:
    FakeCycle(float nu, float turn, float frames, float dx = 0, float dz = 0)
        : CycleBlendChannel(8), turn_(turn), frames_(frames), dx_(dx), dz_(dz) {
        // An inherited field, so it can't stand in the initialiser list.
        nu_ = nu;
    }
    // Writes bone 0's rotation and leaves the rest of the pose as it was. The full turn is reached
    // on frame frames - 1: with a turn of 0.3 over 11 frames, t = 5 faces 0.15 and t = 10 faces
    // 0.3. A frame count of 1 would divide by zero.
    bool SampleMasked(float t, void* out, const BoneMask*) override {
        static_cast<SQT*>(out)[0].rotation = Facing(turn_ * t / (frames_ - 1));
        return true;
    }
    bool GetRootMotion(float, void* out) override {
        static_cast<float*>(out)[0] = dx_;
        static_cast<float*>(out)[1] = dz_;
        return true;
    }
    bool GetNumFrames(float* f) override {
        *f = frames_;
        return true;
    }

protected:
    // These hooks have nothing to give: the class plays the part of a child and has no children
    // itself, hence a Count() of 0.
    Times TimesAt(float) const override { return {0, 0, 0}; }
    bool SampleChild(int, float, SQT*, const BoneMask*) override { return false; }
    bool ChildRootMotion(int, float, float*) override { return false; }
    float ChildLastFrame(int) override { return 0; }
    void TakeSegment(std::int32_t) override {}
    int ScratchIndex() const override { return 1; }
    std::int32_t Count() const override { return 0; }

private:
    float turn_, frames_, dx_, dz_;
};

// Kind 8 answering values from a table (frames beyond it read the last).
class ValuedClips : public ClipCycleBlend {
public:
    explicit ValuedClips(std::vector<float> v) : values(std::move(v)) {}
    bool GetValueAt(float t, float* out) override {
        // Cuts t to a whole frame, so t mustn't be negative. The values mustn't be empty either,
        // or size() - 1 wraps round to a huge index.
        const std::size_t i = std::size_t(t);
        *out = values[std::min(i, values.size() - 1)];
        return true;
    }
    std::vector<float> values;
};

CycleClipInfo Info(std::uint16_t frames, std::uint8_t m1, std::uint8_t m2) {
    // Value-initialised, so the fields not set here, flags among them, are 0.
    CycleClipInfo c{};
    c.frames = frames;
    c.mark1 = m1;
    c.mark2 = m2;
    return c;
}

class CycleBlends : public Channels {
protected:
    ChannelCycleBlend* Blend(std::vector<Channel*> kids) {
        auto* b = New<ChannelCycleBlend>(9);
        // The pointers move into the fixture so that the array outlives this call. The next
        // Blend() replaces it, so work with one blend at a time.
        children = std::move(kids);
        EXPECT_TRUE(b->Init(children.data(), int(children.size()), nullptr));
        return b;
    }
    std::vector<Channel*> children;
};

} // namespace

TEST(CycleWrap, WrapsAndCountsRanges) {
    // The count is the number of whole ranges in the size of t, without a sign: 25 gives 2, -3
    // gives 0 and -13 gives 1. The end of the range belongs to the next round, so 10 wraps to 0.
    struct Case {
        float t, wrapped;
        std::int32_t count;
    } cases[] = {{5, 5, 0}, {0, 0, 0}, {10, 0, 1}, {25, 5, 2}, {-3, 7, 0}, {-13, 7, 1}};
    for (const Case& c : cases) {
        EXPECT_NEAR(CycleWrap(c.t, 0, 10), c.wrapped, 1e-5f) << c.t;
        EXPECT_EQ(CycleWrapCount(c.t, 0, 10), c.count) << c.t;
    }
    EXPECT_EQ(CycleWrap(3, 2, 2), 2.0f); // an empty range
}

TEST_F(CycleBlends, SetBlendCapsTheSegmentAndKeepsTheFraction) {
    FakeCycle a(0.1f, 0, 11), b(0.05f, 0, 11), c(0.1f, 0, 11), d(0.1f, 0, 11);
    // The segment stays within 0 and n - 2, and the fraction is x minus the segment, not clamped.
    // With two children x = 5 stays in segment 0 with fraction 5; with three, x = -0.5 stays there
    // with fraction -0.5.
    struct Case {
        int n;
        float x;
        std::int32_t segment;
        float f;
    } cases[] = {{2, 5, 0, 5}, {3, 1.5f, 1, 0.5f}, {3, -0.5f, 0, -0.5f}, {4, 2.75f, 2, 0.75f}};
    std::vector<Channel*> all = {&a, &b, &c, &d};
    for (const Case& k : cases) {
        ChannelCycleBlend* blend = Blend({all.begin(), all.begin() + k.n});
        blend->SetBlend(k.x);
        EXPECT_EQ(blend->Segment(), k.segment) << k.x;
        EXPECT_FLOAT_EQ(blend->Fraction(), k.f) << k.x;
    }
}

TEST_F(CycleBlends, ABlendChangeKeepsThePhase) {
    FakeCycle a(0.1f, 0, 11), b(0.05f, 0, 21);
    ChannelCycleBlend* blend = Blend({&a, &b});
    SQT pose[1];
    ASSERT_TRUE(blend->SampleMasked(7, pose, nullptr)); // chooses segment 0 lazily
    const float phase = (7 + blend->PhaseOffset()) * blend->Frequency();
    EXPECT_NEAR(phase, 7.0f, 1e-4f); // as at frequency 1 before
    // The frequency becomes 0.05 + 0.025 = 0.075, so the offset has to move to about 86.33 to hold
    // the phase: (7 + 86.33) x 0.075 = 7. With the old offset the pose would jump.
    blend->SetBlend(0.5f);
    EXPECT_NEAR(blend->Frequency(), 0.5f / 10 + 0.5f / 20, 1e-6f);
    EXPECT_NEAR((7 + blend->PhaseOffset()) * blend->Frequency(), phase, 1e-4f);
}

TEST_F(CycleBlends, TurnStepsOncePerCountBothWays) {
    FakeCycle a(0.1f, 0.3f, 11), b(0.1f, 0.3f, 11);
    ChannelCycleBlend* blend = Blend({&a, &b});
    SQT pose[1];
    // Quaternions hold half the angle: one step is the children's own turn of 0.3 about y, two
    // steps are 0.6.
    const CFQuaternion step{0, std::sin(0.15f), 0, std::cos(0.15f)};
    const CFQuaternion two{0, std::sin(0.3f), 0, std::cos(0.3f)};
    struct Case {
        float t;
        CFQuaternion turn;
    } cases[] = {
        {0, {0, 0, 0, 1}}, // the first evaluation only starts the alignment
        {1, step},         // count 0 reached: one step
        {5, step},         // the same count: nothing
        {25, two},         // the next count: one more
        {15, step},        // back into the previous count: undone
    };
    // All cases run on one blend, in this order, as each result builds on the turn left by the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ASSERT_TRUE(blend->SampleMasked(c.t, pose, nullptr));
        // Compared by component, so -q would fail although it is the same rotation.
        const CFQuaternion& q = blend->TurnRotation();
        EXPECT_NEAR(q.x, c.turn.x, 1e-5f);
        EXPECT_NEAR(q.y, c.turn.y, 1e-5f);
        EXPECT_NEAR(q.z, c.turn.z, 1e-5f);
        EXPECT_NEAR(q.w, c.turn.w, 1e-5f);
    }
    EXPECT_EQ(ScratchPoseUses(1), 0);
}

TEST_F(CycleBlends, RootMotionKeepsTheStepLengthAndAZeroStaysZero) {
    FakeCycle east(0.1f, 0, 11, 1, 0), west(0.1f, 0, 11, -1, 0), north(0.1f, 0, 11, 0, 1);
    // Both steps have length 1. East and north average to (0.5, 0.5), of length 0.707, which is
    // stretched back to length 1. East and west average to (0, 0), which has no direction to
    // stretch and must come out as zero, not NaN.
    struct Case {
        Channel* b;
        float x, z;
    } cases[] = {{&west, 0, 0}, {&north, std::sqrt(0.5f), std::sqrt(0.5f)}};
    for (const Case& c : cases) {
        ChannelCycleBlend* blend = Blend({&east, c.b});
        blend->SetBlend(0.5f);
        // Starts away from every expected value, so a call that writes nothing fails.
        float d[2] = {9, 9};
        ASSERT_TRUE(blend->GetRootMotion(3, d));
        EXPECT_NEAR(d[0], c.x, 1e-5f);
        EXPECT_NEAR(d[1], c.z, 1e-5f);
    }
}

TEST_F(CycleBlends, FindFrameForValueCrossingsAndNearest) {
    const CycleClipInfo i0 = Info(30, 10, 10), i1 = Info(30, 10, 10);
    const CycleClipInfo* infos[] = {&i0, &i1};
    const void* clips[] = {nullptr, nullptr};
    // The second query field is the direction of the crossing, the third a frame limit, with 0 for
    // no limit. The call takes the address of value but also depends on the other two: the middle
    // cases differ only in direction and give different frames. So pass the first field of a whole
    // FrameQuery, not a lone float.
    struct Case {
        std::vector<float> values;
        FrameQuery q;
        float frame;
    } cases[] = {
        {{9, 8, 7, 5, 5, 4}, {5, -1, 0}, 3.5f}, // flat at v on frames 3 and 4
        {{0, 2, 4, 6}, {3, 1, 0}, 1.5f},        // a rising crossing
        {{0, 2, 4, 6}, {3, -1, 0}, 1.0f},       // the wrong way: the first nearest frame
        {{0, 2, 4, 6, 8}, {7, 1, 2}, 2.0f},     // frames past the limit are not read
    };
    for (const Case& c : cases) {
        ValuedClips clip(c.values);
        ASSERT_TRUE(clip.Init(clips, infos, nullptr, 2, nullptr));
        float out = -1;
        ASSERT_TRUE(clip.FindFrameForValue(&c.q.value, &out));
        EXPECT_FLOAT_EQ(out, c.frame) << c.q.value;
    }
    // Kind 8 itself has no values: every value reads 0.
    EXPECT_NE(dynamic_cast<ChannelCycleBlend*>(New<Channel>(9)), nullptr);
    auto* plain = dynamic_cast<ClipCycleBlend*>(New<Channel>(8));
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->Init(clips, infos, nullptr, 2, nullptr));
    // With 0 everywhere, a search for 0 finds frames 0 and 1 flat at the value and answers 0.5. A
    // search for 2 finds no crossing and all frames equally near, so the first one wins.
    const FrameQuery zero{0, 1, 0}, two{2, 1, 0};
    float out = -1;
    EXPECT_TRUE(plain->FindFrameForValue(&zero.value, &out));
    EXPECT_EQ(out, 0.5f);
    EXPECT_TRUE(plain->FindFrameForValue(&two.value, &out));
    EXPECT_EQ(out, 0.0f);
    float motion[2];
    EXPECT_FALSE(plain->GetRootMotion(0, motion)); // no motion list
}

TEST_F(CycleBlends, ClipBlendSamplesItsSegmentsClips) {
    // Three 11-frame clips moving bone 0 along x from 0, 100 and 200; cycles of 5.
    std::vector<RecordSpec> records;
    for (float base : {0.0f, 100.0f, 200.0f}) {
        std::vector<std::vector<float>> frames;
        for (int f = 0; f < 11; ++f)
            frames.push_back({base + float(f), 0, 0});
        records.push_back(animwrite::SignatureRecord({{2}}, frames));
    }
    const AnimationBank* bank = Load(records);
    const void* clips[3];
    // Looked up by name, so the test doesn't rely on the bank keeping the records in load order.
    for (int i = 0; i < 3; ++i)
        clips[i] =
            bank->records.get()[AnimationBank::FindIndex(bank, ("r" + std::to_string(i)).c_str())]
                .get();
    CycleClipInfo info = Info(11, 5, 5);
    info.flags = 1; // the cycle starts at the start frame
    const CycleClipInfo* infos[] = {&info, &info, &info};
    auto* blend = dynamic_cast<ClipCycleBlend*>(New<Channel>(8));
    ASSERT_NE(blend, nullptr);
    ASSERT_TRUE(blend->Init(clips, infos, nullptr, 3, nullptr));
    SQT pose[1] = {};
    // The zeroed pose has an all-zero quaternion, which is no rotation, so it starts from the
    // identity.
    pose[0].rotation = {0, 0, 0, 1};
    blend->SetBlend(0.5f);
    EXPECT_NEAR(blend->Frequency(), 0.2f, 1e-6f);
    ASSERT_TRUE(blend->SampleMasked(2, pose, nullptr));
    EXPECT_NEAR(pose[0].translation[0], 0.5f * 2 + 0.5f * 102, 1e-3f);
    blend->SetBlend(1.25f); // up one segment: clips 1 and 2
    ASSERT_TRUE(blend->SampleMasked(2, pose, nullptr));
    EXPECT_NEAR(pose[0].translation[0], 0.75f * 102 + 0.25f * 202, 1e-3f);
    ASSERT_TRUE(blend->SampleMasked(13, pose, nullptr)); // 13 x 5 x 0.2 wraps to 3
    EXPECT_NEAR(pose[0].translation[0], 0.75f * 103 + 0.25f * 203, 1e-3f);
    EXPECT_EQ(ScratchPoseUses(0), 0);
}

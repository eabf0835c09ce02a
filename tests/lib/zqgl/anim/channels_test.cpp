/*
 * Tests the plain, event, state and composite channels through small hand-built records with
 * answers that can be worked out by head. Most tests take the same path: describe records, link
 * them as a bank with Load or One, get a channel with Make or New, and compare what Sample,
 * FireEvents or GetState delivers. Loading replaces the bank before it, so channels that are to be
 * used together come from one Load. Near the end, damaged records must be refused at linking, and
 * ReachOf must report how far a record writes.
 */
#include "animwrite/animwrite.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/composite_channels.h"
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/plain_channels.h"
#include "support/linked_object.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ZQGLAnim;
using animwrite::BankSpec;
using animwrite::RecordSpec;

#include "channel_fixture.h"
#include "lib/zqgl/anim/record_check.h"

namespace {

// Adds up key times over calls, so a test that wants one call's events must clear the list first.
struct Recorder : EventHandler {
    void OnEvent(float, const EventKey& key, void*) override { fired.push_back(key.time); }
    std::vector<float> fired;
};

} // namespace

TEST_F(Channels, EventNamesKeepFirstIndexesAndSortedMapping) {
    EventNameMap map(2);
    std::int32_t index = -7;
    // The "event." prefix is dropped before storing, and a repeated name gives its first index
    // again: "step" stays 0.
    for (auto [name, expected] : std::vector<std::pair<const char*, int>>{
             {"event.step", 0}, {"event.puck", 1}, {"event.step", 0}, {"event.check", 2}}) {
        ASSERT_TRUE(MapEventName(&map, name, &index)) << name;
        EXPECT_EQ(index, expected) << name;
    }
    // Grown to 2 when empty, to 4 when it held 1 (capacity - 1); not for the third.
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Capacity(), 4);
    // Sorted order is separate from index order: "check" was mapped last and has index 2, yet
    // comes first here.
    EXPECT_STREQ(map.SortedName(0), "check");
    EXPECT_STREQ(map.SortedName(1), "puck");
    EXPECT_STREQ(map.SortedName(2), "step");
    EXPECT_STREQ(map.Name(1), "puck");
    index = -7;
    // The prefix must match exactly, case and dot included. A refusal leaves the caller's index
    // alone, so it is still -7 below.
    for (const char* lookalike : {"events.step", "xevent.step", "event", "Event.step", ""})
        EXPECT_FALSE(MapEventName(&map, lookalike, &index)) << lookalike;
    EXPECT_FALSE(MapEventName(&map, nullptr, &index));
    EXPECT_EQ(index, -7);
    int position = -1;
    // A miss reports where the name would be inserted: "hit" belongs between "check" and "puck",
    // at position 1.
    EXPECT_EQ(EventNameMap::Find(&map, "hit", &position), -1);
    EXPECT_EQ(position, 1);
}

TEST_F(Channels, EventKeysFireOnceInTheirInterval) {
    const AnimationBank* bank =
        Load({animwrite::EventRecord({{"step", 5}, {"puck", 10}, {"step", 20}})});
    ASSERT_EQ(events->Count(), 2); // linking mapped the names
    Channel* c = Make(bank, 0);
    ASSERT_NE(c, nullptr);
    Recorder step, puck;
    // A handler's place in the array is the event's index, so the order must follow the order in
    // which linking met the names: step 0, puck 1.
    EventHandler* handlers[] = {&step, &puck};
    const EventHandlerTable table{handlers, 2};
    // Keys after t0 and up to t1 fire, so 5 to 10 gives 10 but not 5. Equal times fire a key at
    // exactly that time. A smaller t1 counts as a wrap: 12 to 3 fires 20, after 12, and nothing up
    // to 3, while 20 to 0 fires nothing as 20 itself is left out.
    struct {
        float t0, t1;
        std::vector<float> fired;
    } calls[] = {
        {4, 5, {5}}, {5, 10, {10}}, {10, 10, {10}},    {10, 12, {}}, {12, 3, {20}}, {3, 3, {}},
        {20, 0, {}}, {0, 6, {5}},   {6, 25, {10, 20}}, {25, 4, {}},  {0, 5, {5}},
    };
    for (const auto& call : calls) {
        step.fired.clear();
        puck.fired.clear();
        EXPECT_TRUE(c->FireEvents(call.t0, call.t1, &table, nullptr));
        // Two recorders hold the events separately, so their times are merged and sorted before
        // comparing.
        std::vector<float> all = step.fired;
        all.insert(all.end(), puck.fired.begin(), puck.fired.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, call.fired) << call.t0 << " -> " << call.t1;
    }
    // A table shorter than the indexes the keys use skips the rest.
    step.fired.clear();
    const EventHandlerTable shortTable{handlers, 1};
    // For an event channel the output pointer of Sample is the handler table, hence the cast.
    // Index 1 has no handler here, so the key at 10 is skipped.
    EXPECT_TRUE(c->Sample(0, 30, const_cast<EventHandlerTable*>(&shortTable)));
    EXPECT_EQ(step.fired, (std::vector<float>{5, 20}));
}

TEST_F(Channels, JumpBackFiresAgainAndEmptyRecordFiresNothing) {
    const AnimationBank* bank =
        Load({animwrite::EventRecord({{"a", 5}}), animwrite::EventRecord({})});
    Recorder r;
    EventHandler* handlers[] = {&r};
    const EventHandlerTable table{handlers, 1};
    Channel* c = Make(bank, 0);
    c->FireEvents(0, 20, &table, nullptr);
    // The interval comes entirely from the arguments; the channel does not remember that the key
    // at 5 has already fired.
    c->FireEvents(0, 6, &table, nullptr);
    EXPECT_EQ(r.fired, (std::vector<float>{5, 5}));
    Channel* empty = Make(bank, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->FireEvents(0, 30, &table, nullptr));
    EXPECT_TRUE(empty->FireEvents(30, 0, &table, nullptr));
    EXPECT_EQ(r.fired.size(), 2u);
}

TEST_F(Channels, FloatFrameChoice) {
    // The targets say where the columns go: the first column to out[3], the second to out[0], the
    // third to out[7]. The last frame jumps from 2 to 4, so a blend there differs from plain
    // counting.
    Channel* c = One(animwrite::FloatRecord(
        {3, 0, 7}, {{0, 10, 100}, {1, 11, 101}, {2, 12, 102}, {4, 14, 104}}));
    ASSERT_NE(c, nullptr);
    float frames = 0;
    EXPECT_TRUE(c->GetNumFrames(&frames));
    EXPECT_EQ(frames, 4);
    // 2.5 blends frames 2 and 3 to (2 + 4) / 2 = 3. Slightly before the start, -0.5 extends the
    // first pair to -0.5, whereas -1.5 gives frame 0. From 3 on the last frame holds.
    struct {
        float t;
        float v3;
    } cases[] = {{2.0f, 2}, {2.5f, 3}, {-0.5f, -0.5f}, {-1.5f, 0},
                 {3.0f, 4}, {9.0f, 4}, {0.25f, 0.25f}};
    for (auto k : cases) {
        float out[8] = {};
        EXPECT_TRUE(c->Sample(0, k.t, out));
        EXPECT_FLOAT_EQ(out[3], k.v3) << k.t;
        // The second and third columns are the first plus 10 and plus 100, so one expected number
        // checks all three.
        EXPECT_FLOAT_EQ(out[0], k.v3 + 10) << k.t;
        EXPECT_FLOAT_EQ(out[7], k.v3 + 100) << k.t;
        EXPECT_EQ(out[1], 0) << "only the targets are written";
    }
    float untouched[8] = {};
    // A float record has no bones to mask: the call reports failure and writes nothing.
    EXPECT_FALSE(c->SampleMasked(1, untouched, nullptr));
    EXPECT_EQ(untouched[3], 0);
}

TEST_F(Channels, SignatureFramesAndMask) {
    // Bone 0: quaternion and translation; bone 1: Euler degrees.
    const std::vector<std::vector<float>> frames = {
        {0, 0, 0, 1, 1, 2, 3, 0, 0, 0},
        {0, 0, 0.6f, 0.8f, 3, 4, 5, 0, 0, 90},
    };
    // Bone 0 lists codes 0 and 2, its quaternion and translation, and bone 1 lists code 1, its
    // Euler angles. The ten floats of a frame follow that order: 4, 3 and 3.
    Channel* c = One(animwrite::SignatureRecord({{0, 2}, {1}}, frames));
    ASSERT_NE(c, nullptr);
    SQT pose[2] = {};
    EXPECT_TRUE(c->Sample(0, 1.0f, pose));
    EXPECT_FLOAT_EQ(pose[0].rotation.z, 0.6f);
    EXPECT_FLOAT_EQ(pose[0].translation[2], 5);
    // 90 degrees about z is a quaternion with z = w = sin 45 degrees, the root of 0.5.
    EXPECT_NEAR(pose[1].rotation.z, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(pose[1].rotation.w, std::sqrt(0.5f), 1e-6);
    EXPECT_TRUE(c->Sample(0, 0.5f, pose));
    EXPECT_FLOAT_EQ(pose[0].translation[0], 2);
    // The blend of (0, 0, 0, 1) and (0, 0, 0.6, 0.8) is z 0.3 and w 0.9, of length root 0.9, so
    // the result has to be normalised.
    EXPECT_NEAR(pose[0].rotation.z, 0.3f / std::sqrt(0.9f), 1e-6);
    // Halfway to 90 degrees is 45, and a quaternion holds the sine of half the angle, 22.5
    // degrees.
    EXPECT_NEAR(pose[1].rotation.z, std::sin(22.5f * 3.14159265f / 180), 1e-5);

    SQT masked[2] = {};
    BoneMask mask{};
    mask.Set(1, true);
    EXPECT_TRUE(c->SampleMasked(1.0f, masked, &mask));
    EXPECT_EQ(masked[0].translation[2], 0) << "bone 0 is not selected";
    EXPECT_NEAR(masked[1].rotation.z, std::sqrt(0.5f), 1e-6);

    // A mask that ends before the last bone: the bones after it are left alone.
    SQT first[2] = {};
    // A marker that a write to bone 1 would replace; its rotation w likewise stays 0, where an
    // identity would show 1.
    first[1].translation[2] = -1;
    mask.SetAll(false);
    mask.Set(0, true);
    EXPECT_TRUE(c->SampleMasked(1.0f, first, &mask));
    EXPECT_FLOAT_EQ(first[0].translation[2], 5);
    EXPECT_FLOAT_EQ(first[0].rotation.z, 0.6f);
    EXPECT_EQ(first[1].translation[2], -1);
    EXPECT_EQ(first[1].rotation.w, 0);

    Channel* single = One(animwrite::SignatureRecord({{2}}, {{7, 8, 9}}));
    // With one frame there is no pair to blend, so that frame answers at times before, at and
    // after it. The null mask selects all bones.
    for (float t : {-3.0f, 0.0f, 0.5f, 12.0f}) {
        SQT one[1] = {};
        EXPECT_TRUE(single->SampleMasked(t, one, nullptr));
        EXPECT_EQ(one[0].translation[1], 8) << t;
    }
}

TEST_F(Channels, HeadingStepsLoopsAndEnds) {
    // Samples 0, 51, 102, 153: -180, -108, -36, 36 degrees.
    const std::vector<std::uint8_t> samples = {0, 51, 102, 153};
    // Loop over L = 10: samples equal to their index.
    std::vector<std::uint8_t> ramp;
    // Eleven frames make a loop of ten intervals, with byte 10 * i at index i.
    for (int i = 0; i < 11; ++i)
        ramp.push_back(std::uint8_t(i * 10));
    const AnimationBank* bank = Load({animwrite::HeadingRecord(13, 0x20, samples), // step 4
                                      animwrite::HeadingRecord(11, 0x02, ramp),
                                      animwrite::HeadingRecord(1, 0x02, {200}, 5)});
    Channel* stepped = Make(bank, 0);
    Channel* loop = Make(bank, 1);
    Channel* single = Make(bank, 2);
    ASSERT_NE(stepped, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(single, nullptr);
    float angle = 0;
    EXPECT_TRUE(stepped->Sample(0, 6, &angle));
    // Time 6 at 4 frames per sample is position 1.5, halfway between -108 and -36 degrees.
    EXPECT_NEAR(angle, -72, 1e-4); // samples 1 and 2 by 0.5
    EXPECT_TRUE(stepped->Sample(0, 12, &angle));
    EXPECT_NEAR(angle, 36, 1e-4); // the last sample, its pair not read
    EXPECT_TRUE(stepped->Sample(0, 14, &angle));
    // Position 3.5 lies beyond the last sample, 3. The pair -36 and 36 is carried on by 1.5 times
    // its difference of 72: -36 + 108 = 72.
    EXPECT_NEAR(angle, 72, 1e-4); // extends the last pair
    EXPECT_EQ(stepped->GetHeadingRecord(), stepped->GetData());
    EXPECT_EQ(static_cast<HeadingChannel*>(stepped)->Step(), 4);

    // 12 maps to 2 and -1 to 9.
    auto at = [](float i) { return i * 10 * 360.0f / 255.0f - 180; };
    EXPECT_TRUE(loop->Sample(0, 12, &angle));
    EXPECT_NEAR(angle, at(2), 1e-3);
    EXPECT_TRUE(loop->Sample(0, -1, &angle));
    EXPECT_NEAR(angle, at(9), 1e-3);
    // One frame, looped: L = 0 never divides; the one sample holds.
    for (float t : {-5.0f, 0.0f, 3.0f}) {
        EXPECT_TRUE(single->Sample(0, t, &angle));
        EXPECT_NEAR(angle, 200 * 360.0f / 255.0f - 180, 1e-3) << t;
    }
}

namespace {

// Looks at just the first byte of a decoded state, which is the one field the two kinds of key in
// the next test differ in for certain.
struct FirstByteIs : StatePredicate {
    explicit FirstByteIs(std::uint8_t v) : value(v) {}
    bool Accept(const std::uint8_t* state) override { return state[0] == value; }
    std::uint8_t value;
};

} // namespace

// Each StateField gives the offset in the state, a size code and a width code, in that order.
// Fields are read one after another from the key's bytes, so a field's width decides where the
// next one starts.
TEST_F(Channels, StateFieldsAndKeys) {
    using animwrite::StateField;
    // 1 bit, 2 bits, 4 bits, 1 bit, then (the byte used up) a byte, a 16-bit,
    // a width-6 repeat, a size-2 field and a 32-bit value.
    const std::vector<std::uint16_t> d = {
        StateField(0, 0, 0),  StateField(1, 0, 1),  StateField(2, 0, 2),
        StateField(12, 0, 0), StateField(3, 0, 3),  StateField(4, 1, 4),
        StateField(6, 1, 6),  StateField(20, 2, 3), StateField(8, 3, 5)};
    // Bits 1 | 10 | 0110 | 1 -> 0xCD
    const std::vector<std::uint8_t> fields0 = {0xCD, 0x00, 0x44, 0x34, 0x12,
                                               0x99, 0xEF, 0xBE, 0xAD, 0xDE};
    // Clearing the first byte zeroes the four bit fields, so state[0] tells which key was decoded:
    // 1 at times 0 and 20, 0 at time 10.
    std::vector<std::uint8_t> fields1 = fields0;
    fields1[0] = 0x00;
    Channel* c =
        One(animwrite::StateRecord(30, d, 16, {{0, fields0}, {10, fields1}, {20, fields0}}));
    ASSERT_NE(c, nullptr);
    std::uint8_t state[kStateRecordSize];
    // The filler shows which bytes decoding leaves alone.
    std::memset(state, 0xCC, sizeof state);
    EXPECT_TRUE(c->GetState(5, state));
    // Bits are taken from the top of the byte: 0xCD is 1, 10, 0110, 1, which gives 1, 2, 6 and 1.
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 2);
    EXPECT_EQ(state[2], 6);
    EXPECT_EQ(state[12], 1);
    // The byte and 16-bit reads start at the pointer, which the 8 bits moved on.
    EXPECT_EQ(state[3], 0x00);
    EXPECT_EQ(state[4] | state[5] << 8, 0x3444);
    EXPECT_EQ(state[6] | state[7] << 8, 0x3444); // width 6: the previous value again
    EXPECT_EQ(state[20], 0xCC);                  // size code 2 stores nothing
    // The size-2 field stores nothing but still uses up the byte 0x12, so the 32-bit read starts
    // at 0x99 and takes 99 EF BE AD, low byte first.
    EXPECT_EQ(
        std::uint32_t(state[8] | state[9] << 8 | state[10] << 16 | std::uint32_t(state[11]) << 24),
        0xADBEEF99u);
    // The latest key at or before the time applies: 15 uses the key at 10, and 25 the last one at
    // 20.
    EXPECT_TRUE(c->Sample(0, 15, state));
    EXPECT_EQ(state[0], 0);
    EXPECT_TRUE(c->GetState(-4, state)); // before every key: key 0
    EXPECT_EQ(state[0], 1);
    EXPECT_TRUE(c->GetState(25, state));
    EXPECT_EQ(state[0], 1);

    FirstByteIs one(1), zero(0), seven(7);
    float time = -1;
    EXPECT_TRUE(c->FindState(&one, 0, &time)); // the key at t itself is never taken
    EXPECT_EQ(time, 20);
    EXPECT_TRUE(c->FindState(&zero, 5, &time));
    EXPECT_EQ(time, 10);
    // The key at 10 is the one match, and it is not after the starting time, so the search fails.
    EXPECT_FALSE(c->FindState(&zero, 10, &time));
    EXPECT_FALSE(c->FindState(&seven, -1, &time));
}

TEST_F(Channels, GroupsPassToChildrenAndConvertSeconds) {
    // Record 1 is a group with property table 5, where key 1 holds 30 frames per second. Record 2
    // is the same group without properties, and record 3 adds the heading record 4 as a second
    // child.
    const AnimationBank* bank =
        Load({animwrite::FloatRecord({0}, {{0}, {30}, {60}, {90}}),
              animwrite::GroupRecord({0}, 4, 5), animwrite::GroupRecord({0}, 4),
              animwrite::GroupRecord({0, 4}, 4), animwrite::HeadingRecord(3, 0, {1, 2, 3}),
              animwrite::PropertyValuesRecord({{1, 30}, {5, 2}})},
             5);
    Channel* child = Make(bank, 0);
    Channel* group = Make(bank, 1);
    Channel* plain = Make(bank, 2);
    ASSERT_NE(group, nullptr);
    float a = 0, b = 0, frames = 0;
    // Time 7 lies past the last frame, so the group must pass on its child's end behaviour too.
    for (float t : {0.0f, 1.5f, 3.0f, 7.0f}) {
        child->Sample(0, t, &a);
        group->Sample(0, t, &b);
        EXPECT_EQ(a, b) << t;
    }
    group->SetTimeInSeconds(true);
    EXPECT_EQ(static_cast<GroupChannel*>(group)->Fps(), 30);
    EXPECT_TRUE(group->GetNumFrames(&frames));
    // Four frames at 30 per second.
    EXPECT_FLOAT_EQ(frames, 4.0f / 30);
    group->Sample(0, 0.05f, &b);
    // 0.05 seconds times 30 is frame 1.5, between the values 30 and 60.
    EXPECT_FLOAT_EQ(b, 45); // frame 1.5
    ASSERT_NE(group->GetPropertyTable(), nullptr);

    // No "FPS": times stay in frames and the length is the frame count.
    plain->SetTimeInSeconds(true);
    EXPECT_TRUE(plain->GetNumFrames(&frames));
    EXPECT_EQ(frames, 4);
    plain->Sample(0, 2, &b);
    EXPECT_EQ(b, 60);

    // Rebinding to a record with more children, then back.
    Channel* two = Make(bank, 3);
    // A group answers for its children: the heading record comes from the second child.
    EXPECT_NE(two->GetHeadingRecord(), nullptr);
    // "r2" has the float child alone, so the heading child must be let go along with the old
    // record.
    two->SetData(bank->records.get()[AnimationBank::FindIndex(bank, "r2")].get());
    EXPECT_EQ(two->GetHeadingRecord(), nullptr);
    two->Sample(0, 1, &b);
    EXPECT_EQ(b, 30);
}

TEST_F(Channels, WindowSequenceAndMirror) {
    // Each frame's value is ten times its number, so an output tells directly which frame was
    // sampled.
    Channel* floats = One(animwrite::FloatRecord(
        {0}, {{0},   {10},  {20},  {30},  {40},  {50},  {60},  {70},  {80},  {90},  {100},
              {110}, {120}, {130}, {140}, {150}, {160}, {170}, {180}, {190}, {200}, {210}}));
    auto* window = New<WindowChannel>(3);
    window->Init(10, 20, 10, floats);
    // The window runs from 10 to 20, and times outside it wrap by its length of 10: 41 is 31 past
    // the start, which leaves 1 and gives 11; -11 is 21 before it and gives 19. Time 20 itself
    // stays at the end and does not wrap to 10.
    struct {
        float in, out;
    } maps[] = {{25, 15}, {5, 15}, {10, 10}, {20, 20}, {41, 11}, {-11, 19}};
    for (auto m : maps)
        EXPECT_FLOAT_EQ(window->Map(m.in), m.out) << m.in;
    float v = 0;
    EXPECT_TRUE(window->Sample(0, 25, &v));
    EXPECT_EQ(v, 150);

    auto* sequence = New<SequenceChannel>(4);
    sequence->Init(floats, floats, 0, 10, 5, 8, 0);
    // Both sides are the same channel, so just the time shift tells them apart. Mode 0 plays the
    // first side at 5 and 6 and the second by 8, while modes 1 and 2 have already changed over at
    // 6. The second side starts at 10: time 12 is its frame 2, value 20, and times before 10 give
    // its first frame.
    struct {
        int mode;
        float t;
        float v;
    } seq[] = {{0, 5, 50}, {0, 6, 60}, {1, 6, 0}, {2, 6, 0}, {0, 8, 0}, {0, 12, 20}};
    for (auto s : seq) {
        sequence->mode = s.mode;
        // No expected value is -1, so a sample that wrote nothing would be noticed.
        v = -1;
        sequence->Sample(0, s.t, &v);
        EXPECT_EQ(v, s.v) << s.mode << " " << s.t;
    }

    auto* mirror = New<MirrorChannel>(7);
    mirror->Init(floats, nullptr, nullptr);
    // When switched off, the mirror passes its child's value through, so the null arguments are
    // not needed.
    mirror->enabled = false;
    EXPECT_TRUE(mirror->Sample(0, 3, &v));
    EXPECT_EQ(v, 30);
}

TEST_F(Channels, TransitionSamplesOneSideAtItsEnds) {
    // Translations: A at x = 1, B at x = 3; rotations identity and 180 about z.
    Channel* a = One(animwrite::SignatureRecord({{0, 2}}, {{0, 0, 0, 1, 1, 0, 0}}));
    const AnimationBank* bank =
        Load({animwrite::SignatureRecord({{0, 2}}, {{0, 0, 0, 1, 1, 0, 0}}),
              animwrite::SignatureRecord({{0, 2}}, {{0, 0, 1, 0, 3, 0, 0}})});
    // Loading the two-record bank unloaded the one that the first channel was made from, so a has
    // to be made again.
    a = Make(bank, 0);
    Channel* b = Make(bank, 1);
    animwrite::SkeletonSpec spec;
    spec.bones.resize(1);
    LinkedObject skeletonObject(animwrite::WriteSkeleton(spec));
    const auto* skeleton =
        static_cast<const SkeletonRecord*>(ARENA_toptr(skeletonObject.First("Skeleton")));
    ASSERT_NE(skeleton, nullptr);
    // The caller supplies one pose buffer per side; each needs room for all the skeleton's bones,
    // here one.
    SQT bufA[1] = {}, bufB[1] = {}, out[1] = {};
    auto* t = New<TransitionChannel>(6);
    // The change starts at time 10 and lasts 10, so 10 is all A and 20 all B. Between them x goes
    // linearly from 1 to 3: 15 gives 2, and 12.5 gives 1 + 0.25 * 2 = 1.5.
    t->Init(skeleton, bufA, bufB, a, b, 0, 0, 10, 10);
    EXPECT_TRUE(t->SampleMasked(10, out, nullptr));
    EXPECT_EQ(out[0].translation[0], 1);
    EXPECT_TRUE(t->SampleMasked(20, out, nullptr));
    EXPECT_EQ(out[0].translation[0], 3);
    EXPECT_TRUE(t->SampleMasked(15, out, nullptr));
    EXPECT_FLOAT_EQ(out[0].translation[0], 2);
    EXPECT_TRUE(t->Sample(0, 12.5f, out));
    EXPECT_FLOAT_EQ(out[0].translation[0], 1.5f);
}

namespace {

// Works on a copy, so the good record can be used again, and grows it if the patch reaches past
// the end.
RecordSpec Patched(RecordSpec r, std::size_t at, std::vector<std::uint8_t> bytes) {
    if (r.bytes.size() < at + bytes.size())
        r.bytes.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + std::ptrdiff_t(at));
    return r;
}

RecordSpec Truncated(RecordSpec r, std::size_t size) {
    r.bytes.resize(size);
    return r;
}

} // namespace

TEST_F(Channels, DamagedRecordsAreRefused) {
    using animwrite::StateField;
    // These good records are the base for the patches and are tested unpatched at the end. The
    // offsets below are byte positions within them, so a change in how a writer lays out its
    // record moves them.
    const RecordSpec signature = animwrite::SignatureRecord({{0, 2}}, {{0, 0, 0, 1, 0, 0, 0}});
    const RecordSpec floats = animwrite::FloatRecord({1, 2}, {{1, 2}, {3, 4}});
    const RecordSpec heading = animwrite::HeadingRecord(9, 0x20, {1, 2, 3});
    const RecordSpec state =
        animwrite::StateRecord(5, {StateField(0, 0, 3)}, 8, {{0, {1}}, {3, {2}}});
    const RecordSpec eventsRecord = animwrite::EventRecord({{"a", 1}, {"b", 2}});
    // Each patch breaks one rule of the record's kind: a count larger than the data or zero, a
    // wrong code or stride, a field outside the state, or times that go down. Two cases need two
    // patches, as one change would have to agree with another field first.
    struct {
        const char* what;
        RecordSpec record;
    } damaged[] = {
        {"signature code 3", Patched(signature, 20, {3, 0, 0, 0})},
        {"signature lists differ", Patched(signature, 32, {1, 0, 0, 0})},
        {"signature stride", Patched(signature, 8, {8, 0, 0, 0})},
        {"signature frames outside", Patched(signature, 12, {0xFF, 0xFF, 0, 0})},
        {"signature no frames", Patched(signature, 12, {0, 0, 0, 0})},
        {"signature group too long",
         Patched(Patched(signature, 16, {9, 0, 0, 0}), 28, {9, 0, 0, 0})},
        {"float frames outside", Patched(floats, 6, {0xFF, 0xFF})},
        {"float targets outside", Patched(floats, 4, {0xFF, 0xFF})},
        {"float no frames", Patched(floats, 6, {0, 0})},
        {"heading samples outside", Patched(heading, 4, {0xFF, 0xFF})},
        {"heading no frames", Patched(heading, 4, {0, 0})},
        {"state field outside", Patched(state, 10, {79, 0x78})},
        {"state keys outside", Patched(state, 6, {0xFF, 0xFF})},
        {"state key too short", Patched(state, 9, {4})},
        {"state bit field crosses",
         Patched(Patched(state, 8, {3}), 10, {0, 0x20, 1, 0x40, 2, 0x40})},
        {"state times descend", Patched(state, 20, {0, 0, 0x80, 0xBF})},
        {"event keys outside", Patched(eventsRecord, 4, {0xFF, 0xFF, 0, 0})},
        {"event negative count", Patched(eventsRecord, 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"event times descend", Patched(eventsRecord, 12, {0, 0, 0x40, 0x40})},
        {"short record", Truncated(floats, 6)},
    };
    for (const auto& d : damaged) {
        ClearPrinted();
        const AnimationBank* bank = Load({d.record});
        // A refused record does not cost the bank: it still loads, and just the channel is
        // withheld.
        ASSERT_NE(bank, nullptr) << d.what;
        EXPECT_EQ(GetMemoryManager()->CreateChannel(bank->records.get()[0].get()), nullptr)
            << d.what;
        // The report is printed during Load, which is why the text is cleared before it.
        EXPECT_NE(Printed().find("refused"), std::string::npos) << d.what;
    }
    ClearPrinted();
    // A wrong signature code has a message of its own besides the general refusal.
    Load({Patched(signature, 20, {3, 0, 0, 0})});
    EXPECT_NE(Printed().find("Bad signature channel type\n"), std::string::npos);
    // Shows that the refusals come from the patches and not from the base records.
    for (const RecordSpec* good : {&signature, &floats, &heading, &state, &eventsRecord})
        EXPECT_NE(One(*good), nullptr) << good->bytes[0];
}

TEST_F(Channels, GroupEventChildrenFireOnlyThroughFireEvents) {
    // Just the group is named; the event and float records are reached as its children.
    const AnimationBank* bank =
        Load({animwrite::GroupRecord({1, 2}, 20), animwrite::EventRecord({{"hit", 5}}),
              animwrite::FloatRecord({0}, {{1}, {2}})},
             1);
    Channel* group = Make(bank, 0);
    ASSERT_NE(group, nullptr);
    float value = 0;
    // An event child would take the output pointer for a handler table, and here it points to a
    // float. The group must therefore leave event children out of Sample.
    EXPECT_TRUE(group->Sample(0, 1, &value)); // the float child's answer
    EXPECT_EQ(value, 2);
    Recorder r;
    EventHandler* handlers[] = {&r};
    const EventHandlerTable table{handlers, 1};
    // The key at 5 lies after 1 and not beyond 6, so it fires once.
    EXPECT_TRUE(group->FireEvents(1, 6, &table, nullptr));
    EXPECT_EQ(r.fired, std::vector<float>{5});
}

TEST_F(Channels, ReachCoversEveryWrittenFloatAndBone) {
    // Records 5 to 7 are support data: the delta stream, the bone numbers and the block record's
    // target. Just the first five are animations.
    const AnimationBank* bank = Load(
        {animwrite::FloatRecord({3, 0, 7}, {{0, 0, 0}}), animwrite::DeltaRecord(11, 5, 1, {16, 28}),
         animwrite::RotationRecord(18, 6, -1, {std::vector<float>(12, 0.5f)}, 2),
         animwrite::GroupRecord({0, 4}, 1),
         animwrite::BlockRecord(20, 7, -1, {{1, 2, 3}}, 1, {{40, {1, 2, 3}}}),
         animwrite::DeltaStream({std::vector<float>(8, 0)}, 8), animwrite::ByteRecord({1, 3, 5}),
         animwrite::KeyTimes({9})},
        5);
    // The float count is one past the highest slot written, and the bone count is that divided by
    // 12, rounded up. Record 1 writes 4 floats at 28, giving 32 and 3 bones; record 2 ends with
    // bone 5, giving 72 and 6. Record 4's constant at 40 reaches further than its track at 9,
    // giving 43 and 4, and the group in record 3 takes the larger of its children, 8 and 43.
    const struct {
        int record;
        std::uint32_t floats, bones;
    } cases[] = {{0, 8, 1}, {1, 32, 3}, {2, 72, 6}, {3, 43, 4}, {4, 43, 4}};
    for (auto c : cases) {
        const int at = AnimationBank::FindIndex(bank, ("r" + std::to_string(c.record)).c_str());
        ASSERT_GE(at, 0) << c.record;
        const RecordReach r = ReachOf(bank->records.get()[at].get());
        EXPECT_EQ(r.floats, c.floats) << c.record;
        EXPECT_EQ(r.bones, c.bones) << c.record;
    }
}

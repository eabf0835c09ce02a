/*
 * Exercises animation requests for three players end to end, from a bank built in memory to the
 * poses, root motion and events that come out. The fixture loads a player skeleton, makes parts
 * and managers over it, links the bank and looks up its records; a test then plays some of those
 * records on a request, activates it and moves two hand-driven clocks. Results are read from the
 * request's active controller, the parts or the skeleton's poses. Much of what the PLAYERANIM
 * calls set is global, so TearDown and some of the tests put it back for whichever test runs next.
 */
#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/events.h"
#include "support/linked_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;
const int kBones = int(animwrite::PlayerBoneNames().size());
constexpr int kHead = 15;

// EventAddress() takes only a name and a result flag, so it reaches the map through this pointer.
// The fixture owns the map: SetUp sets the pointer before the bank is linked, and TearDown clears
// it.
ZQGLAnim::EventNameMap* gNames = nullptr;
// Answers a symbol lookup with the event's index in the map, carried in the form of an address. A
// failed lookup is told by found, not by the returned value.
Addr32 EventAddress(const char* name, bool* found) {
    std::int32_t index = 0;
    *found = ZQGLAnim::MapEventName(gNames, name, &index);
    return Addr32(index);
}

struct CountingHook : IPlayerPoseHook {
    int calls = 0;
    void OnPlayerPose(CPlayerAnimPart&) override { ++calls; }
};

struct FakeClock : CTimeSource {
    // 330 is also what Tick() adds to the raw time, so one tick moves a play at rate 1 by one
    // animation frame.
    FakeClock() { SetRate(9900, 330); }
};

// Keeps just the key times: both keys of the event record are named "a", so the time is what tells
// them apart.
struct Recorder : ZQGLAnim::EventHandler {
    void OnEvent(float, const ZQGLAnim::EventKey& key, void*) override {
        fired.push_back(key.time);
    }
    std::vector<float> fired;
};

// Bone 1 ("hips") travels `step` along z a frame, over `frames` frames.
animwrite::RecordSpec Stride(int frames, float step) {
    // Bones other than 1 have an empty code list, so a frame's row holds three numbers for bone 1
    // alone. With 10 frames and a step of 1, z runs from 0 to 9; a step of 0 stands still.
    std::vector<std::vector<std::uint32_t>> codes(kBones, std::vector<std::uint32_t>{});
    codes[1] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < frames; ++f)
        values.push_back({0, 0, step * float(f)});
    return animwrite::SignatureRecord(codes, values);
}

class PlayerRequests : public AnimRuntime {
protected:
    // The order matters: the skeleton is loaded before parts are made on it, the parts exist
    // before the managers are handed them, and the event map is in place before the bank is
    // linked.
    void SetUp() override {
        AnimRuntime::SetUp();
        ANIM_Init();
        CSkeleton::InitMaxBones(50);
        names = std::make_unique<ZQGLAnim::EventNameMap>(8);
        gNames = names.get();
        ASSERT_TRUE(
            skeleton.Load(Image(animwrite::WriteSkeleton(animwrite::PlayerSkeleton())), -1));
        ASSERT_TRUE(PLAYERANIM_CreateParts(&skeleton, 3));
        PLAYERANIM_Init(3, PLAYERANIM_GetParts(), &clockA, &clockB);
        // Records refer to each other by their place in this list. The two groups, r3 and r4, end
        // in 5 and 6, the places of the property records, so r3 carries code 42 with value 1, and
        // r4 carries 42 with value 0 beside 43.
        animwrite::BankSpec bank;
        bank.records = {Stride(10, 0),
                        Stride(10, 1),
                        animwrite::EventRecord({{"a", 0.5f}, {"a", 9.5f}}),
                        animwrite::GroupRecord({0}, 10, 5),
                        animwrite::GroupRecord({0}, 10, 6),
                        animwrite::PropertyValuesRecord({{42, 1}}),
                        animwrite::PropertyValuesRecord({{42, 0}, {43, 1}})};
        for (int i = 0; i < int(bank.records.size()); ++i)
            bank.animations.push_back({"r" + std::to_string(i), i});
        object = std::make_unique<LinkedObject>(animwrite::WriteBank(bank), EventAddress);
        banks = static_cast<const ZQGLAnim::AnimationBank*>(
            ARENA_toptr(object->First("AnimationBank")));
        // A play takes its records by slot: 0 the animation itself, 1 the root motion, 2 the
        // events, which is how r0, r1 and r2 line up. The groups r3 and r4 are played singly, in
        // slot 0. Looking them up by name does not rely on the bank keeping the order of the list.
        for (int i = 0; i < 5; ++i)
            records[i] = banks->records
                             .get()[ZQGLAnim::AnimationBank::FindIndex(
                                 banks, ("r" + std::to_string(i)).c_str())]
                             .get();
    }
    // The managers go before the parts their requests point to, the parts before the skeleton, and
    // the linked bank before the event map. The listener table, frame flag and flag code are reset
    // because they outlive a test; the listener table is a local of the test that set it.
    void TearDown() override {
        PLAYERANIM_Shutdown();
        PLAYERANIM_ShutdownAlt();
        PLAYERANIM_ReleaseParts();
        PLAYERANIM_SetListenerTable(nullptr);
        PLAYERANIM_SetFrameFlag(true);
        PLAYERANIM_ForgetFlagCode();
        object.reset();
        skeleton.Unload();
        CSkeleton::ReleaseBuffers();
        names.reset();
        gNames = nullptr;
        AnimRuntime::TearDown();
    }
    // Plays the first count records on player 0. The active controller is read after Activate(),
    // which puts the new play in force.
    CPlayerAnimCtrl* Play(int count, std::uint32_t flags, float rate) {
        CPlayerAnimRequest* r = PLAYERANIM_GetRequest(0);
        r->Play(records, count, 0, flags, rate, 0, 0, nullptr);
        r->Activate();
        return static_cast<CPlayerAnimCtrl*>(r->active);
    }
    // Advances one frame and runs the pose handler for player 0 only. Both clocks are kept equal,
    // so the display time differs from the tick only where a test moves clockB itself.
    void Tick() {
        clockA.m_raw += 330;
        clockB.m_raw = clockA.m_raw;
        PLAYERANIM_GetManager()->PoseHandler(0, 3, 0);
    }

    FakeClock clockA, clockB;
    CSkeleton skeleton;
    std::unique_ptr<ZQGLAnim::EventNameMap> names;
    std::unique_ptr<LinkedObject> object;
    const ZQGLAnim::AnimationBank* banks = nullptr;
    const void* records[5] = {};
};

} // namespace

TEST_F(PlayerRequests, ManagersHoldTheirRequestsOverTheParts) {
    EXPECT_NE(PLAYERANIM_GetRequest(2), nullptr);
    EXPECT_EQ(PLAYERANIM_GetRequest(3), nullptr);
    EXPECT_EQ(PLAYERANIM_GetRequest(-1), nullptr);
    EXPECT_EQ(PLAYERANIM_GetRequest(1)->part, PLAYERANIM_GetParts()->GetItem(1));
    EXPECT_EQ(PLAYERANIM_GetParts()->GetPoseHandler(), PLAYERANIM_GetManager());
    EXPECT_EQ(PLAYERANIM_GetManager()->pool->count, 120);
    EXPECT_EQ(PLAYERANIM_GetRequest(0)->lookAt.headBone, kHead);
    EXPECT_EQ(PLAYERANIM_GetRequest(0)->lookAt.neckBone, 14);
    EXPECT_FALSE(ZQGLAnim::ReverseStepping());
    EXPECT_EQ(PLAYERANIM_GetAltRequest(0), nullptr);
    // The alt manager works over the same parts but must not take over their pose handler, which
    // stays with the first manager.
    PLAYERANIM_InitAlt(3, PLAYERANIM_GetParts(), &clockA, &clockB);
    EXPECT_NE(PLAYERANIM_GetAltRequest(2), nullptr);
    EXPECT_EQ(PLAYERANIM_GetParts()->GetPoseHandler(), PLAYERANIM_GetManager());
    PLAYERANIM_ShutdownAlt();
    EXPECT_EQ(PLAYERANIM_GetAltManager(), nullptr);
}

// Slot 1 supplies one unit of travel a frame along z, so four ticks must add up to 4 at rate 1 and
// to 2 at rate 0.5. The stride has 10 frames, so the play does not run out on the way.
TEST_F(PlayerRequests, AStrideGivesPerTickMotionAtEitherRate) {
    for (float rate : {1.0f, 0.5f}) {
        SCOPED_TRACE(rate);
        CPlayerAnimCtrl* c = Play(2, 0, rate);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->motion, nullptr);
        std::vector<float> z;
        for (int t = 0; t < 4; ++t) {
            Tick();
            z.push_back(c->velocity[2]);
            EXPECT_NEAR(c->speed, c->velocity[2], 1e-5f);
            // A direction has no meaning without movement, so a tick with next to no speed is not
            // checked. Travel straight along z reads as pi/2.
            if (c->speed > 0.01f) {
                EXPECT_NEAR(c->direction, kPi / 2, 1e-5f);
                EXPECT_NEAR(c->relativeDirection, kPi / 2, 1e-5f);
            }
            EXPECT_EQ(c->facing, 0.0f);
        }
        float total = 0;
        for (float v : z)
            total += v;
        EXPECT_NEAR(total, 4 * rate, 1e-4f) << z[0] << " " << z[1] << " " << z[2] << " " << z[3];
    }
}

TEST_F(PlayerRequests, EventsFireAcrossTheWrapAndNotAfterAJump) {
    Recorder recorder;
    ZQGLAnim::EventHandler* handlers[] = {&recorder};
    const ZQGLAnim::EventHandlerTable table{handlers, 1};
    PLAYERANIM_SetListenerTable(&table);
    // The events stay in slot 2 even without root motion, so slot 1 is left null and the count is
    // still 3.
    records[1] = nullptr;
    CPlayerAnimCtrl* c = Play(3, ANIM_LOOPING, 1.0f);
    ASSERT_NE(c->events, nullptr);
    // From 8, three ticks of one frame pass 9, 10 and 11, which wraps to 1. The key at 9.5 is
    // crossed before the wrap and the one at 0.5 after it, so they fire in that order.
    c->SetTime(8);
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(recorder.fired, (std::vector<float>{9.5f, 0.5f})) << c->outputFrame;
    recorder.fired.clear();
    // The play stands near 1 here. If the move back were taken for a wrap, 9.5 would fire as well;
    // instead the tick goes from 0.2 to 1.2 and crosses just 0.5.
    c->SetTime(0.2f); // backwards: nothing fires for the jump
    Tick();
    EXPECT_EQ(recorder.fired, (std::vector<float>{0.5f}));
}

TEST_F(PlayerRequests, LookAtYawAndPitchStayInReach) {
    // The expected yaws stop at 40 degrees to either side, then shrink towards the back by two
    // thirds of a degree per degree: 150 is 30 short of straight behind and gives 30 * 2/3 = 20,
    // and 180 gives 0. At -200 the same line has passed through 0 to 13.33 on the other side.
    // Pitch may go as low as -50 at yaw 0, while its upper limit fits 30 * (1 - yaw / 40): 30 at
    // yaw 0, 15 at yaw 20 and 0 at yaw 40.
    struct Case {
        float yaw, pitch, wantYaw, wantPitch;
    } cases[] = {
        {150, 0, 20, 0},        {-150, 0, -20, 0}, {180, 0, 0, 0},   {90, 0, 40, 0},
        {30, 0, 30, 0},         {40, 20, 40, 0},   {0, -60, 0, -50}, {0, 35, 0, 30},
        {-200, 0, 13.3333f, 0}, {20, 20, 20, 15},
    };
    for (const Case& c : cases) {
        float y = c.yaw * kDeg, p = c.pitch * kDeg;
        // Clamp() works in radians and changes both angles in place, hence the copies and the
        // conversion back.
        CPlayerLookAt::Clamp(&y, &p);
        EXPECT_NEAR(y / kDeg, c.wantYaw, 1e-3f) << c.yaw << "," << c.pitch;
        EXPECT_NEAR(p / kDeg, c.wantPitch, 1e-3f) << c.yaw << "," << c.pitch;
    }
}

TEST_F(PlayerRequests, TheHeadSnapsToItsClampedAimOnTheFirstUpdate) {
    CPlayerAnimPart* part = PLAYERANIM_GetParts()->GetPlayer(0);
    CPlayerLookAt& look = PLAYERANIM_GetRequest(0)->lookAt;
    // The untouched head points along y, so a target on z is 90 degrees off and is held to the 40
    // degree limit: row 1 of the head's matrix should then be about (0, 0.766, 0.643).
    struct Case {
        float target[3];
        float yawDegrees; // the turn about the neck's x axis, towards z
        bool tracking;
    } cases[] = {
        {{0, 100, 0}, 0, true},
        {{0, -100, 0}, 0, true}, // straight behind: the head stays forward
        {{0, 0, 100}, 40, true},
        {{0, 0, 100}, 0, false}, // tracking off: the animation's head
    };
    for (const Case& c : cases) {
        // Gives each case its own trace value: 101, -99, 301 and 300.
        SCOPED_TRACE(c.target[1] + c.target[2] * 3 + c.tracking);
        // The last case leaves the flag off; TearDown turns it on again.
        PLAYERANIM_SetFrameFlag(c.tracking);
        look.Reset();
        look.SetTargetPoint(c.target, 1.0f);
        // Without a changed pose, the head as turned by the case before could still be in the
        // matrices.
        part->MarkPoseChanged(false);
        look.Update(part, 0.5f);
        const float* row = part->GetGlobalMatrices()[kHead].m[1];
        EXPECT_NEAR(row[0], 0, 1e-5f);
        EXPECT_NEAR(row[1], std::cos(c.yawDegrees * kDeg), 1e-5f);
        EXPECT_NEAR(row[2], std::sin(c.yawDegrees * kDeg), 1e-5f);
        // The time is stored and the reset mark cleared even with tracking off, as the last case
        // shows.
        EXPECT_EQ(look.lastTime, 0.5f);
        EXPECT_EQ(look.reset, 0);
    }
}

// The tick's poses and root motion must not depend on whether, or when, the
// display posed the figures in between.
TEST_F(PlayerRequests, DisplayPosesBetweenTicksLeaveTheTickResultsAlone) {
    const CFVector4 low(0, -5, 0, 1), high(0, 1, 0, 1);
    PLAYERANIM_SetFootProbes(&low, &high); // every pose gets a foot lift on display
    struct Sample {
        float velocity, hips, foot;
        // The comparison is exact, since the same ticks must give the same floats. A tolerance
        // would let a small leak from the display into the tick pass.
        bool operator==(const Sample&) const = default;
    };
    // display: 0 none; else the display poses every figure at clock B =
    // tick + offset units, before the tick's own reads.
    auto run = [&](bool display, int offset) {
        // Each run starts at time 0 with new plays, so it can be compared with the run before. The
        // rates 1, 1.25 and 1.5 keep the figures out of step, which makes a mix-up between them
        // visible.
        clockA.m_raw = clockB.m_raw = 0;
        for (int i = 0; i < 3; ++i) {
            CPlayerAnimRequest* r = PLAYERANIM_GetRequest(i);
            r->Play(records, 2, 0, ANIM_LOOPING, 1.0f + 0.25f * float(i), 0, 0, nullptr);
            r->Activate();
        }
        std::vector<Sample> samples;
        CSkeleton* skeleton = PLAYERANIM_GetParts()->GetSkeleton();
        for (int t = 0; t < 40; ++t) {
            clockA.m_raw += 330;
            clockB.m_raw = clockA.m_raw;
            for (int i = 0; i < 3; ++i)
                PLAYERANIM_GetManager()->PoseHandler(i, 3, 0);
            if (display) {
                // The offsets put the display at the tick, one tick ahead, two thirds of a tick
                // behind or four ticks ahead. The clock is set back afterwards, or the tick's own
                // reads would sample the display's time.
                clockB.m_raw = clockA.m_raw + offset;
                for (int i = 0; i < 3; ++i)
                    skeleton->GetPose(i, 1, 1);
                clockB.m_raw = clockA.m_raw;
            }
            for (int i = 0; i < 3; ++i) {
                // The last argument tells the tick's read, 0, from the display's, 1. Row 3 holds
                // the translation, so the sample takes bone 1's z and bone 5's y, where a foot
                // lift left over from the display would show.
                const CFMatrix4* m = skeleton->GetPose(i, 1, 0);
                auto* c = static_cast<CPlayerAnimCtrl*>(PLAYERANIM_GetRequest(i)->active);
                samples.push_back({c->velocity[2], m[1].m[3][2], m[5].m[3][1]});
            }
        }
        return samples;
    };
    const std::vector<Sample> plain = run(false, 0);
    for (int offset : {0, 330, -220, 1320}) {
        EXPECT_EQ(run(true, offset), plain) << offset;
    }
    // TearDown does not clear the probes, so it is done here. The loop above uses EXPECT rather
    // than ASSERT, so a mismatch still gets this far.
    PLAYERANIM_SetFootProbes(nullptr, nullptr);
}

TEST_F(PlayerRequests, TheFlagPropertyIsAppliedWhenARequestIsActivated) {
    CPlayerAnimRequest* r = PLAYERANIM_GetRequest(0);
    // Plays one record in slot 0 and returns only the flag bit as it stands after Activate().
    // Records 3 and 4 differ in their value for code 42, 1 against 0.
    auto play = [&](int record) {
        r->Play(&records[record], 1, 0, ANIM_LOOPING, 1.0f, 0, 0, nullptr);
        r->Activate();
        return r->active->flags & ANIM_FLAG_CODE_SET;
    };
    EXPECT_EQ(play(3), 0u); // the code is not known yet
    PLAYERANIM_SetFlagCode(42);
    EXPECT_NE(play(3), 0u);
    EXPECT_EQ(play(4), 0u);
    PLAYERANIM_SetFlagCode(7); // a code the animation does not carry: the play's own flags
    EXPECT_EQ(play(3), 0u);
    PLAYERANIM_SetFlagCode(42);
    EXPECT_NE(play(3), 0u);
    // The record in play carries value 1, so if the property were applied on each tick, the
    // cleared bit would come back.
    r->active->flags &= ~std::uint32_t(ANIM_FLAG_CODE_SET);
    Tick(); // not on every tick
    EXPECT_EQ(r->active->flags & ANIM_FLAG_CODE_SET, 0u);
}

// The checker's walk carries a controller's play and root-motion state: a
// load puts back what a save took.
TEST_F(PlayerRequests, TheDesyncTableCarriesPlayAndMotionState) {
    CPlayerAnimCtrl* c = Play(2, 0, 1.0f);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->desyncTable, nullptr);
    for (int t = 0; t < 3; ++t)
        Tick();
    const float velocity = c->velocity[2], last = c->lastMotion[2], output = c->outputFrame;
    const float previous = c->previousTime, direction = c->direction;
    CStateVisitor save(256, 2);
    save.Begin(CStateVisitor::SAVE);
    c->DesyncCheck(&save);
    EXPECT_EQ(save.TopName(), nullptr);
    // The walk must write at least 14 words of 4 bytes, 56 bytes in all; less would mean that
    // fields have dropped out of the table.
    EXPECT_GE(save.Position(), 14u * 4u);
    // The state has to move on before the load, or a load that did nothing would pass. The stride
    // runs straight, so its direction does not change by itself and is spoiled by hand.
    for (int t = 0; t < 2; ++t)
        Tick();
    ASSERT_NE(c->lastMotion[2], last);
    c->direction = 0;
    CStateVisitor load(save);
    load.Begin(CStateVisitor::LOAD, &save);
    c->DesyncCheck(&load);
    EXPECT_FALSE(load.Overflowed());
    EXPECT_EQ(c->velocity[2], velocity);
    EXPECT_EQ(c->lastMotion[2], last);
    EXPECT_EQ(c->outputFrame, output);
    EXPECT_EQ(c->previousTime, previous);
    EXPECT_EQ(c->direction, direction);
}

// The frame's steps: live, the figures that play are posed for the display
// (corrected, at the display clock); in playback every figure's pose counts
// as changed.
TEST_F(PlayerRequests, TheFrameStepsPoseLiveFiguresOrMarkPlaybackOnes) {
    CountingHook hook;
    PLAYERANIM_SetPoseHook(&hook);
    Play(2, ANIM_LOOPING, 1.0f);
    Tick();
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    // Player 1 has no play, so the live step must leave this counter as it is.
    const int idle = parts->GetItem(1)->GetPoseCounter();
    clockB.m_raw = clockA.m_raw + 165; // half a frame on
    PLAYERANIM_FrameLive();
    EXPECT_EQ(hook.calls, 1); // the playing figure only, with its corrections
    EXPECT_TRUE(parts->GetPlayer(0)->MatricesCorrected());
    EXPECT_EQ(parts->GetItem(1)->GetPoseCounter(), idle);
    // Equal times show that the matrices were built from the pose just sampled, not left over from
    // the tick.
    EXPECT_EQ(parts->GetItem(0)->GetSampleTime(), parts->GetItem(0)->GetMatrixTime());

    int counters[3];
    for (int i = 0; i < 3; ++i)
        counters[i] = parts->GetItem(i)->GetPoseCounter();
    // Playback marks all three figures, playing or idle: each counter goes up by exactly one, and
    // the matrix time becomes -2, so the matrices do not pass for current.
    PLAYERANIM_FramePlayback();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts->GetItem(i)->GetPoseCounter(), counters[i] + 1);
        EXPECT_EQ(parts->GetItem(i)->GetMatrixTime(), -2.0f);
    }
    // The hook is a local and TearDown does not unset it, so it must be removed before the test
    // returns.
    PLAYERANIM_SetPoseHook(nullptr);
}

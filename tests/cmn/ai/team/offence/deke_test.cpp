#include "cmn/ai/team/offence/deke.h"

#include "animtreewrite/animtreewrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

bytewrite::Bytes File(const std::vector<std::int32_t>& ids, const animtreewrite::Tree& tree,
                      std::int32_t count = -1) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, static_cast<std::uint32_t>(count >= 0 ? count : ids.size()));
    for (std::int32_t id : ids) {
        bytewrite::Append32(out, 0);
        bytewrite::Append32(out, static_cast<std::uint32_t>(id));
    }
    const bytewrite::Bytes t = animtreewrite::Write(tree);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

// Skater 4 carries the puck; the tree:
//  69 chains to 74 in frames 0..20 for move 5 (at once), to 79 for move 6
//     from frame 12, and to 84 for the special move 92;
//  74 shoots on frame 10 (tag 1, commits), 79 passes on frame 6, 84 commits;
//  74 is followed by 79 when it ends.
class Deke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        SHOT_ResetRecords();
        DEKE_State() = DekeState();
        tree.nodes = {{69, 0, 20, 0, 5, 0, 74, 0, -1},
                      {69, 0, 20, 0, 6, 0, 79, 0, 12},
                      {69, 0, 20, 0, 92, 0, 84, 0, -1}};
        tree.links = {{74, 79}};
        tree.records = {
            {74, 0, 0, 0, 0, 11, 8, 1}, {79, 0, 0, 0, 0, 12, 4, 2}, {84, 0, 0, 0, 0, 13, -1, 21}};
        const bytewrite::Bytes f = File({1, 2}, tree);
        ASSERT_TRUE(DEKETREE_Read(f.data(), f.size()));
        actor = AI_GetSkater(0, 4);
        world.Place(actor->handle, 0, 1000);
        ROLE_Get(actor->handle)->posZ = 1000;
        PUCK_Get()->owner = actor->handle;
        AI_GetPuck()->SetOwnerHandle(actor->handle);
        AI_GetControlRecord(actor->handle)->flags = 0;
        world.recorder.Clear();
    }
    void TearDown() override {
        DEKETREE_Free();
        AI_DestroyObjects();
    }
    std::uint32_t Flags() const { return AI_GetControlRecord(actor->handle)->flags; }
    // The actor's animation as the animation code would report it.
    void Playing(std::int32_t id, float frame, float length) {
        actor->anim.playing = true;
        actor->anim.id = id;
        actor->anim.frame = frame;
        actor->anim.endframe = length;
    }
    // An animation event of the actor's current animation.
    void Event(std::int32_t id, float frame, float length) {
        Playing(id, frame, length);
        CAnimRequest request;
        request.index = actor->handle;
        CAnimCtrl node;
        node.request = &request;
        node.tag = static_cast<std::uint32_t>(id);
        node.currentFrame = frame;
        node.frameCount = length;
        DEKE_OnAnimEvent(&node);
        node.request = nullptr;
    }
    FakeAIWorld world;
    animtreewrite::Tree tree;
    tSkater* actor = nullptr;
};

TEST_F(Deke, TheFileKeepsTenIdsAndARefusedTreeIsEmpty) {
    EXPECT_EQ(DEKETREE_IdCount(), 2);
    EXPECT_EQ(DEKETREE_Id(1), 2);
    EXPECT_EQ(DEKETREE_Get().nodeCount, 3);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(100 + i);
    bytewrite::Bytes f = File(ids, tree);
    EXPECT_TRUE(DEKETREE_Read(f.data(), f.size()));
    EXPECT_EQ(DEKETREE_IdCount(), 10);
    EXPECT_EQ(DEKETREE_Id(9), 109);
    EXPECT_EQ(DEKETREE_Id(10), -1);
    EXPECT_EQ(DEKETREE_Get().linkCount, 1); // the tree starts after all twelve
    const struct {
        bytewrite::Bytes bytes;
    } bad[] = {
        {File({1}, tree, 5000)}, {File({1}, tree, -1 & 0x7fffffff)}, {bytewrite::Bytes(3, 0)}};
    for (const auto& b : bad) {
        EXPECT_FALSE(DEKETREE_Read(b.bytes.data(), b.bytes.size()));
        EXPECT_EQ(DEKETREE_Get().nodeCount, 0);
        EXPECT_EQ(DEKETREE_IdCount(), 0);
    }
    f = File({1}, tree);
    f.resize(f.size() - 4); // the last record cut short: the loader refuses it all
    EXPECT_FALSE(DEKETREE_Read(f.data(), f.size()));
    EXPECT_EQ(DEKETREE_Get().nodes, nullptr);
    EXPECT_FALSE(DEKETREE_Load()); // no file system here: nothing read
}

// The loader's check of the whole file: what the reader tolerates (ids
// beyond ten, bytes after the tree, animations no bank holds) is a fault,
// and a faulty file leaves the tree empty.
TEST_F(Deke, TheLoadersCheckFindsWhatTheReaderTolerates) {
    bytewrite::Bytes trailing = File({1}, tree);
    trailing.resize(trailing.size() + 4);
    animtreewrite::Tree unknown = tree;
    unknown.links = {{74, 700}};
    bytewrite::Bytes cut = File({1}, tree);
    cut.resize(cut.size() - 4);
    const struct {
        bytewrite::Bytes bytes;
        const char* fault; // empty: sound
    } cases[] = {
        {File({1, 2}, tree), ""},
        {File(std::vector<std::int32_t>(12, 1), tree), "id count 12 outside 0..10"},
        {trailing, "bytes where the ids and the tree take"},
        {File({1}, unknown), "link's next animation 700 outside 0..646"},
        {cut, "the ids or the tree run past the end of the file"},
    };
    for (const auto& c : cases) {
        const std::string fault = DEKETREE_Fault(c.bytes.data(), c.bytes.size());
        if (*c.fault == '\0') {
            EXPECT_EQ(fault, "");
            EXPECT_EQ(DEKETREE_Get().nodeCount, 3);
            continue;
        }
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        EXPECT_EQ(DEKETREE_Get().nodeCount, 0) << c.fault;
        EXPECT_EQ(DEKETREE_IdCount(), 0) << c.fault;
    }
}

TEST_F(Deke, AComputerDekeStartsWithOneOfItsSidesAnimations) {
    std::set<std::int32_t> seen;
    for (int i = 0; i < 60; ++i) {
        AI_GetControlRecord(actor->handle)->flags = 0;
        actor->anim.playing = false;
        ASSERT_TRUE(DEKE_StartComputer(actor, 0));
        seen.insert(actor->anim.request.anim);
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{98, 91, 93, 97}));
    EXPECT_EQ(Flags() & (AICTL_DEKE | AICTL_BUSY), AICTL_DEKE | AICTL_BUSY);
    EXPECT_EQ(DEKE_State().computer, 1);
    EXPECT_EQ(DEKE_State().pending90, -1);
    EXPECT_GE(DEKE_State().startSpeed, 15.0f);
    EXPECT_EQ(actor->anim.request.mode, 1);
    EXPECT_FLOAT_EQ(actor->anim.request.blend, 4.0f);
    // Busy, or without the puck: refused.
    EXPECT_FALSE(DEKE_StartComputer(actor, 1));
    AI_GetControlRecord(actor->handle)->flags = 0;
    PUCK_Get()->owner = -1;
    AI_GetPuck()->SetOwnerHandle(-1);
    EXPECT_FALSE(DEKE_StartComputer(actor, 1));
    // Nor while the team assignments run a person's player.
    PUCK_Get()->owner = actor->handle;
    AI_GetPuck()->SetOwnerHandle(actor->handle);
    AI_SetSuspended(1);
    EXPECT_FALSE(DEKE_StartComputer(actor, 1));
    AI_SetSuspended(0);
    EXPECT_TRUE(DEKE_StartComputer(actor, 1));
    // Every start tells the listeners, with its animation.
    const auto events = world.recorder.Of(EV_PLAYER_DEKE);
    ASSERT_FALSE(events.empty());
    DekeEventRecord r;
    std::memcpy(&r, events.back()->payload.data(), sizeof r);
    EXPECT_EQ(r.deker, actor->handle);
    EXPECT_EQ(r.beaten, 255);
    EXPECT_FLOAT_EQ(r.minusOne, -1.0f);
}

TEST_F(Deke, ACommittingAnimationHoldsUntilFourFramesRemain) {
    ASSERT_TRUE(DEKE_StartPerson(actor));
    EXPECT_EQ(actor->anim.request.anim, 69);
    EXPECT_EQ(actor->anim.request.mode, 0x11);
    ASSERT_TRUE(DEKE_Play(actor, 84, true)); // tag 21 commits
    EXPECT_EQ(DEKE_State().committed, 1);
    Playing(84, 14, 20); // six frames left
    EXPECT_FALSE(DEKE_Play(actor, 79, true));
    Playing(84, 16, 20);
    EXPECT_TRUE(DEKE_Play(actor, 79, true));
    EXPECT_EQ(DEKE_State().committed, 0);
    Playing(79, 1, 20);
    EXPECT_FALSE(DEKE_Play(actor, 79, true)); // already playing
    // 309 ends the deke at once.
    EXPECT_FALSE(DEKE_Play(actor, DEKE_END_ANIM, true));
    EXPECT_EQ(Flags() & AICTL_DEKE, 0u);
}

TEST_F(Deke, TheMoveHistoryKeepsTheLastFourDistinctEntries) {
    EXPECT_FALSE(DEKE_NoteInput(actor, 5)); // no deke under way
    ASSERT_TRUE(DEKE_StartPerson(actor));
    for (int move : {5, 5, 6, 7, 8})
        EXPECT_TRUE(DEKE_NoteInput(actor, move));
    EXPECT_EQ(DEKE_State().historyCount, 4);
    EXPECT_EQ(DEKE_HistoryAt(0), 5);
    EXPECT_TRUE(DEKE_NoteInput(actor, 9)); // a fifth pushes out the oldest
    EXPECT_EQ(DEKE_HistoryAt(0), 6);
    EXPECT_EQ(DEKE_HistoryNewest(), 9);
    DEKE_HistoryDrop(2);
    EXPECT_EQ(DEKE_HistoryAt(0), 8);
    DEKE_HistoryDrop(2); // not below the count
    EXPECT_EQ(DEKE_State().historyCount, 2);
    // Special moves wait apart from the history.
    DEKE_NoteInput(actor, 45);
    DEKE_NoteInput(actor, 92);
    EXPECT_EQ(DEKE_State().pending30, 45);
    EXPECT_EQ(DEKE_State().pending90, 92);
    EXPECT_EQ(DEKE_State().historyCount, 2);
    EXPECT_TRUE(DEKE_MarkInput(actor));
    EXPECT_EQ(DEKE_State().puckLost, 1);
}

TEST_F(Deke, EventsChainShootPassAndFollowLinks) {
    ASSERT_TRUE(DEKE_StartPerson(actor));
    DEKE_NoteInput(actor, 6);
    // Move 6 chains from frame 12 less the tree's slack of 4.
    Event(69, 7, 30);
    EXPECT_EQ(actor->anim.request.anim, 69);
    Event(69, 8, 30);
    EXPECT_EQ(actor->anim.request.anim, 79);
    EXPECT_EQ(actor->anim.request.mode, 0x11);
    EXPECT_EQ(DEKE_State().currentMove, 6);

    // 79 passes on frame 6 (variant 4): a quick pass is released at once.
    Event(79, 6, 30);
    EXPECT_EQ(PASS_GetCurrent().actor, actor->handle);
    EXPECT_EQ(PASS_GetCurrent().actionClass, 4);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, -1);
    ASSERT_NE(AI_GetPuck()->trajectory, nullptr);
    EXPECT_GT(AI_GetPuck()->trajectory->speed, 0.0f) << "the puck flies";
    // He has the puck again for the moves that follow.
    PUCK_Get()->owner = actor->handle;
    AI_GetPuck()->SetOwnerHandle(actor->handle);

    // The special move 92 chains 69 to 84 unchained, once.
    DEKE_NoteInput(actor, 92);
    Event(69, 3, 30);
    EXPECT_EQ(actor->anim.request.anim, 84);
    EXPECT_EQ(actor->anim.request.mode, 1);
    EXPECT_EQ(DEKE_State().special90Used, 1);
    EXPECT_EQ(DEKE_State().pending90, -1);

    // 74 shoots on frame 10 and, near its end, hands over to its link.
    DEKE_State().committed = 0;
    Event(74, 10, 30);
    EXPECT_EQ(SHOT_GetCurrent().actor, actor->handle);
    Event(74, 27, 30);
    EXPECT_EQ(actor->anim.request.anim, 79);
}

TEST_F(Deke, LosingThePuckEndsTheDekeOnTheNextEvent) {
    ASSERT_TRUE(DEKE_StartPerson(actor));
    PUCK_Get()->owner = -1;
    AI_GetPuck()->SetOwnerHandle(-1);
    Event(69, 5, 30);
    EXPECT_EQ(DEKE_State().currentMove, DEKE_MOVE_LOST);
    EXPECT_EQ(DEKE_HistoryNewest(), DEKE_MOVE_LOST);
    EXPECT_EQ(DEKE_State().puckLost, 1);
    EXPECT_EQ(Flags() & AICTL_DEKE, 0u); // ended
}

TEST_F(Deke, AnEmptyTreeEndsEachDekeAfterItsFirstAnimation) {
    DEKETREE_Free();
    ASSERT_TRUE(DEKE_StartComputer(actor, 1));
    const std::int32_t first = actor->anim.request.anim;
    Event(first, 10, 30);
    EXPECT_EQ(actor->anim.request.anim, first);
    EXPECT_NE(Flags() & AICTL_DEKE, 0u);
    Event(first, 27, 30); // no link at its end
    EXPECT_EQ(actor->anim.request.anim, first);
    EXPECT_EQ(Flags() & AICTL_DEKE, 0u);
}

TEST_F(Deke, AStickHandlerSteersAtHisOrdersTargetWithinItsSpeed) {
    ASSERT_TRUE(AI_CreateStateMachines());
    AI_BindStateMachines(true);
    const float steer = AI_GetTuning().steerDegrees;
    AI_GetTuning().steerDegrees = 4.5f;
    CTactician& order = *AI_GetTactician(actor->handle);
    struct Case {
        std::int32_t anim;
        bool target;   // the order follows an actor
        float top;     // the order's speed, 0 none
        float facing;  // degrees after the tick
        float heading; // degrees after the tick
        float speed;
    };
    // Facing 0, heading 20 degrees, speed 10; the order's point lies to the
    // right (90 degrees). Without an animation drive the drive keeps 0.996 of
    // the speed.
    const Case cases[] = {
        {69, true, 0, 4.5f, 24.5f, 9.96f},   // steered: both turn 4.5 degrees
        {69, false, 0, 0, 18.0f, 9.96f},     // no target actor: back towards the facing
        {69, true, 6.0f, 4.5f, 24.5f, 6.0f}, // the order's speed caps the tick
        {91, true, 0, 0, 0, 9.96f},          // not stick-handling: along the facing
    };
    for (const Case& c : cases) {
        Playing(c.anim, 5, 30);
        AITrajView tr = AI_Traj(actor);
        tr.position[0] = 0;
        tr.position[2] = 1000;
        tr.SetFacing(CAngle(0.0f));
        tr.SetHeading(CAngle::FromDegreesF(20.0f));
        tr.SetSpeed(10.0f);
        order.SetTarget(2000, 0, 1000);
        order.targetActor = c.target ? AI_GetSkater(1, 2) : nullptr;
        order.topSpeed = c.top;
        DEKE_Motion(actor);
        const AITrajView after = AI_Traj(actor);
        EXPECT_NEAR(after.Facing().value, CAngle::FromDegreesF(c.facing).value, 1e-4f) << c.anim;
        EXPECT_NEAR(after.Heading().value, CAngle::FromDegreesF(c.heading).value, 1e-3f)
            << c.anim << " " << c.target;
        EXPECT_NEAR(*after.speed, c.speed, 1e-3f) << c.top;
    }
    order.targetActor = nullptr;
    AI_GetTuning().steerDegrees = steer;
    AI_BindStateMachines(false);
    AI_DestroyStateMachines();
}

} // namespace

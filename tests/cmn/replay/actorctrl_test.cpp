#include "cmn/replay/actorctrl.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// The controller that drives a trajectory in live play.
class LiveController final : public CTrajectoryController {
public:
    void OnDetach() override { ++detached; }
    int detached = 0;
};

class ReplayActorControllers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RENDER_PreInit()); }
    void TearDown() override { RENDER_ReleaseActorList(); }
    static CRenderActor& Actor(int handle) { return *RENDER_GetActorList()->Get(handle); }
};

// A replay takes a figure's trajectory and render state for its own, and its
// end gives every field back as it was: the trajectory, its live controller
// (with its own flags) and the render state, held prop slots above 15
// included, which the state word's five bits cannot name.
TEST_F(ReplayActorControllers, PlaybackLeavesTheActorAsItWasFound) {
    CTrajectory t;
    LiveController live;
    live.SetTrajectory(&t);
    live.active = 0x105;
    t.p = CFVector4(120, 0, -300, 1);
    t.h = CAngle(1.25f);
    t.keyTime = 33;
    CRenderActor& a = Actor(3);
    a.drawFlags = 0x5A;
    a.held[0] = 33;
    a.held[1] = -1;
    a.attachMode = 3;
    a.flags = 1;

    CReplayActorController c;
    c.Bind(3);
    c.Attach(&t);
    ASSERT_TRUE(c.Attached());
    EXPECT_EQ(t.controller, &c);
    EXPECT_EQ(c.SavedState() & 15u, 0xAu);
    EXPECT_EQ((c.SavedState() >> 14) & 3u, 3u);
    EXPECT_EQ((c.SavedState() >> 20) & 1u, 0u);
    // While it plays: no live indicators or props, display mode 1, drawn.
    EXPECT_EQ(a.drawFlags, 0x50u);
    EXPECT_EQ(a.held[0], -1);
    EXPECT_EQ(a.attachMode, 1);
    EXPECT_EQ(a.flags, 3);

    // Playback moves the figure.
    t.p = CFVector4(-800, 0, 40, 1);
    t.h = CAngle(3.0f);
    t.UpdateMatrix();
    c.Restore();
    EXPECT_FALSE(c.Attached());
    EXPECT_EQ(t.p.x, 120);
    EXPECT_EQ(t.p.z, -300);
    EXPECT_EQ(t.h.value, CAngle(1.25f).value);
    EXPECT_EQ(t.keyTime, 33);
    EXPECT_EQ(t.controller, &live);
    EXPECT_EQ(live.trajectory, &t);
    EXPECT_EQ(live.active, 0x105);
    EXPECT_EQ(a.drawFlags, 0x5Au);
    EXPECT_EQ(a.held[0], 33);
    EXPECT_EQ(a.held[1], -1);
    EXPECT_EQ(a.attachMode, 3);
    EXPECT_EQ(a.flags, 1);
    c.Restore(); // a second end changes nothing
    EXPECT_EQ(t.controller, &live);
    EXPECT_EQ(a.drawFlags, 0x5Au);
}

// The crowd actor is never touched: no trajectory taken, no render state.
TEST_F(ReplayActorControllers, TheCrowdIsNeverTouched) {
    CTrajectory t;
    LiveController live;
    live.SetTrajectory(&t);
    CRenderActor& crowd = Actor(41);
    crowd.drawFlags = 7;
    crowd.flags = 0;
    CReplayActorController c;
    c.Bind(41);
    c.Attach(&t);
    EXPECT_FALSE(c.Attached());
    EXPECT_EQ(t.controller, &live);
    EXPECT_EQ(live.detached, 0);
    EXPECT_EQ(crowd.drawFlags, 7u);
    EXPECT_EQ(crowd.flags, 0);
}

// A puck hidden before the replay is hidden again afterwards, whatever the
// recording showed; a shown one is shown again. The match may hold the puck
// record's flag apart from the actor's (a placed face-off puck hides only the
// record's): both come back as they were, or the match goes on differently.
TEST_F(ReplayActorControllers, ThePuckKeepsItsVisibility) {
    FakeAIWorld world;
    PUCK_Create(true);
    struct Case {
        std::uint8_t record;
        std::int32_t actor;
    };
    for (const Case k : {Case{0, 0}, Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "record " << int(k.record) << " actor " << k.actor);
        ASSERT_NE(PUCK_Get(), nullptr);
        ASSERT_NE(AI_GetPuck(), nullptr);
        PUCK_Get()->visible = k.record;
        AI_GetPuck()->visible = k.actor;
        CTrajectory t;
        CReplayActorController c;
        c.Bind(46);
        c.Attach(&t);
        ASSERT_TRUE(c.Attached());
        PUCK_SetVisible(k.actor == 0); // the recording's puck
        c.Restore();
        EXPECT_EQ(PUCK_Get()->visible, k.record);
        EXPECT_EQ(AI_GetPuck()->visible, k.actor);
    }
}

} // namespace

// The choreography's replay: records driving the figures, and the live
// match given back whole at the replay's end.
#include "cmn/ai/match/choreoplay.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/choreo.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/fieldtable.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/angle.h"
#include "support/ai_motion.h"
#include "support/player_figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Encode(const ChoreoFrame& f) {
    std::vector<std::uint8_t> out(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_Encode(f, out.data(), std::int32_t(out.size()));
    out.resize(n < 0 ? 0 : std::size_t(n));
    return out;
}

ChoreoEntry Entry(ChoreoType type, float x, float z, float facing = 0) {
    ChoreoEntry e;
    e.type = type;
    e.x = x;
    e.z = z;
    e.facing = facing;
    return e;
}

class ChoreoReplay : public AIMotionFixture {
protected:
    void SetUp() override {
        AIMotionFixture::SetUp();
        CHOREO_Release();
        ASSERT_TRUE(figures.Start());
    }
    void TearDown() override {
        CHOREO_Release();
        figures.Stop();
        AIMotionFixture::TearDown();
    }
    static void Mode(int h, int mode) { PlayerFigures::SetMode(h, mode); }
    PlayerFigures figures;
};

// The figures' whole animation state as the snapshot keeps it.
std::vector<std::uint8_t> FiguresState() {
    CStateVisitor v(1u << 19, FIELDVALUE_WHOLE);
    v.Begin(CStateVisitor::SAVE);
    PLAYERANIM_DescribeState(&v, FIELD_WHOLE_ONLY);
    EXPECT_FALSE(v.Overflowed());
    return std::vector<std::uint8_t>(v.Buffer(), v.Buffer() + v.Position());
}

// A replay: the field players' figures are seated and their requests
// flushed at its start, the records drive figures, nets and puck, and at its
// end the match's figures are back exactly as they were.
TEST_F(ChoreoReplay, AReplayDrivesTheFiguresAndTheMatchGoesOnWhereItStopped) {
    CAnimCtrlArray* pool = PLAYERANIM_GetManager()->pool;
    CAnimCtrl* playing = pool->Take();
    ASSERT_NE(playing, nullptr);
    playing->tag = 300;
    playing->frameCount = 40;
    playing->currentFrame = 7;
    playing->rate = 1;
    playing->flags = ANIM_LOOPING;
    playing->request = PLAYERANIM_GetRequest(3);
    PLAYERANIM_GetRequest(3)->active = playing;
    Mode(3, 2);
    Mode(10, 2);
    Mode(18, 2);
    Mode(25, 1);
    PLAYERANIM_GetTrajectory(3)->p = {-5, 0, 7, 1};
    PUCK_SetVisible(true);
    const std::vector<std::uint8_t> before = FiguresState();

    ChoreoFrame fa, fb;
    fa.actor[3] = Entry(CHOREO_ANIMATED, 100, 0, 0.1f);
    fb.actor[3] = Entry(CHOREO_ANIMATED, 200, 100, kAngleTwoPi - 0.1f);
    fa.actor[5] = Entry(CHOREO_ANIMATED, 60, 60);
    fb.actor[7] = Entry(CHOREO_ANIMATED, -70, 70);
    fa.actor[25] = fb.actor[25] = Entry(CHOREO_OFFICE, 0, 0);
    fa.actor[AI_HANDLE_NET_NEG] = Entry(CHOREO_NET, 0, -4920);
    fb.actor[AI_HANDLE_NET_NEG] = Entry(CHOREO_NET, 10, -4920);
    fa.actor[AI_HANDLE_PUCK] = Entry(CHOREO_PUCK, 10, 20);
    fb.actor[AI_HANDLE_PUCK] = Entry(CHOREO_PUCK, 30, 40);
    fb.actor[AI_HANDLE_PUCK].visible = true;
    const std::vector<std::uint8_t> a = Encode(fa), b = Encode(fb);

    CHOREO_ModeChange(4);
    ASSERT_TRUE(CHOREO_IsReplaying());
    EXPECT_EQ(PLAYERANIM_GetRequest(3)->active, nullptr);
    EXPECT_EQ(PlayerFigures::Mode(10), 1);
    EXPECT_EQ(PlayerFigures::Mode(18), 2); // a goalie

    ASSERT_TRUE(
        CHOREO_Play(a.data(), std::int32_t(a.size()), b.data(), std::int32_t(b.size()), 50));
    const auto mode = PlayerFigures::Mode;
    const CTrajectory* t3 = PLAYERANIM_GetTrajectory(3);
    EXPECT_FLOAT_EQ(t3->p.x, 150);
    EXPECT_FLOAT_EQ(t3->p.z, 50);
    // Half way the short way round, through facing 0: not through pi.
    EXPECT_LT(CAngle::Magnitude(t3->h), 0.01f);
    EXPECT_EQ(mode(3), 2);
    EXPECT_EQ(mode(5), 2); // only in A
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(5)->p.x, 60);
    EXPECT_EQ(mode(7), 2); // only in B
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(7)->p.x, -70);
    EXPECT_EQ(mode(10), 0); // in neither
    EXPECT_EQ(mode(25), 1);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(AI_HANDLE_NET_NEG)->p.x, 5);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(AI_HANDLE_PUCK)->p.x, 20);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(AI_HANDLE_PUCK)->p.z, 30);
    EXPECT_EQ(AI_GetPuck()->visible, 0); // A decides

    // A damaged record drives nothing; a second start keeps what the first kept.
    std::vector<std::uint8_t> bad = b;
    bad.pop_back();
    EXPECT_FALSE(
        CHOREO_Play(a.data(), std::int32_t(a.size()), bad.data(), std::int32_t(bad.size()), 0));
    EXPECT_FLOAT_EQ(t3->p.x, 150);
    CHOREO_ModeChange(5);

    CHOREO_ModeChange(1);
    EXPECT_FALSE(CHOREO_IsReplaying());
    EXPECT_EQ(FiguresState(), before);
    EXPECT_EQ(PLAYERANIM_GetRequest(3)->active, playing);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetTrajectory(3)->p.x, -5);
    EXPECT_EQ(AI_GetPuck()->visible, 1);
    // An end without a start changes nothing.
    Mode(3, 0);
    CHOREO_ModeChange(1);
    EXPECT_EQ(mode(3), 0);
    PLAYERANIM_GetRequest(3)->active = nullptr;
    pool->Give(playing);
}

// The match may hold the puck record's flag apart from the actor's (a placed
// face-off puck hides only the record's): a replay's end gives both back as
// they were, whatever the playback showed.
TEST_F(ChoreoReplay, TheEndGivesBackBothPuckFlags) {
    PUCK_Create(true);
    ASSERT_NE(PUCK_Get(), nullptr);
    ASSERT_NE(AI_GetPuck(), nullptr);
    PUCK_Get()->visible = 0;
    AI_GetPuck()->visible = 1;
    CHOREO_ModeChange(5);
    ASSERT_TRUE(CHOREO_IsReplaying());
    PUCK_SetVisible(true); // the recording's puck
    CHOREO_ModeChange(1);
    EXPECT_EQ(PUCK_Get()->visible, 0);
    EXPECT_EQ(AI_GetPuck()->visible, 1);
}

} // namespace

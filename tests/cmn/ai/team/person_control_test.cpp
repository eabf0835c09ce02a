// A person's controller drives a player through the program's own tick: the
// pad words travel in the controller packets the queue delivers, and nothing
// else reaches the simulation.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/ctrlplayer.h"
#include "cmn/ai/team/offence/deke.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/headless.h"
#include "lib/platform/core/debugflags.h"
#include "support/ai_world.h"
#include "support/ctrl_packet.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Button bits as the pad words carry them (bits 18.. of word 0).
constexpr std::uint32_t kPass = 0x2, kShoot = 0x8;

// The pad of controller 0 as the input layer would write it into the state
// message that opens every packet.
struct ScriptedPad final : CtrlFill {
    std::uint8_t dir = 0;    // 256 steps a turn, 0 along +z
    std::uint32_t level = 0; // 0..3
    std::uint32_t buttons = 0;
    void FillPacket(std::uint8_t* packet, std::int32_t) override {
        testsupport::WriteStateMessage(packet, 1);
        testsupport::SetPadWord(packet, 0,
                                dir | std::uint32_t(dir) << 8 | (level & 3) << 16 | buttons << 18);
    }
};
ScriptedPad g_pad;
CRenderActor g_render;

// The motion step takes actors that are shown with a render record.
void ShowPlayers() {
    for (int h = 0; h < 40; ++h)
        if (CAIObject* a = AIOBJ_Get(h)) {
            a->renderActor = &g_render;
            a->shown = 1;
        }
}

// Each tick's packet comes from the queue's free-running source, and its
// commands are applied, as the frame loop does before a tick.
void DeliverPacket() {
    CtrlPacketSource& source = CTRL_FreeRunningSource();
    while (source.PacketDue(nullptr) == 0) {
    }
    source.PacketDue(nullptr); // the source's "no more this frame"
    CTRL_ApplyCommands();
}

// The queue fed by the scripted pad; controller 0 plays for team 0 without
// a fixed position.
void ConnectPad(FakeAIWorld& world) {
    g_pad = ScriptedPad();
    CTRL_SetFill(&g_pad);
    CTRL_SetPacketSource(&CTRL_FreeRunningSource());
    CTRL_FreeRunningSource().Start();
    g_GameData.activeControllers = 1;
    std::memset(g_GameData.slotFlags, 0, sizeof g_GameData.slotFlags);
    world.pertick = DeliverPacket;
}
void DisconnectPad() {
    CTRL_FreeRunningSource().Stop();
    CTRL_SetPacketSource(nullptr);
    CTRL_SetFill(nullptr);
    g_GameData.activeControllers = 0;
}

class PersonControl : public ::testing::Test {
protected:
    PersonControl() : world(4242) {
        ConnectPad(world);
        program = std::make_unique<ProgramTick>(world);
    }
    ~PersonControl() override {
        program.reset();
        DisconnectPad();
    }
    void SetUp() override {
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
        MATCH().faceoff.phase = 0; // the draw is over
        for (int team = 0; team < 2; ++team)
            for (int pos = 0; pos <= 5; ++pos)
                COACH_Get(team)->PutOnIce(SKATER_Get(team * 20 + (pos == 0 ? 18 : pos - 1)), pos);
        ShowPlayers();
        // On the ice, with the roles the draw gave them.
        for (int h : {0, 1, 2, 3, 4, 18, 20, 21, 22, 23, 24, 38}) {
            SKATER_Get(h)->status = 2;
            if (SKATER_Get(h)->faceoffrole == 0)
                SKATER_Get(h)->faceoffrole = 3;
        }
    }

    std::int32_t Driven() const { return g_CtrlAssign.slot[0].player; }
    CFVector3 Where(int h) const { return AIOBJ_GetPosition(AIOBJ_Get(h)); }
    void GivePuck(int h) {
        const CFVector3 p = Where(h);
        world.PlacePuck(p.x, p.z);
        AI_GetPuck()->SetOwnerHandle(h);
        PUCK_Get()->owner = static_cast<std::int8_t>(h);
        AI_SetPuckCarrier(SKATER_Get(h));
    }

    FakeAIWorld world;
    std::unique_ptr<ProgramTick> program;
};

TEST_F(PersonControl, TheControllerDrivesATeamPlayer) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    EXPECT_LT(h, 20);
    EXPECT_EQ(AIOBJ_Get(h)->controller, 0);
    EXPECT_EQ(CONTROL_Get().rec[0].controlledHandle, h);
    // The packet's pad words reached the pad input block.
    g_pad.level = 2;
    g_pad.dir = 0x40;
    program->Tick();
    EXPECT_EQ(CONTROL_Get().pads.connected, 1);
    EXPECT_EQ(CONTROL_Get().pads.words[0][0] & 0xFF, 0x40u);
    // A snapshot restore hands the actors back to the computer; the slot
    // takes its player again at the next tick.
    AI_ReinitAllObjects();
    ASSERT_EQ(AIOBJ_Get(h)->controller, -1);
    program->Tick();
    EXPECT_EQ(AIOBJ_Get(h)->controller, 0);
}

// What the stick decides is his movement order, offset from where he
// stood when it was given.
TEST_F(PersonControl, TheSkaterSkatesWhereTheStickPoints) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    world.Place(h, 100, -200);
    const struct {
        std::uint8_t dir;
        std::uint32_t level;
        float dx, dz; // the order's offset from him
    } cases[] = {
        {0x00, 3, 0, 576},  {0x40, 3, 576, 0},         {0x80, 2, 0, -576},
        {0xC0, 1, -384, 0}, {0x20, 3, 407.3f, 407.3f},
    };
    for (const auto& c : cases) {
        g_pad.level = c.level;
        g_pad.dir = c.dir;
        const CFVector3 p = Where(h); // where the order is given, before he skates on
        program->Tick();
        ASSERT_EQ(Driven(), h);
        const CTactician* t = AI_GetTactician(h);
        EXPECT_NEAR(t->target[0] - p.x, c.dx, 1.0f) << int(c.dir);
        EXPECT_NEAR(t->target[2] - p.z, c.dz, 1.0f) << int(c.dir);
        EXPECT_EQ(t->speedClass, std::int32_t(c.level)) << int(c.dir);
    }
    // The speed burst raises a moving stick to a sprint, not a resting one.
    g_pad.level = 1;
    g_pad.buttons = 0x400;
    program->Tick();
    EXPECT_EQ(AI_GetTactician(h)->speedClass, 3);
    g_pad.level = 0;
    program->Tick();
    EXPECT_EQ(AI_GetTactician(h)->speedClass, 0);
    // Debug feature flag 9 turns the stick about.
    DEBUGFLAGS_Set(9, 1);
    g_pad.buttons = 0;
    g_pad.level = 3;
    g_pad.dir = 0x40;
    const float x = Where(h).x;
    program->Tick();
    DEBUGFLAGS_Reset();
    EXPECT_NEAR(AI_GetTactician(h)->target[0] - x, -576, 1.0f);
}

TEST_F(PersonControl, APassButtonPassesToTheMateTheStickPointsAt) {
    AI_GetTuning().passassist = 5;
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    std::int32_t right = -1, left = -1;
    for (int m = 0; m < 5; ++m) {
        if (m == h)
            continue;
        if (right < 0)
            right = m;
        else if (left < 0)
            left = m;
    }
    world.Place(h, 0, 0);
    world.Place(right, 900, 0);
    world.Place(left, -900, 0);
    for (int m = 0; m < 5; ++m)
        if (m != h && m != right && m != left)
            world.Place(m, 0, -2500);
    GivePuck(h);
    g_pad.level = 1;
    g_pad.dir = 0xC0; // towards -x
    g_pad.buttons = kPass;
    program->Tick();
    g_pad.buttons = 0;
    program->Tick();
    const ShotRecord& pass = PASS_GetCurrent();
    EXPECT_EQ(pass.receiver, left);
}

TEST_F(PersonControl, TheShotButtonFreesTheShotOnPressAndAsksForItOnRelease) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    tCanSkate* a = AI_GetSkating(h);
    world.Place(h, 0, 0);
    GivePuck(h);
    a->shoot.armed = 1;
    g_pad.buttons = kShoot;
    program->Tick();
    EXPECT_EQ(a->shoot.armed, 0); // the carrier's hold is freed at once
    program->Tick();
    EXPECT_EQ(a->shoot.armed, 0); // and stays free while held
    g_pad.buttons = 0;
    program->Tick();
    EXPECT_EQ(a->shoot.armed, 1);
}

TEST_F(PersonControl, ASwitchGoesToTheFreeMateNearestThePuck) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    // A loose puck; the nearest mate is the one to take, the driven player
    // himself, nearer still, is not free.
    g_CtrlAssign.lastswitched[0][0] = g_CtrlAssign.lastswitched[0][1] = -1;
    world.PlacePuck(0, 3000);
    AI_GetPuck()->SetOwnerHandle(-1);
    PUCK_Get()->owner = -1;
    std::int32_t nearest = -1;
    for (int m = 0, k = 0; m < 5; ++m) {
        if (m == h)
            continue;
        world.Place(m, 200.0f * float(k), 2500.0f - 300.0f * float(k));
        if (k++ == 0)
            nearest = m;
    }
    world.Place(h, 0, 2950);
    // The team's on-ice list by distance to the puck, as the match keeps it.
    Coach* c = COACH_Get(0);
    std::fill(std::begin(c->onice), std::end(c->onice), -1);
    std::vector<std::int32_t> order = {0, 1, 2, 3, 4};
    std::sort(order.begin(), order.end(), [&](int x, int y) { return Where(x).z > Where(y).z; });
    std::copy(order.begin(), order.end(), c->onice);
    g_pad.buttons = kPass; // the switch button shares the pass bit
    program->Tick();
    EXPECT_EQ(Driven(), h); // a press alone does not switch
    g_pad.buttons = 0;
    program->Tick();
    EXPECT_EQ(Driven(), nearest);
    EXPECT_EQ(AIOBJ_Get(h)->controller, -1);
    EXPECT_EQ(AIOBJ_Get(nearest)->controller, 0);
    EXPECT_EQ(CONTROL_Get().rec[0].controlledHandle, nearest);
}

TEST_F(PersonControl, TheModifierAndDekeButtonsBeatTheDefenderInFront) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    world.Place(h, 500, 0);
    AIOBJ_Get(h)->facing = 0;
    world.Place(20, 500, 300); // straight ahead, nearest the puck of his team
    for (int m : {21, 22, 23, 24})
        world.Place(m, -1500, -2000 - 100.0f * float(m));
    GivePuck(h);
    g_pad.buttons = 0x800; // the modifier alone does nothing
    program->Tick();
    world.recorder.Clear();
    g_pad.buttons = 0x800 | 0x10;
    program->Tick();
    const auto spins = world.recorder.Of(10);
    ASSERT_EQ(spins.size(), 1u);
    ASSERT_EQ(spins[0]->args.size(), 4u);
    EXPECT_EQ(spins[0]->args[0], 0); // on the x >= 0 side
    EXPECT_EQ(spins[0]->args[1], h);
    EXPECT_EQ(DEKE_State().beatenDefender, 20);
    // Held on, the press is not repeated.
    world.recorder.Clear();
    program->Tick();
    EXPECT_TRUE(world.recorder.Of(10).empty());
}

TEST_F(PersonControl, AtTheDrawOnlyTheCentreTakesTheFaceoffButton) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    Skater* s = SKATER_Get(h);
    ASSERT_NE(s->role, nullptr);
    const struct {
        std::uint8_t strategyPosition;
        std::uint32_t level;
        std::uint8_t dir;
        int direction;                               // the draw record's direction, -1 untouched
    } cases[] = {{3, 2, 0x40, -1}, {4, 2, 0x40, 2}}; // a wing's press is not a draw
    for (const auto& c : cases) {
        MATCH().draw.direction[0] = 99;
        s->lock = 0;
        MATCH().faceoff.phase = 3;
        s->role->strategyPosition = c.strategyPosition;
        g_pad.level = c.level;
        g_pad.dir = c.dir;
        g_pad.buttons = kPass; // the face-off button shares the pass bit
        program->Tick();
        const int got = MATCH().draw.direction[0];
        g_pad.buttons = 0;
        program->Tick();
        const int want = c.direction == -1 ? 99 : c.direction;
        EXPECT_EQ(got, want) << int(c.strategyPosition);
    }
}

TEST_F(PersonControl, APersonsGoalieCoversAPuckHeldTooLong) {
    // Held 60 ticks: with a pass button down he charges a pass instead.
    for (const bool charging : {true, false}) {
        ASSERT_TRUE(CTRLASSIGN_SetPlayer(18, 0));
        auto* g = static_cast<tGoalie*>(AIOBJ_Get(18));
        g->goalieState = 0;
        g->goalieFlags = 0;
        GivePuck(18);
        g_PuckPossession.frameswithpuck = 60;
        g_pad.buttons = charging ? kPass : 0;
        program->Tick();
        ASSERT_EQ(Driven(), 18);
        EXPECT_EQ(g->goalieState == 9, !charging) << charging;
        EXPECT_EQ((g->goalieFlags & 0x04) != 0, !charging) << charging;
        EXPECT_EQ(CONTROL_Get().rec[0].ctlFlags & CTLF_PASS_CHARGE, charging ? 1u : 0u);
        g_pad.buttons = 0;
        CTRLASSIGN_ReleaseSlot(0);
    }
}

TEST_F(PersonControl, TheComputerTakesOverAReleasedSkater) {
    const std::int32_t h = Driven();
    ASSERT_GE(h, 0);
    g_GameData.activeControllers = 0;
    CTRLASSIGN_LoadFromSetup();
    program->Tick();
    EXPECT_LT(Driven(), 0);
    EXPECT_EQ(AIOBJ_Get(h)->controller, -1);
    EXPECT_EQ(CONTROL_Get().rec[0].controlledHandle, -1);
    // His pad no longer moves him: the stick held one way, the AI skates
    // him as it likes, and the decoded pad stays empty for him.
    g_pad.level = 3;
    g_pad.buttons = kShoot;
    program->Tick();
    EXPECT_EQ(CONTROL_Pad().buttonsHeld, 0u);
}

} // namespace

// The same packets give the same hash stream twice, other packets another.
TEST(PersonControlStream, TheSamePacketsGiveTheSameHashStream) {
    auto run = [](int turn) {
        std::vector<std::uint64_t> hashes;
        FakeAIWorld world(99);
        world.UseMilestones();
        ConnectPad(world);
        {
            ProgramTick program(world);
            ShowPlayers();
            for (int t = 0; t < 240; ++t) {
                g_pad.level = (t / 30) % 4;
                g_pad.dir = static_cast<std::uint8_t>(t * turn);
                g_pad.buttons = (t % 23 < 3 ? kPass : 0) | (t % 37 < 5 ? kShoot : 0);
                program.Tick();
                hashes.push_back(HEADLESS_StateHash());
            }
        }
        DisconnectPad();
        return hashes;
    };
    const std::vector<std::uint64_t> a = run(7);
    const std::vector<std::uint64_t> b = run(7);
    ASSERT_EQ(a.size(), 240u);
    EXPECT_NE(a.front(), 0u);
    EXPECT_EQ(a, b);
    // Other packets steer him elsewhere: the stream follows the packets.
    EXPECT_NE(a, run(3));
}

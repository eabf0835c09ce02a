#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/referee.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "support/ai_world.h"
#include "support/fake_reactions.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t kOffsides = 1u << 9, kIcing = 1u << 10, kTwoLine = 1u << 11;
// Frames of a pass animation still to play when the puck leaves the stick.
constexpr std::int32_t kPassFramesLeft = 20;

// Live play in period 0: team 0 attacks positive z, team 1 negative z; every
// player stands on the red line.
class Rules : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }

    // A new match, live after the opening face-off.
    void Fresh() {
        program.reset();
        holder.reset();
        holder = std::make_unique<FakeAIWorld>();
        FakeAIWorld& world = W();
        program = std::make_unique<ProgramTick>(world);
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
        GAMEOPT_SetWord(kOffsides | kIcing | kTwoLine);
        world.DressLineups();
        for (int h = 0; h < AI_SKATER_HANDLES; ++h)
            world.Place(h, 0, 0);
        world.PlacePuck(0, 0);
        world.recorder.Clear();
    }
    FakeAIWorld& W() { return *holder; }

    // Arguments of the recorded broadcasts of an event.
    std::vector<std::vector<std::int32_t>> Args(std::int32_t id) const {
        std::vector<std::vector<std::int32_t>> out;
        for (const RecordedEvent* e : holder->recorder.Of(id))
            out.push_back(e->hasargs ? e->args : std::vector<std::int32_t>{});
        return out;
    }
    bool Stopped(std::int32_t reason) const {
        return GAMESTATE_Get() == GAME_STATE_STOPPAGE && g_GameFlow.reason == reason &&
               GAME_IsStoppageFlagSet();
    }
    static void ExpectSpot(int column, int row) {
        const FaceoffSpot s = RULES_GetFaceoffSpot();
        EXPECT_EQ(s.column, column);
        EXPECT_EQ(s.row, row);
    }

    // The puck code gives the puck to the player standing at it.
    void TakePuck(int handle) {
        const float* at = PUCK_Get()->position;
        W().Place(handle, at[0], at[2]);
        ASSERT_TRUE(PUCK_GiveTo(AI_GetObject(handle)));
    }
    // The carrier plays the puck toward (x, z), as a pass or a dump leaves
    // his stick, and lets it go; he cannot take it again before his pass
    // animation would end.
    static void PlayPuckToward(int handle, float x, float z, float speed) {
        auto* traj = CLASS_cast<CPuckTrajectory*>(AI_GetPuck()->trajectory);
        ASSERT_NE(traj, nullptr);
        PUCK_LaunchToward(traj, CFVector3(x, 0, z), speed);
        CAIObject* carrier = AI_GetObject(handle);
        carrier->ReleasePuck(0);
        carrier->pickupDelay = kPassFramesLeft;
    }
    // Live ticks until test holds; false when it does not within limit.
    template <class Test> bool TickUntil(Test test, int limit = 120) {
        for (int i = 0; i < limit && !test(); ++i)
            program->Tick();
        return test();
    }

    std::unique_ptr<FakeAIWorld> holder;
    std::unique_ptr<ProgramTick> program; // made after the world, gone before it
    RuleEventBlock& r = RULES().ruleevent;
};

TEST_F(Rules, RinkFollowsTheRinkType) {
    for (const std::uint32_t type : {0u, 1u, 2u, 3u}) {
        GAMEOPT_SetWord(type << 17);
        AIARENA_SetRinkSize();
        const bool wide = type == 1 || type == 2;
        EXPECT_EQ(AIARENA_IsWideRink(), wide);
        EXPECT_EQ(AIARENA_Get().width, wide ? 4800.0f : 4080.0f);
        EXPECT_EQ(AIARENA_Get().halfwidth, wide ? 2400.0f : 2040.0f);
        EXPECT_EQ(AIARENA_Get().widerink, wide ? 1 : 0);
        EXPECT_EQ(AIARENA_Get().goalline, 4176.0f);
    }
}

TEST_F(Rules, PuckInAttackZoneUsesDifferentMarginsAtTheTwoEnds) {
    const struct {
        float z;
        bool in;
    } cases[] = {{1310, false}, {1311, true}, {-1295, false}, {-1296, true}, {0, false}};
    for (const auto& c : cases) {
        W().PlacePuck(0, c.z);
        EXPECT_EQ(RULES_IsPuckInAttackZone(), c.in) << c.z;
    }
}

TEST_F(Rules, PlayerOverLineNeedsBothSkatesBeyondTheEdge) {
    Skater* p = SKATER_Get(1);  // attacks positive z
    Skater* q = SKATER_Get(21); // attacks negative z
    W().Place(1, 0, 1600);
    EXPECT_TRUE(RULES_IsPlayerOverLine(p, 1316, true));
    W().Place(1, 0, 1100);
    EXPECT_FALSE(RULES_IsPlayerOverLine(p, 1316, true));
    W().Place(1, 2100, 1600); // beyond the side boards
    EXPECT_FALSE(RULES_IsPlayerOverLine(p, 1316, true));

    W().Place(1, 0, 1400);
    p->skate[0][2] = 1380; // past the far edge 1372
    p->skate[1][2] = 1360; // one skate on the near side keeps him onside
    EXPECT_FALSE(RULES_IsPlayerOverLine(p, 1316, true));
    EXPECT_TRUE(RULES_IsPlayerOverLine(p, 1316, false)); // near edge 1295
    p->skate[1][1] = 57;                                 // a lifted skate counts as over
    EXPECT_TRUE(RULES_IsPlayerOverLine(p, 1316, true));

    // The other team reads its skates with z negated.
    W().Place(21, 0, -1400);
    q->skate[0][2] = -1380;
    q->skate[1][2] = -1380;
    EXPECT_TRUE(RULES_IsPlayerOverLine(q, 1316, true));
    q->skate[1][2] = -1360;
    EXPECT_FALSE(RULES_IsPlayerOverLine(q, 1316, true));
}

TEST_F(Rules, PlayerZoneAndDefendersAhead) {
    // Narrow rink: e = 4080 / 4 - 96 = 924; the deep line d = 2962.
    const struct {
        float x, z;
        int zone;
    } cases[] = {{0, 1000, 8},     {-500, 3000, 2}, {0, 3000, 2}, {500, 3000, 3},
                 {-1000, 3000, 1}, {1000, 3000, 4}, {0, 2000, 6}, {-1000, 2000, 5},
                 {1000, 2000, 7},  {0, 1316, -1}};
    Skater* p = SKATER_Get(1);
    for (const auto& c : cases) {
        // Team 0 reads (x, z) as (-x, z): mirror x so the frame sees c.x.
        W().Place(1, -c.x, c.z);
        EXPECT_EQ(RULES_GetPlayerZone(p, 1), c.zone) << c.x << "," << c.z;
    }
    // Read in the frame of the other team when the defending team is his own.
    W().Place(1, 0, -2000);
    EXPECT_EQ(RULES_GetPlayerZone(p, 0), 6);
    g_PuckPossession.team = 1;
    EXPECT_EQ(RULES_GetPlayerZone(p, -1), 6);
    g_PuckPossession.team = 0;
    EXPECT_EQ(RULES_GetPlayerZone(p, -1), 8);

    // Two defenders nearer the net team 0 attacks; the goalie never counts.
    W().Place(1, 0, 2000);
    W().Place(21, 0, 2500);
    W().Place(22, 0, 2100);
    W().Place(23, 0, 1900);
    W().Place(38, 0, 4000);
    EXPECT_EQ(RULES_CountDefendersAhead(p, 0), 2);
    EXPECT_EQ(RULES_CountDefendersAhead(p, -1), 2); // team 0 in possession
    g_PuckPossession.team = 1;
    EXPECT_EQ(RULES_CountDefendersAhead(p, -1), 0);
}

TEST_F(Rules, DelayedOffsideIsJudgedWhenThePuckEntersTheZone) {
    W().PlacePuck(300, 500);
    W().TouchPuck(3); // team 0 plays the puck in the neutral zone
    W().Place(1, 0, 1600);
    EXPECT_EQ(RULES_Update(), 0);
    EXPECT_EQ(r.offside, 1);
    EXPECT_EQ(r.offsideplayer, 1);
    EXPECT_EQ(W().recorder.Of(62).size(), 1u);
    EXPECT_TRUE(REFEREE_IsWhistleRaised());
    RULES_Update(); // raised once only
    EXPECT_EQ(W().recorder.Of(62).size(), 1u);

    W().PlacePuck(300, 1400);
    EXPECT_EQ(RULES_Update(), 1);
    EXPECT_TRUE(Stopped(7));
    EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{3, 7, 1, -1}}));
    EXPECT_FALSE(REFEREE_IsWhistleRaised());
    EXPECT_EQ(REFEREE_GetState(), REF_TO_SPOT);
    // The puck was played outside the passer's own half: the spot follows the puck.
    ExpectSpot(2, 3);

    // The face-off clears the block and the pending offside event.
    W().recorder.Clear();
    RULES_ResetForFaceoff();
    EXPECT_EQ(W().recorder.Ids(), std::vector<std::int32_t>{63});
    EXPECT_EQ(r.offside, 0);
    EXPECT_EQ(r.offsideplayer, -1);
    EXPECT_EQ(r.pendingevents, 0);
}

TEST_F(Rules, OffsidePassFromTheOwnHalfFacesOffWhereThePassWasMade) {
    W().Place(3, -400, -500);
    W().PlacePuck(-400, -500);
    W().TouchPuck(3);
    EXPECT_EQ(r.touchzone[0], 1);
    W().Place(1, 0, 1600);
    RULES_Update();
    W().PlacePuck(200, 1400);
    RULES_Update();
    EXPECT_TRUE(Stopped(7));
    ExpectSpot(0, 1); // the passer's side, neutral zone of his half

    // Team 1 passing from behind its own blue line: its end is at positive z.
    Fresh();
    W().Place(23, 300, 2000);
    W().PlacePuck(300, 2000);
    W().TouchPuck(23);
    EXPECT_EQ(r.touchzone[1], 2);
    W().Place(21, 0, -1600);
    RULES_Update();
    W().PlacePuck(0, -1400);
    RULES_Update();
    EXPECT_TRUE(Stopped(7));
    ExpectSpot(2, 4);
}

TEST_F(Rules, OffsideIsClearedByTaggingUpAndNeverFlagsTheCarrier) {
    W().PlacePuck(0, 500);
    W().TouchPuck(3);
    W().Place(1, 0, 1600);
    RULES_Update();
    W().Place(1, 0, 1000); // back onside before the puck enters
    RULES_Update();
    EXPECT_EQ(r.offside, 0);
    EXPECT_EQ(W().recorder.Of(63).size(), 1u);
    EXPECT_FALSE(REFEREE_IsWhistleRaised());

    // The carrier skating ahead of the puck over the line is not offside.
    W().Place(1, 0, 1500);
    PUCK_SetOwnerHandle(1);
    W().PlacePuck(0, 1200);
    RULES_Update();
    EXPECT_EQ(r.offside, 0);
    W().PlacePuck(0, 1400);
    RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());

    // With Offsides off nothing is flagged.
    PUCK_SetOwnerHandle(-1);
    GAMEOPT_SetWord(kIcing);
    W().PlacePuck(0, 500);
    RULES_Update();
    EXPECT_EQ(r.offside, 0);
    W().PlacePuck(0, 1400);
    RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
}

// Team 0 ices the puck: played from its own half, past the far goal line.
class Icing : public Rules {
protected:
    void IceThePuck() {
        W().PlacePuck(0, -500);
        W().TouchPuck(1);
        ASSERT_EQ(r.icing, 1);
        tPuck* puck = PUCK_Get();
        puck->speed = 100;
        W().PlacePuck(-600, 4300);
    }
};

TEST_F(Icing, TouchIcingIsCalledWhenADefendingSkaterTouchesFirst) {
    IceThePuck();
    RULES_Update();
    EXPECT_EQ(r.icing, 2);
    EXPECT_EQ(W().recorder.Of(64).size(), 1u);
    EXPECT_TRUE(REFEREE_IsWhistleRaised());
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    RULES_Update();
    EXPECT_EQ(W().recorder.Of(64).size(), 1u);

    W().TouchPuck(21);
    EXPECT_TRUE(Stopped(6));
    EXPECT_EQ(Args(35), (std::vector<std::vector<std::int32_t>>{{21, -1, -1, -1}}));
    EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{1, 6, -1, -1}}));
    ExpectSpot(0, 0); // the icing team's end
    W().recorder.Clear();
    RULES_ResetForFaceoff();
    EXPECT_EQ(W().recorder.Ids(), std::vector<std::int32_t>{65});
}

TEST_F(Icing, AutomaticIcingIsCalledTheTickThePuckPassesTheLine) {
    const struct {
        std::uint32_t reftype, rink;
        bool automatic;
    } cases[] = {{1, 0, true}, {2, 1, true}, {2, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        Fresh();
        GAMEOPT_SetWord(kOffsides | kIcing | c.reftype << 25 | c.rink << 17);
        IceThePuck();
        W().PlacePuck(600, 4200); // not yet past goal line + 40
        RULES_Update();
        EXPECT_EQ(r.icing, 1);
        W().PlacePuck(600, 4217);
        RULES_Update();
        EXPECT_EQ(GAME_IsStoppageFlagSet(), c.automatic) << c.reftype << " " << c.rink;
        if (c.automatic) {
            EXPECT_TRUE(Stopped(6));
            EXPECT_EQ(Args(35),
                      (std::vector<std::vector<std::int32_t>>{{}})); // -1 alone: no arguments
            EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{1, 6, -1, -1}}));
            ExpectSpot(2, 0);
        }
    }
}

TEST_F(Icing, IsWavedOff) {
    // The defending goalie plays it.
    IceThePuck();
    RULES_Update();
    W().TouchPuck(38);
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    EXPECT_FALSE(RULES_IsIcingArmedAgainst(1)); // his own clearance may be icing now
    EXPECT_TRUE(RULES_IsIcingArmedAgainst(0));
    RULES_Update();
    EXPECT_EQ(W().recorder.Of(65).size(), 1u);
    EXPECT_FALSE(REFEREE_IsWhistleRaised());

    // The icing team reaches it first.
    Fresh();
    IceThePuck();
    RULES_Update();
    W().TouchPuck(2);
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    EXPECT_EQ(Args(35), (std::vector<std::vector<std::int32_t>>{{2, -1, -1, -1}}));
    EXPECT_EQ(r.icing, 0);

    // The puck dies on the goal line.
    Fresh();
    IceThePuck();
    W().PlacePuck(900, 4150);
    PUCK_Get()->speed = 20;
    RULES_Update();
    EXPECT_EQ(r.icing, 0);

    // A defender is at the puck that is not outrunning the icer.
    Fresh();
    IceThePuck();
    W().PlacePuck(1500, 3000);
    PUCK_Get()->speed = 50;
    W().Place(1, 0, 2000);
    W().Place(22, 1500, 3300);
    RULES_Update();
    EXPECT_EQ(r.icing, 0);

    // A team with fewer skaters allowed never arms icing.
    Fresh();
    COACH_Get(0)->skatersAllowed = 4;
    W().PlacePuck(0, -500);
    W().TouchPuck(1);
    EXPECT_EQ(r.icing, 0);
    EXPECT_FALSE(RULES_IsIcingArmedAgainst(1));

    // Icing off.
    Fresh();
    GAMEOPT_SetWord(kOffsides);
    IceThePuck();
    RULES_Update();
    EXPECT_EQ(r.icing, 0);
    EXPECT_TRUE(W().recorder.Of(64).empty());
}

// Team 0's player 1 carries the puck and dumps it at the far end; the icing
// is judged by who picks it up, on the program's tick.
TEST_F(Icing, ADumpIsIcedAndJudgedByWhoPicksItUp) {
    enum Outcome { kNone, kWhistled, kWavedOff, kTouchedUp };
    const struct {
        float from;         // where he lets it go, along the rink
        int skatersallowed; // team 0's
        int taker;
        Outcome outcome;
    } cases[] = {
        {-2000, 5, 21, kWhistled}, // a defending skater
        {-2000, 5, 38, kWavedOff}, // the defending goalie
        {-2000, 5, 2, kTouchedUp}, // the icer's team-mate
        {-200, 5, 21, kWhistled},  // from just inside his own half
        {300, 5, 21, kNone},       // from beyond the red line
        {-2000, 4, 21, kNone},     // short-handed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " taker " << c.taker);
        Fresh();
        GAMEOPT_SetWord(kOffsides | kIcing); // his team-mates skate up beyond the red line
        COACH_Get(0)->skatersAllowed = c.skatersallowed;
        W().PlacePuck(1000, c.from);
        TakePuck(1);
        PlayPuckToward(1, 1000, 4700, 150);
        ASSERT_TRUE(TickUntil([] { return PUCK_Get()->position[2] > 4300; }));
        ASSERT_EQ(GAME_GetLastTouchHandle(), 1); // nobody else played it
        EXPECT_EQ(W().recorder.Of(64).size(), c.outcome == kNone ? 0u : 1u);
        EXPECT_EQ(REFEREE_IsWhistleRaised(), c.outcome != kNone);

        TakePuck(c.taker);
        EXPECT_EQ(Stopped(RULE_ICING), c.outcome == kWhistled);
        if (c.outcome == kWhistled) {
            EXPECT_EQ(Args(35), (std::vector<std::vector<std::int32_t>>{{c.taker, -1, -1, -1}}));
            EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{1, 6, -1, -1}}));
            ExpectSpot(2, 0); // the icing team's end
            continue;
        }
        const auto touchedup = c.outcome == kTouchedUp
                                   ? std::vector<std::vector<std::int32_t>>{{c.taker, -1, -1, -1}}
                                   : std::vector<std::vector<std::int32_t>>{};
        EXPECT_EQ(Args(35), touchedup);
        program->Tick();
        EXPECT_FALSE(GAME_IsPlayStopped());
        EXPECT_EQ(r.icing, 0);
        EXPECT_EQ(W().recorder.Of(65).size(), c.outcome == kNone ? 0u : 1u);
        EXPECT_FALSE(REFEREE_IsWhistleRaised());
    }
}

// Team 1 played the puck last; team 0's player 3 takes it in the neutral zone.
TEST_F(Rules, APickupAndAReleaseMoveThePlayToTheTakersTeam) {
    // A delayed penalty on team 0 is whistled when team 0 takes the puck.
    W().PlacePuck(0, 800);
    ASSERT_NE(AI_GetObject(21), nullptr);
    PUCK_RecordTouch(AI_GetObject(21), false);
    RULES_SignalInfraction(SKATER_Get(4), 24, 0);
    program->Tick();
    EXPECT_FALSE(GAME_IsPlayStopped());
    TakePuck(3);
    EXPECT_EQ(r.lasttouchteam, 0);
    program->Tick();
    EXPECT_TRUE(Stopped(24));

    // His team-mate waiting inside the zone is offside when he passes the
    // puck in.
    Fresh();
    W().PlacePuck(0, 800);
    PUCK_RecordTouch(AI_GetObject(21), false);
    W().Place(1, -800, 1700);
    TakePuck(3);
    program->Tick();
    EXPECT_EQ(r.offsideplayer, 1);
    EXPECT_EQ(W().recorder.Of(62).size(), 1u);
    PlayPuckToward(3, -800, 2500, 60);
    EXPECT_EQ(r.touchzone[0], 0); // played from beyond his own half
    ASSERT_TRUE(TickUntil([] { return GAME_IsStoppageFlagSet(); }, 30));
    EXPECT_TRUE(Stopped(RULE_OFFSIDE));
    EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{3, 7, 1, -1}}));
    ExpectSpot(0, 3); // by the puck: outside his own half

    // Taken back by team 1: the offside team no longer has it.
    Fresh();
    W().PlacePuck(0, 800);
    PUCK_RecordTouch(AI_GetObject(3), false);
    W().Place(1, -800, 1700);
    program->Tick();
    ASSERT_EQ(r.offside, 1);
    TakePuck(22);
    EXPECT_EQ(r.lasttouchteam, 1);
    EXPECT_EQ(r.offside, 0);
    PlayPuckToward(22, 0, 1500, 40);
    ASSERT_TRUE(TickUntil([] { return PUCK_Get()->position[2] > 1400; }, 30));
    program->Tick();
    EXPECT_FALSE(GAME_IsPlayStopped());
    EXPECT_EQ(W().recorder.Of(63).size(), 1u);

    // A face-off winner takes the puck while play is still stopped: his team
    // has played it once he lets it go.
    Fresh();
    W().PlacePuck(0, 0);
    PUCK_RecordTouch(AI_GetObject(21), false);
    GAME_SetStoppage();
    TakePuck(3);
    EXPECT_EQ(r.lasttouchteam, 1);
    GAME_ClearStoppage();
    PlayPuckToward(3, 0, -500, 20);
    EXPECT_EQ(r.lasttouchteam, 0);
}

TEST_F(Rules, TwoLinePassIsCalledWhenAFlaggedPlayerTakesThePass) {
    W().Place(1, 500, -1500);
    W().PlacePuck(500, -1500);
    W().TouchPuck(1);
    EXPECT_EQ(r.twoline, 1);
    EXPECT_EQ(r.touchzone[0], 2);
    W().Place(2, 0, 400); // handle 2 holds line position 3
    W().PlacePuck(200, 40);
    RULES_Update();
    EXPECT_EQ(r.twoline, 1); // armed until the pass crosses the red line
    W().PlacePuck(200, 100);
    RULES_Update();
    EXPECT_EQ(r.twoline, 2);
    EXPECT_EQ(r.twolineflags, 1 << 3);
    W().TouchPuck(2);
    EXPECT_TRUE(Stopped(8));
    EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{1, 8, -1, -1}}));
    ExpectSpot(2, 0); // the passer's end

    // A player who comes back is unflagged; with no flag left the watch ends.
    Fresh();
    W().Place(1, 500, -1500);
    W().PlacePuck(500, -1500);
    W().TouchPuck(1);
    W().Place(2, 0, 400);
    W().PlacePuck(200, 100);
    RULES_Update();
    W().Place(2, 0, -200);
    RULES_Update();
    EXPECT_EQ(r.twoline, 0);
    W().TouchPuck(2);
    EXPECT_FALSE(GAME_IsStoppageFlagSet());

    // With TwoLinePass off the watch never starts.
    Fresh();
    GAMEOPT_SetWord(kOffsides | kIcing);
    W().Place(1, 500, -1500);
    W().PlacePuck(500, -1500);
    W().TouchPuck(1);
    W().Place(2, 0, 400);
    W().PlacePuck(200, 100);
    RULES_Update();
    EXPECT_EQ(r.twoline, 0);
    W().TouchPuck(2);
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
}

TEST_F(Rules, SignalledStoppagesBlowAtTheNextUpdate) {
    const struct {
        std::int32_t reason;
        std::int32_t carrier; // -1 loose
        float x, z;           // of the puck, or of the carrier
        int column, row;
    } cases[] = {
        {11, -1, -200, -2000, 0, 0}, // puck out of play: spot by the puck
        {11, -1, 200, 500, 2, 3},
        {12, 2, 500, 2000, 2, 3},  // a carrier in the zone he attacks:
                                   // neutral-zone spot
        {12, 22, 500, 2000, 2, 4}, // ... in his own end
        {12, 22, -500, -2000, 0, 1},
        {15, -1, 100, 3000, 2, 4},
        {3, -1, 1000, 3000, 1, 2},
    };
    for (const auto& c : cases) {
        Fresh();
        W().PlacePuck(c.x, c.z);
        if (c.carrier >= 0) {
            W().Place(c.carrier, c.x, c.z);
            PUCK_SetOwnerHandle(c.carrier);
        }
        RULES_SignalInfraction(nullptr, c.reason, 0);
        EXPECT_TRUE(RULES_IsCallPending());
        EXPECT_TRUE(GAME_IsPlayStopped());
        EXPECT_EQ(RULES_Update(), 1);
        EXPECT_EQ(g_GameFlow.reason, c.reason);
        const FaceoffSpot s = RULES_GetFaceoffSpot();
        EXPECT_EQ(s.column, c.column) << c.reason << " " << c.z;
        EXPECT_EQ(s.row, c.row) << c.reason << " " << c.z;
        EXPECT_TRUE(W().recorder.Of(50).empty());
    }
}

TEST_F(Rules, PuckFrozenFacesOffWhereTheLastToucherPlayedIt) {
    W().Place(21, -700, 2000); // team 1 in its own end
    W().PlacePuck(-700, 2000);
    W().TouchPuck(21);
    W().Place(21, 700, 0); // where he is now does not matter
    RULES_SignalInfraction(nullptr, 10, 0);
    RULES_Update();
    EXPECT_TRUE(Stopped(10));
    ExpectSpot(0, 4);
    EXPECT_EQ(REFEREE_Get().takepuck, 1);
}

TEST_F(Rules, GoalieFreezeStopsPlayOnceTheHoldRunsOut) {
    W().Place(38, 100, -4000);
    W().PlacePuck(100, -4000);
    PUCK_SetOwnerHandle(38);
    GOALIEHOLD_Get().limit = 60;
    GOALIEHOLD_Get().counter = 60;
    RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    GOALIEHOLD_Get().counter = 61;
    MATCH().secondsleft = 0; // at 0:00 no rule is checked
    MATCH().ticksleft = 0;
    RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    MATCH().ticksleft = 1;
    EXPECT_EQ(RULES_Update(), 1);
    EXPECT_TRUE(Stopped(14));
    EXPECT_EQ(Args(48), (std::vector<std::vector<std::int32_t>>{{38, 14, -1, -1}}));
    ExpectSpot(2, 0);
}

TEST_F(Rules, PenaltiesAreDelayedUntilTheOffendingTeamTouchesThePuck) {
    Skater* offender = SKATER_Get(21);
    COACH_Get(0)->goalieInNet = SKATER_Get(18);
    RULES_SignalInfraction(offender, 24, 0x12);
    EXPECT_EQ(r.playstate, 3);
    EXPECT_FALSE(GAME_IsPlayStopped());
    EXPECT_EQ(offender->penaltycount, 1);
    EXPECT_EQ(Args(47), (std::vector<std::vector<std::int32_t>>{{21, 24, 0x12, -1}}));
    ASSERT_EQ(W().recorder.Of(49).size(), 1u);
    InfractionRecord rec;
    std::memcpy(&rec, W().recorder.Of(49)[0]->payload.data(), sizeof rec);
    EXPECT_EQ(rec.bits, 1u | 21u << 1); // the puck is loose: team 0 plays on
    EXPECT_EQ(rec.reason, 24);
    EXPECT_EQ(rec.flags, 0x12);
    EXPECT_EQ(rec.team, 1);
    EXPECT_EQ(rec.othergoalie, 18);
    // Split in two records; the player is counted once.
    const PenaltyList& list = PENALTY_GetList();
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.records[0].flags, 2);
    EXPECT_EQ(list.records[1].flags, 16);
    EXPECT_EQ(list.records[1].player, 1);
    EXPECT_EQ(list.teampenalties[1], 1);

    // A second call on the same team keeps the call delayed.
    RULES_SignalInfraction(SKATER_Get(22), 21, 0);
    EXPECT_EQ(r.playstate, 3);
    RULES_Update();
    EXPECT_TRUE(REFEREE_IsWhistleRaised());
    EXPECT_FALSE(GAME_IsStoppageFlagSet());

    // Team 0 carrying it on does not stop play; team 1 taking it does.
    PUCK_SetOwnerHandle(2);
    W().TouchPuck(2);
    RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    PUCK_SetOwnerHandle(-1);
    W().TouchPuck(22);
    PUCK_SetOwnerHandle(22);
    RULES_Update();
    EXPECT_TRUE(Stopped(21));
    EXPECT_EQ(Args(50), (std::vector<std::vector<std::int32_t>>{{21, -1, -1, -1}}));
    // The announcer speaks the penalty's name through the announcement task.
    FakeReactions reactions;
    RULES_PenaltyAnnounceTask(0, 0);
    EXPECT_EQ(reactions.calls, (std::vector<std::string>{"speech 4048005 1 2"}));
}

TEST_F(Rules, PenaltiesAgainstBothTeamsStopPlayAtOnce) {
    PUCK_SetOwnerHandle(25);
    RULES_SignalInfraction(SKATER_Get(2), 28, 2);
    EXPECT_EQ(r.playstate, 2);
    InfractionRecord rec;
    std::memcpy(&rec, W().recorder.Of(49)[0]->payload.data(), sizeof rec);
    EXPECT_EQ(rec.bits & 1, 1u); // team 1 has the puck
    RULES_SignalInfraction(SKATER_Get(23), 29, 2);
    EXPECT_EQ(r.playstate, 1);
    EXPECT_TRUE(GAME_IsPlayStopped());
    // Fight penalties raise no arm and no event 49.
    W().recorder.Clear();
    REFEREE_ClearWhistleFlag(AI_GetReferee());
    RULES_SignalInfraction(SKATER_Get(4), 38, 0);
    EXPECT_EQ(W().recorder.Ids(), std::vector<std::int32_t>{47});
    EXPECT_FALSE(REFEREE_IsWhistleRaised());
}

TEST_F(Rules, TheRefereeIsNoPlayer) {
    W().PlacePuck(0, -500);
    W().TouchPuck(1);
    const RuleEventBlock before = r;
    RULES_OnPuckTouched(SKATER_Get(40));
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
    RULES_SignalInfraction(SKATER_Get(40), 24, 0);
    EXPECT_EQ(r.playstate, 1);
    EXPECT_EQ(r.pendingteam, -1);
    EXPECT_TRUE(W().recorder.Of(47).empty());
}

TEST_F(Rules, PenaltyAnnounceBits) {
    const std::uint32_t bits[] = {0x2,  0x200, 0x100, 0x4,      0x40, 0x1000,
                                  0x80, 0x20,  0x8,   0x200000, 0x1,  0x10};
    for (int kind = 21; kind <= 32; ++kind)
        EXPECT_EQ(RULES_PenaltyAnnounceBit(kind), bits[kind - 21]);
    EXPECT_EQ(RULES_PenaltyAnnounceBit(33), 0u);
    EXPECT_EQ(RULES_PenaltyAnnounceBit(20), 0u);
}

TEST_F(Rules, DelayedInjuryCallAndPenaltyShot) {
    RULES_SignalInfraction(SKATER_Get(3), 19, 0);
    EXPECT_EQ(r.playstate, 2);
    EXPECT_TRUE(W().recorder.Of(47).empty());
    RULES_SignalInfraction(SKATER_Get(23), 19, 0);
    EXPECT_EQ(r.playstate, 1);

    Fresh();
    RULES_SignalInfraction(SKATER_Get(23), 33, 0);
    EXPECT_EQ(r.playstate, 1);
    RULES_Update();
    EXPECT_TRUE(Stopped(33));
    ExpectSpot(1, 2);
    EXPECT_EQ(Args(50), (std::vector<std::vector<std::int32_t>>{{33, -1, -1, -1}}));
}

TEST_F(Rules, PenaltyShotEnds46TicksAfterThePuckIsLoose) {
    MATCH().clockstopped = 1;
    GAME_SetShooter(3);
    g_MatchSide.lasttouch = -1; // the attempt starts untouched, whoever won the opening draw
    W().Place(3, 0, 0);
    W().TouchPuck(3);
    EXPECT_EQ(r.attempttouches, 1);
    for (int i = 0; i < 45; ++i)
        RULES_Update();
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    RULES_Update();
    EXPECT_TRUE(Stopped(5));
    EXPECT_EQ(REFEREE_GetState(), REF_TO_CENTRE);
    ExpectSpot(2, 3); // by the loose puck, on the red line
}

// The shooter's pickup is his touch of a penalty-shot attempt unless the
// goalie played the puck since his own last touch.
TEST_F(Rules, AShootersPickupIsHisTouchOfTheAttempt) {
    const struct {
        std::int32_t previous; // the match's last toucher before the pickup
        int touches;
    } cases[] = {{-1, 1}, {3, 1}, {38, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        Fresh();
        MATCH().clockstopped = 1;
        GAME_SetShooter(3);
        g_MatchSide.lasttouch = static_cast<std::int16_t>(c.previous);
        W().PlacePuck(0, 2000);
        TakePuck(3);
        EXPECT_EQ(r.attempttouches, c.touches);
        EXPECT_EQ(GAME_GetLastTouchHandle(), 3);
    }
}

TEST_F(Rules, AttemptEnds) {
    const struct {
        std::int32_t owner;
        float z;
        float heading;
        int touches;
        std::int32_t ticks;
        bool ends;
        bool deking = false;
    } cases[] = {
        {3, 2000, 0, 1, 0, false},           // skating at the net
        {3, 2000, 3.14f, 1, 0, true},        // turned back
        {3, 2000, 3.14f, 1, 0, false, true}, // turned back in a deke
        {3, 2000, 1.0f, 2, 0, true},         // touched twice
        {3, 4300, 0, 1, 0, true},            // behind the goal line
        {38, 2000, 0, 1, 0, true},           // the goalie has it
        {-1, 2000, 0, 1, 601, true},         // time is up
        {-1, 2000, 0, 1, 600, false},
    };
    for (const auto& c : cases) {
        Fresh();
        MATCH().clockstopped = 1;
        GAME_SetShooter(3);
        W().Place(3, 0, c.z);
        SKATER_Get(3)->heading = c.heading;
        SAIControl* control = AI_GetControlRecord(3);
        control->flags = c.deking ? std::uint32_t(AICTL_DEKE) : 0u;
        r.attempttouches = static_cast<std::uint8_t>(c.touches);
        PUCK_SetOwnerHandle(c.owner);
        PUCK_Get()->tickcounter = c.ticks;
        RULES_CheckAttemptEnd();
        EXPECT_EQ(RULES_IsCallPending(), c.ends)
            << c.owner << " " << c.z << " " << c.heading << " " << c.deking;
        control->flags = 0;
    }
}

TEST_F(Rules, TheEngineSetsTheRinkAndEndsAttempts) {
    GAMEOPT_SetWord(1u << 17);
    int step = 0;
    while (std::strcmp(ENGINE_InitStepName(step), "AIARENA_SetRinkSize") != 0)
        ++step;
    ENGINE_RunInitStep(step);
    EXPECT_EQ(AIARENA_Get().width, 4800.0f);

    MATCH().clockstopped = 1;
    GAME_SetShooter(3);
    PUCK_SetOwnerHandle(38);
    CReplay::SetMode(1); // live play: the post-tick runs
    ENGINE_PostTick();
    EXPECT_TRUE(RULES_IsCallPending());
}

} // namespace

// A restored last toucher whose team byte is damaged reads no zone: the
// offside face-off goes to the puck's own spot.
TEST_F(Rules, OffsideSpotWithADamagedTouchersTeamUsesThePuck) {
    W().Place(3, -400, -500);
    W().PlacePuck(-400, -500);
    W().TouchPuck(3);
    SKATER_Get(3)->team = 0x20202020;
    W().PlacePuck(200, 1400);
    RULES_ChooseFaceoffSpot(RULE_OFFSIDE);
    SKATER_Get(3)->team = 0;
    ExpectSpot(2, 3);
}

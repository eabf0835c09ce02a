#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"
#include "support/ai_world.h"
#include "support/fight_fakes.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

class CtrlAssignTest : public ::testing::Test {
protected:
    CtrlAssignTest() {
        SKATER_Get(7)->controllerslot = 5; // a stale slot from an earlier match
        CTRLASSIGN_Init();
        FIGHT_Create();
        FAKE_PlaceLines();
    }

    // Active slots by mask, with the preferred-position flag on some.
    void UseSlots(std::uint32_t mask, std::initializer_list<int> preferring = {}) {
        g_GameData.activeControllers = mask;
        std::memset(g_GameData.slotFlags, 0, sizeof g_GameData.slotFlags);
        for (int s : preferring)
            g_GameData.slotFlags[s] = 0x02;
        CTRLASSIGN_LoadFromSetup();
        CTRLASSIGN_SetActive(true);
    }
    std::int32_t Player(int slot) const { return g_CtrlAssign.slot[slot].player; }
    void Fight(std::int32_t a, std::int32_t b) {
        FightRecord& f = FIGHT_Record();
        f.state = FIGHT_STATE_FIGHTING;
        f.fighter[0].actor = a;
        f.fighter[1].actor = b;
    }

    FakeAIWorld world;
    FightFakes fakes;
};

TEST_F(CtrlAssignTest, InitClearsEverySlot) {
    for (int s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        const CtrlSlot& slot = g_CtrlAssign.slot[s];
        EXPECT_EQ(slot.index, s);
        EXPECT_EQ(slot.team, -1);
        EXPECT_EQ(slot.player, -1);
        EXPECT_EQ(slot.position, -1);
        EXPECT_EQ(slot.flags, 0);
    }
    EXPECT_EQ(g_CtrlAssign.designated[0], 0xFF);
    EXPECT_EQ(SKATER_Get(7)->controllerslot, -1);
}

TEST_F(CtrlAssignTest, TheSetupMaskGivesTeamsAndPreferredPositions) {
    g_GameData.slotFlags[0] = 0x01; // not the preference bit
    UseSlots(0xF0000000u | 0x0823u, {1, 5, 11});
    struct Case {
        int slot, team, position;
    } cases[] = {{0, 0, -1}, {1, 0, 3}, {2, -1, -1}, {5, 0, 0}, {6, -1, -1}, {11, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(g_CtrlAssign.slot[c.slot].team, c.team) << c.slot;
        EXPECT_EQ(g_CtrlAssign.slot[c.slot].position, c.position) << c.slot;
    }
}

TEST_F(CtrlAssignTest, AFixedPositionThatIsEmptyKeepsNoPlayer) {
    UseSlots(0x3, {1}); // slot 1 prefers line position 3
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(1), 2); // position 3 is line word 5
    COACH_Get(0)->line[5] = -1;
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(1), -1);
    EXPECT_EQ(SKATER_Get(2)->controllerslot, -1);
    EXPECT_GE(Player(0), 0); // the free slot still has someone
}

TEST_F(CtrlAssignTest, SwitchingAssignmentOffReleasesEveryoneAtOnce) {
    UseSlots(0x41, {0});
    g_CtrlAssign.slot[6].flags = CTRLASSIGN_TAKESRECEIVER;
    CTRLASSIGN_Update();
    ASSERT_GE(Player(0), 0);
    ASSERT_GE(Player(6), 0);
    const std::int32_t held[2] = {Player(0), Player(6)};
    CTRLASSIGN_SetActive(false);
    CTRLASSIGN_Update();
    for (int s : {0, 6}) {
        EXPECT_EQ(Player(s), -1);
        EXPECT_EQ(g_CtrlAssign.slot[s].position, -1);
        EXPECT_EQ(g_CtrlAssign.slot[s].flags, 0);
    }
    for (std::int32_t h : held) {
        EXPECT_EQ(SKATER_Get(h)->controllerslot, -1);
        EXPECT_EQ(SKATER_Get(h)->humancontrol, 0);
    }
}

TEST_F(CtrlAssignTest, TwoControllersOfATeamTakeTurnsAtTheDraw) {
    FAKE_SetControllers(2, 1);
    MATCH().faceoff.phase = 1;
    // face-off count -> who takes the centre (handle 3) and who the next
    // position (3: handle 2); team 1's only controller always has its centre
    struct Case {
        std::int32_t count, centre, other;
    } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 1, 0}};
    for (const Case& c : cases) {
        g_GameFlow.faceoffcount = c.count;
        UseSlots(0x43);
        for (int tick = 0; tick < 3; ++tick)
            CTRLASSIGN_Update(); // stays put while the face-off lasts
        EXPECT_EQ(Player(c.centre), 3) << c.count;
        EXPECT_EQ(Player(c.other), 2) << c.count;
        EXPECT_EQ(Player(6), 23);
    }
}

TEST_F(CtrlAssignTest, ShooterAndGoalieRotateThroughAShootOut) {
    FAKE_SetControllers(2, 1);
    MATCH().period = 255;
    struct Case {
        std::int32_t attempts, side, shooter, slot, idle;
    } cases[] = {{0, 0, 4, 0, 1}, {2, 0, 2, 1, 0}, {4, 0, 1, 0, 1}};
    for (const Case& c : cases) {
        SHOOTOUT_SetAttemptCount(c.attempts);
        GAME_SetShooter(c.shooter);
        UseSlots(0x43);
        CTRLASSIGN_Update();
        EXPECT_EQ(Player(c.slot), c.shooter) << c.attempts;
        EXPECT_EQ(Player(c.idle), -1) << c.attempts;
        EXPECT_EQ(Player(6), 38); // the other team's goalie in net
    }
    // a designated slot takes the shot whatever the turn
    CTRLASSIGN_SetDesignated(1, 0);
    SHOOTOUT_SetAttemptCount(0);
    GAME_SetShooter(4);
    UseSlots(0x43);
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(1), 4);
    EXPECT_EQ(Player(0), -1);
}

TEST_F(CtrlAssignTest, DuringAFightNoSlotControlsANonFighter) {
    UseSlots(0x47, {1});
    CTRLASSIGN_Update();
    SKATER_Get(Player(2))->busy = 1; // even a busy player is let go
    Fight(4, 24);
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(0), 4);
    EXPECT_EQ(Player(1), -1); // his fixed position is not a fighter
    EXPECT_EQ(Player(2), -1);
    EXPECT_EQ(Player(6), 24);
    EXPECT_FALSE(CTRLASSIGN_SetPlayer(0, 2));
    for (std::int32_t h = 0; h < 40; ++h) {
        if (h != 4 && h != 24) {
            EXPECT_EQ(SKATER_Get(h)->controllerslot, -1) << h;
        }
    }
    // the designated slot takes the fighter instead
    CTRLASSIGN_SetDesignated(2, 0);
    CTRLASSIGN_ReleaseAll();
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(2), 4);
    EXPECT_EQ(Player(0), -1);
}

TEST_F(CtrlAssignTest, SetPlayerAndRelease) {
    UseSlots(0x3);
    // A skater loaded for a shot goes to recovery; the goalie has no machine.
    CShootMachine& skater = AIOBJ_Get(1)->shoot;
    skater.current = SHOOTMACHINE_Load();
    skater.next = nullptr;
    AIOBJ_Get(18)->shoot.next = nullptr;
    EXPECT_TRUE(CTRLASSIGN_SetPlayer(1, 0));
    EXPECT_EQ(skater.next, SHOOTMACHINE_Recover());
    EXPECT_FALSE(CTRLASSIGN_SetPlayer(1, 1)); // another slot holds him
    EXPECT_EQ(Player(1), -1);
    EXPECT_TRUE(CTRLASSIGN_SetPlayer(18, 0)); // the goalie: the skater is let go
    EXPECT_EQ(SKATER_Get(1)->controllerslot, -1);
    EXPECT_EQ(AIOBJ_Get(18)->shoot.next, nullptr); // no shoot machine for a goalie
    SKATER_Get(18)->humangoalie = 1;
    CTRLASSIGN_ReleasePlayer(18);
    EXPECT_EQ(Player(0), -1);
    EXPECT_EQ(SKATER_Get(18)->humangoalie, 0);
    EXPECT_FALSE(CTRLASSIGN_SetPlayer(41, 0));
    EXPECT_FALSE(CTRLASSIGN_SetPlayer(1, 12));
}

TEST_F(CtrlAssignTest, SwitchPlayerSkipsBusyPlayersAndTheLastTwo) {
    UseSlots(0x1);
    CTRLASSIGN_SetPlayer(0, 0);
    SKATER_Get(1)->behaviourstate = 9;
    std::vector<std::int32_t> got;
    for (int i = 0; i < 4; ++i) {
        CTRLASSIGN_SwitchPlayer(0);
        got.push_back(Player(0));
    }
    EXPECT_EQ(got, (std::vector<std::int32_t>{2, 0, 3, 2}));
    EXPECT_EQ(g_CtrlAssign.lastswitched[0][0], 2);
    EXPECT_EQ(g_CtrlAssign.lastswitched[0][1], 3);
}

TEST_F(CtrlAssignTest, InPlayAControllerKeepsHisPlayerOrTakesTheNextFree) {
    UseSlots(0x3);
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(0), 0);
    EXPECT_EQ(Player(1), 1);
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(0), 0);
    SKATER_Get(0)->status = 1; // he leaves the ice
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(0), 2);
    SKATER_Get(2)->busy = 1; // busy: stays even off the ice
    SKATER_Get(2)->status = 1;
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(0), 2);
}

TEST_F(CtrlAssignTest, APassReceiverGoesToTheFlaggedOrTheFarthestController) {
    FAKE_SetControllers(3, 0);
    UseSlots(0x7);
    CTRLASSIGN_SetPlayer(0, 0);
    CTRLASSIGN_SetPlayer(1, 1);
    CTRLASSIGN_SetPlayer(2, 2);
    CTRLASSIGN_OnReceiver(4); // handle 0 is the farthest from him
    EXPECT_EQ(Player(0), 4);
    EXPECT_EQ(SKATER_Get(0)->controllerslot, -1);
    g_CtrlAssign.slot[1].flags = CTRLASSIGN_TAKESRECEIVER;
    CTRLASSIGN_OnReceiver(3);
    EXPECT_EQ(Player(1), 3);
    EXPECT_EQ(g_CtrlAssign.slot[1].flags, 0);
    CTRLASSIGN_OnReceiver(2); // already controlled
    EXPECT_EQ(Player(2), 2);
    CTRLASSIGN_OnReceiver(21); // a team without controllers
    EXPECT_EQ(SKATER_Get(21)->controllerslot, -1);
}

TEST_F(CtrlAssignTest, APenaltyShotDesignatesTheSlotsOfItsPlayers) {
    UseSlots(0x43);
    CTRLASSIGN_SetPlayer(1, 1);
    CTRLASSIGN_SetAttemptControllers(1, 21); // the checker has no controller
    EXPECT_EQ(g_CtrlAssign.designated[0], 1);
    EXPECT_EQ(g_CtrlAssign.designated[1], 0xFF);
    // the attempt: the designated slot takes the shooter, team 1 the goalie
    MATCH().clockstopped = 1;
    GAME_SetShooter(1);
    CTRLASSIGN_Update();
    EXPECT_EQ(Player(1), 1);
    EXPECT_EQ(Player(0), -1);
    EXPECT_EQ(Player(6), 38);
}

TEST_F(CtrlAssignTest, HumanCentreIsTheMeanOfControlledPlayersElseThePuck) {
    PUCK_Get()->position[0] = 7;
    PUCK_Get()->position[2] = -9;
    float x = 0, z = 0;
    CTRLASSIGN_HumanCentre(x, z);
    EXPECT_FLOAT_EQ(x, 7);
    EXPECT_FLOAT_EQ(z, -9);
    UseSlots(0x3);
    CTRLASSIGN_SetPlayer(0, 0); // (100, -200)
    CTRLASSIGN_SetPlayer(2, 1); // (300, -600)
    CTRLASSIGN_HumanCentre(x, z);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(z, -400);
}

TEST_F(CtrlAssignTest, IndicatorsAreRecordedAndAppliedFromTheList) {
    UseSlots(0x1);
    CTRLASSIGN_SetPlayer(0, 0);
    SKATER_Get(0)->gauge = 0.5f;
    g_PuckPossession.carrier = 3;
    SKATER_Get(3)->puckcontrol = 1.0f;
    SHELL_Settings()->names = 3;
    std::uint8_t list[1 + 4 * 40];
    const std::int32_t size = CTRLASSIGN_RecordIndicators(list, sizeof list);
    ASSERT_EQ(size, 9);
    const std::vector<std::uint8_t> recorded(list, list + size);
    EXPECT_EQ(recorded, (std::vector<std::uint8_t>{2, 0, 0, 0, 63, 0xFF, 3, 1, 127}));
    // no roles or rating tests until the AI rates its players
    EXPECT_EQ(fakes.indicators, (std::vector<RecordedIndicator>{{0, 0, 0, 63, 0, "profile"},
                                                                {-1, 3, 1, 127, 1, ""}}));
    // on playback the flags carry the possession bit only
    fakes.indicators.clear();
    CTRLASSIGN_ApplyIndicators(recorded.data(), size);
    EXPECT_EQ(fakes.indicators, (std::vector<RecordedIndicator>{{0, 0, 0, 63, 0, "profile"},
                                                                {-1, 3, 1, 127, 1, ""}}));
    fakes.indicators.clear();
    CTRLASSIGN_ApplyIndicators(recorded.data(), size - 1); // cut short: dropped
    EXPECT_TRUE(fakes.indicators.empty());
    EXPECT_EQ(CTRLASSIGN_RecordIndicators(list, 0), 0); // no room: nothing
    // Meters a damaged save restored: out of range or not a number, the
    // gauge is clamped, never converted undefined.
    const float meters[] = {std::numeric_limits<float>::quiet_NaN(), -3.0f, 7.0f,
                            std::numeric_limits<float>::infinity()};
    const std::uint8_t want[] = {0, 0, 127, 127};
    for (int i = 0; i < 4; ++i) {
        SKATER_Get(3)->puckcontrol = meters[i];
        SKATER_Get(0)->gauge = meters[i];
        ASSERT_EQ(CTRLASSIGN_RecordIndicators(list, sizeof list), 9);
        EXPECT_EQ(list[4], want[i]) << i;
        EXPECT_EQ(list[8], want[i]) << i;
    }
}

TEST_F(CtrlAssignTest, IndicatorSettingsAndFlagsByRole) {
    SHELL_Settings()->indicatorDisplay = 2; // everyone on the ice
    std::uint8_t list[1 + 4 * 40];
    EXPECT_EQ(CTRLASSIGN_RecordIndicators(list, sizeof list), 1 + 4 * 12);
    std::map<std::int32_t, std::int32_t> flags;
    for (const RecordedIndicator& r : fakes.indicators)
        flags[r.handle] = r.flags;
    EXPECT_EQ(flags[18], 0); // a goalie gets no role bits
    EXPECT_EQ(flags[1], 0);  // nor a skater without high ratings
    // A skater's high ratings: 11 gives bit 1, 0 bit 7, and the better of 4
    // and 5 bit 2 or bit 6; a goalie's ratings give nothing.
    struct Case {
        int handle, r11, r0, r4, r5, want;
    } cases[] = {
        {1, 90, 92, 90, 90, 0x02 | 0x80 | 0x04},
        {1, 89, 91, 89, 95, 0x40},
        {18, 99, 99, 99, 99, 0},
    };
    for (const Case& c : cases) {
        Skater* s = SKATER_Get(c.handle);
        s->base[11] = static_cast<std::uint8_t>(c.r11);
        s->base[0] = static_cast<std::uint8_t>(c.r0);
        s->base[4] = static_cast<std::uint8_t>(c.r4);
        s->base[5] = static_cast<std::uint8_t>(c.r5);
        fakes.indicators.clear();
        CTRLASSIGN_RecordIndicators(list, sizeof list);
        int listed = 0;
        for (const RecordedIndicator& r : fakes.indicators) {
            if (r.handle == c.handle) {
                EXPECT_EQ(r.flags, c.want) << c.handle << " " << c.r5;
                ++listed;
            }
        }
        EXPECT_EQ(listed, 1) << c.handle;
    }
    fakes.indicators.clear();
    SHELL_Settings()->indicatorDisplay = 1; // players of a side with humans
    FAKE_SetControllers(0, 1);
    EXPECT_EQ(CTRLASSIGN_RecordIndicators(list, sizeof list), 1 + 4 * 6);
    for (const RecordedIndicator& r : fakes.indicators)
        EXPECT_GE(r.handle, 20);
    EXPECT_EQ(CTRLASSIGN_RecordIndicators(list, 5), 5); // room for one
}

} // namespace

namespace {

// Through the game flow: the two home controllers take the draw in turns.
TEST(CtrlAssignFlow, ControllersTakeTurnsAtSuccessiveFaceoffsOfAMatch) {
    FakeAIWorld world(5);
    FightFakes fakes;
    CTRLASSIGN_Init();
    FAKE_SetControllers(2, 0);
    g_GameData.activeControllers = 0x3;
    for (int i = 0; i < 3; ++i)
        world.plays.push_back({20, 10}); // a frozen puck after 20 ticks of play
    // A new match on the program's tick, whose assignment step runs each tick;
    // the lines are placed once the new game has reset the players.
    ProgramTick program(world);
    FAKE_PlaceLines();
    std::vector<std::int32_t> takers; // the slot with the centre at each draw
    std::int32_t seen = 0;
    for (int tick = 0; tick < 5000 && takers.size() < 4; ++tick) {
        program.Tick();
        // the drop: who took the draw
        if (GAMESTATE_Get() == GAME_STATE_LIVE && GAMEFLOW_GetFaceoffCount() != seen) {
            seen = GAMEFLOW_GetFaceoffCount();
            takers.push_back(SKATER_Get(3)->controllerslot);
        }
    }
    EXPECT_EQ(takers, (std::vector<std::int32_t>{1, 0, 1, 0}));
}

} // namespace

namespace {

// Through a shoot-out: the home controllers take the home shots in turns,
// the away controller shoots and keeps goal.
TEST(CtrlAssignFlow, ControllersTakeTurnsAtTheShotsOfAShootOut) {
    FakeAIWorld world(6);
    FightFakes fakes;
    CTRLASSIGN_Init();
    FAKE_SetControllers(2, 1);
    g_GameData.activeControllers = 0x43;
    CTRLASSIGN_SetActive(true);
    world.periodseconds = 2;
    GAMEOPT_SetWord(1u << 19);
    // the shooter of each attempt, as the restore at its face-off sets him up
    world.pertick = [] {
        const std::int32_t a = SHOOTOUT_GetAttemptCount();
        if (GAME_IsShootout() && a >= 0)
            GAME_SetShooter((a & 1) * AI_SKATERS_PER_TEAM + (a % 10) / 2);
    };
    ProgramTick program(world); // a new match, whose assignment step runs each tick
    FAKE_PlaceLines();          // once the new game has reset the players
    std::vector<std::vector<std::int32_t>> shots; // attempt, shooter's slot, slot 6's player
    std::int32_t seen = -2;
    for (int tick = 0; tick < 20000 && shots.size() < 6; ++tick) {
        program.Tick();
        // a tick into the attempt (the assignment runs before the state)
        if (GAME_IsShootout() && GAMESTATE_Get() == GAME_STATE_LIVE && g_GameFlow.frames >= 2 &&
            SHOOTOUT_GetAttemptCount() != seen) {
            seen = SHOOTOUT_GetAttemptCount();
            shots.push_back(
                {seen, SKATER_Get(GAME_GetShooter())->controllerslot, g_CtrlAssign.slot[6].player});
        }
    }
    EXPECT_EQ(shots, (std::vector<std::vector<std::int32_t>>{
                         {0, 0, 38}, {1, 6, 20}, {2, 1, 38}, {3, 6, 21}, {4, 0, 38}, {5, 6, 22}}));
}

} // namespace

/*
 * Applies practice commands to a fake match and checks what each leaves behind in the skaters,
 * coaches, clock and rule state. A command is a code, one player mask for each team and a value;
 * bit n of the first mask is skater n, bit n of the second is skater 20 + n. Most tests call
 * PRACTICE_ApplyCommand directly, while one sends the same four words through a controller packet.
 * Tests that need real play put a ProgramTick on the fixture's world and run it to the wanted game
 * state first, because several codes act differently once play has stopped.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/refcall.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/tutorial/practice.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/gameplay.h"
#include "lib/platform/core/lebytes.h"
#include "support/ai_world.h"
#include "support/ctrl_packet.h"
#include "support/program_tick.h"
#include "support/referee_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each test. The world is declared first, so it exists before
// the referee fake and is destroyed after it.
class Practice : public ::testing::Test {
protected:
    FakeAIWorld world;
    RefereeFake referee; // the AI's calls the practice command leads to
};

TEST_F(Practice, StateRecordLayoutAndReset) {
    CPracticeState& p = PRACTICE_Get();
    // Fields are made non-zero first, since zeros after Reset would otherwise prove nothing.
    p.practice[1] = 1;
    p.counter[0] = 7;
    p.unused12[2] = 9;
    p.clockhold = 1;
    p.hold[1] = 1;
    p.Reset();
    EXPECT_EQ(p.practice[1], 0);
    EXPECT_EQ(p.counter[0], 0);
    EXPECT_EQ(p.clockhold, 0);
    EXPECT_EQ(p.hold[1], 0);
    EXPECT_EQ(p.unused12[2], 9); // bytes 12-15 survive
}

TEST_F(Practice, PlayerPropertiesByMask) {
    // Mask 0x5 has bits 0 and 2, so skaters 0 and 2 are chosen and 1 is not; 0x80000 is bit 19,
    // which is skater 20 + 19 = 39.
    PRACTICE_ApplyCommand(2, 0x5, 0x80000, 1); // code 2: property 5
    EXPECT_TRUE(Skater::HasModifier(SKATER_Get(0), 5));
    EXPECT_FALSE(Skater::HasModifier(SKATER_Get(1), 5));
    EXPECT_TRUE(Skater::HasModifier(SKATER_Get(2), 5));
    EXPECT_TRUE(Skater::HasModifier(SKATER_Get(39), 5));
    // Value 0 takes the property away again from the chosen players.
    PRACTICE_ApplyCommand(2, 0x1, 0, 0);
    EXPECT_FALSE(Skater::HasModifier(SKATER_Get(0), 5));
    // The property is the code plus 3, so code 7 reaches modifiers[10]. The value 3 is stored as
    // 1: it counts as on or off, not as an amount.
    PRACTICE_ApplyCommand(7, 0, 0x1, 3);
    EXPECT_EQ(SKATER_Get(20)->modifiers[10], 1);
}

TEST_F(Practice, InjuredAndBack) {
    ProgramTick program(world); // a new match on the program's tick
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    // Bit 3 of the first mask is skater 3.
    PRACTICE_ApplyCommand(8, 0x8, 0, 1);
    EXPECT_EQ(RULES().ruleevent.reason, 10); // play stops at once
    EXPECT_EQ(RULES().ruleevent.playstate, 1);
    EXPECT_EQ(SKATER_Get(3)->injuryresult, 1);
    EXPECT_EQ(SKATER_Get(3)->injuryoutcome, 1);
    // Play stopped: straight to the whistle.
    GAMEFLOW_OnStoppage(12);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_WHISTLE));
    // The reason is cleared so that the next command can show that it requests no second stoppage
    // when play is already stopped.
    RULES().ruleevent.reason = 0;
    PRACTICE_ApplyCommand(8, 0, 0x2, 1);
    EXPECT_EQ(RULES().ruleevent.reason, 0);
    EXPECT_EQ(SKATER_Get(21)->injuryresult, 1);
    // Role state and offIce are set to values the return must change; the checks below then prove
    // that the command itself writes them.
    SKATER_Get(3)->rolestate = 3;
    AIOBJ_Get(3)->offIce = 0; // the restarts seated him: seen afresh
    PRACTICE_ApplyCommand(8, 0x8, 0, 0);
    const Skater* p = SKATER_Get(3);
    EXPECT_EQ(p->injuryresult, 0);
    EXPECT_EQ(p->injuryoutcome, 0);
    EXPECT_TRUE(p->place == 1 || p->place == 2) << p->place; // a bench seat
    EXPECT_EQ(p->status, 1);
    EXPECT_EQ(p->rolestate, 0);
    EXPECT_EQ(p->rolepending, 1);
    EXPECT_EQ(AIOBJ_Get(3)->offIce, 1);
}

TEST_F(Practice, TeamCountersAndShortHanded) {
    CPracticeState& s = PRACTICE_Get();
    // Each selected player adds 5 to his team's counter: one bit gives 5, two bits give 10.
    PRACTICE_ApplyCommand(11, 0x1, 0x3, 1);
    EXPECT_EQ(s.counter[0], 5);
    EXPECT_EQ(s.counter[1], 10); // once per selected player
    // Value 0 resets the counter instead of taking 5 off: one selected player brings 10 down to 0.
    PRACTICE_ApplyCommand(11, 0, 0x1, 0);
    EXPECT_EQ(s.counter[1], 0);

    // With play stopped first, the short-handed commands below must leave the reason at 0.
    GAME_SetStoppage();
    RULES().ruleevent.reason = 0;
    Coach* c = COACH_Get(1);
    ASSERT_EQ(c->skatersAllowed, 5);
    // The count goes 5, 4, 3 and then stays at 3 on the third command, while shorthanded[1]
    // remains 1.
    for (int i = 0; i < 3; ++i)
        PRACTICE_ApplyCommand(12, 0, 0x1, 1);
    EXPECT_EQ(s.shorthanded[1], 1);
    EXPECT_EQ(c->skatersAllowed, 3); // at 3 the penalty queue moves instead
    // Four commands back give 4, 5, 5, 5: the count does not rise above 5.
    for (int i = 0; i < 4; ++i)
        PRACTICE_ApplyCommand(12, 0, 0x1, 0);
    EXPECT_EQ(s.shorthanded[1], 0);
    EXPECT_EQ(c->skatersAllowed, 5);
    EXPECT_EQ(RULES().ruleevent.reason, 0); // play was stopped: the whistle instead
    const std::vector<CueDirector>& calls = CUE_Current().Of<CueDirector>();
    // Three commands down and four up make seven StopScript cues, so even those that left the
    // count alone sent one.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const CueDirector& c) { return c.call == DirectorCall::StopScript; }),
        7);
    // Once the stoppage is cleared, the same code asks for one with reason 10, and team 0 goes
    // from 5 to 4.
    GAME_ClearStoppage();
    PRACTICE_ApplyCommand(12, 0x1, 0, 1);
    EXPECT_EQ(RULES().ruleevent.reason, 10);
    EXPECT_EQ(COACH_Get(0)->skatersAllowed, 4);
}

TEST_F(Practice, MatchCodes) {
    CPracticeState& s = PRACTICE_Get();
    PRACTICE_ApplyCommand(13, 0, 0, 1);
    EXPECT_EQ(s.clockhold, 1);
    EXPECT_EQ(CLOCK_GetTicksPerSecond(), 1650);
    // A non-zero remainder shows that releasing the clock also clears the ticks left, 900 to 0.
    MATCH().ticksleft = 900;
    PRACTICE_ApplyCommand(13, 0, 0, 0);
    EXPECT_EQ(s.clockhold, 0);
    EXPECT_EQ(MATCH().ticksleft, 0);

    // The centres get the award without the foul code's checks (penalties
    // off, players anywhere); the clock stops.
    COACH_Get(0)->line[6] = 4;
    // Both masks are empty, so the players come from line[6] of each coach: 4 becomes the shooter
    // and 24 gets the recovery. The shooter starts at -1 so that an earlier one cannot pass the
    // check.
    COACH_Get(1)->line[6] = 24;
    GAME_SetShooter(-1);
    PRACTICE_ApplyCommand(14, 0, 0, 0);
    EXPECT_EQ(GAME_GetShooter(), 4);
    EXPECT_EQ(SKATER_Get(24)->recovery, 50);
    EXPECT_EQ(STATS_GetTeamWord(0, TEAMSTAT_PENALTY_SHOTS), 1);
    EXPECT_EQ(MATCH().clockstopped, 1);

    PRACTICE_ApplyCommand(15, 0, 0, 1);
    EXPECT_EQ(s.hold[0], 1);
    // While hold[1] is set the period-end check returns 0; giving code 15 again clears it, and the
    // same call then returns 1.
    s.hold[1] = 1; // a goal while watching ends the match
    MATCH().period = 0;
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(0), 0);
    PRACTICE_ApplyCommand(15, 0, 0, 1);
    EXPECT_EQ(s.hold[1], 0);
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(0), 1);

    PRACTICE_ApplyCommand(16, 0, 0x1, 1);
    EXPECT_EQ(s.practice[0], 0);
    EXPECT_EQ(s.practice[1], 1);
}

// Command 26 of a controller packet carries {code, team-0 mask, team-1 mask,
// value} as little-endian words.
TEST_F(Practice, TheTutorialCommandCarriesThePayload) {
    std::uint8_t payload[16];
    LE_store32(payload, 3);               // property 6
    LE_store32(payload + 4, 0xFFF00002u); // player 1; bits above the 20 players ignored
    LE_store32(payload + 8, 0x10u);       // player 24
    LE_store32(payload + 12, 1);
    SHELL_ConnectMatch();
    testsupport::ApplyCommand(26, payload, sizeof payload);
    SHELL_DisconnectMatch();
    EXPECT_TRUE(Skater::HasModifier(SKATER_Get(1), 6));
    EXPECT_TRUE(Skater::HasModifier(SKATER_Get(24), 6));
    // Bit 20 of the first mask is set. Taken as a player number it would reach skater 20, so this
    // shows that the mask ends at bit 19.
    EXPECT_FALSE(Skater::HasModifier(SKATER_Get(20), 6));
    for (int h = 2; h < 20; ++h)
        EXPECT_FALSE(Skater::HasModifier(SKATER_Get(h), 6)) << h;
}

// At three skaters a short-handed command cannot take a fourth off: the
// team's first running penalty waits instead, and its clock stands while the
// other runs on.
TEST_F(Practice, ShortHandedAtThreeQueuesTheFirstRunningPenalty) {
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    // Two penalties of 120 seconds bring team 1 from five skaters to three, where the command has
    // to queue.
    PENALTY_Add(true, 120, 1, 4, true, 25);
    PENALTY_Add(true, 120, 1, 6, true, 25);
    ASSERT_EQ(COACH_Get(1)->skatersAllowed, 3);
    PRACTICE_ApplyCommand(12, 0, 0x1, 1);
    // The book is held by reference, so the checks after the ticks read its current values.
    const PenaltyBook& b = PENALTY_Book();
    EXPECT_EQ(COACH_Get(1)->skatersAllowed, 3);
    EXPECT_EQ(b.stack[1], 1);
    EXPECT_EQ(b.slot[1][4][0].queue, 1);
    EXPECT_EQ(b.slot[1][6][0].queue, 0);

    ASSERT_TRUE(program.RunUntilState(GAME_STATE_WHISTLE));
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    const std::int16_t start = MATCH().secondsleft;
    // The tick limit keeps a clock that never moves from hanging the test; the check below it
    // makes sure play is still live.
    for (int i = 0; i < 20000 && MATCH().secondsleft > start - 5; ++i)
        program.Tick();
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    // The queued penalty keeps its full 120. Five seconds of play would leave the other at 115,
    // and 116 allows a second's lag.
    EXPECT_EQ(b.slot[1][4][0].secondsLeft, 120);
    EXPECT_LE(b.slot[1][6][0].secondsLeft, 116);
}

} // namespace

/*
 * Checks how a hard contact turns into an injury, what gets recorded for it, how play and the
 * line-up react, and how the injury timer runs down. The fixture opens the gates that would refuse
 * an injury, and each test then closes one or picks the random draws it needs. Expected values
 * come from peeking at the coming match draws, which are used in a fixed order: injured, severity,
 * location, timer, outcome. A peek therefore has to come before the call that consumes those
 * draws.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"
#include "support/referee_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Skater 5 checks skater 27, who is player 7 of team 1 because that team's handles start at 20.
// Injuries are switched on, play is live and the clock stands at 600.
class Injury : public ::testing::Test {
protected:
    Injury() : world(99) {
        GAMEOPT_SetWord(0x1000);
        g_GameFlow.state = GAME_STATE_LIVE;
        MATCH().period = 0;
        MATCH().secondsleft = 600;
        // The junk in the upper half would make the range of the draw huge if the code read the
        // whole word instead of its low 16 bits.
        AI_GetTuning().injurychance = 0xABCD0000u | 100; // only the low 16 bits count
        checker = SKATER_Get(5);
        victim = SKATER_Get(27);
        victim->faceoffrole = 3;
        victim->current[16] = 60; // injured when the draw of 100 is at most 5
        victim->statusByte = 7;
        contact.checker = 5;
        contact.victim = 27;
        contact.kind = 2;
        contact.analysis[5] = 1;
        Hit(60);
    }
    // The option word is global, so it is put back to 0 rather than left on for whichever test
    // runs next.
    ~Injury() override { GAMEOPT_SetWord(0); }

    // Sends the hit through the broadcaster. The injury event later carries this strength and
    // flagb, although the fixture sets no strength in the contact itself.
    void Hit(std::int32_t strength) {
        HitRecord hit{};
        hit.hitter = 5;
        hit.hit = 27;
        hit.strength = strength;
        hit.flagb = 1;
        ZRVBC_DispatchPayload(90, &hit);
    }

    FakeAIWorld world;
    RefereeFake fake;
    Skater* checker;
    Skater* victim;
    ContactRecord contact;
};

TEST_F(Injury, RollFollowsTheRatingAndTheStrength) {
    // Injured when the draw of the chance range is at most (110 - 60) / 10 = 5;
    // severe (3) when a draw of 100 is below strength / 3.
    int injured = 0, severe = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        // Both peeks precede the roll because the roll advances the random state. The second peek
        // only matters when the first one injures.
        const bool hurt = PeekMatchRandom(100) <= 5;
        const bool worse = PeekMatchRandom(100, 1) < 20;
        const std::int32_t r = INJURY_Roll(victim, 60);
        EXPECT_EQ(r, hurt ? (worse ? 3 : 2) : 0);
        injured += r != 0;
        severe += r == 3;
    }
    // Draws 0 to 5 injure, 6 of 100, and with strength 60 the draws 0 to 19 are severe, 20 of 100.
    // The second rate is taken over the injured only, about 1200 rolls, hence its wider tolerance.
    EXPECT_NEAR(injured / double(n), 0.06, 0.01);
    EXPECT_NEAR(severe / double(injured), 0.2, 0.05);
}

TEST_F(Injury, RollRefusals) {
    // With a first draw of 0 the roll is bound to injure, so each 0 below must come from a
    // refusal. The last call proves it by injuring from the same seed.
    SeedMatchWhere([] { return PeekMatchRandom(100) == 0; }); // would injure
    const std::uint32_t seed = MATCH().randomstate;
    EXPECT_EQ(INJURY_Roll(victim, 16), 0) << "a hit below 17 never injures";
    victim->faceoffrole = 0;
    EXPECT_EQ(INJURY_Roll(victim, 60), 0);
    victim->faceoffrole = 3;
    GAME_SetInjuryStoppage(2);
    EXPECT_EQ(INJURY_Roll(victim, 60), 0);
    g_MatchSide.injurystoppage = 0;
    EXPECT_EQ(MATCH().randomstate, seed) << "refusals draw nothing";
    EXPECT_NE(INJURY_Roll(victim, 60), 0);
}

TEST_F(Injury, ApplyRecordsLocationTimerAndStatus) {
    SeedMatchWhere([] { return PeekMatchRandom(100) == 0 && PeekMatchRandom(100, 1) < 20; });
    const std::int32_t location = 1 + PeekMatchRandom(17, 2);
    // One timer step takes ten clock seconds, so 100 to 199 steps stand for 1000 to 1990 seconds.
    const std::int32_t timer = 100 + PeekMatchRandom(100, 3);
    // Bits 20 to 27 start clear and all others set, which shows that only the injury fields are
    // written. Location goes in from bit 20 and the result plus 1 from bit 25: location 17 with
    // result 3 gives 0xF91FFFFF.
    g_GameData.playerStats[1][7].flags = 0xF00FFFFFu;
    EXPECT_EQ(INJURY_Apply(victim, 60), 3);
    EXPECT_EQ(victim->injuryresult, 3);
    EXPECT_EQ(victim->injurylocation, location);
    EXPECT_EQ(victim->injurytimer, timer);
    EXPECT_EQ(g_MatchSide.injuries, 1);
    EXPECT_EQ(g_GameData.playerStats[1][7].flags,
              0xF00FFFFFu | static_cast<std::uint32_t>(location) << 20 | 4u << 25);
    EXPECT_EQ(SITUATION_GetParams().lastinjured, 27);
    // No injury still stores the result.
    victim->injuryresult = 5;
    SeedMatchWhere([] { return PeekMatchRandom(100) > 5; });
    EXPECT_EQ(INJURY_Apply(victim, 60), 0);
    EXPECT_EQ(victim->injuryresult, 0);
}

TEST_F(Injury, InjuriesOffOrGatesClosedInjureNobody) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"injuries off", [] { GAMEOPT_SetWord(0); }},
        {"no possible injury", [this] { contact.analysis[5] = 0; }},
        {"already injured", [this] { victim->injuryresult = 2; }},
        {"clock at 0", [] { MATCH().secondsleft = 0; }},
        {"game decided", [] { PRACTICE_Get().hold[0] = PRACTICE_Get().hold[1] = 1; }},
        {"team short of players",
         [] {
             // These are seven team mates of the victim; he is 27 and keeps his own place.
             for (int i = 20; i < 27; ++i)
                 SKATER_Get(i)->place = 3;
         }},
    };
    for (const Case& c : cases) {
        c.change();
        // No seed is chosen here. An open gate injures about 6 times in 100, so 300 contacts
        // without one would be next to impossible if the gate failed.
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(INJURY_OnContact(checker, victim, contact), 0) << c.what;
        EXPECT_TRUE(world.recorder.Of(45).empty()) << c.what;
        // Back to a contact that can injure.
        GAMEOPT_SetWord(0x1000);
        // Every change has to be undone, or a later case could pass because an earlier gate is
        // still closed.
        contact.analysis[5] = 1;
        victim->injuryresult = 0;
        MATCH().secondsleft = 600;
        PRACTICE_Get().hold[0] = PRACTICE_Get().hold[1] = 0;
        for (int i = 20; i < 27; ++i)
            SKATER_Get(i)->place = 0;
    }
}

TEST_F(Injury, OutcomesAndTheEvent) {
    // An outcome draw of 3 gives outcome 1 for result 2 and outcome 3 for result 3. The lower
    // draws tried here give outcome 2 for either result.
    struct Case {
        bool severe;
        std::int32_t outcomedraw;
        std::int32_t outcome;
    } cases[] = {{false, 0, 2}, {false, 3, 1}, {true, 2, 2}, {true, 3, 3}};
    for (const Case& c : cases) {
        fake.Clear();
        // On the ice in a team-1 entry, the next player of his team on the bench.
        AI_SetOnIcePlayer(9, victim, 3);
        ASSERT_TRUE(AI_IsPending(victim));
        SKATER_Get(28)->place = 1;
        victim->injuryresult = 0;
        victim->rolestate = 0;
        g_MatchSide.injurystoppage = 0;
        RULES().ruleevent.playstate = 0;
        RULES().ruleevent.reason = 0;
        world.recorder.Clear();
        SeedMatchWhere([&] {
            return PeekMatchRandom(100) == 0 && (PeekMatchRandom(100, 1) < 20) == c.severe &&
                   PeekMatchRandom(4, 4) == c.outcomedraw;
        });
        const std::int32_t location = 1 + PeekMatchRandom(17, 2);
        ASSERT_EQ(INJURY_OnContact(checker, victim, contact), 1);
        EXPECT_EQ(GAME_GetInjuryStoppage(), c.outcome);
        EXPECT_EQ(victim->injuryoutcome, c.outcome);

        const auto e45 = world.recorder.Of(45);
        ASSERT_EQ(e45.size(), 1u);
        InjuryEvent e;
        std::memcpy(&e, e45[0]->payload.data(), sizeof e);
        EXPECT_EQ(e.result, c.severe ? 3 : 2);
        EXPECT_EQ(e.location, location);
        EXPECT_EQ(e.status, 7);
        EXPECT_EQ(e.stopped, c.outcome == 3 ? 1 : 0);
        EXPECT_EQ(e.zero[0] | e.zero[1] | e.zero[2], 0);
        EXPECT_EQ(e.checker, 5);
        EXPECT_EQ(e.victim, 27);
        EXPECT_EQ(e.kind, 2);
        EXPECT_EQ(e.hit.strength, 60);
        EXPECT_EQ(e.hit.flagb, 1);

        if (c.outcome == 1) {
            // The mate from the bench takes his place on the ice.
            EXPECT_FALSE(AI_IsOnIce(victim) || AI_IsPending(victim));
            EXPECT_TRUE(AI_IsPending(SKATER_Get(28)));
            EXPECT_EQ(RULES().ruleevent.playstate, 0) << "play goes on";
            EXPECT_EQ(victim->rolestate, 0);
        } else {
            // Outcome 2 waits for the injured player's team (1) to touch the
            // puck; 3 stops play at once. Neither is a penalty.
            EXPECT_TRUE(fake.signals.empty());
            EXPECT_EQ(RULES().ruleevent.reason, c.outcome == 2 ? 19 : 17);
            EXPECT_EQ(RULES().ruleevent.playstate, c.outcome == 2 ? 3 : 1);
            EXPECT_EQ(GAME_IsPlayLive(), c.outcome == 2);
            EXPECT_EQ(victim->rolestate, 3);
            EXPECT_EQ(victim->rolepending, 1);
            const auto& scenes = CUE_Current().Of<CueInjuryScene>();
            ASSERT_EQ(scenes.size(), 1u);
            const CueInjuryScene& s = scenes[0];
            // The scene's severity is the result plus 1: result 2 shows as 3, result 3 as 4.
            EXPECT_EQ((std::array<std::int32_t, 4>{s.victim, s.location, s.checker, s.severity}),
                      (std::array<std::int32_t, 4>{27, location, 5, c.severe ? 4 : 3}));
        }
    }
}

TEST_F(Injury, NoSecondInjuryWhileTheStoppageWordIsSet) {
    // An outcome draw below 3 gives outcome 2, which leaves play live. The refusals that follow
    // then come from the stoppage word and not from stopped play.
    SeedMatchWhere([] { return PeekMatchRandom(100) == 0 && PeekMatchRandom(4, 4) < 3; });
    ASSERT_EQ(INJURY_OnContact(checker, victim, contact), 1);
    Skater* other = SKATER_Get(28);
    // A skater whose role here is 0 is never injured, which would hide what this test is after.
    other->faceoffrole = 3;
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(INJURY_OnContact(checker, other, contact), 0);
    EXPECT_EQ(other->injuryresult, 0);
}

TEST_F(Injury, TimersCountDownEveryTenClockSeconds) {
    victim->injurytimer = 2;
    victim->injuryresult = 2;
    // Result 1 marks the practice injury, which ends with its timer. The victim's result 2 is a
    // rolled one and outlasts it.
    Skater* practice = SKATER_Get(4);
    practice->injurytimer = 1;
    practice->injuryresult = 1;
    practice->injuryoutcome = 2;
    practice->place = 4;
    practice->rolestate = 3;

    // A step needs three things at once: seconds divisible by 10, no ticks left in the second, and
    // no stoppage. Each is broken in turn while the timer must stay at 2.
    MATCH().secondsleft = 605; // not a multiple of 10
    INJURY_Tick();
    EXPECT_EQ(victim->injurytimer, 2);
    MATCH().secondsleft = 600;
    MATCH().ticksleft = 3; // within the clock second
    INJURY_Tick();
    EXPECT_EQ(victim->injurytimer, 2);
    MATCH().ticksleft = 0;
    GAME_SetStoppage();
    INJURY_Tick();
    EXPECT_EQ(victim->injurytimer, 2);
    GAME_ClearStoppage();

    INJURY_Tick();
    EXPECT_EQ(victim->injurytimer, 1);
    EXPECT_EQ(practice->injurytimer, 0);
    const auto& reports = CUE_Current().Of<CueInjuryReport>();
    ASSERT_EQ(reports.size(), 1u);
    // The report still holds result 1 although the skater's own result is cleared by the same
    // tick.
    const CueInjuryReport& r = reports[0];
    EXPECT_EQ((std::array<std::int32_t, 4>{r.team, r.player, r.location, r.result}),
              (std::array<std::int32_t, 4>{0, 4, 0, 1}));
    // The practice injury is over; a rolled one lasts the match.
    EXPECT_EQ(practice->injuryresult, 0);
    EXPECT_EQ(practice->injuryoutcome, 0);
    EXPECT_EQ(practice->place, 1);
    EXPECT_EQ(practice->status, 1);
    EXPECT_EQ(practice->rolestate, 0);
    EXPECT_EQ(practice->rolepending, 1);
    EXPECT_EQ(AIOBJ_Get(4)->offIce, 1); // seated on the bench

    // The next multiple of 10 takes the victim from 1 to 0. That adds a second report, but his
    // result stays 2.
    MATCH().secondsleft = 590;
    INJURY_Tick();
    EXPECT_EQ(victim->injurytimer, 0);
    EXPECT_EQ(victim->injuryresult, 2);
    EXPECT_EQ(CUE_Current().Of<CueInjuryReport>().size(), 2u);
    EXPECT_EQ(AIOBJ_Get(27)->offIce, 0); // a rolled injury is not sent off here
}

} // namespace

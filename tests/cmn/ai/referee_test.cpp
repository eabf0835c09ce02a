/*
 * Follows a contact from the chance of a call, through threshold and noise, to the choice of
 * penalty and the last gate before the referee signals it, then covers penalty shots and a delayed
 * call in running play. The tests work on global match state and one random stream: they peek at
 * coming draws or pick a seed that gives the wanted ones, so random outcomes can be checked
 * exactly. RefereeFake collects the signals as rows whose second and third entries are reason and
 * flags. A call leaves marks on the checker and the rules, so loops clear these before the next
 * contact.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/refcall.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/angle.h"
#include "support/ai_world.h"
#include "support/referee_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

// The level sits from bit 6 upward, so level 2 is stored as 128. The whole word is replaced, which
// sets every other option to zero unless it is passed in more.
void SetPenalties(int level, std::uint32_t more = 0) {
    GAMEOPT_SetWord(static_cast<std::uint32_t>(level) << 6 | more);
}

// Sends a hit as event 90, which is how it becomes the one FOUL_GetLastHit returns. Hitter and hit
// stay 3 and 25 whoever is in the contact; the three flags steer the choice of penalty.
void DispatchHit(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::int32_t strength = 0) {
    HitRecord hit{};
    hit.hitter = 3;
    hit.hit = 25;
    hit.strength = strength;
    hit.flaga = a;
    hit.flagb = b;
    hit.flagc = c;
    ZRVBC_DispatchPayload(90, &hit);
}

// Sets up skater 3 of team 0 checking skater 25 of team 1 in live play. The constructor body runs
// after the members are built, so the skaters it looks up belong to this test's world.
class Referee : public ::testing::Test {
protected:
    Referee() : world(4242) {
        g_GameFlow.state = GAME_STATE_LIVE;
        MATCH().period = 0;
        checker = SKATER_Get(3);
        victim = SKATER_Get(25);
        // A rating of 50 enters the chance as 0.5: 0.5 x 0.3 + 0.68 = 0.83, the factor in the
        // expected values below.
        checker->current[14] = 50;
        contact.checker = 3;
        contact.victim = 25;
        contact.kind = 4;
        contact.subkind = 0;
        // Far from a puck that someone else touched last.
        PUCK_Get()->position[0] = 2000;
        victim->position[2] = 100;
    }
    // The options word is global, so it is cleared here to keep a test's penalty level from
    // reaching the next one.
    ~Referee() override { GAMEOPT_SetWord(0); }

    FakeAIWorld world;
    RefereeFake fake;
    Skater* checker;
    Skater* victim;
    ContactRecord contact;
};

TEST_F(Referee, CallChanceByKindWeightsAndSituation) {
    struct Case {
        int kind, subkind, behind;
        // The first number in each expected value is the base for kind, side and situation, and
        // the last is the weight picked by subkind. The first row comes to 0.13 + 0.83 x 0.134 =
        // 0.24122. The speed rows pin a limit: 41 gives base 0.1295, while exactly 40 still gives
        // 0.111.
        float victimz, speed;
        bool neartopuck;
        float expect;
    } cases[] = {
        // base + (0.5 x 0.3 + 0.68) x weight, weight 0.134 / 0.144 / 0.15
        {4, 0, 0, 100, 0, false, 0.13f + 0.83f * 0.134f},
        {4, 3, 0, 100, 0, false, 0.13f + 0.83f * 0.144f},
        {4, 7, 0, 100, 0, false, 0.13f + 0.83f * 0.15f},
        {4, 0, 1, 50, 0, false, 0.12f + 0.83f * 0.134f},
        {5, 0, 1, 300, 0, false, 0.13f + 0.83f * 0.134f}, // victim ahead by more than 96
        {5, 0, 0, 100, 41, false, 0.1295f + 0.83f * 0.134f},
        {5, 0, 0, 100, 40, false, 0.111f + 0.83f * 0.134f},
        {6, 0, 0, 100, 0, false, 0.125f + 0.83f * 0.134f},
        {6, 0, 0, 100, 0, true, 0.113f + 0.83f * 0.134f},
        {6, 0, 1, 100, 0, false, 0.113f + 0.83f * 0.134f},
        {1, 0, 0, 100, 0, false, 0.127f + 0.83f * 0.134f},
        {2, 0, 0, 100, 0, true, 0.112f + 0.83f * 0.134f},
        {3, 0, 1, 100, 0, false, 0.112f + 0.83f * 0.134f},
    };
    // The victim attacks toward negative z (ends flag 1, team 1): his frame
    // reads z negated, so a rink z of -300 is 300 ahead of the checker at 0.
    for (const Case& c : cases) {
        contact.kind = c.kind;
        contact.subkind = c.subkind;
        contact.behind = c.behind;
        victim->attackdirection = 0;
        victim->position[2] = -c.victimz;
        victim->speed = c.speed;
        PUCK_Get()->position[0] = c.neartopuck ? 0.0f : 2000.0f;
        // The puck shares the victim's z, so only x separates them and the distance is exactly 0
        // or 2000.
        PUCK_Get()->position[2] = victim->position[2];
        EXPECT_NEAR(FOUL_GetCallChance(contact, 0), c.expect, 1e-6)
            << "kind " << c.kind << " sub " << c.subkind << " behind " << c.behind;
    }
}

TEST_F(Referee, CallChanceLastToucherIsFarOnlyBeyond1536) {
    contact.kind = 1;
    PUCK_Get()->position[0] = 1000; // beyond 384, within 1536
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), 0.127f + 0.83f * 0.134f, 1e-6);
    // Being the last to touch the puck widens the victim's limit from 384 to 1536. The same
    // distance of about 1000 now counts as near, and the base drops from 0.127 to 0.112.
    GAME_RecordLastTouch(victim);
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), 0.112f + 0.83f * 0.134f, 1e-6);
}

TEST_F(Referee, CallChanceFactors) {
    // Each factor below is measured against this value, so a setting is put back before the next
    // one is tried. Mode 9 can stay because it adds no factor: the later check with a call pending
    // against the other team gives the plain base again.
    const float base = FOUL_GetCallChance(contact, 0);
    EXPECT_NEAR(FOUL_GetCallChance(contact, 1), base * 1.07f, 1e-6);
    COACH_Get(0)->skatersAllowed = 4;
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base * 0.95f, 1e-6);
    COACH_Get(0)->skatersAllowed = 5;
    g_GameData.gameMode = 6;
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base * 0.98f, 1e-6);
    g_GameData.gameMode = 9;
    MATCH().period = 2;
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base * 0.972f, 1e-6);
    MATCH().period = 255;
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base * 0.955f, 1e-6);
    MATCH().period = 0;
    GAME_SetStoppage();
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base * 0.97f, 1e-6);
    GAME_ClearStoppage();
    RULES().ruleevent.playstate = 3; // a delayed call against the other team
    EXPECT_NEAR(FOUL_GetCallChance(contact, 0), base, 1e-6);
    RULES().ruleevent.playstate = 2; // against the checker's team
    // A call already pending against the checker's own team makes the chance exactly zero, even
    // with the second argument that otherwise multiplies it by 1.07.
    EXPECT_EQ(FOUL_GetCallChance(contact, 1), 0.0f);
}

TEST_F(Referee, PenaltiesOffJudgesNothing) {
    SetPenalties(0);
    // At level 0 the threshold would be 1 - 0 - 1 = 0, which a positive chance passes, so the
    // refusals below must come from the level itself.
    AI_GetTuning().foulbase = 1.0f; // would call everything
    contact.behind = 1;
    victim->position[2] = 2000; // a penalty-shot spot for the victim's frame
    victim->attackdirection = 1;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(FOUL_Judge(checker, contact, 1), 0);
    EXPECT_FALSE(FOUL_AwardPenaltyShot(checker, victim, contact));
    EXPECT_TRUE(fake.signals.empty());
}

TEST_F(Referee, JudgeThresholdAndNoise) {
    SetPenalties(2);
    AI_GetTuning().foulstep = 0.1f;
    const float chance = FOUL_GetCallChance(contact, 0);
    // Threshold 1 - 2 x 0.1 - base just above the chance: only noise 0.01..0.03
    // (draws 5, 6, 7 of 8) reach it.
    AI_GetTuning().foulbase = 0.8f - chance - 0.005f;
    int called = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        // Peeking shows the draw that the judgement is about to take, so it has to come first.
        // Each round is then checked exactly, and the 3 in 8 rate is only a second check.
        const bool expect = PeekMatchRandom(8) >= 5;
        const int got = FOUL_Judge(checker, contact, 0);
        EXPECT_EQ(got, expect ? 1 : 0);
        called += got;
        // Without these resets a call would spoil the next round: a player already penalised gets
        // a second call only some of the time, and a pending call against his team brings the
        // chance to zero.
        checker->penaltycount = 0;
        RULES().ruleevent.playstate = 0;
    }
    EXPECT_NEAR(called / double(n), 3.0 / 8.0, 0.03);
    // With level 2 and step 0.1 the threshold is 1 - 0.2 - (0.8 - chance + 0.05) = chance - 0.05,
    // so even the lowest noise passes. The second value puts it at chance + 0.05, above the
    // highest noise of 0.03.
    AI_GetTuning().foulbase = 0.8f - chance + 0.05f; // threshold below any noise
    EXPECT_EQ(FOUL_Judge(checker, contact, 0), 1);
    AI_GetTuning().foulbase = 0.8f - chance - 0.05f; // above any noise
    EXPECT_EQ(FOUL_Judge(checker, contact, 0), 0);
}

// With the tuning's own foul values the Penalties level decides how many of
// the contacts the referee calls: at 1 a few, at 2 more but not all, at 7
// every one (ratings 60..100, every kind and weight of contact).
TEST_F(Referee, TheTuningsFoulValuesCallMoreContactsAtHigherLevels) {
    // Loads the tuning's own foul values, where the other tests set base or step by hand.
    const std::uint32_t sliders[4] = {};
    AITUNE_Init(sliders);
    // Offers 3 ratings x 4 kinds x 3 subkinds x 8 repeats = 288 contacts at one level and returns
    // how many were called. Level 2 must therefore call more than 28 and fewer than 144.
    const auto calls = [&](int level) {
        SetPenalties(level);
        int called = 0, offered = 0;
        for (int rating : {60, 80, 100})
            for (int kind : {1, 4, 5, 6})
                for (int subkind : {0, 2, 5})
                    for (int draw = 0; draw < 8; ++draw) {
                        checker->current[14] = static_cast<std::uint8_t>(rating);
                        contact.kind = kind;
                        contact.subkind = subkind;
                        called += FOUL_Judge(checker, contact, 0);
                        ++offered;
                        checker->penaltycount = 0;
                        RULES().ruleevent.playstate = 0;
                    }
        return std::make_pair(called, offered);
    };
    const auto one = calls(1), two = calls(2), seven = calls(7);
    EXPECT_LT(one.first, two.first);
    EXPECT_GT(two.first, two.second / 10);
    EXPECT_LT(two.first, two.second / 2);
    EXPECT_EQ(seven.first, seven.second);
    EXPECT_EQ(calls(0).first, 0);
}

TEST_F(Referee, PenaltyKindByContact) {
    DispatchHit(0, 0, 0);
    GAME_RecordLastTouch(victim); // keeps the kind
    struct Case {
        int kind;
        bool low; // first draw below the kind's split
        int expect;
    } cases[] = {{1, true, 29},  {1, false, 23}, {2, true, 24}, {2, false, 29}, {4, true, 22},
                 {4, false, 26}, {5, true, 25},  {6, true, 32}, {3, true, 23}};
    // Indexed by contact kind. For kind 4 a first draw below 10 gives reason 22 and any other
    // gives 26. At 100 every draw counts as low, so such a kind may only have a low row; for a
    // high one the seed search could not succeed.
    const int split[] = {0, 50, 85, 100, 10, 100, 100}; // 100: no split
    for (const Case& c : cases) {
        fake.signals.clear();
        checker->penaltycount = 0;
        contact.kind = c.kind;
        SeedMatchWhere([&] { return (PeekMatchRandom(100) < split[c.kind]) == c.low; });
        FOUL_ChoosePenalty(contact, FOUL_GetLastHit());
        ASSERT_EQ(fake.signals.size(), 1u);
        EXPECT_EQ(fake.signals[0][1], c.expect) << "contact kind " << c.kind;
        EXPECT_EQ(fake.signals[0][2], PENALTY_SINGLE);
    }
}

TEST_F(Referee, PenaltyKindAwayFromThePlay) {
    DispatchHit(0, 0, 0);
    // The puck is 2000 away and the victim was not the last to touch it, so the contact gets a
    // reason of its own: kind 5 gives 34 instead of 25. At the draw seeded here kinds 1 and 2
    // would otherwise give 23 and 29, yet both become 27.
    const int kinds[][2] = {{5, 34}, {4, 36}, {6, 35}, {1, 27}, {2, 27}};
    for (const auto& k : kinds) {
        fake.signals.clear();
        checker->penaltycount = 0;
        contact.kind = k[0];
        SeedMatchWhere([] { return PeekMatchRandom(100) >= 85; }); // kind 4 gives 26
        FOUL_ChoosePenalty(contact, FOUL_GetLastHit());
        ASSERT_EQ(fake.signals.size(), 1u);
        EXPECT_EQ(fake.signals[0][1], k[1]);
    }
    // From behind the kind stays.
    contact.behind = 1;
    contact.kind = 5;
    fake.signals.clear();
    checker->penaltycount = 0;
    FOUL_ChoosePenalty(contact, FOUL_GetLastHit());
    EXPECT_EQ(fake.signals.at(0)[1], 25);
}

TEST_F(Referee, PenaltyFlagsFromTheHitFlags) {
    GAME_RecordLastTouch(victim);
    // Kind 5 gives reason 25 whatever the first draw, so any other reason below comes from the hit
    // flags.
    contact.kind = 5;
    // The second argument of PeekMatchRandom skips draws: the first draw goes to the contact kind
    // and the next ones to the flags. With b and c both set, b is tried first; its draw of 25 or
    // more misses, then c's draw below 25 gives 21. With a and b set, a draw below 25 picks b's
    // reason, and one below 10 after it turns the call into 30 for a pair.
    struct Case {
        std::uint8_t a, b, c;
        std::function<bool()> draws;
        int kind, flags;
        bool pair;
    } cases[] = {
        {0, 0, 0, [] { return true; }, 25, PENALTY_SINGLE, false},
        {0, 0, 1, [] { return PeekMatchRandom(100, 1) < 25; }, 21, PENALTY_SINGLE, false},
        {0, 0, 1, [] { return PeekMatchRandom(100, 1) >= 25; }, 25, PENALTY_SINGLE, false},
        {0, 1, 1, [] { return PeekMatchRandom(100, 1) >= 25 && PeekMatchRandom(100, 2) < 25; }, 21,
         2, false},
        {0, 1, 0, [] { return PeekMatchRandom(100, 1) < 25; }, 31, PENALTY_SINGLE, false},
        {1, 1, 0, [] { return PeekMatchRandom(100, 1) < 25 && PeekMatchRandom(100, 2) < 10; }, 30,
         24, true},
        {1, 1, 0, [] { return PeekMatchRandom(100, 1) < 25 && PeekMatchRandom(100, 2) >= 10; }, 31,
         2, false},
    };
    for (const Case& c : cases) {
        fake.signals.clear();
        // The pair row writes the two players into these words, and another row follows it. The
        // reset lets that row show that a call without a pair leaves both words at their resting
        // value, which is read here before the call.
        SITUATION_Reset();
        const std::int32_t rest = SITUATION_GetParams().word[7];
        checker->penaltycount = 0;
        DispatchHit(c.a, c.b, c.c);
        SeedMatchWhere(c.draws);
        FOUL_ChoosePenalty(contact, FOUL_GetLastHit());
        ASSERT_EQ(fake.signals.size(), 1u);
        EXPECT_EQ(fake.signals[0][1], c.kind) << int(c.a) << int(c.b) << int(c.c);
        EXPECT_EQ(fake.signals[0][2], c.flags);
        EXPECT_EQ(SITUATION_GetParams().word[7], c.pair ? 3 : rest);
        EXPECT_EQ(SITUATION_GetParams().word[8], c.pair ? 25 : rest);
    }
}

TEST_F(Referee, SecondCallsAboutHalfTheTimeNeverAThird) {
    int made = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        // Set again in every round, since a call that goes through would otherwise make the next
        // one a third, which is refused.
        checker->penaltycount = 1;
        const bool expect = PeekMatchRandom(100) >= 50;
        const bool got = REFCALL_Call(checker, 24, PENALTY_SINGLE);
        EXPECT_EQ(got, expect);
        made += got;
    }
    EXPECT_NEAR(made / double(n), 0.5, 0.04);
    checker->penaltycount = 1;
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(REFCALL_Call(checker, 24, PENALTY_NOREPEAT));
    checker->penaltycount = 2;
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(REFCALL_Call(checker, 24, PENALTY_SINGLE));
    checker->penaltycount = 0;
    EXPECT_TRUE(REFCALL_Call(checker, 24, PENALTY_NOREPEAT));
    EXPECT_EQ(fake.signals.back()[1], 24);
    EXPECT_EQ(fake.signals.back()[2], PENALTY_NOREPEAT);
}

TEST_F(Referee, CallGatesAndRewrites) {
    // Reason 37 is called as 23, reason 39 splits.
    EXPECT_TRUE(REFCALL_Call(checker, 37, 2));
    EXPECT_EQ(fake.signals.back()[1], 23);
    checker->penaltycount = 0;
    EXPECT_TRUE(REFCALL_Call(checker, 39, 2));
    EXPECT_EQ(fake.signals.back()[1], 39);
    EXPECT_EQ(fake.signals.back()[2], 2 | PENALTY_SPLIT);
    // Thirteen players available is not enough.
    fake.signals.clear();
    checker->penaltycount = 0;
    for (int i = 0; i < 7; ++i)
        SKATER_Get(i)->place = i < 3 ? 3 : 4;
    EXPECT_FALSE(REFCALL_Call(checker, 24, 2));
    // Places 3 and 4 both count as unavailable. Moving one of the seven players to place 2 brings
    // the number to fourteen, which is enough.
    SKATER_Get(6)->place = 2;
    EXPECT_TRUE(REFCALL_Call(checker, 24, 2));
    // Never in a shoot-out.
    checker->penaltycount = 0;
    MATCH().period = 255;
    EXPECT_FALSE(REFCALL_Call(checker, 24, 2));
    EXPECT_EQ(fake.signals.size(), 1u);
}

TEST_F(Referee, CallsWhilePlayIsStopped) {
    GAME_SetStoppage();
    // In a stoppage the reason decides: 21, 22 and 38 pass unchanged, 24, 31 and 45 are turned
    // into 23, and 39, 25 and 33 are refused. The flags come out as 2 whatever went in, be it 0, 8
    // or 16.
    struct Case {
        int state, reason, flags;
        bool pass;
        int outreason, outflags;
    } cases[] = {
        {GAME_STATE_STOPPAGE, 21, 8, true, 21, 2},    {GAME_STATE_FIGHT_START, 22, 0, true, 22, 2},
        {GAME_STATE_FIGHT_OVER, 24, 16, true, 23, 2}, {GAME_STATE_STOPPAGE, 31, 0, true, 23, 2},
        {GAME_STATE_STOPPAGE, 45, 0, true, 23, 2},    {GAME_STATE_STOPPAGE, 38, 2, true, 38, 2},
        {GAME_STATE_STOPPAGE, 39, 0, false, 0, 0},    {GAME_STATE_STOPPAGE, 25, 2, false, 0, 0},
        {GAME_STATE_STOPPAGE, 33, 2, false, 0, 0},    {GAME_STATE_FIGHT, 21, 2, false, 0, 0},
        {GAME_STATE_WHISTLE, 23, 2, false, 0, 0},     {GAME_STATE_LIVE, 23, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the state changes here; the stoppage set above stays on. That is why the live row
        // is refused, although live play without a stoppage lets calls through.
        g_GameFlow.state = c.state;
        fake.signals.clear();
        checker->penaltycount = 0;
        EXPECT_EQ(REFCALL_Call(checker, c.reason, c.flags), c.pass)
            << "state " << c.state << " reason " << c.reason;
        if (c.pass) {
            ASSERT_EQ(fake.signals.size(), 1u);
            EXPECT_EQ(fake.signals[0][1], c.outreason);
            EXPECT_EQ(fake.signals[0][2], c.outflags);
        } else {
            EXPECT_TRUE(fake.signals.empty());
        }
    }
}

// Starts from a foul that earns a penalty shot, so that each test can either judge it as it stands
// or break a single condition.
class PenaltyShot : public Referee {
protected:
    // The facing is kept on the AI object and the position in the skater record, so the object
    // must take over the record's placement after either has been changed.
    void Facing(float radians) {
        AIOBJ_Get(victim->handle)->facing = radians;
        AI_TakeRecordPlacement(AIOBJ_Get(victim->handle)); // the records lead
    }
    PenaltyShot() {
        // At level 0 no penalty shot is awarded at all.
        SetPenalties(3);
        contact.kind = 4;
        contact.behind = 1;
        // The victim (team 1) attacks toward positive z in this period.
        victim->attackdirection = 1;
        victim->position[0] = 100;
        victim->position[2] = 2500;
        // Puts the checker 200 behind the victim, seen along the victim's line of attack.
        checker->position[2] = 2300;
        Facing(0); // straight at the net he attacks
    }
};

TEST_F(PenaltyShot, HookFromBehindOnAClearChance) {
    victim->controllerslot = 7; // a human shooter: his slot takes the attempt
    // Both sides start with no designated controller, so the 7 found below can only come from the
    // shooter's own slot.
    CTRLASSIGN_SetDesignated(-1, 0);
    CTRLASSIGN_SetDesignated(-1, 1);
    EXPECT_EQ(FOUL_Judge(checker, contact, 0), 1);
    EXPECT_EQ(GAME_GetShooter(), 25);
    EXPECT_EQ(SHOOTOUT_GetSide(), 1);
    // Recorded as a call that stops play, not as a penalty.
    EXPECT_TRUE(fake.signals.empty());
    EXPECT_EQ(RULES().ruleevent.reason, 33);
    EXPECT_EQ(RULES().ruleevent.playstate, 1);
    EXPECT_EQ(RULES().ruleevent.pendingteam, 0);
    // Event 48 carries the checker and the reason; event 108 carries the shooting side and the
    // shooter as two bytes.
    const auto e48 = world.recorder.Of(48);
    ASSERT_EQ(e48.size(), 1u);
    EXPECT_EQ(e48[0]->args[0], 3);
    EXPECT_EQ(e48[0]->args[1], 33);
    const auto e108 = world.recorder.Of(108);
    ASSERT_EQ(e108.size(), 1u);
    EXPECT_EQ(e108[0]->payload, (std::vector<std::uint8_t>{1, 25}));
    EXPECT_EQ(g_CtrlAssign.designated[1], 7);
    EXPECT_EQ(g_CtrlAssign.designated[0], 0xFF); // the checker has no controller
    EXPECT_EQ(checker->recovery, 50);
    EXPECT_EQ(STATS_GetTeamWord(1, TEAMSTAT_PENALTY_SHOTS), 1);
    EXPECT_EQ(STATS_GetTeamWord(0, TEAMSTAT_PENALTY_SHOTS), 0);
}

TEST_F(PenaltyShot, NoAwardOutsideTheSpot) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"too close to the blue line", [this] { victim->position[2] = 1676; }},
        {"too close to the goal line", [this] { victim->position[2] = 3216; }},
        {"wide", [this] { victim->position[0] = -576; }},
        {"attackers up", [] { TEAMAI_GetBreakawayCounts().attackers = 1; }},
        {"defender ahead", [] { TEAMAI_GetBreakawayCounts().defenders = 1; }},
        {"facing away", [this] { Facing(kAnglePi); }},
        {"not kind 4", [this] { contact.kind = 5; }},
        {"not from behind", [this] { contact.behind = 0; }},
        {"goalie checker", [this] { contact.checker = 18; }},
        {"wrong frame", [this] { victim->attackdirection = 0; }},
    };
    for (const Case& c : cases) {
        // Restores every condition before the row breaks its own, so a refusal is due to that row
        // alone. The breakaway counts are global and would otherwise carry over from the row
        // before.
        victim->attackdirection = 1;
        victim->position[0] = 100;
        victim->position[2] = 2500;
        TEAMAI_GetBreakawayCounts() = BreakawayCounts();
        Facing(0);
        contact.kind = 4;
        contact.behind = 1;
        contact.checker = 3;
        c.change();
        // The change may have moved the skater record after Facing had already placed the object,
        // so the placement is taken over once more.
        AI_TakeRecordPlacement(AIOBJ_Get(victim->handle));
        // Looked up again because one row replaces the checker with goalie 18.
        Skater* ch = SKATER_Get(contact.checker);
        EXPECT_FALSE(FOUL_AwardPenaltyShot(ch, victim, contact)) << c.what;
    }
    EXPECT_TRUE(world.recorder.Of(108).empty());
    EXPECT_EQ(GAME_GetShooter(), -1);
}

} // namespace

namespace {

// A foul in live play becomes a delayed penalty that the whistle calls when
// the offending team takes the puck; the face-off then lines up at the spot
// the rules chose.
TEST(RefereeInPlay, FoulIsCalledWhenTheOffendingTeamTakesThePuck) {
    FakeAIWorld world(2024);
    world.DressLineups();
    g_GameFlow.state = GAME_STATE_LIVE;
    MATCH().period = 0;
    GAMEOPT_SetWord(4u << 6);
    AI_GetTuning().foulbase = 1.0f; // every contact is called
    Skater* checker = SKATER_Get(21);
    world.Place(21, -500, 2000);
    world.Place(2, -500, 2100);
    world.PlacePuck(-480, 2120);
    world.TouchPuck(2); // the victim played the puck last
    // The hit names skater 3 although the checker is 21. Finding 3 in the infraction record
    // further down shows that the last hit was copied into it.
    DispatchHit(0, 0, 0);

    ContactRecord contact;
    contact.checker = 21;
    contact.victim = 2;
    contact.kind = 6;
    // The judgement records the penalty at once, with events 47 and 49 and an entry in the penalty
    // list, but leaves play running. The whistle comes later from RULES_Update.
    EXPECT_EQ(FOUL_Judge(checker, contact, 0), 1);
    EXPECT_EQ(checker->penaltycount, 1);
    const auto e47 = world.recorder.Of(47);
    ASSERT_EQ(e47.size(), 1u);
    EXPECT_EQ(e47[0]->args, (std::vector<std::int32_t>{21, 32, PENALTY_SINGLE, -1}));
    const auto e49 = world.recorder.Of(49);
    ASSERT_EQ(e49.size(), 1u);
    InfractionRecord rec;
    std::memcpy(&rec, e49[0]->payload.data(), sizeof rec);
    EXPECT_EQ(rec.reason, 32);
    EXPECT_EQ(rec.team, 1);
    HitRecord hit;
    std::memcpy(&hit, rec.lasthit, sizeof hit);
    EXPECT_EQ(hit.hitter, 3);
    EXPECT_EQ(PENALTY_GetList().count, 1);
    EXPECT_EQ(PENALTY_GetList().records[0].reason, 32);
    // Players are numbered within their team here: skater 21 is 21 - 20 = 1 of team 1.
    EXPECT_EQ(PENALTY_GetList().records[0].player, 1);
    EXPECT_TRUE(GAME_IsPlayLive()) << "delayed until team 1 takes the puck";

    // A second contact by the same team is not called while the first waits.
    EXPECT_EQ(FOUL_GetCallChance(contact, 1), 0.0f);

    // Skater 2 belongs to the fouled team, so his having the puck must not end the delay.
    PUCK_SetOwnerHandle(2);
    RULES_Update();
    EXPECT_TRUE(GAME_IsPlayLive());
    // The puck is let go and touched by 21 before he owns it, so both the last touch and the owner
    // point to the offending team when the rules run again.
    PUCK_SetOwnerHandle(-1);
    world.TouchPuck(21);
    PUCK_SetOwnerHandle(21);
    RULES_Update();
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
    EXPECT_EQ(GAMESTATE_GetStoppageReason(), 32);
    ASSERT_EQ(world.recorder.Of(50).size(), 1u);
    EXPECT_EQ(world.recorder.Of(50)[0]->args[0], 32);
    EXPECT_EQ(MATCH().faceoff.phase, 1);
    EXPECT_EQ(MATCH().faceoff.column, RULES_GetFaceoffSpot().column);
    EXPECT_EQ(MATCH().faceoff.row, RULES_GetFaceoffSpot().row);
    EXPECT_EQ(MATCH().faceoff.row, 4) << "the carrier's zone";
    // This test has no fixture to clear the global options word, so it does so itself.
    GAMEOPT_SetWord(0);
}

} // namespace

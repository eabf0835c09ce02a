/*
 * Raises game events through the real broadcaster and checks which sounds, overlays, moods, crowd
 * cues and emotions answer them. The fixture clears earlier results, sends an event as four
 * integers or as a payload record, and returns the fake's calls as strings, followed by each
 * team's latest emotion. Reactions that depend on chance are predicted by drawing from the same
 * generator first and rewinding it. Scores, skater counts, puck state and the timer are shared
 * state that a test must set before it raises the event.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/synctask.h"
#include "support/ai_world.h"
#include "support/fake_reactions.h"
#include "support/virtual_timer.h"

#include "cmn/ai/team/offence/cpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A payload record of N meaningful bytes; the event recorder reads some ids
// as four integers, so every record is at least that long.
template <std::size_t N> struct Payload {
    std::uint8_t bytes[N < 16 ? 16 : N] = {};
    // Copies the value's own width to the offset, so a byte or 16-bit field needs its type spelled
    // out: Put(0, 3) writes four bytes. The copy works at unaligned offsets, and a later Put over
    // the same offset replaces the earlier value. The offset plus the size must stay inside the
    // array.
    template <typename T> Payload& Put(int offset, T value) {
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
};

// Fixture that turns one event into a list of strings. Raise, Send and SendRecord differ only in
// how the event's data is passed; each forgets the earlier results first, so its list belongs to
// that event alone.
class Reactions : public ::testing::Test {
protected:
    // The game log, the side settings and the match bytes live in this global, so each test starts
    // from a reset copy.
    void SetUp() override { GAMEDATA_Reset(&g_GameData); }
    // A stoppage call can leave its announcement task waiting; removed here, it cannot run during
    // a later test.
    void TearDown() override { SYNCTASK_remove(EVREACT_RuleAnnounceTask); }

    // The next n draws of the reactions' generator, which then restarts
    // where it was.
    static std::vector<int> Draws(int n, std::uint32_t seed = 4242) {
        std::uint32_t state = seed;
        std::vector<int> r;
        for (int i = 0; i < n; ++i)
            r.push_back(RAND_NextFrom(&state));
        // The draws above used a local copy, so the reactions now start from the same seed and see
        // the values just returned, in the same order. Call this directly before the event it
        // predicts: an event that draws in between would shift the sequence.
        EVREACT_State()->random = seed;
        return r;
    }
    // Sends up to four integer arguments; those left out are -1.
    Calls Raise(std::int32_t id, std::int32_t a = -1, std::int32_t b = -1, std::int32_t c = -1,
                std::int32_t d = -1) {
        Forget();
        ZRVBC_BroadcastEvent(id, a, b, c, d);
        return Seen();
    }
    // Sends a raw byte record, for events whose handler reads fields at fixed offsets. The record
    // only has to live until the call returns its list.
    template <std::size_t N> Calls Send(std::int32_t id, const Payload<N>& p) {
        Forget();
        ZRVBC_DispatchPayload(id, p.bytes);
        return Seen();
    }
    // Like Send, but for events that have a record type of their own, so fields are set by name
    // and not by offset.
    template <typename Record> Calls SendRecord(std::int32_t id, const Record& r) {
        Forget();
        ZRVBC_DispatchPayload(id, &r);
        return Seen();
    }
    // The tension records must be reset along with the calls, because Seen reads the last emotion
    // from them and would report an old one again.
    void Forget() {
        fake.calls.clear();
        TENSION_ResetBoth();
    }
    // The cues in order, then each team's emotion as its tension record
    // shows it: "emotion kind team".
    Calls Seen() const {
        // Cues keep their order, but emotions are appended after them whenever they were raised.
        // Only the last kind per team can be seen, so two emotions for one team in a single event
        // show as one entry. A negative kind means there was none.
        Calls out = fake.calls;
        for (int team = 0; team < 2; ++team)
            if (TENSION_LastKind(team) >= 0)
                out.push_back("emotion " + std::to_string(TENSION_LastKind(team)) + " " +
                              std::to_string(team));
        return out;
    }
    static void Place(std::int32_t handle, float x, float y, float z) {
        float* p = SKATER_Get(handle)->position;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    static void Puck(float x, float y, float z, float speed) {
        tPuck* puck = PUCK_Get();
        puck->position[0] = x;
        puck->position[1] = y;
        puck->position[2] = z;
        puck->speed = speed;
    }
    // Sets the score as it stands before the event; a counted goal then adds to it.
    static void Scores(int home, int away) {
        COACH_Get(0)->score = home;
        COACH_Get(1)->score = away;
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // fake reactions and outlives them.
    FakeAIWorld world;
    FakeReactions fake;
};

TEST_F(Reactions, OneEventEach) {
    // Events whose reaction needs no draw and no set-up beyond the arguments.
    struct Case {
        // The event id and its first three arguments; the fourth stays -1. For event 47 these are
        // a player, a reason and a team. With reason 25 a sound plays when the player's team
        // differs from that third argument: player 24 with 0 gives 166, player 4 with 1 gives 36,
        // player 4 with 0 none. The emotion goes to the player's own team.
        std::int32_t id, a, b, c;
        Calls expected;
    } const cases[] = {
        {36, -1, -1, -1, {"sound 32"}},
        {50, 33, -1, -1, {"overlay 7 0 0"}},
        {50, 24, -1, -1, {"overlay 12 0 0"}},
        {54, -1, -1, -1, {"sound 165"}},
        {60, 0, -1, -1, {"sound 115 0,0"}},
        {62, -1, -1, -1, {"overlay 3 0 0"}},
        {63, -1, -1, -1, {"overlay 13 0 0"}},
        {64, -1, -1, -1, {"overlay 4 0 0"}},
        {65, -1, -1, -1, {"overlay 13 0 0"}},
        {67, -1, -1, -1, {"mood 31", "stopstream 1", "stopstream 2", "stopstream 3", "cue 15"}},
        {87, -1, -1, -1, {"fade 500"}},
        {99, 7, -1, -1, {"sound 116 7"}},
        {100, -1, -1, -1, {"audioreset", "sound 48"}},
        // stoppage calls by reason
        {48, 4, 8, -1, {"overlay 9 0 0"}},
        {48, 4, 10, -1, {"overlay 6 0 0"}},
        {48, 4, 14, -1, {"overlay 6 0 0"}},
        {48, 4, 15, -1, {"overlay 10 0 0"}},
        {48, 4, 33, -1, {"overlay 7 0 0"}},
        {48, 4, 11, -1, {}},
        // infractions: only penalties react
        {47, 4, 20, 1, {}},
        {47, 24, 25, 0, {"stopchant", "overlay 11 0 0", "sound 166", "emotion 15 1"}},
        {47, 4, 25, 1, {"stopchant", "overlay 11 0 0", "sound 36", "emotion 15 0"}},
        {47, 4, 38, 1, {"stopchant", "overlay 11 0 0", "emotion 15 0"}},
        {47, 4, 25, 0, {"stopchant", "overlay 11 0 0", "emotion 15 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raise(c.id, c.a, c.b, c.c), c.expected) << c.id << " " << c.a << " " << c.b;
}

TEST_F(Reactions, PenaltyShotShowsOverlaySevenAtTheWhistleAndAtThePenalty) {
    EXPECT_EQ(Raise(48, 4, 33), Calls{"overlay 7 0 0"});
    EXPECT_EQ(Raise(50, 33), Calls{"overlay 7 0 0"});
    // A team-0 penalty shot draws 36 or 37.
    const std::vector<int> r = Draws(1);
    // An odd draw gives sound 36 and an even one 37. The draw is predicted after the two events
    // above, so nothing they did can shift it.
    const std::string sound = r[0] % 2 ? "sound 36" : "sound 37";
    EXPECT_EQ(Raise(47, 4, 33, 0), (Calls{"stopchant", "overlay 11 0 0", sound, "emotion 15 0"}));
}

TEST_F(Reactions, FaceoffAndDraw) {
    EXPECT_EQ(Send(1, Payload<8>().Put(0, 100.0f).Put(4, -200.0f)),
              (Calls{"focus 0 0", "sound 113 100,-200", "level 0 0"}));
    // The threshold lies above 300: 301 gives sound 165 and 300 still gives 164. Player 23, from
    // the other team, gets no sound at either level.
    fake.excitement = 301;
    EXPECT_EQ(Send(2, Payload<4>().Put(0, 3)), Calls{"sound 165"});
    fake.excitement = 300;
    EXPECT_EQ(Send(2, Payload<4>().Put(0, 3)), Calls{"sound 164"});
    EXPECT_EQ(Send(2, Payload<4>().Put(0, 23)), Calls{});
}

TEST_F(Reactions, SavesCheerOnlyForTheHomeShooterBeyondTheBlueLine) {
    SITUATION_Reset();
    Place(4, 0, 0, 2000); // team 0 attacks +z here
    // Builds the save payload: shooter in byte 0, goalie in byte 1 and the flag in byte 4. The
    // remaining bytes stay zero.
    const auto save = [](int shooter, int goalie, int flag) {
        return Payload<8>()
            .Put<std::uint8_t>(0, std::uint8_t(shooter))
            .Put<std::uint8_t>(1, std::uint8_t(goalie))
            .Put<std::uint8_t>(4, std::uint8_t(flag));
    };
    // The crowd cue's middle number is the draw modulo 1000, so the expected string is built from
    // the predicted draw.
    const std::vector<int> r = Draws(1);
    EXPECT_EQ(Send(21, save(4, 38, 0)), Calls{"oh 1 " + std::to_string(r[0] % 1000) + " 10"});
    EXPECT_EQ(SITUATION_GetParams().word[4], 38);
    EXPECT_EQ(SITUATION_GetParams().word[5], 4);
    // With the flag set the same save from the same spot brings no crowd cue.
    EXPECT_EQ(Send(21, save(4, 38, 1)), Calls{});
    // At 1316 the shooter does not yet count as beyond the line, while at 2000 he did.
    Place(4, 0, 0, 1316);
    EXPECT_EQ(Send(21, save(4, 38, 0)), Calls{});
    Place(24, 0, 0, -2000);
    EXPECT_EQ(Send(21, save(24, 18, 0)), Calls{});
    // The away shooter gets no cheer, yet the goalie is still stored in the situation parameters,
    // so the recording does not depend on the crowd cue.
    EXPECT_EQ(SITUATION_GetParams().word[4], 18);
}

TEST_F(Reactions, SavesCountTheShotAndTheSave) {
    // These statistics are kept per controller slot, so shooter and goalie need slots before their
    // shots can be read back under 2 and 8.
    SKATER_Get(4)->controllerslot = 2;
    SKATER_Get(38)->controllerslot = 8;
    const auto save = [](int shooter, int goalie, int flag) {
        return Payload<8>()
            .Put<std::uint8_t>(0, std::uint8_t(shooter))
            .Put<std::uint8_t>(1, std::uint8_t(goalie))
            .Put<std::uint8_t>(4, std::uint8_t(flag));
    };
    // Gathers the shooter's shots, side 0's shots, and the goalie's shots faced and saves. The
    // test compares differences between two readings, so the starting values do not matter.
    const auto counts = [] {
        return std::vector<std::int32_t>{STATS_Get(2, STATS_SHOT), STATS_Get(0, STATS_SIDE_SHOTS),
                                         STATS_Get(8, STATS_SHOT_FACED), STATS_Get(8, STATS_SAVE)};
    };
    const std::vector<std::int32_t> before = counts();
    Send(21, save(4, 38, 0));
    Send(21, save(4, 38, 1)); // the flag keeps the shot off the goalie's count
    const std::vector<std::int32_t> after = counts();
    EXPECT_EQ(after[0] - before[0], 2);
    EXPECT_EQ(after[1] - before[1], 2);
    EXPECT_EQ(after[2] - before[2], 1);
    EXPECT_EQ(after[3], before[3]); // a shot on goal is no save
    // No shooter recorded (255): only the goalie counts.
    Send(21, save(255, 38, 0));
    EXPECT_EQ(counts()[0], after[0]);
    EXPECT_EQ(counts()[2], after[2] + 1);

    // The save record credits the goalie; a handle beyond the players none.
    // His player statistics keep shots against, which the shot counts, not
    // the save.
    const auto shotsAgainst = [] {
        // Handle 38 is index 18 of team 1, as each team has 20 handles. The goals and assists
        // bytes are joined, low byte first, into one number, so a change in either is noticed.
        const GamePlayerStats& p = g_GameData.playerStats[1][18];
        return p.goals | (p.assists << 8);
    };
    const int words = shotsAgainst();
    SaveEvent s{};
    // Three records are sent but only handle 38 may count. Handles end at 39, so 41 and -1 must be
    // ignored, and the save counter rises by exactly one.
    for (const std::int32_t goalie : {38, 41, -1}) {
        s.goalie = goalie;
        SendRecord(88, s);
    }
    EXPECT_EQ(counts()[3], after[3] + 1);
    EXPECT_EQ(shotsAgainst(), words);
}

// Builds a goal payload with the announce flag in byte 23 already set and the time as 754 seconds.
// An assist of -1 means none. The sign of the float at offset 72 follows the team. Bytes not
// written stay zero, and a caller can chain another Put to change a field, as the shoot-out test
// does.
Payload<100> Goal(int team, int scorer, int a1, int a2) {
    Payload<100> g;
    g.Put<std::uint8_t>(19, static_cast<std::uint8_t>(team))
        .Put<std::uint8_t>(23, 1)
        .Put<std::uint8_t>(28, static_cast<std::uint8_t>(scorer))
        .Put<std::int16_t>(32, 754)
        .Put(72, team == 0 ? 4100.0f : -4100.0f)
        .Put(80, a1)
        .Put(84, a2);
    return g;
}

TEST_F(Reactions, AwayGoalCountsThenPresents) {
    MATCH().periodsplayed = 1;
    g_GameData.matchBytes[3] = 7;
    EXPECT_EQ(Send(22, Goal(1, 25, 27, -1).Put<std::uint8_t>(3, 1)),
              (Calls{"stopchant", "shake 9", "sound 36", "level 100 1", "mood 9", "focus 1 -1",
                     "shake 4", "emotion 2 1"}));
    EXPECT_EQ(COACH_Get(1)->score, 1);
    ASSERT_EQ(g_GameData.logCount, 1);
    // The log splits 754 s into 12 and 34, since 12 x 60 + 34 = 754. Players are stored as an
    // index within their team, so 25 and 27 become 5 and 7, and the missing second assist becomes
    // 0xFF.
    const std::uint8_t line[8] = {12, 34, 1, 0x21, 1, 5, 7, 0xFF};
    EXPECT_EQ(0, std::memcmp(g_GameData.log[0].bytes, line, 8));
}

TEST_F(Reactions, GoalMoodsAndEmotionsByTheScore) {
    // A home goal passes this byte on as the argument of sound 109; an away goal does not use it.
    g_GameData.matchBytes[3] = 7;
    struct Case {
        // The scores are those before the goal, while the reaction goes by the score after it. The
        // emotion follows the scorer's new margin for either team: drawing level gives 6, leading
        // by one 1, leading by two 3 and still trailing by two 5. So 0-1 with a home goal becomes
        // 1-1 and gives emotion 6.
        int home, away, team;
        Calls expected;
    } const cases[] = {
        // home scores: 2-1 after the goal, leads by one
        {1, 1, 0, {"sound 33", "sound 109 7", "mood 1", "focus 1 1", "emotion 1 0"}},
        {2, 0, 0, {"sound 33", "sound 109 7", "mood 0", "focus 1 1", "emotion 0 0"}},
        {0, 1, 0, {"sound 33", "sound 109 7", "mood 6", "focus 1 1", "emotion 6 0"}},
        {0, 3, 0, {"sound 33", "sound 109 7", "mood 5", "focus 1 1", "emotion 5 0"}},
        // away scores, still trailing by two: level 100, mood 8
        {3, 0, 1, {"sound 36", "level 100 1", "mood 8", "focus 1 -1", "emotion 5 1"}},
        {1, 2, 1, {"sound 36", "level 200 1", "mood 11", "focus 1 -1", "emotion 3 1"}},
        {1, 1, 1, {"sound 36", "level 100 1", "mood 9", "focus 1 -1", "emotion 1 1"}},
        {2, 1, 1, {"sound 36", "level 0 1", "mood 13", "focus 1 -1", "emotion 6 1"}},
        {1, 12, 1, {"sound 36", "level 200 1", "mood 8", "focus 1 -1", "emotion 0 1"}},
    };
    for (const Case& c : cases) {
        // The goal itself raises the score, so both scores are written again for each row.
        Scores(c.home, c.away);
        Calls got = Send(22, Goal(c.team, c.team * 20 + 3, -1, -1));
        // leave out the frame that every goal shares
        std::erase_if(
            got, [](const std::string& s) { return s == "stopchant" || s.starts_with("shake"); });
        EXPECT_EQ(got, c.expected) << c.home << "-" << c.away << " by " << c.team;
    }
}

TEST_F(Reactions, GoalTwoMenDownAndInTheShootout) {
    // Three skaters allowed is two fewer than the usual five.
    COACH_Get(0)->skatersAllowed = 3;
    Scores(1, 1);
    Calls got = Send(22, Goal(0, 3, -1, -1));
    // The lead's emotion, then the two men down's.
    EXPECT_EQ(got.back(), "emotion 7 0");
    // In a shoot-out only the shoot-out goals rise; the log line has no kind bits.
    Scores(2, 2);
    // Bytes 0 and 4 mark this as a shoot-out goal. It must raise shootoutGoals and leave the
    // normal score at 2.
    Calls so = Send(22, Goal(1, 23, -1, -1).Put<std::uint8_t>(0, 1).Put<std::uint8_t>(4, 1));
    EXPECT_EQ(COACH_Get(1)->shootoutGoals, 1);
    EXPECT_EQ(COACH_Get(1)->score, 2);
    EXPECT_EQ(so[0], "stopchant");
    EXPECT_EQ(g_GameData.log[g_GameData.logCount - 1].bytes[3], 0x20);
    // Without the announce flag nothing is counted or logged.
    const std::uint16_t lines = g_GameData.logCount;
    // Clears byte 23, which Goal had set. The score and the number of log lines must both stay as
    // they were.
    Send(22, Goal(1, 23, -1, -1).Put<std::uint8_t>(23, 0));
    EXPECT_EQ(COACH_Get(1)->score, 2);
    EXPECT_EQ(g_GameData.logCount, lines);
}

TEST_F(Reactions, AFullGameLogDropsFurtherLines) {
    // The log holds 256 lines, so with 255 used one more fits. The period start and the period end
    // after that must be dropped without moving the count, whichever reaction writes the line.
    g_GameData.logCount = 255;
    Raise(32, 0, 0);
    EXPECT_EQ(g_GameData.logCount, 256);
    Raise(32, 1, 1);
    Send(53, Payload<2>().Put<std::uint8_t>(1, 2));
    EXPECT_EQ(g_GameData.logCount, 256);
}

TEST_F(Reactions, PeriodStartAndEnd) {
    EXPECT_EQ(Raise(32, 0, 0), Calls{"presreset"});
    EXPECT_EQ(Raise(32, 1, 1), (Calls{"presreset", "emotion 17 0", "emotion 17 1"}));
    ASSERT_EQ(g_GameData.logCount, 2);
    // Byte 2 carries the period and byte 4 is 0 for a start. The line is compared at index 1
    // because the first period's start was logged before it.
    const std::uint8_t start[8] = {0, 0, 1, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(g_GameData.log[1].bytes, start, 8));

    // Two different values show which byte each sound takes: sound 103 carries 44 and sound 109
    // carries 45.
    g_GameData.matchBytes[2] = 44;
    g_GameData.matchBytes[3] = 45;
    // The flag goes into byte 0 of the payload and changes the answer to the same score. At 3-1,
    // flag 0 gives sounds 109 and 166, while flag 1 gives 103 and 165 with mood 24. A home side
    // behind 0-4 at flag 0 gets sound 36.
    struct Case {
        int home, away, flag;
        Calls expected;
    } const cases[] = {
        {2, 2, 0, {"hideall", "stopchant", "sound 103 44", "focus 2 0"}},
        {0, 4, 0, {"hideall", "stopchant", "sound 103 44", "sound 36", "focus 2 0"}},
        {3, 1, 0, {"hideall", "stopchant", "sound 109 45", "sound 166", "focus 2 0"}},
        {3, 1, 1, {"hideall", "stopchant", "sound 103 44", "sound 165", "mood 24", "focus 2 0"}},
        {2, 1, 1, {"hideall", "stopchant", "sound 103 44", "sound 164", "mood 24", "focus 2 0"}},
        {1, 2, 1, {"hideall", "stopchant", "sound 103 44", "mood 26", "focus 2 0"}},
        {1, 1, 1, {"hideall", "stopchant", "sound 103 44", "sound 164", "focus 2 0"}},
    };
    for (const Case& c : cases) {
        Scores(c.home, c.away);
        EXPECT_EQ(
            Send(53,
                 Payload<2>().Put<std::uint8_t>(0, std::uint8_t(c.flag)).Put<std::uint8_t>(1, 3)),
            c.expected)
            << c.home << "-" << c.away << " flag " << c.flag;
    }
    // The period 3 comes from byte 1 of the payload, and the 1 in byte 4 tells an end from a
    // start.
    const std::uint8_t end[8] = {0, 0, 3, 0x40, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(g_GameData.log[g_GameData.logCount - 1].bytes, end, 8));
}

TEST_F(Reactions, GameEnds) {
    Scores(3, 1);
    EXPECT_EQ(Raise(55), (Calls{"stopchant", "sound 1110", "mood 28"}));
    Scores(1, 3);
    EXPECT_EQ(Raise(55), (Calls{"stopchant", "mood 29", "sound 37"}));
    // Both are home defeats with the same mood, but losing by two gives sound 37 and losing by
    // four gives 36.
    Scores(1, 5);
    EXPECT_EQ(Raise(55), (Calls{"stopchant", "mood 29", "sound 36"}));
}

TEST_F(Reactions, LineChangeOverlaysFollowTheSideSettings) {
    // The mode is stored from bit 8 upward in a side's settings word. Only side 1 gets mode 2, so
    // the same line change by side 0 shows nothing.
    g_GameData.sideSettings[1] = 2u << 8;
    EXPECT_EQ(Raise(27, 1, 2, 1, 600), Calls{"overlay 17 2 0"});
    EXPECT_EQ(Raise(27, 0, 2, 1, 600), Calls{});
    EXPECT_EQ(Raise(27, 1, 0, 1, 600), Calls{"overlay 17 0 0"});
    // In a started shoot-out the line change that gave an overlay a moment ago must give none.
    MATCH().period = 255;
    MATCH().shootoutstarted = 1;
    EXPECT_EQ(Raise(27, 1, 0, 1, 600), Calls{});
    // event 83: sides in mode 1, outside an attempt
    g_GameData.sideSettings[0] = 1u << 8;
    g_GameData.sideSettings[1] = 1u << 8;
    // The energy codes of the status block: a warning only in the second a
    // side's energy fell through a mark, none for a rested or steady line.
    EXPECT_EQ(Send(83, Payload<48>().Put(0, 1).Put(4, 2).Put(8, 3072).Put(12, 819)),
              (Calls{"overlay 14 3072 0", "overlay 15 819 0"}));
    // Offset 8 holds side 0's code, shown by overlay 14, and offset 12 side 1's, shown by overlay
    // 15. Codes 3072, 2048 and 819 bring a warning; 4096, 0 and 5 do not. Here only side 1 is
    // warned.
    EXPECT_EQ(Send(83, Payload<48>().Put(8, 4096).Put(12, 2048)), Calls{"overlay 15 2048 0"});
    EXPECT_EQ(Send(83, Payload<48>().Put(8, 0).Put(12, 5)), Calls{});
    // This turns the moment into an attempt, so even two codes that would warn stay hidden.
    MATCH().clockstopped = 1;
    EXPECT_EQ(Send(83, Payload<48>().Put(8, 3072).Put(12, 2048)), Calls{});
}

TEST_F(Reactions, PlayerAndPuckSounds) {
    // A goalie and a skater share sound 105; the last number is 1 for the goalie 18 and 0 for the
    // skater 4.
    Place(18, 10, 0, -4000);
    EXPECT_EQ(Raise(34, 18, 0, 0, 0), Calls{"sound 105 10,-4000,1000,1"});
    Place(4, 20, 0, 30);
    EXPECT_EQ(Raise(34, 4, 0, 0, 0), Calls{"sound 105 20,30,1000,0"});
    PassReceivedEvent received{};
    received.mph = 9;
    received.position[0] = 1.0f;
    received.position[2] = 2.0f;
    // Speed and sound number are packed into one value, mph x 1000 + sound: 9 x 1000 + 105 = 9105.
    // The puck sounds below follow the same form, such as 19117 for sound 117 at 19 mph.
    EXPECT_EQ(SendRecord(29, received), Calls{"sound 105 1,2,9105"});
    // 46.9 quarter inches per tick: 46.9 x 108000 / 253440 = 19.98 mph -> 19
    Puck(300, 50, 600, 46.9f);
    EXPECT_EQ(EVREACT_PuckMph(), 19);
    EXPECT_EQ(Raise(40, 0, 0), Calls{"sound 117 300,600,19117"});
    EXPECT_EQ(Raise(97), Calls{"sound 94 300,600,19094"});
    EXPECT_EQ(Raise(98), Calls{"sound 93 300,600,19093"});
    fake.calls.clear();
    EVREACT_PlayPuckSound77();
    EXPECT_EQ(fake.calls, Calls{"sound 77 300,600,19077"});
    Puck(250, 50, 600, 46.9f);
    // Sound 91 is not placed at the puck's own x: a puck at 250 is heard at 200, with z unchanged.
    EXPECT_EQ(Raise(59), (Calls{"oh 1 1000 0", "sound 91 200,600,19091"}));
    Puck(0, 0, 0, 11.0f); // 4 mph
    // At 4 mph the puck is too slow for event 98, which gave sound 93 at 19 mph. Event 93 below
    // still sounds at this speed.
    EXPECT_EQ(Raise(98), Calls{});
    // event 93 by the puck's height
    Puck(0, 169, 0, 11.0f);
    EXPECT_EQ(Raise(93), Calls{"sound 95 4095"});
    // Height picks the sound: 169 gave 95, while 43 and 44 give 96. The last number is 1 at 43 and
    // 0 at 44, so the step lies between those two.
    Puck(0, 43, 0, 11.0f);
    EXPECT_EQ(Raise(93), Calls{"sound 96 4096,1"});
    Puck(0, 44, 0, 11.0f);
    EXPECT_EQ(Raise(93), Calls{"sound 96 4096,0"});
}

TEST_F(Reactions, PuckImpacts) {
    Puck(0, 0, 0, 230.0f); // 98 mph
    // Writes the flag to byte 2, the kind to byte 5 and a z value at offset 24. The floats at 40
    // and 48 are where the sound is heard, which is why 7,8 appears in the results and not the
    // puck's place.
    auto impact = [](int kind, float z, int flag) {
        return Payload<52>()
            .Put<std::uint8_t>(2, std::uint8_t(flag))
            .Put<std::uint8_t>(5, std::uint8_t(kind))
            .Put(24, z)
            .Put(40, 7.0f)
            .Put(48, 8.0f);
    };
    // Kind 2 at 98 mph gives sound 123, and its number carries the speed alone, 98000. At 42 mph
    // further down the same kind gives sound 82.
    EXPECT_EQ(Send(42, impact(2, 100, 0)), Calls{"sound 123 7,8,98000,0"});
    EXPECT_EQ(Send(57, impact(4, 100, 0)), Calls{"sound 104 7,8,98104"});
    EXPECT_EQ(Send(42, impact(1, 100, 0)), Calls{"sound 80 7,8,98080"});
    EXPECT_EQ(Send(42, impact(4, 100, 1)), Calls{"sound 82 7,8,98082,1"});
    std::vector<int> r = Draws(1);
    // Only the z value differs from the kind 1 impact above, and it adds a crowd cue ahead of the
    // impact sound.
    EXPECT_EQ(Send(42, impact(1, -300, 0)),
              (Calls{"oh 1 " + std::to_string(r[0] % 1000) + " 0", "sound 80 7,8,98080"}));
    Puck(0, 0, 0, 100.0f); // 42 mph
    r = Draws(1);
    EXPECT_EQ(Send(42, impact(2, 479, 0)),
              (Calls{"oh 0 " + std::to_string(r[0] % 1000) + " 0", "sound 82 7,8,42082,0"}));
    // event 41 adds the short-handed sounds
    COACH_Get(0)->skatersAllowed = 4;
    // The 16-bit field at offset 8 names the player. Player 3 belongs to the team that is a man
    // short, so sound 164 is added; player 23 on the other team brings the impact sound alone.
    EXPECT_EQ(Send(41, impact(1, 100, 0).Put<std::int16_t>(8, 3)),
              (Calls{"sound 80 7,8,42080", "sound 164"}));
    EXPECT_EQ(Send(41, impact(1, 100, 0).Put<std::int16_t>(8, 23)), Calls{"sound 80 7,8,42080"});
}

TEST_F(Reactions, InjuryAndFight) {
    InjuryEvent injury{};
    injury.result = 3;
    injury.stopped = 1;
    injury.victim = 4;
    EXPECT_EQ(SendRecord(45, injury),
              (Calls{"oh 0 1000 0", "injury 0 4", "sound 37", "overlay 31 0 0", "emotion 13 0"}));
    // An elite victim by his ratings 2, 5, 7 and 12 summing above 359.
    Skater* victim = SKATER_Get(25);
    // 90 + 90 + 90 + 89 is 359, which is not above the limit, so the victim still gets emotion 13.
    // One more point in rating 12 makes 360 and gives 14.
    victim->base[2] = victim->base[5] = victim->base[7] = 90;
    victim->base[12] = 89;
    InjuryEvent away{};
    away.result = 2;
    away.victim = 25;
    EXPECT_EQ(SendRecord(45, away), (Calls{"oh 0 1000 0", "overlay 31 0 0", "emotion 13 1"}));
    victim->base[12] = 90;
    EXPECT_EQ(SendRecord(45, away), (Calls{"oh 0 1000 0", "overlay 31 0 0", "emotion 14 1"}));

    auto result = [](int r) {
        FightResultRecord f{};
        f.result = static_cast<std::uint8_t>(r);
        return f;
    };
    // Result 1 brings a sound but no emotion. Results 2 and 3 give emotion 16 to team 0 and team
    // 1, and result 0 brings nothing.
    EXPECT_EQ(SendRecord(69, result(1)), Calls{"sound 164"});
    EXPECT_EQ(SendRecord(69, result(2)), Calls{"emotion 16 0"});
    EXPECT_EQ(SendRecord(69, result(3)), (Calls{"sound 36", "emotion 16 1"}));
    EXPECT_EQ(SendRecord(69, result(0)), Calls{});
}

TEST_F(Reactions, HitsAndChecks) {
    // The hitter stands at x 55 while the hit itself is recorded at x 5, so the results show which
    // position each sound uses: 144 takes 55 and the check sounds take 5,6.
    Place(4, 55, 0, 0);
    auto hit = [](int hitter, int victim, int type) {
        HitRecord h{};
        h.hitter = hitter;
        h.hit = victim;
        h.position[0] = 5.0f;
        h.position[2] = 6.0f;
        h.type = static_cast<std::uint8_t>(type);
        return h;
    };
    struct Case {
        int type, victim;
        Calls expected;
    } const cases[] = {
        {0, 24, {"sound 144 100,55,0", "sound 165", "emotion 8 0"}},
        {3, 24, {"sound 144 400,55,0", "sound 165", "emotion 9 0"}},
        {4, 24, {"sound 144 800,55,0", "sound 166", "emotion 11 0"}},
        {6, 5, {"sound 144 900,55,0", "oh 1 900 0", "emotion 12 0"}},
        {7, 5, {"sound 144 600,55,4", "oh 1 600 0", "emotion 11 0"}},
        {8, 5, {"sound 144 0,55,0", "oh 0 0 0", "emotion 9 0"}},
        {2, 5, {"sound 144 400,55,0", "oh 0 400 0", "emotion 9 0"}},
    };
    // The check sound of a hit is throttled; one heard just before keeps it
    // out of the hit reactions below.
    g_ZRVTimer.m_sim.SetTime(50000);
    // Uses up the check sound at this time. The timer then stands still for the whole loop, so no
    // row can hear another one.
    SendRecord(90, hit(4, 24, 0));
    for (const Case& c : cases)
        EXPECT_EQ(SendRecord(90, hit(4, c.victim, c.type)), c.expected) << c.type;

    // Checks: the sound by kind, throttled to one per 15 timer ticks, heard
    // before the hit's own reaction.
    Puck(0, 0, 0, 0);
    // A check sound comes before sound 144, so the first entry tells the two cases apart: if the
    // list is empty or starts with 144, the check sound was held back and the answer is an empty
    // string.
    const auto checkSound = [&](const HitRecord& h) {
        const Calls calls = SendRecord(90, h);
        return calls.empty() || calls.front().rfind("sound 144", 0) == 0 ? std::string()
                                                                         : calls.front();
    };
    struct Check {
        int kind, sound;
    } const checks[] = {{1, 122}, {6, 117},  {7, 106},  {21, 86},
                        {27, 77}, {28, 118}, {34, 110}, {35, 106}};
    std::int32_t t = 100000;
    for (const Check& c : checks) {
        // Each check comes exactly 15 ticks after the last, the shortest gap that lets a sound
        // through, so a missing sound here would mean the limit had grown.
        t += 15 * CGameTimer::kUnitsPerTick;
        g_ZRVTimer.m_sim.SetTime(t);
        // The puck stands still, so the speed part is 0 and the packed number is the sound alone.
        EXPECT_EQ(checkSound(hit(24, 4, c.kind)),
                  "sound " + std::to_string(c.sound) + " 5,6," + std::to_string(c.sound))
            << c.kind;
    }
    g_ZRVTimer.m_sim.SetTime(t + 14 * CGameTimer::kUnitsPerTick);
    EXPECT_EQ(checkSound(hit(4, 24, 1)), "");
    // The gap is measured from the last check that was heard. The one held back at 14 ticks did
    // not restart it, or this one, a tick later, would be silent too.
    g_ZRVTimer.m_sim.SetTime(t + 15 * CGameTimer::kUnitsPerTick);
    const Calls calls = SendRecord(90, hit(4, 24, 1));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "sound 122 5,6,122");
    EXPECT_EQ(calls[1], "sound 166");
}

TEST_F(Reactions, ShortHandedAndDrawnSounds) {
    // Team 0 is a man short. Event 35 then gives sound 36 for a player of the other team, but
    // nothing for one of its own or when no player is named.
    COACH_Get(0)->skatersAllowed = 4;
    EXPECT_EQ(Raise(35, 24), Calls{"sound 36"});
    EXPECT_EQ(Raise(35, 4), Calls{});
    EXPECT_EQ(Raise(35), Calls{});

    std::vector<int> r = Draws(1);
    EXPECT_EQ(Raise(25 /* summary payload is not read */),
              (Calls{"sound 1006 0," + std::to_string(r[0] % 1000) + ",0"}));
    r = Draws(1);
    // A count of 20 is the first to use the draw, odd for 36 and even for 37; 19 gives the fixed
    // sound 165.
    EXPECT_EQ(Raise(71, 0, 20), Calls{r[0] % 2 ? "sound 36" : "sound 37"});
    EXPECT_EQ(Raise(71, 0, 19), Calls{"sound 165"});

    // event 37: crowd or sound, with a 1/600 announcer line
    EXPECT_EQ(Raise(37, 1, 1, 1), Calls{});
    r = Draws(1);
    Calls low{"oh 0 1000 0"};
    // The extra line is spoken when the draw is a multiple of 600. It goes after the crowd cue, so
    // it is appended to the expected list.
    if (r[0] % 600 == 0)
        low.push_back("speech 4048004 0 0");
    EXPECT_EQ(Raise(37, 2, 1, 1), low);
    r = Draws(1);
    Calls loud{"sound 165"};
    if (r[0] % 600 == 0)
        loud.push_back("speech 4048007 0 0");
    EXPECT_EQ(Raise(37, 2, 1, 0), loud);

    // This draw is checked two events later, so the silent event 95 in between must not take one
    // from the generator.
    r = Draws(1);
    EXPECT_EQ(Raise(95, 0, 1), Calls{});
    Puck(0, 0, 0, 60.0f); // 25 mph
    // 60 x 108000 / 253440 is 25.6, cut to 25, which is the last number of the cue.
    EXPECT_EQ(Raise(95, 0, 0), Calls{"oh 1 " + std::to_string(r[0] % 1000) + " 25"});
}

TEST_F(Reactions, CountdownBeepsOnTheLastSeconds) {
    // Tries each second from 0 to 60 and keeps those that brought any reaction, so the lists below
    // also show that 0 and everything above the last entry stay silent.
    auto beeps = [&](int period) {
        std::vector<int> at;
        for (int s = 0; s <= 60; ++s)
            if (!Raise(81, period, s).empty())
                at.push_back(s);
        return at;
    };
    EXPECT_EQ(beeps(0), (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
    EXPECT_EQ(beeps(2), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // With a team short-handed even the first period beeps on each of the last ten seconds, and no
    // longer on every fourth second up to 40.
    COACH_Get(1)->skatersAllowed = 4;
    EXPECT_EQ(beeps(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Raise(81, 2, 5), Calls{"sound 120"});
    GAME_SetStoppage();
    EXPECT_EQ(Raise(81, 2, 5), Calls{});
    // The stoppage is lifted first so that the silence in the last check can only come from the
    // shoot-out.
    GAME_ClearStoppage();
    MATCH().shootoutstarted = 1;
    EXPECT_EQ(Raise(81, 2, 5), Calls{});
}

TEST_F(Reactions, StoppageCallsAnnounceOnceTheStreamsAreIdle) {
    VirtualTimer timer;
    // Moves the virtual clock one tick at a time and services the tasks after each, so a waiting
    // announcement gets its turn as it would in a running game. Returns only what was heard during
    // these ticks.
    auto run = [&](int ticks) {
        fake.calls.clear();
        for (int i = 0; i < ticks; ++i) {
            timer.ticks(1);
            SYNCTASK_service(0);
        }
        return fake.calls;
    };
    EXPECT_EQ(Raise(48, 4, 6), Calls{"overlay 8 0 0"});
    // One playing stream is enough to count as busy.
    fake.streamsplaying.insert(2);
    EXPECT_EQ(run(20), Calls{}); // busy: the task goes without a word
    fake.streamsplaying.clear();
    EXPECT_EQ(run(20), Calls{}); // and does not come back
    EXPECT_EQ(Raise(48, 4, 7), Calls{"overlay 5 0 0"});
    EXPECT_EQ(run(20), Calls{"speech 4048008 1 2"});
    EXPECT_EQ(run(20), Calls{});
    Place(4, 3, 0, 4);
    // The sound is placed at player 4, who was just put at 3,4.
    EXPECT_EQ(Raise(48, 4, 12), (Calls{"sound 111 3,4", "oh 1 1000 0"}));
    MATCH().period = 255;
    // Reason 10 shows overlay 6 in normal play; in period 255 it shows nothing.
    EXPECT_EQ(Raise(48, 4, 10), Calls{});
}

TEST_F(Reactions, RuleSpeechFamily) {
    // Play stopped: only the penalty call (5) and its value (8) are spoken.
    for (const bool stopped : {false, true}) {
        if (stopped)
            GAME_SetStoppage();
        for (int n = 0; n <= 8; ++n) {
            // The announcer is called directly and not through an event, so the fixture has not
            // cleared the earlier calls.
            fake.calls.clear();
            PBP_AnnounceRuleEvent(0x8000 + n, 9);
            // These five messages carry the value 9 with a 1 before it; the others are spoken with
            // two zeros. For n = 5 the id is 0x04040000 | 0x8005, so the line reads "speech
            // 4048005 1 9".
            const bool value = n == 1 || n == 3 || n == 5 || n == 6 || n == 8;
            char line[48];
            std::snprintf(line, sizeof line, "speech %x %d %d", 0x04040000 | (0x8000 + n), value,
                          value ? 9 : 0);
            const bool spoken = !stopped || n == 5 || n == 8;
            EXPECT_EQ(fake.calls, spoken ? Calls{line} : Calls{}) << n << " stopped " << stopped;
        }
        fake.calls.clear();
        // One past the last message of the family: it must stay silent whether play is stopped or
        // not.
        PBP_AnnounceRuleEvent(0x8009, 1);
        EXPECT_TRUE(fake.calls.empty());
    }
    GAME_ClearStoppage();
}

TEST_F(Reactions, StoppageMusic) {
    MATCH().period = 0;
    // A period end (reason 3) always follows up with event 20.
    world.recorder.Clear();
    EXPECT_EQ(Raise(86, 3), Calls{});
    // Event 20 is raised while 86 is still being handled, so the recorder lists it first.
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{20, 86}));
    EXPECT_EQ(Raise(86, -1), Calls{});
    // A goal: cue 17 when the away side scored and no story presents.
    GAME_SetRulePlayer(23);
    EXPECT_EQ(Raise(86, 9), Calls{"cue 17"});
    fake.presenting = true;
    EXPECT_EQ(Raise(86, 9), Calls{});
    GAME_SetRulePlayer(3);
    fake.presenting = false;
    EXPECT_EQ(Raise(86, 9), Calls{});

    // Other reasons: one draw in 20 (a multiple of 20) gives event 20, else a cue.
    auto cue = [&](int reason, std::uint32_t seed) {
        // Two draws are predicted because reason 25 looks at a second one after the follow-up
        // test. Any result that fits neither form comes back as "?", which matches no expected
        // string and fails the check.
        const std::vector<int> r = Draws(2, seed);
        world.recorder.Clear();
        const Calls got = Raise(86, reason);
        if (r[0] % 20 == 0)
            return std::string(world.recorder.Ids()[0] == 20 && got.empty() ? "event 20" : "?");
        return got.size() == 1 ? got[0] : std::string("?");
    };
    // Counters that prove the 100 seeds reached both rare branches; without them the loop could
    // pass while testing only cue 18.
    int followups = 0, byteam = 0;
    // With 1 penalised player against 0 the count by team gives cue 30.
    SKATER_Get(3)->penaltycount = 1; // team 0 has one penalised player, team 1 none
    for (std::uint32_t seed = 0; seed < 100; ++seed) {
        const std::vector<int> r = Draws(2, seed);
        const bool followup = r[0] % 20 == 0;
        followups += followup;
        EXPECT_EQ(cue(10, seed), followup ? "event 20" : "cue 35");
        EXPECT_EQ(cue(20, seed), followup ? "event 20" : "cue 15");
        EXPECT_EQ(cue(4, seed), followup ? "event 20" : "cue 18");
        // penalties: chance 7/10 of cue 18, else by the penalised players per team
        const bool counted = r[1] % 10 >= 7;
        byteam += !followup && counted;
        EXPECT_EQ(cue(25, seed), followup ? "event 20" : counted ? "cue 30" : "cue 18") << seed;
    }
    EXPECT_GT(followups, 0);
    EXPECT_GT(byteam, 0);
    // late in the third period with the away side trailing
    MATCH().period = 2;
    Scores(2, 1);
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        const bool followup = Draws(1, seed)[0] % 20 == 0;
        // 60 seconds is not late enough and keeps the normal cue 18, while 59 gives cue 41. In
        // game mode 6, cue 34 already comes at 89 seconds, but game type 2 takes it away again.
        MATCH().secondsleft = 60;
        g_GameData.gameMode = 4;
        EXPECT_EQ(cue(4, seed), followup ? "event 20" : "cue 18");
        MATCH().secondsleft = 59;
        g_GameData.gameMode = 4;
        EXPECT_EQ(cue(4, seed), followup ? "event 20" : "cue 41");
        MATCH().secondsleft = 89;
        g_GameData.gameMode = 6;
        EXPECT_EQ(cue(4, seed), followup ? "event 20" : "cue 34");
        g_GameData.gameType = 2;
        EXPECT_EQ(cue(4, seed), followup ? "event 20" : "cue 18");
        // Back to 0, or the next seed's checks would start under game type 2.
        g_GameData.gameType = 0;
    }
}

TEST_F(Reactions, ZoneWatch) {
    // Team 0 attacks +z; a team-0 carrier deep in that zone.
    Puck(0, 0, 2000, 0);
    // Gives the puck to a player of the attacking team, as this half of the test needs a carrier.
    PUCK_Get()->owner = 3;
    int lines = 0;
    for (int call = 0; call <= 200; ++call) {
        // The call that finds a new zone only stores it; later calls count.
        const int n = call - 1;
        // Nothing is drawn before count 60 and then only on every 30th, so the draws are
        // predicted, and the generator rewound, on just those calls.
        const bool draws = n >= 60 && n % 30 == 0;
        std::vector<int> r = draws ? Draws(2) : std::vector<int>{};
        const Calls got = Raise(82);
        Calls expected;
        if (draws && r[0] % 30 == 0)
            expected.push_back("sound 31");
        if (draws && r[1] % 134 == 0)
            expected.push_back("speech 4048000 0 0");
        // Counts the calls that drew, whether or not a line was heard.
        lines += draws;
        EXPECT_EQ(got, expected) << call;
    }
    EXPECT_EQ(lines, 5); // calls 60, 90, 120, 150, 180 of the zone
    // The zone team 0 defends: sound 36 on every 90th call from 90 on.
    Puck(0, 0, -2000, 0);
    PUCK_Get()->owner = -1;
    std::vector<int> at;
    for (int call = 0; call <= 200; ++call) {
        const int n = call - 1;
        std::vector<int> r = n >= 90 && n % 90 == 0 ? Draws(1) : std::vector<int>{};
        const Calls got = Raise(82);
        if (!got.empty()) {
            at.push_back(n);
            EXPECT_EQ(got[0], "sound 36");
            // On these calls one more cue joins sound 36 when the draw is a multiple of 135.
            EXPECT_EQ(got.size(), r[0] % 135 == 0 ? 2u : 1u);
        }
    }
    // The puck's move to the other zone started the count again, otherwise these would not fall on
    // 90 and 180.
    EXPECT_EQ(at, (std::vector<int>{90, 180}));
}

TEST_F(Reactions, CrowdChants) {
    // Play stopped: nothing, and no draw is taken.
    GAME_SetStoppage();
    EXPECT_EQ(Raise(39), Calls{});
    GAME_ClearStoppage();
    g_GameData.matchBytes[2] = 77;
    MATCH().period = 3; // urge: overtime
    // A chant needs more than 40 seconds since the last one, and 41 is the first whole second that
    // allows it.
    g_ZRVTimer.m_sim.SetTime(41 * CGameTimer::kUnitsPerSecond);
    // game mode below 5: luck, kind, then the chant length
    std::vector<int> r = Draws(4);
    Calls got = Raise(39);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "mood 32");
    EXPECT_EQ(got[1], "chant 77"); // urge chants the match's own chant
    EXPECT_TRUE(fake.chanting);
    // It stops once it has lasted longer than its length.
    const int length = 10 + r[2] % 5;
    g_ZRVTimer.m_sim.SetTime((41 + length) * CGameTimer::kUnitsPerSecond);
    EXPECT_EQ(Raise(39).size(), Draws(4)[3] % 800 == 1 ? 1u : 0u);
    // At exactly its length the chant goes on; one second later it has lasted longer and is
    // stopped.
    g_ZRVTimer.m_sim.SetTime((42 + length) * CGameTimer::kUnitsPerSecond);
    got = Raise(39);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "stopchant");
    // No new chant within 40 seconds of that.
    g_ZRVTimer.m_sim.SetTime((42 + length + 40) * CGameTimer::kUnitsPerSecond);
    got = Raise(39);
    EXPECT_TRUE(std::find(got.begin(), got.end(), "mood 32") == got.end());
    // Side 0 far ahead chants 91.
    Scores(7, 1);
    // Exactly 40 seconds after the stop was still too early, and 41 is enough. The 7-1 lead then
    // replaces chant 77 with 91.
    g_ZRVTimer.m_sim.SetTime((42 + length + 41) * CGameTimer::kUnitsPerSecond);
    got = Raise(39);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "chant 91");
}

TEST_F(Reactions, SubscribedAtGameStartInTableOrder) {
    // Reactions of one id come before the payload cache of the same id.
    EventBroadcaster* b = ZRVBC_Get();
    ASSERT_NE(b, nullptr);
    std::int32_t count = 0;
    const ReactionSubscription* subs = EVREACT_Subscriptions(&count);
    EXPECT_EQ(count, 55);
    int twice = 0;
    // Because the table is sorted by id, two reactions to one event stand next to each other, and
    // comparing neighbours is enough to count them.
    for (std::int32_t i = 1; i < count; ++i) {
        EXPECT_LE(subs[i - 1].id, subs[i].id);
        twice += subs[i - 1].id == subs[i].id;
    }
    EXPECT_EQ(twice, 8); // 21, 22, 32, 41, 45, 47, 69, 90
    Scores(0, 0);
    // Event 22 has two subscribers. One dispatch must both leave the payload in the cache, with
    // team 0 in byte 19, and count the goal.
    Send(22, Goal(0, 3, -1, -1));
    EXPECT_EQ(static_cast<const std::uint8_t*>(EVENT_GetLast22())[19], 0);
    EXPECT_EQ(COACH_Get(0)->score, 1);
}

} // namespace

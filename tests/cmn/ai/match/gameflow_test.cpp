#include "cmn/ai/airecords.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::vector<std::int32_t>> ArgsOf(const EventRecorder& r, std::int32_t id) {
    std::vector<std::vector<std::int32_t>> out;
    for (const RecordedEvent* e : r.Of(id))
        out.push_back({e->args[0], e->args[1]});
    return out;
}

// Runs a whole match from gameplay start, noting every state that a tick
// ends in.
std::vector<std::int32_t> PlayToTheEnd(ProgramTick& program) {
    std::vector<std::int32_t> states;
    for (int i = 0; i < 200000 && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++i) {
        if (states.empty() || states.back() != GAMESTATE_Get())
            states.push_back(GAMESTATE_Get());
        program.Tick();
    }
    states.push_back(GAMESTATE_Get());
    return states;
}

TEST(GameFlow, RegulationGameRunsThreePeriodsToTheEnd) {
    FakeAIWorld world;
    world.periodseconds = 6;
    world.plays.push_back({10, 9, 0, 0}); // home scores in the first period
    // what the period summaries carry of the league and the match log
    CLeagueContext& context = GAMEEXEC_GetManager()->CreateExecutor(2)->GetContext();
    context.SetTeamContext(0, 11, 6);
    context.SetTeamContext(1, 11, 3);
    g_GameData.logCount = 3;
    g_GameData.log[0].bytes[3] = 0x20;
    g_GameData.log[0].bytes[4] = 7;
    g_GameData.log[1].bytes[3] = 0x21;
    g_GameData.log[1].bytes[4] = 8;
    g_GameData.log[2].bytes[4] = 9; // not a scoring entry
    ProgramTick program(world);
    const std::vector<std::int32_t> states = PlayToTheEnd(program);
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_GAME_OVER);
    // as ticks end: new game, face-off (the whistle, the set-up and the wait
    // pass within one tick while the storyteller is idle), live, stoppage,
    // whistle ...
    const std::vector<std::int32_t> start(states.begin(), states.begin() + 7);
    EXPECT_EQ(start, (std::vector<std::int32_t>{0, 3, 4, 5, 10, 3, 4}));
    EXPECT_EQ(states.back(), GAME_STATE_GAME_OVER);
    EXPECT_EQ(ArgsOf(world.recorder, 14),
              (std::vector<std::vector<std::int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(ArgsOf(world.recorder, 110), (std::vector<std::vector<std::int32_t>>{{0, 0}}));
    // raised at the face-off before the snapshot restore starts the period
    EXPECT_EQ(ArgsOf(world.recorder, 32),
              (std::vector<std::vector<std::int32_t>>{{0, 0}, {0, 0}, {1, 1}}));
    EXPECT_EQ(world.recorder.Of(104).size(), 3u); // one period summary per period end
    EXPECT_EQ(world.recorder.Of(55).size(), 1u);
    EXPECT_TRUE(world.recorder.Of(54).empty());
    EXPECT_EQ(world.recorder.Of(24).size(), 1u); // play resumes after the goal
    ASSERT_EQ(world.recorder.Of(109).size(), 1u);
    EXPECT_EQ(world.pauserequests, (std::vector<std::int32_t>{2, 2, 3}));
    EXPECT_EQ(GAMEFLOW_GetFaceoffCount(), 4); // the opening, after the goal, two periods
    EXPECT_EQ(MATCH().endsflag, 1);           // 1 at start, toggled twice
    EXPECT_EQ(g_GameData.overtimePlayed, 0);
    // The last period summary: home leads 1:0 after period 2.
    PeriodSummary last;
    std::memcpy(&last, world.recorder.Of(104).back()->payload.data(), sizeof last);
    EXPECT_EQ(last.leader, 0);
    EXPECT_EQ(last.period, 2);
    EXPECT_EQ(last.homescore, 1);
    EXPECT_EQ(last.awayscore, 0);
    EXPECT_EQ(last.logvalue, 8);
    EXPECT_EQ(last.context[0], 6);
    EXPECT_EQ(last.context[1], 3);
}

// The stoppage summary carries where the puck lay and whether a goalie
// keeps the net at its end.
TEST(GameFlow, TheStoppageSummaryTellsThePuckAndTheNets) {
    FakeAIWorld world;
    world.plays.push_back({5, 5, -1});
    // The puck where the whistle found it: the tick then plays on and moves it.
    static float whistled[3];
    static bool taken;
    taken = false;
    world.pertick = [] {
        if (!taken && GAMESTATE_Get() == GAME_STATE_STOPPAGE) {
            std::memcpy(whistled, PUCK_Get()->position, sizeof whistled);
            taken = true;
        }
    };
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_STOPPAGE, 2000));
    ASSERT_TRUE(taken);
    ASSERT_FALSE(world.recorder.Of(25).empty());
    StoppageSummary r;
    std::memcpy(&r, world.recorder.Of(25).back()->payload.data(), sizeof r);
    EXPECT_EQ(r.reason, 5);
    EXPECT_EQ(r.netflag, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.puck[i], whistled[i]) << i;

    // One goalie in net, at the far end from the puck, or neither.
    Skater* home = COACH_Get(0)->goalieInNet;
    ASSERT_NE(home, nullptr);
    const struct {
        bool homeInNet, awayInNet;
        float homeZ, puckZ;
        std::uint8_t netflag;
    } cases[] = {
        {true, false, -4000, -3000, 1},
        {true, false, -4000, 3000, 0},
        {false, false, -4000, -3000, 0},
    };
    Skater* away = COACH_Get(1)->goalieInNet;
    for (const auto& c : cases) {
        COACH_Get(0)->goalieInNet = c.homeInNet ? home : nullptr;
        COACH_Get(1)->goalieInNet = c.awayInNet ? away : nullptr;
        home->position[2] = c.homeZ;
        PUCK_Get()->position[2] = c.puckZ;
        StoppageSummary s{};
        AI_FillStoppageSummary(&s);
        EXPECT_EQ(s.netflag, c.netflag) << c.homeInNet << c.awayInNet << " " << c.puckZ;
        EXPECT_EQ(s.puck[2], c.puckZ);
    }
    COACH_Get(0)->goalieInNet = home;
    COACH_Get(1)->goalieInNet = away;
}

// Its positions byte tells a crowd at one net: skaters of both line-ups in
// front of the net of the side that touched the puck last.
TEST(GameFlow, TheStoppageSummaryTellsACrowdAtTheLastTouchSidesNet) {
    FakeAIWorld world;
    ProgramTick program(world);
    const struct {
        float homeZ, awayZ; // depth towards the net team 1 defends
        std::uint8_t positions;
    } cases[] = {{3700, 3600, 1}, {3700, 1000, 0}, {1500, 3600, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
        world.DressLineups();
        const float end = Coach::AttackDirection(COACH_Get(0)) ? 1.0f : -1.0f;
        for (int h = 0; h < 40; ++h)
            world.Place(h, 0, 0);
        world.Place(1, 200, end * c.homeZ);
        world.Place(21, -200, end * c.awayZ);
        world.TouchPuck(38); // team 1 last
        world.recorder.Clear();
        RULES_SignalInfraction(nullptr, 10, 0);
        program.Tick();
        const auto events = world.recorder.Of(25);
        ASSERT_EQ(events.size(), 1u);
        StoppageSummary r;
        std::memcpy(&r, events[0]->payload.data(), sizeof r);
        EXPECT_EQ(r.positions, c.positions) << c.homeZ << " " << c.awayZ;
    }
}

TEST(GameFlow, NewGameSnapshotUnlessTheExecutorSuppressesIt) {
    for (const std::int32_t word : {0, 1, 2}) {
        FakeAIWorld world;
        ASSERT_TRUE(GAMEEXEC_GetManager()->CreateExecutor(2)->SetTeamValue(0, 10, word));
        ProgramTick program(world); // a new game
        EXPECT_EQ(world.snapshots, word == 1 ? 0 : 1) << word;
    }
}

TEST(GameFlow, TieBreakByOvertimeMode) {
    struct Case {
        int mode;
        std::vector<ScriptedPlay> plays;
        int periodsplayed; // at the end, 255 after a shoot-out
        bool shootout;
        int endevent;
        int score0, score1;
    } cases[] = {
        {5, {}, 2, false, 54, 0, 0},
        {1, {{4, 9, -1, 255}}, 2, true, 55, 1, 0}, // side 0 scores the first attempt
        {2, {{4, 9, -1, 255}}, 3, true, 55, 1, 0},
        {3, {}, 3, false, 54, 0, 0},
        {4, {}, 3, false, 54, 0, 0},
        // overtime periods repeat until a goal: side 1 scores in the second
        {0, {{5, 9, 1, 3, 4}}, 4, false, 55, 0, 1},
    };
    for (const Case& c : cases) {
        FakeAIWorld world;
        world.periodseconds = 2;
        GAMEOPT_SetWord(static_cast<std::uint32_t>(c.mode) << 19);
        world.plays.assign(c.plays.begin(), c.plays.end());
        ProgramTick program(world);
        PlayToTheEnd(program);
        ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_GAME_OVER) << "mode " << c.mode;
        EXPECT_EQ(MATCH().shootoutstarted != 0, c.shootout) << "mode " << c.mode;
        if (c.shootout)
            EXPECT_EQ(MATCH().period, 255);
        else
            EXPECT_EQ(MATCH().periodsplayed, c.periodsplayed) << "mode " << c.mode;
        EXPECT_EQ(world.recorder.Of(c.endevent).size(), 1u) << "mode " << c.mode;
        EXPECT_EQ(g_GameData.overtimePlayed, c.periodsplayed >= 3 ? 1 : 0) << "mode " << c.mode;
        {
            EXPECT_EQ(COACH_Get(0)->score, c.score0) << "mode " << c.mode;
            EXPECT_EQ(COACH_Get(1)->score, c.score1) << "mode " << c.mode;
        }
    }
}

TEST(GameFlow, ShootoutRunsItsAttempts) {
    FakeAIWorld world;
    world.periodseconds = 2;
    GAMEOPT_SetWord(1u << 19); // shoot-out straight after regulation
    world.plays.push_back({4, 9, -1, 255});
    ProgramTick program(world);
    PlayToTheEnd(program);
    // side 0 scores the first; side 1 cannot catch up once both have shot five
    const auto attempts = world.recorder.Of(107);
    ASSERT_EQ(attempts.size(), 10u);
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        ShootoutAttemptRecord r;
        std::memcpy(&r, attempts[i]->payload.data(), sizeof r);
        EXPECT_EQ(r.attempts, i);
        EXPECT_EQ(r.side, i & 1);
        EXPECT_EQ(r.goals[0], i == 0 ? 0 : 1);
    }
    EXPECT_EQ(SHOOTOUT_GetAttemptCount(), 10);
    EXPECT_EQ(g_GameData.teamStats[0][2], 1); // goals for
    EXPECT_EQ(g_GameData.teamStats[1][4], 1); // goals against
    // the shoot-out begins with the story cue 98 and the clock stopped
    bool cue98 = false;
    for (const RecordedEvent* e : world.recorder.Of(103))
        cue98 = cue98 || e->args[1] == 98;
    EXPECT_TRUE(cue98);
    EXPECT_TRUE(MATCH().clockstopped);
}

// Each shooter pokes the loose puck deep into his own end at the start of
// his attempt: the rules end his attempt on the 46th tick the puck lies
// loose. The second shooter's poke follows the first shooter's, so it counts
// only when the attempt's start forgot the earlier touches.
TEST(GameFlow, AShootoutAttemptEndsFortySixTicksAfterTheShooterLetsThePuckGo) {
    FakeAIWorld world;
    world.periodseconds = 2;
    world.missticks = 1000000; // only the rules end an attempt
    world.UseMilestones();     // the attempt is set up by the face-off's restore
    GAMEOPT_SetWord(1u << 19); // shoot-out straight after regulation
    ProgramTick program(world);
    for (std::int32_t attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < 200000 && !(GAME_IsShootout() && GAMESTATE_Get() == GAME_STATE_LIVE &&
                                        SHOOTOUT_GetAttemptCount() == attempt);
             ++i)
            program.Tick();
        ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE) << attempt;
        ASSERT_EQ(SHOOTOUT_GetAttemptCount(), attempt);
        ASSERT_LT(PUCK_Get()->owner, 0) << attempt;
        // He poked it deep into his own end, out of his reach for a while.
        Skater* shooter = SKATER_Get(GAME_GetShooter());
        ASSERT_NE(shooter, nullptr);
        world.PlacePuck(1500, SKATER_AttackDirection(shooter) == 1 ? -3600 : 3600);
        world.TouchPuck(shooter->handle);
        int loose = 0;
        while (loose < 200 && !GAME_IsPlayStopped()) {
            program.Tick();
            ++loose;
        }
        EXPECT_EQ(loose, 46) << "attempt " << attempt;
        EXPECT_EQ(RULES().ruleevent.reason, RULE_ATTEMPT_OVER) << attempt;
    }
}

// A reception's contact tick left by a whistle in the middle of it would
// refuse the skater's next pickup: every restart of play forgets them, the
// face-off after a stoppage as the next shoot-out attempt.
TEST(GameFlow, ARestartForgetsEverySkatersReceptionContact) {
    FakeAIWorld world;
    world.periodseconds = 3;
    world.missticks = 40;
    world.UseMilestones();
    GAMEOPT_SetWord(1u << 19); // shoot-out straight after regulation
    world.plays.push_back({20, 10});
    ProgramTick program(world);
    const auto stale = [] {
        for (int h = 0; h < AI_SKATER_HANDLES; ++h)
            SKATER_Get(h)->receptionTick = 25;
    };
    const auto reset = [] {
        int left = 0;
        for (int h = 0; h < AI_SKATER_HANDLES; ++h)
            left += SKATER_Get(h)->receptionTick != -1;
        return left;
    };
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE, 20000));
    program.RunTicks(10);
    stale();
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_STOPPAGE, 20000));
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE, 20000));
    EXPECT_EQ(reset(), 0) << "after a face-off";
    for (int i = 0; i < 200000 && !(GAME_IsShootout() && GAMESTATE_Get() == GAME_STATE_LIVE); ++i)
        program.Tick();
    ASSERT_TRUE(GAME_IsShootout());
    stale();
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_STOPPAGE, 20000));
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE, 20000));
    EXPECT_EQ(SHOOTOUT_GetAttemptCount(), 1);
    EXPECT_EQ(reset(), 0) << "after a shoot-out attempt";
}

// The first shooter of the shoot-out sat in the box late in the third period:
// his penalty ended by the clock before the period did (he came back on the
// ice), or it still ran when regulation ended. Either way the shoot-out puts
// him on the ice for the first attempt and nobody is left short-handed.
TEST(GameFlow, AShooterBackFromTheBoxOrStillInItTakesHisAttempt) {
    for (const std::int32_t secondsLeft : {2, 1000}) {
        FakeAIWorld world;
        world.periodseconds = 8;
        world.UseMilestones();     // the attempt is set up by the face-off's restore
        GAMEOPT_SetWord(1u << 19); // shoot-out straight after regulation
        ProgramTick program(world);
        for (int i = 0; i < 200000 && (MATCH().period < 2 || GAMESTATE_Get() != GAME_STATE_LIVE);
             ++i)
            program.Tick();
        ASSERT_EQ(MATCH().period, 2);
        const std::int32_t shooter = LINECHG_GetAvailableSkater(0, 0);
        Skater* s = SKATER_Get(shooter);
        ASSERT_NE(s, nullptr);
        PENALTY_Add(true, secondsLeft, 0, shooter % 20, true, 7);
        AI_TakeOffIce(s); // seated in the box at once
        ASSERT_EQ(s->place, 3);
        ASSERT_EQ(COACH_Get(0)->skatersAllowed, 4);
        for (int i = 0; i < 200000 && !(GAME_IsShootout() && GAMESTATE_Get() == GAME_STATE_LIVE);
             ++i)
            program.Tick();
        ASSERT_TRUE(GAME_IsShootout()) << secondsLeft;
        ASSERT_EQ(GAME_GetShooter(), shooter) << secondsLeft;
        EXPECT_TRUE(AI_IsOnIce(s)) << secondsLeft;
        EXPECT_EQ(s->place, 0) << secondsLeft;
        EXPECT_EQ(s->leaveState, 0) << secondsLeft;
        EXPECT_FALSE(PENALTY_Book().slot[0][shooter % 20][0].active) << secondsLeft;
        EXPECT_EQ(COACH_Get(0)->skatersAllowed, 5) << secondsLeft;
    }
}

// An infraction called on the first shooter in the last seconds of regulation,
// whistled only by the end of the period: it is booked with the game it was
// called in, and the shoot-out still starts with him on the ice and both
// teams at full strength.
TEST(GameFlow, ALateCallOnTheFirstShooterIsBookedAndHeStillShoots) {
    FakeAIWorld world;
    world.periodseconds = 8;
    world.UseMilestones();
    GAMEOPT_SetWord(1u << 19); // shoot-out straight after regulation
    ProgramTick program(world);
    for (int i = 0; i < 200000 && (MATCH().period < 2 || GAMESTATE_Get() != GAME_STATE_LIVE); ++i)
        program.Tick();
    ASSERT_EQ(MATCH().period, 2);
    const std::int32_t shooter = LINECHG_GetAvailableSkater(0, 0);
    Skater* s = SKATER_Get(shooter);
    ASSERT_NE(s, nullptr);
    EventRecorder events;
    events.Attach();
    PENALTY_CallInfraction(s, 7, 2); // a delayed minor: no whistle yet
    for (int i = 0; i < 200000 && !(GAME_IsShootout() && GAMESTATE_Get() == GAME_STATE_LIVE); ++i)
        program.Tick();
    events.Detach();
    ASSERT_TRUE(GAME_IsShootout());
    bool booked = false;
    for (const RecordedEvent* e : events.Of(EV_PENALTY_LOG)) {
        PenaltyLogEvent log;
        std::memcpy(&log, e->payload.data(), sizeof log);
        for (const PenaltyLogEntry& entry : log.entries)
            booked = booked || (entry.handlePlus1 == shooter + 1 && entry.code == 7 &&
                                entry.severity == 2 && log.period == 2);
    }
    EXPECT_TRUE(booked);
    ASSERT_EQ(GAME_GetShooter(), shooter);
    EXPECT_TRUE(AI_IsOnIce(s));
    EXPECT_EQ(s->place, 0);
    EXPECT_EQ(s->leaveState, 0);
    EXPECT_FALSE(PENALTY_Book().slot[0][shooter % 20][0].active);
    EXPECT_EQ(COACH_Get(0)->skatersAllowed, 5);
}

TEST(GameFlow, GameModeNineQuitsAtThePeriodEnd) {
    FakeAIWorld world;
    world.periodseconds = 2;
    g_GameData.gameMode = 9;
    ProgramTick program(world);
    for (int i = 0; i < 5000 && GAMEFLOW_GetQuit() == 0; ++i)
        program.Tick();
    EXPECT_EQ(GAMEFLOW_GetQuit(), 2);
    GAMEFLOW_SetQuit(0);
    EXPECT_EQ(MATCH().period, 0);
    EXPECT_TRUE(world.pauserequests.empty());
}

TEST(GameFlow, NestedSetRunsTheUpdateOfTheCurrentState) {
    FakeAIWorld world;
    GAMEFLOW_NewGame();
    GAMESTATE_Set(GAME_STATE_FIGHT_OVER); // its enter moves on to the whistle
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_WHISTLE);
    EXPECT_EQ(g_GameFlow.frames, 0);
    GAMESTATE_Set(GAME_STATE_NONE);
    GAMESTATE_Update(); // state -1 runs nothing
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_NONE);
}

TEST(GameFlow, FightPath) {
    FakeAIWorld world;
    world.plays.push_back({5, 20, -1});
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_FIGHT, 2000));
    EXPECT_EQ(world.recorder.Of(25).size(), 1u);
    GAMEFLOW_EndFight();
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_WHISTLE);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE, 2000));
}

TEST(GameFlow, ComputerLineChangeHoldsTheWhistle) {
    FakeAIWorld world;
    world.plays.push_back({5, 5, -1});
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_STOPPAGE, 2000));
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_WHISTLE, 2000));
    EXPECT_EQ(g_GameFlow.window[0], 1);
    EXPECT_EQ(g_GameFlow.window[1], 0);
    // A setting of side 0's line writes its line table afresh: a mark left in
    // the table before a tick is gone after it.
    constexpr std::int32_t kMark = -7;
    std::int32_t& mark = COACH_Get(0)->lineTable[4][6];
    int side0lines = 0, ticks = 0;
    while (GAMESTATE_Get() == GAME_STATE_WHISTLE && ticks < 1000) {
        mark = kMark;
        program.Tick();
        side0lines += mark != kMark;
        ++ticks;
    }
    // 50000 game-timer units at 330 per tick
    EXPECT_EQ(ticks, 50000 / 330 + 1);
    EXPECT_GE(side0lines, 150); // the coach sets side 0's line every frame
}

} // namespace

namespace {

// A penalty shot's face-off (clock stopped) introduces its shooter and the
// goalie he faces (event 52); an ordinary face-off and a shoot-out's do not.
TEST(GameFlow, APenaltyShotsFaceoffIntroducesItsShooter) {
    FakeAIWorld world;
    world.DressLineups();
    GAMEFLOW_NewGame();
    GAMESTATE_Set(GAME_STATE_FACEOFF_SETUP);
    EXPECT_TRUE(world.recorder.Of(52).empty());
    GAME_SetShooter(25);
    MATCH().clockstopped = 1;
    GAMESTATE_Set(GAME_STATE_FACEOFF_SETUP);
    EXPECT_EQ(ArgsOf(world.recorder, 52), (std::vector<std::vector<std::int32_t>>{
                                              {25, COACH_GoalieInNetHandle(COACH_Get(0))}}));
    EXPECT_GE(COACH_GoalieInNetHandle(COACH_Get(0)), 0);
    GAMESTATE_Set(GAME_STATE_NONE);
}

} // namespace

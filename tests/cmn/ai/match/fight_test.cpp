#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/angle.h"
#include "support/ai_world.h"
#include "support/fight_fakes.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

FightFakes* s_fakes = nullptr;

// The animations of the tick; the fight's and the assignment's steps are the
// program's own.
void FightTick() {
    s_fakes->StepAnimations();
}

void SetFighting(std::uint32_t setting, std::uint32_t clockspeed = 0) {
    GAMEOPT_SetWord((setting << 23) | (clockspeed << 2));
}

void Prepare(FakeAIWorld& world, FightFakes& fakes) {
    s_fakes = &fakes;
    CTRLASSIGN_Init();
    FIGHT_Create();
    FAKE_PlaceLines();
    AITuning& t = AI_GetTuning();
    t.fightpunch = 300;
    t.fightdefence = 200;
    t.fightcounter = 250;
    t.punchguard = 4;
    SetFighting(2); // threshold 500
    world.pertick = FightTick;
}

// The infractions the rules recorded (event 47): handle, kind, flags.
std::vector<std::vector<std::int32_t>> Infractions(const EventRecorder& recorder) {
    std::vector<std::vector<std::int32_t>> out;
    for (const RecordedEvent* e : recorder.Of(47))
        out.push_back({e->args[0], e->args[1], e->args[2]});
    return out;
}

void FillMeters() {
    TENSION_Set(0, 600);
    TENSION_Set(1, 600);
}

class FightTest : public ::testing::Test {
protected:
    FightTest() : world(4242) { Prepare(world, fakes); }
    ~FightTest() override { s_fakes = nullptr; }

    // A new match on the program's tick, live after the opening face-off;
    // the lines are placed once the new game has reset the players.
    void ToLivePlay() {
        program = std::make_unique<ProgramTick>(world);
        FAKE_PlaceLines();
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
        // The skaters the meters name fight, whatever the match's draws.
        AI_GetTuning().goaliefightchance = 0;
    }
    // A fight record set up by hand between skaters 4 and 24, fighting.
    void HandFight(std::uint8_t skill0 = 10, std::uint8_t skill1 = 10) {
        FightRecord& f = FIGHT_Record();
        std::memset(&f, 0, sizeof f);
        f.state = FIGHT_STATE_FIGHTING;
        f.queuedmove = -1;
        f.queuedframe = 999;
        f.eventframe = -1;
        f.starttick = 0;
        const std::int32_t actor[2] = {4, 24};
        const std::uint8_t skill[2] = {skill0, skill1};
        for (int i = 0; i < 2; ++i) {
            f.fighter[i].actor = actor[i];
            f.fighter[i].opponent = 1 - i;
            f.fighter[i].health = 100;
            f.fighter[i].skill = skill[i];
        }
    }

    // The fight prompt's sound among the match's own (the players' skating).
    long PromptSounds() const { return std::count(fakes.sounds.begin(), fakes.sounds.end(), 1120); }

    FakeAIWorld world;
    FightFakes fakes;
    std::unique_ptr<ProgramTick> program;
};

TEST_F(FightTest, ThresholdFollowsTheFightingSetting) {
    const std::int32_t expected[4] = {100000000, 650, 500, 375};
    for (std::uint32_t s = 0; s < 4; ++s) {
        SetFighting(s);
        EXPECT_EQ(FIGHT_Threshold(), expected[s]);
    }
}

TEST_F(FightTest, NoFightWithFightingOffOrAfterThreeFights) {
    ToLivePlay();
    SetFighting(0);
    TENSION_Set(0, 1000);
    TENSION_Set(1, 1000);
    program->RunTicks(5);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    EXPECT_TRUE(fakes.prompts.empty());

    SetFighting(3);
    FIGHT_IncCount();
    FIGHT_IncCount();
    FIGHT_IncCount();
    program->RunTicks(5);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    EXPECT_TRUE(fakes.prompts.empty());
}

TEST_F(FightTest, ComputerSidesFightFromTheMetersToThePenalties) {
    ToLivePlay();
    SKATER_Get(4)->current[15] = SKATER_Get(24)->current[15] = 200; // hard hitters
    FillMeters();
    world.recorder.Clear();
    program->RunTicks(1);
    // both sides accepted at once: the toughest skaters of the lines fight
    ASSERT_EQ(FIGHT_GetState(), FIGHT_STATE_START);
    EXPECT_EQ(fakes.prompts, (std::vector<std::vector<std::int32_t>>{{0, 4, 1}, {1, 24, 1}}));
    ASSERT_EQ(world.recorder.Of(68).size(), 1u);
    EXPECT_EQ(world.recorder.Of(68)[0]->args, (std::vector<std::int32_t>{4, 24, 0, -1}));
    EXPECT_EQ(PromptSounds(), 0); // no prompt sound without a human

    program->RunTicks(1); // the stoppage, the game flow's fight states
    EXPECT_EQ(GAMESTATE_GetStoppageReason(), 20);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_FIGHT);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_SETUP);
    EXPECT_EQ(world.recorder.Of(67).size(), 1u);
    // An onlooker busy with an action of his own drops it when the fight
    // begins; the fighters are flagged for their fighting role.
    tPlayer* onlooker = AI_GetPlayer(5);
    onlooker->actionActive = 1;
    onlooker->actionKind = 7;
    onlooker->actionMask = 3;
    program->RunTicks(1);
    ASSERT_EQ(FIGHT_GetState(), FIGHT_STATE_FIGHTING);
    EXPECT_EQ(SKATER_Get(4)->fightcount, 1);
    EXPECT_EQ(SKATER_Get(4)->fightlock, 1);
    EXPECT_EQ(onlooker->actionActive, 0);
    EXPECT_EQ(onlooker->actionMask, 0x30);
    EXPECT_EQ(AI_GetPlayer(4)->fightFlag, 1);
    EXPECT_EQ(AI_GetPlayer(24)->fightFlag, 1);
    EXPECT_EQ(onlooker->fightFlag, 0);

    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE, 2000));
    const auto results = world.recorder.Of(69);
    ASSERT_EQ(results.size(), 1u);
    FightResultRecord r;
    std::memcpy(&r, results[0]->payload.data(), sizeof r);
    EXPECT_EQ(r.handle[0], 4);
    EXPECT_EQ(r.handle[1], 24);
    EXPECT_EQ(r.human[0] + r.human[1], 0);
    EXPECT_EQ(r.fightcount[0], 1);
    ASSERT_TRUE(r.result == 2 || r.result == 3); // hitters this hard knock one down
    const std::int32_t outcome0 = r.result == 1 ? 4 : r.result == 3 ? 2 : 8;
    const std::int32_t outcome1 = r.result == 1 ? 4 : r.result == 2 ? 2 : 8;
    EXPECT_EQ(SKATER_Get(4)->fightoutcome, outcome0);
    EXPECT_EQ(SKATER_Get(24)->fightoutcome, outcome1);
    if (r.result != 1) {
        // only a knock-down finishes a fight: the winner played 495 or 496
        const std::int32_t winner = r.result == 2 ? 4 : 24;
        bool knockdown = false;
        for (const auto& p : fakes.plays)
            knockdown |= p[0] == winner && (p[1] == 495 || p[1] == 496);
        EXPECT_TRUE(knockdown);
    }
    // penalties, meters, count, record and locks
    EXPECT_EQ(Infractions(world.recorder),
              (std::vector<std::vector<std::int32_t>>{{4, 38, 8}, {24, 38, 8}}));
    // Assessed at the whistle that ends the fight, not at a later stoppage:
    // two matching majors, both coincidental.
    for (const auto& [team, index] : {std::pair{0, 4}, std::pair{1, 4}}) {
        const PenaltySlot& p = PENALTY_Book().slot[team][index][0];
        EXPECT_EQ(p.active, 1) << team;
        EXPECT_EQ(p.minor, 0) << team;
        EXPECT_EQ(p.counts, 0) << team;
        EXPECT_GE(p.secondsLeft, 299) << team;
    }
    EXPECT_EQ(PENALTY_GetList().count, 0);
    EXPECT_EQ(world.recorder.Of(72).size(), 1u);
    // The meters were reset; only the points of the penalties and the result
    // that followed are on them.
    EXPECT_LT(TENSION_Get(0), 200);
    EXPECT_LT(TENSION_Get(1), 200);
    EXPECT_EQ(FIGHT_GetCount(), 1);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    EXPECT_EQ(GAME_GetFightHandle(0), -1);
    EXPECT_EQ(SKATER_Get(4)->fightlock, 0);
    EXPECT_EQ(AI_GetPlayer(4)->fightFlag, 0);
    EXPECT_EQ(AI_GetPlayer(24)->fightFlag, 0);
    ASSERT_GE(fakes.locks.size(), 4u);
    EXPECT_EQ(fakes.locks[0], (std::vector<std::int32_t>{4, 1}));
    EXPECT_EQ(fakes.locks.back(), (std::vector<std::int32_t>{24, 0}));
    EXPECT_GT(fakes.aiupdates[24], 0);
    EXPECT_EQ(fakes.aiupdates[4], fakes.aiupdates[24]);
    // the flow went through its fight states and back to a face-off
    EXPECT_GE(GAMEFLOW_GetFaceoffCount(), 2);
    const std::vector<std::string> around = {"leaveaction",   "render on 4",   "render on 24",
                                             "message 19 39", "message 18 39", "hide overlays",
                                             "audio on"};
    EXPECT_EQ(std::vector<std::string>(fakes.calls.begin(), fakes.calls.begin() + 7), around);
    EXPECT_EQ(fakes.calls.back(), "render off 24");
}

// The event trace and the animation requests of a whole fight from a seed.
std::pair<std::string, std::vector<std::vector<std::int32_t>>> SeededFight(std::uint32_t seed) {
    FakeAIWorld world(seed);
    FightFakes fakes;
    Prepare(world, fakes);
    ProgramTick program(world);
    FAKE_PlaceLines();
    program.RunUntilState(GAME_STATE_LIVE);
    FillMeters();
    program.RunUntilState(GAME_STATE_FIGHT_OVER, 3000);
    program.RunUntilState(GAME_STATE_LIVE, 3000);
    s_fakes = nullptr;
    return {world.recorder.Trace(), fakes.plays};
}

TEST(Fight, TheSameSeedFightsTheSameFight) {
    const auto first = SeededFight(99);
    const auto second = SeededFight(99);
    const auto other = SeededFight(100);
    EXPECT_GT(first.second.size(), 4u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.second, other.second);
}

TEST_F(FightTest, TheFightStateWithoutAFightSetsNothingUp) {
    ToLivePlay();
    GAMEFLOW_OnStoppage(20); // a fight whistle with no fight started
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_FIGHT);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    program->RunTicks(2);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(FightTest, AHumanSideThatNeverAcceptsBlocksTheFight) {
    FAKE_SetControllers(1, 0);
    ToLivePlay();
    FillMeters();
    program->RunTicks(50);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_NONE);
    EXPECT_EQ(FIGHT_Record().requested, 2); // the computer side waits with its request
    EXPECT_EQ(PromptSounds(), 1);           // once per fight
    ASSERT_FALSE(fakes.prompts.empty());
    EXPECT_EQ(fakes.prompts.back()[0], 1);
    EXPECT_EQ(fakes.prompts[fakes.prompts.size() - 2], (std::vector<std::int32_t>{0, 4, 0}));

    FIGHT_Accept(0);
    program->RunTicks(1);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_START);
}

TEST_F(FightTest, TheHumanSideControlsItsFighterDuringTheFightOnly) {
    g_GameData.activeControllers = 1; // slot 0, team 0
    FAKE_SetControllers(1, 0);
    CTRLASSIGN_SetActive(true);
    ToLivePlay();
    ASSERT_GE(g_CtrlAssign.slot[0].player, 0);
    FillMeters();
    FIGHT_Accept(0);
    program->RunTicks(3);
    ASSERT_EQ(FIGHT_GetState(), FIGHT_STATE_FIGHTING);
    EXPECT_EQ(g_CtrlAssign.slot[0].player, 4);
    EXPECT_EQ(SKATER_Get(4)->controllerslot, 0);
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE, 3000));
    EXPECT_EQ(world.recorder.Of(69).size(), 1u);
    FightResultRecord r;
    std::memcpy(&r, world.recorder.Of(69)[0]->payload.data(), sizeof r);
    EXPECT_EQ(r.human[0], 1);
    EXPECT_EQ(r.human[1], 0);
}

TEST_F(FightTest, AHumanFighterPunchesWithHisButtons) {
    g_GameData.activeControllers = 1;
    FAKE_SetControllers(1, 0);
    CTRLASSIGN_SetActive(true);
    AITuning& t = AI_GetTuning();
    t.fightpunch = t.fightdefence = t.fightcounter = -1000; // the computer side stands
    ToLivePlay();
    FillMeters();
    FIGHT_Accept(0);
    // the commands of each packet come before the tick: punch 1 held down
    world.pertick = [] {
        if (FIGHT_IsFighting() && SKATER_Get(4)->controllerslot >= 0)
            FIGHT_SetInput(4, 1);
        FightTick();
    };
    program->RunTicks(60);
    ASSERT_TRUE(FIGHT_IsFighting());
    int punches = 0;
    for (const auto& p : fakes.plays)
        punches += p[0] == 4 && p[1] == 476; // the mover's half of move 1
    // the repeat guard lets a held button through once per guard period at most
    EXPECT_GE(punches, 1);
    EXPECT_LE(punches, 60 / (AI_GetTuning().punchguard + 1) + 1);
    EXPECT_LT(FIGHT_Record().fighter[1].health, 100);
}

TEST_F(FightTest, AFightWithoutBlowsEndsAsADrawAtTheTimeLimit) {
    ToLivePlay();
    // After gameplay start, which fills the tuning record.
    AITuning& t = AI_GetTuning();
    t.fightpunch = t.fightdefence = t.fightcounter = -1000; // no chooser ever answers
    FillMeters();
    program->RunTicks(3);
    ASSERT_EQ(FIGHT_GetState(), FIGHT_STATE_FIGHTING);
    // From here on (the face-off before play had its stances).
    const std::size_t firstPlay = fakes.plays.size();
    int ticks = 0;
    while (FIGHT_GetState() == FIGHT_STATE_FIGHTING && ticks < 2000) {
        program->Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, FIGHT_TIMELIMIT);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_END);
    program->Tick();
    ASSERT_EQ(world.recorder.Of(69).size(), 1u);
    EXPECT_EQ(world.recorder.Of(69)[0]->payload[2], 1); // result: time limit
    EXPECT_EQ(SKATER_Get(4)->fightoutcome, 4);
    EXPECT_EQ(SKATER_Get(24)->fightoutcome, 4);
    // only the idle exchange was played by the fighters (the others' roles
    // play their own stoppage animations)
    for (std::size_t i = firstPlay; i < fakes.plays.size(); ++i) {
        const auto& p = fakes.plays[i];
        if (p[0] == 4 || p[0] == 24) {
            EXPECT_TRUE(p[1] == 490 || p[1] == 491) << p[0] << " " << p[1];
        }
    }
}

TEST_F(FightTest, OrdinaryHitsLeaveOneHealthOnlyAKnockDownFinishes) {
    HandFight(10, 100);
    FIGHT_StartMove(0, 1); // a punch with room to spare: no remap
    EXPECT_EQ(FIGHT_Record().move, 1);
    FightRecord& f = FIGHT_Record();
    f.fighter[1].health = 3;
    f.fighter[0].skill = 120; // now the punch would finish him
    fakes.Anim(4).frame = 8;  // the hit frame of the punch
    f.starttick = 0;
    FIGHT_Update();
    EXPECT_EQ(f.fighter[1].health, 1);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_FIGHTING);

    FIGHT_StartMove(1, 23); // knock-down by team 1's fighter
    fakes.Anim(4).frame = 11;
    fakes.Anim(24).frame = 11;
    FIGHT_Update();
    EXPECT_EQ(f.fighter[0].health, 0);
    EXPECT_EQ(FIGHT_GetState(), FIGHT_STATE_DOWN);
    EXPECT_EQ(FIGHT_ResultCode(), 3); // team 0's fighter down
    EXPECT_EQ(fakes.sounds, std::vector<std::int32_t>{1116});
    // a later ordinary blow does not bring a downed fighter back
    f.state = FIGHT_STATE_FIGHTING;
    f.move = 1; // team 1's punch, its hit frame due
    f.moveside = 1;
    f.eventframe = -1;
    fakes.Anim(4).frame = 8;
    fakes.Anim(24).frame = 8;
    FIGHT_Update();
    EXPECT_EQ(f.fighter[0].health, 0);
}

TEST_F(FightTest, EventListsRunOncePerFrameWithTheHelmetCheck) {
    struct Case {
        std::int32_t move, health;
        std::uint8_t gametype;
        std::int32_t victim; // team 1's fighter
        std::vector<std::string> effects;
    } cases[] = {
        {0, 100, 0, 24, {"voice 4 2", "voice 24 2"}},
        {1, 100, 0, 24, {"contact 24", "contact 24"}},
        {15, 100, 0, 24, {"contact 4", "contact 4"}}, // hit C lands on the mover
        {21, 40, 0, 24, {"helmet 24", "contact 24", "contact 24"}},
        {21, 40, 4, 24, {"contact 24", "contact 24"}}, // no helmets off in game type 4
        {21, 40, 0, 38, {"contact 38", "contact 38"}}, // nor a goalie's
        {21, 60, 0, 24, {"contact 24", "contact 24"}},
    };
    AITuning& t = AI_GetTuning();
    t.fightpunch = t.fightdefence = t.fightcounter = -1000; // the moves play out
    for (const Case& c : cases) {
        HandFight(1, 1);
        FIGHT_Record().fighter[1].actor = c.victim;
        g_GameData.gameType = c.gametype;
        fakes.animlength = 100;
        FIGHT_StartMove(0, c.move);
        FIGHT_Record().fighter[1].health = static_cast<std::uint8_t>(c.health);
        fakes.effects.clear();
        for (int frame = 0; frame <= 14; ++frame) {
            fakes.Anim(4).frame = static_cast<float>(frame);
            fakes.Anim(c.victim).frame = static_cast<float>(frame);
            FIGHT_Update();
            FIGHT_Update(); // a second pass on the same frame runs nothing again
        }
        EXPECT_EQ(fakes.effects, c.effects) << c.move;
    }
    EXPECT_EQ(fakes.soundevents.size(), 2u * 15 * 7); // the crowd during the fight
    EXPECT_EQ(fakes.aiupdates[4], 2 * 15 * 7);
}

TEST_F(FightTest, AFinishingBlowTurnsIntoAKnockDown) {
    struct Case {
        std::int32_t move, expected, moveranim;
    } cases[] = {{1, 23, 495}, {2, 23, 495},  {21, 23, 495}, {6, 24, 496},
                 {7, 24, 496}, {22, 24, 496}, {15, 15, 499}, {5, 5, 478}};
    for (const Case& c : cases) {
        HandFight(60, 10);
        FIGHT_Record().fighter[1].health = 5;
        fakes.plays.clear();
        FIGHT_StartMove(0, c.move);
        EXPECT_EQ(FIGHT_Record().move, c.expected) << c.move;
        ASSERT_EQ(fakes.plays.size(), 2u);
        EXPECT_EQ(fakes.plays[0][1], c.moveranim) << c.move;
    }
}

TEST_F(FightTest, MovesSetBothFightStatesAndTheirStartFramesAndBlends) {
    struct Case {
        std::int32_t previous, move, start, blend;
    } cases[] = {{0, 0, 0, 10}, {1, 0, 15, 7}, {1, 1, 2, 4}, {6, 6, 2, 4}, {6, 14, 5, 4},
                 {1, 19, 5, 5}, {1, 6, 2, 4},  {6, 1, 2, 4}, {0, 5, 0, 4}, {3, 16, 0, 6}};
    for (const Case& c : cases) {
        HandFight();
        FIGHT_Record().move = c.previous;
        fakes.plays.clear();
        FIGHT_StartMove(1, c.move);
        ASSERT_EQ(fakes.plays.size(), 2u);
        // the mover first; team 1's fighter realigns his trajectory
        EXPECT_EQ(fakes.plays[0],
                  (std::vector<std::int32_t>{24, fakes.plays[0][1], c.start, c.blend, 1}))
            << c.previous << " " << c.move;
        EXPECT_EQ(fakes.plays[1][0], 4);
        EXPECT_EQ(fakes.plays[1][4], 0);
    }
    HandFight();
    FIGHT_Record().fighter[0].input = 1 | FIGHT_INPUT_ANIMEND;
    FIGHT_StartMove(1, 16); // a grab: the mover 5, the other 10
    EXPECT_EQ(FIGHT_Record().fighter[1].fightstate, 5);
    EXPECT_EQ(FIGHT_Record().fighter[0].fightstate, 10);
    EXPECT_EQ(FIGHT_Record().fighter[0].input, 1);
    EXPECT_EQ(FIGHT_Record().moveside, 1);
    EXPECT_EQ(FIGHT_Record().queuedmove, -1);
}

TEST_F(FightTest, InputsAreResolvedQueuedAndStarted) {
    AITuning& t = AI_GetTuning();
    t.fightpunch = t.fightdefence = t.fightcounter = -1000;
    HandFight();
    SKATER_Get(4)->controllerslot = 0; // team 0's fighter follows his buttons
    fakes.animlength = 100;
    FIGHT_StartMove(0, 1); // mover state 1, the other 8
    // team 0 presses punch 1 at frame 16 of his follow-up window: queued for 19
    fakes.Anim(4).frame = 16;
    fakes.Anim(24).frame = 16;
    FIGHT_SetInput(4, 1);
    FIGHT_Update();
    EXPECT_EQ(FIGHT_Record().queuedmove, 1);
    EXPECT_EQ(FIGHT_Record().queuedowner, 0);
    EXPECT_EQ(FIGHT_Record().queuedframe, 19);
    EXPECT_EQ(FIGHT_Record().move, 1);
    fakes.Anim(4).frame = 19;
    fakes.plays.clear();
    FIGHT_Update();
    EXPECT_EQ(FIGHT_Record().queuedmove, -1);
    ASSERT_EQ(fakes.plays.size(), 2u);
    EXPECT_EQ(fakes.plays[0][2], 2); // the repeated punch starts at frame 2
    // a dodge from the idle state starts at once
    HandFight();
    SKATER_Get(24)->controllerslot = 6;
    FIGHT_SetInput(24, 4);
    FIGHT_Update();
    EXPECT_EQ(FIGHT_Record().move, 11);
    EXPECT_EQ(FIGHT_Record().moveside, 1);
}

TEST_F(FightTest, InputFilterGuardsRepeatedPunchesAndMarksTheAnimationEnd) {
    AI_GetTuning().punchguard = 3;
    HandFight();
    fakes.animlength = 100;
    FIGHT_StartMove(0, 3);
    fakes.Anim(4).frame = 0;
    const std::int32_t given[] = {1, 2, 1, 1, 1, 3};
    const std::int32_t kept[] = {1, 0, 0, 0, 1, 3};
    for (int i = 0; i < 6; ++i) {
        FIGHT_SetInput(4, given[i]);
        EXPECT_EQ(FIGHT_Record().fighter[0].input, kept[i]) << i;
    }
    // near the end by the blend of the animation-end row (move 0: 7 frames)
    fakes.Anim(4).frame = 92;
    FIGHT_SetInput(4, 0);
    EXPECT_EQ(FIGHT_Record().fighter[0].input, 0);
    fakes.Anim(4).frame = 93;
    FIGHT_SetInput(4, 0);
    EXPECT_EQ(FIGHT_Record().fighter[0].input, FIGHT_INPUT_ANIMEND);
    // 10 frames while the idle exchange plays; without an animation at once
    FIGHT_Record().move = 0;
    fakes.Anim(4).frame = 90;
    FIGHT_SetInput(4, 0);
    EXPECT_EQ(FIGHT_Record().fighter[0].input, FIGHT_INPUT_ANIMEND);
    fakes.Anim(4).playing = false;
    FIGHT_SetInput(4, 2);
    EXPECT_EQ(FIGHT_Record().fighter[0].input, 2 | FIGHT_INPUT_ANIMEND);
    FIGHT_SetInput(9, 1); // not a fighter: ignored
}

TEST_F(FightTest, TheFightAIAnswersByItsChoosers) {
    struct Case {
        std::int32_t punch, defence, counter, state, frame, expected;
    } cases[] = {
        {1600, 0, 0, 0, 0, 1},                           // chooser A: the first punch row
        {-100, 1600, 0, 0, 0, 3},                        // grab before dodge
        {-100, -100, 0, 0, 0, 0},                        // nothing answers
        {0, 1600, 0, 8, 2, 3},                           // chooser B after a punch
        {0, 1600, 0, 8, 6, 0},                           // outside its frames
        {0, 0, 1600, 10, 1, 1},                          // chooser C: counter punch
        {0, 0, 1600, 11, 8, 1},   {800, 0, 0, 1, 16, 1}, // a follow-up: A doubled
    };
    for (const Case& c : cases) {
        AITuning& t = AI_GetTuning();
        t.fightpunch = c.punch;
        t.fightdefence = c.defence;
        t.fightcounter = c.counter;
        HandFight();
        fakes.animlength = 100;
        CAnimPlay& anim = fakes.Anim(24);
        anim.playing = true;
        anim.id = 476;
        anim.frame = static_cast<float>(c.frame);
        anim.endframe = 100;
        SKATER_Get(24)->current[15] = 0;
        FIGHT_Record().fighter[1].fightstate = c.state;
        EXPECT_EQ(FIGHT_AIChooseInput(1), c.expected) << c.state << " " << c.frame;
    }
    FIGHT_Record().state = FIGHT_STATE_DOWN;
    EXPECT_EQ(FIGHT_AIChooseInput(1), 0);
}

TEST_F(FightTest, DamageRollsKeepSevenBits) {
    MATCH().randomstate = 1;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t d = FIGHT_CalcDamage(20, 100, 25, false);
        EXPECT_GE(d, 20);
        EXPECT_LT(d, 25);
        const std::int32_t c = FIGHT_CalcDamage(30, 100, 45, true);
        EXPECT_GE(c, 30);
        EXPECT_LT(c, 30 + 13 * 3 + 15);
    }
    EXPECT_EQ(FIGHT_CalcDamage(200, 100, 0, false), 200 & 0x7F);
}

TEST_F(FightTest, PenaltiesFollowInstigationRulesAndFightCounts) {
    struct Case {
        bool instigator;
        std::int32_t penalties;
        bool flagged;
        std::uint8_t gametype;
        std::int32_t fights;
        std::vector<std::vector<std::int32_t>> expected;
        std::int32_t pair; // the last foul pair's first player, -1 none
    } cases[] = {
        {false, 0, false, 0, 1, {{4, 38, 8}}, -1},
        {true, 0, false, 0, 1, {{4, 39, 2}, {4, 38, 8}}, -1},
        {true, 1, false, 0, 1, {{4, 38, 8}}, -1}, // an earlier penalty: no instigator call
        {true, 0, true, 0, 1, {{4, 39, 18}, {4, 38, 8}}, 4},
        {false, 0, false, 3, 1, {{4, 38, 16}, {4, 38, 8}}, 24}, // both fighters, 24 last
        {false, 0, false, 0, 3, {{4, 38, 16}, {4, 38, 8}}, -1},
    };
    for (const Case& c : cases) {
        HandFight();
        world.recorder.Clear();
        SITUATION_Reset();
        const std::int32_t rest = SITUATION_GetParams().word[7];
        FIGHT_Record().fighter[0].instigator = c.instigator;
        SKATER_Get(4)->penaltycount = c.penalties;
        SKATER_Get(4)->fightcount = c.fights;
        g_GameData.playerStats[0][4].flags = c.flagged ? 0x80000000u : 0;
        g_GameData.gameType = c.gametype;
        TENSION_Set(0, 700);
        FIGHT_ResetCount();
        FIGHT_AssessPenalties();
        std::vector<std::vector<std::int32_t>> mine;
        for (const auto& i : Infractions(world.recorder))
            if (i[0] == 4)
                mine.push_back(i);
        EXPECT_EQ(mine, c.expected) << c.instigator << c.penalties << c.flagged;
        const SituationParams& params = SITUATION_GetParams();
        EXPECT_EQ(params.word[7], c.pair < 0 ? rest : c.pair);
        if (c.pair >= 0) {
            EXPECT_EQ(params.word[8], c.pair == 4 ? 24 : 4);
        }
        EXPECT_EQ(FIGHT_GetCount(), 1);
        EXPECT_LT(TENSION_Get(0), 200); // reset, then the penalties' points
    }
}

TEST_F(FightTest, FightersArePlacedAwayFromThePlay) {
    struct Case {
        float ax, az, bx, bz;
        float x, z, z2, z0, z1;
        bool turned; // team 0's fighter faces 180 degrees
    } cases[] = {
        {0, 0, 0, 0, 825, 2875, 875, 2766, 2984, false},
        {-2000, -5000, -1000, -4000, -850, -2900, -900, -3009, -2791, false},
        {-10, 100, -20, 50, -825, 2875, 875, 2984, 2766, true},
        {-0.1f, 0, 0, 0, 825, 2875, 875, 2766, 2984, false}, // within 0.1 of zero
        {600, -3000, 1400, -2400, 850, -2700 - 175, -875, -2875 - 109, -2875 + 109, false},
    };
    for (const Case& c : cases) {
        FIGHT_Create();
        Skater* a = SKATER_Get(4);
        Skater* b = SKATER_Get(24);
        a->position[0] = c.ax;
        a->position[2] = c.az;
        b->position[0] = c.bx;
        b->position[2] = c.bz;
        GAME_SetFightHandle(0, 4);
        GAME_SetFightHandle(1, 24);
        FIGHT_Start();
        const FightRecord& f = FIGHT_Record();
        EXPECT_FLOAT_EQ(f.spotx, c.x);
        EXPECT_FLOAT_EQ(f.spotz, c.z);
        EXPECT_FLOAT_EQ(f.spotz2, c.z2);
        EXPECT_FLOAT_EQ(f.fighter[0].z, c.z0);
        EXPECT_FLOAT_EQ(f.fighter[1].z, c.z1);
        EXPECT_FLOAT_EQ(f.fighter[0].heading, c.turned ? kAnglePi : 0.0f);
        EXPECT_FLOAT_EQ(f.fighter[1].heading, c.turned ? 0.0f : kAnglePi);
        EXPECT_EQ(f.state, FIGHT_STATE_START);
    }
}

TEST_F(FightTest, GoaliesFightOnlyWhereTheRulesAllowIt) {
    AI_GetTuning().goaliefightchance = 100;
    struct Case {
        std::uint8_t gametype;
        std::uint32_t reftype;
        std::int32_t role;
        std::int32_t fighter0;
    } cases[] = {{0, 0, 0, 18}, {2, 0, 0, 4}, {0, 1, 0, 4}, {0, 0, 2, 4}, {1, 2, 1, 18}};
    for (const Case& c : cases) {
        FIGHT_Create();
        g_GameData.gameType = c.gametype;
        GAMEOPT_SetWord((2u << 23) | (c.reftype << 25));
        SKATER_Get(18)->faceoffrole = c.role;
        GAME_SetFightHandle(0, 4);
        GAME_SetFightHandle(1, 24);
        FIGHT_Start();
        EXPECT_EQ(FIGHT_Record().fighter[0].actor, c.fighter0) << int(c.gametype);
        EXPECT_EQ(FIGHT_Record().fighter[1].actor, c.fighter0 == 18 ? 38 : 24);
    }
}

TEST_F(FightTest, TheOtherSideIsInstigatorWhenTheFirstSidesCarrierClosesOnTheNet) {
    AITuning& t = AI_GetTuning();
    t.instigatorchance = 100;
    t.instigatorticks = 10;
    struct Case {
        std::int32_t time0, time1, carrier, frames;
        float z;
        bool inst0, inst1;
    } cases[] = {
        {5, 9, 2, 30, 4000, false, true},   // team 0 first, its carrier near the net
        {5, 5, 2, 30, 4000, false, true},   // equal times count for team 0
        {9, 5, 2, 30, 4000, false, false},  // team 1 first: the carrier is not theirs
        {9, 5, 21, 30, -4000, true, false}, // team 1's carrier at the other net
        {5, 9, 2, 5, 4000, false, false},   // not long enough on the puck
        {5, 9, 2, 30, -1000, false, false}, // too far from the net
        {5, 9, 18, 30, 4000, false, false}, // a goalie carrier
    };
    for (const Case& c : cases) {
        FIGHT_Create();
        FIGHT_Record().fighter[0].requesttime = c.time0;
        FIGHT_Record().fighter[1].requesttime = c.time1;
        Skater* carrier = SKATER_Get(c.carrier);
        carrier->position[0] = 0;
        carrier->position[2] = c.z;
        g_PuckPossession.carrier = c.carrier;
        g_PuckPossession.frameswithpuck = c.frames;
        GAME_SetFightHandle(0, 4);
        GAME_SetFightHandle(1, 24);
        FIGHT_Start();
        EXPECT_EQ(FIGHT_Record().fighter[0].instigator, c.inst0) << c.carrier << " " << c.z;
        EXPECT_EQ(FIGHT_Record().fighter[1].instigator, c.inst1) << c.carrier << " " << c.z;
        // as the situation summary reads it
        std::int32_t instigator = -1, opponent = -1;
        EXPECT_EQ(FIGHT_GetInstigation(&instigator, &opponent), c.inst0 || c.inst1);
        if (c.inst1) {
            EXPECT_EQ(instigator, 24);
            EXPECT_EQ(opponent, 4);
        }
        EXPECT_EQ(FIGHT_GetFighter(1), 24);
    }
    FIGHT_Create();
    EXPECT_EQ(FIGHT_GetFighter(0), -1);
}

TEST(FightGeometry, PointsOnSegmentsAndFlips) {
    const FightPoint a{0, 0}, b{300, 400};
    const FightPoint p1 = FIGHT_PointOnSegment(a, b, 50, 1);
    EXPECT_FLOAT_EQ(p1.x, 150);
    EXPECT_FLOAT_EQ(p1.z, 200);
    const FightPoint p2 = FIGHT_PointOnSegment(a, b, 100, 2);
    EXPECT_FLOAT_EQ(p2.x, 240);
    EXPECT_FLOAT_EQ(p2.z, 320);
    const FightPoint p3 = FIGHT_PointOnSegment(a, b, 100, 3);
    EXPECT_FLOAT_EQ(p3.x, 60);
    EXPECT_FLOAT_EQ(p3.z, 80);
    const FightPoint same = FIGHT_PointOnSegment(a, a, 10, 3);
    EXPECT_FLOAT_EQ(same.x, 0);

    struct Case {
        int side, flag;
        float first, second;
    } cases[] = {{1, 1, 5, -7}, {0, 0, 5, -7}, {1, 0, -5, 7}, {0, 1, -5, 7}};
    for (const Case& c : cases) {
        float x = 5, z = 7;
        RINK_FlipForSide(x, z, c.side, c.flag);
        EXPECT_EQ(x, c.first);
        EXPECT_EQ(z, c.second);
    }
    float v = 3;
    RINK_MirrorForSide(v);
    EXPECT_EQ(v, -3);
    EXPECT_TRUE(ANIMTIME_IsNearEnd(0, 0, 1));
    EXPECT_TRUE(ANIMTIME_IsNearEnd(19, 20, 1));
    EXPECT_FALSE(ANIMTIME_IsNearEnd(18.5f, 20, 1));
}

} // namespace

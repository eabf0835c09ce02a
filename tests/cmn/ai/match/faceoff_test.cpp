#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/onicetables.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/referee.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_content.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/team/offence/cshoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The face-off's animation calls (through the AI trace) and its cues to
// presentation, in order.
struct Recorded {
    std::vector<std::string> calls;                          // story cues
    std::vector<std::pair<std::int32_t, AnimRequest>> anims; // handle, request
    std::vector<std::int32_t> refereeAnims;                  // the referee's, kept apart
    std::vector<std::int32_t> stopped, sounds;
    std::vector<std::pair<std::int32_t, int>> plays; // winner, direction
};
Recorded* s_rec = nullptr;

// The face-off's animations judge their frames as their move callbacks.
constexpr AIMoveCallback kDrawMove = TFACE_OnDrawFrame;
constexpr AIMoveCallback kStanceMove = TFACE_OnStanceFrame;

void OnAICall(const char* call, std::int32_t arg) {
    const std::string name = call;
    if (name == "CAIObject::PlayAnim" && arg == AI_HANDLE_REFEREE)
        s_rec->refereeAnims.push_back(AIOBJ_Get(arg)->anim.request.anim);
    // The restart placement seats the players (226) and starts those on the
    // ice gliding (380): only the face-off's own animations are recorded.
    else if (name == "CAIObject::PlayAnim" && AIOBJ_Get(arg)->anim.request.anim != 380 &&
             AIOBJ_Get(arg)->anim.request.anim != 226)
        s_rec->anims.push_back({arg, AIOBJ_Get(arg)->anim.request});
    else if (name == "CAIObject::StopAction")
        s_rec->stopped.push_back(arg);
}

class CueRecorder final : public CueWatcher {
public:
    void Posted(const TickCues& cues, CueRef ref) override {
        if (const CueStory* story = cues.At<CueStory>(ref)) {
            s_rec->calls.push_back("cue" + std::to_string(story->cue));
            return;
        }
        const CueSoundEvent* sound = cues.At<CueSoundEvent>(ref);
        if (!sound)
            return;
        const CueSoundEvent& cue = *sound;
        // The draw play's quick pass sounds (104) as it leaves the winner.
        if (cue.event == 104)
            s_rec->plays.push_back(
                {cue.handle, MATCH().draw.direction[SKATER_Get(cue.handle)->team]});
        else if (cue.event == 128)
            s_rec->sounds.push_back(cue.handle);
    }
};
CueRecorder s_cues;

std::uint32_t FaceoffWord(int handle) {
    std::uint32_t w;
    std::memcpy(&w, g_GameData.playerStats[handle / 20][handle % 20].bytes8, sizeof w);
    return w;
}

class Faceoff : public ::testing::Test {
protected:
    Faceoff() : world(31337) {
        s_rec = &rec;
        AI_SetTraceSink(OnAICall);
        CUE_SetWatcher(&s_cues);
        // Full line-ups: goalie, then skaters 0..5, centre in slot 4.
        for (int side = 0; side < 2; ++side) {
            Coach* c = COACH_Get(side);
            c->line[2] = side * 20 + 18;
            for (int slot = 1; slot < 7; ++slot)
                c->line[2 + slot] = side * 20 + slot - 1;
            for (int i = 0; i < 20; ++i)
                SKATER_Get(side * 20 + i)->attackdirection =
                    static_cast<std::uint8_t>(Coach::AttackDirection(c));
        }
        home = SKATER_Get(3); // slot 4 of side 0
        away = SKATER_Get(23);
        home->faceoffrole = away->faceoffrole = 1;
        FACEOFF_NewGame();
    }
    ~Faceoff() override {
        AI_SetTraceSink(nullptr);
        CUE_SetWatcher(nullptr);
        TFACE_SetDrawBlock(false);
        s_rec = nullptr;
    }

    // Marks that only the face-off's line-up clears: the on-ice change flag
    // its placement raises, a face-off reference its helpers' reset drops,
    // the shift's and the puck's face-off flags the drop's end clears and the
    // line-ups' freeze bits the coaches' finish clears.
    static void Mark() {
        AI_OnIceFlags().changed = 0;
        for (int team = 0; team < 2; ++team) {
            COACH_Get(team)->faceoffRefs[1] = SKATER_Get(team * 20);
            TEAMLINEUP_Get(team)->flags |= 8u | 16u;
        }
        ENGINE_SetFaceoffFlags();
        AI_GetPuck()->offIce = 1;
    }
    static bool Placed() { return AI_OnIceFlags().changed == 1; }
    static bool HelpersReset() {
        for (int team = 0; team < 2; ++team) {
            const Coach* c = COACH_Get(team);
            if (c->faceoffRefs[1] || c->faceoffRefs[0] != TEAMLINEUP_Get(team)->slot[4])
                return false;
        }
        return true;
    }
    static bool FlagsCleared() {
        const AIActorList& list = AI_GetActorList();
        for (int i = 0; i < list.count && i < 14; ++i)
            if (list.actors[i] && (list.actors[i]->offIce || list.actors[i]->offIce2))
                return false;
        return AI_GetPuck()->offIce == 0;
    }
    static bool CoachesFinished() {
        for (int team = 0; team < 2; ++team)
            if (COACH_Get(team)->faceoffRefs[0] || COACH_Get(team)->faceoffRefs[1] ||
                (TEAMLINEUP_Get(team)->flags & (8u | 16u)))
                return false;
        return true;
    }

    void InPosition() {
        COACH_Get(0)->faceoffWord = FACEOFF_RequiredInPosition(COACH_Get(0));
        COACH_Get(1)->faceoffWord = FACEOFF_RequiredInPosition(COACH_Get(1));
    }
    // Runs the face-off to the puck lying on the ice.
    void ToPuckOnIce() {
        InPosition();
        while (MATCH().faceoff.phase < 4)
            FACEOFF_Update();
        REFEREE_Get().hand[1] = 60;
        FACEOFF_RefereeDrop();
        PUCK_Get()->position[1] = 10;
        FACEOFF_Update();
        ASSERT_EQ(MATCH().faceoff.phase, 6);
    }
    // The centre's current animation as the animation code keeps it.
    static void Current(const Skater* s, const AnimFrame& f) {
        CAnimPlay& a = AIOBJ_Get(s->handle)->anim;
        a.playing = true;
        a.id = f.anim;
        a.frame = f.frame;
        a.endframe = f.length;
    }
    static AnimFrame Frame(std::int32_t anim, float frame, bool last = false) {
        return AnimFrame{anim, frame, last, 15.0f};
    }

    FakeAIWorld world;
    Recorded rec;
    Skater* home;
    Skater* away;
};

TEST_F(Faceoff, SetupAndSpots) {
    const FaceoffRecord& r = MATCH().faceoff;
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.phase, 1);
    EXPECT_EQ(FACEOFF_GetSpotX(), 0.0f);
    EXPECT_EQ(FACEOFF_GetSpotZ(), 0.0f);
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
    EXPECT_EQ(MATCH().draw.choice[0], -1);
    EXPECT_EQ(MATCH().draw.choice[1], -1);

    const float xs[] = {-1056, 0, 1056};
    const float zs[] = {-3220, -1056, 0, 1056, 3220};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 5; ++row) {
            MATCH().faceoff.column = col;
            MATCH().faceoff.row = row;
            EXPECT_EQ(FACEOFF_GetSpotX(), xs[col]);
            EXPECT_EQ(FACEOFF_GetSpotZ(), zs[row]);
        }
    MATCH().faceoff.column = 0;
    MATCH().faceoff.row = 4;
    MATCH().faceoff.phase = 6;
    MATCH().faceoff.waiting = 1;
    MATCH().faceoff.timer = -30;
    MATCH().draw.winner = 3;
    FACEOFF_Setup(true);
    EXPECT_EQ(FACEOFF_GetSpotZ(), 3220.0f);
    EXPECT_EQ(r.phase, 1);
    EXPECT_EQ(r.timer, 0);
    EXPECT_EQ(r.waiting, 0);
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
    FACEOFF_Setup(false);
    EXPECT_EQ(FACEOFF_GetSpotZ(), 0.0f);
    EXPECT_EQ(FACEOFF_GetSpotX(), 0.0f);
    EXPECT_EQ(r.count, 1);
}

TEST_F(Faceoff, TeamsInPositionLineUp) {
    COACH_Get(0)->line[13] = 7;
    COACH_Get(1)->line[12] = 27;
    RULES().ruleevent.offside = 1;
    RULES().ruleevent.offsideplayer = 4;
    AI_SetOnIcePlayer(4, home, 4); // home's centre takes slot 4
    Mark();
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 1) << "nobody in position yet";
    EXPECT_FALSE(Placed());
    EXPECT_EQ(MATCH().faceoff.timer, 1);
    InPosition();
    g_CtrlAssign.slot[0].player = 5; // a controller from the last play
    SKATER_Get(5)->controllerslot = 0;
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 2);
    EXPECT_EQ(MATCH().faceoff.timer, 0);
    EXPECT_TRUE(Placed());
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[4], home);
    EXPECT_TRUE(HelpersReset());
    // the controllers were assigned afresh (with assignment off: none)
    EXPECT_EQ(SKATER_Get(5)->controllerslot, -1);
    EXPECT_EQ(g_CtrlAssign.slot[0].player, -1);
    EXPECT_EQ(RULES().ruleevent.offside, 0) << "the rule-event block is cleared";
    EXPECT_EQ(RULES().ruleevent.offsideplayer, -1);
    const auto e0 = world.recorder.Of(0);
    ASSERT_EQ(e0.size(), 1u);
    FaceoffLinedUpEvent e;
    std::memcpy(&e, e0[0]->payload.data(), sizeof e);
    EXPECT_EQ(e.handle[0], 7);
    EXPECT_EQ(e.handle[1], 27);
}

TEST_F(Faceoff, TeamsNeverInPositionStartAfter200Ticks) {
    Mark();
    for (int i = 0; i < 200; ++i) {
        COACH_Get(0)->faceoffWord = 6; // the six skaters; goalies are not counted
        COACH_Get(1)->faceoffWord = 5; // one short
        FACEOFF_Update();
    }
    EXPECT_EQ(MATCH().faceoff.phase, 1);
    EXPECT_EQ(COACH_Get(0)->faceoffWord, 0) << "counts are zeroed while waiting";
    EXPECT_FALSE(Placed());
    FACEOFF_Update(); // timer 201
    EXPECT_TRUE(Placed());
    EXPECT_FALSE(HelpersReset()) << "placed only: the line-up comes at the next tick";
    EXPECT_EQ(MATCH().faceoff.phase, 1);
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 2);
    EXPECT_TRUE(HelpersReset());
    EXPECT_EQ(world.recorder.Of(0).size(), 1u);
}

TEST_F(Faceoff, WaitingFlagEndsTheWait) {
    MATCH().faceoff.waiting = 1;
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 2);
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.waiting, 0);
}

TEST_F(Faceoff, SetThenRefereeDropsThePuck) {
    InPosition();
    FACEOFF_Update();
    for (int i = 0; i < 60; ++i)
        FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 2);
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 3);
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 4);
    EXPECT_EQ(rec.refereeAnims, std::vector<std::int32_t>{403}) << "the referee's drop";
    EXPECT_TRUE(FACEOFF_IsWaitingForDrop());
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.timer, 60) << "counts down from where the set phase left it";

    tReferee& ref = REFEREE_Get();
    ref.hand[0] = 12;
    ref.hand[1] = 70;
    ref.hand[2] = -8;
    ref.delay = 5;
    PUCK_SetOwnerHandle(40);
    const std::int32_t speed = 5 + PeekMatchRandom(8);
    FACEOFF_RefereeDrop();
    const tPuck* puck = PUCK_Get();
    EXPECT_EQ(MATCH().faceoff.phase, 5);
    EXPECT_FALSE(FACEOFF_IsWaitingForDrop());
    EXPECT_EQ(ref.delay, 30);
    EXPECT_EQ(puck->owner, -1);
    EXPECT_EQ(puck->position[0], 12.0f);
    EXPECT_EQ(puck->position[1], 70.0f);
    EXPECT_EQ(puck->velocity[1], -static_cast<float>(speed));
    EXPECT_EQ(puck->visible, 1);
    EXPECT_EQ(puck->outofplay, 0);

    // Falling until the puck is lower than 24.
    PUCK_Get()->position[1] = 24;
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 5);
    PUCK_Get()->position[1] = 23.5f;
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.phase, 6);
    EXPECT_EQ(MATCH().faceoff.timer, 0);
    FACEOFF_Update();
    EXPECT_EQ(MATCH().faceoff.timer, -1);
}

// The drop comes from the referee's animation; when it never comes (a bank
// without the animation) the face-off still goes on, after giving it time.
TEST_F(Faceoff, ADropThatNeverComesStillEndsTheWait) {
    InPosition();
    while (MATCH().faceoff.phase < 4)
        FACEOFF_Update();
    int waited = 0;
    while (MATCH().faceoff.phase == 4 && waited < 1000) {
        FACEOFF_Update();
        ++waited;
    }
    EXPECT_GE(waited, 240) << "the animation's own drop gets its time";
    EXPECT_LE(waited, 310);
    EXPECT_EQ(MATCH().faceoff.phase, 5);
    EXPECT_EQ(REFEREE_GetState(), REF_LIVE);
    EXPECT_EQ(PUCK_Get()->visible, 1);
}

// This world has no animation bank, so no draw animation ever plays: the
// face-off still ends after the puck has lain on the ice for a while, with
// the decided winner when there is one, else one of the centres.
TEST_F(Faceoff, ADrawThatCannotPlayStillEndsTheFaceoff) {
    for (const bool decided : {false, true}) {
        SCOPED_TRACE(decided ? "winner decided" : "no winner");
        FACEOFF_NewGame();
        world.recorder.Clear();
        rec.plays.clear();
        ASSERT_NO_FATAL_FAILURE(ToPuckOnIce());
        if (decided)
            TFACE_DecideWinner(away);
        int waited = 0;
        while (MATCH().faceoff.phase == 6 && waited < 1000) {
            FACEOFF_Update();
            ++waited;
        }
        EXPECT_GE(waited, 240) << "the draw's own animation gets its time";
        EXPECT_LE(waited, 250);
        EXPECT_EQ(MATCH().faceoff.phase, 0);
        const std::uint8_t winner = MATCH().draw.winner;
        ASSERT_TRUE(winner == home->handle || winner == away->handle);
        if (decided) {
            EXPECT_EQ(winner, away->handle);
        }
        const auto won = world.recorder.Of(2);
        ASSERT_EQ(won.size(), 1u);
        FaceoffWonEvent e;
        std::memcpy(&e, won[0]->payload.data(), sizeof e);
        EXPECT_EQ(e.handle, winner);
        EXPECT_EQ(world.recorder.Of(1).size(), 1u) << "the face-off completed";
        ASSERT_EQ(rec.plays.size(), 1u) << "the winner plays the puck";
        EXPECT_EQ(rec.plays[0].first, winner);
    }
}

TEST_F(Faceoff, PenaltyShotPlacesThePuckWithoutADraw) {
    world.LoadContent();
    ProgramTick program(world); // a new match on the program's tick
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_FACEOFF));
    // The face-off's restore first: one that finds an attempt under way sets
    // the attempt up itself, which this face-off is not about.
    program.Tick();
    ASSERT_FALSE(world.restorepending);
    MATCH().clockstopped = 1;
    FACEOFF_Setup(false);
    PUCK_Get()->outofplay = 0; // the referee placed the puck at the stoppage
    FACEOFF_PlacePuck();
    EXPECT_EQ(PUCK_Get()->outofplay, 0) << "no dead puck during an attempt";
    EXPECT_EQ(PUCK_Get()->visible, 0);
    world.recorder.Clear();
    rec.calls.clear();
    Mark();
    int ticks = 0;
    while (GAMESTATE_Get() == GAME_STATE_FACEOFF && ticks < 20) {
        program.Tick();
        ++ticks;
    }
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(MATCH().faceoff.phase, 0);
    EXPECT_EQ(MATCH().faceoff.count, 2);
    EXPECT_TRUE(world.recorder.Of(0).empty());
    EXPECT_TRUE(world.recorder.Of(2).empty());
    ASSERT_EQ(world.recorder.Of(1).size(), 1u);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"cue32"});
    EXPECT_TRUE(FlagsCleared());
    EXPECT_TRUE(CoachesFinished());
    // The players skate and the goalies move in their nets, but nobody takes
    // a draw stance or plays a draw.
    const std::set<std::int32_t> faceoffanims = {576, 577, 578, 579, 219, 235,
                                                 236, 237, 223, 224, 638, 639};
    for (const auto& [handle, request] : rec.anims)
        EXPECT_EQ(faceoffanims.count(request.anim), 0u) << handle << " plays " << request.anim;
}

TEST_F(Faceoff, PlacePuckOnTheSpot) {
    MATCH().faceoff.column = 2;
    MATCH().faceoff.row = 0;
    PUCK_SetOwnerHandle(5);
    PUCK_Get()->position[1] = 40;
    FACEOFF_PlacePuck();
    const tPuck* puck = PUCK_Get();
    EXPECT_EQ(puck->owner, -1);
    EXPECT_EQ(puck->position[0], 1056.0f);
    EXPECT_EQ(puck->position[1], 0.0f);
    EXPECT_EQ(puck->position[2], -3220.0f);
    EXPECT_EQ(puck->visible, 0);
    EXPECT_EQ(puck->outofplay, 1000);
}

TEST_F(Faceoff, NoDrawIsDecidedBeforeThePuckIsDown) {
    InPosition();
    while (MATCH().faceoff.phase < 4)
        FACEOFF_Update();
    FACEOFF_RefereeDrop();
    PUCK_Get()->position[1] = 30;
    FACEOFF_Update();
    for (int frame = 0; frame < 15; ++frame)
        TFACE_OnDrawFrame(home, Frame(235, static_cast<float>(frame)));
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, -1) << "nobody took the puck";
}

// Played as a move callback, the draw's frame judge reads the actor's current
// frame: no frame, no judgement; at the puck-take mark the centre wins.
TEST_F(Faceoff, TheDrawsMoveCallbackJudgesTheActorsCurrentFrame) {
    ToPuckOnIce();
    TFACE_OnDrawFrame(static_cast<CAIObject*>(nullptr));
    AIOBJ_Get(away->handle)->anim.playing = false;
    TFACE_OnDrawFrame(AIOBJ_Get(away->handle));
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
    Current(away, Frame(237, 3.0f));
    TFACE_OnDrawFrame(AIOBJ_Get(away->handle));
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
    Current(away, Frame(237, 4.5f));
    TFACE_OnDrawFrame(AIOBJ_Get(away->handle));
    EXPECT_EQ(MATCH().draw.winner, 23);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, 23);
    // Ticks within the same animation frame judge it once: the end mark
    // plays the puck and completes the face-off one time only.
    Current(away, Frame(237, 7.0f));
    TFACE_OnDrawFrame(AIOBJ_Get(away->handle));
    Current(away, Frame(237, 7.5f));
    TFACE_OnDrawFrame(AIOBJ_Get(away->handle));
    EXPECT_EQ(rec.plays.size(), 1u);
    EXPECT_EQ(world.recorder.Of(2).size(), 1u);
}

TEST_F(Faceoff, FirstCentreAtHisPuckTakeMarkWins) {
    ToPuckOnIce();
    rec.calls.clear();
    Mark();
    MATCH().draw.direction[1] = 5;
    SKATER_Get(20)->aifield = 0;
    // The only team-mate in the draw's direction (octant 5) receives it.
    const float* at = SKATER_Get(23)->position;
    for (int h : {20, 21, 24, 25})
        world.Place(h, at[0] + 2000.0f, at[2] + 2000.0f);
    world.Place(22, at[0] - 424.0f, at[2] - 424.0f);
    for (int slot = 1; slot < 7; ++slot)
        TEAMLINEUP_Get(1)->slot[slot] = SKATER_Get(20 + slot - 1);
    TEAMLIST_Rebuild(COACH_Get(1));
    // Both reach their marks on the same tick (237 takes at 4, 639 at 4): the
    // callback that runs first wins.
    TFACE_OnDrawFrame(away, Frame(237, 4.5f));
    TFACE_OnDrawFrame(home, Frame(639, 4.0f));
    EXPECT_EQ(MATCH().draw.winner, 23);
    EXPECT_EQ(home->aifield, 10);
    // Both centres (no controller slots) count for their sides.
    EXPECT_EQ(STATS_Get(0, 19), 1);
    EXPECT_EQ(STATS_Get(6, 19), 1);
    EXPECT_EQ(FaceoffWord(23), 1u | 1u << 7);
    EXPECT_EQ(FaceoffWord(3), 1u);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, 23);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_NONE) << "not complete before the end mark";
    EXPECT_FALSE(FlagsCleared());
    EXPECT_FALSE(CoachesFinished());

    // The loser at his contact mark (9 for 639) goes back to his stance.
    home->faceoffflags = FACEOFF_BUSY;
    TFACE_OnDrawFrame(home, Frame(639, 9.2f));
    EXPECT_EQ(home->faceoffflags & FACEOFF_BUSY, 0);
    ASSERT_FALSE(rec.anims.empty());
    EXPECT_EQ(rec.anims.back().first, 3);
    EXPECT_EQ(rec.anims.back().second.anim, home->attackdirection ? 578 : 579);
    EXPECT_EQ(rec.anims.back().second.mode, 17);
    EXPECT_EQ(rec.anims.back().second.blend, 6.0f);
    EXPECT_EQ(rec.anims.back().second.move, kDrawMove);

    // The winner plays the puck at his end mark (7 for 237).
    TFACE_OnDrawFrame(away, Frame(237, 6.0f));
    EXPECT_TRUE(world.recorder.Of(2).empty());
    TFACE_OnDrawFrame(away, Frame(237, 7.0f));
    EXPECT_EQ(rec.plays, (std::vector<std::pair<std::int32_t, int>>{{23, 5}}));
    for (int h : {20, 21, 24, 25})
        EXPECT_EQ(SKATER_Get(h)->aifield, 6) << h;
    EXPECT_EQ(SKATER_Get(22)->aifield, 0) << "the receiver";
    EXPECT_EQ(PASS_GetCurrent().receiver, 22);
    ASSERT_EQ(world.recorder.Of(EV_PASS).size(), 1u);
    EXPECT_EQ(SKATER_Get(38)->aifield, 0) << "the goalie";
    const auto e2 = world.recorder.Of(2);
    ASSERT_EQ(e2.size(), 1u);
    FaceoffWonEvent won;
    std::memcpy(&won, e2[0]->payload.data(), sizeof won);
    EXPECT_EQ(won.handle, 23);
    EXPECT_EQ(MATCH().faceoff.phase, 0);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    EXPECT_EQ(MATCH().faceoff.count, 2);
    ASSERT_EQ(world.recorder.Of(1).size(), 1u);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"cue32"});
    EXPECT_TRUE(FlagsCleared());
    EXPECT_TRUE(CoachesFinished());
    // Later frames only stop the player.
    TFACE_OnDrawFrame(away, Frame(237, 9.0f, true));
    EXPECT_EQ(rec.stopped.back(), 23);
    EXPECT_EQ(world.recorder.Of(2).size(), 1u);
}

TEST_F(Faceoff, WinnerWithoutAReceiverKeepsTeammatesAndEndsAtTheLastFrame) {
    ToPuckOnIce();
    // The team's order lists are empty: no team-mate is found for the draw.
    TFACE_OnDrawFrame(home, Frame(224, 4.0f));
    ASSERT_EQ(MATCH().draw.winner, 3);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, 3);
    TFACE_OnDrawFrame(home, Frame(224, 12.0f, true));
    EXPECT_EQ(world.recorder.Of(2).size(), 1u);
    for (int h = 0; h < 6; ++h)
        EXPECT_EQ(SKATER_Get(h)->aifield, 0);
}

// A new game freezes both teams and a restore holds their chaser choice:
// the draw's end lets them play, the winner's team attacking.
TEST_F(Faceoff, TheDrawsEndLetsTheTeamsPlayWithTheWinnersAttacking) {
    COACH_ClearBoth();
    TEAMLINEUP_Get(1)->flags = 16;
    ToPuckOnIce();
    TFACE_OnDrawFrame(away, Frame(224, 4.0f));
    ASSERT_EQ(MATCH().draw.winner, away->handle);
    EXPECT_EQ(TEAMLINEUP_Get(0)->flags, 8) << "still frozen until the draw is played";
    TFACE_OnDrawFrame(away, Frame(224, 14.0f, true));
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(1));
    EXPECT_EQ(TEAMLINEUP_Get(1)->flags, 2);
    EXPECT_EQ(TEAMLINEUP_Get(0)->flags, 1);
}

TEST_F(Faceoff, StatsCountersWrapInSevenBits) {
    ToPuckOnIce();
    const std::uint32_t w = 127u | 127u << 7 | 1u << 14;
    std::memcpy(g_GameData.playerStats[0][3].bytes8, &w, sizeof w);
    TFACE_OnDrawFrame(home, Frame(235, 9.0f));
    EXPECT_EQ(FaceoffWord(3), 1u << 14);
}

TEST_F(Faceoff, StancesByRole) {
    Skater* goalie = SKATER_Get(18);
    Skater* ready = SKATER_Get(24); // face-off mode 4
    ready->faceoffmode = 4;
    ready->attackdirection = 1;
    Skater* wing = SKATER_Get(1);
    wing->faceoffrole = 3;
    Skater* none = SKATER_Get(10);

    TFACE_StartStance(goalie);
    const std::int32_t centreanim = PeekMatchRandom(100) > 49 ? 577 : 576;
    const std::int32_t centreframe = PeekMatchRandom(15, 1);
    TFACE_StartStance(home);
    const std::int32_t winganim = PeekMatchRandom(100) > 49 ? 579 : 578;
    const std::int32_t wingframe = PeekMatchRandom(15, 1);
    TFACE_StartStance(wing);
    TFACE_StartStance(ready);
    TFACE_StartStance(none);
    ASSERT_EQ(rec.anims.size(), 4u);
    const struct {
        std::int32_t handle, anim;
        float start;
        AIMoveCallback cb;
    } expect[] = {{18, 111, 0, kStanceMove},
                  {3, centreanim, float(centreframe), kStanceMove},
                  {1, winganim, float(wingframe), kStanceMove},
                  {24, 578, 0, kDrawMove}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.anims[i].first, expect[i].handle);
        EXPECT_EQ(rec.anims[i].second.anim, expect[i].anim);
        EXPECT_EQ(rec.anims[i].second.start, expect[i].start);
        EXPECT_EQ(rec.anims[i].second.mode, 17);
        EXPECT_EQ(rec.anims[i].second.rate, 1.0f);
        EXPECT_EQ(rec.anims[i].second.move, expect[i].cb);
    }
    EXPECT_EQ(MATCH().draw.choice[1], 1);
    for (Skater* s : {goalie, home, wing, ready, none})
        EXPECT_TRUE(s->faceoffflags & FACEOFF_BUSY) << s->handle;
    // Busy players are not asked again.
    TFACE_StartStance(home);
    EXPECT_EQ(rec.anims.size(), 4u);
}

TEST_F(Faceoff, StanceCallbackChainsOrStops) {
    AI_GetTuning().stanceleadtime = 3;
    home->faceoffflags = FACEOFF_BUSY;
    TFACE_OnStanceFrame(home, Frame(576, 14));
    EXPECT_EQ(rec.stopped, std::vector<std::int32_t>{3}) << "phase 1 stops the stance";
    EXPECT_EQ(home->faceoffflags, 0);
    MATCH().faceoff.phase = 2;
    TFACE_OnStanceFrame(home, Frame(577, 11.9f));
    EXPECT_TRUE(rec.anims.empty());
    TFACE_OnStanceFrame(home, Frame(577, 12));
    TFACE_OnStanceFrame(SKATER_Get(38), Frame(111, 13));
    SKATER_Get(2)->faceoffrole = 5;
    TFACE_OnStanceFrame(SKATER_Get(2), Frame(579, 12));
    ASSERT_EQ(rec.anims.size(), 3u);
    EXPECT_EQ(rec.anims[0].second.anim, 576);
    EXPECT_EQ(rec.anims[1].second.anim, 219);
    EXPECT_EQ(rec.anims[2].second.anim, 578);
}

TEST_F(Faceoff, DrawChoiceGates) {
    MATCH().faceoff.phase = 4;
    away->controllerslot = 1; // human
    home->controllerslot = -1;
    MATCH().draw.choice[0] = 3;
    TFACE_SetDrawBlock(true);
    TFACE_ChooseDraw(away, 2);
    TFACE_SetDrawBlock(false);
    away->lock = 0x1;
    TFACE_ChooseDraw(away, 2);
    away->lock = 0x2;                // the computer's bit does not hold a human
    Current(away, Frame(236, 8.9f)); // before the first mark (9)
    TFACE_ChooseDraw(away, 2);
    EXPECT_TRUE(rec.anims.empty());
    Current(away, Frame(236, 9.0f));
    TFACE_ChooseDraw(away, 2);
    ASSERT_EQ(rec.anims.size(), 1u);
    EXPECT_EQ(MATCH().draw.direction[1], 2);
    EXPECT_EQ(rec.anims[0].second.mode, 1);
    EXPECT_EQ(rec.anims[0].second.blend, 4.0f);
    EXPECT_EQ(rec.anims[0].second.move, kDrawMove);
    EXPECT_EQ(rec.sounds, std::vector<std::int32_t>{23});
    // A computer centre plays his team's draw choice.
    AIOBJ_Get(away->handle)->anim.playing = false;
    home->lock = 0x1;
    TFACE_ChooseDraw(home, 6);
    ASSERT_EQ(rec.anims.size(), 2u);
    EXPECT_EQ(rec.anims[1].second.anim, 223);
    home->lock = 0x2;
    TFACE_ChooseDraw(home, 6);
    EXPECT_EQ(rec.anims.size(), 2u);
    // The winner chooses no more.
    home->lock = 0;
    MATCH().draw.winner = 3;
    TFACE_ChooseDraw(home, 6);
    EXPECT_EQ(rec.anims.size(), 2u);
}

// The line-up the players are put into is the line record the face-off
// reads; once the teams line up, a computer taker's team has a draw to play
// and a person's taker keeps drawing by his input.
TEST_F(Faceoff, TeamsPutOnTheIceLineUpWithTheComputerTakersDraw) {
    for (int side = 0; side < 2; ++side) {
        Coach* c = COACH_Get(side);
        for (int slot = 0; slot < 7; ++slot)
            c->line[COACH_LINE_SLOT0 + slot] = -1;
        c->PutOnIce(SKATER_Get(side * 20 + 18), 0);
        for (int slot = 1; slot < 6; ++slot)
            c->PutOnIce(SKATER_Get(side * 20 + slot - 1), slot);
    }
    EXPECT_EQ(COACH_Get(1)->line[COACH_LINE_SLOT0 + 4], away->handle);
    EXPECT_EQ(COACH_Get(0)->line[COACH_LINE_SLOT0], 18);
    EXPECT_EQ(FACEOFF_RequiredInPosition(COACH_Get(0)), 5);
    COACH_Get(0)->UndressPlayer(SKATER_Get(4));
    EXPECT_EQ(COACH_Get(0)->line[COACH_LINE_SLOT0 + 5], -1);
    EXPECT_EQ(FACEOFF_RequiredInPosition(COACH_Get(0)), 4);

    away->controllerslot = 1;
    InPosition();
    FACEOFF_Update();
    ASSERT_EQ(MATCH().faceoff.phase, 2);
    EXPECT_EQ(MATCH().draw.choice[0], 1);
    EXPECT_EQ(MATCH().draw.choice[1], -1);
    TFACE_ChooseDraw(home, 4);
    ASSERT_EQ(rec.anims.size(), 1u);
    EXPECT_EQ(rec.anims[0].first, home->handle);
    EXPECT_EQ(rec.anims[0].second.anim, 237);
}

TEST_F(Faceoff, HumanDrawByOctant) {
    home->controllerslot = 0;
    const std::int32_t first[8] = {639, 639, 638, 638, 237, 639, 639, 638};
    const std::int32_t second[8] = {638, 638, 639, 639, 237, 638, 638, 639};
    for (int side = 0; side < 2; ++side)
        for (int dir = 0; dir < 2; ++dir)
            for (int octant = 0; octant < 8; ++octant) {
                rec.anims.clear();
                home->hand = side;
                home->attackdirection = static_cast<std::uint8_t>(dir);
                TFACE_StartDraw(octant, home);
                const int o = dir ? octant : (octant + 4) % 8;
                ASSERT_EQ(rec.anims.size(), 1u);
                EXPECT_EQ(rec.anims[0].second.anim, side ? second[o] : first[o])
                    << side << dir << octant;
            }
}

TEST_F(Faceoff, LateHumanCentreDrawsByHimself) {
    ToPuckOnIce();
    home->controllerslot = 0;
    home->attackdirection = 0;
    for (int i = 0; i < 20; ++i)
        FACEOFF_Update();
    TFACE_OnDrawFrame(home, Frame(579, 3)); // 20 ticks: not yet
    EXPECT_TRUE(rec.anims.empty());
    FACEOFF_Update();
    TFACE_OnDrawFrame(home, Frame(579, 3));
    ASSERT_EQ(rec.anims.size(), 1u);
    EXPECT_EQ(MATCH().draw.direction[0], 0);
    EXPECT_EQ(rec.anims[0].second.anim, 237); // octant 0 read as 4
}

TEST_F(Faceoff, FormationKindByZoneChoiceAndSide) {
    // Ends flag 1: team 0 attacks positive z, team 1 negative z.
    Coach* c0 = COACH_Get(0);
    Coach* c1 = COACH_Get(1);
    ASSERT_EQ(Coach::AttackDirection(c0), 1);
    ASSERT_EQ(Coach::AttackDirection(c1), 0);
    struct Case {
        int column, row;
        std::uint32_t attacking, defending;
        int kind0, kind1;
    } cases[] = {
        {1, 2, 4, 4, 0, 0},  // centre ice
        {0, 1, 0, 0, 1, 11}, // neutral zone, x < 0: strong for team 1
        {2, 3, 4, 0, 12, 2}, // neutral, x > 0: strong for team 0
        {2, 4, 2, 2, 15, 6}, // positive end: team 0 attacks it
        {2, 4, 3, 3, 17, 8}, {2, 4, 4, 4, 19, 10},         {2, 4, 5, 7, 11, 1},
        {2, 4, 1, 0, 13, 4}, {0, 0, 3, 2, 6 + 10 * 0, 17}, // negative end: team 1 attacks it,
                                                           // strong for team 1
    };
    for (const Case& c : cases) {
        MATCH().faceoff.column = c.column;
        MATCH().faceoff.row = c.row;
        for (int t = 0; t < 2; ++t)
            g_GameData.team[t].wordD = c.attacking << 27 | c.defending << 24 | 0x00FFFFFFu;
        FACEOFF_ChooseFormation(c0);
        FACEOFF_ChooseFormation(c1);
        EXPECT_EQ(c0->faceoffSpotCode, c.kind0) << c.column << "," << c.row;
        EXPECT_EQ(c1->faceoffSpotCode, c.kind1) << c.column << "," << c.row;
    }
}

TEST_F(Faceoff, TakerPositions) {
    MATCH().faceoff.column = 2;
    MATCH().faceoff.row = 3; // (1056, 1056)
    Coach* c0 = COACH_Get(0);
    c0->faceoffSpotCode = 2; // slots 0 10 3 14 4 17 11
    float x, z;
    struct Case {
        int handle;
        int allowed;
        float x, z;
    } cases[] = {
        {0, 5, 1056, 1056 - 1056},         // slot 1: offset 10
        {2, 5, 1056 + 1680, 1056 - 96},    // slot 3: offset 14
        {3, 5, 1056, 1056 - 144},          // slot 4 the centre
        {5, 5, 1056 + 576, 1056 - 1152},   // slot 6: offset 11
        {9, 5, 1056 + 576, 1056 - 1152},   // not in the line: slot 6
        {5, 3, 1056 + 1680, 1056 - 96},    // 3 skaters: slot 6 takes 3
        {2, 4, 1056 - 686.4f, 1056 - 432}, // 4 skaters: slot 3 takes 5
        {5, 4, 1056 + 1680, 1056 - 96},    // and slot 6 takes 3
    };
    for (const Case& c : cases) {
        c0->skatersAllowed = c.allowed;
        ASSERT_TRUE(FACEOFF_CalcTakerPosition(SKATER_Get(c.handle), &x, &z));
        EXPECT_FLOAT_EQ(x, c.x) << c.handle << " " << c.allowed;
        EXPECT_FLOAT_EQ(z, c.z) << c.handle << " " << c.allowed;
    }
    // Team 1 attacks negative z: offsets negated.
    COACH_Get(1)->faceoffSpotCode = 2;
    ASSERT_TRUE(FACEOFF_CalcTakerPosition(SKATER_Get(22), &x, &z)); // slot 3
    EXPECT_FLOAT_EQ(x, 1056 - 1680);
    EXPECT_FLOAT_EQ(z, 1056 + 96);
    // The goalie stands 144 out of his net (team 0's at z -4176) toward the spot.
    ASSERT_TRUE(FACEOFF_CalcTakerPosition(SKATER_Get(18), &x, &z));
    const float len = std::sqrt(1056.0f * 1056.0f + 5232.0f * 5232.0f);
    EXPECT_FLOAT_EQ(x, 1056.0f / len * 144.0f);
    EXPECT_FLOAT_EQ(z, -4176.0f + 5232.0f / len * 144.0f);
}

// With the program's content the face-off is the program's own from gameplay
// start: the line-up, the referee's drop animation releasing the puck and a
// centre's draw animation winning it, on the program's tick with nothing
// scripted. The drop and the draw come well before their waits run out.
TEST_F(Faceoff, GameFlowRunsTheFaceoffToLivePlay) {
    world.LoadContent();
    ASSERT_TRUE(world.content->Loaded());
    ProgramTick program(world); // a new match on the program's tick
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_FACEOFF, 100));
    int inphase[7] = {};
    while (GAMESTATE_Get() == GAME_STATE_FACEOFF && MATCH().faceoff.phase > 0 &&
           MATCH().faceoff.phase < 7 && inphase[MATCH().faceoff.phase] < 1000) {
        if (MATCH().faceoff.phase == 4 && inphase[4] == 0) {
            EXPECT_EQ(world.recorder.Of(0).size(), 1u);
            // Lined up: each team's face-off reference is its slot-4 player,
            // and finishing the face-off lets them go.
            for (int team = 0; team < 2; ++team) {
                ASSERT_NE(TEAMLINEUP_Get(team)->slot[4], nullptr);
                EXPECT_EQ(COACH_Get(team)->faceoffRefs[0], TEAMLINEUP_Get(team)->slot[4]);
            }
        }
        ++inphase[MATCH().faceoff.phase];
        program.Tick();
    }
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    EXPECT_LT(inphase[4], 100) << "the referee's animation drops the puck";
    EXPECT_LT(inphase[6], 100) << "a draw animation decides the draw";
    std::vector<std::int32_t> faceoff;
    for (std::int32_t id : world.recorder.Ids())
        if (id <= 2)
            faceoff.push_back(id);
    EXPECT_EQ(faceoff, (std::vector<std::int32_t>{0, 2, 1})) << "lined up, won, complete";
    const std::uint8_t winner = MATCH().draw.winner;
    EXPECT_TRUE(winner == COACH_Get(0)->line[COACH_LINE_SLOT0 + 4] ||
                winner == COACH_Get(1)->line[COACH_LINE_SLOT0 + 4])
        << "a centre wins: " << int(winner);
    EXPECT_EQ(MATCH().faceoff.count, 2);
    EXPECT_EQ(PUCK_Get()->visible, 1);
    for (int team = 0; team < 2; ++team) {
        EXPECT_EQ(COACH_Get(team)->faceoffRefs[0], nullptr);
        EXPECT_EQ(COACH_Get(team)->faceoffWord, 0);
    }
    // The next stoppage keeps the spot the rules chose and lines up again.
    MATCH().faceoff.column = 0;
    MATCH().faceoff.row = 0;
    GAMEFLOW_OnStoppage(6);
    EXPECT_EQ(MATCH().faceoff.phase, 1);
    EXPECT_EQ(FACEOFF_GetSpotZ(), -3220.0f);
    EXPECT_EQ(MATCH().draw.winner, DRAW_UNDECIDED);
}

TEST_F(Faceoff, SideControllerCount) {
    SKATER_Get(3)->controllerslot = 0;
    SKATER_Get(25)->controllerslot = 1;
    SKATER_Get(26)->controllerslot = 2;
    EXPECT_EQ(TFACE_GetSideControllerCount(0), 1);
    EXPECT_EQ(TFACE_GetSideControllerCount(1), 2);
}

} // namespace

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every byte of the match that a snapshot covers, and the bytes it must not
// touch.
struct MatchImage {
    MatchBlocks blocks;
    Skater skaters[AI_SKATER_HANDLES];
    Coach coaches[2];
    tPuck puck;
    MatchSideState side;
    CPuckPossession possession;
    CtrlAssignState ctrl;
    PenaltyList penalties;
    GoalieHold hold;
    tReferee referee;
    ShotRecord shot;
    ShotRecord pass;
    tNet nets[2];
    std::int32_t strategy;
    std::uint32_t wordD[2];
    std::vector<std::uint8_t> stats;

    static MatchImage Capture() {
        MatchImage m;
        m.blocks = g_MatchBlocks;
        for (int h = 0; h < AI_SKATER_HANDLES; ++h)
            m.skaters[h] = *SKATER_Get(h);
        m.coaches[0] = *COACH_Get(0);
        m.coaches[1] = *COACH_Get(1);
        m.puck = *PUCK_Get();
        m.side = g_MatchSide;
        m.possession = g_PuckPossession;
        m.ctrl = g_CtrlAssign;
        m.penalties = PENALTY_GetList();
        m.hold = GOALIEHOLD_Get();
        m.referee = REFEREE_Get();
        m.shot = SHOT_GetCurrent();
        m.pass = PASS_GetCurrent();
        m.nets[0] = *NET_Get(44);
        m.nets[1] = *NET_Get(45);
        m.strategy = g_TeamAIStrategyCode;
        m.wordD[0] = g_GameData.team[0].wordD;
        m.wordD[1] = g_GameData.team[1].wordD;
        const auto* g = reinterpret_cast<const std::uint8_t*>(&g_GameData);
        m.stats.assign(g + offsetof(GameData, teamStats),
                       g + offsetof(GameData, controllerProfiles));
        return m;
    }
};

template <typename T> bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The bytes a field table names (a handle field by its member's width) are
// the same in both records.
bool SameFields(const FieldTable& t, const void* a, const void* b) {
    const auto* x = static_cast<const std::uint8_t*>(a);
    const auto* y = static_cast<const std::uint8_t*>(b);
    for (int i = 0; i < t.count; ++i) {
        const FieldDesc& d = t.entries[i];
        // The match snapshot's fields only: the whole state's own keep
        // whatever they held.
        if (!(d.mask & 1u << MILESTONE_VALUE))
            continue;
        const std::uint32_t n = FIELD_IsHandle(d.type) ? FIELD_Width(d.type) : d.size;
        if ((d.type & 0xFF) == FIELD_BOOL) {
            // A flag comes back as 0 or 1 whatever byte it held.
            for (std::uint32_t k = 0; k < n; ++k)
                if ((x[d.offset + k] != 0) != (y[d.offset + k] != 0))
                    return false;
        } else if (std::memcmp(x + d.offset, y + d.offset, n) != 0) {
            return false;
        }
    }
    return true;
}
// The walk's table of a record by name.
FieldTable WalkTable(const char* name) {
    int count = 0;
    const SnapshotRecord* walk = MILESTONE_Walk(&count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(walk[i].name, name) == 0)
            return walk[i].table;
    ADD_FAILURE() << name << " is not walked";
    return FieldTable{nullptr, 0};
}
template <typename T, std::size_t N>
bool SameRecords(const FieldTable& t, const T (&a)[N], const T (&b)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (!SameFields(t, &a[i], &b[i]))
            return false;
    return true;
}

// Fills every byte with the test's own generator; handle fields get handles.
class Scrambler {
public:
    explicit Scrambler(std::uint32_t seed) : state_(seed) {}
    void Fill(void* p, std::size_t n) {
        auto* b = static_cast<std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            state_ = state_ * 1664525u + 1013904223u;
            b[i] = std::uint8_t(state_ >> 24);
        }
    }
    std::int32_t Handle(int count) {
        std::uint8_t b;
        Fill(&b, 1);
        return b % count;
    }
    void Match() {
        Fill(&g_MatchBlocks, sizeof g_MatchBlocks);
        for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
            // The links to other objects are not part of a snapshot.
            Skater* s = SKATER_Get(h);
            const Skater links = *s;
            Fill(s, sizeof(Skater));
            s->actor = links.actor;
            s->ownCoach = links.ownCoach;
            s->otherCoach = links.otherCoach;
            s->ownLineup = links.ownLineup;
            s->otherLineup = links.otherLineup;
            s->role = links.role;
            s->stats = links.stats;
            s->fieldTable = links.fieldTable;
            s->next = SKATER_Get(Handle(41));
            s->link2 = nullptr;
        }
        for (int side = 0; side < 2; ++side) {
            Coach* c = COACH_Get(side);
            const Coach links = *c;
            Fill(c, sizeof(Coach));
            c->teamStats = links.teamStats;
            c->fieldTable = links.fieldTable;
            c->opponent = COACH_Get(1 - side);
            c->lineup = TEAMLINEUP_Get(Handle(2));
            c->goalie = SKATER_Get(Handle(41));
            for (Skater*& r : c->faceoffRefs)
                r = SKATER_Get(Handle(41));
            c->pairA = SKATER_Get(Handle(41));
            c->pairB = nullptr;
            for (int w : {2, 3, 4, 5, 6, 7, 8, 9, 12, 13})
                c->line[w] = Handle(41);
            c->goalieInNet = SKATER_Get(Handle(41));
            for (std::int32_t& h : c->touchers)
                h = Handle(41);
            for (std::int32_t& h : c->onice)
                h = -1;
        }
        Fill(&g_MatchSide, sizeof g_MatchSide);
        Fill(&g_PuckPossession, sizeof g_PuckPossession);
        auto* g = reinterpret_cast<std::uint8_t*>(&g_GameData);
        Fill(g + offsetof(GameData, teamStats),
             offsetof(GameData, controllerProfiles) - offsetof(GameData, teamStats));
        Fill(&g_GameData.team[0].wordD, 4);
        Fill(&g_GameData.team[1].wordD, 4);
        MatchState& m = MATCH();
        m.ruleplayer = Handle(41);
        m.shooter = Handle(41);
        // The actor block's 26 handles (the on-ice tables), one empty.
        for (int i = 0; i < 26; ++i) {
            const std::int32_t h = i == 3 ? -1 : Handle(41);
            std::memcpy(m.actorglob + 4 * i, &h, 4);
        }
        RULES().carrier = Handle(41);
        RULES().previouscarrier = -1;
        RULES().ruleevent.offsideplayer = Handle(41);
        for (FighterRecord& f : RULES().fight.fighter)
            f.actor = Handle(41);
        RULES().fighthandle[0] = Handle(41);
        RULES().fighthandle[1] = -1;
        Fill(&g_CtrlAssign, sizeof g_CtrlAssign);
        for (CtrlSlot& slot : g_CtrlAssign.slot)
            slot.player = std::int8_t(Handle(41));
        g_CtrlAssign.lastswitched[0][0] = -1;
        g_CtrlAssign.lastswitched[0][1] = std::int8_t(Handle(41));
        g_CtrlAssign.lastswitched[1][0] = std::int8_t(Handle(41));
        g_CtrlAssign.lastswitched[1][1] = 40;
        Fill(&PENALTY_GetList(), sizeof(PenaltyList));
        Fill(&GOALIEHOLD_Get(), sizeof(GoalieHold));
        Fill(&REFEREE_Get(), sizeof(tReferee));
        Fill(&SHOT_GetCurrent(), sizeof(ShotRecord));
        Fill(&PASS_GetCurrent(), sizeof(ShotRecord));
        SHOT_GetCurrent().actor = Handle(47);
        SHOT_GetCurrent().receiver = -1;
        PASS_GetCurrent().actor = -1;
        PASS_GetCurrent().receiver = std::int16_t(Handle(41));
        Fill(NET_Get(44), sizeof(tNet));
        Fill(NET_Get(45), sizeof(tNet));
        Fill(&g_TeamAIStrategyCode, sizeof g_TeamAIStrategyCode);
        PUCK_Get()->owner = Handle(47);
        g_MatchSide.lasttouch = std::int16_t(Handle(47));
        g_MatchSide.puckowner = 6; // possession codes, kept as numbers
        g_MatchSide.previousowner = 3;
        g_PuckPossession.carrier = Handle(41);
        // Restorable as it lies: play stopped, the clock running, no shoot-out.
        m.stoppage = 1;
        m.period = 1;
        m.secondsleft = 345;
        m.clockstopped = 0;
    }

private:
    std::uint32_t state_;
};

// The restore's calls in order: presentation's cues and the AI's least forms
// (by the names they report).
std::vector<MilestoneCall> s_calls;
class CueLog final : public CueWatcher {
public:
    void Posted(const TickCues& cues, CueRef ref) override {
        if (const CueSnapshot* c = cues.At<CueSnapshot>(ref))
            s_calls.push_back(c->call);
    }
};
CueLog s_cuelog;
void RecordAICall(const char* call, std::int32_t) {
    static const std::pair<const char*, MilestoneCall> kNames[] = {
        {"AI_PeriodBookkeeping", MSC_AI_PERIOD_BOOKKEEPING},
        {"AI_ReinitScene", MSC_AI_SCENE_REINIT},
        {"AI_ReinitObjects", MSC_AI_OBJECTS_REINIT},
        {"AI_RulesPartialReset", MSC_RULES_PARTIAL_RESET},
        {"AI_ReinitRulesActors", MSC_RULES_ACTORS_REINIT},
        {"AI_ResetChoreography", MSC_CHOREOGRAPHY_RESET},
        {"AI_ClearScratch", MSC_AI_SCRATCH_CLEAR},
        {"AI_ReinitRules", MSC_RULES_REINIT},
        {"AI_ClearPhysicsPairs", MSC_PHYSICS_CLEARPAIRS},
        {"AI_SetPlayerAnimFrameFlag", MSC_PLAYERANIM_FRAMEFLAG},
        {"AI_ResetStateMachines", MSC_AI_RESETS},
    };
    for (const auto& [name, what] : kNames)
        if (std::strcmp(call, name) == 0)
            s_calls.push_back(what);
}
void RecordCalls(bool on) {
    CUE_SetWatcher(on ? &s_cuelog : nullptr);
    AI_SetTraceSink(on ? RecordAICall : nullptr);
}

class MilestoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        GAMEDATA_Reset(&g_GameData);
        s_calls.clear();
        RecordCalls(true);
        milestone = CMilestone::Create();
    }
    void TearDown() override {
        CMilestone::Destroy();
        // A restart makes these again, as gameplay start does; its stop is not here.
        LESSONMGR_Destroy();
        STREAMHOLD_Destroy();
        RecordCalls(false);
        MILESTONE_ClearRequests();
    }
    FakeAIWorld world{4242};
    CMilestone* milestone = nullptr;
};

TEST_F(MilestoneTest, TakeAndRestoreReproduceTheMatchByteForByte) {
    Scrambler s(1);
    s.Match();
    // A valid on-ice table, so that the restore has players to place.
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        SKATER_Get(h)->handle = h, SKATER_Get(h)->team = h / 20;
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 6; ++i)
            AI_SetOnIcePlayer(team * 6 + i, SKATER_Get(team * 20 + (i == 0 ? 18 : i - 1)), i);
    AI_SetOnIcePlayer(12, nullptr, ONICE_NO_CODE);
    g_ZRVTimer.m_sim.SetTime(9900);
    milestone->Take();
    EXPECT_TRUE(milestone->Present());
    EXPECT_TRUE(milestone->FirstTaken());
    EXPECT_EQ(9900, milestone->SnapshotTime());
    // The start-of-match snapshot is the same walk.
    EXPECT_EQ(0, std::memcmp(milestone->Current()->Buffer(), milestone->First()->Buffer(),
                             MILESTONE_BUFFERSIZE));
    EXPECT_FALSE(milestone->Current()->Overflowed());
    // A restore places the restored table's players anew (seats, places,
    // positions): the same snapshot restored again after any play must give
    // the same match.
    milestone->RestoreLatest();
    const MatchImage taken = MatchImage::Capture();
    s_calls.clear();

    Scrambler(2).Match();
    const MatchImage later = MatchImage::Capture();
    g_ZRVTimer.m_sim.SetTime(40000);
    milestone->RestoreLatest();
    EXPECT_EQ(9900, g_ZRVTimer.m_sim.GetRaw());
    const MatchImage back = MatchImage::Capture();

    // The per-side fight words and the run-time registrations are not
    // snapshot: they keep what they held.
    MatchImage expected = taken;
    MatchState& e = expected.blocks.state;
    const MatchState& l = later.blocks.state;
    std::memcpy(e.fightword, l.fightword, sizeof e.fightword);
    e.registration = l.registration;
    std::memcpy(e.actorglob + 132, l.actorglob + 132, 4);
    expected.blocks.rules.registration = later.blocks.rules.registration;
    // The face-off is set up again on the restored spot.
    const FaceoffRecord& f = back.blocks.state.faceoff;
    EXPECT_EQ(1, f.phase);
    EXPECT_EQ(0, f.waiting);
    EXPECT_EQ(0, f.timer);
    EXPECT_EQ(e.faceoff.column, f.column);
    EXPECT_EQ(e.faceoff.row, f.row);
    EXPECT_EQ(e.faceoff.count, f.count);
    EXPECT_EQ(e.faceoff.droptick, f.droptick);
    e.faceoff = f;
    e.draw = back.blocks.state.draw;
    // The pending call of the whistle before the snapshot is dropped.
    const RuleEventBlock& r = back.blocks.rules.ruleevent;
    EXPECT_EQ(0, r.playstate);
    EXPECT_EQ(0, r.reason);
    EXPECT_EQ(-1, r.pendingteam);
    EXPECT_EQ(0, r.attempttouches);
    EXPECT_EQ(0, r.attemptloose);
    RuleEventBlock& er = expected.blocks.rules.ruleevent;
    er.playstate = er.reason = er.attempttouches = er.attemptloose = 0;
    er.pendingteam = -1;
    EXPECT_TRUE(SameBytes(expected.blocks, back.blocks));
    EXPECT_TRUE(SameRecords(SKATER_FieldTable(), expected.skaters, back.skaters));
    EXPECT_TRUE(SameRecords(COACH_FieldTable(), expected.coaches, back.coaches));
    EXPECT_TRUE(SameFields(WalkTable("Puck"), &expected.puck, &back.puck));
    EXPECT_EQ(expected.side.lasttouch, back.side.lasttouch);
    EXPECT_EQ(expected.side.lasttouchx, back.side.lasttouchx);
    EXPECT_EQ(expected.side.lasttouchz, back.side.lasttouchz);
    EXPECT_EQ(expected.side.puckowner, back.side.puckowner);
    EXPECT_EQ(expected.side.previousowner, back.side.previousowner);
    EXPECT_EQ(expected.side.injurystoppage, back.side.injurystoppage);
    EXPECT_TRUE(SameBytes(later.side.replay, back.side.replay)); // the replay's own
    EXPECT_TRUE(SameBytes(expected.possession, back.possession));
    EXPECT_TRUE(SameBytes(expected.ctrl, back.ctrl));
    EXPECT_TRUE(SameBytes(expected.penalties, back.penalties));
    EXPECT_TRUE(SameBytes(expected.hold, back.hold));
    EXPECT_TRUE(SameFields(WalkTable("Referee"), &expected.referee, &back.referee));
    EXPECT_TRUE(SameFields(WalkTable("CurrentShot"), &expected.shot, &back.shot));
    EXPECT_TRUE(SameFields(WalkTable("CurrentPass"), &expected.pass, &back.pass));
    EXPECT_TRUE(SameBytes(expected.nets, back.nets));
    EXPECT_EQ(expected.strategy, back.strategy);
    EXPECT_TRUE(SameBytes(expected.wordD, back.wordD));
    EXPECT_EQ(expected.stats, back.stats);
    EXPECT_EQ(GAME_STATE_FACEOFF, GAMESTATE_Get());
    // The line-ups, emptied by the restore, hold the restored table's players.
    int dressed = 0;
    for (int team = 0; team < 2; ++team)
        for (const Skater* p : TEAMLINEUP_Get(team)->slot)
            if (p) {
                ++dressed;
                EXPECT_TRUE(AI_IsOnIce(p)) << p->handle;
            }
    EXPECT_GT(dressed, 0);
    // The neighbours are asked in the restore's order.
    const std::vector<MilestoneCall> order = {
        MSC_REPLAY_REWIND,       MSC_RESET_SCREENS,       MSC_RESET_SCENE,
        MSC_RESET_DIRECTOR,      MSC_AI_SCENE_REINIT,     MSC_AI_OBJECTS_REINIT,
        MSC_RULES_PARTIAL_RESET, MSC_RULES_ACTORS_REINIT, MSC_CHOREOGRAPHY_RESET,
        MSC_AI_SCRATCH_CLEAR,    MSC_RULES_REINIT,        MSC_CROWD_REINIT,
        MSC_PHYSICS_CLEARPAIRS,  MSC_PLAYERANIM_FRAMEFLAG};
    EXPECT_EQ(order, s_calls);
}

TEST_F(MilestoneTest, APlayersEnergyAloneIsWrittenIntoTheSnapshot) {
    Skater* s = SKATER_Get(23);
    EXPECT_FALSE(MILESTONE_VisitSkaterEnergy(s, milestone->Current())); // nothing taken yet
    s->energy = 1000;
    s->shiftTicks = 5;
    milestone->Take();
    s->energy = 4096;
    s->shiftTicks = 77;
    EXPECT_TRUE(MILESTONE_VisitSkaterEnergy(s, milestone->Current()));
    milestone->RestoreLatest();
    EXPECT_EQ(s->energy, 4096);
    EXPECT_EQ(s->shiftTicks, 5);
    EXPECT_EQ(SKATER_Get(22)->energy, 4096);
}

TEST_F(MilestoneTest, TheReinitEmptiesThePhysicsPairCache) {
    PHYSICS_Init();
    void* a = MEM_alloc("test box", 16, 0);
    void* b = MEM_alloc("test box", 16, 0);
    ASSERT_NE(PHYSICS_GetPair(ARENA_toaddr(a), ARENA_toaddr(a), ARENA_toaddr(b), ARENA_toaddr(b)),
              nullptr);
    milestone->Reinit();
    EXPECT_EQ(PHYSICS_GetPairCount(), 0);
    EXPECT_EQ(PHYSICS_FindPair(ARENA_toaddr(a), ARENA_toaddr(b)), nullptr);
    MEM_delete(a);
    MEM_delete(b);
    PHYSICS_Shutdown();
    GEOMLIB::CGeomLib::Shutdown();
}

TEST_F(MilestoneTest, NothingIsRestoredBeforeATake) {
    MATCH().secondsleft = 321;
    MATCH().period = 1;
    milestone->RestoreLatest();
    milestone->RestoreFirst();
    EXPECT_EQ(321, MATCH().secondsleft);
    EXPECT_EQ(1, MATCH().period);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(MilestoneTest, RestoresAlternateAfterSixOfTheSame) {
    auto restoredframe = [&] {
        MATCH().framecounter = -1;
        milestone->RestoreLatest();
        return MATCH().framecounter;
    };
    MATCH().stoppage = 1;
    MATCH().secondsleft = 100;
    MATCH().framecounter = 1;
    milestone->Take();
    // Without a previous snapshot nothing alternates.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(1, restoredframe()) << i;
    MATCH().framecounter = 2;
    milestone->Take();
    EXPECT_TRUE(milestone->Swapped());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(2, restoredframe()) << i;
    const std::int32_t next[] = {1, 2, 1, 2};
    for (std::int32_t frame : next)
        EXPECT_EQ(frame, restoredframe());
    // A new take ends it.
    MATCH().framecounter = 3;
    milestone->Take();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(3, restoredframe()) << i;
    EXPECT_NE(3, restoredframe());
}

TEST_F(MilestoneTest, RestoreAtTheEndOfAPeriodStartsTheNext) {
    MatchState& m = MATCH();
    m.period = 1;
    m.periodsplayed = 1;
    m.secondsleft = 0;
    m.ticksleft = 0;
    m.stoppage = 1;
    milestone->Take();
    world.recorder.Clear();
    milestone->RestoreLatest();
    EXPECT_EQ(2, m.period);
    EXPECT_EQ(2, m.periodsplayed);
    EXPECT_EQ(1200, m.secondsleft);
    ASSERT_EQ(1u, world.recorder.Of(14).size());
    EXPECT_EQ(2, world.recorder.Of(14)[0]->args[0]);
    std::vector<MilestoneCall> starts;
    for (MilestoneCall c : s_calls)
        if (c == MSC_SCENE_PERIOD_START || c == MSC_AI_PERIOD_BOOKKEEPING)
            starts.push_back(c);
    EXPECT_EQ((std::vector<MilestoneCall>{MSC_SCENE_PERIOD_START, MSC_AI_PERIOD_BOOKKEEPING}),
              starts);
}

TEST_F(MilestoneTest, RestoreAtTheEndOfATiedThirdBeginsTheShootout) {
    GAMEOPT_SetWord(1u << 19); // overtime mode 1: a shoot-out after regulation
    MatchState& m = MATCH();
    m.period = 2;
    m.periodsplayed = 2;
    m.secondsleft = 0;
    m.ticksleft = 0;
    m.stoppage = 1;
    GAME_SetShooter(-1);
    milestone->Take();
    milestone->RestoreLatest();
    // The first attempt is set up: side 0 shoots.
    const std::int32_t first = GAME_GetShooter();
    ASSERT_GE(first, 0);
    EXPECT_EQ(first / AI_SKATERS_PER_TEAM, 0);
    EXPECT_EQ(255, m.period);
    EXPECT_EQ(255, m.periodsplayed);
    EXPECT_EQ(1, m.secondsleft);
    EXPECT_EQ(1, m.shootoutstarted);
    EXPECT_EQ(1, m.clockstopped);
    EXPECT_EQ(0, m.shootingside);
    EXPECT_EQ(1, g_GameData.shootout);
    // Restored again in the shoot-out, the current attempt is set up again.
    m.attempts = 3;
    milestone->Take(); // with the first attempt's shooter
    milestone->RestoreLatest();
    const std::int32_t fourth = GAME_GetShooter();
    ASSERT_GE(fourth, 0);
    EXPECT_EQ(fourth / AI_SKATERS_PER_TEAM, 1); // an odd attempt is side 1's
}

TEST_F(MilestoneTest, RestoreInPlayWhistlesFirstAndGoalieBytesFollowTheNet) {
    MATCH().secondsleft = 500;
    MATCH().stoppage = 0;
    g_GameData.team[1].goalies[0] = 18;
    g_GameData.team[1].goalies[1] = 19;
    COACH_Get(1)->goalieInNet = SKATER_Get(20 + 19);
    COACH_Get(0)->goalieInNet = nullptr; // an empty net changes nothing
    g_GameData.team[0].goalies[0] = 18;
    g_GameData.team[0].goalies[1] = 19;
    milestone->Take();
    world.recorder.Clear();
    milestone->RestoreLatest();
    ASSERT_EQ(1u, world.recorder.Of(86).size());
    EXPECT_EQ(1, world.recorder.Of(86)[0]->args[0]);
    EXPECT_EQ(GAME_STATE_FACEOFF, GAMESTATE_Get());
    EXPECT_EQ(19, g_GameData.team[1].goalies[0]);
    EXPECT_EQ(18, g_GameData.team[1].goalies[1]);
    EXPECT_EQ(18, g_GameData.team[0].goalies[0]);
}

// The whole state holds what the match carries from tick to tick beyond the
// snapshot's records (control records, the reactions' counters and
// generator, the trajectories, the match flow, the role records, the state
// machines); its restore in live play
// brings them back and calls no stoppage.
TEST_F(MilestoneTest, AWholeStateRestoreInLivePlayBringsBackTheTickToTickState) {
    MATCH().stoppage = 0;
    CAIObject* actor = AI_GetObject(3);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(actor->trajectory, nullptr);
    struct Machines {
        Machines() { AI_CreateStateMachines(); }
        ~Machines() { AI_DestroyStateMachines(); }
    } machines;
    ASSERT_NE(AI_GetStateMachine(9), nullptr);
    struct Moved {
        std::uint32_t flags;
        std::int32_t move;
        std::int32_t chantlength;
        std::uint32_t random;
        float x, vz;
        std::int32_t frames;
        const CPlayerRole* checkTarget; // pointers come back through handles
        const Skater* marked;
        const CAIState* state; // states and move callbacks come back by number
        AIMoveCallback moveCallback;
        bool operator==(const Moved&) const = default;
    };
    auto read = [&] {
        return Moved{AI_GetControlRecord(7)->flags,
                     AI_GetControlRecord(7)->lockedMove,
                     EVREACT_State()->chantlength,
                     EVREACT_State()->random,
                     actor->trajectory->position.x,
                     actor->trajectory->velocity.z,
                     g_GameFlow.frames,
                     ROLE_Get(5)->checkTarget,
                     ROLE_Get(5)->markActors[1],
                     AI_GetStateMachine(9)->current,
                     AI_GetStateMachine(9)->moveCallback};
    };
    auto write = [&](const Moved& m) {
        AI_GetControlRecord(7)->flags = m.flags;
        AI_GetControlRecord(7)->lockedMove = m.move;
        EVREACT_State()->chantlength = m.chantlength;
        EVREACT_State()->random = m.random;
        actor->trajectory->position.x = m.x;
        actor->trajectory->velocity.z = m.vz;
        g_GameFlow.frames = m.frames;
        ROLE_Get(5)->checkTarget = const_cast<CPlayerRole*>(m.checkTarget);
        ROLE_Get(5)->markActors[1] = const_cast<Skater*>(m.marked);
        AI_GetStateMachine(9)->current = const_cast<CAIState*>(m.state);
        AI_GetStateMachine(9)->moveCallback = m.moveCallback;
    };
    const Moved saved{AICTL_BODY_CHECK,
                      12,
                      13,
                      0xC0FFEEu,
                      250.5f,
                      -3.25f,
                      17,
                      ROLE_Get(22),
                      SKATER_Get(30),
                      CPivotState::Get(),
                      AIACTION_StoppageMotion};
    const Moved later{AICTL_DEKE,
                      -1,
                      10,
                      99u,
                      -80.0f,
                      7.0f,
                      40,
                      nullptr,
                      SKATER_Get(2),
                      CGlideState::Get(),
                      AIMOTION_AnimDriven};

    write(saved);
    g_ZRVTimer.m_sim.SetTime(4950);
    CStateVisitor whole(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    milestone->SaveWhole(&whole);
    EXPECT_FALSE(whole.Overflowed());
    EXPECT_EQ(whole.Time(), 4950);

    const std::int32_t state = GAMESTATE_Get();

    write(later);
    g_GameFlow.state = GAME_STATE_FACEOFF;
    g_ZRVTimer.m_sim.SetTime(9900);
    world.recorder.Clear();
    milestone->RestoreInPlay(&whole);
    EXPECT_EQ(read(), saved);
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), 4950);
    EXPECT_TRUE(world.recorder.Of(86).empty());
    EXPECT_EQ(MATCH().stoppage, 0);
    EXPECT_EQ(GAMESTATE_Get(), state);
}

// The state machines (and the role stacks) travel in the whole state only. A
// restore of the match snapshot must leave them as they are, not bring back
// what the snapshot's own save or any earlier walk saw. (The restore places
// the players anew, which resets their roles: the machines show the fault.)
TEST_F(MilestoneTest, AMatchSnapshotRestoreLeavesTheWholeStateOnlyRecordsAlone) {
    struct Machines {
        Machines() { AI_CreateStateMachines(); }
        ~Machines() { AI_DestroyStateMachines(); }
    } machines;
    ASSERT_NE(AI_GetStateMachine(9), nullptr);
    AI_GetStateMachine(9)->current = CPivotState::Get();
    g_ZRVTimer.m_sim.SetTime(9900);
    milestone->Take();

    AI_GetStateMachine(9)->current = CGlideState::Get();
    milestone->RestoreLatest();
    EXPECT_EQ(AI_GetStateMachine(9)->current, CGlideState::Get());
}

// A restart puts back every record after the walk's whole-state marker as
// the match's first face-off left it, whatever the record is called: here
// one named as no match record is, and one named as the match's snapshots
// are but not marked as them.
struct Resurfacer {
    std::int32_t laps;
};
Resurfacer s_resurfacers[2];
void* ResurfacerObject(int i) {
    return &s_resurfacers[i];
}
constexpr FieldDesc kResurfacerFields[] = {FIELD(Resurfacer, laps, FIELD_INT, FIELD_WHOLE_ONLY)};
const SnapshotRecord kResurfacerWalk[] = {
    MILESTONE_WholeStateBegins(),
    {"Resurfacer", 1, ResurfacerObject, FIELD_TABLE(kResurfacerFields)},
    {"MilestoneSlots", 1, [](int) -> void* { return &s_resurfacers[1]; },
     FIELD_TABLE(kResurfacerFields)},
};

TEST_F(MilestoneTest, ARestartKeepsTheWholeStateRecordsWhateverTheirNames) {
    milestone = CMilestone::Create(kResurfacerWalk, 3);
    s_resurfacers[0].laps = 1;
    s_resurfacers[1].laps = 2;
    milestone->Take();
    milestone->RestoreLatest(); // the first face-off
    s_resurfacers[0].laps = 7;
    s_resurfacers[1].laps = 8;
    ASSERT_TRUE(milestone->RestartMatch());
    milestone->RestoreLatest(); // the restarted match's first face-off
    EXPECT_EQ(1, s_resurfacers[0].laps);
    EXPECT_EQ(2, s_resurfacers[1].laps);
}

TEST_F(MilestoneTest, RequestsAreServedBeforeTheTick) {
    MATCH().stoppage = 1;
    MATCH().secondsleft = 100;
    AI_RequestMilestone();
    MILESTONE_HandleRequests();
    EXPECT_TRUE(milestone->Present());
    EXPECT_FALSE(MILESTONE_IsTakeRequested());
    MATCH().secondsleft = 7;
    MILESTONE_RequestRestore();
    EXPECT_TRUE(MILESTONE_IsRestoreRequested());
    MILESTONE_HandleRequests();
    EXPECT_EQ(100, MATCH().secondsleft);
    EXPECT_EQ(0, MILESTONE_GetRequestState());
    // 5 restores the start of the match, 2 and 3 only wait.
    MATCH().secondsleft = 50;
    milestone->Take();
    MILESTONE_SetRequestState(5);
    MILESTONE_HandleRequests();
    EXPECT_EQ(100, MATCH().secondsleft);
    MILESTONE_SetRequestState(2);
    MILESTONE_HandleRequests();
    EXPECT_EQ(3, MILESTONE_GetRequestState());
    MILESTONE_HandleRequests();
    EXPECT_EQ(4, MILESTONE_GetRequestState());
    MILESTONE_HandleRequests();
    EXPECT_EQ(4, MILESTONE_GetRequestState());
}

TEST_F(MilestoneTest, RestartIsRefusedForAResumedSave) {
    milestone->Take();
    g_GameData.savedGameMode = 1;
    g_GameData.logCount = 5;
    EXPECT_FALSE(milestone->RestartMatch());
    EXPECT_EQ(5, g_GameData.logCount);
    g_GameData.savedGameMode = 0;
    g_GameData.sideSettings[0] = 1u << 11 | 3;
    EXPECT_TRUE(milestone->RestartMatch());
    EXPECT_EQ(0, g_GameData.logCount);
    EXPECT_EQ(1u << 20 | 3, g_GameData.sideSettings[0]);
    EXPECT_EQ(1u << 20, g_GameData.sideSettings[1]);
    ASSERT_EQ(1u, world.recorder.Of(19).size());
    EXPECT_EQ(GAME_STATE_FACEOFF, GAMESTATE_Get()); // on its way to the restore
    EXPECT_TRUE(world.restorepending);
}

// The game of the golden trace, on real snapshots, recording where the first
// restore fell in the event list.
std::size_t s_firstrestore = 0;
FakeAIWorld* s_world = nullptr;
class RestoreMark final : public CueWatcher {
public:
    void Posted(const TickCues& cues, CueRef ref) override {
        const CueSnapshot* c = cues.At<CueSnapshot>(ref);
        if (c && c->call == MSC_REPLAY_REWIND && s_firstrestore == 0)
            s_firstrestore = s_world->recorder.events.size();
    }
};
RestoreMark s_restoremark;

void Script(FakeAIWorld& w) {
    w.plays.clear();
    w.plays.push_back({3, 9, 1, 1});
    w.plays.push_back({3, 9, 0, 2});
    w.plays.push_back({5, 1, -1, 2});
    w.plays.push_back({4, 9, -1, 255});
}

// The events from `from` on, their times taken relative to the first one:
// the restart is asked for between ticks, so its face-off may start a tick
// later than the first one did.
std::vector<std::string> Lines(const FakeAIWorld& w, std::size_t from) {
    std::vector<std::string> out;
    if (from >= w.recorder.events.size())
        return out;
    EventRecorder tail;
    tail.events.assign(w.recorder.events.begin() + std::ptrdiff_t(from), w.recorder.events.end());
    if (tail.events.empty())
        return out;
    const std::int32_t start = tail.events.front().time;
    for (RecordedEvent& e : tail.events)
        e.time -= start;
    std::string trace = tail.Trace(), line;
    for (char c : trace)
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    return out;
}

// A short scripted match with milestones, its restore marks watched; the
// watcher and the world pointer go when the test ends, passed or not.
class MilestoneMatch : public ::testing::Test {
protected:
    void SetUp() override {
        s_world = &w;
        w.UseMilestones();
        CUE_SetWatcher(&s_restoremark);
        w.periodseconds = 2;
        GAMEOPT_SetWord(1u << 19);
        Script(w);
        s_firstrestore = 0;
    }
    void TearDown() override {
        CUE_SetWatcher(nullptr);
        s_world = nullptr;
    }
    FakeAIWorld w{777};
};

TEST_F(MilestoneMatch, ARestartedMatchPlaysAgainAsTheFirstTime) {
    ProgramTick program(w); // a new match, on the program's tick
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_GAME_OVER));
    ASSERT_GT(s_firstrestore, 0u);
    const std::vector<std::string> first = Lines(w, s_firstrestore);
    ASSERT_GT(first.size(), 30u);
    EXPECT_GE(COACH_Get(0)->shootoutGoals + COACH_Get(1)->shootoutGoals, 1);

    w.recorder.Clear();
    Script(w);
    s_firstrestore = 0;
    ASSERT_TRUE(CMilestone::Get()->RestartMatch());
    // Goals and periods are back at the start.
    program.Tick();
    EXPECT_EQ(0, MATCH().period);
    EXPECT_EQ(0, COACH_Get(0)->score + COACH_Get(1)->score);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_GAME_OVER));
    ASSERT_GT(s_firstrestore, 0u);
    EXPECT_EQ(first, Lines(w, s_firstrestore));
}

// A match played to its end from now: its events from the first restore on,
// and the hash of its whole state every 30 ticks from that restore.
struct Played {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> states;
};
std::uint64_t WholeStateHash() {
    static CStateVisitor whole(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    CMilestone::Get()->SaveWhole(&whole);
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t i = 0; i < whole.Position(); ++i)
        h = (h ^ whole.Buffer()[i]) * 1099511628211ull;
    return h;
}
Played PlayToTheEnd(ProgramTick& program, FakeAIWorld& w) {
    Played out;
    std::int32_t since = -1; // ticks since the first restore
    for (int i = 0; i < 20000 && (i == 0 || GAMESTATE_Get() != GAME_STATE_GAME_OVER); ++i) {
        program.Tick();
        if (since >= 0 || s_firstrestore != 0)
            if (++since % 30 == 0)
                out.states.push_back(WholeStateHash());
    }
    out.lines = Lines(w, s_firstrestore);
    return out;
}

// A restart asked in the middle of play (from the pause menu) finds the
// players busy: their control records hold the links, flags and animation
// events of what they were doing, and the records no snapshot carries (roles,
// machines, animation, the actors' play, the team defence, reactions, the
// files' own state) hold the abandoned match's. The restarted match must
// start from none of it: from its first face-off on it plays as the first
// match did, event for event and state for state, early in play or late.
TEST_F(MilestoneMatch, ARestartAskedInPlayPlaysAsTheFirstTime) {
    ProgramTick program(w);
    const Played first = PlayToTheEnd(program, w);
    ASSERT_GT(first.lines.size(), 30u);
    ASSERT_GT(first.states.size(), 40u);

    // Restarted once, then again after 150 ticks of its play, and again
    // after 450, past its first whistles.
    ASSERT_TRUE(CMilestone::Get()->RestartMatch());
    program.Tick();
    for (const int ticks : {150, 450}) {
        SCOPED_TRACE("restarted after " + std::to_string(ticks) + " ticks");
        Script(w);
        w.recorder.Clear();
        program.RunTicks(ticks - 1);
        bool busy = false;
        for (int h = 0; h < AI_HANDLES; ++h) {
            const SAIControl* c = AI_GetControlRecord(h);
            busy = busy || c->flags != 0 || c->link != 0 || c->animEventA != 0;
        }
        ASSERT_TRUE(busy) << "nobody was doing anything when the restart came";
        if (ticks > 400) {
            ASSERT_FALSE(w.recorder.Of(EV_STOPPAGE_STATE).empty()) << "no whistle yet";
        }
        w.recorder.Clear();
        Script(w);
        s_firstrestore = 0;
        ASSERT_TRUE(CMilestone::Get()->RestartMatch());
        const Played again = PlayToTheEnd(program, w);
        ASSERT_GT(s_firstrestore, 0u);
        EXPECT_EQ(first.lines, again.lines);
        EXPECT_EQ(first.states, again.states);
        ASSERT_TRUE(CMilestone::Get()->RestartMatch());
        program.Tick();
    }
}

} // namespace

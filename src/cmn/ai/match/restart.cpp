/*
 * Puts players, officials and nets in place for a restart or a new game, and swaps single players
 * in the on-ice tables. The tables hold a pending and a current set of entries: substitutions are
 * looked up in the pending set, and AI_PlaceLineupsOnIce copies it over the current one. That
 * placement first clears everybody off, then brings the table's players on. AI_PlaceNewGameLineups
 * runs it before setting the opening positions, so that those have the last word.
 */
#include "cmn/ai/match/restart.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/referee.h"
#include "lib/anim/player_part.h"
#include "lib/platform/math/angle.h"

namespace {
constexpr float kOpeningGoalieZ = 4024.03f;
constexpr float kCoachHeight = 65.237f;
constexpr float kCoachZ = 252.0f;
constexpr float kRefereeFromBoards = 480.0f;
// The line-up bytes of the set-up: the forward lines' slots by line, the
// defence pairs' by pair, the starting goalie's.
constexpr int kForwardLine[4] = {0, 3, 6, 9};
constexpr int kDefencePair[3] = {12, 14, 16};
constexpr int kStartingGoalie = 52;

// Every value but 1 counts as team 0, so the result can always index a two-team table.
int TeamOf(const Skater* s) {
    return s->team == 1 ? 1 : 0;
}

void Show(const Skater* s, bool shown) {
    if (CAIObject* a = AIOBJ_Get(s->handle))
        a->shown = shown ? 1 : 0;
}

// Where an actor stands and faces, at rest.
void Stand(CAIObject* actor, float x, float y, float z, CAngle facing) {
    if (!actor)
        return;
    // The view writes to the actor's trajectory; the mirror call at the end carries the new state
    // over to his record.
    AITrajView v = AI_Traj(actor);
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.SetFacing(facing);
    v.SetHeading(facing);
    v.SetSpeed(0);
    AI_MirrorToRecord(actor);
}

// Off the ice before the table's players come on.
void ClearFromIce(Skater* s) {
    AI_SetAnimMode(s->handle, 0);
    Show(s, false);
    s->status = 0;
    // A player still in leaveState 2 has his leaving finished at once: a bench seat he holds is
    // given up before he is taken off.
    if (s->leaveState == 2) {
        if (s->place == 1 || s->place == 2)
            BENCH_LeaveBenchSeat(s, false);
        AI_TakeOffIce(s);
    }
    if (s->leaveState == 3)
        s->place = 4;
    // Places 3 and 4 are left as they are; sending such a player off the ice would overwrite where
    // he belongs.
    if (s->place == 3 || s->place == 4)
        return;
    if (s->outOfGame) {
        s->leaveState = 3;
        s->place = 4;
    } else {
        s->leaveState = 1;
        AIOBJ_SendOffIce(s, 1);
    }
}

void ComeOn(Skater* s, int code) {
    // Tested before place is zeroed below, since afterwards nothing would tell that he came from
    // place 3.
    if (s->place == 3) // back from the box at the restart: his box seat frees
        BENCH_LeaveBoxSeat(s, true);
    s->place = 0;
    s->leaveState = 0;
    if (Coach* c = COACH_Get(TeamOf(s)))
        c->PutOnIce(s, code);
    Show(s, true);
    BENCH_LeaveBenchSeat(s, true);
    // Put straight on the ice: no longer on the bench's path, so his roles run.
    if (SAIControl* c = AI_GetControlRecord(s->handle))
        c->flags &= ~AICTL_ON_PATH;
    float x = 0, z = 0;
    // Only a player for whom a taker position is found is moved here, and only in x and z; his
    // height and facing stay.
    if (FACEOFF_CalcTakerPosition(s, &x, &z)) {
        AITrajView v = AI_Traj(AIOBJ_Get(s->handle));
        v.position[0] = x;
        v.position[2] = z;
        v.SetSpeed(0);
        AI_MirrorToRecord(AIOBJ_Get(s->handle));
    }
}

// The player a line-up byte of the set-up names, null when none.
Skater* FromLineup(int team, int offset) {
    // The byte is an index within the team: byte 5 of team 1 gives handle 25. Values outside 0..19
    // mean nobody.
    const std::int32_t b = LINECHG_LineupByte(team, offset);
    return b >= 0 && b <= 19 ? SKATER_Get(team * 20 + b) : nullptr;
}

bool OnBench(const Skater* s) {
    return s->place == 1 || s->place == 2;
}
} // namespace

void ENGINE_ResetNets() {
    CUE_Post(CueNetsReset{});
    for (int h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
        CAIObject* net = AI_GetObject(h);
        auto* t = net ? CLASS_cast<CNetTrajectory*>(net->trajectory) : nullptr;
        if (!t)
            continue;
        // The flag picks the end: true for the positive net, false for the negative one. The
        // record then gets the same position, so both agree.
        t->ResetToGoalLine(h == AI_HANDLE_NET_POS);
        if (tNet* record = NET_Get(h))
            for (int i = 0; i < 3; ++i)
                record->position[i] = (&t->position.x)[i];
    }
}

void AI_SetFixedAnimModes() {
    AI_SetAnimMode(AI_HANDLE_REFEREE, 2);
    AI_SetAnimMode(AI_HANDLE_COACH0, 2);
    AI_SetAnimMode(AI_HANDLE_COACH0 + 1, 2);
    for (int h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS, AI_HANDLE_PUCK, AI_HANDLE_CROWD})
        AI_SetAnimMode(h, 0);
}

void AI_PlaceLineupsOnIce() {
    AI_OnIceFlags().changed = 1;
    AI_HideCrowdActor();
    // Everyone is cleared before anyone comes on. This also zeroes each status, which the status
    // test in the last loop relies on.
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h)
        if (Skater* s = SKATER_Get(h))
            ClearFromIce(s);
    OnIceTables& t = AI_OnIce();
    // The pending line-up becomes the current one, codes included, before players are brought on
    // from it.
    for (int i = 0; i < ONICE_ENTRIES; ++i) {
        t.current[i] = t.pending[i];
        t.currentCode[i] = t.pendingCode[i];
    }
    for (int i = 0; i < ONICE_ENTRIES; ++i) {
        Skater* s = SKATER_Get(t.current[i]);
        // A player held in two entries comes on once, at the first.
        if (s && s->handle < 2 * AI_SKATERS_PER_TEAM && s->status != 2)
            ComeOn(s, t.currentCode[i]);
    }
    BENCH_PlaceAll();
    ENGINE_ResetNets();
    DOORS_CloseAll();
    if (!(CLOCK_IsStopped() && GAME_IsPlayLive())) // not during a penalty shot's live play
        REFEREE_CheckPuckPlacement();
    AI_SetFixedAnimModes();
}

void AI_PlaceNewGameLineups() {
    // The lines are chosen first, as the placement below works from the on-ice tables.
    for (int team = 0; team < 2; ++team)
        LINECHG_SetLine(team, LINECHG_GetUserLine(team));
    AI_PlaceLineupsOnIce();
    const CAngle pi(kAnglePi);
    for (int team = 0; team < 2; ++team) {
        const TeamLineup* l = TEAMLINEUP_Get(team);
        if (!l)
            continue;
        // Team 0 lines up on the negative z side, team 1 on the positive.
        const float side = team == 0 ? -1.0f : 1.0f;
        if (l->slot[0])
            Stand(AIOBJ_Get(l->slot[0]->handle), 0, 0, side * kOpeningGoalieZ, pi);
        for (int i = 1; i <= 5; ++i)
            if (l->slot[i])
                Stand(AIOBJ_Get(l->slot[i]->handle), 600.0f * float(i - 3), 0, side * RINK_BLUELINE,
                      pi);
    }
    Stand(AI_GetObject(AI_HANDLE_REFEREE), AIARENA_Get().halfwidth - kRefereeFromBoards, 0, 0, pi);
    const float bench = AIARENA_GetBenchOffset();
    // The signs run opposite to the players': the first coach stands at +252, the second at -252.
    Stand(AI_GetObject(AI_HANDLE_COACH0), bench, kCoachHeight, kCoachZ, AIARENA_GetBenchAngle());
    Stand(AI_GetObject(AI_HANDLE_COACH0 + 1), bench, kCoachHeight, -kCoachZ,
          AIARENA_GetBenchAngle());
}

// Finds a benched teammate for the player's pending entry and writes him in under the same code.
// Returns false, changing nothing, when the player has no pending entry or nobody suitable is on
// the bench.
bool AI_FillSlotFromLine(Skater* s) {
    if (!s)
        return false;
    OnIceTables& t = AI_OnIce();
    int entry = -1;
    for (int i = 0; i < ONICE_ENTRIES && entry < 0; ++i)
        if (t.pending[i] == s->handle)
            entry = i;
    if (entry < 0)
        return false;
    const int team = TeamOf(s);
    const int code = t.pendingCode[entry];
    Skater* replacement = nullptr;
    // The same position is tried in each line or pair first. Code 4 gives within 1, so the line-up
    // bytes 1, 4, 7 and 10 are read in turn; code 2 reads 13, 15 and 17. Code 0 goes straight to
    // the wider search.
    if (code >= 1 && code <= 5) {
        const bool defence = code <= 2;
        const int* first = defence ? kDefencePair : kForwardLine;
        const int count = defence ? 3 : 4;
        const int within = defence ? code - 1 : code - 3;
        for (int k = 0; k < count && !replacement; ++k) {
            Skater* r = FromLineup(team, first[k] + within);
            if (r && r != s && OnBench(r) && !AI_IsPending(r))
                replacement = r;
        }
    }
    // The next present player of the team: a skater for a skater's entry.
    for (int k = 1; k < 20 && !replacement; ++k) {
        // Counts on from the player's own index and wraps: from 18 it tries 19, then 0. Stopping
        // at k = 19 leaves out the player himself.
        const int index = (s->handle % 20 + k) % 20;
        Skater* r = SKATER_Get(team * 20 + index);
        if (r && OnBench(r) && !AI_IsPending(r) && AI_IsGoalie(r) == AI_IsGoalie(s))
            replacement = r;
    }
    if (!replacement)
        return false;
    AI_SetOnIcePlayer(entry, replacement, code);
    return true;
}

// A player who is on the ice but absent from the pending entries gets no substitute, because the
// search covers only those.
void AI_SubstituteInjured(Skater* s) {
    if (s && (AI_IsOnIce(s) || AI_IsPending(s)))
        AI_FillSlotFromLine(s);
}

void LINECHG_ApplyGoalieChoice() {
    for (int team = 0; team < 2; ++team) {
        Coach* c = COACH_Get(team);
        const std::int32_t b = LINECHG_LineupByte(team, kStartingGoalie);
        // Only 18 and 19 are accepted as goalie indices; every other byte falls back to 18.
        Skater* chosen = SKATER_Get(team * 20 + (b == 18 || b == 19 ? b : 18));
        if (!c || !chosen)
            continue;
        // A pulled goalie stays pulled: the chosen one goes in when he returns.
        if (c->goalieInNet)
            c->goalieInNet = chosen;
        // Each team has six entries, the goalie's first: entry 0 for team 0, entry 6 for team 1.
        Skater* standing = SKATER_Get(AI_OnIce().current[team * 6]);
        // The swap needs a goalie of this team in that entry who isn't already the chosen one.
        // Otherwise the choice is cleared and the coach's present line is set again.
        if (standing && standing != chosen && AI_IsGoalie(standing) && TeamOf(standing) == team) {
            GAMEFLOW_SetGoalieAnnouncement(chosen->handle, team);
            GAMEFLOW_SetGoalieChoice(team, 1);
            AI_SetOnIcePlayer(team * 6, chosen, 0);
        } else {
            GAMEFLOW_SetGoalieChoice(team, 0);
            LINECHG_SetLine(team, c->lineOnIce, 0);
        }
    }
}

// Activation comes last, once control is connected and the set-up loaded.
void AI_EnableControlSlots() {
    CTRLASSIGN_ConnectControl();
    CTRLASSIGN_LoadFromSetup();
    CTRLASSIGN_SetActive(true);
}

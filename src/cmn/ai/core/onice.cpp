/*
 * Runs player changes through two tables of handles: the pending one says who should be on the
 * ice, the current one who is. Orders write the pending table, and AI_SyncOnIceTable moves the
 * current one towards it, filling an empty entry through Enter and Coach::PutOnIce but leaving a
 * replaced player in his entry, marked as leaving, until it is cleared. The dirty flag makes
 * AI_RefreshLineupSlots rebuild the slots. The changed flag reports a change on the ice itself,
 * and AI_ApplyOnIceTable resets it while rebuilding line-ups, strategy positions and the actor
 * list from the current table.
 */
#include "cmn/ai/core/onice.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/core/teamcalls.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"

#include <cstring>
#include <utility>

namespace {
constexpr std::uint32_t kGoaliePulled = 0x800; // team settings word
Skater* s_rushLeader = nullptr;

Skater* At(const std::int32_t* table, int i) {
    return SKATER_Get(table[i]);
}
// A null player becomes -1, the mark of an empty entry in both tables.
std::int32_t Word(const Skater* s) {
    return s ? s->handle : -1;
}
// Any team value other than 1 counts as team 0, which keeps the result usable as an index.
int TeamOf(const Skater* s) {
    return s->team == 1 ? 1 : 0;
}
// The entries of the team entry i belongs to: 0-5, or 6-12.
int TeamFirst(int i) {
    return i < 6 ? 0 : 6;
}
int TeamEnd(int i) {
    return i < 6 ? 6 : 13;
}
bool IsGoalieActor(const Skater* s) {
    // The actor's own kind decides; the handle is asked only when there is no actor.
    const CAIObject* a = AIOBJ_Get(s->handle);
    return a ? a->kind == 1 : SKATER_IsGoalie(s->handle);
}
bool HoldsPosition(const TeamLineup* l, const Skater* s) {
    for (const Skater* p : l->strategyPositions)
        if (p == s)
            return true;
    return false;
}
// The fresh mark goes up on each call, even when the assignment stays the same, so callers that
// must not raise it again test the old value first. Without a role nothing is stored.
void SetAssignment(Skater* s, std::int32_t a) {
    if (s->role) {
        s->role->assignment = a;
        s->role->assignmentFresh = 1;
    }
}
void Show(Skater* s, bool shown) {
    if (CAIObject* a = AIOBJ_Get(s->handle))
        a->shown = shown ? 1 : 0;
}
Coach* CoachOf(const Skater* s) {
    return s->ownCoach ? s->ownCoach : COACH_Get(TeamOf(s));
}
TeamLineup* LineupOf(const Coach* c) {
    return c->lineup ? c->lineup : TEAMLINEUP_Get(c == COACH_Get(1) ? 1 : 0);
}

// The team defence's line-change safety test for the side he plays on.
bool DefenceCanChange(const Skater* s) {
    return AI_TeamAI().DefenceAllowsChange(s, s->handle / AI_SKATERS_PER_TEAM ==
                                                  RULES().possessionTeam);
}

// A pending player comes on at entry j.
void Enter(int j) {
    // Copies the entry before looking up the player, so an empty pending entry also empties the
    // current one and ends there.
    OnIceTables& t = AI_OnIce();
    t.current[j] = t.pending[j];
    t.currentCode[j] = t.pendingCode[j];
    Skater* s = At(t.current, j);
    if (!s)
        return;
    CoachOf(s)->PutOnIce(s, t.currentCode[j]);
    // Place 3 is the penalty box: he comes out by its door, where the others leave a bench seat.
    if (s->place == 3) {
        BENCH_MoveToBoxDoorSeat(s);
        BENCH_LeaveBoxSeat(s, false);
    } else {
        BENCH_LeaveBenchSeat(s, false);
    }
    Show(s, true);
}
} // namespace

Skater* AI_GetPendingEntry(int slot) {
    return slot >= 0 && slot < ONICE_ENTRIES ? At(AI_OnIce().pending, slot) : nullptr;
}
Skater* AI_GetCurrentEntry(int slot) {
    return slot >= 0 && slot < ONICE_ENTRIES ? At(AI_OnIce().current, slot) : nullptr;
}

// Changes only the pending table; the player reaches the ice when AI_SyncOnIceTable finds the
// entry free. A null player empties the entry.
void AI_SetOnIcePlayer(int slot, Skater* s, int code) {
    if (slot < 0 || slot >= ONICE_ENTRIES)
        return;
    OnIceTables& t = AI_OnIce();
    t.pending[slot] = Word(s);
    t.pendingCode[slot] = static_cast<std::uint8_t>(code);
    if (s) {
        BENCH_MoveToVisibleSeat(s);
        // Orders to the box (2) and out of the game (3) outlive a new entry; an ordinary leaving
        // state is dropped because he is wanted again.
        if (s->leaveState != 2 && s->leaveState != 3)
            s->leaveState = 0;
    }
    AI_OnIceFlags().dirty = 1;
}

void AI_RemoveFromOnIceTable(Skater* s) {
    OnIceTables& t = AI_OnIce();
    // Goes through the whole table without stopping at the first match, as a player may be in it
    // twice. The current table keeps him until the next sync.
    for (int i = 0; s && i < ONICE_ENTRIES; ++i)
        if (t.pending[i] == Word(s)) {
            t.pending[i] = -1;
            t.pendingCode[i] = ONICE_NO_CODE;
        }
    AI_OnIceFlags().dirty = 1;
}

bool AI_IsPending(const Skater* s) {
    if (!s)
        return false;
    const OnIceTables& t = AI_OnIce();
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        if (t.pending[i] == Word(s))
            return true;
    return false;
}

bool AI_IsOnIce(const Skater* s) {
    if (!s)
        return false;
    const OnIceTables& t = AI_OnIce();
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        if (t.current[i] == Word(s))
            return true;
    return false;
}

void AI_OrderOutOfGame(Skater* s) {
    if (!s)
        return;
    // Set before the sync sees him, which fills in a leaving state only where it is still 0.
    s->leaveState = 3;
    AI_RemoveFromOnIceTable(s);
}

void AI_OrderToPenaltyBox(Skater* s) {
    if (!s)
        return;
    s->leaveState = 2;
    AI_RemoveFromOnIceTable(s);
    BENCH_ShiftBoxSeats(TeamOf(s));
}

// Touches neither the dirty nor the changed flag; a caller that needs the line-up rebuilt has to
// see to that.
void AI_ClearCurrentEntries(Skater* s) {
    OnIceTables& t = AI_OnIce();
    for (int i = 0; s && i < ONICE_ENTRIES; ++i)
        if (t.current[i] == Word(s)) {
            t.current[i] = -1;
            t.currentCode[i] = ONICE_NO_CODE;
        }
}

// Takes him out of both tables at once instead of waiting for a safe change, then sends his actor
// to the box.
void AI_TakeOffIce(Skater* s) {
    if (!s)
        return;
    AI_RemoveFromOnIceTable(s);
    AI_ClearCurrentEntries(s);
    // Status 2 means he is on the ice, so only then does he have line-up slots to give up.
    if (s->status == 2)
        CoachOf(s)->UndressPlayer(s);
    s->leaveState = 2;
    AIOBJ_SendToPenaltyBox(s);
}

void AI_SetAssignmentPending(Skater* s) {
    if (s)
        SetAssignment(s, 3);
}

void AI_ReturnFromBox(Skater* s) {
    if (!s)
        return;
    s->servesPenalty = 0;
    // His order to the box ends with the penalty; kept, the next restart
    // would seat him in the box again with nothing to serve.
    if (s->leaveState == 2)
        s->leaveState = 0;
    // Takes the first free entry of his team's six, and the offset becomes his position code:
    // entry 8 of team 1 gives code 2. With none free his penalty still ends, but he gets no entry.
    const int first = TeamOf(s) * 6;
    for (int i = first; i < first + 6; ++i)
        if (AI_OnIce().pending[i] < 0) {
            AI_SetOnIcePlayer(i, s, i - first);
            return;
        }
}

void AI_ReleaseServingPlayers() {
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h) {
        Skater* s = SKATER_Get(h);
        // Only players marked 255 are let out. They leave their box seats without being given a
        // table entry.
        if (s->servesPenalty != 255)
            continue;
        s->servesPenalty = 0;
        s->leaveState = 0;
        s->place = 0;
        BENCH_MoveToBoxDoorSeat(s);
        BENCH_LeaveBoxSeat(s, false);
    }
}

// Finds the entry where the player of slot 0, the goalie's, now stands, and gives whoever is
// pending there. Null means that he stays or is in no current entry.
Skater* AI_GetPendingReplacement(int team) {
    const TeamLineup* l = TEAMLINEUP_Get(team);
    const Skater* inSlot = l ? l->slot[0] : nullptr;
    if (!inSlot)
        return nullptr;
    const OnIceTables& t = AI_OnIce();
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        if (t.current[i] == inSlot->handle)
            return t.pending[i] == inSlot->handle ? nullptr : At(t.pending, i);
    return nullptr;
}

bool AI_OnIceTablesEqual() {
    const OnIceTables& t = AI_OnIce();
    // Compares the handles alone: the same players with different position codes still count as
    // equal.
    return std::memcmp(t.pending, t.current, sizeof t.pending) == 0;
}

std::int32_t AI_FindPendingByPosition(int team, int code) {
    if (team != 0 && team != 1)
        return -1;
    const OnIceTables& t = AI_OnIce();
    // For team 1 the range runs on to entry 12, one more than team 0 has.
    for (int i = team * 6; i < TeamEnd(team * 6); ++i)
        if (t.pending[i] >= 0 && t.pendingCode[i] == code)
            return t.pending[i];
    return -1;
}

void AI_RefreshLineupSlots() {
    OnIceTables& t = AI_OnIce();
    if (!AI_OnIceFlags().dirty)
        return;
    // A player still on the ice keeps his slot until he hands his entry to
    // the one coming on: taken out of the slots while the change waits for a
    // safe moment, nobody on the ice could chase the puck or defend, and the
    // change could wait for ever.
    for (int team = 0; team < 2; ++team) {
        TeamLineup* l = LineupOf(COACH_Get(team));
        l->ClearSlots();
        for (int i = team * 6; i < team * 6 + 6; ++i) {
            // Also true when both tables hold the same player, so his current code decides the
            // slot. With 5 current and 9 pending the slot stays with 5; with the current entry
            // empty, 9 gets it.
            const bool leaving = t.current[i] >= 0 && t.pending[i] >= 0;
            const std::int32_t* table = leaving ? t.current : t.pending;
            const std::uint8_t code = leaving ? t.currentCode[i] : t.pendingCode[i];
            // Codes from 7 up have no slot in the line-up.
            if (Skater* s = At(table, i); s && code < 7)
                l->SetSlot(code, s);
        }
    }
    AI_OnIceFlags().dirty = 0;
}

bool AI_IsAvailableForRole(const Skater* s) {
    if (!s || !s->role)
        return false;
    if (IsGoalieActor(s))
        // Until the goalie's save and state words land: free while play is
        // stopped, or when his team has nobody in net.
        return !GAME_IsPlayLive() || !CoachOf(s)->goalieInNet;
    // Position 6, stopped play or being out of the game frees him at once; otherwise the team
    // defence has to allow the change.
    if (s->role->position == 6 || !GAME_IsPlayLive() || s->outOfGame)
        return true;
    return DefenceCanChange(s);
}

// One pass of bringing the current table towards the pending one. A replacement takes more than
// one: the first marks the player on the ice as leaving, and the new one enters in a later pass,
// once the entry has been cleared.
void AI_SyncOnIceTable() {
    OnIceTables& t = AI_OnIce();
    // 1. A player already on the ice keeps his entry.
    for (int i = 0; i < ONICE_ENTRIES; ++i) {
        if (t.pending[i] == t.current[i] || t.pending[i] < 0)
            continue;
        for (int j = TeamFirst(i); j < TeamEnd(i); ++j) {
            // Say 3 is current at entry 1 and 7 at entry 4, while the pending table has them the
            // other way round. Swapping the pending handles leaves both where they are, instead of
            // sending two players off to trade places. The codes are not swapped, as they belong
            // to the entries.
            if (j == i || t.current[j] != t.pending[i])
                continue;
            Skater* pj = At(t.pending, j);
            if (!pj || IsGoalieActor(pj))
                continue;
            std::swap(t.pending[i], t.pending[j]);
            break;
        }
    }
    for (int j = 0; j < ONICE_ENTRIES; ++j) {
        Skater* pending = At(t.pending, j);
        Skater* current = At(t.current, j);
        // 2. Leaving, emptied or entering.
        if (pending != current) {
            // With nobody to wait for, the entry is emptied at once. Entry 12 is left out and goes
            // through the leaving branch below.
            if (!pending && j < 12) {
                if (current)
                    LineupOf(CoachOf(current))->ClearSlot(j % 6);
                t.current[j] = -1;
                t.currentCode[j] = ONICE_NO_CODE;
                AI_OnIceFlags().changed = 1;
            } else if (current) {
                // A state already given by an order is kept; otherwise 3 marks a player out of the
                // game and 1 an ordinary change.
                if (current->leaveState == 0)
                    current->leaveState = current->outOfGame ? 3 : 1;
                // A player bound for the box gets assignment 2 without the safety test. Others
                // play on with 0 until the change is allowed and then get 1, which is not set
                // again so that the fresh mark is not raised on every pass.
                if (current->leaveState == 2) {
                    SetAssignment(current, 2);
                } else if (current->role) {
                    if (!AI_IsAvailableForRole(current))
                        SetAssignment(current, 0);
                    else if (current->role->assignment != 1)
                        SetAssignment(current, 1);
                }
            } else {
                Enter(j);
            }
        }
        // 3. A player who stays drops his leaving assignment.
        current = At(t.current, j);
        // The entry is read again above because the branches before may have emptied or filled it.
        if (current && current == At(t.pending, j) && current->role &&
            (current->role->assignment == 1 || current->role->assignment == 2)) {
            // A goalie staying in the table is no longer pulled.
            if (IsGoalieActor(current))
                g_GameData.sideSettings[TeamOf(current)] &= ~kGoaliePulled;
            SetAssignment(current, 0);
            AI_OnIceFlags().changed = 1;
        }
    }
    // 4. A player in two entries keeps the one that holds him pending.
    int count[65] = {};
    bool twice = false;
    // Counts by handle first, so the pairwise search below runs only when some player really
    // appears twice.
    for (int j = 0; j < ONICE_ENTRIES; ++j)
        if (t.current[j] >= 0 && t.current[j] < 65 && ++count[t.current[j]] > 1)
            twice = true;
    for (int j = 0; twice && j < ONICE_ENTRIES; ++j)
        for (int k = j + 1; k < ONICE_ENTRIES; ++k) {
            // With 9 current at entries 1 and 4 but pending only at 4, entry 1 is entered anew
            // from its own pending player and 9 keeps entry 4.
            if (t.current[j] < 0 || t.current[j] != t.current[k])
                continue;
            // Neither pending: the later entry is refreshed.
            Enter(t.current[j] == t.pending[j] || t.current[k] != t.pending[k] ? k : j);
        }
    // 5. The benches, then the line-up slots from the pending table.
    AI_TeamAI().UpdateBenches();
    AI_RefreshLineupSlots();
}

// Rebuilds what depends on the current table, with no waiting and no bench moves. The order
// counts: strategy positions, chains and the actor list are all read from the slots filled first.
void AI_ApplyOnIceTable() {
    OnIceTables& t = AI_OnIce();
    AI_OnIceFlags().changed = 0;
    for (int team = 0; team < 2; ++team)
        LineupOf(COACH_Get(team))->ClearSlots();
    for (int i = 0; i < ONICE_ENTRIES; ++i) {
        Skater* s = At(t.current, i);
        if (!s || t.currentCode[i] >= 7)
            continue;
        LineupOf(CoachOf(s))->SetSlot(t.currentCode[i], s);
        if (s->role) {
            s->role->position = t.currentCode[i];
            SetAssignment(s, 0);
        }
    }
    for (int team = 0; team < 2; ++team) {
        TeamLineup* l = LineupOf(COACH_Get(team));
        // Players no longer in the slots give up their strategy positions.
        for (int p = 0; p < 7; ++p) {
            // A position is kept only if its holder still has a slot. This has to come before the
            // placing below, so that the positions given up are free for the newcomers.
            bool kept = false;
            for (const Skater* s : l->slot)
                kept = kept || (s && s == l->strategyPositions[p]);
            if (!kept)
                l->strategyPositions[p] = nullptr;
        }
        for (int i = 0; i < 7; ++i)
            if (Skater* s = l->slot[i]; s && !HoldsPosition(l, s))
                STRAT_PlaceInFreePosition(s, COACH_Get(team), i);
    }
    STRAT_ClearRushLeader();
    for (int team = 0; team < 2; ++team) {
        TeamLineup* l = LineupOf(COACH_Get(team));
        l->onIceChain = nullptr;
        for (int i = 0; i < 7; ++i)
            if (Skater* s = l->slot[i]; s && s->status == 2) {
                // Each player is put at the head, so the chain runs from slot 6 down to slot 0.
                // Only those with status 2 are linked.
                s->next = l->onIceChain;
                l->onIceChain = s;
            }
    }
    AIActorList& list = *AI_ActorListState();
    list = AIActorList();
    for (int team = 1; team >= 0; --team) {
        const TeamLineup* l = LineupOf(COACH_Get(team));
        // Team 1 is listed before team 0, and the limit of 14 is seven slots for each of the two.
        for (Skater* s : l->slot)
            if (s && s->status == 2 && list.count < 14) {
                list.skaters[list.count] = s;
                list.actors[list.count++] = AIOBJ_Get(s->handle);
            }
    }
    if (CPlayerRole* r = ROLE_Get(AI_HANDLE_REFEREE)) {
        r->skater = SKATER_Get(AI_HANDLE_REFEREE);
        r->actor = r->skater ? r->skater->actor : nullptr;
    }
}

// Line-up slots and the coach's dressing.

// The match flow reads the line-up as handles in its coach's line record
// (word 2 + slot): every slot change is written through to it.
static void MirrorSlot(const TeamLineup* l, int i) {
    const int team = l == TEAMLINEUP_Get(0) ? 0 : l == TEAMLINEUP_Get(1) ? 1 : -1;
    Coach* c = COACH_Get(team);
    if (!c || i < 0 || i >= 7)
        return;
    // An empty slot, or a player whose handle is outside the skaters' range, is written as -1.
    const Skater* s = l->slot[i];
    c->line[COACH_LINE_SLOT0 + i] =
        s && s->handle >= 0 && s->handle < AI_SKATER_HANDLES ? s->handle : -1;
}

void TeamLineup::ClearSlot(int i) {
    if (i < 0 || i >= 7)
        return;
    if (slot[i]) {
        slot[i] = nullptr;
        // Slot 0 is not counted in occupied, so emptying it leaves the count alone. An already
        // empty slot changes no count but is still mirrored.
        if (i != 0 && occupied > 0)
            --occupied;
    }
    MirrorSlot(this, i);
}

void TeamLineup::ClearSlots() {
    for (int i = 0; i < 7; ++i) {
        slot[i] = nullptr;
        MirrorSlot(this, i);
    }
    occupied = 0;
}

void TeamLineup::SetSlot(int i, Skater* s) {
    if (i < 0 || i >= 7)
        return;
    // The same player again leaves the count alone, yet the coach's record is rewritten in case it
    // differs.
    if (slot[i] == s) {
        MirrorSlot(this, i);
        return;
    }
    if (!s) {
        ClearSlot(i);
        return;
    }
    // A goalie standing in as the extra attacker counted as a skater too.
    const bool grows = i != 0 && (!slot[i] || (i == 6 && IsGoalieActor(slot[i])));
    slot[i] = s;
    // Filling an empty slot 3 adds one, while exchanging the skater in it does not. The count
    // stops at 6.
    if (grows && occupied < 6)
        ++occupied;
    MirrorSlot(this, i);
}

void Coach::PutOnIce(Skater* s, int position) {
    if (!s || position < 0 || position >= 7)
        return;
    TeamLineup* l = LineupOf(this);
    // Read before SetSlot overwrites it, as the strategy position below is handed on from him.
    Skater* previous = l->slot[position];
    l->SetSlot(position, s);
    if (position == 0) {
        goalie = s;
        goalieInNet = s;
        if (team == 0 || team == 1)
            g_GameData.sideSettings[team] &= ~kGoaliePulled;
    }
    AI_OnIceFlags().changed = 1;
    // Status 2 is what AI_TakeOffIce, UndressPlayer and the actor list go by to tell that he is on
    // the ice.
    s->status = 2;
    if (s->role) {
        s->role->position = static_cast<std::uint8_t>(position);
        SetAssignment(s, 0);
    }
    // He takes the strategy position of the player he replaces, else a free one.
    int code = position;
    // If the man replaced in slot 3 holds strategy position 4, the newcomer gets 4, not 3. If his
    // role's position does not match the line-up, the code becomes -1 and a free one is found.
    // Positions 0 and 6 do not inherit and use their own number.
    if (previous && previous != s && position != 0 && position != 6) {
        const std::uint8_t held = previous->role ? previous->role->strategyPosition : 255;
        code = held < 7 && l->strategyPositions[held] == previous ? held : -1;
    }
    if (previous && code >= 0)
        STRAT_SetPosition(s, this, code);
    else
        STRAT_PlaceInFreePosition(s, this, position);
    if (s->role)
        s->role->ClearFloat();
    ZRVBC_BroadcastEvent(EV_STORY_CUE, TeamOf(s), 54, s->handle);
}

// Gives up every slot he holds and his on-ice status, leaving other status values alone. The two
// tables are not touched; AI_TakeOffIce clears them before calling this.
void Coach::UndressPlayer(Skater* s) {
    if (!s)
        return;
    TeamLineup* l = LineupOf(this);
    for (int i = 0; i < 7; ++i)
        if (l->slot[i] == s)
            l->ClearSlot(i);
    if (s->status == 2)
        s->status = 0;
    AI_OnIceFlags().changed = 1;
}

Skater* STRAT_GetRushLeader() {
    return s_rushLeader;
}

void STRAT_ClearRushLeader() {
    s_rushLeader = nullptr;
}

// One leader is held for both teams together, so a new one replaces the other side's.
// AI_ApplyOnIceTable drops him whenever it rebuilds the line-ups.
void STRAT_SetRushLeader(Skater* s) {
    s_rushLeader = s;
}

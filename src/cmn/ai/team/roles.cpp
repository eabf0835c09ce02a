/*
 * Gives each player a stack of roles and runs it every tick. ROLES_Init sizes the pools,
 * ROLES_RegisterAll fills the definitions and ROLES_CreateSlot starts a stack; they must come in
 * that order, because a push of an unregistered key is refused. ROLES_Update releases roles that
 * have finished or whose exit test holds, then ROLES_Run goes from the bottom up, where general
 * roles push more specific ones above themselves. The rest carries out a player's pending action
 * and copies the pools and role records to and from a saved image.
 */
#include "cmn/ai/team/roles.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/statevisitor.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/fieldtable.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/referee.h"
#include "cmn/ai/team/strat_faceoff.h"

#include <cmath>
#include <iterator>

namespace {

// The pools are fixed arrays: nothing is allocated per tick, and a pointer
// into them stays valid for the whole process.
struct IndexEntry {
    // Copied from the definition so that the search can compare keys without following the
    // pointer.
    std::int32_t key;
    const RoleDefinition* definition;
};

RoleDefinition s_defs[ROLES_DEFINITIONS];
IndexEntry s_index[ROLES_DEFINITIONS];
RoleInstance s_instances[ROLES_INSTANCES];
RoleSlot s_slots[ROLES_SLOTS];
int s_defCount = 0, s_instCount = 0, s_slotCount = 0;
// Number of sorted entries at the front of s_index. The binary search must not look beyond it.
int s_indexed = 0;
int s_nextInstance = 0; // the ring starts after the last instance taken
// Raised by ROLES_CreateSlot and lowered by ROLES_ReleaseSlot.
int s_liveSlots = 0;
const RoleSlot* s_running = nullptr; // the slot whose roles run now
// ROLES_Init can replace this and the exit test below; a null argument brings back the defaults.
RoleSituationFn s_situation = ROLES_GetSituation;
RoleExitTestFn s_test = ROLES_TestExit;

// With a cap of 3, the count 5 gives 3 and -1 gives 0.
int clampCount(int n, int cap) {
    return n < 0 ? 0 : n > cap ? cap : n;
}

// Doubles as the null test for stack links. A released instance loses its slot, so a stale pointer
// to it fails here instead of being followed.
bool onStack(const RoleSlot* slot, const RoleInstance* inst) {
    return inst && inst->inUse && inst->slot == slot;
}

// Key, definition and ticks keep their old values; ROLES_Push rewrites them when the instance is
// taken again.
void release(RoleInstance* inst) {
    inst->inUse = 0;
    inst->slot = nullptr;
    inst->below = inst->above = nullptr;
    inst->finished = 0;
}

// Releases inst and every instance above it; the one below becomes the top.
void releaseFrom(RoleSlot* slot, RoleInstance* inst) {
    // Must be read before the loop, because release clears the links. With 0, 2, 18, 26 on the
    // stack, releasing from 18 leaves 0 and 2, with 2 on top.
    RoleInstance* below = inst->below;
    // A stack cannot hold more than the pool, so the guard ends the walk even if the links form a
    // loop.
    int guard = ROLES_INSTANCES;
    for (RoleInstance* i = inst; onStack(slot, i) && guard-- > 0;) {
        RoleInstance* next = i->above;
        release(i);
        i = next;
    }
    if (onStack(slot, below)) {
        below->above = nullptr;
        slot->top = below;
    } else {
        slot->bottom = slot->top = nullptr;
    }
    // The current role may have been among those released, and then the new top takes its place.
    if (!onStack(slot, slot->current))
        slot->current = slot->top;
}

// Searches the ring once from s_nextInstance. With four instances, a start at 3 and 3 in use, a
// free 0 is returned and the next search starts at 1. A count of zero skips the loop, so the
// remainder is never taken by zero.
RoleInstance* takeInstance() {
    for (int n = 0; n < s_instCount; ++n) {
        const int i = (s_nextInstance + n) % s_instCount;
        if (!s_instances[i].inUse) {
            s_nextInstance = (i + 1) % s_instCount;
            return &s_instances[i];
        }
    }
    return nullptr;
}

const float* puckPosition() {
    const tPuck* puck = PUCK_Get();
    return puck ? puck->position : nullptr;
}

Skater* own(RoleSlot* slot) {
    return ROLES_SkaterOf(slot);
}

// Role 0: in play when dressed for the shift, else off the ice.
void RoleShift(RoleSlot* slot) {
    // This role runs on every pass. When the status changes, the push finds no instance of the
    // other key and replaces everything above role 0.
    const Skater* s = own(slot);
    ROLES_Push(slot, s && s->status == 2 ? 2 : 1);
}

// Role 1: off the ice until he is placed on it.
void RoleOffIce(RoleSlot* slot) {
    const Skater* s = own(slot);
    // Finishing sets a mark; the next ROLES_Update takes the role off, and role 0 then chooses
    // again.
    if (!s || s->place == 0)
        ROLES_Finish(slot);
}

// Role 2: in play.
void RoleInPlay(RoleSlot* slot) {
    // Chooses again on every pass, and pushing the role already above changes nothing. The order
    // of the tests is the priority: leaving, stoppage, goalie, then the skater's own part.
    Skater* s = own(slot);
    const SAIControl* c = s ? AI_GetControlRecord(s->handle) : nullptr;
    if (!s || s->place != 0 || (c && (c->flags & AICTL_ON_PATH))) {
        ROLES_Finish(slot);
        return;
    }
    if (GAME_IsStoppageFlagSet()) {
        ROLES_Push(slot, 3);
        return;
    }
    if (s->role && s->role->position == 0) {
        ROLES_Push(slot, 105);
        return;
    }
    const TeamLineup* lineup = s->ownLineup;
    // The puck chaser is tested before possession, so he gets role 16 even when his own team has
    // the puck. If no case fits, the roles above stay as they are.
    const Coach* possession = AI_GetPossessionCoach();
    if (lineup && lineup->puckChaser == s)
        ROLES_Push(slot, 16);
    else if (possession && possession == s->ownCoach)
        ROLES_Push(slot, 18);
    else if (lineup && (lineup->flags & 1))
        ROLES_Push(slot, 17);
}

// Role 4: the fighter, or the others skating to the stoppage point.
void RoleFightOrStoppage(RoleSlot* slot) {
    // An actor that is not a tPlayer gets role 6.
    const auto* p = CLASS_cast<const tPlayer*>(ROLES_ActorOf(slot));
    ROLES_Push(slot, p && p->fightFlag ? 5 : 6);
}

// Role 5: the fighter faces the puck where it lies.
void RoleFighterFacesPuck(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const float* p = puckPosition();
    if (a && p)
        AIOBJ_MoveTo(a, p[0], p[2], 0, 0, 4, AI_GetPuck(), 1.0f);
}

// Role 6: to the stoppage point.
void RoleToStoppagePoint(RoleSlot* slot) {
    if (tCanSkate* a = ROLES_ActorOf(slot))
        AIOBJ_MoveTo(a, g_GameFlow.stoppageposition[0], g_GameFlow.stoppageposition[2], 1, 1, 1,
                     AI_GetPuck(), 1.0f);
}

// Role 17: the team defence's role.
void RoleTeamDefence(RoleSlot* slot) {
    DEFENCE_RunDefenderTactic(slot ? slot->owner : nullptr);
}

// Role 18: the offence selector by the team's phase.
void RoleOffenceByPhase(RoleSlot* slot) {
    const Skater* s = own(slot);
    const Coach* c = s ? s->ownCoach : nullptr;
    if (!c)
        return;
    // Phase 1 splits on the rush timer: nonzero gives role 32, zero gives 104. A phase outside 1
    // to 3 pushes nothing and keeps what is above.
    switch (c->offencePhase) {
    case 1:
        ROLES_Push(slot, c->rushTimer != 0 ? 32 : 104);
        break;
    case 2:
        ROLES_Push(slot, 26);
        break;
    case 3:
        ROLES_Push(slot, 19);
        break;
    default:
        break;
    }
}

// Role 104: the strategy play selector.
void RoleStrategyPlay(RoleSlot* slot) {
    // The family's key is looked up again on each update, and a key without a definition leaves
    // the stack as it was.
    ROLES_Push(slot, STRAT_FamilyRoleKey());
}

// Role 105: the goalie's play.
void RoleGoaliePlay(RoleSlot* slot) {
    const Skater* s = own(slot);
    // Once he is leaving, the role ends before any goalie thinking is done for this tick.
    if (!s || s->leaveState != 0) {
        ROLES_Finish(slot);
        return;
    }
    if (auto* g = CLASS_cast<tGoalie*>(ROLES_ActorOf(slot)))
        GOALIE_Think(g);
}

// Role 107: free skating. The carrier's random point, per handle (not saved:
// a restore only makes him pick a new one).
float s_freePoint[AI_SKATER_HANDLES][2];
// Set when the carrier has arrived, so that his next update draws a new point.
bool s_freeReached[AI_SKATER_HANDLES];

void RoleFreeSkate(RoleSlot* slot) {
    Skater* s = own(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!s || !a || s->handle < 0 || s->handle >= AI_SKATER_HANDLES)
        return;
    // Points are stored as if attacking one way and multiplied by this when used, which turns both
    // coordinates for the other direction.
    const float dir = Coach::AttackDirection(s->ownCoach) == 1 ? 1.0f : -1.0f;
    if (AI_GetPuckCarrier() == s) {
        float* pt = s_freePoint[s->handle];
        // The point (0, 0) also means that none has been drawn. If a draw gives exactly that, he
        // draws again on the next update.
        if (s_freeReached[s->handle] || (pt[0] == 0.0f && pt[1] == 0.0f)) {
            // The draws are in steps of 48 around the middle: 60 gives x 960, and 100 gives z 960.
            pt[0] = static_cast<float>(AIUTIL_Random(80) - 40) * 48.0f;
            pt[1] = static_cast<float>(AIUTIL_Random(160) - 80) * 48.0f;
            s_freeReached[s->handle] = false;
        }
        const float tx = pt[0] * dir, tz = pt[1] * dir;
        AIOBJ_CircleAround(a, 2, tx, tz, 100.0f, 100.0f, 1);
        const CTactician* t = AI_GetTactician(a->handle);
        // Read after the move order, so that the answer belongs to the point just requested.
        s_freeReached[s->handle] = t && t->HasArrived();
        return;
    }
    // Everyone without the puck heads for one fixed point per attack direction, 1920 beyond the
    // blue line on the side of negative dir.
    AIOBJ_MoveTo(a, 1680.0f * dir, -(RINK_BLUELINE + 1920.0f) * dir, 1, 1, 1, AI_GetPuck(), 1.0f);
}

// Role 108: nothing to do.
void RoleNone(RoleSlot*) {}

// One line of the table below, which ROLES_RegisterAll turns into a RoleDefinition.
struct Row {
    std::int32_t key;
    // Bits joined with OR; ROLES_Update releases the role as soon as one of them holds, and 0
    // means it leaves by finishing or when something below it goes.
    std::uint32_t exit;
    RoleRoutine update;
    // Null here becomes ROLES_NoEnter on registration.
    RoleRoutine enter;
    // Nonzero makes the role run even with others above it, which the selecting roles need in
    // order to change their choice.
    std::int32_t always;
};

// The role table, in key order.
const Row kTable[ROLES_DEFINITIONS] = {
    {0, 0, RoleShift, nullptr, 1},
    {1, 0, RoleOffIce, nullptr, 0},
    {2, 0, RoleInPlay, nullptr, 1},
    {3, 0x10000, STRAT_RoleStoppage, nullptr, 1},
    {4, 0, RoleFightOrStoppage, nullptr, 0},
    {5, 0, RoleFighterFacesPuck, nullptr, 0},
    {6, 0, RoleToStoppagePoint, nullptr, 0},
    {7, 0, STRAT_RoleGoalieStoppage, nullptr, 0},
    {8, 0, STRAT_RoleGoalReaction, nullptr, 0},
    {9, 0, STRAT_RoleCelebrate, nullptr, 0},
    {10, 0, STRAT_RoleCelebrate, nullptr, 0},
    {11, 0, STRAT_RoleCelebrate, nullptr, 0},
    {12, 0, STRAT_RoleConcede, nullptr, 0},
    {13, 0, STRAT_RoleStoppageIdle, nullptr, 0},
    {14, 0x10000, STRAT_RoleFaceoff, STRAT_EnterFaceoff, 0},
    {15, 0, STRAT_RoleShootoutShooter, nullptr, 0},
    {16, 0x2000, STRAT_RolePuckChaser, nullptr, 0},
    {17, 0x202, RoleTeamDefence, nullptr, 1},
    {18, 0x3, RoleOffenceByPhase, nullptr, 1},
    {19, 0x10, STRAT_RoleBreakout, nullptr, 0},
    {20, 0x1000, STRAT_RoleBreakoutSupport, nullptr, 0},
    {21, 0x4400, STRAT_RoleBreakoutDefence, nullptr, 0},
    {22, 0x24800, STRAT_RoleBreakoutForward, nullptr, 0},
    {23, 0x24800, STRAT_RoleBehindNet, nullptr, 0},
    {24, 0x24800, STRAT_RoleBreakoutWinger, nullptr, 0},
    {25, 0x24800, STRAT_RoleStretch, nullptr, 0},
    {26, 0x8000, STRAT_RoleNeutral, nullptr, 0},
    {27, 0x28800, STRAT_RoleNeutralForward, nullptr, 0},
    {28, 0x2c800, STRAT_RoleBoardWingerSide, nullptr, 0},
    {29, 0x2c800, STRAT_RoleBoardWinger, nullptr, 0},
    {30, 0x2c800, STRAT_RoleBoardWinger, nullptr, 0},
    {31, 0x8400, STRAT_RoleNeutralDefence, nullptr, 0},
    {32, 0x3, STRAT_RoleRushDispatch, nullptr, 0},
    {33, 0x20000, STRAT_RoleRush, nullptr, 0},
    {34, 0x20000, STRAT_RoleRush, nullptr, 0},
    {35, 0x20000, STRAT_RoleRush, nullptr, 0},
    {36, 0x20000, STRAT_RoleRush, nullptr, 0},
    {37, 0x20000, STRAT_RoleRush, nullptr, 0},
    {38, 0x20000, STRAT_RoleRush, nullptr, 0},
    {39, 0x20000, STRAT_RoleRush, nullptr, 0},
    {40, 0x20000, STRAT_RoleRush, nullptr, 0},
    {41, 0x20000, STRAT_RoleRush, nullptr, 0},
    {42, 0x20000, STRAT_RoleRush, nullptr, 0},
    {43, 0x20000, STRAT_RoleRush, nullptr, 0},
    {44, 0x20000, STRAT_RoleRush, nullptr, 0},
    {45, 0x20000, STRAT_RoleRush, nullptr, 0},
    {46, 0x20000, STRAT_RoleRush, nullptr, 0},
    {47, 0, STRAT_RoleFamilyDispatch, nullptr, 0},
    {48, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {49, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {50, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {51, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {52, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {53, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {54, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {55, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {56, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {57, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {58, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {59, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {60, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {61, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {62, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {63, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {64, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {65, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {66, 0, STRAT_RoleFamilyDispatch, nullptr, 0},
    {67, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {68, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {69, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {70, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {71, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {72, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {73, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {74, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {75, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {76, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {77, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {78, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {79, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {80, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {81, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {82, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {83, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {84, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {85, 0, STRAT_RoleFamilyDispatch, nullptr, 0},
    {86, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {87, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {88, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {89, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {90, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {91, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {92, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {93, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {94, 0x20000, STRAT_RoleSetPlay, nullptr, 0},
    {95, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {96, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {97, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {98, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {99, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {100, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {101, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {102, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {103, 0x20000, STRAT_RoleTableSpot, nullptr, 0},
    {104, 0xA, RoleStrategyPlay, nullptr, 0},
    {105, 0, RoleGoaliePlay, nullptr, 0},
    {106, 0, REFEREE_RoleUpdate, nullptr, 0},
    {107, 0, RoleFreeSkate, nullptr, 0},
    {108, 0, RoleNone, nullptr, 0},
};

} // namespace

// Stands in for a missing enter routine, so that ROLES_Push can call it without a test.
void ROLES_NoEnter(RoleSlot*) {}

// Blanks every pool entry, whatever the counts, so nothing of an earlier game stays on a stack.
// The strategy pointers in the role records are not touched here.
void ROLES_Init(int definitions, int instances, int slots, RoleSituationFn situation,
                RoleExitTestFn test) {
    for (auto& d : s_defs)
        d = RoleDefinition();
    for (auto& e : s_index)
        e = IndexEntry{-1, nullptr};
    for (auto& i : s_instances)
        i = RoleInstance();
    for (auto& s : s_slots)
        s = RoleSlot();
    // The counts limit how much of each array is used, and a request above the array's size is cut
    // to it.
    s_defCount = clampCount(definitions, ROLES_DEFINITIONS);
    s_instCount = clampCount(instances, ROLES_INSTANCES);
    s_slotCount = clampCount(slots, ROLES_SLOTS);
    s_indexed = 0;
    s_nextInstance = 0;
    s_liveSlots = 0;
    s_situation = situation ? situation : ROLES_GetSituation;
    s_test = test ? test : ROLES_TestExit;
}

bool ROLES_Register(const RoleDefinition& definition) {
    // ROLES_Run calls update without a test, so a definition lacking one is turned away here.
    if (!definition.update)
        return false;
    for (int i = 0; i < s_defCount; ++i) {
        RoleDefinition& d = s_defs[i];
        if (d.inUse)
            continue;
        d = definition;
        // Set after the copy, because the definition passed in may carry 0, as those from
        // ROLES_RegisterAll do.
        d.inUse = 1;
        if (!d.enter)
            d.enter = ROLES_NoEnter;
        // Insertion keeps the index sorted; equal keys go after existing ones.
        int at = s_indexed;
        // Adding key 3 to 1, 5 moves 5 up one place and puts 3 between them.
        while (at > 0 && s_index[at - 1].key > d.key) {
            s_index[at] = s_index[at - 1];
            --at;
        }
        s_index[at] = IndexEntry{d.key, &d};
        ++s_indexed;
        return true;
    }
    return false;
}

void ROLES_RegisterAll() {
    // The results are ignored, so a definition count smaller than the table leaves its last rows
    // unregistered.
    for (const Row& r : kTable)
        ROLES_Register(RoleDefinition{r.key, r.exit, r.update, r.enter, r.always, 0});
}

// Finds the first entry whose key is not below the wanted one. For key 3 in 1, 3, 5 the range
// shrinks from 0-3 to 0-1 to 1-1, and entry 1 matches. Among equal keys the one registered first
// wins.
const RoleDefinition* ROLES_Find(std::int32_t key) {
    int lo = 0, hi = s_indexed;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (s_index[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < s_indexed && s_index[lo].key == key ? s_index[lo].definition : nullptr;
}

RoleSlot* ROLES_CreateSlot(CPlayerRole* owner, std::int32_t key) {
    for (int i = 0; i < s_slotCount; ++i) {
        RoleSlot& s = s_slots[i];
        if (s.inUse)
            continue;
        s = RoleSlot();
        // Set before the push, because the enter routine may ask for the slot's skater or actor.
        s.owner = owner;
        s.inUse = 1;
        // A slot never exists without a role: if the key is unknown or no instance is free, it is
        // given back and not counted.
        if (!ROLES_Push(&s, key)) {
            s.inUse = 0;
            return nullptr;
        }
        ++s_liveSlots;
        return &s;
    }
    return nullptr;
}

void ROLES_ReleaseSlot(RoleSlot* slot) {
    if (!slot || !slot->inUse)
        return;
    // The instances go first. Once the slot is blank its bottom pointer is lost, and they would
    // stay in use for good.
    if (onStack(slot, slot->bottom))
        releaseFrom(slot, slot->bottom);
    *slot = RoleSlot();
    --s_liveSlots;
}

// The current instance when it has the key. Otherwise an instance of the key
// already on the stack is returned as it is (no enter); when it lies below
// the current one, everything above the current one is released first, so
// an always-run role that pushes the role above it keeps the stack. A new
// instance goes on top of the current one, releasing what was above it.
RoleInstance* ROLES_Push(RoleSlot* slot, std::int32_t key) {
    if (!slot || !slot->inUse)
        return nullptr;
    // In an update this is the running role, so the push is relative to it and not to the top.
    RoleInstance* cur = onStack(slot, slot->current) ? slot->current : slot->top;
    if (cur && cur->key == key)
        return cur;
    // Stays true until the walk from the bottom meets the current role. With 0, 2, 18 and role 2
    // running, a push of 18 is found above it and nothing is released; a push of 16 is not found,
    // so 18 goes and 16 takes its place.
    bool belowCurrent = true;
    int guard = ROLES_INSTANCES;
    for (RoleInstance* i = slot->bottom; onStack(slot, i) && guard-- > 0; i = i->above) {
        if (i == cur)
            belowCurrent = false;
        if (i->key != key)
            continue;
        if (belowCurrent && cur && onStack(slot, cur->above))
            releaseFrom(slot, cur->above);
        return i;
    }
    // The definition and the instance are both secured before anything is released, so a refused
    // push leaves the stack intact.
    const RoleDefinition* def = ROLES_Find(key);
    if (!def)
        return nullptr;
    RoleInstance* inst = takeInstance();
    if (!inst)
        return nullptr; // the pool is exhausted: the push is refused
    if (cur && onStack(slot, cur->above))
        releaseFrom(slot, cur->above);
    inst->slot = slot;
    inst->key = key;
    inst->definition = def;
    inst->inUse = 1;
    inst->finished = 0;
    inst->ticks = 0;
    // The release above has made the current role the top, so the new instance links directly onto
    // it.
    inst->below = slot->top;
    inst->above = nullptr;
    if (slot->top)
        slot->top->above = inst;
    else
        slot->bottom = inst;
    slot->top = inst;
    // During enter the new instance is current, so a ROLES_Finish there marks it and not the role
    // that pushed it. Restoring the saved one lets the pusher still finish itself afterwards.
    RoleInstance* saved = slot->current;
    slot->current = inst;
    def->enter(slot);
    // Inside a run the running role stays current; otherwise the top is.
    slot->current = slot == s_running && onStack(slot, saved) ? saved : slot->top;
    return inst;
}

// Marks the role without releasing it, since its own update may still be running. ROLES_Update
// later removes it together with everything above.
void ROLES_Finish(RoleSlot* slot) {
    if (slot && onStack(slot, slot->current))
        slot->current->finished = 1;
}

// Keeps the bottom role alone, whichever role is current.
void ROLES_PopAbove(RoleSlot* slot) {
    if (slot && onStack(slot, slot->bottom) && onStack(slot, slot->bottom->above))
        releaseFrom(slot, slot->bottom->above);
    if (slot)
        slot->current = slot->top;
}

bool ROLES_Contains(const RoleSlot* slot, std::int32_t key) {
    if (!slot)
        return false;
    int guard = ROLES_INSTANCES;
    for (const RoleInstance* i = slot->bottom; onStack(slot, i) && guard-- > 0; i = i->above)
        if (i->key == key)
            return true;
    return false;
}

void ROLES_Update() {
    // Read once, so that all slots are judged by the same situation in a tick.
    const std::uint32_t situation = s_situation();
    for (int n = 0; n < s_slotCount; ++n) {
        RoleSlot* slot = &s_slots[n];
        if (!slot->inUse)
            continue;
        slot->current = slot->top;
        int guard = ROLES_INSTANCES;
        // Tested from the bottom up. The first role that must leave takes all above it along, so
        // those are not tested, and the walk stops because the links are gone.
        for (RoleInstance* i = slot->bottom; onStack(slot, i) && guard-- > 0; i = i->above) {
            const std::uint32_t flags = i->definition ? i->definition->exitFlags : 0;
            const bool finished = i->finished != 0;
            // Cleared as it is read, so a mark counts for one update.
            i->finished = 0;
            // Global bits compare directly with the situation word. The per-player test is called
            // just when other bits are set.
            if (finished || (flags & ROLEX_GLOBAL & situation) ||
                ((flags & ~ROLEX_GLOBAL) && s_test(slot, flags, i->key))) {
                releaseFrom(slot, i);
                break;
            }
        }
        slot->current = slot->top;
    }
}

void ROLES_Run(RoleSlot* slot) {
    if (!slot || !slot->inUse)
        return;
    // Kept so that running one slot from inside another's update puts the outer one back.
    const RoleSlot* outer = s_running;
    s_running = slot;
    int guard = ROLES_INSTANCES;
    for (RoleInstance* i = slot->bottom; onStack(slot, i) && guard-- > 0;) {
        // The top is read anew at each step, so a role pushed in this pass also runs in it. A
        // fresh stack with role 0 can go through 2 and 18 to 26 in one call.
        if (i->definition && (i->definition->alwaysRun || i == slot->top)) {
            // ROLES_Push and ROLES_Finish act on the current role, so it must be the one about to
            // update.
            slot->current = i;
            i->definition->update(slot);
        }
        // A push from the update may have replaced what was above it.
        i = onStack(slot, i) ? i->above : nullptr;
    }
    s_running = outer;
    // Counting comes after all updates, so a role pushed and run in this pass sees 0 ticks. Roles
    // waiting below the top are counted too.
    guard = ROLES_INSTANCES;
    for (RoleInstance* i = slot->bottom; onStack(slot, i) && guard-- > 0; i = i->above)
        ++i->ticks;
    slot->current = slot->top;
}

// With all counts at zero, later registrations, slots and pushes are refused.
void ROLES_Shutdown() {
    ROLES_Init(0, 0, 0, nullptr, nullptr);
}

int ROLES_LiveSlots() {
    return s_liveSlots;
}

int ROLES_FreeInstances() {
    int n = 0;
    // Counts within the size given to ROLES_Init, not the whole array.
    for (int i = 0; i < s_instCount; ++i)
        n += s_instances[i].inUse ? 0 : 1;
    return n;
}

std::uint32_t ROLES_GetSituation() {
    std::uint32_t w = GAME_IsPlayStopped() ? ROLEX_STOPPED : ROLEX_LIVE;
    // The puck in the frame the rules keep for the last-touch team.
    const std::int32_t which = RULES().ruleevent.puckframe;
    // Any other value of puckframe leaves both blue-line bits clear.
    const float* frame = which == 0 || which == 1 ? AI_GetFrame(which) : nullptr;
    if (frame) {
        const float z = frame[1];
        // The two bits overlap in the neutral zone: z 0 sets both. Exactly on the far blue line
        // sets this one alone.
        if (z >= -RINK_BLUELINE)
            w |= ROLEX_PUCK_PAST_OWN_BLUE;
        if (z < RINK_BLUELINE)
            w |= ROLEX_PUCK_SHORT_OF_BLUE;
    }
    // Uses the rink position and its absolute value, so this bit does not depend on either team's
    // frame.
    if (const float* p = puckPosition())
        if (std::fabs(p[2]) > RINK_BLUELINE)
            w |= ROLEX_PUCK_OUT_OF_NEUTRAL;
    if (AI_GetPuckCarrier())
        w |= ROLEX_SOMEONE_HAS_PUCK;
    return w;
}

// One matching bit is enough to leave. Without a skater no bit can match, so the role stays.
bool ROLES_TestExit(RoleSlot* slot, std::uint32_t flags, std::int32_t) {
    const Skater* s = ROLES_SkaterOf(slot);
    if (!s)
        return false;
    const Skater* carrier = AI_GetPuckCarrier();
    const CPlayerRole* r = s->role;
    // The team in possession is the last carrier's: a pass keeps it.
    const Coach* possession = AI_GetPossessionCoach();
    if ((flags & ROLEX_NOT_POSSESSION) && !(possession && possession == s->ownCoach))
        return true;
    if ((flags & ROLEX_NOT_DEFENDING) && !(s->ownLineup && (s->ownLineup->flags & 1)))
        return true;
    // Without a role record the position is 255, which is in neither group, so either position bit
    // makes the role leave.
    const int pos = r ? r->strategyPosition : 255;
    if ((flags & ROLEX_NOT_DEFENCEMAN) && pos != 4 && pos != 5)
        return true;
    if ((flags & ROLEX_NOT_FORWARD) && pos != 1 && pos != 2 && pos != 3 && pos != 6)
        return true;
    // A loose puck has no carrier and triggers neither this test nor the next.
    if ((flags & ROLEX_HAS_PUCK) && carrier == s)
        return true;
    if ((flags & ROLEX_OTHER_HAS_PUCK) && carrier && carrier != s)
        return true;
    // When the record's strategyKey changes to one that is not on the stack, the roles of the old
    // play leave at the next ROLES_Update.
    if ((flags & ROLEX_STRATEGY_KEY_GONE) && r && !ROLES_Contains(slot, r->strategyKey))
        return true;
    return false;
}

Skater* ROLES_SkaterOf(const RoleSlot* slot) {
    return slot && slot->owner ? slot->owner->skater : nullptr;
}

tCanSkate* ROLES_ActorOf(const RoleSlot* slot) {
    return slot && slot->owner ? slot->owner->actor : nullptr;
}

RoleSlot* ROLES_SlotOf(int handle) {
    const CPlayerRole* r = ROLE_Get(handle);
    return r ? r->strategy : nullptr;
}

void CPlayerRole::RunPendingAction() {
    // An action stays pending until it is cleared, so this is called again each time and gives the
    // move order anew.
    if (pending.action == 0)
        return;
    Skater* s = skater;
    tCanSkate* a = actor;
    switch (pending.action) {
    case 3: // hold position
        if (a) {
            // The target is his own position, read again on each call.
            const CFVector3 p = AIOBJ_GetPosition(a);
            AIOBJ_MoveTo(a, p.x, p.z, 0, 1, 1, nullptr, 1.0f);
        }
        break;
    case 1: { // change the player
        // Leaving the switch here keeps the action pending, so the change is tried again once play
        // runs and he has lost the puck.
        if (GAME_IsPlayStopped() || !s || !a || AI_GetPuckCarrier() == s)
            break;
        const SAIControl* c = AI_GetControlRecord(a->handle);
        if (c && (c->flags & AICTL_BUSY))
            break;
        float gx = 0, gz = 0;
        AIARENA_GetDoorPoint(s->team, &gx, &gz);
        AIOBJ_MoveTo(a, gx, gz, 3, 1, 1, nullptr, 1.0f);
        // The limit is 384 squared, so he counts as at the gate within 384 of the door point.
        if (AIUTIL_DistSqToPoint(a, gx, gz) <= 147456.0f) {
            // At the gate he hands his place to the player coming on and
            // goes over the boards.
            pending.action = 0;
            AI_ClearCurrentEntries(s);
            if (s->ownCoach)
                s->ownCoach->UndressPlayer(s);
            // Filled in last, after his place has been handed over.
            a->actionActive = 1;
            a->actionKind = 2;
            a->actionMask = 3;
            a->actionTicks = 0;
        }
        break;
    }
    default:
        break;
    }
    pending.started = 0;
}

void CPlayerRole::UpdateAssignment() {
    // The change needs him dressed, on the ice and with a controller below 0.
    const bool change = assignment == 1 && skater && skater->status == 2 && skater->place == 0 &&
                        actor && actor->controller < 0;
    // Starts the change when nothing else is pending, so a hold is not replaced. If a condition
    // fails before he reaches the gate, the second branch calls the change off.
    if (change && pending.action == 0) {
        pending.action = 1;
        pending.started = 1;
    } else if (!change && pending.action == 1) {
        pending.action = 0;
    }
    RunPendingAction();
}

bool AI_IsSpecialRole(std::int32_t) {
    return false;
}

// The indicators' three tests are the player's last three rating tests:
// rating 11, rating 0, then the better of ratings 4 and 5 (0, 1 or 2).
std::int32_t AI_IndicatorRatingTest(std::int32_t handle, std::int32_t test) {
    // Handles run from 0 to 39 here, so the referee's 40 gives 0, as does a missing player.
    const tPlayer* p = handle >= 0 && handle < 40 ? AI_GetPlayer(handle) : nullptr;
    if (!p)
        return 0;
    switch (test) {
    case 0:
        return p->HasHighRating11() ? 1 : 0;
    case 1:
        return p->HasHighRating0() ? 1 : 0;
    case 2:
        return p->GetBestRating4or5();
    default:
        return 0;
    }
}

StateBlock ROLES_FreeState(int index) {
    const StateBlock blocks[] = {{&s_freePoint, sizeof s_freePoint},
                                 {&s_freeReached, sizeof s_freeReached}};
    // Index 0 is the points and 1 the reached flags; any other index gives an empty block.
    return index >= 0 && index < int(std::size(blocks)) ? blocks[index] : StateBlock{};
}

// The whole-state walk's image of the role pools and the players' role
// records: every pointer as an index into its pool or a handle, -1 none.
namespace {
// The definition is kept as its place in s_defs, so a load must find the roles registered in the
// same order as at the save.
struct RoleInstanceImage {
    std::int32_t slot, key, definition, inUse, finished, ticks, below, above;
};
struct RoleSlotImage {
    std::int32_t owner, bottom, current, top, inUse;
};
// Copied member by member in Fill and Apply. A new field of the role record that must survive a
// load needs a line in both.
struct PlayerRoleImage {
    std::int32_t frame, strategy, checkTarget, assignment;
    std::int32_t marks[3], markActors[3], prevMarks[3];
    float pos[4], floats[2], receiverScore, float10;
    std::uint32_t zoneFlags;
    std::int32_t strategyKey;
    std::uint8_t bytes[8]; // fresh, position, strategy position, face-off state, octants, referee
    std::uint8_t checkCounter;
    ShotLine shotLines[3];
    PendingAction pending;
};
// Stored as a single block of its own size, so any change to a member changes the saved layout.
// The pool counts are not part of it.
struct RolesImage {
    RoleInstanceImage instances[ROLES_INSTANCES];
    RoleSlotImage slots[ROLES_SLOTS];
    PlayerRoleImage players[AI_SKATER_HANDLES];
    std::int32_t nextInstance, liveSlots;
};

// Null and pointers outside the pool both give -1, which At turns back into null.
template <class T> std::int32_t IndexIn(const T* p, const T* pool, int count) {
    return p && p >= pool && p < pool + count ? std::int32_t(p - pool) : -1;
}
template <class T> T* At(std::int32_t i, T* pool, int count) {
    return i >= 0 && i < count ? pool + i : nullptr;
}
// Searches by address through ROLE_Get; the owner of a slot is stored as the handle found here.
std::int32_t RoleIndex(const CPlayerRole* r) {
    for (int h = 0; r && h < AI_SKATER_HANDLES; ++h)
        if (ROLE_Get(h) == r)
            return h;
    return -1;
}
std::int32_t SkaterIndex(const Skater* s) {
    return s ? s->handle : -1;
}
// A frame pointer is either of the two frames or counts as none.
std::int32_t FrameIndex(const float* f) {
    return f == AI_GetFrame(0) ? 0 : f == AI_GetFrame(1) ? 1 : -1;
}

void Fill(RolesImage& m) {
    // Covers the whole array, free entries too, so that Apply overwrites everything the pools
    // held.
    for (int i = 0; i < ROLES_INSTANCES; ++i) {
        const RoleInstance& r = s_instances[i];
        m.instances[i] = {
            IndexIn(r.slot, s_slots, ROLES_SLOTS),
            r.key,
            IndexIn(r.definition, static_cast<const RoleDefinition*>(s_defs), ROLES_DEFINITIONS),
            r.inUse,
            r.finished,
            r.ticks,
            IndexIn(r.below, s_instances, ROLES_INSTANCES),
            IndexIn(r.above, s_instances, ROLES_INSTANCES)};
    }
    for (int i = 0; i < ROLES_SLOTS; ++i) {
        const RoleSlot& r = s_slots[i];
        m.slots[i] = {RoleIndex(r.owner), IndexIn(r.bottom, s_instances, ROLES_INSTANCES),
                      IndexIn(r.current, s_instances, ROLES_INSTANCES),
                      IndexIn(r.top, s_instances, ROLES_INSTANCES), r.inUse};
    }
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        // Dereferenced without a test: every handle below AI_SKATER_HANDLES must have a role
        // record.
        const CPlayerRole& r = *ROLE_Get(h);
        PlayerRoleImage& p = m.players[h];
        p.frame = FrameIndex(r.frame);
        p.strategy = IndexIn(r.strategy, s_slots, ROLES_SLOTS);
        p.checkTarget = RoleIndex(r.checkTarget);
        p.assignment = r.assignment;
        for (int k = 0; k < 3; ++k) {
            p.marks[k] = r.marks[k];
            p.markActors[k] = SkaterIndex(r.markActors[k]);
            p.prevMarks[k] = SkaterIndex(r.prevMarks[k]);
            p.shotLines[k] = r.shotLines[k];
        }
        // The order posX, posZ, oppX, oppZ is repeated by index in Apply.
        const float pos[4] = {r.posX, r.posZ, r.oppX, r.oppZ};
        std::copy(pos, pos + 4, p.pos);
        std::copy(r.floats, r.floats + 2, p.floats);
        p.receiverScore = r.receiverScore;
        p.float10 = r.float10;
        p.zoneFlags = r.zoneFlags;
        p.strategyKey = r.strategyKey;
        // The eighth byte is filler. Apply reads the others by position, so the order must match
        // there.
        const std::uint8_t bytes[8] = {
            r.assignmentFresh, r.position,   r.strategyPosition, r.faceoffState,
            r.nearOctants,     r.farOctants, r.refState,         0};
        std::copy(bytes, bytes + 8, p.bytes);
        p.checkCounter = r.checkCounter;
        p.pending = r.pending;
    }
    m.nextInstance = s_nextInstance;
    m.liveSlots = s_liveSlots;
}

// The reverse of Fill. Links may point at entries that are not restored yet, because just their
// addresses are needed and the pools never move.
void Apply(const RolesImage& m) {
    for (int i = 0; i < ROLES_INSTANCES; ++i) {
        const RoleInstanceImage& r = m.instances[i];
        RoleInstance& o = s_instances[i];
        o.slot = At(r.slot, s_slots, ROLES_SLOTS);
        o.key = r.key;
        o.definition =
            At(r.definition, static_cast<const RoleDefinition*>(s_defs), ROLES_DEFINITIONS);
        o.inUse = r.inUse;
        o.finished = r.finished;
        o.ticks = r.ticks;
        o.below = At(r.below, s_instances, ROLES_INSTANCES);
        o.above = At(r.above, s_instances, ROLES_INSTANCES);
    }
    for (int i = 0; i < ROLES_SLOTS; ++i) {
        const RoleSlotImage& r = m.slots[i];
        RoleSlot& o = s_slots[i];
        o.owner = ROLE_Get(r.owner);
        o.bottom = At(r.bottom, s_instances, ROLES_INSTANCES);
        o.current = At(r.current, s_instances, ROLES_INSTANCES);
        o.top = At(r.top, s_instances, ROLES_INSTANCES);
        o.inUse = r.inUse;
    }
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        CPlayerRole& r = *ROLE_Get(h);
        const PlayerRoleImage& p = m.players[h];
        // A stored -1 must not reach AI_GetFrame, so it becomes null here.
        r.frame = p.frame >= 0 ? AI_GetFrame(p.frame) : nullptr;
        r.strategy = At(p.strategy, s_slots, ROLES_SLOTS);
        r.checkTarget = ROLE_Get(p.checkTarget);
        r.assignment = p.assignment;
        for (int k = 0; k < 3; ++k) {
            r.marks[k] = p.marks[k];
            r.markActors[k] = HandleToSkaterPtr(p.markActors[k]);
            r.prevMarks[k] = HandleToSkaterPtr(p.prevMarks[k]);
            r.shotLines[k] = p.shotLines[k];
        }
        r.posX = p.pos[0];
        r.posZ = p.pos[1];
        r.oppX = p.pos[2];
        r.oppZ = p.pos[3];
        std::copy(p.floats, p.floats + 2, r.floats);
        r.receiverScore = p.receiverScore;
        r.float10 = p.float10;
        r.zoneFlags = p.zoneFlags;
        r.strategyKey = p.strategyKey;
        r.assignmentFresh = p.bytes[0];
        r.position = p.bytes[1];
        r.strategyPosition = p.bytes[2];
        r.faceoffState = p.bytes[3];
        r.nearOctants = p.bytes[4];
        r.farOctants = p.bytes[5];
        r.refState = p.bytes[6];
        r.checkCounter = p.checkCounter;
        r.pending = p.pending;
    }
    // Restoring the ring position makes later pushes take the same instances as they would have
    // after the save.
    s_nextInstance = m.nextInstance;
    s_liveSlots = m.liveSlots;
}
} // namespace

void ROLES_DescribeState(CStateVisitor* visitor) {
    // Static, so the large image does not sit on the stack and one copy serves every call.
    static RolesImage image;
    static FieldTableReg reg;
    // The field table is registered on the first call and reused after that.
    if (reg.full.empty()) {
        const FieldDesc whole{FIELD_BLOCK, FIELD_WHOLE_ONLY, 0, sizeof(RolesImage)};
        FIELDTABLE_Register(&reg, &whole, 1);
    }
    // A save fills the image before the visitor reads it. A load works the other way round: the
    // visitor writes the image, and Apply then copies it into the pools.
    if (visitor->Mode() == CStateVisitor::SAVE) {
        image = RolesImage{};
        Fill(image);
    }
    visitor->PushObject("Roles", &image);
    visitor->Visit(&reg);
    visitor->PopObject();
    if (visitor->Mode() == CStateVisitor::LOAD)
        Apply(image);
}

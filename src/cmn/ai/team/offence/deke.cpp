/*
 * Runs the deke: a chain of stick-handling animations whose next link is looked up in a tree read
 * from file. A start function resets the shared DekeState and calls DEKE_Play, which registers
 * DEKE_OnAnimEvent and DEKE_Motion with the animation; the first then picks shots, passes and
 * following animations, the second moves the skater. Input arrives through DEKE_NoteInput and
 * DEKE_MarkInput, which only store it until the next animation event. The AICTL_DEKE control flag
 * marks a deke as running, and once it is cleared the action may end. The tree must be loaded
 * before lookups can find anything.
 */
#include "cmn/ai/team/offence/deke.h"

#include "cmn/ai/aibook.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aidatafile.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/shot.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"

#include <cmath>

namespace {
AnimTree s_tree;
std::int32_t s_ids[DEKE_MAX_IDS] = {};
std::int32_t s_idCount = 0;

constexpr std::int32_t kStarts[2][4] = {{98, 91, 93, 97}, {92, 94, 96, 90}};

bool IsSpecial90(std::int32_t m) {
    return m >= 90 && m <= 97;
}
bool IsSpecial30(std::int32_t m) {
    return m >= 30 && m <= 80;
}

SAIControl* Control(const CAIObject* actor) {
    return AI_GetControlRecord(actor->handle);
}

std::uint32_t Flags(const CAIObject* actor) {
    const SAIControl* c = Control(actor);
    return c ? c->flags : 0;
}

void SetFlags(const CAIObject* actor, std::uint32_t bits) {
    if (SAIControl* c = Control(actor))
        c->flags |= bits;
}

void ClearFlags(const CAIObject* actor, std::uint32_t bits) {
    if (SAIControl* c = Control(actor))
        c->flags &= ~bits;
}

// Either record naming the actor is enough, so the puck counts as lost only when neither does.
bool OwnsPuck(const CAIObject* actor) {
    const tPuckActor* puck = AI_GetPuck();
    const tPuck* record = PUCK_Get();
    return (puck && puck->ownerHandle == actor->handle) ||
           (record && record->owner == actor->handle);
}

std::int32_t Handling(const CAIObject* actor) {
    return CAIObject::GetRating(actor, 7, 0);
}

bool IsPersonWithZones(const CAIObject* actor) {
    return actor->controller >= 0 && actor->team <= 1 &&
           (g_GameData.sideSettings[actor->team] & 0x400u) != 0;
}

std::int32_t OctantOf(const CAIObject* actor, const CAIObject* other) {
    const CFVector3 p = AIOBJ_GetPosition(other);
    const float point[3] = {p.x, p.y, p.z};
    return CAIObject::GetOctantTo(actor, point);
}

void Reset(DekeState& st, const CAIObject* actor, bool computer) {
    st.committed = 0;
    st.beatenDefender = -1;
    st.currentMove = 0;
    st.puckLost = 0;
    st.startFacing = AIOBJ_GetFacing(actor);
    st.reserved = -1;
    st.computer = computer ? 1 : 0;
    st.special90Used = st.special30Used = 0;
    st.pending90 = st.pending30 = -1;
    const float speed = *AI_Traj(actor).speed;
    st.startSpeed = speed > 15.0f ? speed : 15.0f;
}

// Sends the deke event and keeps track of one opponent across calls. An opponent seen in octant 7,
// 0 or 1 is remembered, and a later call reports him as beaten once he is in the opposite octants
// 3 to 5. Reporting comes before remembering, so an opponent picked in this call can be reported
// by the next one at the earliest.
void Dispatch(CAIObject* actor, std::int32_t value, std::int32_t animation) {
    DekeState& st = DEKE_State();
    DekeEventRecord r;
    r.beaten = 255;
    if (const CAIObject* d = AI_GetObject(st.beatenDefender)) {
        const std::int32_t o = OctantOf(actor, d);
        if (o >= 3 && o <= 5) {
            r.beaten = static_cast<std::uint8_t>(st.beatenDefender);
            st.beatenDefender = -1;
        }
    }
    if (actor->team <= 1) {
        const Skater* head = TEAMLIST_First(1 - actor->team, TEAMLIST_PUCK);
        const CAIObject* front = head ? AI_GetObject(head->handle) : nullptr;
        if (front && front->kind == 0) {
            const std::int32_t o = OctantOf(actor, front);
            if (o == 0 || o == 1 || o == 7)
                st.beatenDefender = front->handle;
        }
    }
    r.deker = actor->handle;
    r.person = actor->controller >= 0 ? 1 : 0;
    r.team = actor->team;
    r.value = value;
    r.animation = animation;
    ZRVBC_DispatchPayload(EV_PLAYER_DEKE, &r);
}

AnimTreeQuery Query(std::int32_t key, std::int32_t value, std::int32_t rangeOff,
                    std::int32_t condition, std::int32_t handling) {
    AnimTreeQuery q{};
    q.key = key;
    q.value = value;
    q.rangeOff = rangeOff;
    q.condition = condition;
    q.value2 = handling;
    q.linkValue = -1;
    return q;
}

// Scales (vx, vz) down to at most `cap` long.
void Limit(float* vx, float* vz, float cap) {
    // Both parts shrink by the same factor, so the direction holds: (6, 8) with a cap of 5 becomes
    // (3, 4). The test for a positive length keeps a negative cap from dividing by zero.
    const float speed = MATH_sqrt(*vx * *vx + *vz * *vz);
    if (speed > cap && speed > 0) {
        *vx *= cap / speed;
        *vz *= cap / speed;
    }
}

// The deke ends: the action is over (the controlled player's movement is
// the person-control code's to restore).
void EndNow(CAnimCtrl* node) {
    AIACTION_EndNormally(node);
}
} // namespace

DekeState& DEKE_State() {
    return AIBOOK_At<DekeState, AIBOOK_DEKE, AIBOOK_TENSION - AIBOOK_DEKE>();
}

namespace {
constexpr const char* kDekeFile = "gamedata/dekes.atr";
} // namespace

// The bytes hold a little-endian count, that many 8-byte pairs, then the tree. The old tree is
// freed first, so it is gone even when the new bytes are refused.
bool DEKETREE_Read(const std::uint8_t* data, std::size_t size) {
    DEKETREE_Free();
    if (!data || size < 4)
        return false;
    const auto n = static_cast<std::int32_t>(LE_load32(data));
    // Dividing the room instead of multiplying the count avoids overflow: 20 bytes leave room for
    // (20 - 4) / 8 = 2 pairs.
    if (n < 0 || static_cast<std::size_t>(n) > (size - 4) / 8)
        return false;
    s_idCount = n < DEKE_MAX_IDS ? n : DEKE_MAX_IDS;
    for (std::int32_t i = 0; i < s_idCount; ++i)
        s_ids[i] = static_cast<std::int32_t>(LE_load32(data + 4 + 8 * i + 4));
    // Skips all n pairs, not just the ones kept, since the tree starts after the last pair in the
    // file.
    const std::uint8_t* pos = data + 4 + 8 * static_cast<std::size_t>(n);
    return AIANIMTREE_Load(&s_tree, &pos, data + size) == 1;
}

std::string DEKETREE_Fault(const std::uint8_t* data, std::size_t size) {
    if (!DEKETREE_Read(data, size)) {
        DEKETREE_Free();
        return "the ids or the tree run past the end of the file";
    }
    const AnimTree& t = s_tree;
    // Read again from the bytes because s_idCount is already capped and would hide a count above
    // DEKE_MAX_IDS.
    const std::int64_t ids = static_cast<std::int32_t>(LE_load32(data));
    // The exact size expected: 3 ids, 10 nodes, 5 links and 2 records take 4 + 24 + 12 + 360 + 40
    // + 64 = 504 bytes. The sum is 64 bits wide so that large counts do not wrap.
    const std::int64_t used = 4 + 8 * ids + 12 + 36 * std::int64_t{t.nodeCount} +
                              8 * std::int64_t{t.linkCount} + 32 * std::int64_t{t.recordCount};
    std::string f = AIDATA_Range("id count", static_cast<std::int32_t>(ids), 0, DEKE_MAX_IDS);
    if (f.empty() && used != static_cast<std::int64_t>(size))
        f = std::to_string(size) + " bytes where the ids and the tree take " + std::to_string(used);
    for (std::int32_t i = 0; f.empty() && i < t.nodeCount; ++i) {
        f = AIDATA_Animation("node animation", t.nodes[i].key);
        if (f.empty() && t.nodes[i].resultA > 0)
            f = AIDATA_Animation("node's next animation", t.nodes[i].resultA);
    }
    for (std::int32_t i = 0; f.empty() && i < t.linkCount; ++i) {
        f = AIDATA_Animation("link animation", t.links[i].key);
        if (f.empty())
            f = AIDATA_Animation("link's next animation", t.links[i].value);
    }
    for (std::int32_t i = 0; f.empty() && i < t.recordCount; ++i)
        f = AIDATA_Animation("record animation", t.records[i].key);
    if (!f.empty())
        DEKETREE_Free();
    return f;
}

bool DEKETREE_Load() {
    DEKETREE_Free();
    if (!FILELOC_isready())
        return false;
    std::uint32_t size = 0;
    void* data = FILELOC_load(kDekeFile, 0x100, &size);
    if (!data)
        return false;
    const std::string fault = DEKETREE_Fault(static_cast<const std::uint8_t*>(data), size);
    HEAP_free(data);
    if (!fault.empty())
        FILELOC_damaged(kDekeFile, fault.c_str());
    return fault.empty();
}

void DEKETREE_Free() {
    AIANIMTREE_Free(&s_tree);
    s_tree = AnimTree();
    s_idCount = 0;
}

const AnimTree& DEKETREE_Get() {
    return s_tree;
}

std::int32_t DEKETREE_IdCount() {
    return s_idCount;
}

std::int32_t DEKETREE_Id(std::int32_t i) {
    return i >= 0 && i < s_idCount ? s_ids[i] : -1;
}

std::int32_t DEKE_HistoryNewest() {
    const DekeState& st = DEKE_State();
    return st.historyCount > 0 ? DEKE_HistoryAt(st.historyCount - 1) : -1;
}

// Index 0 is the oldest entry. With the head at slot 3 and two entries, index 0 reads slot 3 and
// index 1 wraps to slot 0.
std::int32_t DEKE_HistoryAt(std::int32_t i) {
    const DekeState& st = DEKE_State();
    if (i < 0 || i >= st.historyCount || st.historyCount > 4)
        return -1;
    return st.history[((st.historyHead & 3) + i) & 3];
}

void DEKE_HistoryPush(std::int32_t move) {
    DekeState& st = DEKE_State();
    if (st.historyCount < 0 || st.historyCount > 4)
        st.historyCount = 0;
    st.historyHead &= 3;
    if (st.historyCount == 4) {
        // The ring is full, so the oldest slot takes the new move and the head steps past it: with
        // the head at 1, slot 1 is rewritten and becomes the newest, and the head moves to 2.
        st.history[st.historyHead] = move;
        st.historyHead = (st.historyHead + 1) & 3;
        return;
    }
    st.history[(st.historyHead + st.historyCount) & 3] = move;
    ++st.historyCount;
}

void DEKE_HistoryDrop(std::int32_t k) {
    DekeState& st = DEKE_State();
    if (k < 0 || k >= st.historyCount || st.historyCount > 4)
        return;
    for (std::int32_t i = 0; i < k; ++i)
        st.history[(st.historyHead + i) & 3] = -1;
    st.historyHead = (st.historyHead + k) & 3;
    st.historyCount -= k;
}

bool DEKE_IsInDekeAnim(const CAIObject* actor) {
    AnimFrame f{};
    if (!actor || !actor->GetCurrentAnim(&f))
        return false;
    return f.anim == 69 || f.anim == 74 || f.anim == 79 || f.anim == 84;
}

// Starts an animation and returns true only if it did. It refuses one that is already playing, and
// a committed animation may only be replaced in its last four frames. DEKE_END_ANIM is not played
// at all: it stops the action and clears AICTL_DEKE.
bool DEKE_Play(CAIObject* actor, std::int32_t a, bool chained) {
    DekeState& st = DEKE_State();
    AnimTreeQuery q = Query(a, -1, 0, 0, Handling(actor));
    AIANIMTREE_FindRecord(&s_tree, &q);
    const bool hasRecord = q.found && q.variant;
    if (a == DEKE_END_ANIM) {
        if (CAnimRequest* r = AI_GetAnimRequest(actor))
            r->SetNodeFlags(0x80);
        actor->StopAction();
        ClearFlags(actor, AICTL_DEKE);
        return false;
    }
    AnimFrame f{};
    const bool playing = actor->GetCurrentAnim(&f);
    if (playing && f.anim == a)
        return false;
    // Special moves lift the commitment, so they can cut into an animation the next test would
    // protect.
    if (IsSpecial90(st.currentMove) || IsSpecial30(st.currentMove))
        st.committed = 0;
    // At frame 20 of 30 a committed animation has 10 frames left and stays; at frame 26 it has 4
    // and may give way.
    if (st.committed && playing && f.length - f.frame > 4.0f)
        return false;
    const std::int32_t tag = hasRecord ? q.recordTag : 0;
    st.committed = tag == 21 || tag == 1 || tag == 3;
    if (tag == 1 || tag == 3)
        st.computer = 0;
    actor->PlayAnim(a, chained ? 0x11 : 1, 1.0f, 0.0f, 4.0f, DEKE_OnAnimEvent, DEKE_Motion);
    if (OwnsPuck(actor))
        g_PuckPossession.ApplyHit(0);
    Dispatch(actor, hasRecord ? q.recordE : 0, a);
    return true;
}

bool DEKE_StartComputer(CAIObject* actor, std::int32_t side) {
    // While the team assignments run a person's player, his roles may plan
    // but not start anything.
    if (AI_GetSuspended())
        return false;
    const auto* skating = CLASS_cast<const tCanSkate*>(actor);
    if (!skating || !OwnsPuck(actor) || skating->actionMask || (Flags(actor) & AICTL_BUSY))
        return false;
    const std::int32_t start = kStarts[side == 0 ? 0 : 1][AIUTIL_Random(4) & 3];
    // Must come before DEKE_Play, which would otherwise obey a commitment left by the previous
    // deke.
    Reset(DEKE_State(), actor, true);
    DEKE_Play(actor, start, false);
    SetFlags(actor, AICTL_DEKE | AICTL_BUSY);
    if (OwnsPuck(actor))
        g_PuckPossession.ApplyHit(11);
    return true;
}

// Unlike a computer's start, this one does not ask for the puck. It empties the history, so no
// move from an earlier deke can pick an animation.
bool DEKE_StartPerson(CAIObject* actor) {
    if ((Flags(actor) & AICTL_BUSY) || actor->solverNode)
        return false;
    DekeState& st = DEKE_State();
    Reset(st, actor, false);
    for (std::int32_t& h : st.history)
        h = -1;
    st.historyHead = st.historyCount = 0;
    DEKE_Play(actor, 69, true);
    SetFlags(actor, AICTL_DEKE | AICTL_BUSY);
    return true;
}

// Files a move by its number: 30 to 80 and 90 to 97 each wait in a single slot where a newer one
// replaces the older, the rest become the current move and join the history. Zero is not stored
// there, nor is a repeat of the newest, so 2, 2, 5 is kept as 2, 5.
bool DEKE_NoteInput(CAIObject* actor, std::int32_t move) {
    if (!actor || !(Flags(actor) & AICTL_DEKE))
        return false;
    DekeState& st = DEKE_State();
    if (IsSpecial30(move)) {
        st.pending30 = move;
    } else if (IsSpecial90(move)) {
        st.pending90 = move;
    } else {
        st.currentMove = move;
        if (move != 0 && move != DEKE_HistoryNewest())
            DEKE_HistoryPush(move);
    }
    return true;
}

// Sets the same flag as a real loss of the puck, so the next animation event ends the deke or
// falls back on the history unless a special move is pending.
bool DEKE_MarkInput(CAIObject* actor) {
    if (!actor || !(Flags(actor) & AICTL_DEKE))
        return false;
    DEKE_State().puckLost = 1;
    return true;
}

// Drives the chain, called with the playing animation's node. The loss of the puck is noted first
// because step 3 chooses its branch by puckLost, and the flag test at the end comes last because
// the steps above may have cleared AICTL_DEKE.
void DEKE_OnAnimEvent(CAnimCtrl* node) {
    const CAnimRequest* request = node ? node->request : nullptr;
    CAIObject* actor = request ? AI_GetObject(request->index) : nullptr;
    if (!actor)
        return;
    DekeState& st = DEKE_State();
    const auto a = static_cast<std::int32_t>(node->tag);
    const float fv = node->currentFrame;
    const auto f = fv == fv && std::fabs(fv) < 1e9f ? static_cast<std::int32_t>(fv) : 0;
    const std::int32_t rangeOff = (node->flags & 0x200) ? 1 : 0;
    const std::int32_t handling = Handling(actor);

    // 1. The puck: lost, or the tree's shot or pass on this frame.
    if (!OwnsPuck(actor)) {
        if (Flags(actor) & AICTL_DEKE) {
            st.currentMove = DEKE_MOVE_LOST;
            // Not pushed again while it is the newest, so a loss seen on many events does not
            // flush the earlier moves out of the ring.
            if (DEKE_HistoryNewest() != DEKE_MOVE_LOST)
                DEKE_HistoryPush(DEKE_MOVE_LOST);
            st.puckLost = 1;
        }
    } else {
        AnimTreeQuery q = Query(a, f, 0, 0, handling);
        AIANIMTREE_FindRecord(&s_tree, &q);
        if (q.found && q.variant) {
            if (q.recordTag == 1 || q.recordTag == 3) {
                const auto* s = CLASS_cast<const tSkater*>(actor);
                SHOT_TakeFromDeke(actor, s && IsPersonWithZones(actor) ? s->shotTarget : -1);
            } else if (q.recordTag == 2) {
                PASS_Quick(actor, st.passDirection, 2);
            }
        }
    }

    // 2. A defender he went past.
    if (const CAIObject* d = AI_GetObject(st.beatenDefender)) {
        const std::int32_t o = OctantOf(actor, d);
        if (o >= 3 && o <= 5)
            ZRVBC_BroadcastEvent(EV_DEFENDER_BEATEN, actor->handle, d->handle,
                                 actor->controller >= 0 ? 3 : 1, 0);
    }

    // 3. The next animation.
    AnimTreeQuery q{};
    bool matched = false, special = false, from90 = false;
    std::int32_t used = -1;
    auto tryMove = [&](std::int32_t condition) {
        q = Query(a, f, rangeOff, condition, handling);
        AIANIMTREE_FindNode(&s_tree, &q);
        return q.found == 1;
    };
    auto searchHistory = [&] {
        // Oldest first. Moves older than the match are dropped, while the match itself stays as
        // the oldest entry.
        for (std::int32_t i = 0; i < 4 && i < st.historyCount; ++i) {
            const std::int32_t move = DEKE_HistoryAt(i);
            if (move == -1)
                break;
            if (tryMove(move)) {
                DEKE_HistoryDrop(i);
                st.currentMove = move;
                used = move;
                matched = true;
                return;
            }
        }
    };
    // A lost puck with nothing pending ends the deke at once, unless a 90 to 97 move has been
    // used; then the history may still supply an animation. Pending moves of 30 to 80 go before
    // those of 90 to 97, and both before the history. One with no matching node stays pending for
    // the next event.
    if (st.puckLost && st.pending90 < 0 && st.pending30 < 0) {
        if (!st.special90Used) {
            EndNow(node);
            return;
        }
        searchHistory();
    } else if (st.pending30 >= 0) {
        if (AISOLVER_StartPuckReception(actor, 1, 0)) {
            ClearFlags(actor, AICTL_DEKE);
            EndNow(node);
            return;
        }
        special = true;
        if (tryMove(st.pending30)) {
            used = st.currentMove = st.pending30;
            st.pending30 = -1;
            st.special30Used = 1;
            matched = true;
        }
    } else if (st.pending90 >= 0) {
        special = from90 = true;
        if (tryMove(st.pending90)) {
            used = st.currentMove = st.pending90;
            st.pending90 = -1;
            matched = true;
        }
    } else {
        searchHistory();
    }
    if (matched && q.resultA > 0) {
        if (from90)
            st.special90Used = 1;
        // BUSY is lifted first and returns only if DEKE_Play took the animation, so a refusal or
        // DEKE_END_ANIM leaves it off.
        ClearFlags(actor, AICTL_BUSY);
        if (DEKE_Play(actor, q.resultA, !special))
            SetFlags(actor, AICTL_DEKE | AICTL_BUSY);
        const CAIStateMachine* m = AI_GetStateMachine(actor->handle);
        if (used == DEKE_MOVE_LOST && m && m->current == CGlideState::Get()) {
            CONTROL_ClearDekeControl(actor);
            return;
        }
    }

    // 4. The end of the animation: its link, else the deke may end.
    if (node->frameCount - node->currentFrame <= 4.0f) {
        AnimTreeQuery link = Query(a, f, 0, 0, handling);
        AIANIMTREE_FindLink(&s_tree, &link);
        if (link.linkValue >= 0)
            DEKE_Play(actor, link.linkValue, true);
        else if (st.puckLost || st.computer)
            ClearFlags(actor, AICTL_DEKE);
    }

    // 5. Out of the deke: the action ends on time.
    if (!(Flags(actor) & AICTL_DEKE))
        AIACTION_EndOnTime(node);
}

// Moves the skater one step by the animation's drive, split into a part ahead and a push to the
// side. Angles count from positive z towards positive x, hence sine for x and cosine for z.
void DEKE_Motion(CAIObject* actor) {
    if (!actor)
        return;
    AITrajView tr = AI_Traj(actor);
    const float s0 = *tr.speed;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    float drive = cur.has ? cur.driveSpeed : 0.0f;
    const float offset = cur.has ? cur.driveDirection : 0.0f;
    if (cur.has)
        tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
    // The drive may fall by at most 0.4 percent a step: from a speed of 20 it is at least 19.92.
    if (drive < 0.996f * s0)
        drive = 0.996f * s0;
    const DekeState& st = DEKE_State();
    if (IsSpecial30(st.currentMove)) {
        tr.SetHeading(tr.Facing() + CAngle(offset));
        AIMOTION_Step(actor);
        return;
    }
    const CTactician* order = AI_GetTactician(actor->handle);
    float vx, vz;
    if (DEKE_IsInDekeAnim(actor)) {
        // Stick-handling follows the order's target actor; without a turn
        // from the steering the heading drifts back towards the facing.
        bool steered = false;
        if (order && order->targetActor) {
            if (CAIStateMachine* m = AI_GetStateMachine(actor->handle))
                m->turnAngle = tr.Heading() - tr.Facing();
            steered = CTactician::SteerToTarget(actor);
        }
        const CAngle h = steered ? tr.Heading() : CAngle::Lerp(tr.Heading(), tr.Facing(), 0.1f);
        vx = drive * MATH_sin(h.value);
        vz = drive * MATH_cos(h.value);
    } else {
        // Only the part of the drive along the facing counts here; an offset of 60 degrees leaves
        // half of it, and the rest comes in with the push below.
        const float along = drive * MATH_cos(offset);
        vx = along * MATH_sin(tr.Facing().value);
        vz = along * MATH_cos(tr.Facing().value);
    }
    // At speed 20 the cap is 20.9, and a skater at rest may still reach 3. It applies before the
    // sideways push, which can therefore exceed it.
    const float cap = 1.045f * s0 > 3.0f ? 1.045f * s0 : 3.0f;
    Limit(&vx, &vz, cap);
    // The sideways push of the animation's drive.
    const float push = drive * MATH_sin(offset) * 1.08f;
    const float side = tr.Facing().value + kAnglePi / 2;
    vx += push * MATH_sin(side);
    vz += push * MATH_cos(side);
    // Never faster than the movement order allows (no order: no limit).
    if (order && order->topSpeed > 0)
        Limit(&vx, &vz, order->topSpeed);
    const float speed = MATH_sqrt(vx * vx + vz * vz);
    // At rest the heading is kept, since a zero vector has no direction.
    if (speed > 0)
        tr.SetHeading(CAngle(MATH_atan2(vx, vz)));
    tr.SetSpeed(speed);
    AIMOTION_Step(actor);
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(DEKE_Motion);
ANIMCALLBACK_NAMED(DEKE_OnAnimEvent);
} // namespace

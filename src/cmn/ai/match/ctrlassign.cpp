/*
 * Decides which skater each controller slot drives. CTRLASSIGN_Update is the regular pass: it
 * serves the slots in an order that fits the situation, and Assign picks a player for each. Links
 * are made in CTRLASSIGN_SetPlayer and undone in CTRLASSIGN_ReleaseSlot, which write the slot, the
 * skater record, the AI object and the control layer together. SetPlayer refuses a skater held by
 * another slot, so whoever is served first gets him. CTRLASSIGN_Init has to run before any of
 * this, because a zeroed slot would read as team 0 with player 0.
 */
#include "cmn/ai/match/ctrlassign.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/roles.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/settings.h"

#include <cstring>

CtrlAssignState g_CtrlAssign;

namespace {
CtrlAssignState& A = g_CtrlAssign;

// Preferred positions of the slots that ask for one, by index within the team.
constexpr std::int8_t kSetupPositions[6] = {4, 3, 5, 1, 2, 0};
// Who takes the draw: the centre first, the goalie last.
constexpr std::int8_t kFaceoffOrder[6] = {4, 3, 5, 1, 2, 0};

// Line position n is word n + 2 of the team's on-ice line record.
std::int32_t LinePlayer(const Coach* c, std::int32_t position) {
    // Position 4 reads word 6. A position outside 0..7 gives -1, the same as no player.
    return position >= 0 && position < 8 ? c->line[position + 2] : -1;
}

bool ValidSlot(std::int32_t s) {
    return s >= 0 && s < CTRLASSIGN_SLOTS;
}

// A face-off with a draw: the one that opens a penalty shot or a shoot-out
// attempt (clock stopped) has none, and its shooter stays with the attempt's
// controller.
bool DrawRunning() {
    return FACEOFF_GetSpotKind() != 0 && !CLOCK_IsStopped();
}

bool PenaltyShot() {
    // Outside a shoot-out, a penalty shot is recognised by a stopped clock together with a shooter
    // who has a record.
    return GAME_IsShootout() || (CLOCK_IsStopped() && SKATER_Get(GAME_GetShooter()));
}

void Clear(std::int32_t s) {
    // Release comes first, while the slot still names its player; the slot's team is kept.
    CTRLASSIGN_ReleaseSlot(s);
    CtrlSlot& slot = A.slot[s];
    slot.position = -1;
    slot.flags = 0;
}

// The slot that may take a player wanted by one slot of the team only: the
// designated one, else the first to ask.
void TakeExclusive(std::int32_t s, std::int32_t target) {
    const CtrlSlot& slot = A.slot[s];
    const Skater* p = SKATER_Get(target);
    const std::uint8_t designated = A.designated[slot.team & 1];
    // With no designation (0xFF) a slot may have the player if he is free or already its own. A
    // slot that is turned down also loses the player it had, so it drives no one in the meantime.
    const bool mine = designated != 0xFF ? designated == s
                                         : p && (p->controllerslot < 0 || p->controllerslot == s);
    if (!p || !mine || !CTRLASSIGN_SetPlayer(target, s))
        CTRLASSIGN_ReleaseSlot(s);
}

bool Available(const Skater* p, std::int32_t s) {
    return p && p->status == 2 && (p->controllerslot < 0 || p->controllerslot == s);
}

// Finds the next player a switch may go to, in the order of the on-ice list, which ends at the
// first negative entry. Players under control, those off the ice and the team's last two switch
// targets are passed over, so repeated switches move through the team instead of bouncing between
// two men. Gives -1 when no one is left.
std::int32_t NextFree(std::int32_t team) {
    const Coach* c = COACH_Get(team);
    for (std::int32_t i = 0; i < 8 && c->onice[i] >= 0; ++i) {
        const Skater* p = SKATER_Get(c->onice[i]);
        if (!p || p->faceoffrole == 0 || p->controllerslot >= 0 || p->status != 2)
            continue;
        if (p->behaviourstate == 6 || p->behaviourstate == 9 || p->behaviourstate == 10)
            continue;
        if (p->handle == A.lastswitched[team][0] || p->handle == A.lastswitched[team][1])
            continue;
        return p->handle;
    }
    return -1;
}

// Picks the slot's player by the first case that applies: a fixed position, a fight, a busy player
// who is kept, a draw, a penalty shot, then ordinary play. The order matters, since each case
// returns and hides those below it.
void Assign(std::int32_t s) {
    CtrlSlot& slot = A.slot[s];
    const std::int32_t team = slot.team & 1;
    const Coach* c = COACH_Get(team);
    if (slot.position >= 0 && slot.position < 8) {
        std::int32_t h = LinePlayer(c, slot.position);
        // If line position 0 is empty, position 6 stands in for it.
        if (slot.position == 0 && h < 0)
            h = LinePlayer(c, 6);
        if (h < 0 || !CTRLASSIGN_SetPlayer(h, s))
            CTRLASSIGN_ReleaseSlot(s);
        return;
    }
    // A fight comes before a busy player: no one but the fighters is driven
    // while it lasts.
    if (FIGHT_IsActive()) {
        const FighterRecord* f = FIGHT_GetFighterRecord(team);
        TakeExclusive(s, f ? f->actor : -1);
        return;
    }
    const Skater* current = SKATER_Get(slot.player);
    if (current && current->busy)
        return;
    if (DrawRunning()) {
        // The slot's own player counts as available, so a slot that holds the centre keeps him on
        // later passes, and the team's next slot moves on to position 3.
        for (std::int8_t pos : kFaceoffOrder) {
            const std::int32_t h = LinePlayer(c, pos);
            if (Available(SKATER_Get(h), s)) {
                if (!CTRLASSIGN_SetPlayer(h, s))
                    CTRLASSIGN_ReleaseSlot(s);
                return;
            }
        }
        CTRLASSIGN_ReleaseSlot(s);
        return;
    }
    if (PenaltyShot()) {
        const std::int32_t shooter = GAME_GetShooter();
        // Outside a shoot-out the shooting side follows from the handle, as handles are grouped by
        // team.
        const std::int32_t shooting =
            GAME_IsShootout() ? MATCH().shootingside : shooter / AI_SKATERS_PER_TEAM;
        std::int32_t target = shooter;
        // The other side's target is the goalie in the net, or line position 0 when the net is
        // empty.
        if (team != shooting)
            target = c->goalieInNet ? COACH_GoalieInNetHandle(c) : LinePlayer(c, 0);
        TakeExclusive(s, target);
        return;
    }
    // In play a controller keeps his player while he is on the ice.
    if (current && current->status == 2 && current->team == team)
        return;
    CTRLASSIGN_SwitchPlayer(s);
    // The slot is read again because the switch may have found no one and left the old player in
    // place; he is released if he is no longer on the ice.
    const Skater* now = SKATER_Get(A.slot[s].player);
    if (!now || now->status != 2)
        CTRLASSIGN_ReleaseSlot(s);
}

void AssignOrClearAll() {
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        if (A.slot[s].team >= 0)
            Assign(s);
        else
            Clear(s);
    }
}

// Shifts which slot of a team is served first. With two controllers and count 3, k is 1: the
// second slot chooses first, and the closing pass gives the first slot what remains. This works on
// free players; those already held stay with their slots.
void Rotate(std::int32_t count) {
    for (std::int32_t team = 0; team < 2; ++team) {
        const std::int32_t n = CTRL_GetSideControllerCount(team);
        if (n <= 0)
            continue;
        // Adding n before the second remainder keeps k in 0..n-1 even for a negative count.
        const std::int32_t k = ((count % n) + n) % n;
        std::int32_t j = 0;
        for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
            if (A.slot[s].team != team)
                continue;
            if (j >= k)
                Assign(s);
            ++j;
        }
    }
    // Serves the slots skipped above and clears those without a team; slots already served go
    // through Assign again and meet their own player.
    AssignOrClearAll();
}

bool IsFighter(std::int32_t handle) {
    return FIGHT_GetFighterRecordOf(handle) != nullptr;
}

// The switches, calls, face-off and fight input a person's buttons ask for.
class AssignControlMatch final : public ControlMatch {
public:
    // The three kinds of switch all lead to the same choice of player.
    void ShortSwitch(int controller) override { CTRLASSIGN_SwitchPlayer(controller); }
    void LongSwitch(int controller) override { CTRLASSIGN_SwitchPlayer(controller); }
    void LockedSwitch(int controller) override { CTRLASSIGN_SwitchPlayer(controller); }
    void FaceoffAction(CAIObject* taker, int octant) override {
        if (taker)
            TFACE_ChooseDraw(SKATER_Get(taker->handle), octant);
    }
    void FightInput(CAIObject* fighter, int action) override {
        if (fighter)
            FIGHT_SetInput(fighter->handle, action);
    }
    bool InFight(const CAIObject* player) override {
        // Both tests are needed: the player must have a fighter record and the fight must be in
        // states 1 to 6.
        return player && FIGHT_IsActive() && IsFighter(player->handle);
    }
};
AssignControlMatch s_controlmatch;

// A slot with a fixed position stays with that position's player; CTRLASSIGN_OnReceiver passes
// over such slots.
bool Locked(std::int32_t slot) {
    return A.slot[slot].position >= 0;
}

// One indicator handed to the renderer.
void PostIndicator(const CtrlIndicator& e, std::uint8_t flags) {
    CUE_Post(CueIndicator{e.slot, e.handle, e.possession, e.gauge, flags});
}
} // namespace

CtrlIndicatorName CTRLASSIGN_IndicatorName(std::int32_t slot) {
    const std::uint32_t setting = SHELL_Settings()->names;
    if (setting == 1 || setting == 2)
        return CTRL_NAME_PLAYER;
    // A profile name needs a slot, so a player without a controller gets no name under setting 3.
    if (setting == 3 && slot >= 0)
        return CTRL_NAME_PROFILE;
    return CTRL_NAME_NONE;
}

void CTRLASSIGN_Init() {
    SHOOTMACHINE_InitTables();
    std::memset(&A, 0, sizeof A);
    // Zero is a valid team, player and position, so "none" has to be written as -1 after the
    // memset.
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        CtrlSlot& slot = A.slot[s];
        slot.team = -1;
        slot.index = static_cast<std::int8_t>(s);
        slot.player = -1;
        slot.position = -1;
    }
    A.designated[0] = A.designated[1] = 0xFF;
    // Filling each byte with 0xFF makes every entry -1, which matches no handle in NextFree.
    std::memset(A.lastswitched, -1, sizeof A.lastswitched);
    for (std::int32_t h = 0; h < AI_SKATER_HANDLES; ++h)
        if (Skater* p = SKATER_Get(h))
            p->controllerslot = -1;
}

void CTRLASSIGN_ConnectControl() {
    CONTROL_ResetState();
    CONTROL_InitButtonMap();
    // The control layer is handed a pointer to a static object, which therefore outlives any
    // match.
    CONTROL_SetMatch(&s_controlmatch);
}

void CTRLASSIGN_LoadFromSetup() {
    const std::uint32_t mask = g_GameData.activeControllers & 0xFFFF;
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        // Released before the team changes, because the release reports the slot's old team to the
        // control layer.
        CTRLASSIGN_ReleaseSlot(s);
        CtrlSlot& slot = A.slot[s];
        const bool active = (mask >> s) & 1;
        // Six slots belong to each team: slot 7 is on team 1, and with flag 0x02 set it asks for
        // kSetupPositions[1], which is position 3.
        slot.team = static_cast<std::int8_t>(active ? s / 6 : -1);
        slot.position = static_cast<std::int8_t>(
            active && (g_GameData.slotFlags[s] & 0x02) ? kSetupPositions[s % 6] : -1);
    }
}

void CTRLASSIGN_SetActive(bool on) {
    MATCH().ctrlassign = on ? 1 : 0;
    if (on)
        for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s)
            A.slot[s].index = static_cast<std::int8_t>(s);
}

// Links a player and a slot in both directions; false when the player is unknown, held by another
// slot or kept out by a fight. It never takes a player from another slot: callers release him
// first. Calling it again for the same pair is allowed and runs all the steps below once more.
bool CTRLASSIGN_SetPlayer(std::int32_t player, std::int32_t slot) {
    Skater* p = SKATER_Get(player);
    if (!p || !ValidSlot(slot))
        return false;
    if (p->controllerslot >= 0 && p->controllerslot != slot)
        return false;
    CtrlSlot& s = A.slot[slot];
    // The old player is let go before the fight check, so a refusal there leaves the slot empty
    // and not with its former player.
    if (s.player >= 0 && s.player != player)
        CTRLASSIGN_ReleaseSlot(slot);
    if (FIGHT_IsActive() && !IsFighter(player))
        return false;
    p->controllerslot = slot;
    // Handles run from 0 to 40, so they fit the signed byte.
    s.player = static_cast<std::int8_t>(player);
    p->humancontrol = 1;
    p->switched = 1;
    AIOBJ_SetHumanControl(player, true);
    CONTROL_Bind(slot, s.team, player, Locked(slot));
    CAIObject* actor = AIOBJ_Get(player);
    if (!SKATER_IsGoalie(player) && actor && !actor->solverNode)
        actor->shoot.OnPuckReleased();
    return true;
}

// Undoes what CTRLASSIGN_SetPlayer set up. It may be called for an empty slot, which is then
// simply bound to no player again.
void CTRLASSIGN_ReleaseSlot(std::int32_t slot) {
    if (!ValidSlot(slot))
        return;
    CtrlSlot& s = A.slot[slot];
    // The skater is handed back to the computer only if he still points to this slot; a stale slot
    // would otherwise cut off the controller that has him now.
    if (Skater* p = SKATER_Get(s.player); p && p->controllerslot == slot) {
        p->controllerslot = -1;
        p->humancontrol = 0;
        if (SKATER_IsGoalie(p->handle))
            p->humangoalie = 0;
        AIOBJ_SetHumanControl(p->handle, false);
    }
    s.player = -1;
    CONTROL_Bind(slot, s.team, -1, false);
}

void CTRLASSIGN_ReleasePlayer(std::int32_t player) {
    // Goes through the slot the player names, so both ends of the link are undone.
    if (const Skater* p = SKATER_Get(player); p && p->controllerslot >= 0)
        CTRLASSIGN_ReleaseSlot(p->controllerslot);
}

void CTRLASSIGN_ReleaseAll() {
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s)
        CTRLASSIGN_ReleaseSlot(s);
}

void CTRLASSIGN_Update() {
    // A snapshot restore hands every actor back to the computer (Reinit);
    // the restored slots take their players again.
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s)
        if (const CAIObject* a = AIOBJ_Get(A.slot[s].player); a && a->controller != s)
            AIOBJ_SetHumanControl(A.slot[s].player, true);
    // With assignment switched off, every slot loses its player, position and flags on each
    // update.
    if (!MATCH().ctrlassign) {
        for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s)
            Clear(s);
        return;
    }
    // Slots with a fixed position are served first, since another slot could otherwise take their
    // man and SetPlayer would refuse him.
    if (!GAME_IsShootout())
        for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s)
            if (A.slot[s].team >= 0 && A.slot[s].position >= 0)
                Assign(s);
    if (DrawRunning())
        Rotate(GAMEFLOW_GetFaceoffCount());
    else if (GAME_IsShootout())
        Rotate(SHOOTOUT_GetAttemptCount() / 2);
    else
        AssignOrClearAll();
}

void CTRLASSIGN_SwitchPlayer(std::int32_t slot) {
    if (!ValidSlot(slot) || A.slot[slot].team < 0)
        return;
    const std::int32_t team = A.slot[slot].team & 1;
    // Looked up while the slot still holds its player, who is thus passed over as controlled. If
    // no one is free, the slot and the switch history stay as they are.
    const std::int32_t h = NextFree(team);
    if (h < 0)
        return;
    // The newest target goes to entry 0 and the one before it to entry 1; NextFree avoids both.
    A.lastswitched[team][1] = A.lastswitched[team][0];
    A.lastswitched[team][0] = static_cast<std::int8_t>(h);
    A.switchtick[team] = g_ZRVTimer.m_sim.GetRaw() / CGameTimer::kUnitsPerTick;
    CTRLASSIGN_ReleaseSlot(slot);
    CTRLASSIGN_SetPlayer(h, slot);
}

// Gives a controller to a player who is receiving the puck, if his side has one and he has none. A
// slot flagged CTRLASSIGN_TAKESRECEIVER comes first; failing that, the slot whose player is
// farthest from the receiver is moved. Slots with a fixed position are left out of both searches.
void CTRLASSIGN_OnReceiver(std::int32_t player) {
    const Skater* p = SKATER_Get(player);
    if (!p || p->controllerslot >= 0 || !CTRL_SideHasController(p->team))
        return;
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        CtrlSlot& slot = A.slot[s];
        if (slot.team == p->team && slot.player >= 0 && slot.position < 0 &&
            (slot.flags & CTRLASSIGN_TAKESRECEIVER)) {
            // The flag works once: it is cleared before the link is tried, whether or not the link
            // succeeds.
            slot.flags &= ~CTRLASSIGN_TAKESRECEIVER;
            CTRLASSIGN_SetPlayer(player, s);
            return;
        }
    }
    std::int32_t best = -1;
    // Starts below zero so that even a distance of 0 makes a slot a candidate. Squared distances
    // are enough, as only their order counts.
    float farthest = -1;
    for (std::int32_t s = 0; s < CTRLASSIGN_SLOTS; ++s) {
        const CtrlSlot& slot = A.slot[s];
        if (slot.team != p->team || slot.player < 0 || slot.position >= 0)
            continue;
        const float d = AIUTIL_DistSq(SKATER_Get(slot.player), p);
        if (d > farthest) {
            farthest = d;
            best = s;
        }
    }
    if (best >= 0) {
        CTRLASSIGN_ReleaseSlot(best);
        CTRLASSIGN_SetPlayer(player, best);
    }
}

void GAME_SwitchControlToCarrier(std::int32_t player) {
    const CAIObject* actor = AIOBJ_Get(player);
    // Only a carrier driven by the computer needs a controller; one already under control is left
    // alone.
    if (!MATCH().ctrlassign || !actor || actor->controller >= 0)
        return;
    CTRLASSIGN_OnReceiver(player);
}

void CTRLASSIGN_SetDesignated(std::int32_t slot, std::int32_t team) {
    // An invalid slot number clears the team's designation to 0xFF, after which TakeExclusive goes
    // by who asks first.
    if (team == 0 || team == 1)
        A.designated[team] = ValidSlot(slot) ? static_cast<std::uint8_t>(slot) : 0xFF;
}

void CTRLASSIGN_SetAttemptControllers(std::int32_t shooter, std::int32_t checker) {
    // Designates the slots that hold the two players at this moment, so it must be called before
    // they are released. A player without a controller leaves his team's earlier designation in
    // force.
    for (std::int32_t h : {shooter, checker})
        if (const Skater* p = SKATER_Get(h); p && p->controllerslot >= 0)
            CTRLASSIGN_SetDesignated(p->controllerslot, p->team);
}

// Averages the places of all controlled players, or uses the puck's place when there are none.
// Without a puck either, x and z keep the caller's values, so they should be set beforehand.
void CTRLASSIGN_HumanCentre(float& x, float& z) {
    float sx = 0, sz = 0;
    int n = 0;
    for (const CtrlSlot& slot : A.slot) {
        if (const Skater* p = SKATER_Get(slot.player)) {
            sx += p->position[0];
            sz += p->position[2];
            ++n;
        }
    }
    if (n > 0) {
        x = sx / static_cast<float>(n);
        z = sz / static_cast<float>(n);
    } else if (const tPuck* puck = PUCK_Get()) {
        x = puck->position[0];
        z = puck->position[2];
    }
}

// Posts an indicator for each player to be shown and writes the same list for the replay: one
// count byte, then four bytes for each entry, so three entries take 13 bytes. Gives the bytes
// written, or 0 without a usable buffer.
std::int32_t CTRLASSIGN_RecordIndicators(std::uint8_t* out, std::int32_t capacity) {
    if (!out || capacity < 1)
        return 0;
    const std::uint32_t setting = SHELL_Settings()->indicatorDisplay;
    std::int32_t count = 0;
    for (std::int32_t h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h) {
        const Skater* p = SKATER_Get(h);
        if (!p || p->status != 2)
            continue;
        const bool carrier = g_PuckPossession.carrier == h;
        // Controlled players and the carrier are shown under any setting; 1 adds the on-ice
        // players of sides with a controller, 2 everyone on the ice.
        const bool shown = p->controllerslot >= 0 || carrier ||
                           (setting == 1 && CTRL_SideHasController(p->team)) || setting == 2;
        // Tests the size with the new entry included: a capacity of 9 holds two entries. A player
        // who does not fit is neither recorded nor posted.
        if (!shown || 1 + 4 * (count + 1) > capacity)
            continue;
        float gauge = 0;
        if (carrier)
            gauge = AI_GetPossessionGauge();
        else if (p->controllerslot >= 0)
            gauge = p->gauge;
        // A damaged save can restore any float: not a number shows empty.
        gauge = !(gauge > 0) ? 0 : gauge > 1 ? 1 : gauge;
        // A gauge of 0.5 is stored as 63, and a carrier without a controller keeps slot -1.
        CtrlIndicator e{static_cast<std::int8_t>(p->controllerslot), static_cast<std::uint8_t>(h),
                        static_cast<std::uint8_t>(carrier ? 1 : 0),
                        static_cast<std::uint8_t>(gauge * 127)};
        // Bit 0 is possession. The bits added below go to the renderer but not into the recorded
        // entry.
        std::uint8_t flags = e.possession;
        if (!SKATER_IsGoalie(h)) {
            if (AI_IsSpecialRole(h)) {
                flags |= 0x08;
            } else {
                if (AI_IndicatorRatingTest(h, 0))
                    flags |= 0x02;
                if (AI_IndicatorRatingTest(h, 1))
                    flags |= 0x80;
                const std::int32_t t = AI_IndicatorRatingTest(h, 2);
                flags |= t == 1 ? 0x04 : t == 2 ? 0x40 : 0;
            }
        }
        PostIndicator(e, flags);
        std::memcpy(out + 1 + 4 * count, &e, sizeof e);
        ++count;
    }
    // The count goes in last, once it is known how many entries were written.
    out[0] = static_cast<std::uint8_t>(count);
    return 1 + 4 * count;
}

void CTRLASSIGN_ApplyIndicators(const std::uint8_t* list, std::int32_t size) {
    if (!list || size < 1 || 1 + 4 * static_cast<std::int32_t>(list[0]) > size)
        return; // a damaged replay record is dropped whole
    for (std::int32_t i = 0; i < list[0]; ++i) {
        CtrlIndicator e;
        // Copied out because entries start at odd offsets behind the count byte, where a direct
        // cast could be misaligned.
        std::memcpy(&e, list + 1 + 4 * i, sizeof e);
        // The record holds no rating or role bits, so a played-back indicator carries possession
        // alone.
        PostIndicator(e, static_cast<std::uint8_t>(e.possession & 1));
    }
}

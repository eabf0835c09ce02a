/*
 * Turns a controller's pad words into the actions of the player he drives. CONTROL_UpdatePlayer
 * decodes the pad into the shared ControlPad, then hands the tick to one set of buttons (fight,
 * faceoff, goalie, carrier, deke or no puck) and in the last four cases goes on to skating. The
 * handlers keep charges, pending presses and one-shot marks in the ControllerRecord between ticks,
 * while ControlPad is valid only for the player being processed. A switch can rebind the
 * controller midway, so the handle is compared again before more is done for the old player.
 */
#include "cmn/ai/team/ctrlplayer.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/deke.h"
#include "cmn/ai/team/offence/shot.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/shell/gametimer.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

constexpr std::int32_t kSwitchLongTicks = 6;
// Game-timer units for a full gauge: a pass held for 3300 units shows 0.5, and a hit charged for
// 4950 units shows 0.5.
constexpr float kPassChargeUnits = 6600.0f;
constexpr float kCheckChargeUnits = 9900.0f;
constexpr std::int32_t kTick = CGameTimer::kUnitsPerTick;
constexpr std::int32_t kGoalieClear = 4950;
constexpr std::int32_t kGoalieCarryTicks = 80;
constexpr float kAnimEndFrames = 3.0f; // frames before the end at which the beat move ends

// The sector bounds of the deke moves, in degrees (354 and 355 stand where a
// regular eighth would put 270 and 315).
const std::int32_t kDekeSectorDegrees[8] = {5, 45, 90, 135, 180, 225, 354, 355};
CAngle s_dekesectors[8];

std::int32_t Now() {
    return g_ZRVTimer.m_sim.GetRaw();
}

ControllerRecord* RecordOf(const CAIObject* a) {
    if (!a || a->controller < 0 || a->controller >= CONTROL_CONTROLLERS)
        return nullptr;
    // Only the player the controller is bound to reads its pad.
    ControllerRecord& r = CONTROL_Get().rec[a->controller];
    return r.controlledHandle == a->handle ? &r : nullptr;
}

std::uint32_t ControlFlags(const CAIObject* a) {
    const SAIControl* c = AI_GetControlRecord(a->handle);
    return c ? c->flags : 0;
}

// Handles above 40 have no gauge; they get a shared dummy that is zeroed at each call, so callers
// can write without a range test of their own.
float& PassCharge(const CAIObject* a) {
    static float none;
    return a->handle <= 40 ? CONTROL_Get().passCharge[a->handle] : (none = 0);
}
float& CheckCharge(const CAIObject* a) {
    static float none;
    return a->handle <= 40 ? CONTROL_Get().checkCharge[a->handle] : (none = 0);
}

bool Pressed(std::uint32_t mask) {
    return (CONTROL_Pad().buttonsPressed & mask) != 0;
}
bool Held(std::uint32_t mask) {
    return (CONTROL_Pad().buttonsHeld & mask) != 0;
}
bool Released(std::uint32_t mask) {
    return (CONTROL_Pad().buttonsReleased & mask) != 0;
}

bool IsGoalie(const CAIObject* a) {
    return a->kind == 1;
}

int HandOf(const CAIObject* a) {
    const Skater* s = SKATER_Get(a->handle);
    return s ? s->hand : 0;
}

// Word 0 holds two direction bytes, the level in bits 16-17 and 14 buttons from bit 18; word 1
// holds the right stick's direction from bit 2 and its level from bit 18. Edges come from the last
// decode: 0x6 held before and 0xA now gives pressed 0x8 and released 0x4.
void CONTROL_DecodePad(ControllerRecord& r, int controller) {
    const PadInput& in = CONTROL_Get().pads;
    const std::uint32_t w0 = in.words[controller][0];
    const std::uint32_t w1 = in.words[controller][1];
    ControlPad& p = CONTROL_Pad();
    p.stickDir = w0 & 0xFF;
    if (DEBUGFLAGS_IsSet(9)) // debug feature 9: the stick reads turned about
        p.stickDir = (p.stickDir + 0x80) & 0xFF;
    p.stickDir2 = (w0 >> 8) & 0xFF;
    p.moveLevel = static_cast<std::int32_t>((w0 >> 16) & 3);
    // Kept apart from moveLevel, which the speed burst may raise to 3, so later tests still see
    // the stick's real level.
    p.stickLevel = p.moveLevel;
    p.buttonsHeld = (w0 >> 18) & 0x3FFF;
    p.buttonsPressed = p.buttonsHeld & ~r.padHistory;
    p.buttonsReleased = r.padHistory & ~p.buttonsHeld;
    p.buttonsUp = ~p.buttonsHeld & 0x3FFF;
    p.rightDir = (w1 >> 2) & 0xFF;
    p.rightLevel = static_cast<std::int32_t>((w1 >> 18) & 0xFF);
    p.extra = (w1 >> 26) & 0xF;
    // Stored after both edges are taken; any earlier and no press or release would show.
    r.padHistory = p.buttonsHeld;
    // A press stays latched while its button is held, until a handler clears it; letting go drops
    // it.
    r.latchedPresses = (r.latchedPresses | p.buttonsPressed) & p.buttonsHeld;
}

// ControlPad is shared, so a player without a record would otherwise act on the buttons and level
// of the one decoded before him. The directions may stay, since level 0 means the stick is at
// rest.
void ClearDecoded() {
    ControlPad& p = CONTROL_Pad();
    p.buttonsHeld = p.buttonsPressed = p.buttonsReleased = p.buttonsUp = 0;
    p.moveLevel = p.stickLevel = 0;
}

void SkaterButtons(CAIObject* a, ControllerRecord& r) {
    const ControlMasks& m = CONTROL_Masks();
    ControlPad& p = CONTROL_Pad();
    // The burst lifts only a pushed stick to full level; with the stick at rest it does not set
    // him moving.
    if (Held(m.speedBurst) && p.stickLevel != 0)
        p.moveLevel = 3;
    // Any of these buttons, pressed or held, ends the shot input for the tick, so a shoot button
    // let go at the same time asks for no shot.
    const std::uint32_t other = m.stickCheck | m.deke | m.saucerPass | m.pass | m.modifier;
    if (Pressed(other) || Held(other)) {
        a->shoot.OnPuckReleased();
    } else {
        if (Pressed(m.shoot) || Held(m.shoot)) {
            if (!(ControlFlags(a) & AICTL_DEKE))
                SHOOTMACHINE_Release(a);
        } else if (Released(m.shoot)) {
            // The shot is asked for on release, so its aim is the stick's octant at that moment
            // and not when the button went down.
            SHOOTMACHINE_RequestShot(a, PLAYERCTL_ShotAimOctant(a));
        }
    }
    if (!IsGoalie(a) && Pressed(m.modifier))
        r.ctlFlags &= ~CTLF_PASS_CHARGE;
    if (Held(m.shoot) || Pressed(m.charge))
        r.chargeStart = 0;
    if (Pressed(m.teamCall))
        CONTROL_MatchIf().TeamCall(a->team);
}

// A pass is charged from press to release, so holding longer gives more strength. The modifier
// suspends this part, and the charge flag and pressTime decide whether a press starts a charge or
// continues one.
void CarrierButtons(CAIObject* a, ControllerRecord& r) {
    const ControlMasks& m = CONTROL_Masks();
    const ControlPad& p = CONTROL_Pad();
    r.stickOctant = PLAYERCTL_StickOctantForEnd(a);
    if (r.ctlFlags & CTLF_CHARGE)
        r.chargeStart = 0;
    if (!Held(m.modifier)) {
        const bool passheld = Held(m.pass | m.saucerPass);
        if (!(r.ctlFlags & CTLF_PASS_CHARGE)) {
            if (!passheld && Pressed(m.shootAlt)) {
                SHOOTMACHINE_RequestShot(a, PLAYERCTL_ShotAimOctant(a));
            } else if (passheld && !a->solverNode) {
                // Nothing is passed yet: this tick only marks the start, and the elapsed time is
                // measured from pressTime on later ticks.
                r.ctlFlags |= CTLF_PASS_CHARGE;
                r.pressTime = Now();
                r.latchedPresses &= ~m.pass;
            }
        } else if (ControlFlags(a) & (AICTL_LOCK_INITIATOR | AICTL_LOCK_PARTNER)) {
            // A two-player move that holds him, as either partner, drops the charge, so letting go
            // of the button afterwards passes nothing.
            r.ctlFlags &= ~CTLF_PASS_CHARGE;
            PassCharge(a) = 0;
        } else {
            const std::int32_t e = Now() - r.pressTime;
            // Only the gauge stops at 1; the pass itself gets the raw elapsed time e. At 6600
            // units the gauge is full, and at 9900 it still shows 1 while e is 9900.
            PassCharge(a) = std::fmin(1.0f, static_cast<float>(e) / kPassChargeUnits);
            if (Released(m.pass) || Released(m.saucerPass)) {
                r.ctlFlags &= ~CTLF_PASS_CHARGE;
                // Kind 0 is the plain pass and kind 1 the saucer pass; if both buttons are let go
                // in one tick, the plain pass wins.
                PLAYERCTL_PassByStick(a, e, Released(m.pass) ? 0 : 1);
            }
        }
    }
    if (Held(m.modifier) && Pressed(m.beatMove)) {
        // The half of the rink he is in picks the side: x of 0 or more gives 1, a negative x gives
        // 0.
        const CFVector3 at = AIOBJ_GetPosition(a);
        const std::int32_t side = at.x >= 0 ? 1 : 0;
        if (PLAYERCTL_StartBeatMove(a, side))
            CONTROL_DispatchBeatEvent(a->handle, side);
    }
    // Asked again because a pass or shot begun above may already have cost him the puck.
    if (!AI_HasPuck(a))
        return;
    if (Pressed(m.deke) && !Held(m.shoot)) {
        const bool was = (r.ctlFlags & CTLF_DEKE_LEFT) != 0;
        r.ctlFlags &= ~(CTLF_CHARGE | CTLF_PASS_CHARGE);
        if (!was) {
            r.ctlFlags |= CTLF_DEKE_LEFT;
            PCAI_TryDeke(a);
        }
    } else if (p.rightLevel >= 2 && !Held(m.shoot) && !(r.ctlFlags & 0x11C0)) {
        // The mask 0x11C0 tested above includes CTLF_RIGHT_DONE and both deke bits, so one push of
        // the right stick starts one deke and none starts on top of another.
        r.ctlFlags &= ~(CTLF_CHARGE | CTLF_PASS_CHARGE);
        // The right-deke bits are set only if the deke began, so a refused start is tried again
        // next tick while the stick stays over.
        if (DEKE_StartPerson(a))
            r.ctlFlags |= CTLF_DEKE_RIGHT | CTLF_RIGHT_DONE;
    }
}

void DekeButtons(CAIObject* a, ControllerRecord& r) {
    const ControlMasks& m = CONTROL_Masks();
    DEKE_NoteInput(a, 0);
    if (r.ctlFlags & CTLF_DEKE_RIGHT) {
        if (CONTROL_Pad().rightLevel >= 1) {
            r.releaseTime = 0;
        } else if (r.releaseTime == 0) {
            r.releaseTime = Now();
        } else {
            // A right stick at rest must stay there for 5 ticks, or 10 once special90Used is set,
            // before the deke counts as let go. Pushing it again zeroes releaseTime, so a brief
            // pass through the centre does not end the deke.
            const std::int32_t wait = (DEKE_State().special90Used ? 10 : 5) * kTick;
            if (Now() - r.releaseTime >= wait) {
                DEKE_MarkInput(a);
                DEKE_NoteInput(a, DEKE_MOVE_LOST);
            }
        }
    }
    if (!AI_HasPuck(a))
        return;
    if (Pressed(m.shoot | m.shootAlt))
        SHOOTMACHINE_RequestShot(a, PLAYERCTL_ShotAimOctant(a));
    else if (Pressed(m.pass))
        PLAYERCTL_DekePassInput(a);
}

// The gauge grows from chargeStart and is full after 9900 units. A running body check stops its
// update, and values below 0.001 become 0. The charge is worked out before the release is handled,
// so the tick in which the button is let go still has its value.
void ChargeHit(CAIObject* a, ControllerRecord& r, float& charge) {
    const ControlMasks& m = CONTROL_Masks();
    if (Pressed(m.charge) && !(r.ctlFlags & CTLF_CHARGE)) {
        r.ctlFlags |= CTLF_CHARGE;
        r.chargeStart = Now();
        r.latchedPresses &= ~m.charge;
    }
    if ((r.ctlFlags & CTLF_CHARGE) && !(ControlFlags(a) & AICTL_BODY_CHECK) && r.chargeStart != 0) {
        float c = static_cast<float>(Now() - r.chargeStart) / kCheckChargeUnits;
        c = c > 1.0f ? 1.0f : c;
        charge = c < 0.001f ? 0.0f : c;
    }
    if (Released(m.charge)) {
        r.ctlFlags &= ~CTLF_CHARGE;
        r.chargeStart = 0;
    }
}

bool ReceivesPass(const CAIObject* a) {
    return PASS_GetCurrent().receiver == a->handle;
}

// The press only arms CTLF_SWITCH_PENDING, so a release whose press was made in another situation,
// as when he lost the puck with the button down, switches nobody. Up to 6 ticks is a short switch,
// more is a long one.
void SwitchPress(ControllerRecord& r, int controller) {
    // A switch press counts when released: a long hold switches far.
    const ControlMasks& m = CONTROL_Masks();
    if (Pressed(m.switchPlayer)) {
        r.ctlFlags |= CTLF_SWITCH_PENDING;
        r.pressTime = Now();
    } else if (Released(m.switchPlayer) && (r.ctlFlags & CTLF_SWITCH_PENDING)) {
        const std::int8_t was = r.controlledHandle;
        if (Now() - r.pressTime > kSwitchLongTicks * kTick)
            CONTROL_MatchIf().LongSwitch(controller);
        else
            CONTROL_MatchIf().ShortSwitch(controller);
        r.ctlFlags &= ~CTLF_SWITCH_PENDING;
        // The match flow may have rebound this record during the call; flags from the old player
        // must not carry over to the new one.
        if (r.controlledHandle != was)
            r.ctlFlags = 0;
    }
    r.latchedPresses &= ~m.switchPlayer;
}

// A controller free to switch uses the switch buttons, while one locked to a player calls for a
// pass with the same buttons. The hit charge is updated before the right stick is read, because a
// right-stick check takes its strength from that gauge.
void NoPuckButtons(CAIObject* a, ControllerRecord& r, int controller) {
    const ControlMasks& m = CONTROL_Masks();
    const ControlPad& p = CONTROL_Pad();
    r.stickOctant = PLAYERCTL_StickOctantForEnd(a);
    r.ctlFlags &= ~CTLF_PASS_CHARGE;
    const bool free = r.lockedHandle < 0;
    if (!Held(m.modifier)) {
        if (free) {
            SwitchPress(r, controller);
            // The switch moved the controller to another player, so the remaining buttons no
            // longer belong to this one.
            if (r.controlledHandle != a->handle)
                return;
        } else if (Pressed(m.callPass) && AI_IsTeamInPossession(a)) {
            Skater* carrier = AI_GetPuckCarrier();
            CAIObject* c = carrier ? AIOBJ_Get(carrier->handle) : nullptr;
            const tGoalie* g = c && c->kind == 1 ? static_cast<const tGoalie*>(c) : nullptr;
            // Only a computer-run carrier answers the call, and not a goalie in state 9 or with
            // goalieFlags bit 0x04 set. The latch is cleared even when no pass follows.
            if (c && c != a && c->controller < 0 &&
                !(g && ((g->goalieFlags & 0x04) || g->goalieState == 9)))
                PASS_ToPlayer(c, a);
            r.latchedPresses &= ~m.callPass;
        }
        if (Pressed(m.hit) && PLAYERCTL_CheckByStick(a)) {
            // Done only when the check was accepted; a refused one leaves the charge running.
            r.latchedPresses &= ~m.hit;
            r.chargeStart = 0;
            r.ctlFlags &= ~CTLF_CHARGE;
        }
        if (Pressed(m.stickCheck))
            PLAYERCTL_StickCheck(a);
    } else {
        if (Pressed(m.longSwitch))
            r.pressTime = Now();
        else if (Held(m.longSwitch) && r.pressTime != 0 &&
                 Now() - r.pressTime > kSwitchLongTicks * kTick) {
            // Zero marks the hold as used up, so one hold makes one switch until the button is
            // pressed again.
            r.pressTime = 0;
            CONTROL_MatchIf().LockedSwitch(controller);
            r.ctlFlags = 0;
            r.latchedPresses &= ~m.switchPlayer;
        }
        if (Held(m.sweepCheck)) {
            if (p.stickLevel == 0) {
                CSTICK_StartSweep(a, 0);
            } else {
                // The stick's direction is taken relative to his facing and mirrored for hands
                // other than 1, so one octant stands for the same side of the stick whichever way
                // he shoots.
                std::int32_t o =
                    AIUTIL_AngleToOctant(PLAYERCTL_DirAngle(p.stickDir) - CAngle(a->facing));
                if (HandOf(a) != 1)
                    o = AIUTIL_MirrorOctant(o);
                CSTICK_StartSweep(a, o);
            }
        } else if (Pressed(m.stop)) {
            CCHECK_Stop(a, PLAYERCTL_StickOctantFacing(a));
        }
    }
    if (Released(m.shoot))
        SHOOTMACHINE_RequestShot(a, PLAYERCTL_ShotAimOctant(a));
    if (Released(m.sweepCheck | m.stop))
        CSTICK_EnableFollowUp(a);
    // The poke button is also one of the two that call for a pass, so a locked player who is the
    // pass receiver must not poke with it.
    if (Pressed(m.pokeCheck) && (free || !ReceivesPass(a)))
        PLAYERCTL_StickCheckOn(a, nullptr);
    ChargeHit(a, r, CheckCharge(a));
    if (p.rightLevel >= 2 && !(r.ctlFlags & CTLF_RIGHT_DONE)) {
        if (!Held(m.modifier)) {
            PLAYERCTL_CheckByRightStick(a, CheckCharge(a));
            r.latchedPresses &= ~m.hit;
            // The mark allows one check per push of the right stick; CONTROL_UpdatePlayer clears
            // it once the stick is back at level 0.
            r.ctlFlags = (r.ctlFlags & ~CTLF_CHARGE) | CTLF_RIGHT_DONE;
            r.chargeStart = 0;
        } else if (free || !ReceivesPass(a)) {
            const float dir = PLAYERCTL_DirAngle(p.rightDir).value;
            PLAYERCTL_StickCheckOn(a, &dir);
            r.ctlFlags |= CTLF_RIGHT_DONE;
        }
    }
}

void GoalieButtons(tGoalie* g) {
    const ControlMasks& m = CONTROL_Masks();
    // Without the puck netMode is 2 unless the modifier is held. With it, 2 holds only inside the
    // net box. PLAYERCTL_GoalieMoveByStick reads the mode in the same tick, so it has to be set
    // first.
    if (Held(m.modifier))
        g->netMode = 1;
    else if (!AI_HasPuck(g))
        g->netMode = 2;
    else
        g->netMode = GOALIE_IsInNetBox(g, 0, 0) ? 2 : 1;
    if (Pressed(m.teamCall))
        CONTROL_MatchIf().TeamCall(g->team);
}

void GoalieWithPuck(tGoalie* g, ControllerRecord& r) {
    const ControlMasks& m = CONTROL_Masks();
    if (!(r.ctlFlags & CTLF_PASS_CHARGE)) {
        // State 9, covering the puck, refuses a new charge, so the cover started below cannot turn
        // into a pass.
        if (Held(m.pass | m.saucerPass | m.shoot) && g->goalieState != 9) {
            r.ctlFlags |= CTLF_PASS_CHARGE;
            r.pressTime = Now();
        }
        r.latchedPresses &= ~m.pass;
        if (r.ctlFlags & CTLF_PASS_CHARGE)
            return;
        // Held too long without a pass being charged, he covers it.
        if (g_PuckPossession.frameswithpuck > kGoalieCarryTicks - 30 &&
            !(g->goalieFlags & (GOALIE_STANCE_RUNNING | GOALIE_PUCK_ANIM))) {
            // Reached once he has had the puck for more than 80 - 30 = 50 frames with no charge
            // begun. The two goalieFlags tested above keep the cover from being started again
            // while it plays.
            if (SAIControl* c = AI_GetControlRecord(g->handle))
                c->flags &= ~static_cast<std::uint32_t>(AICTL_BUSY);
            g->goalieState = 9;
            g->goalieFlags |= GOALIE_STANCE_RUNNING;
            r.ctlFlags = 0;
            PassCharge(g) = 0;
            const AICurrentAnim cur = AI_GetCurrentAnim(g);
            // If animation 220 is already the current one, 221 is played instead of starting 220
            // over.
            if (cur.has && cur.id == 220)
                g->PlayAnim(221, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
            else
                g->PlayAnim(220, 1, 1.0f, 0.0f, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
        }
        return;
    }
    // The shoot button clears the puck with a fixed strength of 4950, three quarters of a full
    // gauge, however long it was held. With no release this tick the charge flag stays and the
    // gauge goes on growing.
    const std::int32_t e = Now() - r.pressTime;
    PassCharge(g) = std::fmin(1.0f, static_cast<float>(e) / kPassChargeUnits);
    if (Released(m.pass))
        PLAYERCTL_PassByStick(g, e, 0);
    else if (Released(m.saucerPass))
        PLAYERCTL_PassByStick(g, e, 1);
    else if (Released(m.shoot))
        PLAYERCTL_PassByStick(g, kGoalieClear, 1);
    else
        return;
    r.ctlFlags &= ~CTLF_PASS_CHARGE;
}

void GoalieNoPuck(tGoalie* g, ControllerRecord& r, int controller) {
    if (!SKATER_Get(g->handle) || !SKATER_Get(g->handle)->role)
        return;
    if (r.lockedHandle < 0)
        SwitchPress(r, controller);
    g->assistHeld = Held(CONTROL_Masks().goalieAssist) ? 1 : 0;
}

void CONTROL_FaceoffButtons(CAIObject* a, ControllerRecord& r) {
    const ControlMasks& m = CONTROL_Masks();
    if (Pressed(m.faceoff)) {
        const ControlPad& p = CONTROL_Pad();
        const Skater* s = SKATER_Get(a->handle);
        // Octant 4 for a player whose attack direction is nonzero, 0 for the other end; a pushed
        // stick replaces it.
        const int straight = s && s->attackdirection ? 4 : 0; // his plain draw
        CONTROL_MatchIf().FaceoffAction(a,
                                        p.stickLevel ? PLAYERCTL_DirOctant(p.stickDir2) : straight);
    }
    if (Pressed(m.charge) || Held(m.charge)) {
        float charge = 0;
        if (!(r.ctlFlags & CTLF_CHARGE)) {
            r.ctlFlags |= CTLF_CHARGE;
            r.chargeStart = Now();
        }
        // UpdatePlayer zeroes the gauge each tick, so it is rebuilt from chargeStart; the first
        // tick gives 0.
        charge = static_cast<float>(Now() - r.chargeStart) / kCheckChargeUnits;
        CheckCharge(a) = charge > 1.0f ? 1.0f : charge;
    } else {
        CheckCharge(a) = 0;
        r.ctlFlags &= ~CTLF_CHARGE;
        r.chargeStart = 0;
    }
}

void FightButtons(CAIObject* a) {
    const ControlMasks& m = CONTROL_Masks();
    const ControlPad& p = CONTROL_Pad();
    // Direction steps become degrees, with a dead band of 3 degrees around 90 and 270: step 64 is
    // 90 degrees and gives no action, step 61 is about 85.8 and gives 3. Buttons override the
    // stick, and fightA or fightB override the other two.
    const float deg = static_cast<float>(p.stickDir2) * 360.0f / 256.0f;
    int action = 0;
    if (p.stickLevel != 0) {
        if (deg < 87.0f || deg > 273.0f)
            action = 3;
        else if (deg > 93.0f && deg < 267.0f)
            action = 4;
    }
    if (Pressed(m.fightA | m.fightB))
        action = 2;
    else if (Pressed(m.fightC | m.fightD))
        action = 1;
    CONTROL_MatchIf().FightInput(a, action);
}

} // namespace

CAngle PLAYERCTL_DirAngle(std::uint32_t dir) {
    // The factor is a full turn in radians divided by 256: direction 64 gives about 1.571, a
    // quarter turn.
    return CAngle(static_cast<float>(dir & 0xFF) * 0.024543693f);
}

std::int32_t PLAYERCTL_DirOctant(std::uint32_t dir) {
    // Adding 16, half an octant, centres each octant on its direction: 240 to 255 and 0 to 15 both
    // give 0, and 16 to 47 give 1.
    return static_cast<std::int32_t>(((dir + 16) >> 5) & 7);
}

std::int32_t PLAYERCTL_StickOctantFacing(const CAIObject* actor) {
    const ControlPad& p = CONTROL_Pad();
    if (p.stickLevel == 0 || !actor)
        return 8;
    const std::int32_t o = PLAYERCTL_DirOctant(p.stickDir2);
    const float f = actor->facing;
    // When he faces the half turn around pi, the octant is turned by four, so 1 becomes 5. At rest
    // the answer is 8, which is outside the eight directions.
    return f > kAnglePi / 2 && f < 3 * kAnglePi / 2 ? (o + 4) % 8 : o;
}

std::int32_t PLAYERCTL_StickOctantForEnd(const CAIObject* actor) {
    const ControlPad& p = CONTROL_Pad();
    if (p.stickLevel == 0 || !actor)
        return 8;
    const std::int32_t o = PLAYERCTL_DirOctant(p.stickDir2);
    const auto* b = dynamic_cast<const tThinkingBiped*>(actor);
    // The octant is turned for a player who does not attack the positive end, so a push towards
    // the attacked net reads alike at both ends. An actor that is no tThinkingBiped is turned too.
    return b && b->attacksPositive ? o : (o + 4) % 8;
}

std::int32_t PLAYERCTL_ShotAimOctant(const CAIObject* actor) {
    const ControlPad& p = CONTROL_Pad();
    if (p.stickLevel == 0 || !actor)
        return 8;
    // Position class 1 aims by the second direction byte and the other classes by the first, which
    // is the one skating uses.
    const std::uint32_t dir = SHOT_ClassifyPosition(actor) == 1 ? p.stickDir2 : p.stickDir;
    return AIUTIL_AngleToOctantFast(PLAYERCTL_DirAngle(dir));
}

void PLAYERCTL_InitDekeSectors() {
    for (int i = 0; i < 8; ++i)
        s_dekesectors[i] = CAngle::FromDegrees(kDekeSectorDegrees[i]);
}

// The stick is measured from his facing and mirrored for hand 1, then falls into the first sector
// whose bound it is below. 60 degrees is below 90, index 2, so the move is 12; 358 is below no
// bound and gives 10, as 2 degrees does. The bounds must stay in rising order.
std::int32_t PLAYERCTL_DekeMoveFor(const CAIObject* actor, std::uint32_t dir) {
    CAngle r = PLAYERCTL_DirAngle(dir) - CAngle(actor->facing);
    if (HandOf(actor) == 1)
        r = CAngle::Negate(r);
    std::int32_t s = 0;
    for (int i = 0; i < 8; ++i)
        if (r.value < s_dekesectors[i].value) {
            s = i;
            break;
        }
    return 10 + s;
}

void PLAYERCTL_DekeFromStick(CAIObject* actor, std::uint32_t dir, std::int32_t level, bool reuse) {
    ControllerRecord* r = RecordOf(actor);
    if (level == 0 || !r)
        return;
    std::int32_t m = PLAYERCTL_DekeMoveFor(actor, dir);
    // While a pass button is held the last move is repeated, so turning the stick to aim a pass
    // does not change the deke.
    if (reuse)
        m = r->lastDekeMove;
    else
        r->lastDekeMove = m;
    // A stick move is noted only while no deke move is current, so holding the stick does not feed
    // in one input per tick.
    if (DEKE_State().currentMove == 0)
        DEKE_NoteInput(actor, m);
}

namespace {
void SkateOrStand(CAIObject* actor, bool coast) {
    const ControlPad& p = CONTROL_Pad();
    const CAngle a = PLAYERCTL_DirAngle(p.stickDir);
    if (IsGoalie(actor)) {
        // Goalies branch off before the level test, because their mover has its own handling of a
        // stick at rest.
        PLAYERCTL_GoalieMoveByStick(actor, a);
        return;
    }
    if (p.moveLevel == 0) {
        if (!coast)
            AIOBJ_StopFacingPuck1(actor);
        else if (CTactician* t = AI_GetTactician(actor->handle))
            t->speedClass = 0;
        return;
    }
    AIOBJ_MoveInDirection(actor, p.moveLevel, a.value, 0, 0, nullptr);
}
} // namespace

void PLAYERCTL_SkateByStick(CAIObject* actor) {
    SkateOrStand(actor, false);
}

void PLAYERCTL_SkateByStickOrCoast(CAIObject* actor) {
    SkateOrStand(actor, true);
}

void PLAYERCTL_GoalieMoveByStick(CAIObject* goalie, CAngle a) {
    auto* g = dynamic_cast<tGoalie*>(goalie);
    const Skater* s = goalie ? SKATER_Get(goalie->handle) : nullptr;
    const tPuck* puck = PUCK_Get();
    if (!g || !s || !s->role || !puck)
        return;
    // With the clock stopped and the puck exactly on the centre spot, the goalie ignores the
    // stick.
    if (CLOCK_IsStopped() && puck->position[0] == 0 && puck->position[2] == 0)
        return;
    CAIObject* target = AI_GetPuck();
    if (g->netMode != 1) {
        // The puck's depth grows towards his own net: behind his goal line
        // he faces the far net instead.
        float fx = 0, fz = 0;
        AI_ToAttackFrame(SKATER_AttackDirection(s), puck->position[0], puck->position[2], &fx, &fz);
        const float depth = -fz;
        if (depth >= 4176.0f || puck->owner == g->handle || GAME_IsPlayStopped())
            target = AIOBJ_Get(g->attacksPositive ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG);
    }
    const CFVector3 at = AIOBJ_GetPosition(g);
    if (CONTROL_Pad().stickLevel == 0) {
        // At rest he is sent to the spot he is on, so he stays in place but still has a target to
        // face.
        AIOBJ_MoveTo(g, at.x, at.z, 0, 0, 1, target, 1.0f);
        return;
    }
    float sn = 0, cs = 0;
    MATH_sincos(a.value, &sn, &cs);
    // The goal is 960 units ahead along the stick and is set anew each tick, so he keeps moving
    // while it is held.
    const float x = at.x + std::round(sn * 960.0f);
    float z = at.z + std::round(cs * 960.0f);
    // Holds his goal at his own end: a goalie attacking the positive end, at z -1500 and pushing
    // straight out, would get -540 and is held to -1316.
    if (g->attacksPositive)
        z = std::fmin(z, -1316.0f);
    else
        z = std::fmax(z, 1316.0f);
    AIOBJ_MoveTo(g, x, z, 2, 0, 4, target, 1.0f);
}

CAIObject* PLAYERCTL_FindMateInDirection(const CAIObject* actor, CAngle direction, bool wide) {
    if (!actor)
        return nullptr;
    const std::int32_t steps = wide ? 7 : AI_GetTuning().passassist;
    const CFVector3 from = AIOBJ_GetPosition(actor);
    float tolerance = 0;
    // The tolerance grows by 10 degrees a step, so a mate close to the aimed line is found before
    // a nearer one further off it. A wide search goes up to 70 degrees; a passassist of 0 finds
    // nobody, and the limit of 16 bounds the tuning value.
    for (std::int32_t i = 0; i < steps && i < 16; ++i) {
        tolerance += 10.0f * kAngleDegree;
        if (CAIObject* p = AIUTIL_FindNearestPlayer(actor, from, actor->team, 9600.0f * 9600.0f,
                                                    tolerance, direction, true, 112896.0f))
            return p;
    }
    return nullptr;
}

void PLAYERCTL_ChoosePassTarget(const CAIObject* actor, PassTarget& out) {
    const ControlPad& p = CONTROL_Pad();
    out.direction = p.stickLevel == 0 ? CAngle(actor->facing) : PLAYERCTL_DirAngle(p.stickDir);
    out.octant = AIUTIL_AngleToOctantFast(out.direction - CAngle(actor->facing));
    out.receiver = PLAYERCTL_FindMateInDirection(actor, out.direction, false);
}

void PLAYERCTL_PassByStick(CAIObject* actor, std::int32_t strength, std::int32_t kind) {
    if (!actor)
        return;
    const ControlPad& p = CONTROL_Pad();
    // A drop pass: a person's skater moving faster than 24, with strength under 1650 (a quarter of
    // a full gauge) and the stick within 45 degrees of straight behind, leaves the puck as kind 2
    // with strength 0 and no receiver.
    if (kind != 1 && !IsGoalie(actor) && *AI_Traj(actor).speed > 24.0f && strength < 1650 &&
        actor->controller >= 0) {
        const CAngle stick = PLAYERCTL_DirAngle(p.stickDir);
        const CAngle behind = CAngle(actor->facing) - CAngle(kAnglePi);
        if (CAngle::Magnitude(stick - behind) < 45.0f * kAngleDegree) {
            PASS_Start(actor, stick, 0, 2, nullptr);
            return;
        }
    }
    PassTarget t;
    PLAYERCTL_ChoosePassTarget(actor, t);
    // At assist level 7 and above a found mate gets the pass through PASS_ToPlayer, which is given
    // neither the strength nor the kind; below that the pass follows the stick's direction.
    if (t.receiver && AI_GetTuning().passassist >= 7)
        PASS_ToPlayer(actor, t.receiver);
    else
        PASS_Start(actor, t.direction, strength, kind, t.receiver);
}

void PLAYERCTL_DekePassInput(CAIObject* actor) {
    PassTarget t;
    PLAYERCTL_ChoosePassTarget(actor, t);
    DekeState& d = DEKE_State();
    d.passReceiver = t.receiver ? t.receiver->handle : -1;
    d.passDirection = t.direction;
    d.passOctant = t.octant;
    std::int32_t o = t.octant;
    // Mirrored for hand 1: octant 2 becomes 6 and is noted as 96, while 0 stays 0 thanks to the
    // remainder. passOctant keeps the unmirrored value.
    if (HandOf(actor) == 1)
        o = (8 - o) % 8;
    DEKE_NoteInput(actor, 90 + o);
}

// Gives false while a body check already runs, which lets the caller keep its charge. With the
// stick at rest he checks straight ahead along his facing.
bool PLAYERCTL_CheckByStick(CAIObject* actor) {
    if (ControlFlags(actor) & AICTL_BODY_CHECK)
        return false;
    const ControlPad& p = CONTROL_Pad();
    const float heading = p.stickLevel == 0 ? actor->facing : PLAYERCTL_DirAngle(p.stickDir).value;
    return CCHECK_TryCheck(actor, heading, 0.0f);
}

// Unlike the button check, which hits with charge 0, this one passes on the gauge built up while
// the charge button was held.
bool PLAYERCTL_CheckByRightStick(CAIObject* actor, float charge) {
    if (ControlFlags(actor) & AICTL_BODY_CHECK)
        return false;
    const ControlPad& p = CONTROL_Pad();
    const float heading = p.rightLevel == 0 ? actor->facing : PLAYERCTL_DirAngle(p.rightDir).value;
    return CCHECK_TryCheck(actor, heading, charge);
}

void PLAYERCTL_StickCheck(CAIObject* actor) {
    CSTICK_TryStickCheck(actor, nullptr, 0, nullptr);
}

void PLAYERCTL_StickCheckOn(CAIObject* actor, const float* direction) {
    CSTICK_TryStickCheck(actor, nullptr, 1, direction);
}

// The side is sent inverted: side 0 goes out as 1 and side 1 as 0.
void CONTROL_DispatchBeatEvent(std::int32_t handle, std::int32_t side) {
    // Broadcast form, as the tutorial lessons read it: the direction first,
    // then the player.
    ZRVBC_BroadcastEvent(EV_PLAYER_SPIN, side == 0 ? 1 : 0, handle);
}

void PLAYERCTL_DispatchMoveEvent(CAIObject* actor, std::int32_t value) {
    DekeEventRecord r{};
    r.deker = actor->handle;
    r.beaten = 255;
    r.person = actor->controller >= 0 ? 1 : 0;
    r.team = actor->team;
    r.value = value;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    // With no animation running the record carries -1 in place of an id.
    r.animation = cur.has ? cur.id : -1;
    r.minusOne = -1.0f;
    ZRVBC_DispatchPayload(EV_PLAYER_DEKE, &r);
}

void PLAYERCTL_BeatMoveCallback(CAnimCtrl* node) {
    const CAnimRequest* request = node ? node->request : nullptr;
    CAIObject* actor = request ? AI_GetObject(request->index) : nullptr;
    if (!actor)
        return;
    DekeState& d = DEKE_State();
    if (const CAIObject* defender =
            d.beatenDefender >= 0 ? AI_GetObject(d.beatenDefender) : nullptr) {
        const CFVector3 a = AIOBJ_GetPosition(actor);
        const CFVector3 b = AIOBJ_GetPosition(defender);
        const CAngle to(MATH_atan2(b.x - a.x, b.z - a.z));
        // Measured against the facing stored when the move began, since his own facing can change
        // during the move.
        const std::int32_t o = AIUTIL_MirrorOctant(AIUTIL_AngleToOctant(to - d.startFacing));
        if (o >= 3 && o <= 5) {
            // The defender is behind him now.
            ZRVBC_BroadcastEvent(EV_DEFENDER_BEATEN, actor->handle, defender->handle, 2, 0);
            // Forgetting the defender makes the event go out once per move.
            d.beatenDefender = -1;
        }
    }
    if (node->frameCount - node->currentFrame <= kAnimEndFrames) {
        PLAYERCTL_DispatchMoveEvent(actor, 2);
        AIACTION_EndOnTime(node);
    }
}

bool PLAYERCTL_StartBeatMove(CAIObject* actor, std::int32_t side) {
    auto* s = dynamic_cast<tThinkingBiped*>(actor);
    const auto* skating = dynamic_cast<const tCanSkate*>(actor);
    if (!s || !skating || IsGoalie(actor) || !AI_HasPuck(actor))
        return false;
    // Bit 2 locks out the computer and bit 1 a person, so the controller decides which one counts.
    if (skating->actionMask & (actor->controller < 0 ? 2 : 1))
        return false;
    SAIControl* c = AI_GetControlRecord(actor->handle);
    if (!c || (c->flags & AICTL_BUSY))
        return false;
    g_PuckPossession.ApplyHit(1);
    DekeState& d = DEKE_State();
    if (actor->team <= 1) {
        // The defender to beat is the first player on the other team's puck list, kept only if he
        // is a skater in the octants ahead: 0, 1 or 7. The callback later watches him for falling
        // behind.
        const Skater* head = TEAMLIST_First(1 - actor->team, TEAMLIST_PUCK);
        const CAIObject* front = head ? AI_GetObject(head->handle) : nullptr;
        if (!front || front->kind != 0) {
            d.beatenDefender = -1;
        } else {
            const CFVector3 p = AIOBJ_GetPosition(front);
            const float point[3] = {p.x, p.y, p.z};
            const std::int32_t o = CAIObject::GetOctantTo(actor, point);
            if (o == 0 || o == 1 || o == 7)
                d.beatenDefender = front->handle;
        }
    }
    d.startFacing = CAngle(actor->facing);
    // Picks 372 or 373 from stick side and move side: stick side 1 with side 0 gives 1 ^ 1 = 0, so
    // 372; stick side 0 with side 0 gives 373.
    const std::int32_t anim = 372 + ((s->StickSide() ^ (side == 0 ? 1 : 0)) & 1);
    actor->PlayAnim(anim, 1, 1.0f, 0.0f, 6.0f, PLAYERCTL_BeatMoveCallback, DEKE_Motion);
    // AICTL_BUSY makes a second start fail while this one runs, and AICTL_DEKE is what
    // CONTROL_UpdatePlayer tests before it keeps a deke going.
    c->flags |= AICTL_BUSY | AICTL_DEKE;
    return true;
}

void CONTROL_UpdatePlayer(CAIObject* actor) {
    if (!actor)
        return;
    ControllerRecord* r = RecordOf(actor);
    if (!r) {
        ClearDecoded();
        return;
    }
    const int controller = actor->controller;
    // Decoded before the lock test below, so the button history stays current while he is locked;
    // a button held through the lock does not look freshly pressed afterwards.
    CONTROL_DecodePad(*r, controller);
    auto* s = dynamic_cast<tCanSkate*>(actor);
    if (!s || (s->actionMask & 1))
        return;
    // Both gauges start at 0 each tick and are filled again by the handler that is charging, so an
    // ended charge needs no clearing of its own.
    PassCharge(actor) = 0;
    CheckCharge(actor) = 0;
    if (r->controlledHandle < 0)
        return;
    const ControlPad& p = CONTROL_Pad();
    // The right stick is ready again only once it is back at rest and no deke runs.
    if (!(r->ctlFlags & CTLF_DEKE) && p.rightLevel < 1)
        r->ctlFlags &= ~CTLF_RIGHT_DONE;
    ControlMatch& match = CONTROL_MatchIf();
    if (match.InFight(actor)) {
        FightButtons(actor);
        return;
    }
    if (FACEOFF_GetSpotKind() >= 2) {
        const Skater* sk = SKATER_Get(actor->handle);
        // While the faceoff spot kind is 2 or more, only the player at strategy position 4 has
        // buttons, and nobody skates by the stick.
        if (sk && sk->role && sk->role->strategyPosition == 4)
            CONTROL_FaceoffButtons(actor, *r);
        return;
    }
    if (auto* g = dynamic_cast<tGoalie*>(actor)) {
        GoalieButtons(g);
        if (AI_HasPuck(g))
            GoalieWithPuck(g, *r);
        else
            GoalieNoPuck(g, *r, controller);
        PLAYERCTL_SkateByStick(actor);
        return;
    }
    SkaterButtons(actor, *r);
    // The team call made in SkaterButtons may have rebound the controller, in which case this
    // player gets no more input.
    if (r->controlledHandle != actor->handle)
        return;
    if (!(r->ctlFlags & CTLF_DEKE)) {
        if (AI_HasPuck(actor))
            CarrierButtons(actor, *r);
        else
            NoPuckButtons(actor, *r, controller);
    } else {
        // Read before the branches below, because ending the deke clears the bit it depends on.
        const bool right = (r->ctlFlags & CTLF_DEKE_RIGHT) && p.rightLevel >= 2;
        if (!Held(CONTROL_Masks().modifier) && (ControlFlags(actor) & AICTL_DEKE) &&
            AI_HasPuck(actor)) {
            DekeButtons(actor, *r);
        } else {
            // A deke by stick or button ends as soon as the modifier is held, the control flag is
            // gone or the puck is lost.
            CONTROL_ClearDekeControl(actor);
            DEKE_MarkInput(actor);
        }
        if (right && DEKE_State().puckLost)
            r->ctlFlags |= CTLF_RIGHT_DONE;
    }
    if (r->controlledHandle != actor->handle)
        return;
    const bool passing = Held(CONTROL_Masks().pass | CONTROL_Masks().saucerPass);
    if (r->ctlFlags & CTLF_DEKE_LEFT) {
        // A button deke is steered by the left stick and a right-stick deke by the right one; in
        // both cases the left stick still skates, and at rest he coasts.
        PLAYERCTL_DekeFromStick(actor, p.stickDir, p.stickLevel, passing);
        PLAYERCTL_SkateByStickOrCoast(actor);
    } else if (r->ctlFlags & CTLF_DEKE_RIGHT) {
        PLAYERCTL_DekeFromStick(actor, p.rightDir, p.rightLevel, passing);
        PLAYERCTL_SkateByStickOrCoast(actor);
    } else {
        PLAYERCTL_SkateByStick(actor);
    }
}

// The beat move's end callback by name for the whole-state walk.
namespace {
ANIMCALLBACK_NAMED(PLAYERCTL_BeatMoveCallback);
} // namespace

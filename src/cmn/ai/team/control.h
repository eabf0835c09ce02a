// Person control: each controller's two pad words, taken from the tick's
// controller packet (never from a device), are decoded for the player that
// controller drives and turned into his skating, passes, shots, checks and
// player switches. A person's input reaches the simulation only this way, so
// a lockstep peer and a replay see exactly what the simulation saw.
#pragma once

#include "lib/platform/core/fieldtable.h"

#include <cstdint>

class CAIObject;

constexpr int CONTROL_CONTROLLERS = 12;

// ctlFlags bits.
enum : std::uint32_t {
    CTLF_PASS_CHARGE = 0x1,
    CTLF_DEKE_LEFT = 0x80,
    CTLF_DEKE_RIGHT = 0x100,
    CTLF_DEKE = 0x180,
    CTLF_SWITCH_PENDING = 0x400,
    CTLF_CHARGE = 0x800,
    CTLF_RIGHT_DONE = 0x1000,
};

// One controller's record (what persists across ticks).
struct ControllerRecord {
    std::int8_t team = -1;             // 0 or 1, -1 not in the match
    std::int8_t controlledHandle = -1; // the driven player, -1 none
    std::int8_t lockedHandle = -1;     // a fixed player, -1: the controller may switch
    std::uint8_t pad = 0;
    std::uint32_t padHistory = 0;     // the button bits of the last decode
    std::uint32_t latchedPresses = 0; // presses not yet consumed by a handler
    std::int32_t chargeStart = 0;     // game-timer units, 0 none
    std::int32_t pressTime = 0;       // game-timer units, 0 none
    std::int32_t releaseTime = 0;     // game-timer units, 0 none
    std::int32_t lastDekeMove = 0;    // the deke move last derived from the stick
    std::uint32_t ctlFlags = 0;       // CTLF_*
    std::int32_t stickOctant = 8;     // 0..7, 8 stick at rest
};

// The pad input block: two words per pad as the controller packet carried
// them, and the mask of connected (playing) pads.
struct PadInput {
    std::uint32_t words[CONTROL_CONTROLLERS][2] = {};
    std::uint16_t connected = 0;
    std::uint16_t pad = 0;
};

// Everything person control keeps across ticks; the whole-state walk saves it.
struct ControlState {
    ControllerRecord rec[CONTROL_CONTROLLERS];
    PadInput pads;
    float passCharge[41] = {};  // per player handle, 0..1, the gauge of a pass being charged
    float checkCharge[41] = {}; // per player handle, 0..1, the gauge of a charged hit
};
ControlState& CONTROL_Get();
void CONTROL_ResetState();
StateBlock CONTROL_State(int index);

// The pad state decoded for the controller being processed.
struct ControlPad {
    std::uint32_t stickDir = 0;  // left stick, 256 steps a turn
    std::uint32_t stickDir2 = 0; // second direction byte, same units
    std::int32_t moveLevel = 0;  // skating level 0..3
    std::int32_t stickLevel = 0; // left stick level 0..3, 0 at rest
    std::uint32_t buttonsHeld = 0;
    std::uint32_t buttonsPressed = 0;
    std::uint32_t buttonsReleased = 0;
    std::uint32_t buttonsUp = 0;
    std::uint32_t rightDir = 0;
    std::int32_t rightLevel = 0;
    std::uint32_t extra = 0; // bits 26-29 of word 1
};
ControlPad& CONTROL_Pad();

// Command masks, tested against the 14 button bits.
struct ControlMasks {
    std::uint32_t pass, saucerPass, shoot, shootAlt, deke, hit, pokeCheck, stickCheck, switchPlayer,
        callPass, faceoff, modifier, speedBurst, teamCall, charge, beatMove, sweepCheck, stop,
        longSwitch, padGroup, goalieAssist, fightA, fightB, fightC, fightD;
};
const ControlMasks& CONTROL_Masks();
void CONTROL_InitButtonMap();

// What the commands ask of the match flow, which sits above the player AI.
// The default changes nothing; the controller assignment installs its own.
class ControlMatch {
public:
    virtual ~ControlMatch() = default;
    virtual void ShortSwitch(int controller) { (void)controller; }
    virtual void LongSwitch(int controller) { (void)controller; }
    virtual void LockedSwitch(int controller) { (void)controller; }
    virtual void TeamCall(int team) { (void)team; }
    // The taker's draw towards the rink octant 0..7 (his plain draw: the
    // octant he attacks along).
    virtual void FaceoffAction(CAIObject* taker, int octant) { (void)taker, (void)octant; }
    virtual void FightInput(CAIObject* fighter, int action) { (void)fighter, (void)action; }
    virtual bool InFight(const CAIObject* player) {
        (void)player;
        return false;
    }
    // The pad groups (pads 0..5 and 6..11) as the match flow keeps them.
    // The default has no group state: both words 0, every pad's byte 0 and
    // group 0.
    struct PadGroups {
        std::uint16_t words[2] = {0, 0};
        std::uint8_t padByte[CONTROL_CONTROLLERS] = {};
        std::uint8_t current = 0;
        std::int32_t group = 0;
    };
    virtual PadGroups GetPadGroups() { return PadGroups(); }
    virtual void PadGroupChange(int value) { (void)value; }
    virtual void PadGroupReset() {}
};
ControlMatch& CONTROL_MatchIf();
void CONTROL_SetMatch(ControlMatch* match); // nullptr restores the default

// The controller assignment binds a controller to its team and player
// (-1 none); locked: the controller keeps that player.
void CONTROL_Bind(int controller, int team, int handle, bool locked);

// Once per tick: the pad words of the tick's controller packet into the pad
// input block (all zero when the packet carries no state message), then the
// pad-group poll.
void CONTROL_FrameInput();
// A connected pad holding the pad-group button asks the match flow for a
// group change when its group of six is not the one the match flow reports
// and the match flow lets it ask (no group words set, or the pad's byte is
// the current one); without such a pad the match flow's groups are reset.
void CONTROL_PollPads();

// The deke's hold on a person's player ends: the deke bits of his
// controller's record are cleared.
void CONTROL_ClearDekeControl(CAIObject* actor);

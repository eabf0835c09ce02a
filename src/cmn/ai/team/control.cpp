/*
 * Keeps the person-control state and fills it from the tick's controller packet.
 * CONTROL_FrameInput copies the pad words into the saved state and polls the pad groups; the
 * player update later decodes those words into the shared ControlPad and tests them against the
 * masks set here. Requests to the match flow go through one installed ControlMatch.
 */
#include "cmn/ai/team/control.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/team/ctrlplayer.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>

namespace {
ControlState s_state;
ControlPad s_pad;
ControlMasks s_masks{};
ControlMatch s_defaultmatch;
ControlMatch* s_match = &s_defaultmatch;
} // namespace

ControlState& CONTROL_Get() {
    return s_state;
}

void CONTROL_ResetState() {
    // The button masks and the installed match interface are not part of this reset and stay as
    // they were.
    s_state = ControlState();
    s_pad = ControlPad();
}

StateBlock CONTROL_State(int) {
    return {&s_state, sizeof s_state};
}

ControlPad& CONTROL_Pad() {
    return s_pad;
}

const ControlMasks& CONTROL_Masks() {
    return s_masks;
}

// Commands share bits because different handlers read them: 0x2 passes for a carrier, switches for
// a skater without the puck and draws at a faceoff. callPass, 0x6, is met by either of its two
// buttons.
void CONTROL_InitButtonMap() {
    ControlMasks& m = s_masks;
    m.pass = 0x2;
    m.saucerPass = 0x4;
    m.shoot = 0x8;
    m.shootAlt = 0x2000;
    m.deke = 0x10;
    m.hit = 0x10;
    m.pokeCheck = 0x4;
    m.stickCheck = 0x80;
    m.switchPlayer = 0x2;
    m.callPass = 0x6;
    m.faceoff = 0x2;
    m.modifier = 0x800;
    m.speedBurst = 0x400;
    m.teamCall = 0x40;
    m.charge = 0x2000;
    m.beatMove = 0x10;
    m.sweepCheck = 0x10;
    m.stop = 0x4;
    m.longSwitch = 0x2;
    m.padGroup = 0x2;
    m.goalieAssist = 0x8;
    m.fightA = 0x4;
    m.fightB = 0x2;
    m.fightC = 0x10;
    m.fightD = 0x8;
    PLAYERCTL_InitDekeSectors();
}

ControlMatch& CONTROL_MatchIf() {
    return *s_match;
}

void CONTROL_SetMatch(ControlMatch* match) {
    s_match = match ? match : &s_defaultmatch;
}

void CONTROL_Bind(int controller, int team, int handle, bool locked) {
    if (controller < 0 || controller >= CONTROL_CONTROLLERS)
        return;
    ControllerRecord& r = s_state.rec[controller];
    // Compared before the new handle is stored below; rebinding the same player therefore keeps
    // his charge and pending flags.
    if (r.controlledHandle != handle) {
        // A new player starts with nothing charged or pending.
        r.ctlFlags = 0;
        r.chargeStart = r.pressTime = r.releaseTime = 0;
    }
    r.team = static_cast<std::int8_t>(team);
    r.controlledHandle = static_cast<std::int8_t>(handle);
    r.lockedHandle = static_cast<std::int8_t>(locked ? handle : -1);
}

namespace {
// The 12-bit connected mask sits at offset 4, and each pad takes eight bytes from offset 8, so pad
// 2 is read at 24 and 28.
void ReadPads(const std::uint8_t* p, PadInput& in) {
    in.connected = LE_load16(p + 4) & 0xFFF;
    for (int c = 0; c < CONTROL_CONTROLLERS; ++c) {
        in.words[c][0] = LE_load32(p + 8 + 8 * c);
        in.words[c][1] = LE_load32(p + 12 + 8 * c);
    }
}
} // namespace

void CONTROL_FrameInput() {
    // The state message opens a well-formed packet; without one no pad is
    // connected this tick.
    PadInput& in = s_state.pads;
    in = PadInput();
    const std::uint8_t* p = CTRL_CurrentPacket();
    if (p && p[0] == CTRL_STATESIZE && CTRL_CheckChain(p, CTRL_PACKETSIZE))
        ReadPads(p, in);
    CONTROL_PollPads();
}

void CONTROL_PollPads() {
    const PadInput& in = s_state.pads;
    const ControlMatch::PadGroups g = s_match->GetPadGroups();
    bool asked = false;
    for (int i = 0; i < CONTROL_CONTROLLERS; ++i) {
        const std::uint32_t held = in.words[i][0] >> 18;
        if (!(in.connected & 1u << i) || (held & s_masks.padGroup) != s_masks.padGroup)
            continue;
        const bool open = (g.words[0] == 0 && g.words[1] == 0) || g.padByte[i] == g.current;
        // Pads 0 to 5 are group 0 and 6 to 11 group 1: pad 7 asks for a change only while group 0
        // is reported.
        if (open && i / 6 != g.group) {
            s_match->PadGroupChange(0);
            asked = true;
        }
    }
    if (!asked)
        s_match->PadGroupReset();
}

void CONTROL_ClearDekeControl(CAIObject* actor) {
    if (!actor || actor->controller < 0 || actor->controller >= CONTROL_CONTROLLERS)
        return;
    // CTLF_RIGHT_DONE is left set, so a right stick still pushed over cannot start the next deke
    // at once.
    s_state.rec[actor->controller].ctlFlags &= ~CTLF_DEKE;
}

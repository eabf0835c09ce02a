// State shared by the game keys and the packet builder (this folder only).
#pragma once

#include "cmn/ingame_ui/gameinput.h"

#include <cstdint>
#include <mutex>

struct GmenuInputState {
    // Lock A guards the UI and pointer rings; lock B the controller and
    // profile tables against the packet builder.
    std::recursive_mutex lockA;
    std::recursive_mutex lockB;
    std::int16_t side[GMENU_CONTROLLERS];     // -1 absent, 2 unassigned, 0 home, 1 away
    std::int16_t position[GMENU_CONTROLLERS]; // 0..5 on its side
    std::int16_t mode[GMENU_CONTROLLERS];     // GMMODE_*
    std::int16_t sidemode[2];
    std::uint32_t keytime[2]; // line-change key guard, timer ticks
    std::int16_t sidecount[2];
    std::int16_t menucount[2]; // controllers and sides in mode 1, in mode 2
    std::int16_t kbowner;      // 0 none, 1 home menu, 2 away menu
    std::int32_t kbside;       // 0 unassigned, else side + 1
    CtrlRing* ring;
};

GmenuInputState& GMENU_State();

// Valid side and position of an assigned controller.
inline bool GMENU_ControllerOnSide(const GmenuInputState& s, int c) {
    return c >= 0 && c < GMENU_CONTROLLERS && (s.side[c] == 0 || s.side[c] == 1) &&
           s.position[c] >= 0 && s.position[c] < 6;
}

// Clears the latches and countdowns of the packet builder.
void GMENU_ResetPacketLatches();

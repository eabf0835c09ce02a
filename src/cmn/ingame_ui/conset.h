// The controller set-up screen's assignment record: who plays each of the
// twelve positions (side x 6 + slot, slot 5 the goalie), the machine that
// owns it and the lock bits. The screen edits a working copy; the match
// sees it only as controller command 23, posted when the copy differs, so
// that every machine applies it on the same tick.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

struct ConsetAssignment {
    std::uint8_t profile[12]; // per position: the profile number playing it, 0 free
    std::uint8_t session[12]; // per position: the owning machine's session byte
    std::uint32_t flags;      // bit 16 + position: locked; the others are kept
};
static_assert(sizeof(ConsetAssignment) == 28);

constexpr std::uint32_t CONSET_LOCKBIT = 1u << 16;
constexpr int CONSET_CONTROLLERS = 6; // 0 the keyboard, 1..5 pads

// One controller's input of a frame.
enum : std::int32_t {
    CONSET_NONE = 0,
    CONSET_UP,
    CONSET_DOWN,
    CONSET_LEFT,
    CONSET_RIGHT,
    CONSET_LOCK,
};
// Columns of the screen.
enum : std::uint8_t { CONSET_HOME = 0, CONSET_AWAY = 1, CONSET_MIDDLE = 2 };

struct ConsetController {
    std::uint8_t present, profile, column, slot, locked;
};

// Deferred call of slot 0 {side, editable, ...}: the screen over a working copy
// of the live record; back to the pause menu.
void CONSET_Open(std::int32_t* request);
// Frame task of slot 0 while editable: reads the keyboard and the pads
// directly (for this screen only) and moves the controllers.
void CONSET_PollInput(std::int32_t* request);
// The action of controller c for one input value (what a changed input of
// the frame does); false when nothing moved.
bool CONSET_Act(std::int32_t controller, std::int32_t input);
int CONSET_OnDone(GmenuControl* control, std::int32_t event);
// The open screen's state.
const ConsetAssignment& CONSET_Working();
const ConsetController& CONSET_Controller(std::int32_t controller);
bool CONSET_CanFinish();
// The open screen's row texts of a column (0 home, 1 away) and slot.
const char* CONSET_RowName(std::int32_t column, std::int32_t slot);
const char* CONSET_RowPosition(std::int32_t column, std::int32_t slot);

// The live record of the match set-up.
ConsetAssignment CONSET_CopyLive();
// The record's 28 bytes as command 23 carries them (little-endian flags).
void CONSET_Encode(const ConsetAssignment& work, std::uint8_t (&bytes)[28]);
// Posts command 23 for side 0 when the copy differs from the live record;
// returns 1 when posted. The live record is written by the command's tick.
std::int32_t CONSET_PostChanges(const ConsetAssignment& work);

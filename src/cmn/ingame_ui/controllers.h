// Pads, user profiles and the binding of controllers to the twelve player
// positions (six a side), and the per-tick input packet the controller
// command queue's thread asks for.
#pragma once

#include "cmn/shell/userlog.h"

#include <cstdint>

constexpr int GMENU_MAXPADS = 6;
constexpr int GMENU_POSITIONS = 12;
constexpr std::int32_t GMENU_NOCONTROLLER = 6;

enum : std::int32_t {
    GMPAD_WINGMAN = 0,
    GMPAD_DUALACTION = 1, // second stick on z and z-rotation
    GMPAD_SIDEWINDER = 2,
    GMPAD_OTHER = 4,
};

struct GmenuPad {
    std::uint32_t devclass;   // 4 a game controller
    std::uint32_t flags;      // bit 0 connected
    std::uint32_t buttonmask; // buttons the pad has (16 used)
    char name[260];
    std::int32_t device;      // in the input layer
    std::int32_t kind;        // GMPAD_*
    std::int32_t buttoncount; // among the 16 used
    std::uint32_t held;       // buttons down and present
    std::int32_t x, y;        // 0..0xFFFF
    std::int32_t minx, miny, maxx, maxy;
    std::int32_t cx, cy;          // centre, 0x8000
    std::int32_t x2, y2;          // second stick
    std::int32_t dpad;            // bit 0 up, 1 right, 2 down, 3 left
    std::int32_t deadzone, outer; // squared half-deflections
};

// Pad kind from the device name: the first of "WINGMAN RUMBLE PAD",
// "LOGITECH DUAL ACTION", "SIDEWINDER" found in the upper-cased name.
std::int32_t GMENU_PadKindFromName(const char* name);
std::int32_t GMENU_InitPads();
void GMENU_PollPads();
std::int32_t GMENU_GetPadCount();
const GmenuPad* GMENU_GetPad(std::int32_t pad);
std::int32_t GMENU_GetPadButtonCount(std::int32_t pad);
bool GMENU_IsPadConnected(std::int32_t pad);
const char* GMENU_GetPadName(std::int32_t pad);
// The pad source for the user profiles' device list (USERLOG_setpads).
const UserLogPads* GMENU_UserLogPads();

// Controller tables (0 the keyboard, 1..5 pads).
std::int16_t GMENU_GetControllerSide(std::int32_t controller); // -1 absent, 2 unassigned
std::int16_t GMENU_GetControllerPosition(std::int32_t controller);
std::int32_t GMENU_GetKeyboardSide(); // 0 unassigned, else side + 1
void GMENU_GetSideControllers(std::int16_t counts[2]);
std::int32_t GMENU_GetAssignedPads();
std::int32_t GMENU_GetSelectButtons(std::int32_t controller);
const std::int16_t* GMENU_GetButtonMap(std::int32_t controller); // 18 entries

// The set-up's position tables: profile number (0 none), stamp byte,
// controller (0..5, 6 none); the set-up's stamp and the position flags.
std::uint8_t* GMENU_PositionProfiles();
std::uint8_t* GMENU_PositionStamps();
std::uint8_t* GMENU_PositionControllers();
std::uint8_t GMENU_SetupStamp();
std::uint32_t GMENU_PositionFlags();

std::int32_t GMENU_BuildControllerSides(InputDeviceEntry devices[6]);
void GMENU_LoadProfiles();
void GMENU_AssignControllers();
void GMENU_ReadProfilesFromSetup();
// After a milestone restore: with exit status 1 the set-up's copies take the
// working profiles again.
void GMENU_RestoreProfiles();
UserRecord* GMENU_GetProfiles(std::int32_t* count);

// Fills the input part of a 208-byte packet; final is non-zero for the packet
// that will be applied (it takes the waiting command out of the local ring).
void GMENU_FillInputPacket(std::uint8_t* packet, std::int32_t final);
// The screenshot request that Print Screen leaves for the screenshot task.
bool GMENU_TakeScreenshotRequest();

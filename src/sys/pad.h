// Game pads and joysticks over SDL, read in DirectInput's joystick shape:
// axes 0..65535 centred at 0x8000, points of view in hundredths of a degree
// (or 0xFFFFFFFF when centred), 32 button bytes (0x80 while held). Pads keep
// SDL's names; a pad that was unplugged is opened again, by its identity,
// on the next read after it comes back.
#pragma once

#include <cstdint>

namespace sys {

#pragma pack(push, 1)
struct PadState {
    std::int32_t axes[6]; // X, Y, Z, Rx, Ry, Rz
    std::int32_t sliders[2];
    std::uint32_t pov[4];
    std::uint8_t buttons[32];
};
#pragma pack(pop)
static_assert(sizeof(PadState) == 80);

struct PadInfo {
    char name[260];
    int axes;    // at most 8: six axes then two sliders
    int buttons; // at most 32
    int povs;    // at most 4
    bool rumble;
};

constexpr std::uint32_t POV_CENTRED = 0xFFFFFFFF;

// Starts SDL's joystick support and opens every attached pad in SDL's order;
// returns their number (at most 32). Pads plugged in later are not added.
int pads_open();
void pads_close();
int pad_count();
bool pad_info(int index, PadInfo* info);
// False when the pad is gone (and could not be opened again); the state is
// then left as it was.
bool pad_read(int index, PadState* state);
// Strengths 0..65535 for the low- and high-frequency motors.
bool pad_rumble(int index, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds);

} // namespace sys

/*
 * Keeps a list of opened SDL joysticks and reads them by slot number in DirectInput-like ranges.
 * Opening fills the list; after that a slot keeps its number while its pad is unplugged, and
 * asking for info, state or rumble first tries to open the pad again. The list is shared and has
 * no lock, so calls must not overlap between threads.
 */
#include "sys/pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sys {

namespace {

// The joystick is null while the pad is gone; guid and name stay, to recognise it when it returns.
struct Pad {
    SDL_Joystick* joystick;
    SDL_JoystickGUID guid;
    char name[260];
};

std::vector<Pad> gPads;
bool gStarted = false;

// Hundredths of a degree clockwise from up: right and down together are 135 degrees, 13500.
// Anything but the eight directions counts as centred.
std::uint32_t povOf(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return POV_CENTRED;
    }
}

// Opens the pad again when it has been unplugged and is back.
bool reacquire(Pad& pad) {
    if (pad.joystick && SDL_JoystickGetAttached(pad.joystick))
        return true;
    if (pad.joystick) {
        SDL_JoystickClose(pad.joystick);
        pad.joystick = nullptr;
    }
    SDL_JoystickUpdate();
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        // i is SDL's current device index, which shifts as devices come and go, so it cannot serve
        // as the slot number.
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        const char* name = SDL_JoystickNameForIndex(i);
        if (std::memcmp(&guid, &pad.guid, sizeof guid) != 0 || !name ||
            std::strncmp(name, pad.name, sizeof pad.name - 1) != 0)
            continue;
        // Not one that another slot holds.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // Two pads of the same model can share guid and name, and SDL would hand out an open one a
        // second time. The instance id tells them apart.
        bool taken = std::any_of(gPads.begin(), gPads.end(), [&](const Pad& p) {
            return p.joystick && SDL_JoystickInstanceID(p.joystick) == id;
        });
        if (!taken && (pad.joystick = SDL_JoystickOpen(i)))
            return true;
    }
    return false;
}

Pad* find(int index) {
    return index >= 0 && index < int(gPads.size()) ? &gPads[size_t(index)] : nullptr;
}

} // namespace

int pads_open() {
    // Starting from an empty list numbers the slots afresh, so slot numbers from before this call
    // no longer hold.
    pads_close();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return 0;
    gStarted = true;
    for (int i = 0, n = SDL_NumJoysticks(); i < n && gPads.size() < 32; ++i) {
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        // A device that fails to open gets no slot, so if device 0 fails, device 1 becomes slot 0.
        if (!joystick)
            continue;
        Pad pad{joystick, SDL_JoystickGetGUID(joystick), {}};
        const char* name = SDL_JoystickName(joystick);
        std::snprintf(pad.name, sizeof pad.name, "%s", name ? name : "");
        gPads.push_back(pad);
    }
    return int(gPads.size());
}

void pads_close() {
    for (Pad& pad : gPads)
        if (pad.joystick)
            SDL_JoystickClose(pad.joystick);
    gPads.clear();
    if (gStarted) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        gStarted = false;
    }
}

int pad_count() {
    return int(gPads.size());
}

bool pad_info(int index, PadInfo* info) {
    Pad* pad = find(index);
    if (!pad)
        return false;
    // The name is copied first, so an unplugged pad still reports it, though with zero counts and
    // a false result.
    std::memcpy(info->name, pad->name, sizeof info->name);
    bool attached = reacquire(*pad);
    info->axes = attached ? std::min(SDL_JoystickNumAxes(pad->joystick), 8) : 0;
    info->buttons = attached ? std::min(SDL_JoystickNumButtons(pad->joystick), 32) : 0;
    info->povs = attached ? std::min(SDL_JoystickNumHats(pad->joystick), 4) : 0;
    info->rumble = attached && SDL_JoystickHasRumble(pad->joystick);
    return attached;
}

bool pad_read(int index, PadState* state) {
    Pad* pad = find(index);
    if (!pad || !reacquire(*pad))
        return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = pad->joystick;
    PadState s = {};
    int axes = std::min(SDL_JoystickNumAxes(j), 8);
    for (int a = 0; a < 8; ++a) {
        // Moves SDL's -32768..32767 to 0..65535, with rest at 0x8000. An axis the pad lacks reads
        // as rest, and axes 6 and 7 become the two sliders.
        std::int32_t v = a < axes ? std::int32_t(SDL_JoystickGetAxis(j, a)) + 0x8000 : 0x8000;
        if (a < 6)
            s.axes[a] = v;
        else
            s.sliders[a - 6] = v;
    }
    int hats = std::min(SDL_JoystickNumHats(j), 4);
    for (int h = 0; h < 4; ++h)
        s.pov[h] = h < hats ? povOf(SDL_JoystickGetHat(j, h)) : POV_CENTRED;
    int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    // 0x80 marks a pressed button; those beyond the pad's own count stay 0 from the initialiser.
    for (int b = 0; b < buttons; ++b)
        s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    *state = s;
    return true;
}

bool pad_rumble(int index, std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) {
    Pad* pad = find(index);
    return pad && reacquire(*pad) &&
           SDL_JoystickRumble(pad->joystick, low, high, milliseconds) == 0;
}

} // namespace sys

// One table from SDL's key positions to the PC keyboard's: DirectInput key
// indices (the set-1 scan codes, 0x80 added for the E0-prefixed keys), which
// everything that stores key codes uses, and the virtual-key codes of the
// window's key messages.
#pragma once

#include <cstdint>

namespace sys {

// 0 for a key the PC keyboard has no code for. scancode is an SDL_Scancode.
std::uint8_t dik_from_scancode(int scancode);
std::uint8_t vk_from_scancode(int scancode);
// The SDL_Scancode of a DirectInput index, 0 when none.
int scancode_from_dik(std::uint8_t dik);
// The DirectInput index of a browser key event's code ("KeyX", "Digit1",
// "ArrowLeft", "ControlLeft", ...), 0 when none.
std::uint8_t dik_from_dom_code(const char* code);

// Virtual-key codes the window services name.
enum : std::uint8_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
};

} // namespace sys

/*
 * Checks two pure conversions by feeding them fixed inputs: Windows-1252 text to UTF-8, and key
 * codes between SDL scancodes, PC codes and browser key names. The key tests walk tables whose
 * rows name one physical key in each system. Input that stands for no key must come back as 0, and
 * a null text as an empty string.
 */
#include "sys/cp1252.h"
#include "sys/keymap.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(Cp1252, ConvertsTheGamesTextToUtf8) {
    EXPECT_EQ(sys::utf8_from_cp1252("ZRV\xAE 2004"), "ZRV\xC2\xAE 2004");
    EXPECT_EQ(sys::utf8_from_cp1252("N\xE4pp\xE4imist\xF6"), "N\xC3\xA4pp\xC3\xA4imist\xC3\xB6");
    // Code page byte 0x80 is the euro sign, U+20AC, which takes three bytes in UTF-8. Byte 0x81
    // has no character, so it becomes the replacement character U+FFFD instead of being dropped.
    EXPECT_EQ(sys::utf8_from_cp1252("\x80\x81"), "\xE2\x82\xAC\xEF\xBF\xBD");
    EXPECT_EQ(sys::utf8_from_cp1252(nullptr), "");
}

TEST(Keymap, ScancodesMapToPcCodes) {
    struct {
        SDL_Scancode sdl;
        std::uint8_t dik, vk;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, 0x1B}, {SDL_SCANCODE_A, 0x1E, 'A'},
        {SDL_SCANCODE_Q, 0x10, 'Q'},       {SDL_SCANCODE_M, 0x32, 'M'},
        {SDL_SCANCODE_F1, 0x3B, 0x70},     {SDL_SCANCODE_F12, 0x58, 0x7B},
        {SDL_SCANCODE_UP, 0xC8, 0x26},     {SDL_SCANCODE_KP_8, 0x48, 0x68},
        {SDL_SCANCODE_RCTRL, 0x9D, 0x11},  {SDL_SCANCODE_RALT, 0xB8, 0x12},
        {SDL_SCANCODE_INSERT, 0xD2, 0x2D}, {SDL_SCANCODE_SPACE, 0x39, 0x20},
    };
    // Only the first code is also mapped back to its scancode. It tells the arrow from the keypad
    // key, 0xC8 for Up against 0x48 for keypad 8, so the round trip has one answer.
    for (const auto& c : cases) {
        EXPECT_EQ(sys::dik_from_scancode(c.sdl), c.dik) << c.sdl;
        EXPECT_EQ(sys::vk_from_scancode(c.sdl), c.vk) << c.sdl;
        EXPECT_EQ(sys::scancode_from_dik(c.dik), c.sdl) << c.sdl;
    }
    EXPECT_EQ(sys::dik_from_scancode(SDL_SCANCODE_UNKNOWN), 0);
    // Values outside the scancode range, negative or too large, must give 0 and not index past a
    // table.
    EXPECT_EQ(sys::dik_from_scancode(-5), 0);
    EXPECT_EQ(sys::dik_from_scancode(100000), 0);
}

// A browser key event's code, as the pages' key events carry it.
TEST(Keymap, BrowserKeyCodesMapToPcCodes) {
    const struct {
        const char* code;
        std::uint8_t dik;
    } cases[] = {
        {"KeyX", 0x2D},
        {"KeyA", 0x1E},
        {"Digit5", 0x06},
        {"Digit0", 0x0B},
        {"ArrowUp", 0xC8},
        {"ArrowLeft", 0xCB},
        {"Space", 0x39},
        {"Escape", 0x01},
        {"Enter", 0x1C},
        {"ControlLeft", 0x1D},
        {"Insert", 0xD2},
        {"F5", 0x3F},
        {"F12", 0x58},
        {"Backslash", 0x2B},
        {"Minus", 0x0C},
        // Not keys of the PC keyboard, or not codes at all.
        {"KeyXY", 0},
        {"Key", 0},
        {"Digit", 0},
        {"F", 0},
        {"Unidentified", 0},
        {"", 0},
    };
    // The digit row runs from 1 to 9 and then 0, so Digit5 is 0x06 but Digit0 is 0x0B.
    for (const auto& c : cases)
        EXPECT_EQ(sys::dik_from_dom_code(c.code), c.dik) << c.code;
    EXPECT_EQ(sys::dik_from_dom_code(nullptr), 0);
}

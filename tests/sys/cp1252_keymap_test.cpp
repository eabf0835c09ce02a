#include "sys/cp1252.h"
#include "sys/keymap.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(Cp1252, ConvertsTheGamesTextToUtf8) {
    EXPECT_EQ(sys::utf8_from_cp1252("ZRV\xAE 2004"), "ZRV\xC2\xAE 2004");
    EXPECT_EQ(sys::utf8_from_cp1252("N\xE4pp\xE4imist\xF6"), "N\xC3\xA4pp\xC3\xA4imist\xC3\xB6");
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
    for (const auto& c : cases) {
        EXPECT_EQ(sys::dik_from_scancode(c.sdl), c.dik) << c.sdl;
        EXPECT_EQ(sys::vk_from_scancode(c.sdl), c.vk) << c.sdl;
        EXPECT_EQ(sys::scancode_from_dik(c.dik), c.sdl) << c.sdl;
    }
    EXPECT_EQ(sys::dik_from_scancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(sys::dik_from_scancode(-5), 0);
    EXPECT_EQ(sys::dik_from_scancode(100000), 0);
}

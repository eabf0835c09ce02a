// A match's in-game input over fake devices, a virtual timer and a fresh user
// folder (USER.LOG is made with its default profiles on first read).
#pragma once

#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/toolkit.h"
#include "support/fake_input_devices.h"
#include "support/user_folder.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class GameInputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Binds position p (0..11) to controller c with that controller's default
    // profile.
    void Bind(int p, int c);
    void Start(); // GMENU_InitInput
    // Takes every command waiting in the local ring.
    std::vector<Bytes> Commands();
    std::vector<std::int32_t> UiEvents();
    Bytes Packet(std::int32_t final = 1);
    static std::uint32_t Word(const Bytes& b, int at) {
        return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    }
    // Types a key and runs the keyboard task and the game keys.
    void Key(std::int32_t code);
    // A menu's UI event and the toolkit's poll; Enter is the press, then the
    // activation at the release.
    void Press(std::int32_t code) {
        GMENU_PostUiEvent(code);
        GMENU_PollInput();
    }
    void Enter() {
        Press(12);
        Press(13);
    }
    // The id of slot 0's focus, -1 none.
    static int FocusId() {
        const GmenuControl* c = GMENU_GetFocus(0);
        return c ? int(c->flags & GMFLAG_ID) : -1;
    }

    testsupport::UserFolder user;
    // Made after the file system's thread has started on the real clock:
    // the virtual clock would stand still while that thread waits.
    std::optional<VirtualTimer> timer;
    testsupport::FakeInputDevices dev;
    testsupport::FakeCamera cam;
};

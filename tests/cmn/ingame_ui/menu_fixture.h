// The in-game menus' toolkit over fake devices and an empty install folder:
// UI events and pointer moves go through the real rings into
// GMENU_PollInput, as the frame loop calls it.
#pragma once

#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/toolkit.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/fake_input_devices.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MEM_setuppools(0);
        // A deferred call reads the layout preferences (none here).
        FILELOC_setroots(dir.path().c_str(), nullptr);
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        GMENU_SetDevices(&dev);
        GMInitMENU();
    }
    void TearDown() override {
        GMENU_FreeSlot(0);
        GMENU_FreeSlot(1);
        GMENU_DisablePointer();
        GMENU_Shutdown();
        GMENU_ClearUiEvents();
        GMENU_SetDevices(nullptr);
        FILELOC_shutdown();
    }
    void Open(GmenuControl* c, int count, int slot = 0) {
        GMENU_OpenSlot(c, count, slot);
        GMENU_SetParents(c, count, nullptr);
        GMENU_SetFocus(&c[0], slot);
    }
    void Key(std::int32_t code) {
        GMENU_PostUiEvent(code);
        GMENU_PollInput();
    }
    void MoveTo(int x, int y) {
        dev.mouseX = x;
        dev.mouseY = y;
        GMENU_PollInput();
    }
    void Button(std::int32_t code, int button = 1) {
        GMENU_PostPointerEvent(code, button, dev.mouseX, dev.mouseY);
        GMENU_PollInput();
    }
    // A control's id (-1 for none).
    static int Id(const GmenuControl* c) { return c ? int(c->flags & GMFLAG_ID) : -1; }

    testsupport::TempDir dir;
    testsupport::FakeInputDevices dev;
};

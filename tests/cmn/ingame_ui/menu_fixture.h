// The in-game menus' toolkit over fake devices and an empty install folder:
// UI events and pointer moves go through the real rings into
// GMENU_PollInput, as the frame loop calls it.
#pragma once

#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/overlays/overlayart.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/memory/mem.h"
#include "support/fake_input_devices.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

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

// An 8-bit image of w x h, index 1 everywhere but where `holes` says 255
// (its left half).
inline SHAPE* MenuImage(int w, int h, bool holes = false) {
    SHAPE* s = SHAPE_create(w, h, 8, 32, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *SHAPE_pixeladdress(s, x, y, 0) = holes && x < w / 2 ? 255 : 1;
    return s;
}

// The menus with the overlay art table the stock controls use: every entry
// 20 x 10, the slider's thumb (18, 19) 6 x 10.
class MenuArtFixture : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        for (int slot : {1, 10, 11, 12, 13, 14, 15, 17, 18, 19, 23, 24, 25}) {
            textures[slot] = std::make_unique<CTexture>();
            const bool thumb = slot == 18 || slot == 19;
            textures[slot]->InitFromShape(MenuImage(thumb ? 6 : 20, 10), "ART", true);
            table[slot] = textures[slot].get();
        }
        OVART = table.data();
    }
    void TearDown() override {
        MenuFixture::TearDown();
        OVART = nullptr;
    }

    std::array<CTexture*, kOverlayArtSlots> table{};
    std::array<std::unique_ptr<CTexture>, kOverlayArtSlots> textures;
};

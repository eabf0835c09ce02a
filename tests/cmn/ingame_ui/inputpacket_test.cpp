#include "gameinput_fixture.h"

#include "cmn/ingame_ui/inputstate.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kUp = 200, kDown = 208, kLeft = 203, kRight = 205; // default keyboard map

struct Record {
    std::uint32_t w0, w1;
    int rel() const { return w0 & 0xFF; }
    int raw() const { return (w0 >> 8) & 0xFF; }
    int level() const { return (w0 >> 16) & 3; }
    std::uint32_t actions() const { return w0 >> 19; }
    int rel2() const { return (w1 >> 2) & 0xFF; }
    int raw2() const { return (w1 >> 10) & 0xFF; }
    int level2() const { return (w1 >> 18) & 3; }
    int dpad() const { return (w1 >> 26) & 0xF; }
};

} // namespace

class InputPacketTest : public GameInputTest {
protected:
    Record At(const Bytes& packet, int p) {
        return {Word(packet, 8 + 8 * p), Word(packet, 12 + 8 * p)};
    }
};

TEST_F(InputPacketTest, KeyboardDirectionsAndLevels) {
    Bind(0, 0);
    Start();
    cam.radians = 0.0f;
    struct Case {
        std::vector<int> keys;
        int raw, level;
    } cases[] = {
        {{}, 0, 0},
        {{kUp}, 0, 2},
        {{kLeft}, 64, 2},
        {{kDown}, 128, 2},
        {{kRight}, 192, 2},
        {{kUp, kLeft}, 32, 2},
        {{kDown, kRight}, 160, 2},
        {{kUp, kDown}, 0, 0},
        {{kLeft, kRight}, 0, 0},
        {{kUp, kDown, kLeft}, 64, 2},
    };
    for (const Case& c : cases) {
        for (int k : c.keys)
            dev.Press(k, true);
        Bytes p = Packet();
        for (int k : c.keys)
            dev.Press(k, false);
        Record r = At(p, 0);
        EXPECT_EQ(r.level(), c.level);
        // Heading 0 lies within a quarter turn of 0: a deflected raw
        // direction is negated; the relative one is raw + 128.
        EXPECT_EQ(r.raw(), c.level ? (256 - c.raw) & 0xFF : c.raw);
        EXPECT_EQ(r.rel(), (c.raw + 128) & 0xFF);
        EXPECT_EQ(r.w1 & 1, 1u);
        EXPECT_EQ(p[0], 104);
        EXPECT_EQ(p[4], 1); // position 0 steers
    }
}

TEST_F(InputPacketTest, CameraHeadingTurnsTheDirection) {
    Bind(3, 0);
    g_GameData.activeControllers |= 1u << 3; // position flag
    Start();
    cam.radians = float(M_PI); // heading 128
    dev.Press(kUp, true);
    dev.Press(kLeft, true);
    Record r = At(Packet(), 3);
    EXPECT_EQ(r.raw(), 32); // heading 128 is not near 0: not negated
    EXPECT_EQ(r.rel(), (32 - 128 + 128) & 0xFF);
    EXPECT_EQ(r.w1 & 3, 3u);
    EXPECT_EQ(r.rel2(), 0); // no second stick: 0 - 128 + 128
}

TEST_F(InputPacketTest, StickThresholds) {
    Bind(0, 1);
    auto& pad = dev.AddPad("Gamepad");
    Start();
    struct Case {
        int dx, dy, level, raw;
    } cases[] = {
        {0, 10921, 0, 0},
        {0, 10922, 1, 128},
        {0, 16384, 1, 128},
        {0, 21843, 1, 128},
        {0, 21844, 2, 128},
        {10921, 0, 0, 0},
        {10922, 0, 1, 192},
        {-16384, 0, 1, 64},
        {0, -16384, 1, 0},
        {-16384, -16384, 2, 32},
        // Halving shifts toward minus infinity: one unit less is enough upwards.
        {0, -10921, 1, 0},
        {0, -10920, 0, 0},
        {0, -21843, 2, 0},
    };
    cam.radians = float(M_PI); // keep the raw direction as it is
    for (const Case& c : cases) {
        dev.pads[0].state.axes[0] = 0x8000 + c.dx;
        dev.pads[0].state.axes[1] = 0x8000 + c.dy;
        Record r = At(Packet(), 0);
        EXPECT_EQ(r.level(), c.level) << c.dx << "," << c.dy;
        if (c.level) {
            EXPECT_EQ(r.raw(), c.raw) << c.dx << "," << c.dy;
        }
    }
    (void)pad;
}

TEST_F(InputPacketTest, PadKindsByName) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"Logitech WingMan Rumble Pad", GMPAD_WINGMAN},
        {"logitech dual action", GMPAD_DUALACTION},
        {"USB LOGITECH DUAL ACTION v2", GMPAD_DUALACTION},
        {"Microsoft SideWinder Game Pad", GMPAD_SIDEWINDER},
        {"SIDEWINDER and WINGMAN RUMBLE PAD", GMPAD_WINGMAN},
        {"Xbox Controller", GMPAD_OTHER},
        {"", GMPAD_OTHER},
        {nullptr, GMPAD_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GMENU_PadKindFromName(c.name), c.kind) << (c.name ? c.name : "null");
}

TEST_F(InputPacketTest, SecondStickOfTheDualActionAndThePovPad) {
    Bind(0, 1);
    Bind(1, 2);
    dev.AddPad("Logitech Dual Action");
    dev.AddPad("Generic");
    for (auto& p : dev.pads) {
        p.state.axes[2] = 0x8000 - 16384; // z: left
        p.state.axes[5] = 0x8000;         // z-rotation centred
    }
    dev.pads[1].state.pov[0] = 9000; // right
    Start();
    cam.radians = float(M_PI);
    Bytes p = Packet();
    Record dual = At(p, 0), generic = At(p, 1);
    EXPECT_EQ(dual.level2(), 1);
    EXPECT_EQ(dual.raw2(), 64);
    // The generic pad reads (z-rotation, z): x centred, y up.
    EXPECT_EQ(generic.level2(), 1);
    EXPECT_EQ(generic.raw2(), 0);
    EXPECT_EQ(generic.dpad(), 2);
    // A newly pressed direction pad posts a strategy key event.
    std::uint16_t e;
    ASSERT_EQ(GMENU_TakeKeyEvent(&e), 1);
    EXPECT_EQ(e, 1 << 8 | 10);
    Packet();
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0); // still held: nothing new
}

TEST_F(InputPacketTest, ActionButtonsBySlotAndSpecialButtons) {
    Bind(8, 1);
    dev.AddPad("Gamepad");
    Start();
    const std::int16_t* map = GMENU_GetButtonMap(1);
    ASSERT_NE(map, nullptr);
    // Press the buttons of slots 4 and 16; slot 17 is unmapped by default.
    auto press = [&](std::int16_t mask, bool down) {
        for (int b = 0; b < 16; ++b)
            if (mask & (1 << b))
                dev.pads[0].state.buttons[b] = down ? 0x80 : 0;
    };
    press(map[4], true);
    press(map[16], true);
    Record r = At(Packet(), 8);
    EXPECT_EQ(r.actions() & 1, 1u);
    EXPECT_EQ(r.actions() >> 12, 1u);
    press(map[4], false);
    press(map[16], false);

    // The pause button posts key event 1 once per press.
    press(map[8], true);
    Packet();
    Packet();
    std::uint16_t e;
    ASSERT_EQ(GMENU_TakeKeyEvent(&e), 1);
    EXPECT_EQ(e, 0x8000 | 2 << 8 | 1);
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0);
    press(map[8], false);
    for (int i = 0; i < 4; ++i)
        Packet();
    press(map[8], true);
    Packet();
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 1);
}

TEST_F(InputPacketTest, CommandIsCopiedIntoPreviewsAndTakenByTheFinalPacket) {
    Bind(0, 0);
    Start();
    ASSERT_EQ(GMENU_PostCommand(0, 9, nullptr, 0), 1);
    for (int i = 0; i < 3; ++i) {
        Bytes p = Packet(0);
        EXPECT_EQ(p[1] & CTRL_CHAIN, CTRL_CHAIN);
        EXPECT_EQ(Bytes(p.begin() + 104, p.begin() + 108), (Bytes{4, CTRL_SIDE0, 9, 0}));
    }
    Bytes last = Packet(1);
    EXPECT_EQ(last[106], 9);
    Bytes after = Packet(1);
    EXPECT_EQ(after[1] & CTRL_CHAIN, 0);
    EXPECT_EQ(Bytes(after.begin() + 104, after.end()), Bytes(104, 0));
    EXPECT_EQ(CTRL_CheckChain(last.data(), CTRL_PACKETSIZE), 108);
}

TEST_F(InputPacketTest, AChainThatCannotFitIsDroppedAndTheNextGoesThrough) {
    Bind(0, 0);
    Start();
    std::uint8_t payload[146] = {};
    ASSERT_EQ(GMENU_PostCommand(0, 26, payload, 146), 1); // 150 bytes
    ASSERT_EQ(GMENU_PostCommand(1, 8, nullptr, 0), 1);
    Bytes p = Packet(1);
    EXPECT_EQ(Bytes(p.begin() + 104, p.begin() + 108), (Bytes{4, CTRL_SIDE1, 8, 0}));
    EXPECT_EQ(GMENU_HasPendingCommand(), 0);
}

TEST_F(InputPacketTest, SideBitsNeverMakeARealPacketLookEmpty) {
    // Away side only: the state message names side 1.
    Bind(9, 0);
    Start();
    Bytes p = Packet();
    EXPECT_EQ(p[1], CTRL_SIDE1);
    EXPECT_EQ(Word(p, 4) & 0xFFFF, 1u << 9);
    // No records at all, but a command: still not empty.
    GMENU_ShutdownInput();
    GAMEDATA_Reset(&g_GameData);
    Start();
    EXPECT_EQ(Packet()[1], 0); // truly empty
    GMENU_RequestPause(1);
    p = Packet();
    EXPECT_EQ(p[1], CTRL_SIDE0 | CTRL_CHAIN);
}

TEST_F(InputPacketTest, FixedKeys) {
    Bind(0, 0);
    Start();
    // Escape released after being held: key event 1 for the home side, position 7.
    dev.Press(1, true);
    Packet();
    dev.Press(1, false);
    Packet();
    std::uint16_t e;
    // Escape is also the default profile's pause key: its press posted the
    // pause key, and its release posts no second one (which would close the
    // menu the first opened).
    ASSERT_EQ(GMENU_TakeKeyEvent(&e), 1);
    EXPECT_EQ(e, 0 << 8 | 1);
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0);
    // Print Screen asks for a screenshot on release.
    dev.Press(183, true);
    Packet();
    EXPECT_FALSE(GMENU_TakeScreenshotRequest());
    dev.Press(183, false);
    Packet();
    EXPECT_TRUE(GMENU_TakeScreenshotRequest());
    // Enter with the home menu up and the keyboard owning it.
    GMENU_SetMenuMode(0, 1);
    GMENU_SetMenuActive(true);
    dev.Press(156, true);
    Packet();
    dev.Press(156, false);
    Packet();
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{13});
    EXPECT_EQ(Packet()[4], 0); // the keyboard drives the menu, steers nobody
}

TEST_F(InputPacketTest, EscapeOfAKeyboardThatPlaysNoSidePausesOnRelease) {
    Start();
    dev.Press(1, true);
    Packet();
    std::uint16_t e;
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0);
    dev.Press(1, false);
    Packet();
    ASSERT_EQ(GMENU_TakeKeyEvent(&e), 1);
    EXPECT_EQ(e, 7 << 8 | 1);
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0);
}

TEST_F(InputPacketTest, PadMovesTheMenu) {
    Bind(0, 1);
    dev.AddPad("Gamepad");
    Start();
    GMENU_SetMenuMode(0, 1);
    auto& st = dev.pads[0].state;
    st.axes[1] = 0x8000 + 20000; // down
    Packet();
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{2});
    st.axes[1] = 0x8000;
    Packet(); // within the repeat countdown
    EXPECT_TRUE(UiEvents().empty());
    for (int i = 0; i < 3; ++i)
        Packet();
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{10}); // down released
}

TEST_F(InputPacketTest, AssignmentRules) {
    dev.AddPad("Gamepad");
    dev.AddPad("Gamepad");
    Bind(0, 0);
    Bind(1, 0); // a second keyboard position: rejected
    Bind(2, 1);
    Bind(6, 1); // pad 1 taken: moves to the first free pad, 2
    Bind(7, 1); // taken again, no free pad, the keyboard taken: dropped
    Bind(8, 5); // an absent pad
    GMENU_PositionProfiles()[9] = 3;
    GMENU_PositionStamps()[9] = GMENU_SetupStamp();
    GMENU_PositionControllers()[9] = 200; // out of range
    Bind(10, 3);
    GMENU_PositionStamps()[10] = GMENU_SetupStamp() + 1; // stale
    Start();
    std::int16_t counts[2];
    GMENU_GetSideControllers(counts);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(GMENU_GetControllerSide(0), 0);
    EXPECT_EQ(GMENU_GetControllerPosition(0), 0);
    EXPECT_EQ(GMENU_GetControllerSide(1), 0);
    EXPECT_EQ(GMENU_GetControllerPosition(1), 2);
    EXPECT_EQ(GMENU_GetControllerSide(2), 1);
    EXPECT_EQ(GMENU_GetControllerPosition(2), 0);
    EXPECT_EQ(GMENU_GetControllerSide(3), -1);
    EXPECT_EQ(GMENU_GetKeyboardSide(), 1);
    EXPECT_EQ(GMENU_PositionControllers()[6], 2);
    EXPECT_EQ(GMENU_PositionControllers()[7], GMENU_NOCONTROLLER);
    const UserRecord* copy = reinterpret_cast<const UserRecord*>(g_GameData.controllerProfiles[1]);
    EXPECT_EQ(copy->index, 0); // the rejected position's copy is cleared
    copy = reinterpret_cast<const UserRecord*>(g_GameData.controllerProfiles[0]);
    EXPECT_EQ(copy->index, 1); // the keyboard's profile
    EXPECT_EQ(GMENU_GetSelectButtons(3), 0);
    Bytes p = Packet();
    EXPECT_EQ(Word(p, 4) & 0xFFFF, (1u << 0) | (1u << 2) | (1u << 6));
}

// The controller command queue's own thread asks for the packets on the
// virtual clock; the frame loop's part takes them and applies them.
TEST_F(InputPacketTest, TheQueueThreadDeliversRecordsAndCommands) {
    Bind(0, 0);
    Start();
    dev.Press(kUp, true);
    CTRL_StartGame();
    int delivered = 0, withrecord = 0, commands = 0;
    for (int ms = 0; ms < 3000; ++ms) {
        timer->clock().advance_ms(1);
        if (ms == 1000)
            dev.Type(GMKEY_F1); // offence up through the function key
        if (ms % 16 == 0) {
            GMENU_KeyboardTask(0, 0);
            GMENU_HandleGameKeys();
        }
        while (CTRL_NextPacketDue(CTRL_CurrentPacket())) {
            const std::uint8_t* packet = CTRL_CurrentPacket();
            ++delivered;
            ASSERT_EQ(packet[0], 104);
            if (packet[4] == 1 && ((packet[8 + 2] & 3) == 2))
                ++withrecord;
            if (packet[1] & CTRL_CHAIN) {
                EXPECT_EQ(Bytes(packet + 104, packet + 108), (Bytes{4, CTRL_SIDE0, 8, 0}));
                ++commands;
            }
            EXPECT_GT(CTRL_CheckChain(packet, CTRL_PACKETSIZE), 0);
        }
    }
    CTRL_StopGame();
    CTRL_Reset();
    EXPECT_GT(delivered, 80);
    EXPECT_EQ(withrecord, delivered);
    EXPECT_EQ(commands, 1);
}

TEST_F(InputPacketTest, ProfilesAfterARestore) {
    dev.AddPad("Gamepad");
    Bind(0, 0);
    Bind(6, 1);
    Start();
    auto copy = [](int p) {
        return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles[p]);
    };
    ASSERT_EQ(copy(6)->index, 2);
    std::int32_t count = 0;
    UserRecord* working = GMENU_GetProfiles(&count);
    ASSERT_EQ(count, 6);
    EXPECT_STREQ(working[0].displayName, "Keyboard");

    // The restore brought back copies that differ; only exit status 1 mends them.
    copy(0)->kind = 0;
    copy(6)->stats[0] = 77;
    g_GameData.savedGameMode = 0;
    GMENU_RestoreProfiles();
    EXPECT_EQ(copy(0)->kind, 0);
    g_GameData.savedGameMode = 1;
    GMENU_RestoreProfiles();
    EXPECT_EQ(copy(0)->kind, 1);
    EXPECT_EQ(copy(6)->stats[0], 77); // identity, kind and name match: left alone

    // The pad went away: its position loses its profile.
    dev.pads.clear();
    GMENU_AssignControllers();
    GMENU_RestoreProfiles();
    EXPECT_EQ(GMENU_PositionProfiles()[6], 0);
    EXPECT_EQ(GMENU_PositionProfiles()[0], 1);

    // The set-up's copy goes back into the working profile before the pause menu.
    copy(0)->stats[1] = 5;
    GMENU_ReadProfilesFromSetup();
    EXPECT_EQ(GMENU_GetProfiles(nullptr)[0].stats[1], 5);
}

// The main thread runs the cooperative tasks while it waits on a file, and
// the network's take their own lock before the menu's: the profile reads must
// not hold the menu lock. Another thread tries it at every such wait.
namespace {
std::atomic<int> g_waits{0};
std::atomic<int> g_menulockheld{0};
std::int32_t TryTheMenuLock(std::int32_t, std::int32_t) {
    ++g_waits;
    std::thread other([] {
        std::recursive_mutex& m = GMENU_State().lockB;
        if (m.try_lock())
            m.unlock();
        else
            ++g_menulockheld;
    });
    other.join();
    return 0;
}
} // namespace

TEST_F(InputPacketTest, TheProfileReadsLeaveTheMenuLockFreeAndAMissingProfileFallsBack) {
    Bind(0, 0);
    GMENU_PositionProfiles()[0] = 99; // no such record: the controller's own
    g_waits = g_menulockheld = 0;
    SYNCTASK_add(TryTheMenuLock, -1, 0);
    // The device is held for a while so that the reads must wait on it
    // however fast the disk is.
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    const int device = FILESYS_pathdevice((folder + "USER.LOG").c_str());
    std::promise<void> holding;
    std::thread holder([&] {
        FILESYS_atomic(
            [](int, void* p) -> std::intptr_t {
                static_cast<std::promise<void>*>(p)->set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return 1;
            },
            device, 0, &holding);
    });
    holding.get_future().wait();
    Start();
    holder.join();
    SYNCTASK_remove(TryTheMenuLock);
    EXPECT_GT(g_waits.load(), 0);
    EXPECT_EQ(g_menulockheld.load(), 0);
    EXPECT_EQ(GMENU_PositionProfiles()[0], 1);
    EXPECT_EQ(GMENU_PositionStamps()[0], GMENU_SetupStamp());
    EXPECT_STREQ(GMENU_GetProfiles(nullptr)[0].displayName, "Keyboard");
}

TEST_F(InputPacketTest, MouseButtonsReachTheMenuOnlyWhileItIsUp) {
    Bind(0, 0);
    const WindowHandler before = WINDOW_gethandler(513);
    Start();
    auto send = [](std::uint32_t message, std::int64_t at) {
        WindowHandler h = WINDOW_gethandler(message);
        std::int64_t result = 0;
        return h ? h(nullptr, 0, message, 0, at, &result) : -1;
    };
    const std::int64_t at = (40 << 16) | 25;
    EXPECT_EQ(send(513, at), 1); // no handler before: handled
    const GmenuPointerEvent* e = nullptr;
    EXPECT_EQ(GMENU_GetPointerEvent(&e), 0);
    GMENU_SetMenuMode(0, 1);
    GMENU_SetMenuActive(true);
    send(515, at);
    send(517, at);
    ASSERT_EQ(GMENU_GetPointerEvent(&e), 1);
    EXPECT_EQ(e->code, 57);
    EXPECT_EQ(e->button, 1);
    EXPECT_EQ(e->x, 25);
    EXPECT_EQ(e->y, 40);
    ASSERT_EQ(GMENU_GetPointerEvent(&e), 1);
    EXPECT_EQ(e->code, 58);
    EXPECT_EQ(e->button, 2);
    GMENU_RemoveMouseHooks();
    EXPECT_EQ(WINDOW_gethandler(513), before);
}

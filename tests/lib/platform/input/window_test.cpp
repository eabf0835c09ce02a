// Window services and input devices under SDL's dummy video driver: events
// are pushed into SDL's queue and pumped through the window procedure.
#include "lib/platform/input/input.h"
#include "lib/platform/input/singleinstance.h"
#include "lib/platform/input/window.h"
#include "sys/instance.h"
#include "sys/pad.h"
#include "sys/winmsg.h"

#include "support/report_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Ids land here in arrival order. Being global, the list outlives each fixture, so SetUp clears
// it; tests compare it as a whole, which catches extra or reordered messages too.
std::vector<std::uint32_t> g_seen;

int recordMessage(MainWindowRecord*, sys::WindowId, std::uint32_t message, std::uint64_t,
                  std::int64_t, std::int64_t*) {
    g_seen.push_back(message);
    return 0; // leave the message to default processing
}

// The nonzero return marks the message as handled, and 42 is then the value WINDOW_proc returns
// for it.
int handledOne(MainWindowRecord*, sys::WindowId, std::uint32_t, std::uint64_t, std::int64_t,
               std::int64_t* result) {
    *result = 42;
    return 1;
}

// Gives each test its own window with the keyboard, mouse and message dispatch running. Input goes
// in through the helpers below, which pump before they return, so a test can check the effect on
// its next line.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video part starts, so it must be set before video_init.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(sys::video_init());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Key state belongs to the process, not the window. A modifier still held at the end of a
        // test, such as the left alt in KeyMessagesCarryVirtualKeysAndScanCodes, must not alter
        // the codes of the next.
        sys::clear_key_state();
        WINDOW_reset();
        window = sys::window_create("ZRV\xAE 2004", 800, 600, false);
        ASSERT_NE(window, 0u);
        setmainwindow(window, window, 0);
        WINDOW_enable();
        ASSERT_TRUE(KEYBOARD_init());
        ASSERT_TRUE(MOUSE_init());
        g_seen.clear();
    }
    void TearDown() override {
        KEYBOARD_shutdown();
        MOUSE_shutdown();
        INPUT_shutdown();
        WINDOW_reset();
        sys::window_destroy(window);
        // DefaultHandlers posts a quit; without this a later test would start with it still
        // pending.
        sys::clear_quit();
    }

    // Only the scan code is filled in and the keysym's sym stays 0, so the translation under test
    // has to work from the scan code.
    void key(SDL_Scancode scancode, bool down) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        push(e);
    }
    void tap(SDL_Scancode scancode) {
        key(scancode, true);
        key(scancode, false);
    }
    // SDL_PushEvent returns 1 only if the event was queued, not filtered out or failed. A failed
    // ASSERT here leaves just this helper; the calling test goes on.
    void push(SDL_Event& e) {
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        sys::pump_messages(30);
    }
    void motion(int x, int y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }

    ReportCapture reports;
    sys::WindowId window = 0;
};

TEST_F(WindowTest, KeysReachTheQueueAsPcCodes) {
    tap(SDL_SCANCODE_A);
    // The high word is the scan code and the low word the character: the A key is 0x1E, with 0x61
    // for 'a', 0x41 for 'A' under shift and 1 for control-A.
    EXPECT_EQ(KEYQ_get(), 0x1E0061u);
    key(SDL_SCANCODE_LSHIFT, true);
    tap(SDL_SCANCODE_A);
    tap(SDL_SCANCODE_1);
    key(SDL_SCANCODE_LSHIFT, false);
    EXPECT_EQ(KEYQ_get(), 0x1E0041u);
    EXPECT_EQ(KEYQ_get(), 0x020021u); // '!'
    key(SDL_SCANCODE_LCTRL, true);
    tap(SDL_SCANCODE_A);
    key(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(KEYQ_get(), 0x1E0001u);
    // Keys the window translates itself carry the extended code.
    tap(SDL_SCANCODE_F1);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_KP_8);
    tap(SDL_SCANCODE_F11);
    tap(SDL_SCANCODE_DELETE);
    // Keys without a character have a low byte of 0 and the extended code in the byte above it.
    // For F1 that code equals the scan code, 0x3B; F11 has 0x87 on scan code 0x57. Up and keypad 8
    // give the same entry.
    EXPECT_EQ(KEYQ_get(), 0x3B3B00u);
    EXPECT_EQ(KEYQ_get(), 0x484800u);
    EXPECT_EQ(KEYQ_get(), 0x484800u);
    EXPECT_EQ(KEYQ_get(), 0x578700u);
    EXPECT_EQ(KEYQ_get(), 0x535300u);
    EXPECT_EQ(KEYQ_get(), 0u);
    // Caps lock switches the table.
    tap(SDL_SCANCODE_CAPSLOCK);
    tap(SDL_SCANCODE_A);
    tap(SDL_SCANCODE_CAPSLOCK);
    tap(SDL_SCANCODE_A);
    // The caps lock taps leave no entries of their own, so the two letters follow each other. The
    // second tap also turns the lock off again for the rest of the test.
    EXPECT_EQ(KEYQ_get(), 0x1E0041u);
    EXPECT_EQ(KEYQ_get(), 0x1E0061u);
    // The hook reads the queue once the keyboard is up.
    tap(SDL_SCANCODE_B);
    // The hook returns the character alone, without the scan code in the high word.
    EXPECT_EQ(INPUT_callhook(), 0x62);
    tap(SDL_SCANCODE_B);
    INPUT_flush();
    EXPECT_EQ(KEYQ_get(), 0u);
}

TEST_F(WindowTest, KeyMessagesCarryVirtualKeysAndScanCodes) {
    std::vector<sys::WinMessage> got;
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    sys::WinMessage m[4];
    // Called directly, with no queue or pump between: the return value is the number of messages
    // written to the array, whose size is the last argument.
    ASSERT_EQ(sys::translate_event(&e, m, 4), 1);
    EXPECT_EQ(m[0].message, sys::WM_KEYDOWN);
    EXPECT_EQ(m[0].wParam, 0x27u);
    EXPECT_EQ(m[0].lParam, 0x014D0001); // repeat 1, scan 0x4D, extended
    e.type = SDL_KEYUP;
    ASSERT_EQ(sys::translate_event(&e, m, 4), 1);
    EXPECT_EQ(m[0].message, sys::WM_KEYUP);
    // On release, bits 30 and 31 (previous state and transition) join the 0x014D0001 of the press.
    // The cast keeps the low 32 bits, so the sign of the wider lParam doesn't matter.
    EXPECT_EQ(std::uint32_t(m[0].lParam), 0xC14D0001u);
    // The key state follows, by DirectInput index.
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_LALT;
    ASSERT_EQ(sys::translate_event(&e, m, 4), 1);
    EXPECT_EQ(m[0].message, sys::WM_SYSKEYDOWN);
    auto* keys = static_cast<const std::uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
    // translate_event updates the key table itself, so left alt, index 0x38, reads as down without
    // a pump. With alt held, letters translate to their scan code in the high byte and no
    // character.
    EXPECT_EQ(keys[0x38], 0x80);
    EXPECT_EQ(KEYBOARD_translate(0x10), 0x1000); // alt-Q
    EXPECT_EQ(KEYBOARD_translate(0x1E), 0x1E00);
}

TEST_F(WindowTest, RepeatCountAndFullQueue) {
    // Up arrow held for three repeats: three entries, and handled.
    EXPECT_EQ(WINDOW_proc(window, sys::WM_KEYDOWN, 0x26, 0x01480003), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(KEYQ_get(), 0x484800u);
    EXPECT_EQ(KEYQ_get(), 0u);
    // 33 characters: the oldest is lost.
    for (int i = 0; i < 33; ++i)
        WINDOW_proc(window, sys::WM_CHAR, std::uint64_t('a' + i % 26), 0x00100001);
    // The queue holds 32 entries, so the 33rd pushes out the 'a' put in first. Peeking removes
    // nothing, which is why the loop below still counts 32.
    EXPECT_EQ(KEYQ_peek() & 0xFFFF, std::uint32_t('b'));
    int n = 0;
    while (KEYQ_get())
        ++n;
    EXPECT_EQ(n, 32);
    // Entries without a code are translated; ones that translate to 0 are dropped.
    KEYQ_put(0, 0x3A); // caps lock: 0
    KEYQ_put(0, 0x1F);
    EXPECT_EQ(KEYQ_get(), 0x1F0053u); // caps now on
    // 58 is 0x3A, caps lock once more: this flips the lock back off so that it doesn't leak into
    // later tests.
    KEYBOARD_translate(58);
}

TEST_F(WindowTest, KeyboardTranslationTables) {
    EXPECT_EQ(KEYBOARD_translate(0x1E), 0x61);
    EXPECT_EQ(KEYBOARD_translate(0x3B), 0x3B00);
    EXPECT_EQ(KEYBOARD_translate(0x57), 0x8700);
    EXPECT_EQ(KEYBOARD_translate(0x48), 0x4800);
    EXPECT_EQ(KEYBOARD_translate(96), 0);
    EXPECT_EQ(KEYBOARD_translate(127), 0);
    // The modifier held selects the code: scan code 0x3B gives 0x3B00 alone, 0x5400 with shift and
    // 0x5E00 with control. Each modifier is released before the next is pressed, so that they
    // don't mix.
    key(SDL_SCANCODE_RSHIFT, true);
    EXPECT_EQ(KEYBOARD_translate(0x3B), 0x5400);
    EXPECT_EQ(KEYBOARD_translate(0x0F), 0x8F00);
    key(SDL_SCANCODE_RSHIFT, false);
    key(SDL_SCANCODE_RCTRL, true);
    EXPECT_EQ(KEYBOARD_translate(0x3B), 0x5E00);
    key(SDL_SCANCODE_RCTRL, false);
    key(SDL_SCANCODE_RALT, true);
    EXPECT_EQ(KEYBOARD_translate(0x3B), 0x7800);
    key(SDL_SCANCODE_RALT, false);
}

TEST_F(WindowTest, MouseStateIsClampedAndCollectsTheWheel) {
    // The three lower limits come first, then the three upper ones, in the order x, y, z. Motion
    // to (900, 700) therefore stops at (799, 599).
    MOUSE_setlimits(0, 0, -1000, 799, 599, 1000);
    motion(900, 700);
    // Buttons start at -1 so that the 0 expected below can only come from the call.
    std::int32_t buttons = -1, x = 0, y = 0;
    WINDOW_getmouse(&buttons, &x, &y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
    EXPECT_EQ(buttons, 0);

    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    e.button.x = 10;
    e.button.y = 20;
    push(e);
    for (int i = 0; i < 2; ++i) {
        SDL_Event w = {};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.windowID = window;
        w.wheel.y = 1;
        push(w);
    }
    auto* m = reinterpret_cast<const MouseState*>(MOUSE_getstate(INPUT_STATE_READ));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 10);
    EXPECT_EQ(m->y, 20);
    // Each wheel step adds 120 to z, so two steps make 240. The second read below gets 240 again:
    // reading doesn't reset the total.
    EXPECT_EQ(m->z, 240);
    EXPECT_EQ(m->buttons[0], 0);
    EXPECT_EQ(m->buttons[1], 112);
    m = reinterpret_cast<const MouseState*>(MOUSE_getstate(INPUT_STATE_READ));
    EXPECT_EQ(m->z, 240);

    // Relative reading, clamped.
    ASSERT_TRUE(MOUSE_setstate(INPUT_STATE_ACCESSMODE, MOUSE_ACCESS_SHARED));
    ASSERT_TRUE(MOUSE_setstate(INPUT_STATE_X, 780));
    SDL_Event r = {};
    r.type = SDL_MOUSEMOTION;
    r.motion.windowID = window;
    // In this mode motion adds to the stored position: 780 + 50 = 830, which is cut to the limit
    // of 799.
    r.motion.xrel = 50;
    push(r);
    m = reinterpret_cast<const MouseState*>(MOUSE_getstate(INPUT_STATE_READ));
    EXPECT_EQ(m->x, 799);

    // An unknown selector is refused with a 0 result and a report, by the setter and the getter
    // alike.
    EXPECT_FALSE(MOUSE_setstate(10, 0));
    EXPECT_TRUE(reports.contains("[MOUSE] - Invalid setstate\n"));
    EXPECT_EQ(MOUSE_getstate(10), 0);
    EXPECT_TRUE(reports.contains("[MOUSE] - Invalid getstate\n"));
}

TEST_F(WindowTest, HandlersSeeTheMessageIds) {
    for (std::uint32_t id :
         {sys::WM_ACTIVATEAPP, sys::WM_ACTIVATE, sys::WM_CLOSE, sys::WM_SIZE, sys::WM_LBUTTONDOWN,
          sys::WM_LBUTTONDBLCLK, sys::WM_LBUTTONUP, sys::WM_KEYDOWN, sys::WM_KEYUP, sys::WM_CHAR})
        WINDOW_sethandler(id, recordMessage);
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 640;
    e.window.data2 = 480;
    push(e);
    SDL_Event b = {};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = window;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.clicks = 2;
    push(b);
    b.type = SDL_MOUSEBUTTONUP;
    push(b);
    tap(SDL_SCANCODE_Z);
    // One SDL event can yield several messages: losing focus gives WM_ACTIVATE and then
    // WM_ACTIVATEAPP. A press with clicks = 2 arrives as a double click in place of
    // WM_LBUTTONDOWN, and the character comes between key down and key up.
    EXPECT_EQ(g_seen,
              (std::vector<std::uint32_t>{sys::WM_ACTIVATE, sys::WM_ACTIVATEAPP, sys::WM_CLOSE,
                                          sys::WM_SIZE, sys::WM_LBUTTONDBLCLK, sys::WM_LBUTTONUP,
                                          sys::WM_KEYDOWN, sys::WM_CHAR, sys::WM_KEYUP}));
    // Nothing is dispatched while the switch is off.
    WINDOW_disable();
    g_seen.clear();
    tap(SDL_SCANCODE_Z);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(WindowTest, DefaultHandlers) {
    std::int64_t result = 0;
    // False means the message is left to default processing, yet the built-in handler has already
    // stored the new size.
    EXPECT_FALSE(WINDOW_callhandler(window, sys::WM_SIZE, 0, sys::make_lparam(640, 480), &result));
    EXPECT_EQ(WINDOW_record()->width, 640);
    EXPECT_EQ(WINDOW_record()->height, 480);
    WINDOW_callhandler(window, sys::WM_ACTIVATEAPP, 0, 0, &result);
    EXPECT_FALSE(WINDOW_isactive());
    WINDOW_callhandler(window, sys::WM_ACTIVATEAPP, 1, 0, &result);
    EXPECT_TRUE(WINDOW_isactive());
    EXPECT_TRUE(WINDOW_callhandler(window, sys::WM_POWERBROADCAST, 0, 0, &result));
    EXPECT_EQ(result, 0x424D5144);
    EXPECT_FALSE(WINDOW_quitposted());
    EXPECT_TRUE(WINDOW_callhandler(window, sys::WM_CLOSE, 0, 0, &result));
    EXPECT_TRUE(WINDOW_quitposted());
    // WINDOW_quitposted is set as soon as the handler runs; the system-level flag is checked only
    // after a pump.
    sys::pump_messages(30);
    EXPECT_TRUE(sys::quit_posted());
    // System commands: swallowed only in full screen.
    EXPECT_FALSE(WINDOW_callhandler(window, sys::WM_SYSCOMMAND, 0xF100, 0, &result));
    WINDOW_record()->fullScreen = 1;
    EXPECT_TRUE(WINDOW_callhandler(window, sys::WM_SYSCOMMAND, 0xF100, 0, &result));
    EXPECT_FALSE(WINDOW_callhandler(window, sys::WM_SYSCOMMAND, 0xF020, 0, &result));
}

TEST_F(WindowTest, HandlerTableReplacesAndIsBounded) {
    WINDOW_reset();
    EXPECT_EQ(WINDOW_sethandler(0x9000, recordMessage), 1);
    EXPECT_EQ(WINDOW_sethandler(0x9000, handledOne), 1);
    EXPECT_EQ(WINDOW_gethandler(0x9000), handledOne);
    // Ids 0xA001 to 0xA07F add 127 entries to the one for 0x9000, which replacing did not
    // duplicate, and so fill the table's 128 places.
    for (std::uint32_t m = 1; m < 128; ++m)
        WINDOW_sethandler(0xA000 + m, recordMessage);
    // The result is 1 even when there is no room, so only WINDOW_gethandler tells whether a
    // handler was stored.
    EXPECT_EQ(WINDOW_sethandler(0xB000, recordMessage), 1); // the 129th
    EXPECT_EQ(WINDOW_gethandler(0xB000), nullptr);
    EXPECT_EQ(WINDOW_gethandler(0xA07F), recordMessage);
    WINDOW_sethandler(0x9000, nullptr);
    EXPECT_EQ(WINDOW_gethandler(0x9000), nullptr);
    EXPECT_EQ(WINDOW_gethandler(0xA001), recordMessage);
    WINDOW_sethandler(0xB000, recordMessage); // room again
    EXPECT_EQ(WINDOW_gethandler(0xB000), recordMessage);
    WINDOW_enable();
    std::int64_t result = 0;
    // The table is full again here, but replacing an existing id needs no free place.
    WINDOW_sethandler(0xA001, handledOne);
    EXPECT_TRUE(WINDOW_callhandler(window, 0xA001, 0, 0, &result));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(WINDOW_proc(window, 0xA001, 0, 0), 42);
}

TEST_F(WindowTest, SecondInstanceRaisesTheWindow) {
    std::string runtime = "/tmp/windowtest-XXXXXX";
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    // A private runtime folder keeps this test apart from any other running instance that uses the
    // same name.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    WINDOW_sethandler(WINDOW_RAISEMESSAGE, recordMessage);
    // The default handler stays reachable: the recorder leaves it unhandled.
    ASSERT_TRUE(SINGLEINSTANCE_check("windowtest", false));
    EXPECT_FALSE(SINGLEINSTANCE_check("windowtest", false)); // asks the first to come forward
    // The first instance's listener thread posts the raise message.
    EXPECT_TRUE(sys::wait_posted(5000));
    sys::pump_messages(30);
    EXPECT_EQ(g_seen, std::vector<std::uint32_t>{WINDOW_RAISEMESSAGE});
    // Release the instance while its runtime folder and variable still exist, and only then remove
    // them.
    sys::instance_release();
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}

// Attaches a virtual pad and opens it; null if attaching fails. The caller closes the handle and
// detaches the device separately. The 6 axes, 12 buttons and 1 hat reappear in the capability
// masks as 0x3F, 0xFFF and 1.
SDL_Joystick* attachPad(const char* name) {
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 12;
    desc.nhats = 1;
    desc.name = name;
    // A rumble callback that returns 0, success, lets SDL report the pad as able to rumble, which
    // the force feedback flag depends on.
    desc.Rumble = [](void*, Uint16, Uint16) { return 0; };
    int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

TEST_F(WindowTest, PadsAreFoundByNameAndRead) {
    // Nothing has the focus under the dummy driver.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    SDL_Joystick* pad = attachPad("Logitech Dual Action");
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(INPUT_init());
    ASSERT_EQ(INPUT_getstate(0, INPUT_STATE_COUNT), 3);
    auto* caps = reinterpret_cast<const InputCaps*>(INPUT_getstate(2, INPUT_STATE_ABOUT));
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->type & 0xFF, INPUT_TYPE_JOYSTICK);
    EXPECT_STREQ(caps->productName, "Logitech Dual Action");
    EXPECT_EQ(caps->flags, 3u); // attached, force feedback
    EXPECT_EQ(caps->axisMask, 0x3Fu);
    EXPECT_EQ(caps->buttonMask, 0xFFFu);
    EXPECT_EQ(caps->povMask, 1u);
    EXPECT_EQ(INPUT_getstate(2, INPUT_STATE_AXISMODE), 2);
    EXPECT_EQ(INPUT_getstate(3, INPUT_STATE_ABOUT), 0);

    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualAxis(pad, 1, -32768);
    SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT);
    auto* record = reinterpret_cast<const InputRecord*>(INPUT_getstate(2, INPUT_STATE_READ));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, INPUT_TYPE_JOYSTICK);
    sys::PadState s;
    // The copy also keeps these values apart from the record, which later reads may fill again.
    std::memcpy(&s, record->state, sizeof s);
    // SDL's signed axis range is shifted up by 32768: 32767 becomes 65535, -32768 becomes 0 and a
    // centred axis 0x8000. The hat is in hundredths of a degree clockwise from up, so left is
    // 27000.
    EXPECT_EQ(s.axes[0], 65535);
    EXPECT_EQ(s.axes[1], 0);
    EXPECT_EQ(s.axes[2], 0x8000);
    EXPECT_EQ(s.sliders[0], 0x8000);
    EXPECT_EQ(s.buttons[3], 0x80);
    EXPECT_EQ(s.buttons[2], 0);
    EXPECT_EQ(s.pov[0], 27000u);
    EXPECT_EQ(s.pov[1], sys::POV_CENTRED);
    EXPECT_TRUE(INPUT_rumble(2, 0xFFFF, 0x8000, 100));

    // Unplugged: the last state stays. Plugged back: read again.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(0);
    record = reinterpret_cast<const InputRecord*>(INPUT_getstate(2, INPUT_STATE_READ));
    std::memcpy(&s, record->state, sizeof s);
    EXPECT_EQ(s.axes[0], 65535);
    pad = attachPad("Logitech Dual Action");
    ASSERT_NE(pad, nullptr);
    // Centred on purpose: 0x8000 differs from the 65535 kept while unplugged, so the check below
    // proves a fresh read.
    SDL_JoystickSetVirtualAxis(pad, 0, 0);
    record = reinterpret_cast<const InputRecord*>(INPUT_getstate(2, INPUT_STATE_READ));
    std::memcpy(&s, record->state, sizeof s);
    EXPECT_EQ(s.axes[0], 0x8000);
    SDL_JoystickClose(pad);
    INPUT_shutdown();
    SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace

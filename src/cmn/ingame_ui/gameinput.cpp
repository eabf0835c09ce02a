/*
 * Turns keyboard, mouse and controller events into menu events, game actions and commands for the
 * local ring. The keyboard task reads keys, records them and dispatches them to handlers; the
 * function keys' handlers queue packed key events, which GMENU_HandleGameKeys drains under lockB
 * and turns into pauses, line changes or commands. Menu modes decide which set of menu events the
 * arrow keys post. lockA guards the UI and pointer rings and a separate mutex the key events;
 * where locks nest here, lockB is taken first. GMENU_InitInput sets all this up and
 * GMENU_ShutdownInput takes it down.
 */
#include "cmn/ingame_ui/gameinput.h"

#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/inputstate.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/screenshot.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/replay/replay.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/input/window.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "sys/winmsg.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {
// The queue's packet thread fills its packets from this layer's input.
class InputFill final : public CtrlFill {
public:
    void FillPacket(std::uint8_t* packet, std::int32_t flag) override {
        GMENU_FillInputPacket(packet, flag);
    }
};
InputFill g_inputfill;

// Rings whose indexes wrap at the capacity; full when write + 1 == read.
template <typename T, int N> struct Ring {
    // One slot stays unused to tell full from empty, so N = 4 holds three entries. Both indexes
    // move before use, and put never writes the slot at read, so a pointer from take stays good
    // until the next take or clear. A full ring refuses the new entry and keeps the old ones.
    T slot[N];
    int write = 0;
    int read = 0;
    bool put(const T& v) {
        const int next = (write + 1) % N;
        if (next == read)
            return false;
        slot[next] = v;
        write = next;
        return true;
    }
    const T* take() {
        if (read == write)
            return nullptr;
        read = (read + 1) % N;
        return &slot[read];
    }
    void clear() { read = write = 0; }
};

Ring<std::int32_t, 4> g_ui;
Ring<GmenuPointerEvent, 4> g_pointer;
// Written by the packet thread and by the keyboard task's handlers.
std::mutex g_keyeventlock;
Ring<std::uint16_t, 8> g_keyevents;
Ring<std::int32_t, 16> g_history;

struct KeyHandlerEntry {
    // While set, GMENU_SetKeyHandler may replace the handler; dispatch does not look at it.
    std::uint8_t enabled;
    GmenuKeyHandler handler;
};
KeyHandlerEntry g_handlers[GMENU_KEYHANDLERS];
bool g_handlersenabled = false;

constexpr std::uint32_t kMouseMessages[6] = {513, 514, 515, 516, 517, 518};
WindowHandler g_previousmouse[6];
bool g_mousehooked = false;

bool keydown(const std::uint8_t* keys, int a, int b) {
    return keys && (keys[a] || keys[b]);
}

std::int32_t matchkind() {
    return g_GameData.gameMode;
}

// Posts from the function keys: side, key-event code.
template <int Side, int Code> void functionkey(std::int32_t) {
    GMENU_PostKeyEvent(Side, GMKEYEV_FUNCTIONKEY, Code);
}

// Opens the side's line menu, or posts event 33 or 34 when it is already open. Runs under lockB,
// held by GMENU_HandleGameKeys, because it writes the menu counts and the keyboard owner.
void linechangekey(int side, int position) {
    GmenuInputState& s = GMENU_State();
    if (FIGHT_IsInProgress() || s.sidecount[side] <= 0 ||
        ((g_GameData.sideSettings[side] >> 8) & 3) == 0 || CLOCK_IsStopped() || GAME_IsShootout())
        return;
    const std::uint32_t now = std::uint32_t(TIMER_getcount());
    // The signed difference stays right when the tick counter wraps: a deadline of 5 against a now
    // of 0xFFFFFFFB gives 10, so the key still waits.
    if (std::int32_t(s.keytime[side] - now) > 0)
        return;
    // Not before the opening face-off: period 0 with the clock still full.
    const std::int32_t periodseconds = 300 << GAMEOPT_Field(GAMEOPT_GetWord(), 2, 4);
    if (MATCH().period == 0 && MATCH().secondsleft == periodseconds)
        return;
    // Set before the remaining checks, so a press they turn down still starts the guard time.
    s.keytime[side] = now + GMENU_LINEGUARD;
    if (CReplay::GetMode() == 4 || GMENU_IsMenuActive() || FIGHT_IsActive())
        return;
    if (GAME_IsPlayStopped() || s.menucount[side] != 0) {
        if (GMENU_IsLineMenuOpen(side))
            GMENU_PostUiEvent(side == 0 ? 33 : 34);
        return;
    }
    const bool fromcontroller = position < 6;
    // Count 2 marks a menu opened from positions 0 to 5, count 1 one opened from any other. The
    // owner is stored as side plus one, which leaves 0 to mean none.
    s.menucount[side] = fromcontroller ? 2 : 1;
    if (s.kbowner == 0 && s.kbside == 0)
        s.kbowner = std::int16_t(side + 1);
    if (fromcontroller && s.kbowner == 0 && s.kbside == side + 1 && s.side[0] == side &&
        s.position[0] == position)
        s.kbowner = std::int16_t(side + 1);
    GMENU_AddFrameTask(GMENU_OpenLineMenu, side, 1, 0, side);
}

int mouseindex(std::uint32_t message) {
    for (int i = 0; i < 6; ++i)
        if (kMouseMessages[i] == message)
            return i;
    return -1;
}

int mousehook(MainWindowRecord* record, sys::WindowId window, std::uint32_t message,
              std::uint64_t wParam, std::int64_t lParam, std::int64_t* result) {
    const int i = mouseindex(message);
    if (i < 0)
        return 0;
    GmenuInputState& s = GMENU_State();
    if (s.menucount[0] > 0 && GMENU_IsMenuActive()) {
        const bool up = message == 514 || message == 517;
        // Messages up to 515 count as button 1, the rest as button 2. Each half of lParam is
        // sign-extended, so 0xFFFF becomes -1 and not 65535.
        const std::int32_t button = message <= 515 ? 1 : 2;
        GMENU_PostPointerEvent(up ? 58 : 57, button, std::int16_t(lParam & 0xFFFF),
                               std::int16_t((lParam >> 16) & 0xFFFF));
    }
    if (g_previousmouse[i])
        return g_previousmouse[i](record, window, message, wParam, lParam, result);
    return 1;
}

} // namespace

GmenuInputState& GMENU_State() {
    static GmenuInputState state{};
    return state;
}

// --- rings ---

void GMENU_PostUiEvent(std::int32_t code) {
    std::lock_guard lock(GMENU_State().lockA);
    g_ui.put(code);
}

std::int32_t GMENU_GetUiEvent(std::int32_t* code) {
    std::lock_guard lock(GMENU_State().lockA);
    const std::int32_t* v = g_ui.take();
    if (!v)
        return 0;
    if (code)
        *code = *v;
    return 1;
}

std::int32_t GMENU_PostPointerEvent(std::int32_t code, std::int32_t button, std::int32_t x,
                                    std::int32_t y) {
    std::lock_guard lock(GMENU_State().lockA);
    return g_pointer.put({code, button, x, y}) ? 1 : 0;
}

std::int32_t GMENU_GetPointerEvent(const GmenuPointerEvent** record) {
    std::lock_guard lock(GMENU_State().lockA);
    const GmenuPointerEvent* e = g_pointer.take();
    if (!e)
        return 0;
    // The record stays in the ring: copy what is needed before the next take or clear.
    if (record)
        *record = e;
    return 1;
}

void GMENU_ClearUiEvents() {
    std::lock_guard lock(GMENU_State().lockA);
    g_ui.clear();
    g_pointer.clear();
}

std::int32_t GMENU_PostKeyEvent(std::int32_t side, std::int32_t position, std::int32_t code) {
    // Bit 15 is the side, bits 8 to 14 the position and the low byte the code: side 1, position 2,
    // code 9 gives 0x8209.
    const std::uint16_t entry =
        std::uint16_t((side ? 0x8000 : 0) | (position & 0x7F) << 8 | (code & 0xFF));
    std::lock_guard lock(g_keyeventlock);
    return g_keyevents.put(entry) ? 1 : 0;
}

std::int32_t GMENU_TakeKeyEvent(std::uint16_t* entry) {
    std::lock_guard lock(g_keyeventlock);
    const std::uint16_t* e = g_keyevents.take();
    if (!e)
        return 0;
    *entry = *e;
    return 1;
}

void GMENU_ClearKeyEvents() {
    std::lock_guard lock(g_keyeventlock);
    g_keyevents.clear();
}

std::int32_t GMENU_ReadKeyHistory() {
    const std::int32_t* k = g_history.take();
    // 0 can stand for empty because GMENU_KeyboardTask stops at key 0 and never records it.
    return k ? *k : 0;
}

void GMENU_ClearKeyHistory() {
    g_history.clear();
}

// --- key handlers ---

std::int32_t GMENU_KeyHandlerIndex(std::int32_t code) {
    if (code < 0)
        return -1;
    // Codes below 256 map to themselves, longer ones to their high part plus 128: 0x3B00 gives 59
    // + 128 = 187. The low byte of a long code is dropped.
    const std::int32_t index = code < 256 ? code : (code >> 8) + 128;
    return index < GMENU_KEYHANDLERS ? index : -1;
}

GmenuKeyHandler GMENU_SetKeyHandler(std::int32_t code, GmenuKeyHandler handler,
                                    std::int32_t enabled) {
    const std::int32_t i = GMENU_KeyHandlerIndex(code);
    // A refused call returns the handler passed in, an accepted one the previous handler. Storing
    // enabled as 0 locks the slot until GMENU_InitInput or GMENU_ShutdownInput resets the table.
    if (i < 0 || !g_handlers[i].enabled)
        return handler;
    GmenuKeyHandler previous = g_handlers[i].handler;
    g_handlers[i].handler = handler;
    g_handlers[i].enabled = std::uint8_t(enabled ? 1 : 0);
    return previous;
}

void GMENU_EnableKeyHandlers() {
    g_handlersenabled = true;
}

void GMENU_DisableKeyHandlers() {
    g_handlersenabled = false;
}

void GMENU_InstallKeyHandlers() {
    // The final 0 locks these keys against later replacement while still letting them run. F1 to
    // F5 serve side 0, F8 to F12 side 1.
    GMENU_SetKeyHandler(GMKEY_F1 + 0x000, functionkey<0, 9>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x100, functionkey<0, 11>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x200, functionkey<0, 10>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x300, functionkey<0, 12>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x400, functionkey<0, GMKEYEV_LINECHANGE>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x700, functionkey<1, GMKEYEV_LINECHANGE>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x800, functionkey<1, 9>, 0);
    GMENU_SetKeyHandler(GMKEY_F1 + 0x900, functionkey<1, 11>, 0);
    GMENU_SetKeyHandler(GMKEY_F11, functionkey<1, 10>, 0);
    GMENU_SetKeyHandler(GMKEY_F12, functionkey<1, 12>, 0);
}

void GMENU_DispatchKey(std::int32_t code) {
    if (!g_handlersenabled)
        return;
    const std::uint8_t* keys = GMENU_Devices().KeyState();
    const bool shift = keydown(keys, 42, 54), control = keydown(keys, 29, 157),
               alt = keydown(keys, 56, 184);
    // A modifier moves the key to another slot; shift wins over control, and control over alt. For
    // F1 to F10 shift adds 0x1900, which is 25 slots.
    if (code >= GMKEY_F1 && code <= GMKEY_F1 + 0x900 && (code & 0xFF) == 0)
        code += shift ? 0x1900 : control ? 0x2300 : alt ? 0x2D00 : 0;
    else if (code == GMKEY_F11 || code == GMKEY_F12)
        code += shift ? 0x200 : control ? 0x400 : alt ? 0x600 : 0;
    const std::int32_t i = GMENU_KeyHandlerIndex(code);
    if (i >= 0 && g_handlers[i].handler)
        g_handlers[i].handler(code);
}

// --- commands ---

CtrlRing* GMENU_LocalRing() {
    return GMENU_State().ring;
}

std::int32_t GMENU_PostCommand(std::int32_t side, std::int32_t command, const void* payload,
                               std::int32_t length) {
    if (length < 0 || length > CTRL_PACKETSIZE - 4 || (length > 0 && !payload))
        return 0;
    std::uint8_t message[CTRL_PACKETSIZE] = {};
    // The length byte counts the four-byte header too: a 4-byte payload gives 8. Byte 3 stays
    // zero.
    message[0] = std::uint8_t(length + 4);
    message[1] = side ? CTRL_SIDE1 : CTRL_SIDE0;
    message[2] = std::uint8_t(command);
    if (length > 0)
        std::memcpy(message + 4, payload, std::size_t(length));
    return CTRL_PostMessage(GMENU_State().ring, message, length + 4);
}

std::int32_t GMENU_RequestPause(std::int32_t level) {
    std::uint8_t payload[4];
    LE_store32(payload, std::uint32_t(level));
    return GMENU_PostCommand(0, 14, payload, 4);
}

std::int32_t GMENU_HasPendingCommand() {
    std::uint8_t buffer[CTRL_PACKETSIZE];
    return CTRL_PopMessage(GMENU_State().ring, buffer, CTRL_PACKETSIZE, true) > 0 ? 1 : 0;
}

// --- per frame and task ---

void GMENU_OnPauseKey() {
    // With a menu active or the replay in mode 4 the key goes to the UI as event 18; otherwise it
    // becomes a pause command.
    if (CReplay::GetMode() == 4 || GMENU_IsMenuActive())
        GMENU_PostUiEvent(18);
    else
        GMENU_RequestPause(1);
}

void GMENU_HandleGameKeys() {
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB); // line changes write the menu counts and owner
    std::uint16_t entry;
    while (GMENU_TakeKeyEvent(&entry)) {
        const int code = entry & 0xFF;
        const int position = (entry >> 8) & 0x7F;
        const int side = entry >> 15;
        switch (code) {
        case GMKEYEV_PAUSE:
            GMENU_OnPauseKey();
            break;
        case GMKEYEV_LINECHANGE:
            linechangekey(side, position);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
            // Codes 9 to 12 become commands 8 to 11, and are dropped unless play is live, no menu
            // is active and the side's count is above zero.
            if (!GMENU_IsMenuActive() && GAME_IsPlayLive() && s.sidecount[side] > 0)
                GMENU_PostCommand(side, 8 + code - 9, nullptr, 0);
            break;
        default:
            break;
        }
    }
}

std::int32_t GMENU_KeyboardTask(std::int32_t, std::int32_t) {
    GmenuInputDevices& dev = GMENU_Devices();
    if (!dev.WindowExists())
        return 0;
    GmenuInputState& s = GMENU_State();
    std::int32_t stoppedkey = 0;
    for (int n = 0; n < 4; ++n) {
        const std::int32_t key = dev.NextKey();
        if (key == 0)
            break;
        // In game mode 9 the first key ends the loop: it is neither recorded nor dispatched, only
        // weighed below as a reason to quit.
        if (matchkind() == 9) {
            stoppedkey = key;
            break;
        }
        // The array order is the event offset: Down posts 2 for owner 1 and 28 for owner 2.
        static const std::int32_t arrows[4] = {GMKEY_UP, GMKEY_RIGHT, GMKEY_DOWN, GMKEY_LEFT};
        for (int a = 0; a < 4; ++a) {
            if (key != arrows[a])
                continue;
            if (s.menucount[0] > 0 && s.kbowner == 1)
                GMENU_PostUiEvent(a);
            else if (s.menucount[1] > 0 && s.kbowner == 2)
                GMENU_PostUiEvent(26 + a);
        }
        g_history.put(key);
        GMENU_DispatchKey(key);
    }
    // Print Screen's request, taken once the keys are read; the file is
    // written at the next frame-task pass.
    if (stoppedkey == 0 && GMENU_TakeScreenshotRequest())
        GMENU_AddFrameTask(GMENU_ScreenshotTask, 1, 0, 0, 0);
    if (stoppedkey != 0) {
        // Keys other than these three quit only if the left mouse button is held when they are
        // read.
        const bool ends = stoppedkey == GMKEY_ESCAPE || stoppedkey == GMKEY_SPACE ||
                          stoppedkey == GMKEY_ENTER || dev.LeftMouseHeld();
        if (ends) {
            GAMEFLOW_SetQuit(2);
            // The match's exit status: abandoned.
            g_GameData.savedGameMode = 3;
        }
    }
    return 0;
}

// --- menu modes ---

void GMENU_SetMenuMode(std::int32_t a, std::int32_t b) {
    // Sets mode b for side a, or for both sides when a is above 1, then rebuilds the counts and
    // picks the keyboard's owner.
    GmenuInputState& s = GMENU_State();
    std::unique_lock lock(s.lockB); // the packet builder reads the modes
    s.menucount[0] = s.menucount[1] = 0;
    const std::int16_t mode = std::int16_t(b);
    for (int c = 0; c < GMENU_CONTROLLERS; ++c) {
        if (s.side[c] != 0 && s.side[c] != 1)
            s.mode[c] = 0;
        else if (a == s.side[c] || a > 1)
            s.mode[c] = mode;
        // menucount is indexed by mode less one, not by side. Mode 1 for side 0 with two
        // controllers there, and nothing on side 1, gives menucount[0] = 3, since the side's own
        // mode is added below.
        if (s.mode[c] == 1 || s.mode[c] == 2)
            ++s.menucount[s.mode[c] - 1];
    }
    if (a != 1)
        s.sidemode[0] = mode;
    if (a > 0)
        s.sidemode[1] = mode;
    // An owner is dropped once its mode has gone: owner 2 needs mode 2 or more on side 1, owner 1
    // a non-zero mode on side 0.
    if ((s.kbowner == 2 && s.sidemode[1] < 2) || (s.kbowner == 1 && s.sidemode[0] == 0))
        s.kbowner = 0;
    if (b > 0 && s.kbowner == 0) {
        // The owner picks the event set rather than the side: with kbside 2 and mode 1 on side 1
        // it becomes 1, so the arrows post 0 to 3.
        if (s.kbside != 1 && s.sidemode[1] == 2)
            s.kbowner = 2;
        else if (s.kbside == 2) {
            if (s.sidemode[1] == 1)
                s.kbowner = 1;
        } else if (s.sidemode[0] == 1) {
            s.kbowner = 1;
        }
    }
    for (int side = 0; side < 2; ++side)
        if (s.sidemode[side] == 1 || s.sidemode[side] == 2)
            ++s.menucount[s.sidemode[side] - 1];
    lock.unlock();
    // Closing a single side keeps the queued events, as the rings serve both sides.
    if (b != 0 || a > 1)
        GMENU_ClearUiEvents();
    GMENU_Devices().FlushKeys();
}

std::int16_t GMENU_GetMenuCount(std::int32_t side) {
    return side == 0 || side == 1 ? GMENU_State().menucount[side] : 0;
}
std::int16_t GMENU_GetKeyboardMenuOwner() {
    return GMENU_State().kbowner;
}
std::int16_t GMENU_GetControllerMode(std::int32_t c) {
    return c >= 0 && c < GMENU_CONTROLLERS ? GMENU_State().mode[c] : 0;
}
std::int16_t GMENU_GetSideMode(std::int32_t side) {
    return side == 0 || side == 1 ? GMENU_State().sidemode[side] : 0;
}

void GMENU_ResetInput() {
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB);
    GMENU_Devices().FlushKeys();
    GMENU_ClearKeyHistory();
    s.keytime[0] = s.keytime[1] = 0;
    for (std::int16_t& m : s.mode)
        m = 0;
    s.sidemode[0] = s.sidemode[1] = 0;
    s.menucount[0] = s.menucount[1] = 0;
    s.kbowner = 0;
    g_handlersenabled = false;
    GMENU_ClearUiEvents();
}

// --- lifecycle ---

void GMENU_InitInput() {
    GmenuInputState& s = GMENU_State();
    // The slots must be open before GMENU_InstallKeyHandlers runs, since a slot locked by an
    // earlier install would refuse its handler.
    for (KeyHandlerEntry& e : g_handlers)
        e = {1, nullptr};
    GMENU_ResetInput();
    GMENU_InitScreenshots();
    // Has to follow GMENU_ResetInput, which turns dispatch off.
    g_handlersenabled = true;
    GMENU_ClearKeyEvents();
    GMENU_ClearFrameTasks();
    if (!s.ring)
        s.ring = CTRL_CreateRing(GMENU_LOCALRING);
    if (!s.ring)
        PRINT(PRINT_ALERT, "GMENU_InitInput - no memory for the local command ring\n");
    CTRL_SetFill(&g_inputfill);
    GMENU_LoadProfiles();
    GMENU_AssignControllers();
    GMENU_InstallKeyHandlers();
    GMENU_InstallMouseHooks();
    SYNCTASK_add(GMENU_KeyboardTask, 6, 6);
    s.keytime[0] = s.keytime[1] = 0;
}

std::int32_t GMENU_PostAssignment() {
    const GmenuInputState& s = GMENU_State();
    if (!s.ring || s.sidecount[0] + s.sidecount[1] == 0)
        return 0;
    static_assert(offsetof(GameData, activeControllers) + 4 - offsetof(GameData, slotFlags) == 28);
    // Sends everything from slotFlags through the four bytes at activeControllers as one 28-byte
    // payload, so the fields between must stay together; the assertion catches a change in size.
    return GMENU_PostCommand(0, 23, g_GameData.slotFlags, 28);
}

void GMENU_ShutdownInput() {
    GmenuInputState& s = GMENU_State();
    for (KeyHandlerEntry& e : g_handlers)
        e = {1, nullptr};
    GMENU_ResetInput();
    // The fill is unhooked before the ring goes. GMENU_ResetInput runs outside the block below
    // because it takes lockB itself.
    CTRL_SetFill(nullptr);
    {
        // The packet thread may be in the fill routine.
        std::lock_guard lock(s.lockB);
        CTRL_DestroyRing(s.ring);
        s.ring = nullptr;
    }
    SYNCTASK_remove(GMENU_KeyboardTask);
    GMENU_RemoveMouseHooks();
}

void GMENU_InstallMouseHooks() {
    // A second install would save mousehook as its own predecessor, and the next mouse message
    // would call it without end.
    if (g_mousehooked)
        return;
    for (int i = 0; i < 6; ++i) {
        g_previousmouse[i] = WINDOW_gethandler(kMouseMessages[i]);
        WINDOW_sethandler(kMouseMessages[i], mousehook);
    }
    g_mousehooked = true;
}

void GMENU_RemoveMouseHooks() {
    if (!g_mousehooked)
        return;
    for (int i = 0; i < 6; ++i)
        WINDOW_sethandler(kMouseMessages[i], g_previousmouse[i]);
    g_mousehooked = false;
}

/*
 * Checks the path from keys to their effects: the keyboard task reads typed keys into a history
 * and calls handlers, key events wait in a ring for the game keys, and these post commands for the
 * match or events for the menus. The tests compare the rings' contents byte for byte and in order.
 * Most bind positions before Start, and since reading a ring empties it, each check covers what
 * happened after the previous one.
 */
#include "gameinput_fixture.h"

#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/quit.h"
#include "cmn/replay/replay.h"

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Builds the message expected from the local ring. The first byte counts the four header bytes as
// well as the payload, so a four-byte payload gives 8 and an empty one gives 4.
Bytes Command(int side, int code, Bytes payload = {}) {
    Bytes m{std::uint8_t(payload.size() + 4), std::uint8_t(side ? CTRL_SIDE1 : CTRL_SIDE0),
            std::uint8_t(code), 0};
    for (std::uint8_t b : payload)
        m.push_back(b);
    return m;
}

// Tests set this to 0 before a key, so a stale code from an earlier key cannot pass as a new call.
std::int32_t g_lastcode = 0;
void Record(std::int32_t code) {
    g_lastcode = code;
}

} // namespace

TEST_F(GameInputTest, UiRingHoldsThreeAndDropsTheFourth) {
    for (int code : {5, 6, 7, 8})
        GMENU_PostUiEvent(code);
    EXPECT_EQ(UiEvents(), (std::vector<std::int32_t>{5, 6, 7}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GMENU_PostPointerEvent(57, 1, i, -i), 1);
    // The pointer ring also holds three; a full ring returns 0 and keeps what it has, so the first
    // event read is still 57.
    EXPECT_EQ(GMENU_PostPointerEvent(58, 1, 9, 9), 0);
    const GmenuPointerEvent* e = nullptr;
    ASSERT_EQ(GMENU_GetPointerEvent(&e), 1);
    EXPECT_EQ(e->code, 57);
    // At least two pointer events still wait here, so the empty read below shows that the clear
    // covers this ring too.
    GMENU_ClearUiEvents();
    EXPECT_EQ(GMENU_GetPointerEvent(&e), 0);
}

TEST_F(GameInputTest, KeyEventRingTakesTwoWritersWithoutLosingOrTearing) {
    // The packet thread and the keyboard task write at once; the reader
    // drains. Every entry read must be one that was written, none twice.
    std::atomic<bool> go{false};
    std::atomic<int> stored{0};
    auto writer = [&](int side) {
        while (!go.load()) {
        }
        // A post to a full ring returns 0 and is tried again, so each writer stores exactly 2000
        // entries and the reader can count on 4000.
        for (int i = 0; i < 2000; ++i)
            while (!GMENU_PostKeyEvent(side, i % 6, 1 + i % 12))
                std::this_thread::yield();
        stored.fetch_add(2000);
    };
    std::thread a(writer, 0), b(writer, 1);
    go.store(true);
    int counts[2][6][13] = {};
    int read = 0;
    // The reader must drain while the writers run: joining them first would hang once the ring
    // filled.
    while (read < 4000) {
        std::uint16_t e;
        if (!GMENU_TakeKeyEvent(&e)) {
            std::this_thread::yield();
            continue;
        }
        // The code is in the low byte, the position in the next seven bits and the side in the top
        // bit: 0x8203 is side 1, position 2, code 3.
        const int code = e & 0xFF, position = (e >> 8) & 0x7F, side = e >> 15;
        ASSERT_TRUE(code >= 1 && code <= 12 && position < 6) << e;
        ++counts[side][position][code];
        ++read;
    }
    a.join();
    b.join();
    std::uint16_t e;
    EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0);
    // Six divides twelve, so position and code repeat together and each side writes just 12 pairs,
    // each at least 166 times.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 12; ++i)
            EXPECT_GT(counts[side][i % 6][1 + i % 12], 0);
}

TEST_F(GameInputTest, KeyHistoryKeepsFifteenKeys) {
    for (int k = 1; k <= 20; ++k)
        dev.Type('a' + k);
    // Five runs of four keys read all twenty. The history keeps the oldest fifteen and drops the
    // last five.
    for (int run = 0; run < 5; ++run)
        GMENU_KeyboardTask(0, 0);
    std::vector<std::int32_t> got;
    while (std::int32_t k = GMENU_ReadKeyHistory())
        got.push_back(k);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), 'a' + 1);
    EXPECT_EQ(got.back(), 'a' + 15);
}

TEST_F(GameInputTest, KeyboardTaskReadsFourKeysARun) {
    Start();
    for (int i = 0; i < 6; ++i)
        dev.Type('x');
    GMENU_KeyboardTask(0, 0);
    int n = 0;
    while (GMENU_ReadKeyHistory())
        ++n;
    EXPECT_EQ(n, 4);
    EXPECT_EQ(dev.NextKey(), 'x'); // the rest waits for the next run
}

TEST_F(GameInputTest, HandlerTableAndModifiers) {
    Start();
    // Entries with handlers installed are closed; a free one takes a handler.
    EXPECT_EQ(GMENU_SetKeyHandler(GMKEY_F1, Record, 1), Record);
    // Null means the entry was free and is now taken; the refusal above handed the new handler
    // back instead.
    EXPECT_EQ(GMENU_SetKeyHandler(0x5400, Record, 1), nullptr);
    // The index comes from the high byte: 0x5400 gives 0x54 + 128 = 212. Codes outside the table
    // give -1.
    EXPECT_EQ(GMENU_KeyHandlerIndex(0x5400), 0x54 + 128);
    EXPECT_EQ(GMENU_KeyHandlerIndex(0x10000), -1);
    EXPECT_EQ(GMENU_KeyHandlerIndex(-5), -1);

    struct Case {
        int dik;
        std::int32_t key, reached;
    } cases[] = {
        {42, GMKEY_F1, 0x5400},  {54, GMKEY_F1, 0x5400},  {29, GMKEY_F1 + 0x100, 0x5F00},
        {184, GMKEY_F1, 0x6800}, {42, GMKEY_F11, 0x8900}, {157, GMKEY_F12, 0x8C00},
        {56, GMKEY_F12, 0x8E00},
    };
    for (const Case& c : cases) {
        GMENU_SetKeyHandler(c.reached, Record, 1);
        g_lastcode = 0;
        // The modifier is read as a held key, so it must be down while the task runs and up again
        // before the next case.
        dev.Press(c.dik, true);
        dev.Type(c.key);
        GMENU_KeyboardTask(0, 0);
        dev.Press(c.dik, false);
        EXPECT_EQ(g_lastcode, c.reached) << std::hex << c.key << " with " << std::dec << c.dik;
        std::uint16_t e;
        EXPECT_EQ(GMENU_TakeKeyEvent(&e), 0); // the plain key's handler was not reached
    }
    GMENU_DisableKeyHandlers();
    g_lastcode = 0;
    // The same Shift and F1 reached 0x5400 above; once the handlers are disabled nothing is
    // called.
    dev.Press(42, true);
    Key(GMKEY_F1);
    EXPECT_EQ(g_lastcode, 0);
}

TEST_F(GameInputTest, StrategyKeysOfBothSides) {
    Bind(0, 0);
    Bind(6, 1);
    dev.AddPad("Pad");
    Start();
    // F1 to F4 serve side 0 and F9 to F12 side 1, both giving codes 8, 10, 9, 11 in that order.
    struct Case {
        std::int32_t key;
        Bytes command;
    } cases[] = {
        {GMKEY_F1, Command(0, 8)},         {GMKEY_F1 + 0x100, Command(0, 10)},
        {GMKEY_F1 + 0x200, Command(0, 9)}, {GMKEY_F1 + 0x300, Command(0, 11)},
        {GMKEY_F1 + 0x800, Command(1, 8)}, {GMKEY_F1 + 0x900, Command(1, 10)},
        {GMKEY_F11, Command(1, 9)},        {GMKEY_F12, Command(1, 11)},
    };
    for (const Case& c : cases) {
        Key(c.key);
        EXPECT_EQ(Commands(), std::vector<Bytes>{c.command}) << std::hex << c.key;
    }
    // Not while play is stopped or a menu is up, nor for a side with no human.
    MATCH().stoppage = 1;
    Key(GMKEY_F1);
    MATCH().stoppage = 0;
    GMENU_SetMenuActive(true);
    Key(GMKEY_F1);
    GMENU_SetMenuActive(false);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(GameInputTest, StrategyKeyOfASideWithoutHumansIsIgnored) {
    Bind(0, 0);
    Start();
    Key(GMKEY_F11);
    EXPECT_TRUE(Commands().empty());
    Key(GMKEY_F11 - 0x8700 + GMKEY_F1); // F1, home side
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(GameInputTest, LineChangeKeyGuardAndOpeningFaceoff) {
    Bind(0, 0);
    Start();
    const std::int32_t f5 = GMKEY_F1 + 0x400;
    // Before the opening face-off: period 0, clock at the full length.
    MATCH().secondsleft = std::int16_t(300 << GAMEOPT_Field(GAMEOPT_GetWord(), 2, 4));
    Key(f5);
    GMENU_RunFrameTasks(0);
    EXPECT_FALSE(GMENU_IsLineMenuOpen(0));
    // The full clock is 300 shifted left by the option field, so never under 300; 250 is past the
    // face-off whatever the option.
    MATCH().secondsleft = 250;

    Key(f5);
    EXPECT_EQ(GMENU_GetMenuCount(0), 1);
    EXPECT_EQ(GMENU_GetKeyboardMenuOwner(), 0); // the keyboard plays: no owner
    // The key only raises the menu count; the menu itself opens in the frame task.
    GMENU_RunFrameTasks(0);
    EXPECT_TRUE(GMENU_IsLineMenuOpen(0));

    // With the menu open the key asks the menu to act, 30 ticks later at least.
    timer->ticks(29);
    Key(f5);
    EXPECT_TRUE(UiEvents().empty());
    // The refused press at tick 29 does not restart the guard, so one more tick makes the 30
    // counted from the press that opened the menu.
    timer->ticks(1);
    Key(f5);
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{33});
    // A fight in progress swallows it without starting the guard.
    timer->ticks(30);
    FIGHT_SetState(FIGHT_STATE_FIGHTING);
    Key(f5);
    FIGHT_SetState(FIGHT_STATE_NONE);
    Key(f5);
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{33});
}

TEST_F(GameInputTest, LineChangeKeyNeedsTheSettingAndAHuman) {
    Bind(6, 0);
    Start();
    const std::int32_t f8 = GMKEY_F1 + 0x700;
    g_GameData.sideSettings[1] = 0;
    Key(f8);
    EXPECT_EQ(GMENU_GetMenuCount(1), 0);
    // SetUp left line changes on for side 0, so the missing human is the sole reason this key does
    // nothing.
    Key(GMKEY_F1 + 0x400); // home side has no human
    EXPECT_EQ(GMENU_GetMenuCount(0), 0);
    // The setting is a field from bit 8 up; 2 allows line changes just as SetUp's 1 does.
    g_GameData.sideSettings[1] = 2u << 8;
    Key(f8);
    EXPECT_EQ(GMENU_GetMenuCount(1), 1);
}

// The match counts the people from the set-up's assignment, posted once as
// command 23 when a local controller has a position; nothing otherwise.
TEST_F(GameInputTest, TheAssignmentIsPostedWhenPeoplePlay) {
    Start();
    EXPECT_EQ(GMENU_PostAssignment(), 0);
    EXPECT_TRUE(Commands().empty());
    GMENU_ShutdownInput();
    Bind(6, 0);
    // The bit is added with an or, because bit 28 of the same word holds the set-up stamp that
    // Bind has just copied for position 6.
    g_GameData.activeControllers |= 1u << 6;
    Start();
    EXPECT_NE(GMENU_PostAssignment(), 0);
    // The payload is the 28 bytes of slotFlags as they stand, and the command goes out under side
    // 0 even though the only player is on side 1.
    Bytes block(28);
    std::memcpy(block.data(), g_GameData.slotFlags, 28);
    EXPECT_EQ(Commands(), std::vector<Bytes>{Command(0, 23, block)});
}

TEST_F(GameInputTest, PauseKey) {
    Bind(0, 0);
    Start();
    // Events are put straight into the ring, so the keyboard task is not needed. In play the key
    // posts command 14 with value 1; with a menu up, or in replay mode 4, it becomes UI event 18.
    GMENU_PostKeyEvent(0, 7, GMKEYEV_PAUSE);
    GMENU_HandleGameKeys();
    EXPECT_EQ(Commands(), std::vector<Bytes>{Command(0, 14, {1, 0, 0, 0})});
    GMENU_SetMenuActive(true);
    GMENU_PostKeyEvent(1, 2, GMKEYEV_PAUSE);
    GMENU_HandleGameKeys();
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{18});
    EXPECT_TRUE(Commands().empty());
    GMENU_SetMenuActive(false);
    CReplay::SetMode(4);
    GMENU_PostKeyEvent(0, 7, GMKEYEV_PAUSE);
    GMENU_HandleGameKeys();
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{18});
    // A direct request skips that choice: it posts the command even in replay mode 4, with its
    // argument as the payload's low byte.
    GMENU_RequestPause(3);
    EXPECT_EQ(Commands(), std::vector<Bytes>{Command(0, 14, {3, 0, 0, 0})});
}

TEST_F(GameInputTest, MatchKindNineExits) {
    Start();
    g_GameData.gameMode = 9;
    struct Case {
        std::int32_t key;
        bool mouse, ends;
    } cases[] = {
        {GMKEY_ESCAPE, false, true}, {GMKEY_SPACE, false, true}, {GMKEY_ENTER, false, true},
        {'q', false, false},         {'q', true, true},          {GMKEY_F1, false, false},
    };
    for (const Case& c : cases) {
        // Both results are cleared for each case, otherwise an exit from the case before would
        // hide a key that does nothing.
        GAMEFLOW_SetQuit(0);
        g_GameData.savedGameMode = 0;
        dev.leftmouse = c.mouse;
        Key(c.key);
        EXPECT_EQ(GAMEFLOW_GetQuit(), c.ends ? 2 : 0) << c.key;
        EXPECT_EQ(g_GameData.savedGameMode, c.ends ? 3 : 0) << c.key;
        EXPECT_EQ(GMENU_ReadKeyHistory(), 0); // keys are not dispatched
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(GameInputTest, MenuModesAndTheKeyboardOwner) {
    Bind(0, 0); // keyboard home
    Bind(7, 1); // pad away
    dev.AddPad("Pad");
    Start();
    GMENU_SetMenuMode(0, 1);
    EXPECT_EQ(GMENU_GetControllerMode(0), 1);
    EXPECT_EQ(GMENU_GetControllerMode(1), 0);
    EXPECT_EQ(GMENU_GetMenuCount(0), 2); // the keyboard and the home side
    // Owner 0 means none, so the home side, side 0, is stored as 1.
    EXPECT_EQ(GMENU_GetKeyboardMenuOwner(), 1);
    // Arrows drive the home menu.
    Key(GMKEY_DOWN);
    EXPECT_EQ(UiEvents(), std::vector<std::int32_t>{2});
    GMENU_SetMenuMode(0, 0);
    EXPECT_EQ(GMENU_GetKeyboardMenuOwner(), 0);
    GMENU_SetMenuMode(2, 2);
    EXPECT_EQ(GMENU_GetMenuCount(1), 4);
    EXPECT_EQ(GMENU_GetKeyboardMenuOwner(), 0); // the keyboard is on the home side
    GMENU_SetMenuMode(2, 0);
    GMENU_SetMenuMode(1, 2);
    EXPECT_EQ(GMENU_GetSideMode(0), 0);
    EXPECT_EQ(GMENU_GetSideMode(1), 2);
    EXPECT_EQ(GMENU_GetControllerMode(1), 2);
    // The menu is now the away side's while the keyboard plays for home, so the arrow posts no
    // event.
    Key(GMKEY_LEFT);
    EXPECT_TRUE(UiEvents().empty());
}

TEST_F(GameInputTest, OversizedCommandIsRefusedAtPosting) {
    Start();
    // The array is longer than the 205 bytes offered, so the refusal comes from the length check
    // and not from a short buffer. A negative length and a null payload with a nonzero length are
    // refused as well.
    std::uint8_t payload[210] = {};
    EXPECT_EQ(GMENU_PostCommand(0, 19, payload, 205), 0);
    EXPECT_EQ(GMENU_PostCommand(0, 19, payload, -1), 0);
    EXPECT_EQ(GMENU_PostCommand(0, 19, nullptr, 4), 0);
    EXPECT_EQ(GMENU_PostCommand(1, 19, payload, 4), 1);
    // Asking changes the answer: the first call reports the posted command and the second returns
    // 0, although nothing was popped in between.
    EXPECT_EQ(GMENU_HasPendingCommand(), 1);
    EXPECT_EQ(GMENU_HasPendingCommand(), 0);
}

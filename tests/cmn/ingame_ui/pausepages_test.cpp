// The statistics, settings and rules pages and the controller set-up, each
// reached from the pause menu and driven by UI events (and, for the
// controller set-up, the keys it reads itself) through the toolkit's poll:
// what they show, where back leads, and that the pages only read the match:
// settings change the user's record and presentation at once and post
// nothing, rule and assignment changes leave only as controller commands.
#include "cmn/ingame_ui/conset.h"
#include "cmn/ingame_ui/gmskaters.h"
#include "cmn/ingame_ui/rulespage.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/ingame_ui/stattable.h"

#include "gameinput_fixture.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/shell/display.h"
#include "cmn/shell/settings.h"
#include "lib/platform/text/strformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The online session as a page sees it.
class FakeOnline final : public GmenuOnline {
public:
    std::int32_t answer = 1;
    bool service = false;
    std::int32_t CanSendMenuRequest(std::int32_t, std::int32_t) override { return answer; }
    bool OnlineServiceGame() override { return service; }
};

// A mapping installed from above: every value stored by the pages.
class RecordingPreferences final : public GmenuPreferences {
public:
    std::vector<std::pair<int, int>> puts;
    void Put(Which which, std::int32_t value) override {
        puts.emplace_back(int(which), value);
        GmenuPreferences::Put(which, value);
    }
};

class PausePagesTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        timer.reset();
        PAUSEPREFS_Load();
        timer.emplace();
        Start();
        GMInitMENU();
        GMENU_ResetPauseFlow();
        GMENU_SetOnline(&online);
        saved = *SHELL_Settings();
        for (int side = 0; side < 2; ++side) {
            GameTeamRecord& t = g_GameData.team[side];
            std::snprintf(t.text0, sizeof t.text0, "%s", side ? "Visitors" : "Home Club");
            std::snprintf(t.text1, sizeof t.text1, "%s", side ? "VIS" : "HOM");
            for (int i = 0; i < 20; ++i) {
                GamePlayerRecord& p = t.players[i];
                p.wordA = i >= 18 ? 5 : 1 + i % 4;
                p.wordB = std::uint32_t(i + 2) << 1;
                std::snprintf(p.text0, sizeof p.text0, "F%d", i);
                std::snprintf(p.text1, sizeof p.text1, "Last%02d", i);
            }
        }
    }
    void TearDown() override {
        GMENU_FreeSlot(0);
        GMENU_Shutdown();
        GMENU_ResetPauseFlow();
        GMENU_SetOnline(nullptr);
        GMENU_SetPreferences(nullptr);
        *SHELL_Settings() = saved;
        GameInputTest::TearDown();
    }
    // A frame: the toolkit's poll (deferred calls, frame tasks).
    static void Frame() { GMENU_PollInput(); }
    void Pause() {
        GMENU_OnPauseRequested(1);
        ASSERT_TRUE(GMENU_IsPauseMenuOpen());
    }
    // Down the pause menu to the entry and in; the page opens a frame later.
    void Choose(int entry) {
        for (int i = 0; i < 12 && FocusId() != entry; ++i)
            Press(GMEV_DOWN);
        ASSERT_EQ(FocusId(), entry);
        Enter();
        Frame();
    }
    // Down a list screen to the item and in.
    void Item(int id) {
        for (int i = 0; i < 8 && FocusId() != id; ++i)
            Press(GMEV_DOWN);
        ASSERT_EQ(FocusId(), id);
        Enter();
        Frame();
    }
    void Back() {
        Press(GMEV_BACK);
        Frame();
    }
    // The texts of the open list screen's items.
    static std::vector<std::string> ListTexts() {
        std::vector<std::string> out;
        GmenuControl* c = GMENU_GetSlotControls(0);
        for (std::int32_t i = 2; c && i < GMENU_GetSlotControlCount(0); ++i)
            if ((c[i].flags & GMFLAG_VISIBLE) && c[i].itemCount > 0)
                out.emplace_back(GMENU_GetText(&c[i].items[0]));
        return out;
    }
    static std::string Text(const GmenuControl* c, int item) {
        const char* t = c && item < c->itemCount ? GMENU_GetText(&c->items[item]) : nullptr;
        return t ? t : "";
    }

    FakeOnline online;
    ShellSettings saved{};
};

std::string S(int id) {
    return OVERLAY_String(id);
}

TEST_F(PausePagesTest, TheStatisticsMenuOpensEachPageAndEachReturnsToIt) {
    Pause();
    Choose(PM_ENTRY_STATS);
    char away[96], home[96];
    GMSTAT_TeamTitle(1, away, sizeof away);
    GMSTAT_TeamTitle(0, home, sizeof home);
    EXPECT_EQ(ListTexts(),
              (std::vector<std::string>{S(863), S(771), S(690), S(691), away, home, S(692)}));
    // Each item's page by its controls, and back (on the page's focus)
    // returns to the statistics menu.
    const struct {
        int item, controls;
    } pages[] = {{0, 5}, {1, 9}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 5}};
    for (const auto& p : pages) {
        Item(p.item);
        EXPECT_EQ(GMENU_GetSlotControlCount(0), p.controls) << "item " << p.item;
        EXPECT_FALSE(GMENU_GetFocus(0) == nullptr) << "item " << p.item;
        Back();
        ASSERT_EQ(ListTexts().size(), 7u) << "back from item " << p.item;
        EXPECT_EQ(FocusId(), 0);
    }
    // The page's done button (select) returns too.
    Item(1);
    Enter();
    Frame();
    EXPECT_EQ(ListTexts().size(), 7u);
    // Back on the statistics menu: the pause menu, and not a command posted.
    Back();
    EXPECT_TRUE(GMENU_IsPauseMenuOpen());
    EXPECT_NE(GMENU_PauseEntries(nullptr), nullptr);
    EXPECT_EQ(FocusId(), PM_ENTRY_RESUME);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PausePagesTest, TheSkaterTableScrollsAndSortsAndTheSummaryListsTheLog) {
    auto stats = [](int team, int player) {
        return reinterpret_cast<std::uint8_t*>(&g_GameData.playerStats[team][player]);
    };
    stats(1, 5)[2] = 2; // goals
    stats(1, 9)[2] = 1;
    stats(1, 9)[3] = 3;
    // The log: the first period's marker, six goals of the visitors' player
    // 5 assisted by 9 with 4:10 left, then the second period's marker: nine
    // rows, five shown at a time.
    const std::uint8_t marker[8] = {0, 0, 0, 0x40, 0, 0, 0, 0};
    const std::uint8_t goal[8] = {4, 10, 0, 0x20, 1, 5, 9, 255};
    std::memcpy(g_GameData.log[0].bytes, marker, 8);
    for (int i = 1; i <= 6; ++i)
        std::memcpy(g_GameData.log[i].bytes, goal, 8);
    std::memcpy(g_GameData.log[7].bytes, marker, 8);
    g_GameData.log[7].bytes[2] = 1;
    g_GameData.logCount = 8;

    Pause();
    Choose(PM_ENTRY_STATS);
    Item(4); // the visitors' skaters
    GmenuControl* table = &GMENU_GetSlotControls(0)[1];
    ASSERT_NE(GMENU_GetStatTable(table), nullptr);
    EXPECT_EQ(GMENU_GetFocus(0), GMENU_GetStatCell(table, 0, 1)) << "the first column's header";
    // Two steps right to the goals column, and its header sorts.
    Press(GMEV_RIGHT);
    Press(GMEV_RIGHT);
    Enter();
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 3);
    const std::int16_t* order = GMSKATERS_RowOrder();
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{5, 9, 0}))
        << "most goals first, then by name";
    // Right past the window's sixth column scrolls it sideways.
    for (int i = 0; i < 5; ++i)
        Press(GMEV_RIGHT);
    EXPECT_EQ(GMENU_GetStatTable(table)->selected, 8);
    EXPECT_GT(GMENU_GetStatTable(table)->firstColumn, 1);
    Back();

    Item(2); // the scoring summary
    const GmenuControl* row = GMENU_GetFocus(0);
    ASSERT_NE(row, nullptr);
    const StrArg first[] = {STR_text(OVERLAY_String(127))};
    char header[64];
    STR_format(header, sizeof header, OVERLAY_String(132), first, 1);
    EXPECT_EQ(Text(row, 2), header);
    Press(GMEV_DOWN); // the window moves on a row, the focus on its first
    row = GMENU_GetFocus(0);
    EXPECT_EQ(row, &GMENU_GetSlotControls(0)[1].children[0].children[1]);
    EXPECT_EQ(Text(row, 0), "VIS");
    EXPECT_EQ(Text(row, 1), "Last05 ");
    EXPECT_EQ(Text(row, 2), "(Last09)");
    EXPECT_EQ(Text(row, 3), "15:50");
    Back();
    EXPECT_EQ(ListTexts().size(), 7u);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PausePagesTest, SettingsPagesChangeTheRecordAtOnceAndPostNothing) {
    RecordingPreferences prefs;
    GMENU_SetPreferences(&prefs);
    ShellSettings& s = *SHELL_Settings();
    s.camera = std::uint32_t(SHELL_CameraListIndexToMode(0));
    s.musicVolume = 50;
    s.onplayPlayer = 255;
    s.offplayArena = 255;

    // The camera page straight from the pause menu returns to it.
    Pause();
    Choose(PM_ENTRY_CAMERA);
    EXPECT_EQ(SETTINGS_PageMode(), SETTINGS_CAMERA);
    Press(GMEV_DOWN); // from done to the camera row
    Press(GMEV_RIGHT);
    EXPECT_EQ(s.camera, std::uint32_t(SHELL_CameraListIndexToMode(1)));
    Back();
    EXPECT_TRUE(GMENU_IsPauseMenuOpen());
    EXPECT_EQ(SETTINGS_PageMode(), -1);

    // Audio and display from the settings menu return to it.
    Choose(PM_ENTRY_SETTINGS);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{S(374), S(1314), S(773)}));
    Item(2);
    EXPECT_EQ(SETTINGS_PageMode(), SETTINGS_AUDIO);
    Press(GMEV_DOWN); // music
    Press(GMEV_RIGHT);
    EXPECT_EQ(s.musicVolume, 60u);
    Press(GMEV_UP); // done, and its select
    Enter();
    Frame();
    EXPECT_EQ(ListTexts().size(), 3u) << "back to the settings menu";
    Item(1);
    EXPECT_EQ(SETTINGS_PageMode(), SETTINGS_DISPLAY);
    Press(GMEV_UP); // from done up the ring: the last detail row
    Press(GMEV_LEFT);
    EXPECT_EQ(s.offplayArena, 14u * 17u);
    Press(GMEV_UP);
    Press(GMEV_UP);
    Press(GMEV_UP); // the players' detail in play
    Press(GMEV_LEFT);
    EXPECT_EQ(s.onplayPlayer, 14u * 17u);
    Back();
    EXPECT_EQ(ListTexts().size(), 3u);
    ASSERT_GE(prefs.puts.size(), 4u);
    EXPECT_EQ(prefs.puts[0], (std::pair<int, int>{GmenuPreferences::CameraType, 1}));
    EXPECT_EQ(prefs.puts[1], (std::pair<int, int>{GmenuPreferences::MusicVolume, 6}));
    EXPECT_EQ(prefs.puts.back(), (std::pair<int, int>{GmenuPreferences::OnPlayerDetail, 14}));
    Back();
    EXPECT_TRUE(GMENU_IsPauseMenuOpen());
    EXPECT_TRUE(Commands().empty()) << "settings are this machine's own";
}

TEST_F(PausePagesTest, RulesChangesLeaveAsCommandsOnlyWhenThePageMayApplyThem) {
    const struct {
        std::uint32_t lock; // set-up flags bits 7-8
        std::uint8_t terminal;
        std::int32_t answer; // the online menu-request check
        bool service;
        bool posts;
    } cases[] = {
        {0, 1, 1, false, true},  {1, 1, 1, false, false}, {2, 1, 1, false, true},
        {2, 2, 1, false, false}, {0, 1, 0, false, false}, {0, 1, 1, true, false},
    };
    for (const auto& k : cases) {
        g_GameData.setupFlags = k.lock << 7;
        g_GameData.localTerminal = k.terminal;
        g_GameData.optionWord = 1u << 14 | 1u << 31;
        online.answer = k.answer;
        online.service = k.service;
        Pause();
        Choose(PM_ENTRY_SETTINGS);
        Item(0);
        const bool editable = k.lock == 0 || (k.lock == 2 && k.terminal == 1);
        EXPECT_EQ(RULES_Editable(), editable && k.answer == 1) << k.lock << int(k.terminal);
        // Up from the first row to done and up again to row 7; off and on
        // again stores bit 13 alone.
        Press(GMEV_UP);
        Press(GMEV_UP);
        Press(GMEV_RIGHT); // shown on from bit 14: off
        Press(GMEV_LEFT);  // and on again
        Press(GMEV_DOWN);
        Enter();
        Frame();
        const std::vector<Bytes> sent = Commands();
        ASSERT_EQ(sent.size(), k.posts ? 1u : 0u) << k.lock << int(k.terminal) << k.answer;
        if (k.posts) {
            EXPECT_EQ(sent[0][2], 20);
            EXPECT_EQ(Word(sent[0], 4), 1u << 13 | 1u << 31);
        }
        EXPECT_EQ(g_GameData.optionWord, 1u << 14 | 1u << 31) << "the command's tick writes it";
        EXPECT_EQ(ListTexts().size(), 3u) << "back to the settings menu";
        GMENU_FreeSlot(0);
        GMENU_ResetPauseFlow();
    }
}

TEST_F(PausePagesTest, TheControllerSetUpMovesOncePerPressAndPostsTheAssignment) {
    Pause();
    Choose(PM_ENTRY_CONTROLLERS);
    const ConsetController& keys = CONSET_Controller(0);
    ASSERT_EQ(keys.present, 1);
    EXPECT_EQ(keys.column, CONSET_MIDDLE);
    auto hold = [&](int dik) {
        dev.Press(dik, true);
        Frame();
        Frame();
    };
    auto release = [&](int dik) {
        dev.Press(dik, false);
        Frame();
    };
    hold(205); // right: the home column, first free slot from slot 0
    EXPECT_EQ(keys.column, CONSET_HOME);
    EXPECT_EQ(keys.slot, 0);
    Frame();
    release(205);
    hold(208); // down, held over three frames: one move
    Frame();
    EXPECT_EQ(keys.slot, 1);
    release(208);
    hold(200);
    release(200);
    hold(200); // up from 0 wraps to the goalie
    release(200);
    EXPECT_EQ(keys.slot, 5);
    EXPECT_TRUE(CONSET_Working().flags & CONSET_LOCKBIT << 5) << "the goalie is always locked";
    hold(28); // Enter: the lock key, nothing at the goalie; not the done button
    release(28);
    EXPECT_TRUE(CONSET_Working().flags & CONSET_LOCKBIT << 5);
    EXPECT_EQ(CONSET_Controller(0).locked, 0);
    EXPECT_EQ(GMENU_GetSlotControlCount(0), 26) << "still open";
    EXPECT_EQ(CONSET_Working().profile[5], keys.profile);
    EXPECT_EQ(CONSET_RowName(0, 5), S(745).substr(0, 12));
    EXPECT_EQ(CONSET_RowPosition(0, 5), S(293));
    EXPECT_TRUE(Commands().empty());
    Back(); // back finishes
    const std::vector<Bytes> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u + 28u);
    EXPECT_EQ(sent[0][2], 23);
    EXPECT_EQ(sent[0][4 + 5], keys.profile);
    EXPECT_EQ(sent[0][4 + 12 + 5], GMENU_SetupStamp());
    EXPECT_EQ(Word(sent[0], 4 + 24) & CONSET_LOCKBIT << 5, CONSET_LOCKBIT << 5);
    EXPECT_EQ(g_GameData.slotFlags[5], 0) << "the command's tick writes the live record";
    EXPECT_TRUE(GMENU_IsPauseMenuOpen());
}

TEST_F(PausePagesTest, AFullColumnRefusesAndAReadOnlySetUpPostsNothing) {
    // The home side's six positions are another machine's.
    for (int p = 0; p < 6; ++p) {
        g_GameData.slotFlags[p] = std::uint8_t(20 + p);
        g_GameData.slotBytes[p] = std::uint8_t(GMENU_SetupStamp() + 1);
    }
    Pause();
    Choose(PM_ENTRY_CONTROLLERS);
    dev.Press(205, true); // right: nothing to join
    Frame();
    dev.Press(205, false);
    Frame();
    EXPECT_EQ(CONSET_Controller(0).column, CONSET_MIDDLE);
    dev.Press(203, true); // left: the visitors' column takes it
    Frame();
    dev.Press(203, false);
    Frame();
    EXPECT_EQ(CONSET_Controller(0).column, CONSET_AWAY);
    EXPECT_EQ(CONSET_RowName(0, 0), S(740).substr(0, 12)) << "another machine's row shows no name";
    Back();
    ASSERT_EQ(Commands().size(), 1u);

    // Read-only (the other machine cannot be asked): the keys move nothing
    // and back posts nothing.
    GMENU_FreeSlot(0);
    GMENU_ResetPauseFlow();
    online.answer = 0;
    Pause();
    Choose(PM_ENTRY_CONTROLLERS);
    dev.Press(203, true);
    Frame();
    dev.Press(203, false);
    Frame();
    EXPECT_EQ(CONSET_Controller(0).column, CONSET_MIDDLE);
    Back();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(GMENU_IsPauseMenuOpen());
}

} // namespace

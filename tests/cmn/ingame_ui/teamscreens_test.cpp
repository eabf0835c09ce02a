// The team pages of the pause menu (strategy, team options, lines) driven by
// UI events through the toolkit's poll: what they show, which rows a person
// can reach, and the controller commands they post when they close (only
// for what changed, never a write of the live set-up).
#include "cmn/ingame_ui/gmline.h"
#include "cmn/ingame_ui/gmstrat.h"
#include "cmn/ingame_ui/teamopt.h"

#include "gameinput_fixture.h"

#include "cmn/ai/matchstate.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/pauseprefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class TeamScreensTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        // The pages read the layout preferences: the file device's thread
        // starts on the real clock.
        timer.reset();
        PAUSEPREFS_Load();
        timer.emplace();
        Start();
        GMInitMENU();
        GMPAGE_ResetPending();
        for (int side = 0; side < 2; ++side) {
            GameTeamRecord& t = g_GameData.team[side];
            std::snprintf(t.text0, sizeof t.text0, "%s", side ? "Visitors" : "Home Club");
            for (int i = 0; i < 20; ++i) {
                GamePlayerRecord& p = t.players[i];
                p.wordA = i >= 18 ? 5 : 1 + i % 4; // 18, 19 goalies
                p.wordB = std::uint32_t(i + 2) << 1;
                std::snprintf(p.text0, sizeof p.text0, "F%d", i);
                std::snprintf(p.text1, sizeof p.text1, "Last%d", i);
            }
            auto* lines = reinterpret_cast<std::uint8_t*>(&t.forwardLines);
            for (int j = 0; j < 64; ++j)
                lines[j] = std::uint8_t(j % 18);
            lines[52] = 18;
            lines[53] = 19;
            lines[64] = 0xA5; // carried along
        }
    }
    void TearDown() override {
        GMENU_FreeSlot(0);
        GMENU_Shutdown();
        GMPAGE_ResetPending();
        GameInputTest::TearDown();
    }
    static void Open(GmenuTask page, int side, int mayEdit, int post) {
        std::int32_t request[4] = {side, mayEdit, post, 0};
        page(request);
    }
    // Commands of one code.
    std::vector<Bytes> Sent(int code) {
        std::vector<Bytes> out;
        for (Bytes& b : Commands())
            if (b.size() > 2 && b[2] == code)
                out.push_back(b);
        return out;
    }
};

TEST_F(TeamScreensTest, StrategyChoicesReachTheMatchAsOneCommandWhenTheyChangedSomething) {
    const std::uint32_t live = 2u << 27 | 1u << 18 | 1u << 31 | 5u << 21; // 21-23, 31 carried
    g_GameData.team[1].wordD = live;
    Open(GMSTRAT_Open, 1, 1, 1);
    const GmenuControl* done = GMENU_GetFocus(0);
    ASSERT_NE(done, nullptr);
    Press(GMEV_UP); // the ring: up from done is the last choice
    EXPECT_EQ(FocusId(), 10);
    Press(GMEV_RIGHT); // bits 18-20: 1 -> 2
    Press(GMEV_UP);
    Press(GMEV_UP);
    EXPECT_EQ(FocusId(), 8) << "the defence heading is skipped";
    Press(GMEV_LEFT); // bits 24-26: 0 -> 4 (wraps)
    const std::uint32_t want = (live & ~(7u << 18)) | 2u << 18 | 4u << 24;
    EXPECT_EQ(GMSTRAT_Working(), want);
    EXPECT_TRUE(Commands().empty()) << "nothing leaves while the page is up";
    Press(GMEV_BACK); // back on a choice closes like done
    const std::vector<Bytes> sent = Sent(19);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 8u);
    EXPECT_EQ(sent[0][1], CTRL_SIDE1);
    EXPECT_EQ(Word(sent[0], 4), want);
    EXPECT_EQ(g_GameData.team[1].wordD, live) << "the command's tick writes it";
    EXPECT_EQ(TEAMOPT_State().side, 1) << "the team options come back";

    // Opened again before any tick: the page shows what was sent, and a
    // change made and undone sends nothing more.
    GMENU_FreeSlot(0);
    Open(GMSTRAT_Open, 1, 1, 1);
    EXPECT_EQ(GMSTRAT_Working(), want);
    Press(GMEV_UP);
    Press(GMEV_RIGHT);
    Press(GMEV_LEFT);
    Press(GMEV_BACK);
    EXPECT_TRUE(Sent(19).empty());
    // Without post on close nothing is sent either.
    GMENU_FreeSlot(0);
    Open(GMSTRAT_Open, 1, 1, 0);
    Press(GMEV_UP);
    Press(GMEV_RIGHT);
    Press(GMEV_BACK);
    EXPECT_TRUE(Sent(19).empty());
}

TEST_F(TeamScreensTest, StrategyRowsAPersonCanReach) {
    const struct {
        int mayEdit, lineChange;
        std::vector<int> ring; // from done, pressing down
    } cases[] = {
        {1, 1, {1, 2, 3, 4, 5, 6, 8, 9, 10, 0}},
        {1, 0, {1, 2, 6, 8, 9, 10, 0}}, // one line: the line choices 2-4 mean nothing
        {0, 1, {}},                     // view only: done alone
    };
    for (const auto& k : cases) {
        g_GameData.sideSettings[0] = std::uint32_t(k.lineChange) << 8;
        Open(GMSTRAT_Open, 0, k.mayEdit, 1);
        const GmenuControl* done = GMENU_GetFocus(0);
        std::vector<int> ring;
        for (int i = 0; i < 12; ++i) {
            Press(GMEV_DOWN);
            if (GMENU_GetFocus(0) == done)
                break;
            ring.push_back(FocusId());
            Press(GMEV_RIGHT);
        }
        if (!k.ring.empty())
            ring.push_back(0);
        EXPECT_EQ(ring, k.ring) << "may edit " << k.mayEdit << " line change " << k.lineChange;
        Enter();
        const std::vector<Bytes> sent = Sent(19);
        EXPECT_EQ(sent.size(), k.mayEdit ? 1u : 0u);
        GMENU_FreeSlot(0);
        GMPAGE_ResetPending();
    }
}

TEST_F(TeamScreensTest, TeamOptionsLineChangeRowOffersTwoValuesWhenTheSetUpRestrictsIt) {
    const struct {
        std::uint32_t setupFlags;
        std::uint8_t gameType;
        std::uint32_t bits;   // bits 8-9 of the word
        std::int32_t index;   // shown
        std::int32_t choose;  // chosen index
        std::uint32_t stored; // bits 8-9 after
    } cases[] = {
        {0, 0, 0, 0, 2, 2},       {0, 0, 2, 2, 0, 0},       {1u << 5, 0, 1, 0, 1, 2},
        {2u << 5, 0, 2, 1, 0, 1}, {3u << 5, 0, 0, 0, 1, 1}, {0, 2, 0, 0, 0, 1},
        {0, 1, 3, 1, 5, 2}, // clamped both ways
    };
    for (const auto& k : cases) {
        g_GameData.setupFlags = k.setupFlags;
        g_GameData.gameType = k.gameType;
        const std::uint32_t word = 0xFFFFFCFFu | k.bits << 8;
        EXPECT_EQ(TEAMOPT_LineChangeIndex(word), k.index) << k.setupFlags << " " << int(k.gameType);
        const std::uint32_t after = TEAMOPT_SetLineChange(word, k.choose);
        EXPECT_EQ(after >> 8 & 3, k.stored);
        EXPECT_EQ(after | 0x300, 0xFFFFFFFFu) << "the other bits kept";
    }
}

TEST_F(TeamScreensTest, TeamOptionsSendTheWordAndTheGoalieSwapWhenDone) {
    g_GameData.sideSettings[0] = 1u << 8 | 1u << 20;
    GAME_SetStoppage(); // play stopped: the goalie and the action rows are open
    Open(TEAMOPT_Open, 0, 1, 1);
    Press(GMEV_DOWN); // lines
    EXPECT_EQ(FocusId(), TEAMOPT_ROW_LINES);
    Press(GMEV_DOWN);
    Press(GMEV_DOWN);
    EXPECT_EQ(FocusId(), TEAMOPT_ROW_LINECHANGE);
    Press(GMEV_RIGHT); // 1 -> 2
    Press(GMEV_DOWN);
    Press(GMEV_DOWN);
    EXPECT_EQ(FocusId(), TEAMOPT_ROW_GOALIE);
    Press(GMEV_RIGHT); // the second goalie starts
    Press(GMEV_DOWN);
    EXPECT_EQ(FocusId(), TEAMOPT_ROW_BIT11) << "the clock runs: the pulled goalie is offered";
    Press(GMEV_DOWN);
    EXPECT_EQ(FocusId(), TEAMOPT_ROW_ACTION);
    Enter(); // the once-per-game action
    EXPECT_EQ(TEAMOPT_State().word & 1u << 20, 0u);
    Enter();
    Press(GMEV_UP);
    Press(GMEV_DOWN);
    EXPECT_NE(FocusId(), TEAMOPT_ROW_ACTION) << "used once, the action takes no focus";
    EXPECT_TRUE(Commands().empty());
    Press(GMEV_BACK);
    const std::vector<Bytes> sent = Commands();
    ASSERT_EQ(sent.size(), 2u);
    // The line table first, with the goalies swapped and everything else as
    // it was, then the word.
    EXPECT_EQ(sent[0][2], 22);
    ASSERT_EQ(sent[0].size(), 4u + 65u);
    const auto* live = reinterpret_cast<const std::uint8_t*>(&g_GameData.team[0].forwardLines);
    Bytes table(live, live + 65);
    std::swap(table[52], table[53]);
    EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].end()), table);
    EXPECT_EQ(sent[1][2], 21);
    EXPECT_EQ(Word(sent[1], 4), 2u << 8);
    EXPECT_EQ(g_GameData.team[0].goalies[0], 18) << "the command's tick swaps them";
    EXPECT_EQ(g_GameData.sideSettings[0], 1u << 8 | 1u << 20);
}

TEST_F(TeamScreensTest, TeamOptionsRowsFollowTheStateOfPlay) {
    const struct {
        bool stopped, clockStopped, mayEdit;
        std::vector<int> ring; // from done, pressing down, done last as 99
    } cases[] = {
        {false, false, true, {0, 1, 2, 3, 5, 99}}, // live play: no goalie, no action
        {true, true, true, {0, 1, 2, 3, 4, 6, 99}},
        {true, false, false, {}}, // view only: done leaves the ring
    };
    for (const auto& k : cases) {
        MATCHSTATE_Reset();
        MATCH().period = 0;
        MATCH().secondsleft = 100;
        if (k.stopped)
            GAME_SetStoppage();
        MATCH().clockstopped = k.clockStopped ? 1 : 0;
        g_GameData.sideSettings[1] = 1u << 8 | 1u << 20;
        Open(TEAMOPT_Open, 1, k.mayEdit, 1);
        const GmenuControl* done = GMENU_GetFocus(0);
        std::vector<int> ring;
        for (int i = 0; i < 10; ++i) {
            Press(GMEV_DOWN);
            if (GMENU_GetFocus(0) == done) {
                ring.push_back(99);
                break;
            }
            ring.push_back(FocusId());
        }
        if (!k.mayEdit)
            ring.clear();
        EXPECT_EQ(ring, k.ring) << "stopped " << k.stopped << " clock " << k.clockStopped;
        Press(GMEV_BACK);
        EXPECT_TRUE(Commands().empty()) << "nothing changed";
        GMENU_FreeSlot(0);
    }
}

TEST_F(TeamScreensTest, LineSlotsRatingsAndSwaps) {
    const struct {
        int slot, kind, label;
    } slots[] = {{0, 0, 290},   {11, 3, 291},   {12, 4, 530},   {36, 15, 679}, {38, 11, 290},
                 {51, 14, 531}, {52, 255, 293}, {53, 255, 293}, {54, 17, 681}, {58, 17, 685},
                 {63, 16, 531}, {64, 255, 0},   {-1, 255, 0}};
    for (const auto& k : slots) {
        EXPECT_EQ(GMLINE_SlotKind(k.slot), k.kind) << k.slot;
        EXPECT_EQ(GMLINE_SlotLabel(k.slot), k.label) << k.slot;
    }
    GamePlayerRecord p{};
    p.rating[0] = 0x3Fu << 26 | 5u << 20;
    p.rating[3] = 7u << 24;
    p.rating[4] = 1u << 12;
    const struct {
        int kind, value;
    } ratings[] = {{0, 55}, {1, 113}, {12, 57}, {4, 51}, {7, 50}, {16, 50}, {-1, 50}};
    for (const auto& k : ratings)
        EXPECT_EQ(GMLINE_Rating(p, k.kind), k.value) << k.kind;

    std::uint8_t table[65] = {};
    for (int j = 0; j < 65; ++j)
        table[j] = std::uint8_t(j % 18);
    // Inside a line the two players trade places; from outside the line the
    // new one only takes the slot and keeps his other places.
    EXPECT_TRUE(GMLINE_Swap(table, 0, 2));
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[2], 0);
    EXPECT_TRUE(GMLINE_Swap(table, 1, 12));
    EXPECT_EQ(table[1], 12);
    EXPECT_EQ(table[12], 12) << "his pair is untouched";
    EXPECT_EQ(GMLINE_FindPlayerInLine(table, 0, 12), 1);
    EXPECT_EQ(GMLINE_FindPlayerInLine(table, 0, 1), -1);
    EXPECT_FALSE(GMLINE_Swap(table, 52, 3)) << "the goalies are no line's";
    EXPECT_FALSE(GMLINE_Swap(table, 0, 20));
    EXPECT_FALSE(GMLINE_Swap(table, 64, 3));
    MATCH().period = 255;
    EXPECT_TRUE(GMLINE_KindLocked(17));
    EXPECT_FALSE(GMLINE_KindLocked(16));
    MATCH().period = 2;
    EXPECT_FALSE(GMLINE_KindLocked(17));
}

TEST_F(TeamScreensTest, TheLinesPageSwapsPlayersAndPostsTheTableOnce) {
    auto* live = reinterpret_cast<std::uint8_t*>(&g_GameData.team[0].forwardLines);
    Bytes before(live, live + 65);
    g_GameData.team[0].players[0].rating[0] = 10u << 26;
    Open(GMLINE_Open, 0, 1, 1);
    const GMLINE_Row* rows = GMLINE_LineRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(GMLINE_CurrentKind(), 0);
    EXPECT_EQ(rows[0].player, 0);
    EXPECT_EQ(rows[2].player, 2);
    EXPECT_EQ(rows[3].player, GMLINE_NOPLAYER) << "a line of three: two empty rows";
    std::int32_t count = 0;
    const GMLINE_Row* roster = GMLINE_RosterRows(&count);
    EXPECT_EQ(count, 18) << "the goalies are not listed";
    EXPECT_EQ(roster[17].player, 17);
    Press(GMEV_UP);
    Press(GMEV_UP);
    EXPECT_EQ(FocusId(), 1) << "the filled rows form a ring";
    Press(GMEV_DOWN); // slot 2
    Enter();
    EXPECT_EQ(GMLINE_PickMode(), 1);
    EXPECT_STREQ(roster[0].rating, "50");
    Press(GMEV_RIGHT); // the roster's left and right pick the rating shown
    EXPECT_STREQ(roster[0].rating, "60") << "rating kind 1: word 0 bits 26-31";
    Press(GMEV_BACK); // back on the roster: no change
    EXPECT_EQ(GMLINE_PickMode(), 0);
    EXPECT_EQ(Bytes(GMLINE_Working(), GMLINE_Working() + 65), before);

    Enter(); // slot 0 (browse mode puts the focus on the first row)
    for (int i = 0; i < 2; ++i)
        Press(GMEV_DOWN); // player 2, who plays slot 2 of this line
    Enter();
    EXPECT_EQ(GMLINE_Working()[0], 2);
    EXPECT_EQ(GMLINE_Working()[2], 0);
    EXPECT_EQ(rows[0].player, 2) << "the rows show the new line";
    Press(GMEV_DOWN);
    Enter(); // slot 1
    for (int i = 0; i < 12; ++i)
        Press(GMEV_DOWN); // player 12, from another line: the roster scrolls
    EXPECT_EQ(FocusId(), 12);
    Enter();
    EXPECT_EQ(GMLINE_Working()[1], 12);
    EXPECT_EQ(GMLINE_Working()[12], 12);
    EXPECT_TRUE(Commands().empty());
    Press(GMEV_BACK); // back on the line list closes
    const std::vector<Bytes> sent = Sent(22);
    ASSERT_EQ(sent.size(), 1u);
    Bytes want = before;
    want[0] = 2;
    want[2] = 0;
    want[1] = 12;
    EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].end()), want);
    EXPECT_EQ(Bytes(live, live + 65), before) << "the command's tick writes it";
    EXPECT_EQ(TEAMOPT_State().side, 0) << "back to the team options";
}

TEST_F(TeamScreensTest, ARosterOfMoreThanEighteenSkatersListsEighteenAndScrollsToTheLast) {
    // No goalies at all: twenty skaters for eighteen rows.
    for (GamePlayerRecord& p : g_GameData.team[0].players)
        p.wordA = 1;
    Open(GMLINE_Open, 0, 1, 1);
    std::int32_t count = 0;
    const GMLINE_Row* roster = GMLINE_RosterRows(&count);
    ASSERT_NE(roster, nullptr);
    ASSERT_EQ(count, GMLINE_ROSTERROWS);
    EXPECT_EQ(roster[17].player, 17) << "the first eighteen, in index order";
    Enter(); // pick for slot 0
    for (int i = 0; i < 20; ++i)
        Press(GMEV_DOWN); // past the end: the list stops at its last row or wraps
    const std::uint8_t chosen = FocusId();
    EXPECT_LT(chosen, GMLINE_ROSTERROWS) << "only a listed skater has the focus";
    Enter();
    EXPECT_EQ(GMLINE_Working()[0], chosen);
}

TEST_F(TeamScreensTest, LinesPagesThatChangeNothingPostNothing) {
    auto* lines = reinterpret_cast<std::uint8_t*>(&g_GameData.team[1].forwardLines);
    lines[54] = 40; // a byte that names no player: shown as such, never an index
    const struct {
        int mayEdit, post, period;
        bool sends;
    } cases[] = {
        {1, 1, 2, true},    // the bad slot filled
        {0, 1, 2, false},   // view only
        {1, 0, 2, false},   // not posted on close
        {1, 1, 255, false}, // the shoot-out order while the shoot-out runs
    };
    for (const auto& k : cases) {
        MATCH().period = std::int16_t(k.period);
        Open(GMLINE_Open, 1, k.mayEdit, k.post);
        Press(GMEV_LEFT); // kind 0 -> 17, the shoot-out order
        EXPECT_EQ(GMLINE_CurrentKind(), 17);
        EXPECT_EQ(GMLINE_LineRows()[0].player, GMLINE_NOPLAYER);
        EXPECT_EQ(GMLINE_LineRows()[0].slot, 54) << "still a slot to fill";
        Enter();
        Press(GMEV_DOWN);
        Enter(); // player 1
        Press(GMEV_BACK);
        const std::vector<Bytes> sent = Sent(22);
        ASSERT_EQ(sent.size(), k.sends ? 1u : 0u) << k.mayEdit << k.post << k.period;
        if (k.sends) {
            EXPECT_EQ(sent[0][4 + 54], 1);
            EXPECT_EQ(sent[0][1], CTRL_SIDE1);
        }
        GMENU_FreeSlot(0);
        GMPAGE_ResetPending(); // as the command's tick would
    }
    // A swap undone by the swap back: nothing to send.
    MATCH().period = 2;
    Open(GMLINE_Open, 1, 1, 1);
    Enter(); // slot 0 (player 0)
    Press(GMEV_DOWN);
    Enter(); // player 1: the two trade places
    EXPECT_EQ(GMLINE_Working()[0], 1);
    Enter(); // slot 0 again
    Enter(); // player 0
    EXPECT_EQ(GMLINE_Working()[0], 0);
    EXPECT_EQ(GMLINE_Working()[1], 1);
    Press(GMEV_BACK);
    EXPECT_TRUE(Sent(22).empty());
}

TEST_F(TeamScreensTest, AGoalieSwapSentFromTheTeamOptionsSurvivesALineChangeMadeNext) {
    GAME_SetStoppage();
    MATCH().clockstopped = 1;
    Open(TEAMOPT_Open, 0, 1, 1);
    for (int i = 0; i < 5; ++i)
        Press(GMEV_DOWN); // the goalie row
    ASSERT_EQ(FocusId(), TEAMOPT_ROW_GOALIE);
    Press(GMEV_RIGHT);
    for (int i = 0; i < 4; ++i)
        Press(GMEV_UP); // the lines button
    ASSERT_EQ(FocusId(), TEAMOPT_ROW_LINES);
    Enter(); // sends the swap, opens the lines page
    std::vector<Bytes> sent = Sent(22);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4 + 52], 19);
    ASSERT_NE(GMLINE_LineRows(), nullptr);
    Enter();
    Press(GMEV_DOWN);
    Enter(); // a change of the first line
    Press(GMEV_BACK);
    sent = Sent(22);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4 + 52], 19) << "the lines page sends the goalies as swapped";
    EXPECT_EQ(sent[0][4 + 53], 18);
    EXPECT_EQ(TEAMOPT_State().goalies[0], 19) << "the team options show the swap";
}

} // namespace

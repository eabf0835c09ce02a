// The pause panel's chat window over a recorded session: the last lines of
// the chat, the users' connection bars, and the one-line editor that typing
// opens, with keys typed through the keyboard task and UI events through the
// real rings into GMENU_PollInput.
#include "cmn/ingame_ui/ingamechat.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/pausepanel.h"

#include "menu_fixture.h"

#include <string>
#include <vector>

namespace {

// A session whose chat history, users and sent lines the test holds.
struct RecordedChat final : GmenuChat {
    struct Line {
        std::string text;
        std::int32_t from, kind;
    };
    std::vector<Line> lines;
    std::int32_t unseen = 0;
    std::vector<GmenuChatUser> users;
    std::vector<std::string> sent;
    GmenuChatWatcher* watcher = nullptr;

    bool SessionActive() override { return true; }
    std::int32_t LineCount() override { return std::int32_t(lines.size()); }
    bool GetLine(std::int32_t i, GmenuChatLine* out) override {
        if (i < 0 || i >= LineCount())
            return false;
        // As the session does: a line is cut to the chat's line length.
        const std::string& t = lines[std::size_t(i)].text;
        const std::size_t n = std::min<std::size_t>(t.size(), GMCHAT_LINE);
        t.copy(out->text, n);
        out->text[n] = 0;
        out->from = lines[std::size_t(i)].from;
        out->kind = lines[std::size_t(i)].kind;
        return true;
    }
    std::int32_t Unseen() override { return unseen; }
    void Seen() override { unseen = 0; }
    void SenderName(std::int32_t from, char* out) override {
        std::snprintf(out, GMCHAT_NAME + 1, "%s", from < 0 ? "me" : "peer");
    }
    std::int32_t GetUsers(GmenuChatUser* out, std::int32_t max) override {
        std::int32_t n = 0;
        for (; n < max && n < std::int32_t(users.size()); ++n)
            out[n] = users[std::size_t(n)];
        return n;
    }
    bool Send(const char* text) override {
        sent.emplace_back(text);
        return true;
    }
    void Watch(GmenuChatWatcher* w) override { watcher = w; }
    void Unwatch(GmenuChatWatcher* w) override {
        if (watcher == w)
            watcher = nullptr;
    }
    void Add(const std::string& text, std::int32_t from, std::int32_t kind = 0) {
        lines.push_back({text, from, kind});
        ++unseen;
    }
};

class ChatWindow : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        GMENU_SetChat(&chat);
        dev.window = true;
    }
    void TearDown() override {
        MenuArtFixture::TearDown();
        GMENU_SetChat(nullptr);
    }
    // The panel's footer in slot 0, as the pause menu builds it.
    void OpenFooter() {
        root = GMENU_AllocControls(GMENU_PANELCHILDREN, 0, 0);
        ASSERT_NE(root, nullptr);
        for (int i = 0; i < GMENU_PANELCHILDREN; ++i)
            GMENU_InitControl(&root[i], 0, 0, 0, nullptr);
        GMENU_ChatArea(root);
        Open(root, GMENU_PANELCHILDREN);
        ASSERT_NE(CInGameChat::Get(), nullptr);
        GMENU_PollInput();
    }
    // Keys typed, read by the keyboard task, then a frame.
    void Type(const std::string& keys) {
        for (char c : keys) {
            dev.Type(std::uint8_t(c));
            GMENU_KeyboardTask(0, 0);
            GMENU_PollInput();
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            GMENU_PollInput();
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (std::int32_t i = 0; i < CInGameChat::Get()->MessageRows(); ++i)
            rows.emplace_back(CInGameChat::Get()->MessageRow(i));
        return rows;
    }

    RecordedChat chat;
    GmenuControl* root = nullptr;
};

TEST_F(ChatWindow, ShowsTheLastFiveLinesOldestFirstAndANoticeWithoutAName) {
    for (int i = 0; i < 6; ++i)
        chat.Add("line " + std::to_string(i), i % 2 ? 3 : -1);
    chat.Add("peer left", 3, 2);
    OpenFooter();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"me: line 2", "peer: line 3", "me: line 4",
                                                "peer: line 5", "peer left"}));
    EXPECT_EQ(chat.unseen, 0) << "shown";
    // A peer's line arriving later: text, never a format, and cut at the
    // line's length.
    chat.Add("%s%n%x " + std::string(200, 'w'), 3);
    Frames(1);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4], "peer: %s%n%x " + std::string(GMCHAT_LINE - 7, 'w'));
}

TEST_F(ChatWindow, TypingALetterOpensTheEditorEnterSendsItAndEscDropsIt) {
    OpenFooter();
    Type("|\\"); // no path characters start a message
    EXPECT_FALSE(CHATEDIT_IsOpen());
    Type("a");
    ASSERT_TRUE(CHATEDIT_IsOpen());
    EXPECT_STREQ(CInGameChat::Get()->Message(), "a");
    EXPECT_EQ(CHATEDIT_Cursor(), 1);
    Type("bc|");
    EXPECT_STREQ(CInGameChat::Get()->Message(), "abc");
    Key(13); // Enter: the level goes the next frame, the line to everybody
    Frames(2);
    EXPECT_FALSE(CHATEDIT_IsOpen());
    EXPECT_EQ(chat.sent, std::vector<std::string>{"abc"});
    EXPECT_STREQ(CInGameChat::Get()->Message(), "");

    Type("xy");
    ASSERT_TRUE(CHATEDIT_IsOpen());
    Key(18); // Esc keeps nothing
    Frames(2);
    EXPECT_FALSE(CHATEDIT_IsOpen());
    EXPECT_EQ(chat.sent.size(), 1u);
    EXPECT_STREQ(CInGameChat::Get()->Message(), "");
    // A click ends the typing as Enter does, once the button is let go.
    Type("ok");
    dev.leftmouse = true;
    Frames(2);
    EXPECT_TRUE(CHATEDIT_IsOpen()) << "held";
    dev.leftmouse = false;
    Frames(2);
    EXPECT_FALSE(CHATEDIT_IsOpen());
    EXPECT_EQ(chat.sent, (std::vector<std::string>{"abc", "ok"}));
    // An emptied message sends nothing.
    Type("z");
    Type(std::string(1, char(8)));
    EXPECT_STREQ(CInGameChat::Get()->Message(), "");
    Key(13);
    Frames(2);
    EXPECT_EQ(chat.sent.size(), 2u);
    // The panel freed while typing (the match went on): the editor goes
    // with it and a new panel types again.
    Type("q");
    ASSERT_TRUE(CHATEDIT_IsOpen());
    GMENU_FreeSlot(0);
    EXPECT_FALSE(CHATEDIT_IsOpen());
    OpenFooter();
    Type("r");
    EXPECT_TRUE(CHATEDIT_IsOpen());
    EXPECT_STREQ(CInGameChat::Get()->Message(), "r");
    Key(18);
    Frames(2);
}

TEST_F(ChatWindow, AMessageStopsAtFiftyCharactersAndTheCursorKeysEdit) {
    OpenFooter();
    Type("m" + std::string(60, 'n'));
    ASSERT_TRUE(CHATEDIT_IsOpen());
    EXPECT_EQ(std::string(CInGameChat::Get()->Message()), "m" + std::string(49, 'n'));
    // Home, a blank at the start is refused, Delete takes the first.
    dev.Type(0x4700); // Home
    dev.Type(' ');
    dev.Type(0x5300); // Delete
    GMENU_KeyboardTask(0, 0);
    Frames(4);
    EXPECT_EQ(CHATEDIT_Cursor(), 0);
    EXPECT_EQ(std::string(CInGameChat::Get()->Message()), std::string(49, 'n'));
    Type("k");
    EXPECT_EQ(std::string(CInGameChat::Get()->Message()), "k" + std::string(49, 'n'));
    Key(18);
    Frames(2);
}

TEST_F(ChatWindow, TheBarsFollowEachUsersConnectionFigure) {
    struct Case {
        std::int32_t value;
        const char* bar;
        std::uint32_t colour;
    };
    for (const Case& c :
         {Case{0, "IIII", 0xFF00AA00}, Case{124, "IIII", 0xFF00AA00}, Case{125, "III", 0xFFFFFF50},
          Case{374, "II", 0xFFAA0000}, Case{375, "I", 0xFF505050}}) {
        std::uint32_t colour = 0;
        EXPECT_STREQ(GMCHAT_Bar(c.value, &colour), c.bar) << c.value;
        EXPECT_EQ(colour, c.colour) << c.value;
    }
    chat.users = {{2, "guest", 124}, {3, "a-very-long-nam", 375}};
    OpenFooter();
    ASSERT_EQ(CInGameChat::Get()->UserRows(), 2);
    EXPECT_STREQ(CInGameChat::Get()->UserBar(0), "IIII");
    EXPECT_STREQ(CInGameChat::Get()->UserName(1), "a-very-long-nam");
    // A changed figure updates the bars; a user joining rebuilds the list.
    chat.users[0].value = 300;
    ASSERT_NE(chat.watcher, nullptr);
    chat.watcher->OnTerminalEvent(2);
    Frames(1);
    EXPECT_STREQ(CInGameChat::Get()->UserBar(0), "II");
    chat.users.push_back({4, "third", 10});
    chat.watcher->OnTerminalEvent(0);
    Frames(1);
    EXPECT_EQ(CInGameChat::Get()->UserRows(), 3);
    // Freeing the panel ends the window and its watch.
    GMENU_FreeSlot(0);
    EXPECT_EQ(CInGameChat::Get(), nullptr);
    EXPECT_EQ(chat.watcher, nullptr);
}

} // namespace

// The chat window of an online match's pause panel: the last lines of the
// session's chat, the connected users with a connection bar each, and an
// entry line. Typing a letter or digit while the panel is up opens the
// one-line editor; Enter sends the line to everybody, Esc drops it.
//
// The session sits above the menus: it installs a GmenuChat whose default
// answers "no session". What it hands over (lines, names) is outside input,
// copied into bounded buffers here and drawn as text, never as a format.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

constexpr int GMCHAT_LINE = 80;    // characters of a received line
constexpr int GMCHAT_NAME = 16;    // characters of a user's name
constexpr int GMCHAT_USERS = 14;   // rows of the user list
constexpr int GMCHAT_ROWS = 5;     // rows of the message list
constexpr int GMCHAT_MESSAGE = 50; // characters of a typed message

struct GmenuChatLine {
    char text[GMCHAT_LINE + 1];
    std::int32_t from; // the sender's terminal, -1 this machine
    std::int32_t kind; // 0 and 1 a user's line, 2 the program's notice
};
struct GmenuChatUser {
    std::int32_t id;
    char name[GMCHAT_NAME + 1];
    std::int32_t value; // connection figure, lower is better
};

// Told of users joining (0), leaving (1) and changing (2).
class GmenuChatWatcher {
public:
    virtual ~GmenuChatWatcher() = default;
    virtual void OnTerminalEvent(std::int32_t event) = 0;
};

class GmenuChat {
public:
    virtual ~GmenuChat() = default;
    virtual bool SessionActive() { return false; }
    virtual std::int32_t LineCount() { return 0; }
    // Line i from the oldest kept; false outside them.
    virtual bool GetLine(std::int32_t i, GmenuChatLine* out) {
        (void)i, (void)out;
        return false;
    }
    // Lines arrived that no window has shown; Seen marks them shown.
    virtual std::int32_t Unseen() { return 0; }
    virtual void Seen() {}
    // The name of a line's sender into out (GMCHAT_NAME + 1 bytes).
    virtual void SenderName(std::int32_t from, char* out) {
        (void)from;
        out[0] = 0;
    }
    // The users other than this machine (and the host's row, when this
    // machine is not the host of an online-service game).
    virtual std::int32_t GetUsers(GmenuChatUser* out, std::int32_t max) {
        (void)out, (void)max;
        return 0;
    }
    // To everybody in the session, as a user's line.
    virtual bool Send(const char* text) {
        (void)text;
        return false;
    }
    virtual void Watch(GmenuChatWatcher* watcher) { (void)watcher; }
    virtual void Unwatch(GmenuChatWatcher* watcher) { (void)watcher; }
};
// nullptr restores the default.
void GMENU_SetChat(GmenuChat* chat);
GmenuChat& GMENU_Chat();

// The edit settings of an entry control (one 32-bit word): bits 0-5 maximum
// length, 6-11 current length, 12-17 cursor, 18 insert mode, 19 digits,
// 20 letters, 21 full stop, 22 every character, 23-31 field width in pixels.
enum : std::uint32_t {
    GMEDIT_INSERT = 1u << 18,
    GMEDIT_DIGITS = 1u << 19,
    GMEDIT_LETTERS = 1u << 20,
    GMEDIT_STOP = 1u << 21,
    GMEDIT_ANY = 1u << 22,
};
constexpr std::uint32_t GMENU_EditSettings(std::uint32_t maximum, std::uint32_t flags,
                                           std::uint32_t width) {
    return (maximum & 0x3F) | flags | (width & 0x1FF) << 23;
}

class CInGameChat final : public GmenuChatWatcher {
public:
    enum : std::uint32_t { kEntry = 1, kMessages = 2, kSendToAll = 16, kUsers = 32 };

    // container: a control that gets the window's four parts (entry line,
    // message list, send-to-all holder, user list).
    CInGameChat(GmenuControl* container, std::int32_t online, std::uint32_t parts);
    ~CInGameChat() override;
    static CInGameChat* Get();

    void PlaceEntryLine(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void PlaceMessageList(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void PlaceUserList(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void PlaceSendToAll(std::int32_t x, std::int32_t y, std::int32_t width);
    // Typing starts a message unless off; adds the window's frame task.
    void SetKeysOff(std::int32_t off);
    void OnTerminalEvent(std::int32_t event) override;

    // What the window shows: the message being typed, whether the editor
    // is open, the message rows' texts ("name: text" or the text) and the
    // user rows' bars and names.
    const char* Message() const { return m_message; }
    bool Editing() const { return m_editing; }
    std::int32_t MessageRows() const { return m_rows; }
    const char* MessageRow(std::int32_t i) const;
    std::int32_t UserRows() const { return m_userRows; }
    const char* UserBar(std::int32_t i) const;
    const char* UserName(std::int32_t i) const;
    GmenuControl* EntryLine() const;

    static void OnFrame(std::int32_t* request);
    static int OnEntryEvent(GmenuControl* control, std::int32_t event);
    static void OnDestroy(GmenuControl* control);

private:
    struct Row {
        char name[GMCHAT_NAME + 2]; // the name and ":"
        char text[GMCHAT_LINE + 1];
        std::int32_t kind;
        char shown[GMCHAT_NAME + GMCHAT_LINE + 3];
    };
    struct UserRow {
        std::int32_t id;
        char name[GMCHAT_NAME + 1];
        const char* bar;
    };
    void BuildMessages();
    void BuildUsers();
    void UpdateBars();
    void Refresh();
    GmenuControl* Part(std::int32_t index) const;

    GmenuControl* m_container;
    std::uint32_t m_parts;
    std::int32_t m_online;
    bool m_keysOff = true;
    bool m_editing = false;
    bool m_usersChanged = false;
    bool m_barsChanged = false;
    bool m_listening = false;
    char m_message[GMCHAT_MESSAGE + 1] = {};
    std::int32_t m_rows = 0;
    Row m_lines[GMCHAT_ROWS] = {};
    std::int32_t m_userRows = 0;
    UserRow m_users[GMCHAT_USERS] = {};
    std::int32_t m_box[3][4] = {}; // message list, user list, entry line: x, y, width, height
};

// The connection bar of a user's value and its colour.
const char* GMCHAT_Bar(std::int32_t value, std::uint32_t* colour);

// Opens the one-line editor over the entry control on text (a buffer of
// the entry's maximum length + 1).
void CHATEDIT_Open(GmenuControl* entry, char* text);
// The editor's per-frame key handling (a frame task).
void CHATEDIT_OnKeys(std::int32_t* request);
// The editor's level was freed without closing: its state goes and the
// function keys come back.
void CHATEDIT_Abandon();
bool CHATEDIT_IsOpen();
std::int32_t CHATEDIT_Cursor();

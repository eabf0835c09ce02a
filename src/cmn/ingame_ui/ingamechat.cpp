/*
 * Runs the chat window in the pause panel's footer and the one-line editor it types into. A frame
 * task drives the window: it rebuilds the message and user lists when the chat or a terminal event
 * calls for it, and a typed letter or digit opens the editor on the window's own message buffer.
 * The editor is a menu level of its own that edits the buffer in place and reports back to the
 * entry line, event 17 to send and back to discard. One window and one editor exist at a time,
 * held in gWindow and gEdit, and the window is deleted when its container control is destroyed.
 */
#include "cmn/ingame_ui/ingamechat.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/ingame_ui/toolkit_state.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/platform/input/input.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/timer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Stands in while no chat is set, so GMENU_Chat() has an object to return and its callers need no
// null check.
GmenuChat gNoSession;
GmenuChat* gChat = &gNoSession;
CInGameChat* gWindow = nullptr;

// The window's one-for-the-program's-life recipient choice: the in-game
// window never changes it, so every line goes to everybody.
std::uint8_t gSendToAll = 1;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::int32_t kRowHeight = 11;
// Indexed by the line's kind, which BuildMessages clamps to 0 to 2 first. Kind 2 is shown without
// a sender.
constexpr std::uint32_t kKindColour[3] = {0xFFFFFF50, 0xFFAA5000, 0xFFAA0000};

// A bounded copy: at most n characters of text and a terminating zero.
void copyText(char* out, const char* text, std::size_t n) {
    // out needs room for n + 1 bytes. A null text gives an empty string.
    const std::size_t length = text ? strnlen(text, n) : 0;
    std::memcpy(out, text ? text : "", length);
    out[length] = 0;
}

// A control's items and children go, the control keeps its place in its
// array (an array's first record would free the whole array with it).
void clearControl(GmenuControl* control) {
    const std::uint32_t array = control->flags & GMFLAG_ARRAY;
    control->flags &= ~GMFLAG_ARRAY;
    GMENU_FreeControls(control, 1);
    control->flags |= array;
}

} // namespace

void GMENU_SetChat(GmenuChat* chat) {
    gChat = chat ? chat : &gNoSession;
}

GmenuChat& GMENU_Chat() {
    return *gChat;
}

// Lower values give more bars: 200 is past the first step but below 250, so it gives "III", and
// 375 or more falls through to a single grey bar. The strings are literals, so rows can keep the
// pointer.
const char* GMCHAT_Bar(std::int32_t value, std::uint32_t* colour) {
    struct Step {
        std::int32_t below;
        const char* bar;
        std::uint32_t colour;
    };
    static constexpr Step kSteps[3] = {
        {125, "IIII", 0xFF00AA00}, {250, "III", 0xFFFFFF50}, {375, "II", 0xFFAA0000}};
    for (const Step& s : kSteps)
        if (value < s.below) {
            if (colour)
                *colour = s.colour;
            return s.bar;
        }
    if (colour)
        *colour = 0xFF505050;
    return "I";
}

// ---- the window ----

CInGameChat::CInGameChat(GmenuControl* container, std::int32_t online, std::uint32_t parts)
    : m_container(container), m_parts(parts), m_online(online) {
    // A second window, or one without a container, stays inert: it neither becomes gWindow nor
    // watches the chat. Callers learn of a refusal by comparing Get() with their pointer.
    if (gWindow || !container)
        return;
    GMENU_InitControl(container, 0, 0, 0, nullptr);
    // The four parts by index are the entry line, the message list, the recipient choice and the
    // user list; Part() is called with these numbers throughout.
    GmenuControl* kids = GMENU_AllocControls(4, 0, 0);
    if (!kids)
        return;
    container->kind = DITEM_Tag("CHT");
    container->children = kids;
    container->childCount = 4;
    for (int i = 0; i < 4; ++i)
        GMENU_InitControl(&kids[i], 0, 0, 0, nullptr);
    GMENU_SetParents(kids, 4, container);
    // From here the control tree owns the window, since destroying the container deletes it
    // through OnDestroy.
    GMENU_SetDestroyCallback(container, OnDestroy);
    gWindow = this;
    GMENU_Chat().Watch(this);
    m_listening = true;
}

CInGameChat::~CInGameChat() {
    // A refused window is deleted too, and it must leave the live window's frame task and editor
    // alone.
    if (gWindow == this) {
        GMENU_RemoveFrameTask(0, OnFrame);
        gWindow = nullptr;
        // The panel freed under an open editor (the match resumed while
        // typing): its level went without closing.
        CHATEDIT_Abandon();
    }
    if (m_listening)
        GMENU_Chat().Unwatch(this);
}

CInGameChat* CInGameChat::Get() {
    return gWindow;
}

// Gives null for a window that was refused, so the Place and Build methods do nothing on it.
GmenuControl* CInGameChat::Part(std::int32_t index) const {
    return gWindow == this && m_container && m_container->childCount == 4
               ? &m_container->children[index]
               : nullptr;
}

GmenuControl* CInGameChat::EntryLine() const {
    return (m_parts & kEntry) ? Part(0) : nullptr;
}

void CInGameChat::PlaceEntryLine(std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height) {
    GmenuControl* c = (m_parts & kEntry) ? Part(0) : nullptr;
    if (!c)
        return;
    GMENU_InitControl(c, x, y, 1, OnEntryEvent);
    c->kind = DITEM_Tag("GED");
    if (c->itemCount > 0)
        GMENU_InitRect(&c->items[0], 0, 0, 0, 0x100, 1, width, height, 0x00000000);
    // The editor unpacks this word again in CHATEDIT_Open: the low six bits are the most
    // characters, the bits from 23 up the width. A limit above 63 or a width above 511 would not
    // come back whole.
    c->data.edit = GMENU_EditSettings(GMCHAT_MESSAGE, GMEDIT_INSERT | GMEDIT_ANY,
                                      std::uint32_t(std::max(0, width)));
    c->parent = m_container;
    m_box[2][0] = x, m_box[2][1] = y, m_box[2][2] = width, m_box[2][3] = height;
}

void CInGameChat::PlaceMessageList(std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height) {
    if (!(m_parts & kMessages) || !Part(1))
        return;
    // The box is stored before building because BuildMessages takes its position and size from it,
    // now and at each later rebuild.
    m_box[0][0] = x, m_box[0][1] = y, m_box[0][2] = width, m_box[0][3] = height;
    BuildMessages();
}

void CInGameChat::PlaceUserList(std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height) {
    if (!(m_parts & kUsers) || !Part(3))
        return;
    m_box[1][0] = x, m_box[1][1] = y, m_box[1][2] = width, m_box[1][3] = height;
    BuildUsers();
}

void CInGameChat::PlaceSendToAll(std::int32_t x, std::int32_t y, std::int32_t width) {
    GmenuControl* c = (m_parts & kSendToAll) ? Part(2) : nullptr;
    if (!c)
        return;
    // Holds the place of the recipient choice, which the in-game window
    // leaves at everybody.
    GMENU_InitControl(c, x, y, 0, nullptr);
    c->flags &= ~GMFLAG_ENABLED;
    c->parent = m_container;
    (void)width;
}

// Also starts the window's frame task, so without this call neither typing nor the lists' updates
// would run. Clearing the history first keeps keys pressed earlier from starting a message.
void CInGameChat::SetKeysOff(std::int32_t off) {
    m_keysOff = off != 0;
    GMENU_ClearKeyHistory();
    GMENU_AddFrameTask(OnFrame, 0, 0, 0, 0);
}

// Just notes what changed; the controls are rebuilt by Refresh on the next frame, not inside the
// event.
void CInGameChat::OnTerminalEvent(std::int32_t event) {
    if (event == 0 || event == 1)
        m_usersChanged = true;
    else if (event == 2)
        m_barsChanged = true;
}

const char* CInGameChat::MessageRow(std::int32_t i) const {
    return i >= 0 && i < m_rows ? m_lines[i].shown : "";
}

const char* CInGameChat::UserBar(std::int32_t i) const {
    return i >= 0 && i < m_userRows ? m_users[i].bar : "";
}

const char* CInGameChat::UserName(std::int32_t i) const {
    return i >= 0 && i < m_userRows ? m_users[i].name : "";
}

void CInGameChat::BuildMessages() {
    GmenuControl* list = Part(1);
    if (!list)
        return;
    GmenuChat& chat = GMENU_Chat();
    const std::int32_t n = std::max<std::int32_t>(0, chat.LineCount());
    const std::int32_t shown = std::min<std::int32_t>(n, GMCHAT_ROWS);
    m_rows = 0;
    for (std::int32_t k = 0; k < shown; ++k) {
        GmenuChatLine line{};
        if (!chat.GetLine(n - shown + k, &line))
            continue;
        Row& r = m_lines[m_rows];
        copyText(r.text, line.text, GMCHAT_LINE);
        r.name[0] = 0;
        const std::int32_t kind = std::clamp<std::int32_t>(line.kind, 0, 2);
        if (kind != 2) {
            char name[GMCHAT_NAME + 1] = {};
            chat.SenderName(line.from, name);
            name[GMCHAT_NAME] = 0;
            std::snprintf(r.name, sizeof r.name, "%s:", name);
        }
        r.kind = kind;
        // Formatted apart: the row's own fields are its sources.
        char shown[sizeof r.shown];
        std::snprintf(shown, sizeof shown, "%s%s%s", r.name, r.name[0] ? " " : "", r.text);
        std::memcpy(r.shown, shown, sizeof shown);
        ++m_rows;
    }
    // Goes with the Unseen() test in Refresh, which decides whether the list is built again.
    chat.Seen();
    const std::int32_t x = m_box[0][0], y = m_box[0][1], width = m_box[0][2], height = m_box[0][3];
    // The old rows go only after the lines have been copied into m_lines; the new rows take their
    // texts from there, not from the local line.
    clearControl(list);
    GmenuControl* rows = m_rows > 0 ? GMENU_AllocControls(m_rows, 0, 0) : nullptr;
    CRenderFont* font = GMENU_MenuFont();
    for (std::int32_t i = 0; rows && i < m_rows; ++i) {
        const Row& r = m_lines[i];
        const std::int32_t kind = r.kind;
        GmenuControl& row = rows[i];
        if (!r.text[0]) { // an empty line leaves its row empty
            GMENU_InitControl(&row, 0, kRowHeight * i, 0, nullptr);
            row.flags &= ~GMFLAG_ENABLED;
            continue;
        }
        GMENU_InitControl(&row, 0, kRowHeight * i, kind == 2 ? 1 : 2, nullptr);
        row.flags &= ~GMFLAG_ENABLED;
        if (row.itemCount < (kind == 2 ? 1 : 2))
            continue;
        if (kind == 2) {
            GMENU_InitText(&row.items[0], 0, 0, 0, 0x100, 1, r.text, font, kKindColour[2], 0, 1.0f);
            continue;
        }
        GMENU_InitText(&row.items[0], 0, 0, 0, 0x100, 1, r.name, font, kWhite, 0, 1.0f);
        // The message starts 10 pixels after the sender's name, so a name 40 pixels wide puts it
        // at x = 50.
        const std::int32_t after = std::int32_t(R2D_FontTextWidth(font, r.name)) + 10;
        GMENU_InitText(&row.items[1], after, 0, 0, 0x100, 1, r.text, font, kKindColour[kind], 0,
                       1.0f);
    }
    // The number of rows in view follows from the height: 57 pixels at 11 a row gives 5.
    GMENU_InitKeyScrollList(list, rows, rows ? m_rows : 0, height / kRowHeight, x, y, width, height,
                            nullptr);
    GMENU_SetScrollArrows(list, width, 0, height - 8);
    // Scrolls to the end so that the newest line is in view after each rebuild.
    GMENU_ScrollTo(list, m_rows);
    GMENU_SetParents(list, 1, m_container);
    list->flags &= ~GMFLAG_ENABLED;
    GMENU_MarkTreeChanged(list, 1);
}

void CInGameChat::BuildUsers() {
    GmenuControl* list = Part(3);
    if (!list)
        return;
    GmenuChatUser users[GMCHAT_USERS] = {};
    // The count is clamped to the array, since it bounds the loops over both users and m_users.
    const std::int32_t n =
        std::clamp<std::int32_t>(GMENU_Chat().GetUsers(users, GMCHAT_USERS), 0, GMCHAT_USERS);
    m_userRows = n;
    std::uint32_t colours[GMCHAT_USERS] = {};
    for (std::int32_t i = 0; i < n; ++i) {
        m_users[i].id = users[i].id;
        // The name is copied because users is local, while the row's text must last as long as the
        // row.
        copyText(m_users[i].name, users[i].name, GMCHAT_NAME);
        m_users[i].bar = GMCHAT_Bar(users[i].value, &colours[i]);
    }
    const std::int32_t x = m_box[1][0], y = m_box[1][1], width = m_box[1][2], height = m_box[1][3];
    clearControl(list);
    GmenuControl* rows = n > 0 ? GMENU_AllocControls(n, 0, 0) : nullptr;
    CRenderFont* font = GMENU_MenuFont();
    CTexture* const toggle[4] = {OVERLAYART_Get(10), OVERLAYART_Get(10), OVERLAYART_Get(11),
                                 OVERLAYART_Get(11)};
    for (std::int32_t i = 0; rows && i < n; ++i) {
        GmenuControl& row = rows[i];
        GMENU_InitControl(&row, 0, kRowHeight * i, 2, nullptr);
        row.flags &= ~GMFLAG_ENABLED;
        if (row.itemCount >= 2) {
            GMENU_InitText(&row.items[0], 0, 0, 0, 0x100, 1, m_users[i].bar, font, colours[i], 0,
                           1.0f);
            GMENU_InitText(&row.items[1], 16, 0, 0, 0x100, 1, m_users[i].name, font, kWhite, 0,
                           1.0f);
        }
        // The recipient toggle, hidden while every line goes to everybody.
        GmenuControl* kids = GMENU_AllocControls(1, 0, 0);
        // A row whose toggle could not be allocated keeps its bar and name.
        if (!kids)
            continue;
        GMENU_InitToggle(&kids[0], width - 12, 0, 0, toggle, 1, nullptr);
        if (gSendToAll)
            GMENU_Hide(&kids[0]);
        row.children = kids;
        row.childCount = 1;
    }
    GMENU_InitKeyScrollList(list, rows, rows ? n : 0, height / kRowHeight, x, y, width, height,
                            nullptr);
    GMENU_SetScrollArrows(list, width, 0, height - 8);
    GMENU_SetParents(list, 1, m_container);
    list->flags &= ~GMFLAG_ENABLED;
    GMENU_MarkTreeChanged(list, 1);
}

// Changes the bars in place without rebuilding the rows. Users are matched to rows by position,
// not by id, which relies on the chat listing them in the same order as at the last BuildUsers.
void CInGameChat::UpdateBars() {
    GmenuControl* list = Part(3);
    if (!list || list->childCount < 1)
        return;
    GmenuChatUser users[GMCHAT_USERS] = {};
    const std::int32_t n =
        std::clamp<std::int32_t>(GMENU_Chat().GetUsers(users, GMCHAT_USERS), 0, GMCHAT_USERS);
    // The rows hang under the scroll list's first child, not under the list itself. The loop stops
    // at the shortest of the new user count, the rows built and the controls present.
    GmenuControl& container = list->children[0];
    for (std::int32_t i = 0; i < std::min(n, m_userRows) && i < container.childCount; ++i) {
        std::uint32_t colour = 0;
        m_users[i].bar = GMCHAT_Bar(users[i].value, &colour);
        GmenuControl& row = container.children[i];
        if (row.itemCount >= 1) {
            GMENU_SetText(&row.items[0], m_users[i].bar);
            GMENU_SetTextColour(&row.items[0], colour);
        }
    }
    GMENU_MarkTreeChanged(list, 1);
}

void CInGameChat::Refresh() {
    if ((m_parts & kMessages) && GMENU_Chat().Unseen() > 0)
        BuildMessages();
    if (m_parts & kUsers) {
        // A full rebuild wins when both flags are set. It leaves m_barsChanged as it is, so the
        // bars are refreshed once more on the next frame.
        if (m_usersChanged) {
            m_usersChanged = false;
            BuildUsers();
        } else if (m_barsChanged) {
            m_barsChanged = false;
            UpdateBars();
        }
    }
}

void CInGameChat::OnFrame(std::int32_t*) {
    CInGameChat* chat = gWindow;
    if (!chat)
        return;
    // The key history is left alone while a message is being typed, because CHATEDIT_OnKeys reads
    // from the same one and each would take the other's keys.
    if (!chat->m_keysOff && !chat->m_editing) {
        const std::int32_t key = WORDAPI_filterpathchar(GMENU_ReadKeyHistory());
        // The upper bound keeps the value in the range isalnum accepts. A space or punctuation
        // mark therefore cannot start a message.
        if (key > 0 && key < 128 && std::isalnum(key)) {
            // The key that opens the editor becomes the first character of the message; the editor
            // places its cursor after it.
            chat->m_message[0] = char(key);
            chat->m_message[1] = 0;
            if (GmenuControl* entry = chat->EntryLine())
                OnEntryEvent(entry, GMEV_ACTIVATE);
        }
    }
    chat->Refresh();
}

int CInGameChat::OnEntryEvent(GmenuControl* control, std::int32_t event) {
    CInGameChat* chat = gWindow;
    if (!chat)
        return 0;
    switch (event) {
    case GMEV_ACTIVATE:
        if (chat->m_editing)
            return 1;
        chat->m_editing = true;
        CHATEDIT_Open(control, chat->m_message);
        return 1;
    // Sent by editorClosed when the typing ended with Enter or a click. The text is cleared
    // whether or not it was sent, so an offline or empty message is simply dropped.
    case 17:
        if (chat->m_message[0] && chat->m_online && gSendToAll)
            GMENU_Chat().Send(chat->m_message);
        chat->m_message[0] = 0;
        chat->m_editing = false;
        return 1;
    case GMEV_BACK:
        // With no typing to cancel, the event is left unhandled.
        if (!chat->m_editing)
            return 0;
        chat->m_message[0] = 0;
        chat->m_editing = false;
        return 1;
    default:
        return 0;
    }
}

void CInGameChat::OnDestroy(GmenuControl*) {
    // The destructor clears gWindow itself, so nothing may touch the pointer after this.
    delete gWindow;
}

// ---- the pause panel's footer ----

void GMENU_ChatArea(GmenuControl* children) {
    // The array must hold at least seven controls, as indices 4 to 6 are used here. If a window
    // already exists, only the two boxes are set up again.
    if (!children)
        return;
    GMENU_InitTitleBox(&children[4], 30, 300, 313, 88, 0);
    GMENU_InitTitleBox(&children[5], 346, 300, 184, 88, 1);
    if (CInGameChat::Get())
        return;
    auto* chat = new CInGameChat(&children[6], GMENU_Chat().SessionActive() ? 1 : 0, 0x33);
    // The constructor refused, so no control owns this object and it is freed here.
    if (CInGameChat::Get() != chat) {
        delete chat;
        return;
    }
    chat->PlaceEntryLine(36, 369, 263, 16);
    chat->PlaceMessageList(36, 307, 283, 57);
    chat->PlaceSendToAll(352, 307, 164);
    chat->PlaceUserList(352, 323, 164, 57);
    // Comes last, so the frame task starts on a window whose parts are all placed.
    chat->SetKeysOff(0);
}

// ---- the one-line editor ----

namespace {

// State of the single editor; a non-null control means it is open. text is borrowed from the
// caller and edited in place, so it must stay valid until the editor closes and have room for
// maximum + 1 bytes. The cursor runs from 0 to length, and at length it stands on the terminator.
struct ChatEditor {
    GmenuControl* entry = nullptr;
    char* text = nullptr;
    std::int32_t maximum = 0, length = 0, cursor = 0, width = 0;
    std::uint32_t settings = 0;
    bool insert = true;
    bool caretShown = true;
    std::uint32_t caretSince = 0;
    bool mouseHeld = false; // the left button went down while typing
    GmenuControl* control = nullptr;
};
ChatEditor gEdit;

// The keys from Home on lie above 255, so they cannot clash with a typed character.
enum : std::int32_t {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyHome = 0x4700,
    kKeyEnd = 0x4F00,
    kKeyInsert = 0x5200,
    kKeyDelete = 0x5300,
};

CRenderFont* editFont() {
    return GMENU_MenuFont();
}

// Measures the first n characters through a terminated copy, since the font routine is given a
// whole string.
std::int32_t widthOf(const char* text, std::int32_t n) {
    char part[GMCHAT_MESSAGE + 1] = {};
    copyText(part, text, std::size_t(std::clamp(n, 0, GMCHAT_MESSAGE)));
    return std::int32_t(R2D_FontTextWidth(editFont(), part));
}

void placeCaret() {
    if (!gEdit.control || gEdit.control->itemCount < 2)
        return;
    DrawItem& caret = gEdit.control->items[1];
    caret.X = std::int16_t(widthOf(gEdit.text, gEdit.cursor));
    std::int32_t w = 2;
    // In overwrite mode the caret covers the character it would replace, or the width of a space
    // at the end of the text; in insert mode it is a bar 2 pixels wide.
    if (!gEdit.insert) {
        const char under[2] = {gEdit.cursor < gEdit.length ? gEdit.text[gEdit.cursor] : ' ', 0};
        w = std::int32_t(R2D_FontTextWidth(editFont(), under)) + 2;
    }
    caret.Width = std::int16_t(w);
    GMENU_MarkChanged(gEdit.control);
}

bool accepted(std::int32_t key) {
    if (key <= 0)
        return false;
    // The chat's entry line sets GMEDIT_ANY, so it takes codes 1 to 255 here; the tests below
    // matter for settings without that flag.
    if ((gEdit.settings & GMEDIT_ANY) && key <= 255)
        return true;
    if (key > 255)
        return false;
    if ((key < 128 && std::isalpha(key)) || key == ' ' || key == '\'' || key == '_' || key >= 128)
        return (gEdit.settings & GMEDIT_LETTERS) != 0;
    if (key >= '0' && key <= '9')
        return (gEdit.settings & GMEDIT_DIGITS) != 0;
    if (key == '.')
        return (gEdit.settings & GMEDIT_STOP) != 0;
    return false;
}

// Typed character c at the cursor; false when refused.
bool type(char c) {
    char* t = gEdit.text;
    if (gEdit.insert) {
        if (gEdit.length >= gEdit.maximum || (c == ' ' && gEdit.cursor == 0))
            return false;
        // The extra byte moves the terminator along: typing b into "ac" at cursor 1 shifts "c" and
        // the zero, two bytes, before b is stored.
        std::memmove(t + gEdit.cursor + 1, t + gEdit.cursor,
                     std::size_t(gEdit.length - gEdit.cursor + 1));
        t[gEdit.cursor++] = c;
        ++gEdit.length;
    } else {
        if (gEdit.cursor >= gEdit.length && gEdit.cursor >= gEdit.maximum)
            return false;
        // The text never gets a leading space this way. Overwriting the first character with one
        // removes that character instead: "abc" becomes "bc" and the cursor stays at 0.
        if (c == ' ' && gEdit.cursor == 0) {
            if (gEdit.length == 0)
                return false;
            std::memmove(t, t + 1, std::size_t(gEdit.length));
            --gEdit.length;
            return true;
        }
        t[gEdit.cursor++] = c;
        if (gEdit.cursor > gEdit.length) {
            gEdit.length = gEdit.cursor;
            t[gEdit.length] = 0;
        }
    }
    // Wider than the field leaves room for: the character goes again.
    if (widthOf(t, gEdit.length) > gEdit.width - 55) {
        --gEdit.cursor;
        std::memmove(t + gEdit.cursor, t + gEdit.cursor + 1,
                     std::size_t(gEdit.length - gEdit.cursor));
        --gEdit.length;
        return false;
    }
    return true;
}

void editKey(std::int32_t key) {
    char* t = gEdit.text;
    switch (key) {
    case kKeyBackspace:
        if (gEdit.cursor > 0) {
            // The byte count includes the terminator: in "abc" with the cursor at 2, "c" and the
            // zero move down and leave "ac".
            std::memmove(t + gEdit.cursor - 1, t + gEdit.cursor,
                         std::size_t(gEdit.length - gEdit.cursor + 1));
            --gEdit.cursor;
            --gEdit.length;
        }
        break;
    case kKeyHome:
        gEdit.cursor = 0;
        break;
    case kKeyEnd:
        gEdit.cursor = gEdit.length;
        break;
    case GMKEY_LEFT:
        gEdit.cursor = std::max(0, gEdit.cursor - 1);
        break;
    case GMKEY_RIGHT:
        gEdit.cursor = std::min(gEdit.length, gEdit.cursor + 1);
        break;
    case kKeyInsert:
        gEdit.insert = !gEdit.insert;
        break;
    case kKeyDelete:
        if (gEdit.cursor < gEdit.length) {
            std::memmove(t + gEdit.cursor, t + gEdit.cursor + 1,
                         std::size_t(gEdit.length - gEdit.cursor));
            --gEdit.length;
        }
        break;
    case GMKEY_ENTER:
    case GMKEY_ESCAPE:
        return; // the menu system's select and back
    default:
        if (key == kKeyTab)
            key = ' ';
        // Refused keys return without moving the caret. The check runs before the cast, so a code
        // above 255 is not cut down to some other character.
        if (!accepted(key) || !type(char(key)))
            return;
        break;
    }
    placeCaret();
}

// Enter (0) or Esc (-1): the level goes on the next frame.
int editorEvent(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    // The key task stops now, so nothing more is typed in the time before the level is popped.
    GMENU_RemoveFrameTask(0, CHATEDIT_OnKeys);
    // The 0 or -1 given here is what editorClosed tests as request[0] to tell sending from
    // cancelling.
    GMENU_AddFrameTask(GMENU_PopLevel, event == GMEV_ACTIVATE ? 0 : -1, 0, 0, 0);
    return 1;
}

void drain() {
    GMENU_ClearKeyHistory();
    INPUT_flush();
}

void editorClosed(std::int32_t, std::int32_t* request) {
    // The callback has two stages told apart by request[3]: zero hands keys and pointer back to
    // the menu, any other value reports the result to the entry line.
    if (request[3] == 0) {
        GMENU_RemoveFrameTask(0, CHATEDIT_OnKeys);
        drain();
        GMENU_ClearUiEvents();
        GMENU_EnableKeyHandlers();
        GMENU_EnablePointer();
        return;
    }
    GmenuControl* entry = gEdit.entry;
    // The editor is marked closed before the entry line hears of it, because CHATEDIT_Open refuses
    // to open while control is set. The entry pointer is saved first for the same reason.
    gEdit.control = nullptr;
    gEdit.entry = nullptr;
    gEdit.text = nullptr;
    if (entry)
        GMENU_Deliver(entry, request[0] == -1 ? GMEV_BACK : 17);
}

} // namespace

void CHATEDIT_Open(GmenuControl* entry, char* text) {
    if (!entry || !text || gEdit.control)
        return;
    GmenuControl* editor = GMENU_AllocControls(1, 0, 0);
    if (!editor)
        return;
    std::int32_t x = 0, y = 0;
    GMENU_GetOrigin(entry, &x, &y);
    // The editor is a level of its own, so it is placed at the entry line's origin plus its offset
    // to lie exactly over it.
    GMENU_InitControl(editor, x + entry->x, y + entry->y, 2, editorEvent);
    if (editor->itemCount < 2) {
        GMENU_FreeControls(editor, 1);
        return;
    }
    const std::uint32_t settings = entry->data.edit;
    // Set only after the last check that can fail, so a failed open leaves the editor closed. It
    // must be filled before placeCaret, which works from gEdit.
    gEdit = ChatEditor{};
    gEdit.entry = entry;
    gEdit.text = text;
    gEdit.settings = settings;
    gEdit.maximum = std::int32_t(settings & 0x3F);
    gEdit.width = std::int32_t(settings >> 23);
    gEdit.length = std::int32_t(strnlen(text, std::size_t(gEdit.maximum)));
    // A starting text longer than the limit is cut in the caller's buffer.
    text[gEdit.length] = 0;
    gEdit.cursor = gEdit.length;
    gEdit.insert = true;
    gEdit.control = editor;
    gEdit.caretSince = std::uint32_t(TIMER_getcount());
    GMENU_InitText(&editor->items[0], 0, 0, 0, 0x100, 1, text, editFont(), kWhite, 0, 1.0f);
    GMENU_InitRect(&editor->items[1], 0, 1, 0, 0x100, 1, 2, 14, 0xFFFFCD41);
    placeCaret();
    // Emptied both before and after the level is pushed, so keys already waiting do not end up in
    // the message.
    drain();
    GMENU_PushLevel(editor, 1, editor, 0, editorClosed);
    editor->parent = nullptr;
    GMENU_AddFrameTask(CHATEDIT_OnKeys, 0, 0, 0, 0);
    drain();
    // Typed keys must not also work the menu underneath; editorClosed turns both back on.
    GMENU_DisableKeyHandlers();
    GMENU_DisablePointer();
}

void CHATEDIT_OnKeys(std::int32_t*) {
    if (!gEdit.control || !gEdit.text)
        return;
    // The caret blinks: shown 30 timer ticks, hidden 40.
    const std::uint32_t now = std::uint32_t(TIMER_getcount());
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 5 it is 21.
    if (now - gEdit.caretSince >= (gEdit.caretShown ? 40u : 30u)) {
        gEdit.caretShown = !gEdit.caretShown;
        gEdit.caretSince = now;
        gEdit.control->items[1].Flags = gEdit.caretShown
                                            ? (gEdit.control->items[1].Flags | DITEM_VISIBLE)
                                            : (gEdit.control->items[1].Flags & ~DITEM_VISIBLE);
        GMENU_MarkChanged(gEdit.control);
    }
    // One key is taken per frame; the rest wait in the history for the next ones.
    const std::int32_t key = GMENU_ReadKeyHistory();
    if (key == 0) {
        // A click ends the typing as Enter does, once the button is let go
        // (waited for frame by frame, never inside the frame).
        if (GMENU_Devices().LeftMouseHeld()) {
            // Remembered so that the release, not the press, ends the typing on a later frame.
            gEdit.mouseHeld = true;
        } else if (gEdit.mouseHeld) {
            gEdit.mouseHeld = false;
            editorEvent(gEdit.control, GMEV_ACTIVATE);
        }
        return;
    }
    const std::int32_t mapped = WORDAPI_filterpathchar(key);
    if (mapped == 0)
        return;
    editKey(mapped);
    // The text changed in place, so the item is given it again after each key.
    GMENU_SetText(&gEdit.control->items[0], gEdit.text);
}

// For when the menu level is already gone: no level is popped and the entry line gets no event.
// Resetting gEdit drops its pointers to the entry control and the message buffer before the window
// holding them is freed.
void CHATEDIT_Abandon() {
    if (!gEdit.control)
        return;
    GMENU_RemoveFrameTask(0, CHATEDIT_OnKeys);
    drain();
    GMENU_EnableKeyHandlers();
    gEdit = ChatEditor{};
}

// Still true in the frame between Enter and the level's closing, as control is cleared only in the
// later stage of editorClosed.
bool CHATEDIT_IsOpen() {
    return gEdit.control != nullptr;
}

// A normal close clears only the pointers, so the last position remains readable; after
// CHATEDIT_Abandon it is 0.
std::int32_t CHATEDIT_Cursor() {
    return gEdit.cursor;
}

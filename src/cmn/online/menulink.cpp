/*
 * Answers the in-game menus from the running online session. Three static objects stand in for the
 * menus' own answers between ONLINE_InstallMenuLink and ONLINE_RemoveMenuLink: one for the pause
 * flow, one for the lost connection, one for the chat window. They look the session, its chat and
 * the input peer up again on each call, so a session that has ended gives empty or zero answers.
 * What they keep themselves is the menu request record, a buffer for the local name and the chat
 * window's listener, which is why removal has to detach and reset.
 */
#include "cmn/online/menulink.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/ingamechat.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/online/inputpeer.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"

#include <cstring>

namespace {

// Null also covers a session that exists but is not active, so callers need just one test.
CZRVComm* session() {
    return CZRVComm::IsSessionActive() ? CZRVComm::Get() : nullptr;
}

NILXTerminalManagerNode* terminals() {
    CZRVComm* s = session();
    return s ? s->GetSessionManager() : nullptr;
}

// A terminal's name, bounded; this machine's for -1.
void nameOf(int terminal, char* out) {
    // Written first, so a missing session or an unknown terminal leaves an empty name. The
    // caller's buffer needs GMCHAT_NAME + 1 bytes, as the terminator may land at index
    // GMCHAT_NAME.
    out[0] = 0;
    NILXTerminalManagerNode* m = terminals();
    if (!m)
        return;
    const NILXTerminalInfo* info = m->GetTerminal(terminal < 0 ? m->LocalIndex() : terminal);
    if (!info)
        return;
    const std::size_t n = strnlen(info->name, GMCHAT_NAME);
    std::memcpy(out, info->name, n);
    out[n] = 0;
}

// No reply ever comes for a request the menus never send: the record only
// says whether one is pending.
void noReply(int) {}
// Shared by the three menu request methods of OnlineMenus and cleared at both install and removal,
// so a pending request does not carry over into another match.
OnlineMenuRequest gRequest;

// Any nonzero disconnect state counts here, the 2 set by OpponentLeftShown included, while
// OnlineConnection::Disconnected accepts 1 alone.
bool opponentLeft() {
    CZRVComm* s = session();
    return ZRVOnlineState::IsSet(ZRVONLINE_SERVICEGAME) && s && s->IsDisconnected() != 0;
}

class OnlineMenus final : public GmenuOnline {
public:
    bool OnlineServiceGame() override { return ZRVOnlineState::IsSet(ZRVONLINE_SERVICEGAME); }
    bool OpponentLeft() override { return opponentLeft(); }
    void OpponentLeftShown() override {
        if (CZRVComm* s = session())
            s->SetDisconnected(2);
    }
    std::int32_t CanSendMenuRequest(std::int32_t kind, std::int32_t side) override {
        return ONLINE_CanSendMenuRequest(&gRequest, kind, side, noReply) ? 1 : 0;
    }
    bool MenuRequestPending() override { return gRequest.pending != 0; }
    void ResetMenuRequest() override { ONLINE_ResetMenuRequest(&gRequest); }
    // The slot table belongs to the host's COnlineLockstep; on a machine that runs none this does
    // nothing.
    void ResetSlotTable() override {
        if (COnlineLockstep* server = COnlineLockstep::Get())
            ONLINE_ResetSlotTable(&server->SlotTable());
    }
    // The text lives in m_name and is overwritten by the next call, so a caller that wants to keep
    // it must copy it.
    const char* LocalName() override {
        nameOf(-1, m_name);
        return m_name;
    }
    void SendChat(const char* line) override {
        CZRVComm* s = session();
        // Sent with type 2, where the chat window's Send uses 0; GetLine passes a line's type on
        // as its kind.
        if (s && s->GetChat() && line)
            s->GetChat()->SendText(NILX_ALL, line, 2);
    }
    // The second press of resume or restart withdraws the proposal: the
    // host answers every side with command 16 naming the terminal.
    void Propose(std::int32_t which) override {
        // 2 votes through command 17 and every other value through command 15. Without an input
        // peer the proposal is dropped silently.
        if (CInputPeer* peer = ONLINE_GetInputPeer())
            which == 2 ? peer->VoteCommand17() : peer->VoteCommand15();
    }
    // The argument goes unused, because the withdrawal is the same request whichever proposal was
    // made.
    void ProposeAgain(std::int32_t) override {
        if (CInputPeer* peer = ONLINE_GetInputPeer())
            peer->RequestCommand16();
    }
    void MenuClosed() override {
        if (CInputPeer* peer = ONLINE_GetInputPeer())
            peer->GoLocal();
    }
    bool SessionActive() override { return session() != nullptr; }
    bool IsLocalTerminal(std::int32_t terminal) override {
        return terminal == g_GameData.localTerminal;
    }

private:
    char m_name[GMCHAT_NAME + 1] = {};
};

class OnlineConnection final : public GmenuConnection {
public:
    std::int32_t Disconnected() override {
        CZRVComm* s = session();
        // Handled sets state 2, which no longer matches, so a loss already dealt with is not
        // announced again.
        return s && s->IsDisconnected() == 1 ? 1 : 0;
    }
    void Handled() override {
        if (CZRVComm* s = session())
            s->SetDisconnected(2);
    }
};

// The terminal manager's events, handed to the chat window's watcher.
class ChatListener final : public NILXTerminalListener {
public:
    // Both pointers are set together in Watch and cleared together in Unwatch; a null watcher
    // means that nothing is listening.
    GmenuChatWatcher* watcher = nullptr;
    NILXTerminalManagerNode* manager = nullptr;
    void OnTerminalEvent(int event, const NILXTerminalInfo&) override {
        if (watcher)
            watcher->OnTerminalEvent(event);
    }
};

class OnlineChat final : public GmenuChat {
public:
    bool SessionActive() override { return session() && session()->GetChat(); }
    std::int32_t LineCount() override {
        ZRVSessionChat* chat = Chat();
        return chat ? chat->LineCount() : 0;
    }
    bool GetLine(std::int32_t i, GmenuChatLine* out) override {
        ZRVSessionChat* chat = Chat();
        const NILXUtilChatMessage* line = chat ? chat->GetLine(i) : nullptr;
        if (!line || !out)
            return false;
        // A peer's line: at most a line's length, whatever it sent.
        const std::size_t n = line->line ? strnlen(line->line, GMCHAT_LINE) : 0;
        // A line without text becomes an empty string, with n 0. The text field must hold
        // GMCHAT_LINE + 1 bytes.
        std::memcpy(out->text, line->line ? line->line : "", n);
        out->text[n] = 0;
        NILXTerminalManagerNode* m = terminals();
        // -1 marks this machine's own line. nameOf reads a negative number the same way, so the
        // value can go straight to SenderName.
        out->from = m && line->from == m->LocalIndex() ? -1 : line->from;
        out->kind = line->type;
        return true;
    }
    std::int32_t Unseen() override {
        ZRVSessionChat* chat = Chat();
        return chat ? chat->Unread() : 0;
    }
    void Seen() override {
        if (ZRVSessionChat* chat = Chat())
            chat->ClearUnread();
    }
    void SenderName(std::int32_t from, char* out) override { nameOf(from, out); }
    std::int32_t GetUsers(GmenuChatUser* out, std::int32_t max) override {
        CZRVComm* s = session();
        if (!s || !out || max <= 0)
            return 0;
        int ids[GMCHAT_USERS] = {};
        char names[GMCHAT_USERS * 16] = {};
        std::int32_t values[GMCHAT_USERS] = {};
        // The local arrays hold GMCHAT_USERS entries, so a larger max from the caller is cut to
        // that.
        const int room = max < GMCHAT_USERS ? max : GMCHAT_USERS;
        int n = s->GetChatUsers(ids, names, values, room);
        // The count is forced into 0 to room before it is used as an index: with room 4, a result
        // of 9 becomes 4 and -1 becomes 0.
        n = n < 0 ? 0 : n > room ? room : n;
        for (int i = 0; i < n; ++i) {
            out[i].id = ids[i];
            // Names lie in 16-byte cells, user 2's at offset 32. At most 15 characters are taken,
            // which leaves space for the terminator.
            const std::size_t k = strnlen(names + 16 * i, 15);
            std::memcpy(out[i].name, names + 16 * i, k);
            out[i].name[k] = 0;
            out[i].value = values[i];
        }
        // Not the host of an online-service game: the host's row at the end.
        NILXTerminalManagerNode* m = terminals();
        // The extra row needs a free place: when the users already fill the room, the host is left
        // out. Terminal 0 is the host, hence the id and the name lookup with 0.
        if (n < room && m && s->GetMode() == CZRVComm::kClient &&
            ZRVOnlineState::IsSet(ZRVONLINE_SERVICEGAME)) {
            out[n].id = 0;
            nameOf(0, out[n].name);
            out[n].value = 0;
            ++n;
        }
        return n;
    }
    bool Send(const char* text) override {
        ZRVSessionChat* chat = Chat();
        return chat && text && chat->SendText(NILX_ALL, text, 0);
    }
    void Watch(GmenuChatWatcher* watcher) override {
        // One listener serves one window, so the previous watcher is taken off first; otherwise
        // the same listener would be added twice. If there is no manager, nobody is watching
        // afterwards.
        Unwatch(m_listener.watcher);
        NILXTerminalManagerNode* m = terminals();
        if (!m || !watcher)
            return;
        m_listener.watcher = watcher;
        m_listener.manager = m;
        m->AddListener(&m_listener);
    }
    void Unwatch(GmenuChatWatcher* watcher) override {
        // A window that has already been replaced cannot remove its successor, since only the
        // current watcher matches.
        if (!watcher || watcher != m_listener.watcher)
            return;
        // The manager may have gone with the session.
        if (m_listener.manager && m_listener.manager == terminals())
            m_listener.manager->RemoveListener(&m_listener);
        // Forgets the manager as well, so that a later Unwatch cannot reach one that has since
        // gone.
        m_listener = ChatListener{};
    }

    // The link goes: no window hears of the terminals any more.
    void Detach() { Unwatch(m_listener.watcher); }

private:
    static ZRVSessionChat* Chat() {
        CZRVComm* s = session();
        return s ? s->GetChat() : nullptr;
    }
    ChatListener m_listener;
};

OnlineMenus gMenus;
OnlineConnection gConnection;
OnlineChat gChat;

} // namespace

void ONLINE_InstallMenuLink() {
    ONLINE_ResetMenuRequest(&gRequest);
    GMENU_SetOnline(&gMenus);
    GMENU_SetConnection(&gConnection);
    GMENU_SetChat(&gChat);
}

void ONLINE_RemoveMenuLink() {
    // Taken off the terminal manager while the listener still knows which manager it joined;
    // otherwise events would go on reaching the window after the link is gone.
    gChat.Detach();
    GMENU_SetOnline(nullptr);
    GMENU_SetConnection(nullptr);
    GMENU_SetChat(nullptr);
    ONLINE_ResetMenuRequest(&gRequest);
}

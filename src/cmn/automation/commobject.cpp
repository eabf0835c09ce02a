/*
 * Answers the pages' online calls: hosting and joining games and leagues, game chat, the server
 * grid and the game reporter. Invoke unpacks the arguments, calls the method behind the id and
 * packs its answer. The network session is one shared CZRVComm, looked up anew where it is needed,
 * because it can end or be replaced without this object. Joining spans several steps: JoinServer
 * starts it, ConnectingPoll waits on the cooperative tasks, and ConnectionCheck fires the event
 * with the outcome. These tasks and the chat poll are static functions that find their object
 * through s_current.
 */
#include "cmn/automation/commobject.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/nil.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The first object made, until it is destroyed. The polls take no object as argument, so this
// pointer is their only way to one; it holds no reference.
CZRVCommObject* s_current = nullptr;

// The ids that GetIDsOfNames hands out and Invoke switches on. kMemberCount must stay last, as it
// is both the table's length and the bound for known ids.
enum Member {
    kChatName,
    kInitGameChat,
    kSendGameChat,
    kGetGameChat,
    kGetGameChatUsers,
    kShutdownGameChat,
    kCommType,
    kGetCommTypeList,
    kGetPlayerRangeMin,
    kGetPlayerRangeMax,
    kCreateGame,
    kCreateLeagueGame,
    kCreateCommissioner,
    kShutdownCommissioner,
    kCreateOnlineLeagueClient,
    kShutdownOnlineLeagueClient,
    kJoinServer,
    kFindAndJoinServer,
    kCancelJoinServer,
    kGetLeagueUpdate,
    kGetLeagueGameList,
    kGetLeagueData,
    kConnectionType,
    kInitServerGrid,
    kRefreshServerGrid,
    kJoinSelectedServer,
    kShutdownServerGrid,
    kIsCommAvailable,
    kJoinError,
    kGetLocalIPAddress,
    kGetLastIPAddress,
    kGetLastPhoneNumber,
    kMyPlayerID,
    kOpponentPlayerID,
    kIsGameHost,
    kInitGameReporter,
    kPurgeGameReporter,
    kReportNoStart,
    kMemberCount
};
// Each row carries its own id, so the order of the rows is free; what matters is that a name
// stands beside the right constant.
constexpr sys::DispatchMember kMembers[] = {
    {"ChatName", kChatName},
    {"InitGameChat", kInitGameChat},
    {"SendGameChat", kSendGameChat},
    {"GetGameChat", kGetGameChat},
    {"GetGameChatUsers", kGetGameChatUsers},
    {"ShutdownGameChat", kShutdownGameChat},
    {"CommType", kCommType},
    {"GetCommTypeList", kGetCommTypeList},
    {"GetPlayerRangeMin", kGetPlayerRangeMin},
    {"GetPlayerRangeMax", kGetPlayerRangeMax},
    {"CreateGame", kCreateGame},
    {"CreateLeagueGame", kCreateLeagueGame},
    {"CreateCommissioner", kCreateCommissioner},
    {"ShutdownCommissioner", kShutdownCommissioner},
    {"CreateOnlineLeagueClient", kCreateOnlineLeagueClient},
    {"ShutdownOnlineLeagueClient", kShutdownOnlineLeagueClient},
    {"JoinServer", kJoinServer},
    {"FindAndJoinServer", kFindAndJoinServer},
    {"CancelJoinServer", kCancelJoinServer},
    {"GetLeagueUpdate", kGetLeagueUpdate},
    {"GetLeagueGameList", kGetLeagueGameList},
    {"GetLeagueData", kGetLeagueData},
    {"ConnectionType", kConnectionType},
    {"InitServerGrid", kInitServerGrid},
    {"RefreshServerGrid", kRefreshServerGrid},
    {"JoinSelectedServer", kJoinSelectedServer},
    {"ShutdownServerGrid", kShutdownServerGrid},
    {"IsCommAvailable", kIsCommAvailable},
    {"JoinError", kJoinError},
    {"GetLocalIPAddress", kGetLocalIPAddress},
    {"GetLastIPAddress", kGetLastIPAddress},
    {"GetLastPhoneNumber", kGetLastPhoneNumber},
    {"MyPlayerID", kMyPlayerID},
    {"OpponentPlayerID", kOpponentPlayerID},
    {"IsGameHost", kIsGameHost},
    {"InitGameReporter", kInitGameReporter},
    {"PurgeGameReporter", kPurgeGameReporter},
    {"ReportNoStart", kReportNoStart},
};
// Catches a member added to the enum or the table alone. It cannot notice a name paired with the
// wrong id.
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

// A missing argument and one that is not a string both give an empty text, so pages may leave
// trailing arguments out; a number is not turned into text.
std::string Arg(const sys::Variant* args, int count, int i) {
    if (i >= count || args[i].type != sys::Variant::String)
        return {};
    return COMBSTR_ToText(args[i].text);
}

// A missing argument counts as 0, so callers cannot tell it from a 0 that the page passed.
std::int32_t IntArg(const sys::Variant* args, int count, int i) {
    std::int32_t v = 0;
    if (i < count)
        COMVARIANT_ToInt(args[i], &v);
    return v;
}

// A null result means the page does not want the value; the call still succeeds.
sys::HRESULT IntResult(std::int32_t v, sys::Variant* result) {
    if (result)
        COMVARIANT_SetInt(result, v);
    return sys::S_OK;
}

sys::HRESULT TextResult(const char* text, sys::Variant* result) {
    if (result)
        COMVARIANT_SetText(result, text);
    return sys::S_OK;
}

// Fills the session's login record: name, password (none when empty), kind.
void Describe(CZRVComm* session, const char* name, const char* password, std::int32_t kind) {
    ZRVGameDescription* d = session->GetGameDescription();
    d->SetName(name);
    // An argument that a page leaves out arrives here as an empty string, so empty has to mean no
    // password.
    d->SetPassword(password && *password ? password : nullptr);
    d->SetKind(kind);
}

// Stands between the fields of a record and between records alike, so a reader has to count three
// fields to a record.
constexpr char kSeparator[] = "^d^#";
constexpr int kMaxChatUsers = 14;
constexpr int kChatPollTicks = 20;

} // namespace

// Hosting and joining a league game both derive the login name here, so the two sides meet only
// with the same league path and game index. At most nine characters of the path are used:
// "WinterLeague" with game 12 gives "WinterLea12". Without a season the name is the number alone,
// and the 16 bytes always hold a terminator.
void COMMOBJ_LeagueGameName(char out[16]) {
    const char* name = "";
    if (CLeagueHolder* holder = LEAGUE_GetHolder(); holder && holder->GetSeason())
        name = LEAGUE_GetCurrentPath();
    std::snprintf(out, 16, "%.9s%d", name, int(g_SelectedGameIndex));
}

// Only the first object becomes current. A later one answers calls too, but InitGameChat starts no
// poll for it.
CZRVCommObject* CZRVCommObject::Create(IFrontEndControl* events) {
    auto* object = new (std::nothrow) CZRVCommObject(events);
    if (object && !s_current)
        s_current = object;
    return object;
}

CZRVCommObject* CZRVCommObject::Current() {
    return s_current;
}

// The manager must not keep a listener that is gone, so listening ends here. The polls are shared
// static tasks, hence only the current object removes them; another one's end must not stop them.
// The session itself is left running.
CZRVCommObject::~CZRVCommObject() {
    ShutdownServerGrid();
    Listen(false);
    if (s_current == this) {
        SYNCTASK_remove(&CZRVCommObject::ConnectingPoll);
        SYNCTASK_remove(&CZRVCommObject::ConnectionCheck);
        SYNCTASK_remove(&CZRVCommObject::ChatPoll);
        s_current = nullptr;
    }
}

// May be called repeatedly: listening_ keeps one object from being added twice. Switching on
// without a session manager does nothing and leaves the flag off, so a later call can still
// succeed.
void CZRVCommObject::Listen(bool on) {
    CZRVComm* session = CZRVComm::Get();
    NILXTerminalManagerNode* manager = session ? session->GetSessionManager() : nullptr;
    if (on && !listening_ && manager) {
        manager->AddListener(this);
        listening_ = true;
    } else if (!on && listening_) {
        // The session may have ended, taking its managers with it, or be
        // another one (listening follows the current session, not the one
        // this object made): the manager unlinks only a listener it holds.
        if (manager)
            manager->RemoveListener(this);
        listening_ = false;
    }
}

std::uint32_t CZRVCommObject::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is copied first because refs_ is gone once the object has deleted itself.
std::uint32_t CZRVCommObject::Release() {
    std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVCommObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

void CZRVCommObject::Fire(const char* name) {
    if (events_)
        events_->FireEvent(name);
}

// Only leaves a mark; ChatPoll fires the page's event on its next pass. Several changes between
// two passes thus give a single event.
void CZRVCommObject::OnTerminalEvent(int event, const NILXTerminalInfo&) {
    if (event >= 0 && event <= 2)
        usersChanged_ = true;
}

// Clearing the field and copying one byte less than its size keeps the name terminated, with
// longer names cut. An empty name leaves the stored one alone, yet the event still fires so the
// page can show it again.
void CZRVCommObject::PutChatName(const char* name) {
    if (name && *name) {
        char* field = SHELL_Settings()->chatName;
        std::memset(field, 0, sizeof SHELL_Settings()->chatName);
        std::strncpy(field, name, sizeof SHELL_Settings()->chatName - 1);
    }
    Fire("ChatNameChanged");
}

std::string CZRVCommObject::GetChatName() const {
    return SHELL_Settings()->chatName;
}

// May hand back a session that was there before, or null when none could be made. Callers
// therefore test for both null and IsActive before they use it.
CZRVComm* CZRVCommObject::TakeSession() {
    CZRVComm::Create();
    session_ = CZRVComm::Get();
    return session_;
}

// Listening ends first, while the session's manager can still be asked to unlink this object; then
// the session is disconnected and destroyed.
void CZRVCommObject::EndSession() {
    Listen(false);
    if (CZRVComm* session = CZRVComm::Get()) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    session_ = nullptr;
}

// An active session is refused and left untouched. If hosting itself fails, the session made for
// it is ended, so that the next attempt does not start from its remains.
std::int32_t CZRVCommObject::Host(const char* name, const char* password, std::int32_t kind,
                                  int minplayers, int maxplayers, int lockedsides,
                                  const std::uint32_t* allowed, int count) {
    CZRVComm* session = TakeSession();
    if (!session || session->IsActive())
        return COMMOBJ_HOSTFAILED;
    Describe(session, name, password, kind);
    const char* user = SHELL_Settings()->chatName;
    if (session->HostGame(user, user, minplayers, maxplayers, lockedsides, allowed, count))
        return COMMOBJ_DONE;
    EndSession();
    return COMMOBJ_HOSTFAILED;
}

// The checks run in a fixed order, range, name, password, and the first that fails is the answer;
// names and passwords hold up to 15 characters. The game's name is only checked: the login record
// gets ZRVLOGIN_FIXEDNAME, the same name JoinServer gives for an ordinary game.
std::int32_t CZRVCommObject::CreateGame(const char* game, const char* remote, const char* password,
                                        std::int32_t minplayers, std::int32_t maxplayers,
                                        std::int32_t lockedsides) {
    if (maxplayers < minplayers)
        return COMMOBJ_BADRANGE;
    if (!game || !*game || std::strlen(game) > 15)
        return COMMOBJ_BADNAME;
    if (password && std::strlen(password) > 15)
        return COMMOBJ_BADPASSWORD;
    // A given remote becomes an allowed list of one address; without one, Host gets a null list
    // and a count of 0.
    std::uint32_t allowed = 0;
    int count = 0;
    if (remote && *remote) {
        allowed = NIL_ParseDottedQuad(remote);
        count = 1;
    }
    return Host(ZRVLOGIN_FIXEDNAME, password, 0, minplayers, maxplayers, lockedsides,
                count ? &allowed : nullptr, count);
}

// The login name must equal the one JoinServer builds for host type 0 with sub-type 1, and the
// kind, 2, must agree as well. No password is set.
std::int32_t CZRVCommObject::CreateLeagueGame() {
    char name[16];
    COMMOBJ_LeagueGameName(name);
    return Host(name, nullptr, 2, 1, 1, 1, nullptr, 0);
}

// Hosts for 1 to 10 players with no locked sides. The league server is created only once the
// session is up, so a failed start leaves none behind.
std::int32_t CZRVCommObject::CreateCommissioner(const char* password) {
    if (password && std::strlen(password) > 15)
        return COMMOBJ_BADPASSWORD;
    std::int32_t result = Host(ZRVLOGIN_FIXEDNAME, password, 2, 1, 10, 0, nullptr, 0);
    if (result == COMMOBJ_DONE)
        CZRVLeagueServer::Create();
    return result;
}

// The league server goes before the session. It also serves the league client's shutdown, and
// clears session_ even when no session was left to end.
void CZRVCommObject::ShutdownCommissioner() {
    CZRVLeagueServer::Destroy();
    if (CZRVComm* session = CZRVComm::Get()) {
        Listen(false);
        if (session->GetSessionManager())
            session->Disconnect();
        CZRVComm::Destroy();
    }
    session_ = nullptr;
}

// The event comes last, so a page that reacts to it finds client, server and session already gone.
void CZRVCommObject::ShutdownOnlineLeagueClient() {
    CZRVLeagueClient::Destroy();
    ShutdownCommissioner();
    Fire("ShutdownComplete");
}

std::int32_t CZRVCommObject::FindAndJoinServer(const char* password) {
    if (password && std::strlen(password) > 15)
        return COMMOBJ_BADRANGE;
    joinPassword_ = password ? password : "";
    return COMMOBJ_NOTDONE;
}

// The first event lets the page fetch lines that are already waiting. chatPolling_ keeps a second
// call from adding the poll again. If there is no session yet, Listen does nothing, and the page
// has to call once more to hear of users coming and going.
void CZRVCommObject::InitGameChat() {
    Fire("ChatUpdated");
    if (!chatPolling_ && s_current == this) {
        SYNCTASK_add(&CZRVCommObject::ChatPoll, kChatPollTicks, 0);
        chatPolling_ = true;
    }
    Listen(true);
}

// Only the object that added the poll removes it, as chatPolling_ is set in no other.
void CZRVCommObject::ShutdownGameChat() {
    Listen(false);
    if (chatPolling_) {
        SYNCTASK_remove(&CZRVCommObject::ChatPoll);
        chatPolling_ = false;
    }
}

// False without a session, a chat or a text; otherwise the chat's own answer.
bool CZRVCommObject::SendGameChat(const char* text) {
    CZRVComm* session = CZRVComm::Get();
    ZRVSessionChat* chat = session ? session->GetChat() : nullptr;
    return chat && text && chat->SendText(NILX_ALL, text, 0);
}

// Takes the unread lines out as it goes, so each is returned once and the next call gives only
// what came since. A line of type 0 from terminal 3 reading "hi" becomes "0^d^#3^d^#hi"; a second
// line follows after one more separator.
std::string CZRVCommObject::GetGameChat() {
    std::string out;
    CZRVComm* session = CZRVComm::Get();
    ZRVSessionChat* chat = session ? session->GetChat() : nullptr;
    const NILXUtilChatMessage* line = nullptr;
    while (chat && chat->NextUnread(&line)) {
        if (!out.empty())
            out += kSeparator;
        out += std::to_string(line->type) + kSeparator + std::to_string(line->from) + kSeparator +
               line->line;
    }
    return out;
}

std::string CZRVCommObject::GetGameChatUsers() {
    std::string out;
    CZRVComm* session = CZRVComm::Get();
    if (!session)
        return out;
    int indices[kMaxChatUsers];
    // Names lie in fixed fields of 16 bytes, user 2's at offset 32. strnlen stops at the field's
    // end, so a name that fills it without a terminator does not run into the next. Index 1 with
    // value 5 and the name "Guest" gives "1^d^#5^d^#Guest".
    char names[kMaxChatUsers * 16];
    std::int32_t values[kMaxChatUsers];
    const int n = session->GetChatUsers(indices, names, values, kMaxChatUsers);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += kSeparator;
        out += std::to_string(indices[i]) + kSeparator + std::to_string(values[i]) + kSeparator;
        out.append(names + 16 * i, strnlen(names + 16 * i, 16));
    }
    return out;
}

std::int32_t CZRVCommObject::GetCommType() const {
    // Types 1 and 2 are never available: a stored one moves to 0.
    if (SHELL_Settings()->protocol != 0)
        SHELL_Settings()->protocol = 0;
    return 0;
}

// Any index but 0 is ignored, yet the event fires all the same, so the page reads the type again
// and shows the one in force.
void CZRVCommObject::PutCommType(std::int32_t index) {
    if (index == 0)
        SHELL_Settings()->protocol = std::uint32_t(index);
    Fire("CommTypeChanged");
}

std::int32_t CZRVCommObject::GetPlayerRangeMax() const {
    switch (GetCommType()) {
    case 1:
        return 1;
    case 2:
        return 7;
    default:
        return 3;
    }
}

// Fires on every pass while unread lines remain, until the page empties them with GetGameChat.
std::int32_t CZRVCommObject::ChatPoll(std::int32_t, std::int32_t) {
    CZRVCommObject* self = s_current;
    if (!self)
        return 0;
    CZRVComm* session = CZRVComm::Get();
    ZRVSessionChat* chat = session ? session->GetChat() : nullptr;
    if (chat && chat->Unread() > 0)
        self->Fire("ChatUpdated");
    if (self->usersChanged_) {
        // Cleared before the event, so that a change arriving while the page handles it is kept
        // for the next pass.
        self->usersChanged_ = false;
        self->Fire("ChatUsersUpdated");
    }
    return 0;
}

// The return value says whether the call made sense, success how it went. COMMOBJ_DONE means only
// that the attempt has started; whether it connects is told later by ClientConnected or
// ClientConnectFailed.
sys::HRESULT CZRVCommObject::JoinServer(const char* remote, const char* password,
                                        std::int32_t hosttype, std::int32_t subtype,
                                        std::int32_t* success) {
    *success = COMMOBJ_NOTDONE;
    if (hosttype < 0 || hosttype > 2) {
        *success = COMMOBJ_BADRANGE;
        return sys::S_FALSE;
    }
    // A cancel left over from an earlier join would make ConnectingPoll give up on this one at its
    // first pass.
    joinCancelled_ = false;
    if (!remote || !*remote) {
        *success = COMMOBJ_NOREMOTE;
        return sys::S_OK;
    }
    if (password && std::strlen(password) > 15) {
        *success = COMMOBJ_BADPASSWORD;
        return sys::S_OK;
    }
    std::string host = remote;
    remotePort_ = -1;
    // "host:2300" gives the host "host" and port 2300, while "host:70000" keeps the host and drops
    // the port. -1 stands for no port typed.
    if (std::size_t colon = host.find(':'); colon != std::string::npos) {
        // A page's text: a number past any port (atoi's overflow) is none.
        const long port = std::strtol(host.c_str() + colon + 1, nullptr, 10);
        remotePort_ = port >= 0 && port < 65536 ? std::int32_t(port) : -1;
        host.resize(colon);
    }
    ShellSettings* settings = SHELL_Settings();
    // Remembered as typed, port included, for GetLastIPAddress. It is stored before the attempt,
    // so an address that then fails to connect is offered again too.
    if (!(hosttype == 0 && subtype == 2)) {
        std::memset(settings->lastIp, 0, sizeof settings->lastIp);
        std::strncpy(settings->lastIp, remote, sizeof settings->lastIp - 1);
    }
    // A running session is not disturbed: the join is refused with COMMOBJ_HOSTFAILED and the page
    // has to shut it down first.
    CZRVComm* session = TakeSession();
    if (!session || session->IsActive()) {
        *success = COMMOBJ_HOSTFAILED;
        return sys::S_OK;
    }
    // Online league joins (host types 1 and 2) speak the league's kind; an
    // online league game (sub-type 1) logs in under the game's own name.
    if (hosttype == 0 && subtype == 1) {
        char name[16];
        COMMOBJ_LeagueGameName(name);
        Describe(session, name, password, 2);
    } else {
        Describe(session, ZRVLOGIN_FIXEDNAME, password, hosttype == 0 ? 0 : 2);
    }
    // A port typed after the address is the host's (its machine may use
    // another than this one's).
    session->JoinGame(settings->chatName, host.c_str(), remotePort_);
    hostType_ = hosttype;
    hostSubType_ = subtype;
    // From here on the connection is watched by the cooperative tasks, so the page stays
    // responsive while the attempt goes on.
    SYNCTASK_add(&CZRVCommObject::ConnectingPoll, 6, 0);
    *success = COMMOBJ_DONE;
    return sys::S_OK;
}

// The new grid is taken before the old one is released, so an unusable object leaves the old grid
// in place. The host types are kept for JoinSelectedServer, apart from those of a join under way.
sys::HRESULT CZRVCommObject::InitServerGrid(sys::IDispatch* object, std::int32_t hosttype,
                                            std::int32_t subtype) {
    if (hosttype < 0 || hosttype > 2)
        return sys::S_FALSE;
    IPageGrid* grid = COMGRID_Take(object);
    if (!grid)
        return sys::S_FALSE;
    ShutdownServerGrid();
    serverGrid_ = grid;
    gridHostType_ = hosttype;
    gridHostSubType_ = subtype;
    grid->ResetColumns();
    // Internet servers (0) and the online leagues (1); a LAN list (2) has
    // no columns.
    static constexpr int kInternet[] = {1348, 85, 1568, 1702, 1569, 1704};
    static constexpr int kLeague[] = {340, 85, 1568, 1569, 461};
    const int* texts = hosttype == 0 ? kInternet : kLeague;
    // For a LAN list the count is 0, so the loop never reads the texts that the pointer then
    // happens to name.
    const int columns = hosttype == 0 ? 6 : hosttype == 1 ? 5 : 0;
    for (int c = 0; c < columns; ++c)
        grid->SetColumn(c, WORDAPI_getstring(0, texts[c]), 1);
    return sys::S_OK;
}

sys::HRESULT CZRVCommObject::RefreshServerGrid() const {
    return serverGrid_ ? sys::S_OK : sys::S_FALSE;
}

// Takes the remote's address from column 0 of the selected row, whichever column is selected, and
// joins with the host types the grid was set up for.
sys::HRESULT CZRVCommObject::JoinSelectedServer(const char* password, std::int32_t* success) {
    *success = COMMOBJ_NOTDONE;
    if (!serverGrid_)
        return sys::S_FALSE;
    std::int32_t row = -1, column = -1;
    if (!sys::succeeded(serverGrid_->GetSelection(&row, &column)) || row < 0 || column < 0) {
        *success = COMMOBJ_NOSELECTION;
        return sys::S_OK;
    }
    // The page's text, at most 255 characters; a row that went away gives
    // no text and so no remote detail (success 6).
    char text[PAGEGRID_TEXT] = {};
    if (!sys::succeeded(serverGrid_->GetCellText(row, 0, text, PAGEGRID_VISIBLE)))
        text[0] = 0;
    text[PAGEGRID_TEXT - 1] = 0;
    return JoinServer(text, password, gridHostType_, gridHostSubType_, success);
}

// Gives back the reference COMGRID_Take left here. The pointer is nulled, so a repeated call, or
// the destructor after it, releases nothing twice.
void CZRVCommObject::ShutdownServerGrid() {
    if (serverGrid_)
        serverGrid_->Release();
    serverGrid_ = nullptr;
}

// Does not end the attempt itself: ConnectingPoll sees the flag on its next pass and moves on, and
// ConnectionCheck hands it to ONLINE_FinishJoin.
void CZRVCommObject::CancelJoinServer() {
    CZRVLeagueClient::Destroy();
    CZRVLeagueServer::Destroy();
    joinCancelled_ = true;
}

// Waits as long as the manager is still connecting. A cancel, a lost session and a finished
// connection all lead to the same next step, which sorts out success and failure.
std::int32_t CZRVCommObject::ConnectingPoll(std::int32_t, std::int32_t) {
    CZRVCommObject* self = s_current;
    CZRVComm* session = CZRVComm::Get();
    NILXTerminalManagerNode* manager = session ? session->GetSessionManager() : nullptr;
    if (!self || self->joinCancelled_ || !manager || !manager->IsConnecting()) {
        SYNCTASK_remove(&CZRVCommObject::ConnectingPoll);
        SYNCTASK_add(&CZRVCommObject::ConnectionCheck, 6, 0);
    }
    return 0;
}

std::int32_t CZRVCommObject::ConnectionCheck(std::int32_t, std::int32_t) {
    // Runs once per join. It is removed before the events are fired, so a page that starts a new
    // join from its handler does not lose that join's check.
    SYNCTASK_remove(&CZRVCommObject::ConnectionCheck);
    CZRVCommObject* self = s_current;
    if (!self)
        return 0;
    int error = ONLINE_FinishJoin(self->joinCancelled_);
    if (error == 0) {
        self->Fire("ClientConnected");
        return 0;
    }
    // Stored before the event, so the page's handler can already read it through JoinError.
    self->joinError_ = error;
    self->session_ = nullptr;
    self->Fire("ClientConnectFailed");
    return 0;
}

// Only the properties look at the kind of call; methods run whatever it is. Calls without an
// answer report success and leave the result as it was.
sys::HRESULT CZRVCommObject::Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                                    int count, sys::Variant* result) {
    const bool put = kind == sys::InvokeKind::PropertyPut;
    switch (id) {
    case kChatName:
        if (put) {
            // The temporary string lives until the call on this line has returned, so passing its
            // characters on is sound; the callee must copy what it keeps. The other cases rely on
            // the same rule.
            PutChatName(Arg(args, count, 0).c_str());
            return sys::S_OK;
        }
        return TextResult(GetChatName().c_str(), result);
    case kInitGameChat:
        InitGameChat();
        return sys::S_OK;
    case kSendGameChat:
        // The text is the page's second argument; the first is not read.
        SendGameChat(Arg(args, count, 1).c_str());
        return sys::S_OK;
    case kGetGameChat:
        return TextResult(GetGameChat().c_str(), result);
    case kGetGameChatUsers: {
        const std::string users = GetGameChatUsers();
        // No users: the result stays empty (null), as the pages expect.
        return users.empty() ? sys::S_OK : TextResult(users.c_str(), result);
    }
    case kShutdownGameChat:
        ShutdownGameChat();
        return sys::S_OK;
    case kCommType:
        if (put) {
            PutCommType(IntArg(args, count, 0));
            return sys::S_OK;
        }
        return IntResult(GetCommType(), result);
    case kGetCommTypeList: {
        sys::Bstr list = nullptr;
        sys::HRESULT hr = COMLIST_AddTextItem(1354, 0, &list, false);
        // On success the list passes to the result, whose old value is cleared first. In every
        // other case nobody takes it, so it is freed here.
        if (result && sys::succeeded(hr)) {
            sys::variant_clear(result);
            *result = sys::Variant::Text(list);
        } else {
            sys::bstr_free(list);
        }
        return hr;
    }
    case kGetPlayerRangeMin:
        return IntResult(1, result);
    case kGetPlayerRangeMax:
        return IntResult(GetPlayerRangeMax(), result);
    case kCreateLeagueGame:
        return IntResult(CreateLeagueGame(), result);
    case kCreateCommissioner:
        return IntResult(CreateCommissioner(Arg(args, count, 0).c_str()), result);
    case kShutdownCommissioner:
        ShutdownCommissioner();
        return sys::S_OK;
    case kCreateOnlineLeagueClient:
        CZRVLeagueClient::Create();
        return sys::S_OK;
    case kShutdownOnlineLeagueClient:
        ShutdownOnlineLeagueClient();
        return sys::S_OK;
    case kFindAndJoinServer:
        return IntResult(FindAndJoinServer(Arg(args, count, 0).c_str()), result);
    case kGetLeagueUpdate:
    case kGetLeagueGameList:
    case kGetLeagueData:
        // Without a league client the request is dropped and the page still gets success.
        if (CZRVLeagueClient* client = CZRVLeagueClient::Get()) {
            if (id == kGetLeagueUpdate)
                client->RequestUpdate();
            else if (id == kGetLeagueGameList)
                client->RequestGameList();
            else
                client->RequestLeagueData();
        }
        return sys::S_OK;
    case kConnectionType:
        if (put) {
            SHELL_Settings()->connectionType = std::uint32_t(IntArg(args, count, 0));
            Fire("ConnectionTypeChanged");
            return sys::S_OK;
        }
        return IntResult(std::int32_t(SHELL_Settings()->connectionType), result);
    case kInitServerGrid:
        // Anything other than an object in the first place arrives as a null grid.
        return InitServerGrid(count > 0 && args[0].type == sys::Variant::Dispatch ? args[0].object
                                                                                  : nullptr,
                              IntArg(args, count, 1), IntArg(args, count, 2));
    case kRefreshServerGrid:
        return RefreshServerGrid();
    case kJoinSelectedServer: {
        std::int32_t success = COMMOBJ_NOTDONE;
        const sys::HRESULT hr = JoinSelectedServer(Arg(args, count, 0).c_str(), &success);
        // Set whatever the return value is, so the page can read the reason even when the call
        // gives S_FALSE.
        IntResult(success, result);
        return hr;
    }
    case kShutdownServerGrid:
        ShutdownServerGrid();
        return sys::S_OK;
    case kCreateGame:
        // Arguments left out become empty texts or 0; leaving out the most players while asking
        // for at least 1 thus ends in COMMOBJ_BADRANGE.
        return IntResult(CreateGame(Arg(args, count, 0).c_str(), Arg(args, count, 1).c_str(),
                                    Arg(args, count, 2).c_str(), IntArg(args, count, 3),
                                    IntArg(args, count, 4), IntArg(args, count, 5)),
                         result);
    case kJoinServer: {
        std::int32_t success = COMMOBJ_NOTDONE;
        sys::HRESULT hr = JoinServer(Arg(args, count, 0).c_str(), Arg(args, count, 1).c_str(),
                                     IntArg(args, count, 2), IntArg(args, count, 3), &success);
        IntResult(success, result);
        return hr;
    }
    case kCancelJoinServer:
        CancelJoinServer();
        return sys::S_OK;
    case kIsCommAvailable:
        return IntResult(1, result);
    case kJoinError:
        return IntResult(joinError_, result);
    case kGetLocalIPAddress: {
        // Zeroed beforehand, so the page gets an empty text when the network configuration is of
        // another type and the cast gives null.
        char text[32] = {};
        if (auto* config = dynamic_cast<NILNetConfigLarkwirePC*>(NIL_Config()))
            config->CopyLocalAddressText(text);
        return TextResult(text, result);
    }
    case kGetLastIPAddress:
        return TextResult(SHELL_Settings()->lastIp, result);
    case kGetLastPhoneNumber:
        return TextResult(SHELL_Settings()->lastPhone, result);
    case kMyPlayerID:
    case kOpponentPlayerID: {
        ZRVGameReporter* reporter = ZRVGameReporter::Get();
        if (put) {
            std::string text = Arg(args, count, 0);
            // An empty id never overwrites the stored one, and without a reporter the put is
            // ignored but succeeds.
            if (reporter && !text.empty())
                id == kMyPlayerID ? reporter->SetMyPlayerId(text.c_str())
                                  : reporter->SetOpponentId(text.c_str());
            return sys::S_OK;
        }
        if (!reporter)
            return TextResult("", result);
        return TextResult(id == kMyPlayerID ? reporter->GetMyPlayerId() : reporter->GetOpponentId(),
                          result);
    }
    case kIsGameHost: {
        ZRVGameReporter* reporter = ZRVGameReporter::Get();
        if (put) {
            if (reporter)
                reporter->SetIsGameHost(IntArg(args, count, 0) != 0);
            return sys::S_OK;
        }
        // Without a reporter the answer is 0, the same as for a player who is not the host.
        return IntResult(reporter && reporter->IsGameHost() ? 1 : 0, result);
    }
    case kInitGameReporter:
        ZRVGameReporter::Init();
        return sys::S_OK;
    case kPurgeGameReporter:
        ZRVGameReporter::Delete();
        return sys::S_OK;
    case kReportNoStart:
        if (ZRVGameReporter* reporter = ZRVGameReporter::Get())
            reporter->SendReport(true);
        return sys::S_OK;
    default:
        // A member in the table but without a case of its own is told apart from an id that
        // belongs to no member.
        if (id >= 0 && id < kMemberCount)
            return sys::E_NOTIMPL;
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

#include "cmn/automation/commobject.h"

#include "cmn/automation/comutil.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/nil.h"
#include "lib/platform/threads/synctask.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

CZRVCommObject* s_current = nullptr;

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
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

std::string Arg(const sys::Variant* args, int count, int i) {
    if (i >= count || args[i].type != sys::Variant::String)
        return {};
    return COMBSTR_ToText(args[i].text);
}

std::int32_t IntArg(const sys::Variant* args, int count, int i) {
    std::int32_t v = 0;
    if (i < count)
        COMVARIANT_ToInt(args[i], &v);
    return v;
}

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
    d->SetPassword(password && *password ? password : nullptr);
    d->SetKind(kind);
}

} // namespace

CZRVCommObject* CZRVCommObject::Create(IFrontEndControl* events) {
    auto* object = new (std::nothrow) CZRVCommObject(events);
    if (object && !s_current)
        s_current = object;
    return object;
}

CZRVCommObject* CZRVCommObject::Current() {
    return s_current;
}

CZRVCommObject::~CZRVCommObject() {
    if (listening_ && CZRVComm::Get() == session_ && session_->GetSessionManager())
        session_->GetSessionManager()->RemoveListener(this);
    if (s_current == this) {
        SYNCTASK_remove(&CZRVCommObject::ConnectingPoll);
        SYNCTASK_remove(&CZRVCommObject::ConnectionCheck);
        s_current = nullptr;
    }
}

std::uint32_t CZRVCommObject::AddRef() {
    return std::uint32_t(++refs_);
}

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

void CZRVCommObject::OnTerminalEvent(int event, const NILXTerminalInfo&) {
    if (event >= 0 && event <= 2)
        usersChanged_ = true;
}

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

CZRVComm* CZRVCommObject::TakeSession() {
    CZRVComm::Create();
    session_ = CZRVComm::Get();
    return session_;
}

void CZRVCommObject::EndSession() {
    if (CZRVComm* session = CZRVComm::Get()) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    session_ = nullptr;
}

std::int32_t CZRVCommObject::CreateGame(const char* game, const char* remote, const char* password,
                                        std::int32_t minplayers, std::int32_t maxplayers,
                                        std::int32_t lockedsides) {
    if (maxplayers < minplayers)
        return COMMOBJ_BADRANGE;
    if (!game || !*game || std::strlen(game) > 15)
        return COMMOBJ_BADNAME;
    if (password && std::strlen(password) > 15)
        return COMMOBJ_BADPASSWORD;
    CZRVComm* session = TakeSession();
    if (!session || session->IsActive())
        return COMMOBJ_HOSTFAILED;
    Describe(session, ZRVLOGIN_FIXEDNAME, password, 0);
    std::uint32_t allowed = 0;
    int count = 0;
    if (remote && *remote) {
        allowed = NIL_ParseDottedQuad(remote);
        count = 1;
    }
    const char* name = SHELL_Settings()->chatName;
    if (session->HostGame(name, name, minplayers, maxplayers, lockedsides,
                          count ? &allowed : nullptr, count))
        return COMMOBJ_DONE;
    EndSession();
    return COMMOBJ_HOSTFAILED;
}

sys::HRESULT CZRVCommObject::JoinServer(const char* remote, const char* password,
                                        std::int32_t hosttype, std::int32_t subtype,
                                        std::int32_t* success) {
    *success = COMMOBJ_NOTDONE;
    if (hosttype < 0 || hosttype > 2) {
        *success = COMMOBJ_BADRANGE;
        return sys::S_FALSE;
    }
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
    if (std::size_t colon = host.find(':'); colon != std::string::npos) {
        remotePort_ = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    ShellSettings* settings = SHELL_Settings();
    if (!(hosttype == 0 && subtype == 2)) {
        std::memset(settings->lastIp, 0, sizeof settings->lastIp);
        std::strncpy(settings->lastIp, remote, sizeof settings->lastIp - 1);
    }
    CZRVComm* session = TakeSession();
    if (!session || session->IsActive()) {
        *success = COMMOBJ_HOSTFAILED;
        return sys::S_OK;
    }
    // Online league joins (host types 1 and 2) speak the league's kind; the
    // league game name of sub-type 1 needs season central, which is not here.
    Describe(session, ZRVLOGIN_FIXEDNAME, password, hosttype == 0 && subtype != 1 ? 0 : 2);
    session->JoinGame(settings->chatName, host.c_str());
    hostType_ = hosttype;
    hostSubType_ = subtype;
    SYNCTASK_add(&CZRVCommObject::ConnectingPoll, 6, 0);
    *success = COMMOBJ_DONE;
    return sys::S_OK;
}

void CZRVCommObject::CancelJoinServer() {
    joinCancelled_ = true;
}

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
    SYNCTASK_remove(&CZRVCommObject::ConnectionCheck);
    CZRVCommObject* self = s_current;
    if (!self)
        return 0;
    int error = ONLINE_FinishJoin(self->joinCancelled_);
    if (error == 0) {
        self->Fire("ClientConnected");
        return 0;
    }
    self->joinError_ = error;
    self->session_ = nullptr;
    self->Fire("ClientConnectFailed");
    return 0;
}

sys::HRESULT CZRVCommObject::Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                                    int count, sys::Variant* result) {
    const bool put = kind == sys::InvokeKind::PropertyPut;
    switch (id) {
    case kChatName:
        if (put) {
            PutChatName(Arg(args, count, 0).c_str());
            return sys::S_OK;
        }
        return TextResult(GetChatName().c_str(), result);
    case kGetPlayerRangeMin:
        return IntResult(1, result);
    case kGetPlayerRangeMax:
        return IntResult(3, result); // comm type 0 is the only one
    case kCreateGame:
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
        if (id >= 0 && id < kMemberCount)
            return sys::E_NOTIMPL;
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

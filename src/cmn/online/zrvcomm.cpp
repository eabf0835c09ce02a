/*
 * Runs the life of one online session: hosting, joining, chat, synchroniser and teardown, followed
 * by helpers for menu requests and the slot table. Create makes the single session object,
 * HostGame or JoinGame sets its mode, and Disconnect must bring it back to kNone before Destroy.
 * m_manager points at whichever terminal manager the chat and synchroniser are built on: the
 * client's while this machine plays, the server's once it only hosts. A join finishes later,
 * through terminal events and ONLINE_FinishJoin.
 */
#include "cmn/online/zrvcomm.h"

#include "cmn/online/onlinestate.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"

#include <cstring>

namespace {

CZRVComm* s_session = nullptr;
CInputPeer* s_inputpeer = nullptr;
int s_port = CZRVComm::kPort;

NILNetConfigLarkwirePC* LarkwireConfig() {
    // Gives null when there is no configuration or it is of another kind, so callers test the
    // result.
    return dynamic_cast<NILNetConfigLarkwirePC*>(NIL_Config());
}

} // namespace

bool CZRVComm::Create() {
    if (s_session)
        return false;
    s_session = new CZRVComm;
    if (!s_session)
        return false;
    NILXUtilPollingReceiverList::Create(1);
    return true;
}

void CZRVComm::Destroy() {
    if (!s_session)
        return;
    NILXUtilPollingReceiverList::Destroy();
    delete s_session;
    s_session = nullptr;
}

void CZRVComm::SetPort(int port) {
    // A port outside 1-65535 selects the default. The value is read when a server or client is
    // started, so changing it does not move a running one.
    s_port = port > 0 && port < 65536 ? port : kPort;
}

int CZRVComm::Port() {
    return s_port;
}

CZRVComm* CZRVComm::Get() {
    return s_session;
}

bool CZRVComm::IsSessionActive() {
    // An existing session object is not enough: between Create and hosting or joining, the mode is
    // still kNone.
    return s_session && s_session->m_mode != kNone;
}

CZRVComm::CZRVComm() {
    ZRVOnlineState::Create();
    ZRVOnlineState::Set(ZRVONLINE_SESSION);
    m_description = new ZRVGameDescription;
    if (NILNetConfig* config = NIL_Config())
        config->m_gamedescription = m_description;
}

CZRVComm::~CZRVComm() {
    // Disconnect has to run before the session is deleted, since the destructor does not free the
    // managers itself.
    if (m_manager || m_server || m_client)
        DEBUG_fatal("CZRVComm::~CZRVComm - a terminal manager remains");
    NILNetConfig* config = NIL_Config();
    // The configuration is detached before the description is deleted so that it keeps no dangling
    // pointer, and only if it still points at this session's description.
    if (config && config->m_gamedescription == m_description)
        config->m_gamedescription = nullptr;
    delete m_description;
    ZRVOnlineState::Destroy();
}

bool CZRVComm::HostGame(const char* user, const char* localuser, int minplayers, int maxplayers,
                        int lockedsides, const std::uint32_t* addresses, int count) {
    if (m_mode != kNone)
        DEBUG_fatal("CZRVComm::HostGame - mode %d is set", m_mode);
    m_mode = kHostPlaying;
    NILNetConfigLarkwirePC* config = LarkwireConfig();
    // An address list limits the listener; this machine is added so that its
    // own client gets in. Without one the listener takes every address.
    std::uint32_t* list = nullptr;
    int listcount = 0;
    if (addresses && count > 0) {
        list = static_cast<std::uint32_t*>(NET_AllocCounted(
            "CZRVComm::HostGame() addresses", sizeof(std::uint32_t) * std::size_t(count + 1)));
        if (list) {
            std::memcpy(list, addresses, sizeof(std::uint32_t) * std::size_t(count));
            list[count] = config ? config->GetLocalAddress() : 0;
            listcount = count + 1;
        }
    }
    m_minplayers = minplayers;
    m_maxplayers = maxplayers;
    m_lockedsides = lockedsides;
    // The server starts first so that the local client has something to connect to. StartClient
    // then moves m_manager from the server to the client.
    StartServer(user, list, listcount);
    char host[32] = {};
    if (config)
        config->CopyLocalAddressText(host);
    StartClient(localuser, host);
    // Bounded by the connection's own time-out; the cap guards a stopped clock.
    NILNetConfig* nc = NIL_Config();
    // With a time-out of 30 this gives (30 + 5) * 100 = 3500 rounds of 10 ms, about 35 seconds.
    // The caller is blocked for the whole wait.
    int budget = ((nc ? nc->m_linktimeout : 30) + 5) * 100;
    while (m_client && m_client->IsConnecting() && budget-- > 0) {
        SYNCTASK_service(0);
        NIL_Sleep(10);
    }
    NET_FreeCounted(list);
    if (m_client && m_client->GetState() == NILXTerminalManagerClient::kConnected) {
        CreateChats();
        return true;
    }
    // A failed start leaves the mode at kHostPlaying and the server in place, so the caller needs
    // Disconnect before it tries again.
    return false;
}

void CZRVComm::StartServer(const char* user, const std::uint32_t* addresses, int count) {
    m_server = new NILXTerminalManagerServer(user, s_port, kTerminals, kSlots, addresses, count);
    m_manager = m_server;
    ZRVOnlineState::Set(ZRVONLINE_SERVER);
    m_heartbeat = new ZRVHeartbeat;
    if (m_heartbeat)
        m_heartbeat->Register();
}

void CZRVComm::StopServer() {
    ZRVOnlineState::Clear(ZRVONLINE_SERVER);
    delete m_heartbeat;
    m_heartbeat = nullptr;
    // While the host also plays, m_manager belongs to the client and is left for the caller to
    // settle.
    if (m_manager == m_server)
        m_manager = nullptr;
    delete m_server;
    m_server = nullptr;
}

void CZRVComm::StartClient(const char* user, const char* host, int hostport) {
    // A missing or impossible host port, such as 0 or 70000, falls back to this machine's own port
    // setting.
    const int port = hostport > 0 && hostport < 65536 ? hostport : s_port;
    m_client = new NILXTerminalManagerClient(user, host, port, s_port, kTerminals, kSlots);
    m_manager = m_client;
}

bool CZRVComm::JoinGame(const char* user, const char* host, int hostport) {
    if (m_mode != kNone)
        DEBUG_fatal("CZRVComm::JoinGame - mode %d is set", m_mode);
    m_mode = kClient;
    // Returns while the connection is still being made. OnTerminalEvent builds the chat and
    // synchroniser once it stands, and ONLINE_FinishJoin reads the outcome.
    StartClient(user, host, hostport);
    if (m_client) {
        m_client->AddListener(this);
        m_listening = true;
    }
    return true;
}

void CZRVComm::StopPlayingHost() {
    if (m_mode != kHostPlaying)
        DEBUG_fatal("CZRVComm::StopPlayingHost - mode %d", m_mode);
    // The synchroniser and chats were built on the managers' streams, so they go before the client
    // is deleted.
    delete m_sync;
    m_sync = nullptr;
    DeleteChats();
    delete m_client;
    m_client = nullptr;
    // Mode and manager must both be set before the next two calls: CreateChats uses them to choose
    // its stream and whether to add a relay, and CreateSynchroniser accepts only kHost or kClient.
    m_mode = kHost;
    m_manager = m_server;
    CreateChats();
    CreateSynchroniser();
}

void CZRVComm::DeleteChats() {
    if (m_chat) {
        ZRVOnlineState::Clear(ZRVONLINE_CHAT);
        delete m_chat;
        m_chat = nullptr;
    }
    delete m_relay;
    m_relay = nullptr;
}

int CZRVComm::Disconnect() {
    // Teardown runs from users to owners: synchroniser, chats and listener first, then the
    // managers, and last the configuration's connections.
    delete m_sync;
    m_sync = nullptr;
    DeleteChats();
    if (m_listening && m_client)
        m_client->RemoveListener(this);
    m_listening = false;
    if (m_mode == kHost) {
        StopServer();
    } else if (m_mode == kClient || m_mode == kHostPlaying) {
        delete m_client;
        m_client = nullptr;
        if (m_mode == kHostPlaying)
            StopServer();
    }
    if (NILNetConfigLarkwirePC* config = LarkwireConfig())
        config->CloseAll();
    m_mode = kNone;
    // Needed for a client and a playing host, where m_manager pointed at the deleted client and
    // StopServer did not clear it.
    m_manager = nullptr;
    return 0;
}

void CZRVComm::SetDisconnected(int flag) {
    // No automatic replay can play here yet, so there is none to end.
    m_disconnected = flag;
}

void CZRVComm::ServiceNetwork() {
    NIL_ServiceOnce();
    if (NILEventManager* events = NIL_EventManager())
        events->Dispatch();
}

int CZRVComm::GetChatUsers(int* indices, char* names, std::int32_t* values, int max) {
    if (!m_manager || max <= 0)
        return 0;
    int n = m_manager->TerminalCount();
    auto* users = static_cast<NILXTerminalInfo*>(NET_AllocCounted(
        "CZRVComm::GetChatUsers() users", sizeof(NILXTerminalInfo) * std::size_t(n)));
    if (!users)
        return 0;
    // The allocator returns raw memory, so each element is constructed before the manager fills
    // it.
    for (int i = 0; i < n; ++i)
        new (users + i) NILXTerminalInfo;
    int connected = m_manager->GetConnectedTerminals(users, n);
    int written = 0;
    for (int i = 0; i < connected && written < max; ++i) {
        const NILXTerminalInfo& user = users[i];
        // Terminal 0 is the host's own entry, whose loss OnTerminalEvent treats as losing the
        // session; it is not listed as a user. Results stay packed: connected terminals 0, 2 and 5
        // give indices 2 and 5.
        if (user.index == 0)
            continue;
        if (indices)
            indices[written] = user.index;
        if (names) {
            std::memset(names + 16 * written, 0, 16);
            // Names take 16 bytes each; the cleared last byte keeps a longer name terminated after
            // 15 characters.
            std::strncpy(names + 16 * written, user.name, 15);
        }
        if (values)
            values[written] = m_manager->GetTerminalValue(user.index);
        ++written;
    }
    NET_FreeCounted(users);
    return written;
}

void CZRVComm::CreateChats() {
    // A playing host chats through its client like everyone else, so the server's stream manager
    // gets a separate relay. Once it only hosts, the chat itself sits on the server.
    if (m_mode == kHostPlaying && m_server)
        m_relay = new NILXUtilChat(m_server->GetStreamManager(), 1, 3, 80, 0);
    if (!m_manager)
        return;
    m_chat = new ZRVSessionChat(m_manager->GetStreamManager(), 1, 3, 80, 16);
    if (m_chat)
        ZRVOnlineState::Set(ZRVONLINE_CHAT);
}

void CZRVComm::CreateSynchroniser() {
    // A playing host has no synchroniser; it gets one only when StopPlayingHost has changed the
    // mode to kHost.
    if (m_mode == kHost)
        m_sync = new NILXUtilSyncServer(m_manager->GetStreamManager(), 5, 1, true);
    else if (m_mode == kClient)
        m_sync = new NILXUtilSyncClient(m_manager->GetStreamManager(), 5, 1);
    else
        DEBUG_fatal("Unsupported Synchronizer\n");
}

void CZRVComm::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    if (event == NILXTERM_CONNECTED) {
        // Later connection events find the chat in place and build nothing twice.
        if (!m_chat) {
            CreateChats();
            CreateSynchroniser();
        }
    } else if (event == NILXTERM_LOST && info.index == 0) {
        m_disconnected = 1;
        // Only noted here; OpenLostPause does the pausing when it is next called.
        m_lostpause = true;
    }
}

void CZRVComm::OpenLostPause() {
    if (!m_lostpause)
        return;
    // Clearing the flag first makes this happen once per loss. A pause level of 1 or more is kept
    // as it is.
    m_lostpause = false;
    if (CTRL_GetPauseLevel() < 1)
        CTRL_SetPauseLevel(1);
}

int ONLINE_FinishJoin(bool cancelled) {
    CZRVComm* session = CZRVComm::Get();
    NILXTerminalManagerClient* client = session ? session->GetClientManager() : nullptr;
    int error = 6;
    // Cancelling wins even over a connection that has just succeeded.
    if (cancelled) {
        error = 2;
    } else if (client && client->GetState() == NILXTerminalManagerClient::kConnected) {
        return 0;
    } else if (client && client->GetState() == NILXTerminalManagerClient::kRefused) {
        // Refusal reasons become the caller's error codes: 3 stays 3, 2 becomes 9, and 1, 4 and 5
        // become 4. Any other reason, or a client that was neither connected nor refused, gives 6.
        switch (client->GetFailureReason()) {
        case 3:
            error = 3;
            break;
        case 2:
            error = 9;
            break;
        case 1:
        case 4:
        case 5:
            error = 4;
            break;
        default:
            error = 6;
        }
    }
    // Every failure ends the session, so pointers to it or its client are invalid afterwards.
    // Success returned earlier and keeps it.
    if (session) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    return error;
}

void ONLINE_SetInputPeer(CInputPeer* peer) {
    // The pointer is only borrowed, so its owner must set null here before deleting the peer.
    s_inputpeer = peer;
}

CInputPeer* ONLINE_GetInputPeer() {
    return s_inputpeer;
}

void ONLINE_ResetMenuRequest(OnlineMenuRequest* record) {
    record->pending = 0;
    record->reply = nullptr;
}

bool ONLINE_IsValidMenuRequestKind(int kind) {
    return kind >= 0 && kind <= 2;
}

bool ONLINE_CanSendMenuRequest(const OnlineMenuRequest* record, int kind, int,
                               OnlineMenuReplyFn reply) {
    return reply && !record->pending && ONLINE_IsValidMenuRequestKind(kind);
}

bool ONLINE_OnMenuRequestReply(OnlineMenuRequest* record, const OnlineMenuReply& reply,
                               int localterminal) {
    // A reply counts only if terminal, kind and side match the request in progress; late or
    // repeated replies are ignored. Sides are compared by bit 0 alone.
    if (reply.bytes[2] != localterminal || reply.bytes[1] != record->kind ||
        (reply.bytes[3] & 1) != (record->side & 1) || !record->pending || !record->reply)
        return false;
    // Pending is cleared before the callback so that the callback can already start the next
    // request.
    record->pending = 0;
    record->reply(reply.bytes[0]);
    return true;
}

void ONLINE_ResetSlotTable(OnlineSlotTable* table) {
    std::memset(table->bytes, 0, sizeof table->bytes);
}

int ONLINE_ReleaseSlotsOf(OnlineSlotTable* table, int terminal) {
    int n = 0;
    // A zero byte marks a free slot, so the terminal passed in must not be 0.
    for (std::uint8_t& b : table->bytes)
        if (b == terminal) {
            b = 0;
            ++n;
        }
    return n;
}

bool ONLINE_ApplySlotChange(OnlineSlotTable* table, std::uint32_t word, OnlineSlotChange* out) {
    // The word holds the slot in bits 0-7, take in bit 8, the side in bit 9 and the terminal in
    // bits 10-17. For example, 0xF02 means terminal 3 takes slot 2 on side 1.
    int slot = int(word & 0xFF);
    bool take = (word & 0x100) != 0;
    int side = (word >> 9) & 1;
    int terminal = int((word >> 10) & 0xFF);
    // Terminal numbers that would read as free or reserved in the table are refused.
    if (slot >= ONLINE_SLOTS || terminal == 0 || terminal >= ONLINE_RESERVED)
        return false;
    std::uint8_t& b = table->bytes[side * ONLINE_SLOTS + slot];
    if (!take) {
        // Only the holder can give a slot up. A release fills no answer and returns false either
        // way.
        if (b == terminal)
            b = 0;
        return false;
    }
    if (b == terminal)
        return false;
    // True means an answer was written, not that the slot was won: if another terminal or a
    // reservation holds it, byte 0 is 0 and the table is unchanged.
    std::uint8_t taken = b == 0;
    if (taken)
        b = std::uint8_t(terminal);
    out->bytes[0] = taken;
    out->bytes[1] = std::uint8_t(slot);
    out->bytes[2] = std::uint8_t(terminal);
    out->bytes[3] = std::uint8_t(side);
    return true;
}

bool ONLINE_ReserveSlot(OnlineSlotTable* table, int side, int slot) {
    if (side < 0 || side > 1 || slot < 0 || slot >= ONLINE_SLOTS)
        return false;
    std::uint8_t& b = table->bytes[side * ONLINE_SLOTS + slot];
    // Only a free slot can be reserved, so a terminal already in it keeps its place.
    if (b)
        return false;
    b = ONLINE_RESERVED;
    return true;
}

bool ONLINE_UnreserveSlot(OnlineSlotTable* table, int side, int slot) {
    if (side < 0 || side > 1 || slot < 0 || slot >= ONLINE_SLOTS)
        return false;
    std::uint8_t& b = table->bytes[side * ONLINE_SLOTS + slot];
    // A slot held by a terminal is not freed here; that goes through ONLINE_ApplySlotChange or
    // ONLINE_ReleaseSlotsOf.
    if (b != ONLINE_RESERVED)
        return false;
    b = 0;
    return true;
}

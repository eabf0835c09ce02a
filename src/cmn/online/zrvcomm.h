// The one online session: hosts or joins a networked game through the
// terminal managers, owns the session chat, the synchroniser, the login
// record and the heartbeat, and notes when the link to the server is lost.
// Also the session-wide records of online play: the remote input source, the
// menu-request record and the controller-slot table.
#pragma once

#include "lib/net/nilchat.h"
#include "lib/net/nilterminal.h"

#include <cstdint>

class ZRVGameDescription;
class ZRVHeartbeat;

class CZRVComm final : public NILXTerminalListener, public NetObject {
public:
    enum Mode { kNone = 0, kHost = 1, kClient = 2, kHostPlaying = 3 };
    static constexpr int kPort = 3658, kTerminals = 14, kSlots = 9;

    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("CZRVComm", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    static bool Create();
    static void Destroy();
    static CZRVComm* Get();
    static bool IsSessionActive();
    // The session's port (3658 unless a run names another; 0 restores it).
    static void SetPort(int port);
    static int Port();

    // False when the local client cannot complete its connection.
    bool HostGame(const char* user, const char* localuser, int minplayers, int maxplayers,
                  int lockedsides, const std::uint32_t* addresses, int count);
    // The host's port, when given (above 0), else the session's own.
    bool JoinGame(const char* user, const char* host, int hostport = 0);
    void StopPlayingHost();
    int Disconnect();
    void SetDisconnected(int flag);
    int IsDisconnected() const { return m_disconnected; }
    static void ServiceNetwork();
    // Connected terminals but the server: index, 16-byte name slots, round trip.
    int GetChatUsers(int* indices, char* names, std::int32_t* values, int max);

    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;
    // Opens the pause a lost server asked for, once. The frame calls it
    // outside the network's lock: the pause flow loads files and pauses the
    // sound, and their waits run the network's own task.
    void OpenLostPause();

    bool IsActive() const { return m_mode != kNone; }
    int GetMode() const { return m_mode; }
    NILXTerminalManagerNode* GetServerManager() const { return m_server; }
    NILXTerminalManagerNode* GetSessionManager() const { return m_manager; }
    ZRVSessionChat* GetChat() const { return m_chat; }
    NILXUtilChat* GetRelayChat() const { return m_relay; }
    NILXUtilSyncClient* GetSynchroniser() const { return m_sync; }
    ZRVGameDescription* GetGameDescription() const { return m_description; }
    ZRVHeartbeat* GetHeartbeat() const { return m_heartbeat; }
    NILXTerminalManagerClient* GetClientManager() const { return m_client; }
    int MinPlayers() const { return m_minplayers; }
    int MaxPlayers() const { return m_maxplayers; }
    int LockedSides() const { return m_lockedsides; }

private:
    CZRVComm();
    ~CZRVComm() override;
    void StartServer(const char* user, const std::uint32_t* addresses, int count);
    void StopServer();
    void StartClient(const char* user, const char* host, int hostport = 0);
    void CreateChats();
    void CreateSynchroniser();
    void DeleteChats();

    NILXTerminalManagerServer* m_server = nullptr;
    NILXTerminalManagerNode* m_manager = nullptr;
    NILXTerminalManagerClient* m_client = nullptr;
    ZRVSessionChat* m_chat = nullptr;
    NILXUtilChat* m_relay = nullptr;
    int m_disconnected = 0;
    bool m_lostpause = false;
    int m_minplayers = 1, m_maxplayers = 1, m_lockedsides = 0;
    NILXUtilSyncClient* m_sync = nullptr;
    ZRVGameDescription* m_description = nullptr;
    int m_mode = kNone;
    bool m_listening = false;
    ZRVHeartbeat* m_heartbeat = nullptr;
};

// The end of a join once the client manager stopped connecting: 0 when it
// is connected (the session stays); otherwise the session is disconnected and
// destroyed and the join error is returned: 2 cancelled, 3 protocol version,
// 9 password, 4 name, kind or reserved word, 6 anything else.
int ONLINE_FinishJoin(bool cancelled);

// The in-game remote input source (owned by the online game).
class CInputPeer;
void ONLINE_SetInputPeer(CInputPeer* peer);
CInputPeer* ONLINE_GetInputPeer();

// A pause-menu request to the other terminals and its awaited reply.
using OnlineMenuReplyFn = void (*)(int result);
struct OnlineMenuRequest {
    std::uint8_t pending = 0;
    std::int32_t kind = 0; // 0..2
    std::int32_t side = 0;
    OnlineMenuReplyFn reply = nullptr;
};
// Reply message: result, kind, terminal index, side in bit 0 of byte 3.
struct OnlineMenuReply {
    std::uint8_t bytes[4];
};
static_assert(sizeof(OnlineMenuReply) == 4);

void ONLINE_ResetMenuRequest(OnlineMenuRequest* record);
bool ONLINE_IsValidMenuRequestKind(int kind);
bool ONLINE_CanSendMenuRequest(const OnlineMenuRequest* record, int kind, int side,
                               OnlineMenuReplyFn reply);
// localterminal: this machine's terminal number (kept by the online set-up).
bool ONLINE_OnMenuRequestReply(OnlineMenuRequest* record, const OnlineMenuReply& reply,
                               int localterminal);

// Controller-slot table: 2 sides x 3 slots, side 0 first; 0 free, 1-13 a
// terminal, 14 reserved.
constexpr int ONLINE_SLOTS = 3;
constexpr std::uint8_t ONLINE_RESERVED = 14;
struct OnlineSlotTable {
    std::uint8_t bytes[2 * ONLINE_SLOTS];
};
static_assert(sizeof(OnlineSlotTable) == 6);
// Change record: taken (1) or refused (0), slot, terminal, bit 24 the side.
struct OnlineSlotChange {
    std::uint8_t bytes[4];
};
static_assert(sizeof(OnlineSlotChange) == 4);

// Slot-change word: bits 0-7 slot, bit 8 take, bit 9 side, bits 10-17 terminal.
constexpr std::uint32_t ONLINE_SlotWord(int slot, bool take, int side, int terminal) {
    return std::uint32_t(slot & 0xFF) | (take ? 0x100u : 0u) | (side ? 0x200u : 0u) |
           (std::uint32_t(terminal & 0xFF) << 10);
}

void ONLINE_ResetSlotTable(OnlineSlotTable* table);
int ONLINE_ReleaseSlotsOf(OnlineSlotTable* table, int terminal);
bool ONLINE_ApplySlotChange(OnlineSlotTable* table, std::uint32_t word, OnlineSlotChange* out);
bool ONLINE_ReserveSlot(OnlineSlotTable* table, int side, int slot);
bool ONLINE_UnreserveSlot(OnlineSlotTable* table, int side, int slot);

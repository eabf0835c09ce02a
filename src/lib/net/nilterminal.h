// Terminal managers: one end of a networked session. The server is terminal
// 0, listens and relays all traffic; a client connects to one server and
// gets its index from it. Each manager keeps a record per terminal, owns the
// stream table with the control stream 0, runs the handshake, tells the
// terminals who joined and left, measures round trips and informs listeners.
#pragma once

#include "lib/net/nilstream.h"

#include <cstdint>

// Terminal events.
enum : int {
    NILXTERM_CONNECTED = 0,
    NILXTERM_LOST = 1,
    NILXTERM_VALUE = 2,
};

// Control message types (stream 0) and handshake kinds.
enum : int {
    NILXCTRL_JOINED = 3,
    NILXCTRL_LEFT = 4,
    NILXCTRL_PROBE = 5,
    NILXCTRL_ECHO = 6,
    NILXCTRL_VALUE = 7,
    NILXCTRL_LOSTNOTICE = -2,
    NILXHELLO = 1,
    NILXWELCOME = 2,
};

// A client's refusal reason beyond the login results: the server took the
// login and then closed the link before welcoming it, as a server does that
// takes no more terminals (the game has its players).
constexpr int NILX_REFUSED_FULL = 7;

class NILXTerminalListener {
public:
    virtual ~NILXTerminalListener() = default;
    virtual void OnTerminalEvent(int event, const NILXTerminalInfo& info) = 0;

    NILXTerminalListener* m_newer = nullptr;
    NILXTerminalListener* m_older = nullptr;
};

class NILXTerminalManagerNode;

class NILXTerminalRecord final : public NetObject, public NILConnectionSink {
public:
    enum State { kFree = 0, kConnecting = 1, kHandshaking = 2, kConnected = 5 };

    NILXTerminalRecord(NILXTerminalManagerNode* manager, int index);
    ~NILXTerminalRecord();
    // The server side of the handshake.
    int OnConnectionEvent(int code, const std::uint8_t* data, int length) override;
    void Attach(NILConnection* connection);
    // Free again, with no value.
    void Clear();

    NILXTerminalManagerNode* m_manager;
    int m_state = kFree;
    NILXTerminalInfo m_info;
    NILConnection* m_connection = nullptr;
    std::int32_t m_value = 0;
};

class NILXTerminalManagerNode : public NetObject,
                                public NILConnectionOwner,
                                public NILXUtility,
                                public NILXStreamReceiver {
public:
    static constexpr int kControlQueue = 100, kControlBuffer = 35;

    ~NILXTerminalManagerNode() override;

    bool OnIncomingConnection(NILConnection* connection) override = 0;
    virtual void SendTick(int terminal) = 0;
    virtual void OnTerminalConnected(NILConnection* connection, const NILXTerminalInfo& info);
    virtual void OnTerminalLost(int terminal);
    // Listen takes terminals again (the first call starts the listener).
    // StopListening takes no more, but the listener goes on answering: a
    // terminal that comes then, or finds no free record, is refused at once
    // after its login (the client reads it as refusal reason 7) instead of
    // waiting for its link's time-out.
    virtual bool Listen();
    virtual void StopListening();
    virtual bool IsConnecting() const { return false; }
    // The control stream's receiver.
    virtual int OnControlMessage(NILXStreamReader* reader) = 0;

    // The control stream's utility.
    bool WantsDataFrom(int terminal, NILXIncoming* out) override;
    bool ReleaseIncoming(int) override { return true; }
    bool IsOwned() const override { return false; }
    int OnData(NILXStreamReader* reader) override { return OnControlMessage(reader); }

    int AddListener(NILXTerminalListener* listener);
    void RemoveListener(NILXTerminalListener* listener);
    void Notify(int event, const NILXTerminalInfo& info);
    int GetConnectedTerminals(NILXTerminalInfo* out, int max);
    std::int32_t GetTerminalValue(int terminal) const;
    // -1 gives "All"; an index outside the session gives null.
    const NILXTerminalInfo* GetTerminal(int index) const;

    NILXStreamManager* GetStreamManager() const { return m_streams; }
    int ConnectedCount() const { return m_connected; }
    int LocalIndex() const { return m_local; }
    int TerminalCount() const { return m_count; }
    NILXTerminalRecord* Record(int i) const { return m_records[i]; }
    NILListener* GetListener() const { return m_listener; }

protected:
    NILXTerminalManagerNode(int port, int terminals, int slots, const std::uint32_t* addresses,
                            int count, int local);
    void AddLocalTerminal();
    void RemoveLocalTerminal();
    int FindFreeRecord() const;
    // A failed write drops the message and the peers that stalled the stream.
    bool WriteControl(int to, int type, const void* payload, int length);
    void SetLocalInfo(NILXTerminalInfo& info, const char* user, int port);
    bool ValidIndex(int i) const { return i >= 0 && i < m_count; }

    int m_connected = 0;
    NILXStreamManager* m_streams = nullptr;
    NILXStreamWriter* m_control = nullptr;
    int m_port;
    int m_count;
    NILXTerminalRecord** m_records = nullptr;
    NILListener* m_listener = nullptr;
    bool m_listening = false; // the listener runs
    bool m_taking = true;     // new terminals are taken
    int m_local;
    int m_listeners = 0;
    NILXTerminalListener* m_newest = nullptr;
    NILXTerminalListener* m_oldest = nullptr;
    NILXTerminalListener* m_cursor = nullptr; // the notification's next listener
};

class NILXTerminalManagerServer final : public NILXTerminalManagerNode {
public:
    NILXTerminalManagerServer(const char* user, int port, int terminals, int slots,
                              const std::uint32_t* addresses, int count);
    ~NILXTerminalManagerServer() override;

    bool OnIncomingConnection(NILConnection* connection) override;
    void SendTick(int terminal) override;
    void OnTerminalConnected(NILConnection* connection, const NILXTerminalInfo& info) override;
    void OnTerminalLost(int terminal) override;
    int OnControlMessage(NILXStreamReader* reader) override;
    void OnTickEcho(NILXStreamReader* reader);
};

class NILXTerminalManagerClient final : public NILXTerminalManagerNode, public NILConnectionSink {
public:
    enum State {
        kDisconnected = 0,
        kConnecting = 1,
        kHandshaking = 2,
        kFailed = 3,
        kRefused = 4,
        kConnected = 5
    };

    NILXTerminalManagerClient(const char* user, const char* host, int port, int localport,
                              int terminals, int slots);
    ~NILXTerminalManagerClient() override;

    bool OnIncomingConnection(NILConnection*) override { return false; }
    void SendTick(int) override {}
    bool IsConnecting() const override { return m_state == kConnecting || m_state == kHandshaking; }
    int OnControlMessage(NILXStreamReader* reader) override;
    // The client side of the handshake.
    int OnConnectionEvent(int code, const std::uint8_t* data, int length) override;

    int GetState() const { return m_state; }
    // The login result of a refusal (1-6; 6 when the host gave no answer),
    // or NILX_REFUSED_FULL.
    int GetFailureReason() const { return m_reason; }

private:
    int OnWelcome(const std::uint8_t* data, int length);

    int m_state = kConnecting;
    int m_reason = 0;
};

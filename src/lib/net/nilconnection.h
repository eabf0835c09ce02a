// The layer's connection and listener over the SDK: a connection finds its
// peer with game-connect on UDP, wraps the comm module in a game link, runs
// the login handshake and then carries the stream switches' packets; a
// listener turns every accepted comm module into a new connection.
#pragma once

#include "lib/net/gameconnect.h"
#include "lib/net/gamelink.h"
#include "lib/net/nil.h"

#include <cstdint>

class NILConnection;

// Connection events: 0 data, -1 up, -2 lost (length 1 when the peer closed
// it with its disconnect record, 0 when the link failed or went silent), -3
// refused by the host (the host's reply, or length -1 after a time-out), -4
// connect failed.
class NILConnectionSink {
public:
    // For data: 0 consumed, positive keeps it pending (offered again),
    // negative closes the connection (the peer broke the protocol).
    virtual int OnConnectionEvent(int code, const std::uint8_t* data, int length) = 0;

protected:
    ~NILConnectionSink() = default;
};

class NILConnectionOwner {
public:
    // False when the owner has no room (the connection then deletes itself).
    virtual bool OnIncomingConnection(NILConnection* connection) = 0;

protected:
    ~NILConnectionOwner() = default;
};

class NILConnection : public NILTransport {
public:
    virtual bool Connect(const char* host, int port) = 0;
    virtual void Disconnect() = 0;
    virtual bool Send(const void* data, int length) = 0;
    virtual int GetMaxPayload() const = 0;

    NILConnectionSink* m_sink = nullptr;
};

class NILListener : public NILTransport {
public:
    virtual bool Listen(int port) = 0;
    virtual void StopListening() = 0;

    NILConnectionOwner* m_owner = nullptr;
};

// NIL packet classes.
enum : std::uint8_t {
    NILPACKET_DATA = 0,
    NILPACKET_DISCONNECT = 2,
    NILPACKET_HANDSHAKE = 3,
};

class NILConnectionLarkwire final : public NILConnection {
public:
    static constexpr int kMaxPayload = 219;
    enum State { kClosed = 0, kConnecting = 1, kHandshaking = 2, kConnected = 3 };

    NILConnectionLarkwire();
    // The accepting form: takes the record (and its online module).
    NILConnectionLarkwire(NILConnectionOwner* owner, GameConnect* record, CommModule* module);
    ~NILConnectionLarkwire() override;

    bool Connect(const char* host, int port) override;
    void Disconnect() override;
    bool Send(const void* data, int length) override;
    int GetMaxPayload() const override { return kMaxPayload; }
    int GetState() const { return m_state; }

private:
    void Receive();
    void LinkUp(CommModule* module);
    bool Handshake(const std::uint8_t* payload, int length);
    bool SendRecord(std::uint8_t kind, const void* data, int length);
    // Ends the step: nothing may touch the connection afterwards. told: the
    // peer closed it.
    void Close(bool told = false);
    void Teardown();
    std::uint32_t Timeout() const;

    NILIdleTaskMember<NILConnectionLarkwire, &NILConnectionLarkwire::Receive> m_item;
    GameConnect* m_connect = nullptr;
    GameLink* m_link = nullptr;
    // One game-link record: size, kind, length, then the class and payload.
    std::uint8_t m_record[GAMELINK_RECORDHEADER + 256] = {};
    std::uint32_t m_start = 0, m_activity = 0;
    int m_state = kClosed;
    NILConnectionOwner* m_owner = nullptr;
};

class NILListenerLarkwire final : public NILListener {
public:
    // addresses null: one record listening on every local address.
    NILListenerLarkwire(const std::uint32_t* addresses, int count);
    ~NILListenerLarkwire() override;

    bool Listen(int port) override;
    void StopListening() override;
    bool IsListening() const { return m_listening; }

private:
    void Accept();

    NILIdleTaskMember<NILListenerLarkwire, &NILListenerLarkwire::Accept> m_item;
    GameConnect** m_records = nullptr;
    std::uint32_t* m_addresses = nullptr;
    char (*m_texts)[64] = nullptr;
    int m_count = 0;
    int m_port = 0;
    bool m_list = false;
    bool m_listening = false;
};

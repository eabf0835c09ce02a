/*
 * Runs a link to one peer, or a set of listening records, from the idle task. A connection goes
 * from looking for its peer, through a login exchange, to carrying data; Receive does the work of
 * each step, and Close reports failures to the sink. A record that could not be handed over stays
 * in m_record, whose length byte is non-zero while one is pending. The listener polls its records
 * and gives each one that came online to a new connection, which deletes itself if it fails before
 * a sink has taken it.
 */
#include "lib/net/nilconnection.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLinkBuffer = 8192;
constexpr int kReadsPerStep = 6;
constexpr int kConnectUdp = 0x102, kListenUdp = 0x101;

} // namespace

NILConnection* NILNetConfig::MakeConnection() {
    return new NILConnectionLarkwire();
}

NILListener* NILNetConfig::MakeListener(const std::uint32_t* addresses, int count) {
    if (addresses && count <= 0)
        DEBUG_fatal("NILNetConfig::MakeListener - empty address list");
    return new NILListenerLarkwire(addresses, count);
}

NILConnectionLarkwire::NILConnectionLarkwire() {
    if (NILNetConfig* config = NIL_Config())
        config->AddTransport(this);
    m_record[2] = GAMELINK_USER;
    m_item.self = this;
    m_item.m_period = 2; // ticks per second / 500
    if (NIL_IdleTask())
        NIL_IdleTask()->AddTask(&m_item);
}

NILConnectionLarkwire::NILConnectionLarkwire(NILConnectionOwner* owner, GameConnect* record,
                                             CommModule* module)
    : NILConnectionLarkwire() {
    m_connect = record;
    // LinkUp reads m_owner to tell the accepting end, which waits for a login, from the connecting
    // end, which sends one, so it has to be set first.
    m_owner = owner;
    LinkUp(module);
}

NILConnectionLarkwire::~NILConnectionLarkwire() {
    // Disconnect sends and sleeps only while handshaking or connected. Close has already set
    // kClosed before it deletes the object, so that path comes through here without a send or a
    // delay.
    Disconnect();
    if (NIL_IdleTask() && NIL_IdleTask()->Contains(&m_item))
        NIL_IdleTask()->RemoveTask(&m_item);
    if (NILNetConfig* config = NIL_Config())
        config->RemoveTransport(this);
}

std::uint32_t NILConnectionLarkwire::Timeout() const {
    NILNetConfig* config = NIL_Config();
    std::int32_t seconds = config ? config->m_linktimeout : 30;
    return std::uint32_t(seconds) * 1000;
}

bool NILConnectionLarkwire::Connect(const char* host, int port) {
    if (!m_sink || m_connect)
        DEBUG_fatal("NILConnection::Connect - no sink, or already connecting");
    NILLock lock;
    char text[80];
    int n = std::snprintf(text, sizeof text, "%s:%d", host ? host : "", port);
    // Text of 64 characters or more is refused before a record exists, so the object stays closed
    // and Connect can be called again.
    if (n < 0 || n >= 64)
        return false;
    m_connect = GAMECONNECT_create();
    if (!m_connect)
        return false;
    GAMECONNECT_start(m_connect, kConnectUdp, text);
    m_state = kConnecting;
    m_start = NIL_Now();
    return true;
}

void NILConnectionLarkwire::Teardown() {
    // The link runs on a module that came from m_connect, so it is destroyed first. The null tests
    // make a second call harmless.
    if (m_link) {
        GAMELINK_destroy(m_link);
        m_link = nullptr;
    }
    if (m_connect) {
        GAMECONNECT_destroy(m_connect);
        m_connect = nullptr;
    }
    m_record[3] = 0;
    m_state = kClosed;
}

void NILConnectionLarkwire::Disconnect() {
    NILLock lock;
    if (m_state == kHandshaking || m_state == kConnected) {
        // Tell the peer, then wait a little so the record can go out before Teardown destroys the
        // link; otherwise the peer might have to sit out its time-out.
        SendRecord(NILPACKET_DISCONNECT, nullptr, 0);
        for (int i = 0; i < 20; ++i)
            NIL_Sleep(2);
    }
    Teardown();
}

bool NILConnectionLarkwire::SendRecord(std::uint8_t kind, const void* data, int length) {
    if (!m_link || length < 0 || length > kMaxPayload)
        return false;
    std::uint8_t record[GAMELINK_sendsize(kMaxPayload + 1)] = {};
    record[2] = GAMELINK_USER;
    // The length byte covers the class byte as well: 10 bytes of payload give 11, and the maximum
    // of 219 gives 220, which still fits in a byte.
    record[3] = std::uint8_t(length + 1);
    record[4] = kind;
    if (length > 0)
        std::memcpy(record + 5, data, std::size_t(length));
    return GAMELINK_send(m_link, record, 1) > 0;
}

bool NILConnectionLarkwire::Send(const void* data, int length) {
    NILLock lock;
    if (m_state != kConnected)
        return false;
    // An empty payload would reach the peer as a record of length 1, which its Receive takes as a
    // broken protocol and answers by closing.
    if (length <= 0 || length > kMaxPayload)
        DEBUG_fatal("NILConnection::Send - payload of %d bytes", length);
    return SendRecord(NILPACKET_DATA, data, length);
}

void NILConnectionLarkwire::LinkUp(CommModule* module) {
    m_link = GAMELINK_create(module, false, kLinkBuffer);
    m_state = kHandshaking;
    m_activity = NIL_Now();
    if (m_owner)
        return;
    NILNetConfig* config = NIL_Config();
    NILGameDescription* description = config ? config->m_gamedescription : nullptr;
    if (description && description->GetRecordSize() > 0) {
        int size = description->GetRecordSize();
        if (size > kMaxPayload - 1)
            DEBUG_fatal("NILConnectionLarkwire::LinkUp - login record of %d bytes", size);
        SendRecord(NILPACKET_HANDSHAKE, description->GetRecord(), size);
    } else {
        // Without a login the handshake is empty, answered by an empty one.
        SendRecord(NILPACKET_HANDSHAKE, nullptr, 0);
    }
}

// Runs at both ends on what the other side sent. The host replies even when it refuses, so the
// peer can learn why, and then returns false, which makes Receive close. The connecting end sends
// nothing back and lets its own CheckLogin judge the reply. Without a game description just an
// empty handshake is accepted.
bool NILConnectionLarkwire::Handshake(const std::uint8_t* payload, int length) {
    NILNetConfig* config = NIL_Config();
    NILGameDescription* description = config ? config->m_gamedescription : nullptr;
    if (description) {
        const void* reply = nullptr;
        int replylength = 0;
        bool accepted = description->CheckLogin(payload, length, &reply, &replylength);
        if (replylength > 0 && reply && m_owner)
            SendRecord(NILPACKET_HANDSHAKE, reply,
                       replylength < kMaxPayload ? replylength : kMaxPayload);
        if (!accepted)
            return false;
    } else {
        if (length != 0)
            return false;
        if (m_owner)
            SendRecord(NILPACKET_HANDSHAKE, nullptr, 0);
    }
    // Set before the owner is asked, so that the owner can already call Send from
    // OnIncomingConnection.
    m_state = kConnected;
    if (m_owner && !m_owner->OnIncomingConnection(this)) {
        // Tell the peer at once rather than let it wait for the time-out.
        SendRecord(NILPACKET_DISCONNECT, nullptr, 0);
        return false;
    }
    if (m_sink)
        m_sink->OnConnectionEvent(-1, nullptr, 0);
    return true;
}

void NILConnectionLarkwire::Close(bool told) {
    // Teardown resets the state and the pending length, and the sink may delete this connection
    // from its event. What the event needs is therefore copied first, and no member is touched
    // after the call.
    int state = m_state;
    int pending = m_record[3];
    std::uint8_t reply[256];
    if (pending > 1)
        std::memcpy(reply, m_record + 5, std::size_t(pending - 1));
    Teardown();
    switch (state) {
    case kConnected:
        if (!m_sink && m_owner) {
            // No sink has taken this accepted connection, so nobody else would delete it.
            delete this;
            return;
        }
        if (m_sink)
            m_sink->OnConnectionEvent(-2, nullptr, told ? 1 : 0);
        return;
    case kHandshaking:
        if (m_owner) {
            delete this;
            return;
        }
        // The pending length counts the class byte too: 11 pending means 10 bytes of reply. With
        // nothing pending, as after a time-out, the length is -1.
        if (m_sink)
            m_sink->OnConnectionEvent(-3, pending > 0 ? reply : nullptr,
                                      pending > 0 ? pending - 1 : -1);
        return;
    case kConnecting:
        if (m_sink)
            m_sink->OnConnectionEvent(-4, nullptr, 0);
        return;
    default:
        return;
    }
}

void NILConnectionLarkwire::Receive() {
    std::uint32_t now = NIL_Now();
    std::uint32_t timeout = Timeout();
    if (m_link) {
        // Unsigned subtraction stays right when the clock wraps: activity 0xFFFFFF00 and now 0x100
        // give 512. After LinkUp only a received record renews m_activity.
        if (now - m_activity > timeout) {
            Close();
            return;
        }
        // Each pass first handles the record in m_record, then reads the next. Six reads are the
        // limit per step, so with one held over from before, at most seven records are handled and
        // the rest wait.
        for (int reads = 0;; ++reads) {
            int length = m_record[3];
            if (length > 0) {
                std::uint8_t kind = m_record[4];
                if (kind == NILPACKET_DISCONNECT) {
                    Close(true);
                    return;
                }
                if (kind == NILPACKET_HANDSHAKE) {
                    if (m_state != kHandshaking || !Handshake(m_record + 5, length - 1)) {
                        Close();
                        return;
                    }
                    m_record[3] = 0;
                } else {
                    if (m_state != kConnected || length < 2 || !m_sink) {
                        Close();
                        return;
                    }
                    int r = m_sink->OnConnectionEvent(0, m_record + 5, length - 1);
                    if (r < 0) {
                        Close();
                        return;
                    }
                    // The length byte stays set, so the next step offers this record again before
                    // anything new is read.
                    if (r > 0)
                        return;
                    m_record[3] = 0;
                }
            }
            // The sink may have called Disconnect from its event, which leaves no link to read.
            if (reads >= kReadsPerStep || !m_link)
                return;
            if (GAMELINK_recv(m_link, m_record, 1) <= 0) {
                m_record[3] = 0;
                // A module that left the online state once its packets are read
                // is a lost link: no need to wait for the time-out.
                if (m_link->module->status() != COMM_ONLINE)
                    Close();
                return;
            }
            m_activity = NIL_Now();
            if (m_record[2] != GAMELINK_USER) {
                PRINT(PRINT_CONNECTION, "Hey I got from larkwiresdk %d\n", 1);
                PRINT(PRINT_CONNECTION, "mReceivedPacket.head.kind != GAME_PACKET_USER %d\n",
                      m_record[2]);
                PRINT(PRINT_CONNECTION, "length = %d\n", m_record[3]);
                const std::uint8_t* p = m_record + 4;
                PRINT(PRINT_CONNECTION, "streamid =%d, fromid=%d\n", p[0], p[1]);
                PRINT(PRINT_CONNECTION, "toid=%d, type=%d\n", p[2], p[3]);
                PRINT(PRINT_CONNECTION, "totalLength=%d %d %d %d, length=%d\n", p[4], p[5], p[6],
                      p[7], p[8]);
                Close();
                return;
            }
        }
    }
    if (m_connect) {
        if (CommModule* module = GAMECONNECT_update(m_connect)) {
            LinkUp(module);
            return;
        }
        if (now - m_start > timeout)
            Close();
    }
}

NILListenerLarkwire::NILListenerLarkwire(const std::uint32_t* addresses, int count) {
    if (NILNetConfig* config = NIL_Config())
        config->AddTransport(this);
    m_item.self = this;
    m_list = addresses != nullptr;
    m_count = m_list ? count : 1;
    m_records = static_cast<GameConnect**>(
        NET_AllocCounted("Network", sizeof(GameConnect*) * std::size_t(m_count)));
    m_texts = static_cast<char(*)[64]>(NET_AllocCounted("Network", 64 * std::size_t(m_count)));
    if (m_list) {
        m_addresses = static_cast<std::uint32_t*>(
            NET_AllocCounted("Network", sizeof(std::uint32_t) * std::size_t(m_count)));
        if (m_addresses)
            std::memcpy(m_addresses, addresses, sizeof(std::uint32_t) * std::size_t(m_count));
    }
}

NILListenerLarkwire::~NILListenerLarkwire() {
    StopListening();
    NET_FreeCounted(m_records);
    NET_FreeCounted(m_texts);
    NET_FreeCounted(m_addresses);
    if (NILNetConfig* config = NIL_Config())
        config->RemoveTransport(this);
}

bool NILListenerLarkwire::Listen(int port) {
    if (!m_owner)
        DEBUG_fatal("NILListener::Listen - no owner");
    NILLock lock;
    if (m_listening || !m_records || !m_texts || (m_list && !m_addresses))
        return false;
    for (int i = 0; i < m_count; ++i) {
        if (m_list) {
            std::uint32_t a = m_addresses[i];
            std::snprintf(m_texts[i], 64, "%u.%u.%u.%u:%d", a >> 24, a >> 16 & 255, a >> 8 & 255,
                          a & 255, port);
        } else {
            std::snprintf(m_texts[i], 64, ":%d", port);
        }
        // A record that cannot be made stays null and Accept passes over it; Listen still returns
        // true for the others.
        m_records[i] = GAMECONNECT_create();
        if (m_records[i])
            GAMECONNECT_start(m_records[i], kListenUdp, m_texts[i]);
    }
    m_port = port;
    if (NIL_IdleTask())
        NIL_IdleTask()->AddTask(&m_item);
    m_listening = true;
    return true;
}

void NILListenerLarkwire::StopListening() {
    NILLock lock;
    if (!m_listening)
        return;
    // Stop the polling before the records go, since Accept works on them. Connections already
    // accepted hold records of their own and carry on.
    if (NIL_IdleTask() && NIL_IdleTask()->Contains(&m_item))
        NIL_IdleTask()->RemoveTask(&m_item);
    m_port = 0;
    for (int i = 0; i < m_count; ++i) {
        GAMECONNECT_destroy(m_records[i]);
        m_records[i] = nullptr;
    }
    m_listening = false;
}

void NILListenerLarkwire::Accept() {
    for (int i = 0; i < m_count; ++i) {
        if (!m_records[i])
            continue;
        CommModule* module = GAMECONNECT_update(m_records[i]);
        if (!module)
            continue;
        GameConnect* record = m_records[i];
        // A new listening record takes the slot as the old one leaves with its connection;
        // otherwise this address would accept a single peer. If none can be made, the slot stays
        // null until the next Listen.
        m_records[i] = GAMECONNECT_create();
        if (m_records[i])
            GAMECONNECT_start(m_records[i], kListenUdp, m_texts[i]);
        // The new connection owns the record (and deletes itself when refused).
        if (!new NILConnectionLarkwire(m_owner, record, module))
            GAMECONNECT_destroy(record);
    }
}

/*
 * Keeps a table of the terminals in a star-shaped network, where record 0 is the server and higher
 * indexes are clients. While a link is being set up, its connection sits in a record: once open,
 * the server sends a welcome carrying the client's index and the client sends a hello. When the
 * expected message checks out, the connection moves from the record to a switch of the stream
 * manager, and further news travels as messages on control stream 0. The server announces joins,
 * losses and round-trip values there, and clients mirror them in their own tables. On both sides
 * listeners learn of changes through Notify.
 */
#include "lib/net/nilterminal.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cstring>

// Records.

NILXTerminalRecord::NILXTerminalRecord(NILXTerminalManagerNode* manager, int index)
    : m_manager(manager) {
    m_info.index = index;
}

// A connection still held here never reached a switch, so the record frees it. The sink is cleared
// first so that closing cannot call back into a half-destroyed record.
NILXTerminalRecord::~NILXTerminalRecord() {
    if (m_connection) {
        m_connection->m_sink = nullptr;
        delete m_connection;
    }
}

void NILXTerminalRecord::Attach(NILConnection* connection) {
    if (m_connection)
        DEBUG_fatal("NILXTerminalRecord::Attach - record %d holds a connection", m_info.index);
    m_state = kConnecting;
    m_connection = connection;
    connection->m_sink = this;
}

// Leaves m_info alone: the index has to survive for the next user of the record, and callers still
// pass the old info to listeners after clearing.
void NILXTerminalRecord::Clear() {
    m_state = kFree;
    m_value = 0;
}

// Server side of the handshake. The states run kConnecting, kHandshaking, kConnected, and an event
// that arrives in the wrong state is answered with -1.
int NILXTerminalRecord::OnConnectionEvent(int code, const std::uint8_t* data, int length) {
    // The calls made from here take the lock again, so it must be one that the same thread can
    // enter more than once.
    NILLock lock;
    switch (code) {
    case -1: {
        if (m_state != kConnecting || !m_connection)
            return -1;
        m_state = kHandshaking;
        // Layout: one type byte, four bytes of index in little-endian order, then the server's
        // info from offset 5.
        std::uint8_t welcome[5 + NILX_TERMINALINFOMAX];
        welcome[0] = NILXWELCOME;
        LE_store32(welcome + 1, std::uint32_t(m_info.index));
        const NILXTerminalInfo* server = m_manager->GetTerminal(0);
        int n = 5 + NILX_WriteTerminalInfo(*server, welcome + 5);
        m_connection->Send(welcome, n);
        return 0;
    }
    case 0: {
        NILXTerminalInfo hello;
        if (m_state != kHandshaking || length < 1 || data[0] != NILXHELLO ||
            NILX_ReadTerminalInfo(data + 1, length - 1, &hello) < 0)
            return -1; // the connection closes and reports -2 here
        m_info.CopyFrom(hello);
        m_state = kConnected;
        // The record lets go of the connection before the manager passes it to a switch. If both
        // held it, the record's destructor would delete a connection still in use.
        NILConnection* connection = m_connection;
        m_connection = nullptr;
        m_manager->OnTerminalConnected(connection, m_info);
        return 0;
    }
    default: {
        // Lost, failed or refused before the terminal joined: the record is free again.
        NILConnection* connection = m_connection;
        m_connection = nullptr;
        Clear();
        if (connection) {
            connection->m_sink = nullptr;
            delete connection; // the connection's last act was this call
        }
        return 0;
    }
    }
}

// The common part.

NILXTerminalManagerNode::NILXTerminalManagerNode(int port, int terminals, int slots,
                                                 const std::uint32_t* addresses, int count,
                                                 int local)
    : m_port(port), m_count(terminals), m_local(local) {
    // Two is the minimum because index 0 is the server and the client constructor uses record 1 at
    // once.
    if (terminals < 2 || terminals > NILX_MAXTERMINALS)
        DEBUG_fatal("NILXTerminalManagerNode - %d terminals", terminals);
    m_records = static_cast<NILXTerminalRecord**>(NET_AllocCounted(
        "NILXTerminalRecords", sizeof(NILXTerminalRecord*) * std::size_t(terminals)));
    for (int i = 0; i < terminals; ++i)
        m_records[i] = new NILXTerminalRecord(this, i);
    // One stream more than the requested slots, as the control stream takes number 0.
    m_streams = new NILXStreamManager(this, terminals, slots + 1, local);
    NILXStream* control = m_streams->CreateStream(
        0, -1, new NILXStreamBufferFixedSize(kControlQueue, kControlBuffer), kControlQueue, this);
    m_control = control->Writer();
    if (NILNetConfig* config = NIL_Config())
        m_listener = config->MakeListener(addresses, count);
    if (m_listener)
        m_listener->m_owner = this;
}

// The listener goes first so that no new connection can arrive while the table is torn down. The
// streams go before the records, and the array is released by the counterpart of its counted
// allocation.
NILXTerminalManagerNode::~NILXTerminalManagerNode() {
    NILLock lock;
    if (m_listener && m_listening)
        m_listener->StopListening();
    delete m_listener;
    m_listener = nullptr;
    m_streams->ReleaseStream(m_control);
    delete m_streams;
    for (int i = 0; i < m_count; ++i)
        delete m_records[i];
    NET_FreeCounted(m_records);
}

void NILXTerminalManagerNode::SetLocalInfo(NILXTerminalInfo& info, const char* user, int port) {
    info.SetName(user);
    info.address = NIL_Config() ? NIL_Config()->GetLocalAddress() : 0;
    info.port = std::uint32_t(port);
}

// Calling this again after a failed attempt retries; once the listener is open, it just turns
// admission back on.
bool NILXTerminalManagerNode::Listen() {
    NILLock lock;
    m_taking = true;
    if (!m_listening)
        m_listening = m_listener && m_listener->Listen(m_port);
    return m_listening;
}

// The listener stays open; only m_taking changes, and the server then turns newcomers away in
// OnIncomingConnection. A later Listen therefore needs no new socket setup.
void NILXTerminalManagerNode::StopListening() {
    NILLock lock;
    m_taking = false;
}

bool NILXTerminalManagerNode::WantsDataFrom(int terminal, NILXIncoming* out) {
    if (!NILX_WantsDataFrom(m_streams, terminal, false))
        return false;
    out->buffersize = 0;
    out->queuesize = 1;
    out->receiver = this;
    return true;
}

void NILXTerminalManagerNode::AddLocalTerminal() {
    m_streams->AddLocalSwitch(m_local);
    m_records[m_local]->m_state = NILXTerminalRecord::kConnected;
    ++m_connected;
    Notify(NILXTERM_CONNECTED, m_records[m_local]->m_info);
}

void NILXTerminalManagerNode::RemoveLocalTerminal() {
    m_streams->RemoveLocalSwitch();
    --m_connected;
    Notify(NILXTERM_LOST, m_records[m_local]->m_info);
}

// Starts at 1 because record 0 belongs to the server. Returns -1 when the table is full.
int NILXTerminalManagerNode::FindFreeRecord() const {
    for (int i = 1; i < m_count; ++i)
        if (m_records[i]->m_state == NILXTerminalRecord::kFree && !m_records[i]->m_connection)
            return i;
    return -1;
}

// Returns true only if the message was queued. Having no readers gives false quietly, while any
// other result is treated as a full ring and leads to kicking the terminals that block it.
bool NILXTerminalManagerNode::WriteControl(int to, int type, const void* payload, int length) {
    int r = m_control->Write(to, type, payload, length);
    if (r == NILXWRITE_DONE || r == NILXWRITE_NOREADERS)
        return r == NILXWRITE_DONE;
    PRINT(PRINT_CONNECTION, "TermMan Stream Output Buffer Full\n");
    // The terminals that have not taken the oldest message hold the ring.
    int tail = m_control->Stream()->Tail();
    for (int t = 0; t < m_count; ++t) {
        NILXExternalSwitch* sw = m_streams->ExternalSwitch(t);
        NILXStreamReader* reader = sw ? sw->OutReader(0) : nullptr;
        // A reader standing at the tail still needs the oldest message, so its slot cannot be
        // reused. With the tail at 40, a terminal at 40 is kicked and one at 43 is left alone.
        if (reader && reader->HasNode() && reader->Position() == tail)
            sw->Kick();
    }
    return false;
}

void NILXTerminalManagerNode::OnTerminalConnected(NILConnection* connection,
                                                  const NILXTerminalInfo& info) {
    NILLock lock;
    m_streams->AddExternalSwitch(connection, info.index);
    ++m_connected;
    Notify(NILXTERM_CONNECTED, info);
}

void NILXTerminalManagerNode::OnTerminalLost(int terminal) {
    NILLock lock;
    if (!ValidIndex(terminal))
        return;
    m_streams->RemoveExternalSwitch(terminal);
    if (m_records[terminal]->m_state == NILXTerminalRecord::kConnected)
        --m_connected;
    // Listeners are told before Clear, so during the callback the record still shows its last
    // state and value.
    Notify(NILXTERM_LOST, m_records[terminal]->m_info);
    m_records[terminal]->Clear();
}

// Replays a connected event for each terminal already present, to the new listener alone, so it
// need not ask for the current list. The result is the table size, not the number connected.
int NILXTerminalManagerNode::AddListener(NILXTerminalListener* listener) {
    NILLock lock;
    NIL_LinkNewest(listener, m_newest, m_oldest);
    ++m_listeners;
    for (int i = 0; i < m_count; ++i)
        if (m_records[i]->m_state == NILXTerminalRecord::kConnected)
            listener->OnTerminalEvent(NILXTERM_CONNECTED, m_records[i]->m_info);
    return m_count;
}

void NILXTerminalManagerNode::RemoveListener(NILXTerminalListener* listener) {
    NILLock lock;
    // A listener of another manager (or none) keeps its links: unlinking it
    // here would write through them into that list.
    NILXTerminalListener* l = m_oldest;
    while (l && l != listener)
        l = l->m_newer;
    if (!l)
        return;
    // A Notify pass may be about to visit this listener. With A, B and C linked, if A removes B
    // during its callback, the cursor moves from B to C and the pass never touches B.
    if (m_cursor == listener)
        m_cursor = listener->m_newer;
    NIL_Unlink(listener, m_newest, m_oldest);
    --m_listeners;
}

void NILXTerminalManagerNode::Notify(int event, const NILXTerminalInfo& info) {
    // The info may be a record that a listener changes: pass a copy.
    NILXTerminalInfo copy = info;
    // A callback may trigger another Notify. Saving and restoring the cursor lets the outer pass
    // carry on from its own place after the inner one has finished.
    NILXTerminalListener* saved = m_cursor;
    for (NILXTerminalListener* l = m_oldest; l; l = m_cursor) {
        m_cursor = l->m_newer;
        l->OnTerminalEvent(event, copy);
    }
    m_cursor = saved;
}

// Fills out in index order and stops at max entries, or as soon as m_connected terminals have been
// found.
int NILXTerminalManagerNode::GetConnectedTerminals(NILXTerminalInfo* out, int max) {
    NILLock lock;
    int n = 0;
    for (int i = 0; i < m_count && n < max && n < m_connected; ++i)
        if (m_records[i]->m_state == NILXTerminalRecord::kConnected)
            out[n++] = m_records[i]->m_info;
    return n;
}

std::int32_t NILXTerminalManagerNode::GetTerminalValue(int terminal) const {
    return ValidIndex(terminal) ? m_records[terminal]->m_value : 0;
}

// NILX_ALL yields the shared info that stands for everybody; any other index outside the table
// yields null.
const NILXTerminalInfo* NILXTerminalManagerNode::GetTerminal(int index) const {
    if (index == NILX_ALL)
        return &NILX_All();
    return ValidIndex(index) ? &m_records[index]->m_info : nullptr;
}

// Server.

NILXTerminalManagerServer::NILXTerminalManagerServer(const char* user, int port, int terminals,
                                                     int slots, const std::uint32_t* addresses,
                                                     int count)
    : NILXTerminalManagerNode(port, terminals, slots, addresses, count, 0) {
    NILLock lock;
    // Must come before Listen, because the welcome sent to a client carries the info of record 0.
    SetLocalInfo(m_records[0]->m_info, user, port);
    AddLocalTerminal();
    Listen();
}

// Drops the clients here, while the server's own OnTerminalLost still applies. With clients 1 and
// 2, losing 1 sends a LEFT that 2 can read; losing 2 leaves the server alone, so nothing is sent.
NILXTerminalManagerServer::~NILXTerminalManagerServer() {
    NILLock lock;
    for (int i = 1; i < m_count; ++i)
        if (m_records[i]->m_state == NILXTerminalRecord::kConnected)
            OnTerminalLost(i);
    RemoveLocalTerminal();
}

// On true a record has taken over the connection and become its sink; on false the connection is
// left untouched.
bool NILXTerminalManagerServer::OnIncomingConnection(NILConnection* connection) {
    NILLock lock;
    int i = m_taking ? FindFreeRecord() : -1;
    if (i < 0)
        return false;
    m_records[i]->Attach(connection);
    return true;
}

void NILXTerminalManagerServer::SendTick(int terminal) {
    std::uint8_t tick[4];
    LE_store32(tick, NIL_Now());
    WriteControl(terminal, NILXCTRL_PROBE, tick, 4);
}

// Order matters. If 1 and 2 are connected and 3 joins, 1 and 2 are told about 3 first, then 3 gets
// its switch, then it is sent one JOINED each for 1 and 2, and last a probe. Announcing before the
// switch exists keeps 3 from being told about itself.
void NILXTerminalManagerServer::OnTerminalConnected(NILConnection* connection,
                                                    const NILXTerminalInfo& info) {
    NILLock lock;
    std::uint8_t message[4 + NILX_TERMINALINFOMAX];
    // The server counts as one, so more than 1 means at least one other client is there to hear
    // it.
    if (m_connected > 1) {
        LE_store32(message, 0);
        int n = 4 + NILX_WriteTerminalInfo(info, message + 4);
        WriteControl(NILX_ALL, NILXCTRL_JOINED, message, n);
    }
    NILXTerminalManagerNode::OnTerminalConnected(connection, info);
    for (int i = 1; i < m_count; ++i) {
        NILXTerminalRecord* r = m_records[i];
        // The newcomer's record is already marked connected by the handshake, so it has to be
        // skipped by index.
        if (i == info.index || r->m_state != NILXTerminalRecord::kConnected)
            continue;
        LE_store32(message, std::uint32_t(r->m_value));
        int n = 4 + NILX_WriteTerminalInfo(r->m_info, message + 4);
        WriteControl(info.index, NILXCTRL_JOINED, message, n);
    }
    SendTick(info.index);
}

void NILXTerminalManagerServer::OnTerminalLost(int terminal) {
    NILLock lock;
    if (terminal <= 0 || !ValidIndex(terminal))
        return;
    // The switch is removed and the count lowered first, so LEFT is written only if another client
    // remains: a count of 3 falls to 2 and it is sent, while 2 falls to 1 and it is not.
    NILXTerminalManagerNode::OnTerminalLost(terminal);
    if (m_connected > 1) {
        std::uint8_t index[4];
        LE_store32(index, std::uint32_t(terminal));
        WriteControl(NILX_ALL, NILXCTRL_LEFT, index, 4);
    }
}

int NILXTerminalManagerServer::OnControlMessage(NILXStreamReader* reader) {
    // The sender is taken from the stream, not from the payload, so a client can report only its
    // own loss or echo. The range check also covers the table access in OnTickEcho.
    int from = reader->From();
    if (from <= 0 || !ValidIndex(from))
        return 0;
    switch (reader->Type()) {
    case NILXCTRL_LOSTNOTICE:
        OnTerminalLost(from);
        break;
    case NILXCTRL_ECHO:
        OnTickEcho(reader);
        break;
    default:
        break; // nothing else is a client's to say: dropped
    }
    return 0;
}

void NILXTerminalManagerServer::OnTickEcho(NILXStreamReader* reader) {
    if (reader->TotalLength() != 4)
        return;
    int from = reader->From();
    std::uint32_t then = LE_load32(reader->Data());
    // The echo returns the server's own clock reading, so the two clocks need not agree. Unsigned
    // subtraction survives a wrap: sent at 0xFFFFFFF0 and back at 0x10 gives 32. A negative
    // result, meaning a reading later than now, is dropped below.
    std::int64_t rtt = std::int64_t(std::int32_t(NIL_Now() - then)) * 1000 / 1000;
    if (rtt < 0 || m_records[from]->m_state != NILXTerminalRecord::kConnected)
        return;
    // Stored before Notify, since the event carries just the info and a listener has to fetch the
    // number with GetTerminalValue.
    m_records[from]->m_value = std::int32_t(rtt);
    std::uint8_t message[8];
    LE_store32(message, std::uint32_t(from));
    LE_store32(message + 4, std::uint32_t(rtt));
    WriteControl(NILX_ALL, NILXCTRL_VALUE, message, 8);
    Notify(NILXTERM_VALUE, m_records[from]->m_info);
}

// Client.

NILXTerminalManagerClient::NILXTerminalManagerClient(const char* user, const char* host, int port,
                                                     int localport, int terminals, int slots)
    : NILXTerminalManagerNode(localport, terminals, slots, nullptr, 0, 1) {
    // The client sits in record 1 provisionally; OnWelcome moves it to the index the server
    // assigns.
    NILLock lock;
    SetLocalInfo(m_records[1]->m_info, user, localport);
    NILConnection* connection = NIL_Config() ? NIL_Config()->MakeConnection() : nullptr;
    if (!connection) {
        m_state = kFailed;
        return;
    }
    connection->m_sink = this;
    // Record 0 owns the connection until the welcome, although the sink is the client itself. If
    // the login fails, the connection stays there and is deleted with the record.
    m_records[0]->m_connection = connection;
    if (!connection->Connect(host, port))
        m_state = kFailed;
}

NILXTerminalManagerClient::~NILXTerminalManagerClient() {
    NILLock lock;
    if (m_records[0]->m_state == NILXTerminalRecord::kConnected)
        OnTerminalLost(0);
    if (m_state == kConnected)
        RemoveLocalTerminal();
}

int NILXTerminalManagerClient::OnConnectionEvent(int code, const std::uint8_t* data, int length) {
    NILLock lock;
    NILConnection* connection = m_records[0]->m_connection;
    switch (code) {
    case -1: {
        if (m_state != kConnecting || !connection)
            return -1;
        std::uint8_t hello[1 + NILX_TERMINALINFOMAX];
        hello[0] = NILXHELLO;
        int n = 1 + NILX_WriteTerminalInfo(m_records[1]->m_info, hello + 1);
        connection->Send(hello, n);
        m_state = kHandshaking;
        return 0;
    }
    case 0:
        return OnWelcome(data, length);
    case -2:
        // Closed by the server after the login but before the welcome: no
        // room for us (a link that failed or went silent is no refusal).
        if (m_state == kHandshaking && length == 1) {
            m_state = kRefused;
            m_reason = NILX_REFUSED_FULL;
        } else {
            m_state = kDisconnected;
        }
        return 0;
    case -3: {
        m_state = kRefused;
        NILNetConfig* config = NIL_Config();
        NILGameDescription* description = config ? config->m_gamedescription : nullptr;
        m_reason = description && length >= 0 ? description->GetLastResult() : 6;
        // A refusal never leaves the reason at zero: without a usable result from the description,
        // 6 stands in.
        if (m_reason == 0)
            m_reason = 6;
        return 0;
    }
    case -4:
        m_state = kFailed;
        return 0;
    default:
        return 0;
    }
}

// Checks everything before changing anything, so a malformed welcome leaves the table as it was.
// The index must lie from 1 to m_count - 1, as 0 is the server.
int NILXTerminalManagerClient::OnWelcome(const std::uint8_t* data, int length) {
    NILXTerminalInfo server;
    if (m_state != kHandshaking || length < 5 || data[0] != NILXWELCOME ||
        NILX_ReadTerminalInfo(data + 5, length - 5, &server) < 0)
        return -1;
    int index = std::int32_t(LE_load32(data + 1));
    if (index <= 0 || index >= m_count)
        return -1;
    // If the server assigns 3, the local info moves to record 3 and record 1 is emptied, ready for
    // whichever terminal a later JOINED places there.
    if (index != 1) {
        m_records[index]->m_info.CopyFrom(m_records[1]->m_info);
        m_records[1]->Clear();
        m_records[1]->m_info.CopyFrom(NILXTerminalInfo());
    }
    // Must be set before AddLocalTerminal, which uses m_local to pick both the switch and the
    // record.
    m_local = index;
    m_records[0]->m_info.CopyFrom(server);
    m_records[0]->m_state = NILXTerminalRecord::kConnected;
    AddLocalTerminal();
    NILConnection* connection = m_records[0]->m_connection;
    // Ownership passes to the switch, so the record must forget the connection first, just as on
    // the server side.
    m_records[0]->m_connection = nullptr;
    m_state = kConnected;
    OnTerminalConnected(connection, m_records[0]->m_info);
    return 0;
}

// Mirrors the server's table. Messages from other terminals are ignored, and lengths and indexes
// are checked before a record is touched.
int NILXTerminalManagerClient::OnControlMessage(NILXStreamReader* reader) {
    if (reader->From() != 0)
        return 0;
    const std::uint8_t* data = reader->Data();
    int length = reader->TotalLength();
    switch (reader->Type()) {
    case NILXCTRL_JOINED: {
        NILXTerminalInfo info;
        if (length < 4 || NILX_ReadTerminalInfo(data + 4, length - 4, &info) < 0)
            break;
        int i = info.index;
        if (i <= 0 || i >= m_count || i == m_local)
            break;
        NILXTerminalRecord* r = m_records[i];
        r->m_info.CopyFrom(info);
        // A repeated JOINED refreshes the info and notifies again but must not count the terminal
        // twice.
        if (r->m_state != NILXTerminalRecord::kConnected)
            ++m_connected;
        r->m_state = NILXTerminalRecord::kConnected;
        r->m_value = std::int32_t(LE_load32(data));
        Notify(NILXTERM_CONNECTED, r->m_info);
        break;
    }
    case NILXCTRL_LEFT: {
        if (length != 4)
            break;
        int i = std::int32_t(LE_load32(data));
        if (i <= 0 || i >= m_count || i == m_local)
            break;
        NILXTerminalRecord* r = m_records[i];
        // A LEFT for a terminal not known as connected is dropped, which keeps m_connected from
        // falling too far.
        if (r->m_state != NILXTerminalRecord::kConnected)
            break;
        r->Clear();
        --m_connected;
        Notify(NILXTERM_LOST, r->m_info);
        break;
    }
    case NILXCTRL_PROBE:
        if (length == 4) {
            std::uint8_t echo[4];
            // The bytes go back exactly as they came, because they are a reading of the server's
            // clock and mean nothing against the local one.
            std::memcpy(echo, data, 4);
            WriteControl(0, NILXCTRL_ECHO, echo, 4);
        }
        break;
    case NILXCTRL_VALUE: {
        if (length != 8)
            break;
        int i = std::int32_t(LE_load32(data));
        // Unlike JOINED and LEFT, the local index is accepted here: the server sends values to
        // everyone, and this is how a client learns its own.
        if (!ValidIndex(i))
            break;
        m_records[i]->m_value = std::int32_t(LE_load32(data + 4));
        Notify(NILXTERM_VALUE, m_records[i]->m_info);
        break;
    }
    case NILXCTRL_LOSTNOTICE:
        m_state = kDisconnected;
        OnTerminalLost(0); // removes the switch that told us
        break;
    default:
        break;
    }
    return 0;
}

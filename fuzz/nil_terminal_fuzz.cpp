// A terminal manager fed arbitrary messages from connected peers: a server
// with two joined peers (handshake, then packets of the stream switches on
// the control, chat, sync and a large-node stream), or a client fed its
// server's welcome and packets. Peers may stop taking what is sent.
// Input: a mode byte, then records of {op byte, length byte, bytes}.
#include "lib/net/netlib.h"
#include "lib/net/nilchat.h"
#include "net_fuzz_support.h"
#include "support/fake_nil_connection.h"

#include <cstdint>
#include <memory>

namespace {

struct Consumer : NILXStreamReceiver {
    int OnData(NILXStreamReader* reader) override { return reader->TotalLength() % 7 == 3; }
};

struct Peer {
    FakeNilConnection* connection = nullptr;
    int deleted = 0;
    bool gone() const { return deleted != 0 || !connection; }
    // As the real connection does: a negative answer closes it and reports the loss.
    void Deliver(const std::uint8_t* data, int length) {
        if (gone() || !connection->m_sink)
            return;
        if (connection->m_sink->OnConnectionEvent(0, data, length) < 0 && !gone())
            connection->m_sink->OnConnectionEvent(-2, nullptr, 0);
    }
};

// The input's records: {op byte, length byte, bytes}.
struct Records {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    int op = 0;
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    bool Next() {
        if (at + 2 > size)
            return false;
        op = data[at];
        length = int(std::min<std::size_t>(data[at + 1], size - at - 2));
        bytes = data + at + 2;
        at += 2 + std::size_t(length);
        return true;
    }
};

struct Utilities {
    std::unique_ptr<ZRVSessionChat> chat;
    std::unique_ptr<NILXUtilSyncClient> sync;
    Consumer consumer;
    Utilities(NILXStreamManager* m, bool server) {
        chat = std::make_unique<ZRVSessionChat>(m, 1, 1, 32, 4);
        if (server)
            sync = std::make_unique<NILXUtilSyncServer>(m, 5, 0, true);
        else
            sync = std::make_unique<NILXUtilSyncClient>(m, 5, 0);
        NILXUtilBufferedStreamCreator::OpenStream(m, 2, 2, 300, &consumer, 2, 2);
    }
};

void RunServer(FuzzClock& clock, const std::uint8_t* data, std::size_t size) {
    Peer peers[2]; // outlive the server, which deletes their connections
    NILXTerminalManagerServer server("host", 3658, 4, 9, nullptr, 0);
    Utilities utilities(server.GetStreamManager(), true);
    for (Peer& p : peers) {
        p.connection = new FakeNilConnection(&p.deleted);
        if (!server.OnIncomingConnection(p.connection)) {
            delete p.connection;
            p.connection = nullptr;
            continue;
        }
        p.connection->m_sink->OnConnectionEvent(-1, nullptr, 0);
    }
    Records r{data, size};
    while (r.Next()) {
        int op = r.op, length = r.length;
        const std::uint8_t* bytes = r.bytes;
        Peer& p = peers[op & 1];
        switch (op >> 1 & 3) {
        case 0:
            p.Deliver(bytes, length);
            break;
        case 1:
            if (!p.gone())
                p.connection->refuse = !p.connection->refuse;
            break;
        case 2:
            clock.ms += op;
            NIL_ServiceOnce();
            break;
        default:
            server.SendTick(NILX_ALL);
            utilities.chat->SendText(NILX_ALL, "line", 2);
            break;
        }
        if (!p.gone())
            p.connection->sent.clear();
    }
}

void RunClient(FuzzClock& clock, const std::uint8_t* data, std::size_t size) {
    NILXTerminalManagerClient client("guest", "10.0.0.1", 3658, 3658, 4, 9);
    Utilities utilities(client.GetStreamManager(), false);
    client.OnConnectionEvent(-1, nullptr, 0);
    Records r{data, size};
    while (r.Next()) {
        int op = r.op, length = r.length;
        const std::uint8_t* bytes = r.bytes;
        NILXExternalSwitch* sw = client.GetStreamManager()->ExternalSwitch(0);
        NILConnectionSink* sink = sw ? static_cast<NILConnectionSink*>(sw) : &client;
        switch (op & 3) {
        case 0:
            if (client.GetState() == NILXTerminalManagerClient::kHandshaking || sw) {
                if (sink->OnConnectionEvent(0, bytes, length) < 0)
                    sink->OnConnectionEvent(-2, nullptr, 0);
            }
            break;
        case 1:
            clock.ms += op;
            NIL_ServiceOnce();
            break;
        case 2:
            utilities.chat->SendText(NILX_ALL, "line", 0);
            utilities.sync->RequestSync(nullptr);
            break;
        default:
            sink->OnConnectionEvent(-1 - (op >> 2 & 3), bytes, length);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzClock clock;
    static FuzzBackend backend;
    static bool ready = [] {
        sys::set_time_source(&clock);
        SOCKET_setbackend(&backend);
        NETLIB_setidlethread(false);
        NIL_Startup();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    if (data[0] & 1)
        RunClient(clock, data + 1, size - 1);
    else
        RunServer(clock, data + 1, size - 1);
    NETIDLE_call(); // frees the closed sockets' records
    return 0;
}

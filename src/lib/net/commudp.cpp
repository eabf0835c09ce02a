/*
 * Runs every UDP module from one list under one lock. The socket callback drives COMMUDP_idle,
 * which repeats COMMUDP_process until no datagram is left; each round reads at most one, hands it
 * to the module whose socket and peer match, or else to a listener, and then runs the timers of
 * all modules. Outgoing packets stay in the out ring until acknowledged, so a gap report or a
 * timer can send them again. Incoming ones enter the in ring strictly in sequence, and take hands
 * them out.
 */
#include "lib/net/commudp.h"

#include "lib/net/netaddr.h"
#include "lib/net/netcrit.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "lib/net/udpwire.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

namespace {

// A connecting module goes online on the peer's accept, a listening one on a connect request.
// kFailed follows a failed bind or a stalled link. From kClosed and kFailed only unlisten leads
// back to kIdle, which listen and connect require.
enum State : int {
    kFailed = 0,
    kIdle = 1,
    kConnecting = 2,
    kListening = 3,
    kOnline = 4,
    kClosed = 5,
};

constexpr std::uint32_t kFirstSequence = 101;
// Limits the data bytes sent and not yet acknowledged; sendstep subtracts what is in flight from
// it.
constexpr std::int32_t kBudget = 2048;
// Granted when the budget is nearly used up and nothing has been sent for over 250 ms, so that
// lost acknowledgements cannot silence the sender.
constexpr std::int32_t kMinBudget = 256;
constexpr std::int32_t kBatchBytes = 512;
constexpr int kBatchPackets = 8;
// A longer packet ends its batch. It is then the newest one, which travels without a length byte,
// so the lengths of batched older packets always fit in 8 bits.
constexpr int kLongPacket = 250;
// Already sent packets are added only while the whole payload stays within this size.
constexpr int kRedundantBytes = 64;
constexpr std::uint32_t kThresholdStart = 0x20000000;
constexpr std::uint32_t kPeriodMs = 100;
// Silence, or data waiting without an acknowledgement that moves it on,
// this long ends an online link.
constexpr std::int32_t kInactivityMs = 120000;
// A connect request under another identity from an online peer's address is
// a restarted peer's only once the link has been silent this long: a live
// peer sends at least every 2.5 s, and a stranger spoofing its address
// cannot part it from us.
constexpr std::int32_t kRestartSilenceMs = 5000;
// How far (packets) the sequence number of a data datagram or the expected
// number of a gap report may lie from ours and still be the peer's: its
// ring holds 31 unacknowledged packets, so it never sends beyond our
// expected number + 31, and what lies further back is a stale repeat. A
// datagram beyond is dropped unanswered, so a blind spoofer's (random
// numbers: one in half a million falls inside) keeps no silent link alive.
constexpr std::int32_t kWindow = 256;

// A ring slot: these words, then the data.
struct Slot {
    std::uint32_t length;
    std::uint32_t tick; // queued or arrived
    std::uint32_t a;    // sequence number
    std::uint32_t b;
};

// One slot always stays empty, because equal indices mean an empty ring; hence the minimum of two
// slots in init. count handles the wrap: with 32 slots, from 30 to 2 is (2 - 30 + 32) % 32 = 4.
struct Ring {
    int width = 0; // bytes per slot
    int slots = 0;
    std::uint8_t* buffer = nullptr;

    Slot* at(int i) const { return reinterpret_cast<Slot*>(buffer + std::size_t(i) * width); }
    std::uint8_t* data(int i) const { return buffer + std::size_t(i) * width + sizeof(Slot); }
    int next(int i) const { return i + 1 == slots ? 0 : i + 1; }
    int prev(int i) const { return i == 0 ? slots - 1 : i - 1; }
    int count(int from, int to) const { return (to - from + slots) % slots; }
};

class UdpModule;

NetCrit g_listlock; // over every UDP module
UdpModule* g_list = nullptr;
std::atomic<int> g_missed{0};
std::uint32_t g_threshold = kThresholdStart; // redundancy threshold, under the list lock

// The arguments are ignored, since one pass serves the whole list. A shared socket thus keeps
// working for the others after the module that registered the callback is gone.
void idlecallback(SocketRef*, int, void*) {
    COMMUDP_idle();
}

std::uint32_t drawidentity() {
    std::uint32_t id = 0;
    // Zero means no identity: control matches nothing against it and a listener refuses a request
    // that carries it.
    while (id == 0) {
        if (getrandom(&id, sizeof id, 0) != sizeof id)
            id = NET_tick() * 2654435761u ^ 0x9E3779B9u;
    }
    return id;
}

// Signed: a tick stamped by another thread may be a little ahead of now.
std::int32_t since(std::uint32_t now, std::uint32_t then) {
    return std::int32_t(now - then);
}

// a - b as a signed distance in the 28-bit sequence space.
std::int32_t seqdistance(std::uint32_t a, std::uint32_t b) {
    // The shift by 4 moves bit 27 into the sign, and the shift back spreads it. For 100 - 101 the
    // masked difference is 0x0FFFFFFF, which becomes -1.
    return std::int32_t(((a - b) & UDPWIRE_SEQMASK) << 4) >> 4;
}

// The port is left out, for callers that accept the peer on any port; an exact match uses
// NETADDR_compare.
bool sameaddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

class UdpModule final : public CommModule {
public:
    UdpModule* link = nullptr;
    SocketRef* socket = nullptr;
    sockaddr_in peer{};
    int state = kIdle;
    std::uint32_t identity = 0;
    Ring in;
    // Slots from inread up to inwrite hold packets that wait for take.
    int inwrite = 0, inread = 0;
    // The next sequence number deliver will store. Everything below it has arrived, so expected -
    // 1 is the acknowledgement sent to the peer.
    std::uint32_t expected = kFirstSequence;
    std::uint32_t ackedexpected = kFirstSequence; // expected when the last acknowledgement went out
    std::int32_t bytessinceack = 0;
    Ring out;
    // In ring order, oldest to tosend is sent but unacknowledged and tosend to outwrite is not yet
    // sent. A resend just moves tosend back, never before oldest.
    int outwrite = 0, oldest = 0, tosend = 0;
    std::uint32_t sendsequence = kFirstSequence;
    std::uint32_t lastsend = 0, lastreceive = 0, lastnotice = 0;
    std::uint32_t lastprogress = 0; // the oldest unacknowledged packet last moved on
    // Keeps the callback from being entered again when it calls send, peek or recv, which can run
    // the timers.
    int callbackdepth = 0;
    int flags = 0;
    CommCallback callback = nullptr;

    bool init(int maxlength, int inslots, int outslots) {
        std::memcpy(tag, "UDP ", 4);
        // The data is rounded up to a multiple of four behind the 16-byte slot header: a maxlength
        // of 5 gives a width of 24 and a maxpacket of 8.
        int width = ((maxlength + 19) / 4) * 4;
        if (maxlength < 1 || inslots < 2 || outslots < 2 || width < int(sizeof(Slot)) + 1)
            return false;
        in.width = out.width = width;
        in.slots = inslots;
        out.slots = outslots;
        in.buffer =
            static_cast<std::uint8_t*>(NET_AllocCounted("Larkwire", std::size_t(width) * inslots));
        out.buffer =
            static_cast<std::uint8_t*>(NET_AllocCounted("Larkwire", std::size_t(width) * outslots));
        return in.buffer && out.buffer;
    }
    int maxpacket() const { return in.width - 16; }

    void destroy() override;
    int resolve(const char* name, char* output, int size, char) override {
        return COMM_resolve(name, output, size);
    }
    int listen(const char* address) override;
    int unlisten() override;
    int connect(const char* address) override;
    int unconnect() override { return unlisten(); }
    void setCallback(CommCallback cb) override {
        NetCritHold hold(&g_listlock);
        callback = cb;
        // A pending flag makes the next timer pass call the new callback even if no data has come.
        flags |= COMM_INSTALLED;
    }
    int status() override {
        NetCritHold hold(&g_listlock);
        switch (state) {
        case kIdle:
        case kClosed:
            return COMM_IDLE;
        case kConnecting:
        case kListening:
            return COMM_PENDING;
        case kOnline:
            return COMM_ONLINE;
        default:
            return COMM_FAILED;
        }
    }
    std::uint32_t tick() override { return NET_tick(); }
    int send(const void* data, int length, int sendflags) override;
    int peek(void* buffer, int size, std::uint32_t* arrival) override {
        return take(buffer, size, arrival, false);
    }
    int recv(void* buffer, int size, std::uint32_t* arrival) override {
        return take(buffer, size, arrival, true);
    }

    void reset(std::uint32_t now) {
        inwrite = inread = 0;
        outwrite = oldest = tosend = 0;
        sendsequence = expected = ackedexpected = kFirstSequence;
        bytessinceack = 0;
        // Back-dated so that the first timer pass sends a connect request or poke at once instead
        // of a second later.
        lastsend = lastreceive = now - 5000;
        lastprogress = now;
    }
    int waiting() const { return out.count(oldest, outwrite); }
    bool hasunsent() const { return tosend != outwrite; }
    bool hasunacked() const { return oldest != outwrite; }

    void senddatagram(std::uint32_t a, std::uint32_t b, std::uint32_t now) {
        std::uint8_t d[UDPWIRE_HEADER];
        UDPWIRE_header(d, a, b);
        // Only a successful send counts, so after a failure the timers try again on their next
        // pass.
        if (SOCKET_sendto(socket, d, sizeof d, 0, &peer, sizeof peer) > 0)
            lastsend = now;
    }
    void disconnect(std::uint32_t now) {
        if (state != kOnline)
            return;
        // Has to go out before the identity is cleared, since the peer acts only on a disconnect
        // that carries the matching one.
        senddatagram(UDPWIRE_DISCONNECT, identity, now);
        identity = 0;
        state = kClosed;
    }
    // Data has waited the inactivity limit without any acknowledged: the
    // acknowledgements no longer reach it (a spoofed datagram can push the
    // peer's sequence past ours for good), though keep-alives still arrive.
    // The peer is told, and the link reports failure.
    void stalled(std::uint32_t now) {
        disconnect(now);
        // Overrides the kClosed that disconnect has just set.
        state = kFailed;
    }
    void releasesocket();
    int take(void* buffer, int size, std::uint32_t* arrival, bool consume);
    void control(std::uint32_t a, std::uint32_t b, std::uint32_t now);
    void acknowledge(std::uint32_t ack, std::uint32_t now);
    int deliver(std::uint32_t sequence, const std::uint8_t* data, int length, std::uint32_t now);
    void sendstep(std::uint32_t now);
    void flush(std::uint32_t now);
    void timers(std::uint32_t now);
    void handle(const UdpDatagram& d, std::uint32_t arrival, std::uint32_t now);
    // A gap report or data datagram whose number lies near ours. (An
    // acknowledgement of what was never sent is ignored on its own.)
    bool plausible(const UdpDatagram& d) const {
        // With expected at 101, data numbered 357 lies 256 ahead and passes, while 358 is dropped.
        const std::int32_t ahead = d.a == UDPWIRE_GAP
                                       ? seqdistance(d.b, sendsequence)
                                       : seqdistance(d.a & UDPWIRE_SEQMASK, expected);
        return ahead <= kWindow && ahead >= -kWindow;
    }
};

void linkmodule(UdpModule* m) {
    NetCritHold hold(&g_listlock);
    m->link = g_list;
    g_list = m;
}

void unlinkmodule(UdpModule* m) {
    NetCritHold hold(&g_listlock);
    // p points at the link that leads to each module, so the head of the list needs no special
    // case.
    for (UdpModule** p = &g_list; *p; p = &(*p)->link) {
        if (*p == m) {
            *p = m->link;
            return;
        }
    }
}

// The caller must hold the list lock.
bool socketshared(const UdpModule* self, const SocketRef* s) {
    for (UdpModule* m = g_list; m; m = m->link)
        if (m != self && m->socket == s)
            return true;
    return false;
}

// The last module using a shared socket closes it; the others merely let go of it.
void UdpModule::releasesocket() {
    if (socket && !socketshared(this, socket))
        SOCKET_close(socket);
    socket = nullptr;
}

void UdpModule::destroy() {
    {
        NetCritHold hold(&g_listlock);
        // The goodbye needs the socket, so it comes before the release.
        disconnect(NET_tick());
        releasesocket();
    }
    unlinkmodule(this);
    NET_FreeCounted(in.buffer);
    NET_FreeCounted(out.buffer);
    delete this;
}

int UdpModule::listen(const char* text) {
    const NetPorts ports = NETADDR_parseports(text);
    if (!(ports.parsed & NETADDR_HASPORT))
        return COMM_EADDRESS;
    const std::uint32_t port = ports.port;
    SocketRef* s = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    if (!s)
        return COMM_ESOCKET;
    NetCritHold hold(&g_listlock);
    if (state != kIdle) {
        SOCKET_close(s);
        return COMM_ESTATE;
    }
    std::uint32_t now = NET_tick();
    reset(now);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(std::uint16_t(port));
    SocketRef* shared = nullptr;
    // Looks for a module already bound to this port, whose socket is then shared. Port 0 is left
    // out, because it asks the system for a port of its own.
    for (UdpModule* m = g_list; m && !shared && port != 0; m = m->link) {
        sockaddr_in bound{};
        int length = sizeof bound;
        if (m != this && m->socket &&
            SOCKET_info(m->socket, SOCKET_FOURCC('b', 'i', 'n', 'd'), &bound, &length) == 0 &&
            NETADDR_compare(&bound, &local) == 0)
            shared = m->socket;
    }
    if (shared) {
        SOCKET_close(s);
        socket = shared;
    } else {
        if (SOCKET_bind(s, &local, sizeof local) < 0) {
            // Further attempts get COMM_ESTATE until unlisten resets the state.
            state = kFailed;
            SOCKET_close(s);
            return COMM_EBIND;
        }
        socket = s;
        SOCKET_callback(s, 2, kPeriodMs, this, idlecallback);
    }
    // A listener that knows its peer pokes it (see the timers).
    peer = ports.listenpeer();
    state = kListening;
    return 0;
}

int UdpModule::connect(const char* text) {
    const NetPorts ports = NETADDR_parseports(text);
    if (!ports.connectable())
        return COMM_EADDRESS;
    const std::uint32_t address = ports.address, localport = ports.localport(),
                        remoteport = ports.remoteport();
    SocketRef* s = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    if (!s)
        return COMM_ESOCKET;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(std::uint16_t(localport));
    if (SOCKET_bind(s, &local, sizeof local) < 0) {
        // If the wanted local port cannot be bound, port 0 lets the system pick a free one.
        local.sin_port = 0;
        if (SOCKET_bind(s, &local, sizeof local) < 0) {
            SOCKET_close(s);
            return COMM_EBIND;
        }
    }
    NetCritHold hold(&g_listlock);
    if (state != kIdle) {
        SOCKET_close(s);
        return COMM_ESTATE;
    }
    std::uint32_t now = NET_tick();
    reset(now);
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(std::uint16_t(remoteport));
    socket = s;
    SOCKET_callback(s, 2, kPeriodMs, this, idlecallback);
    // Nothing has been sent yet: the timers draw the identity and repeat the connect request every
    // second until it is answered.
    state = kConnecting;
    return 0;
}

// Also serves unconnect. The disconnect goes first because it needs both the online state and the
// socket.
int UdpModule::unlisten() {
    NetCritHold hold(&g_listlock);
    disconnect(NET_tick());
    releasesocket();
    state = kIdle;
    return 0;
}

int UdpModule::send(const void* data, int length, int) {
    NetCritHold hold(&g_listlock);
    if (state != kOnline)
        return COMM_ESTATE;
    // Zero means the ring is full. An empty send queues nothing and returns the waiting count plus
    // one, so it cannot be mistaken for that.
    if (out.next(outwrite) == oldest)
        return 0;
    if (length > maxpacket() || length < 0)
        return COMM_ETOOLONG;
    if (length == 0)
        return waiting() + 1;
    std::uint32_t now = NET_tick();
    if (!hasunacked())
        lastprogress = now; // the wait starts with this packet
    Slot* slot = out.at(outwrite);
    slot->length = std::uint32_t(length);
    slot->tick = now;
    slot->a = sendsequence;
    slot->b = expected - 1;
    sendsequence = (sendsequence + 1) & UDPWIRE_SEQMASK;
    std::memcpy(out.data(outwrite), data, std::size_t(length));
    sent(data, length);
    outwrite = out.next(outwrite);
    int result = waiting();
    // With 16 or more packets waiting, the new one is left to the timers or to a later
    // acknowledgement.
    if (result < 16) {
        sendstep(now);
        // Other threads skipped their passes while this one held the lock, so their work is made
        // up for here.
        if (g_missed.load() > 0) {
            while (COMMUDP_process(NET_tick())) {
            }
            g_missed = 0;
        }
    }
    return result;
}

int UdpModule::take(void* buffer, int size, std::uint32_t* arrival, bool consume) {
    NetCritHold hold(&g_listlock);
    // An empty ring is worth one processing pass, since a datagram may already lie in the socket.
    if (inread == inwrite)
        COMMUDP_idle();
    if (inread == inwrite)
        return COMM_ENOPACKET;
    const Slot* slot = in.at(inread);
    int length = int(slot->length);
    if (buffer && size > 0)
        std::memcpy(buffer, in.data(inread), std::size_t(length < size ? length : size));
    if (arrival)
        *arrival = slot->tick;
    if (consume)
        inread = in.next(inread);
    // The full length is returned even if less was copied, so a caller can tell that its buffer
    // was too small. With consume set the packet is gone either way.
    return length;
}

void UdpModule::control(std::uint32_t a, std::uint32_t b, std::uint32_t now) {
    if (identity != 0 && b == identity) {
        // Counts as a sign of life one second old, so the 5000 ms of silence that permit a restart
        // are over about 4 s after this datagram.
        lastreceive = now - 1000;
        // A repeated request means our accept may have been lost, so it is answered again.
        if (a == UDPWIRE_CONNECT)
            senddatagram(UDPWIRE_ACCEPT, b, now);
        else if (a == UDPWIRE_ACCEPT && state == kConnecting)
            state = kOnline;
        else if (a == UDPWIRE_DISCONNECT && state == kOnline)
            state = kClosed;
    } else if (a == UDPWIRE_CONNECT &&
               (state == kConnecting ||
                (state == kOnline && since(now, lastreceive) > kRestartSilenceMs))) {
        // The peer started a new connection.
        identity = 0;
        state = kClosed;
    }
}

void UdpModule::acknowledge(std::uint32_t ack, std::uint32_t now) {
    // Nothing at or beyond the next sequence number was ever sent: such an
    // acknowledgement would drop unsent packets and stall the link for good.
    if (ack >= sendsequence)
        return;
    // Acknowledgements are cumulative: with 101 to 105 in the ring, 103 frees three slots and
    // leaves 104 as the oldest. After a rewind tosend may stand on a freed slot, so it is carried
    // along and oldest never overtakes it.
    while (oldest != outwrite && out.at(oldest)->a <= ack) {
        if (tosend == oldest)
            tosend = out.next(tosend);
        oldest = out.next(oldest);
        lastprogress = now;
    }
}

// 1 stored, 0 nothing to do, -1 a gap (reported), 2 the input ring is full.
int UdpModule::deliver(std::uint32_t sequence, const std::uint8_t* data, int length,
                       std::uint32_t now) {
    // The packet is dropped without moving expected, so the peer keeps it unacknowledged and sends
    // it again later.
    if (in.next(inwrite) == inread)
        return 2;
    if (sequence < expected)
        return 0;
    // An empty keep-alive is tested here too, as it carries the peer's next number. If we expect
    // 104 and it says 106, then 104 and 105 were lost; the report makes the peer free everything
    // up to 103 and resend from 104.
    if (sequence > expected) {
        senddatagram(UDPWIRE_GAP, expected, now);
        return -1;
    }
    if (length == 0)
        return 0;
    if (length > maxpacket())
        return 0;
    Slot* slot = in.at(inwrite);
    slot->length = std::uint32_t(length);
    slot->tick = now;
    slot->a = sequence;
    slot->b = 0;
    std::memcpy(in.data(inwrite), data, std::size_t(length));
    received(data, length, now);
    inwrite = in.next(inwrite);
    expected = (expected + 1) & UDPWIRE_SEQMASK;
    bytessinceack += length;
    flags |= COMM_DATA;
    return 1;
}

void UdpModule::sendstep(std::uint32_t now) {
    std::int32_t budget = kBudget;
    for (int i = oldest; i != tosend; i = out.next(i))
        budget -= std::int32_t(out.at(i)->length);
    // With 2000 bytes in flight only 48 remain; after 250 ms without a send this becomes 256.
    if (budget < kMinBudget && since(now, lastsend) > 250)
        budget = kMinBudget;
    std::uint8_t datagram[UDPWIRE_MAXDATAGRAM];
    while (budget > 0 && hasunsent()) {
        // Packets to carry, oldest first.
        int taken[kBatchPackets];
        int count = 0;
        std::int32_t room = budget < kBatchBytes ? budget : kBatchBytes;
        std::int32_t used = 0;
        for (int i = tosend; i != outwrite && count < kBatchPackets; i = out.next(i)) {
            std::int32_t length = std::int32_t(out.at(i)->length);
            // The first packet is taken whatever its size, otherwise one larger than the room
            // would block the ring. With a room of 512 and packets of 200, two fit (402 with
            // length bytes) and the third would make 603.
            if (count > 0 && room - (used + length + 1) <= 0)
                break;
            used += length + 1;
            taken[count++] = i;
            if (length > kLongPacket)
                break;
        }
        // The newest in front, then each older one followed by its length byte.
        int newest = taken[count - 1];
        // The header names only the newest packet; the number of appended ones is counted above
        // the 28 sequence bits.
        std::uint32_t a = out.at(newest)->a + std::uint32_t(count - 1) * UDPWIRE_APPENDSTEP;
        int payload = 0;
        auto append = [&](int i, bool lengthbyte) {
            int length = int(out.at(i)->length);
            std::memcpy(datagram + UDPWIRE_HEADER + payload, out.data(i), std::size_t(length));
            payload += length;
            if (lengthbyte)
                datagram[UDPWIRE_HEADER + payload++] = std::uint8_t(length);
        };
        // With 104 and 105 taken and 103 riding along, the payload is 105, 104, its length, 103,
        // its length. Read back from the end, this yields the oldest packet first.
        append(newest, false);
        for (int k = count - 2; k >= 0; --k)
            append(taken[k], true);
        // Small older packets, already sent and not yet acknowledged, ride along.
        int first = taken[0];
        int reach = first;
        // The count has four bits, so at most 15 packets can be appended. The threshold sets a
        // lower limit: at its start value it admits riders only while fewer than two packets are
        // appended.
        while (reach != oldest && (a >> 28) < 15 && a <= g_threshold) {
            int candidate = out.prev(reach);
            if (payload + int(out.at(candidate)->length) > kRedundantBytes)
                break;
            append(candidate, true);
            a += UDPWIRE_APPENDSTEP;
            reach = candidate;
        }
        // If the riders reached back to the oldest unacknowledged packet, the threshold returns to
        // its start. Otherwise it grows, so later datagrams may carry more of the backlog. All
        // modules share it.
        if (reach == oldest)
            g_threshold = kThresholdStart;
        else if (g_threshold < 0x80000000u)
            g_threshold *= 2;
        else
            g_threshold = 0xF0000000u;
        // Every data datagram also acknowledges what we have received, which spares a separate
        // one.
        UDPWIRE_header(datagram, a, expected - 1);
        ackedexpected = expected;
        // On failure tosend stays where it is, so the same packets are tried again.
        if (SOCKET_sendto(socket, datagram, UDPWIRE_HEADER + payload, 0, &peer, sizeof peer) <= 0)
            break;
        lastsend = now;
        bytessinceack = 0;
        budget -= payload;
        tosend = out.next(newest);
    }
}

void UdpModule::flush(std::uint32_t now) {
    if (hasunacked() && !hasunsent()) {
        // Steps back to the newest sent packet and resends it. If the peer lacks earlier ones, its
        // number exposes the gap and the peer reports it.
        tosend = out.prev(tosend);
        sendstep(now);
        return;
    }
    ackedexpected = expected;
    // No data, only the acknowledgement and the number our next packet will have, from which the
    // peer can tell whether it missed something.
    senddatagram(sendsequence, expected - 1, now);
}

void UdpModule::timers(std::uint32_t now) {
    if (state == kConnecting && since(now, lastsend) > 1000) {
        if (identity == 0)
            identity = drawidentity();
        senddatagram(UDPWIRE_CONNECT, identity, now);
    }
    if (state == kOnline && hasunsent())
        sendstep(now);
    // The peer's silence counts only if we have sent something in the last 2 s; after a long pause
    // on our own side the link is not given up at once.
    if (state == kOnline && since(now, lastreceive) > kInactivityMs && since(now, lastsend) < 2000)
        disconnect(now);
    if (state == kOnline && hasunacked() && since(now, lastprogress) > kInactivityMs)
        stalled(now);
    if (state == kListening && peer.sin_family == AF_INET && since(now, lastsend) > 1000)
        senddatagram(UDPWIRE_POKE, 0, now);
    // Without other events the callback still gets a notice about every 250 ms.
    if (flags == 0 && since(now, lastnotice) > 250) {
        lastnotice = now;
        flags = COMM_NOTICE;
    }
    if (callbackdepth == 0 && flags != 0 && callback) {
        int pending = flags;
        // Cleared before the call, so flags raised during the callback remain for the next one.
        flags = 0;
        ++callbackdepth;
        callback(this, pending);
        --callbackdepth;
        lastnotice = now;
    }
    // Unsent data would carry the acknowledgement itself, so this runs only without any. A send is
    // due after 100 ms if there is something to acknowledge or still unacknowledged, after 2.5 s
    // as a keep-alive, or at once when 2048 bytes have come in since our last data datagram.
    if (state == kOnline && !hasunsent() &&
        ((since(now, lastsend) > 100 && (expected != ackedexpected || hasunacked())) ||
         since(now, lastsend) > 2500 || bytessinceack >= 2048)) {
        bytessinceack = 0;
        flush(now);
    }
}

void UdpModule::handle(const UdpDatagram& d, std::uint32_t arrival, std::uint32_t now) {
    if (d.a >= UDPWIRE_CONNECT && d.a <= UDPWIRE_DISCONNECT) {
        if (d.length == 0)
            control(d.a, d.b, now);
        return;
    }
    if (state != kOnline || !plausible(d))
        return;
    if (d.a == UDPWIRE_GAP) {
        lastreceive = arrival;
        // The report names the first missing packet, so everything before it has arrived; sending
        // restarts at the oldest one left.
        acknowledge(d.b - 1, now);
        tosend = oldest;
        sendstep(now);
        return;
    }
    UdpCarried packets[16];
    int count = UDPWIRE_peel(d, maxpacket(), packets);
    if (count < 0)
        return; // malformed: dropped whole
    lastreceive = arrival;
    for (int i = 0; i < count; ++i) {
        acknowledge(d.b, now);
        // Packets that arrived before are skipped with 0, so redundant copies do no harm. Only a
        // gap ends the loop, which keeps it to one report per datagram.
        if (deliver(packets[i].sequence, packets[i].data, packets[i].length, now) < 0)
            break;
    }
}

} // namespace

CommModule* COMMUDP_create(int maxlength, int inslots, int outslots) {
    auto* m = new UdpModule();
    if (!m)
        return nullptr;
    if (!m->init(maxlength, inslots, outslots)) {
        NET_FreeCounted(m->in.buffer);
        NET_FreeCounted(m->out.buffer);
        delete m;
        return nullptr;
    }
    // Comes last, because from here on another thread's pass can reach the module.
    linkmodule(m);
    return m;
}

void COMMUDP_idle() {
    if (!NETCRIT_try(&g_listlock)) {
        ++g_missed;
        return;
    }
    // Even the last round, which finds no datagram, runs the timers.
    while (COMMUDP_process(NET_tick())) {
    }
    g_missed = 0;
    NETCRIT_leave(&g_listlock);
}

int COMMUDP_process(std::uint32_t now) {
    // COMMUDP_idle already holds this lock, so it must allow the same thread to enter again.
    NetCritHold hold(&g_listlock);
    std::uint8_t buffer[UDPWIRE_MAXDATAGRAM];
    sockaddr_in source{};
    SocketRef* from = nullptr;
    std::uint32_t arrival = now;
    int size = 0;
    const SocketRef* previous = nullptr;
    for (UdpModule* m = g_list; m; m = m->link) {
        // Skips a socket just found empty when neighbours in the list share it.
        if (!m->socket || m->socket == previous)
            continue;
        previous = m->socket;
        int length = sizeof source;
        int r = SOCKET_recvfrom(m->socket, buffer, sizeof buffer, 0, &source, &length, &arrival);
        if (r > 0) {
            from = m->socket;
            size = r;
            break;
        }
    }
    UdpDatagram d{};
    // A datagram longer than the buffer is lost; a short one is ignored.
    bool valid = from && size <= int(sizeof buffer) && UDPWIRE_parse(buffer, size, &d);
    // An invalid datagram is marked consumed, so no branch below looks at its fields, yet the
    // timers still run.
    bool consumed = !valid;
    UdpModule* listener = nullptr;
    for (UdpModule* m = g_list; m; m = m->link) {
        // A listener given its peer answers that address alone (on any port).
        if (!consumed && !listener && m->state == kListening && m->socket == from &&
            d.a == UDPWIRE_CONNECT && d.b != 0 && d.length == 0 &&
            (m->peer.sin_family != AF_INET || sameaddress(m->peer, source)))
            listener = m;
        // A link with this exact peer takes precedence over a listener on the same socket, so a
        // repeated connect request reaches the module that already accepted it. Closed modules are
        // passed over, which lets the peer connect anew.
        if (!consumed && m->state != kListening && m->state != kClosed && m->socket == from &&
            NETADDR_compare(&m->peer, &source) == 0) {
            m->handle(d, arrival, now);
            consumed = true;
        }
        m->timers(now);
    }
    if (!consumed && d.a == UDPWIRE_POKE && source.sin_family == AF_INET) {
        // Only the configured peer (on any port) may redirect a connecting module.
        for (UdpModule* m = g_list; m; m = m->link) {
            if (m->state == kConnecting && m->socket == from && m->peer.sin_family == AF_INET) {
                if (sameaddress(m->peer, source))
                    m->peer = source;
                break;
            }
        }
        consumed = true;
    }
    if (!consumed && listener) {
        // The listener itself becomes the connection, so each further peer needs another listening
        // module on the port. control then finds the matching identity and sends the accept.
        listener->peer = source;
        listener->identity = d.b;
        listener->state = kOnline;
        listener->control(d.a, d.b, now);
    }
    // A rejected datagram also returns 1, so the caller goes on until the sockets are empty.
    return from ? 1 : 0;
}

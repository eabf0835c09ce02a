/*
 * Carries numbered packets over UDP between two peers, using a receive ring and a send ring
 * guarded by one lock. Listen or connect opens the socket, and the update pass then drives the
 * handshake, reading, acknowledging, resending and keep-alives. Reliable packets wait in the send
 * ring and just the oldest is in flight, so the next one goes out after its acknowledgement
 * arrives. Unreliable packets skip the queue and are sent once. The peer's address, the link state
 * and both numberings are shared by all these steps, so they are touched with the lock held.
 */
#include "lib/net/commparts.h"

#include "lib/net/netaddr.h"
#include "lib/net/netcrit.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "lib/platform/core/lebytes.h"

#include <sys/socket.h>

#include <cstring>

namespace {

enum State : int {
    kIdle = 0,
    kConnecting = 1,
    kListening = 2,
    kOnline = 3,
    kClosed = 4,
};

// Datagram kinds (byte 0).
enum : std::uint8_t {
    kConnect = 0x10,
    kPoke = 0x11,
    kAccept = 0x12,
    kKeepAlive = 0x13,
    kDisconnect = 0x14,
    // From here up the low six bits hold a number from 0 to 63, so the kinds span 0x40-0x7F,
    // 0x80-0xBF and 0xC0-0xFF. Sequence 5 travels as 0x85 and is acknowledged with 0xC5.
    kUnsequenced = 0x40,
    kSequenced = 0x80,
    kAck = 0xC0,
};

constexpr std::int32_t kResendMs = 250;
constexpr std::int32_t kHandshakeMs = 1000;
constexpr std::int32_t kKeepAliveMs = 5000;
// Tick and length stay local; what goes on the wire starts after these 8 bytes.
constexpr int kHeader = 8;

// The unsigned subtraction keeps the difference right when the tick counter wraps: now 5 and then
// 0xFFFFFFFB give 10.
std::int32_t since(std::uint32_t now, std::uint32_t then) {
    return std::int32_t(now - then);
}

// Slots: tick, data length, then the datagram (kind byte and data).
struct Ring : CommRing {
    std::uint8_t* datagram(int i) const { return at(i) + kHeader; }
    std::uint8_t* data(int i) const { return datagram(i) + 1; }
    std::uint32_t tick(int i) const { return LE_load32(at(i)); }
    int length(int i) const { return int(LE_load32(at(i) + 4)); }
};

class SrpModule final : public CommSocketModule<Ring> {
public:
    sockaddr_in peer{};
    int window = 0; // free input slots an unsequenced packet must leave
    std::uint32_t lastsend = 0;
    int nexttag = 0, lasttag = 0, nextsequence = 0, lastaccepted = -1;

    SrpModule() : CommSocketModule(kIdle) {}
    bool init(int maxlength, int inslots, int outslots) {
        window = inslots / 8;
        // The width covers 8 header bytes, the kind byte and the data, rounded to a multiple of 4.
        // A maxlength of 100 asks for 112.
        return maxlength >= 1 && setup("SRP", (maxlength + 14) & ~3, inslots, outslots);
    }
    int maxpacket() const { return in.width - 11; }

    void destroy() override {
        {
            NetCritHold hold(&lock);
            // The disconnect is sent once and not acknowledged, and it has to go out before the
            // socket closes. The inner braces end the hold before the object that contains the
            // lock is deleted.
            if (state == kOnline) {
                sendkind(kDisconnect, NET_tick());
                state = kClosed;
            }
            closesocket();
        }
        release();
        delete this;
    }
    int resolve(const char* name, char* output, int size, char) override {
        return COMM_resolve(name, output, size);
    }
    int listen(const char* text) override;
    int connect(const char* text) override;
    int send(const void* data, int length, int flags) override;

    void reset() {
        in.write = in.read = out.write = out.read = 0;
        lastaccepted = -1;
        // A new link starts both numberings afresh: the peer expects 0.
        nextsequence = nexttag = 0;
        // Backdating the last send by more than the handshake interval lets the first update send
        // its connect or poke at once.
        lastsend = NET_tick() - 5000;
    }
    // A listener may start without a peer; it then sends no pokes and takes the first one that
    // connects.
    bool knowspeer() const { return peer.sin_addr.s_addr != 0 && peer.sin_port != 0; }
    void senddatagram(const std::uint8_t* d, int size, std::uint32_t now) {
        SOCKET_sendto(socket, d, size, 0, &peer, sizeof peer);
        // Acks and resends count too, so the handshake and keep-alive timers measure silence of
        // any kind on the sending side.
        lastsend = now;
    }
    void sendkind(std::uint8_t kind, std::uint32_t now) { senddatagram(&kind, 1, now); }
    // Opens and binds the datagram socket with the update as its callback.
    int opensocket(std::uint32_t port) {
        socket = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
        if (!socket)
            return COMM_ESOCKET;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(std::uint16_t(port));
        if (SOCKET_bind(socket, &local, sizeof local) < 0) {
            closesocket();
            return COMM_EBIND;
        }
        watch();
        return 0;
    }
    bool frompeer(const sockaddr_in& source) const { return NETADDR_compare(&peer, &source) == 0; }
    void update() override;
    void receive(std::uint32_t now);
};

int SrpModule::listen(const char* text) {
    const NetPorts ports = NETADDR_parseports(text);
    if (!(ports.parsed & NETADDR_HASPORT))
        return COMM_EADDRESS;
    const std::uint32_t port = ports.port;
    NetCritHold hold(&lock);
    if (state != kIdle || socket)
        return COMM_ESTATE;
    // A failed open leaves the state idle and the socket closed, so the call can be tried again.
    reset();
    if (int r = opensocket(port); r < 0)
        return r;
    peer = ports.listenpeer();
    state = kListening;
    return 0;
}

int SrpModule::connect(const char* text) {
    const NetPorts ports = NETADDR_parseports(text);
    if (!ports.connectable())
        return COMM_EADDRESS;
    const std::uint32_t address = ports.address, localport = ports.localport(),
                        remoteport = ports.remoteport();
    NetCritHold hold(&lock);
    if (state != kIdle || socket)
        return COMM_ESTATE;
    reset();
    if (int r = opensocket(localport); r < 0)
        return r;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(std::uint16_t(remoteport));
    // Nothing is sent here; the next update sends the first connect.
    state = kConnecting;
    return 0;
}

int SrpModule::send(const void* data, int length, int sendflags) {
    NetCritHold hold(&lock);
    if (state != kOnline)
        return COMM_ESTATE;
    // A full queue answers 0 before the length is looked at, and it refuses unreliable packets
    // too, since they borrow the free write slot.
    if (out.full())
        return 0;
    if (length < 0 || length > maxpacket())
        return COMM_ETOOLONG;
    // A zero length sends nothing and reports the queue's depth plus one, so that an empty queue
    // differs from the 0 of a full one.
    if (length == 0)
        return out.count() + 1;
    if (sendflags & COMM_UNRELIABLE) {
        // Not queued: the free write slot only holds it while it is sent.
        std::uint8_t* d = out.datagram(out.write);
        d[0] = std::uint8_t(kUnsequenced + nexttag);
        std::memcpy(d + 1, data, std::size_t(length));
        sent(data, length);
        senddatagram(d, 1 + length, NET_tick());
        nexttag = (nexttag + 1) % 64;
        return 1;
    }
    LE_store32(out.at(out.write), 0); // never transmitted
    LE_store32(out.at(out.write) + 4, std::uint32_t(length));
    out.datagram(out.write)[0] = std::uint8_t(kSequenced + nextsequence);
    std::memcpy(out.datagram(out.write) + 1, data, std::size_t(length));
    sent(data, length);
    nextsequence = (nextsequence + 1) % 64;
    out.write = out.next(out.write);
    update();
    int waiting = out.count();
    // The update may already have taken in an acknowledgement and emptied the queue; 1 is returned
    // then, because 0 means full.
    return waiting > 0 ? waiting : 1;
}

// Drains the socket, reading straight into the input ring's write slot. A datagram that is not
// kept needs no cleanup: the write index stays put and the next read overwrites it.
void SrpModule::receive(std::uint32_t now) {
    const int capacity = in.width - kHeader;
    while (state >= kConnecting && state <= kOnline) {
        std::uint8_t* slot = in.at(in.write);
        std::uint8_t* d = in.datagram(in.write);
        sockaddr_in source{};
        int sourcelength = sizeof source;
        std::uint32_t arrival = now;
        int size = SOCKET_recvfrom(socket, d, capacity, 0, &source, &sourcelength, &arrival);
        if (size == 0)
            return;
        if (size < 0) {
            state = kClosed;
            return;
        }
        // A datagram larger than a slot was cut short: it is dropped whole.
        if (size > capacity)
            continue;
        std::uint8_t kind = d[0];
        if (kind >= kConnect && kind < kUnsequenced) {
            // The peer given to listen or connect is the only one heard from
            // before the link is up; afterwards only the adopted one.
            bool any = state == kListening && !knowspeer();
            bool sameaddress = peer.sin_addr.s_addr == source.sin_addr.s_addr;
            // With a peer address given, the port may still differ, and the sender's actual port
            // is adopted. A repeated connect from the adopted peer falls through to the accept
            // below, which covers a lost accept.
            if (kind == kConnect && (any || (state == kListening && sameaddress))) {
                peer = source;
                state = kOnline;
            }
            // A poke shows the port the listener really sends from, so later connects go there.
            if (kind == kPoke && state == kConnecting && sameaddress)
                peer = source;
            if (!frompeer(source))
                continue;
            if (kind == kConnect)
                sendkind(kAccept, now);
            else if (kind == kAccept && state == kConnecting)
                state = kOnline;
            else if (kind == kDisconnect && state == kOnline)
                state = kClosed;
            continue;
        }
        if (state != kOnline || !frompeer(source))
            continue;
        if (kind >= kAck) {
            // Only the number of the oldest queued packet releases it: 0xC5 matches a head whose
            // kind is 0x85. A late or repeated ack matches nothing and is ignored.
            if (!out.empty() && out.datagram(out.read)[0] == std::uint8_t(kind - kAck + kSequenced))
                out.read = out.next(out.read);
        } else if (kind >= kSequenced) {
            // No ack is sent for a packet that finds no room, so the peer keeps it and sends it
            // again.
            if (in.full())
                return;
            int sequence = kind - kSequenced;
            // Starting from -1 the first number expected is 0, and after 63 it is 0 again.
            if (sequence == (lastaccepted + 1) % 64) {
                LE_store32(slot, arrival);
                LE_store32(slot + 4, std::uint32_t(size - 1));
                lastaccepted = sequence;
                received(d + 1, size - 1, arrival);
                in.write = in.next(in.write);
                notify.flags |= COMM_DATA;
                sendkind(std::uint8_t(kAck + sequence), now);
            } else if (sequence == lastaccepted) {
                // A repeat of the last packet means its ack was probably lost: it is acknowledged
                // again but not delivered twice. Other numbers are dropped without an ack.
                sendkind(std::uint8_t(kAck + sequence), now);
            }
        } else if (kind >= kUnsequenced) {
            // Keeps the last slots for sequenced packets. With 32 input slots the window is 4, so
            // an unsequenced packet needs at least 5 free or it is lost.
            if (in.free() <= window)
                return;
            LE_store32(slot, arrival);
            LE_store32(slot + 4, std::uint32_t(size - 1));
            lasttag = kind - kUnsequenced;
            received(d + 1, size - 1, arrival);
            in.write = in.next(in.write);
            notify.flags |= COMM_DATA;
        }
    }
}

void SrpModule::update() {
    // If the lock is taken the pass is skipped rather than waited for; the timers are compared
    // with stored ticks, so a later pass catches up.
    if (!NETCRIT_try(&lock))
        return;
    std::uint32_t now = NET_tick();
    if ((state == kConnecting || state == kListening) && knowspeer() &&
        since(now, lastsend) >= kHandshakeMs)
        sendkind(state == kConnecting ? kConnect : kPoke, now);
    // Reading comes before resending, so an ack that arrived releases the head and the next packet
    // can leave in this same pass.
    receive(now);
    // While packets are queued, their resends already keep traffic flowing, so this is for an
    // empty queue.
    if (state == kOnline && out.empty() && since(now, lastsend) > kKeepAliveMs)
        sendkind(kKeepAlive, now);
    if (state == kOnline && !out.empty()) {
        std::uint8_t* slot = out.at(out.read);
        std::uint32_t sent = LE_load32(slot);
        if (sent == 0 || since(now, sent) >= kResendMs) {
            senddatagram(out.datagram(out.read), 1 + out.length(out.read), now);
            // A tick of 0 marks a packet as never transmitted, so a send at tick 0 is stored as 1;
            // otherwise the next pass would resend it without waiting 250 ms.
            LE_store32(slot, now == 0 ? 1 : now);
        }
    }
    notify.fire(this);
    NETCRIT_leave(&lock);
}

} // namespace

CommModule* COMMSRP_create(int maxlength, int inslots, int outslots) {
    return COMM_create<SrpModule>(maxlength, inslots, outslots);
}

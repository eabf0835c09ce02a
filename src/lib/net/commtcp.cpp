/*
 * Carries packets over a TCP stream, each framed by a 16-bit length. A module stays idle until
 * listen or connect opens its socket, and it comes online in update, once the connection completes
 * or a caller is accepted. update is the one pump, run from the socket's callback and at the end
 * of send: it settles the state, receives into the in ring, transmits from the out ring, then
 * fires the notification. The module's lock covers the state, the rings and the byte counters that
 * remember a half-moved packet.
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
    kIdle = 1,
    kConnecting = 2,
    kListening = 3,
    kOnline = 4,
    kClosed = 5,
};

// An online link that has sent nothing for longer than this queues a zero-length packet.
constexpr std::int32_t kKeepAliveMs = 50;
// A slot: the tick, then the packet exactly as it goes on the wire (16-bit
// length, data), so that one send covers both.
constexpr int kTickBytes = 4;
constexpr int kLengthBytes = 2;

// The unsigned difference survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it gives
// 32.
std::int32_t since(std::uint32_t now, std::uint32_t then) {
    return std::int32_t(now - then);
}

struct Ring : CommRing {
    std::uint8_t* wire(int i) const { return at(i) + kTickBytes; }
    std::uint8_t* data(int i) const { return wire(i) + kLengthBytes; }
    int length(int i) const { return LE_load16(wire(i)); }
    std::uint32_t tick(int i) const { return LE_load32(at(i)); }
};

class TcpModule final : public CommSocketModule<Ring> {
public:
    sockaddr_in peer{};
    int inbytes = 0;   // of the packet being received, 0 .. length + 2
    int outbytes = -1; // of the packet being sent, -1 when none
    std::uint32_t lastsend = 0, lastreceive = 0;

    TcpModule() : CommSocketModule(kIdle) {}
    bool init(int maxlength, int inslots, int outslots) {
        // The data is rounded up to a multiple of four and 8 bytes are added, 6 of them for tick
        // and length: a maxlength of 5 gives a width of 16 and a maxpacket of 8. The bound on
        // width - 8 keeps every legal length within its 16-bit field.
        int width = (maxlength + 11) & ~3;
        return maxlength >= 1 && width - 8 <= 0xFFFF && setup("TCP", width, inslots, outslots);
    }
    int maxpacket() const { return in.width - 8; }

    void destroy() override {
        {
            // The inner block ends this hold before the module is deleted, so the hold never
            // touches a lock that is gone.
            NetCritHold hold(&lock);
            closesocket();
            state = kClosed;
        }
        release();
        delete this;
    }
    int resolve(const char* name, char* output, int size, char) override {
        // Succeeds without writing to output.
        if (name && std::strcmp(name, "internet") == 0)
            return 0;
        return COMM_resolve(name, output, size);
    }
    int listen(const char* text) override;
    int connect(const char* text) override;
    int send(const void* data, int length, int flags) override;

    void reset() {
        in.write = in.read = out.write = out.read = 0;
        inbytes = 0;
        outbytes = -1;
        // Back-dated past the keep-alive interval, so the first update online sends something even
        // if no data is queued.
        lastsend = NET_tick() - 5000;
    }
    // Opens a stream socket with the update as its periodic callback.
    int opensocket() {
        socket = SOCKET_open(AF_INET, SOCK_STREAM, 0);
        if (!socket)
            return COMM_ESOCKET;
        watch();
        return 0;
    }
    void update() override;
    void receive(std::uint32_t now);
    void transmit(std::uint32_t now);
};

int TcpModule::listen(const char* text) {
    NetCritHold hold(&lock);
    if (state != kIdle || socket)
        return COMM_ESTATE;
    sockaddr_in local{};
    // A port alone is enough here, while connect insists on both address and port.
    if (!(NETADDR_to_sockaddr(&local, text) & NETADDR_HASPORT))
        return COMM_EADDRESS;
    reset();
    if (int r = opensocket(); r < 0)
        return r;
    if (SOCKET_bind(socket, &local, sizeof local) < 0 || SOCKET_listen(socket, 5) < 0) {
        closesocket();
        return COMM_EBIND;
    }
    state = kListening;
    return 0;
}

int TcpModule::connect(const char* text) {
    NetCritHold hold(&lock);
    if (state != kIdle || socket)
        return COMM_ESTATE;
    int parsed = NETADDR_to_sockaddr(&peer, text);
    if ((parsed & (NETADDR_HASADDRESS | NETADDR_HASPORT)) != (NETADDR_HASADDRESS | NETADDR_HASPORT))
        return COMM_EADDRESS;
    reset();
    if (int r = opensocket(); r < 0)
        return r;
    // In progress; a refusal shows as a connection that never completes.
    SOCKET_connect(socket, &peer, sizeof peer);
    state = kConnecting;
    return 0;
}

int TcpModule::send(const void* data, int length, int) {
    NetCritHold hold(&lock);
    if (state != kOnline)
        return COMM_ESTATE;
    // Zero is kept for a full ring. The other successes therefore stay above it: an empty send
    // queues nothing and returns the count plus one, and a packet that left at once still returns
    // 1.
    if (out.full())
        return 0;
    if (length < 0 || length > maxpacket())
        return COMM_ETOOLONG;
    if (length == 0)
        return out.count() + 1;
    LE_store32(out.at(out.write), NET_tick());
    LE_store16(out.wire(out.write), std::uint32_t(length));
    std::memcpy(out.data(out.write), data, std::size_t(length));
    sent(data, length);
    out.write = out.next(out.write);
    update();
    int waiting = out.count();
    return waiting > 0 ? waiting : 1;
}

void TcpModule::receive(std::uint32_t now) {
    // While the ring is full nothing is read, so further bytes wait in the socket until a slot is
    // free.
    while (state == kOnline && !in.full()) {
        std::uint8_t* wire = in.wire(in.write);
        // First the length is read, then exactly the rest: for a 5-byte packet want is 2, then 7,
        // so a read never runs into the next packet. After a partial read, inbytes tells the next
        // call where to go on.
        int want = inbytes < kLengthBytes ? kLengthBytes : LE_load16(wire) + kLengthBytes;
        int r =
            SOCKET_recvfrom(socket, wire + inbytes, want - inbytes, 0, nullptr, nullptr, nullptr);
        if (r == 0)
            return;
        if (r < 0) {
            state = kClosed;
            return;
        }
        if (inbytes == 0)
            LE_store32(in.at(in.write), now);
        lastreceive = now;
        inbytes += r;
        if (inbytes == kLengthBytes && LE_load16(wire) > maxpacket()) {
            // More than a slot holds: the stream cannot be followed any more.
            state = kClosed;
            return;
        }
        if (inbytes < kLengthBytes || inbytes < LE_load16(wire) + kLengthBytes)
            continue;
        inbytes = 0;
        // The write index stays put, so the next packet reuses this slot.
        if (LE_load16(wire) == 0)
            continue; // keep-alive
        received(in.data(in.write), LE_load16(wire), LE_load32(in.at(in.write)));
        in.write = in.next(in.write);
        notify.flags |= COMM_DATA;
    }
}

void TcpModule::transmit(std::uint32_t now) {
    if (state != kOnline)
        return;
    // A packet half sent or still queued makes a keep-alive needless, so both must be absent. The
    // empty ring also guarantees the slot written here.
    if (out.empty() && outbytes < 0 && since(now, lastsend) > kKeepAliveMs) {
        LE_store32(out.at(out.write), now);
        LE_store16(out.wire(out.write), 0);
        out.write = out.next(out.write);
    }
    for (;;) {
        if (outbytes < 0) {
            if (out.empty())
                return;
            outbytes = 0;
        }
        int total = out.length(out.read) + kLengthBytes;
        int r =
            SOCKET_sendto(socket, out.wire(out.read) + outbytes, total - outbytes, 0, nullptr, 0);
        // outbytes keeps its value, so the next call resumes inside the packet. Its slot is given
        // up only after the last byte is out, because the data is sent straight from the ring.
        if (r < 1)
            return;
        lastsend = now;
        outbytes += r;
        if (outbytes < total)
            continue;
        outbytes = -1;
        out.read = out.next(out.read);
    }
}

void TcpModule::update() {
    // When another thread holds the lock the pass is skipped, and a later callback does the work.
    if (!NETCRIT_try(&lock))
        return;
    std::uint32_t now = NET_tick();
    if (state == kConnecting &&
        SOCKET_info(socket, SOCKET_FOURCC('s', 't', 'a', 't'), nullptr, nullptr) == 1)
        state = kOnline;
    if (state == kListening) {
        sockaddr_in from{};
        int length = sizeof from;
        if (SocketRef* accepted = SOCKET_accept(socket, &from, &length)) {
            // One connection per listening module: no one else may connect.
            closesocket();
            // The listening socket has to be closed before this line overwrites the pointer to it.
            // The accepted socket then needs its own callback.
            socket = accepted;
            peer = from;
            watch();
            state = kOnline;
        }
    }
    // Both calls do nothing unless the module is online, and a link that came online just above is
    // served in the same pass.
    receive(now);
    transmit(now);
    notify.fire(this);
    NETCRIT_leave(&lock);
}

} // namespace

CommModule* COMMTCP_create(int maxlength, int inslots, int outslots) {
    return COMM_create<TcpModule>(maxlength, inslots, outslots);
}

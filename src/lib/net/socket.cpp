/*
 * Wraps backend descriptors in SocketRef records and maps backend results to a small set of codes.
 * Opening or accepting links a record into g_open, where the idle callback finds it and runs its
 * periodic callback when due. Closing moves the record to g_dead, and its memory is released at
 * the end of an idle pass or at shutdown. Both lists are changed only under a NetCritHold.
 */
#include "lib/net/socket.h"

#include "lib/net/netalloc.h"
#include "lib/net/netcrit.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/print.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The least IPv4 header: a raw packet carries at least this much before its data.
constexpr int kIpHeader = 20;

NetSocketBackend* g_backend = nullptr;
SocketRef* g_open = nullptr;
SocketRef* g_dead = nullptr; // closed, freed by the next idle pass
int g_listcontext = 0;       // context of the socket idle callback

// Looked up anew on each call, so a backend should be swapped only while no socket is open;
// otherwise the new one is given descriptors it did not create.
NetSocketBackend& backend() {
    return g_backend ? *g_backend : SOCKET_systembackend();
}

// Walking the links rather than the records removes the head without a special case. A record that
// is not in the list changes nothing.
void unlink(SocketRef** head, SocketRef* s) {
    for (SocketRef** p = head; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            s->next = nullptr;
            return;
        }
    }
}

// On null the descriptor is still open and stays the caller's to close.
SocketRef* makeref(int fd, int family, int type, int protocol) {
    auto* s = static_cast<SocketRef*>(NET_AllocCounted("Larkwire", sizeof(SocketRef)));
    if (!s)
        return nullptr;
    s->family = family;
    s->type = type;
    s->protocol = protocol;
    s->fd = fd;
    // The record is linked last, so the idle pass never meets one without its descriptor.
    NetCritHold hold(nullptr);
    s->next = g_open;
    g_open = s;
    return s;
}

void freedead() {
    while (g_dead) {
        SocketRef* s = g_dead;
        g_dead = s->next;
        NET_FreeCounted(s);
    }
}

// Runs each due periodic callback; a callback may close any socket, so the
// walk works on a copy of the list and skips closed records (their memory
// stays until the end of the pass).
void socketidle(void*) {
    static thread_local std::vector<SocketRef*> due;
    std::uint32_t now = NET_tick();
    NetCritHold hold(nullptr);
    due.clear();
    for (SocketRef* s = g_open; s; s = s->next)
        due.push_back(s);
    for (SocketRef* s : due) {
        // The mark 0xFFFFFFFF also keeps a callback from being entered again while it still runs.
        if (s->fd < 0 || !s->callback || s->period == 0 || s->last == 0xFFFFFFFFu)
            continue;
        // The signed difference survives the tick's wrap: last = 0xFFFFFFF0 and now = 0x10 give
        // 32. With a period of 10 a callback is due after 11 ticks, not 10; last = 0 makes it due
        // at once.
        if (s->last != 0 && std::int32_t(now - s->last) <= s->period)
            continue;
        s->last = 0xFFFFFFFFu;
        s->callback(s, 0, s->context);
        // The period counts from the callback's end. This also overwrites the 0 set when a
        // callback registers itself again, so that one waits a full period too.
        s->last = NET_tick();
        // 0 and 0xFFFFFFFF have meanings of their own, so a tick that hits either is stored as 1.
        if (s->last == 0 || s->last == 0xFFFFFFFFu)
            s->last = 1;
    }
    freedead();
}

} // namespace

NetSocketBackend* SOCKET_setbackend(NetSocketBackend* b) {
    NetSocketBackend* old = g_backend;
    g_backend = b;
    return old;
}

// 0 stands for nothing done yet as well as for plain success, so a caller cannot tell a call that
// would block from one that moved no bytes.
int SOCKET_mapresult(long result) {
    if (result >= 0)
        return static_cast<int>(result);
    switch (-result) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both constants are equal, a second case with the same value would not compile.
    case EWOULDBLOCK:
#endif
    case ECONNRESET:
        return 0;
    case ENETUNREACH:
        return -5;
    case ENOTCONN:
        return -2;
    case ECONNREFUSED:
        return -6;
    default:
        return -7;
    }
}

void SOCKET_create() {
    NETLIB_create();
    NETIDLE_add(socketidle, &g_listcontext);
}

// The idle callback goes first, so no periodic callback runs while the sockets are closed. The
// head is read afresh each round because SOCKET_close unlinks it, and the hold ends before that
// call, which takes it itself.
void SOCKET_destroy() {
    NETIDLE_del(socketidle, &g_listcontext);
    NETIDLE_wait();
    for (;;) {
        SocketRef* s;
        {
            NetCritHold hold(nullptr);
            s = g_open;
        }
        if (!s)
            break;
        SOCKET_close(s);
    }
    {
        NetCritHold hold(nullptr);
        freedead();
    }
    NETLIB_destroy();
}

SocketRef* SOCKET_open(int family, int type, int protocol) {
    int fd = backend().open(family, type, protocol);
    if (fd < 0) {
        if (type == SOCK_RAW && (fd == -EPERM || fd == -EACCES))
            PRINT(PRINT_ALERT,
                  "SOCKET_open - a raw socket needs the CAP_NET_RAW privilege, which this "
                  "process does not have\n");
        return nullptr;
    }
    SocketRef* s = makeref(fd, family, type, protocol);
    if (!s)
        backend().close(fd);
    return s;
}

// Unlinking comes first, so a later idle pass no longer finds the socket. The record outlives the
// call with fd = -1, which makes a pass already under way skip it and keeps a second close from
// queueing it twice while it awaits release.
int SOCKET_close(SocketRef* s) {
    if (!s)
        return 0;
    {
        NetCritHold hold(nullptr);
        unlink(&g_open, s);
    }
    NETIDLE_wait();
    NetCritHold hold(nullptr);
    if (s->fd >= 0) {
        backend().close(s->fd);
        s->fd = -1;
        s->next = g_dead;
        g_dead = s;
    }
    return 0;
}

int SOCKET_bind(SocketRef* s, const sockaddr_in* address, int length) {
    if (!s || s->fd < 0 || !address || length < int(sizeof(sockaddr_in)))
        return -7;
    return SOCKET_mapresult(backend().bind(s->fd, *address));
}

int SOCKET_connect(SocketRef* s, const sockaddr_in* address, int length) {
    if (!s || s->fd < 0 || !address || length < int(sizeof(sockaddr_in)))
        return -7;
    long r = backend().connect(s->fd, *address);
    // A non-blocking stream connect normally ends here: 0 means started, and the 'stat' selector
    // of SOCKET_info tells when it is done.
    if (r == -EINPROGRESS)
        return 0;
    return SOCKET_mapresult(r);
}

int SOCKET_listen(SocketRef* s, int backlog) {
    if (!s || s->fd < 0)
        return -7;
    return SOCKET_mapresult(backend().listen(s->fd, backlog));
}

SocketRef* SOCKET_accept(SocketRef* s, sockaddr_in* address, int* length) {
    if (!s || s->fd < 0 || s->family != AF_INET)
        return nullptr;
    // Checked before accepting, so a bad length does not cost a waiting connection.
    if (address && (!length || *length < 16))
        return nullptr;
    sockaddr_in peer{};
    int fd = backend().accept(s->fd, &peer);
    if (fd < 0)
        return nullptr;
    if (address) {
        *address = peer;
        *length = sizeof(sockaddr_in);
    }
    SocketRef* n = makeref(fd, s->family, s->type, s->protocol);
    if (!n)
        backend().close(fd);
    return n;
}

int SOCKET_sendto(SocketRef* s, const void* data, int length, int flags, const sockaddr_in* address,
                  int addresslength) {
    if (!s || s->fd < 0 || length < 0 || (address && addresslength < int(sizeof(sockaddr_in))))
        return -7;
    if (s->type == SOCK_RAW) {
        const auto* packet = static_cast<const std::uint8_t*>(data);
        // The low four bits of the first byte count 4-byte words: 0x45 gives 5 * 4 = 20, so a
        // 60-byte packet sends 40 bytes. Below 20 bytes the packet is not read at all.
        const int header = length >= kIpHeader ? (packet[0] & 15) * 4 : 0;
        if (header < kIpHeader || header > length)
            return -1;
        backend().setttl(s->fd, packet[8]);
        data = packet + header;
        length -= header;
    }
    return SOCKET_mapresult(
        backend().sendto(s->fd, data, static_cast<std::size_t>(length), flags, address));
}

int SOCKET_recvfrom(SocketRef* s, void* buffer, int size, int flags, sockaddr_in* address,
                    int* length, std::uint32_t* tick) {
    if (!s || s->fd < 0 || size < 0)
        return -7;
    if (address && (!length || *length < int(sizeof(sockaddr_in))))
        return -7;
    sockaddr_in from{};
    long r = backend().recvfrom(s->fd, buffer, static_cast<std::size_t>(size), flags,
                                address ? &from : nullptr);
    // On a stream this is the peer's orderly close; an empty datagram gives -1 too. A call that
    // would block is negative here and becomes 0 only in the mapping.
    if (r == 0 && s->type != SOCK_RAW)
        return -1;
    if (s->type == SOCK_RAW && r >= 0) {
        // A datagram shorter than the IPv4 header it must carry is dropped.
        const auto* packet = static_cast<const std::uint8_t*>(buffer);
        if (r < kIpHeader || size < kIpHeader || (packet[0] & 15) * 4 < kIpHeader ||
            (packet[0] & 15) * 4 > r)
            return 0;
    }
    if (r > 0) {
        if (address) {
            *address = from;
            *length = sizeof(sockaddr_in);
        }
        if (tick)
            *tick = NET_tick();
    }
    // The result can exceed size, as the backend reports a datagram's full length; the caller must
    // compare the two to notice a cut one.
    return SOCKET_mapresult(r);
}

int SOCKET_info(SocketRef* s, std::uint32_t selector, sockaddr_in* address, int* length) {
    // Cleared before the checks, so a closed socket or an unknown selector leaves a blank address
    // rather than old bytes.
    if (address)
        std::memset(address, 0, sizeof *address);
    if (!s || s->fd < 0)
        return -7;
    sockaddr_in scratch{};
    sockaddr_in* out = address ? address : &scratch;
    if (selector == SOCKET_FOURCC('c', 'o', 'n', 'n') ||
        selector == SOCKET_FOURCC('p', 'e', 'e', 'r')) {
        backend().peername(s->fd, out);
    } else if (selector == SOCKET_FOURCC('b', 'i', 'n', 'd')) {
        backend().sockname(s->fd, out);
    } else if (selector == SOCKET_FOURCC('s', 't', 'a', 't')) {
        return backend().connected(s->fd) > 0 ? 1 : 0;
    } else {
        return -1;
    }
    if (length)
        *length = sizeof(sockaddr_in);
    return 0;
}

void SOCKET_callback(SocketRef* s, int mask, std::int32_t period, void* context,
                     SocketCallback callback) {
    if (!s)
        return;
    NetCritHold hold(nullptr);
    s->mask = mask;
    s->period = period;
    s->context = context;
    s->callback = callback;
    // Makes the callback due on the next idle pass, whatever its period. A period of 0 or a null
    // callback switches it off.
    s->last = 0;
}

int SOCKET_host(sockaddr_in* local, int locallength, const sockaddr_in* remote, int remotelength) {
    if (!local || !remote || remote->sin_family != AF_INET)
        return -3;
    if (locallength != remotelength)
        return -1;
    sockaddr_in out{};
    // Without a route the answer falls back to loopback.
    if (backend().route(*remote, &out) < 0 || out.sin_addr.s_addr == 0)
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else if (out.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
        out.sin_addr = remote->sin_addr; // the remote is this machine
    out.sin_family = AF_INET;
    out.sin_port = remote->sin_port;
    *local = out;
    return 0;
}

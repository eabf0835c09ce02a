/*
 * Carries datagrams between sockets held in a map by descriptor. sendto stamps the sender's
 * machine and port and calls deliver, which queues copies with a due tick at the matching sockets;
 * recvfrom later takes the earliest one that is due. Loss, duplication and delay are settled at
 * sending, so the same seed and the same order of sends repeat the same faults. The calls for
 * stream connections answer that they are not supported.
 */
#include "support/sim_network.h"

#include "lib/net/netlib.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

SimNetwork::SimNetwork(std::uint64_t seed) : state_(seed) {
    previous_ = SOCKET_setbackend(this);
}

SimNetwork::~SimNetwork() {
    SOCKET_setbackend(previous_);
}

// splitmix64
double SimNetwork::draw() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly, giving a value from 0 up to but not including 1: a
    // chance of 0 never happens and a chance of 1 always does.
    return double(z >> 11) / double(1ull << 53);
}

int SimNetwork::open(int, int type, int) {
    if (type == SOCK_RAW && refuseRaw)
        return -EPERM;
    if (type != SOCK_DGRAM && type != SOCK_RAW)
        return -EPROTONOSUPPORT;
    int fd = nextfd_++;
    sockets_[fd].machine = machine_;
    return fd;
}

void SimNetwork::close(int fd) {
    sockets_.erase(fd);
}

void SimNetwork::bindEphemeral(Sock& s) {
    for (;;) {
        std::uint16_t port = nextport_++;
        bool used = false;
        // Only ports on the same machine clash, though the counter is shared by all machines.
        for (auto& [fd, o] : sockets_)
            used = used || (o.machine == s.machine && o.port == port);
        if (!used) {
            s.port = port;
            return;
        }
    }
}

int SimNetwork::bind(int fd, const sockaddr_in& address) {
    auto it = sockets_.find(fd);
    if (it == sockets_.end())
        return -EBADF;
    std::uint16_t port = ntohs(address.sin_port);
    if (port == 0) {
        bindEphemeral(it->second);
        return 0;
    }
    // The socket itself is skipped, so it may bind its own port again.
    for (auto& [other, s] : sockets_)
        if (other != fd && s.machine == it->second.machine && s.port == port)
            return -EADDRINUSE;
    it->second.port = port;
    return 0;
}

int SimNetwork::connect(int, const sockaddr_in&) {
    return -EOPNOTSUPP;
}
int SimNetwork::listen(int, int) {
    return -EOPNOTSUPP;
}
int SimNetwork::accept(int, sockaddr_in*) {
    return -EOPNOTSUPP;
}

void SimNetwork::deliver(const sockaddr_in& from, const sockaddr_in& to, const std::uint8_t* data,
                         std::size_t length, bool faults) {
    std::uint32_t now = NET_tick();
    std::uint32_t dest = ntohl(to.sin_addr.s_addr);
    std::uint16_t port = ntohs(to.sin_port);
    int copies = 1;
    // Loss and duplication are drawn once per datagram, before the receivers are looked up, so a
    // broadcast is lost for all of them or for none.
    if (faults) {
        if (draw() < faults_.loss)
            return;
        if (draw() < faults_.duplicate)
            copies = 2;
    }
    for (auto& [fd, s] : sockets_) {
        if (s.port != port || (dest != 0xFFFFFFFF && s.machine != dest))
            continue;
        for (int c = 0; c < copies; ++c) {
            std::uint32_t delay = faults_.mindelay;
            // The + 1 makes maxdelay reachable: for 10 to 12 the draw is scaled by 3 and adds 0, 1
            // or 2. Each copy draws its own delay, while injected datagrams wait exactly mindelay.
            if (faults && faults_.maxdelay > faults_.mindelay)
                delay += std::uint32_t(draw() * double(faults_.maxdelay - faults_.mindelay + 1));
            s.queue.push_back({now + delay, order_++, from, {data, data + length}});
        }
    }
}

void SimNetwork::inject(const sockaddr_in& source, const sockaddr_in& destination, const void* data,
                        std::size_t length) {
    deliver(source, destination, static_cast<const std::uint8_t*>(data), length, false);
}

long SimNetwork::sendto(int fd, const void* data, std::size_t length, int,
                        const sockaddr_in* address) {
    auto it = sockets_.find(fd);
    if (it == sockets_.end())
        return -EBADF;
    if (!address)
        return -ENOTCONN;
    // An unbound sender gets a port first, so the receiver has an address to answer.
    if (it->second.port == 0)
        bindEphemeral(it->second);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(it->second.machine);
    from.sin_port = htons(it->second.port);
    // Counted and logged before the faults, so lost datagrams are included.
    ++sent_;
    if (logging)
        log.push_back({from,
                       *address,
                       {static_cast<const std::uint8_t*>(data),
                        static_cast<const std::uint8_t*>(data) + length}});
    deliver(from, *address, static_cast<const std::uint8_t*>(data), length, true);
    return long(length);
}

long SimNetwork::recvfrom(int fd, void* buffer, std::size_t size, int, sockaddr_in* address) {
    auto it = sockets_.find(fd);
    if (it == sockets_.end())
        return -EBADF;
    std::uint32_t now = NET_tick();
    auto& q = it->second.queue;
    auto best = q.end();
    for (auto d = q.begin(); d != q.end(); ++d) {
        // The signed difference survives the wrap of the tick counter: now 5 and due 0xFFFFFFFE
        // give 7, so the datagram is due.
        if (std::int32_t(now - d->due) < 0)
            continue;
        // Equal due ticks fall back to the order of queueing, so without a spread in delays
        // datagrams sent at the same tick are read in sending order.
        if (best == q.end() || std::int32_t(d->due - best->due) < 0 ||
            (d->due == best->due && d->order < best->order))
            best = d;
    }
    // Nothing blocks: an empty queue and one with only later datagrams answer alike.
    if (best == q.end())
        return -EAGAIN;
    // The full length is returned even when the buffer takes only part of the bytes.
    long length = long(best->bytes.size());
    std::memcpy(buffer, best->bytes.data(), std::min(size, best->bytes.size()));
    if (address)
        *address = best->from;
    q.erase(best);
    ++delivered_;
    return length;
}

int SimNetwork::sockname(int fd, sockaddr_in* address) {
    auto it = sockets_.find(fd);
    if (it == sockets_.end())
        return -EBADF;
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(it->second.port);
    return 0;
}

int SimNetwork::peername(int, sockaddr_in*) {
    return -ENOTCONN;
}

int SimNetwork::connected(int) {
    return 0;
}

int SimNetwork::route(const sockaddr_in&, sockaddr_in* local) {
    std::memset(local, 0, sizeof *local);
    local->sin_family = AF_INET;
    local->sin_addr.s_addr = htonl(machine_);
    return 0;
}

int SimNetwork::setttl(int fd, int ttl) {
    if (!sockets_.count(fd))
        return -EBADF;
    ttls[fd] = ttl;
    return 0;
}

// A clock the fuzz input drives and a socket backend that reads datagrams
// from the input, for the network fuzz targets.
#pragma once

#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "sys/clock.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

class FuzzClock final : public sys::TimeSource {
public:
    std::int64_t ms = 1000000;
    std::int64_t now_ns() override { return ms * 1000000; }
    void sleep_until_ns(std::int64_t deadline) override {
        if (deadline > now_ns())
            ms = deadline / 1000000;
    }
    void yield() override {}
};

// One bound datagram socket whose incoming datagrams the test queues; what
// is sent is dropped.
class FuzzBackend final : public NetSocketBackend {
public:
    struct Datagram {
        sockaddr_in from;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Datagram> incoming;
    int fds = 100;

    int open(int, int, int) override { return fds++; }
    void close(int) override {}
    int bind(int, const sockaddr_in&) override { return 0; }
    int connect(int, const sockaddr_in&) override { return -EOPNOTSUPP; }
    int listen(int, int) override { return -EOPNOTSUPP; }
    int accept(int, sockaddr_in*) override { return -EOPNOTSUPP; }
    long sendto(int, const void*, std::size_t length, int, const sockaddr_in*) override {
        return long(length);
    }
    long recvfrom(int, void* buffer, std::size_t size, int, sockaddr_in* address) override {
        if (incoming.empty())
            return -EAGAIN;
        Datagram d = std::move(incoming.front());
        incoming.pop_front();
        if (!d.bytes.empty())
            std::memcpy(buffer, d.bytes.data(), d.bytes.size() < size ? d.bytes.size() : size);
        if (address)
            *address = d.from;
        return long(d.bytes.size());
    }
    int sockname(int, sockaddr_in* a) override {
        std::memset(a, 0, sizeof *a);
        a->sin_family = AF_INET;
        return 0;
    }
    int peername(int, sockaddr_in*) override { return -ENOTCONN; }
    int connected(int) override { return 0; }
    int route(const sockaddr_in&, sockaddr_in* local) override {
        std::memset(local, 0, sizeof *local);
        return -ENETUNREACH;
    }
};

// Installs the input's clock and sockets and starts the SDK without its idle
// thread, once per process.
inline void FuzzNetStart(FuzzClock& clock, FuzzBackend& backend) {
    static bool started = false;
    if (started)
        return;
    started = true;
    sys::set_time_source(&clock);
    SOCKET_setbackend(&backend);
    NETLIB_setidlethread(false);
    SOCKET_create();
}

// Queues the next input record's datagram {source byte, clock step byte,
// length byte, bytes}: from 10.0.0.2 or .3 (source bit 0), at port + 1 or
// port + 2 (bit 1), its length the byte times scale, cut to what is left.
// Moves the clock by the step; returns the datagram's length, or -1 when no
// record is left. `at` moves past the record.
inline long FuzzQueueDatagram(FuzzBackend& backend, FuzzClock& clock, const std::uint8_t* data,
                              std::size_t size, std::size_t& at, unsigned scale, std::uint16_t port,
                              std::uint8_t* source) {
    if (at + 3 > size)
        return -1;
    *source = data[at];
    const std::uint8_t step = data[at + 1];
    std::size_t length = data[at + 2] * std::size_t(scale);
    at += 3;
    if (length > size - at)
        length = size - at;
    FuzzBackend::Datagram d{};
    d.from.sin_family = AF_INET;
    d.from.sin_addr.s_addr = htonl(0x0A000002u + (*source & 1));
    d.from.sin_port = htons(std::uint16_t(port + 1 + (*source >> 1 & 1)));
    d.bytes.assign(data + at, data + at + length);
    at += length;
    backend.incoming.push_back(std::move(d));
    clock.ms += step * 8;
    return long(length);
}

// A simulated datagram network in memory, installed as the sockets' backend.
// Machines are IPv4 addresses; sockets bind ports on the machine that was
// current when they were opened. A seeded generator loses, duplicates and
// delays datagrams (delays differ, so datagrams overtake each other). Time
// is the network clock, so tests run it on a virtual clock.
#pragma once

#include "lib/net/socket.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class SimNetwork final : public NetSocketBackend {
public:
    struct Faults {
        double loss = 0;                          // chance a datagram is lost
        double duplicate = 0;                     // chance a datagram arrives twice
        std::uint32_t mindelay = 0, maxdelay = 0; // milliseconds
    };

    explicit SimNetwork(std::uint64_t seed = 1);
    ~SimNetwork() override;

    // The machine of sockets opened from now on and of route answers.
    void setMachine(std::uint32_t address) { machine_ = address; }
    void setFaults(const Faults& f) { faults_ = f; }
    // Datagrams handed to the network, and those delivered into a socket.
    std::uint64_t sent() const { return sent_; }
    std::uint64_t delivered() const { return delivered_; }
    int openSockets() const { return int(sockets_.size()); }
    // Puts a datagram into the network as if from source (no faults).
    void inject(const sockaddr_in& source, const sockaddr_in& destination, const void* data,
                std::size_t length);
    // Watches every datagram that leaves a socket.
    struct Record {
        sockaddr_in from, to;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Record> log;
    bool logging = false;
    // Raw sockets (SOCK_RAW) carry datagrams as the others do; refuseRaw
    // answers their opening as a process without CAP_NET_RAW is answered.
    bool refuseRaw = false;
    // The time-to-live last set on each socket.
    std::map<int, int> ttls;

    int open(int family, int type, int protocol) override;
    void close(int fd) override;
    int bind(int fd, const sockaddr_in& address) override;
    int connect(int fd, const sockaddr_in& address) override;
    int listen(int fd, int backlog) override;
    int accept(int fd, sockaddr_in* address) override;
    long sendto(int fd, const void* data, std::size_t length, int flags,
                const sockaddr_in* address) override;
    long recvfrom(int fd, void* buffer, std::size_t size, int flags, sockaddr_in* address) override;
    int sockname(int fd, sockaddr_in* address) override;
    int peername(int fd, sockaddr_in* address) override;
    int connected(int fd) override;
    int route(const sockaddr_in& remote, sockaddr_in* local) override;
    int setttl(int fd, int ttl) override;

private:
    struct Datagram {
        std::uint32_t due; // network tick when it can be read
        std::uint64_t order;
        sockaddr_in from;
        std::vector<std::uint8_t> bytes;
    };
    struct Sock {
        std::uint32_t machine;
        std::uint16_t port = 0; // 0 while unbound
        std::vector<Datagram> queue;
    };
    double draw();
    void deliver(const sockaddr_in& from, const sockaddr_in& to, const std::uint8_t* data,
                 std::size_t length, bool faults);
    void bindEphemeral(Sock& s);

    std::uint64_t state_;
    std::uint32_t machine_ = 0x7F000001;
    Faults faults_;
    std::map<int, Sock> sockets_;
    int nextfd_ = 1000;
    std::uint16_t nextport_ = 40000;
    std::uint64_t order_ = 0, sent_ = 0, delivered_ = 0;
    NetSocketBackend* previous_;
};

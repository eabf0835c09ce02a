// Throughput of the UDP transport: over real loopback sockets serviced by
// the SDK's idle thread, and over the simulated network at 10% loss on
// virtual time (packets per virtual second as a counter).
#include "lib/net/commudp.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "support/sim_network.h"
#include "support/virtual_clock.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The port field stays zero from the braces, so bind lets the system pick an unused port, which
// getsockname then reads back. The socket is closed before returning so that a transport module
// can bind the same number itself.
std::uint16_t freeport() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A listener and a connector, online; false when they never got there.
bool pair(CommModule*& l, CommModule*& c, const char* listen, const char* connect,
          const std::function<void()>& wait) {
    // Both pointers are set before any return, so the caller can destroy both modules even after a
    // false result.
    l = COMMUDP_create(254, 32, 32);
    c = COMMUDP_create(254, 32, 32);
    l->listen(listen);
    c->connect(connect);
    // At most 4000 waits; with the loopback benchmark's 200 microsecond sleep, a dead link is
    // given up after no less than 0.8 seconds.
    for (int i = 0; i < 4000; ++i) {
        if (l->status() == COMM_ONLINE && c->status() == COMM_ONLINE)
            return true;
        wait();
    }
    return false;
}

// Moves packets from c to l until count have arrived; wait() lets time pass.
std::int64_t transfer(CommModule* c, CommModule* l, int size, std::int64_t count,
                      const std::function<void()>& wait) {
    std::vector<std::uint8_t> data(std::size_t(size), 0x5A);
    std::uint8_t buffer[256];
    std::int64_t sent = 0, got = 0;
    int idle = 0;
    // The idle limit counts rounds in a row without progress, so a broken link ends the loop with
    // got below count instead of hanging.
    while (got < count && idle < 100000) {
        bool moved = false;
        // Sends until the module takes no more, but never beyond count in one call, so no surplus
        // packets are put on the link for the next call to count.
        while (sent < count && c->send(data.data(), size, 0) > 0) {
            ++sent;
            moved = true;
        }
        while (l->recv(buffer, sizeof buffer, nullptr) > 0) {
            ++got;
            moved = true;
        }
        // Time passes only when nothing could be sent or received. On the simulated network, this
        // means that virtual time measures waiting alone.
        if (!moved) {
            wait();
            ++idle;
        } else {
            idle = 0;
        }
    }
    return got;
}

void BM_UdpLoopback(benchmark::State& state) {
    const int size = int(state.range(0));
    SOCKET_create();
    char listen[32], connect[48];
    std::uint16_t lp = freeport(), cp = freeport();
    std::snprintf(listen, sizeof listen, "127.0.0.1:%u", lp);
    // The connector's string carries its own port first, then the port the listener is bound to.
    std::snprintf(connect, sizeof connect, "127.0.0.1:%u:%u", cp, lp);
    CommModule *l, *c;
    auto wait = [] { ::usleep(200); };
    if (!pair(l, c, listen, connect, wait)) {
        state.SkipWithError("no loopback link");
    } else {
        std::int64_t packets = 0;
        for (auto _ : state)
            packets += transfer(c, l, size, 2000, wait);
        state.SetBytesProcessed(packets * size);
        state.counters["packets/s"] =
            benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
    }
    // Reached on success and failure alike; the modules go before the socket layer they run on.
    c->destroy();
    l->destroy();
    SOCKET_destroy();
}
BENCHMARK(BM_UdpLoopback)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UdpSimulatedLoss(benchmark::State& state) {
    const int size = int(state.range(0));
    VirtualClock clock(1000000);
    SimNetwork net(11);
    // With the idle thread off, the network is serviced from wait, in step with the virtual clock;
    // the setting is put back at the end.
    NETLIB_setidlethread(false);
    SOCKET_create();
    auto wait = [&] {
        clock.advance_ms(5);
        NETIDLE_call();
    };
    CommModule *l, *c;
    net.setMachine(0x0A000001);
    CommModule* listener = COMMUDP_create(254, 32, 32);
    listener->listen(":3658");
    net.setMachine(0x0A000002);
    CommModule* connector = COMMUDP_create(254, 32, 32);
    connector->connect("10.0.0.1:3658");
    for (int i = 0; i < 1000 && connector->status() != COMM_ONLINE; ++i)
        wait();
    l = listener;
    c = connector;
    // Loss starts only once the connector is online, so link setup cannot fail because of it.
    net.setFaults({0.10, 0, 2, 20});
    std::int64_t packets = 0;
    std::int64_t start = clock.now_ns();
    for (auto _ : state)
        packets += transfer(c, l, size, 2000, wait);
    double virtualseconds = double(clock.now_ns() - start) / 1e9;
    state.SetBytesProcessed(packets * size);
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
    // The clock stands still if no transfer had to wait, hence the zero check. As an example, 2000
    // packets over 40 waits of 5 ms take 0.2 virtual seconds, or 10000 per second.
    state.counters["virtual packets/s"] = virtualseconds > 0 ? double(packets) / virtualseconds : 0;
    c->destroy();
    l->destroy();
    SOCKET_destroy();
    NETLIB_setidlethread(true);
}
BENCHMARK(BM_UdpSimulatedLoss)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();

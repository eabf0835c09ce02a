// The SDK on a simulated network and a virtual clock, with the idle pass
// run by the test.
#pragma once

#include "lib/net/commudp.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "lib/net/udpwire.h"
#include "support/sim_network.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>

constexpr std::uint32_t kMachineA = 0x0A000001; // 10.0.0.1
constexpr std::uint32_t kMachineB = 0x0A000002;
constexpr std::uint32_t kMachineC = 0x0A000003;

inline sockaddr_in Address(std::uint32_t machine, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(machine);
    a.sin_port = htons(port);
    return a;
}

class SimNetFixture : public ::testing::Test {
public:
    explicit SimNetFixture(std::uint64_t seed = 7) : net(seed) {
        NETLIB_setidlethread(false);
        SOCKET_create();
    }
    ~SimNetFixture() override {
        SOCKET_destroy();
        NETLIB_setidlethread(true);
    }

    // Advances the clock and runs one idle pass.
    void Step(std::uint32_t ms = 10) {
        clock.advance_ms(ms);
        NETIDLE_call();
    }
    // Steps until done() or the budget of virtual milliseconds runs out.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t budget = 60000,
                  std::uint32_t step = 10) {
        for (std::uint32_t t = 0; t < budget; t += step) {
            if (done())
                return true;
            Step(step);
        }
        return done();
    }

    CommModule* Listen(std::uint32_t machine, const char* text) {
        net.setMachine(machine);
        CommModule* m = COMMUDP_create(254, 32, 32);
        EXPECT_EQ(m->listen(text), 0);
        return m;
    }
    CommModule* Connect(std::uint32_t machine, const char* text) {
        net.setMachine(machine);
        CommModule* m = COMMUDP_create(254, 32, 32);
        EXPECT_EQ(m->connect(text), 0);
        return m;
    }
    // A listener on A port 3658 and a connector on B, both online.
    void Pair(CommModule*& listener, CommModule*& connector) {
        listener = Listen(kMachineA, ":3658");
        connector = Connect(kMachineB, "10.0.0.1:3658");
        ASSERT_TRUE(RunUntil([&] {
            return listener->status() == COMM_ONLINE && connector->status() == COMM_ONLINE;
        }));
    }

    VirtualClock clock{1000000};
    SimNetwork net;
};

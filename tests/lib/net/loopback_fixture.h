// Real sockets on 127.0.0.1 with a virtual clock; the test runs the SDK's
// idle passes itself.
#pragma once

#include "lib/net/commmodule.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class LoopbackFixture : public ::testing::Test {
public:
    LoopbackFixture() {
        NETLIB_setidlethread(false);
        SOCKET_create();
    }
    ~LoopbackFixture() override {
        for (CommModule* m : modules)
            m->destroy();
        SOCKET_destroy();
        NETLIB_setidlethread(true);
    }

    // Keeps the module for destruction with the fixture.
    CommModule* Keep(CommModule* m) {
        modules.push_back(m);
        return m;
    }
    // A port of 127.0.0.1 that is free right now.
    static std::uint16_t FreePort(int type) {
        int fd = ::socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }
    void Step(std::uint32_t ms = 10) {
        clock.advance_ms(ms);
        NETIDLE_call();
        // Lets the kernel move the bytes (real time, briefly).
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // done() may consume what it looks for, so it is asked once per step.
    bool RunUntil(const std::function<bool()>& done, int steps = 2000) {
        for (int i = 0; i < steps; ++i) {
            if (done())
                return true;
            Step();
        }
        return false;
    }

    VirtualClock clock{1000000};
    std::vector<CommModule*> modules;
};

// Two linked comm modules send each other numbered packets of varying
// lengths; each side must receive all of them in order and intact.
#pragma once

#include "lib/net/commmodule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Polls done() every real millisecond, at most ms times (for transports
// whose threads run on real time).
inline bool WaitRealTime(const std::function<bool()>& done, int ms = 10000) {
    for (int i = 0; i < ms; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Packet i: bytes derived from i, 1 to maxlength bytes long.
inline std::vector<std::uint8_t> NumberedPacket(std::uint32_t i, int maxlength) {
    std::vector<std::uint8_t> p(1 + (i * 53) % std::uint32_t(maxlength));
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = std::uint8_t(i * 7 + k);
    return p;
}

// Sends count packets each way, calling step() between rounds, at most
// rounds times. Both ends read every round (which runs their updates).
inline void ExchangeInOrder(CommModule* a, CommModule* b, std::uint32_t count, int maxlength,
                            int rounds, const std::function<void()>& step) {
    std::uint32_t sent[2] = {0, 0}, got[2] = {0, 0};
    CommModule* ends[2] = {a, b};
    for (int round = 0; round < rounds && (got[0] < count || got[1] < count); ++round) {
        for (int s = 0; s < 2; ++s) {
            while (sent[s] < count) {
                auto p = NumberedPacket(sent[s], maxlength);
                int r = ends[s]->send(p.data(), int(p.size()), 0);
                ASSERT_GE(r, 0) << "send " << sent[s];
                if (r == 0)
                    break;
                ++sent[s];
            }
            std::uint8_t buffer[1024];
            int n;
            while ((n = ends[1 - s]->recv(buffer, sizeof buffer, nullptr)) >= 0) {
                ASSERT_EQ(std::vector<std::uint8_t>(buffer, buffer + n),
                          NumberedPacket(got[s], maxlength))
                    << "packet " << got[s] << " direction " << s;
                ++got[s];
            }
        }
        step();
    }
    EXPECT_EQ(got[0], count);
    EXPECT_EQ(got[1], count);
}

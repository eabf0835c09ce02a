// A connection of the network layer that records the packets sent through
// it and refuses them while a test says so. Deleting it counts.
#pragma once

#include "lib/net/nilconnection.h"

#include <cstdint>
#include <vector>

class FakeNilConnection final : public NILConnection {
public:
    explicit FakeNilConnection(int* deleted = nullptr) : m_deleted(deleted) {}
    ~FakeNilConnection() override {
        if (m_deleted)
            ++*m_deleted;
    }
    bool Connect(const char*, int) override { return true; }
    void Disconnect() override {}
    bool Send(const void* data, int length) override {
        if (refuse)
            return false;
        auto* p = static_cast<const std::uint8_t*>(data);
        sent.emplace_back(p, p + length);
        return true;
    }
    int GetMaxPayload() const override { return 219; }
    // Delivers a packet to the sink as the real connection does.
    int Deliver(const std::vector<std::uint8_t>& packet) {
        return m_sink->OnConnectionEvent(0, packet.data(), int(packet.size()));
    }

    bool refuse = false;
    std::vector<std::vector<std::uint8_t>> sent;

private:
    int* m_deleted;
};

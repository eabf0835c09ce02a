// A comm module whose status, clock and incoming packets a test sets, and
// which records what is sent through it.
#pragma once

#include "lib/net/commmodule.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

// The fields are plain and unlocked: a test sets them between calls, and the overrides read or
// update them directly.
class FakeCommModule final : public CommModule {
public:
    struct Packet {
        std::vector<std::uint8_t> bytes;
        std::uint32_t tick;
        int flags;
    };

    // Made with new; destroy() counts and deletes.
    static FakeCommModule* Make() { return new FakeCommModule(); }

    int state = COMM_ONLINE;
    std::uint32_t now = 1000;
    int waiting = 0; // packets reported waiting by a room probe
    int unconnects = 0;
    int* destroyed = nullptr; // raised by destroy() when set
    CommCallback callback = nullptr;
    std::deque<Packet> incoming;
    std::vector<Packet> sent;

    // Raises the counter before deleting, since no member may be touched afterwards. The object
    // must come from new.
    void destroy() override {
        if (destroyed)
            ++*destroyed;
        delete this;
    }
    int resolve(const char*, char*, int, char) override { return 0; }
    int listen(const char*) override { return 0; }
    int unlisten() override { return 0; }
    int connect(const char*) override { return 0; }
    // Moves the state to COMM_IDLE, so the next status() reports the disconnection.
    int unconnect() override {
        ++unconnects;
        state = COMM_IDLE;
        return 0;
    }
    void setCallback(CommCallback cb) override { callback = cb; }
    int status() override { return state; }
    std::uint32_t tick() override { return now; }
    // A zero length is the room probe: it records nothing. Both paths return waiting + 1, so 3
    // waiting packets give 4.
    int send(const void* data, int length, int flags) override {
        if (length == 0)
            return waiting + 1;
        auto* p = static_cast<const std::uint8_t*>(data);
        // Copies the bytes, so the caller may reuse its buffer, and stamps the packet with the
        // fake clock.
        sent.push_back({{p, p + length}, now, flags});
        return waiting + 1;
    }
    int peek(void* buffer, int size, std::uint32_t* tick) override {
        return take(buffer, size, tick, false);
    }
    int recv(void* buffer, int size, std::uint32_t* tick) override {
        return take(buffer, size, tick, true);
    }

private:
    // Shared by peek, which leaves the packet queued, and recv, which removes it. Buffer and tick
    // may each be null.
    int take(void* buffer, int size, std::uint32_t* tick, bool consume) {
        if (incoming.empty())
            return COMM_ENOPACKET;
        Packet& p = incoming.front();
        // Holds the full length, not the copied one: a 10-byte packet read into 4 bytes copies 4
        // and returns 10. It is taken before pop_front destroys the packet.
        int length = int(p.bytes.size());
        if (buffer)
            std::copy_n(p.bytes.begin(), length < size ? length : size,
                        static_cast<std::uint8_t*>(buffer));
        if (tick)
            *tick = p.tick;
        if (consume)
            incoming.pop_front();
        return length;
    }
};

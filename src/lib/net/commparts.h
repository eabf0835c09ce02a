// Pieces the transports' modules share: rings of fixed-width slots, the
// owner's callback, the status their states map to and the reading of the
// oldest packet.
#pragma once

#include "lib/net/commmodule.h"

#include <cstdint>

// A ring of fixed-width slots in the SDK's counted memory. It is full when
// advancing the write position would meet the read position, so it holds
// at most slots - 1 packets.
struct CommRing {
    int width = 0;
    int slots = 0;
    int write = 0, read = 0;
    std::uint8_t* buffer = nullptr;

    bool allocate(int slotwidth, int count);
    void release();
    std::uint8_t* at(int i) const { return buffer + std::size_t(i) * width; }
    int next(int i) const { return i + 1 == slots ? 0 : i + 1; }
    bool full() const { return next(write) == read; }
    bool empty() const { return write == read; }
    int count() const { return (write - read + slots) % slots; }
    int free() const { return slots - 1 - count(); }
};

// The owner's callback, called at the end of an update with the flags
// gathered since the last call, never nested.
struct CommNotify {
    int depth = 0;
    int flags = 0;
    CommCallback callback = nullptr;

    void install(CommCallback cb) {
        callback = cb;
        flags |= COMM_INSTALLED;
    }
    void fire(CommModule* module) {
        if (depth != 0 || flags == 0 || !callback)
            return;
        int pending = flags;
        flags = 0;
        ++depth;
        callback(module, pending);
        --depth;
    }
};

// The status of a state numbered in the common order idle, connecting,
// listening, online, closed, counting from first.
int COMM_status(int state, int first);

// The checks that begin a resolve of a device name: the output becomes "*"
// and two NULs; -1 for an empty name, -6 for an output smaller than 64 bytes
// or than the name and two NULs; 0 to go on.
int COMM_resolvebegin(const char* name, char* output, int size);

// A transport whose peek and recv read the oldest packet of its input.
class CommQueueModule : public CommModule {
public:
    std::uint32_t tick() override;
    int peek(void* buffer, int size, std::uint32_t* arrival) override {
        return take(buffer, size, arrival, false);
    }
    int recv(void* buffer, int size, std::uint32_t* arrival) override {
        return take(buffer, size, arrival, true);
    }

protected:
    // Copies at most size bytes of the oldest packet and returns its full
    // length (or -7); consume removes it.
    virtual int take(void* buffer, int size, std::uint32_t* arrival, bool consume) = 0;
};

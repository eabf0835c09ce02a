// Pieces the transports' modules share: rings of fixed-width slots, the
// owner's callback, the status their states map to and the reading of the
// oldest packet.
#pragma once

#include "lib/net/commmodule.h"
#include "lib/net/netcrit.h"
#include "lib/net/socket.h"

#include <cstdint>
#include <cstring>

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

// A transport over one SDK socket: its update runs from the socket's
// periodic callback (every 100 ms) and from the owner's calls, under the
// module's lock. States count from idle in the common order. The ring type
// gives each slot's data, data length and tick.
template <class RingT> class CommSocketModule : public CommQueueModule {
public:
    SocketRef* socket = nullptr;
    int state;
    RingT in, out;
    NetCrit lock;
    CommNotify notify;

    explicit CommSocketModule(int idle) : state(idle), idle_(idle) {}

    // The tag, the lock and both rings of slotwidth bytes.
    bool setup(const char* name, int slotwidth, int inslots, int outslots) {
        std::memcpy(tag, name, std::strlen(name) < 4 ? std::strlen(name) + 1 : 4);
        NETCRIT_init(&lock);
        return inslots >= 2 && outslots >= 2 && in.allocate(slotwidth, inslots) &&
               out.allocate(slotwidth, outslots);
    }
    void release() {
        in.release();
        out.release();
        NETCRIT_kill(&lock);
    }
    int unlisten() override {
        NetCritHold hold(&lock);
        closesocket();
        state = idle_;
        return 0;
    }
    int unconnect() override { return unlisten(); }
    void setCallback(CommCallback cb) override {
        NetCritHold hold(&lock);
        notify.install(cb);
    }
    int status() override {
        NetCritHold hold(&lock);
        return COMM_status(state, idle_);
    }
    void closesocket() {
        if (socket)
            SOCKET_close(socket);
        socket = nullptr;
    }
    // Makes the SDK's idle pass run the update.
    void watch() { SOCKET_callback(socket, 2, 100, this, periodic); }
    virtual void update() = 0;
    // An empty input runs the update once first.
    int take(void* buffer, int size, std::uint32_t* arrival, bool consume) override {
        NetCritHold hold(&lock);
        if (in.empty())
            update();
        if (in.empty())
            return COMM_ENOPACKET;
        int length = in.length(in.read);
        if (buffer && size > 0)
            std::memcpy(buffer, in.data(in.read), std::size_t(length < size ? length : size));
        if (arrival)
            *arrival = in.tick(in.read);
        if (consume)
            in.read = in.next(in.read);
        return length;
    }

private:
    static void periodic(SocketRef*, int, void* context) {
        static_cast<CommSocketModule*>(context)->update();
    }
    int idle_;
};

// Makes a module and runs its init(maxlength, inslots, outslots); null when
// either fails.
template <class M> M* COMM_create(int maxlength, int inslots, int outslots) {
    auto* m = new M();
    if (!m)
        return nullptr;
    if (!m->init(maxlength, inslots, outslots)) {
        m->release();
        delete m;
        return nullptr;
    }
    return m;
}

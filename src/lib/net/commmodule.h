// The comm-module interface: the entry points through which game-connect and
// the game link drive any transport without knowing which one it is.
#pragma once

#include "lib/net/netalloc.h"

#include <cstdint>

class CommModule;

// callback(module, flags): flags bit 0 data arrived, bit 1 the callback was
// just installed, bit 2 the periodic notice.
using CommCallback = void (*)(CommModule* module, int flags);

enum : int {
    COMM_DATA = 1,
    COMM_INSTALLED = 2,
    COMM_NOTICE = 4,
};

// status() results.
enum : int {
    COMM_IDLE = 1,
    COMM_PENDING = 2, // connecting or listening
    COMM_ONLINE = 3,
    COMM_FAILED = 4,
};

// Error results of the transports.
enum : int {
    COMM_EARG = -1,
    COMM_ESTATE = -2,
    COMM_EADDRESS = -3,
    COMM_ESOCKET = -4,
    COMM_EBIND = -5,
    COMM_ETOOLONG = -6,
    COMM_ENOPACKET = -7,
    COMM_EBUSY = -8,
};

// Send flag: unreliable delivery (only a transport that can honours it).
constexpr int COMM_UNRELIABLE = 1;

class CommModule : public NetObject {
public:
    // A module is destroyed through destroy(), never deleted directly.
    virtual void destroy() = 0;
    // 1 output filled, 0 cannot resolve (output "*"), negative error.
    virtual int resolve(const char* name, char* output, int size, char separator) = 0;
    virtual void unresolve() {}
    virtual int listen(const char* address) = 0;
    virtual int unlisten() = 0;
    virtual int connect(const char* address) = 0;
    virtual int unconnect() = 0;
    virtual void setCallback(CommCallback callback) = 0;
    virtual int status() = 0;
    virtual std::uint32_t tick() = 0;
    virtual int send(const void* data, int length, int flags) = 0;
    // The oldest packet's full length (at most size bytes copied), or -7.
    virtual int peek(void* buffer, int size, std::uint32_t* tick) = 0;
    virtual int recv(void* buffer, int size, std::uint32_t* tick) = 0;

    // Optional observers of every packet a transport queues to send and of
    // every packet it takes in (with its arrival tick); the game installs
    // neither. They see the payload only and cannot change it.
    using SendHook = void (*)(const void* data, int length);
    using ReceiveHook = void (*)(const void* data, int length, std::uint32_t tick);
    SendHook sendhook = nullptr;
    ReceiveHook receivehook = nullptr;
    void* user = nullptr; // the owner's reference (the game link stores itself here)
    char tag[4] = {};     // "UDP ", "TCP", ...

protected:
    virtual ~CommModule() = default;
    void sent(const void* data, int length) const {
        if (sendhook)
            sendhook(data, length);
    }
    void received(const void* data, int length, std::uint32_t tick) const {
        if (receivehook)
            receivehook(data, length, tick);
    }
};

// The stream, stop-and-wait and modem transports: each answers null when it
// cannot be made.
CommModule* COMMTCP_create(int maxlength, int inslots, int outslots);
CommModule* COMMSRP_create(int maxlength, int inslots, int outslots);
CommModule* COMMTAPI_create(int maxlength, int inslots, int outslots);
// How the modem transport reads its line's carrier detect: 1 present, 0
// lost, -1 the device cannot tell. A call whose carrier was seen and then
// falls is lost, as when the modem says "NO CARRIER". The default asks the
// device; null restores it.
class CommCarrierProbe {
public:
    virtual ~CommCarrierProbe() = default;
    virtual int carrier(int fd) = 0;
};
void COMMTAPI_setcarrierprobe(CommCarrierProbe* probe);
// Copies the resolve answer for a dotted or "localhost" name (shared by the
// datagram and stream transports).
int COMM_resolve(const char* name, char* output, int size);

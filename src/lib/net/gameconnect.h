// Game-connect: turns "connect to this address" or "listen on this port"
// into one online comm module. Up to four transports race; the first online
// wins (a stream transport only after a grace period while a datagram
// transport is also trying). Optionally the peer is first found on the LAN:
// the lower address connects, the higher one listens.
#pragma once

#include "lib/net/commmodule.h"
#include "lib/net/lanadvert.h"

#include <cstdint>

enum : int {
    GAMECONNECT_LISTEN = 1,
    GAMECONNECT_CONNECT = 2,
    GAMECONNECT_UDP = 0x100,
    GAMECONNECT_TCP = 0x200,
    GAMECONNECT_SRP = 0x400,
    GAMECONNECT_TAPI = 0x800,
};

struct GameConnectSlot {
    CommModule* module;
    std::uint32_t online; // tick when first seen online, 0 = not yet
    std::uint32_t grace;  // milliseconds
};

// Slot order: UDP, SRP, TCP, TAPI.
struct GameConnect : NetObject {
    char text[64];
    LanAdvert* advert;
    bool connect;
    std::uint32_t peer; // found on the LAN, first octet in the top byte
    std::uint32_t local;
    int mask;
    GameConnectSlot slots[4];
};

GameConnect* GAMECONNECT_create();
void GAMECONNECT_destroy(GameConnect* record);
void GAMECONNECT_reset(GameConnect* record);
// mode: -1 (LAN look-up), 0 (listen on UDP), 1 (connect on UDP), or bits.
int GAMECONNECT_start(GameConnect* record, int mode, const char* text);
// The winning module (still owned by the record), or null while none has won.
CommModule* GAMECONNECT_update(GameConnect* record);

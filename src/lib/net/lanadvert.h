// The LAN advertiser: machines announce themselves by broadcast and keep a
// table of the announcements they hear. One per process, shared by
// reference count.
#pragma once

#include "lib/net/netcrit.h"
#include "lib/net/socket.h"

#include <cstdint>

constexpr int LANADVERT_PACKET = 224;
constexpr std::uint16_t LANADVERT_DEFAULTPORT = 9999;

struct LanAnnouncement {
    std::uint8_t packet[LANADVERT_PACKET];
    std::uint32_t due; // tick of the next transmission
    bool withdraw;     // sent once more with an empty service text, then freed
    LanAnnouncement* next;
};

struct LanEntry {
    std::uint32_t identity;
    char kind[32];
    char name[32]; // empty: the entry is free
    char service[120];
    std::uint32_t expiry;
    char text[16];         // the sender's address, dotted
    std::uint32_t address; // the sender's address
    std::uint32_t local;   // the local address towards the sender
    bool self;             // the sender is this machine
};

struct LanAdvert {
    NetCrit lock;
    LanAnnouncement* own;
    LanEntry* table;
    int entries;
    bool pendingquery;
    SocketRef* socket;
    sockaddr_in broadcast;
    int references;
};

// The process's advertiser (created at the first call), or null.
LanAdvert* LANADVERT_create(int entries);
void LANADVERT_destroy(LanAdvert* advert);
// An advertiser of its own (not the process's), for tests and tools.
LanAdvert* LANADVERT_open(int entries);
int LANADVERT_announce(LanAdvert* advert, const char* kind, const char* name, const char* note,
                       const char* service, int period);
int LANADVERT_cancel(LanAdvert* advert, const char* kind, const char* name);
// The address of the first matching announcement from another machine, or fallback.
std::uint32_t LANADVERT_locate(LanAdvert* advert, const char* kind, const char* name,
                               std::uint32_t* local, std::uint32_t fallback);
void LANADVERT_query(LanAdvert* advert);
// One pass (the socket's periodic callback).
void LANADVERT_pass(LanAdvert* advert);
// Settings: "LAN Port" and "Broadcast Address" under the network key.
extern const char* const LANADVERT_SETTINGSKEY;

// The game link: typed records over one online comm module. Each packet
// carries its kind byte after the data; from time to time a 12-byte timing
// trailer lets both ends keep a smoothed round-trip estimate. The link
// answers bounces itself, turns kind 3 into a disconnect, keeps a quiet line
// alive and buffers received records until they are read.
#pragma once

#include "lib/net/commmodule.h"
#include "lib/net/netcrit.h"

#include <cstdint>

// Record kinds (the trailer bit removed).
enum : std::uint8_t {
    GAMELINK_KEEPALIVE = 0,
    GAMELINK_BOUNCE = 1,
    GAMELINK_DISCONNECT = 3,
    GAMELINK_USER = 5,
    GAMELINK_UNRELIABLE = 6,
};
constexpr std::uint8_t GAMELINK_TRAILERBIT = 0x40;
constexpr int GAMELINK_MAXDATA = 240;
constexpr int GAMELINK_TRAILER = 12;

// A record: size (16-bit, written by the link), kind, data length, data.
// Records follow each other at their sizes: stored ones at
// (length + 7) & ~3, ones handed to GAMELINK_send at (length + 23) & ~3.
constexpr int GAMELINK_RECORDHEADER = 4;

struct GameLink : NetObject {
    CommModule* module;
    bool ownsmodule;
    std::uint32_t lastsent;        // tick of the last packet sent
    std::uint32_t trailerarrival;  // local tick when the last trailer arrived
    std::uint32_t peerclock;       // the peer's clock in that trailer
    std::uint32_t lasttrailersent; // tick when the last trailer went out
    std::int32_t average;          // round trip, milliseconds
    std::int32_t deviation;
    std::uint8_t* buffer; // received records
    std::int32_t capacity;
    std::int32_t used;
    NetCrit lock;
    std::int32_t missed; // updates skipped while the link was busy
    bool reading;        // stops nested reads
};

GameLink* GAMELINK_create(CommModule* module, bool ownsmodule, int buffersize);
void GAMELINK_destroy(GameLink* link);
// Bytes of records consumed; length 1 means exactly one record.
int GAMELINK_send(GameLink* link, void* records, int length);
// Bytes copied (null buffer: discarded); length 1 means the first record.
int GAMELINK_recv(GameLink* link, void* buffer, int length);
void GAMELINK_update(GameLink* link);
// Size of a stored record of data length n.
constexpr int GAMELINK_storedsize(int n) {
    return (n + 7) & ~3;
}
constexpr int GAMELINK_sendsize(int n) {
    return (n + 23) & ~3;
}
// Reads one packet as the link does (the lock held); 1 when one was read.
int GAMELINK_readpacket(GameLink* link);

// What the two ends of the online set-up exchange share: copies of received
// messages, the packed form of records and team blocks, and the team block
// with its checks. Everything read here comes from a peer.
#pragma once

#include "cmn/online/gamesetup.h"
#include "cmn/online/setupinbox.h"

#include <cstdint>

// Message types of the exchange that both ends name.
enum : int {
    SETUPREQ_NEXT = 0,
    SETUPREQ_STARTACK = 1,
    SETUPREQ_SUSPECT = 2,
    SETUPREQ_CHANGE = 3,
    SETUPREQ_HOMEBLOCK = 5,
    SETUPREQ_AWAYBLOCK = 6,
    SETUPREQ_HOMEFILES = 7, // a need list for the home team's custom files
    SETUPREQ_AWAYFILES = 8,
    SETUPREQ_SUPPLYHOME = 9,
    SETUPREQ_SUPPLYAWAY = 10,
    SETUPREQ_HOMEBUNDLE = 11, // the home team's custom files, packed
    SETUPREQ_AWAYBUNDLE = 12,
    SETUPREQ_NONE = 13,
    SETUPREPLY_PACKED = 0,
    SETUPREPLY_RAW = 1,
    SETUPREPLY_IDLE = 2,
};

// Packs length bytes into a new buffer (tag); the packed length, 0 on failure.
int SETUPWIRE_Pack(const void* data, int length, std::uint8_t** out, const char* tag);
// Unpacks a peer's packed bytes that must hold exactly `expected` bytes.
bool SETUPWIRE_Unpack(const std::uint8_t* data, int length, std::uint8_t* out, int expected);
// A copy in a new buffer (tag); null for length 0.
std::uint8_t* SETUPWIRE_Copy(const void* data, int length, const char* tag);

// Team block: a side's team area with its team index and owner terminal.
// Offsets of the block (integers little-endian); the first 1712 bytes travel.
enum : int {
    TEAMBLOCK_TEAM = 0,
    TEAMBLOCK_OWNER = 4,
    TEAMBLOCK_SHORTS = 8,
    TEAMBLOCK_VALUES = 16,   // team area 0-99
    TEAMBLOCK_LINES = 116,   // team area 100-164
    TEAMBLOCK_PLAYERS = 184, // team area 168-1687
    TEAMBLOCK_BITS1 = 1704,  // team area 1688
    TEAMBLOCK_BITS2 = 1708,  // team area 1692
    TEAMBLOCK_SENT = 1712,
    TEAMBLOCK_SIZE = 1752,
};
struct OnlineTeamBlock {
    std::uint8_t bytes[TEAMBLOCK_SIZE];
};
static_assert(sizeof(OnlineTeamBlock) == 1752);

// Builds the block of a side from the record (file ids stay 0).
void GAMESETUP_MakeTeamBlock(const std::uint8_t* record, int side, int owner,
                             OnlineTeamBlock* block);
// Writes a block into a side of the record; false when a league game's team
// (game kind 1-8) comes with a non-zero third short.
bool GAMESETUP_StoreTeam(std::uint8_t* record, int side, const OnlineTeamBlock& block);
// Whether a block from a peer may be stored: team -1..53, owner 0..13, line-up
// bytes naming players 0-19, every text terminated.
bool GAMESETUP_ValidateTeamBlock(const OnlineTeamBlock& block);
// When both teams carry the same name, each gets its side's suffix.
void GAMESETUP_FixTeamNames(std::uint8_t* record);

// Saved-game and highlight headers: the 48 bytes that begin every in-game
// save (.GAM) and saved highlight (.HLT) in the user-data folder, and the two
// title lists that the in-game save and load screens show.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the header is stored as it lies");

// The 32-bit kinds; in file byte order they read "EMAG" and "TILH".
constexpr std::uint32_t SAVEGAME_MAGIC_GAME = 0x47414D45; // 'GAME'
constexpr std::uint32_t SAVEGAME_MAGIC_HLIT = 0x484C4954; // 'HLIT'
constexpr std::uint16_t SAVEGAME_VERSION = 1;

struct SaveGameHeader {
    std::uint32_t magic;
    std::uint16_t version;
    std::uint8_t body6[6]; // the body writer's
    char title[12];        // shown in the lists; not necessarily terminated
    std::uint8_t body24[20];
    std::uint32_t timestamp; // on reading: the file's modification time, seconds since 1970 (UTC)
};
static_assert(sizeof(SaveGameHeader) == 48);
static_assert(offsetof(SaveGameHeader, title) == 12);
static_assert(offsetof(SaveGameHeader, timestamp) == 44);

constexpr int SAVEGAME_SAVESLOTS = 50;
constexpr int SAVEGAME_HIGHLIGHTSLOTS = 99;

struct SavedGameList {
    std::int32_t count; // -1 before the first scan
    char titles[SAVEGAME_HIGHLIGHTSLOTS][13];
};

// Reads a file's header: its magic when 48 bytes were read and the version is
// 1 (the time stamp then holds the file's modification time), else 0.
std::uint32_t SAVEGAME_ReadHeader(const char* path, SaveGameHeader* header);
// Rescans the user-data folder for one kind (SAVEGAME_MAGIC_GAME or _HLIT).
void SHELL_ScanSavedGames(std::uint32_t magic);
// The list of a kind (saves hold at most 50 entries, highlights 99).
const SavedGameList& SHELL_GetSavedGames(std::uint32_t magic);
void SHELL_ClearSavedGameLists(); // both back to "not scanned"
// "ZRV2K%03d.GAM" or ".HLT" for a slot number.
void SAVEGAME_MakeName(char* out, std::size_t size, std::int32_t slot, std::uint32_t magic);

// A day number as year, month 1..12 and day 1..31, on the platform calendar.
void SHELL_SplitDayNumber(std::uint16_t n, int* year, int* month, int* day);

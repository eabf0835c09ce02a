// The catalogue of every table the league names in its statements, with the
// fields and the value types the statements bind. Tags are written here in
// reading order (LPLA); statement texts write them reversed ('ALPL').
//
// Families by first letter: S stock, D default, C custom, L league copy; the
// global maps and lists (PLAY, TEAM, AREN, ROST, FREE, RULE, TWKS, GMDA,
// GMHF) have none.
#pragma once

#include <cstddef>
#include <cstdint>

enum class LeagueFieldType : std::uint8_t { I8, I16, I32, U8, U32, Text };

struct LeagueField {
    char tag[5]; // reading order
    LeagueFieldType type;
    std::uint16_t size; // bytes, terminator included (Text), else the integer width
};

struct LeagueTable {
    const char* tag; // reading order
    const char* role;
    const char* fields; // "TAG:type[:size] ..." with types d1 d2 d4 u1 u4 s
};

// Every catalogued table; count through count.
const LeagueTable* LEAGUE_Tables(std::size_t* count);
// The table of a tag, null when it is not catalogued.
const LeagueTable* LEAGUE_FindTable(const char* tag);
// The fields of a table into out (room entries); the number of fields, 0 when
// the table is unknown or room is too small.
std::size_t LEAGUE_TableFields(const char* tag, LeagueField* out, std::size_t room);
// The engine's code of a reading-order tag (the reversed tag as statements write it).
std::uint32_t LEAGUE_TagCode(const char* tag);
// The 64 line-slot columns of ROST and LROS in column order.
extern const char* const (&LEAGUE_lineslotcolumns)[64];

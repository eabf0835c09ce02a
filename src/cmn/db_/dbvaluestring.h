// Rule and tweak values kept as short texts in the 'RULE' column of the rules
// and tweaks tables: one character per value, its code the value plus 1, then
// a zero byte. Values therefore lie in 0..254.
#pragma once

#include <cstddef>
#include <cstdint>

enum DbValueKind : int {
    DBVALUES_RULES = 0,  // 13 values
    DBVALUES_LIST = 1,   // a count character, then that many values
    DBVALUES_TWEAKS = 2, // 31 values
};

// Values a kind holds (kind 1: at most, count character not included).
constexpr int DB_VALUESTRINGMAX = 254;
int DB_valuecount(int kind);

// Packs count values (kinds 0 and 2 take their fixed count and ignore it).
// False, out emptied, when a value lies outside 0..254 or out (room bytes
// with the terminator) is too small.
bool DB_PackValueString(int kind, const std::int32_t* values, int count, char* out,
                        std::size_t room);
// Unpacks into values (room entries); the count read through count when
// given. False, values untouched, when the text ends early or holds more than
// room values.
bool DB_UnpackValueString(int kind, const char* text, std::int32_t* values, int room,
                          int* count = nullptr);

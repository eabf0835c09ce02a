// Localized string tables: the texts the game shows itself, in five languages,
// from the string sets of "FE/local.viv". Up to three sets are loaded at once
// (slots 0..2); a text that cannot be found reads WORDAPI_UNLOADED. Texts are
// Windows-1252 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* WORDAPI_UNLOADED = "UNLOADED! WAGD!";

enum : int {
    WORDAPI_SLOTS = 3,
    WORDAPI_SETCOUNT = 4,  // "front", "game", "help", "plat"
    WORDAPI_LANGUAGES = 6, // 0 eng, 1 swe, 2 ger, 3 fin, 4 fre; 5 the longest-translation mode
};

struct WordApiState {
    std::uint8_t archiveheld;            // "FE/local.viv" is held in memory
    std::int32_t slotset[WORDAPI_SLOTS]; // set of each slot, -1 for none
};

WordApiState* WORDAPI_create();
WordApiState* WORDAPI_get(); // null before WORDAPI_create
void WORDAPI_destroy();

// Loads set 0..3 into slot 0..2 from the held archive for the current
// language; -1 for a slot or set out of range.
int WORDAPI_loadset(int slot, int set);
void WORDAPI_setslot(int slot, int set);
// Changes the language (0..5, anything else is 0) and reloads every slot.
void WORDAPI_setlanguage(int language);
void WORDAPI_reload();
int WORDAPI_getlanguage();
void WORDAPI_setoverride(int language);
int WORDAPI_getoverride();

// Loads "FE/local.viv" whole and keeps it; false when it cannot be loaded.
bool WORDAPI_holdarchive();
void WORDAPI_releasearchive();
void WORDAPI_freeall();

const char* WORDAPI_getstring(int slot, int index);
const char* WORDAPI_getstringbyid(int slot, std::uint32_t id);
// Slots 0, 1 and 2 in turn.
const char* WORDAPI_findstring(std::uint32_t id);
// Copy at most size - 1 characters and a zero; false when the text is the
// marker.
bool WORDAPI_copystring(std::uint32_t id, char* out, std::size_t size);
bool WORDAPI_copywide(std::uint32_t id, char16_t* out, std::size_t size);
int WORDAPI_length(std::uint32_t id);
// 0 when the text is the marker.
int WORDAPI_isunloaded(std::uint32_t id);

// Month 0..11; the pattern follows the current language.
void WORDAPI_formatdate(char* out, std::size_t size, int year, int month, int day);
// Day number: days from 1 January 1900, every fourth year a leap year.
void WORDAPI_formatdaynumber(char* out, std::size_t size, std::uint16_t daynumber);

int WORDAPI_filterpathchar(int c);
int WORDAPI_uppercasechar(int c);
// Upper-cases a name in place, keeping "Mac", "Mc", "Le" and "La" before a
// capital, and turns "%%" into "%".
void WORDAPI_uppername(char* text);
void WORDAPI_copyuppername(char* out, std::size_t size, const char* text);

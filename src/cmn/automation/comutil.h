// The toolbox every automation object shares: texts between the program's
// Windows-1252 bytes and the pages' strings, comma lists for the pages'
// drop-downs, page objects read and written property by property by name,
// and small tables and packings several objects use.
#pragma once

#include "sys/automation.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct CLeagueTeamRecord;
class CLeagueTeamInfoReader;

// Texts.
// Appends narrow text to a string holder; null text does nothing.
// E_OUTOFMEMORY when the string cannot be made (the holder is kept).
sys::HRESULT COMBSTR_AppendText(sys::Bstr* holder, const char* text);
// A page's string as the program's narrow text; null reads as empty.
std::string COMBSTR_ToText(const char16_t* text);
// Copies a page's string into a fixed field of size bytes (size >= 1), cut
// to size - 1 bytes and always ended.
void COMBSTR_ToField(const char16_t* text, char* field, std::size_t size);

// Variants.
// Clears the variant (it owns what it held) and makes it a string of the
// narrow text; an Error variant holding E_OUTOFMEMORY when it cannot.
void COMVARIANT_SetText(sys::Variant* v, const char* text);
void COMVARIANT_SetInt(sys::Variant* v, std::int32_t value);
// The variant's integer: an I4 as it is, a string read as a decimal number;
// false for anything else.
bool COMVARIANT_ToInt(const sys::Variant& v, std::int32_t* value);
// A member's result: E_POINTER without a place for it, else S_OK.
sys::HRESULT COMVARIANT_IntResult(std::int32_t value, sys::Variant* result);
sys::HRESULT COMVARIANT_TextResult(const char* text, sys::Variant* result);
// The first need arguments as integers; false when fewer or one is not.
bool COMARGS_Ints(const sys::Variant* args, int count, int need, std::int32_t* out);
// Argument i when it is an object, else null.
sys::IDispatch* COMARGS_Object(const sys::Variant* args, int count, int i);
bool COMINVOKE_IsPut(sys::InvokeKind kind);

// Page objects. A name the object does not know is DISP_E_UNKNOWNNAME; the
// callers skip such properties.
sys::HRESULT COMDISP_GetPropertyByName(sys::IDispatch* object, const char* name, sys::Variant* out);
sys::HRESULT COMDISP_PutPropertyByName(sys::IDispatch* object, const char* name,
                                       const sys::Variant& value);
// An object value is put by reference first, by value when that fails.
sys::HRESULT COMDISP_PutProperty(sys::IDispatch* object, std::int32_t id,
                                 const sys::Variant& value);
// Stores the property's object when it is one (the page keeps it alive; no
// reference is kept); otherwise out is left as it was.
sys::HRESULT COMDISP_GetObjectProperty(sys::IDispatch* object, const char* name,
                                       sys::IDispatch** out);
// The element "index" of the page array held by the property: on success
// out is that element when it is an object, else null.
sys::HRESULT COMDISP_GetArrayElementObject(sys::IDispatch* object, const char* array,
                                           std::int32_t index, sys::IDispatch** out);
// Writes element "index" of the array property; nothing when the property is
// missing or not an object.
sys::HRESULT COMDISP_SetArrayElement(sys::IDispatch* object, const char* array, std::int32_t index,
                                     const sys::Variant& value);

// Lists: "value,text" pairs joined by single commas.
sys::HRESULT COMLIST_AddItem(const char* text, std::int32_t value, sys::Bstr* list, bool more);
// The text of a front-end word-table entry.
sys::HRESULT COMLIST_AddTextItem(std::int32_t textId, std::int32_t value, sys::Bstr* list,
                                 bool more);
sys::HRESULT COMLIST_AddText(const char* text, sys::Bstr* list, bool more);
// The teams of a team reader's selector (0 league 0 and the user-made teams,
// 1-4 that league, 5 the user-made teams, 6 and 7 all) as "id,name" items,
// leaving out the all-star teams (ids 30-33), the user-made teams and the
// excluded id as asked, then the free-agent pool's item; null when empty.
sys::HRESULT COMLIST_TeamList(std::int32_t selector, sys::Bstr* list, bool skipAllStars,
                              bool skipCustom, bool withFreeAgents, std::int32_t excluded);

// Team texts into out (size bytes, always ended). National and all-star
// teams (art id 30 and up) of the stock tables show their localized names
// when the word table has them; user-made teams keep what they are called.
void COMTEXT_TeamNameOfRecord(char* out, std::size_t size, const CLeagueTeamRecord& team,
                              bool full);
// Reads the team with the caller's reader; empty when it cannot be read.
void COMTEXT_TeamName(std::int32_t team, char* out, std::size_t size, CLeagueTeamInfoReader& reader,
                      bool full);
// The name, replaced by the localized full name for art ids 30..53; true when replaced.
bool COMTEXT_LocalizeTeamName(char* out, std::size_t size, const char* name, std::int32_t artId,
                              bool full);
void COMTEXT_TeamAbbreviation(std::int32_t team, char* out, std::size_t size,
                              CLeagueTeamInfoReader& reader);
void COMTEXT_LocalizeTeamAbbreviation(const char* abbreviation, char* out, std::size_t size);
// Text 1665 with the team's abbreviation and the round from 1; the format
// is data, so only its first %s and %d are filled.
void COMTEXT_DraftPickLabel(std::int32_t team, std::int32_t round, char* out, std::size_t size);

// Ends the text after length - 1 bytes when it is at least length long.
void COMTEXT_Truncate(char* text, std::size_t length);
std::int32_t COMTEXT_BoolTextId(std::int32_t flag);
// -1 for a code outside 0..4.
std::int32_t COMTEXT_PositionTextId(std::int32_t position);
// Goalie columns 0..15 (16 gives 0), skater columns 0..19; 0 outside.
std::int32_t COMTEXT_AttributeTextId(bool goalie, std::int32_t column);
// The front-end text of a pick list's label (string set 0, by the label's
// name hash); while the set has none, the label made readable: its kind's
// prefix dropped and its words capitalised ("CP_COUNTRY_NEW_BRUNSWICK" reads
// "New Brunswick", "CTINF_CROWD_CHANT1" "Crowd Chant 1"). The text lasts
// until the next call.
const char* COMTEXT_LabelText(const char* key);
// Copies up to limit bytes with the terminator; in German each 0xDF becomes
// "SS". Returns the bytes written.
std::size_t COMTEXT_ExpandSharpS(const char* text, char* out, std::size_t limit);

bool COMDATE_IsLeapYear(std::int32_t year);
// Month 0..11; -1 outside.
std::int32_t COMDATE_DaysInMonth(std::int32_t year, std::int32_t month);
bool COMPOS_FitsFilter(std::int32_t position, std::int32_t filter);

// Packs the 13 stored rule values (skill first, hero last) into their bit
// fields of the word; bits 15-16 and 27-31 keep what they held.
void COMRULES_PackWord(const std::int32_t rules[13], std::uint32_t* word);

// The front end's common images folder under the game folder.
void COMPATH_CommonImagesDir(std::string* out);

// League values as display texts in the current language (0 English, 1
// Swedish, 2 German, 3 Finnish, 4 French, 5 the longest-text test language):
// numbers, weights, heights, dates, percentages, money and the sentences of
// the league news. Unit words and month names come from the string tables by
// the name hash of their names (a missing one shows its name); the sentence
// frames are the program's own Windows-1252 texts.
//
// Every function takes its output and the output's size, empties it first,
// never writes past size - 1 characters and a zero, and writes nothing more
// while the string tables are not running. Sentence functions other than the
// game line have no frame for the test language and leave it empty.
#pragma once

#include <cstddef>
#include <cstdint>

// The localized word of a name; the name itself when the tables have none.
const char* TEXT_GetWord(const char* name);

// Trailing zeros cut; the point cut when every decimal was 0, else "," with
// the comma flag. Decimals below 1 count as 1.
void TEXT_FormatNumber(char* out, std::size_t size, float value, bool comma, int decimals);
void TEXT_FormatWeight(char* out, std::size_t size, std::int32_t pounds);
void TEXT_FormatHeight(char* out, std::size_t size, std::int32_t inches, bool feet);
// Values as given.
void TEXT_FormatNumericDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                            std::int32_t day);
// Month index 0..11, day index 0..30.
void TEXT_FormatDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                     std::int32_t day);
void TEXT_FormatLongDate(char* out, std::size_t size, std::int32_t year, std::int32_t month,
                         std::int32_t day);
void TEXT_FormatPercent(char* out, std::size_t size, float value, int decimals);
// In place: a group character before every third digit of an integer part of
// more than four digits, the point replaced by the decimal character.
void TEXT_GroupDigits(char* text, std::size_t size, char group, char decimal);
// In place, in the language's style (English unchanged).
void TEXT_LocalizeNumber(char* text, std::size_t size);
void TEXT_FormatDecimal(char* out, std::size_t size, float value, int decimals);
void TEXT_FormatInteger(char* out, std::size_t size, std::int32_t value);
// Whole amounts without a sign, below 100000 in units, else in millions.
void TEXT_FormatMoney(char* out, std::size_t size, std::int32_t amount, bool whole);

// A score of -1 is not shown; the first team is the home team.
void TEXT_FormatNewsSentence(char* out, std::size_t size, const char* first, const char* second,
                             std::int32_t firstScore, std::int32_t secondScore);

// One traded asset: a draft pick of round kind + 1 (kinds 0..4) in a draft
// year, or a player (kind 5) by name. Other kinds are not shown.
constexpr std::int32_t TEXT_TRADEPLAYER = 5;
struct TextTradeItem {
    std::int32_t kind;
    std::int32_t year;
    char name[128];
};
// Appends the items joined by ", " and the language's "and" before the last.
void TEXT_FormatTradeItems(char* text, std::size_t size, std::int32_t count,
                           const TextTradeItem* items, int language);
void TEXT_FormatTradeSentence(char* out, std::size_t size, const char* teamA, std::int32_t countA,
                              const TextTradeItem* itemsA, const char* teamB, std::int32_t countB,
                              const TextTradeItem* itemsB);
// Contract years 0..6 (0 shows no contract).
void TEXT_FormatTransferSentence(char* out, std::size_t size, const char* team, const char* player,
                                 std::int32_t years);
void TEXT_FormatStandingsEntry(char* out, std::size_t size, const char* team, std::int32_t points);
void TEXT_FormatInjurySentence(char* out, std::size_t size, const char* player, const char* team,
                               const char* injury, std::int32_t daysOut);
void TEXT_FormatSeriesSentence(char* out, std::size_t size, const char* teamA, std::int32_t winsA,
                               const char* teamB, std::int32_t winsB, bool finished);
// "%d. %s" with position + 1.
void TEXT_FormatDraftOrderEntry(char* out, std::size_t size, const char* team,
                                std::int32_t position);
void TEXT_FormatDraftPickEntry(char* out, std::size_t size, const char* lastName, const char* team,
                               const char* positionAbbreviation);

// The team comparison page's cells and rows: eighteen team statistics of
// the match so far, each row showing the visitors' value, the label and the
// home team's value. The cells read the teams' statistics records only.
#pragma once

#include <cstddef>
#include <cstdint>

struct GmenuControl;
using GmenuHandler = int (*)(GmenuControl* control, std::int32_t event);

constexpr int TEAMCMP_ROWS = 18;
constexpr std::size_t TEAMCMP_CELL = 10; // bytes of a cell with its terminator

// Deferred call of slot 0: the comparison page.
void TEAMCMP_Open(std::int32_t* request);
// The label text of row 0..17; -1 for others.
std::int32_t TEAMCMP_Label(std::int32_t row);
// One comparison cell of `team` (a 92-byte team statistics record, `other`
// the opponent's) for row 0..17, cut to size; any other row writes "".
void TEAMCMP_FormatCell(const std::uint8_t* team, const std::uint8_t* other, char* text,
                        std::size_t size, std::int32_t row);
// A comparison row: a "BTN" of a grey box and three white texts drawn in
// every state (left, centred label, right), centred on the row's height.
void TEAMCMP_InitRow(GmenuControl* control, const char* left, const char* label, const char* right,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     GmenuHandler handler);

// The team options page: a side's line-change setting, two on/off options
// (bit 10, and bit 11, the pulled goalie), which of its two goalies starts,
// and the once-per-game action of bit 20, all bits of the side's settings
// word, plus the doors to the lines and strategy pages. The page edits a
// copy and sends it when done: command 21 with the word, command 22 with the
// line table whose goalie bytes are swapped, each only when it changes
// something, so online both machines apply them on the same tick.
#pragma once

#include "cmn/ingame_ui/gmpage.h"

#include <cstdint>

// The rows' ids.
enum : std::uint8_t {
    TEAMOPT_ROW_LINES = 0,
    TEAMOPT_ROW_STRATEGY,
    TEAMOPT_ROW_LINECHANGE,
    TEAMOPT_ROW_BIT10,
    TEAMOPT_ROW_GOALIE,
    TEAMOPT_ROW_BIT11,
    TEAMOPT_ROW_ACTION,
    TEAMOPT_ROWS,
};

struct TeamOptState {
    std::int32_t side;
    std::uint8_t mayEdit, apply;
    std::uint32_t word;        // working copy of the side's settings word
    std::uint8_t goalies[2];   // line-table bytes 52 and 53
    std::int16_t goalieChoice; // 0 keep, 1 swap
};

// The line-change row offers two values (no "off") when the set-up flags'
// bits 5-6 are 1 or 2 or the game type is not 0.
bool TEAMOPT_TwoValueLineChange();
// The row's spinner index for the word, and the word after choosing index.
std::int32_t TEAMOPT_LineChangeIndex(std::uint32_t word);
std::uint32_t TEAMOPT_SetLineChange(std::uint32_t word, std::int32_t index);
// Posts what state changed; returns the commands posted.
std::int32_t TEAMOPT_Apply(const TeamOptState& state);

// Deferred call of slot 0 {side, may edit, apply, slot}.
void TEAMOPT_Open(std::int32_t* request);
// The open page's state.
const TeamOptState& TEAMOPT_State();

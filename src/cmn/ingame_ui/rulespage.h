// The rules page's edits: eight rows over copies of the match's option word
// and rules block. Changes reach the match only as controller commands 20
// (the option word) and 27 (the rules block) when the page is done, posted
// only when a copy differs from the live value, so that online both peers
// change rules on the same tick; the tick that applies command 27 also
// re-applies the AI tuning.
#pragma once

#include <cstdint>

struct GmenuControl;

constexpr int RULES_ROWS = 8;

struct RulesCopy {
    std::uint32_t option;   // the option word
    std::uint32_t block[4]; // the rules block, little-endian words
};

// Deferred call of slot 0 {side, active, apply}: the page, editable when
// active and the set-up's rules lock allows it, posting its changes when
// done only with apply; back to the settings menu.
void RULES_Open(std::int32_t* request);
// The page's done (select, back).
int RULES_OnDone(GmenuControl* control, std::int32_t event);
// The copy of the open page.
const RulesCopy& RULES_Working();
bool RULES_Editable();
// The live word and block as the page starts.
RulesCopy RULES_CopyLive();
// The row's value (0 .. its steps - 1) in the copy; 0 for other rows.
std::int32_t RULES_GetRow(const RulesCopy& copy, std::int32_t row);
// Writes the row's value into the copy (clamped to the row's range).
void RULES_SetRow(RulesCopy* copy, std::int32_t row, std::int32_t value);
// The steps of the row's slider or spinner (2 for the spinners).
std::int32_t RULES_RowSteps(std::int32_t row);
// Posts command 20 and/or 27 for side 0 when the copy differs from the live
// values; returns the commands posted.
std::int32_t RULES_PostChanges(const RulesCopy& copy);
// The eight rows in controls[0..7] at (x, y), 22 apart, with their labels,
// reading and writing `copy`; all disabled unless editable. The rows form a
// vertical ring with `done` (may be null).
void RULES_BuildRows(GmenuControl* controls, RulesCopy* copy, std::int32_t x, std::int32_t y,
                     bool editable, GmenuControl* done);

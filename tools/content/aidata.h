// The AI's data files fitted to the player bank: the reception library
// (one-timers and pickups with their grid assignments), the check rows and
// reactions, and the deke tree. Every animation named is checked against the
// bank's frame counts, so a contact or window never falls past an end.
#pragma once

#include "content/content.h"

#include <functional>
#include <string>

namespace content {

// Install paths of the AI data (the table's folder for the files read by id).
inline constexpr const char* kOneTimersFile = "GAMEDATA/shoots.bin";
inline constexpr const char* kPickupsFile = "GAMEDATA/pickups.bin";
inline constexpr const char* kPickupGridFile = "GAMEDATA/puckpick.bin";
inline constexpr const char* kOneTimerGridFile = "GAMEDATA/onetimes.bin";
inline constexpr const char* kReactionsFile = "GAMEDATA/chkreact.bin";
inline constexpr const char* kCheckRowsFile = "GAMEDATA/chkiddat.bin";
inline constexpr const char* kDekeTreeFile = "gamedata/dekes.atr";
inline constexpr const char* kCoverageFile = "gamedata/goalcov.bin";

// Frame count of a player animation id; 0 for an id the bank lacks.
using FramesOf = std::function<int(int)>;

// Adds the files above except the coverage; false with a message naming the
// animation that does not fit.
bool BuildAiData(const FramesOf& framesOf, Tree* tree, std::string* error);

} // namespace content

// The names the commentary can say of the generated teams and players: the
// set-up generator and the database writer give them their speech ids, and
// the content tool speaks each one into the speech files under that id.
//
// A player's speech-name word is his name's number (1..kPlayerNames) for
// the first half of the list, as a stock database holds them, and that
// number plus 10000 for the second, as generated names carry theirs; either
// way the commentary says it under the number itself.
#pragma once

#include <cstdint>

namespace spokennames {

inline constexpr int kPlayerNames = 40;
inline constexpr int kTeamNames = 2;

// Name n (0..kPlayerNames - 1): its text and its speech-name word.
const char* PlayerName(int n);
std::uint32_t PlayerWord(int n);
// The speech id a player's word reduces to (a word of 10000 or more stands
// for the word minus 10000).
std::uint32_t ReducedWord(std::uint32_t word);

// Team t's speech id: t + 1 (0 would be none); the first kTeamNames teams
// have spoken names.
const char* TeamName(int t);
std::uint32_t TeamSpeechId(int t);

} // namespace spokennames

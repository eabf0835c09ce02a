/*
 * Maps indexes into fixed lists of spoken names to the ids the commentary uses. Ids are one more
 * than the index, so 0 can stand for no name, and out-of-range lookups give an empty text or 0.
 */
#include "spokennames/spokennames.h"

namespace spokennames {
namespace {

constexpr const char* kPlayers[kPlayerNames] = {
    "Ashford",  "Bannister", "Carver",  "Dalton",    "Ellery",    "Fairbanks", "Garrison",
    "Holloway", "Ingram",    "Jarvis",  "Kendall",   "Lockwood",  "Mercer",    "Norwood",
    "Oakley",   "Prescott",  "Quimby",  "Radcliffe", "Sheffield", "Thornton",  "Underhill",
    "Vance",    "Whitaker",  "Yardley", "Ambrose",   "Blackwood", "Corwin",    "Drummond",
    "Eastwood", "Finch",     "Grayson", "Hartley",   "Irwin",     "Kessler",   "Langford",
    "Maddox",   "Nash",      "Osborne", "Pemberton", "Rowe"};
constexpr const char* kTeams[kTeamNames] = {"Northport Pilots", "Eastvale Wolves"};
constexpr std::uint32_t kGenerated = 10000;

} // namespace

const char* PlayerName(int n) {
    return n >= 0 && n < kPlayerNames ? kPlayers[n] : "";
}

std::uint32_t PlayerWord(int n) {
    if (n < 0 || n >= kPlayerNames)
        return 0;
    const std::uint32_t number = std::uint32_t(n + 1);
    // Index 19 gives 20, while index 20 starts the second half and gives 10021, which ReducedWord
    // turns back into 21.
    return n < kPlayerNames / 2 ? number : kGenerated + number;
}

std::uint32_t ReducedWord(std::uint32_t word) {
    return word >= kGenerated ? word - kGenerated : word;
}

const char* TeamName(int t) {
    return t >= 0 && t < kTeamNames ? kTeams[t] : "";
}

// Has no upper limit, unlike TeamName: team 5 gets id 6 though its name is empty.
std::uint32_t TeamSpeechId(int t) {
    return t >= 0 ? std::uint32_t(t + 1) : 0;
}

} // namespace spokennames

// Before a league game is set up, a team's stored lines are made ready to
// play: a computer team's best goalie starts, hero candidates are marked, and
// lines that cannot be played are rebuilt. The line builder that does this
// belongs to the league logic, above this layer, so the set-up asks through
// this interface. The default leaves the stored lines as they are; the league
// logic installs its builder at start-up.
#pragma once

#include <cstdint>

class ILeagueLinePreparer {
public:
    virtual void PrepareLines(std::int32_t team, bool cpuTeam) = 0;
    // The team's lines made from scratch: everyone undressed, then the
    // builder dresses and places the players (a drafted roster has no lines).
    virtual void RebuildLines(std::int32_t team) = 0;

protected:
    ~ILeagueLinePreparer() = default;
};

// nullptr restores the default.
void LEAGUE_SetLinePreparer(ILeagueLinePreparer* preparer);
ILeagueLinePreparer& LEAGUE_LinePreparer();

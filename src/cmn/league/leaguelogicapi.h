// What the season types ask of the league logic above this layer: the
// schedule brain that seeds, schedules and decides playoff series, the league
// game context, the awards and the computer trades. The league logic installs
// its implementation at start-up; the default answers that nothing is
// installed (playoffs cannot be seeded or decided, no context, no awards), so
// a league without the logic never reports work it did not do.
#pragma once

#include <cstdint>

class CGameExecutor;
class CLeagueTeamStructure;

// A finished fantasy draft as the season fills its rosters from it.
struct LeagueFantasyDraft {
    static constexpr int kMaxTeams = 30;
    static constexpr int kMaxRounds = 40;
    std::int32_t teamCount = 0;
    std::int32_t rounds = 0;
    std::int32_t teams[kMaxTeams] = {}; // draft slot -> the team given to the draft
    // Draft slot, round -> the drafted player's index in the global player
    // map; -1 for none.
    std::int32_t picks[kMaxTeams][kMaxRounds] = {};
};

class ILeagueLogic {
public:
    // Standings of the year (playoffs 1: the playoff structure's) into the
    // destination: the best n of each child of the source, or of the source.
    virtual bool SeedFromStandings(std::int32_t year, std::int32_t playoffs,
                                   const CLeagueTeamStructure& source, CLeagueTeamStructure* dest,
                                   int n) = 0;
    // The games of the node's series from the day (see the schedule brain).
    virtual void ScheduleGroup(std::uint16_t day, int games, const std::int32_t* pattern,
                               const CLeagueTeamStructure& node, int round,
                               const CLeagueTeamStructure* extra) = 0;
    // True when the series of the two teams in the round is decided.
    virtual bool UpdatePlayoffSeries(std::int32_t a, std::int32_t b, int round, int games,
                                     std::int32_t* winner, std::int32_t* loser) = 0;
    // 0 a series is open, 1 the round is decided, 2 the playoffs are over.
    virtual int AdvanceRound(const CLeagueTeamStructure& node, CLeagueTeamStructure* winners,
                             int games, int round, CLeagueTeamStructure* losers) = 0;
    virtual void SortBySeed(const CLeagueTeamStructure& reference,
                            CLeagueTeamStructure* target) = 0;
    // The league game context of a game: records, ranks and statistics of
    // the year, with the previous season's records when asked (seasons, not
    // the exhibition); false when it cannot be built.
    virtual bool BuildGameContext(CGameExecutor* executor, std::int32_t year,
                                  std::int32_t playoffFlag, bool previousSeason) = 0;
    virtual void GiveSeasonAwards(std::int32_t year) = 0;
    virtual void GivePlayoffAwards(std::int32_t year) = 0;
    // One computer trade attempt.
    virtual void TryCpuTrade() = 0;
    // The trade manager exists while a season league is loaded.
    virtual void CreateTradeManager() = 0;
    virtual void DestroyTradeManager() = 0;
    // The fantasy draft of the league being made (the pages' draft, or a new
    // one over the teams), its picks left completed by the computer; holds a
    // reference until ReleaseFantasyDraft. False with the league error.
    virtual bool TakeFantasyDraft(const std::int32_t* teams, int count,
                                  LeagueFantasyDraft* out) = 0;
    virtual void ReleaseFantasyDraft() = 0;
    // Global player indexes of the players the fantasy draft left in its
    // pool, best first, at most max; their count (0 without a draft).
    virtual int FantasyDraftPool(std::int32_t* out, int max) = 0;

protected:
    ~ILeagueLogic() = default;
};

// nullptr restores the default (and the franchise logic's default).
void LEAGUE_SetLogic(ILeagueLogic* logic);
ILeagueLogic& LEAGUE_Logic();

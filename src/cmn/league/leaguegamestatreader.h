// The results of played games: a game's team statistics (LGST) into a box
// score, the scores of every recorded game, and one player's line of a game
// (LGPS). A game is played exactly when its LGST row exists.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

struct CLeagueGameScore {
    std::int32_t home;
    std::int32_t away;
};
static_assert(sizeof(CLeagueGameScore) == 8);

class CLeagueGameStatReader : public dbQueryGuard {
public:
    // False (and the box score zeroed) when the game has no row: not played.
    bool ReadGameStats(std::int32_t game, CLeagueBoxScore* box);
    // Lists the scores of games 0 .. rows - 1 of LGST, which holds while games
    // are recorded in schedule order. False (list kept) when nothing is recorded.
    bool ReadAllScores();
    std::int32_t CountScores() const { return m_scores.Count(); }
    // False past the end.
    bool GetScore(std::int32_t i, CLeagueGameScore* out) const;

private:
    CLeagueList<CLeagueGameScore> m_scores;
};

enum LeagueStatKind : std::int32_t {
    LSTAT_GOALIE = 0,
    LSTAT_SKATER = 1,
};

class CLeaguePlayerGameStatReader : public dbQueryGuard {
public:
    // Kind 0 fills the goalie values, 1 the skater values, any other nothing.
    // The ids are always set; a missing row keeps the caller's values.
    void ReadPlayerGameStats(std::int32_t player, std::int32_t game, CLeaguePlayerGameStats* stats,
                             std::int32_t kind);
};

// Box scores are written by the result recording and removed by the calendar.
class CLeagueGameStatWriter : public dbQueryGuard {
public:
    // The game's box score; false when the row did not go in.
    bool Insert(const CLeagueBoxScore& box);
    // True when the game had a box score.
    bool Delete(std::int32_t game);
};

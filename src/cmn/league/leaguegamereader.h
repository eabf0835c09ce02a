// The league schedule (LSCH): single games, the games of a day, of a team in
// a month, a span of days or a playoff round, the whole schedule, and the
// practice setting; the writer adds, changes and deletes games.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstddef>
#include <cstdint>

class CLeagueGameReader : public dbQueryGuard {
public:
    // Listings replace the list; one without rows leaves it empty.
    void ReadAllGames();
    void ReadGamesOfDay(std::int32_t day, std::int32_t month);
    void ReadUnplayedGamesOfDay(std::int32_t day, std::int32_t month);
    // The team's games home or away; needed only leaves out the playoff
    // games a decided series no longer needs.
    void ReadTeamGamesOfMonth(std::int32_t team, std::int32_t month, bool neededOnly);
    // Ordered by day.
    void ReadTeamGamesBetween(std::int32_t team, std::int32_t month, std::int32_t firstDay,
                              std::int32_t lastDay, bool neededOnly);
    void ReadTeamGamesOfRound(std::int32_t team, std::int32_t round);

    std::int32_t Count() const { return m_games.Count(); }
    // False without a record or past the end.
    bool GetGame(std::int32_t i, CLeagueGameRecord* out) const;
    // One schedule row; false (record untouched) when the game has no row.
    bool ReadGame(std::int32_t game, CLeagueGameRecord* out);
    // Rows of the schedule; the list is not touched.
    std::int32_t CountGames();
    bool ReadPractice(char* text, std::size_t size);

private:
    void List(const char* text, const std::int32_t* values, std::uint32_t count);
    CLeagueList<CLeagueGameRecord> m_games;
};

// 6 October of the year after the day's year.
std::uint16_t LEAGUE_GetNextYearStartDate(std::uint16_t day);

// The team's highest played game of the latest month (from the current
// season's month back to its first game's month) that holds one; when the
// team has played nothing, its game today; -1 without either or a season.
std::int32_t LEAGUE_FindLastGameOfTeam(CLeagueGameReader* reader, std::int32_t team);

inline constexpr std::size_t LEAGUE_PRACTICEDAYS = 365;

class CLeagueScheduleWriter : public dbQueryGuard {
public:
    // Under the next free game index (the highest plus one); the record's
    // own index is not used. True when the row went in.
    bool InsertGame(const CLeagueGameRecord& game);
    // True when a row changed.
    bool UpdateGame(const CLeagueGameRecord& game);
    bool DeleteGame(const CLeagueGameRecord& game);
    // Every LPRA row takes the calendar: LEAGUE_PRACTICEDAYS bytes, one a
    // day of the season, zero days included.
    bool SetPractice(const char* text);
};

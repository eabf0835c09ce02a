// The team match-up preview the pages show before a game: the team's record,
// recent form, three-star leaders and top scorers of the current season,
// written into a page object by name (a name the page does not define is
// skipped). Made on the stack for one call.
#pragma once

#include "sys/automation.h"

#include <cstdint>

class CZRVTeamPerformance {
public:
    // Holds a reference to the page object while it lives. The statistics
    // mode is the caller's choice for the recent form.
    CZRVTeamPerformance(std::int32_t team, sys::IDispatch* page, std::int32_t mode);
    ~CZRVTeamPerformance();
    CZRVTeamPerformance(const CZRVTeamPerformance&) = delete;
    CZRVTeamPerformance& operator=(const CZRVTeamPerformance&) = delete;

    // The record, the stars and the top scorers.
    void FillBasic();
    // With a season: the recent form and the player status.
    void FillExtended();
    void FillRecord();
    void FillRecentForm();
    void FillStars();
    void FillTopScorers();
    // The team's players with a condition, as lines of the page's
    // "InjuredPlayers", "StreakPlayers" and "SuspendedPlayers" arrays and
    // their counts.
    void FillPlayerStatus();
    bool IsOnRoster(std::int32_t player) const;

    // The statistics mode of the season for the team table: 0 in a
    // tournament or the regular season, 1 in the playoffs, 2 after.
    static std::int32_t SeasonMode();

private:
    void FillLeaders(std::int32_t sortColumn, const char* array, const std::int32_t* columns,
                     const char* const* names, int count);

    std::int32_t m_team;
    sys::IDispatch* m_page;
    std::int32_t m_mode;
};

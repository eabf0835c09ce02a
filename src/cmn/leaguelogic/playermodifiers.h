// What a league player's state adds to his stored ratings: the four
// attribute modifier levels, the morale and the injury, the morale model of a
// franchise team and the yearly development of the modifier levels.
#pragma once

#include "cmn/league/leaguerecords.h"
#include "cmn/league/playermodifiereffect.h"

#include <cstdint>

class CRoster;

constexpr int PLAYER_PURPOSES = 23; // rating purposes 0..22 (others read the overall)

// The ratings element that a purpose selects (the goalie column for goalies).
int PLAYER_GetRatingElement(bool goalie, int purpose);
// The rating change of the first morale threshold that the value reaches; 0 below all.
int PLAYER_GetMoraleEffect(int morale);
// Morale change for an overall rating (0..99) and the minutes played per game.
int PLAYER_GetIceTimeModifier(int overall, int minutes);
// The change an injury type makes to a rating of the purpose (types 1..5).
int PLAYER_GetInjuryEffect(bool goalie, int injuryType, int purpose);

// A franchise team's morale inputs: the locker-room upgrade, its recent
// points and games, and every roster player's ice time this season.
class CPlayerMoraleModel {
public:
    struct PlayerTime {
        std::int32_t timeOnIce; // seconds
        std::int32_t games;
        std::int32_t player; // league player index
    };
    // Reads the team's general manager (RUPG, PRUN), its regular-season
    // standings of the season year (points over the last ten results, games)
    // and each roster player's season statistics (ice time, games).
    void Init(std::int32_t team, const CLeagueRosterRecord& roster,
              const CLeaguePlayerRecord* players);
    // The player's morale value; r is his stored overall rating (0..49).
    std::int32_t GetValue(std::int32_t player, std::int32_t r) const;

    std::int32_t team = 0;
    std::int32_t lockerLevel = 0; // RUPG
    std::int32_t wonPlayoffs = 0; // PRUN 5; not used by the value
    std::int32_t teamPoints = 0;  // over the last ten games
    std::int32_t gamesPlayed = 0; // the team's
    std::int32_t playerCount = 0;
    PlayerTime times[LEAGUE_ROSTERPLAYERS] = {};
};

// The season-end development of one team's players.
class CPlayerDevelopment {
public:
    explicit CPlayerDevelopment(std::int32_t team);
    ~CPlayerDevelopment();
    CPlayerDevelopment(const CPlayerDevelopment&) = delete;
    CPlayerDevelopment& operator=(const CPlayerDevelopment&) = delete;

    // Every roster player, then saves the roster.
    void DevelopTeam();
    // Moves the four modifier levels by one year (two to eight draws).
    void DevelopPlayer(std::int32_t i);
    // Season year - birth year - 19, at least 0; 0 without a season.
    std::int32_t GetYearsPast19(std::int32_t i) const;

    CRoster* Roster() const { return m_roster; }

private:
    std::int32_t m_team;
    CRoster* m_roster;
};

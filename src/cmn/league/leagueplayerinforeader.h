// Player information: one player with biography, ratings and league state,
// lists of players, injured players and stock contracts, the search for a
// created player by name, and the small functions every player-handling
// module uses (overall rating, salary value, stored forms, birthplaces).
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

// Rating elements filled by the skater and goalie rating statements, in the
// order of their columns (SPEE ACCE AGIL BALA SHPW ACCU PASS DEKG FACE PENA
// SPBI PCBI AGGR CHKG ENDU TOUG PUCK INJU ODBI FIGH POTE HERO; goalies SPEE
// AGIL SREC GSH_ GSL_ PADL SSH_ SSL_ 5HOL REBC PASS CONS POKE ENDU INTE POSI
// FLOP STYL BRKA POTE).
constexpr int LEAGUE_SKATERRATINGS = 22;
constexpr int LEAGUE_GOALIERATINGS = 20;
extern const std::uint8_t LEAGUE_skaterelements[LEAGUE_SKATERRATINGS];
extern const std::uint8_t LEAGUE_goalieelements[LEAGUE_GOALIERATINGS];
constexpr std::uint8_t LEAGUE_GOALIEPOSITION = 4;

// Lists of whole player records (rookies, free agents).
class CLeaguePlayerListReader : public dbQueryGuard {
public:
    std::int32_t Count() const { return m_players.Count(); }
    // Copies entry i; nothing past the end.
    void GetPlayer(std::int32_t i, CLeaguePlayerRecord* out) const;

protected:
    CLeagueList<CLeaguePlayerRecord> m_players;
};

class CLeaguePlayerInfoReader : public dbQueryGuard {
public:
    // The LPLA row of a player: morale negated, salary times 10. No row:
    // source -1 and the rest 0.
    CLeaguePlayerState ReadPlayerState(std::int32_t playerIndex);

    // In a season the league form (state from LPLA, created players from the
    // league copies), else the global form. False (record as the caller had
    // it) when the player's map has no row.
    bool ReadPlayer(std::int32_t playerIndex, CLeaguePlayerRecord* out);
    // The global form whatever the season (PLAY, CPBT, CPAI, CGAI).
    bool ReadGlobalPlayer(std::int32_t playerIndex, CLeaguePlayerRecord* out);
    // Biographies in their stored form; names cut to 16, cities to 20.
    bool ReadStockBio(std::int32_t stockId, CLeaguePlayerRecord* out);
    bool ReadCustomBio(std::int32_t id, CLeaguePlayerRecord* out);
    bool ReadLeagueCustomBio(std::int32_t id, CLeaguePlayerRecord* out);
    // Ratings; stored bytes of 50 or more read 50 less.
    bool ReadCustomSkaterRatings(std::int32_t id, CLeaguePlayerRecord* out);
    bool ReadLeagueSkaterRatings(std::int32_t playerIndex, CLeaguePlayerRecord* out);
    bool ReadCustomGoalieRatings(std::int32_t id, CLeaguePlayerRecord* out);
    bool ReadLeagueGoalieRatings(std::int32_t playerIndex, CLeaguePlayerRecord* out);
    bool ReadStockSkaterRatings(std::int32_t stockId, CLeaguePlayerRecord* out);
    bool ReadStockGoalieRatings(std::int32_t stockId, CLeaguePlayerRecord* out);

    // Player indexes of the active map (created players only when asked).
    void ReadPlayerList(bool createdOnly);
    std::int32_t ListCount() const { return m_indexes.Count(); }
    std::int32_t GetListEntry(std::int32_t i) const;
    // Injured league players; empty outside a season.
    void ReadInjuredPlayers(bool createdOnly);
    std::int32_t InjuredCount() const { return m_injured.Count(); }
    // False past the end.
    bool GetInjury(std::int32_t i, std::int32_t* player, std::int32_t* type,
                   std::int32_t* length) const;
    void ReadStockContracts();
    std::int32_t StockContractCount() const { return m_contracts.Count(); }
    std::int32_t GetStockContract(std::int32_t i) const;

    // A stock player (by the cached biographies) or a created player with
    // the names; fills the record when one is given.
    bool FindCreatedPlayer(const char* firstName, const char* lastName, CLeaguePlayerRecord* out);

private:
    bool ReadPlayerAs(bool season, std::int32_t playerIndex, CLeaguePlayerRecord* out);
    bool ReadCreatedBio(const char* text, std::int32_t id, CLeaguePlayerRecord* out);
    bool ReadRatings(const char* text, bool goalie, std::int32_t key, CLeaguePlayerRecord* out);
    bool ReadStockRatings(bool goalie, std::int32_t stockId, CLeaguePlayerRecord* out);

    struct Injury {
        std::int32_t player, type, length;
    };
    CLeagueList<std::int32_t> m_indexes;
    CLeagueList<Injury> m_injured;
    CLeagueList<std::int32_t> m_contracts;
};

// 0..49 from the ratings (goalies by position 4).
std::int32_t LEAGUE_GetPlayerOverall(const CLeaguePlayerRecord* player);
std::int32_t LEAGUE_GetPlayerBaseRating(const CLeaguePlayerRecord* player);
// The stored overall plus what the four modifiers add to it, within 0..49.
std::int32_t LEAGUE_GetPlayerAdjustedRating(const CLeaguePlayerRecord* player);
// The salary a rating is worth: 300,000 at 0, 1,200,000 at 30, 12,000,000 at 49.
std::int32_t LEAGUE_GetPlayerSalaryValue(const CLeaguePlayerRecord* player);
// Birth and draft years, height and weight to (or from) their stored form.
void LEAGUE_ConvertBio(bool toStored, CLeaguePlayerRecord* player);
// Reads the stored ratings' bias off (bytes of 50 or more read 50 less).
void LEAGUE_UnbiasRatings(CLeaguePlayerRecord* player, std::int32_t last);
// The text id of the record's birthplace (entry 0's when the code is unknown).
const char* LEAGUE_GetBirthplaceName(const CLeaguePlayerRecord* player);

// The country table: 84 entries of {code, text id}; pages offer the first 82.
constexpr std::int32_t CUSTOMDATA_COUNTRIES = 84;
const char* CUSTOMDATA_GetCountryEntryName(std::int32_t entry);
// -1 for an entry outside the table.
std::int32_t CUSTOMDATA_GetCountryCode(std::int32_t entry);
// The first entry with the code; CUSTOMDATA_COUNTRIES when none.
std::int32_t CUSTOMDATA_FindCountryEntry(std::int32_t code);

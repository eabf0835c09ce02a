/*
 * Reads a player's statistics through fixed statements whose output placeholders are filled by
 * position. A year at or above LEAGUE_LEAGUEYEARBASE goes to LeagueQuery under the player's own
 * id; an earlier one goes to StockQuery, under the id LEAGUE_GetPlayerSource gives and only when
 * the source table is 0. A career read can use both and adds the results up. Each query fills a
 * local record, which reaches the caller's record only if a row was found, and the keys are
 * stamped last. BeginBusy and EndBusy bracket long runs of reads with two database jobs.
 */
#include "cmn/league/leaguestatsreader.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/tdb/query_language.h"

namespace {

// The ten outputs pair by position with the addresses StockQuery passes, followed by the two keys,
// id and stored year. Reordering a column here means reordering the arguments there, or values
// land in the wrong members without any error.
constexpr const char kStockSkaterSeason[] =
    "select 'PSCS'.'_MIP' into %d4 and 'PSCS'.'__PG' into %d4 and 'PSCS'.'___G' into %d4 and "
    "'PSCS'.'___A' into %d4 and 'PSCS'.'TOHS' into %d4 and 'PSCS'.'_GPP' into %d4 and "
    "'PSCS'.'_GHS' into %d4 and 'PSCS'.'_GWG' into %d4 and 'PSCS'.'_GTG' into %d4 and "
    "'PSCS'.'NMLP' into %d4 from 'PSCS' where 'PSCS'.'XDNI' = %d4 and 'PSCS'.'RAEY' = %d4\n";
// Eleven outputs, and the first is time in minutes, which StockQuery turns into seconds after the
// call.
constexpr const char kStockGoalieSeason[] =
    "select 'GSCS'.'_NIM' into %d4 and 'GSCS'.'__AG' into %d4 and 'GSCS'.'__AS' into %d4 and "
    "'GSCS'.'_MIP' into %d4 and 'GSCS'.'__PG' into %d4 and 'GSCS'.'___G' into %d4 and "
    "'GSCS'.'___A' into %d4 and 'GSCS'.'___W' into %d4 and 'GSCS'.'___L' into %d4 and "
    "'GSCS'.'___T' into %d4 and 'GSCS'.'__OS' into %d4 from 'GSCS' where 'GSCS'.'XDNI' = %d4 "
    "and 'GSCS'.'RAEY' = %d4\n";
// One output fewer than the season text: this table has no GTG_ column. That is why StockQuery
// needs a separate call for playoffs instead of only switching the text.
constexpr const char kStockSkaterPlayoffs[] =
    "select 'PPCS'.'_MIP' into %d4 and 'PPCS'.'__PG' into %d4 and 'PPCS'.'___G' into %d4 and "
    "'PPCS'.'___A' into %d4 and 'PPCS'.'TOHS' into %d4 and 'PPCS'.'_GPP' into %d4 and "
    "'PPCS'.'_GHS' into %d4 and 'PPCS'.'_GWG' into %d4 and 'PPCS'.'NMLP' into %d4 from 'PPCS' "
    "where 'PPCS'.'XDNI' = %d4 and 'PPCS'.'RAEY' = %d4\n";
// Ten outputs: the season text's eleven without T___, which the playoff table lacks.
constexpr const char kStockGoaliePlayoffs[] =
    "select 'GPCS'.'_NIM' into %d4 and 'GPCS'.'__AG' into %d4 and 'GPCS'.'__AS' into %d4 and "
    "'GPCS'.'_MIP' into %d4 and 'GPCS'.'__PG' into %d4 and 'GPCS'.'___G' into %d4 and "
    "'GPCS'.'___A' into %d4 and 'GPCS'.'___W' into %d4 and 'GPCS'.'___L' into %d4 and "
    "'GPCS'.'__OS' into %d4 from 'GPCS' where 'GPCS'.'XDNI' = %d4 and 'GPCS'.'RAEY' = %d4\n";

// The sums keep the column order of the single-season texts but take only the id as key, so their
// calls must leave out the year argument.
constexpr const char kStockSkaterSeasonSum[] =
    "select sum('PSCS'.'_MIP') into %d4 and sum('PSCS'.'__PG') into %d4 and sum('PSCS'.'___G') "
    "into %d4 and sum('PSCS'.'___A') into %d4 and sum('PSCS'.'TOHS') into %d4 and "
    "sum('PSCS'.'_GPP') into %d4 and sum('PSCS'.'_GHS') into %d4 and sum('PSCS'.'_GWG') into %d4 "
    "and sum('PSCS'.'_GTG') into %d4 and sum('PSCS'.'NMLP') into %d4 from 'PSCS' where "
    "'PSCS'.'XDNI' = %d4\n";
constexpr const char kStockGoalieSeasonSum[] =
    "select sum('GSCS'.'_NIM') into %d4 and sum('GSCS'.'__AG') into %d4 and sum('GSCS'.'__AS') "
    "into %d4 and sum('GSCS'.'_MIP') into %d4 and sum('GSCS'.'__PG') into %d4 and "
    "sum('GSCS'.'___G') into %d4 and sum('GSCS'.'___A') into %d4 and sum('GSCS'.'___W') into %d4 "
    "and sum('GSCS'.'___L') into %d4 and sum('GSCS'.'___T') into %d4 and sum('GSCS'.'__OS') into "
    "%d4 from 'GSCS' where 'GSCS'.'XDNI' = %d4\n";
constexpr const char kStockSkaterPlayoffsSum[] =
    "select sum('PPCS'.'_MIP') into %d4 and sum('PPCS'.'__PG') into %d4 and sum('PPCS'.'___G') "
    "into %d4 and sum('PPCS'.'___A') into %d4 and sum('PPCS'.'TOHS') into %d4 and "
    "sum('PPCS'.'_GPP') into %d4 and sum('PPCS'.'_GHS') into %d4 and sum('PPCS'.'_GWG') into %d4 "
    "and sum('PPCS'.'NMLP') into %d4 from 'PPCS' where 'PPCS'.'XDNI' = %d4\n";
constexpr const char kStockGoaliePlayoffsSum[] =
    "select sum('GPCS'.'_NIM') into %d4 and sum('GPCS'.'__AG') into %d4 and sum('GPCS'.'__AS') "
    "into %d4 and sum('GPCS'.'_MIP') into %d4 and sum('GPCS'.'__PG') into %d4 and "
    "sum('GPCS'.'___G') into %d4 and sum('GPCS'.'___A') into %d4 and sum('GPCS'.'___W') into %d4 "
    "and sum('GPCS'.'___L') into %d4 and sum('GPCS'.'__OS') into %d4 from 'GPCS' where "
    "'GPCS'.'XDNI' = %d4\n";

// The columns are listed in the order of LeagueQuery's arguments, not by number: the fourth is
// F005 (penalty minutes), the fifth F014 (games) and the ninth F004 (shots).
constexpr const char kSkaterSeason[] =
    "select 'SSPL'.'100F' into %d4 and 'SSPL'.'200F' into %d4 and 'SSPL'.'300F' into %d4 and "
    "'SSPL'.'500F' into %d4 and 'SSPL'.'410F' into %d4 and 'SSPL'.'600F' into %d4 and "
    "'SSPL'.'700F' into %d4 and 'SSPL'.'800F' into %d4 and 'SSPL'.'400F' into %d4 and "
    "'SSPL'.'900F' into %d4 and 'SSPL'.'010F' into %d4 and 'SSPL'.'210F' into %d4 and "
    "'SSPL'.'310F' into %d4 and 'SSPL'.'510F' into %d4 and 'SSPL'.'610F' into %d4 and "
    "'SSPL'.'110F' into %d4 and 'SSPL'.'710F' into %d4 from 'SSPL' where 'SSPL'.'XDNI' = %d4 "
    "and 'SSPL'.'RAEY' = %d4\n";
// Goalies share the table with skaters, but the numbered columns change meaning. F014 holds a
// goalie's losses and a skater's games; F012 holds a goalie's games and a skater's power-play
// goals. Reading a row with the wrong group therefore gives plausible but wrong figures.
constexpr const char kGoalieSeason[] =
    "select 'SSPL'.'100F' into %d4 and 'SSPL'.'300F' into %d4 and 'SSPL'.'200F' into %d4 and "
    "'SSPL'.'500F' into %d4 and 'SSPL'.'210F' into %d4 and 'SSPL'.'600F' into %d4 and "
    "'SSPL'.'700F' into %d4 and 'SSPL'.'310F' into %d4 and 'SSPL'.'410F' into %d4 and "
    "'SSPL'.'510F' into %d4 and 'SSPL'.'710F' into %d4 and 'SSPL'.'610F' into %d4 from 'SSPL' "
    "where 'SSPL'.'XDNI' = %d4 and 'SSPL'.'RAEY' = %d4\n";
// Same columns and same two keys as the single-season text, so one call in LeagueQuery serves
// both. Only the year test differs: <= takes in the given season and all before it.
constexpr const char kSkaterSeasonSum[] =
    "select sum('SSPL'.'100F') into %d4 and sum('SSPL'.'200F') into %d4 and sum('SSPL'.'300F') "
    "into %d4 and sum('SSPL'.'500F') into %d4 and sum('SSPL'.'410F') into %d4 and "
    "sum('SSPL'.'600F') into %d4 and sum('SSPL'.'700F') into %d4 and sum('SSPL'.'800F') into %d4 "
    "and sum('SSPL'.'400F') into %d4 and sum('SSPL'.'900F') into %d4 and sum('SSPL'.'010F') into "
    "%d4 and sum('SSPL'.'210F') into %d4 and sum('SSPL'.'310F') into %d4 and sum('SSPL'.'510F') "
    "into %d4 and sum('SSPL'.'610F') into %d4 and sum('SSPL'.'110F') into %d4 and "
    "sum('SSPL'.'710F') into %d4 from 'SSPL' where 'SSPL'.'XDNI' = %d4 and 'SSPL'.'RAEY' <= %d4\n";
constexpr const char kGoalieSeasonSum[] =
    "select sum('SSPL'.'100F') into %d4 and sum('SSPL'.'300F') into %d4 and sum('SSPL'.'200F') "
    "into %d4 and sum('SSPL'.'500F') into %d4 and sum('SSPL'.'210F') into %d4 and "
    "sum('SSPL'.'600F') into %d4 and sum('SSPL'.'700F') into %d4 and sum('SSPL'.'310F') into %d4 "
    "and sum('SSPL'.'410F') into %d4 and sum('SSPL'.'510F') into %d4 and sum('SSPL'.'710F') into "
    "%d4 and sum('SSPL'.'610F') into %d4 from 'SSPL' where 'SSPL'.'XDNI' = %d4 and "
    "'SSPL'.'RAEY' <= %d4\n";
// The playoff texts are derived from the season texts by changing the table tag, so a column added
// or moved above carries over to both and the argument lists stay valid.
constexpr auto kSkaterPlayoffs = LEAGUE_Retag(kSkaterSeason, "'SSPL'", "'SPPL'");
constexpr auto kGoaliePlayoffs = LEAGUE_Retag(kGoalieSeason, "'SSPL'", "'SPPL'");
constexpr auto kSkaterPlayoffsSum = LEAGUE_Retag(kSkaterSeasonSum, "'SSPL'", "'SPPL'");
constexpr auto kGoaliePlayoffsSum = LEAGUE_Retag(kGoalieSeasonSum, "'SSPL'", "'SPPL'");

using S = CLeaguePlayerStats;

// Runs one statement of the stock history into t (keys: stock id and, for a
// single season, the stored year); the members the history lacks are zeroed.
bool StockQuery(CLeaguePlayerStats& t, std::int32_t group, std::int32_t kind, std::int32_t id,
                const std::int32_t* year) {
    VRDB_QueryResult r{};
    const bool playoffs = kind == 1;
    if (group == 1) {
        // A null year selects the sum texts. The text and the call below must be chosen by the
        // same conditions, because the number of placeholders differs from case to case.
        const char* text = year ? (playoffs ? kStockSkaterPlayoffs : kStockSkaterSeason)
                                : (playoffs ? kStockSkaterPlayoffsSum : kStockSkaterSeasonSum);
        if (playoffs) {
            if (year)
                VRDB_query(&r, text, &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.shots,
                           &t.ppGoals, &t.shGoals, &t.gwGoals, &t.plusMinus, id, *year,
                           VRDB_ENDMARK);
            else
                VRDB_query(&r, text, &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.shots,
                           &t.ppGoals, &t.shGoals, &t.gwGoals, &t.plusMinus, id, VRDB_ENDMARK);
            // ReadPlayerStats passes in a copy of the caller's record, so without this an old
            // value would pass for a playoff figure.
            t.gtGoals = 0;
        } else if (year) {
            VRDB_query(&r, text, &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.shots,
                       &t.ppGoals, &t.shGoals, &t.gwGoals, &t.gtGoals, &t.plusMinus, id, *year,
                       VRDB_ENDMARK);
        } else {
            VRDB_query(&r, text, &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.shots,
                       &t.ppGoals, &t.shGoals, &t.gwGoals, &t.gtGoals, &t.plusMinus, id,
                       VRDB_ENDMARK);
        }
        // The stock skater tables have no columns for these, so they are reset rather than left
        // from an earlier read.
        t.timeOnIce = t.f002 = t.f003 = t.f008 = t.f009 = t.f010 = 0;
    } else {
        const char* text = year ? (playoffs ? kStockGoaliePlayoffs : kStockGoalieSeason)
                                : (playoffs ? kStockGoaliePlayoffsSum : kStockGoalieSeasonSum);
        if (playoffs) {
            if (year)
                VRDB_query(&r, text, &t.goalieTime, &t.goalsAgainst, &t.shotsAgainst,
                           &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.wins, &t.losses,
                           &t.shutouts, id, *year, VRDB_ENDMARK);
            else
                VRDB_query(&r, text, &t.goalieTime, &t.goalsAgainst, &t.shotsAgainst,
                           &t.penaltyMinutes, &t.games, &t.goals, &t.assists, &t.wins, &t.losses,
                           &t.shutouts, id, VRDB_ENDMARK);
            t.ties = 0;
        } else if (year) {
            VRDB_query(&r, text, &t.goalieTime, &t.goalsAgainst, &t.shotsAgainst, &t.penaltyMinutes,
                       &t.games, &t.goals, &t.assists, &t.wins, &t.losses, &t.ties, &t.shutouts, id,
                       *year, VRDB_ENDMARK);
        } else {
            VRDB_query(&r, text, &t.goalieTime, &t.goalsAgainst, &t.shotsAgainst, &t.penaltyMinutes,
                       &t.games, &t.goals, &t.assists, &t.wins, &t.losses, &t.ties, &t.shutouts, id,
                       VRDB_ENDMARK);
        }
        // Minutes become seconds: 65 stored minutes give 3900. This also runs when no row was
        // found, which does no harm because both callers then drop t.
        t.goalieTime *= 60;
    }
    return LEAGUE_Found(r);
}

// One statement of the league tables into t: a single season (YEAR =) or
// the sum of the seasons up to the stored year (YEAR <=).
bool LeagueQuery(CLeaguePlayerStats& t, std::int32_t group, std::int32_t kind, std::int32_t player,
                 std::int32_t storedYear, bool sum) {
    VRDB_QueryResult r{};
    const bool playoffs = kind == 1;
    if (group == 1) {
        // The retagged statements are objects that hold their characters in text, while the season
        // ones are plain arrays.
        const char* text = sum ? (playoffs ? kSkaterPlayoffsSum.text : kSkaterSeasonSum)
                               : (playoffs ? kSkaterPlayoffs.text : kSkaterSeason);
        VRDB_query(&r, text, &t.timeOnIce, &t.f002, &t.f003, &t.penaltyMinutes, &t.games, &t.goals,
                   &t.assists, &t.f008, &t.shots, &t.f009, &t.f010, &t.ppGoals, &t.shGoals,
                   &t.gwGoals, &t.gtGoals, &t.plusMinus, &t.f017, player, storedYear, VRDB_ENDMARK);
        // Scaled after the query, so a career sum is converted once: seasons of 20 and 30 minutes
        // come back as 50 and become 3000 seconds.
        t.timeOnIce *= 60;
    } else {
        const char* text = sum ? (playoffs ? kGoaliePlayoffsSum.text : kGoalieSeasonSum)
                               : (playoffs ? kGoaliePlayoffs.text : kGoalieSeason);
        VRDB_query(&r, text, &t.goalieTime, &t.goalsAgainst, &t.shotsAgainst, &t.penaltyMinutes,
                   &t.games, &t.goals, &t.assists, &t.wins, &t.losses, &t.ties, &t.f017,
                   &t.shutouts, player, storedYear, VRDB_ENDMARK);
        t.goalieTime *= 60;
    }
    // A miss is reported only through this result; the callers must test it before using t.
    return LEAGUE_Found(r);
}

void SetKeys(CLeaguePlayerStats* stats, std::int32_t player, std::int32_t year, std::int32_t kind) {
    stats->kind = kind;
    stats->player = player;
    stats->year = year;
}

} // namespace

bool CLeagueStatsReader::ReadPlayerStats(std::int32_t player, std::int32_t year,
                                         CLeaguePlayerStats* stats, std::int32_t group,
                                         std::int32_t kind) {
    // A null record is the one case in which no keys are set.
    if (!stats)
        return false;
    // Read into a copy: a missing row leaves the caller's totals untouched.
    CLeaguePlayerStats t = *stats;
    bool found = false;
    if (year >= LEAGUE_LEAGUEYEARBASE) {
        // League rows hold the year as an offset from the base: with a base of 2003, the year 2005
        // is looked up as 2.
        found = LeagueQuery(t, group, kind, player, year - LEAGUE_LEAGUEYEARBASE, false);
    } else {
        const CLeaguePlayerState source = LEAGUE_GetPlayerSource(player);
        // Any other source table means the player has no stock history, so found stays false and
        // no statement runs.
        if (source.sourceTable == 0) {
            // The stock tables count years from a base of their own, so this offset can't be
            // exchanged with the league one.
            const std::int32_t stored = year - LEAGUE_CAREERYEARBASE;
            found = StockQuery(t, group, kind, source.sourceId, &stored);
        }
    }
    // Members the chosen statement doesn't write keep the caller's values, since t began as a
    // copy.
    if (found)
        *stats = t;
    // Has to follow the assignment above, because t still carries the keys the record had on
    // entry.
    SetKeys(stats, player, year, kind);
    return found;
}

// Adds to what the record already holds, so calling it twice without clearing in between counts
// everything twice. Nothing is returned: a player without rows simply adds nothing.
void CLeagueStatsReader::ReadCareerStats(std::int32_t player, std::int32_t year,
                                         CLeaguePlayerStats* stats, std::int32_t group,
                                         std::int32_t kind) {
    if (!stats)
        return;
    const CLeaguePlayerState source = LEAGUE_GetPlayerSource(player);
    if (source.sourceTable == 0) {
        CLeaguePlayerStats t;
        t.Clear();
        // The stock id is used here, but the league half below looks the player up by his own id.
        // The stock sum is added whole even if the year asked for lies before some of those
        // seasons.
        if (StockQuery(t, group, kind, source.sourceId, nullptr))
            stats->Add(t);
    }
    // For an earlier year the league tables are skipped, as no stored year could match.
    if (year >= LEAGUE_LEAGUEYEARBASE) {
        CLeaguePlayerStats t;
        // A fresh, cleared record keeps the stock totals from being added again and gives members
        // the statement doesn't write a defined value.
        t.Clear();
        if (LeagueQuery(t, group, kind, player, year - LEAGUE_LEAGUEYEARBASE, true))
            stats->Add(t);
    }
    // Done after both additions, so the keys describe the request and not whichever half was added
    // last.
    SetKeys(stats, player, year, kind);
}

void CLeagueStatsReader::BeginBusy() {
    // Immediate: the stock history is merged before the first read.
    DB_postjob(DBJOB_ADDSTATS, nullptr, 0, true);
    // A flag, not a depth count: a nested BeginBusy posts the job again, and the first EndBusy
    // clears it. The read methods don't look at it.
    m_busy = true;
}

// Posts the removal without checking m_busy, so the caller has to pair it with BeginBusy.
void CLeagueStatsReader::EndBusy() {
    DB_postjob(DBJOB_REMOVESTATS, nullptr, 0, true);
    m_busy = false;
}

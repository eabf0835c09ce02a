/*
 * Turns a team or arena index into a filled record in two steps: a map lookup gives a source table
 * and a source id, and a statement or the row cache then supplies the row. Source table 0 means
 * stock and 1 means custom, and an active season moves custom reads to the league's copies while
 * stock reads keep their tables. Strategies are looked up by the team index, not by the source id.
 * The writer gives a global team a new league index. ReadAllTeams fills m_teams, which Count and
 * GetTeam then read, so it has to run first.
 */
#include "cmn/league/leagueteaminforeader.h"

#include "cmn/db_/dbcachedtable.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguetables.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstring>

namespace {

// Results are bound by position: the nth "into" fills the nth pointer passed to VRDB_query, and
// the value for the where clause comes last. A column added or moved here needs the same change in
// the argument list in ReadNames.
constexpr const char kStockTeam[] =
    "select 'AETS'.'EMNF' into %s and 'AETS'.'RBBA' into %s and 'AETS'.'EMNS' into %s and "
    "'AETS'.'GAEL' into %d1 and 'AETS'.'YSRJ' into %d1 and 'AETS'.'UANI' into %d1 and "
    "'AETS'.'GIRO' into %d1 and 'AETS'.'_TRA' into %u1 and 'AETS'.'IDUA' into %u1 from 'AETS' "
    "where 'AETS'.'XDNI' = %d4\n";
// Must keep the columns and order of kLeagueCustomTeam, because ReadNames picks one of the two at
// run time and passes a single argument list.
constexpr const char kCustomTeam[] =
    "select 'AETC'.'EMNF' into %s and 'AETC'.'RBBA' into %s and 'AETC'.'EMNS' into %s and "
    "'AETC'.'GAEL' into %d1 and 'AETC'.'_TRA' into %u1 and 'AETC'.'KABH' into %d1 and "
    "'AETC'.'KABA' into %d1 and 'AETC'.'IDUA' into %u1 from 'AETC' where 'AETC'.'XDNI' = %d4\n";
// 'ERPO' stands before 'ERPD' here and the callers pass s[9] before s[8], so 'ERPO' lands in slot
// 9 and 'ERPD' in slot 8. The update and insert statements cross the two slots the same way, which
// lets a record be read and written back unchanged.
constexpr const char kStrategies[] =
    "select 'TSTE'.'1FFO' into %d4 and 'TSTE'.'2FFO' into %d4 and 'TSTE'.'3FFO' into %d4 and "
    "'TSTE'.'4FFO' into %d4 and 'TSTE'.'EFED' into %d4 and 'TSTE'.'__PP' into %d4 and "
    "'TSTE'.'__KP' into %d4 and 'TSTE'.'EROF' into %d4 and 'TSTE'.'ERPO' into %d4 and "
    "'TSTE'.'ERPD' into %d4 from 'TSTE' where 'TSTE'.'XDNI' = %d4\n";
constexpr const char kLeagueCustomTeam[] =
    "select 'TTCL'.'EMNF' into %s and 'TTCL'.'RBBA' into %s and 'TTCL'.'EMNS' into %s and "
    "'TTCL'.'GAEL' into %d1 and 'TTCL'.'_TRA' into %u1 and 'TTCL'.'KABH' into %d1 and "
    "'TTCL'.'KABA' into %d1 and 'TTCL'.'IDUA' into %u1 from 'TTCL' where 'TTCL'.'XDNI' = %d4\n";
constexpr const char kStockAbbr[] =
    "select 'AETS'.'RBBA' into %s from 'AETS' where 'AETS'.'XDNI' = %d4\n";
constexpr const char kLeagueCustomAbbr[] =
    "select 'TTCL'.'RBBA' into %s from 'TTCL' where 'TTCL'.'XDNI' = %d4\n";
constexpr const char kCustomAbbr[] =
    "select 'AETC'.'RBBA' into %s from 'AETC' where 'AETC'.'XDNI' = %d4\n";
// The cursor is declared for its row count alone: ReadAllTeams takes r.rows and frees the cursor
// without fetching.
constexpr const char kCountLeagueTeams[] = "declare %c cursor for select * from 'AETL'\n";
constexpr const char kCountTeams[] = "declare %c cursor for select * from 'MAET'\n";
constexpr const char kUpdateLeagueStrategies[] =
    "update 'TSTL' set 'TSTL'.'1FFO' = %d4 and 'TSTL'.'2FFO' = %d4 and 'TSTL'.'3FFO' = %d4 and "
    "'TSTL'.'4FFO' = %d4 and 'TSTL'.'EFED' = %d4 and 'TSTL'.'__PP' = %d4 and 'TSTL'.'__KP' = %d4 "
    "and 'TSTL'.'EROF' = %d4 and 'TSTL'.'ERPO' = %d4 and 'TSTL'.'ERPD' = %d4 where 'TSTL'.'XDNI' = "
    "%d4\n";
constexpr const char kSetStatus[] =
    "update 'AETL' set 'AETL'.'TNOC' = %d4 where 'AETL'.'XDNI' = %d4\n";
// The row records where a team comes from, by source id and source table, and not its names. The
// status column 'TNOC' is left to kSetStatus.
constexpr const char kInsertLeagueTeam[] =
    "insert into 'AETL' set 'AETL'.'XDNI' = %d4 and 'AETL'.'__DI' = %d4 and 'AETL'.'ELBT' = %d4\n";
constexpr const char kInsertLeagueStrategies[] =
    "insert into 'TSTL' set 'TSTL'.'1FFO' = %d4 and 'TSTL'.'2FFO' = %d4 and 'TSTL'.'3FFO' = %d4 "
    "and 'TSTL'.'4FFO' = %d4 and 'TSTL'.'EFED' = %d4 and 'TSTL'.'__PP' = %d4 and 'TSTL'.'__KP' = "
    "%d4 and 'TSTL'.'EROF' = %d4 and 'TSTL'.'ERPO' = %d4 and 'TSTL'.'ERPD' = %d4 and 'TSTL'.'XDNI' "
    "= %d4\n";
// The column is selected just to learn whether the row exists; CopyCustomTeamToLeague ignores its
// value.
constexpr const char kFindLeagueCustomTeam[] =
    "select 'TTCL'.'_TRA' into %u1 from 'TTCL' where 'TTCL'.'XDNI' = %d4\n";
constexpr const char kInsertLeagueCustomTeam[] =
    "insert into 'TTCL' set 'TTCL'.'EMNF' = %s and 'TTCL'.'RBBA' = %s and 'TTCL'.'EMNS' = %s and "
    "'TTCL'.'GAEL' = %d1 and 'TTCL'.'_TRA' = %u1 and 'TTCL'.'KABH' = %d1 and 'TTCL'.'KABA' = %d1 "
    "and 'TTCL'.'IDUA' = %d1 and 'TTCL'.'XDNI' = %d4\n";
// Must match kLeagueCustomArena column for column, since ReadArenaAs uses one argument list for
// both.
constexpr const char kCustomArena[] =
    "select 'ERAC'.'EMAN' into %s and 'ERAC'.'YTIC' into %s and 'ERAC'.'AXAM' into %d2 and "
    "'ERAC'.'AGVA' into %u1 and 'ERAC'.'KCUP' into %u1 and 'ERAC'.'MIRT' into %u1 and "
    "'ERAC'.'DDAB' into %u1 and 'ERAC'.'ENIL' into %u1 and 'ERAC'.'OGOL' into %u1 and "
    "'ERAC'.'ROOD' into %u1 and 'ERAC'.'_1DA' into %u1 and 'ERAC'.'_2DA' into %u1 and "
    "'ERAC'.'_3DA' into %u1 and 'ERAC'.'_WOL' into %u1 and 'ERAC'.'_DEM' into %u1 and "
    "'ERAC'.'HGIH' into %u1 and 'ERAC'.'PETS' into %u1 and 'ERAC'.'FOOR' into %u1 and "
    "'ERAC'.'NORT' into %u1 and 'ERAC'.'EPYT' into %u1 and 'ERAC'.'LLAW' into %u1 and "
    "'ERAC'.'LIAR' into %u1 and 'ERAC'.'ROHP' into %u1 and 'ERAC'.'ROHG' into %u1 and "
    "'ERAC'.'DICA' into %u1 and 'ERAC'.'DIAA' into %u1 and 'ERAC'.'DIAC' into %u1 from 'ERAC' "
    "where 'ERAC'.'XDNI' = %d4\n";
// 'GAEL' follows 'GIRO' here but precedes 'YSRJ' in kStockTeam, so the argument lists of the two
// statements cannot be exchanged.
constexpr const char kListStockTeamAll[] =
    "select 'AETS'.'EMNF' into %s and 'AETS'.'RBBA' into %s and 'AETS'.'EMNS' into %s and "
    "'AETS'.'YSRJ' into %d1 and 'AETS'.'UANI' into %d1 and 'AETS'.'GIRO' into %d1 and "
    "'AETS'.'GAEL' into %d1 and 'AETS'.'_TRA' into %u1 and 'AETS'.'IDUA' into %u1 from 'AETS' "
    "where 'AETS'.'XDNI' = %d4\n";
constexpr const char kListStockTeamOfLeague[] =
    "select 'AETS'.'EMNF' into %s and 'AETS'.'RBBA' into %s and 'AETS'.'EMNS' into %s and "
    "'AETS'.'YSRJ' into %d1 and 'AETS'.'UANI' into %d1 and 'AETS'.'GIRO' into %d1 and "
    "'AETS'.'GAEL' into %d1 and 'AETS'.'_TRA' into %u1 and 'AETS'.'IDUA' into %u1 from 'AETS' "
    "where 'AETS'.'XDNI' = %d4 and 'AETS'.'GAEL' = %d4\n";
constexpr const char kLeagueStrategies[] =
    "select 'TSTL'.'1FFO' into %d4 and 'TSTL'.'2FFO' into %d4 and 'TSTL'.'3FFO' into %d4 and "
    "'TSTL'.'4FFO' into %d4 and 'TSTL'.'EFED' into %d4 and 'TSTL'.'__PP' into %d4 and "
    "'TSTL'.'__KP' into %d4 and 'TSTL'.'EROF' into %d4 and 'TSTL'.'ERPO' into %d4 and "
    "'TSTL'.'ERPD' into %d4 from 'TSTL' where 'TSTL'.'XDNI' = %d4\n";
constexpr const char kUpdateStrategies[] =
    "update 'TSTE' set 'TSTE'.'1FFO' = %d4 and 'TSTE'.'2FFO' = %d4 and 'TSTE'.'3FFO' = %d4 and "
    "'TSTE'.'4FFO' = %d4 and 'TSTE'.'EFED' = %d4 and 'TSTE'.'__PP' = %d4 and 'TSTE'.'__KP' = %d4 "
    "and 'TSTE'.'EROF' = %d4 and 'TSTE'.'ERPO' = %d4 and 'TSTE'.'ERPD' = %d4 where 'TSTE'.'XDNI' = "
    "%d4\n";
constexpr const char kLeagueCustomArena[] =
    "select 'TACL'.'EMAN' into %s and 'TACL'.'YTIC' into %s and 'TACL'.'AXAM' into %d2 and "
    "'TACL'.'AGVA' into %u1 and 'TACL'.'KCUP' into %u1 and 'TACL'.'MIRT' into %u1 and "
    "'TACL'.'DDAB' into %u1 and 'TACL'.'ENIL' into %u1 and 'TACL'.'OGOL' into %u1 and "
    "'TACL'.'ROOD' into %u1 and 'TACL'.'_1DA' into %u1 and 'TACL'.'_2DA' into %u1 and "
    "'TACL'.'_3DA' into %u1 and 'TACL'.'_WOL' into %u1 and 'TACL'.'_DEM' into %u1 and "
    "'TACL'.'HGIH' into %u1 and 'TACL'.'PETS' into %u1 and 'TACL'.'FOOR' into %u1 and "
    "'TACL'.'NORT' into %u1 and 'TACL'.'EPYT' into %u1 and 'TACL'.'LLAW' into %u1 and "
    "'TACL'.'LIAR' into %u1 and 'TACL'.'ROHP' into %u1 and 'TACL'.'ROHG' into %u1 and "
    "'TACL'.'DICA' into %u1 and 'TACL'.'DIAA' into %u1 and 'TACL'.'DIAC' into %u1 from 'TACL' "
    "where 'TACL'.'XDNI' = %d4\n";

// Custom jersey numbers are stored without this base and carried in records with it: a stored 3 is
// read as 103, and CopyCustomTeamToLeague writes 3 again. Both steps wrap at 256, so a stored 200
// becomes 44 and goes back as 200.
constexpr std::uint8_t kCustomJerseyBase = 100;
constexpr std::int32_t kMaxTeamIndex = 255; // the record keeps the index in a byte

// The global map row of a team, whatever the season.
void customadjust(CLeagueTeamRecord* out) {
    // The record is changed in place, so this must run once per row read; a second call would turn
    // 103 into 203.
    out->homeJersey = std::uint8_t(out->homeJersey + kCustomJerseyBase);
    out->awayJersey = std::uint8_t(out->awayJersey + kCustomJerseyBase);
    // The custom selects have no columns for jrsy, inau and orig, so fixed values replace whatever
    // the record held before.
    out->jrsy = 2;
    out->inau = 0;
    out->orig = 1;
    out->custom = 1;
}

// Tells whether that many more records fit, without reserving them. With a capacity of 30, a count
// of 29 plus 1 passes and a count of 30 plus 1 does not. Without a database manager the answer is
// false, so the caller stops before inserting.
bool room(const char* tag, std::int32_t rows) {
    dbManager* m = dbManager::Get();
    if (!m)
        return false;
    // The tag is written front to back here, while the statements hold the same letters reversed,
    // as LTEA against 'AETL'.
    const std::uint32_t code = LEAGUE_TagCode(tag);
    return std::int32_t(m->GetRecordCount(code)) + rows <= std::int32_t(m->GetTableCapacity(code));
}

// Where the record's arena bytes lie in a cached stock arena row.
struct ArenaByte {
    std::uint8_t CLeagueArenaRecord::*member;
    std::uint8_t offset;
};
// Offsets 80 and 96 are not copied, so the table cannot become one block copy. The bytes before 74
// hold name, city and capacity, which ReadArenaAs takes out itself. A new byte field needs an
// entry here and a column in both custom arena statements.
const ArenaByte kArenaBytes[] = {
    {&CLeagueArenaRecord::avga, 74},     {&CLeagueArenaRecord::acid, 75},
    {&CLeagueArenaRecord::aaid, 76},     {&CLeagueArenaRecord::periodHorn, 77},
    {&CLeagueArenaRecord::goalHorn, 78}, {&CLeagueArenaRecord::caid, 79},
    {&CLeagueArenaRecord::puck, 81},     {&CLeagueArenaRecord::trim, 82},
    {&CLeagueArenaRecord::badd, 83},     {&CLeagueArenaRecord::line, 84},
    {&CLeagueArenaRecord::logo, 85},     {&CLeagueArenaRecord::door, 86},
    {&CLeagueArenaRecord::ad1, 87},      {&CLeagueArenaRecord::ad2, 88},
    {&CLeagueArenaRecord::ad3, 89},      {&CLeagueArenaRecord::low, 90},
    {&CLeagueArenaRecord::med, 91},      {&CLeagueArenaRecord::high, 92},
    {&CLeagueArenaRecord::step, 93},     {&CLeagueArenaRecord::roof, 94},
    {&CLeagueArenaRecord::tron, 95},     {&CLeagueArenaRecord::type, 97},
    {&CLeagueArenaRecord::wall, 98},     {&CLeagueArenaRecord::rail, 99},
};

} // namespace

// Fills the names, art and jerseys of one team from its source row. The result is false when the
// row is not found, and also for a source table other than 0 or 1, in which case the record is not
// touched.
bool CLeagueTeamInfoReader::ReadNames(bool season, std::int32_t sourceTable, std::int32_t sourceId,
                                      CLeagueTeamRecord* out) {
    VRDB_QueryResult r{};
    if (sourceTable == 0) {
        VRDB_query(&r, kStockTeam, out->fullName, out->abbreviation, out->shortName, &out->league,
                   &out->jrsy, &out->inau, &out->orig, &out->artId, &out->audioId, sourceId,
                   VRDB_ENDMARK);
        if (!LEAGUE_Found(r))
            return false;
        // The stock select has no jersey columns, so the art id serves for both: art id 12 gives
        // home 12 and away 12.
        out->homeJersey = out->artId;
        out->awayJersey = out->artId;
        out->custom = 0;
        return true;
    }
    if (sourceTable == 1) {
        VRDB_query(&r, season ? kLeagueCustomTeam : kCustomTeam, out->fullName, out->abbreviation,
                   out->shortName, &out->league, &out->artId, &out->homeJersey, &out->awayJersey,
                   &out->audioId, sourceId, VRDB_ENDMARK);
        // Tested before customadjust, which would otherwise add the base to jersey numbers that no
        // row supplied.
        if (!LEAGUE_Found(r))
            return false;
        customadjust(out);
        return true;
    }
    return false;
}

std::uint32_t CLeagueTeamInfoReader::ReadTeam(std::int32_t teamIndex, CLeagueTeamRecord* out) {
    return ReadTeamAs(LEAGUE_IsSeasonActive(), teamIndex, out);
}

std::uint32_t CLeagueTeamInfoReader::ReadStockOrCustomTeam(std::int32_t teamIndex,
                                                           CLeagueTeamRecord* out) {
    return ReadTeamAs(false, teamIndex, out);
}

// Common path of ReadTeam and ReadStockOrCustomTeam. The season flag switches the map, the custom
// names and the strategies together, so an index stays with the tables it belongs to.
std::uint32_t CLeagueTeamInfoReader::ReadTeamAs(bool season, std::int32_t teamIndex,
                                                CLeagueTeamRecord* out) {
    if (!out)
        return VRDB_EARG;
    // The index is cut to a byte below; without this test 256 would come back as team 0.
    if (teamIndex < 0 || teamIndex > kMaxTeamIndex) {
        LEAGUE_SetError("CLeagueTeamInfoReader::ReadTeam - team index %d out of range", teamIndex);
        return VRDB_EARG;
    }
    const LeagueTeamSource source =
        season ? LEAGUE_ReadLeagueTeamMap(teamIndex) : LEAGUE_ReadTeamMap(teamIndex);
    out->teamIndex = std::uint8_t(teamIndex);
    out->playoffStatus = season ? source.playoffStatus : 0;
    // The result is not passed on: the return value speaks for the strategies, so a caller cannot
    // tell from it whether the names were found.
    ReadNames(season, source.sourceTable, source.sourceId, out);
    std::int32_t* s = out->strategies;
    VRDB_QueryResult r{};
    // The key is teamIndex, not source.sourceId, because strategies are kept per team for stock
    // and custom teams alike.
    VRDB_query(&r, season ? kLeagueStrategies : kStrategies, &s[0], &s[1], &s[2], &s[3], &s[4],
               &s[5], &s[6], &s[7], &s[9], &s[8], teamIndex, VRDB_ENDMARK);
    // A statement that matches no row still has status 0, so the row count is turned into an error
    // of its own; a returned 0 then means the strategies were read.
    if (r.status == 0 && r.rows == 0)
        return VRDB_ENOROWS;
    return r.status;
}

bool CLeagueTeamInfoReader::ReadAbbreviation(std::int32_t teamIndex, char* text, std::size_t size) {
    if (!text || size == 0)
        return false;
    const LeagueTeamSource source = LEAGUE_GetTeamSource(teamIndex);
    if (source.sourceTable < 0)
        return false;
    // Stock abbreviations come from the same table in and out of a season; a custom team's comes
    // from the league copy while a season is active.
    const char* query = source.sourceTable == 0   ? kStockAbbr
                        : LEAGUE_IsSeasonActive() ? kLeagueCustomAbbr
                                                  : kCustomAbbr;
    VRDB_QueryResult r{};
    VRDB_query(&r, query, VRDB_Text{text, size}, source.sourceId, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

std::int32_t CLeagueTeamInfoReader::GetTeamStatus(std::int32_t teamIndex) {
    return LEAGUE_GetTeamSource(teamIndex).playoffStatus;
}

// Walks the map upward and keeps the teams that pass the filters and whose row is found. i counts
// map rows, j walks the indexes and n counts kept entries: with rows at indexes 0, 2 and 5, i runs
// from 0 to 2 while j passes over 1, 3 and 4.
void CLeagueTeamInfoReader::ReadAllTeams(std::int32_t leagueFilter, bool noCustom) {
    VRDB_QueryResult r{};
    const std::uint32_t status = VRDB_query(
        &r, LEAGUE_IsSeasonActive() ? kCountLeagueTeams : kCountTeams, Cursor(), VRDB_ENDMARK);
    // Freed before the early return below, so the cursor is released on that path too.
    VRDB_freecursor(Cursor());
    const std::int32_t rows = status == 0 ? r.rows : 0;
    if (rows <= 0 || !m_teams.Reset(rows, MEM_filelinetag(__FILE__, __LINE__)))
        return;
    std::int32_t n = 0;
    std::int32_t j = 0;
    for (std::int32_t i = 0; i < rows; ++i) {
        LeagueTeamSource source;
        std::int32_t index = -1;
        // Indexes without a map row are skipped; the team keeps its own index.
        while (j <= kMaxTeamIndex) {
            source = LEAGUE_GetTeamSource(j);
            index = j++;
            if (source.sourceId != -1)
                break;
        }
        if (source.sourceId == -1)
            break;
        const bool custom = source.sourceTable == 1;
        if (custom && noCustom)
            continue;
        // Custom teams belong to filters 0, 5, 6 and 7; with filter 1 to 4 they are skipped before
        // a statement is run.
        const bool takesCustom = leagueFilter == 0 || (leagueFilter >= 5 && leagueFilter <= 7);
        if (custom && !takesCustom)
            continue;
        // The slot is filled before the team is accepted. n moves on for a named team alone, so a
        // rejected entry is overwritten by the next one, and the reset keeps its fields from
        // showing through.
        CLeagueTeamRecord* t = m_teams.Slot(n);
        *t = CLeagueTeamRecord{};
        t->playoffStatus = source.playoffStatus;
        bool named = false;
        if (custom) {
            named = ReadNames(LEAGUE_IsSeasonActive(), 1, source.sourceId, t);
        } else if (source.sourceTable == 0 && leagueFilter != 5 && leagueFilter >= 0 &&
                   leagueFilter <= 7) {
            // Filters 6 and 7 take a stock team of whatever league, while 0 to 4 add the league as
            // a second condition. With filter 2, a team of league 3 matches no row and drops out
            // at the test of named.
            if (leagueFilter >= 6)
                VRDB_query(&r, kListStockTeamAll, t->fullName, t->abbreviation, t->shortName,
                           &t->jrsy, &t->inau, &t->orig, &t->league, &t->artId, &t->audioId,
                           source.sourceId, VRDB_ENDMARK);
            else
                VRDB_query(&r, kListStockTeamOfLeague, t->fullName, t->abbreviation, t->shortName,
                           &t->jrsy, &t->inau, &t->orig, &t->league, &t->artId, &t->audioId,
                           source.sourceId, leagueFilter, VRDB_ENDMARK);
            named = LEAGUE_Found(r);
            // Entries carry the stock team's jerseys as ReadTeam gives them.
            t->homeJersey = t->artId;
            t->awayJersey = t->artId;
            t->custom = 0;
        }
        if (!named)
            continue;
        // This is the map index, not i: the two part as soon as an index is missing from the map.
        t->teamIndex = std::uint8_t(index);
        ++n;
        // Raised after each accepted team, so Count covers finished entries and not a slot still
        // being tried.
        m_teams.SetCount(n);
    }
}

void CLeagueTeamInfoReader::GetTeam(std::int32_t i, CLeagueTeamRecord* out) const {
    if (!out)
        return;
    // The caller gets its own copy, which a later ReadAllTeams does not change.
    const CLeagueTeamRecord* t = m_teams.At(i);
    *out = t ? *t : CLeagueTeamRecord{};
}

// The record's teamIndex must be a league index while a season is active and a global index
// otherwise, because it is the row key in whichever table is chosen.
bool CLeagueTeamWriter::UpdateStrategies(const CLeagueTeamRecord& team) {
    const std::int32_t* s = team.strategies;
    VRDB_QueryResult r{};
    VRDB_query(&r, LEAGUE_IsSeasonActive() ? kUpdateLeagueStrategies : kUpdateStrategies, s[0],
               s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[9], s[8], std::int32_t(team.teamIndex),
               VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

bool CLeagueTeamWriter::SetTeamStatus(std::int32_t teamIndex, std::int32_t status) {
    // The status is written to the league map, so without a season the call returns false and sets
    // no error.
    if (!LEAGUE_IsSeasonActive())
        return false;
    VRDB_QueryResult r{};
    VRDB_query(&r, kSetStatus, status, teamIndex, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueTeamWriter::SetTeamStatus - team %d is not in the league",
                        teamIndex);
        return false;
    }
    return true;
}

// Expects a global team's record, as ReadStockOrCustomTeam fills it: teamIndex is looked up in the
// global map and the strategies are taken from the record. The returned league index can differ
// from team.teamIndex and is the one to use in the season.
std::int32_t CLeagueTeamWriter::AddTeamToLeague(const CLeagueTeamRecord& team) {
    const LeagueTeamSource source = LEAGUE_ReadTeamMap(team.teamIndex);
    if (source.sourceTable < 0) {
        LEAGUE_SetError("CLeagueTeamWriter::AddTeamToLeague - team %d has no map row",
                        team.teamIndex);
        return -1;
    }
    // Checked first so that a full table leaves every table as it was.
    if (!room("LTEA", 1) || !room("LTST", 1) || (source.sourceTable != 0 && !room("LCTT", 1))) {
        LEAGUE_SetError("CLeagueTeamWriter::AddTeamToLeague - the league team tables are full");
        return -1;
    }
    // The highest index plus one: a count would reuse a kept index after a
    // deletion.
    const std::int32_t n = LEAGUE_NextRowIndex(LNUM_LTEA);
    if (n < 0 || n > LEAGUE_MAXTEAMS - 1) {
        LEAGUE_SetError("CLeagueTeamWriter::AddTeamToLeague - the league holds %d teams",
                        LEAGUE_MAXTEAMS);
        return -1;
    }
    // A stock team needs no copy, since its names are read from the stock table during a season as
    // well.
    if (source.sourceTable != 0 && CopyCustomTeamToLeague(source.sourceId, team) < 0)
        return -1;
    VRDB_QueryResult r{};
    // The global source id can be stored as it is, because CopyCustomTeamToLeague files the copy
    // under the same id.
    VRDB_query(&r, kInsertLeagueTeam, n, source.sourceId, source.sourceTable, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueTeamWriter::AddTeamToLeague - insert failed (%u)", r.status);
        return -1;
    }
    const std::int32_t* s = team.strategies;
    VRDB_query(&r, kInsertLeagueStrategies, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[9],
               s[8], n, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueTeamWriter::AddTeamToLeague - strategies insert failed (%u)",
                        r.status);
        // Takes the map row back, or the league would list a team without strategies. The error is
        // set first because this statement reuses r and its status.
        VRDB_query(&r, "delete from 'AETL' where 'AETL'.'XDNI' = %d4\n", n, VRDB_ENDMARK);
        return -1;
    }
    return n;
}

// An existing copy is kept as it is, even when the record holds other values, so adding the same
// custom team twice shares one row.
std::int32_t CLeagueTeamWriter::CopyCustomTeamToLeague(std::int32_t sourceId,
                                                       const CLeagueTeamRecord& team) {
    std::uint8_t art = 0;
    VRDB_QueryResult r{};
    VRDB_query(&r, kFindLeagueCustomTeam, &art, sourceId, VRDB_ENDMARK);
    if (LEAGUE_Found(r))
        return sourceId;
    // Undoes customadjust, so the record must have passed through it. The cast to a byte comes
    // first to keep the wrap: jersey 2 gives -98, stored as 158, and reading it adds 100 to make
    // 258, which is 2 again.
    VRDB_query(&r, kInsertLeagueCustomTeam, team.fullName, team.abbreviation, team.shortName,
               std::int32_t(team.league), std::int32_t(team.artId),
               std::int32_t(std::uint8_t(team.homeJersey - kCustomJerseyBase)),
               std::int32_t(std::uint8_t(team.awayJersey - kCustomJerseyBase)),
               std::int32_t(team.audioId), sourceId, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueTeamWriter::CopyCustomTeamToLeague - insert failed (%u)", r.status);
        return -1;
    }
    return sourceId;
}

bool CLeagueArenaReader::ReadArena(std::int32_t arenaIndex, CLeagueArenaRecord* out) {
    return ReadArenaAs(LEAGUE_IsSeasonActive(), arenaIndex, out);
}

bool CLeagueArenaReader::ReadStockOrCustomArena(std::int32_t arenaIndex, CLeagueArenaRecord* out) {
    return ReadArenaAs(false, arenaIndex, out);
}

// Stock arenas are unpacked from a cached raw row and custom ones are read by a statement; both
// end in the same record form, with custom telling them apart.
bool CLeagueArenaReader::ReadArenaAs(bool season, std::int32_t arenaIndex,
                                     CLeagueArenaRecord* out) {
    if (!out)
        return false;
    const LeagueArenaSource source = GetArenaIdAs(season, arenaIndex);
    if (source.sourceTable == 0) {
        dbManager* m = dbManager::Get();
        std::uint8_t row[DB_ARENARECORD];
        // ArenaByIndex takes a byte, so an id of 256 would otherwise fetch arena 0.
        if (source.sourceId < 0 || source.sourceId > 255 || !m || !m->Cache() ||
            !m->Cache()->ArenaByIndex(std::uint8_t(source.sourceId), row)) {
            *out = CLeagueArenaRecord{};
            return false;
        }
        *out = CLeagueArenaRecord{};
        LEAGUE_CopyField(out->name, sizeof out->name, row + 1, 40);
        LEAGUE_CopyField(out->city, sizeof out->city, row + 41, 31);
        // The low byte comes first: 0x10 followed by 0x27 gives 0x2710, a capacity of 10000.
        out->capacity = std::int16_t(row[72] | row[73] << 8);
        for (const ArenaByte& b : kArenaBytes)
            out->*b.member = row[b.offset];
        out->custom = 0;
        out->artIndex = std::uint8_t(source.sourceId);
        out->sourceId = std::uint8_t(source.sourceId);
        return true;
    }
    // Here *out keeps its old content, whereas a failed lookup zeroes it, so callers have to go by
    // the return value.
    if (source.sourceTable != 1)
        return false;
    // Read into a local record, so that *out receives either a complete arena or zeros and not a
    // partly filled one.
    CLeagueArenaRecord a{};
    VRDB_QueryResult r{};
    VRDB_query(&r, season ? kLeagueCustomArena : kCustomArena, a.name, a.city, &a.capacity, &a.avga,
               &a.puck, &a.trim, &a.badd, &a.line, &a.logo, &a.door, &a.ad1, &a.ad2, &a.ad3, &a.low,
               &a.med, &a.high, &a.step, &a.roof, &a.tron, &a.type, &a.wall, &a.rail, &a.periodHorn,
               &a.goalHorn, &a.acid, &a.aaid, &a.caid, source.sourceId, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        *out = CLeagueArenaRecord{};
        return false;
    }
    a.custom = 1;
    a.artIndex = 99;
    a.sourceId = std::uint8_t(source.sourceId);
    *out = a;
    return true;
}

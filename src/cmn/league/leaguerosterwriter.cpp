/*
 * Turns roster, draft pick and player records into rows of the tdb tables, by running fixed
 * statement texts with the record fields as positional arguments. The roster side picks the league
 * or the stock table by whether a season is active, and replaces a team by saving its rows,
 * deleting them and inserting the new ones, with the saved rows put back when an insert fails. The
 * player side hands out league player indices from a counter that starts at the next free row and
 * goes back to the settings when the writer is destroyed. A created player spans three tables, so
 * its insert undoes the earlier rows when a later one fails. Refusals mostly leave a message
 * through LEAGUE_SetError and come back as false.
 */
#include "cmn/league/leaguerosterwriter.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leaguetables.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <new>

namespace {

// The statement texts spell table and column tags back to front: 'SORL' here is the table that
// rowcount and capacity are asked for as "LROS". A tag spelled forwards in a statement would not
// name the same table.
constexpr const char kDeleteLeagueRoster[] = "delete from 'SORL' where 'SORL'.'MAET' = %d4\n";
constexpr const char kDeleteStockRoster[] = "delete from 'TSOR' where 'TSOR'.'MAET' = %d4\n";
// The values are bound by position: team, player index, jersey, dressed flag, the line slots in
// the order of LEAGUE_rosterslotorder, then the captaincy code. Moving a slot column here means
// moving the same entry in that array, or players land in the wrong line slots.
constexpr const char kInsertStockRoster[] =
    "insert into 'TSOR' set 'TSOR'.'MAET' = %d4 and 'TSOR'.'XDNI' = %d2 and 'TSOR'.'SREJ' = %d1 "
    "and 'TSOR'.'SERD' = %d1 and 'TSOR'.'WL1L' = %d1 and 'TSOR'.'_C1L' = %d1 and 'TSOR'.'WR1L' = "
    "%d1 and 'TSOR'.'WL2L' = %d1 and 'TSOR'.'_C2L' = %d1 and 'TSOR'.'WR2L' = %d1 and 'TSOR'.'WL3L' "
    "= %d1 and 'TSOR'.'_C3L' = %d1 and 'TSOR'.'WR3L' = %d1 and 'TSOR'.'WL4L' = %d1 and "
    "'TSOR'.'_C4L' = %d1 and 'TSOR'.'WR4L' = %d1 and 'TSOR'.'DL1L' = %d1 and 'TSOR'.'DR1L' = %d1 "
    "and 'TSOR'.'DL2L' = %d1 and 'TSOR'.'DR2L' = %d1 and 'TSOR'.'DL3L' = %d1 and 'TSOR'.'DR3L' = "
    "%d1 and 'TSOR'.'WL1P' = %d1 and 'TSOR'.'_C1P' = %d1 and 'TSOR'.'WR1P' = %d1 and 'TSOR'.'DL1P' "
    "= %d1 and 'TSOR'.'DR1P' = %d1 and 'TSOR'.'WL2P' = %d1 and 'TSOR'.'_C2P' = %d1 and "
    "'TSOR'.'WR2P' = %d1 and 'TSOR'.'DL2P' = %d1 and 'TSOR'.'DR2P' = %d1 and 'TSOR'.'WL14' = %d1 "
    "and 'TSOR'.'_C14' = %d1 and 'TSOR'.'DL14' = %d1 and 'TSOR'.'DR14' = %d1 and 'TSOR'.'WL24' = "
    "%d1 and 'TSOR'.'_C24' = %d1 and 'TSOR'.'DL24' = %d1 and 'TSOR'.'DR24' = %d1 and 'TSOR'.'WL1K' "
    "= %d1 and 'TSOR'.'_C1K' = %d1 and 'TSOR'.'DL1K' = %d1 and 'TSOR'.'DR1K' = %d1 and "
    "'TSOR'.'WL2K' = %d1 and 'TSOR'.'_C2K' = %d1 and 'TSOR'.'DL2K' = %d1 and 'TSOR'.'DR2K' = %d1 "
    "and 'TSOR'.'_C13' = %d1 and 'TSOR'.'DL13' = %d1 and 'TSOR'.'DR13' = %d1 and 'TSOR'.'_C23' = "
    "%d1 and 'TSOR'.'DL23' = %d1 and 'TSOR'.'DR23' = %d1 and 'TSOR'.'__1X' = %d1 and 'TSOR'.'__2X' "
    "= %d1 and 'TSOR'.'__1G' = %d1 and 'TSOR'.'__2G' = %d1 and 'TSOR'.'__1S' = %d1 and "
    "'TSOR'.'__2S' = %d1 and 'TSOR'.'__3S' = %d1 and 'TSOR'.'__4S' = %d1 and 'TSOR'.'__5S' = %d1 "
    "and 'TSOR'.'__1H' = %d1 and 'TSOR'.'__2H' = %d1 and 'TSOR'.'__3H' = %d1 and 'TSOR'.'__4H' = "
    "%d1 and 'TSOR'.'__5H' = %d1 and 'TSOR'.'TPAC' = %d4\n";
// Derived from the stock text, so both rosters share one column order and Insert can bind the same
// arguments for either.
constexpr auto kInsertLeagueRoster = LEAGUE_Retag(kInsertStockRoster, "'TSOR'", "'SORL'");
// Keyed on team and player together, so a row of the same player under another team stays.
constexpr const char kDeleteLeagueRosterRow[] =
    "delete from 'SORL' where 'SORL'.'MAET' = %d4 and 'SORL'.'XDNI' = %d4\n";
constexpr const char kDeleteStockRosterRow[] =
    "delete from 'TSOR' where 'TSOR'.'MAET' = %d4 and 'TSOR'.'XDNI' = %d4\n";
// The last argument, XDNI, selects the row; the other four columns are overwritten together.
constexpr const char kUpdateDraftPick[] =
    "update '_PDL' set '_PDL'.'MAET' = %d1 and '_PDL'.'_NWO' = %d1 and '_PDL'.'NUOR' = %d1 and "
    "'_PDL'.'YALP' = %d4 where '_PDL'.'XDNI' = %u1\n";
constexpr const char kDeletePicksOfPlayer[] = "delete from '_PDL' where '_PDL'.'YALP' = %d4\n";
constexpr const char kInsertLeagueBio[] =
    "insert into 'TPCL' set 'TPCL'.'XDNI' = %d4 and 'TPCL'.'EMNF' = %s and 'TPCL'.'EMNL' = %s and "
    "'TPCL'.'DAEY' = %d2 and 'TPCL'.'DSOP' = %d2 and 'TPCL'.'RAEY' = %d2 and 'TPCL'.'TNOM' = %d1 "
    "and 'TPCL'.'_YAD' = %d1 and 'TPCL'.'GIEH' = %d1 and 'TPCL'.'GIEW' = %d2 and 'TPCL'.'DNAH' = "
    "%d1 and 'TPCL'.'_SOP' = %d1 and 'TPCL'.'YTIC' = %s and 'TPCL'.'TATS' = %d2 and 'TPCL'.'_TRA' "
    "= %d4 and 'TPCL'.'IDUA' = %d4 and 'TPCL'.'SREJ' = %d1 and 'TPCL'.'KCEN' = %d1 and "
    "'TPCL'.'CITS' = %d1 and 'TPCL'.'ARBH' = %d1 and 'TPCL'.'TAKS' = %d1 and 'TPCL'.'NIKS' = %d1 "
    "and 'TPCL'.'MLEH' = %d1\n";
// ENOM holds the salary divided by ten, here and in kWriteContract. __DI is the id of the source
// player, while XDNI is the player's index inside the league.
constexpr const char kInsertLeaguePlayer[] =
    "insert into 'ALPL' set 'ALPL'.'__DI' = %d4 and 'ALPL'.'ELBT' = %d4 and 'ALPL'.'1DOM' = %d4 "
    "and 'ALPL'.'2DOM' = %d4 and 'ALPL'.'3DOM' = %d4 and 'ALPL'.'4DOM' = %d4 and 'ALPL'.'AROM' = "
    "%d4 and 'ALPL'.'PYTI' = %d4 and 'ALPL'.'NELI' = %d4 and 'ALPL'.'ENOM' = %d4 and 'ALPL'.'KOOR' "
    "= %d4 and 'ALPL'.'RAEY' = %d4 and 'ALPL'.'XDNI' = %d4\n";
// The 20 columns after XDNI take the ratings in the order of LEAGUE_goalieelements, so the two
// must change together.
constexpr const char kInsertLeagueGoalie[] =
    "insert into 'IAGL' set 'IAGL'.'XDNI' = %d4 and 'IAGL'.'EEPS' = %d1 and 'IAGL'.'LIGA' = %d1 "
    "and 'IAGL'.'CERS' = %d1 and 'IAGL'.'_HSG' = %d1 and 'IAGL'.'_LSG' = %d1 and 'IAGL'.'LDAP' = "
    "%d1 and 'IAGL'.'_HSS' = %d1 and 'IAGL'.'_LSS' = %d1 and 'IAGL'.'LOH5' = %d1 and 'IAGL'.'CBER' "
    "= %d1 and 'IAGL'.'SSAP' = %d1 and 'IAGL'.'SNOC' = %d1 and 'IAGL'.'EKOP' = %d1 and "
    "'IAGL'.'UDNE' = %d1 and 'IAGL'.'ETNI' = %d1 and 'IAGL'.'ISOP' = %d1 and 'IAGL'.'POLF' = %d1 "
    "and 'IAGL'.'LYTS' = %d1 and 'IAGL'.'AKRB' = %d1 and 'IAGL'.'ETOP' = %d1\n";
// The 22 columns after XDNI follow LEAGUE_skaterelements in the same way.
constexpr const char kInsertLeagueSkater[] =
    "insert into 'IAPL' set 'IAPL'.'XDNI' = %d4 and 'IAPL'.'EEPS' = %d1 and 'IAPL'.'ECCA' = %d1 "
    "and 'IAPL'.'LIGA' = %d1 and 'IAPL'.'ALAB' = %d1 and 'IAPL'.'WPHS' = %d1 and 'IAPL'.'UCCA' = "
    "%d1 and 'IAPL'.'SSAP' = %d1 and 'IAPL'.'GKED' = %d1 and 'IAPL'.'ECAF' = %d1 and 'IAPL'.'ANEP' "
    "= %d1 and 'IAPL'.'IBPS' = %d1 and 'IAPL'.'IBCP' = %d1 and 'IAPL'.'RGGA' = %d1 and "
    "'IAPL'.'GKHC' = %d1 and 'IAPL'.'UDNE' = %d1 and 'IAPL'.'GUOT' = %d1 and 'IAPL'.'KCUP' = %d1 "
    "and 'IAPL'.'UJNI' = %d1 and 'IAPL'.'IBDO' = %d1 and 'IAPL'.'HGIF' = %d1 and 'IAPL'.'ETOP' = "
    "%d1 and 'IAPL'.'OREH' = %d1\n";
constexpr const char kWriteContract[] =
    "update 'ALPL' set 'ALPL'.'ENOM' = %d4 and 'ALPL'.'RAEY' = %d4 where 'ALPL'.'XDNI' = %d4\n";
constexpr const char kSetInjury[] =
    "update 'ALPL' set 'ALPL'.'PYTI' = %d4 and 'ALPL'.'NELI' = %d2 where 'ALPL'.'XDNI' = %d4\n";
// The rookie flag comes before morale here, the reverse of kInsertLeaguePlayer, so the argument
// lists of the two statements cannot be swapped.
constexpr const char kWriteModifiers[] =
    "update 'ALPL' set 'ALPL'.'1DOM' = %d4 and 'ALPL'.'2DOM' = %d4 and 'ALPL'.'3DOM' = %d4 and "
    "'ALPL'.'4DOM' = %d4 and 'ALPL'.'KOOR' = %d4 and 'ALPL'.'AROM' = %d4 where 'ALPL'.'XDNI' = "
    "%d4\n";
constexpr const char kDeleteLeagueBio[] = "delete from 'TPCL' where 'TPCL'.'XDNI' = %d4\n";
constexpr const char kDeleteLeagueSkater[] = "delete from 'IAPL' where 'IAPL'.'XDNI' = %d4\n";
constexpr const char kDeleteLeagueGoalie[] = "delete from 'IAGL' where 'IAGL'.'XDNI' = %d4\n";
constexpr const char kDeleteLeaguePlayer[] = "delete from 'ALPL' where 'ALPL'.'XDNI' = %d4\n";

// Gives 0 without a database manager. Since capacity does the same, full then compares 0 >= 0 and
// reports a full table, which makes the player inserts refuse.
std::int32_t rowcount(const char* tag) {
    dbManager* m = dbManager::Get();
    return m ? m->GetRecordCount(LEAGUE_TagCode(tag)) : 0;
}

std::int32_t capacity(const char* tag) {
    dbManager* m = dbManager::Get();
    return m ? m->GetTableCapacity(LEAGUE_TagCode(tag)) : 0;
}

bool full(const char* tag) {
    return rowcount(tag) >= capacity(tag);
}

// Folds the two flags into the single column value: 1 for captain, 2 for alternate, 0 for neither.
// A record with both flags set also gives 0.
std::int32_t captaincy(const CLeagueRosterRecord::Captaincy& c) {
    if (c.captain == 1 && c.alternate == 0)
        return 1;
    if (c.captain == 0 && c.alternate == 1)
        return 2;
    return 0;
}

} // namespace

// Paired with End in the destructor, so the query session spans the writer's whole lifetime.
CLeagueRosterWriter::CLeagueRosterWriter() {
    dbQuerySession::Get()->Begin();
}

CLeagueRosterWriter::~CLeagueRosterWriter() {
    dbQuerySession::Get()->End();
}

// Adds one row per player and stops at the first failure, leaving the rows already inserted for
// the caller to remove. The season flag is passed in so that WriteTeamRoster deletes from and
// inserts into the same table. A count of zero or less inserts nothing and succeeds.
bool CLeagueRosterWriter::Insert(bool season, std::int32_t team,
                                 const CLeagueRosterRecord& roster) {
    const std::int32_t count =
        roster.playerCount > LEAGUE_ROSTERPLAYERS ? LEAGUE_ROSTERPLAYERS : roster.playerCount;
    for (std::int32_t i = 0; i < count; ++i) {
        // Four leading values, one per line slot, and the captaincy code at the end.
        VRDB_Arg args[4 + LEAGUE_LINESLOTS + 1];
        std::uint32_t n = 0;
        args[n++] = vrdb_detail::arg(team);
        args[n++] = vrdb_detail::arg(std::int32_t(roster.players[i]));
        args[n++] = vrdb_detail::arg(std::int32_t(roster.jerseys[i]));
        args[n++] = vrdb_detail::arg(std::int32_t(roster.dressed[i]));
        // Walks the slots in column order, not in the record's byte order: each entry is the
        // position in lineSlots whose value fills the next column.
        for (std::uint8_t slot : LEAGUE_rosterslotorder)
            args[n++] = vrdb_detail::arg(std::int32_t(roster.lineSlots[i][slot]));
        args[n++] = vrdb_detail::arg(captaincy(roster.captaincy[i]));
        VRDB_QueryResult r{};
        VRDB_queryargs(&r, season ? kInsertLeagueRoster.text : kInsertStockRoster, args, n);
        if (!LEAGUE_Found(r)) {
            LEAGUE_SetError("CLeagueRosterWriter::InsertTeamRoster - insert of player %d failed "
                            "(%u)",
                            roster.players[i], r.status);
            return false;
        }
    }
    return true;
}

// Does not delete first, so rows the team already has stay beside the new ones, and a failure
// partway keeps the players inserted before it.
bool CLeagueRosterWriter::InsertTeamRoster(std::int32_t team, const CLeagueRosterRecord& roster) {
    return Insert(LEAGUE_IsSeasonActive(), team, roster);
}

bool CLeagueRosterWriter::WriteTeamRoster(std::int32_t team, const CLeagueRosterRecord& roster) {
    const bool season = LEAGUE_IsSeasonActive();
    // In a season the team must be below LEAGUE_MAXTEAMS; outside one, 0 to 255 is accepted.
    if (team < 0 || (season && team >= LEAGUE_MAXTEAMS) || team > 255) {
        LEAGUE_SetError("CLeagueRosterWriter::WriteTeamRoster - team %d out of range", team);
        return false;
    }
    // Refused here because Insert would cut the list at the limit and still report success.
    if (roster.playerCount > LEAGUE_ROSTERPLAYERS) {
        LEAGUE_SetError("CLeagueRosterWriter::WriteTeamRoster - %d players, at most %d",
                        roster.playerCount, LEAGUE_ROSTERPLAYERS);
        return false;
    }
    // The rows kept until the new ones are in: a failed write puts them back.
    auto* old = new (std::nothrow) CLeagueRosterRecord{};
    if (!old) {
        LEAGUE_SetError("CLeagueRosterWriter::WriteTeamRoster - out of memory");
        return false;
    }
    old->state = 256; // every DRES value
    {
        CLeagueRosterInfoReader reader;
        // The result is not tested because a team without rows is a valid start: the count is then
        // 0 and there is nothing to put back.
        reader.ReadTeamRoster(team, old);
    }
    const char* table = season ? "LROS" : "ROST";
    const std::int32_t count = roster.playerCount > 0 ? roster.playerCount : 0;
    // Counts the team's own rows as free, since they are deleted before the inserts. With 700 rows
    // in a table of 700 and 25 old players, 25 new ones pass (700 - 25 + 25), but 26 give 701 and
    // are refused. The check runs before the delete, so a refusal leaves the table untouched.
    if (rowcount(table) - old->playerCount + count > capacity(table)) {
        LEAGUE_SetError("CLeagueRosterWriter::WriteTeamRoster - %s is full", table);
        delete old;
        return false;
    }
    VRDB_QueryResult r{};
    VRDB_query(&r, season ? kDeleteLeagueRoster : kDeleteStockRoster, team, VRDB_ENDMARK);
    // Having no rows to delete is normal for a team that had no roster yet.
    bool ok = r.status == 0 || r.status == VRDB_ENOROWS;
    if (!ok)
        LEAGUE_SetError("CLeagueRosterWriter::WriteTeamRoster - delete failed (%u)", r.status);
    if (ok && !Insert(season, team, roster)) {
        ok = false;
        // Clears whatever part of the new roster got in before the old rows return; otherwise the
        // team would hold both. The result stays false even when the old roster is back in place.
        VRDB_query(&r, season ? kDeleteLeagueRoster : kDeleteStockRoster, team, VRDB_ENDMARK);
        Insert(season, team, *old);
    }
    delete old;
    return ok;
}

// The record only translates the position into a player index. It is not changed, so its positions
// still include the deleted player until the caller reads it again.
bool CLeagueRosterWriter::DeleteRosterRow(std::int32_t team, std::int32_t position,
                                          const CLeagueRosterRecord& roster) {
    if (position < 0 || position >= roster.playerCount || position >= LEAGUE_ROSTERPLAYERS) {
        LEAGUE_SetError("CLeagueRosterWriter::DeleteRosterRow - position %d out of range",
                        position);
        return false;
    }
    VRDB_QueryResult r{};
    VRDB_query(&r, LEAGUE_IsSeasonActive() ? kDeleteLeagueRosterRow : kDeleteStockRosterRow, team,
               std::int32_t(roster.players[position]), VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

// A team without rows counts as success, because the wanted state is already there.
bool CLeagueRosterWriter::DeleteStockRoster(std::int32_t team) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kDeleteStockRoster, team, VRDB_ENDMARK);
    return r.status == 0 || r.status == VRDB_ENOROWS;
}

// The pick number is the key and cannot be changed here. Team, owner, round and player are all
// written, so the caller needs a fully filled record even to change one of them.
bool CLeagueRosterWriter::UpdateDraftPick(const CLeagueDraftPick& pick) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kUpdateDraftPick, std::int32_t(pick.team), std::int32_t(pick.owner),
               std::int32_t(pick.round), pick.player, std::int32_t(pick.pick), VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

// Removes the whole pick rows rather than clearing their player column.
bool CLeagueRosterWriter::DeleteDraftPicksOfPlayer(std::int32_t playerIndex) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kDeletePicksOfPlayer, playerIndex, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

CLeaguePlayerWriter::CLeaguePlayerWriter() {
    // A negative value means no index is available: CopyPlayer then refuses and the destructor
    // stores nothing.
    m_next = LEAGUE_NextRowIndex(LNUM_LPLA);
}

CLeaguePlayerWriter::~CLeaguePlayerWriter() {
    // Written once for a whole run of copies: starting at 100, five successful copies store 105.
    // The flag is set when a copy is attempted, so a failed insert still stores the counter, at
    // the value it had reached.
    if (m_copied && m_next >= 0) {
        CLeagueSettingsWriter settings;
        settings.SetSetting(LEAGUE_SETTING_NEXTPLAYER, m_next);
    }
}

// Writes the rows of one player under the given index. A created player gets a biography, a player
// row and a ratings row, in that order; any other player gets only the player row, which refers to
// its source through sourceId. The caller's record has its index changed, and a created player
// also its rookie flag, even if a later statement fails.
bool CLeaguePlayerWriter::Insert(std::int32_t index, std::int32_t sourceId, bool created,
                                 CLeaguePlayerRecord* p) {
    const bool goalie = p->position == LEAGUE_GOALIEPOSITION;
    // Checked before the first statement, so a full table leaves nothing to undo. The ratings and
    // biography tables matter only for created players.
    if (full("LPLA") || (created && (full(goalie ? "LGAI" : "LPAI") || full("LCPT")))) {
        LEAGUE_SetError("CLeaguePlayerWriter::CopyPlayer - the league player tables are full");
        return false;
    }
    p->playerIndex = index;
    VRDB_QueryResult r{};
    if (created) {
        // The conversion works on a copy, so the caller's record keeps its own form of the
        // biography.
        CLeaguePlayerRecord stored = *p;
        LEAGUE_ConvertBio(true, &stored);
        // One column serves both kinds of player: skaters store 0 or 1 for the visor, goalies 2 or
        // 3 for the mask, so a goalie with the mask variant stores 3.
        const std::int32_t helm = goalie ? (stored.maskVariant ? 3 : 2) : (stored.visor ? 1 : 0);
        VRDB_query(&r, kInsertLeagueBio, index, stored.firstName, stored.lastName,
                   std::int32_t(stored.draftYear), std::int32_t(stored.draftPosition),
                   std::int32_t(stored.birthYear), std::int32_t(stored.birthMonth),
                   std::int32_t(stored.birthDay), std::int32_t(stored.height),
                   std::int32_t(stored.weight), std::int32_t(stored.hand),
                   std::int32_t(stored.position), stored.birthCity, std::int32_t(stored.birthplace),
                   stored.artId, stored.audioId, std::int32_t(stored.jersey),
                   std::int32_t(stored.neckGuard), std::int32_t(stored.stick),
                   std::int32_t(stored.hbra), std::int32_t(stored.skates),
                   std::int32_t(stored.skin), helm, VRDB_ENDMARK);
        if (!LEAGUE_Found(r)) {
            LEAGUE_SetError("CLeaguePlayerWriter::CopyPlayer - biography insert failed (%u)",
                            r.status);
            return false;
        }
        p->rookie = 1;
        // The biography was just stored under the new index, so the player row must refer to that
        // and not to the id it was copied from. DeletePlayer removes the biography by source id.
        sourceId = index;
    }
    // After the created flag come the starting values: modifiers 3, 3, 3 and 0, then zero morale,
    // injury type and injury length. The salary is kept in tens, so 755 is stored as 75 and the
    // last digit is lost.
    VRDB_query(&r, kInsertLeaguePlayer, sourceId, created ? 1 : 0, 3, 3, 3, 0, 0, 0, 0,
               p->salary / 10, std::int32_t(p->rookie), std::int32_t(p->contractYears), index,
               VRDB_ENDMARK);
    bool ok = LEAGUE_Found(r);
    if (ok && created) {
        const std::uint8_t* elements = goalie ? LEAGUE_goalieelements : LEAGUE_skaterelements;
        const int n = goalie ? LEAGUE_GOALIERATINGS : LEAGUE_SKATERRATINGS;
        // Sized for skaters, who have more ratings than goalies; the goalie count must not grow
        // past the skater count.
        VRDB_Arg args[LEAGUE_SKATERRATINGS + 1];
        args[0] = vrdb_detail::arg(index);
        // Each element entry is the position in the ratings array whose value fills the next
        // column.
        for (int i = 0; i < n; ++i)
            args[i + 1] = vrdb_detail::arg(std::int32_t(p->ratings[elements[i]]));
        VRDB_queryargs(&r, goalie ? kInsertLeagueGoalie : kInsertLeagueSkater, args,
                       std::uint32_t(n + 1));
        ok = LEAGUE_Found(r);
        // The outcome is already held in ok, so reusing the result for the clean-up does not hide
        // the failure.
        if (!ok)
            VRDB_query(&r, kDeleteLeaguePlayer, index, VRDB_ENDMARK);
    }
    if (!ok) {
        LEAGUE_SetError("CLeaguePlayerWriter::CopyPlayer - league player insert failed");
        // The biography went in first, so it has to go whether the player row or the ratings row
        // failed.
        if (created)
            VRDB_query(&r, kDeleteLeagueBio, index, VRDB_ENDMARK);
    }
    return ok;
}

// The source is looked up before Insert replaces the record's index with the league one. A
// negative source table means no map row, 0 a player who only needs a reference to the source, and
// any other value a created player whose data is copied in full.
bool CLeaguePlayerWriter::CopyPlayer(CLeaguePlayerRecord* player) {
    if (!player || m_next < 0)
        return false;
    const CLeaguePlayerState source = LEAGUE_GetGlobalPlayerSource(player->playerIndex);
    if (source.sourceTable < 0) {
        LEAGUE_SetError("CLeaguePlayerWriter::CopyPlayer - player %d has no map row",
                        player->playerIndex);
        return false;
    }
    m_copied = true;
    if (!Insert(m_next, source.sourceId, source.sourceTable != 0, player))
        return false;
    // Advances only after a success, so the index of a failed copy is used by the next one.
    ++m_next;
    return true;
}

// Takes the index from the setting, not from the writer's own counter, and uses it as source id
// too, since a new player is its own source.
bool CLeaguePlayerWriter::AddNewPlayer(CLeaguePlayerRecord* player) {
    if (!player)
        return false;
    std::int32_t index = 0;
    CLeagueSettingsReader settings;
    if (!settings.GetSetting(LEAGUE_SETTING_NEXTPLAYER, &index)) {
        LEAGUE_SetError("CLeaguePlayerWriter::AddNewPlayer - no next player index");
        return false;
    }
    if (!Insert(index, index, true, player))
        return false;
    CLeagueSettingsWriter writer;
    writer.SetSetting(LEAGUE_SETTING_NEXTPLAYER, index + 1);
    // Keeps the counter past the index just used, so that a later CopyPlayer does not take it
    // again and the destructor does not store a lower value. With both at 120, the setting and the
    // counter become 121.
    if (m_next <= index)
        m_next = index + 1;
    return true;
}

// The salary goes into the player row in tens, but the maximum salary setting keeps the full
// amount.
bool CLeaguePlayerWriter::WriteContract(const CLeagueContract& contract) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kWriteContract, contract.salary / 10, contract.years, contract.player,
               VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeaguePlayerWriter::WriteContract - player %d is not in the league",
                        contract.player);
        return false;
    }
    std::int32_t highest = 0;
    CLeagueSettingsReader settings;
    // The maximum is only ever raised, or created when the setting is absent. The comparison is
    // unsigned, so a stored -1 counts as 4294967295 and stays.
    if (!settings.GetSetting(LEAGUE_SETTING_MAXSALARY, &highest) ||
        std::uint32_t(highest) < std::uint32_t(contract.salary)) {
        CLeagueSettingsWriter writer;
        writer.SetSetting(LEAGUE_SETTING_MAXSALARY, contract.salary);
    }
    return true;
}

// Overwrites both type and length, so a new injury replaces the old one rather than adding to it.
bool CLeaguePlayerWriter::SetInjury(std::int32_t playerIndex, std::int32_t type,
                                    std::int32_t length) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kSetInjury, type, length, playerIndex, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeaguePlayerWriter::SetInjury - player %d is not in the league",
                        playerIndex);
        return false;
    }
    return true;
}

bool CLeaguePlayerWriter::WriteModifiers(const CLeaguePlayerRecord& p) {
    // Nothing to store outside a season, which counts as success.
    if (!LEAGUE_IsSeasonActive())
        return true;
    VRDB_QueryResult r{};
    // The ratings are read as signed bytes, so 253 is stored as -3. Morale is stored with its sign
    // reversed: 5 becomes -5, and 251, read as -5, becomes 5.
    VRDB_query(&r, kWriteModifiers, std::int32_t(std::int8_t(p.ratings[LRAT_MOD1])),
               std::int32_t(std::int8_t(p.ratings[LRAT_MOD1 + 1])),
               std::int32_t(std::int8_t(p.ratings[LRAT_MOD1 + 2])),
               std::int32_t(std::int8_t(p.ratings[LRAT_MOD1 + 3])), std::int32_t(p.rookie),
               -std::int32_t(std::int8_t(p.ratings[LRAT_MORALE])), p.playerIndex, VRDB_ENDMARK);
    return true;
}

std::uint32_t CLeaguePlayerWriter::DeletePlayer(std::int32_t playerIndex) {
    // Looked up before any delete, because it decides which tables hold the player and supplies
    // the biography's key.
    const CLeaguePlayerState source = LEAGUE_GetPlayerSource(playerIndex);
    VRDB_QueryResult r{};
    // Only created players have rows of their own here. The biography goes by source id, the
    // ratings by league index. The position is not known, so both ratings tables are tried, and
    // their statuses do not reach the caller.
    if (source.sourceTable > 0) {
        VRDB_query(&r, kDeleteLeagueBio, source.sourceId, VRDB_ENDMARK);
        VRDB_query(&r, kDeleteLeagueSkater, playerIndex, VRDB_ENDMARK);
        VRDB_query(&r, kDeleteLeagueGoalie, playerIndex, VRDB_ENDMARK);
    }
    return VRDB_query(&r, kDeleteLeaguePlayer, playerIndex, VRDB_ENDMARK);
}

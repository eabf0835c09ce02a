/*
 * Reads team rosters, finds the team a player belongs to and reads draft picks. Roster and team
 * lookups use the league table 'SORL' while a season is active and the stock table 'TSOR'
 * otherwise. Rosters and the team map use fast cursors, which bind their variables when declared,
 * so each fetch refills the same locals and the loop must copy them out. Draft picks use plain
 * cursors that name their targets on each fetch. GetTeamFromMap answers from a map that
 * BuildPlayerTeamMap must have filled, and GetDraftPick from the list left by the last pick read.
 */
#include "cmn/league/leaguerosterinforeader.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstring>

// Gives, for each slot column of the roster text in turn, its place in lineSlots. The first 50
// match one to one, then the groups are shuffled: '__1X', at position 50, goes to slot 62, and the
// last column, '__5H', goes to slot 54.
const std::uint8_t LEAGUE_rosterslotorder[LEAGUE_LINESLOTS] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 62, 63, 60, 61, 55, 56, 57, 58, 59, 50, 51, 52, 53, 54};

namespace {

// The order of the slot columns is tied to LEAGUE_rosterslotorder; moving a column means moving
// its entry there too.
constexpr const char kStockRoster[] =
    "declare %c fastcursor for select 'TSOR'.'XDNI' into %d2 and 'TSOR'.'SREJ' into %d1 and "
    "'TSOR'.'SERD' into %d1 and 'TSOR'.'WL1L' into %d1 and 'TSOR'.'_C1L' into %d1 and "
    "'TSOR'.'WR1L' into %d1 and 'TSOR'.'WL2L' into %d1 and 'TSOR'.'_C2L' into %d1 and "
    "'TSOR'.'WR2L' into %d1 and 'TSOR'.'WL3L' into %d1 and 'TSOR'.'_C3L' into %d1 and "
    "'TSOR'.'WR3L' into %d1 and 'TSOR'.'WL4L' into %d1 and 'TSOR'.'_C4L' into %d1 and "
    "'TSOR'.'WR4L' into %d1 and 'TSOR'.'DL1L' into %d1 and 'TSOR'.'DR1L' into %d1 and "
    "'TSOR'.'DL2L' into %d1 and 'TSOR'.'DR2L' into %d1 and 'TSOR'.'DL3L' into %d1 and "
    "'TSOR'.'DR3L' into %d1 and 'TSOR'.'WL1P' into %d1 and 'TSOR'.'_C1P' into %d1 and "
    "'TSOR'.'WR1P' into %d1 and 'TSOR'.'DL1P' into %d1 and 'TSOR'.'DR1P' into %d1 and "
    "'TSOR'.'WL2P' into %d1 and 'TSOR'.'_C2P' into %d1 and 'TSOR'.'WR2P' into %d1 and "
    "'TSOR'.'DL2P' into %d1 and 'TSOR'.'DR2P' into %d1 and 'TSOR'.'WL14' into %d1 and "
    "'TSOR'.'_C14' into %d1 and 'TSOR'.'DL14' into %d1 and 'TSOR'.'DR14' into %d1 and "
    "'TSOR'.'WL24' into %d1 and 'TSOR'.'_C24' into %d1 and 'TSOR'.'DL24' into %d1 and "
    "'TSOR'.'DR24' into %d1 and 'TSOR'.'WL1K' into %d1 and 'TSOR'.'_C1K' into %d1 and "
    "'TSOR'.'DL1K' into %d1 and 'TSOR'.'DR1K' into %d1 and 'TSOR'.'WL2K' into %d1 and "
    "'TSOR'.'_C2K' into %d1 and 'TSOR'.'DL2K' into %d1 and 'TSOR'.'DR2K' into %d1 and "
    "'TSOR'.'_C13' into %d1 and 'TSOR'.'DL13' into %d1 and 'TSOR'.'DR13' into %d1 and "
    "'TSOR'.'_C23' into %d1 and 'TSOR'.'DL23' into %d1 and 'TSOR'.'DR23' into %d1 and "
    "'TSOR'.'__1X' into %d1 and 'TSOR'.'__2X' into %d1 and 'TSOR'.'__1G' into %d1 and "
    "'TSOR'.'__2G' into %d1 and 'TSOR'.'__1S' into %d1 and 'TSOR'.'__2S' into %d1 and "
    "'TSOR'.'__3S' into %d1 and 'TSOR'.'__4S' into %d1 and 'TSOR'.'__5S' into %d1 and "
    "'TSOR'.'__1H' into %d1 and 'TSOR'.'__2H' into %d1 and 'TSOR'.'__3H' into %d1 and "
    "'TSOR'.'__4H' into %d1 and 'TSOR'.'__5H' into %d1 and 'TSOR'.'TPAC' into %d4 from 'TSOR' "
    "where 'TSOR'.'MAET' = %d4 and 'TSOR'.'SERD' < %d4 order by 'TSOR'.'XDNI' asc\n";
constexpr const char kLeaguePlayerTeam[] =
    "select 'SORL'.'MAET' into %d4 from 'SORL' where 'SORL'.'XDNI' = %d4\n";
// Has one more placeholder than the league text, the upper limit for the team.
constexpr const char kStockPlayerTeam[] =
    "select 'TSOR'.'MAET' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4 and 'TSOR'.'MAET' < %d4\n";
constexpr const char kLeagueTeamMap[] =
    "declare %c fastcursor for select 'SORL'.'MAET' into %d4 and 'SORL'.'XDNI' into %d4 from "
    "'SORL' order by 'SORL'.'XDNI' asc\n";
constexpr const char kDraftPicks[] = "declare %c cursor for select * from '_PDL'\n";
constexpr const char kFetchDraftPick[] =
    "fetch from %c '_PDL'.'XDNI' into %u1 and '_PDL'.'MAET' into %d1 and '_PDL'.'NUOR' into %d1 "
    "and '_PDL'.'_NWO' into %d1 and '_PDL'.'YALP' into %d4\n";
constexpr const char kDraftPicksOfOwner[] =
    "declare %c cursor for select * from '_PDL' where '_PDL'.'_NWO' = %d4\n";
constexpr const char kDraftPick[] =
    "select '_PDL'.'XDNI' into %u1 and '_PDL'.'MAET' into %d1 and '_PDL'.'NUOR' into %d1 and "
    "'_PDL'.'_NWO' into %d1 and '_PDL'.'YALP' into %d4 from '_PDL' where '_PDL'.'MAET' = %d4 and "
    "'_PDL'.'NUOR' = %d4\n";

constexpr const char kStockTeamMap[] =
    "declare %c fastcursor for select 'TSOR'.'MAET' into %d4 and 'TSOR'.'XDNI' into %d4 from "
    "'TSOR' order by 'TSOR'.'XDNI' asc\n";

// The pattern includes the operator because 'SERD' also appears in the select list, which must
// stay as it is.
constexpr auto kStockRosterEqual = LEAGUE_Retag(kStockRoster, "'SERD' < %d4", "'SERD' = %d4");
constexpr auto kLeagueRoster = LEAGUE_Retag(kStockRoster, "'TSOR'", "'SORL'");
// Built from the text that already has the equals sign, so both changes are present.
constexpr auto kLeagueRosterEqual = LEAGUE_Retag(kStockRosterEqual.text, "'TSOR'", "'SORL'");

// Player indexes from 0 to 4095 fit in the map.
constexpr std::int32_t kMapSize = 4096;
constexpr std::int32_t kStockTeamBound = 93;

} // namespace

// The reader owns the map that BuildPlayerTeamMap allocates.
CLeagueRosterInfoReader::~CLeagueRosterInfoReader() {
    if (m_teamMap)
        MEM_freebuffer(m_teamMap);
}

// Shared by the stock and league rosters, which differ just in the text passed in. out->state is
// an input and must be set before the call.
bool CLeagueRosterInfoReader::ReadRoster(const char* text, std::int32_t teamIndex,
                                         CLeagueRosterRecord* out) {
    if (!out)
        return false;
    // The field widths follow the %d2, %d1 and %d4 of the select list, because the database writes
    // into them directly.
    struct Row {
        std::int16_t player;
        std::int8_t jersey;
        std::int8_t dressed;
        std::uint8_t slots[LEAGUE_LINESLOTS];
        std::int32_t captaincy;
    } row{};
    // 71 places are used: the cursor, three leading fields, 64 slots, the captaincy, the team and
    // the state.
    VRDB_Arg args[3 + LEAGUE_LINESLOTS + 5];
    std::uint32_t n = 0;
    args[n++] = vrdb_detail::arg(Cursor());
    args[n++] = vrdb_detail::arg(&row.player);
    args[n++] = vrdb_detail::arg(&row.jersey);
    args[n++] = vrdb_detail::arg(&row.dressed);
    // The columns arrive in table order, so each is bound to the slot it belongs to and no
    // reordering is needed later.
    for (std::uint8_t slot : LEAGUE_rosterslotorder)
        args[n++] = vrdb_detail::arg(&row.slots[slot]);
    args[n++] = vrdb_detail::arg(&row.captaincy);
    args[n++] = vrdb_detail::arg(teamIndex);
    args[n++] = vrdb_detail::arg(out->state);
    VRDB_QueryResult r{};
    if (VRDB_queryargs(&r, text, args, n) != 0) {
        LEAGUE_SetError("CLeagueRosterInfoReader::ReadTeamRoster - team %d not read (%u)",
                        teamIndex, r.status);
        out->playerCount = 0;
        VRDB_freecursor(Cursor());
        return false;
    }
    // The record has room for LEAGUE_ROSTERPLAYERS players; rows beyond that are not fetched.
    const std::int32_t rows = r.rows < LEAGUE_ROSTERPLAYERS ? r.rows : LEAGUE_ROSTERPLAYERS;
    out->playerCount = std::int8_t(rows);
    std::int32_t i = 0;
    for (; i < rows; ++i) {
        // Names no targets: it refills row through the addresses given when the cursor was
        // declared.
        if (VRDB_query(&r, "fetch from %c\n", Cursor(), VRDB_ENDMARK) != 0) {
            LEAGUE_SetError("CLeagueRosterInfoReader::ReadTeamRoster - team %d row %d not read "
                            "(%u)",
                            teamIndex, i, r.status);
            break;
        }
        if (r.rows == 0)
            break;
        out->players[i] = std::uint16_t(row.player);
        out->jerseys[i] = row.jersey;
        out->dressed[i] = std::uint8_t(row.dressed);
        // Copied by value, since the next fetch overwrites row.slots.
        std::memcpy(out->lineSlots[i], row.slots, LEAGUE_LINESLOTS);
        // The column holds 1 for captain and 2 for alternate; other values clear both flags.
        out->captaincy[i].captain = row.captaincy == 1 ? 1 : 0;
        out->captaincy[i].alternate = row.captaincy == 2 ? 1 : 0;
    }
    // Replaces the declared count with the rows really fetched. If 25 were declared and the fetch
    // of row 3 fails, the count becomes 3 and the result is still true.
    out->playerCount = std::int8_t(i);
    VRDB_freecursor(Cursor());
    return i > 0;
}

bool CLeagueRosterInfoReader::ReadStockTeamRoster(std::int32_t teamIndex,
                                                  CLeagueRosterRecord* out) {
    if (!out)
        return false;
    // A state above 1 selects players whose 'SERD' is below it, so state 2 gives those with 0 and
    // 1. States 0 and 1 select the players with exactly that value.
    return ReadRoster(out->state > 1 ? kStockRoster : kStockRosterEqual.text, teamIndex, out);
}

bool CLeagueRosterInfoReader::ReadLeagueTeamRoster(std::int32_t teamIndex,
                                                   CLeagueRosterRecord* out) {
    if (!out)
        return false;
    return ReadRoster(out->state > 1 ? kLeagueRoster.text : kLeagueRosterEqual.text, teamIndex,
                      out);
}

bool CLeagueRosterInfoReader::ReadTeamRoster(std::int32_t teamIndex, CLeagueRosterRecord* out) {
    return LEAGUE_IsSeasonActive() ? ReadLeagueTeamRoster(teamIndex, out)
                                   : ReadStockTeamRoster(teamIndex, out);
}

// Asks the database on each call; GetTeamFromMap suits repeated lookups better.
std::int32_t CLeagueRosterInfoReader::GetPlayerTeam(std::int32_t playerIndex) {
    std::int32_t team = -1;
    VRDB_QueryResult r{};
    if (LEAGUE_IsSeasonActive())
        VRDB_query(&r, kLeaguePlayerTeam, &team, playerIndex, VRDB_ENDMARK);
    else
        VRDB_query(&r, kStockPlayerTeam, &team, playerIndex, kStockTeamBound, VRDB_ENDMARK);
    return LEAGUE_Found(r) ? team : -1;
}

// Takes a snapshot of the table in use at the time of the call. Later roster changes or a change
// of season state do not show until it is built again.
void CLeagueRosterInfoReader::BuildPlayerTeamMap() {
    dbQueryGuard session; // its own session and cursor
    if (m_teamMap)
        MEM_freebuffer(m_teamMap);
    // Cleared at once so that an early return leaves no pointer to freed memory.
    m_teamMap = nullptr;
    m_teamMapRows = 0;
    std::int32_t team = 0, player = 0;
    VRDB_QueryResult r{};
    if (VRDB_query(&r, LEAGUE_IsSeasonActive() ? kLeagueTeamMap : kStockTeamMap, session.Cursor(),
                   &team, &player, VRDB_ENDMARK) != 0)
        return;
    // Kept apart because the fetches reuse r.
    const std::int32_t rows = r.rows;
    if (rows > 0) {
        m_teamMap = static_cast<std::int32_t*>(
            MEM_alloc(MEM_filelinetag(__FILE__, __LINE__), sizeof(std::int32_t) * kMapSize, 0));
        if (m_teamMap) {
            // Filling all bytes with 0xFF makes each entry -1, the value that stands for no team.
            std::memset(m_teamMap, 0xFF, sizeof(std::int32_t) * kMapSize);
            m_teamMapRows = rows;
            for (std::int32_t i = 0; i < rows; ++i) {
                if (VRDB_query(&r, "fetch from %c\n", session.Cursor(), VRDB_ENDMARK) != 0 ||
                    r.rows == 0)
                    break;
                // Indexes outside the map are passed over and later answered with -1. A player
                // with several rows keeps the team of the last one fetched.
                if (player >= 0 && player < kMapSize)
                    m_teamMap[player] = team;
            }
        }
    }
    VRDB_freecursor(session.Cursor());
}

// Returns -1 alike for a map not built, an index out of range and a player without a row.
std::int32_t CLeagueRosterInfoReader::GetTeamFromMap(std::int32_t playerIndex) const {
    if (!m_teamMap || playerIndex < 0 || playerIndex >= kMapSize)
        return -1;
    return m_teamMap[playerIndex];
}

// owner is used just when withOwner is true, which must agree with the text having a placeholder
// for it.
void CLeagueRosterInfoReader::ListPicks(const char* text, std::int32_t owner, bool withOwner) {
    VRDB_QueryResult r{};
    const std::uint32_t status = withOwner ? VRDB_query(&r, text, Cursor(), owner, VRDB_ENDMARK)
                                           : VRDB_query(&r, text, Cursor(), VRDB_ENDMARK);
    if (status == 0 && r.rows > 0 && m_picks.Reset(r.rows, MEM_filelinetag(__FILE__, __LINE__))) {
        const std::int32_t rows = m_picks.Room();
        std::int32_t n = 0;
        for (; n < rows; ++n) {
            CLeagueDraftPick* p = m_picks.Slot(n);
            // Writes directly into the slot, so nothing has to be copied after the fetch.
            if (VRDB_query(&r, kFetchDraftPick, Cursor(), &p->pick, &p->team, &p->round, &p->owner,
                           &p->player, VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
        }
        // Counts complete picks, leaving out a slot whose fetch failed.
        m_picks.SetCount(n);
    }
    VRDB_freecursor(Cursor());
}

void CLeagueRosterInfoReader::ReadDraftPicks() {
    ListPicks(kDraftPicks, 0, false);
}

void CLeagueRosterInfoReader::ReadDraftPicksOfOwner(std::int32_t ownerTeam) {
    ListPicks(kDraftPicksOfOwner, ownerTeam, true);
}

void CLeagueRosterInfoReader::GetDraftPick(std::int32_t i, CLeagueDraftPick* out) const {
    if (!out)
        return;
    // With no pick at i, out receives an empty pick, so the caller does not keep old values.
    const CLeagueDraftPick* p = m_picks.At(i);
    *out = p ? *p : CLeagueDraftPick{};
}

// Looks up by 'MAET' and round, not by the owner in '_NWO'. The result is a status, so 0 means
// success, unlike the bool methods above.
std::uint32_t CLeagueRosterInfoReader::ReadDraftPick(std::int32_t team, std::int32_t round,
                                                     CLeagueDraftPick* out) {
    if (!out)
        return VRDB_EARG;
    VRDB_QueryResult r{};
    VRDB_query(&r, kDraftPick, &out->pick, &out->team, &out->round, &out->owner, &out->player, team,
               round, VRDB_ENDMARK);
    // A query that runs but matches nothing has status 0, so it is turned into a code of its own
    // to tell it from a pick that was read.
    if (r.status == 0 && r.rows == 0)
        return VRDB_ENOROWS;
    return r.status;
}

/*
 * Reads rookies of the draft class into player records, one at a time or as a list, and stores new
 * rookies or a changed draft position. The biography in 'TBRL' is read first, because its position
 * decides whether the ratings come from the goalie table 'AGRL' or the skater table 'APRL'. Single
 * reads and lists both finish through ReadRatings. LEAGUE_ConvertBio runs with false after a load
 * and with true before a store. Values and columns are matched by place, so a text and its
 * argument list must change together.
 */
#include "cmn/league/leaguerookies.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/tdb/query_language.h"

namespace {

// The number after each %d is the width of the bound value, so it has to agree with the field it
// fills. 'YTIC', which the insert writes, is not selected here.
constexpr const char kRookie[] =
    "select 'TBRL'.'EMNF' into %s and 'TBRL'.'EMNL' into %s and 'TBRL'.'DAEY' into %d2 and "
    "'TBRL'.'DSOP' into %d2 and 'TBRL'.'RAEY' into %d2 and 'TBRL'.'TNOM' into %d1 and "
    "'TBRL'.'_YAD' into %d1 and 'TBRL'.'GIEH' into %d1 and 'TBRL'.'GIEW' into %d2 and "
    "'TBRL'.'DNAH' into %d1 and 'TBRL'.'_SOP' into %d1 and 'TBRL'.'IDUA' into %d4 and "
    "'TBRL'.'_TRA' into %d4 and 'TBRL'.'TATS' into %d4 from 'TBRL' where 'TBRL'.'XDNI' = %d4\n";
// The 20 columns stand in the same order as in kInsertRookieGoalie, which lets both share
// LEAGUE_goalieelements.
constexpr const char kRookieGoalie[] =
    "select 'AGRL'.'EEPS' into %d1 and 'AGRL'.'LIGA' into %d1 and 'AGRL'.'CERS' into %d1 and "
    "'AGRL'.'_HSG' into %d1 and 'AGRL'.'_LSG' into %d1 and 'AGRL'.'LDAP' into %d1 and "
    "'AGRL'.'_HSS' into %d1 and 'AGRL'.'_LSS' into %d1 and 'AGRL'.'LOH5' into %d1 and "
    "'AGRL'.'CBER' into %d1 and 'AGRL'.'SSAP' into %d1 and 'AGRL'.'SNOC' into %d1 and "
    "'AGRL'.'EKOP' into %d1 and 'AGRL'.'UDNE' into %d1 and 'AGRL'.'ETNI' into %d1 and "
    "'AGRL'.'ISOP' into %d1 and 'AGRL'.'POLF' into %d1 and 'AGRL'.'LYTS' into %d1 and "
    "'AGRL'.'AKRB' into %d1 and 'AGRL'.'ETOP' into %d1 from 'AGRL' where 'AGRL'.'XDNI' = %d4\n";
// This text names 'ETOP' before 'OREH', while kInsertRookieSkater has them the other way round.
// That is why the insert has an element table of its own.
constexpr const char kRookieSkater[] =
    "select 'APRL'.'EEPS' into %d1 and 'APRL'.'ECCA' into %d1 and 'APRL'.'LIGA' into %d1 and "
    "'APRL'.'ALAB' into %d1 and 'APRL'.'WPHS' into %d1 and 'APRL'.'UCCA' into %d1 and "
    "'APRL'.'SSAP' into %d1 and 'APRL'.'GKED' into %d1 and 'APRL'.'ECAF' into %d1 and "
    "'APRL'.'ANEP' into %d1 and 'APRL'.'IBPS' into %d1 and 'APRL'.'IBCP' into %d1 and "
    "'APRL'.'RGGA' into %d1 and 'APRL'.'GKHC' into %d1 and 'APRL'.'UDNE' into %d1 and "
    "'APRL'.'GUOT' into %d1 and 'APRL'.'KCUP' into %d1 and 'APRL'.'UJNI' into %d1 and "
    "'APRL'.'IBDO' into %d1 and 'APRL'.'HGIF' into %d1 and 'APRL'.'ETOP' into %d1 and "
    "'APRL'.'OREH' into %d1 from 'APRL' where 'APRL'.'XDNI' = %d4\n";
// Both group texts compare against the goalie position and differ just in the operator, so List
// can bind the same value for either.
constexpr const char kRookieSkaters[] =
    "declare %c cursor for select * from 'TBRL' where 'TBRL'.'_SOP' != %d1\n";
constexpr const char kRookieGoalies[] =
    "declare %c cursor for select * from 'TBRL' where 'TBRL'.'_SOP' = %d1\n";
constexpr const char kRookiesByPosition[] =
    "declare %c cursor for select * from 'TBRL' order by 'TBRL'.'DSOP' asc\n";
// Unlike kRookie, the fetch also returns 'XDNI', since a list does not know its indexes
// beforehand.
constexpr const char kFetchRookie[] =
    "fetch from %c 'TBRL'.'XDNI' into %d4 and 'TBRL'.'EMNF' into %s and 'TBRL'.'EMNL' into %s and "
    "'TBRL'.'DAEY' into %d2 and 'TBRL'.'DSOP' into %d2 and 'TBRL'.'RAEY' into %d2 and "
    "'TBRL'.'TNOM' into %d1 and 'TBRL'.'_YAD' into %d1 and 'TBRL'.'GIEH' into %d1 and "
    "'TBRL'.'GIEW' into %d2 and 'TBRL'.'DNAH' into %d1 and 'TBRL'.'_SOP' into %d1 and "
    "'TBRL'.'IDUA' into %d4 and 'TBRL'.'_TRA' into %d4 and 'TBRL'.'TATS' into %d4\n";
constexpr const char kSetPosition[] =
    "update 'TBRL' set 'TBRL'.'DSOP' = %d4 where 'TBRL'.'XDNI' = %d4\n";
// '_TRA' comes before 'IDUA' here, the reverse of the select, so artId must be passed before
// audioId.
constexpr const char kInsertRookie[] =
    "insert into 'TBRL' set 'TBRL'.'XDNI' = %d4 and 'TBRL'.'EMNF' = %s and 'TBRL'.'EMNL' = %s and "
    "'TBRL'.'YTIC' = %s and 'TBRL'.'TATS' = %d4 and 'TBRL'.'DAEY' = %d4 and 'TBRL'.'DSOP' = %d4 "
    "and 'TBRL'.'RAEY' = %d4 and 'TBRL'.'TNOM' = %d4 and 'TBRL'.'_YAD' = %d4 and 'TBRL'.'_SOP' = "
    "%d4 and 'TBRL'.'_TRA' = %d4 and 'TBRL'.'IDUA' = %d4 and 'TBRL'.'GIEH' = %d4 and 'TBRL'.'GIEW' "
    "= %d4 and 'TBRL'.'DNAH' = %d4\n";
constexpr const char kInsertRookieGoalie[] =
    "insert into 'AGRL' set 'AGRL'.'XDNI' = %d4 and 'AGRL'.'EEPS' = %d1 and 'AGRL'.'LIGA' = %d1 "
    "and 'AGRL'.'CERS' = %d1 and 'AGRL'.'_HSG' = %d1 and 'AGRL'.'_LSG' = %d1 and 'AGRL'.'LDAP' = "
    "%d1 and 'AGRL'.'_HSS' = %d1 and 'AGRL'.'_LSS' = %d1 and 'AGRL'.'LOH5' = %d1 and 'AGRL'.'CBER' "
    "= %d1 and 'AGRL'.'SSAP' = %d1 and 'AGRL'.'SNOC' = %d1 and 'AGRL'.'EKOP' = %d1 and "
    "'AGRL'.'UDNE' = %d1 and 'AGRL'.'ETNI' = %d1 and 'AGRL'.'ISOP' = %d1 and 'AGRL'.'POLF' = %d1 "
    "and 'AGRL'.'LYTS' = %d1 and 'AGRL'.'AKRB' = %d1 and 'AGRL'.'ETOP' = %d1\n";
constexpr const char kInsertRookieSkater[] =
    "insert into 'APRL' set 'APRL'.'XDNI' = %d4 and 'APRL'.'EEPS' = %d1 and 'APRL'.'ECCA' = %d1 "
    "and 'APRL'.'LIGA' = %d1 and 'APRL'.'ALAB' = %d1 and 'APRL'.'WPHS' = %d1 and 'APRL'.'UCCA' = "
    "%d1 and 'APRL'.'SSAP' = %d1 and 'APRL'.'GKED' = %d1 and 'APRL'.'ECAF' = %d1 and 'APRL'.'ANEP' "
    "= %d1 and 'APRL'.'IBPS' = %d1 and 'APRL'.'IBCP' = %d1 and 'APRL'.'RGGA' = %d1 and "
    "'APRL'.'GKHC' = %d1 and 'APRL'.'UDNE' = %d1 and 'APRL'.'GUOT' = %d1 and 'APRL'.'KCUP' = %d1 "
    "and 'APRL'.'UJNI' = %d1 and 'APRL'.'IBDO' = %d1 and 'APRL'.'HGIF' = %d1 and 'APRL'.'OREH' = "
    "%d1 and 'APRL'.'ETOP' = %d1\n";

// The rookie skater insert names HERO before POTE.
const std::uint8_t kInsertSkaterElements[LEAGUE_SKATERRATINGS] = {
    1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 21, 20};

} // namespace

// Needs out->position to be loaded already, since it chooses the text, the element table and the
// number of ratings.
bool CLeagueRookieInfoReader::ReadRatings(std::int32_t index, CLeaguePlayerRecord* out) {
    const bool goalie = out->position == LEAGUE_GOALIEPOSITION;
    const std::uint8_t* elements = goalie ? LEAGUE_goalieelements : LEAGUE_skaterelements;
    const int n = goalie ? LEAGUE_GOALIERATINGS : LEAGUE_SKATERRATINGS;
    // Sized for the skaters' 22 ratings plus the index; the goalies' 20 fit in the same array.
    VRDB_Arg args[LEAGUE_SKATERRATINGS + 1];
    // Each column is bound straight to its place in out->ratings, with the element table turning
    // column order into rating order.
    for (int i = 0; i < n; ++i)
        args[i] = vrdb_detail::arg(&out->ratings[elements[i]]);
    args[n] = vrdb_detail::arg(index);
    VRDB_QueryResult r{};
    VRDB_queryargs(&r, goalie ? kRookieGoalie : kRookieSkater, args, std::uint32_t(n + 1));
    // Element 7 has no column in the skater table, so it is cleared instead of keeping what the
    // record held before.
    if (!goalie)
        out->ratings[7] = 0;
    // The overall is computed from the ratings, so they must be unbiased first. The skater count
    // is 23 although 22 are read, because the skater elements run up to 23 and skip 7.
    LEAGUE_UnbiasRatings(out, goalie ? 20 : 23);
    out->ratings[LRAT_OVERALL] = std::uint8_t(LEAGUE_GetPlayerOverall(out));
    return LEAGUE_Found(r);
}

bool CLeagueRookieInfoReader::ReadRookie(std::int32_t index, CLeaguePlayerRecord* out) {
    if (!out)
        return false;
    // The column is bound with four bytes but the record's field is narrower, so the value passes
    // through a local and is cast afterwards.
    std::int32_t birthplace = out->birthplace;
    VRDB_QueryResult r{};
    VRDB_query(&r, kRookie, out->firstName, out->lastName, &out->draftYear, &out->draftPosition,
               &out->birthYear, &out->birthMonth, &out->birthDay, &out->height, &out->weight,
               &out->hand, &out->position, &out->audioId, &out->artId, &birthplace, index,
               VRDB_ENDMARK);
    if (!LEAGUE_Found(r))
        return false;
    // From here the record is completed; on the early return above, these fields keep what the
    // caller had in them.
    out->birthplace = std::int16_t(birthplace);
    out->playerIndex = index;
    // The city is not selected, so it is emptied to keep text from an earlier use of the record
    // from showing.
    out->birthCity[0] = 0;
    LEAGUE_ConvertBio(false, out);
    ReadRatings(index, out);
    return true;
}

// Declares a cursor, sizes m_players by the row count it reports, then fetches straight into the
// slots. withPosition must match the text: true when it has a position placeholder, false when it
// has none.
void CLeagueRookieInfoReader::List(const char* text, bool withPosition) {
    VRDB_QueryResult r{};
    const std::uint32_t status =
        withPosition ? VRDB_query(&r, text, Cursor(), LEAGUE_GOALIEPOSITION, VRDB_ENDMARK)
                     : VRDB_query(&r, text, Cursor(), VRDB_ENDMARK);
    if (status == 0 && r.rows > 0 && m_players.Reset(r.rows, MEM_filelinetag(__FILE__, __LINE__))) {
        // The limit is saved first, because each fetch below overwrites r.rows.
        const std::int32_t rows = m_players.Room();
        std::int32_t i = 0;
        for (; i < rows; ++i) {
            CLeaguePlayerRecord* p = m_players.Slot(i);
            std::int32_t index = 0, birthplace = 0;
            // A failed fetch and an early end both stop the loop and keep the rookies read so far.
            if (VRDB_query(&r, kFetchRookie, Cursor(), &index, p->firstName, p->lastName,
                           &p->draftYear, &p->draftPosition, &p->birthYear, &p->birthMonth,
                           &p->birthDay, &p->height, &p->weight, &p->hand, &p->position,
                           &p->audioId, &p->artId, &birthplace, VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
            p->playerIndex = index;
            p->birthplace = std::int16_t(birthplace);
            p->birthCity[0] = 0;
            p->sourceTable = 0;
            LEAGUE_ConvertBio(false, p);
            ReadRatings(index, p);
            // The statements above give no values for these fields, so they get fixed ones; a
            // reused slot would otherwise show another player's.
            p->visor = p->neckGuard = p->skin = p->maskVariant = 0;
            p->rookie = 1;
            p->rosterMark = 0;
            p->ratings[LRAT_INJURYTYPE] = 0;
            p->injuryLength = 0;
            p->salary = 0;
            p->contractYears = 0;
        }
        // i counts complete records, so if the fetch for slot 3 fails, the list holds three.
        m_players.SetCount(i);
    }
    // Reached on all paths, so the cursor can be declared again by the next call.
    VRDB_freecursor(Cursor());
}

void CLeagueRookieInfoReader::ReadByPositionGroup(std::int32_t group) {
    List(group == 1 ? kRookieSkaters : kRookieGoalies, true);
}

void CLeagueRookieInfoReader::ReadByPosition() {
    List(kRookiesByPosition, false);
}

bool CLeagueRookieWriter::SetPosition(std::int32_t index, std::int32_t draftPosition) {
    VRDB_QueryResult r{};
    // The new value comes before the key, following the order of the text.
    VRDB_query(&r, kSetPosition, draftPosition, index, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueRookieWriter::SetPosition - no rookie %d", index);
        return false;
    }
    return true;
}

// Stores the biography first and the ratings second under one new index, and takes the biography
// out again if the ratings do not go in.
bool CLeagueRookieWriter::InsertRookie(CLeaguePlayerRecord* p) {
    if (!p)
        return false;
    // The highest index plus one, never a count a deletion has made stale.
    const std::int32_t index = LEAGUE_NextRowIndex(LNUM_LRBT);
    if (index < 0) {
        LEAGUE_SetError("CLeagueRookieWriter::InsertRookie - the draft class cannot be read");
        return false;
    }
    // Converts the caller's record in place. A failure before this line leaves it as it was; a
    // failure after it leaves it converted.
    LEAGUE_ConvertBio(true, p);
    VRDB_QueryResult r{};
    VRDB_query(&r, kInsertRookie, index, p->firstName, p->lastName, p->birthCity,
               std::int32_t(p->birthplace), std::int32_t(p->draftYear),
               std::int32_t(p->draftPosition), std::int32_t(p->birthYear),
               std::int32_t(p->birthMonth), std::int32_t(p->birthDay), std::int32_t(p->position),
               p->artId, p->audioId, std::int32_t(p->height), std::int32_t(p->weight),
               std::int32_t(p->hand), VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueRookieWriter::InsertRookie - biography insert failed (%u)",
                        r.status);
        return false;
    }
    const bool goalie = p->position == LEAGUE_GOALIEPOSITION;
    const std::uint8_t* elements = goalie ? LEAGUE_goalieelements : kInsertSkaterElements;
    const int n = goalie ? LEAGUE_GOALIERATINGS : LEAGUE_SKATERRATINGS;
    VRDB_Arg args[LEAGUE_SKATERRATINGS + 1];
    args[0] = vrdb_detail::arg(index);
    // args[0] holds the index, so rating i goes to place i + 1. For a skater, i = 20 takes element
    // 21 for 'OREH' and i = 21 takes element 20 for 'ETOP'.
    for (int i = 0; i < n; ++i)
        args[i + 1] = vrdb_detail::arg(std::int32_t(p->ratings[elements[i]]));
    VRDB_queryargs(&r, goalie ? kInsertRookieGoalie : kInsertRookieSkater, args,
                   std::uint32_t(n + 1));
    if (!LEAGUE_Found(r)) {
        // The error is recorded before the delete, which reuses r and would replace the status
        // being reported.
        LEAGUE_SetError("CLeagueRookieWriter::InsertRookie - ratings insert failed (%u)", r.status);
        VRDB_query(&r, "delete from 'TBRL' where 'TBRL'.'XDNI' = %d4\n", index, VRDB_ENDMARK);
        return false;
    }
    return true;
}

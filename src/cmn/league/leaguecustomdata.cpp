/*
 * Creates, updates and deletes created players and custom teams in the database. A player takes
 * three rows: a map row that leads from the player index to a created id, and a biography and a
 * ratings row under that id. A team likewise has a map row from team index to custom id, a team
 * row under that id and a strategy row under the team index. Inserts look for room and free
 * indices before writing, then take back earlier rows when a later one fails. Player updates and
 * deletes find the id through the map first.
 */
#include "cmn/league/leaguecustomdata.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguetables.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The value in a map row's TBLE field that marks its source id as a created player's or custom
// team's.
constexpr std::int32_t kCustomTable = 1;
constexpr std::int32_t kGlobalCreatedBase = 1000; // outside a season created players map from here

// The list leaves out the key, which each statement adds at its end, so insert and update can
// share it. Values are passed by position, so the order here has to match the arguments in
// WriteBio; the same holds for the lists below and the calls that use them.
constexpr const char kBioFields[] =
    "'TBPC'.'EMNF' = %s and 'TBPC'.'EMNL' = %s and 'TBPC'.'DAEY' = %d2 and 'TBPC'.'DSOP' = %d2 "
    "and 'TBPC'.'RAEY' = %d2 and 'TBPC'.'TNOM' = %d1 and 'TBPC'.'_YAD' = %d1 and 'TBPC'.'GIEH' = "
    "%d1 and 'TBPC'.'GIEW' = %d2 and 'TBPC'.'DNAH' = %d1 and 'TBPC'.'_SOP' = %d1 and "
    "'TBPC'.'YTIC' = %s and 'TBPC'.'TATS' = %d2 and 'TBPC'.'_TRA' = %d4 and 'TBPC'.'IDUA' = %d4 "
    "and 'TBPC'.'SREJ' = %d1 and 'TBPC'.'KCEN' = %d1 and 'TBPC'.'CITS' = %d1 and 'TBPC'.'ARBH' = "
    "%d1 and 'TBPC'.'TAKS' = %d1 and 'TBPC'.'NIKS' = %d1 and 'TBPC'.'MLEH' = %d1";
constexpr const char kGoalieFields[] =
    "'IAGC'.'EEPS' = %d1 and 'IAGC'.'LIGA' = %d1 and 'IAGC'.'CERS' = %d1 and 'IAGC'.'_HSG' = %d1 "
    "and 'IAGC'.'_LSG' = %d1 and 'IAGC'.'LDAP' = %d1 and 'IAGC'.'_HSS' = %d1 and 'IAGC'.'_LSS' = "
    "%d1 and 'IAGC'.'LOH5' = %d1 and 'IAGC'.'CBER' = %d1 and 'IAGC'.'SSAP' = %d1 and "
    "'IAGC'.'SNOC' = %d1 and 'IAGC'.'EKOP' = %d1 and 'IAGC'.'UDNE' = %d1 and 'IAGC'.'ETNI' = %d1 "
    "and 'IAGC'.'ISOP' = %d1 and 'IAGC'.'POLF' = %d1 and 'IAGC'.'LYTS' = %d1 and 'IAGC'.'AKRB' = "
    "%d1 and 'IAGC'.'ETOP' = %d1";
constexpr const char kSkaterFields[] =
    "'IAPC'.'OREH' = %d1 and 'IAPC'.'EEPS' = %d1 and 'IAPC'.'ECCA' = %d1 and 'IAPC'.'LIGA' = %d1 "
    "and 'IAPC'.'ALAB' = %d1 and 'IAPC'.'WPHS' = %d1 and 'IAPC'.'UCCA' = %d1 and 'IAPC'.'SSAP' = "
    "%d1 and 'IAPC'.'GKED' = %d1 and 'IAPC'.'ECAF' = %d1 and 'IAPC'.'ANEP' = %d1 and "
    "'IAPC'.'IBPS' = %d1 and 'IAPC'.'IBCP' = %d1 and 'IAPC'.'RGGA' = %d1 and 'IAPC'.'GKHC' = %d1 "
    "and 'IAPC'.'UDNE' = %d1 and 'IAPC'.'GUOT' = %d1 and 'IAPC'.'KCUP' = %d1 and 'IAPC'.'UJNI' = "
    "%d1 and 'IAPC'.'IBDO' = %d1 and 'IAPC'.'HGIF' = %d1 and 'IAPC'.'ETOP' = %d1";
constexpr const char kTeamFields[] =
    "'AETC'.'EMNF' = %s and 'AETC'.'RBBA' = %s and 'AETC'.'EMNS' = %s and 'AETC'.'GAEL' = %d1 and "
    "'AETC'.'_TRA' = %u1 and 'AETC'.'KABH' = %d1 and 'AETC'.'KABA' = %d1 and 'AETC'.'IDUA' = %u1";
constexpr const char kStrategyFields[] =
    "'TSTE'.'1FFO' = %d4 and 'TSTE'.'2FFO' = %d4 and 'TSTE'.'3FFO' = %d4 and 'TSTE'.'4FFO' = %d4 "
    "and 'TSTE'.'EFED' = %d4 and 'TSTE'.'__PP' = %d4 and 'TSTE'.'__KP' = %d4 and 'TSTE'.'EROF' = "
    "%d4 and 'TSTE'.'ERPO' = %d4 and 'TSTE'.'ERPD' = %d4";

std::string Statement(const char* head, const char* fields, const char* tail) {
    return std::string(head) + fields + tail;
}

std::int32_t Rows(const char* tag) {
    dbManager* m = dbManager::Get();
    return m ? m->GetRecordCount(LEAGUE_TagCode(tag)) : 0;
}

// Without a database manager the table counts as full, so inserts are refused before anything is
// written.
bool Full(const char* tag) {
    dbManager* m = dbManager::Get();
    return !m || Rows(tag) >= m->GetTableCapacity(LEAGUE_TagCode(tag));
}

// The first index at or above `from` that no row of the table holds: the row
// count alone would name a row still in use after a deletion. Among count + 1
// candidates one is always free.
std::int32_t FirstFreeIndex(const char* tag, std::int32_t from) {
    // The tag's letters go in back to front, as the query text spells names: "CPBT" becomes
    // 'TBPC'.
    const std::string probe = std::string("select '") + tag[3] + tag[2] + tag[1] + tag[0] +
                              "'.'XDNI' into %d4 from '" + tag[3] + tag[2] + tag[1] + tag[0] +
                              "' where '" + tag[3] + tag[2] + tag[1] + tag[0] + "'.'XDNI' = %d4\n";
    const std::int32_t rows = Rows(tag);
    // With 5 rows at indices 0, 1, 2, 4 and 5, a search from 5 finds 5 held and returns 6,
    // although 3 is free below the start.
    for (std::int32_t i = from; i <= from + rows; ++i) {
        std::int32_t held = 0;
        VRDB_QueryResult r{};
        VRDB_query(&r, probe.c_str(), &held, i, VRDB_ENDMARK);
        if (!LEAGUE_Found(r))
            return i;
    }
    return -1;
}

// User text cut to its stored field of N bytes (the text and its end).
template <std::size_t N> struct Cut {
    // N counts the ending zero, so a 16-byte field keeps 15 characters. strnlen stops at N - 1,
    // which lets the source be a full array without an end mark; null gives an empty text.
    char text[N];
    explicit Cut(const char* s) {
        const std::size_t n = s ? strnlen(s, N - 1) : 0;
        std::memcpy(text, s ? s : "", n);
        text[n] = '\0';
    }
};
constexpr std::size_t kNameField = 16;
constexpr std::size_t kCityField = 20;

// The first letter of the verb decides the statement: an insert sets the key as one more field, an
// update uses it in the where clause. Either way the id is the last value passed.
bool WriteBio(const char* verb, const CCustomPlayerRecord& p, std::int32_t id) {
    const bool goalie = p.position == CUSTOMDATA_GOALIE;
    const Cut<kNameField> first(p.firstName), last(p.lastName);
    const Cut<kCityField> city(p.birthCity);
    const std::string text =
        Statement(verb, kBioFields,
                  verb[0] == 'i' ? " and 'TBPC'.'XDNI' = %d4\n" : " where 'TBPC'.'XDNI' = %d4\n");
    VRDB_QueryResult r{};
    // Year, height and weight are stored as offsets from their bases. Fields that apply only to
    // the other sort of player are written as 0. The last value before the id is 0 or 1 for a
    // skater without or with a visor, and 2 or 3 for a goalie by mask variant.
    VRDB_query(&r, text.c_str(), first.text, last.text, 0, 0, p.birthYear - LEAGUE_BIRTHYEARBASE,
               std::int32_t(p.birthMonth), std::int32_t(p.birthDay), p.height - LEAGUE_HEIGHTBASE,
               p.weight - LEAGUE_WEIGHTBASE, std::int32_t(p.hand), std::int32_t(p.position),
               city.text, std::int32_t(p.birthplace), std::int32_t(p.head),
               std::int32_t(p.playByPlay), std::int32_t(p.jersey),
               goalie ? std::int32_t(p.neckGuard) : 0, std::int32_t(p.stick),
               goalie ? 0 : std::int32_t(p.hbra), goalie ? 0 : std::int32_t(p.skates),
               std::int32_t(p.skin), goalie ? (p.maskVariant ? 3 : 2) : (p.visor ? 1 : 0), id,
               VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

bool WriteRatings(const char* verb, const CCustomPlayerRecord& p, std::int32_t id) {
    const bool insert = verb[0] == 'i';
    VRDB_QueryResult r{};
    if (p.position == CUSTOMDATA_GOALIE) {
        const std::string text =
            Statement(verb, kGoalieFields,
                      insert ? " and 'IAGC'.'XDNI' = %d4\n" : " where 'IAGC'.'XDNI' = %d4\n");
        // Twelve goalie values fill nineteen of the twenty fields: stickHigh and breakaway are
        // written three times each, agility, stickLow and endurance twice. The STYL field gets 0.
        VRDB_query(&r, text.c_str(), p.goalieSpeed, p.goalieAgility, p.goalieAgility, p.gloveHigh,
                   p.gloveLow, p.stickHigh, p.stickHigh, p.stickLow, p.fiveHole, p.reboundControl,
                   p.stickLow, p.consistency, p.stickHigh, p.goalieEndurance, p.goalieEndurance,
                   p.breakaway, p.breakaway, 0, p.breakaway, p.goaliePotential, id, VRDB_ENDMARK);
    } else {
        const std::string text =
            Statement(verb, kSkaterFields,
                      insert ? " and 'IAPC'.'XDNI' = %d4\n" : " where 'IAPC'.'XDNI' = %d4\n");
        VRDB_query(&r, text.c_str(), p.hero, p.speed, p.acceleration, p.agility, p.balance,
                   p.shotPower, p.accuracy, p.passing, p.deking, p.faceoffs,
                   CUSTOMDATA_StoredFromSlider(p.penaltySlider), p.passShoot, p.passCarry,
                   p.aggression, p.checking, p.endurance, p.toughness, p.puck,
                   CUSTOMDATA_StoredFromSlider(p.injurySlider), p.offenseDefense, p.fighting,
                   p.potential, id, VRDB_ENDMARK);
    }
    return LEAGUE_Found(r);
}

void Delete(const char* text, std::int32_t index) {
    VRDB_QueryResult r{};
    VRDB_query(&r, text, index, VRDB_ENDMARK);
}

constexpr const char kDeletePlayerMap[] = "delete from 'YALP' where 'YALP'.'XDNI' = %d4\n";
constexpr const char kDeleteLeaguePlayerMap[] = "delete from 'ALPL' where 'ALPL'.'XDNI' = %d4\n";
constexpr const char kDeleteBio[] = "delete from 'TBPC' where 'TBPC'.'XDNI' = %d4\n";
constexpr const char kDeleteGoalie[] = "delete from 'IAGC' where 'IAGC'.'XDNI' = %d4\n";
constexpr const char kDeleteSkater[] = "delete from 'IAPC' where 'IAPC'.'XDNI' = %d4\n";

// The created id of a player index; -1 when his map row is not a created player's.
std::int32_t CreatedId(std::int32_t playerIndex) {
    const CLeaguePlayerState s = LEAGUE_GetPlayerSource(playerIndex);
    return s.sourceTable == kCustomTable ? s.sourceId : -1;
}

// The custom id of a team index through the global team map; -1 when none.
std::int32_t CustomTeamId(std::int32_t teamIndex) {
    const LeagueTeamSource s = LEAGUE_ReadTeamMap(teamIndex);
    return s.sourceTable == kCustomTable ? s.sourceId : -1;
}

} // namespace

// Slider 0 is stored as 49 and slider 16 as 1, so a higher slider means a lower stored value.
std::int32_t CUSTOMDATA_StoredFromSlider(std::int32_t slider) {
    return 49 - 3 * slider;
}

// Starting from 50 makes the truncating division undo the other direction: slider 5 is stored as
// 34, and (50 - 34) / 3 = 5. The neighbours 33 and 35 also give 5.
std::int32_t CUSTOMDATA_SliderFromStored(std::int32_t stored) {
    return (50 - stored) / 3;
}

bool CLeagueCustomDataWriter::InsertCreatedPlayer(const CCustomPlayerRecord& p,
                                                  std::int32_t* index) {
    const bool goalie = p.position == CUSTOMDATA_GOALIE;
    if (Full(goalie ? "CGAI" : "CPAI") || Full("CPBT")) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCreatedPlayer - the created players "
                        "are full");
        return false;
    }
    const bool season = LEAGUE_IsSeasonActive();
    const std::int32_t id = FirstFreeIndex("CPBT", Rows("CPBT"));
    // Outside a season the search starts at the row count plus 1000: with 700 rows in PLAY the
    // first index tried is 1700. In a season it starts at the row count of LPLA.
    const std::int32_t player = season ? FirstFreeIndex("LPLA", Rows("LPLA"))
                                       : FirstFreeIndex("PLAY", Rows("PLAY") + kGlobalCreatedBase);
    // Biography and ratings share one id, so the id found free in CPBT must be free in the ratings
    // table too; otherwise the insert is refused with nothing written.
    if (id < 0 || player < 0 ||
        (goalie ? FirstFreeIndex("CGAI", id) : FirstFreeIndex("CPAI", id)) != id) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCreatedPlayer - no free index");
        return false;
    }
    VRDB_QueryResult r{};
    VRDB_query(&r,
               season ? "insert into 'ALPL' set 'ALPL'.'__DI' = %d4 and 'ALPL'.'ELBT' = %d4 and "
                        "'ALPL'.'XDNI' = %d4\n"
                      : "insert into 'YALP' set 'YALP'.'__DI' = %d4 and 'YALP'.'ELBT' = %d4 and "
                        "'YALP'.'XDNI' = %d4\n",
               id, kCustomTable, player, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCreatedPlayer - map insert failed (%u)",
                        r.status);
        return false;
    }
    // The map has changed, so the cached player ids are dropped before the new player is used.
    LEAGUE_FreePlayerIdCache();
    const char* failed = nullptr;
    if (!WriteBio("insert into 'TBPC' set ", p, id))
        failed = "biography";
    else if (!WriteRatings(goalie ? "insert into 'IAGC' set " : "insert into 'IAPC' set ", p, id))
        failed = "ratings";
    // Ratings go in last, so a failure leaves no ratings row to take back. Deleting a biography
    // that did not go in removes nothing, since its id was free.
    if (failed) {
        // No half-written player: what went in comes out.
        Delete(kDeleteBio, id);
        Delete(season ? kDeleteLeaguePlayerMap : kDeletePlayerMap, player);
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCreatedPlayer - %s insert failed", failed);
        return false;
    }
    if (index)
        *index = player;
    return true;
}

// The id comes from playerIndex, not from the record. The position picks the ratings table and an
// update does not move a row between tables, so the player must still be of the sort, goalie or
// skater, that he was inserted as.
bool CLeagueCustomDataWriter::UpdateCreatedPlayer(const CCustomPlayerRecord& p,
                                                  std::int32_t playerIndex) {
    const std::int32_t id = CreatedId(playerIndex);
    if (id < 0) {
        LEAGUE_SetError("CLeagueCustomDataWriter::UpdateCreatedPlayer - player %d is not created",
                        playerIndex);
        return false;
    }
    if (!WriteBio("update 'TBPC' set ", p, id))
        return false;
    return WriteRatings(
        p.position == CUSTOMDATA_GOALIE ? "update 'IAGC' set " : "update 'IAPC' set ", p, id);
}

bool CLeagueCustomDataWriter::DeleteCreatedPlayer(const CCustomPlayerRecord& p) {
    // The id is read first, because CreatedId depends on the map and the steps below remove a map
    // row.
    const std::int32_t id = CreatedId(p.playerIndex);
    if (id < 0) {
        LEAGUE_SetError("CLeagueCustomDataWriter::DeleteCreatedPlayer - player %d is not created",
                        p.playerIndex);
        return false;
    }
    Delete(kDeletePlayerMap, p.playerIndex);
    LEAGUE_FreePlayerIdCache();
    Delete(kDeleteBio, id);
    VRDB_QueryResult r{};
    VRDB_query(&r, p.position == CUSTOMDATA_GOALIE ? kDeleteGoalie : kDeleteSkater, id,
               VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

std::int32_t CLeagueCustomDataWriter::InsertCustomTeam(CCustomTeamRecord* team) {
    if (!team)
        return -1;
    if (Full("CTEA") || Full("TEAM") || Full("ETST")) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCustomTeam - the custom teams are full");
        return -1;
    }
    // The new team starts with the strategies of its template team, read here and written under
    // the new index further down.
    std::int32_t strategies[10] = {};
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'TSTE'.'1FFO' into %d4 and 'TSTE'.'2FFO' into %d4 and 'TSTE'.'3FFO' into "
               "%d4 and 'TSTE'.'4FFO' into %d4 and 'TSTE'.'EFED' into %d4 and 'TSTE'.'__PP' into "
               "%d4 and 'TSTE'.'__KP' into %d4 and 'TSTE'.'EROF' into %d4 and 'TSTE'.'ERPO' into "
               "%d4 and 'TSTE'.'ERPD' into %d4 from 'TSTE' where 'TSTE'.'XDNI' = %d4\n",
               &strategies[0], &strategies[1], &strategies[2], &strategies[3], &strategies[4],
               &strategies[5], &strategies[6], &strategies[7], &strategies[8], &strategies[9],
               team->templateTeam, VRDB_ENDMARK);
    const std::int32_t id = FirstFreeIndex("CTEA", Rows("CTEA"));
    // Searching from 0 reuses the lowest gap a deleted team left. The map row and the strategy row
    // share this index, so it must be free in both tables.
    const std::int32_t index = FirstFreeIndex("TEAM", 0);
    if (id < 0 || index < 0 || FirstFreeIndex("ETST", index) != index) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCustomTeam - no free index");
        return -1;
    }
    const Cut<sizeof team->name> name(team->name);
    const Cut<sizeof team->abbreviation> abbreviation(team->abbreviation);
    // One name fills both the FNME and SNME fields, and jersey codes are stored less 100, so 103
    // becomes 3.
    VRDB_query(
        &r, Statement("insert into 'AETC' set ", kTeamFields, " and 'AETC'.'XDNI' = %d4\n").c_str(),
        name.text, abbreviation.text, name.text, team->league, team->artId, team->homeJersey - 100,
        team->awayJersey - 100, team->audioId, id, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCustomTeam - team insert failed (%u)",
                        r.status);
        return -1;
    }
    VRDB_query(&r,
               "insert into 'MAET' set 'MAET'.'XDNI' = %d4 and 'MAET'.'__DI' = %d4 and "
               "'MAET'.'ELBT' = %d4\n",
               index, id, kCustomTable, VRDB_ENDMARK);
    // Kept in its own flag because the strategy insert reuses r.
    const bool mapped = LEAGUE_Found(r);
    if (mapped)
        VRDB_query(
            &r,
            Statement("insert into 'TSTE' set ", kStrategyFields, " and 'TSTE'.'XDNI' = %d4\n")
                .c_str(),
            strategies[0], strategies[1], strategies[2], strategies[3], strategies[4],
            strategies[5], strategies[6], strategies[7], strategies[8], strategies[9], index,
            VRDB_ENDMARK);
    // The index and the id were both free before this call, so these deletes can only reach rows
    // of the new team.
    if (!mapped || !LEAGUE_Found(r)) {
        Delete("delete from 'MAET' where 'MAET'.'XDNI' = %d4\n", index);
        Delete("delete from 'AETC' where 'AETC'.'XDNI' = %d4\n", id);
        LEAGUE_SetError("CLeagueCustomDataWriter::InsertCustomTeam - map or strategy insert "
                        "failed");
        return -1;
    }
    // The record receives its ids only on success; the failures above return -1 and leave it as it
    // was.
    team->customId = id;
    team->teamIndex = index;
    return index;
}

// Rewrites the team row only; the map row and the strategies stay as they are.
bool CLeagueCustomDataWriter::UpdateCustomTeam(const CCustomTeamRecord& team) {
    const std::int32_t id = CustomTeamId(team.teamIndex);
    if (id < 0) {
        LEAGUE_SetError("CLeagueCustomDataWriter::UpdateCustomTeam - team %d is not custom",
                        team.teamIndex);
        return false;
    }
    const Cut<sizeof team.name> name(team.name);
    const Cut<sizeof team.abbreviation> abbreviation(team.abbreviation);
    VRDB_QueryResult r{};
    VRDB_query(&r,
               Statement("update 'AETC' set ", kTeamFields, " where 'AETC'.'XDNI' = %d4\n").c_str(),
               name.text, abbreviation.text, name.text, team.league, team.artId,
               team.homeJersey - 100, team.awayJersey - 100, team.audioId, id, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

bool CLeagueCustomDataWriter::DeleteCustomTeam(const CCustomTeamRecord& team) {
    // A custom id already in the record is used directly; the map is asked only when customId is
    // negative.
    const std::int32_t id = team.customId >= 0 ? team.customId : CustomTeamId(team.teamIndex);
    std::int32_t index = -1;
    VRDB_QueryResult r{};
    // The row is looked up before any delete, so an id that no team holds is refused with nothing
    // removed.
    VRDB_query(&r, "select 'AETC'.'XDNI' into %d4 from 'AETC' where 'AETC'.'XDNI' = %d4\n", &index,
               id, VRDB_ENDMARK);
    if (id < 0 || !LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueCustomDataWriter::DeleteCustomTeam - no custom team %d", id);
        return false;
    }
    index = -1;
    // The team index is taken from the map row that holds this id, not from the record. The table
    // has to match too, because a team from another source table may carry the same number.
    VRDB_query(&r,
               "select 'MAET'.'XDNI' into %d4 from 'MAET' where 'MAET'.'__DI' = %d4 and "
               "'MAET'.'ELBT' = %d4\n",
               &index, id, kCustomTable, VRDB_ENDMARK);
    // Delete works with its own result, so r still holds the answer of the map lookup for the test
    // below.
    Delete("delete from 'AETC' where 'AETC'.'XDNI' = %d4\n", id);
    // Without a map row the team has no index: nothing else is its own.
    if (LEAGUE_Found(r) && index >= 0) {
        Delete("delete from 'MAET' where 'MAET'.'XDNI' = %d4\n", index);
        Delete("delete from 'TSTE' where 'TSTE'.'XDNI' = %d4\n", index);
    }
    return true;
}

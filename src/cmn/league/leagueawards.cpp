/*
 * Reads and stores award winners, choosing between two tables by year. Years from
 * LEAGUE_LEAGUEYEARBASE on come from the league's table, earlier ones from the stock history, and
 * each table keeps the year as an offset from its own base. A player winner travels as one text, a
 * four-character index field followed by the name, and the stock branch builds that layout itself
 * because its rows hold the bare name.
 */
#include "cmn/league/leagueawards.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "lib/tdb/query_language.h"

#include <cstdio>
#include <cstring>

namespace {

// 'MAET' is the team, '__DI' the award and 'RAEY' the year offset; the tags are spelled backwards,
// so 'AWAL' is LAWA.
constexpr const char kLeagueTeam[] = "select 'AWAL'.'MAET' into %d4 from 'AWAL' where "
                                     "'AWAL'.'__DI' = %d4 and 'AWAL'.'RAEY' = %d4\n";
constexpr auto kStockTeam = LEAGUE_Retag(kLeagueTeam, "'AWAL'", "'AWAS'");
constexpr const char kLeaguePlayer[] =
    "select 'AWAL'.'MAET' into %d4 and 'AWAL'.'_DIP' into %d4 and 'AWAL'.'YALP' into %s from "
    "'AWAL' where 'AWAL'.'__DI' = %d4 and 'AWAL'.'RAEY' = %d4\n";
// This table is read without '_DIP', so ReadPlayerAwards supplies the art id itself.
constexpr const char kStockPlayer[] =
    "select 'AWAS'.'MAET' into %d4 and 'AWAS'.'YALP' into %s from 'AWAS' where 'AWAS'.'__DI' = "
    "%d4 and 'AWAS'.'RAEY' = %d4\n";
constexpr const char kInsertTeam[] = "insert into 'AWAL' set 'AWAL'.'MAET' = %d4 and "
                                     "'AWAL'.'__DI' = %d4 and 'AWAL'.'RAEY' = %d4\n";
constexpr const char kInsertPlayer[] =
    "insert into 'AWAL' set 'AWAL'.'MAET' = %d4 and 'AWAL'.'YALP' = %s and 'AWAL'.'_DIP' = %d4 "
    "and 'AWAL'.'__DI' = %d4 and 'AWAL'.'RAEY' = %d4\n";

// The last history year's winners are players of the shipped rosters.
struct Winner2002 {
    std::int32_t artId;
    std::int32_t playerId;
};
// Indexed by award number, so the order of entries matters: award 3 gives art id 1 and player id
// 3164.
constexpr Winner2002 kWinners2002[] = {
    {1301, -1}, {8, 480},   {8, 596},    {1, 3164}, {263, 302}, {263, 302},  {489, 579},
    {570, 673}, {126, 432}, {3157, 317}, {84, 114}, {84, 114},  {934, 1105}, {766, 901},
};
constexpr std::int32_t kLastHistoryYear = 2002;

} // namespace

CLeagueAwardRecord::CLeagueAwardRecord() : team(0), teamName{}, artId(0), playerText{} {}

// The text "12  Name" gives 12 and "-1  Name" gives -1. The field has no terminator of its own
// when all four characters are used, hence the copy into a buffer one byte longer.
std::int32_t CLeagueAwardRecord::GetPlayerIndex() const {
    char field[kIndexField + 1] = {};
    for (int i = 0; i < kIndexField && playerText[i] && playerText[i] != ' '; ++i)
        field[i] = playerText[i];
    std::int32_t value = 0;
    int i = 0;
    const bool negative = field[0] == '-';
    if (negative)
        ++i;
    for (; field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
}

// Four index characters, 46 of name and the terminator take 51 of the 52 bytes. A null name stores
// an empty one.
void CLeagueAwardRecord::SetPlayerName(const char* name) {
    std::snprintf(playerText + kIndexField, kNameLength + 1, "%s", name ? name : "");
}

// 7 is stored as "7   " and 12345 as "1234". The padding fills all four bytes, so no terminator is
// left in front of the name.
void CLeagueAwardRecord::SetPlayerIndex(std::int32_t index) {
    char name[kNameLength + 1];
    std::snprintf(name, sizeof name, "%s", GetPlayerName());
    char field[16];
    std::snprintf(field, sizeof field, "%-4d", index);
    std::memcpy(playerText, field, kIndexField); // an index of five digits is cut
    SetPlayerName(name);
}

CLeagueAwardReader::CLeagueAwardReader(bool notify) {
    // Immediate: the stock history is merged before the first read.
    if (notify)
        m_notified = DB_postjob(DBJOB_ADDAWARDS, nullptr, 0, true);
}

CLeagueAwardReader::~CLeagueAwardReader() {
    // Posted only if the merge job was accepted, so the two jobs stay paired.
    if (m_notified)
        DB_postjob(DBJOB_REMOVEAWARDS, nullptr, 0, true);
}

bool CLeagueAwardReader::ReadTeamAwards(std::int32_t award, std::int32_t year,
                                        CLeagueAwardRecord* record) {
    if (!record)
        return false;
    VRDB_QueryResult r{};
    if (year >= LEAGUE_LEAGUEYEARBASE)
        VRDB_query(&r, kLeagueTeam, &record->team, award, year - LEAGUE_LEAGUEYEARBASE,
                   VRDB_ENDMARK);
    else
        VRDB_query(&r, kStockTeam.text, &record->team, award, year - LEAGUE_CAREERYEARBASE,
                   VRDB_ENDMARK);
    record->teamName[0] = 0;
    return LEAGUE_Found(r);
}

// Callers must go by the return value: for a history year the text and art id are overwritten even
// when no row is found.
bool CLeagueAwardReader::ReadPlayerAwards(std::int32_t award, std::int32_t year,
                                          CLeagueAwardRecord* record) {
    if (!record)
        return false;
    VRDB_QueryResult r{};
    if (year >= LEAGUE_LEAGUEYEARBASE) {
        // LAWA keeps the index field in front of the name.
        VRDB_query(&r, kLeaguePlayer, &record->team, &record->artId,
                   VRDB_Text{record->playerText, sizeof record->playerText}, award,
                   year - LEAGUE_LEAGUEYEARBASE, VRDB_ENDMARK);
    } else {
        char name[CLeagueAwardRecord::kNameLength + 1] = "";
        VRDB_query(&r, kStockPlayer, &record->team, VRDB_Text{name, sizeof name}, award,
                   year - LEAGUE_CAREERYEARBASE, VRDB_ENDMARK);
        record->SetPlayerName(name);
        record->artId = -1;
        std::int32_t index = -1;
        // Other history years, and award numbers beyond the table, keep -1 for both art id and
        // index.
        if (year == kLastHistoryYear && award >= 0 &&
            award < std::int32_t(sizeof kWinners2002 / sizeof kWinners2002[0])) {
            record->artId = kWinners2002[award].artId;
            index = LEAGUE_FindPlayerIndexById(kWinners2002[award].playerId);
        }
        record->SetPlayerIndex(index);
    }
    record->teamName[0] = 0;
    return LEAGUE_Found(r);
}

// The year must be a league year, since an earlier one would give a negative offset.
bool CLeagueAwardWriter::InsertTeamAward(std::int32_t award, std::int32_t year, std::int32_t team) {
    VRDB_QueryResult r{};
    return VRDB_query(&r, kInsertTeam, team, award, year - LEAGUE_LEAGUEYEARBASE, VRDB_ENDMARK) ==
           0;
}

bool CLeagueAwardWriter::InsertPlayerAward(std::int32_t award, std::int32_t year,
                                           const CLeagueAwardRecord& record) {
    // Bounded by the field size and one byte longer, so a text that fills all 52 bytes still ends
    // in a terminator. The index field is stored with the name, as ReadPlayerAwards expects.
    char text[sizeof record.playerText + 1];
    std::snprintf(text, sizeof text, "%.*s", int(sizeof record.playerText), record.playerText);
    VRDB_QueryResult r{};
    return VRDB_query(&r, kInsertPlayer, record.team, static_cast<const char*>(text), record.artId,
                      award, year - LEAGUE_LEAGUEYEARBASE, VRDB_ENDMARK) == 0;
}

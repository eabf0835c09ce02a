/*
 * Stores and reads a league's configuration through text queries. Rules and tweaks are each packed
 * into one text value, and LEAGUE_IsSeasonActive picks which of two tables a call uses, so a
 * reader finds what a writer stored only while that answer stays the same. Settings are separate
 * rows, one number to a key, which SetSetting replaces and GetSetting fetches; the season year and
 * the first game date build on them. The table and field names stand reversed in the queries, so
 * 'LURL' is the LRUL of the header.
 */
#include "cmn/league/leaguerules.h"

#include "cmn/db_/dbdefaults.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbvaluestring.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "lib/platform/core/calendar.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

namespace {

// Counts of stored values without the leading word, so callers' arrays need 14 and 32 entries.
constexpr int kRules = 13;
constexpr int kTweaks = 31;

bool found(const VRDB_QueryResult& r) {
    return r.status == 0 && r.rows > 0;
}

// A write the database refused is reported, not taken for stored; an update
// outside a season that matched no level stores nothing and is no failure.
bool stored(const VRDB_QueryResult& r, const char* who) {
    if (r.status == 0 || r.status == VRDB_ENOROWS)
        return true;
    LEAGUE_SetError("%s - the database refused the write (status %u)", who, unsigned(r.status));
    return false;
}

dbDefaults* defaults() {
    dbManager* manager = dbManager::Get();
    return manager ? manager->Defaults() : nullptr;
}

} // namespace

bool CLeagueRulesReader::ReadRules(std::int32_t* rules) {
    if (!rules)
        return false;
    char text[64] = {};
    VRDB_QueryResult r{};
    if (LEAGUE_IsSeasonActive())
        VRDB_query(&r, "select 'LURL'.'ELUR' into %s from 'LURL' where 'LURL'.'EVEL' = %d4\n", text,
                   0, VRDB_ENDMARK);
    else
        VRDB_query(&r, "select 'ELUR'.'ELUR' into %s from 'ELUR' where 'ELUR'.'EVEL' = %d4\n", text,
                   0, VRDB_ENDMARK);
    // Unpacking starts at rules[1]; the leading word at index 0 stays as the caller had it.
    if (!found(r) || !DB_UnpackValueString(DBVALUES_RULES, text, rules + 1, kRules)) {
        LEAGUE_SetError("CLeagueRulesReader::ReadRules - no stored rules");
        return false;
    }
    return true;
}

bool CLeagueRulesReader::ReadDefaultRules(std::int32_t* rules) {
    dbDefaults* d = defaults();
    if (!rules || !d)
        return false;
    d->GetRulesDefaults(rules + 1);
    return true;
}

bool CLeagueRulesWriter::WriteRules(const std::int32_t* rules) {
    char text[kRules + 1];
    if (!rules || !DB_PackValueString(DBVALUES_RULES, rules + 1, kRules, text, sizeof text)) {
        LEAGUE_SetError("CLeagueRulesWriter::WriteRules - a rule value lies outside 0..254");
        return false;
    }
    VRDB_QueryResult r{};
    if (!LEAGUE_IsSeasonActive()) {
        VRDB_query(&r, "update 'ELUR' set 'ELUR'.'ELUR' = %s where 'ELUR'.'EVEL' = %d4\n", text, 0,
                   VRDB_ENDMARK);
        return stored(r, "CLeagueRulesWriter::WriteRules");
    }
    VRDB_query(&r, "update 'LURL' set 'LURL'.'ELUR' = %s where 'LURL'.'EVEL' = %d4\n", text, 0,
               VRDB_ENDMARK);
    // The update reaches no row while the league has none for level 0. The insert then reuses r,
    // so the status reported below is that of the last query run.
    if (r.rows == 0)
        VRDB_query(&r, "insert into 'LURL' set 'LURL'.'ELUR' = %s and 'LURL'.'EVEL' = %d4\n", text,
                   0, VRDB_ENDMARK);
    return stored(r, "CLeagueRulesWriter::WriteRules");
}

bool CLeagueTweaksReader::ReadTweaks(int level, std::int32_t* tweaks) {
    if (!tweaks)
        return false;
    char text[64] = {};
    VRDB_QueryResult r{};
    if (LEAGUE_IsSeasonActive())
        VRDB_query(&r, "select 'KWTL'.'ELUR' into %s from 'KWTL' where 'KWTL'.'EVEL' = %d4\n", text,
                   level, VRDB_ENDMARK);
    else
        VRDB_query(&r, "select 'SKWT'.'ELUR' into %s from 'SKWT' where 'SKWT'.'EVEL' = %d4\n", text,
                   level, VRDB_ENDMARK);
    if (!found(r) || !DB_UnpackValueString(DBVALUES_TWEAKS, text, tweaks + 1, kTweaks)) {
        LEAGUE_SetError("CLeagueTweaksReader::ReadTweaks - no stored tweaks of level %d", level);
        return false;
    }
    return true;
}

// Null tweaks or missing defaults end the chain before GetTweaksDefaults is called; after that its
// own answer decides, unlike the rules' defaults, which return none that is tested.
bool CLeagueTweaksReader::ReadDefaultTweaks(int level, std::int32_t* tweaks) {
    dbDefaults* d = defaults();
    return tweaks && d && d->GetTweaksDefaults(level, tweaks + 1);
}

bool CLeagueTweaksWriter::WriteTweaks(int level, const std::int32_t* tweaks) {
    char text[kTweaks + 1];
    // Packing comes before either query, so a value out of range leaves the stored row as it was.
    if (!tweaks || !DB_PackValueString(DBVALUES_TWEAKS, tweaks + 1, kTweaks, text, sizeof text)) {
        LEAGUE_SetError("CLeagueTweaksWriter::WriteTweaks - a tweak value lies outside 0..254");
        return false;
    }
    VRDB_QueryResult r{};
    if (!LEAGUE_IsSeasonActive()) {
        VRDB_query(&r, "update 'SKWT' set 'SKWT'.'ELUR' = %s where 'SKWT'.'EVEL' = %d4\n", text,
                   level, VRDB_ENDMARK);
        return stored(r, "CLeagueTweaksWriter::WriteTweaks");
    }
    VRDB_query(&r, "update 'KWTL' set 'KWTL'.'ELUR' = %s where 'KWTL'.'EVEL' = %d4\n", text, level,
               VRDB_ENDMARK);
    if (r.rows == 0)
        VRDB_query(&r, "insert into 'KWTL' set 'KWTL'.'ELUR' = %s and 'KWTL'.'EVEL' = %d4\n", text,
                   level, VRDB_ENDMARK);
    return stored(r, "CLeagueTweaksWriter::WriteTweaks");
}

bool CLeagueSettingsReader::GetSetting(int key, std::int32_t* value) const {
    if (!value)
        return false;
    // This reader is not a dbQueryGuard itself, unlike the other classes here, so it makes one for
    // each call.
    dbQueryGuard guard;
    std::int32_t v = 0;
    std::int8_t index = 0;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'ATSL'.'_LAV' into %d4 and 'ATSL'.'XDNI' into %d1 from 'ATSL' where "
               "'ATSL'.'EPYT' = %d1\n",
               &v, &index, key, VRDB_ENDMARK);
    // Without a row the caller's value keeps what it held.
    if (!found(r))
        return false;
    *value = v;
    return true;
}

std::int32_t CLeagueSettingsReader::GetSeasonYear() const {
    std::int32_t year = LEAGUE_LEAGUEYEARBASE;
    if (!GetSetting(LEAGUE_SETTING_STARTYEAR, &year))
        year = LEAGUE_LEAGUEYEARBASE;
    return year;
}

bool CLeagueSettingsReader::GetFirstGameDate(std::uint16_t* day) const {
    if (!day)
        return false;
    CLeagueGameRecord game;
    CLeagueGameReader reader;
    if (!reader.ReadGame(0, &game)) {
        LEAGUE_SetError("CLeagueSettingsReader::GetFirstGameDate - the schedule has no game 0");
        return false;
    }
    std::int32_t year = GetSeasonYear();
    // A season runs over the turn of the year, but only its starting year is stored. With a
    // starting year of 2003, a first game in month 9 stays in 2003, while one in month 3 is dated
    // 2004.
    if (game.month < 8)
        ++year;
    DATE_fromymd(day, year, game.month, game.day);
    return true;
}

// Deleting first replaces the key's row whether or not there was one. The insert reuses r, so the
// return value speaks only for the insert.
bool CLeagueSettingsWriter::SetSetting(int key, std::int32_t value) {
    VRDB_QueryResult r{};
    VRDB_query(&r, "delete from 'ATSL' where 'ATSL'.'EPYT' = %d1\n", key, VRDB_ENDMARK);
    VRDB_query(&r,
               "insert into 'ATSL' set 'ATSL'.'_LAV' = %d4 and 'ATSL'.'EPYT' = %d1 and "
               "'ATSL'.'XDNI' = %d1\n",
               value, key, 0, VRDB_ENDMARK);
    return found(r);
}

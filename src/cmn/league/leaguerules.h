// League configuration storage: the game rules and gameplay tweaks kept as
// packed value texts (RULE and TWKS outside a season, LRUL and LTWK inside),
// and the reader of the league settings (LSTA).
#pragma once

#include "cmn/db_/dbsession.h"

#include <cstdint>

// Rules value array: a leading word, then the 13 rules in stored order.
enum LeagueRuleWord : int {
    LRULE_LEAD = 0,
    LRULE_LEVEL,
    LRULE_CLOCKSPEED,
    LRULE_PENALTIES,
    LRULE_FIGHTING,
    LRULE_OFFSIDES,
    LRULE_ICING,
    LRULE_TWOLINEPASS,
    LRULE_INJURIES,
    LRULE_REFTYPE,
    LRULE_RINKTYPE,
    LRULE_TIEBREAK,
    LRULE_MINORPENALTY,
    LRULE_USEHERO,
    LEAGUE_RULEWORDS
};
static_assert(LEAGUE_RULEWORDS == 14);
// Tweaks value array: a leading word, then the 31 tweaks.
constexpr int LEAGUE_TWEAKWORDS = 32;

class CLeagueRulesReader : public dbQueryGuard {
public:
    // The 13 rules of the LEVE 0 row into rules[1..13]; false (array
    // unchanged) when the row is missing or its text is short.
    bool ReadRules(std::int32_t* rules);
    // The database's default rules into rules[1..13].
    bool ReadDefaultRules(std::int32_t* rules);
};

class CLeagueRulesWriter : public dbQueryGuard {
public:
    // In a season the LRUL row is updated or inserted; outside only an
    // existing RULE row is updated. False when a value lies outside 0..254.
    bool WriteRules(const std::int32_t* rules);
};

class CLeagueTweaksReader : public dbQueryGuard {
public:
    bool ReadTweaks(int level, std::int32_t* tweaks);
    bool ReadDefaultTweaks(int level, std::int32_t* tweaks);
};

class CLeagueTweaksWriter : public dbQueryGuard {
public:
    bool WriteTweaks(int level, const std::int32_t* tweaks);
};

// League setting keys (LSTA).
constexpr int LEAGUE_SETTING_CURRENTDAY = 0;
constexpr int LEAGUE_SETTING_PLAYOFFROUND = 1;
constexpr int LEAGUE_SETTING_PHASE = 2;
constexpr int LEAGUE_SETTING_USERTEAMS = 3; // bit i: team list entry i is a person's
constexpr int LEAGUE_SETTING_USERTEAM = 4;  // the franchise user's team
constexpr int LEAGUE_SETTING_STARTYEAR = 19;
constexpr int LEAGUE_SETTING_MINSALARY = 21;
constexpr int LEAGUE_SETTING_MAXSALARY = 22;
constexpr int LEAGUE_SETTING_TEAMCOUNT = 23;
constexpr int LEAGUE_SETTING_GAMESPERTEAM = 24;
constexpr int LEAGUE_SETTING_PLAYOFFFORMAT = 25;
constexpr int LEAGUE_SETTING_PLAYOFFTIEBREAK = 26;
constexpr int LEAGUE_SETTING_CPUTRADING = 27;
constexpr int LEAGUE_SETTING_OTLOSSPOINTS = 30;
constexpr int LEAGUE_SETTING_NEXTPLAYER = 32;

class CLeagueSettingsWriter : public dbQueryGuard {
public:
    // Replaces the key's row; true when the new row went in.
    bool SetSetting(int key, std::int32_t value);
};

class CLeagueSettingsReader {
public:
    // True when the key has a row.
    bool GetSetting(int key, std::int32_t* value) const;
    // The season's year (the year it starts in): the start-year setting, or
    // the base year of a new league when the setting is absent.
    std::int32_t GetSeasonYear() const;
    // The day number of the season's first scheduled game; false when the
    // schedule has no game 0.
    bool GetFirstGameDate(std::uint16_t* day) const;
};

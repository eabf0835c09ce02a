// The engine of the create-player and create-team pages: the player or team
// being edited, the lists of created players and custom teams, the pages'
// property questions by code, the custom team's roster check, and saving,
// cloning and deleting through the custom-data writers, after which the
// saved team's roster and lines are brought up to date. One brain per page
// visit; everything saved lives in the custom tables. The same module holds
// the built-in lists the pages offer.
#pragma once

#include "cmn/league/leaguecustomdata.h"
#include "cmn/league/leaguerecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Results of the brain's operations.
enum CustomDataResult : int {
    CUSTOMDATA_DONE = 0,
    CUSTOMDATA_FEWSKATERS = 1,   // 17 skaters or fewer
    CUSTOMDATA_FEWGOALIES = 2,   // fewer than 2 goalies
    CUSTOMDATA_ROSTERFULL = 3,   // 40 players already
    CUSTOMDATA_NOTWRITTEN = 4,   // the created player (or custom team) could not be written
    CUSTOMDATA_NAMETAKEN = 6,    // a player with that name exists
    CUSTOMDATA_ROSTERKEPT = 7,   // the custom team's roster rows could not be deleted
    CUSTOMDATA_ONTEAM = 8,       // a created player on a team cannot be deleted
    CUSTOMDATA_UNKNOWNCODE = 9,  // unknown property code
    CUSTOMDATA_NOANSWERROOM = 10 // no place for the answer
};

// The custom team the create-team page edits; the properties the page reads
// by code 1..25 (nickname 1, city 2, chant 8, art 9, jerseys 10 and 11, the
// arena's LOW_ MED_ HIGH STEP TYPE TRIM LINE TRON ROOF 12..20, period and
// goal horns 21 and 22; 5..7 and 23..25 are the page's own).
struct CCustomTeamBlock {
    std::int32_t teamId = -1;
    char fullName[30] = {};
    char abbreviation[4] = {};
    char arenaName[38] = {};
    std::uint8_t boardsAds = 1;
    std::uint8_t logo = 1;
    std::int32_t values[26] = {}; // by code; 0, 3 and 4 unused
};

enum CustomTeamCode : int {
    CTEAM_NICKNAME = 1,
    CTEAM_CITY = 2,
    CTEAM_CHANT = 8,
    CTEAM_ART = 9,
    CTEAM_HOMEJERSEY = 10,
    CTEAM_AWAYJERSEY = 11,
    CTEAM_LOW = 12,
    CTEAM_MED = 13,
    CTEAM_HIGH = 14,
    CTEAM_STEP = 15,
    CTEAM_TYPE = 16,
    CTEAM_TRIM = 17,
    CTEAM_LINE = 18,
    CTEAM_TRON = 19,
    CTEAM_ROOF = 20,
    CTEAM_PERIODHORN = 21,
    CTEAM_GOALHORN = 22,
};

class CCustomDataBrain {
public:
    void Reset();
    void ResetTeamBlock();
    // A new player: five draws of RAND_Next (head, play-by-play name,
    // jersey, birth day, birth month).
    void SetDefaultPlayer();
    // The same draws, keeping position and free-agent flag.
    void ResetPlayer();
    void Release();

    void EnterTeam();
    void EnterPlayer();
    std::int32_t TeamCount() const { return std::int32_t(m_teams.size()); }
    std::int32_t PlayerCount() const { return std::int32_t(m_players.size()); }
    // Kind 0 or 2 full name, 1 short name, 3 abbreviation; false outside the list.
    bool GetTeamListText(std::int32_t i, int kind, char* out, std::size_t size) const;
    // Kind 0 first name, 1 last name (texts); 2 jersey, 3 position, 4 player index (value).
    bool GetPlayerListValue(std::int32_t i, int kind, char* text, std::size_t size,
                            std::int32_t* value) const;

    int GetTeamValue(int code, std::int32_t* out) const;
    int GetPlayerValue(int code, std::int32_t* out) const;
    int GetPlayerFlag(int code, std::int32_t* out) const;
    bool GetRosterEntry(int i, std::int32_t* player, std::int32_t* source) const;
    std::int32_t GetPositionCount(int position) const;
    void GetRatingAndSalary(std::int32_t* overall, std::int32_t* salary) const;

    int FindPlayerIdByName() const;
    int ClonePlayer();
    void EditPlayer(std::int32_t i);
    void EditTeam(std::int32_t i);

    int AddPlayerToTeam(std::int32_t playerIndex);
    int RemovePlayerFromTeam(std::int32_t playerIndex);
    int SaveTeam();
    int SaveNewTeam();
    int SaveEditedTeam();
    int SaveNewPlayer();
    int SaveEditedPlayer();
    int DeletePlayer(std::int32_t i);
    int DeleteTeam();
    void BuildArenaRecord(CLeagueArenaRecord* out) const;

    CCustomTeamBlock team;
    CCustomPlayerRecord player;
    CLeagueRosterRecord roster{};
    std::vector<CLeaguePlayerRecord> rosterPlayers = std::vector<CLeaguePlayerRecord>(40);
    std::int32_t goalies = 0;
    std::int32_t skaters = 0;
    std::int32_t positions[5] = {};
    std::uint8_t editing = 0;

private:
    int SaveTeamAs(bool created);
    int SavePlayerAs(bool created);
    void LoadPlayer(const CLeaguePlayerRecord& p, bool equipment);

    std::vector<CLeaguePlayerRecord> m_players;
    std::vector<CLeagueTeamRecord> m_teams;
};

// Built-in lists, by entry number (the pages pass numbers below the counts).
std::int32_t CUSTOMDATA_GetCountryCount();
const char* CUSTOMDATA_GetCountryName(std::int32_t n);
std::int32_t CUSTOMDATA_GetCityCount();
const char* CUSTOMDATA_GetCityName(std::int32_t n);
std::int32_t CUSTOMDATA_GetCitySpeechId(std::int32_t n);
std::int32_t CUSTOMDATA_GetNicknameCount();
const char* CUSTOMDATA_GetNicknameName(std::int32_t n);
// The built-in first names (customspeech.h): a name cut to size bytes (false
// and an empty text outside 0..210); the speech id of name n, n itself above
// them (-1 below 0); the name equal to a text (letter case aside) and the name
// of a speech id, -1 when none.
std::int32_t CUSTOMDATA_GetPrefabNameCount();
bool CUSTOMDATA_GetPrefabName(std::int32_t n, char* text, std::size_t size);
std::int32_t CUSTOMDATA_GetPrefabNameSpeechId(std::int32_t n);
std::int32_t CUSTOMDATA_FindPrefabName(const char* name);
std::int32_t CUSTOMDATA_FindPrefabSpeechId(std::int32_t speechId);
const char* CUSTOMDATA_GetChantName(std::int32_t n);
std::int32_t CUSTOMDATA_GetChantSpeechId(std::int32_t n);
const char* CUSTOMDATA_GetGoalHornName(std::int32_t n);
std::int32_t CUSTOMDATA_GetGoalHornId(std::int32_t n);
const char* CUSTOMDATA_GetPeriodHornName(std::int32_t n);
std::int32_t CUSTOMDATA_GetPeriodHornId(std::int32_t n);
const char* CUSTOMDATA_GetSkaterStyleName(std::int32_t n);
const char* CUSTOMDATA_GetGoalieStyleName(std::int32_t n);
// n -1: the last head art id FindHeadType did not find.
std::int32_t CUSTOMDATA_GetHeadTypeValue(std::int32_t n);
// The entry 0..50 of a head art id; -1 after remembering the art id.
std::int32_t CUSTOMDATA_FindHeadType(std::int32_t artId);

// For sorting integers, the larger first (b - a).
int CUSTOMDATA_CompareDescending(const void* a, const void* b);
// 15 for a level of 0 or less, 35 for 1 and 2, 50 for 3 and 4, 60 from 5.
std::int32_t CUSTOMDATA_LevelValue(std::int32_t level);

#include "cmn/league/leagueseason.h"

#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguerules.h"

#include <algorithm>
#include <cstdio>

namespace {
char g_currentPath[CLeagueExhibition::kNameSize] = "";
} // namespace

const char* LEAGUE_GetCurrentPath() {
    return g_currentPath;
}

CLeagueSeason::CLeagueSeason(int type, int imageNumber)
    : m_type(type), m_imageNumber(imageNumber), m_news(new CLeagueNews) {}

CLeagueSeason::~CLeagueSeason() = default;

// Creating a league, setting up and recording its games need the parts that
// fill a league and play a game: until then each says so instead of pretending.

bool CLeagueSeason::Create(const char*, const CLeagueCreateSettings*) {
    LEAGUE_SetError("CLeagueSeason::Create - season leagues of type %d are not built", m_type);
    return false;
}

bool CLeagueSeason::LoadFromFile(const char* path) {
    if (path && path != g_currentPath)
        std::snprintf(g_currentPath, sizeof g_currentPath, "%s", path);
    bool ok = LoadTables(g_currentPath);
    if (ok)
        ok = m_news && m_news->Load();
    if (ok)
        ok = LoadSettings();
    if (ok)
        ok = AfterLoad();
    // The league copies of the statistics tables are indexed while a league is open.
    DB_postjob(DBJOB_ADDSTATINDEXES, nullptr, 0, true);
    return ok;
}

bool CLeagueSeason::SaveToFile() {
    if (!m_news || !m_news->Save()) {
        LEAGUE_SetError("CLeagueSeason::SaveToFile - the news list cannot be saved");
        return false;
    }
    const bool settings = SaveSettings();
    if (!settings || !BeforeSave())
        return false;
    return SaveTables(g_currentPath);
}

bool CLeagueSeason::CloseState() {
    DB_postjob(DBJOB_REMOVESTATINDEXES, nullptr, 0, true);
    if (dbManager* manager = dbManager::Get())
        manager->ResetLeagueMode();
    return true;
}

bool CLeagueSeason::LoadTables(const char* path) {
    if (!LEAGUE_CheckName("CLeagueSeason::LoadTables", path))
        return false;
    CLeagueDbImageStore store;
    return store.LoadImage(m_imageNumber, path);
}

bool CLeagueSeason::SaveTables(const char* path) {
    if (!LEAGUE_CheckName("CLeagueSeason::SaveTables", path))
        return false;
    CLeagueDbImageStore store;
    return store.SaveImage(m_imageNumber, path, 0);
}

bool CLeagueSeason::SaveSettings() {
    if (!SaveDates())
        return false;
    {
        CLeagueSettingsWriter writer;
        if (!writer.SetSetting(LEAGUE_SETTING_TEAMCOUNT, m_teams.count))
            return false;
    }
    SaveUserTeams(m_teams);
    CLeagueSettingsWriter writer;
    return writer.SetSetting(LEAGUE_SETTING_PLAYOFFROUND, m_playoffRound) &&
           writer.SetSetting(LEAGUE_SETTING_PHASE, m_phase);
}

bool CLeagueSeason::LoadSettings() {
    LoadDates();
    CLeagueSettingsReader settings;
    std::int32_t n = 0;
    if (!settings.GetSetting(LEAGUE_SETTING_TEAMCOUNT, &n))
        n = 0;
    n = std::clamp(n, 0, LEAGUE_MAXTEAMS);
    m_teams = {};
    m_teams.count = n;
    for (int i = 0; i < n; ++i) {
        m_teams.teams[i] = i;
        m_teams.cpu[i] = 1;
    }
    LoadUserTeams(&m_teams);
    settings.GetSetting(LEAGUE_SETTING_PLAYOFFROUND, &m_playoffRound);
    settings.GetSetting(LEAGUE_SETTING_PHASE, &m_phase);
    return true;
}

void CLeagueSeason::SaveUserTeams(const LeagueTeamList& list) {
    std::uint32_t mask = 0;
    for (int i = 0; i < std::clamp(list.count, 0, LEAGUE_MAXTEAMS); ++i)
        if (list.cpu[i] == 0)
            mask |= 1u << (i % 32);
    CLeagueSettingsWriter writer;
    writer.SetSetting(LEAGUE_SETTING_USERTEAMS, std::int32_t(mask));
}

void CLeagueSeason::LoadUserTeams(LeagueTeamList* list) {
    std::int32_t mask = 0;
    if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAMS, &mask))
        mask = 0;
    for (int i = 0; i < std::clamp(list->count, 0, LEAGUE_MAXTEAMS); ++i)
        list->cpu[i] = (std::uint32_t(mask) >> (i % 32)) & 1u ? 0 : 1;
}

void CLeagueSeason::GetPlayoffFlags(int* a, int* b) const {
    if (m_playoffRound == 0) {
        *a = *b = 0;
    } else if (m_playoffRound >= 1 && m_playoffRound <= 4) {
        *a = *b = 1;
    }
}

int CLeagueSeason::GetNumHumanTeams() const {
    int n = 0;
    for (int i = 0; i < std::clamp(m_teams.count, 0, LEAGUE_MAXTEAMS); ++i)
        n += m_teams.cpu[i] == 0;
    return n;
}

bool CLeagueSeason::IsHumanTeam(int team) const {
    for (int i = 0; i < std::clamp(m_teams.count, 0, LEAGUE_MAXTEAMS); ++i)
        if (m_teams.cpu[i] == 0 && m_teams.teams[i] == team)
            return true;
    return false;
}

int CLeagueSeason::GetHumanTeam(int n) const {
    for (int i = 0; i < std::clamp(m_teams.count, 0, LEAGUE_MAXTEAMS); ++i)
        if (m_teams.cpu[i] == 0 && n-- == 0)
            return m_teams.teams[i];
    return -1;
}

bool CLeagueSeason::SimulateGameIfUnplayed(int game) {
    CLeagueGameRecord record;
    CLeagueBoxScore box;
    {
        CLeagueGameReader games;
        if (!games.ReadGame(game, &record))
            return false;
        CLeagueGameStatReader stats;
        if (stats.ReadGameStats(game, &box))
            return false;
    }
    return SimulateGame(game);
}

void CLeagueSeason::ClearStatValues(std::int32_t* block) {
    if (block)
        std::fill(block, block + 10, 0);
}

void CLeagueSeason::GetGameSetup(int, LeagueGameSetup*) {
    LEAGUE_SetError("CLeagueSeason::GetGameSetup - season leagues of type %d are not built",
                    m_type);
}

void CLeagueSeason::GetArenaSetup(CGameExecutor*, LeagueArenaSetup*) {
    LEAGUE_SetError("CLeagueSeason::GetArenaSetup - season leagues of type %d are not built",
                    m_type);
}

void CLeagueSeason::RecordGameResult(CGameExecutor*) {
    LEAGUE_SetError("CLeagueSeason::RecordGameResult - season leagues of type %d are not built",
                    m_type);
}

bool CLeagueSeason::BuildGameContext(CGameExecutor*) {
    LEAGUE_SetError("CLeagueSeason::BuildGameContext - season leagues of type %d are not built",
                    m_type);
    return false;
}

bool CLeagueSeason::SimulateGame(int game) {
    LEAGUE_SetError("CLeagueSeason::SimulateGame - the quick simulation is not built (game %d)",
                    game);
    return false;
}

bool CLeagueSeason::RunCalendarTask(int) {
    return false; // the season types' own tasks come with them
}

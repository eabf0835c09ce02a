#include "seasonrun/seasonrun.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguetables.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/joblist.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/tableops.h"

#include <vector>

namespace {

bool g_dayDone = false;
void OnEvent(EventNode* node) {
    if (APP_MessageId(node) == LEVENT_JOBSDONE)
        g_dayDone = true;
}

constexpr int kMaxDays = 800; // two calendar years: every season ends before
constexpr int kMaxFrames = 20000;

} // namespace

bool SEASONRUN_Start(const std::string& install, const std::string& user, std::string* error) {
    const auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    MEM_reset();
    if (!MEM_init())
        return fail("memory pools");
    MEM_setuppools(0);
    VRDB_setmemfuncs(nullptr);
    FILELOC_setroots(install.c_str(), nullptr);
    FILELOC_setuserroot(user.c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    if (!FILELOC_init())
        return fail("install tree");
    FILELOC_makeuserfolders();
    if (!APP_CreateMessageQueue())
        return fail("message queue");
    dbManager* manager = dbManager::Init();
    if (!manager->Create() || !manager->LoadMaster())
        return fail("master database");
    if (!LEAGUE_CreateHolder())
        return fail("league holder");
    LINEBUILDER_InstallLeaguePreparer();
    LEAGUELOGIC_Install();
    JOBQUEUE_init();
    SEASONRUN_Listen();
    return true;
}

void SEASONRUN_Listen() {
    APP_GetMessageQueue()->AddHandler(OnEvent, 1);
}

void SEASONRUN_Stop() {
    JOBQUEUE_shutdown();
    LEAGUE_SetLinePreparer(nullptr);
    LEAGUE_SetLogic(nullptr);
    LEAGUE_DestroyHolder();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
}

CLeagueSeason* SEASONRUN_Create(int type, const char* name, int playoffFormat, int teams) {
    CLeagueCreateSettings settings;
    LEAGUE_BuildTeamStructure(type, teams, &settings.structure, &settings.teams);
    if (type >= LEAGUE_TOURNAMENT && type <= LEAGUE_DEL)
        for (int i = 0; i < settings.teams.count; ++i)
            settings.teams.teams[i] = i;
    LEAGUE_GetDefaultRules(type, settings.rules);
    LEAGUE_GetDefaultOptions(type, settings.options);
    settings.options[LOPT_PLAYOFFFORMAT] = playoffFormat;
    settings.options[LOPT_SEASONLENGTH] = 2;
    settings.options[LOPT_ROUNDROBINLENGTH] = 1;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!holder || !holder->NewLeague(type, name, &settings))
        return nullptr;
    return holder->GetSeason();
}

bool SEASONRUN_Day(CLeagueSeason* season) {
    if (!season || !season->AdvanceDay())
        return false;
    g_dayDone = false;
    for (int frame = 0; frame < kMaxFrames && !g_dayDone; ++frame) {
        JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
        APP_GetMessageQueue()->Update();
    }
    return g_dayDone;
}

int SEASONRUN_PlayUntil(CLeagueSeason* season, std::int32_t phase, std::int32_t round) {
    int days = 0;
    while (season->Phase() != phase || (round >= 0 && season->PlayoffRound() != round)) {
        if (days >= kMaxDays || !SEASONRUN_Day(season))
            break;
        ++days;
    }
    return days;
}

std::uint64_t SEASONRUN_TablesHash() {
    std::uint64_t h = 1469598103934665603ull;
    for (const char* tag : {"LSCH", "LGST", "LTSS", "LTPS", "LTEA", "LAWA", "LPSS"}) {
        std::size_t n = 0;
        if (VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &n) != VRDB_OK)
            continue;
        std::vector<std::uint8_t> bytes(n);
        VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), bytes.data(), &n);
        for (std::uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

SeasonRunResult SEASONRUN_CreateLeague(int type, const char* name) {
    SeasonRunResult result;
    CLeagueSeason* season = SEASONRUN_Create(type, name, 1);
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!season || !holder->GetLeague()->Save()) {
        result.error = LEAGUE_LastError();
        return result;
    }
    result.phase = season->Phase();
    result.tables = SEASONRUN_TablesHash();
    result.ok = holder->CloseLeague();
    return result;
}

SeasonRunResult SEASONRUN_ReadLeague(int type, const char* name) {
    SeasonRunResult result;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!holder || !holder->LoadLeague(type, name)) {
        result.error = LEAGUE_LastError();
        return result;
    }
    result.phase = holder->GetSeason() ? holder->GetSeason()->Phase() : 0;
    std::uint16_t rows = 0;
    VRDB_gettableinfo(DB_MASTERKEY, LEAGUE_TagCode("LGST"), nullptr, &rows);
    result.played = rows;
    result.tables = SEASONRUN_TablesHash();
    result.ok = holder->CloseLeague();
    return result;
}

SeasonRunResult SEASONRUN_Run(int type, int playoffFormat) {
    SeasonRunResult result;
    CLeagueSeason* season = SEASONRUN_Create(type, "SeasonRun", playoffFormat);
    if (!season) {
        result.error = LEAGUE_LastError();
        return result;
    }
    result.days = SEASONRUN_PlayUntil(season, 7);
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (season->Phase() != 7 || !holder->GetLeague()->Save() || !holder->CloseLeague() ||
        !holder->LoadLeague(type, "SeasonRun")) {
        result.phase = season->Phase();
        result.error = LEAGUE_LastError();
        return result;
    }
    season = holder->GetSeason();
    result.phase = season->Phase();
    CLeagueSettingsReader().GetSetting(28, &result.champion);
    result.tables = SEASONRUN_TablesHash();
    result.ok = result.phase == 7;
    holder->CloseLeague();
    return result;
}

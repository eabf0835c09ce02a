/*
 * Sets up memory, files, messages, databases and the league holder, then creates, loads and plays
 * leagues day by day. To play a day the season is advanced, and the job and message queues are
 * stepped until OnEvent hears that the day's jobs are done. The season pointer comes from the
 * holder and is fetched again after a reload. SEASONRUN_Start has to come before the league calls
 * and SEASONRUN_Stop after them, because they share the global holder, message queue and master
 * database. Outcomes are compared through a hash of the exported league tables.
 */
#include "seasonrun/seasonrun.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguetables.h"
#include "cmn/league/playermodifiereffect.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/joblist.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/tableops.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Set by OnEvent, and cleared by SEASONRUN_Day before it steps the queues.
bool g_dayDone = false;
int g_person = -1; // the franchise team whose pages answer events
// Picks made in drafts since SEASONRUN_Play last zeroed it, those of the computer teams included.
int g_drafted = 0;
void OnEvent(EventNode* node) {
    const std::uint32_t id = APP_MessageId(node);
    // The end of the jobs is noted before g_person is looked at, since SEASONRUN_Day waits for it
    // in leagues without an answering team too.
    if (id == LEVENT_JOBSDONE)
        g_dayDone = true;
    if (g_person < 0)
        return;
    // What the franchise pages would do: the board shown with the person's
    // scouting, the computer teams picking around the person's turns and the
    // person's picks made automatically; the drafted rookies signed. Trade
    // offers wait.
    if (id == LEVENT_ROOKIEDRAFT) {
        CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
        if (brain->Reset()) {
            brain->teamOnClock = g_person;
            brain->ApplyScouting();
            const int before = brain->PicksMade();
            ROOKIEDRAFT_PickUntil(brain, g_person);
            // teamOnClock is set again on each pass so that AutoDraft acts for the person's team
            // after the other teams' picks. Leaving on a failed AutoDraft keeps the loop from
            // repeating the same turn without end.
            while (brain->Round() < ROOKIEDRAFT_ROUNDS) {
                brain->teamOnClock = g_person;
                if (!brain->AutoDraft())
                    break;
                ROOKIEDRAFT_PickUntil(brain, g_person);
            }
            g_drafted += brain->PicksMade() - before;
            brain->ExitDraft();
        }
        ROOKIEDRAFT_Release();
    } else if (id == LEVENT_UNSIGNEDPICKS) {
        CGMBrain brain;
        if (brain.Init(g_person))
            brain.AutoSignUnsignedDraftPicks();
        brain.Shutdown();
    }
}

// Trades (type 5) and signings (type 3) in the news of the day.
void CountNews(CLeagueSeason* season, std::uint16_t day, SeasonRunResult* result) {
    CLeagueNews* news = season->News();
    if (!news)
        return;
    // The filter is state of the season's own news object, so it is put back to LNEWS_ALL after
    // the count; otherwise later readers would see this one day only.
    news->SetFilter(LNEWS_DATE, day, 0, 0, 0);
    CLeagueNewsItem item{};
    for (std::int32_t i = 0; news->GetItem(i, &item); ++i) {
        result->trades += item.type == 5;
        result->signings += item.type == 3;
    }
    news->SetFilter(LNEWS_ALL, 0, 0, 0, 0);
}

constexpr int kMaxDays = 800; // two calendar years: every season ends before
// Steps allowed for one day's jobs. At 1/60 second each they come to about 333 seconds of stepped
// time, not of real time.
constexpr int kMaxFrames = 20000;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program on one league game; its exit status (-1 when it could
// not be run). Its output goes to this tool's error output.
int PlayGame(const SeasonPlay& play, std::int32_t game) {
    // Adding the game number gives each game its own repeatable seed: seed 100 and game 7 run with
    // 107. The caller's arguments come last.
    std::vector<std::string> words = {play.program,
                                      "--headless",
                                      "--unpaced",
                                      "--league",
                                      std::to_string(play.type) + ":" + play.name,
                                      "--game",
                                      std::to_string(game),
                                      "--seed",
                                      std::to_string(play.seed + std::uint32_t(game))};
    words.insert(words.end(), play.args.begin(), play.args.end());
    // The pointers lead into the strings of `words`, which must not change from here until execv
    // has run.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Flushing first keeps this tool's earlier output ahead of the child's when both go to the
    // same place.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The user folder reaches the program through XDG_DATA_HOME. The program's path is
        // resolved after the chdir and without a PATH search, so a relative one would be looked up
        // from the install folder. If a step or execv fails the child ends with status 127, and
        // _exit keeps it from running the parent's exit handlers or flushing its copied buffers.
        if (chdir(play.install.c_str()) != 0 ||
            setenv("XDG_DATA_HOME", play.user.c_str(), 1) != 0 || dup2(2, 1) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A program killed by a signal has no exit status and is reported as -1, which SEASONRUN_Play
    // treats like any other nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Today's unplayed games of the team.
std::vector<std::int32_t> TeamGamesToday(const CLeagueSeason* season, int team) {
    int month = 0, day = 0;
    DATE_toymd(season->CurrentDay(), nullptr, &month, &day, nullptr);
    CLeagueGameReader reader;
    reader.ReadUnplayedGamesOfDay(day, month);
    // Only game numbers are kept, so the list stays usable while SEASONRUN_Play closes and reloads
    // the league between games.
    std::vector<std::int32_t> games;
    CLeagueGameRecord g;
    for (std::int32_t i = 0; reader.GetGame(i, &g); ++i)
        if (g.home == team || g.away == team)
            games.push_back(g.game);
    return games;
}

} // namespace

bool SEASONRUN_Start(const std::string& install, const std::string& user, std::string* error) {
    // A failed start undoes nothing itself: main calls SEASONRUN_Stop after a failure as well.
    const auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // The order matters: the pools come before the code that allocates, the file roots before
    // FILELOC_init, and the message queue before SEASONRUN_Listen, which adds a handler to it.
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
    // SEASONRUN_Day depends on this handler: without it g_dayDone stays false and a day uses up
    // its frames and fails.
    APP_GetMessageQueue()->AddHandler(OnEvent, 1);
}

void SEASONRUN_Stop() {
    // Roughly the reverse of SEASONRUN_Start: the jobs stop before the league goes, and the league
    // goes before the database and the message queue. The memory pools are left alone here; the
    // next start resets them.
    JOBQUEUE_shutdown();
    LEAGUE_SetLinePreparer(nullptr);
    LEAGUE_SetLogic(nullptr);
    LEAGUE_DestroyHolder();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
}

void SEASONRUN_AnswerFranchise(int person) {
    g_person = person;
}

CLeagueSeason* SEASONRUN_Create(int type, const char* name, int playoffFormat, int teams,
                                int person, int rosters) {
    CLeagueCreateSettings settings;
    LEAGUE_BuildTeamStructure(type, teams, &settings.structure, &settings.teams);
    // A person outside the league's teams is ignored without an error, and so is -1, which leaves
    // the computer flags as they were built.
    if (person >= 0 && person < settings.teams.count)
        settings.teams.cpu[person] = 0;
    // Types in this range take teams 0, 1, 2 and so on in order, whatever the structure builder
    // put there.
    if (type >= LEAGUE_TOURNAMENT && type <= LEAGUE_DEL)
        for (int i = 0; i < settings.teams.count; ++i)
            settings.teams.teams[i] = i;
    LEAGUE_GetDefaultRules(type, settings.rules);
    LEAGUE_GetDefaultOptions(type, settings.options);
    // These choices have to follow the default options, which would otherwise overwrite them.
    settings.options[LOPT_PLAYOFFFORMAT] = playoffFormat;
    settings.options[LOPT_SEASONLENGTH] = 2;
    settings.options[LOPT_ROUNDROBINLENGTH] = 1;
    settings.options[LOPT_ROSTERS] = rosters;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!holder || !holder->NewLeague(type, name, &settings))
        return nullptr;
    return holder->GetSeason();
}

bool SEASONRUN_Day(CLeagueSeason* season) {
    if (!season || !season->AdvanceDay())
        return false;
    // Cleared after AdvanceDay and before the first step, so that a signal left from the previous
    // day cannot end this one at once.
    g_dayDone = false;
    for (int frame = 0; frame < kMaxFrames && !g_dayDone; ++frame) {
        // Jobs are stepped first and messages delivered second, so an end signalled by a job can
        // be seen in the same pass. Running out of frames returns false.
        JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
        APP_GetMessageQueue()->Update();
    }
    return g_dayDone;
}

int SEASONRUN_PlayUntil(CLeagueSeason* season, std::int32_t phase, std::int32_t round) {
    int days = 0;
    // A negative round matches any round. The day count is returned even when the limit or a
    // failed day stops the loop early, so the caller has to check the phase itself, as
    // SEASONRUN_Run does.
    while (season->Phase() != phase || (round >= 0 && season->PlayoffRound() != round)) {
        if (days >= kMaxDays || !SEASONRUN_Day(season))
            break;
        ++days;
    }
    return days;
}

std::uint64_t SEASONRUN_TablesHash(std::vector<std::uint64_t>* perTable) {
    std::uint64_t h = 1469598103934665603ull;
    std::vector<const char*> tags = {"LSCH", "LGST", "LTSS", "LTPS", "LTEA", "LAWA", "LPSS"};
    // A franchise's own: its managers' books, rosters, contracts, picks,
    // free agents and draft class (the news is stored only when saved).
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (holder && holder->GetFranchise())
        tags.insert(tags.end(), {"GMDA", "LROS", "LPLA", "LDP_", "LFRE", "LRBT"});
    for (const char* tag : tags) {
        std::size_t n = 0;
        // The first call passes no buffer and only asks for the size; the second fills it. A table
        // that cannot be sized is skipped and adds no entry to perTable, so positions there count
        // exported tables, not tags.
        if (VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &n) != VRDB_OK)
            continue;
        std::vector<std::uint8_t> bytes(n);
        VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), bytes.data(), &n);
        for (std::uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        // The hash runs on from table to table, so this is a running value. Where two lists first
        // differ is the first table whose bytes changed, and later entries tell nothing more.
        if (perTable)
            perTable->push_back(h);
    }
    return h;
}

SeasonRunResult SEASONRUN_CreateLeague(int type, const char* name, int rosters, int person) {
    SeasonRunResult result;
    CLeagueSeason* season = SEASONRUN_Create(type, name, 1, 0, person, rosters);
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // SEASONRUN_Create returns null when there is no holder, so testing the season first also
    // guards the use of `holder`.
    if (!season || !holder->GetLeague()->Save()) {
        result.error = LEAGUE_LastError();
        return result;
    }
    result.teams = season->Teams().count;
    for (int t = 0; t < result.teams; ++t) {
        CRoster roster(t);
        int skaters = 0, goalies = 0;
        for (int i = 0; i < roster.GetPlayerCount(); ++i)
            if (roster.IsDressed(i))
                ++(roster.GetPosition(i) == PLAYER_GOALIE ? goalies : skaters);
        // A team counts as dressed with exactly 18 skaters and 2 goalies; 19 and 1 also make 20
        // players but do not count.
        result.dressed += skaters == 18 && goalies == 2;
    }
    // The phase and the hash are read while the league is still open, and the result of closing it
    // decides `ok`.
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
    CLeagueSeason* season = holder->GetSeason();
    result.phase = season ? season->Phase() : 0;
    CLeagueGameRecord first{};
    std::uint16_t firstDay = 0;
    // The first game's fields are filled only if the game and its day can both be read; main
    // prints them only when firstDay is not negative.
    if (season && CLeagueGameReader().ReadGame(0, &first) && season->GetFirstGameDay(&firstDay)) {
        result.firstHome = first.home;
        result.firstAway = first.away;
        result.firstDay = firstDay;
        result.today = season->CurrentDay();
    }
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
    // Saving, closing and loading again before the result is read makes the champion and the hash
    // come from the stored league, not from what was left in memory.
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

SeasonRunResult SEASONRUN_Play(const SeasonPlay& play) {
    const auto started = std::chrono::steady_clock::now();
    SeasonRunResult result;
    const auto fail = [&](const std::string& why, CLeagueSeason* season) {
        result.error = why;
        result.phase = season ? season->Phase() : 0;
        result.seconds = Since(started);
        // Closing an open league here lets a failed run leave the holder without one. The phase
        // has been read by then, because the season belongs to that league.
        if (CLeagueHolder* holder = LEAGUE_GetHolder(); holder && holder->GetLeague())
            holder->CloseLeague();
        return result;
    };
    const bool franchise = play.type == LEAGUE_FRANCHISE;
    // One seed, one franchise: its moves and trades draw from the seed.
    if (franchise)
        RAND_Seed(play.seed);
    CLeagueSeason* season =
        SEASONRUN_Create(play.type, play.name.c_str(), 1, 0, franchise ? play.team : -1);
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!season)
        return fail(LEAGUE_LastError(), nullptr);
    SEASONRUN_AnswerFranchise(franchise ? play.team : -1);
    g_drafted = 0;
    const std::int32_t firstYear = season->Year();
    // A franchise stops on its day, or when its next season has begun.
    const auto going = [&]() {
        // The lambda holds `season` by reference and so follows it across reloads. A franchise
        // without a stop day goes on until the year has changed and the phase is 1: starting from
        // year 2003, it runs through 2003 and on into 2004 until phase 1. Phase 7 ends it in any
        // case.
        if (!franchise)
            return season->Phase() != 7;
        if (season->Phase() == 7)
            return false;
        return play.stopDay ? season->CurrentDay() < play.stopDay
                            : season->Year() == firstYear || season->Phase() != 1;
    };
    while (going()) {
        // The limit is 800 days, or 1600 for a franchise, which runs on into another season.
        if (result.days >= (franchise ? 2 * kMaxDays : kMaxDays))
            return fail("the season did not end", season);
        for (std::int32_t game : TeamGamesToday(season, play.team)) {
            // `played` adds up over all days, so the limit covers the whole run: 0 leaves every
            // game to the simulation and -1 sets no limit.
            if (play.games >= 0 && result.played >= play.games)
                break;
            // The program loads the league from its file and saves it back.
            if (!holder->GetLeague()->Save() || !holder->CloseLeague())
                return fail(std::string("cannot save the league: ") + LEAGUE_LastError(), season);
            const auto match = std::chrono::steady_clock::now();
            const int status = PlayGame(play, game);
            result.matchSeconds += Since(match);
            if (!holder->LoadLeague(play.type, play.name.c_str()))
                return fail(std::string("cannot reload the league: ") + LEAGUE_LastError(),
                            nullptr);
            // The reload made a new season, and the pointer from before the match must not be used
            // any more.
            season = holder->GetSeason();
            CLeagueBoxScore box;
            // A zero exit status is not enough: the game also has to have its statistics in the
            // reloaded league.
            if (status != 0 || !CLeagueGameStatReader().ReadGameStats(game, &box))
                return fail("game " + std::to_string(game) + " was not played and recorded (exit " +
                                std::to_string(status) + ")",
                            season);
            ++result.played;
        }
        // Taken before the day is advanced, because the news is counted for the day just played
        // and CurrentDay may have moved on by then.
        const std::uint16_t today = season->CurrentDay();
        if (!SEASONRUN_Day(season))
            return fail(std::string("a day did not end: ") + LEAGUE_LastError(), season);
        if (franchise)
            CountNews(season, today, &result);
        ++result.days;
    }
    SEASONRUN_AnswerFranchise(-1);
    result.drafted = g_drafted;
    result.year = season->Year();
    std::vector<std::uint64_t> tablesBefore, tablesAfter;
    // Hashed before the save and again after the reload, so that a table which does not survive
    // storage is noticed.
    const std::uint64_t before = SEASONRUN_TablesHash(&tablesBefore);
    if (!holder->GetLeague()->Save() || !holder->CloseLeague() ||
        !holder->LoadLeague(play.type, play.name.c_str()))
        return fail(LEAGUE_LastError(), nullptr);
    season = holder->GetSeason();
    result.phase = season->Phase();
    CLeagueSettingsReader().GetSetting(28, &result.champion);
    result.tables = SEASONRUN_TablesHash(&tablesAfter);
    if (result.tables != before) {
        // Finds the first differing running hash. The number counts from 0 over the exported
        // tables: if all were exported, 2 means LTSS.
        std::size_t first = 0;
        while (first < tablesBefore.size() && first < tablesAfter.size() &&
               tablesBefore[first] == tablesAfter[first])
            ++first;
        return fail("the tables read back differ from those saved, from table " +
                        std::to_string(first),
                    season);
    }
    // For a franchise the stop condition is asked again of the reloaded season, so the stored
    // league itself has to have reached its end point.
    result.ok = franchise ? !going() : result.phase == 7;

    holder->CloseLeague();
    result.seconds = Since(started);
    return result;
}

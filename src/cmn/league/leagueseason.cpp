/*
 * Carries a season league through its life: creation from chosen teams or a fantasy draft,
 * loading, saving, closing, and the quick simulation of its games. Teams, players and settings
 * live in database tables, while the object holds the team list, phase, playoff round and news.
 * Saving therefore writes the object's state out before it stores the table image, and loading
 * takes the image first. Create ends with a save and a load, so a new league starts as a loaded
 * one does. Season types add their own steps through virtual calls such as ApplyCreateSettings,
 * AfterLoad, BeforeSave and AdjustGameContext.
 */
#include "cmn/league/leagueseason.h"

#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguecondition.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/league/quicksim.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timer.h"
#include "lib/tdb/kvlist.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {
char g_currentPath[CLeagueExhibition::kNameSize] = "";
} // namespace

// The pointer leads to the shared buffer itself, so the text behind it changes when another league
// is created or loaded.
const char* LEAGUE_GetCurrentPath() {
    return g_currentPath;
}

CLeagueSeason::CLeagueSeason(int type, int imageNumber)
    : m_type(type), m_imageNumber(imageNumber), m_news(new CLeagueNews) {}

CLeagueSeason::~CLeagueSeason() = default;

// Later stages run only while ok holds, but the clean-up after them runs either way, so a failed
// fill still gives back the id cache, the draft and the stock contracts. The early returns come
// before any of these is taken.
bool CLeagueSeason::Create(const char* path, const CLeagueCreateSettings* settings) {
    if (!settings) {
        LEAGUE_SetError("CLeagueSeason::Create - no creation settings");
        return false;
    }
    // The pointer test skips a caller that hands in g_currentPath itself, since snprintf on
    // overlapping buffers is undefined. A null path keeps the name already held, and a long one is
    // cut to the buffer.
    if (path && path != g_currentPath)
        std::snprintf(g_currentPath, sizeof g_currentPath, "%s", path);
    {
        CKeyValueList keys;
        FillDatabaseKeys(settings, &keys);
        dbManager* manager = dbManager::Get();
        if (!manager || !manager->LoadAux(keys)) {
            LEAGUE_SetError("CLeagueSeason::Create - the league database cannot be loaded");
            return false;
        }
    }
    const std::int32_t* options = settings->options;
    {
        CLeagueSettingsWriter writer;
        writer.SetSetting(LEAGUE_SETTING_PLAYOFFTIEBREAK, options[LOPT_PLAYOFFTIEBREAK]);
        writer.SetSetting(LEAGUE_SETTING_CPUTRADING, options[LOPT_CPUTRADING]);
        writer.SetSetting(LEAGUE_SETTING_OTLOSSPOINTS, options[LOPT_OTLOSS]);
    }
    // Stock contracts must be loaded before either fill, since AssignContract looks each player up
    // in them.
    const bool contracts = UsesContracts();
    if (contracts)
        LEAGUE_LoadStockContracts();
    LEAGUE_BuildPlayerIdCache(true);
    bool ok;
    if (options[LOPT_ROSTERS] == 2) {
        ok = FillFromFantasyDraft(settings);
    } else {
        // The alternative roster set is laid over the stock rosters while the
        // league copies them, then the stock rosters come back.
        if (options[LOPT_ROSTERS] == 1) {
            DB_postjob(DBJOB_SAVEROSTERS, nullptr, 0, true);
            DB_postjob(DBJOB_STOCKROSTERS, nullptr, 0, true);
        }
        ok = FillFromTeams(settings);
        if (options[LOPT_ROSTERS] == 1)
            DB_postjob(DBJOB_RESTOREROSTERS, nullptr, 0, true);
    }
    if (ok)
        ok = ApplyCreateSettings(settings);
    if (ok) {
        CLeagueRulesWriter rules;
        rules.WriteRules(settings->rules);
        // Tweaks start from the database's defaults for levels 0 to 3, while the rules come from
        // the creation settings. A level without defaults is passed over.
        for (int level = 0; level < 4; ++level) {
            std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
            CLeagueTweaksReader reader;
            if (reader.ReadDefaultTweaks(level, tweaks))
                CLeagueTweaksWriter().WriteTweaks(level, tweaks);
        }
        StartCalendar();
    }
    LEAGUE_FreePlayerIdCache();
    // Only a reference the fill took: the pages keep theirs.
    if (m_holdsDraft)
        LEAGUE_Logic().ReleaseFantasyDraft();
    m_holdsDraft = false;
    if (contracts)
        LEAGUE_FreeStockContracts();
    // A new league is written to its files and read back as a loaded one is.
    return ok && Save() && Load(g_currentPath);
}

// Kind folds the online types onto the local ones, so type 11 counts as playoffs and gets mode 6.
// A kind not listed here leaves the keys untouched.
void CLeagueSeason::FillDatabaseKeys(const CLeagueCreateSettings*, CKeyValueList* keys) {
    // The database manager's league mode of each season kind.
    int mode = 0;
    switch (Kind()) {
    case LEAGUE_SEASON:
        mode = 1;
        break;
    case LEAGUE_PLAYOFFS:
        mode = 6;
        break;
    case LEAGUE_TOURNAMENT:
        mode = 7;
        break;
    case LEAGUE_ELITE:
        mode = 4;
        break;
    case LEAGUE_SMLIIGA:
        mode = 3;
        break;
    case LEAGUE_DEL:
        mode = 5;
        break;
    default:
        return;
    }
    keys->SetInt("MODE", mode);
}

void LeagueZRVSeason::FillDatabaseKeys(const CLeagueCreateSettings* settings, CKeyValueList* keys) {
    keys->SetInt("MODE", 1);
    keys->SetInt("SCHEDULE LENGTH", LEAGUE_GamesPerTeam(settings->options[LOPT_SEASONLENGTH]));
}

// Copies each team in list order, then its players one by one, and inserts the roster last, when
// the league's own player indexes are known. A failure returns at once, with the rows added so far
// left in place and m_teams unchanged.
bool CLeagueSeason::FillFromTeams(const CLeagueCreateSettings* settings) {
    const LeagueTeamList& list = settings->teams;
    if (list.count < 0 || list.count > LEAGUE_MAXTEAMS) {
        LEAGUE_SetError("CLeagueSeason::FillFromTeams - %d teams", list.count);
        return false;
    }
    CLeagueRosterInfoReader rosters;
    CLeagueRosterWriter rosterWriter;
    CLeaguePlayerInfoReader players;
    CLeaguePlayerWriter playerWriter;
    for (int i = 0; i < list.count; ++i) {
        const std::int32_t id = list.teams[i];
        const std::int32_t index = AddTeam(id);
        if (index < 0)
            return false;
        auto roster = std::make_unique<CLeagueRosterRecord>();
        *roster = CLeagueRosterRecord{};
        roster->state = 2;
        rosters.ReadStockTeamRoster(id, roster.get());
        int kept = 0;
        for (int p = 0; p < std::clamp<int>(roster->playerCount, 0, LEAGUE_ROSTERPLAYERS); ++p) {
            CLeaguePlayerRecord player{};
            if (!players.ReadGlobalPlayer(roster->players[p], &player))
                continue; // a roster row without a player is left out of the league
            // The contract is set before the copy, because its lookup goes by the stock player
            // index and CopyPlayer should get the finished record.
            if (UsesContracts())
                AssignContract(&player, list.cpu[i] == 0);
            if (!playerWriter.CopyPlayer(&player))
                return false;
            // Rows are closed up in place. kept never passes p, so no unread entry is overwritten:
            // if the second of three players is missing, row 2 moves to slot 1 and the count
            // becomes 2. The index is taken from the record after CopyPlayer, not from the stock
            // roster.
            roster->players[kept] = std::uint16_t(player.playerIndex);
            roster->dressed[kept] = roster->dressed[p];
            roster->jerseys[kept] = roster->jerseys[p];
            roster->captaincy[kept] = roster->captaincy[p];
            std::copy(std::begin(roster->lineSlots[p]), std::end(roster->lineSlots[p]),
                      roster->lineSlots[kept]);
            ++kept;
        }
        roster->playerCount = std::int8_t(kept);
        if (!rosterWriter.InsertTeamRoster(index, *roster))
            return false;
    }
    // The computer flags come from the chosen list, but the ids become league indexes 0 to
    // count-1. This relies on AddTeam handing out indexes in list order from 0.
    m_teams = list;
    for (int i = 0; i < list.count; ++i)
        m_teams.teams[i] = i;
    return true;
}

// A team without an arena is still added; only a refused team row gives -1. The arena is stored
// under the new league index, not the stock id.
std::int32_t CLeagueSeason::AddTeam(std::int32_t id) {
    CLeagueTeamRecord team{};
    CLeagueTeamInfoReader().ReadStockOrCustomTeam(id, &team);
    const std::int32_t index = CLeagueTeamWriter().AddTeamToLeague(team);
    if (index < 0)
        return -1;
    CLeagueArenaRecord arena{};
    if (CLeagueArenaReader().ReadStockOrCustomArena(id, &arena))
        CLeagueArenaWriter().AddArena(index, arena);
    return index;
}

// The players come from the draft's picks and not from a stock roster, so there are no line slots
// to copy: jerseys come from the player records, and the lines are built once all rosters are
// stored. Unlike FillFromTeams, an empty team list is refused.
bool CLeagueSeason::FillFromFantasyDraft(const CLeagueCreateSettings* settings) {
    const LeagueTeamList& list = settings->teams;
    if (list.count <= 0 || list.count > LEAGUE_MAXTEAMS) {
        LEAGUE_SetError("CLeagueSeason::FillFromFantasyDraft - %d teams", list.count);
        return false;
    }
    auto draft = std::make_unique<LeagueFantasyDraft>();
    if (!LEAGUE_Logic().TakeFantasyDraft(list.teams, list.count, draft.get()))
        return false;
    // Set as soon as the draft is taken, so that Create releases it even if a check below fails.
    m_holdsDraft = true;
    // A draft of other teams, or one that gave the teams no players, would
    // make a league whose teams cannot play.
    if (draft->teamCount != list.count || draft->rounds <= 0) {
        LEAGUE_SetError("CLeagueSeason::FillFromFantasyDraft - the draft has %d teams and %d "
                        "rounds for %d teams",
                        draft->teamCount, draft->rounds, list.count);
        return false;
    }
    // Building the draft's pool freed the player id cache.
    LEAGUE_BuildPlayerIdCache(true);
    CLeagueRosterWriter rosterWriter;
    CLeaguePlayerInfoReader players;
    CLeaguePlayerWriter playerWriter;
    // The roster arrays hold LEAGUE_ROSTERPLAYERS entries, so picks of later rounds are dropped.
    const int rounds = std::min<int>(draft->rounds, LEAGUE_ROSTERPLAYERS);
    for (int i = 0; i < draft->teamCount; ++i) {
        const std::int32_t index = AddTeam(draft->teams[i]);
        if (index < 0)
            return false;
        auto roster = std::make_unique<CLeagueRosterRecord>();
        *roster = CLeagueRosterRecord{};
        roster->state = 2;
        int kept = 0;
        for (int j = 0; j < rounds; ++j) {
            CLeaguePlayerRecord player{};
            if (draft->picks[i][j] < 0 || !players.ReadGlobalPlayer(draft->picks[i][j], &player))
                continue; // a pick without a player is left out of the league
            if (UsesContracts())
                AssignContract(&player, list.cpu[i] == 0);
            if (!playerWriter.CopyPlayer(&player))
                return false;
            roster->players[kept] = std::uint16_t(player.playerIndex);
            roster->jerseys[kept] = std::int8_t(player.jersey);
            roster->dressed[kept] = 0;
            ++kept;
        }
        roster->playerCount = std::int8_t(kept);
        if (!rosterWriter.InsertTeamRoster(index, *roster))
            return false;
    }
    m_teams = list;
    for (int i = 0; i < list.count; ++i) {
        m_teams.teams[i] = i;
        LEAGUE_LinePreparer().RebuildLines(i);
    }
    return true;
}

void CLeagueSeason::AssignContract(CLeaguePlayerRecord* player, bool peoplesTeam) {
    const std::int32_t standard = LEAGUE_GetPlayerSalaryValue(player);
    CLeagueContract stock;
    // Without a stock contract the player gets the standard salary and a random term: a random 5
    // gives 5 % 3 + 1 = 3 years.
    if (!LEAGUE_GetStockContract(player->playerIndex, &stock)) {
        player->salary = standard;
        player->contractYears = std::uint8_t(RAND_Next() % 3 + 1);
        return;
    }
    player->salary = stock.salary;
    player->contractYears = std::uint8_t(stock.years);
    // A person's team gets no years on a stock salary below half the standard. With a standard of
    // 2,000,000, a salary of 900,000 doubles to 1,800,000 and the years drop to 0, while at
    // 1,000,000 they stand. The 64-bit product cannot overflow.
    if (peoplesTeam && 2 * std::int64_t(stock.salary) < standard)
        player->contractYears = 0;
}

// The tables come first because LoadSettings queries rows that the image brings in. AfterLoad runs
// last, so a type can build on the team list, phase and round.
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
    // Done whether or not the load succeeded; CloseState undoes both this and the index job.
    LEAGUE_Logic().CreateTradeManager();
    return ok;
}

// SaveTables has to stay last: the settings are written to database rows, and a row changed after
// the image was stored would be missing from it.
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
    LEAGUE_Logic().DestroyTradeManager();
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
        // This writer is a query guard, and the block ends it before SaveUserTeams makes one of
        // its own.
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
    // All teams begin as the computer's, at their own index; LoadUserTeams then clears the flag of
    // those in the stored mask.
    m_teams = {};
    m_teams.count = n;
    for (int i = 0; i < n; ++i) {
        m_teams.teams[i] = i;
        m_teams.cpu[i] = 1;
    }
    LoadUserTeams(&m_teams);
    // A missing row leaves the member at its present value, which in a fresh object is -1 for the
    // round and 0 for the phase.
    settings.GetSetting(LEAGUE_SETTING_PLAYOFFROUND, &m_playoffRound);
    settings.GetSetting(LEAGUE_SETTING_PHASE, &m_phase);
    return true;
}

void CLeagueSeason::SaveUserTeams(const LeagueTeamList& list) {
    // The bits stand for list entries, not team ids: people at entries 0 and 3 give 1 + 8 = 9.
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
    // Mask 9 makes entries 0 and 3 a person's and the others the computer's; without a stored mask
    // all go to the computer. The unsigned cast keeps the sign out of the shift when bit 31 is
    // set.
    for (int i = 0; i < std::clamp(list->count, 0, LEAGUE_MAXTEAMS); ++i)
        list->cpu[i] = (std::uint32_t(mask) >> (i % 32)) & 1u ? 0 : 1;
}

// A round of -1, the value before one is set, writes neither flag, so the caller must initialise
// both.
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

// n counts from 0 and drops only at a person's entry, because && stops at the computer's. With
// flags 1, 0, 0 and n = 1, entry 1 lowers n to 0 and entry 2 is returned.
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
        // A box score that can be read means the game was played, so it is not simulated again.
        if (stats.ReadGameStats(game, &box))
            return false;
    }
    return SimulateGame(game);
}

void CLeagueSeason::ClearStatValues(std::int32_t* block) {
    if (block)
        std::fill(block, block + 10, 0);
}

void CLeagueSeason::GetGameSetup(int game, LeagueGameSetup* out) {
    if (!out)
        return;
    CLeagueGameRecord g{};
    CLeagueGameReader().ReadGame(game, &g);
    out->home = g.home;
    out->away = g.away;
    out->seed = std::int32_t(TIMER_getcount());
    // Team value 10 and game value 2 of each season kind.
    switch (Kind()) {
    case LEAGUE_TOURNAMENT:
        out->teamValue10 = 0, out->gameValue2 = 3;
        break;
    case LEAGUE_ELITE:
        out->teamValue10 = 1, out->gameValue2 = 4;
        break;
    case LEAGUE_SMLIIGA:
        out->teamValue10 = 1, out->gameValue2 = 5;
        break;
    case LEAGUE_DEL:
        out->teamValue10 = 0, out->gameValue2 = 6;
        break;
    default:
        out->teamValue10 = 1, out->gameValue2 = 2;
        break;
    }
    // In phase 3 the value follows the playoff round: round 2 gives 7, and a round outside 1 to 4
    // gives 0. In a phase other than 1, 2 or 3 the caller's value stays.
    if (m_phase == 1 || m_phase == 2)
        out->gameValue3 = 5;
    else if (m_phase == 3)
        out->gameValue3 = m_playoffRound >= 1 && m_playoffRound <= 4 ? 5 + m_playoffRound : 0;
}

void CLeagueSeason::GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) {
    if (!executor || !out)
        return;
    out->arenaTeam = executor->GetTeamValue(0, 0);
    CLeagueArenaRecord arena{};
    if (CLeagueArenaReader().ReadArena(out->arenaTeam, &arena))
        out->kind = out->kind2 = arena.type;
    out->tieBreak = executor->GetOption(10);
    std::int32_t tieBreak = 0;
    // The executor's option 10 holds unless the round is nonzero and a playoff tie-break is
    // stored. A round of -1 counts as nonzero here.
    if (m_playoffRound != 0 &&
        CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_PLAYOFFTIEBREAK, &tieBreak))
        out->tieBreak = tieBreak;
    out->value = 1.0f;
}

bool CLeagueSeason::BuildGameContext(CGameExecutor* executor) {
    // Round 0 gives 0 and rounds 1 to 4 give 1; anything else gives 2, such as the -1 of a league
    // whose round was never set.
    const std::int32_t flag = m_playoffRound == 0                          ? 0
                              : m_playoffRound >= 1 && m_playoffRound <= 4 ? 1
                                                                           : 2;
    if (!LEAGUE_Logic().BuildGameContext(executor, m_year, flag, true))
        return false;
    AdjustGameContext(executor);
    return true;
}

// The executor is requested before the game is checked, so every return after that point releases
// it, even when none became active.
bool CLeagueSeason::SimulateGame(int game) {
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    if (!manager)
        return false;
    manager->CreateExecutor(1);
    CGameExecutor* executor = manager->GetActiveExecutor();
    if (!executor) {
        manager->ReleaseExecutor();
        LEAGUE_SetError("CLeagueSeason::SimulateGame - no executor for game %d", game);
        return false;
    }
    CLeagueGameRecord g{};
    if (!CLeagueGameReader().ReadGame(game, &g) || !TeamInLeague(g.home) || !TeamInLeague(g.away)) {
        // A schedule row of teams this league does not hold is not a game of it.
        manager->ReleaseExecutor();
        LEAGUE_SetError("CLeagueSeason::SimulateGame - game %d is not one of the league", game);
        return false;
    }
    SetUpGame(executor, game);
    // The tie-break and the arena's options apply before the game is played,
    // so that a playoff game cannot end tied.
    LeagueArenaSetup arena{};
    GetArenaSetup(executor, &arena);
    ApplyArenaOptions(executor, arena);
    QUICKSIM_PlayGame(executor);
    LEAGUE_SetSimulatedResult(executor);
    SetUpTeamsAndArena(executor, false);
    // Recording works on the executor, so this has to come after the result is set and before the
    // release.
    OnGameFinished(executor);
    manager->ReleaseExecutor();
    return true;
}

int CLeagueSeason::Kind() const {
    // The online types 9..20 come in pairs of the kinds full season,
    // playoffs, tournament, ELITE, SM_LIIGA and DEL.
    static constexpr int kKinds[6] = {LEAGUE_SEASON, LEAGUE_PLAYOFFS, LEAGUE_TOURNAMENT,
                                      LEAGUE_ELITE,  LEAGUE_SMLIIGA,  LEAGUE_DEL};
    // Two types share each index: 9 and 10 give 0, 11 and 12 give 1, up to 19 and 20 with 5. Other
    // types are their own kind.
    return m_type >= 9 && m_type <= 20 ? kKinds[(m_type - 9) / 2] : m_type;
}

bool CLeagueSeason::TeamInLeague(std::int32_t team) const {
    // A range test is enough, since inside a league the teams are the indexes 0 to count-1.
    return team >= 0 && team < std::clamp(m_teams.count, 0, LEAGUE_MAXTEAMS);
}

// True means the task was handled. An online client's league gets false for task 14, and its
// injuries are not updated here.
bool CLeagueSeason::RunCalendarTask(int type) {
    // The day's end of conditions is every season's; the types add their own tasks.
    if (type == 14 && !IsOnlineClientLeague()) {
        LEAGUE_UpdateInjuries(CurrentDay());
        return true;
    }
    return false;
}

void CLeagueSeason::PostInjuryNews(std::uint16_t day, std::int32_t team, std::int32_t player,
                                   std::int32_t kind, std::int32_t days) {
    if (!m_news)
        return;
    if (kind >= 0 && kind <= 6) {
        m_news->SetFilter(LNEWS_ALL, 0, 0, 0, 0);
        CLeagueNewsItem item{};
        for (std::int32_t i = 0; m_news->GetItem(i, &item); ++i)
            if (item.type == 2 && item.params[2] == player) {
                // Type 2 marks an injury item and params[2] its player, as filled in below. Only
                // the first match goes, and the scan stops there because the list it walks has
                // changed.
                m_news->RemoveItem(i);
                break;
            }
        return;
    }
    CLeagueNewsItem item{};
    item.type = 2;
    item.date = day;
    item.params[0] = std::int16_t(team);
    item.params[2] = std::int16_t(player);
    item.params[3] = std::int16_t(kind);
    item.params[4] = std::int16_t(days);
    item.params[5] = std::int16_t(RAND_Next());
    m_news->AddItem(item);
}

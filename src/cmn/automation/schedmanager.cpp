/*
 * Drives season central for script pages, from name lookup through simulation to the events sent
 * back. GetIDsOfNames turns a member name into an id, Invoke routes it by range, and InvokeCentral
 * answers the members listed here. Simulation is a loop through the message queue: SimToDate or
 * SimRound sets the mode and takes one step, the step queues a day, and the event sent when the
 * jobs are done makes OnLeagueEvent take the next. EnterCentral installs that handler and picks
 * the team, so it comes before simulating. The handler finds its object through g_CentralManager,
 * and the derived managers add to this through the enter, exit, team and GM hooks.
 */
#include "cmn/automation/schedmanager.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gmmanager.h"
#include "cmn/automation/schedmembers.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <vector>

// The manager that OnLeagueEvent acts on, since the queue's handler carries no object of its own.
// It holds no reference: the destructor clears it if it still points at the dying manager.
CZRVSchedManager* g_CentralManager = nullptr;

namespace {

// Offsets from kSchedCentralFirst, not full dispatch ids: GetIDsOfNames adds the base and Invoke
// takes it off again. The values must stay below kSchedViewsFirst - kSchedCentralFirst, or Invoke
// would send them to InvokeViews.
enum CentralMember {
    kCurrentTeam,
    kIsInPlayoffs,
    kEnterCentral,
    kIsInCentral,
    kExitCentral,
    kGetLastGameID,
    kCurrentYear,
    kCurrentMonth,
    kCurrentDay,
    kGetCurrentDateIndex,
    kGetFinalDateIndex,
    kGetDateFromDateIndex,
    kGetNumericDateFromDateIndex,
    kIsScheduleComplete,
    kIsPostSeasonComplete,
    kGetPlayoffRound,
    kIsZRV,
    kIsValidNextGame,
    kHasUserGame,
    kGetNextGame,
    kIsOnlineNextGame,
    kSimNextGame,
    kSimToDate,
    kSimToDateIndex,
    kSimRound,
    kSimStop,
    kSimContinue,
    kNumHumanTeams,
    kHumanControlled,
    kGetControlTypeList,
    kIsOnline,
    kIsCommissioner,
    kAreAllTeamsCheckedIn,
    kUserName,
    kUserPassword,
    kGMManagerInterface,
    kHasSavedGame,
    kLoadSavedGame,
    kDoesNothing, // the members that answer S_OK and write nothing
};

// The names pages may use, each with the case InvokeCentral runs for it. Several names share
// kDoesNothing so that they still resolve and a page using them gets S_OK rather than an unknown
// name.
constexpr sys::DispatchMember kCentralMembers[] = {
    {"CurrentTeam", kCurrentTeam},
    {"IsInPlayoffs", kIsInPlayoffs},
    {"EnterCentral", kEnterCentral},
    {"IsInCentral", kIsInCentral},
    {"ExitCentral", kExitCentral},
    {"GetLastGameID", kGetLastGameID},
    {"CurrentYear", kCurrentYear},
    {"CurrentMonth", kCurrentMonth},
    {"CurrentDay", kCurrentDay},
    {"GetCurrentDateIndex", kGetCurrentDateIndex},
    {"GetFinalDateIndex", kGetFinalDateIndex},
    {"GetDateFromDateIndex", kGetDateFromDateIndex},
    {"GetNumericDateFromDateIndex", kGetNumericDateFromDateIndex},
    {"IsScheduleComplete", kIsScheduleComplete},
    {"IsPostSeasonComplete", kIsPostSeasonComplete},
    {"GetPlayoffRound", kGetPlayoffRound},
    {"IsZRV", kIsZRV},
    {"IsValidNextGame", kIsValidNextGame},
    {"HasUserGame", kHasUserGame},
    {"GetNextGame", kGetNextGame},
    {"IsOnlineNextGame", kIsOnlineNextGame},
    {"SimNextGame", kSimNextGame},
    {"SimToDate", kSimToDate},
    {"SimToDateIndex", kSimToDateIndex},
    {"SimRound", kSimRound},
    {"SimStop", kSimStop},
    {"SimContinue", kSimContinue},
    {"NumHumanTeams", kNumHumanTeams},
    {"HumanControlled", kHumanControlled},
    {"GetControlTypeList", kGetControlTypeList},
    {"isOnline", kIsOnline},
    {"IsCommissioner", kIsCommissioner},
    {"AreAllTeamsCheckedIn", kAreAllTeamsCheckedIn},
    {"UserName", kUserName},
    {"UserPassword", kUserPassword},
    {"GMManagerInterface", kGMManagerInterface},
    {"HasSavedGame", kHasSavedGame},
    {"LoadSavedGame", kLoadSavedGame},
    {"CPUTrading", kDoesNothing},
    {"PlayoffFormat", kDoesNothing},
    {"SimLevel", kDoesNothing},
    {"LineChanges", kDoesNothing},
    {"AllstarFormat", kDoesNothing},
    {"AbortGames", kDoesNothing},
    {"IsScheduleStarted", kDoesNothing},
    {"GetNextSeasonValidity", kDoesNothing},
    {"IsRoundValid", kDoesNothing},
};

// Phases are compared by order as well as for equality: anything below kPlayoffPhase is treated as
// before the playoffs.
constexpr std::int32_t kPlayoffPhase = 3, kCompletePhase = 7;
// Task types looked up in the league's task calendar through taskStart; the checks below run on
// the day their task starts.
constexpr int kSeedingTask = 8, kDraftPickTask = 19, kContractTask = 20;
// The least signed players CheckContracts lets the team go on with. The two limits are separate:
// 17 skaters and 3 goalies make 20 players but still fail.
constexpr int kSkatersNeeded = 18, kGoaliesNeeded = 2;

// A calendar date with month and day counted from 0, as the DATE functions use them here. Pages
// count from 1, so values gain 1 on the way out and lose 1 on the way in: month 8, day 0 is shown
// as 9 and 1.
struct Ymd {
    int year = 0, month = 0, day = 0;
};

Ymd ymdOf(std::uint16_t day) {
    Ymd d;
    DATE_toymd(day, &d.year, &d.month, &d.day, nullptr);
    return d;
}

// The box score itself is thrown away; only whether one could be read matters. Each call is a read
// through the stat reader, so callers put their cheaper tests first.
bool hasBoxScore(std::int32_t game) {
    CLeagueBoxScore box{};
    return CLeagueGameStatReader().ReadGameStats(game, &box);
}

// Today's games in schedule order.
std::vector<CLeagueGameRecord> todaysGames(const CLeagueSeason& season) {
    // The games are copied out of the reader, so a caller may simulate one or fire events while it
    // walks the list.
    const Ymd today = ymdOf(season.CurrentDay());
    CLeagueGameReader reader;
    reader.ReadGamesOfDay(today.day, today.month);
    std::vector<CLeagueGameRecord> games;
    CLeagueGameRecord g{};
    for (std::int32_t i = 0; reader.GetGame(i, &g); ++i)
        games.push_back(g);
    return games;
}

// A game is ruled out by its status or by an existing box score, whichever shows it first. The
// status test stands first because it spares the read.
bool toBePlayed(const CLeagueGameRecord& g) {
    return g.status != 2 && !hasBoxScore(g.game);
}

// First day of a calendar task, as a day index. Both ends start at 0, so a lookup that writes
// nothing gives day 0.
std::uint16_t taskStart(int type) {
    std::uint16_t first = 0, last = 0;
    CLeagueTaskCalendarReader().GetTask(type, &first, &last);
    return first;
}

// The stop events: the page event of each league event that stops a simulation.
const char* stopEventName(std::uint32_t id) {
    // Null means the event is not a stop event, and OnLeagueEvent then ignores it. A new stop
    // event needs a case here and nothing else.
    switch (id) {
    case LEVENT_YEARRESET:
        return "YearReset";
    case LEVENT_TRADEDEADLINE:
        return "TradeDeadline";
    case LEVENT_ENDGAME:
        return "EndGame";
    case LEVENT_BEGINFREEAGENTS:
        return "BeginFreeAgentMonth";
    case LEVENT_ENDFREEAGENTS:
        return "EndFreeAgentMonth";
    case LEVENT_PLAYOFFSWIN:
        return "PlayoffsWin";
    case LEVENT_ROOKIEDRAFT:
        return "RookieDraft";
    case LEVENT_COMPLETED:
        return "LeagueCompleted";
    case LEVENT_PLAYOFFSDETERMINED:
        return "PlayoffsDetermined";
    case LEVENT_TRADEOFFER:
        return "TradeOffer";
    case LEVENT_TVCONTRACT:
        return "TVContract";
    default:
        return nullptr;
    }
}

// Lets go of any game executor still active before central is entered or days or games are
// simulated. Having no executor manager, or no active executor, is a normal state and does
// nothing.
void releaseExecutor() {
    if (CGameExecutorManager* executors = GAMEEXEC_GetManager())
        if (executors->GetActiveExecutor() != nullptr)
            executors->ReleaseExecutor();
}

// Holds a reference while a page handler may run: one that calls back into
// season central, or leaves it, must not pull the manager away mid-step.
class Hold {
public:
    explicit Hold(sys::IDispatch* object) : object_(object) { object_->AddRef(); }
    ~Hold() { object_->Release(); }
    // A copy would release a reference it had not added.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sys::IDispatch* object_;
};

} // namespace

// Helpers shared by the parts of season central.
CLeagueSeason* SCHED_Season() {
    // Null when no league is held. The season is looked up afresh on each call instead of being
    // cached in the manager, so callers must test the result each time.
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

// Gives 0 when there is no league, which matches none of the types IsInPlayoffs looks for.
std::int32_t SCHED_LeagueType() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    return league ? league->GetLeagueType() : 0;
}

sys::HRESULT SCHED_IntOut(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// Builds the list one item at a time; the last argument to COMLIST_AddTextItem says whether more
// follow, so with two items it is true and then false. A failure frees the part already built and
// leaves the result untouched. On success the string is not freed here, as it goes out in the
// result.
sys::HRESULT SCHED_ListOut(const SchedItem* items, int count, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr list = nullptr;
    for (int i = 0; i < count; ++i) {
        const sys::HRESULT hr =
            COMLIST_AddTextItem(items[i].text, items[i].value, &list, i + 1 < count);
        if (!sys::succeeded(hr)) {
            sys::bstr_free(list);
            return hr;
        }
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

// The pointer is borrowed from the argument, with no reference added, so it must not be released
// or kept past the call. A missing argument and one of another type both give null.
sys::IDispatch* SCHED_Object(const sys::Variant* args, int count, int i) {
    return args != nullptr && i < count && args[i].type == sys::Variant::Dispatch ? args[i].object
                                                                                  : nullptr;
}

// False covers a missing argument as well as one that does not convert. Callers turn either into
// DISP_E_BADPARAMCOUNT.
bool SCHED_Arg(const sys::Variant* args, int count, int i, std::int32_t* value) {
    return args != nullptr && i < count && COMVARIANT_ToInt(args[i], value);
}

void SCHED_PutInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// A null text is put as an empty string. The variant belongs to this function, which clears it
// once the put is over.
void SCHED_PutText(sys::IDispatch* page, const char* name, const char* text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text ? text : "");
    COMDISP_PutPropertyByName(page, name, v);
    sys::variant_clear(&v);
}

// Gives an empty string for an id with no text, so callers need no null test.
const char* SCHED_Word(int id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

// Non-null only in a league this machine has joined as a client, so callers use the result both as
// the data and as the test for a joined league.
CLeagueOnlineClientData* SCHED_JoinedClient(CLeagueSeason* season) {
    return season != nullptr && season->IsOnlineClientLeague() ? season->GetOnlineClientData()
                                                               : nullptr;
}

// The range test comes first because -1 stands for no team throughout and must not reach the bit
// test.
bool SCHED_ControlledHere(const CLeagueOnlineClientData& client, std::int32_t team) {
    return team >= 0 && client.TestPendingBit(team);
}

// A manager whose Init fails is given up through Release, not delete, because it is reference
// counted. Callers get either a ready manager, with the reference they own, or null.
CZRVSchedManager* CZRVSchedManager::Create() {
    auto* manager = new (std::nothrow) CZRVSchedManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CZRVSchedManager::~CZRVSchedManager() {
    // A manager that goes while in central takes its handler with it.
    if (inCentral_)
        ExitCentral();
    if (g_CentralManager == this)
        g_CentralManager = nullptr;
}

// Tries this part's table, then the views, the trades and the base class, so a name present in two
// of them resolves to the earlier one. Only the central ids are shifted here; the other finders
// must return ids already inside their own ranges, because Invoke subtracts those bases.
sys::HRESULT CZRVSchedManager::GetIDsOfNames(const char* name, std::int32_t* id) {
    if (sys::succeeded(
            sys::dispatch_find(kCentralMembers, int(std::size(kCentralMembers)), name, id))) {
        *id += kSchedCentralFirst;
        return sys::S_OK;
    }
    if (sys::succeeded(SCHEDVIEWS_Find(name, id)) || sys::succeeded(SCHEDTRADES_Find(name, id)))
        return sys::S_OK;
    return CZRVManagerObject::GetIDsOfNames(name, id);
}

// The ranges are half open and lie end to end: kSchedViewsFirst is the first id that is not
// central's. Ids outside all three go to the base class, the same fallback GetIDsOfNames uses.
sys::HRESULT CZRVSchedManager::Invoke(std::int32_t id, sys::InvokeKind kind,
                                      const sys::Variant* args, int count, sys::Variant* result) {
    if (id >= kSchedCentralFirst && id < kSchedViewsFirst)
        return InvokeCentral(id - kSchedCentralFirst, kind, args, count, result);
    if (id >= kSchedViewsFirst && id < kSchedTradesFirst)
        return InvokeViews(id - kSchedViewsFirst, args, count, result);
    if (id >= kSchedTradesFirst && id < kSchedTradesEnd)
        return InvokeTrades(id - kSchedTradesFirst, args, count, result);
    return CZRVManagerObject::Invoke(id, kind, args, count, result);
}

// League types 2, 11 and 12 count as being in the playoffs before the playoff phase too. In phase
// 1, type 11 gives 1 and type 3 gives 0; in phase 3 both give 1, and in phase 7 both give 0.
std::int32_t CZRVSchedManager::IsInPlayoffs() const {
    const CLeagueSeason* season = SCHED_Season();
    if (season == nullptr)
        return 0;
    const std::int32_t type = SCHED_LeagueType();
    const bool playoffsOnly = type == 2 || type == 11 || type == 12;
    return season->Phase() == kPlayoffPhase || (playoffsOnly && season->Phase() < kPlayoffPhase)
               ? 1
               : 0;
}

// Sets nextGame_ to -1 first, so having no season, no team or no game left all read as no next
// game. It has to run again after anything that moves the day, plays a game or changes the team.
void CZRVSchedManager::UpdateNextGame() {
    nextGame_ = -1;
    CLeagueSeason* season = SCHED_Season();
    const std::int32_t team = CurrentTeam();
    if (season == nullptr || team < 0)
        return;
    // The team's first game from today on that is still to be played.
    CLeagueGameReader reader;
    reader.ReadAllGames();
    const std::uint16_t today = season->CurrentDay();
    // One above the largest 16-bit day, so the first game that qualifies is taken whatever its
    // date.
    std::int32_t best = 0x10000;
    CLeagueGameRecord g{};
    for (std::int32_t i = 0; reader.GetGame(i, &g); ++i) {
        if ((g.home != team && g.away != team) || g.month < 0 || g.month > 11)
            continue;
        std::uint16_t day = 0;
        // Games carry no year. A season runs over two calendar years and months count from 0, so
        // with Year() at 2004 a game in month 9 falls in 2004 and one in month 1 in 2005.
        DATE_fromymd(&day, g.month < 8 ? season->Year() + 1 : season->Year(), g.month, g.day);
        // Skipping a day equal to best keeps the earlier record when two games share a date. The
        // box score read inside toBePlayed comes last, so it runs only for games that would
        // improve the result.
        if (day < today || day >= best || !toBePlayed(g))
            continue;
        best = day;
        nextGame_ = g.game;
    }
}

// In a joined league, holding any team here is enough, whether or not it plays today. Elsewhere a
// human team must have an unplayed game today. RoundStep uses the answer to decide whether a new
// round should wait for the user.
std::int32_t CZRVSchedManager::HasUserGame() const {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr)
        return 0;
    if (const CLeagueOnlineClientData* client = SCHED_JoinedClient(season)) {
        const LeagueTeamList& teams = season->Teams();
        for (int i = 0; i < std::clamp(teams.count, 0, 30); ++i)
            if (SCHED_ControlledHere(*client, teams.teams[i]))
                return 1;
        return 0;
    }
    for (const CLeagueGameRecord& g : todaysGames(*season))
        if ((season->IsHumanTeam(g.home) || season->IsHumanTeam(g.away)) && toBePlayed(g))
            return 1;
    return 0;
}

// Gives -1 outside a joined league. At most 30 entries are looked at, whatever count says.
std::int32_t CZRVSchedManager::LocalTeam() const {
    CLeagueSeason* season = SCHED_Season();
    const CLeagueOnlineClientData* client = SCHED_JoinedClient(season);
    if (client == nullptr)
        return -1;
    // The first team this machine holds; with none, the one whose game it
    // played last.
    const LeagueTeamList& teams = season->Teams();
    for (int i = 0; i < std::clamp(teams.count, 0, 30); ++i)
        if (SCHED_ControlledHere(*client, teams.teams[i]))
            return teams.teams[i];
    return client->GetLastClearedTeam();
}

// Starts central from a known state: no executor, no target and no simulation running. The order
// at the end matters, since UpdateNextGame needs the team chosen just before it, and the derived
// class's hook runs last to find both in place.
void CZRVSchedManager::EnterCentral() {
    inCentral_ = true;
    if (g_CentralManager == nullptr)
        g_CentralManager = this;
    releaseExecutor();
    target_[0] = target_[1] = target_[2] = 0;
    simulating_ = roundMode_ = toPlayoffs_ = false;
    if (CAppMessageQueue* queue = APP_GetMessageQueue()) {
        // Every manager adds the same handler: once is enough.
        queue->RemoveHandler(OnLeagueEvent);
        queue->AddHandler(OnLeagueEvent, 5);
    }
    CLeagueSeason* season = SCHED_Season();
    currentTeam_ = SCHED_JoinedClient(season) != nullptr ? LocalTeam()
                   : season != nullptr                   ? season->GetHumanTeam(0)
                                                         : -1;
    UpdateNextGame();
    OnEnterCentral();
}

// The derived class's hook runs first, while g_CentralManager and the event handler are still in
// place. Once the handler is gone, a finished day no longer leads to another step.
void CZRVSchedManager::ExitCentral() {
    OnExitCentral();
    inCentral_ = false;
    g_JustCreatedLeague = false;
    g_JustLoadedLeague = false;
    g_CentralManager = nullptr;
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->RemoveHandler(OnLeagueEvent);
}

// Returns false only when the season cannot advance. True means a day is on its way, either queued
// now or already waiting, and the step after it comes from OnLeagueEvent.
bool CZRVSchedManager::QueueDay(CLeagueSeason* season) {
    // A day still on the job list ends with event 39, which steps again:
    // queueing another now would run the same day twice.
    if (const JobQueue* jobs = JOBQUEUE_get(); jobs != nullptr && jobs->count > 0)
        return true;
    if (!season->AdvanceDay())
        return false;
    if (CLeagueCommissionerData* commissioner = season->GetCommissionerData())
        commissioner->DropOldGames();
    return true;
}

// The flag and the next game are settled before the event goes out. A page handler can then read
// the new game, or start another simulation without SimToDate turning it away as already running.
void CZRVSchedManager::Finish() {
    simulating_ = false;
    UpdateNextGame();
    FEHOST_FireEvent("SimCompleted");
    Save();
}

void CZRVSchedManager::Step() {
    if (roundMode_)
        RoundStep();
    else
        DateStep();
}

// Runs one round of the date loop: stop for contracts, queue one more day, or finish. The target
// day itself is not played: with a target of index 9 in a month, day index 8 queues a day and
// index 9 finishes.
void CZRVSchedManager::DateStep() {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr) {
        simulating_ = false;
        return;
    }
    const Ymd today = ymdOf(season->CurrentDay());
    // This must come before QueueDay, or the contract day would pass with the roster short. A
    // false result has already cleared simulating_ and fired its own event, so no SimCompleted
    // follows.
    if (!CheckContracts(false))
        return;
    const bool beforeTarget = today.year != target_[0]    ? today.year < target_[0]
                              : today.month != target_[1] ? today.month < target_[1]
                                                          : today.day < target_[2];
    // Keeps the simulation going past the target date until the playoff phase is reached. From
    // then on only the date decides.
    const bool toPlayoffs = toPlayoffs_ && season->Phase() < kPlayoffPhase;
    if (season->Phase() == kPlayoffPhase)
        toPlayoffs_ = false;
    if (simulating_ && (beforeTarget || toPlayoffs)) {
        // A league with no day left sends no event 39: its end-of-league
        // event stops the simulation.
        QueueDay(season);
        return;
    }
    Finish();
}

// Reaching a new round is not enough to stop: if no user team has a game, the simulation runs on.
// Started in round 1 and now in round 2, it finishes if HasUserGame gives 1 and queues another day
// if it gives 0. That call reads games, so it is made only once the round has changed.
void CZRVSchedManager::RoundStep() {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr) {
        simulating_ = false;
        return;
    }
    const bool stop = season->Phase() != kPlayoffPhase ||
                      (season->PlayoffRound() != roundAtStart_ && HasUserGame() != 0);
    if (simulating_ && !stop) {
        QueueDay(season);
        return;
    }
    Finish();
}

// Takes the month and day counted from 1, as pages give them: (2005, 1, 10) is stored as 2005, 0,
// 9. Only the first step is taken here, so S_OK means the simulation was accepted, not that it is
// over.
sys::HRESULT CZRVSchedManager::SimToDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr)
        return sys::S_OK;
    if (season->IsOnlineClientLeague()) {
        // The commissioner's machine advances a joined league.
        FEHOST_FireEvent("SimCompleted");
        return sys::S_OK;
    }
    if (simulating_)
        return sys::S_FALSE; // one simulation at a time
    target_[0] = year;
    target_[1] = month - 1;
    target_[2] = day - 1;
    simulating_ = true;
    roundMode_ = toPlayoffs_ = false;
    releaseExecutor();
    if (season->Phase() < kPlayoffPhase) {
        std::uint16_t targetDay = 0;
        DATE_fromymd(&targetDay, year, month - 1, day - 1);
        // A target later than the date GetFinalDateIndex reports means running on into the
        // playoffs. With the task starting on day 190, a target of 191 is an ordinary date, while
        // 192 sets the flag.
        if (int(targetDay) > int(taskStart(kSeedingTask)) + 1)
            toPlayoffs_ = true;
    }
    // The step may fire a page event at once, through Finish or the contract check, and that
    // handler may release this manager.
    Hold hold(this);
    DateStep();
    return sys::S_OK;
}

// Returns S_FALSE outside the playoff phase or while a simulation is running. The starting round
// must be stored before the first step, which compares against it.
sys::HRESULT CZRVSchedManager::SimRound() {
    releaseExecutor();
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr || season->Phase() != kPlayoffPhase)
        return sys::S_FALSE;
    if (simulating_)
        return sys::S_FALSE;
    roundAtStart_ = season->PlayoffRound();
    roundMode_ = simulating_ = true;
    Hold hold(this);
    RoundStep();
    return sys::S_OK;
}

// A day already queued is not taken back; when it ends, OnLeagueEvent sees the flag clear and
// takes no further step. Target and mode stay as they are, which is what lets SimContinue resume.
void CZRVSchedManager::SimStop() {
    simulating_ = false;
    Save();
}

// Resumes with the target and mode left by the last simulation. With none since EnterCentral the
// target is year 0, so unless the contract check stops it, the step goes straight to Finish and
// the page still gets SimCompleted.
void CZRVSchedManager::SimContinue() {
    simulating_ = true;
    Hold hold(this);
    Step();
}

// True means the league may go on; on any day but the contract task's it is true at once. False
// means simulating_ was cleared and an event fired. The date loop passes false for fireExpiry and
// stops only for a roster that is too small, while the league's contract event passes true and
// also reports contracts that merely ran out.
bool CZRVSchedManager::CheckContracts(bool fireExpiry) {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr || season->CurrentDay() != taskStart(kContractTask))
        return true;
    CRoster roster(CurrentTeam());
    int skaters = 0, goalies = 0;
    bool expired = false;
    for (int i = 0; i < roster.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        roster.GetPlayer(i, &p, 1);
        // A player with no years left counts as expired and not towards the minimum. With 2
        // goalies signed, 20 skaters of whom 3 expired leave 17 and force signing; 22 with 2
        // expired leave 20, which is enough.
        if (p.contractYears == 0)
            expired = true;
        else if (roster.GetPosition(i) == LEAGUE_GOALIEPOSITION)
            ++goalies;
        else
            ++skaters;
    }
    const bool mustSign =
        roster.GetPlayerCount() == 0 || skaters < kSkatersNeeded || goalies < kGoaliesNeeded;
    if (!mustSign && !(expired && fireExpiry))
        return true;
    // Cleared before the event, so a handler that calls SimContinue does not have its flag
    // overwritten afterwards.
    simulating_ = false;
    FEHOST_FireEvent(mustSign ? "MustSignContracts" : "ContractsExpired");
    return false;
}

// Like CheckContracts, true means go on and false means the simulation was stopped and the page
// told. It looks only at the current team's picks, in phase 6 and on the task's first day, and
// with fire false it does not stop anything.
bool CZRVSchedManager::CheckUnsignedDraftPicks(bool fire) {
    CLeagueSeason* season = SCHED_Season();
    if (season == nullptr || season->Phase() != 6 ||
        season->CurrentDay() != taskStart(kDraftPickTask))
        return true;
    CLeagueRosterInfoReader picks;
    picks.ReadDraftPicksOfOwner(CurrentTeam());
    if (picks.DraftPickCount() == 0 || !fire)
        return true;
    simulating_ = false;
    FEHOST_FireEvent("UnsignedDraftPicks");
    return false;
}

// Called by the message queue for league events. The first group drives or checks the current
// manager and is dropped when there is none. The stop events still reach the page without a
// manager; there is just no simulation to stop.
void CZRVSchedManager::OnLeagueEvent(EventNode* node) {
    if (node == nullptr)
        return;
    const std::uint32_t id = APP_MessageId(node);
    CZRVSchedManager* manager = g_CentralManager;
    if (id == LEVENT_JOBSDONE || id == LEVENT_UNSIGNEDPICKS || id == LEVENT_CONTRACTS) {
        if (manager == nullptr)
            return;
        Hold hold(manager);
        if (id == LEVENT_JOBSDONE) {
            // Jobs can finish when no simulation is running, for instance after SimStop, and must
            // not start one.
            if (manager->simulating_)
                manager->Step();
        } else if (id == LEVENT_UNSIGNEDPICKS) {
            manager->CheckUnsignedDraftPicks(true);
        } else {
            manager->CheckContracts(true);
        }
        return;
    }
    const char* name = stopEventName(id);
    if (name == nullptr)
        return;
    if (manager != nullptr) {
        Hold hold(manager);
        // The simulation is stopped and saved before the page hears of the event, so its handler
        // may call SimContinue and have that take effect.
        manager->SimStop();
    }
    FEHOST_FireEvent(name);
}

// The default for managers with no GM part: a null object and S_FALSE. CZRVFranchiseManager
// overrides it.
sys::HRESULT CZRVSchedManager::GMManager(sys::Variant* result) {
    if (result != nullptr)
        *result = sys::Variant::Object(nullptr);
    return sys::S_FALSE;
}

// Answers the central members, with member being the CentralMember value. Season, date and phase
// are read once for all cases. With no season the date is all zeros, so CurrentYear gives 0 while
// CurrentMonth and CurrentDay give 1. Cases that use the season must test it, or test something
// that implies it.
sys::HRESULT CZRVSchedManager::InvokeCentral(int member, sys::InvokeKind kind,
                                             const sys::Variant* args, int count,
                                             sys::Variant* result) {
    CLeagueSeason* season = SCHED_Season();
    const bool put =
        kind == sys::InvokeKind::PropertyPut || kind == sys::InvokeKind::PropertyPutRef;
    auto arg = [&](int i, std::int32_t* v) { return SCHED_Arg(args, count, i, v); };
    const Ymd today = season ? ymdOf(season->CurrentDay()) : Ymd{};
    const std::int32_t phase = season ? season->Phase() : 0;
    switch (member) {
    case kCurrentTeam:
        if (put) {
            std::int32_t team = -1;
            if (!arg(0, &team))
                return sys::DISP_E_BADPARAMCOUNT;
            // UpdateNextGame follows because nextGame_ belongs to the team chosen before.
            currentTeam_ = team;
            UpdateNextGame();
            return sys::S_OK;
        }
        return SCHED_IntOut(CurrentTeam(), result);
    case kIsInPlayoffs:
        return SCHED_IntOut(IsInPlayoffs(), result);
    case kEnterCentral:
        EnterCentral();
        return sys::S_OK;
    case kIsInCentral:
        return SCHED_IntOut(inCentral_ ? 1 : 0, result);
    case kExitCentral:
        ExitCentral();
        return sys::S_OK;
    case kGetLastGameID:
        // What goes out is the next game still to be played, or -1, whatever the member's name
        // suggests.
        return SCHED_IntOut(nextGame_, result);
    case kCurrentYear:
        return SCHED_IntOut(today.year, result);
    case kCurrentMonth:
        return SCHED_IntOut(today.month + 1, result);
    case kCurrentDay:
        return SCHED_IntOut(today.day + 1, result);
    case kGetCurrentDateIndex:
        return SCHED_IntOut(season ? season->CurrentDay() : 0, result);
    case kGetFinalDateIndex:
        // In the playoffs there is no final date, shown by -1. The two date text members accept
        // that value back and give dashes or an empty text for it.
        return SCHED_IntOut(phase == kPlayoffPhase ? -1 : taskStart(kSeedingTask) + 1, result);
    case kGetDateFromDateIndex:
    case kGetNumericDateFromDateIndex: {
        std::int32_t day = 0;
        if (!arg(0, &day))
            return sys::DISP_E_BADPARAMCOUNT;
        if (result == nullptr)
            return sys::E_POINTER;
        char text[128] = "";
        if (member == kGetNumericDateFromDateIndex) {
            if (day == -1) {
                std::snprintf(text, sizeof text, "--/--/--");
            } else {
                const Ymd d = ymdOf(std::uint16_t(day));
                TEXT_FormatDate(text, sizeof text, d.year, d.month, d.day); // from indexes
            }
        } else if (day != -1) {
            // Index 0 means today for the long date only; the numeric form treats it as day 0 of
            // the calendar.
            const Ymd d = day == 0 ? today : ymdOf(std::uint16_t(day));
            TEXT_FormatLongDate(text, sizeof text, d.year, d.month, d.day);
        }
        COMVARIANT_SetText(result, text);
        return sys::S_OK;
    }
    case kIsScheduleComplete:
    case kIsPostSeasonComplete:
        return SCHED_IntOut(phase == kCompletePhase ? 1 : 0, result);
    case kGetPlayoffRound:
        if (phase != kPlayoffPhase) {
            SCHED_IntOut(-1, result);
            return sys::S_FALSE;
        }
        // The season cannot be null here: without one the phase is 0 and the case has already
        // returned.
        return SCHED_IntOut(season->PlayoffRound(), result);
    case kIsZRV:
        return SCHED_IntOut(IsZRV() ? 1 : 0, result);
    case kIsValidNextGame: {
        std::int32_t valid = 0;
        if (season != nullptr)
            for (const CLeagueGameRecord& g : todaysGames(*season))
                if ((g.home == CurrentTeam() || g.away == CurrentTeam()) && toBePlayed(g))
                    valid = 1;
        return SCHED_IntOut(valid, result);
    }
    case kHasUserGame:
        return SCHED_IntOut(HasUserGame(), result);
    case kGetNextGame: {
        sys::IDispatch* page = SCHED_Object(args, count, 0);
        if (season == nullptr || page == nullptr)
            return sys::S_OK;
        // A joined league's game is played on the machine that holds the team.
        if (const CLeagueOnlineClientData* client = SCHED_JoinedClient(season);
            client != nullptr && !SCHED_ControlledHere(*client, CurrentTeam()))
            return sys::S_OK;
        for (const CLeagueGameRecord& g : todaysGames(*season))
            if ((g.home == CurrentTeam() || g.away == CurrentTeam()) && toBePlayed(g)) {
                SCHED_PutInt(page, "HomeTeamID", g.home);
                SCHED_PutInt(page, "AwayTeamID", g.away);
                // Besides filling in the page, this records the game that IsOnlineNextGame looks
                // up, so a page asks for the next game first.
                g_SelectedGameIndex = g.game;
                break;
            }
        return sys::S_OK;
    }
    case kIsOnlineNextGame: {
        std::int32_t online = 0;
        if (season != nullptr &&
            (season->IsCommissionerLeague() || season->IsOnlineClientLeague())) {
            // A chosen index that names no game, or one already played, is
            // no game to go online for.
            CLeagueGameRecord g{};
            if (!CLeagueGameReader().ReadGame(g_SelectedGameIndex, &g) || !toBePlayed(g)) {
                SCHED_IntOut(0, result);
                return sys::S_FALSE;
            }
            // Only a game between two human teams can be online. On the commissioner's machine it
            // is online if either team has its bit set. On a client it is local only when both
            // teams are held here, so holding just one of them gives 1.
            if (season->IsHumanTeam(g.home) && season->IsHumanTeam(g.away)) {
                if (CLeagueCommissionerData* c = season->GetCommissionerData())
                    online = c->TestCheckedBit(g.home) || c->TestCheckedBit(g.away) ? 1 : 0;
                else if (const CLeagueOnlineClientData* client = SCHED_JoinedClient(season))
                    online = SCHED_ControlledHere(*client, g.home) &&
                                     SCHED_ControlledHere(*client, g.away)
                                 ? 0
                                 : 1;
            }
        }
        return SCHED_IntOut(online, result);
    }
    case kSimNextGame: {
        if (season == nullptr)
            return sys::S_OK;
        for (const CLeagueGameRecord& g : todaysGames(*season)) {
            // The same test as toBePlayed, with the team check put between its halves so that box
            // scores are read only for the current team's games.
            if (g.status == 2 || (g.home != CurrentTeam() && g.away != CurrentTeam()) ||
                hasBoxScore(g.game))
                continue;
            releaseExecutor();
            season->SimulateGameIfUnplayed(g.game);
            UpdateNextGame();
            // Either event may run a handler that releases this manager, and Save still has to run
            // on it afterwards.
            Hold hold(this);
            FEHOST_FireEvent("NextGameChanged");
            FEHOST_FireEvent("LeagueStatsChanged");
            Save();
            break;
        }
        return sys::S_OK;
    }
    case kSimToDate: {
        std::int32_t y = 0, m = 0, d = 0;
        if (!arg(0, &y) || !arg(1, &m) || !arg(2, &d))
            return sys::DISP_E_BADPARAMCOUNT;
        return SimToDate(y, m, d);
    }
    case kSimToDateIndex: {
        std::int32_t day = 0;
        if (!arg(0, &day))
            return sys::DISP_E_BADPARAMCOUNT;
        const Ymd d = ymdOf(std::uint16_t(day));
        // Adds the 1 that SimToDate takes off again, since it expects dates as pages write them.
        return SimToDate(d.year, d.month + 1, d.day + 1);
    }
    case kSimRound:
        return SimRound();
    case kSimStop:
        SimStop();
        return sys::S_OK;
    case kSimContinue:
        SimContinue();
        return sys::S_OK;
    case kNumHumanTeams:
        return SCHED_IntOut(season ? season->GetNumHumanTeams() : 0, result);
    // Argument 0 is the team, and a put takes the new state as argument 1. The stored flag is the
    // reverse of the page's: cpu is 0 for a human team, so putting 1 stores 0. In a joined league
    // a get tells whether this machine holds the team, not whether a human somewhere does.
    case kHumanControlled: {
        std::int32_t team = -1, flag = 0;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        if (season == nullptr)
            return put ? sys::S_OK : SCHED_IntOut(0, result);
        LeagueTeamList& teams = season->Teams();
        if (!put) {
            if (const CLeagueOnlineClientData* client = SCHED_JoinedClient(season))
                return SCHED_IntOut(SCHED_ControlledHere(*client, team) ? 1 : 0, result);
            std::int32_t human = 0;
            for (int i = 0; i < teams.count && i < 30; ++i)
                if (teams.teams[i] == team && teams.cpu[i] == 0)
                    human = 1;
            return SCHED_IntOut(human, result);
        }
        if (!arg(1, &flag))
            return sys::DISP_E_BADPARAMCOUNT;
        for (int i = 0; i < teams.count && i < 30; ++i)
            if (teams.teams[i] == team) {
                teams.cpu[i] = flag != 0 ? 0 : 1;
                season->SaveUserTeams(teams);
                // A team handed to the computer must not keep its bit: AreAllTeamsCheckedIn
                // answers 1 only when no bit is set, so a leftover one would keep it at 0.
                if (flag == 0)
                    if (CLeagueCommissionerData* c = season->GetCommissionerData())
                        c->ClearCheckedBit(team);
                break;
            }
        return sys::S_OK;
    }
    case kGetControlTypeList: {
        static constexpr SchedItem kItems[] = {{1, 1148}, {0, 1149}};
        return SCHED_ListOut(kItems, 2, result);
    }
    case kIsOnline:
        return SCHED_IntOut(
            season && (season->IsCommissionerLeague() || season->IsOnlineClientLeague()) ? 1 : 0,
            result);
    case kIsCommissioner:
        // Only a joined client gets 0. A local league, or no league at all, counts as being the
        // commissioner.
        return SCHED_IntOut(season && season->IsOnlineClientLeague() ? 0 : 1, result);
    case kAreAllTeamsCheckedIn: {
        CLeagueCommissionerData* c = season ? season->GetCommissionerData() : nullptr;
        return SCHED_IntOut(c == nullptr || c->NoCheckedBits() ? 1 : 0, result);
    }
    // Argument 0 is the team; a put takes the text as argument 1. Only a league with commissioner
    // data has these fields. Without it the call succeeds and leaves the result untouched.
    case kUserName:
    case kUserPassword: {
        std::int32_t team = -1;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        CLeagueCommissionerData* c = season ? season->GetCommissionerData() : nullptr;
        if (c == nullptr)
            return sys::S_OK;
        const bool name = member == kUserName;
        if (put) {
            if (args == nullptr || count < 2 || args[1].type != sys::Variant::String)
                return sys::DISP_E_TYPEMISMATCH;
            const std::string text = COMBSTR_ToText(args[1].text);
            if (name)
                c->SetUserName(team, text.c_str());
            else
                c->SetUserPassword(team, text.c_str());
            return sys::S_OK;
        }
        if (result == nullptr)
            return sys::E_POINTER;
        // One buffer serves both fields, so kPasswordSize must not grow beyond kNameSize. The zero
        // written at the field's full length ends a value that fills it completely.
        char field[CLeagueCommissionerData::kNameSize + 1] = "";
        if (name)
            c->GetUserName(team, field);
        else
            c->GetUserPassword(team, field);
        field[name ? CLeagueCommissionerData::kNameSize : CLeagueCommissionerData::kPasswordSize] =
            0;
        COMVARIANT_SetText(result, field);
        return sys::S_OK;
    }
    case kGMManagerInterface:
        return GMManager(result);
    case kHasSavedGame:
    case kLoadSavedGame:
        return SCHED_IntOut(0, result);
    case kDoesNothing:
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

// Follows the base class's Create, repeated because new has to name the concrete class.
CZRVTournamentManager* CZRVTournamentManager::Create() {
    auto* manager = new (std::nothrow) CZRVTournamentManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CZRVOtherLeagueManager* CZRVOtherLeagueManager::Create() {
    auto* manager = new (std::nothrow) CZRVOtherLeagueManager;
    if (manager != nullptr && !manager->Init()) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

// gm_ is made only after Init succeeds, so the single null test on it catches a failed Init as
// well as a failed GM manager. A manager that leaves here has gm_ set, and the hooks below rely on
// that.
CZRVFranchiseManager* CZRVFranchiseManager::Create() {
    auto* manager = new (std::nothrow) CZRVFranchiseManager;
    if (manager != nullptr && manager->Init())
        manager->gm_ = CZRVGMManagerObject::Create();
    if (manager != nullptr && manager->gm_ == nullptr) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

// The hook is called here because virtual calls made from the base destructor no longer reach this
// class. It must come before gm_ is released, and gm_ can be null if Create gave up half way.
CZRVFranchiseManager::~CZRVFranchiseManager() {
    // The base's own exit cannot reach this class's part any more.
    OnExitCentral();
    if (gm_)
        gm_->Release();
}

void CZRVFranchiseManager::OnEnterCentral() {
    gm_->EnterCentral();
    gmEntered_ = true;
}

// The flag makes repeated calls harmless: ExitCentral followed by the destructor leaves the GM
// manager's central once, and a manager that was not entered does not leave it at all.
void CZRVFranchiseManager::OnExitCentral() {
    if (gmEntered_)
        gm_->LeaveCentral();
    gmEntered_ = false;
}

// Reads the first human team from the season each time, so a value stored in currentTeam_ does not
// change the answer.
std::int32_t CZRVFranchiseManager::CurrentTeam() const {
    const CLeagueSeason* season = SCHED_Season();
    return season ? season->GetHumanTeam(0) : -1;
}

sys::HRESULT CZRVFranchiseManager::GMManager(sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // The result carries a reference of its own, which the receiver releases; the manager keeps
    // the one it got from Create.
    gm_->AddRef();
    *result = sys::Variant::Object(gm_);
    return sys::S_OK;
}

// Null stands both for a kind with no manager and for a failed Create, so a caller cannot tell the
// two apart. The caller owns the reference on whatever is returned.
CZRVSchedManager* SCHEDMANAGER_CreateForKind(std::int32_t kind) {
    switch (kind) {
    case 3:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14:
        return CZRVSchedManager::Create();
    case 5:
    case 15:
    case 16:
        return CZRVTournamentManager::Create();
    case 7:
        return CZRVFranchiseManager::Create();
    case 8:
    case 9:
    case 10:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
        return CZRVOtherLeagueManager::Create();
    default:
        return nullptr;
    }
}

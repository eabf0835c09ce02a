/*
 * Answers the calls a page makes by name on the general manager's object: office upgrades,
 * contracts, finances, rookie draft, practice days, rankings and grids. GetIDsOfNames turns a name
 * into an id; Invoke checks the arguments for that id and does the work itself or hands it to
 * Rookie, Money, Finances or a grid function. Answers travel back in the result variant, as
 * properties put on a page object, or as grid rows. Between calls the object keeps the intended
 * upgrades, the practice codes and the TV negotiation flag. EnterCentral resets the first two and
 * the draft, so it belongs before calls that use them.
 */
#include "cmn/automation/gmmanager.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gmgrids.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/db_/dbsession.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/leaguelogic/teamfinancials.h"
#include "cmn/leaguelogic/teamratings.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The ids count up from 0 without gaps, so kMemberCount is the number of members and also the
// length the name table must have. Invoke switches on these values.
enum Member : std::int32_t {
    kUserTeam,
    kLastName,
    kFirstName,
    kOfficeStyle,
    kYearsInLeague,
    kGMRating,
    kGMFace,
    kGetRetirementGift,
    kLevel,
    kTeamGMLevel,
    kPoints,
    kIntendedUpgrade,
    kExecuteUpgrades,
    kOfficeLevel,
    kPracticeType,
    kInitPlayerContractGrid,
    kFillPlayerContractGrid,
    kGetPlayerAsk,
    kOfferContract,
    kTotalSalary,
    kAutoSignAllUnsignedContracts,
    kRemoveAllUnsignedContracts,
    kAutoSignUnsignedDraftPicks,
    kRemoveAllUnsignedDraftPicks,
    kGetGMRankings,
    kInitGMRankingsGrid,
    kFillGMRankingsGrid,
    kInitFreeAgentGrid,
    kFillFreeAgentGrid,
    kGetFreeAgentAsk,
    kSignFreeAgent,
    kReleaseToFreeAgent,
    kGetSalaryList,
    kEnterRookieDraft,
    kExitRookieDraft,
    kInitRookieGrid,
    kFillRookieGrid,
    kSignRookie,
    kRookieDraftRound,
    kRookieDraftInfo,
    kAutoRookieDraft,
    kAutoRookiePickOne,
    kRefreshScoutingReport,
    kGetFinancial,
    kGetTeamFinancial,
    kEnterTVContract,
    kExitTVContract,
    kGetTVContract,
    kGetTeamRatings,
    kGetPositionInConference,
    kInitProgressGrid,
    kFillProgressGrid,
    kRefreshProgressGrid,
    kGetNextOpponent,
    kMemberCount
};
// Pairs each name a page may use with its id. A new member needs an entry here, an enumerator
// above and a case in Invoke; without the case the call ends in DISP_E_MEMBERNOTFOUND.
constexpr sys::DispatchMember kMembers[] = {
    {"UserTeam", kUserTeam},
    {"LastName", kLastName},
    {"FirstName", kFirstName},
    {"OfficeStyle", kOfficeStyle},
    {"YearsInLeague", kYearsInLeague},
    {"GMRating", kGMRating},
    {"GMFace", kGMFace},
    {"GetRetirementGift", kGetRetirementGift},
    {"Level", kLevel},
    {"TeamGMLevel", kTeamGMLevel},
    {"Points", kPoints},
    {"IntendedUpgrade", kIntendedUpgrade},
    {"ExecuteUpgrades", kExecuteUpgrades},
    {"OfficeLevel", kOfficeLevel},
    {"PracticeType", kPracticeType},
    {"InitPlayerContractGrid", kInitPlayerContractGrid},
    {"FillPlayerContractGrid", kFillPlayerContractGrid},
    {"GetPlayerAsk", kGetPlayerAsk},
    {"OfferContract", kOfferContract},
    {"TotalSalary", kTotalSalary},
    {"AutoSignAllUnsignedContracts", kAutoSignAllUnsignedContracts},
    {"RemoveAllUnsignedContracts", kRemoveAllUnsignedContracts},
    {"AutoSignUnsignedDraftPicks", kAutoSignUnsignedDraftPicks},
    {"RemoveAllUnsignedDraftPicks", kRemoveAllUnsignedDraftPicks},
    {"GetGMRankings", kGetGMRankings},
    {"InitGMRankingsGrid", kInitGMRankingsGrid},
    {"FillGMRankingsGrid", kFillGMRankingsGrid},
    {"InitFreeAgentGrid", kInitFreeAgentGrid},
    {"FillFreeAgentGrid", kFillFreeAgentGrid},
    {"GetFreeAgentAsk", kGetFreeAgentAsk},
    {"SignFreeAgent", kSignFreeAgent},
    {"ReleaseToFreeAgent", kReleaseToFreeAgent},
    {"GetSalaryList", kGetSalaryList},
    {"EnterRookieDraft", kEnterRookieDraft},
    {"ExitRookieDraft", kExitRookieDraft},
    {"InitRookieGrid", kInitRookieGrid},
    {"FillRookieGrid", kFillRookieGrid},
    {"SignRookie", kSignRookie},
    {"RookieDraftRound", kRookieDraftRound},
    {"RookieDraftInfo", kRookieDraftInfo},
    {"AutoRookieDraft", kAutoRookieDraft},
    {"AutoRookiePickOne", kAutoRookiePickOne},
    {"RefreshScoutingReport", kRefreshScoutingReport},
    {"GetFinancial", kGetFinancial},
    {"GetTeamFinancial", kGetTeamFinancial},
    {"EnterTVContract", kEnterTVContract},
    {"ExitTVContract", kExitTVContract},
    {"GetTVContract", kGetTVContract},
    {"GetTeamRatings", kGetTeamRatings},
    {"GetPositionInConference", kGetPositionInConference},
    {"InitProgressGrid", kInitProgressGrid},
    {"FillProgressGrid", kFillProgressGrid},
    {"RefreshProgressGrid", kRefreshProgressGrid},
    {"GetNextOpponent", kGetNextOpponent},
};
// Catches an enumerator added without a name or the reverse. It compares counts only, so a name
// paired with the wrong id still compiles.
static_assert(std::size(kMembers) == kMemberCount);

// The league setting of the manager's face.
constexpr int kFaceSetting = 29;
// Subtracted from the season's year for YearsInLeague, so a season of 2005 answers 3.
constexpr std::int32_t kFirstLeagueYear = 2002;
// The salaries the pages offer: 300000 to 50000000 in steps of 100000.
constexpr std::int32_t kLowestSalary = 300000, kSalaryStep = 100000;

// Formats an amount for display. The formatter takes 32 bits, so the 64-bit amount is clamped
// first: 3000000000 is shown as 2147483647 rather than wrapping to a negative sum.
std::string money(std::int64_t amount) {
    char text[64] = {};
    TEXT_FormatMoney(text, sizeof text,
                     std::int32_t(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX)), true);
    return text;
}

void putInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// Puts a text property on the page. The variant owns the string made for it, so it is cleared
// after the put whether or not the put succeeded.
void putText(sys::IDispatch* page, const char* name, const std::string& text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text.c_str());
    COMDISP_PutPropertyByName(page, name, v);
    sys::variant_clear(&v);
}

// Reads a whole number from a page property. A property that cannot be read gives 0, which
// Finances takes as "no price entered" and GetGMRankings as "no room for rows".
std::int32_t pageInt(sys::IDispatch* page, const char* name) {
    sys::Variant v;
    std::int32_t value = 0;
    if (sys::succeeded(COMDISP_GetPropertyByName(page, name, &v)))
        COMVARIANT_ToInt(v, &value);
    sys::variant_clear(&v);
    return value;
}

// Null when there is no league holder, so callers test the season before using it.
CLeagueSeason* Season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

bool Playoffs() {
    const CLeagueSeason* season = Season();
    // Phase 3 is the one treated as the playoffs; with no season the answer is false.
    return season && season->Phase() == 3;
}

// Reads a team's manager record. The record is zeroed before anything else, so callers that ignore
// the return value see empty names and zero points when there is no team.
bool ReadGM(std::int32_t team, CLeagueGMRecord* gm) {
    *gm = CLeagueGMRecord{};
    // The reader reports success as 0. A negative team, which is what UserTeam gives without a
    // season, never reaches it.
    return team >= 0 && CLeagueGMInfoReader().ReadGM(team, gm) == 0;
}

// One upgrade level held within 0 to UPGRADE_MAXLEVEL, whatever the record stores. The type is
// used as an index unchecked, so callers must keep it below UPGRADE_COUNT.
std::int32_t Level(const CLeagueGMRecord& gm, int type) {
    return std::clamp(gm.upgrades[type], 0, UPGRADE_MAXLEVEL);
}

// Builds the team's roster anew for each question, so the answer takes in signings and releases
// made by earlier calls. A negative index from FindPlayer means the player is not there.
bool OnRoster(std::int32_t team, std::int32_t player) {
    CRoster roster(team);
    return roster.FindPlayer(player) >= 0;
}

// The day of the year of a page's date (month 1-12, day 1-31); -1 outside.
int DayOfYear(std::int32_t year, std::int32_t month, std::int32_t day) {
    // Checked before the conversion, because month and day are made zero-based below and a 0 would
    // turn into -1.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    std::uint16_t n = 0;
    // The calendar function counts months and days from 0, so 1 January is passed as 0, 0.
    DATE_fromymd(&n, year, month - 1, day - 1);
    const int d = DATE_dayofyear(n);
    // The result indexes practice_, so a day number outside its LEAGUE_PRACTICEDAYS entries is
    // turned into -1 as well.
    return d >= 0 && d < int(LEAGUE_PRACTICEDAYS) ? d : -1;
}

// The team statistics table of the season year sorted by a column: its
// teams from the first row to the last.
std::vector<std::int32_t> TeamsSortedBy(std::int32_t column) {
    // The column of the statistics table that holds the team's number; GetGMRankings reads nTeamID
    // from the same column.
    constexpr std::int32_t kTeamColumn = 9;
    std::vector<std::int32_t> teams;
    CStatsBrain table;
    table.Init(STATS_TEAMS, CLeagueSettingsReader().GetSeasonYear(), 0);
    table.Sort(column, 0, 0);
    for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
        StatsCell cell;
        table.GetRow(r, kTeamColumn, &cell);
        // A cell that is not a whole number still adds an entry, -1, so that positions in the list
        // stay equal to row numbers.
        teams.push_back(cell.type == STATSCELL_INT ? cell.i : -1);
    }
    return teams;
}

// Incomplete lines are filled automatically.
void FillIncompleteLines(std::int32_t team) {
    if (team < 0)
        return;
    CLineBuilder builder;
    builder.Init(team);
    // Lines that already pass the check are left as they are, so a lineup the manager set up
    // himself is not overwritten.
    if (builder.CheckLines() != ROSTER_STATUS_READY)
        builder.AutoFillLines();
    builder.Release();
}

} // namespace

// Gives null when memory runs out instead of throwing, so the caller has to test the pointer.
CZRVGMManagerObject* CZRVGMManagerObject::Create() {
    return new (std::nothrow) CZRVGMManagerObject();
}

CZRVGMManagerObject::CZRVGMManagerObject() = default;

// A negotiation the pages never finished is dropped, not signed.
CZRVGMManagerObject::~CZRVGMManagerObject() = default;

std::uint32_t CZRVGMManagerObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVGMManagerObject::Release() {
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVGMManagerObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

// Starts a visit to the manager's office: no upgrades intended, the practice codes read from the
// league, and the draft released and fetched again so that nothing of an earlier draft carries
// over.
void CZRVGMManagerObject::EnterCentral() {
    std::fill(std::begin(intended_), std::end(intended_), 0);
    std::fill(std::begin(practice_), std::end(practice_), 0);
    {
        // The session lasts for this inner block only and is closed before the draft brain is
        // fetched.
        dbQueryGuard session;
        char text[LEAGUE_PRACTICEDAYS + 1] = {};
        // The buffer has one more character than there are days, which leaves room for a
        // terminator. When the read fails, practice_ keeps the zeros set above.
        if (CLeagueGameReader().ReadPractice(text, sizeof text))
            std::copy(text, text + LEAGUE_PRACTICEDAYS, practice_);
    }
    ROOKIEDRAFT_Release();
    ROOKIEDRAFT_GetBrain();
}

// Only the draft is let go. The intended upgrades and practice codes stay in the object until the
// next EnterCentral resets them.
void CZRVGMManagerObject::LeaveCentral() {
    ROOKIEDRAFT_Release();
}

// The team in the first human slot, or -1 without a season. Code here tests for a negative team
// before reading or changing records.
std::int32_t CZRVGMManagerObject::UserTeam() {
    const CLeagueSeason* season = Season();
    return season ? season->GetHumanTeam(0) : -1;
}

// Turns the sum of the upgrade levels into an office level from 0 to 19, one step for every 4
// levels above 5. A sum of 8 gives 3 / 4 = 0, 9 gives 1 and 27 gives 22 / 4 = 5; from 81 upwards
// the answer stays 19, and sums below 5 are clamped to 0.
std::int32_t CZRVGMManagerObject::OfficeLevel(const std::int32_t (&levels)[UPGRADE_COUNT]) {
    const std::int32_t sum = std::accumulate(std::begin(levels), std::end(levels), 0);
    return std::clamp((sum - 5) / 4, 0, 19);
}

// Sorts a score into five gifts, 0 to 4. The last bound is written with < while the others use <=:
// 7498 gives 2, 7499 and 9498 give 3, and 9499 gives 4.
std::int32_t CZRVGMManagerObject::RetirementGift(std::int32_t score) {
    return score <= 3998 ? 0 : score <= 5998 ? 1 : score <= 7498 ? 2 : score < 9499 ? 3 : 4;
}

std::int32_t CZRVGMManagerObject::IntendedUpgrade(std::int32_t type) const {
    return type >= 0 && type < UPGRADE_COUNT ? intended_[type] : 0;
}

// Sets how many upgrades of one type the manager wants, provided the points cover the wanted
// upgrades of all types together. With 5 points and counts of 2 and 2, raising one to 4 makes 6,
// so the call fails and the 2 stays. Without a manager record there are no points and only a total
// of 0 is accepted.
bool CZRVGMManagerObject::SetIntendedUpgrade(std::int32_t type, std::int32_t count) {
    if (type < 0 || type >= UPGRADE_COUNT || count < 0)
        return false;
    CLeagueGMRecord gm{};
    ReadGM(UserTeam(), &gm);
    const std::int32_t old = intended_[type];
    intended_[type] = count;
    // The new count goes into the array first so that the sum covers it. The sum is 64-bit because
    // a page may send counts large enough to overflow 32 bits.
    const std::int64_t wanted =
        std::accumulate(std::begin(intended_), std::end(intended_), std::int64_t(0));
    if (wanted > std::max(0, gm.upts)) {
        // The total is over the points, so the count from before the call is put back and the
        // array never keeps more than can be paid for.
        intended_[type] = old;
        return false;
    }
    return true;
}

// Hands the wanted upgrades to CGMUpgrades, which takes them one at a time: a count of 3 becomes
// three calls for that type.
bool CZRVGMManagerObject::ExecuteUpgrades() {
    const std::int32_t team = UserTeam();
    if (team < 0)
        return false;
    CGMUpgrades upgrades;
    upgrades.Init(team);
    for (int type = 0; type < UPGRADE_COUNT; ++type)
        for (std::int32_t n = 0; n < intended_[type]; ++n)
            upgrades.AddIntendedUpgrade(type);
    // Cleared before Execute, so the wishes are used up whatever it answers and a second call does
    // not spend points on them again. Without a team the function has already returned and the
    // counts are kept.
    std::fill(std::begin(intended_), std::end(intended_), 0);
    return upgrades.Execute();
}

// Fills a page object with a team's finances, and takes new ticket prices from the same object on
// the way in. A team without a manager record gives S_FALSE and leaves the page untouched.
sys::HRESULT CZRVGMManagerObject::Finances(std::int32_t team, sys::IDispatch* page) {
    if (!page)
        return sys::E_INVALIDARG;
    CLeagueGMRecord gm{};
    if (!ReadGM(team, &gm))
        return sys::S_FALSE;
    CTeamFinancials f(team, Playoffs());
    bool changed = false;
    // The price properties are read before they are overwritten below. Zero, a negative number or
    // a missing property means the page sends no new price, and the current one stands.
    if (const std::int32_t price = pageInt(page, "nSeasonPrice"); price > 0) {
        f.SetSeasonPrice(price);
        changed = true;
    }
    if (const std::int32_t price = pageInt(page, "nPlayoffPrice"); price > 0) {
        f.SetPlayoffPrice(price);
        changed = true;
    }
    // The price is written back from the financials rather than echoed, so the page shows what
    // they hold after the setters ran.
    putInt(page, "nSeasonPrice", f.GetSeasonPrice());
    putInt(page, "nPlayoffPrice", f.GetPlayoffPrice());
    putInt(page, "nAverageAttendace", f.GetAverageAttendance());
    putInt(page, "nNextGameAttendance", f.GetNextGameAttendance());
    putText(page, "nConcessionRevenue", money(f.GetConcessionRevenue()));
    putText(page, "nCurrentExpense", money(f.GetCurrentExpense()));
    putText(page, "nCurrentRevenue", money(f.GetCurrentRevenue()));
    putText(page, "nFacilitiesExpense", money(f.GetFacilitiesExpense()));
    putText(page, "nGameDayRevenue", money(f.GetGameDayRevenue()));
    putText(page, "nOperationCost", money(f.GetOperationCost()));
    putText(page, "nPlayerSalariesExpense", money(f.GetPlayerSalariesExpense()));
    putText(page, "nPlayoffTicketRevenue", money(f.GetPlayoffTicketRevenue()));
    // The projected revenue: what was earned and what the home games left
    // will bring (the year's revenue), not the profit.
    putText(page, "nProjectedRevenue", money(f.GetYearlyRevenue()));
    putText(page, "nStaffExpense", money(f.GetStaffExpense()));
    putText(page, "nSeasonRevenue", money(f.GetSeasonRevenue()));
    putText(page, "nTVContractRevenue", money(f.GetTVContractRevenue()));
    putText(page, "nYearlyExpense", money(f.GetYearlyExpense()));
    putText(page, "nYearlyRevenue", money(f.GetYearlyRevenue()));
    putText(page, "nProjectedProfit", money(f.GetProjectedProfit()));
    // Saving the league is done only when the page sent a price; a plain look at the finances
    // writes nothing.
    if (changed) {
        f.SavePrices();
        CLeagueHolder* holder = LEAGUE_GetHolder();
        if (CLeague* league = holder ? holder->GetLeague() : nullptr) {
            dbQueryGuard session;
            league->Save();
        }
    }
    return sys::S_OK;
}

// Handles the draft calls in two groups. The first switch has those that work without a running
// draft, since they start, end or reload it; the calls after it need an active brain with rounds
// left.
sys::HRESULT CZRVGMManagerObject::Rookie(std::int32_t id, const sys::Variant* args, int count,
                                         sys::Variant* result) {
    const std::int32_t team = UserTeam();
    std::int32_t v[2] = {};
    switch (id) {
    case kEnterRookieDraft: {
        ROOKIEDRAFT_Release();
        CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
        if (!brain || !brain->Reset())
            return sys::S_FALSE;
        // Lets the other teams pick first, so that the page opens with the manager's team to
        // choose.
        ROOKIEDRAFT_PickUntil(brain, team);
        return sys::S_OK;
    }
    case kExitRookieDraft:
        // ExitDraft is meant for a running draft, but the release that follows is done either way,
        // so leaving twice does no harm.
        if (ROOKIEDRAFT_IsActive())
            ROOKIEDRAFT_GetBrain()->ExitDraft();
        ROOKIEDRAFT_Release();
        return sys::S_OK;
    case kRefreshScoutingReport: {
        ROOKIEDRAFT_Release();
        CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
        if (brain) {
            // Scouting is applied for the team on the clock, so the manager's team has to be set
            // before ApplyScouting runs.
            brain->teamOnClock = team;
            brain->ApplyScouting();
        }
        return sys::S_OK;
    }
    default:
        break;
    }
    CRookieDraftBrain* brain = ROOKIEDRAFT_IsActive() ? ROOKIEDRAFT_GetBrain() : nullptr;
    // Without a running draft the answer is ROOKIEDRAFT_ROUNDS, the same number a finished draft
    // gives, so a page can treat both as "nothing left to pick".
    if (id == kRookieDraftRound)
        return COMVARIANT_IntResult(brain ? brain->Round() : ROOKIEDRAFT_ROUNDS, result);
    // The picks need a running draft.
    if (!brain || brain->Round() >= ROOKIEDRAFT_ROUNDS)
        return sys::S_FALSE;
    switch (id) {
    case kSignRookie:
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        // DraftRookie takes no team; the team on the clock says for whom the pick is made.
        brain->teamOnClock = team;
        // The first argument is 1 for the skaters, any other value for the goalies. A refused pick
        // returns before the other teams move, so the manager can choose again.
        if (!brain->DraftRookie(v[0] == 1 ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES, v[1]))
            return sys::S_FALSE;
        ROOKIEDRAFT_PickUntil(brain, team);
        return sys::S_OK;
    case kAutoRookiePickOne:
        brain->teamOnClock = team;
        if (!brain->AutoDraft())
            return sys::S_FALSE;
        ROOKIEDRAFT_PickUntil(brain, team);
        return sys::S_OK;
    case kAutoRookieDraft:
        // The manager's own team is not named here, unlike in the cases above, so the run does not
        // stop to give him the choice.
        ROOKIEDRAFT_PickUntil(brain, -1);
        return sys::S_OK;
    default:
        return sys::E_NOTIMPL;
    }
}

// Handles the calls about salaries, signings and the TV contract, for the manager's own team.
// Answers of 2 from the evaluations mean the offer is accepted, and a contract is written in that
// case alone.
sys::HRESULT CZRVGMManagerObject::Money(std::int32_t id, const sys::Variant* args, int count,
                                        sys::Variant* result) {
    const std::int32_t team = UserTeam();
    std::int32_t v[4] = {};
    revenue_.Init();
    switch (id) {
    case kGetPlayerAsk:
    case kGetFreeAgentAsk: {
        // The arguments are the player and then the page object to fill, so the object is at index
        // 1.
        sys::IDispatch* page = COMARGS_Object(args, count, 1);
        if (!COMARGS_Ints(args, count, 1, v) || !page)
            return sys::DISP_E_TYPEMISMATCH;
        // A free agent and a player on the roster are asked through GetContractAsk; anyone else,
        // such as a pick not yet signed, through GetPlayerAsk.
        const bool contract = id == kGetFreeAgentAsk || OnRoster(team, v[0]);
        const std::int32_t ask =
            contract ? revenue_.GetContractAsk(v[0], team) : revenue_.GetPlayerAsk(v[0], team);
        // The years are drawn at random apart from the ask, so asking again about the same player
        // may show another length.
        putInt(page, "numYears", REVENUE_RandomOneOrTwo());
        putText(page, "nValue", money(ask));
        return sys::S_OK;
    }
    case kOfferContract: {
        if (!COMARGS_Ints(args, count, 4, v))
            return sys::DISP_E_TYPEMISMATCH;
        // The page sends player, years, value and the rookie flag, while the evaluations take the
        // value before the years.
        const std::int32_t player = v[0], years = v[1], value = v[2];
        const bool rookie = v[3] != 0;
        // A rookie is let through because he is not on the roster until he signs; for others a
        // contract can be offered to the team's own players only.
        if (!rookie && !OnRoster(team, player))
            return sys::S_FALSE;
        const int answer = rookie ? revenue_.EvaluateRookieOffer(player, value, years, team)
                                  : revenue_.EvaluateOffer(player, value, years, team);
        if (answer == 2) {
            if (rookie) {
                CGMBrain brain;
                if (brain.Init(team))
                    brain.SignRookie(player, years, value);
            } else {
                revenue_.SignContract(player, value, years);
            }
        }
        return COMVARIANT_IntResult(answer, result);
    }
    case kSignFreeAgent: {
        if (!COMARGS_Ints(args, count, 3, v))
            return sys::DISP_E_TYPEMISMATCH;
        // The third argument is passed ahead of the second, here and in SignFreeAgent below.
        const int answer = revenue_.EvaluateFreeAgentOffer(v[0], v[2], v[1], team);
        std::int32_t signedUp = answer;
        if (answer == 2) {
            CGMBrain brain;
            // A player who is no longer in the pool, or a full roster, is
            // not signed: the page is told the offer was not taken.
            if (!brain.Init(team) || !brain.SignFreeAgent(v[0], v[2], v[1], true))
                signedUp = 0;
        }
        return COMVARIANT_IntResult(signedUp, result);
    }
    case kReleaseToFreeAgent: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        // Keeps a page from releasing a player who belongs to another team.
        if (!OnRoster(team, v[0]))
            return sys::S_FALSE;
        CGMBrain brain;
        if (!brain.Init(team))
            return sys::S_FALSE;
        return COMVARIANT_IntResult(brain.ReleaseToFreeAgent(v[0]), result);
    }
    case kAutoSignAllUnsignedContracts:
    case kAutoSignUnsignedDraftPicks: {
        CGMBrain brain;
        if (!brain.Init(team))
            return sys::S_FALSE;
        if (id == kAutoSignAllUnsignedContracts)
            brain.AutoSignAllUnsignedContracts();
        else
            brain.AutoSignUnsignedDraftPicks();
        return sys::S_OK;
    }
    case kTotalSalary: {
        CTeamFinancials f(team, Playoffs());
        return COMVARIANT_TextResult(money(f.GetPlayerSalariesExpense()).c_str(), result);
    }
    case kEnterTVContract:
        // tv_ records that a negotiation is open. Entering again does not start a second one, and
        // leaving without having entered does nothing; both still report success.
        if (!tv_ && team >= 0) {
            revenue_.EnterTVContract(team);
            tv_ = true;
        }
        return sys::S_OK;
    case kExitTVContract:
        if (tv_) {
            revenue_.ExitTVContract();
            tv_ = false;
        }
        return sys::S_OK;
    case kGetTVContract: {
        sys::IDispatch* page = COMARGS_Object(args, count, 0);
        if (!page)
            return sys::DISP_E_TYPEMISMATCH;
        if (!tv_)
            return sys::S_FALSE;
        // The contract is kept in millions: 35 is shown as 35000000. It is widened to 64 bits
        // before the multiplication because anything from 2148 upwards would overflow 32 bits.
        putText(page, "nValue", money(std::int64_t(revenue_.GetTVContract()) * 1000000));
        return sys::S_OK;
    }
    default:
        return sys::E_NOTIMPL;
    }
}

// Carries out one member for a page. Values come first in the argument list and the page object or
// grid, where there is one, follows them, so its index equals the number of values. Wrong
// arguments give DISP_E_TYPEMISMATCH, while S_FALSE means that the call was understood but could
// not be done.
sys::HRESULT CZRVGMManagerObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                         const sys::Variant* args, int count,
                                         sys::Variant* result) {
    const bool put = COMINVOKE_IsPut(kind);
    const std::int32_t team = UserTeam();
    std::int32_t v[4] = {};
    CLeagueGMRecord gm{};
    switch (id) {
    case kUserTeam:
        // Without a team the call succeeds and the result is left as it came in.
        return team >= 0 ? COMVARIANT_IntResult(team, result) : sys::S_OK;
    case kLastName:
    case kFirstName:
        ReadGM(team, &gm);
        // The names are fixed-size arrays, so the last character is forced to zero before they are
        // used as C strings.
        gm.firstName[sizeof gm.firstName - 1] = gm.lastName[sizeof gm.lastName - 1] = 0;
        return COMVARIANT_TextResult(id == kLastName ? gm.lastName : gm.firstName, result);
    case kOfficeStyle:
        ReadGM(team, &gm);
        return COMVARIANT_IntResult(gm.osty, result);
    case kYearsInLeague: {
        const CLeagueSeason* season = Season();
        return COMVARIANT_IntResult(season ? season->Year() - kFirstLeagueYear : 0, result);
    }
    case kGMRating:
        // The manager's prestige.
        ReadGM(team, &gm);
        return COMVARIANT_IntResult(gm.ppts, result);
    case kGMFace: {
        std::int32_t face = 0;
        CLeagueSettingsReader().GetSetting(kFaceSetting, &face);
        return COMVARIANT_IntResult(face, result);
    }
    case kGetRetirementGift:
        ReadGM(team, &gm);
        return COMVARIANT_IntResult(RetirementGift(gm.epts), result);
    case kLevel:
    case kTeamGMLevel: {
        // Level takes the type alone and uses the manager's team; TeamGMLevel takes a team and
        // then the type.
        const bool any = id == kTeamGMLevel;
        if (!COMARGS_Ints(args, count, any ? 2 : 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        const std::int32_t type = any ? v[1] : v[0];
        if (type < 0 || type >= UPGRADE_COUNT || !ReadGM(any ? v[0] : team, &gm))
            return sys::S_FALSE;
        return COMVARIANT_IntResult(Level(gm, type), result);
    }
    case kPoints:
        ReadGM(team, &gm);
        return COMVARIANT_IntResult(std::max(0, gm.upts), result);
    case kIntendedUpgrade:
        if (!COMARGS_Ints(args, count, put ? 2 : 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        // Checked here because the read below indexes intended_ directly.
        if (v[0] < 0 || v[0] >= UPGRADE_COUNT)
            return sys::S_FALSE;
        if (!put)
            return COMVARIANT_IntResult(intended_[v[0]], result);
        // A count the points do not cover keeps the old one.
        SetIntendedUpgrade(v[0], v[1]);
        return sys::S_OK;
    case kExecuteUpgrades:
        return ExecuteUpgrades() ? sys::S_OK : sys::S_FALSE;
    case kOfficeLevel: {
        ReadGM(team, &gm);
        std::int32_t levels[UPGRADE_COUNT];
        // The levels are clamped one by one before they are added up, so one bad value in the
        // record cannot distort the sum. Without a record they are zeros and the office level is
        // 0.
        for (int u = 0; u < UPGRADE_COUNT; ++u)
            levels[u] = Level(gm, u);
        return COMVARIANT_IntResult(OfficeLevel(levels), result);
    }
    case kPracticeType: {
        // Year, month and day, and for a put the practice code as a fourth value.
        if (!COMARGS_Ints(args, count, put ? 4 : 3, v))
            return sys::DISP_E_TYPEMISMATCH;
        const int day = DayOfYear(v[0], v[1], v[2]);
        if (day < 0)
            return sys::S_FALSE;
        // Codes are stored as char, which may be signed; reading through an unsigned byte gives
        // 200 back as 200 and not as -56.
        if (!put)
            return COMVARIANT_IntResult(std::uint8_t(practice_[day]), result);
        practice_[day] = char(v[3]);
        dbQueryGuard session;
        // The codes of the whole year are written each time, not just the changed day, so
        // practice_ must have been loaded by EnterCentral or the other days are overwritten.
        return CLeagueScheduleWriter().SetPractice(practice_) ? sys::S_OK : sys::S_FALSE;
    }
    case kRemoveAllUnsignedContracts:
    case kRemoveAllUnsignedDraftPicks:
        return sys::S_OK;
    case kGetSalaryList: {
        if (!result)
            return sys::E_POINTER;
        sys::Bstr list = nullptr;
        // Each entry carries the formatted amount as its text and the plain number as its value.
        // Up to 50000000 that makes 498 entries.
        for (std::int32_t s = kLowestSalary; s <= REVENUE_MAXSALARY; s += kSalaryStep) {
            const sys::HRESULT hr = COMLIST_AddItem(money(s).c_str(), s, &list, true);
            if (!sys::succeeded(hr)) {
                // The list belongs to this function until it is handed over in the result, so a
                // failure half-way has to free what was built.
                sys::bstr_free(list);
                return hr;
            }
        }
        // Releases whatever the caller's variant held before it is overwritten; the result then
        // owns the list.
        sys::variant_clear(result);
        *result = sys::Variant::Text(list);
        return sys::S_OK;
    }
    case kGetPlayerAsk:
    case kGetFreeAgentAsk:
    case kOfferContract:
    case kSignFreeAgent:
    case kReleaseToFreeAgent:
    case kAutoSignAllUnsignedContracts:
    case kAutoSignUnsignedDraftPicks:
    case kTotalSalary:
    case kEnterTVContract:
    case kExitTVContract:
    case kGetTVContract:
        return Money(id, args, count, result);
    case kEnterRookieDraft:
    case kExitRookieDraft:
    case kSignRookie:
    case kRookieDraftRound:
    case kAutoRookieDraft:
    case kAutoRookiePickOne:
    case kRefreshScoutingReport:
        return Rookie(id, args, count, result);
    case kGetFinancial:
        return Finances(team, COMARGS_Object(args, count, 0));
    case kGetTeamFinancial:
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        return Finances(v[0], COMARGS_Object(args, count, 1));
    case kGetTeamRatings: {
        sys::IDispatch* page = COMARGS_Object(args, count, 1);
        if (!COMARGS_Ints(args, count, 1, v) || !page)
            return sys::DISP_E_TYPEMISMATCH;
        // The ratings rate a team that can play.
        FillIncompleteLines(v[0]);
        // The ratings are read between Compute, which works them out, and Release.
        CTeamRatings ratings;
        ratings.Init(v[0]);
        ratings.Compute();
        putInt(page, "Overall", ratings.overall);
        putInt(page, "Scoring", ratings.scoring);
        putInt(page, "Defense", ratings.defence);
        putInt(page, "Checking", ratings.checking);
        putInt(page, "Powerplay", ratings.powerPlay);
        putInt(page, "Goaltending", ratings.goaltending);
        ratings.Release();
        return sys::S_OK;
    }
    case kInitPlayerContractGrid:
    case kFillPlayerContractGrid: {
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, 0));
        if (!grid)
            return sys::S_FALSE;
        if (id == kInitPlayerContractGrid)
            GMGRID_InitContracts(grid);
        else
            GMGRID_FillContracts(grid, team);
        // COMGRID_Take hands over a reference, given back here. Returns before this point happen
        // only when no grid was taken.
        grid->Release();
        return sys::S_OK;
    }
    case kInitFreeAgentGrid:
    case kFillFreeAgentGrid:
    case kInitRookieGrid:
    case kFillRookieGrid: {
        const bool init = id == kInitFreeAgentGrid || id == kInitRookieGrid;
        // The init calls send one value and the fill calls two, with the grid right after them.
        // For a fill it is the second value that chooses the players.
        const int values = init ? 1 : 2;
        if (!COMARGS_Ints(args, count, values, v))
            return sys::DISP_E_TYPEMISMATCH;
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, values));
        if (!grid)
            return sys::S_FALSE;
        if (id == kInitFreeAgentGrid)
            GMGRID_InitFreeAgents(grid, v[0]);
        else if (id == kFillFreeAgentGrid)
            GMGRID_FillFreeAgents(grid, v[1]);
        else if (id == kInitRookieGrid)
            GMGRID_InitRookies(grid, v[0]);
        else
            GMGRID_FillRookies(grid, team, v[1] != 0);
        grid->Release();
        return sys::S_OK;
    }
    case kInitGMRankingsGrid:
    case kFillGMRankingsGrid: {
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, 0));
        if (!grid)
            return sys::S_FALSE;
        if (id == kInitGMRankingsGrid)
            GMGRID_InitRankings(grid);
        else
            GMGRID_FillRankings(grid);
        grid->Release();
        return sys::S_OK;
    }
    case kInitProgressGrid:
    case kFillProgressGrid:
    case kRefreshProgressGrid: {
        // (isHome, position), (isHome, teamID, position) or (position),
        // then the grid. The rows are always the manager's own team's.
        const int values = id == kInitProgressGrid ? 2 : id == kFillProgressGrid ? 3 : 1;
        if (!COMARGS_Ints(args, count, values, v))
            return sys::DISP_E_TYPEMISMATCH;
        sys::IDispatch* object = COMARGS_Object(args, count, values);
        IPageGrid* grid = COMGRID_Take(object);
        if (!grid)
            return sys::S_FALSE;
        const bool home = v[0] != 0;
        // The position is the last value in all three layouts: index 1 for init, 2 for fill and 0
        // for refresh.
        const std::int32_t position = v[values - 1];
        if (id == kInitProgressGrid) {
            FillIncompleteLines(team);
            GMGRID_InitProgress(grid, team, home, position);
        } else {
            if (id == kFillProgressGrid)
                GMGRID_FillProgress(grid, team, home, position, Playoffs());
            // A refresh sorts the rows already there without filling them again. The numbering has
            // to follow the sort, or the row numbers would move with the players.
            GMGRID_SortProgress(grid, position);
            COMGRID_NumberRows(object, 0);
        }
        grid->Release();
        return sys::S_OK;
    }
    case kGetGMRankings: {
        sys::IDispatch* page = COMARGS_Object(args, count, 0);
        if (!page)
            return sys::DISP_E_TYPEMISMATCH;
        // NumGM works in both directions: the page sends the room in its aGM array and gets back
        // the number of managers. With room for 10 and 30 rows, the first 10 are written.
        const std::int32_t capacity = std::max(0, pageInt(page, "NumGM"));
        CStatsBrain table;
        table.Init(STATS_GMS, CLeagueSettingsReader().GetSeasonYear(), 0);
        const std::int32_t n = std::min(table.GetRowCount(), capacity);
        // Maps the property names of an aGM element to columns of the managers' table. The cell's
        // own type decides how a value is put, and decimals are cut off.
        static constexpr struct {
            const char* name;
            std::int32_t column;
        } kFields[] = {{"Name", 124},        {"Exp", 126},     {"nTeamID", 9},
                       {"nAttendance", 150}, {"nProfit", 151}, {"Upg", 128}};
        for (std::int32_t i = 0; i < n; ++i) {
            sys::IDispatch* element = nullptr;
            COMDISP_GetArrayElementObject(page, "aGM", i, &element);
            if (!element)
                continue;
            for (const auto& f : kFields) {
                StatsCell cell;
                table.GetRow(i, f.column, &cell);
                if (cell.type == STATSCELL_TEXT)
                    putText(element, f.name,
                            std::string(cell.text, strnlen(cell.text, sizeof cell.text)));
                else if (cell.type == STATSCELL_INT)
                    putInt(element, f.name, cell.i);
                else if (cell.type == STATSCELL_FLOAT)
                    putInt(element, f.name, std::int32_t(cell.f));
            }
        }
        putInt(page, "NumGM", n);
        return sys::S_OK;
    }
    case kGetPositionInConference: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        constexpr std::int32_t kConferenceColumn = 81, kConferenceTeams = 15;
        const std::vector<std::int32_t> teams = TeamsSortedBy(kConferenceColumn);
        const auto at = std::find(teams.begin(), teams.end(), v[0]);
        if (at == teams.end())
            return sys::S_OK;
        // Relies on the sort placing the conferences one after the other in blocks of 15. Row 17
        // is then 17 % 15 + 1 = third in the second conference. A team that is not in the table
        // leaves the result untouched.
        return COMVARIANT_IntResult(std::int32_t(at - teams.begin()) % kConferenceTeams + 1,
                                    result);
    }
    // Fills the aInfo array for one round, with an entry per team in picking order. During a draft
    // it gives the pick's owner and player; otherwise the expected order with empty player names.
    case kRookieDraftInfo: {
        sys::IDispatch* page = COMARGS_Object(args, count, 1);
        if (!COMARGS_Ints(args, count, 1, v) || !page)
            return sys::DISP_E_TYPEMISMATCH;
        std::int32_t teams = 0;
        CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_TEAMCOUNT, &teams);
        putInt(page, "nNumTeams", teams);
        const CRookieDraftBrain* brain = ROOKIEDRAFT_IsActive() ? ROOKIEDRAFT_GetBrain() : nullptr;
        // Before the draft: its order, the fewest points first.
        std::vector<std::int32_t> order;
        if (!brain) {
            order = TeamsSortedBy(STATSCOL_POINTS);
            std::reverse(order.begin(), order.end());
        }
        for (std::int32_t i = 0; i < teams; ++i) {
            sys::IDispatch* element = nullptr;
            COMDISP_GetArrayElementObject(page, "aInfo", i, &element);
            if (!element)
                continue;
            std::string name;
            std::int32_t owner = -1;
            if (brain) {
                // The last argument chooses what is asked of the pick: 0 for the team that owns
                // it, 1 for the player taken.
                owner = brain->GetPickPlayer(v[0], i, 0);
                const std::int32_t player = brain->GetPickPlayer(v[0], i, 1);
                for (const CLeaguePlayerRecord& p : brain->Records())
                    if (player >= 0 && p.playerIndex == player) {
                        char text[96];
                        // Makes an initial and a last name, such as "J. Smith". The last name is
                        // cut at 32 characters, so the text fits the buffer.
                        std::snprintf(text, sizeof text, "%c. %.32s", p.firstName[0], p.lastName);
                        name = text;
                    }
            } else if (std::size_t(i) < order.size()) {
                owner = order[std::size_t(i)];
            }
            putInt(element, "nTeam", owner);
            putText(element, "nPlayer", name);
        }
        return sys::S_OK;
    }
    // Looks for a team's next opponent from the current day through 13 days ahead and answers -1
    // when there is none. An argument of -1 stands for the manager's own team.
    case kGetNextOpponent: {
        if (!COMARGS_Ints(args, count, 1, v))
            return sys::DISP_E_TYPEMISMATCH;
        const std::int32_t who = v[0] == -1 ? team : v[0];
        const CLeagueSeason* season = Season();
        std::int32_t opponent = -1;
        for (int d = 0; d < 14 && season && opponent < 0; ++d) {
            int month = 0, day = 0;
            DATE_toymd(std::uint16_t(season->CurrentDay() + d), nullptr, &month, &day, nullptr);
            CLeagueGameReader games;
            games.ReadUnplayedGamesOfDay(day, month);
            CLeagueGameRecord g{};
            for (std::int32_t i = 0; opponent < 0 && games.GetGame(i, &g); ++i) {
                CLeagueBoxScore box{};
                // Passes over games with status 2, games of other teams, and games that already
                // have stored statistics. The statistics are looked up last, so they are read only
                // for the team's own games.
                if (g.status == 2 || (g.home != who && g.away != who) ||
                    CLeagueGameStatReader().ReadGameStats(g.game, &box))
                    continue;
                // The opponent is the other side of the game: with 4 at home to 9, team 4 gets 9
                // and team 9 gets 4. Setting it ends both loops, so the earliest day wins.
                opponent = g.home == who ? g.away : g.home;
            }
        }
        return COMVARIANT_IntResult(opponent, result);
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

// Season central's trade, free-agent and draft members: the phase windows,
// trade partners and proposals, the pending offer of a computer team, the
// frames of the free-agent and draft grids and the roster limits. The
// franchise's own signing and drafting belong to its general-manager object.
#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/schedmanager.h"
#include "cmn/automation/schedmembers.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/trademanager.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/calendar.h"

#include <iterator>
#include <string>

namespace {

// Each value is both a case label of InvokeTrades and an offset from kSchedTradesFirst, so
// kProposeTrade, the sixth, answers to id 3405. The values run from 0 to 21, which keeps the ids
// well below kSchedTradesEnd.
enum TradeMember {
    kInSignFreeAgents,
    kInRookieDraft,
    kCanSignFreeAgent,
    kTeamCanTrade,
    kGetTradeDeadlineDateIndex,
    kProposeTrade,
    kGetTradeOffered,
    kGetTradePending,
    kAcceptTradePending,
    kRejectTradePending,
    kGetTradeFilterList,
    kGetNextTradeReport,
    kGetNextIMSReport,
    kGetDraftPickShortDescription,
    kInitFreeAgentsRosterGrid,
    kFillFreeAgentsRosterGrid,
    kCompleteSignFreeAgents,
    kGetPlayersNeeded,
    kInitDraftRosterGrid,
    kFillDraftRosterGrid,
    kRefused,     // S_FALSE, nothing written
    kDoesNothing, // S_OK, nothing written
};

// Several names may share one member: those mapped to kRefused or kDoesNothing are still found by
// name, so a page that calls them gets a status back and not an unknown-name error.
constexpr sys::DispatchMember kTradeMembers[] = {
    {"InSignFreeAgents", kInSignFreeAgents},
    {"InRookieDraft", kInRookieDraft},
    {"CanSignFreeAgent", kCanSignFreeAgent},
    {"TeamCanTrade", kTeamCanTrade},
    {"GetTradeDeadlineDateIndex", kGetTradeDeadlineDateIndex},
    {"ProposeTrade", kProposeTrade},
    {"GetTradeOffered", kGetTradeOffered},
    {"GetTradePending", kGetTradePending},
    {"AcceptTradePending", kAcceptTradePending},
    {"RejectTradePending", kRejectTradePending},
    {"GetTradeFilterList", kGetTradeFilterList},
    {"GetNextTradeReport", kGetNextTradeReport},
    {"GetNextIMSReport", kGetNextIMSReport},
    {"GetDraftPickShortDescription", kGetDraftPickShortDescription},
    {"InitFreeAgentsRosterGrid", kInitFreeAgentsRosterGrid},
    {"FillFreeAgentsRosterGrid", kFillFreeAgentsRosterGrid},
    {"CompleteSignFreeAgents", kCompleteSignFreeAgents},
    {"GetPlayersNeeded", kGetPlayersNeeded},
    {"InitDraftRosterGrid", kInitDraftRosterGrid},
    {"FillDraftRosterGrid", kFillDraftRosterGrid},
    {"GetRookieDraftTeamPositions", kRefused},
    {"InitRookieDraft", kRefused},
    {"AutoRookieDraftOnePick", kRefused},
    {"AutoCompleteRookieDraft", kRefused},
    {"InitSignFreeAgents", kRefused},
    {"SignFreeAgents", kRefused},
    {"GetFreeAgentsInTalk", kRefused},
    {"RemoveFreeAgentFromTalk", kRefused},
    {"AddFreeAgentToTalk", kDoesNothing},
    {"IsTradePending", kDoesNothing},
    {"GetTeamReport", kDoesNothing},
    {"DraftRookieToTeam", kDoesNothing},
    {"RookieDraftNextPick", kDoesNothing},
    {"RookieDraftRound", kDoesNothing},
    {"HumanControlledInDraft", kDoesNothing},
};

// Stands for a team number where a trade side is the pool. TeamList in the league views writes the
// same 10000 into the partner list, so the two must stay equal.
constexpr std::int32_t kFreeAgentPool = 10000;
constexpr int kTradeDeadlineTask = 11;
constexpr std::uint32_t kAcceptOffer = 51, kRejectOffer = 52;

// The offered trade into the page's "TradeSide" array: each side's team and
// its non-empty items.
void writeOffer(sys::IDispatch* page) {
    // The offer is read by reference from the trade manager, so the page shows what is pending at
    // the moment of the call.
    const CTradeOffer& offer = TRADE_PendingOffer();
    for (int s = 0; s < 2; ++s) {
        sys::IDispatch* side = nullptr;
        // A side the page does not provide is skipped and the other one is still written.
        if (!sys::succeeded(COMDISP_GetArrayElementObject(page, "TradeSide", s, &side)) ||
            side == nullptr)
            continue;
        SCHED_PutInt(side, "TeamID", offer.teams[s]);
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& item = offer.Item(s, k);
            // Items keep their slot number: with slots 0 and 2 filled, "Player" elements 0 and 2
            // are written and element 1 keeps whatever the page had there.
            if (!item.IsPick() && !item.IsPlayer())
                continue;
            sys::IDispatch* element = nullptr;
            if (!sys::succeeded(COMDISP_GetArrayElementObject(side, "Player", k, &element)) ||
                element == nullptr)
                continue;
            // IsDraftPick tells the page which fields count. A pick sets its round and the team it
            // came from, a player only PlayerID, and the fields of the other kind are not reset.
            if (item.IsPick()) {
                SCHED_PutInt(element, "IsDraftPick", 1);
                SCHED_PutInt(element, "DraftRound", item.pickRound);
                SCHED_PutInt(element, "DraftTeamID", item.pickTeam);
            } else {
                SCHED_PutInt(element, "IsDraftPick", 0);
                SCHED_PutInt(element, "PlayerID", item.player);
            }
        }
    }
}

// The page's sides name a team of the league or the free-agent pool.
bool sidesInLeague(sys::IDispatch* page, const CLeagueSeason& season) {
    for (int s = 0; s < 2; ++s) {
        sys::IDispatch* side = nullptr;
        if (!sys::succeeded(COMDISP_GetArrayElementObject(page, "TradeSide", s, &side)) ||
            side == nullptr)
            return false;
        // The number is converted only if the property could be read, and the variant is cleared
        // before either return. A side whose TeamID is missing or not a number fails the whole
        // check.
        sys::Variant v;
        std::int32_t team = -1;
        const bool read = sys::succeeded(COMDISP_GetPropertyByName(side, "TeamID", &v)) &&
                          COMVARIANT_ToInt(v, &team);
        sys::variant_clear(&v);
        // The pool is tested first because it is not a league team and TeamInLeague is only meant
        // to judge real ones.
        if (!read || (team != kFreeAgentPool && !season.TeamInLeague(team)))
            return false;
    }
    return true;
}

// Common finish of the free-agent and draft grids. It ties last-name order to column 2 and
// position order to column 1, so both callers set up their columns in that layout before calling
// it.
void rosterGridFrame(IPageGrid* grid) {
    COMGRID_SortBy(grid, 2, CZRVGridSortComparator::LastName);
    COMGRID_SortBy(grid, 1, CZRVGridSortComparator::Position);
    COMGRID_UseCommonImages(grid);
}

} // namespace

// The table yields the bare member number, which is then moved into this part's range;
// "TeamCanTrade" is 3 and becomes 3403. A name that is not in the table leaves before the shift.
sys::HRESULT SCHEDTRADES_Find(const char* name, std::int32_t* id) {
    if (!sys::succeeded(sys::dispatch_find(kTradeMembers, int(std::size(kTradeMembers)), name, id)))
        return sys::DISP_E_UNKNOWNNAME;
    *id += kSchedTradesFirst;
    return sys::S_OK;
}

// The member arrives without the 3400 base, as the enum numbers it. Each case checks its own
// arguments, since their positions and which of them are required differ from member to member.
sys::HRESULT CZRVSchedManager::InvokeTrades(int member, const sys::Variant* args, int count,
                                            sys::Variant* result) {
    CLeagueSeason* season = SCHED_Season();
    auto arg = [&](int i, std::int32_t* v) { return SCHED_Arg(args, count, i, v); };
    // Without a league the phase counts as 0, so the two window questions answer 0 while signing
    // and trading answer 1.
    const std::int32_t phase = season ? season->Phase() : 0;
    switch (member) {
    case kInSignFreeAgents:
        return SCHED_IntOut(phase == 6 ? 1 : 0, result);
    case kInRookieDraft:
        return SCHED_IntOut(phase == 5 ? 1 : 0, result);
    case kCanSignFreeAgent: {
        // The month is an index from 0, so 6 is July. Phases 2 to 7 depend on it and the other
        // phases answer 1 in every month: phase 5 gives 0 in June (5) and 1 in July (6).
        int month = 0;
        if (season != nullptr)
            DATE_toymd(season->CurrentDay(), nullptr, &month, nullptr, nullptr);
        // Before the playoffs at any time; from then on in July only.
        return SCHED_IntOut(phase < 2 || phase > 7 || month == 6 ? 1 : 0, result);
    }
    case kTeamCanTrade:
        // Trading is closed in phases 2, 3 and 7. The answer is the same for every team, as no
        // argument is read.
        return SCHED_IntOut(phase == 2 || phase == 3 || phase == 7 ? 0 : 1, result);
    case kGetTradeDeadlineDateIndex: {
        // The task covers a range of days and its first day is the answer; the last is fetched
        // only because the reader returns both.
        std::uint16_t first = 0, last = 0;
        CLeagueTaskCalendarReader().GetTask(kTradeDeadlineTask, &first, &last);
        return SCHED_IntOut(first, result);
    }
    case kProposeTrade: {
        // A missing page fails the call itself, while a missing league or a foreign team is a
        // successful call with 9 as its answer. The season is tested before sidesInLeague
        // dereferences it.
        sys::IDispatch* page = SCHED_Object(args, count, 0);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // A team the league does not hold is no trade: nothing moves.
        if (season == nullptr || !sidesInLeague(page, *season))
            return SCHED_IntOut(9, result);
        return ProposeTrade(page, true, result);
    }
    case kGetTradeOffered:
    case kGetTradePending: {
        // Both members write the same pending offer and differ only in where the page object
        // stands: first argument for the offered trade, second for the pending one.
        sys::IDispatch* page = SCHED_Object(args, count, member == kGetTradeOffered ? 0 : 1);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        writeOffer(page);
        return sys::S_OK;
    }
    case kAcceptTradePending:
    case kRejectTradePending:
        // Delivered at once; the trade logic carries an accepted offer out.
        if (CAppMessageQueue* queue = APP_GetMessageQueue())
            queue->Post(member == kAcceptTradePending ? kAcceptOffer : kRejectOffer, true);
        // Also the answer when there is no message queue and nothing was posted.
        return sys::S_OK;
    case kGetTradeFilterList: {
        // Pairs of filter value and text id. The values have gaps (2, 6, 7 and 9 are not offered),
        // so they can't be replaced by the position in the list.
        static constexpr SchedItem kItems[] = {{0, 1753}, {1, 1754}, {3, 1755},  {4, 1756},
                                               {5, 1757}, {8, 1758}, {10, 1764}, {11, 1759}};
        return SCHED_ListOut(kItems, int(std::size(kItems)), result);
    }
    case kGetNextTradeReport:
    case kGetNextIMSReport:
        return SCHED_IntOut(0, result); // there are no reports
    case kGetDraftPickShortDescription: {
        std::int32_t team = -1, round = 0;
        if (!arg(0, &team) || !arg(1, &round))
            return sys::DISP_E_BADPARAMCOUNT;
        if (result == nullptr)
            return sys::E_POINTER;
        // Starts as an empty string, so the result is valid text even if no label gets written.
        char text[128] = "";
        COMTEXT_DraftPickLabel(team, round, text, sizeof text);
        COMVARIANT_SetText(result, text);
        return sys::S_OK;
    }
    case kInitFreeAgentsRosterGrid: {
        // Both arguments are optional here: their return values are ignored and 0 stands in for a
        // missing one.
        std::int32_t rating = 0, position = 0;
        arg(0, &rating);
        arg(1, &position);
        IPageGrid* grid = COMGRID_Take(SCHED_Object(args, count, 2));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        grid->SetColumn(0, SCHED_Word(104), 0);
        grid->SetColumn(1, SCHED_Word(106), 1);
        grid->SetColumn(2, SCHED_Word(2521), 0);
        grid->SetColumn(3, SCHED_Word(398), 0);
        // The header of the last column follows the page's choice: the rating selects the
        // attribute and position 3 switches the kind of attribute asked for.
        grid->SetColumn(4, SCHED_Word(COMTEXT_AttributeTextId(position == 3, rating)), 1);
        rosterGridFrame(grid);
        // Gives back the reference from COMGRID_Take; each path that got a grid has to do this
        // once.
        grid->Release();
        return sys::S_OK;
    }
    case kFillFreeAgentsRosterGrid:
    case kFillDraftRosterGrid: {
        // The grid is the fourth argument for the draft and the third for free agents.
        IPageGrid* grid =
            COMGRID_Take(SCHED_Object(args, count, member == kFillDraftRosterGrid ? 3 : 2));
        if (grid == nullptr)
            return sys::S_FALSE;
        // Filling here means emptying: old rows go, no new ones are added, and the call succeeds.
        grid->ClearRows();
        grid->Release();
        return sys::S_OK;
    }
    case kInitDraftRosterGrid: {
        IPageGrid* grid = COMGRID_Take(SCHED_Object(args, count, 2));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        grid->SetColumn(0, SCHED_Word(104), 0);
        grid->SetColumn(1, SCHED_Word(106), 1);
        grid->SetColumn(2, SCHED_Word(2521), 0);
        // This column has no header text, unlike the last column of the free-agent grid.
        grid->SetColumn(3, "", 1);
        rosterGridFrame(grid);
        COMGRID_SetPlayerBadges(grid);
        grid->Release();
        return sys::S_OK;
    }
    case kCompleteSignFreeAgents:
        FEHOST_FireEvent("FreeAgentsCompleted");
        return sys::S_OK;
    case kGetPlayersNeeded: {
        std::int32_t team = -1;
        sys::IDispatch* page = SCHED_Object(args, count, 2);
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // The team's own counts beside the needs and limits.
        CRoster roster(team);
        // The conditional picks which counter to raise, so a roster of 20 skaters and 2 goalies
        // gives 20 and 2. Every position other than the goalie's counts as a skater.
        std::int32_t skaters = 0, goalies = 0;
        for (int i = 0; i < roster.GetPlayerCount(); ++i)
            ++(roster.GetPosition(i) == LEAGUE_GOALIEPOSITION ? goalies : skaters);
        SCHED_PutInt(page, "nNumSkaters", skaters);
        // The needs and maxima are the same for every team: 18 to 37 skaters and 2 to 3 goalies.
        // They are only reported to the page here, not enforced.
        SCHED_PutInt(page, "nNumSkatersNeeded", 18);
        SCHED_PutInt(page, "nMaxNumSkatersOnRoster", 37);
        SCHED_PutInt(page, "nNumGoalies", goalies);
        SCHED_PutInt(page, "nNumGoaliesNeeded", 2);
        SCHED_PutInt(page, "nMaxNumGoaliesOnRoster", 3);
        return sys::S_OK;
    }
    case kRefused:
        return sys::S_FALSE;
    case kDoesNothing:
        return sys::S_OK;
    default:
        // Reached by ids inside this part's range that have no member, such as 3422.
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

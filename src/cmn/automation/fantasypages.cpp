#include "cmn/automation/fantasypages.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/leaguelogic/statscolumns.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

enum Member : std::int32_t {
    kInitFantasyDraft,
    kExitFantasyDraft,
    kGetFantasyDraftTeamPositions,
    kSwapFantasyDraftTeamPositions,
    kFantasyDraftRound,
    kFantasyDraftNextPick,
    kFantasyTeamDrafted,
    kDraftPlayerToTeam,
    kAutoFantasyDraftOnePick,
    kAutoCompleteFantasyDraft,
    kInitDraftRosterGrid,
    kFillDraftRosterGrid,
};
constexpr sys::DispatchMember kMembers[] = {
    {"InitFantasyDraft", kInitFantasyDraft},
    {"ExitFantasyDraft", kExitFantasyDraft},
    {"GetFantasyDraftTeamPositions", kGetFantasyDraftTeamPositions},
    {"SwapFantasyDraftTeamPositions", kSwapFantasyDraftTeamPositions},
    {"FantasyDraftRound", kFantasyDraftRound},
    {"FantasyDraftNextPick", kFantasyDraftNextPick},
    {"FantasyTeamDrafted", kFantasyTeamDrafted},
    {"DraftPlayerToTeam", kDraftPlayerToTeam},
    {"AutoFantasyDraftOnePick", kAutoFantasyDraftOnePick},
    {"AutoCompleteFantasyDraft", kAutoCompleteFantasyDraft},
    {"InitDraftRosterGrid", kInitDraftRosterGrid},
    {"FillDraftRosterGrid", kFillDraftRosterGrid},
};
static_assert(std::size(kMembers) == FANTASYPAGES_MEMBERS);

// The rating column's statistics selector (skaters, then goalies).
constexpr std::int32_t kSkaterSelectors[] = {10, 11, 12, 13, 15, 27, 14, 28, 19, 20,
                                             21, 22, 23, 24, 25, 29, 30, 31, 32};
constexpr std::int32_t kGoalieSelectors[] = {10, 11, 12, 13, 27, 14, 40, 33,
                                             34, 35, 36, 37, 38, 41, 39};

// One pick by the computer's rule for whoever is on the clock; false when
// the draft is over or no pick could be made (the loops stop there rather
// than spin).
bool ComputerPick(CFantasyDraftBrain* brain) {
    if (brain->Finished())
        return false;
    const int pool = brain->PoolSize();
    brain->ChooseCpuPick();
    brain->MakePick();
    return brain->PoolSize() < pool || brain->Finished();
}

// The computer picks while it is not a person's turn.
void ComputerTurns(CFantasyDraftBrain* brain) {
    while (!brain->Finished() && !brain->IsUserTurn() && ComputerPick(brain)) {
    }
}

void FireIfComplete(const CFantasyDraftBrain* brain) {
    if (brain->Finished())
        FEHOST_FireEvent("FantasyDraftCompleted");
}

// The stored rating of the selector for the player; -1 when it has none.
std::int32_t Rating(const CLeaguePlayerRecord& p, std::int32_t selector) {
    const StatsRatingColumn* c = STATSCOL_FindRating(selector);
    const bool goalie = p.position == LEAGUE_GOALIEPOSITION;
    const int element = !c ? -1 : goalie ? c->goalie : c->skater;
    return element >= 0 && element < LEAGUE_RATINGS ? p.ratings[element] : -1;
}

// "F. Last".
std::string ShortName(const CLeaguePlayerRecord& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%c. %.32s", p.firstName[0], p.lastName);
    return text;
}

void Row(IPageGrid* grid, std::int32_t row, const CLeaguePlayerRecord& p, std::int32_t index,
         std::int32_t selector) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(p.playerIndex));
    grid->SetCell(row, 0, text, PAGEGRID_HIDDEN);
    std::snprintf(text, sizeof text, "%d", int(index));
    grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
    grid->SetCell(row, 0, ShortName(p).c_str(), PAGEGRID_VISIBLE);
    grid->SetCell(row, 1, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                  PAGEGRID_VISIBLE);
    const std::int32_t rating = Rating(p, selector);
    if (rating >= 0)
        std::snprintf(text, sizeof text, "%d", int(rating + 50));
    else
        text[0] = 0;
    grid->SetCell(row, 2, text, PAGEGRID_VISIBLE);
}

sys::HRESULT FillGrid(CFantasyDraftBrain* brain, std::int32_t team, std::int32_t rating,
                      std::int32_t position, IPageGrid* grid) {
    grid->ClearRows();
    const bool goalies = position == 0;
    const std::int32_t* table = goalies ? kGoalieSelectors : kSkaterSelectors;
    const std::int32_t size = goalies ? std::int32_t(std::size(kGoalieSelectors))
                                      : std::int32_t(std::size(kSkaterSelectors));
    // A rating beyond the table shows no values.
    const std::int32_t selector = rating >= 0 && rating < size ? table[rating] : -1;
    if (rating >= 0 && rating < size)
        grid->SetColumnText(2, WORDAPI_getstring(0, COMTEXT_AttributeTextId(goalies, rating)));
    ComputerTurns(brain);
    brain->SetPoolFilter(goalies ? 3 : 0);
    std::int32_t row = 0;
    if (team < 0) {
        // The pool's players of the kind, in its order: the index a pick takes.
        std::int32_t index = 0;
        for (int r = 0; r < brain->PoolSize(); ++r) {
            const CLeaguePlayerRecord* p = brain->GetLivePlayer(r);
            if ((p->position == LEAGUE_GOALIEPOSITION) != goalies)
                continue;
            Row(grid, row++, *p, index++, selector);
        }
        return sys::S_OK;
    }
    const int slot = brain->FindTeamSlot(team);
    if (slot < 0)
        return sys::S_FALSE;
    const int picks = brain->GetSkaterCount(team) + brain->GetGoalieCount(team);
    for (int j = 0, round = 0; j < picks && round < CFantasyDraftBrain::kMaxRounds; ++round) {
        const CLeaguePlayerRecord* p = brain->GetPoolPlayer(brain->GetSlotPick(slot, round));
        if (!p)
            continue;
        const bool goalie = p->position == LEAGUE_GOALIEPOSITION;
        if (position >= 2 || (position == 0) == goalie)
            Row(grid, row++, *p, j, selector);
        ++j;
    }
    return sys::S_OK;
}

} // namespace

sys::HRESULT FANTASYPAGES_Find(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, FANTASYPAGES_MEMBERS, name, id);
}

sys::HRESULT FANTASYPAGES_Invoke(std::int32_t id, const FantasySlots& slots,
                                 const sys::Variant* args, int count, sys::Variant* result) {
    if (id == kInitFantasyDraft) {
        const int n = int(slots.teams.size());
        if (n <= 0 || n > CFantasyDraftBrain::kMaxTeams)
            return sys::S_FALSE;
        std::uint32_t human = 0;
        for (int s = 0; s < n; ++s)
            if (slots.human[std::size_t(s)])
                human |= 1u << s;
        CFantasyDraftBrain* brain = CFantasyDraftBrain::Create(slots.teams.data(), n);
        if (!brain)
            return sys::E_OUTOFMEMORY;
        brain->SetUserTeams(human);
        return sys::S_OK;
    }
    CFantasyDraftBrain* brain = CFantasyDraftBrain::Get();
    if (!brain)
        return sys::S_FALSE;
    std::int32_t v[4] = {};
    switch (id) {
    case kExitFantasyDraft:
        FANTASYDRAFT_Release();
        return sys::S_OK;
    case kGetFantasyDraftTeamPositions: {
        sys::IDispatch* page = COMARGS_Object(args, count, 1);
        if (!COMARGS_Ints(args, count, 1, v) || !page)
            return sys::DISP_E_TYPEMISMATCH;
        if (v[0] != 0)
            brain->ShuffleOrder();
        const std::int32_t teams = std::int32_t(slots.teams.size());
        COMDISP_PutPropertyByName(page, "nNumTeams", sys::Variant::Int(teams));
        for (std::int32_t i = 0; i < teams && i < brain->TeamCount(); ++i)
            COMDISP_SetArrayElement(page, "aDraftPosition", i,
                                    sys::Variant::Int(brain->TeamIndex(brain->OrderAt(i))));
        return sys::S_OK;
    }
    case kSwapFantasyDraftTeamPositions:
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        if (v[0] < 0 || v[1] < 0 || v[0] >= brain->TeamCount() || v[1] >= brain->TeamCount())
            return sys::S_FALSE;
        brain->SwapTeamPositions(v[0], v[1]);
        FEHOST_FireEvent("FantasyDraftTeamPositionsChanged");
        return sys::S_OK;
    case kFantasyDraftRound:
        return COMVARIANT_IntResult(brain->Round(), result);
    case kFantasyDraftNextPick:
        return COMVARIANT_IntResult(brain->TeamOnClock(), result);
    case kFantasyTeamDrafted:
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        if (brain->FindTeamSlot(v[0]) < 0)
            return sys::S_FALSE;
        return COMVARIANT_IntResult(
            v[1] == 0 ? brain->GetSkaterCount(v[0]) : brain->GetGoalieCount(v[0]), result);
    case kDraftPlayerToTeam: {
        if (!COMARGS_Ints(args, count, 2, v))
            return sys::DISP_E_TYPEMISMATCH;
        const bool goalie = v[1] == 0;
        if (!brain->UserPick(v[0], goalie))
            return COMVARIANT_IntResult(goalie ? 1 : 2, result);
        ComputerTurns(brain);
        FireIfComplete(brain);
        return COMVARIANT_IntResult(0, result);
    }
    case kAutoFantasyDraftOnePick:
        if (ComputerPick(brain))
            ComputerTurns(brain);
        FireIfComplete(brain);
        return sys::S_OK;
    case kAutoCompleteFantasyDraft:
        while (ComputerPick(brain)) {
        }
        FireIfComplete(brain);
        return sys::S_OK;
    case kInitDraftRosterGrid: {
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, 2));
        if (!grid)
            return sys::S_FALSE;
        grid->ResetColumns();
        grid->SetColumn(1, WORDAPI_getstring(0, 106), 1);
        grid->SetColumn(0, WORDAPI_getstring(0, 2521), 0);
        grid->SetColumn(2, "", 1);
        COMGRID_SortBy(grid, 0, CZRVGridSortComparator::LastName);
        grid->Release();
        return sys::S_OK;
    }
    case kFillDraftRosterGrid: {
        IPageGrid* grid = COMGRID_Take(COMARGS_Object(args, count, 3));
        if (!grid)
            return sys::S_FALSE;
        sys::HRESULT hr = sys::DISP_E_TYPEMISMATCH;
        if (COMARGS_Ints(args, count, 3, v))
            hr = FillGrid(brain, v[0], v[1], v[2], grid);
        grid->Release();
        return hr;
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

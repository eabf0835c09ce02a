/*
 * Checks, judges and carries out trades between two teams, working on a single current offer whose
 * two sides match the manager's two loaded rosters. ProposeTrade validates an offer, lets a
 * computer partner judge it and executes it. TRADE_TryCpuTrade draws a random offer instead:
 * between computer teams it is executed at once, while one to a person's team waits as the pending
 * offer until TRADE_OnAppMessage sees it accepted. SetTeams must come before anything that uses
 * the rosters, and FillItemDetails before Evaluate.
 */
#include "cmn/leaguelogic/trademanager.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/playermodifiereffect.h"
#include "cmn/leaguelogic/gmaccomplishments.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Line kind whose slot 0 holds the first goalie.
constexpr int kGoalieLine = 16;
constexpr int kMinFitSkaters = 18;
constexpr int kMinGoalies = 2;
constexpr int kMaxPlayers = 40;
constexpr std::uint8_t kNewsTrade = 5;
constexpr std::int32_t kOpenPick = 255; // PLAY of a pick not yet used in a draft
constexpr int kRounds = 5;
constexpr int kSlots = 30;
// Draws of a random team or roster index before an attempt gives up.
constexpr int kMaxDraws = 1000;

// The manager's methods read and write this offer directly instead of taking it as an argument, so
// only one trade can be worked on at a time.
CTradeOffer g_current;
// A computer team's offer to a person, kept apart so that other trades can use g_current while it
// waits.
CTradeOffer g_pending;
CTradeManager* g_manager = nullptr;

CLeagueSeason* Season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

int CurrentLeagueType() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder && holder->GetLeague() ? holder->GetLeague()->GetLeagueType() : 0;
}

// Without a season every team counts as a computer team.
bool IsComputerTeam(std::int32_t team) {
    CLeagueSeason* season = Season();
    return !season || season->IsCpuTeam(team);
}

std::uint16_t Today() {
    std::int32_t day = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_CURRENTDAY, &day);
    return std::uint16_t(day);
}

// Weight of an item value in a side's average.
int Weight(std::int32_t v) {
    return v >= 40 ? 5 : v >= 30 ? 4 : v >= 20 ? 3 : v >= 10 ? 2 : v >= 0 ? 1 : 0;
}

// The draft slot of each team: 0 for the team with the fewest points.
struct DraftSlots {
    std::int32_t slot[kSlots];
    DraftSlots() {
        for (int t = 0; t < kSlots; ++t)
            slot[t] = t; // a team without a standings row keeps its index
        // Row 0 of the sorted table gets the highest slot: with 30 rows it becomes 29 and the last
        // row becomes 0. Column 9 supplies the team index.
        CStatsBrain table;
        table.Init(STATS_TEAMS, CLeagueSettingsReader().GetSeasonYear(), 0);
        table.Sort(STATSCOL_POINTS, 0, 0);
        const std::int32_t rows = table.GetRowCount();
        for (std::int32_t r = 0; r < rows; ++r) {
            StatsCell cell;
            table.GetRow(r, 9, &cell);
            if (cell.type == STATSCELL_INT && cell.i >= 0 && cell.i < kSlots)
                slot[cell.i] = rows - 1 - r;
        }
    }
};

// A smaller table entry makes a more valuable pick, since it is subtracted from bestValue. Round
// and slot are clamped to the table, and an unknown team uses slot 0.
std::int32_t PickValue(const CTradeItem& item, const DraftSlots& slots) {
    const int round = std::clamp<int>(item.pickRound, 0, kRounds - 1);
    const int slot =
        std::clamp<int>(item.pickTeam < kSlots ? slots.slot[item.pickTeam] : 0, 0, kSlots - 1);
    return TUNE_trading.bestValue - TUNE_trading.rounds[round][slot] - 50;
}

} // namespace

// Starting from a fresh item clears leftover pick fields and details; -1 and TRADE_EMPTYINDEX
// leave the item unused.
void CTradeItem::SetPlayer(std::int32_t r) {
    *this = CTradeItem{};
    rosterIndex = r;
    used = r != -1 && r != TRADE_EMPTYINDEX;
}

void CTradeItem::SetPick(int team, int round) {
    *this = CTradeItem{};
    pickTeam = std::uint8_t(team);
    pickRound = std::uint8_t(round);
    used = 1;
}

// Team 255 means no team, which is also how TRADE_OnAppMessage recognises that no offer is
// pending.
void CTradeOffer::Reset() {
    teams[0] = teams[1] = 255;
    for (CTradeItem& item : items)
        item = CTradeItem{};
}

CTradeOffer& TRADE_CurrentOffer() {
    return g_current;
}

CTradeOffer& TRADE_PendingOffer() {
    return g_pending;
}

CTradeManager::CTradeManager() : m_leagueType(CurrentLeagueType()) {
    std::copy(std::begin(TUNE_upgradeEffects.scouting), std::end(TUNE_upgradeEffects.scouting),
              m_scouting);
}

// Clears the current offer, so items must be entered after construction.
CTradeManager::CTradeManager(int team0, int team1) : CTradeManager() {
    SetTeams(team0, team1);
    g_current.Reset();
    g_current.teams[0] = std::uint8_t(team0);
    g_current.teams[1] = std::uint8_t(team1);
}

CTradeManager::~CTradeManager() {
    DeleteRosters();
}

// Replaces both rosters, so pointers obtained earlier from Roster() are dead afterwards. The teams
// in the current offer are not touched; callers set those themselves. A failed allocation leaves
// that roster null.
void CTradeManager::SetTeams(int team0, int team1) {
    DeleteRosters();
    m_teams[0] = team0;
    m_teams[1] = team1;
    for (int s = 0; s < 2; ++s)
        m_rosters[s].reset(new (std::nothrow) CRoster(m_teams[s]));
}

void CTradeManager::DeleteRosters() {
    m_rosters[0].reset();
    m_rosters[1].reset();
}

int CTradeManager::ScoutingEffect(int level) const {
    return m_scouting[std::clamp(level, 0, TUNE_UPGRADELEVELS - 1)];
}

// Copies into each player item what later steps read from it: Evaluate uses potential, salary and
// firstGoalie, while Execute, the news and the pending offer use the league index. Picks are left
// as they are.
void CTradeManager::FillItemDetails() {
    for (int s = 0; s < 2; ++s) {
        CRoster* roster = Roster(s);
        for (int k = 0; k < TRADE_SIDEITEMS && roster; ++k) {
            CTradeItem& item = g_current.Item(s, k);
            if (!item.IsPlayer())
                continue;
            const int r = item.rosterIndex;
            item.player = roster->GetPlayerIndex(r);
            item.rating = roster->GetRating(r, 0, 1, 0);
            item.potential = roster->GetRating(r, 6, 1, 0);
            item.salary = roster->GetSalary(r);
            item.firstGoalie = roster->GetPosition(r) == PLAYER_GOALIE &&
                               roster->GetLinePlayer(kGoalieLine, 0) == r;
        }
    }
}

// Works out both rosters as they would stand after the trade without changing them. When several
// limits are broken, the last one found is returned.
int CTradeManager::CheckRosterLimits() {
    struct Given {
        int skaters = 0, fit = 0, goalies = 0;
    } given[2];
    for (int s = 0; s < 2; ++s) {
        CRoster* roster = Roster(s);
        for (int k = 0; k < TRADE_SIDEITEMS && roster; ++k) {
            const CTradeItem& item = g_current.Item(s, k);
            if (!item.IsPlayer())
                continue;
            if (roster->GetPosition(item.rosterIndex) == PLAYER_GOALIE) {
                ++given[s].goalies;
            } else {
                ++given[s].skaters;
                given[s].fit += roster->CanPlay(item.rosterIndex);
            }
        }
    }
    int code = TRADE_OK;
    for (int s = 0; s < 2; ++s) {
        CRoster* roster = Roster(s);
        if (!roster)
            return TRADE_REFUSED;
        const Given& out = given[s];
        // What one side gives is exactly what the other receives.
        const Given& in = given[1 - s];
        const int fit = roster->CountDressedSkaters() + in.fit - out.fit;
        const int goalies = roster->CountGoalies() + in.goalies - out.goalies;
        const int skaters = roster->CountSkaters() + in.skaters - out.skaters;
        // The minimums bind only a side that gives up that kind of player, so a team already short
        // can still receive. For example, 19 dressed skaters minus two fit ones leaves 17 and
        // fails.
        if (out.skaters > 0 && fit < kMinFitSkaters)
            code = TRADE_TOOFEWSKATERS;
        if (out.goalies > 0 && goalies < kMinGoalies)
            code = TRADE_TOOFEWGOALIES;
        // The upper limit matters only to a side that receives players.
        if (in.skaters + in.goalies > 0 && goalies + skaters > kMaxPlayers)
            code = TRADE_TOOMANYPLAYERS;
    }
    return code;
}

// Confirms that the offer still matches the loaded rosters and the stored picks. It runs before
// the other checks because they use rosterIndex without testing its range.
int CTradeManager::CheckOffer() {
    CLeagueSeason* season = Season();
    const int teamCount = season ? std::clamp(season->Teams().count, 0, kSlots) : kSlots;
    for (int s = 0; s < 2; ++s)
        if (g_current.teams[s] != m_teams[s] || m_teams[s] < 0 || m_teams[s] >= teamCount ||
            !Roster(s))
            return TRADE_REFUSED;
    if (m_teams[0] == m_teams[1])
        return TRADE_REFUSED;
    for (int s = 0; s < 2; ++s) {
        CRoster* roster = Roster(s);
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& item = g_current.Item(s, k);
            if (item.IsEmpty())
                continue;
            if (item.IsPlayer()) {
                if (item.rosterIndex < 0 || item.rosterIndex >= roster->GetPlayerCount())
                    return TRADE_REFUSED;
                // Roster indexes shift, so when the league index is known it must still name the
                // same player. A negative one skips this test.
                if (item.player >= 0 && roster->GetPlayerIndex(item.rosterIndex) != item.player)
                    return TRADE_REFUSED;
            } else if (item.IsPick()) {
                // The giving side must own the pick now, whichever team it came from, and the pick
                // must not have been used.
                CLeagueDraftPick pick{};
                if (CLeagueRosterInfoReader().ReadDraftPick(item.pickTeam, item.pickRound, &pick) !=
                        0 ||
                    pick.owner != m_teams[s] || pick.player != kOpenPick)
                    return TRADE_REFUSED;
            } else {
                return TRADE_REFUSED; // used with the empty index
            }
            // The same player or pick twice.
            for (int j = 0; j < TRADE_ITEMS; ++j) {
                const CTradeItem& other = g_current.items[j];
                if (&other == &item || other.IsEmpty())
                    continue;
                // Roster indexes are comparable only within one side: index 7 on both sides means
                // two different players. Picks are identified by team and round, so they are
                // compared across both sides.
                const bool sameSide = j / TRADE_SIDEITEMS == s;
                if (sameSide && item.IsPlayer() && other.IsPlayer() &&
                    other.rosterIndex == item.rosterIndex)
                    return TRADE_REFUSED;
                if (item.IsPick() && other.IsPick() && other.pickTeam == item.pickTeam &&
                    other.pickRound == item.pickRound)
                    return TRADE_REFUSED;
            }
        }
    }
    return TRADE_OK;
}

// Decides whether the given team accepts. Each side's items are reduced to one weighted average,
// and the team agrees when what it receives, plus adjustments and a small random amount, is not
// below what it gives.
int CTradeManager::Evaluate(int team, bool influence) {
    int m = -1;
    for (int s = 0; s < 2 && m < 0; ++s)
        if (g_current.teams[s] == team)
            m = s;
    if (m < 0 || !Roster(0) || !Roster(1))
        return TRADE_REFUSED;
    // m is the side of the deciding team and o the side it receives from.
    const int o = 1 - m;
    bool anyPick = false;
    for (const CTradeItem& item : g_current.items)
        anyPick = anyPick || item.IsPick();
    // The standings table is built only when a pick needs pricing.
    std::unique_ptr<DraftSlots> slots;
    if (anyPick)
        slots = std::make_unique<DraftSlots>();

    std::int32_t values[2][TRADE_SIDEITEMS] = {};
    int count[2] = {}, players = 0;
    std::int64_t potential[2] = {}, salary[2] = {};
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& item = g_current.Item(s, k);
            if (item.IsEmpty())
                continue;
            std::int32_t v = 0;
            if (item.IsPlayer()) {
                v = Roster(s)->GetAdjustedOverall(item.rosterIndex);
                ++players;
            } else if (item.IsPick()) {
                v = PickValue(item, *slots);
            }
            // A first goalie is worth a tenth more, rounded down: 45 becomes 49.
            if (item.firstGoalie)
                v += v * 10 / 100;
            values[s][count[s]++] = v;
            potential[s] += item.potential;
            salary[s] += item.salary;
        }
    }
    // Item counts may differ by one at most, and a trade of picks alone is refused.
    if (std::abs(count[0] - count[1]) > 1 || players == 0)
        return TRADE_REFUSED;

    std::int32_t average[2] = {};
    for (int s = 0; s < 2; ++s) {
        std::int64_t sum = 0, weights = 0;
        for (int k = 0; k < count[s]; ++k) {
            // High values weigh more, so a weak extra item pulls the average down less. Values 42
            // and 12 give (42 * 5 + 12 * 2) / 7 = 33, where a plain mean would be 27.
            sum += std::int64_t(values[s][k]) * Weight(values[s][k]);
            weights += Weight(values[s][k]);
        }
        average[s] = weights ? std::int32_t(sum / weights) : 0;
    }
    // When side 0 is a person's team, side 1's package counts for at least its best item. Values
    // 45 and 10 average 35 by weight but are raised to 45.
    if (!IsComputerTeam(g_current.teams[0]) && count[1] > 1) {
        const std::int32_t best = *std::max_element(values[1], values[1] + count[1]);
        average[1] = std::max(average[1], best);
    }
    // The side that gives one item more gets 5 points on its average.
    if (count[0] != count[1])
        average[count[0] > count[1] ? 0 : 1] += 5;
    // Each side's average also gains from its own GM's upgrade 0.
    if (m_leagueType == LEAGUE_FRANCHISE)
        for (int s = 0; s < 2; ++s)
            average[s] += ScoutingEffect(Roster(s)->GetGMRecord().upgrades[0]);

    // Bounds the random part: three items a side draw 0, 1 or 2, while one item always draws 0.
    const int smaller = std::min(count[0], count[1]);
    // A side that gives nothing never reaches here through the game's paths;
    // without it there is nothing to draw from.
    std::int32_t f = (smaller > 0 ? RAND_Next() % smaller : 0) + average[o] - average[m];
    // Tilts the decision towards acceptance; TRADE_TryCpuTrade asks for it on the person's side.
    if (influence)
        f += TUNE_trading.offerInfluence;
    if (f < 0)
        return TRADE_REFUSED;
    // Narrow approvals, f from 0 to 4, must also pass on salary and potential. The test on smaller
    // also keeps the divisions by count away from zero.
    if (!anyPick && !influence && f < 5 && smaller > 0) {
        // In a franchise the average salary taken on may exceed the one given up by 1500000 per
        // item of the smaller side: 3000000 for two.
        if (m_leagueType == LEAGUE_FRANCHISE &&
            std::int64_t(smaller) * 1500000 + salary[m] / count[m] - salary[o] / count[o] < 0)
            return TRADE_REFUSED;
        // The average potential may drop by 2 per item of the smaller side: with two items a loss
        // of 4 passes and 5 is refused.
        if (2 * smaller + potential[o] / count[o] - potential[m] / count[m] < 0)
            return TRADE_REFUSED;
    }
    return TRADE_OK;
}

// A pure gift is accepted without being valued, and an offer that gives nothing is refused.
int CTradeManager::RespondToProposal(int side) {
    const int giver = 1 - side;
    bool giverGives = false, sideGives = false;
    for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
        giverGives = giverGives || !g_current.Item(giver, k).IsEmpty();
        sideGives = sideGives || !g_current.Item(side, k).IsEmpty();
    }
    if (!giverGives)
        return TRADE_REFUSED;
    if (sideGives)
        return Evaluate(g_current.teams[1], false);
    return TRADE_OK;
}

// The order matters: CheckOffer proves the roster indexes that the limits and the details then
// use. A code other than TRADE_OK ends the proposal with nothing moved.
int CTradeManager::ProposeTrade() {
    if (CheckOffer() != TRADE_OK)
        return TRADE_REFUSED;
    if (const int code = CheckRosterLimits())
        return code;
    // Only a computer partner is asked. With a person's team on side 1 the trade goes ahead once
    // the checks pass.
    if (IsComputerTeam(m_teams[1])) {
        FillItemDetails();
        if (const int code = RespondToProposal(1))
            return code;
    }
    Execute();
    return TRADE_OK;
}

// Carries out the current offer without judging it, so callers run their checks first. Players
// leave both teams before any is added, then picks change owner, and numbers, lines, payroll and
// news follow from the new rosters.
void CTradeManager::Execute() {
    if (!Roster(0) || !Roster(1))
        return;
    // The players leave by their league index: roster indexes shift with
    // each deletion.
    std::int32_t leaving[TRADE_ITEMS];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& item = g_current.Item(s, k);
            std::int32_t& player = leaving[s * TRADE_SIDEITEMS + k];
            // Stays -1 unless the deletion succeeds, so a player who could not be removed is not
            // added to the other team as well.
            player = -1;
            if (!item.IsPlayer())
                continue;
            CRoster* roster = Roster(s);
            const std::int32_t index =
                item.player >= 0 ? item.player : roster->GetPlayerIndex(item.rosterIndex);
            const int r = roster->FindPlayer(index);
            if (r >= 0 && roster->DeletePlayer(r))
                player = index;
        }
    for (int s = 0; s < 2; ++s) {
        const int to = 1 - s;
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& item = g_current.Item(s, k);
            if (item.IsPlayer()) {
                if (leaving[s * TRADE_SIDEITEMS + k] >= 0)
                    Roster(to)->AddPlayer(leaving[s * TRADE_SIDEITEMS + k]);
            } else if (item.IsPick()) {
                CLeagueDraftPick pick{};
                if (CLeagueRosterInfoReader().ReadDraftPick(item.pickTeam, item.pickRound, &pick) ==
                    0) {
                    // Only the owner changes; the pick keeps its original team and round, which
                    // identify it.
                    pick.owner = std::int8_t(m_teams[to]);
                    CLeagueRosterWriter().UpdateDraftPick(pick);
                }
            }
        }
    }
    // Both rosters are brought up to date before numbers are compared and lines filled, since
    // those steps must see the arrivals.
    Roster(0)->Refresh();
    Roster(1)->Refresh();
    FixJerseyNumbers();

    CLineBuilder builders[2];
    for (int s = 0; s < 2; ++s) {
        builders[s].Init(m_teams[s]);
        // Only a computer team has its lines cleared before the fill; a person's team goes
        // straight to AutoFillLines.
        if (IsComputerTeam(m_teams[s]))
            builders[s].ClearLines(true);
        builders[s].AutoFillLines();
    }
    if (m_leagueType == LEAGUE_FRANCHISE) {
        for (int s = 0; s < 2; ++s) {
            CGMAccomplishments gm;
            CGMAccomplishmentData data;
            data.tradeMoves = 1;
            if (gm.Init(m_teams[s]))
                gm.AddPoints(0, data);
        }
        // The accomplishments rewrote the GM rows: the payroll goes on top of them.
        ROSTER_ReloadFranchiseData();
        for (int s = 0; s < 2; ++s)
            Roster(s)->UpdatePayroll();
    }
    // Reads g_current, which must still hold the executed offer here.
    PostTradeNews();
    builders[0].Release();
    builders[1].Release();
}

// Packs the trade into one news item; without a season or a news list nothing is posted.
void CTradeManager::PostTradeNews() {
    CLeagueSeason* season = Season();
    CLeagueNews* news = season ? season->News() : nullptr;
    if (!news)
        return;
    CLeagueNewsItem item{};
    item.type = kNewsTrade;
    item.date = Today();
    item.params[0] = std::int16_t(g_current.teams[0]);
    item.params[1] = std::int16_t(g_current.teams[1]);
    for (int s = 0; s < 2; ++s) {
        int n = 0;
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            const CTradeItem& t = g_current.Item(s, k);
            if (t.IsEmpty())
                continue;
            // Each side owns six params: three ids, then three kinds. Side 1's second item goes to
            // params[9] and params[12]. The id is a league index for a player and the original
            // team for a pick.
            item.params[2 + 6 * s + n] =
                std::int16_t(t.IsPlayer() ? t.player : std::int32_t(t.pickTeam));
            // Kind 1 is a player; picks start at 2, so a pick of round index 0 is stored as 2.
            item.params[5 + 6 * s + n] = std::int16_t(t.IsPlayer() ? 1 : t.pickRound + 2);
            ++n;
        }
    }
    news->AddItem(item);
}

// Compares every pair on each roster and gives one of two players with the same number a free one,
// then saves the roster.
void CTradeManager::FixJerseyNumbers() {
    for (int s = 0; s < 2; ++s) {
        CRoster* roster = Roster(s);
        if (!roster)
            continue;
        const int n = roster->GetPlayerCount();
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                // Read again for each j, because player i may have been renumbered in an earlier
                // pass of this loop.
                const int number = roster->GetJerseyNumber(i);
                if (roster->GetJerseyNumber(j) != number)
                    continue;
                // Low numbers look upwards, high ones downwards, keeping parity.
                int candidate = number;
                // Steps by two and wraps inside 1..98: going up, 97 leads to 3 and 98 to 4; going
                // down, 1 leads to 97 and 2 to 98. The guard ends the search after 100 steps if no
                // number is free.
                for (int guard = 0; roster->IsJerseyNumberUsed(candidate) && guard < 100; ++guard) {
                    if (number <= 50) {
                        candidate += 2;
                        if (candidate >= 99)
                            candidate -= 96;
                    } else if (candidate >= 3) {
                        candidate -= 2;
                    } else {
                        candidate += 96;
                    }
                }
                // The lower-rated player gives up the number; on equal ratings it is player i.
                const bool jLower = roster->GetRating(j, 0, 0, 0) < roster->GetRating(i, 0, 0, 0);
                roster->SetJerseyNumber(jLower ? j : i, candidate);
            }
        roster->Save();
    }
}

// A side without a roster counts as 0.
int CTradeManager::CountAtPosition(int side, int position, bool dressedOnly) {
    CRoster* roster = Roster(side);
    int n = 0;
    for (int i = 0; roster && i < roster->GetPlayerCount(); ++i)
        n += roster->GetPosition(i) == position && (!dressedOnly || roster->IsDressed(i));
    return n;
}

// Creates the manager on first use and registers the message handler along with it, so the handler
// is added once per manager. Returns null if allocation fails, and callers must check.
CTradeManager* TRADE_GetManager() {
    if (g_manager)
        return g_manager;
    g_manager = new (std::nothrow) CTradeManager;
    if (!g_manager)
        return nullptr;
    g_current.Reset();
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->AddHandler(TRADE_OnAppMessage, 5);
    return g_manager;
}

void TRADE_DestroyManager() {
    if (!g_manager)
        return;
    // The handler goes first, since it works on the manager deleted next.
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->RemoveHandler(TRADE_OnAppMessage);
    delete g_manager;
    g_manager = nullptr;
}

// Makes one random attempt at a trade started by a computer team. TRADE_OK means that a trade was
// executed, that an offer was sent to a person, or that there are no computer teams.
int TRADE_TryCpuTrade(CLeagueSeason* season) {
    CTradeManager* manager = TRADE_GetManager();
    if (!season || !manager)
        return TRADE_REFUSED;
    const int teams = std::clamp(season->Teams().count, 0, kSlots);
    bool anyComputer = false, anyPerson = false;
    for (int t = 0; t < teams; ++t) {
        anyComputer = anyComputer || season->IsCpuTeam(t);
        anyPerson = anyPerson || !season->IsCpuTeam(t);
    }
    if (!anyComputer)
        return TRADE_OK;
    // One draw in ten looks for a person's team as partner; the others take any team except d,
    // which may also be a person's.
    const int branch = RAND_Next() % 10;
    int d = 0;
    // Ends because at least one computer team is known to exist.
    do
        d = RAND_Next() % teams;
    while (!season->IsCpuTeam(d));
    int c = -1;
    // Without a person's team the one-in-ten branch has no partner: a
    // bounded search, then no trade.
    for (int draws = 0; draws < kMaxDraws && c < 0; ++draws) {
        const int t = RAND_Next() % teams;
        if (branch != 0 ? t != d : !season->IsCpuTeam(t))
            c = t;
    }
    if (c < 0 || (branch == 0 && !anyPerson))
        return TRADE_REFUSED;

    manager->SetTeams(d, c);
    CTradeOffer& offer = g_current;
    offer.Reset();
    offer.teams[0] = std::uint8_t(d);
    offer.teams[1] = std::uint8_t(c);
    // Both sides get the same number of items, one to three, which meets Evaluate's rule on item
    // counts.
    const int k = RAND_Next() % 3 + 1;
    // Turns a percentage into a one-in-n draw: 25 gives 100 / 25 = 4, so one item in four is a
    // pick. The clamp prevents a division by zero.
    const int chance = std::max(1, 100 / std::clamp(TUNE_trading.draftPickChances, 1, 100));
    int code = TRADE_OK;
    for (int s = 0; s < 2 && code == TRADE_OK; ++s) {
        const int team = s == 0 ? d : c;
        CRoster* roster = manager->Roster(s);
        CLeagueRosterInfoReader picks;
        picks.ReadDraftPicksOfOwner(team);
        const int held = picks.DraftPickCount();
        // Counts the picks this side can still put in; at 0 the remaining items must be players.
        int n = held;
        for (int i = 0; i < k && code == TRADE_OK; ++i) {
            CTradeItem& item = offer.Item(s, i);
            if (n == 0 || RAND_Next() % chance != 0) {
                const int players = roster ? roster->GetPlayerCount() : 0;
                int r = -1;
                for (int draws = 0; draws < kMaxDraws && r < 0 && players > 0; ++draws) {
                    const int candidate = RAND_Next() % players;
                    bool taken = false;
                    // Redraws a player already chosen for this side; after kMaxDraws tries the
                    // attempt is given up.
                    for (int j = 0; j < i; ++j)
                        taken = taken || (offer.Item(s, j).IsPlayer() &&
                                          offer.Item(s, j).rosterIndex == candidate);
                    if (!taken)
                        r = candidate;
                }
                if (r < 0)
                    code = TRADE_REFUSED; // too few players for the items
                else
                    item.SetPlayer(r);
            } else {
                CLeagueDraftPick pick{};
                bool found = false;
                for (int draws = 0; draws < kMaxDraws && !found; ++draws) {
                    picks.GetDraftPick(RAND_Next() % held, &pick);
                    found = true;
                    // Looks through both sides of the offer, as a pick may appear in it only once.
                    for (const CTradeItem& other : offer.items)
                        found = found && !(other.IsPick() && other.pickTeam == pick.team &&
                                           other.pickRound == pick.round);
                }
                if (!found)
                    code = TRADE_REFUSED;
                else
                    item.SetPick(pick.team, pick.round);
                --n;
            }
        }
    }
    if (code == TRADE_OK) {
        // Must come before Evaluate, which would otherwise see no potentials, salaries or first
        // goalie.
        manager->FillItemDetails();
        code = manager->CheckRosterLimits();
    }
    if (code == TRADE_OK) {
        // Between two computer teams both must accept, and the trade then takes effect at once.
        if (season->IsCpuTeam(c)) {
            code = manager->Evaluate(d, false);
            if (code == TRADE_OK)
                code = manager->Evaluate(c, false);
            if (code == TRADE_OK)
                manager->Execute();
        } else {
            code = manager->Evaluate(d, false);
            // The person's side is judged with the influence bonus, which lets through offers it
            // would narrowly refuse. Passing here only sends the offer; the person still decides.
            if (code == TRADE_OK)
                code = manager->Evaluate(c, true);
            if (code == TRADE_OK) {
                // Stored before the message is posted, so whoever handles the message finds the
                // offer in place. It replaces an earlier offer still waiting.
                g_pending = g_current;
                DB_postjob(TRADE_MSG_OFFER, nullptr, 0, false);
            }
        }
    }
    // Reached after success and refusal alike, so the rosters do not outlive the attempt.
    manager->DeleteRosters();
    return code;
}

// Completes a pending offer once its acceptance message arrives; other messages, or an acceptance
// with nothing pending, are ignored.
void TRADE_OnAppMessage(EventNode* node) {
    if (APP_MessageId(node) != TRADE_MSG_ACCEPT || !g_manager || g_pending.teams[0] == 255)
        return;
    g_current = g_pending;
    // Cleared before the trade is attempted, so a repeated acceptance cannot execute it twice and
    // a stale offer is gone for good.
    g_pending.Reset();
    CTradeManager& manager = *g_manager;
    manager.SetTeams(g_current.teams[0], g_current.teams[1]);
    // The offer waited for the person: find its players where they are
    // now; one that left his team makes the offer stale.
    bool stale = false;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < TRADE_SIDEITEMS; ++k) {
            CTradeItem& item = g_current.Item(s, k);
            if (!item.IsPlayer())
                continue;
            const int r = manager.Roster(s) && item.player >= 0
                              ? manager.Roster(s)->FindPlayer(item.player)
                              : -1;
            // One missing player spoils the whole offer; it is never executed in part.
            stale = stale || r < 0;
            item.rosterIndex = r < 0 ? item.rosterIndex : r;
        }
    // Ownership and roster sizes may have changed while the offer waited, so both checks run
    // again. Evaluate does not: the computer team's consent from the time of the offer stands.
    if (!stale && manager.CheckOffer() == TRADE_OK && manager.CheckRosterLimits() == TRADE_OK)
        manager.Execute();
    manager.DeleteRosters();
}

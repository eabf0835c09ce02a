/*
 * Runs a snake draft through one shared brain that callers create, use and release. StartPool
 * copies the players into m_copy, sorted and then left alone, and m_live lists the copy indexes
 * still undrafted, so picks stay valid as the pool shrinks. A turn goes from pick position through
 * m_order to a team slot, and picks and counts are kept by slot. UserPick and ChooseCpuPick both
 * set m_chosen, a row of m_live. UserPick then commits it through MakePick itself, while after
 * ChooseCpuPick the caller must call MakePick.
 */
#include "cmn/leaguelogic/fantasydraft.h"

#include "lib/platform/math/random.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kGoaliePosition = 4;
constexpr int kOverallColumn = 10;
// A computer team looks for the skill whose best drafted value is below this.
constexpr int kSkillFloor = 45;

// Rating elements the computer's needs look at.
enum : int {
    kSpeed = 1,
    kAccuracy = 6,
    kPassing = 8,
    kChecking = 15,
    kToughness = 17,
};

CFantasyDraftBrain* g_brain = nullptr;
int g_references = 0;

} // namespace

int FANTASYDRAFT_RoundCount(int pool, int teams) {
    if (teams <= 0 || pool < 0)
        return -1;
    // With 600 players and 30 teams each is 20, and the line below gives 19 rounds.
    const int each = pool / teams;
    const int rounds = each % CFantasyDraftBrain::kMaxRounds - 1;
    // A remainder of 0 or 1 would leave the teams without rounds.
    if (rounds > 0)
        return rounds;
    // With 1230 players and 30 teams each is 41, the remainder 1 leaves 0 rounds, and this gives
    // min(41, 40) - 1 = 39. Fewer players than teams makes each 0 and the result -1, which
    // StartPool treats as nothing to draft.
    return std::min(each, CFantasyDraftBrain::kMaxRounds) - 1;
}

CFantasyDraftBrain* CFantasyDraftBrain::Create(const std::int32_t* teams, int count) {
    ++g_references;
    if (!g_brain) {
        g_brain = new CFantasyDraftBrain;
        g_brain->Init(teams, count);
    }
    return g_brain;
}

CFantasyDraftBrain* CFantasyDraftBrain::Get() {
    return g_brain;
}

// Zeroing the count makes a FANTASYDRAFT_Release that comes afterwards do nothing. Pointers handed
// out by Create or Get dangle from here on.
void CFantasyDraftBrain::Destroy() {
    delete g_brain;
    g_brain = nullptr;
    g_references = 0;
}

void FANTASYDRAFT_Release() {
    if (g_references > 0 && --g_references == 0)
        CFantasyDraftBrain::Destroy();
}

void CFantasyDraftBrain::Init(const std::int32_t* teams, int count) {
    m_stats.Init(STATS_STOCKPLAYERS, 0, 0);
    // A null list counts as no teams, so the copy loop never reads it and StartPool ends the draft
    // at once.
    m_teamCount = teams ? std::clamp(count, 0, kMaxTeams) : 0;
    m_round = m_rounds = m_position = m_need = 0;
    m_direction = 1;
    m_finished = false;
    m_userTeams = 0;
    for (Slot& s : m_slots)
        s = Slot{};
    // Copy index 0 is a real player, so -1 has to mark the rounds without a pick.
    for (auto& row : m_picks)
        std::fill(std::begin(row), std::end(row), -1);
    for (int s = 0; s < m_teamCount; ++s) {
        m_order[s] = s;
        m_teams[s] = teams[s];
    }
    ShuffleOrder();
    StartPool();
}

// Draws slots without putting them back: work holds m_teamCount - i slots at step i, so the
// modulus is never 0 and m_order stays a permutation of the slots.
void CFantasyDraftBrain::ShuffleOrder() {
    std::vector<int> work;
    for (int s = 0; s < m_teamCount; ++s)
        work.push_back(s);
    for (int i = 0; i < m_teamCount; ++i) {
        const int c = RAND_Next() % (m_teamCount - i);
        m_order[i] = work[std::size_t(c)];
        work.erase(work.begin() + c);
    }
}

void CFantasyDraftBrain::StartPool() {
    m_round = m_position = m_need = 0;
    m_direction = 1;
    m_finished = false;
    m_stats.Sort(kOverallColumn, 0, 2);
    m_stats.SetFilter(STATSFILTER_POSITION, -1); // every player in view
    m_copy.clear();
    m_live.clear();
    for (std::int32_t row = 0; row < m_stats.GetRowCount(); ++row)
        if (const StatsPlayerRow* r = m_stats.VisiblePlayer(row); r && r->player)
            m_copy.push_back(*r->player);
    // The pool is kept best first; equal ratings in player index order, so
    // one seed gives one draft.
    std::stable_sort(m_copy.begin(), m_copy.end(), [](const auto& a, const auto& b) {
        return a.ratings[LRAT_OVERALL] != b.ratings[LRAT_OVERALL]
                   ? a.ratings[LRAT_OVERALL] > b.ratings[LRAT_OVERALL]
                   : a.playerIndex < b.playerIndex;
    });
    // Live rows start equal to copy indexes. Rows shift down as players are taken, but the indexes
    // they hold do not change.
    for (std::size_t c = 0; c < m_copy.size(); ++c)
        m_live.push_back(std::int32_t(c));
    m_rounds = FANTASYDRAFT_RoundCount(int(m_copy.size()), m_teamCount);
    // Without teams, players or rounds there is nothing to draft.
    if (m_teamCount == 0 || m_live.empty() || m_rounds <= 0)
        m_finished = true;
}

int CFantasyDraftBrain::OrderAt(int position) const {
    return position >= 0 && position < m_teamCount ? m_order[position] : -1;
}

std::int32_t CFantasyDraftBrain::TeamIndex(int slot) const {
    return slot >= 0 && slot < m_teamCount ? m_teams[slot] : -1;
}

int CFantasyDraftBrain::FindTeamSlot(std::int32_t team) const {
    for (int s = 0; s < m_teamCount; ++s)
        if (m_teams[s] == team)
            return s;
    return -1;
}

// Only the order of turns changes. Picks and counts are kept by slot, so they stay with their
// teams.
void CFantasyDraftBrain::SwapTeamPositions(int a, int b) {
    if (OrderAt(a) < 0 || OrderAt(b) < 0)
        return;
    std::swap(m_order[a], m_order[b]);
}

bool CFantasyDraftBrain::IsUserTurn() const {
    const int slot = OrderAt(m_position);
    // The mask's bits are team slots, not pick positions or team indexes: bit 3 stands for
    // m_teams[3] wherever the shuffle put it.
    return slot >= 0 && (m_userTeams >> slot & 1u) != 0;
}

bool CFantasyDraftBrain::WindowHoldsGoalie(int window) const {
    for (int r = 0; r < std::min(window, PoolSize()); ++r)
        if (IsGoalie(r))
            return true;
    return false;
}

// Does not check the row; callers must keep it within 0 and PoolSize() - 1.
const CLeaguePlayerRecord& CFantasyDraftBrain::LivePlayer(int row) const {
    return m_copy[std::size_t(m_live[std::size_t(row)])];
}

bool CFantasyDraftBrain::IsGoalie(int row) const {
    return LivePlayer(row).position == kGoaliePosition;
}

std::int32_t CFantasyDraftBrain::GetPoolPlayerIndex(int row) const {
    return row >= 0 && row < PoolSize() ? LivePlayer(row).playerIndex : -1;
}

const CLeaguePlayerRecord* CFantasyDraftBrain::GetPoolPlayer(std::int32_t copyIndex) const {
    return copyIndex >= 0 && copyIndex < CopySize() ? &m_copy[std::size_t(copyIndex)] : nullptr;
}

std::int32_t CFantasyDraftBrain::GetPoolValue(std::int32_t team, int round) const {
    return GetSlotPick(FindTeamSlot(team), round);
}

std::int32_t CFantasyDraftBrain::GetSlotPick(int slot, int round) const {
    if (slot < 0 || slot >= m_teamCount || round < 0 || round >= kMaxRounds)
        return -1;
    return m_picks[slot][round];
}

int CFantasyDraftBrain::GetSkaterCount(std::int32_t team) const {
    const int slot = FindTeamSlot(team);
    return slot < 0 ? 0 : m_slots[slot].skaters;
}

int CFantasyDraftBrain::GetGoalieCount(std::int32_t team) const {
    const int slot = FindTeamSlot(team);
    return slot < 0 ? 0 : m_slots[slot].goalies;
}

bool CFantasyDraftBrain::UserPick(int n, bool goalie) {
    if (m_finished || n < 0)
        return false;
    int row = -1;
    // The count rises only on rows of the wanted kind. With rows skater, goalie, skater, n = 1 for
    // a skater gives row 2.
    for (int r = 0, seen = 0; r < PoolSize(); ++r)
        if (IsGoalie(r) == goalie && seen++ == n) {
            row = r;
            break;
        }
    if (row < 0)
        return false;
    const Slot& s = Clock();
    if (goalie && s.goalies >= kMaxGoalies)
        return false;
    // The last two rounds keep room for the two goalies a team dresses.
    if (!goalie &&
        ((m_round == m_rounds - 2 && s.goalies == 0) || (m_round == m_rounds - 1 && s.goalies < 2)))
        return false;
    m_chosen = row;
    MakePick();
    return true;
}

void CFantasyDraftBrain::ChooseCpuPick() {
    if (m_finished)
        return;
    // Row 0, the best player left, stands unless a picker below changes it.
    m_chosen = 0;
    AnalyseNeed();
    switch (m_need) {
    case 1:
        PickByAttribute(kPassing);
        break;
    case 2:
        PickByAttribute(kAccuracy);
        break;
    case 3:
        PickByAttribute(kChecking);
        break;
    case 4:
        PickByAttribute(kToughness);
        break;
    case 5:
        PickByAttribute(kSpeed);
        break;
    case 6:
        PickGoalie();
        break;
    default:
        PickRandom();
        break;
    }
}

void CFantasyDraftBrain::AnalyseNeed() {
    const Slot& s = Clock();
    const int r = m_round, g = s.goalies;
    // With 19 rounds, a team without a goalie must take one in round 17, counted from 0, and one
    // with fewer than two in round 18.
    if ((r == m_rounds - 2 && g == 0) || (r == m_rounds - 1 && g < 2)) {
        m_need = 6;
        return;
    }
    if (r < 5 || r >= 25) {
        m_need = 0;
        return;
    }
    if ((r >= 9 && g == 0) || (r >= 20 && g < 2)) {
        m_need = 6;
        return;
    }
    // The best drafted value of each skill, compared in this order.
    const int skills[][2] = {
        {kAccuracy, 2}, {kPassing, 1}, {kToughness, 4}, {kChecking, 3}, {kSpeed, 5}};
    int m = kSkillFloor;
    m_need = 0;
    for (const auto& [element, need] : skills) {
        int best = 0;
        for (int k = 0; k < std::min(s.skaters, kMaxSkaters); ++k)
            best = std::max<int>(best, m_copy[std::size_t(s.skaterPicks[k])].ratings[element]);
        // The comparison is strict, so a tie keeps the earlier skill. Bests of 44, 40, 40, 50 and
        // 42 in list order pick passing, need 1. A team without skaters has 0 everywhere and gets
        // accuracy.
        if (best < m) {
            m = best;
            m_need = need;
        }
    }
    if (m == kSkillFloor)
        m_need = g == 0 && r > 6 ? 6 : 0;
    if (g < kMaxGoalies && s.skaters == kMaxSkaters)
        m_need = 6;
}

void CFantasyDraftBrain::PickByAttribute(int element) {
    // The threshold drops one at a time; at 0 any skater qualifies, so the
    // walk ends. A team that may take no skater gets the best row left.
    if (Clock().skaters < kMaxSkaters)
        for (int t = kSkillFloor; t >= 0; --t)
            for (int r = 0; r < PoolSize(); ++r)
                if (!IsGoalie(r) && LivePlayer(r).ratings[element] >= t) {
                    m_chosen = r;
                    return;
                }
    m_chosen = 0;
}

void CFantasyDraftBrain::PickGoalie() {
    for (int r = 0; r < PoolSize(); ++r)
        if (IsGoalie(r)) {
            m_chosen = r;
            return;
        }
    m_chosen = 0; // no goalie left: the best row left
}

void CFantasyDraftBrain::PickRandom() {
    const Slot& s = Clock();
    const int size = PoolSize();
    // A first goalie is allowed in any round, a second or third only from round 4, counted from 0.
    const bool goalieOk = s.goalies == 0 || (s.goalies < kMaxGoalies && m_round >= 4);
    const bool skaterOk = s.skaters < kMaxSkaters;
    bool any = false;
    for (int r = 0; r < size && !any; ++r)
        any = IsGoalie(r) ? goalieOk : skaterOk;
    // With no row the team may take, the draws would never end.
    if (!any) {
        m_chosen = 0;
        return;
    }
    // In a pool of more than 100 the draw covers the ten best rows. The window grows by five, up
    // to the whole pool, when it yields a player the team may not take.
    int window = size > 100 ? 10 : size;
    for (;;) {
        const int row = RAND_Next() % window;
        if (IsGoalie(row)) {
            if (goalieOk) {
                m_chosen = row;
                return;
            }
            window = std::min(window + 5, size);
        } else if (skaterOk) {
            m_chosen = row;
            return;
        } else if (!goalieOk || !WindowHoldsGoalie(window)) {
            // The window holds nothing the team may take: drawing on in it
            // would never end.
            window = std::min(window + 5, size);
        }
    }
}

void CFantasyDraftBrain::MakePick() {
    if (m_finished || m_chosen < 0 || m_chosen >= PoolSize())
        return;
    const int slot = OrderAt(m_position);
    Slot& s = m_slots[slot];
    const std::int32_t c = m_live[std::size_t(m_chosen)];
    const CLeaguePlayerRecord& p = m_copy[std::size_t(c)];
    if (p.position == kGoaliePosition) {
        if (s.goalies < kMaxGoalies)
            s.goaliePicks[s.goalies] = c;
        // The count goes on rising when the array is full, so code that walks the picks by it must
        // limit it, as AnalyseNeed does.
        ++s.goalies;
    } else {
        if (s.skaters < kMaxSkaters)
            s.skaterPicks[s.skaters] = c;
        ++s.skaters;
    }
    if (p.position < 5)
        ++s.byPosition[p.position];
    // Must come before m_round moves on. RoundCount gives at most 39 rounds, so the index stays
    // below kMaxRounds.
    m_picks[slot][m_round] = c;
    m_live.erase(m_live.begin() + m_chosen);
    m_chosen = 0;

    m_position += m_direction;
    // At either end the direction flips and the same position picks again. Four teams go 0, 1, 2,
    // 3, 3, 2, 1, 0, 0.
    if (m_position == m_teamCount || m_position == -1) {
        m_direction = -m_direction;
        m_position = m_direction < 0 ? m_teamCount - 1 : 0;
        if (!m_live.empty() && m_round < m_rounds)
            ++m_round;
    }
    // The round count is at least one below pool / teams, so the rounds run out before the
    // players. m_round then equals m_rounds and steps back to the last round drafted, for example
    // 19 to 18.
    if (m_live.empty() || m_round >= m_rounds) {
        m_finished = true;
        m_round -= 1;
        m_position = m_position == 0 ? m_teamCount - 1 : 0;
    }
}

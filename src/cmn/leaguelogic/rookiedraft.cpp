/*
 * Runs the rookie draft from the class lists to the saved picks and the news. Init loads the class
 * and keeps master copies, Reset sets the team order and opens the picks, and UsePick, reached
 * directly or through AutoDraft and DraftRookie, moves a rookie from the lists to a pick of
 * teamOnClock. The caller sets teamOnClock before picking or before ApplyScouting, which hides
 * ratings in the live lists by that team's scouting level. ExitDraft writes the result. Most free
 * functions work on one shared brain, while ROOKIEDRAFT_AutoComplete runs a whole draft on its
 * own.
 */
#include "cmn/leaguelogic/rookiedraft.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Column numbers for CStatsBrain: the team column is read from the standings, the other two sort
// the draft class.
constexpr int kTeamColumn = 9;
constexpr int kOverallColumn = 10;
constexpr int kPotentialColumn = 14;
constexpr int kSkaterPurposes = 19;
constexpr int kGoaliePurposes = 16;
constexpr int kNewsDraft = 6;
// An item's params[0] holds the number of entries and params[1] to params[13] the entries
// themselves.
constexpr int kNewsEntries = 13;

// Per scouting level: the share of the class (percent, by generation order)
// whose ratings can show, and the [low, high) count of revealed purposes.
constexpr std::int32_t kVisibleShare[ROOKIEDRAFT_LEVELS] = {33, 33, 33, 50, 50,
                                                            50, 75, 75, 75, 100};
// The upper bound is exclusive: {6, 9} reveals 6, 7 or 8 purposes. The last pair is not drawn
// from, since MakeRevealMask returns a full mask for the top level first.
constexpr int kSkaterReveal[ROOKIEDRAFT_LEVELS][2] = {
    {3, 5}, {6, 9}, {6, 9}, {10, 13}, {10, 13}, {14, 18}, {14, 18}, {14, 18}, {14, 18}, {19, 19}};
constexpr int kGoalieReveal[ROOKIEDRAFT_LEVELS][2] = {
    {3, 4}, {5, 8}, {5, 8}, {9, 12}, {9, 12}, {13, 15}, {13, 15}, {14, 16}, {14, 16}, {16, 16}};
// Below this level the overall rating (purpose 0) and the potential (6)
// stay hidden.
constexpr int kFullListLevel = 4;

// [kind: 0 goalies, 1 skaters][class row][level]
std::uint32_t g_masks[2][ROOKIEDRAFT_MASKROWS][ROOKIEDRAFT_LEVELS] = {};

// Owned here: ROOKIEDRAFT_GetBrain creates it and ROOKIEDRAFT_Release deletes it. The other
// functions that use it accept null and report an empty or missing result.
CRookieDraftBrain* g_brain = nullptr;

// Bit k set means purpose k is shown. The purposes are drawn without replacement, so the mask has
// exactly as many bits as the count drawn, as long as enough candidates remain.
std::uint32_t MakeRevealMask(bool goalie, int level) {
    if (level == ROOKIEDRAFT_LEVELS - 1)
        return ~0u;
    const int* range = goalie ? kGoalieReveal[level] : kSkaterReveal[level];
    int n = range[0];
    // An equal pair would make the modulus zero, so it takes the lower bound without a draw.
    if (range[1] > range[0])
        n += RAND_Next() % (range[1] - range[0]);
    int candidates[kSkaterPurposes] = {};
    int remaining = 0;
    const int purposes = goalie ? kGoaliePurposes : kSkaterPurposes;
    // Below kFullListLevel this leaves 17 of the 19 skater purposes and 14 of the 16 goalie
    // purposes.
    for (int k = 0; k < purposes; ++k)
        if (level >= kFullListLevel || (k != 0 && k != 6))
            candidates[remaining++] = k;
    std::uint32_t mask = 0;
    for (int i = 0; i < n && remaining > 0; ++i) {
        const int d = RAND_Next() % remaining;
        mask |= 1u << candidates[d];
        // The last candidate fills the gap, so the same purpose cannot be drawn twice.
        candidates[d] = candidates[--remaining];
    }
    return mask;
}

CLeagueSeason* OpenSeason() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

// Index into the master copies. Whatever is not the skater list counts as goalies.
int ListIndex(int list) {
    return list == ROOKIEDRAFT_SKATERS ? 1 : 0;
}

// Returns a row of the live list in its present order, so the result goes stale after a sort, a
// pick or ApplyScouting.
std::int32_t FindInList(int list, std::int32_t player) {
    if (!g_brain)
        return -1;
    const std::vector<StatsPlayerRow>& rows = g_brain->Class().DraftRows(list);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].player && rows[i].player->playerIndex == player)
            return std::int32_t(i);
    return -1;
}

} // namespace

// The masks are drawn here and stored, so a row reveals the same purposes each time it is looked
// up until this runs again. Each level has its own draw: a higher level need not include the
// purposes a lower one showed.
void ROOKIEDRAFT_InitTables() {
    for (int kind : {0, 1})
        for (int row = 0; row < ROOKIEDRAFT_MASKROWS; ++row)
            for (int level = 0; level < ROOKIEDRAFT_LEVELS; ++level)
                g_masks[kind][row][level] = MakeRevealMask(kind == 0, level);
}

// Outside the table the mask is 0, which makes ApplyScouting hide every purpose of that row.
std::uint32_t ROOKIEDRAFT_RevealMask(bool goalie, int row, int level) {
    if (row < 0 || row >= ROOKIEDRAFT_MASKROWS || level < 0 || level >= ROOKIEDRAFT_LEVELS)
        return 0;
    return g_masks[goalie ? 0 : 1][row][level];
}

int CRookieDraftBrain::SkaterElement(int purpose) {
    return PLAYER_GetRatingElement(false, purpose);
}

int CRookieDraftBrain::GoalieElement(int purpose) {
    return PLAYER_GetRatingElement(true, purpose);
}

// Leaves m_teams at 0, so UsePick and AutoDraft refuse until Reset has run.
void CRookieDraftBrain::Init() {
    Destroy();
    m_class.Init(STATS_DRAFTCLASS, LEAGUE_LEAGUEYEARBASE, 0);
    // Sorted before the copies are taken, because the master rows keep this order and RestoreLists
    // brings it back.
    m_class.Sort(0, 0, ROOKIEDRAFT_SKATERS);
    m_class.Sort(0, 0, ROOKIEDRAFT_GOALIES);
    // The counts are fixed here, so later picks do not change the class size that ApplyScouting
    // divides by.
    m_classSkaters = m_class.DraftCount(ROOKIEDRAFT_SKATERS);
    m_classGoalies = m_class.DraftCount(ROOKIEDRAFT_GOALIES);
    m_all.clear();
    for (int list : {ROOKIEDRAFT_SKATERS, ROOKIEDRAFT_GOALIES}) {
        const int k = ListIndex(list);
        m_masterRows[k] = m_class.DraftRows(list);
        m_masterRecords[k] = m_class.DraftRecords(list);
        // Skaters come first, then goalies. GetRookieField takes its record number from this
        // joined list, which picks do not shorten.
        m_all.insert(m_all.end(), m_masterRecords[k].begin(), m_masterRecords[k].end());
    }
}

void CRookieDraftBrain::Destroy() {
    m_class.Free();
    for (int k = 0; k < 2; ++k) {
        m_masterRows[k].clear();
        m_masterRecords[k].clear();
    }
    m_all.clear();
    m_picks.clear();
    m_order.clear();
    for (std::vector<std::int32_t>& r : m_rounds)
        r.clear();
    m_round = m_picksMade = m_teams = 0;
    m_classSkaters = m_classGoalies = 0;
}

// Starts the picking afresh but does not refill the class lists. Rookies already taken come back
// only through Init.
bool CRookieDraftBrain::Reset() {
    m_order.clear();
    m_picks.clear();
    m_round = m_picksMade = 0;
    {
        CStatsBrain standings;
        standings.Init(STATS_TEAMS, CLeagueSettingsReader().GetSeasonYear(), 0);
        standings.Sort(STATSCOL_POINTS, 0, 0);
        m_teams = standings.GetRowCount();
        for (std::int32_t i = 0; i < m_teams; ++i) {
            StatsCell cell;
            // The sorted standings are read from the bottom up: with 30 teams, order 0 comes from
            // row 29.
            standings.GetRow(m_teams - 1 - i, kTeamColumn, &cell);
            // A cell without a number still takes a place, so m_order keeps m_teams entries and
            // columns can index it.
            m_order.push_back(cell.type == STATSCELL_INT ? cell.i : -1);
        }
    }
    // One slot per team and round. -1 marks a slot not yet used; later it holds an index into
    // m_picks.
    for (std::vector<std::int32_t>& r : m_rounds)
        r.assign(std::size_t(m_teams), -1);
    CLeagueRosterInfoReader reader;
    reader.ReadDraftPicks();
    for (std::int32_t i = 0; i < reader.DraftPickCount(); ++i) {
        CLeagueDraftPick p{};
        reader.GetDraftPick(i, &p);
        // Whatever player the stored pick carried is dropped, so that UsePick can find it as open.
        p.player = ROOKIEDRAFT_OPENPICK;
        m_picks.push_back(p);
    }
    return m_teams > 0;
}

// Undoes hidden ratings and any sorting of the live lists. Rookies already picked stay gone,
// because TakeRookie erases them from the master rows too.
void CRookieDraftBrain::RestoreLists() {
    for (int list : {ROOKIEDRAFT_SKATERS, ROOKIEDRAFT_GOALIES}) {
        const int k = ListIndex(list);
        m_class.DraftRows(list) = m_masterRows[k];
        std::vector<CLeaguePlayerRecord>& records = m_class.DraftRecords(list);
        // Only the ratings are copied, record by record, so each record keeps the place that the
        // rows' recordIndex refers to.
        for (std::size_t i = 0; i < records.size() && i < m_masterRecords[k].size(); ++i)
            std::memcpy(records[i].ratings, m_masterRecords[k][i].ratings,
                        sizeof records[i].ratings);
    }
}

// Reads the scouting level of teamOnClock, so it has to run again when another team's view is
// wanted.
void CRookieDraftBrain::ApplyScouting() {
    CGMUpgrades upgrades;
    upgrades.Init(teamOnClock);
    const int level = std::clamp(upgrades.levels[0], 0, ROOKIEDRAFT_LEVELS - 1);
    // Hiding overwrites ratings, so those hidden for the previous team must come back first.
    RestoreLists();
    const std::uint32_t total = std::uint32_t(m_classSkaters + m_classGoalies);
    for (int list : {ROOKIEDRAFT_SKATERS, ROOKIEDRAFT_GOALIES}) {
        const bool goalie = list == ROOKIEDRAFT_GOALIES;
        const int purposes = goalie ? kGoaliePurposes : kSkaterPurposes;
        std::vector<StatsPlayerRow>& rows = m_class.DraftRows(list);
        std::vector<CLeaguePlayerRecord>& records = m_class.DraftRecords(list);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::int32_t at = rows[r].recordIndex;
            if (at < 0 || std::size_t(at) >= records.size() || total == 0)
                continue;
            CLeaguePlayerRecord& p = records[std::size_t(at)];
            // Whole percent by class index: with 300 rookies, index 101 gives 33 and can still
            // show at level 0, while index 102 gives 34 and is hidden entirely.
            const std::uint32_t share = std::uint32_t(p.playerIndex) * 100u / total;
            const bool beyond = share > std::uint32_t(kVisibleShare[level]);
            // The mask goes by the row in the restored list, not by the rookie.
            const std::uint32_t mask = ROOKIEDRAFT_RevealMask(goalie, int(r), level);
            for (int k = 0; k < purposes; ++k)
                if (beyond || !(mask & (1u << k)))
                    p.ratings[goalie ? GoalieElement(k) : SkaterElement(k)] = ROOKIEDRAFT_HIDDEN;
        }
    }
}

// The caller must have checked that the row exists and has a player, as UsePick does. The player
// index is read first because the live list is replaced below.
std::int32_t CRookieDraftBrain::TakeRookie(int list, std::int32_t row) {
    std::vector<StatsPlayerRow>& live = m_class.DraftRows(list);
    const std::int32_t player = live[std::size_t(row)].player->playerIndex;
    std::vector<StatsPlayerRow>& copy = m_masterRows[ListIndex(list)];
    auto it = std::find_if(copy.begin(), copy.end(), [player](const StatsPlayerRow& r) {
        return r.player && r.player->playerIndex == player;
    });
    // The row itself when the copy has lost it.
    if (it == copy.end() && std::size_t(row) < copy.size())
        it = copy.begin() + row;
    if (it != copy.end())
        copy.erase(it);
    // The live list takes the master order again, so a sort made before the pick is lost and row
    // numbers held by callers no longer apply.
    live = copy;
    return player;
}

// All checks come before the first change, so a refused pick leaves lists, picks and counters as
// they were.
bool CRookieDraftBrain::UsePick(int list, std::int32_t row) {
    if (m_round >= ROOKIEDRAFT_ROUNDS || m_teams <= 0)
        return false;
    std::vector<StatsPlayerRow>& live = m_class.DraftRows(list);
    if (row < 0 || std::size_t(row) >= live.size() || !live[std::size_t(row)].player)
        return false;
    const std::int32_t team = teamOnClock;
    // Matches the owner, not the original team, so a traded pick serves the team that holds it
    // now. The first open one in m_picks order is used.
    auto pick = std::find_if(m_picks.begin(), m_picks.end(), [team](const CLeagueDraftPick& p) {
        return p.owner == team && p.player == ROOKIEDRAFT_OPENPICK;
    });
    if (pick == m_picks.end())
        return false;
    const std::int32_t player = TakeRookie(list, row);
    pick->player = player;
    // The slot follows the number of picks made: with 30 teams, the pick made after 31 others goes
    // to round 1, column 1.
    m_rounds[m_round][std::size_t(m_picksMade % m_teams)] = std::int32_t(pick - m_picks.begin());
    ++m_picksMade;
    // After the last round this reaches ROOKIEDRAFT_ROUNDS, and the check at the top then refuses
    // further picks.
    m_round = m_picksMade / m_teams;
    // m_picksMade is already raised, so positions start at 1 and 0 remains for the undrafted.
    CLeagueRookieWriter().SetPosition(player, m_picksMade);
    return true;
}

// Picks for teamOnClock from near the top of one list. It returns false when the team has no open
// pick or both lists are empty.
bool CRookieDraftBrain::AutoDraft() {
    if (m_round >= ROOKIEDRAFT_ROUNDS || m_teams <= 0)
        return false;
    const std::int32_t team = teamOnClock;
    // Checked before the first draw, so a team without a pick uses no random number and leaves the
    // sort order alone.
    if (std::none_of(m_picks.begin(), m_picks.end(), [team](const CLeagueDraftPick& p) {
            return p.owner == team && p.player == ROOKIEDRAFT_OPENPICK;
        }))
        return false;
    // One remainder in five chooses a goalie. An empty list gives way to the other one.
    int list = RAND_Next() % 5 == 0 ? ROOKIEDRAFT_GOALIES : ROOKIEDRAFT_SKATERS;
    if (m_class.DraftRows(list).empty())
        list = list == ROOKIEDRAFT_GOALIES ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES;
    const std::int32_t n = std::int32_t(m_class.DraftRows(list).size());
    if (n == 0)
        return false;
    // The second sort decides; the first orders equal overall ratings.
    m_class.Sort(kPotentialColumn, 0, list);
    m_class.Sort(kOverallColumn, 0, list);
    // Takes one of the best five skaters when at least six are left, or one of the best two
    // goalies when at least three are left. Shorter lists give their top row.
    std::int32_t row = 0;
    if (list == ROOKIEDRAFT_SKATERS)
        row = n >= 6 ? RAND_Next() % 5 : 0;
    else
        row = n >= 3 ? RAND_Next() % 2 : 0;
    return UsePick(list, row);
}

// Finds the rookie's present row by player index, so the caller need not know how the list is
// sorted. False when he is no longer listed or UsePick refuses.
bool CRookieDraftBrain::DraftRookie(int list, std::int32_t player) {
    list = list == ROOKIEDRAFT_SKATERS ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES;
    const std::vector<StatsPlayerRow>& rows = m_class.DraftRows(list);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].player && rows[i].player->playerIndex == player)
            return UsePick(list, std::int32_t(i));
    return false;
}

// Saves the picks, including those still open, then posts the news and reloads the franchise data.
// The writer's scope ends before those two steps.
void CRookieDraftBrain::ExitDraft() {
    {
        CLeagueRosterWriter writer;
        for (const CLeagueDraftPick& p : m_picks)
            writer.UpdateDraftPick(p);
    }
    PostFirstRound();
    ROSTER_ReloadFranchiseData();
}

// Takes the first m_teams drafted rookies in position order, as SetPosition stored them, and looks
// up each one's owner in m_picks. With 30 entries this posts items of 13, 13 and 4. Without a
// season or its news it does nothing.
void CRookieDraftBrain::PostFirstRound() const {
    CLeagueSeason* season = OpenSeason();
    CLeagueNews* news = season ? season->News() : nullptr;
    if (!news)
        return;
    std::vector<CLeaguePlayerRecord> drafted;
    {
        CLeagueRookieInfoReader reader;
        reader.ReadByPosition();
        for (std::int32_t i = 0; i < reader.Count(); ++i) {
            CLeaguePlayerRecord p{};
            reader.GetPlayer(i, &p);
            // The undrafted list first (position 0); the round is the drafted.
            if (p.draftPosition > 0 && std::int32_t(drafted.size()) < m_teams)
                drafted.push_back(p);
        }
    }
    CLeagueNewsItem item{};
    item.type = kNewsDraft;
    item.date = season->CurrentDay();
    int entries = 0;
    for (const CLeaguePlayerRecord& p : drafted) {
        const auto pick = std::find_if(m_picks.begin(), m_picks.end(),
                                       [&](const auto& k) { return k.player == p.playerIndex; });
        // A drafted rookie who belongs to none of this brain's picks has no owner to report and is
        // left out.
        if (pick == m_picks.end())
            continue;
        // Owner in the high byte, class index in the low one: owner 3 and player 20 give 788. The
        // two stay separable while the index is below 256.
        item.params[1 + entries] = std::int16_t(pick->owner * 256 + p.playerIndex);
        if (++entries == kNewsEntries) {
            item.params[0] = std::int16_t(entries);
            news->AddItem(item);
            entries = 0;
        }
    }
    if (entries > 0) {
        item.params[0] = std::int16_t(entries);
        // The item is reused, so entries left from the last full one must be cleared. With 4
        // entries, params[5] onwards become 0.
        std::fill(item.params + 1 + entries, std::end(item.params), std::int16_t(0));
        news->AddItem(item);
    }
}

// A record out of range or an unknown selector leaves the cell untouched, so the caller should set
// its default beforehand.
void CRookieDraftBrain::GetRookieField(std::int32_t record, std::int32_t selector,
                                       StatsCell* out) const {
    if (!out || record < 0 || std::size_t(record) >= m_all.size())
        return;
    const CLeaguePlayerRecord& p = m_all[std::size_t(record)];
    auto setInt = [out](std::int32_t v) {
        out->i = v;
        out->type = STATSCELL_INT;
    };
    switch (selector) {
    case 0:
    case 1:
        // The precision stops the read at the end of the name field, even if a full-length name
        // has no terminator. The cell size then cuts what does not fit.
        std::snprintf(out->text, sizeof out->text, "%.*s",
                      int(selector == 0 ? sizeof p.lastName : sizeof p.firstName),
                      selector == 0 ? p.lastName : p.firstName);
        out->type = STATSCELL_TEXT;
        return;
    case 2:
        // The initial, ". " and as much of the last name as the cell holds.
        std::snprintf(out->text, sizeof out->text, "%c. %.*s", p.firstName[0],
                      int(std::min(sizeof p.lastName, sizeof out->text - 4)), p.lastName);
        out->type = STATSCELL_TEXT;
        return;
    case 3:
        setInt(p.jersey);
        return;
    case 4:
        setInt(STATS_AgeInSeason(p.birthYear, p.birthMonth, p.birthDay));
        return;
    case 5:
        setInt(p.position);
        return;
    default:
        return;
    }
}

// The meaning of row depends on source: with 0 it is a record of the joined class list and column
// is a GetRookieField selector, with 1 it is a row of the live list. Other sources leave the cell
// as it is.
void CRookieDraftBrain::GetGridValue(std::int32_t row, int list, std::int32_t column,
                                     StatsCell* cell, int source) const {
    if (!cell)
        return;
    if (source == 0) {
        GetRookieField(row, column, cell);
    } else if (source == 1) {
        // Set before GetRow, which is told the list through the cell and not by an argument.
        cell->list = list == ROOKIEDRAFT_SKATERS ? 1 : 0;
        m_class.GetRow(row, column, cell);
    }
}

// Mode 0 returns the team that owns the slot's pick, mode 1 the rookie taken there. -1 stands for
// a bad position, an unused slot, a pick not found or another mode.
std::int32_t CRookieDraftBrain::GetPickPlayer(int round, int column, int mode) const {
    if (round < 0 || round >= ROOKIEDRAFT_ROUNDS || column < 0 || column >= m_teams)
        return -1;
    if (mode == 0) {
        // The column names the original team by draft order, and the pick of that team and round
        // tells who owns it now.
        const std::int32_t team = m_order[std::size_t(column)];
        for (const CLeagueDraftPick& p : m_picks)
            if (p.round == round && p.team == team)
                return p.owner;
        return -1;
    }
    if (mode == 1) {
        const std::int32_t at = m_rounds[round][std::size_t(column)];
        return at < 0 ? -1 : m_picks[std::size_t(at)].player;
    }
    return -1;
}

// The pointer leads into m_picks, so it does not survive Reset, Init or Destroy.
const CLeagueDraftPick* CRookieDraftBrain::Pick(std::int32_t i) const {
    return i >= 0 && std::size_t(i) < m_picks.size() ? &m_picks[std::size_t(i)] : nullptr;
}

std::int32_t CRookieDraftBrain::OrderAt(int column) const {
    return column >= 0 && column < m_teams ? m_order[std::size_t(column)] : -1;
}

// The first call loads the class but does not call Reset, so the caller does that before picks can
// be made.
CRookieDraftBrain* ROOKIEDRAFT_GetBrain() {
    if (!g_brain) {
        g_brain = new CRookieDraftBrain;
        g_brain->Init();
    }
    return g_brain;
}

void ROOKIEDRAFT_Release() {
    delete g_brain;
    g_brain = nullptr;
}

// Only looks at the brain and does not create one, unlike ROOKIEDRAFT_GetBrain.
bool ROOKIEDRAFT_IsActive() {
    return g_brain && g_brain->Started();
}

// Sorts the live list alone. The next pick from that list or ApplyScouting puts the master order
// back.
void ROOKIEDRAFT_SortList(int list, std::int32_t column) {
    if (g_brain)
        g_brain->Class().Sort(column, 0, list == ROOKIEDRAFT_SKATERS ? 1 : 0);
}

// An unknown list counts as 0 here, whereas ROOKIEDRAFT_FirstRowOfPlayer treats it as goalies.
std::int32_t ROOKIEDRAFT_GetListCount(int list) {
    if (!g_brain || (list != ROOKIEDRAFT_SKATERS && list != ROOKIEDRAFT_GOALIES))
        return 0;
    return g_brain->Class().DraftCount(list);
}

// Returns an index into Records(), not a row of the skater or goalie list.
std::int32_t ROOKIEDRAFT_FindDraftedPlayer(std::int32_t player) {
    if (!g_brain)
        return -1;
    const std::vector<CLeaguePlayerRecord>& all = g_brain->Records();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].playerIndex == player)
            return std::int32_t(i);
    return -1;
}

std::int32_t ROOKIEDRAFT_FindInSkaterList(std::int32_t player) {
    return FindInList(ROOKIEDRAFT_SKATERS, player);
}

std::int32_t ROOKIEDRAFT_FindInGoalieList(std::int32_t player) {
    return FindInList(ROOKIEDRAFT_GOALIES, player);
}

// Gives the row itself unless the same player also stands higher up: listed in rows 4 and 9, row 9
// gives 4.
std::int32_t ROOKIEDRAFT_FirstRowOfPlayer(int list, std::int32_t row) {
    if (!g_brain)
        return -1;
    list = list == ROOKIEDRAFT_SKATERS ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES;
    const std::vector<StatsPlayerRow>& rows = g_brain->Class().DraftRows(list);
    if (row < 0 || std::size_t(row) >= rows.size() || !rows[std::size_t(row)].player)
        return -1;
    return FindInList(list, rows[std::size_t(row)].player->playerIndex);
}

// Lets AutoDraft pick for the teams in slot order until an open slot belongs to person, and
// returns how many picks were made. On that return teamOnClock still names the last team tried, so
// the caller sets it for the person.
int ROOKIEDRAFT_PickUntil(CRookieDraftBrain* brain, std::int32_t person) {
    if (!brain)
        return 0;
    const std::int32_t before = brain->PicksMade();
    // Each position is visited once, so a pick that cannot be made ends nothing.
    for (int round = brain->Round(); round < ROOKIEDRAFT_ROUNDS; ++round)
        for (int column = 0; column < brain->TeamCount(); ++column) {
            // The column loop starts at 0 even in a half-finished round, so slots already used are
            // passed over here.
            if (brain->GetPickPlayer(round, column, 1) != -1)
                continue;
            const std::int32_t owner = brain->GetPickPlayer(round, column, 0);
            // Negative owners are skipped before the comparison, so a person of -1 matches no slot
            // and the draft runs to its end.
            if (owner < 0)
                continue;
            if (owner == person)
                return brain->PicksMade() - before;
            brain->teamOnClock = owner;
            brain->AutoDraft();
        }
    return brain->PicksMade() - before;
}

// Drafts for all teams and saves the result, returning the number of picks. It does not touch the
// shared brain.
int ROOKIEDRAFT_AutoComplete() {
    {
        CLeagueRookieInfoReader reader;
        reader.ReadByPosition();
        bool drafted = false;
        for (std::int32_t i = 0; i < reader.Count() && !drafted; ++i) {
            CLeaguePlayerRecord p{};
            reader.GetPlayer(i, &p);
            drafted = p.draftPosition > 0;
        }
        // One rookie with a position above 0 means a draft has been held, so calling this again
        // does not draft the class twice.
        if (reader.Count() == 0 || drafted)
            return 0;
    }
    CRookieDraftBrain brain;
    brain.Init();
    if (!brain.Reset())
        return 0;
    // No owner equals -1, so no team is left to a person.
    const int made = ROOKIEDRAFT_PickUntil(&brain, -1);
    brain.ExitDraft();
    return made;
}

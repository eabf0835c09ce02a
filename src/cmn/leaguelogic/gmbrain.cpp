/*
 * Acts for a team's general manager in daily books, prestige, contracts, draft signings and
 * free-agent moves. Init copies the team's GM row into gm, methods change that copy, and Save
 * writes it back, so a row changed by other code in between is overwritten. Acquire builds the
 * roster, free-agent pool, revenue model, standings and stats that the contract and signing
 * methods share; each Acquire needs one Release, even when it returned false. LoadTodaysGames must
 * fill the file-level games and practice codes before RunSeasonTeamUpdate reads them.
 */
#include "cmn/leaguelogic/gmbrain.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/playermodifiereffect.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/gmaccomplishments.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/namegen.h"
#include "cmn/leaguelogic/revenuemodel.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/leaguelogic/tvcontract.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPracticeBytes = 368; // one code per day of the year

std::vector<CLeagueGameRecord> g_todaysGames;
char g_practice[kPracticeBytes + 1] = {};

// Callers add and multiply in 64 bits and clamp here, so a large sum stops at the bound instead of
// wrapping. Both bounds must fit in 32 bits.
std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::int32_t(std::clamp(v, lo, hi));
}

std::int32_t SeasonYear() {
    return CLeagueSettingsReader().GetSeasonYear();
}

CLeagueSeason* Season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

std::uint16_t CurrentDay() {
    std::int32_t day = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_CURRENTDAY, &day);
    return std::uint16_t(day);
}

// Without a season every team counts as a computer team.
bool IsComputerTeam(CLeagueSeason* season, std::int32_t team) {
    return !season || season->IsCpuTeam(team);
}

// Money category by team index: 0 lots of money, 1 average, 2 cheap.
constexpr std::uint8_t kCategory[GMBRAIN_TEAMS] = {2, 2, 0, 2, 2, 1, 0, 0, 1, 0, 0, 2, 1, 0, 1,
                                                   0, 2, 2, 1, 0, 2, 0, 1, 2, 1, 1, 1, 0, 2, 1};
// Players wanted by position (0-2 forwards, 3 defence, 4 goalie).
constexpr int kMaxWanted[5] = {5, 5, 5, 8, 3};
// A position with fewer players than this earns kShortBonus, while one at its maximum lowers the
// interest in renewing and stops a signing without a release. The minimums add up to 17 players
// and the maximums to 26.
constexpr int kMinWanted[5] = {3, 3, 3, 6, 2};
constexpr float kFullInterest = 0.6f;
constexpr float kShortBonus = 0.4f;
constexpr float kYoungerBetterPenalty = -0.2f;
constexpr int kYoungAge = 23;
constexpr float kYoungBonus = 0.6f;
constexpr int kOldAge = 35;
constexpr float kOldPenalty = -0.2f;
// Measured against the fair salary: with a fair 1,000,000, a salary of 1,250,000 or more is
// overpaid and one of 750,000 or less is cheap.
constexpr double kOverpaidFactor = 1.25;
constexpr double kCheapFactor = 0.75;
constexpr float kBadTeamPercentage = 55.0f;
constexpr float kCreatedPenalty = -0.2f;
// On the same scale as kTopRating, so 20 means an overall of 70.
constexpr int kReleaseBelow = 20;
constexpr int kMaxSignings = 2;
// Share of the ask offered, by the interest in tenths (of nine).
constexpr double kOfferFactor[10] = {0.5, 0.5, 0.5, 0.5, 0.85, 0.86, 0.87, 0.9, 0.95, 1.0};
constexpr int kTopRating = 40; // overall 90 on the 50-99 scale
constexpr int kRosterLimit = 40;
constexpr int kMaxContractYears = 6;
constexpr int kStatsRating = 10;
constexpr int kStatsAge = 4;
constexpr std::uint8_t kNewsSigning = 3;

// Indexes Survey::top and the tuning's positionsWanted, which count the three forward positions
// together.
int Group(int position) {
    return position <= 2 ? 0 : position == 3 ? 1 : 2;
}

bool ValidPosition(int position) {
    return position >= 0 && position <= 4;
}

std::int32_t StatsInt(const CStatsBrain& stats, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    stats.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT ? cell.i : 0;
}

// Clamped while still a double, because converting a double that does not fit into an int is
// undefined.
std::int32_t CapSalary(double salary) {
    return std::int32_t(std::clamp(salary, 0.0, double(REVENUE_MAXSALARY)));
}

// Does nothing without a season or its news. The kind is 1 for a signed rookie and 0 for a free
// agent, as the two callers pass it.
void AddSigningNews(std::int32_t team, std::int32_t player, int kind, std::int32_t years) {
    CLeagueSeason* season = Season();
    CLeagueNews* news = season ? season->News() : nullptr;
    if (!news)
        return;
    CLeagueNewsItem item{};
    item.type = kNewsSigning;
    item.date = CurrentDay();
    item.params[0] = std::int16_t(team);
    item.params[2] = std::int16_t(player);
    item.params[3] = std::int16_t(kind);
    item.params[4] = std::int16_t(years);
    news->AddItem(item);
}

// The team's draft picks with their rookies' positions.
struct OwnedPick {
    CLeagueDraftPick pick;
    bool found;
    CLeaguePlayerRecord rookie;
};

std::vector<OwnedPick> ReadOwnedPicks(std::int32_t team) {
    std::vector<OwnedPick> out;
    CLeagueRosterInfoReader reader;
    reader.ReadDraftPicksOfOwner(team);
    for (std::int32_t k = 0; k < reader.DraftPickCount(); ++k) {
        OwnedPick p{};
        reader.GetDraftPick(k, &p.pick);
        out.push_back(p);
    }
    // The rookies are looked up after the picks have been gathered. A pick whose player is no
    // rookie stays in the list with found false, and the callers leave such a pick alone.
    CLeagueRookieInfoReader rookies;
    for (OwnedPick& p : out)
        p.found = rookies.ReadRookie(p.pick.player, &p.rookie);
    return out;
}

void DropPick(std::int32_t rookie) {
    CLeagueRosterWriter writer;
    writer.DeleteDraftPicksOfPlayer(rookie);
}

} // namespace

// A snapshot of the team for judging contracts. count, top and best come from the stats table, top
// by group and the others by position; the two fit counts come from the roster. Contract methods
// adjust it as they go rather than taking it again.
struct CGMBrain::Survey {
    int count[5] = {};
    int top[3] = {};
    std::int32_t best[5] = {-1, -1, -1, -1, -1}; // league player index
    int fitSkaters = 0;
    int fitGoalies = 0;
};

// No run gives 15, runs 1 and 2 give 35, 3 and 4 give 50, and 5 or more gives 60.
std::int32_t GMBRAIN_PlayoffBonus(std::int32_t prun) {
    if (prun < 1)
        return 15;
    if (prun <= 2)
        return 35;
    if (prun <= 4)
        return 50;
    return 60;
}

int GMBRAIN_TodaysGameCount() {
    return int(g_todaysGames.size());
}

CGMBrain::CGMBrain() = default;

CGMBrain::~CGMBrain() {
    Shutdown();
}

// Shutdown comes first so that no roster or stats of a former team survive. On false the team is
// still set, but gm holds no usable row and must not be saved.
bool CGMBrain::Init(std::int32_t teamIndex) {
    Shutdown();
    team = teamIndex;
    gm = {};
    category = teamIndex >= 0 && teamIndex < GMBRAIN_TEAMS ? kCategory[teamIndex] : 0;
    CLeagueGMInfoReader reader;
    return reader.ReadGM(teamIndex, &gm) == 0;
}

bool CGMBrain::Save() {
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}

// The first reference builds the shared members and later ones just count, so SignFreeAgent called
// from MakeMove works on the same roster and pool. The count rises even when the result is false,
// as for a team outside the valid range, which is why callers release on that path too.
bool CGMBrain::Acquire() {
    if (m_references == 0 && team >= 0 && team < GMBRAIN_TEAMS) {
        Roster();
        m_pool = std::make_unique<CFreeAgentPool>();
        m_pool->Load();
        m_revenue = std::make_unique<CRevenueModel>();
        m_revenue->Init();
        const std::int32_t year = SeasonYear();
        m_standings = std::make_unique<CLeagueStandings>();
        CLeagueStandingsReader().ReadStandings(team, year, 0, m_standings.get());
        m_stats = std::make_unique<CStatsBrain>();
        m_stats->InitForTeam(STATS_ROSTER, year, 0, team);
        m_stats->ClearFilter(STATSFILTER_POSITION);
    }
    ++m_references;
    return m_roster && m_stats;
}

void CGMBrain::Release() {
    // An inner user just lowers the count; the members stay for the outer one.
    if (m_references > 1) {
        --m_references;
        return;
    }
    // The last reference, or members built on demand without one.
    m_references = 0;
    m_stats.reset();
    m_standings.reset();
    m_revenue.reset();
    m_pool.reset();
    m_roster.reset();
}

// Setting the count to 1 makes Release drop everything, however many references are open.
void CGMBrain::Shutdown() {
    m_references = 1;
    Release();
}

// Builds the roster on demand, so salary and prestige can be worked out without Acquire. Such a
// roster has no reference of its own and goes with the next final Release or Shutdown. The result
// may be null, and callers check it.
CRoster* CGMBrain::Roster() {
    if (!m_roster && team >= 0)
        m_roster.reset(new (std::nothrow) CRoster(team));
    return m_roster.get();
}

std::int32_t CGMBrain::GetUpgradeExpenses() const {
    std::int32_t sum = 0;
    // The stored level is clamped first, so a bad row cannot ask for the cost of a level that does
    // not exist.
    for (int u = 0; u < UPGRADE_COUNT; ++u)
        sum += UPGRADE_GetCost(std::clamp(gm.upgrades[u], 0, UPGRADE_MAXLEVEL));
    return sum;
}

std::int64_t CGMBrain::GetTotalSalary() {
    CRoster* r = Roster();
    std::int64_t sum = 0;
    for (int i = 0; r && i < r->GetPlayerCount(); ++i)
        sum += r->GetSalary(i);
    return sum;
}

// A loss is stored as 0: revenue of 5 million against 7 million of expenses and upgrades gives 0,
// not -2 million.
void CGMBrain::UpdateProfit() {
    gm.prof = Clamp32(std::int64_t(gm.reve) - gm.expe - GetUpgradeExpenses(), 0, INT32_MAX);
}

void CGMBrain::UpdateSalary() {
    gm.sala =
        std::uint32_t(std::clamp<std::int64_t>(GetTotalSalary(), 0, std::int64_t(UINT32_MAX)));
}

void CGMBrain::UpdatePrestigePoints() {
    std::int32_t p = 0;
    if (CRoster* r = Roster())
        for (int i = 0; i < r->GetPlayerCount(); ++i) {
            // Ratings are stored 50 below the shown overall. Overalls of 96 and up give 20 points
            // and 90 to 95 give 10, so a team with a 96, a 91 and a playoff run of 3 gets 20 + 10
            // + 50 = 80.
            const int rating = r->GetRating(i, 0, 1, 1) + 50;
            p += rating > 95 ? 20 : rating > 89 ? 10 : 0;
        }
    gm.ppts = p + GMBRAIN_PlayoffBonus(gm.prun);
    Save();
}

void CGMBrain::UpdatePlayerMorale() {
    if (CRoster* r = Roster())
        r->UpdateMorale();
}

void CGMBrain::CreateGMs() {
    UPGRADE_ResetTraitDeck();
    CNameGenerator names;
    for (int t = 0; t < GMBRAIN_TEAMS; ++t) {
        CGMBrain brain;
        if (!brain.Init(t))
            continue;
        char first[NAMEGEN_NAMELENGTH + 1] = {}, last[NAMEGEN_NAMELENGTH + 1] = {};
        names.DrawGMFirstName(first);
        names.DrawGMLastName(last, false);
        std::strncpy(brain.gm.firstName, first, sizeof brain.gm.firstName - 1);
        std::strncpy(brain.gm.lastName, last, sizeof brain.gm.lastName - 1);
        brain.UpdateSalary();
        // The TV amount is kept in millions: 30 starts the season with 30,000,000 of revenue.
        // UpdateProfit needs this and the expenses set first.
        brain.gm.reve = Clamp32(std::int64_t(brain.gm.tvam) * 1000000, INT32_MIN, INT32_MAX);
        brain.gm.expe = 0;
        brain.UpdateProfit();
        brain.gm.atte = 0;
        // This call also saves gm, so every field set above must be in place before it.
        brain.UpdatePrestigePoints();
        brain.Release();
    }
}

void CGMBrain::ResetGMsForNewSeason() {
    CLeagueSeason* season = Season();
    for (int t = 0; t < GMBRAIN_TEAMS; ++t) {
        CGMBrain brain;
        if (!brain.Init(t))
            continue;
        CLeagueGMRecord& g = brain.gm;
        // The season's sums and daily effects start again, while career points, upgrade points and
        // prun stay. UpdatePrestigePoints below therefore still counts the last playoff run.
        g.conr = g.reve = g.expe = g.prof = g.atte = g.tpts = g.ypts = 0;
        g.win = g.mora = g.endu = g.attr = 0;
        // Both ticket prices rise by 2 a season until they reach the maximum.
        g.tppl = std::min(g.tppl + 2, GMBRAIN_MAXTICKETPRICE);
        g.tpse = std::min(g.tpse + 2, GMBRAIN_MAXTICKETPRICE);
        if (IsComputerTeam(season, t)) {
            CTVContract tv(t);
            const std::int32_t offer = tv.GetOffer();
            // The contract object wrote its row; the brain's copy holds the rest.
            g.tvam = offer;
        }
        g.reve = Clamp32(std::int64_t(g.tvam) * 1000000, INT32_MIN, INT32_MAX);
        g.expe = 0;
        brain.UpdateProfit();
        g.atte = 0;
        brain.UpdatePrestigePoints();
        brain.Release();
    }
}

void CGMBrain::LoadTodaysGames() {
    FreeTodaysGames();
    int month = 0, dom = 0;
    DATE_toymd(CurrentDay(), nullptr, &month, &dom, nullptr);
    CLeagueGameReader reader;
    reader.ReadGamesOfDay(dom, month);
    for (int g = 0; g < reader.Count(); ++g) {
        CLeagueGameRecord game{};
        if (reader.GetGame(g, &game))
            g_todaysGames.push_back(game);
    }
    // Cleared before reading, so a day the read does not fill has code 0, meaning no practice.
    std::memset(g_practice, 0, sizeof g_practice);
    reader.ReadPractice(g_practice, sizeof g_practice);
}

void CGMBrain::FreeTodaysGames() {
    g_todaysGames.clear();
    g_todaysGames.shrink_to_fit();
}

// Applies one day to the team's books. Outside phases 1 to 3 the daily effects are cleared and
// just the profit is worked out again. Within them the day gets a type that picks the row of the
// day-effect table: 0 for a game, 1 to 3 for a practice code, 4 for neither.
void CGMBrain::RunSeasonTeamUpdate(bool userTeam) {
    CLeagueSeason* season = Season();
    const std::int32_t phase = season ? season->Phase() : 0;
    if (phase < 1 || phase > 3) {
        gm.mora = gm.endu = gm.attr = 0;
    } else {
        int dayType = 4;
        for (const CLeagueGameRecord& g : g_todaysGames)
            if (g.home == team || g.away == team)
                dayType = 0;
        if (userTeam) {
            // A practice code replaces the type found from the games. The range check keeps a bad
            // day from reading outside the buffer.
            const int doy = DATE_dayofyear(CurrentDay());
            const char code = doy >= 0 && doy < kPracticeBytes ? g_practice[doy] : 0;
            if (code >= 1 && code <= 3)
                dayType = code;
            const std::int32_t* change = TUNE_dayEffect.change[dayType];
            // The row holds endurance first, then attributes, then morale. Morale may swing both
            // ways, but the other two can only be penalties: endurance at -9 with a change of -3
            // stops at -10, and a gain stops at 0.
            gm.mora = std::clamp(gm.mora + change[2], -60, 60);
            gm.endu = std::clamp(gm.endu + change[0], -10, 0);
            gm.attr = std::clamp(gm.attr + change[1], -10, 0);
        } else {
            // Computer teams carry no daily effects, so theirs are held at 0.
            gm.mora = gm.endu = gm.attr = 0;
        }
        // Before the playoffs a day of type 0 costs one of 82 equal shares of the payroll:
        // 41,000,000 gives 500,000. The team's points percentage is also refreshed here.
        if (season && season->PlayoffRound() == 0) {
            if (dayType == 0)
                gm.expe =
                    Clamp32(std::int64_t(gm.expe) + gm.sala / 82, INT32_MIN, GMBRAIN_MAXEXPENSES);
            CLeagueStandings s{};
            CLeagueStandingsReader reader;
            reader.ReadStandings(team, SeasonYear(), 0, &s);
            gm.win = std::int32_t(s.GetPointsPercentage());
        }
    }
    UpdateProfit();
    Save();
}

void CGMBrain::AddGameRevenue(float fraction) {
    CLeagueArenaRecord arena{};
    {
        CLeagueArenaReader reader;
        reader.ReadArena(team, &arena);
    }
    const std::int64_t attendance = std::int64_t(float(arena.capacity) * fraction);
    CLeagueSeason* season = Season();
    std::int64_t reve = gm.reve;
    if (season && season->Phase() == 1) {
        CLeagueStandings s{};
        CLeagueStandingsReader reader;
        reader.ReadStandings(team, SeasonYear(), 0, &s);
        // The home games played, this one included, weigh the running average: with 4 games, an
        // average of 15,000 and a crowd of 17,000 it becomes (17,000 + 3 * 15,000) / 4 = 15,500.
        // At least 1 is used, so the division cannot fail.
        const std::int64_t games = std::max(1, s.HWIN + s.HLOS + s.HTIE);
        gm.atte = Clamp32((attendance + (games - 1) * gm.atte) / games, 0, INT32_MAX);
        reve += attendance * gm.tpse;
    } else {
        reve += attendance * gm.tppl;
    }
    // Concessions go into the total revenue and are also kept apart in conr, so the two fields
    // must not be added together. The profit is not touched here and changes with the next
    // UpdateProfit.
    const std::int64_t concessions = attendance * gm.conp;
    gm.reve = Clamp32(reve + concessions, INT32_MIN, INT32_MAX);
    gm.conr = Clamp32(std::int64_t(gm.conr) + concessions, INT32_MIN, INT32_MAX);
    Save();
}

void CGMBrain::TakeSurvey(Survey* out) {
    Survey s;
    // Starting at -1 lets even a player rated 0 become the best of his position. On equal ratings
    // the earlier row keeps the place.
    std::int32_t bestRating[5] = {-1, -1, -1, -1, -1};
    for (std::int32_t row = 0; m_stats && row < m_stats->GetRowCount(); ++row) {
        const StatsPlayerRow* r = m_stats->VisiblePlayer(row);
        if (!r || !r->player || !ValidPosition(r->player->position))
            continue;
        const int position = r->player->position;
        const std::int32_t rating = StatsInt(*m_stats, row, kStatsRating);
        ++s.count[position];
        if (rating >= kTopRating)
            ++s.top[Group(position)];
        if (rating > bestRating[position]) {
            bestRating[position] = rating;
            s.best[position] = r->player->playerIndex;
        }
    }
    CRoster* roster = Roster();
    for (int i = 0; roster && i < roster->GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        // Players whose contract has run out are left out of the fit counts. The contract methods
        // add them back one by one as they sign.
        if (!roster->CopyRecord(i, &p) || p.contractYears == 0 || !roster->CanPlay(i))
            continue;
        ++(p.position == PLAYER_GOALIE ? s.fitGoalies : s.fitSkaters);
    }
    *out = s;
}

// Adds up how much the team wants to keep a player, starting at 1.0, or 0.6 when his position is
// full. The sum may pass 1 or drop below 0; TryRenewContract caps the first and refuses the
// second. The shared members must be acquired, and pickAt tells at which positions the team owns a
// drafted rookie.
float CGMBrain::RenewalInterest(int i, const Survey& survey, const bool* pickAt) {
    CRoster& roster = *m_roster;
    CLeaguePlayerRecord p{};
    roster.CopyRecord(i, &p);
    const int position = std::clamp(int(p.position), 0, 4);
    const TuneContractCategory& tune = TUNE_contractLogic.category[category];
    float interest = 1.0f;
    if (survey.count[position] >= kMaxWanted[position])
        interest = kFullInterest;
    if (survey.count[position] < kMinWanted[position])
        interest += kShortBonus;
    if (survey.best[position] == p.playerIndex)
        interest += tune.renewingNumberOnePlayer;
    const int adjusted = roster.GetAdjustedOverall(i);
    if (adjusted >= kTopRating &&
        survey.top[Group(position)] < tune.positionsWanted[Group(position)])
        interest += tune.prestigeFillingInterest;
    const bool overpaid = double(m_revenue->GetFairSalary(adjusted)) * kOverpaidFactor <= p.salary;
    interest += overpaid ? tune.highPricedWhenSalaryHigh : tune.highPricedWhenSalaryLow;

    // Rating and age come from the stats table, the same columns YoungerAndBetter compares. A
    // player missing there keeps age 0, so nobody counts as younger.
    std::int32_t rating = 0, age = 0;
    for (std::int32_t row = 0; row < m_stats->GetRowCount(); ++row) {
        const StatsPlayerRow* r = m_stats->VisiblePlayer(row);
        if (r && r->player && r->player->playerIndex == p.playerIndex) {
            rating = StatsInt(*m_stats, row, kStatsRating);
            age = StatsInt(*m_stats, row, kStatsAge);
        }
    }
    if (YoungerAndBetter(p.position, rating, age, p.playerIndex))
        interest += kYoungerBetterPenalty;
    const std::int32_t playerAge = STATS_AgeInSeason(p.birthYear, p.birthMonth, p.birthDay);
    if (playerAge <= kYoungAge)
        interest += kYoungBonus;
    // Age alone costs an old player nothing; a drafted rookie must be waiting at his position.
    if (playerAge >= kOldAge && pickAt[position])
        interest += kOldPenalty;
    return interest;
}

// Both tests are strict, so a team-mate of equal age or equal rating does not count.
bool CGMBrain::YoungerAndBetter(int position, std::int32_t rating, std::int32_t age,
                                std::int32_t except) {
    for (std::int32_t row = 0; row < m_stats->GetRowCount(); ++row) {
        const StatsPlayerRow* r = m_stats->VisiblePlayer(row);
        if (r && r->player && r->player->playerIndex != except && r->player->position == position &&
            StatsInt(*m_stats, row, kStatsRating) > rating &&
            StatsInt(*m_stats, row, kStatsAge) < age)
            return true;
    }
    return false;
}

// The contract is written through the revenue model and then set on the loaded roster, so that
// payroll sums taken before the next Refresh already include it. A salary of 750,005 counts as
// 750,000 there.
void CGMBrain::WriteContract(int i, std::int32_t years, std::int32_t salary) {
    m_revenue->SignContract(m_roster->GetPlayerIndex(i), salary, years);
    // The tables keep salaries in tens; the payroll counts what they keep.
    m_roster->SetContract(i, years, salary / 10 * 10);
}

// Interest picks the share of the ask that is offered: 0.6 gives index 5 and 86 percent, 1.0 gives
// index 9 and the full ask. A tenth less is tried first, and the answer 2 means accepted. A forced
// renewal skips the player's answer and pays the full share, but a negative interest is refused
// even then.
bool CGMBrain::TryRenewContract(int i, float interest, bool forced) {
    if (interest < 0.0f)
        return false;
    interest = std::min(interest, 1.0f);
    const std::int32_t player = m_roster->GetPlayerIndex(i);
    const std::int32_t years = RAND_Next() % 5 + 1;
    const std::int32_t ask = m_revenue->GetAsk(player, years, team);
    std::int32_t salary =
        CapSalary(double(ask) * kOfferFactor[std::clamp(int(interest * 9), 0, 9)]);
    if (!forced) {
        const std::int32_t low = std::int32_t(std::int64_t(salary) * 9 / 10);
        if (m_revenue->EvaluateOffer(player, low, years, team) == 2)
            salary = low;
        else if (m_revenue->EvaluateOffer(player, salary, years, team) != 2)
            return false;
    }
    WriteContract(i, years, salary);
    return true;
}

// The counts leave out the player being judged, who has no contract yet. He is kept while at most
// 18 other skaters, or 2 other goalies, are signed and fit. A player who cannot play is not
// needed.
bool CGMBrain::Needed(int i, int fitSkaters, int fitGoalies) {
    if (!m_roster->CanPlay(i))
        return false;
    return m_roster->GetPosition(i) == PLAYER_GOALIE ? fitGoalies <= 2 : fitSkaters <= 18;
}

void CGMBrain::RebuildLines() {
    CLineBuilder builder;
    builder.Init(team);
    builder.AutoFillLines();
    builder.Release();
}

// Goes through the roster once to count down or renew contracts, noting who must leave, and
// carries out the releases afterwards. Signing and losing players changes the survey on the way,
// so a later player is judged by the gaps earlier ones left.
void CGMBrain::RenewContractsCpu() {
    if (!Acquire()) {
        Release();
        return;
    }
    CRoster& roster = *m_roster;
    bool pickAt[5] = {};
    for (const OwnedPick& p : ReadOwnedPicks(team))
        if (p.found && ValidPosition(p.rookie.position))
            pickAt[p.rookie.position] = true;
    Survey survey;
    TakeSurvey(&survey);
    std::vector<std::int32_t> released;
    for (int i = 0; i < roster.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        if (!roster.CopyRecord(i, &p))
            continue;
        if (p.contractYears > 0) {
            // A contract that drops from 1 to 0 here is not negotiated now; that happens at the
            // next run.
            WriteContract(i, p.contractYears - 1, p.salary);
            continue;
        }
        const float interest = RenewalInterest(i, survey, pickAt);
        bool renewed = TryRenewContract(i, interest, false);
        if (!renewed) {
            // A player not needed enters the free-agent list before he leaves the roster. If the
            // list refuses him he is treated as needed, so he cannot end up in neither place.
            bool needed = Needed(i, survey.fitSkaters, survey.fitGoalies);
            if (!needed && m_pool->Add(p.playerIndex) != 0)
                needed = true;
            if (needed) {
                renewed = TryRenewContract(i, 1.0f, true);
            } else {
                const int position = std::clamp(int(p.position), 0, 4);
                // Lowering the counts can push the position below its minimum, which raises the
                // interest in the next player there.
                --survey.count[position];
                if (roster.GetAdjustedOverall(i) >= kTopRating)
                    --survey.top[Group(position)];
                // Kept by player index and released after the loop, since a release now could
                // shift the positions the loop counts through.
                released.push_back(p.playerIndex);
            }
        }
        if (renewed && roster.CanPlay(i))
            ++(p.position == PLAYER_GOALIE ? survey.fitGoalies : survey.fitSkaters);
    }
    for (std::int32_t player : released) {
        const int i = roster.FindPlayer(player);
        if (i < 0 || roster.ReleasePlayer(i))
            continue;
        // The roster cannot lose him: he stays, so he leaves the pool and
        // is signed as a needed player.
        m_pool->Remove(player);
        TryRenewContract(i, 1.0f, true);
    }
    // The roster is read again before lines and payroll, because both must reflect the releases
    // and the new contracts.
    roster.Refresh();
    RebuildLines();
    UpdateSalary();
    Save();
    Release();
}

// Takes a year off each contract without any negotiation. Two years become 1; a player already at
// 0 goes to the free agents, or gets one more year at his old salary when the list or the roster
// will not let him go.
void CGMBrain::AdvanceContractYear() {
    if (!Acquire()) {
        Release();
        return;
    }
    CRoster& roster = *m_roster;
    std::vector<std::int32_t> released;
    for (int i = 0; i < roster.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        if (!roster.CopyRecord(i, &p))
            continue;
        std::int32_t years = p.contractYears;
        if (years > 0) {
            --years;
        } else if (m_pool->Add(p.playerIndex) == 0) {
            // Judges the roster as it stands before any release of this run, so several players
            // may pass one by one though they cannot all leave. The loop below releases them in
            // turn and keeps those the roster then refuses.
            if (roster.CanRelease(i)) {
                released.push_back(p.playerIndex);
                continue;
            }
            m_pool->Remove(p.playerIndex);
            years = 1;
        } else {
            years = 1;
        }
        WriteContract(i, years, p.salary);
    }
    for (std::int32_t player : released) {
        const int i = roster.FindPlayer(player);
        if (i < 0 || roster.ReleasePlayer(i))
            continue;
        // An earlier release left too few: he stays for a year as above.
        m_pool->Remove(player);
        WriteContract(i, 1, roster.GetSalary(i));
    }
    roster.Refresh();
    RebuildLines();
    Release();
}

// Signs the players whose contract is at 0 and leaves the other contracts alone. For an ask of
// 1,000,000 the offers are 900,000, 950,000 and the full ask, ending at the first one accepted.
void CGMBrain::AutoSignAllUnsignedContracts() {
    if (!Acquire()) {
        Release();
        return;
    }
    CRoster& roster = *m_roster;
    Survey survey;
    TakeSurvey(&survey);
    for (int i = 0; i < roster.GetPlayerCount(); ++i) {
        CLeaguePlayerRecord p{};
        if (!roster.CopyRecord(i, &p) || p.contractYears != 0)
            continue;
        const std::int32_t years = REVENUE_RandomOneOrTwo();
        const std::int32_t ask = m_revenue->GetAsk(p.playerIndex, years, team);
        std::int32_t salary = 0;
        bool accepted = false;
        for (double share : {0.9, 0.95, 1.0}) {
            salary = CapSalary(double(ask) * share);
            if (m_revenue->EvaluateOffer(p.playerIndex, salary, years, team) == 2) {
                accepted = true;
                break;
            }
        }
        bool sign = accepted;
        // A needed player who refused all three offers is signed anyway at 105 percent of the ask,
        // whatever he answers. One who is not needed stays on the roster unsigned.
        if (!accepted && Needed(i, survey.fitSkaters, survey.fitGoalies)) {
            salary = CapSalary(double(ask) * 1.05);
            m_revenue->EvaluateOffer(p.playerIndex, salary, years, team);
            sign = true;
        }
        if (sign) {
            WriteContract(i, years, salary);
            if (roster.CanPlay(i))
                ++(p.position == PLAYER_GOALIE ? survey.fitGoalies : survey.fitSkaters);
        }
        UpdateSalary();
        Save();
    }
    roster.Refresh();
    Release();
}

// Offers a contract to each drafted rookie; one who is refused or refuses loses the team its pick.
// Roster size and revenue model are held locally, because SignRookie acquires and releases the
// shared members itself for each rookie.
void CGMBrain::AutoSignUnsignedDraftPicks() {
    if (team < 0 || team >= GMBRAIN_TEAMS)
        return;
    int rosterCount = 0;
    {
        CLeagueRosterRecord r{};
        r.state = 2; // dressed or not
        CLeagueRosterInfoReader reader;
        if (reader.ReadTeamRoster(team, &r))
            rosterCount = r.playerCount;
    }
    CRevenueModel revenue;
    revenue.Init();
    for (const OwnedPick& p : ReadOwnedPicks(team)) {
        // A pick that names no rookie has not been used yet.
        if (!p.found)
            continue;
        const std::int32_t rookie = p.pick.player;
        // A full roster or a low overall drops the pick before any offer is made.
        if (rosterCount >= kRosterLimit || p.rookie.ratings[LRAT_OVERALL] <= 10) {
            DropPick(rookie);
            continue;
        }
        const std::int32_t years = RAND_Next() % 3 + 1;
        const std::int32_t ask = revenue.GetRookieAsk(rookie, years, team);
        // Earlier rounds get more tries.
        const int offers = p.pick.round == 0 ? 3 : p.pick.round <= 2 ? 2 : 1;
        // Round 0 can go up to the full ask, rounds 1 and 2 stop at 95 percent, and later rounds
        // make a single offer of 90 percent.
        const double shares[3] = {0.9, 0.95, 1.0};
        std::int32_t salary = 0;
        bool accepted = false;
        for (int k = 0; k < offers && !accepted; ++k) {
            salary = CapSalary(double(ask) * shares[k]);
            accepted = revenue.EvaluateRookieOffer(rookie, salary, years, team) == 2;
        }
        if (accepted && SignRookie(rookie, years, salary))
            ++rosterCount;
        else
            DropPick(rookie);
    }
    // SignRookie may have dropped the roster with its last Release, so UpdateSalary loads a
    // current one when needed and the Release below frees it.
    UpdateSalary();
    Save();
    Release();
}

// Picks that name no rookie yet stay with the team.
void CGMBrain::DropUnsignedDraftPicks() {
    for (const OwnedPick& p : ReadOwnedPicks(team))
        if (p.found)
            DropPick(p.pick.player);
}

// Turns a rookie into a league player on this team. Nothing is taken from the draft picks until
// the new player has been stored; on false the pick is still there and the caller decides about
// it.
bool CGMBrain::SignRookie(std::int32_t rookie, std::int32_t years, std::int32_t salary) {
    salary = std::min(salary, REVENUE_MAXSALARY);
    years = std::clamp(years, 1, kMaxContractYears);
    if (!Acquire()) {
        Release();
        return false;
    }
    CRoster& roster = *m_roster;
    CLeaguePlayerRecord p{};
    bool ok = roster.GetPlayerCount() < kRosterLimit;
    if (ok) {
        m_revenue->EvaluateRookieOffer(rookie, salary, years, team);
        ok = CLeagueRookieInfoReader().ReadRookie(rookie, &p);
    }
    if (ok) {
        p.draftYear = std::int16_t(SeasonYear() + 1);
        p.visor = p.neckGuard = p.maskVariant = 0;
        const int skin = RAND_Next() % 100;
        // Of 100 equal rolls, 0 to 19 give 0, 20 to 93 give 1, 94 to 96 give 2 and 97 to 99 give
        // 3.
        p.skin = skin >= 97 ? 3 : skin > 93 ? 2 : skin < 20 ? 0 : 1;
        p.rookie = 1;
        p.captain = p.alternate = 0;
        p.jersey = std::uint8_t(RAND_Next() % 99 + 1);
        p.stick = std::uint8_t(RAND_Next() % 6);
        p.hbra = std::uint8_t(RAND_Next() % 4);
        p.skates = std::uint8_t(RAND_Next() % 6);
        // Neck guard and mask are drawn for goalies and a visor for skaters; what does not apply
        // keeps the 0 set above.
        if (p.position == PLAYER_GOALIE) {
            p.neckGuard = std::uint8_t(RAND_Next() % 2);
            p.maskVariant = std::uint8_t(RAND_Next() % 2);
        } else {
            p.visor = std::uint8_t(RAND_Next() % 2);
        }
        p.ratings[LRAT_INJURYTYPE] = 0;
        p.injuryLength = 0;
        p.salary = salary;
        p.contractYears = std::uint8_t(years);
        CLeaguePlayerWriter writer;
        ok = writer.AddNewPlayer(&p);
    }
    if (ok) {
        // Roster, contract and news use p.playerIndex, so they have to follow the successful
        // insert.
        roster.AddPlayer(p.playerIndex);
        DropPick(rookie);
        roster.Refresh();
        m_revenue->SignContract(p.playerIndex, salary, years);
        AddSigningNews(team, p.playerIndex, 1, years);
        UpdateSalary();
        Save();
    }
    Release();
    return ok;
}

// Moves a player from the free-agent list to the team. Removing him from the list is the last of
// the entry tests, so a full roster or a player not on the list leaves the list unchanged. False
// means that nobody was signed.
bool CGMBrain::SignFreeAgent(std::int32_t player, std::int32_t salary, std::int32_t years,
                             bool userFlag) {
    salary = std::min(salary, REVENUE_MAXSALARY);
    years = std::clamp(years, 1, kMaxContractYears);
    if (!Acquire()) {
        Release();
        return false;
    }
    CRoster& roster = *m_roster;
    // Someone else's player, or a full roster: signing him would lose him.
    if (m_pool->FindIndex(player) < 0 || roster.GetPlayerCount() >= kRosterLimit ||
        m_pool->Remove(player) != 0) {
        Release();
        return false;
    }
    m_revenue->SignContract(player, salary, years);
    roster.AddPlayer(player);
    // The position is looked up after AddPlayer, since the player has none on this roster before
    // it.
    roster.SetContract(roster.FindPlayer(player), years, salary / 10 * 10);
    roster.Refresh();
    AddSigningNews(team, player, 0, years);
    UpdateSalary();
    if (userFlag) {
        // With userFlag set, signing costs a tenth of a year's salary at once: 1,000,000 adds
        // 100,000 to the expenses, up to their maximum.
        gm.expe = Clamp32(std::int64_t(gm.expe) + salary / 10, INT32_MIN, GMBRAIN_MAXEXPENSES);
        UpdateProfit();
    }
    Save();
    CGMAccomplishments points;
    if (points.Init(team)) {
        CGMAccomplishmentData data;
        data.tradeMoves = 1;
        points.AddPoints(0, data);
    }
    Release();
    return true;
}

// Takes the player off the roster first and then offers him to the free-agent list. If the list
// refuses him he is put back and the result is GMBRAIN_KEPT. The codes for too few skaters or
// goalies mean that the roster turned the release down.
int CGMBrain::ReleaseToFreeAgent(std::int32_t player) {
    if (!Acquire()) {
        Release();
        return GMBRAIN_NOTONROSTER;
    }
    CRoster& roster = *m_roster;
    int code = GMBRAIN_RELEASED;
    const int i = roster.FindPlayer(player);
    if (i < 0) {
        code = GMBRAIN_NOTONROSTER;
    } else if (!roster.DeletePlayerAndRebuildLines(i)) {
        const std::int32_t error = roster.GetLastError();
        code = error == ROSTER_TOOFEWSKATERS   ? GMBRAIN_TOOFEWSKATERS
               : error == ROSTER_TOOFEWGOALIES ? GMBRAIN_TOOFEWGOALIES
                                               : GMBRAIN_RELEASEFAILED;
    } else if (roster.FindPlayer(player) >= 0) {
        // The row would not go: nothing changed.
        code = GMBRAIN_RELEASEFAILED;
    } else {
        roster.Refresh();
        if (m_pool->Add(player) != 0) {
            if (roster.AddPlayer(player)) {
                roster.Refresh();
                code = GMBRAIN_KEPT;
            } else {
                code = GMBRAIN_RELEASEFAILED;
            }
        }
        // The payroll is worked out again whether he left or was put back.
        UpdateSalary();
        Save();
    }
    Release();
    return code;
}

// Decides whether the team looks for a move at all, and why; -1 means no move. evaluateEvery acts
// as a percentage: 25 lets 25 of 100 rolls through. A poor record in phase 1 is tested before high
// costs, and those before low revenue, so the first match decides.
int CGMBrain::ChooseMoveReason() {
    const TuneContractCategory& tune = TUNE_contractLogic.category[category];
    if (RAND_Next() % 100 >= tune.evaluateEvery)
        return -1;
    CLeagueSeason* season = Season();
    if (season && season->Phase() == 1) {
        CLeagueStandings s{};
        CLeagueStandingsReader().ReadStandings(team, SeasonYear(), 0, &s);
        if (s.GetPointsPercentage() < kBadTeamPercentage)
            return TUNE_REASON_TEAM_SUCKS;
    }
    std::int64_t expenses = 0, revenues = 0;
    int rows = 0;
    {
        CLeagueGMInfoReader reader;
        for (int t = 0; t < GMBRAIN_TEAMS; ++t) {
            CLeagueGMRecord row{};
            if (reader.ReadGM(t, &row) != 0)
                continue;
            expenses += row.expe;
            revenues += row.reve;
            ++rows;
        }
    }
    // Without rows, or averages of 0, nothing is too high or too low.
    const auto over = [](double x, float limit) { return std::min(x, 1.0) > limit && x >= 0; };
    // Compares the team with the average of the rows that could be read: expenses of 12 million
    // against an average of 10 million are 0.2 too much, which passes a limit of 0.1. The revenue
    // test below mirrors this with the shortfall.
    if (rows && expenses > 0 &&
        over(double(gm.expe) / (double(expenses) / rows) - 1.0, tune.expensesTooMuch))
        return TUNE_REASON_COSTS_HIGH;
    if (rows && revenues > 0 &&
        over(1.0 - double(gm.reve) / (double(revenues) / rows), tune.revenuesTooLow))
        return TUNE_REASON_REVENUES_LOW;
    return -1;
}

// Starts at 0 where a renewal starts at 1, so a free agent has to earn interest through the team's
// gaps and the tuning table. The reason picks a column there and must not be -1. A short position
// alone gives 0.4, which is below the 0.5 TryOfferFreeAgent asks for.
float CGMBrain::GetFreeAgentInterest(int reason, const CLeaguePlayerRecord& p,
                                     const Survey& survey) {
    const int position = std::clamp(int(p.position), 0, 4);
    const int k = category;
    const auto& table = TUNE_contractLogic.interest;
    float interest = 0.0f;
    if (survey.count[position] < kMinWanted[position])
        interest = kShortBonus;
    const std::int32_t adjusted = LEAGUE_GetPlayerBaseRating(&p);
    if (adjusted >= kTopRating &&
        survey.top[Group(position)] <
            TUNE_contractLogic.category[k].positionsWanted[Group(position)])
        interest += table[TUNE_INTEREST_HIGH_PRESTIGE][k][reason];
    const std::int32_t age = STATS_AgeInSeason(p.birthYear, p.birthMonth, p.birthDay);
    const double fair = m_revenue->GetFairSalary(adjusted);
    if (fair * kOverpaidFactor <= p.salary)
        interest += table[TUNE_INTEREST_HIGH_PRICED_OLDER][k][reason];
    if (YoungerAndBetter(p.position, p.ratings[LRAT_OVERALL], age, p.playerIndex))
        interest += table[TUNE_INTEREST_YOUNGER_BETTER][k][reason];
    if (fair * kCheapFactor >= p.salary)
        interest += table[TUNE_INTEREST_CHEAP][k][reason];
    if (age <= kYoungAge)
        interest += table[TUNE_INTEREST_YOUNG][k][reason];
    if (p.sourceTable != 0)
        interest += kCreatedPenalty;
    return interest;
}

// Interest of 0.5 gives index 4 and 85 percent of the ask, 1.0 gives index 9 and all of it. As in
// a renewal, a tenth less is tried first. Salary and years are filled in even when he refuses, so
// they count just when the result is true.
bool CGMBrain::TryOfferFreeAgent(float interest, std::int32_t player, std::int32_t* salary,
                                 std::int32_t* years) {
    if (interest < 0.5f)
        return false;
    interest = std::min(interest, 1.0f);
    *years = RAND_Next() % 5 + 1;
    const std::int32_t ask = m_revenue->GetAsk(player, *years, team);
    const int i = std::clamp(int(interest * 10) - 1, 0, 9);
    *salary = CapSalary(double(ask) * kOfferFactor[i]);
    const std::int32_t low = std::int32_t(std::int64_t(*salary) * 9 / 10);
    if (m_revenue->EvaluateFreeAgentOffer(player, low, *years, team) == 2) {
        *salary = low;
        return true;
    }
    return m_revenue->EvaluateFreeAgentOffer(player, *salary, *years, team) == 2;
}

int CGMBrain::FindReleasableAtPosition(const CLeaguePlayerRecord& agent) {
    // The player to go must be rated below 20 and below the agent as well. Each find lowers the
    // limit, so the weakest one wins: with candidates at 18 and 12 for an agent at 35, the one at
    // 12 is chosen.
    int limit = std::min(kReleaseBelow, int(LEAGUE_GetPlayerBaseRating(&agent)));
    int found = -1;
    for (std::int32_t row = 0; row < m_stats->GetRowCount(); ++row) {
        const StatsPlayerRow* r = m_stats->VisiblePlayer(row);
        if (!r || !r->player || r->player->position != agent.position)
            continue;
        const int i = m_roster->FindPlayer(r->player->playerIndex);
        // Someone dressed, or unable to play, is not offered for release.
        if (i < 0 || !m_roster->CanPlay(i) || m_roster->IsDressed(i))
            continue;
        const int rating = m_roster->GetAdjustedOverall(i);
        if (rating < limit) {
            limit = rating;
            found = i;
        }
    }
    return found;
}

// Looks for up to two free agents when ChooseMoveReason gives a reason, starting with the highest
// rated. Where the team or the position is full, a weak spare player must leave first.
void CGMBrain::MakeMove() {
    if (!Acquire()) {
        Release();
        return;
    }
    CRoster& roster = *m_roster;
    const int reason = ChooseMoveReason();
    const int n = m_pool->Count();
    if (reason >= 0 && n > 0) {
        // (adjusted rating, player): signings shift the list's positions.
        std::vector<std::pair<std::int32_t, std::int32_t>> agents;
        for (int i = 0; i < n; ++i) {
            std::int32_t rating = 0, player = -1;
            m_pool->GetValue(i, FREEAGENT_OVERALL, &rating);
            m_pool->GetValue(i, FREEAGENT_PLAYER, &player);
            agents.emplace_back(rating, player);
        }
        std::sort(agents.begin(), agents.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        Survey survey;
        TakeSurvey(&survey);
        const std::int32_t rows = m_stats->GetRowCount();
        int signings = 0;
        for (const auto& [rating, player] : agents) {
            if (signings >= kMaxSignings)
                break;
            CLeaguePlayerRecord p{};
            if (!CLeaguePlayerInfoReader().ReadPlayer(player, &p) || !ValidPosition(p.position))
                continue;
            std::int32_t salary = 0, years = 0;
            if (!TryOfferFreeAgent(GetFreeAgentInterest(reason, p, survey), player, &salary,
                                   &years))
                continue;
            bool room = rows < kRosterLimit && survey.count[p.position] < kMaxWanted[p.position];
            if (!room) {
                const int r = FindReleasableAtPosition(p);
                const std::int32_t released = roster.GetPlayerIndex(r);
                if (r >= 0 && roster.ReleasePlayer(r)) {
                    // Room exists just when the released player was accepted by the free-agent
                    // list.
                    room = m_pool->Add(released) == 0;
                    // The list refused him: he goes back rather than nowhere.
                    if (!room)
                        roster.AddPlayer(released);
                }
            }
            if (room && SignFreeAgent(player, salary, years, false))
                ++signings;
        }
    }
    // Reached without a signing too, so the lines are rebuilt at every call that got its members.
    roster.Refresh();
    RebuildLines();
    Release();
}

/*
 * Turns ratings and salaries into contract asks, then weighs an offer against the ask with a
 * random draw. The league settings give the pay scale, and AskFrom applies contract length, the
 * team's upgrade and the caps for league players and rookies alike. Init stores the season count
 * that AskFrom uses for its ceiling, so it has to run before asks are taken. The TV contract is
 * separate state: entered, read, then signed or dropped.
 */
#include "cmn/leaguelogic/revenuemodel.h"

#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/tvcontract.h"
#include "lib/platform/math/random.h"

#include <algorithm>

namespace {

constexpr double kAskGrowth = 1.05;
constexpr double kYearsFactor[6] = {0.95, 1.0, 1.03, 1.05, 1.15, 1.2};
constexpr double kLegalFactor[10] = {1.1, 1.07, 1.05, 1.03, 1.01, 1.0, 0.98, 0.96, 0.94, 0.92};

// The fallback is put back after a failed read, so the result never depends on what that read left
// in v.
std::int32_t Setting(int key, std::int32_t fallback) {
    std::int32_t v = fallback;
    if (!CLeagueSettingsReader().GetSetting(key, &v))
        v = fallback;
    return v;
}

// An unreadable GM record counts as level 0, the dearest factor (1.1). The clamp keeps the index
// inside kLegalFactor.
int LegalLevel(std::int32_t team) {
    CLeagueGMRecord gm{};
    if (CLeagueGMInfoReader().ReadGM(team, &gm) != 0)
        return 0;
    return std::clamp(gm.upgrades[4], 0, 9);
}

} // namespace

int REVENUE_RandomOneOrTwo() {
    return RAND_Next() % 2 + 1;
}

CRevenueModel::CRevenueModel() = default;
// Defined here, where CTVContract is a complete type, because the unique_ptr has to delete it.
CRevenueModel::~CRevenueModel() = default;

void CRevenueModel::Init() {
    seasonsSince2003 = CLeagueSettingsReader().GetSeasonYear() - LEAGUE_LEAGUEYEARBASE;
}

void CRevenueModel::Release() {
    m_tv.reset();
}

// Two straight lines that meet at x = 30, at a tenth of the maximum. With 300000 and 12000000, 15
// gives about 750000, 30 about 1200000 and 49 about 12000000.
std::int32_t CRevenueModel::GetFairSalary(std::int32_t x) const {
    const std::int32_t lo = Setting(LEAGUE_SETTING_MINSALARY, 300000);
    const std::int32_t hi = Setting(LEAGUE_SETTING_MAXSALARY, 12000000);
    // Single-precision steps, as the salary table was made.
    if (x <= 30)
        return lo + std::int32_t(float(x) * (1.0f / 30.0f) * float(hi / 10 - lo));
    return hi / 10 + std::int32_t(float(x - 30) * (1.0f / 19.0f) * float(hi - hi / 10));
}

// A base of 2000000 with growth, three years and legal level 5 gives 2000000 * 1.05 * 1.03 * 1.0,
// about 2163000.
std::int32_t CRevenueModel::AskFrom(std::int64_t base, bool growth, std::int32_t years,
                                    std::int32_t team) const {
    const int y = std::clamp(years, 1, 6);
    double ask = double(base) * (growth ? kAskGrowth : 1.0) * kYearsFactor[y - 1] *
                 kLegalFactor[LegalLevel(team)];
    // Capped while still a double, so the conversion below stays within 32 bits.
    ask = std::min(ask, double(REVENUE_MAXSALARY));
    std::int32_t out = std::int32_t(ask);
    // Past the ceiling the ask becomes a round sum that grows with the seasons: two seasons after
    // the base year, 14000000 turns into 15000000.
    if (out > REVENUE_ASKCEILING)
        out = (13 + seasonsSince2003) * 1000000;
    return out;
}

std::int32_t CRevenueModel::GetAsk(std::int32_t player, std::int32_t years,
                                   std::int32_t team) const {
    CLeaguePlayerRecord p{};
    CLeaguePlayerInfoReader().ReadPlayer(player, &p);
    const std::int64_t salary = std::uint32_t(p.salary);
    const std::int64_t fair = GetFairSalary(LEAGUE_GetPlayerAdjustedRating(&p));
    return AskFrom(std::max(salary, fair), true, years, team);
}

std::int32_t CRevenueModel::GetRookieAsk(std::int32_t rookie, std::int32_t years,
                                         std::int32_t team) const {
    CLeaguePlayerRecord p{};
    CLeagueRookieInfoReader().ReadRookie(rookie, &p);
    return AskFrom(GetFairSalary(p.ratings[LRAT_OVERALL]), false, years, team);
}

// Widened to 64 bits before the multiplication. An ask of 2000000 becomes 2600000.
std::int32_t CRevenueModel::GetContractAsk(std::int32_t player, std::int32_t team) const {
    return std::min<std::int64_t>(std::int64_t(GetAsk(player, 2, team)) * 13 / 10,
                                  REVENUE_MAXSALARY);
}

std::int32_t CRevenueModel::GetPlayerAsk(std::int32_t rookie, std::int32_t team) const {
    return std::min<std::int64_t>(std::int64_t(GetRookieAsk(rookie, 2, team)) * 13 / 10,
                                  REVENUE_MAXSALARY);
}

// The draw lowers the bar to between 81 and 100 percent of the ask: for 1000000, a remainder of 19
// accepts 810000. An offer of the full ask passes whatever the draw.
int CRevenueModel::Evaluate(std::int32_t salary, std::int32_t ask) const {
    const float x = float(100 - RAND_Next() % 20) * 0.01f;
    return float(salary) >= float(ask) * x ? 2 : 0;
}

int CRevenueModel::EvaluateOffer(std::int32_t player, std::int32_t salary, std::int32_t years,
                                 std::int32_t team) const {
    // The top salary is accepted before an ask is worked out, so this path takes no draw from the
    // generator.
    if (salary == REVENUE_MAXSALARY)
        return 2;
    return Evaluate(salary, GetAsk(player, years, team));
}

int CRevenueModel::EvaluateRookieOffer(std::int32_t rookie, std::int32_t salary, std::int32_t years,
                                       std::int32_t team) const {
    if (salary == REVENUE_MAXSALARY)
        return 2;
    return Evaluate(salary, GetRookieAsk(rookie, years, team));
}

int CRevenueModel::EvaluateFreeAgentOffer(std::int32_t player, std::int32_t salary,
                                          std::int32_t years, std::int32_t team) const {
    return EvaluateOffer(player, salary, years, team);
}

bool CRevenueModel::SignContract(std::int32_t player, std::int32_t salary,
                                 std::int32_t years) const {
    CLeagueContract c;
    c.salary = salary;
    c.years = years;
    c.player = player;
    CLeaguePlayerWriter writer;
    return writer.WriteContract(c);
}

void CRevenueModel::EnterTVContract(std::int32_t team) {
    m_tv = std::make_unique<CTVContract>(team);
}

std::int32_t CRevenueModel::GetTVContract() {
    return m_tv ? m_tv->GetOffer() : 0;
}

// The contract is dropped even when Sign fails, so a second call returns false until
// EnterTVContract runs again.
bool CRevenueModel::ExitTVContract() {
    if (!m_tv)
        return false;
    const bool ok = m_tv->Sign();
    m_tv.reset();
    return ok;
}

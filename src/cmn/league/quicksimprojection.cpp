/*
 * Turns a set-up's ratings and line table into whole-number expectations for its skaters and
 * goalies. QUICKSIM_ProjectTeam first adds up ice-time weights from both line tables, then gets a
 * forward and a defence version of each skater from QUICKSIM_ProjectSkater, keeps the one for his
 * heavier role, and scales it by the game options and then by ice time. QUICKSIM_GoalieAllowance
 * works separately but shares the scoring factor. Products are truncated to integers between
 * steps, so merging or reordering the multiplications changes the figures.
 */
#include "cmn/league/quicksimprojection.h"

#include "cmn/gameinterface/gameexecutor.h"

#include <algorithm>

namespace {

// Rating codes of the set-up's skater (layout 1) and goalie (layout 0) records.
enum SkaterCode : int {
    kBala = 6,
    kShpw = 7,
    kAccu = 8,
    kDekg = 11,
    kPena = 13,
    kSpbi = 14,
    kPcbi = 15,
    kAggr = 16,
    kChkg = 17,
    kEndu = 18,
    kPuck = 20,
    kOdbi = 25,
    kFigh = 26,
};
enum GoalieCode : int { kGAgil = 4, kGsh = 7, kSsh = 11, kSsl = 12 };

constexpr float kForwardLineWeight[4] = {1.0f, 0.85f, 0.7f, 0.5f};
constexpr float kDefencePairWeight[3] = {1.0f, 1.0f, 0.5f};
constexpr float kIceWeightCap = 1.75f;
// Four Levels to a row, one row per ClockSpeed step. Each later row here is the first row times 2,
// 3 or 4, while kScoringFactor grows more slowly and unevenly.
constexpr float kShotFactor[16] = {1.3f, 1.1f, 1.0f, 0.9f, 2.6f, 2.2f, 2.0f, 1.8f,
                                   3.9f, 3.3f, 3.0f, 2.7f, 5.2f, 4.4f, 4.0f, 3.6f};
constexpr float kScoringFactor[16] = {2.0f, 1.5f, 1.0f, 1.0f, 2.5f, 2.2f, 2.0f, 1.4f,
                                      3.2f, 3.1f, 3.0f, 2.1f, 3.5f, 3.5f, 3.5f, 2.8f};

int Skater(const CGameExecutor& e, int team, int code, int player) {
    return e.GetPlayerRating(1, team, code, player);
}

int ClockSpeed(const CGameExecutor& e) {
    return e.GetOption(1) + 5; // held as ClockSpeed - 5
}

// A product formed in extended precision and truncated once.
std::int32_t Trunc(double value) {
    return std::int32_t(value);
}

} // namespace

int QUICKSIM_FactorIndex(const CGameExecutor& e) {
    // Both clamps keep the index inside the 16 table entries: ClockSpeed 12 gives row 7 / 5 = 1,
    // and with Level 2 the index is 2 + 4 = 6.
    const int row = std::clamp((ClockSpeed(e) - 5) / 5, 0, 3);
    return std::clamp(e.GetOption(0), 0, 3) + 4 * row;
}

float QUICKSIM_ScoringFactor(int index) {
    return kScoringFactor[std::clamp(index, 0, 15)];
}

void QUICKSIM_ProjectSkater(const CGameExecutor& e, int team, int p, QuickSimProjection* fwd,
                            QuickSimProjection* def) {
    const int spbi = Skater(e, team, kSpbi, p), pcbi = Skater(e, team, kPcbi, p);
    const int shpw = Skater(e, team, kShpw, p), endu = Skater(e, team, kEndu, p);
    const int x = std::max(0, 7 - spbi);
    int y = Skater(e, team, kOdbi, p) + spbi + 11;
    if (pcbi < 8)
        y += 8 - pcbi;
    const int a = shpw + 2 * Skater(e, team, kAccu, p);

    // The constants are the single-precision values of 17/15000, 1/1500,
    // 0.05, 1/9, 0.35 and 0.1.
    const std::int32_t sf = 29 * x + shpw + endu + 50;
    // With kSpbi 5 and kShpw, kEndu and kAccu all 10, x is 2, a is 30 and sf is 58 + 10 + 10 + 50
    // = 128, so gf is 4.35 cut to 4.
    const std::int32_t gf = Trunc(double(sf) * a * double(0.0011333333f));
    *fwd = {};
    fwd->shots = sf;
    fwd->goals = gf;
    fwd->assists = Trunc(double(y) * double(0.05f) * gf);
    // The nearest float to 0.35 lies just below it, so 20 goals give 6 here, not 7. Writing the
    // constant as a double would shift such results.
    fwd->powerPlayGoals = Trunc(double(0.35f) * gf);
    fwd->shortHandedGoals = Trunc(double(0.1f) * gf);

    const std::int32_t sd = 20 * x + shpw + endu + 20;
    const std::int32_t gd = Trunc(double(sd) * a * double(0.00066666666f));
    *def = {};
    def->shots = sd;
    def->goals = gd;
    def->assists = Trunc(double(y) * double(0.11111111f) * gd);
    def->powerPlayGoals = Trunc(double(0.35f) * gd);
    def->shortHandedGoals = Trunc(double(0.1f) * gd);

    const int pena = Skater(e, team, kPena, p), chkg = Skater(e, team, kChkg, p);
    // Runs after both structures were reset and filled above; it adds the four figures that do not
    // depend on the role.
    for (QuickSimProjection* q : {fwd, def}) {
        q->penaltyMinutes = 2 * (25 * Skater(e, team, kFigh, p) + pena) + 10;
        q->extra1 = 3 * (Skater(e, team, kAggr, p) + chkg + pena);
        q->extra2 = 2 * (100 - Skater(e, team, kPuck, p) - Skater(e, team, kDekg, p));
        q->extra3 = Skater(e, team, kBala, p) + chkg + 20;
    }
}

void QUICKSIM_ProjectTeam(const CGameExecutor& e, int team,
                          QuickSimProjection out[QUICKSIM_SKATERS]) {
    // A skater may hold several slots, so weights add up: the first and second forward lines
    // together give 1.85.
    float forwardWeight[QUICKSIM_SKATERS] = {};
    float defenceWeight[QUICKSIM_SKATERS] = {};
    for (int line = 0; line < 4; ++line)
        for (int pos = 0; pos < 3; ++pos) {
            const int p = e.GetLineup(0, team, line, pos);
            if (p >= 0 && p < QUICKSIM_SKATERS) // an empty slot holds no skater
                forwardWeight[p] += kForwardLineWeight[line];
        }
    for (int pair = 0; pair < 3; ++pair)
        for (int pos = 0; pos < 2; ++pos) {
            const int p = e.GetLineup(1, team, pair, pos);
            if (p >= 0 && p < QUICKSIM_SKATERS)
                defenceWeight[p] += kDefencePairWeight[pair];
        }
    const int index = QUICKSIM_FactorIndex(e);
    const float shotFactor = kShotFactor[index], scoring = kScoringFactor[index];
    // Integer steps: ClockSpeed 5 and 10 give 1, 15 and 20 give 2.
    const int h = ((ClockSpeed(e) - 5) / 5 + 2) / 2;
    for (int p = 0; p < QUICKSIM_SKATERS; ++p) {
        QuickSimProjection fwd, def;
        QUICKSIM_ProjectSkater(e, team, p, &fwd, &def);
        // A tie goes to the forward version. Only the chosen role's weight counts afterwards; the
        // two are not added together.
        const bool forward = forwardWeight[p] >= defenceWeight[p];
        QuickSimProjection q = forward ? fwd : def;
        const float f = std::min(forward ? forwardWeight[p] : defenceWeight[p], kIceWeightCap);
        q.shots = Trunc(double(q.shots) * double(shotFactor));
        q.goals = Trunc(double(q.goals) * double(scoring));
        q.assists = Trunc(double(q.assists) * double(scoring));
        q.powerPlayGoals = Trunc(double(q.powerPlayGoals) * double(scoring));
        q.shortHandedGoals = Trunc(double(q.shortHandedGoals) * double(scoring));
        q.extra1 *= h;
        q.extra2 *= h;
        q.extra3 *= h;
        if (f <= 0.0f) {
            q = {};
        } else {
            for (std::int32_t* v :
                 {&q.shots, &q.goals, &q.assists, &q.extra1, &q.extra2, &q.extra3})
                *v = std::max(1, Trunc(double(*v) * double(f)));
        }
        out[p] = q;
    }
}

std::int32_t QUICKSIM_GoalieAllowance(const CGameExecutor& e, int team, int goalie) {
    const auto g = [&](int code) { return e.GetPlayerRating(0, team, code, goalie); };
    // The glove-high attribute counts three times; the glove-low one not at all.
    const int s = 3 * (g(kGsh) / 4) + g(kSsh) / 4 + g(kSsl) / 4 + g(kGAgil) / 4;
    // With the four ratings at 12, s is 9 + 3 + 3 + 3 = 18, and a factor of 1.0 gives 92 x 4 =
    // 368, or 3.68 goals a game.
    const std::int32_t allowance =
        Trunc(double(110 - s) * 4.0 * double(QUICKSIM_ScoringFactor(QUICKSIM_FactorIndex(e))));
    // Keeps the low 11 bits, so a value above 2047 would wrap round rather than stop at the limit.
    return allowance & 0x7FF;
}

/*
 * Plays a whole hockey game by random draws and writes the result into the executor's GameData.
 * Scores and penalty totals are drawn first; shots, scorers, goalie lines, faceoffs, injuries and
 * ice time are then built around those totals, and an event log ties goals to periods. The steps
 * share two Team records and one seeded random stream, so both their order and the number of draws
 * in each shape the result. The functions at the end unpack the packed records for readers.
 */
#include "cmn/league/quicksim.h"

#include "cmn/ai/match/matchend.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/quicksimprojection.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Option codes of the rules.
enum Rule : int {
    kLevel = 0,
    kClockSpeed = 1,
    // Used as a number, not just a switch: penalty minutes are scaled by value / 3, so 3 leaves
    // them whole and 0 removes them.
    kPenalties = 2,
    kOffsides = 4,
    kTwoLinePass = 6,
    kInjuries = 7,
    kTieBreak = 10,
};
// Skater rating codes (layout 1).
constexpr int kFace = 12, kAggr = 16, kInju = 22;
constexpr int kNoSlot = -1;

// Skater game record: faceoff word at byte 8, shot word at byte 12.
struct Field {
    int shift, width;
};
// These four fields take bits 0 to 27 of the faceoff word. In the shot word below, bits 28 and 29
// belong to no field. Writers and QUICKSIM_GetSkaterLine share these constants, so a moved field
// stays readable on both sides.
constexpr Field kFaceoffsTaken{0, 7}, kFaceoffsWon{7, 7}, kExtra2{14, 7}, kExtra3{21, 7};
constexpr Field kShots{0, 8}, kExtra1{8, 8}, kShootoutGoals{16, 2}, kWinning{18, 1}, kTying{19, 1},
    kInjuryKind{20, 5}, kInjuryClass{25, 3}, kMisconduct{30, 1}, kFight{31, 1};

std::uint32_t Get(std::uint32_t word, Field f) {
    return (word >> f.shift) & ((1u << f.width) - 1u);
}
// A value wider than its field keeps its low bits.
void Put(std::uint32_t* word, Field f, std::int64_t value) {
    // Clearing the mask first leaves the neighbouring fields untouched. A value of 300 put into
    // the 8-bit shots field reads back as 44.
    const std::uint32_t mask = ((1u << f.width) - 1u) << f.shift;
    *word = (*word & ~mask) | ((std::uint32_t(value) << f.shift) & mask);
}
// Bytes are joined lowest first, so the stored layout does not depend on the machine's byte order
// or on alignment.
std::uint32_t Load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void Store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
// Reads unsigned: the result is 0 to 65535, and a stored -1 would come back as 65535.
std::int32_t Load16(const std::uint8_t* p) {
    return std::int32_t(p[0] | p[1] << 8);
}
void Store16(std::uint8_t* p, std::int64_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// One draw modulo n; a draw is still taken for an empty range so that the
// order of the later draws stays the same.
int D(int n) {
    // The remainder is 0 to n - 1. The draw happens before the range test, which is what keeps the
    // stream in step for n of 0 or less.
    const int r = RAND_Next();
    return n > 0 ? r % n : 0;
}
// Three draws over a season figure scaled to one game.
int Draw3(std::int32_t figure) {
    // A season figure of 82 gives l = 210, so the three draws sum to 3 to 630 and the result is 0
    // to 2. A figure of 0 gives l = 10 and a sum of at most 30, hence 0.
    const int l = (figure * 100 / 82) * 2 + 10;
    const int v = (D(l) + 1) + (D(l) + 1) + (D(l) + 1);
    return v / 300;
}

struct Event {
    std::uint8_t minute, second, period, kind, team, scorer, assist1, assist2;
};
// Events move in and out of the log by memcpy, so the two types must have the same size.
static_assert(sizeof(Event) == sizeof(GameLogEntry));

// Looks at the period alone. With a stable sort, goals of one period keep the order in which they
// were drawn, team 0 before team 1.
bool QUICKSIM_ComparePeriod(const Event& a, const Event& b) {
    return a.period < b.period;
}

struct Team {
    int goals = 0;
    int choice = 0; // the starting goalie's slot
    // Scoring is in thousandths of a goal per game, and penaltyRate in whole minutes per game.
    std::int32_t scoring = 0, penaltyRate = 0;
    int majors = 0, minors = 0, penalties = 0;
    // Slots 18 and 19 are the goalies. While replacement is kNoSlot the starter plays the whole
    // game; otherwise periodsPlayed is the number of full periods he played before the change.
    int starter = 18, replacement = kNoSlot;
    int periodsPlayed = 0;
    // Set for the starting goalie only; ten times this value is on the same scale as scoring.
    std::int32_t allowance = 0;
    QuickSimProjection work[QUICKSIM_SKATERS] = {};
};

// Holds the state of one game. Build a new object for each game, because the steps add to the
// goals, penalties and period shots kept here and Play does not clear them.
class Sim {
public:
    // Dereferences both the executor and its data, so neither may be null. m_d refers to the
    // executor's own data, and each step changes it in place.
    explicit Sim(CGameExecutor* executor) : m_e(*executor), m_d(*executor->Data()) {}
    void Play();

private:
    // The steps, by the module's names, in the order Play runs them.
    void QUICKSIM_PrepareTeams();
    void QUICKSIM_DrawScore();
    void QUICKSIM_DrawPenalties();
    void QUICKSIM_DrawPlayerCounts();
    void QUICKSIM_DrawGoals();
    void QUICKSIM_GoalieStats();
    void QUICKSIM_DrawFaceoffs();
    void QUICKSIM_DrawInjuries();
    void QUICKSIM_SplitIceTime();
    void ComputeStars();
    void QUICKSIM_Shootout();

    void QUICKSIM_WriteFinalScore();
    void QUICKSIM_MarkTyingGoal();
    int QUICKSIM_FindWinningGoal() const; // the event index, -1 none
    bool QUICKSIM_CreditGoalieAssist(int team, int goalie);
    int PickPenalized(int team);
    int PickWeighted(int team, const int* candidates, int count, bool byGoals);

    bool Skater(int p) const { return p >= 0 && p < QUICKSIM_SKATERS; }
    // Tables read here: 0 for forward lines of three with the centre at position 1, 1 for defence
    // pairs, 2 for power-play units of five, 4 for short-handed units of four. An entry may name
    // no skater, so callers check it with Skater before using it as an index.
    int Line(int table, int team, int unit, int pos) const {
        return m_e.GetLineup(table, team, unit, pos);
    }
    GamePlayerStats& Rec(int team, int p) { return m_d.playerStats[team][p]; }
    // A game record as its bytes (the goalie view names them by offset).
    std::uint8_t* Raw(int team, int p) {
        return reinterpret_cast<std::uint8_t*>(&m_d.playerStats[team][p]);
    }
    std::uint8_t* Block(int team) { return m_d.teamStats[team]; }
    void AddTeamWord(int team, int offset, int n) {
        Store16(Block(team) + offset, Load16(Block(team) + offset) + n);
    }
    void AddTeamByte(int team, int offset, int n) { Block(team)[offset] += std::uint8_t(n); }
    std::uint32_t ShotWord(int team, int p) {
        return Load32(reinterpret_cast<std::uint8_t*>(&Rec(team, p).flags));
    }
    void SetShotWord(int team, int p, std::uint32_t w) {
        Store32(reinterpret_cast<std::uint8_t*>(&Rec(team, p).flags), w);
    }
    std::uint32_t FaceoffWord(int team, int p) { return Load32(Rec(team, p).bytes8); }
    void SetFaceoffWord(int team, int p, std::uint32_t w) { Store32(Rec(team, p).bytes8, w); }
    // The sum wraps inside its own field and never carries into the next one.
    void AddShotField(int team, int p, Field f, int n) {
        std::uint32_t w = ShotWord(team, p);
        Put(&w, f, std::int64_t(Get(w, f)) + n);
        SetShotWord(team, p, w);
    }
    void AppendEvent(const Event& e) {
        if (m_d.logCount >= std::size(m_d.log))
            return; // the list is bounded; the events past it are dropped
        std::memcpy(&m_d.log[m_d.logCount++], &e, sizeof e);
    }
    // Returns a copy, so a changed event has to be put back with SetEventAt.
    Event EventAt(int i) const {
        Event e;
        std::memcpy(&e, &m_d.log[i], sizeof e);
        return e;
    }
    void SetEventAt(int i, const Event& e) { std::memcpy(&m_d.log[i], &e, sizeof e); }

    CGameExecutor& m_e;
    GameData& m_d;
    Team m_t[2];
    bool m_overtime = false, m_shootout = false;
    // Shots by period 1..3 and overtime: the team record keeps goals by
    // period only, so these live with the game.
    int m_periodShots[2][4] = {};
    // Seconds played, overtime included. QUICKSIM_GoalieStats sets it and QUICKSIM_SplitIceTime
    // reads it, so those two must run in that order.
    int m_gameLength = 3600;
};

void Sim::Play() {
    QUICKSIM_PrepareTeams();
    QUICKSIM_DrawScore();
    QUICKSIM_DrawPenalties();
    QUICKSIM_DrawPlayerCounts();
    QUICKSIM_DrawGoals();
    QUICKSIM_GoalieStats();
    QUICKSIM_DrawFaceoffs();
    QUICKSIM_DrawInjuries();
    QUICKSIM_SplitIceTime();
    ComputeStars();
    QUICKSIM_Shootout();
}

void Sim::QUICKSIM_PrepareTeams() {
    // The later steps mostly add to these records, so figures left from an earlier game would be
    // counted again without the clearing.
    std::memset(m_d.teamStats, 0, sizeof m_d.teamStats);
    std::memset(m_d.playerStats, 0, sizeof m_d.playerStats);
    std::memset(m_d.stars, 0, sizeof m_d.stars);
    m_d.overtimePlayed = 0;
    m_d.shootout = 0;
    m_d.logCount = 0;
    // The seed is the sum of two match values, so the same game with the same inputs repeats its
    // draws.
    RAND_Seed(std::uint32_t(m_e.GetMatchValue(0)) + std::uint32_t(m_e.GetMatchValue(1)));
    for (int k = 0; k < 2; ++k) {
        Team& t = m_t[k];
        QuickSimProjection projected[QUICKSIM_SKATERS];
        QUICKSIM_ProjectTeam(m_e, k, projected);
        // Nine games in ten go to the goalie in lineup slot 0, the rest to the one in slot 1.
        t.choice = D(100) < 90 ? 0 : 1;
        const int slot = m_e.GetLineupByte(0, k, t.choice);
        // A goalie slot that names no goalie falls back to the goalie record of the choice.
        t.starter = slot == 18 || slot == 19 ? slot : 18 + t.choice;
        Raw(k, t.starter)[QGOALIE_STARTED] = 1;
        std::int64_t goals = 0, minutes = 0;
        for (int p = 0; p < QUICKSIM_SKATERS; ++p) {
            t.work[p] = projected[p];
            goals += projected[p].goals;
            minutes += projected[p].penaltyMinutes;
        }
        // Projected season goals become thousandths per game, raised by a fifth: 246 goals over 82
        // games are 3 a game and give 3600. The 64-bit sum keeps the multiplication from
        // overflowing.
        t.scoring = std::int32_t(std::max<std::int64_t>(0, goals * 1200 / 82));
        // Truncates, so a team projected for fewer than 82 minutes has a rate of 0. PickPenalized
        // handles that case apart.
        t.penaltyRate = std::int32_t(minutes / 82);
        for (int g = 18; g <= 19; ++g)
            if (g == t.starter)
                t.allowance = QUICKSIM_GoalieAllowance(m_e, k, g);
    }
}

void Sim::QUICKSIM_DrawScore() {
    // Each of these three options that is off raises the expected score by 8 percent. With all
    // three off, 3000 becomes 3240, then 3499, then 3778.
    const int m = m_e.GetOption(kInjuries) ? 100 : 108;
    const int m2 = m_e.GetOption(kTwoLinePass) ? 100 : 108;
    const int m3 = m_e.GetOption(kOffsides) ? 100 : 108;
    for (int k = 0; k < 2; ++k) {
        // The mean of the team's own scoring and what the other side's starter lets in. Scoring
        // 3600 against an allowance of 280 gives (3600 + 2800) / 2 = 3200.
        std::int64_t e = (m_t[k].scoring + 10 * std::int64_t(m_t[1 - k].allowance)) / 2;
        e = e * m / 100 * m2 / 100 * m3 / 100;
        int s = 0;
        if (e > 0) {
            // Averaging two draws below 2e centres the score on e and makes extreme scores rare.
            // For e = 3200 the result lies between 0 and 6399, which is 0 to 6 goals after
            // rounding.
            const int n = int(std::min<std::int64_t>(2 * e, 0x7FFFFFFF));
            s = (D(n) + D(n)) / 2;
        }
        // Rounds thousandths to whole goals, half upward: 2499 gives 2 and 2500 gives 3.
        m_t[k].goals = std::max(0, s / 1000 + (s % 1000 >= 500 ? 1 : 0));
    }
    const int t = m_e.GetOption(kTieBreak);
    // Side 0 gets the deciding goal three times in five, side 1 twice in five.
    const auto extraGoal = [&] { ++m_t[D(5) < 2 ? 1 : 0].goals; };
    // Option 0 plays overtime until a goal falls, so it cannot end level. Options 2 to 4 play
    // overtime and find a goal half the time. Options 1 and 5 break half of the ties without
    // marking an overtime.
    if (m_t[0].goals == m_t[1].goals) {
        if (t == 0) {
            m_overtime = true;
            extraGoal();
        } else if (t >= 2 && t <= 4) {
            m_overtime = true;
            if (D(4) < 2)
                extraGoal();
        } else if (t == 1 || t == 5) {
            if (D(4) < 2)
                extraGoal();
        }
    }
    // Only options 1 and 2 send a game that is still level to a shootout. Its winner is not known
    // until the last step, so the steps between see a tied score.
    if (m_t[0].goals == m_t[1].goals && (t == 1 || t == 2))
        m_shootout = true;
    const Event marker{
        0, 0, 0, QSEV_PERIOD, 0, QUICKSIM_NOPLAYER, QUICKSIM_NOPLAYER, QUICKSIM_NOPLAYER};
    // The markers enter the log now, ahead of the goals that QUICKSIM_DrawGoals appends, so log
    // order is not strictly playing order.
    if (m_overtime) {
        Event e = marker;
        e.period = QUICKSIM_OVERTIME;
        AppendEvent(e);
    }
    if (m_shootout) {
        Event e = marker;
        e.period = QUICKSIM_SHOOTOUT;
        AppendEvent(e);
    }
}

// Picks a skater with a chance proportional to his projected penalty minutes; with a team rate of
// 0 each slot is equally likely.
int Sim::PickPenalized(int team) {
    const Team& t = m_t[team];
    if (t.penaltyRate == 0)
        return D(QUICKSIM_SKATERS);
    // For a positive rate the range never exceeds the sum of the weights: 900 minutes give rate 10
    // and r from 1 to 820. The walk therefore ends inside the loop.
    int r = D(t.penaltyRate * 82) + 1;
    for (int p = 0; p < QUICKSIM_SKATERS; ++p) {
        if (r <= t.work[p].penaltyMinutes)
            return p;
        r -= t.work[p].penaltyMinutes;
    }
    return QUICKSIM_SKATERS - 1;
}

void Sim::QUICKSIM_DrawPenalties() {
    const int penalties = m_e.GetOption(kPenalties);
    int minutes[2];
    for (int k = 0; k < 2; ++k) {
        // Varies the rate by -9 to +10 minutes and then scales it by the option. Rate 12 with a
        // draw of 19 gives 22 minutes, of which option 1 keeps 7.
        minutes[k] = std::max(0, m_t[k].penaltyRate + D(20) - 9);
        minutes[k] = penalties * minutes[k] / 3;
    }
    int fights = 0;
    // Fights need at least 10 minutes on both sides, and then come in three games out of four, one
    // or two of them.
    if (std::min(minutes[0], minutes[1]) >= 10 && D(4) != 0)
        fights = D(2) + 1;
    for (int j = 0; j < fights; ++j) {
        m_t[j].majors += 2;
        minutes[j] -= 10;
    }
    // Two tries, each with one chance in three, for a further major. It goes to a random team and
    // only if that team has more than 5 minutes left to spend.
    for (int tries = 0; tries < 2; ++tries)
        if (D(3) == 0) {
            const int t = D(2);
            if (minutes[t] > 5) {
                m_t[t].majors += 1;
                minutes[t] -= 5;
            }
        }
    for (int k = 0; k < 2; ++k) {
        // What remains is spent on two-minute minors, and an odd last minute is dropped: 7 minutes
        // make 3 minors.
        for (; minutes[k] > 1; minutes[k] -= 2)
            ++m_t[k].minors;
        m_t[k].penalties = m_t[k].majors + m_t[k].minors;
    }
    // At most one major in the whole game carries the fight mark and its 12 extra minutes,
    // whichever team it falls to.
    bool fightGiven = false;
    for (int k = 0; k < 2; ++k) {
        // Each penalty of the opponent counts as one opportunity, majors included.
        AddTeamWord(k, QSTAT_PPOPPORTUNITIES, m_t[1 - k].penalties);
        for (int i = 0; i < m_t[k].majors; ++i) {
            const int p = PickPenalized(k);
            GamePlayerStats& r = Rec(k, p);
            // In a skater's record byte4 collects his penalty minutes.
            r.byte4 = std::uint8_t(r.byte4 + 5);
            if (!fightGiven && fights > 0 && D(100) < 15) {
                r.byte4 = std::uint8_t(r.byte4 + 12);
                AddShotField(k, p, kFight, 1);
                fightGiven = true;
            }
        }
        for (int i = 0; i < m_t[k].minors; ++i) {
            const int p = PickPenalized(k);
            GamePlayerStats& r = Rec(k, p);
            r.byte4 = std::uint8_t(r.byte4 + 2);
            const int aggr = m_e.GetPlayerRating(1, k, kAggr, p);
            // Aggression 50 with option 3 gives 750 in 10000, or 7.5 percent per minor. A skater
            // already at 17 minutes or more gets no misconduct, but the draw is still taken
            // because it stands first.
            if (D(10000) < aggr * penalties * 5 && r.byte4 < 17) {
                r.byte4 = std::uint8_t(r.byte4 + 10);
                std::uint32_t w = ShotWord(k, p);
                // Set rather than added: the field is one bit wide, so adding a second misconduct
                // would turn it back to 0.
                Put(&w, kMisconduct, 1);
                SetShotWord(k, p, w);
            }
        }
    }
}

// Draws the shots that do not score, plus the other per-skater counts. QUICKSIM_DrawGoals adds one
// more shot for each goal, so it has to run after the Put calls here, which overwrite the shots
// field.
void Sim::QUICKSIM_DrawPlayerCounts() {
    for (int k = 0; k < 2; ++k) {
        int teamShots = 0;
        for (int p = 0; p < QUICKSIM_SKATERS; ++p) {
            const QuickSimProjection& w = m_t[k].work[p];
            int shots = Draw3(w.shots);
            // The coin is drawn only when the first result is 0, so half of the skaters without a
            // shot still get one.
            if (shots == 0 && (RAND_Next() & 1))
                shots = 1;
            teamShots += shots;
            // Separate initialisers run from left to right, so extra3 takes its draws first.
            // Reordering them would hand the same draws to other fields.
            const int e3 = Draw3(w.extra3), e2 = Draw3(w.extra2), e1 = Draw3(w.extra1);
            std::uint32_t sw = ShotWord(k, p);
            Put(&sw, kShots, shots);
            Put(&sw, kExtra1, e1);
            SetShotWord(k, p, sw);
            std::uint32_t fw = FaceoffWord(k, p);
            Put(&fw, kExtra2, e2);
            Put(&fw, kExtra3, e3);
            SetFaceoffWord(k, p, fw);
        }
        int z = m_overtime ? D(3) : 0;
        // Keeps overtime shots below half of the team's total: with 4 shots, a drawn 2 becomes 1.
        if (z >= teamShots / 2)
            z = teamShots / 2 - 1;
        z = std::max(z, 0); // fewer than two shots: none in overtime
        // The remaining shots are spread evenly at random over the three regular periods.
        for (int i = 0; i < teamShots - z; ++i)
            ++m_periodShots[k][D(3)];
        if (m_overtime && m_t[k].goals > m_t[1 - k].goals) {
            ++z;
            ++teamShots;
        }
        m_periodShots[k][3] += z;
        AddTeamWord(k, QSTAT_SHOTS, teamShots);
    }
}

// Picks a candidate with a chance proportional to projected goals, or to projected assists plus
// one so that nobody is ruled out. Assists of 4, 0 and 9 weigh 5, 1 and 10; a draw of r = 6 passes
// the first and lands on the second.
int Sim::PickWeighted(int team, const int* candidates, int count, bool byGoals) {
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += byGoals ? m_t[team].work[candidates[i]].goals
                         : m_t[team].work[candidates[i]].assists + 1;
    // If all weights are 0, r is 1, no candidate matches and the last one is returned. An empty
    // list gives kNoSlot.
    int r = D(total) + 1;
    for (int i = 0; i < count; ++i) {
        const int w = byGoals ? m_t[team].work[candidates[i]].goals
                              : m_t[team].work[candidates[i]].assists + 1;
        if (r <= w)
            return candidates[i];
        r -= w;
    }
    return count > 0 ? candidates[count - 1] : kNoSlot;
}

// Turns each team's drawn score into goals with a scorer, period, strength and assists. The goals
// are gathered first, sorted by period and only then logged, because the tying and winning goals
// are found by their place in the log.
void Sim::QUICKSIM_DrawGoals() {
    const int penalties = m_e.GetOption(kPenalties);
    std::vector<Event> drawn;
    bool overtimeGoal = false;
    for (int k = 0; k < 2; ++k) {
        Team& t = m_t[k];
        const int other = 1 - k;
        int all[QUICKSIM_SKATERS];
        for (int p = 0; p < QUICKSIM_SKATERS; ++p)
            all[p] = p;
        for (int g = 0; g < t.goals; ++g) {
            const int scorer = PickWeighted(k, all, QUICKSIM_SKATERS, true);
            Event e{0,
                    0,
                    std::uint8_t(D(3)),
                    QSEV_GOAL,
                    std::uint8_t(k),
                    std::uint8_t(scorer),
                    QUICKSIM_NOPLAYER,
                    QUICKSIM_NOPLAYER};
            // In a game won in overtime, the winner's first drawn goal is moved there, replacing
            // its drawn period. The flag keeps it to one.
            if (m_overtime && t.goals > m_t[other].goals && !overtimeGoal) {
                e.period = QUICKSIM_OVERTIME;
                overtimeGoal = true;
            }
            GamePlayerStats& r = Rec(k, scorer);
            r.goals = std::uint8_t(r.goals + 1);
            // A goal is also a shot, and it is added to the skater, the team and the period alike.
            // QUICKSIM_GoalieStats later uses both the team and the period figures.
            AddShotField(k, scorer, kShots, 1);
            AddTeamWord(k, QSTAT_SHOTS, 1);
            ++m_periodShots[k][e.period];
            AddTeamByte(k, QSTAT_GOALSBYPERIOD + e.period, 1);

            int pp = 0, pk = 0; // the last unit (1 or 2) holding the scorer
            for (int u = 0; u < 2; ++u) {
                for (int pos = 0; pos < 5; ++pos)
                    if (Line(2, k, u, pos) == scorer)
                        pp = u + 1;
                for (int pos = 0; pos < 4; ++pos)
                    if (Line(4, k, u, pos) == scorer)
                        pk = u + 1;
            }
            const QuickSimProjection& w = t.work[scorer];
            // Divides below, so it must be at least 1: PickWeighted can fall back on a scorer with
            // no projected goals.
            const int goals = std::max(1, w.goals);
            int unitTable = -1, unit = 0, unitSize = 0;
            if ((pp || pk) && penalties > 0) {
                // The chance is the scorer's share of power-play goals, scaled by the penalty
                // option. With 10 of 30 goals and option 3 it is 10 * 1000 / 30 = 333 in 1000. The
                // short-handed test comes only when this one fails.
                if (pp && D(1000) < (w.powerPlayGoals * penalties / 3) * 1000 / goals) {
                    r.goalsAgainst = std::uint8_t(r.goalsAgainst + 1); // power-play goals
                    AddTeamWord(k, QSTAT_PPGOALS, 1);
                    AddTeamWord(other, QSTAT_PPGOALSAGAINST, 1);
                    e.kind = QSEV_POWERPLAYGOAL;
                    unitTable = 2, unit = pp - 1, unitSize = 5;
                } else if (pk && D(1000) < (w.shortHandedGoals * penalties / 3) * 1000 / goals) {
                    r.starCount7 = std::uint8_t(r.starCount7 + 1); // short-handed goals
                    AddTeamWord(k, QSTAT_SHGOALS, 1);
                    AddTeamWord(other, QSTAT_SHGOALSAGAINST, 1);
                    e.kind = QSEV_SHORTHANDEDGOAL;
                    unitTable = 4, unit = pk - 1, unitSize = 4;
                }
            }
            int onIce[5], n = 0;
            // Percent chances of a first assist and, once there is one, of a second. The branch
            // without a special unit lowers the second to 90.
            int first = 97, second = 92;
            if (unitTable >= 0) {
                for (int pos = 0; pos < unitSize; ++pos) {
                    const int p = Line(unitTable, k, unit, pos);
                    // A skater placed in two slots is listed once, so his chance of an assist is
                    // not doubled and he cannot get both.
                    if (Skater(p) && p != scorer && std::find(onIce, onIce + n, p) == onIce + n)
                        onIce[n++] = p;
                }
            } else {
                // Finds the scorer's own line and pair so that his usual partners share the goal.
                // Only this branch changes plus/minus; goals marked as power-play or short-handed
                // leave it alone.
                int line = -1, pair = -1;
                for (int l = 0; l < 4; ++l)
                    for (int pos = 0; pos < 3; ++pos)
                        if (Line(0, k, l, pos) == scorer)
                            line = l;
                for (int d = 0; d < 3; ++d)
                    for (int pos = 0; pos < 2; ++pos)
                        if (Line(1, k, d, pos) == scorer)
                            pair = d;
                // A scorer who is in no pair gets any of the three pairs behind him, and one who
                // is in no line gets one of the first two lines.
                if (pair < 0)
                    pair = D(3);
                if (line < 0)
                    line = D(2);
                int five[5], m = 0;
                for (int pos = 0; pos < 3; ++pos)
                    five[m++] = Line(0, k, line, pos);
                for (int pos = 0; pos < 2; ++pos)
                    five[m++] = Line(1, k, pair, pos);
                for (int p : five)
                    if (Skater(p)) {
                        Rec(k, p).plusMinus = std::int8_t(Rec(k, p).plusMinus + 1);
                        if (p != scorer && std::find(onIce, onIce + n, p) == onIce + n)
                            onIce[n++] = p;
                    }
                // The opponents on the ice are unknown, so a random line and a random pair take
                // the minus.
                const int theirLine = D(4);
                const int theirPair = D(3);
                for (int pos = 0; pos < 3; ++pos) {
                    const int p = Line(0, other, theirLine, pos);
                    if (Skater(p))
                        Rec(other, p).plusMinus = std::int8_t(Rec(other, p).plusMinus - 1);
                }
                for (int pos = 0; pos < 2; ++pos) {
                    const int p = Line(1, other, theirPair, pos);
                    if (Skater(p))
                        Rec(other, p).plusMinus = std::int8_t(Rec(other, p).plusMinus - 1);
                }
                second = 90;
            }
            if (n > 0 && D(100) < first) {
                const int a1 = PickWeighted(k, onIce, n, false);
                Rec(k, a1).assists = std::uint8_t(Rec(k, a1).assists + 1);
                e.assist1 = std::uint8_t(a1);
                // Leaves out the first helper, so the two assists go to different skaters.
                int rest[5], m = 0;
                for (int i = 0; i < n; ++i)
                    if (onIce[i] != a1)
                        rest[m++] = onIce[i];
                if (m > 0 && D(100) < second) {
                    const int a2 = PickWeighted(k, rest, m, false);
                    Rec(k, a2).assists = std::uint8_t(Rec(k, a2).assists + 1);
                    e.assist2 = std::uint8_t(a2);
                }
            }
            drawn.push_back(e);
        }
    }
    std::stable_sort(drawn.begin(), drawn.end(), QUICKSIM_ComparePeriod);
    for (const Event& e : drawn)
        AppendEvent(e);
    // From here on the log is searched, so the sorted goals must already be in it.
    QUICKSIM_MarkTyingGoal();
    const int winning = QUICKSIM_FindWinningGoal();
    if (winning >= 0) {
        const Event e = EventAt(winning);
        if (Skater(e.scorer))
            AddShotField(e.team, e.scorer, kWinning, 1);
    }
    // The score must stand in the record before ComputeStars copies it. A shootout writes it again
    // afterwards.
    QUICKSIM_WriteFinalScore();
}

// Marks the last logged goal of a game that is level and not scoreless. A game bound for a
// shootout is still level here, so it gets a tying goal and no winning goal.
void Sim::QUICKSIM_MarkTyingGoal() {
    if (m_t[0].goals != m_t[1].goals || m_t[0].goals == 0)
        return;
    for (int i = m_d.logCount - 1; i >= 0; --i) {
        const Event e = EventAt(i);
        if ((e.kind & QSEV_GOAL) && e.team < 2 && Skater(e.scorer)) {
            AddShotField(e.team, e.scorer, kTying, 1);
            return;
        }
    }
}

int Sim::QUICKSIM_FindWinningGoal() const {
    const int g0 = m_t[0].goals, g1 = m_t[1].goals;
    if (g0 + g1 == 0 || g0 == g1)
        return -1;
    const int winner = g0 > g1 ? 0 : 1;
    // The winner is the goal that passes the loser's final total: at 5 to 3 it is the winning
    // team's fourth. If that event was dropped from a full log, the result is -1.
    const int number = std::min(g0, g1) + 1;
    int seen = 0;
    for (int i = 0; i < m_d.logCount; ++i) {
        const Event e = EventAt(i);
        if (e.kind & QSEV_GOAL && e.team == winner && ++seen == number)
            return i;
    }
    return -1;
}

void Sim::QUICKSIM_WriteFinalScore() {
    for (int k = 0; k < 2; ++k) {
        Store16(Block(k) + QSTAT_GOALSFOR, m_t[k].goals);
        Store16(Block(k) + QSTAT_GOALSAGAINST, m_t[1 - k].goals);
    }
    m_d.overtimePlayed = m_overtime ? 1 : 0;
    m_d.shootout = m_shootout ? 1 : 0;
}

// Puts the goalie into the first free assist slot of the team's earliest suitable plain goal. It
// returns false when none has room, and the caller then leaves his assist byte unset.
bool Sim::QUICKSIM_CreditGoalieAssist(int team, int goalie) {
    for (int i = 0; i < m_d.logCount; ++i) {
        Event e = EventAt(i);
        if (e.kind != QSEV_GOAL || e.team != team)
            continue;
        if (e.assist1 == QUICKSIM_NOPLAYER)
            e.assist1 = std::uint8_t(goalie);
        else if (e.assist2 == QUICKSIM_NOPLAYER)
            e.assist2 = std::uint8_t(goalie);
        else
            continue;
        SetEventAt(i, e);
        return true;
    }
    return false;
}

// Works out the game's length, decides whether one team changes goalies, and then fills the goalie
// records from the log, the period shots and the team totals. The change must be settled first,
// because time, shots, goals against and the decision are all split by it.
void Sim::QUICKSIM_GoalieStats() {
    const int mode = m_e.GetOption(kTieBreak);
    const bool level = m_t[0].goals == m_t[1].goals;
    int c = 0;
    if (m_overtime) {
        if (mode == 0) {
            const int u = D(100);
            // Option 0 overtime may run through several 20-minute periods: 50 percent end in the
            // first, 35 in the second, 10 in the third and 5 in the fourth. A draw of 60 picks the
            // second, so c lies from 1200 to 2399 seconds.
            const int band = u < 50 ? 0 : u < 85 ? 1 : u < 95 ? 2 : 3;
            c = D(1200) + 1200 * band;
        } else if (mode == 2) {
            // Overtime that settles nothing lasts its full 300 seconds; a goal ends it at a random
            // second.
            c = m_shootout ? 300 : D(300);
        } else if (mode == 3 || mode == 4) {
            c = level ? 300 : D(300);
        }
    }
    m_gameLength = 3600 + c;

    int shots[2][4], goals[2][4] = {};
    for (int k = 0; k < 2; ++k)
        for (int p = 0; p < 4; ++p)
            shots[k][p] = m_periodShots[k][p];
    for (int i = 0; i < m_d.logCount; ++i) {
        const Event e = EventAt(i);
        if (e.kind == QSEV_GOAL && e.team < 2 && e.period < 4)
            ++goals[e.team][e.period];
    }
    // Running total over the first periods: an argument of 2 adds periods 0 and 1.
    const auto cumulative = [&](int team, int periods) {
        int n = 0;
        for (int p = 0; p < periods; ++p)
            n += goals[team][p];
        return n;
    };
    int changed = -1; // the team whose goalie changed
    // Looks for a goalie change after the first and after the second period, team 1 first, and
    // stops at the first one found, so at most one team changes.
    for (int period = 1; period <= 2 && changed < 0; ++period) {
        const int p = period - 1;
        for (int team = 1; team >= 0 && changed < 0; --team) {
            const int scorer = 1 - team;
            // Shots per goal, where 40 stands for a side that did not score. Three goals on 9
            // shots give 3, which is under the limit of 4. The team must also trail, and its own
            // shooting must not have been more efficient.
            const int perGoal = goals[scorer][p] ? shots[scorer][p] / goals[scorer][p] : 40;
            const int theirs = goals[team][p] ? shots[team][p] / goals[team][p] : 40;
            if (goals[scorer][p] >= 3 && perGoal < 4 && perGoal <= theirs &&
                cumulative(team, period) < cumulative(scorer, period)) {
                changed = team;
                m_t[team].replacement = m_t[team].starter == 18 ? 19 : 18;
                m_t[team].periodsPlayed = period;
            }
        }
    }

    for (int k = 0; k < 2; ++k) {
        const Team& t = m_t[k];
        const int finisher = t.replacement >= 0 ? t.replacement : t.starter;
        // The draw is taken only when the team lost by exactly two, and the mark goes to the
        // goalie who finished.
        if (m_t[1 - k].goals - t.goals == 2 && D(10) == 0)
            Raw(k, finisher)[QGOALIE_LOSTBYTWO] = 1;
    }
    const int penalties = m_e.GetOption(kPenalties);
    for (int k = 0; k < 2; ++k) {
        const Team& t = m_t[k];
        // The order of the conditions matters: QUICKSIM_CreditGoalieAssist changes the log, so it
        // may run only after the one-in-fifty draw has succeeded.
        if (t.goals > 2 && D(50) == 0 && QUICKSIM_CreditGoalieAssist(k, t.starter))
            Raw(k, t.starter)[QGOALIE_ASSISTS] = 1;
        // The penalty option sets the second chance: option 3 gives one in three, or one game in
        // 90 overall, and option 0 gives one in six.
        if (D(30) == 0 && D(6 - penalties) == 0)
            Raw(k, t.starter)[QGOALIE_PENALTYMINUTES] = 2;
    }
    for (int k = 0; k < 2; ++k) {
        const Team& t = m_t[k];
        const int other = 1 - k;
        std::int32_t otherShots = Load16(Block(other) + QSTAT_SHOTS);
        if (t.replacement < 0) {
            Raw(k, t.starter)[QGOALIE_GOALSAGAINST] = std::uint8_t(m_t[other].goals);
            // In a goalie's record bytes 0 and 1 hold seconds played, and bytes 2 and 3 hold shots
            // against.
            Store16(Raw(k, t.starter), m_gameLength);
            Store16(Raw(k, t.starter) + 2, otherShots);
            continue;
        }
        const int played = t.periodsPlayed;
        // The starter is charged with the full periods he played and his replacement with the
        // difference to the game totals, so the two lines add up. After a change at the first
        // break of a 3600-second game they play 1200 and 2400 seconds.
        const int against = cumulative(other, played);
        int shotsThen = 0;
        for (int p = 0; p < played; ++p)
            shotsThen += shots[other][p];
        Raw(k, t.starter)[QGOALIE_GOALSAGAINST] = std::uint8_t(against);
        Raw(k, t.replacement)[QGOALIE_GOALSAGAINST] = std::uint8_t(m_t[other].goals - against);
        Store16(Raw(k, t.starter), 1200 * played);
        Store16(Raw(k, t.replacement), m_gameLength - 1200 * played);
        Store16(Raw(k, t.starter) + 2, shotsThen);
        Store16(Raw(k, t.replacement) + 2, otherShots - shotsThen);
        Raw(k, t.starter)[QGOALIE_CHANGED] = 1;
        Raw(k, t.replacement)[QGOALIE_CHANGED] = 1;
    }
    // Decisions: one goalie per team; the winner's finishing goalie always holds it.
    for (int k = 0; k < 2; ++k) {
        const Team& t = m_t[k];
        int holder = t.starter;
        if (t.replacement >= 0) {
            if (t.goals >= m_t[1 - k].goals) {
                holder = t.replacement;
            } else {
                // On a losing team the replacement holds the decision if his side was level or
                // ahead at the end of a later regular period. Otherwise it had never recovered and
                // the starter keeps it.
                for (int period = t.periodsPlayed + 1; period <= 3; ++period)
                    if (cumulative(k, period) >= cumulative(1 - k, period))
                        holder = t.replacement;
            }
        }
        Raw(k, holder)[QGOALIE_DECISION] = 1;
    }
}

void Sim::QUICKSIM_DrawFaceoffs() {
    const int clockSpeed = m_e.GetOption(kClockSpeed) + 5;
    // Option 0 gives n = 24 and option 5 gives 48. The mean of three draws below 2n keeps the
    // game's total near n.
    const int n = clockSpeed * 24 / 5;
    const int a = n > 0 ? (D(2 * n) + D(2 * n) + D(2 * n)) / 3 : 0;
    constexpr int kShare[4] = {35, 30, 20, 15};
    for (int u = 0; u < 4; ++u) {
        // The lines take 35, 30, 20 and 15 percent, each truncated: 24 faceoffs become 8, 7, 4 and
        // 3.
        const int t = a * kShare[u] / 100;
        const int c0 = Line(0, 0, u, 1), c1 = Line(0, 1, u, 1);
        const int face0 = Skater(c0) ? m_e.GetPlayerRating(1, 0, kFace, c0) : 0;
        const int face1 = Skater(c1) ? m_e.GetPlayerRating(1, 1, kFace, c1) : 0;
        // Equal centres give side 0 a win rate of 40 to 60 percent. Ratings of 80 against 60 add 3
        // * (20 - 15) = 15, which makes it 55 to 75.
        const int p = std::clamp(D(21) + 3 * (face0 / 4 - face1 / 4) + 40, 0, 100);
        const int w0 = p * t / 100;
        const int centres[2] = {c0, c1};
        // The second side gets the remainder, so the wins of both centres add up to the faceoffs
        // taken.
        const int wins[2] = {w0, t - w0};
        for (int k = 0; k < 2; ++k) {
            if (!Skater(centres[k]))
                continue;
            std::uint32_t fw = FaceoffWord(k, centres[k]);
            Put(&fw, kFaceoffsTaken, t);
            Put(&fw, kFaceoffsWon, wins[k]);
            SetFaceoffWord(k, centres[k], fw);
        }
    }
    // The team record keeps no faceoffs won: the centres' lines hold them.
}

void Sim::QUICKSIM_DrawInjuries() {
    if (!m_e.GetOption(kInjuries))
        return;
    for (int k = 0; k < 2; ++k)
        for (int p = 0; p < QUICKSIM_SKATERS; ++p) {
            const int v = m_e.GetPlayerRating(1, k, kInju, p) + 50;
            // A rating of 50 gives v = 100 and 10000 / 350 = 28 in 1000, or 2.8 percent. The
            // square makes the risk climb faster than the rating.
            if (D(1000) < v * v / 350) {
                // Starts at 1, because QUICKSIM_SplitIceTime reads kind 0 as uninjured.
                const int kind = D(17) + 1;
                const int u = D(100);
                std::uint32_t w = ShotWord(k, p);
                Put(&w, kInjuryKind, kind);
                Put(&w, kInjuryClass, u < 40 ? 2 : u < 80 ? 3 : 4);
                SetShotWord(k, p, w);
            }
        }
}

// Shares the game's seconds among lines and pairs, then takes off time for penalties and for an
// early exit. It needs the injuries, misconducts and game length of the earlier steps.
void Sim::QUICKSIM_SplitIceTime() {
    for (int k = 0; k < 2; ++k) {
        const int total = m_gameLength;
        int time[QUICKSIM_SKATERS] = {};
        for (int p = 0; p < QUICKSIM_SKATERS; ++p)
            time[p] = Load16(Raw(k, p));
        int remainder = total;
        constexpr int kShare[3] = {35, 30, 20};
        for (int u = 0; u < 4; ++u) {
            // The fourth line takes what the first three leave, so the shares add up to the game.
            // In 3600 seconds the first line gets 1260, varied by -120 to +119, and the fourth is
            // left with at least 183.
            int share = remainder;
            if (u < 3) {
                share = total * kShare[u] / 100 + D(240) - 120;
                remainder -= share;
            }
            const int pair = u % 3; // the first pair plays twice
            struct Slot {
                int table, unit, pos;
            };
            const Slot slots[5] = {{0, u, 0}, {0, u, 1}, {0, u, 2}, {1, pair, 0}, {1, pair, 1}};
            for (const Slot& s : slots) {
                const int p = Line(s.table, k, s.unit, s.pos);
                if (!Skater(p))
                    continue;
                time[p] += share;
                const int l = (m_t[k].work[p].penaltyMinutes * 100 / 82) * 2 + 10;
                // The same three-draw formula as Draw3, giving whole penalty minutes. They are
                // drawn afresh, not read from byte4.
                const int q = ((D(l) + 1) + (D(l) + 1) + (D(l) + 1)) / 300;
                // A skater with 1260 seconds and 2 drawn minutes keeps 1140. If the penalties
                // exceed his time he is left with 60 seconds.
                time[p] = q * 60 > time[p] ? 60 : time[p] - q * 60;
                const std::uint32_t w = ShotWord(k, p);
                if (Get(w, kInjuryKind) != 0 || Get(w, kMisconduct) != 0) {
                    const int x = D(total);
                    // An injured or sent-off skater loses a random part of his time in thirds.
                    // With 1200 seconds and x at half the game, y is 200: he loses 600, and the
                    // same position on each of the other three lines gains 200.
                    const int y = int(std::int64_t(time[p]) * x / std::max(total, 1)) / 3;
                    time[p] -= 3 * y;
                    if (s.table == 0) {
                        for (int other = 0; other < 4; ++other) {
                            const int o = Line(0, k, other, s.pos);
                            if (other != s.unit && Skater(o))
                                time[o] += y;
                        }
                    } else {
                        for (int other = 0; other < 3; ++other) {
                            const int o = Line(1, k, other, s.pos);
                            if (other != s.unit && Skater(o))
                                time[o] += y;
                        }
                    }
                }
            }
        }
        for (int p = 0; p < QUICKSIM_SKATERS; ++p)
            Store16(Raw(k, p), std::clamp(time[p], 0, 0xFFFF));
    }
}

// Runs before the shootout, so a game decided there is ranked with its level score. While it runs
// g_GameData holds the simulated game, and nothing else should read it.
void Sim::ComputeStars() {
    // The match flow's star choice reads the program's set-up block: it ranks
    // a copy of the simulated result there.
    GameData* saved = new GameData(g_GameData);
    GameData* ranked = new GameData(m_d);
    g_GameData = *ranked;
    GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
    // The stars go through a local array because restoring g_GameData overwrites them. Writing
    // them to m_d last also works when m_d is g_GameData itself.
    std::uint8_t stars[sizeof m_d.stars];
    std::memcpy(stars, g_GameData.stars, sizeof stars);
    g_GameData = *saved;
    std::memcpy(m_d.stars, stars, sizeof stars);
    delete ranked;
    delete saved;
}

// Five rounds, then sudden death. The shootout decides only the final score: goalie records and
// stars were completed before it and do not change.
void Sim::QUICKSIM_Shootout() {
    if (!m_shootout)
        return;
    int scored[2] = {};
    const auto shot = [&](int k, int shooterIndex) {
        const int s = m_e.GetLineupByte(3, k, shooterIndex);
        // Used as a divisor, so it is at least 1. It belongs to the starter, even if he was
        // replaced during the game.
        const std::int32_t allowance = std::max(1, m_t[1 - k].allowance);
        // Out of 200: a 30-goal shooter against an allowance of 250 has 120 - 40 = 80, or 40
        // percent. A negative result is raised to 10, or 5 percent, while an empty shooter slot
        // stays at 0 and cannot score.
        int chance = Skater(s) ? 4 * m_t[k].work[s].goals - 10000 / allowance : 0;
        if (chance < 0)
            chance = 10;
        if (D(200) < chance) {
            AppendEvent({0, 0, QUICKSIM_SHOOTOUT, QSEV_GOAL, std::uint8_t(k),
                         std::uint8_t(Skater(s) ? s : QUICKSIM_NOPLAYER), QUICKSIM_NOPLAYER,
                         QUICKSIM_NOPLAYER});
            if (Skater(s))
                AddShotField(k, s, kShootoutGoals, 1);
            ++scored[k];
        }
    };
    bool going = true;
    for (int i = 0; i < 5 && going; ++i) {
        // Rounds still open to each team, this one included. A side shoots only while the gap can
        // still be closed: at 3 to 0 after three rounds, left is 2 and the shootout ends.
        const int left = 5 - i;
        bool shot0 = false, shot1 = false;
        if (std::abs(scored[0] - scored[1]) <= left) {
            shot(0, i);
            shot0 = true;
        }
        if (std::abs(scored[0] - scored[1]) <= left) {
            shot(1, i);
            shot1 = true;
        }
        // One skipped shot means the result is settled, so no further round starts.
        going = shot0 && shot1;
    }
    // Sudden death; bounded like every list here: the chances never let it
    // run long, and a cap keeps a pair of hopeless shooters from looping.
    for (int i = 0; scored[0] == scored[1] && i < 1000; ++i) {
        shot(0, i % 5);
        if (scored[0] < 20)
            shot(1, i % 5);
    }
    if (scored[0] == scored[1])
        scored[D(2)] += 1; // only reached past the cap
    // The winner gets a single goal, however many shots went in: 3 to 3 with a 2 to 1 shootout
    // ends 4 to 3.
    ++m_t[scored[0] > scored[1] ? 0 : 1].goals;
    QUICKSIM_WriteFinalScore();
}

} // namespace

// Does nothing without an executor or its data. Otherwise the previous result in that data is
// replaced.
void QUICKSIM_PlayGame(CGameExecutor* executor) {
    if (!executor || !executor->Data())
        return;
    Sim sim(executor);
    sim.Play();
}

std::int32_t QUICKSIM_GetTeamWord(const GameData& data, int side, int offset) {
    // The + 2 keeps both bytes of the word inside the block. A bad side or offset reads as 0,
    // which a caller cannot tell from a stored 0.
    if (side < 0 || side > 1 || offset < 0 || offset + 2 > int(sizeof data.teamStats[0]))
        return 0;
    return Load16(data.teamStats[side] + offset);
}

// An index out of range gives a line of zeros. Goalies are not read through this view, because
// their records use the same bytes for other figures.
QuickSimSkaterLine QUICKSIM_GetSkaterLine(const GameData& data, int side, int player) {
    QuickSimSkaterLine out{};
    if (side < 0 || side > 1 || player < 0 || player >= QUICKSIM_SKATERS)
        return out;
    const GamePlayerStats& r = data.playerStats[side][player];
    const std::uint32_t f = Load32(r.bytes8);
    const std::uint32_t s = Load32(reinterpret_cast<const std::uint8_t*>(&r.flags));
    out.faceoffsTaken = std::int32_t(Get(f, kFaceoffsTaken));
    out.faceoffsWon = std::int32_t(Get(f, kFaceoffsWon));
    out.extra2 = std::int32_t(Get(f, kExtra2));
    out.extra3 = std::int32_t(Get(f, kExtra3));
    out.shots = std::int32_t(Get(s, kShots));
    out.extra1 = std::int32_t(Get(s, kExtra1));
    out.shootoutGoals = std::int32_t(Get(s, kShootoutGoals));
    out.winningGoal = std::int32_t(Get(s, kWinning));
    out.tyingGoal = std::int32_t(Get(s, kTying));
    out.injuryKind = std::int32_t(Get(s, kInjuryKind));
    out.injuryClass = std::int32_t(Get(s, kInjuryClass));
    out.misconduct = std::int32_t(Get(s, kMisconduct));
    out.fight = std::int32_t(Get(s, kFight));
    return out;
}

namespace {
// The one range check for the goalie readers below: a side other than 0 or 1, or a slot other than
// 18 or 19, gives null, which they turn into 0.
const std::uint8_t* GoalieRaw(const GameData& data, int side, int goalie) {
    if (side < 0 || side > 1 || goalie < 18 || goalie > 19)
        return nullptr;
    return reinterpret_cast<const std::uint8_t*>(&data.playerStats[side][goalie]);
}
} // namespace

std::int32_t QUICKSIM_GetGoalieByte(const GameData& data, int side, int goalie, int byte) {
    const std::uint8_t* r = GoalieRaw(data, side, goalie);
    // Bytes 0 to 3 are refused because they hold the two 16-bit words that the functions below
    // read.
    return r && byte >= 4 && byte <= 11 ? r[byte] : 0;
}

std::int32_t QUICKSIM_GetGoalieTime(const GameData& data, int side, int goalie) {
    const std::uint8_t* r = GoalieRaw(data, side, goalie);
    return r ? Load16(r) : 0;
}

std::int32_t QUICKSIM_GetGoalieShotsAgainst(const GameData& data, int side, int goalie) {
    const std::uint8_t* r = GoalieRaw(data, side, goalie);
    return r ? Load16(r + 2) : 0;
}

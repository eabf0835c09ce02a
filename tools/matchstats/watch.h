// Watches a headless match through its events and its per-tick records:
// the figures of a match's statistics and every broken invariant, with the
// tick it broke at. It only reads the match.
#pragma once

#include "cmn/shell/loop/headless.h"

#include <cstdint>

struct TeamFigures {
    std::int32_t goals = 0;
    std::int32_t shots = 0; // shots on goal, as the team's statistics record counts them
    std::int32_t saves = 0; // saves of the team's goalies
    std::int32_t faceoffsWon = 0;
    std::int32_t hits = 0;
    std::int32_t heavyHits = 0;  // hits above level 1: the ones the foul test can call
    std::int32_t penalties = 0;  // infractions signalled against the team
    std::int32_t powerPlays = 0; // times the team came to skate with more players
    std::int32_t passes = 0;
    std::int32_t passesReceived = 0;
    std::int32_t passesIntercepted = 0; // the team's passes taken by an opponent
    std::int32_t passesLost = 0;        // the team's passes nobody took before the whistle
    std::int32_t icingsWhistled = 0;    // stoppages for the team's icing
    std::int32_t offsidesWhistled = 0;  // stoppages for the team's offside
    std::int32_t lineChanges = 0;       // the coach's changes on the fly (line-change events)
    std::int32_t stoppageLines = 0;     // another line sent out at a stoppage
    std::int32_t checksThrown = 0;      // body checks started in live play
    std::int32_t bodyChecks = 0;        // hits landed by a body check
    std::int32_t checkPenalties = 0;    // penalties called on those hits
    std::int32_t powerPlayGoals = 0;    // goals scored with more skaters allowed
};

enum InvariantKind : std::int32_t {
    INV_NONFINITE = 0, // a position or velocity that is not a finite number
    INV_OUTSIDE = 1,   // a skater on the ice further outside the boards than his radius
    INV_DEADPUCK = 2,  // a loose puck still for more than the limit of live ticks
    INV_NOEND = 3,     // the match did not reach game over within its tick cap
    INV_SHOOTOUT = 4,  // a shoot-out longer than its tick cap
    INV_CLOCK = 5,     // the period clock running backwards or outside the period
    INV_PERIOD = 6,    // a period out of order
    INV_SCORE = 7,     // goals that no goal event counted, or a match over undecided
    INV_KINDS = 8,
};

struct Breach {
    std::int32_t kind = 0;
    std::uint32_t tick = 0;
    std::int32_t handle = -1; // the player, -1 the puck or the match
    float value = 0;          // how far outside, how many ticks still
    float x = 0, z = 0;       // where
};

// One match's figures; plain data, copied whole between processes.
struct MatchFigures {
    std::uint32_t seed = 0;
    std::uint32_t ticks = 0;
    std::uint64_t finalHash = 0; // the state hash after the last tick
    std::uint32_t liveTicks = 0;
    std::int32_t faceoffs = 0;
    std::int32_t icingsRaised = 0;    // pending for a touch, or called at the line
    std::int32_t icingsWavedOff = 0;  // pending icings cleared in live play
    std::int32_t offsidesRaised = 0;  // delayed offsides raised
    std::int32_t offsidesCleared = 0; // delayed offsides cleared in live play
    std::uint8_t overtime = 0;
    std::uint8_t shootout = 0;
    std::uint8_t gameOver = 0;
    std::uint8_t pad = 0;
    std::uint32_t glassBroken =
        0; // the tick a pane first broke (puck or player through it), 0 never
    TeamFigures team[2];
    std::uint32_t iceTicks[40] = {}; // live ticks each player spent on the ice
    // The same summed by the set-up's forward lines and defence pairs.
    std::uint32_t forwardLineTicks[2][4] = {};
    std::uint32_t defencePairTicks[2][3] = {};
    std::int32_t breaches[INV_KINDS] = {}; // episodes of each kind
    static constexpr int kKept = 24;
    std::int32_t kept = 0; // the first breaches, in tick order
    Breach first[kKept];
};

// Limits of the invariants.
constexpr float MATCHWATCH_SKATER_RADIUS = 48.0f;       // quarter inches: a skater's body
constexpr std::uint32_t MATCHWATCH_DEAD_PUCK = 300;     // live ticks
constexpr std::uint32_t MATCHWATCH_SHOOTOUT_CAP = 9000; // ticks: five minutes

class MatchWatch final : public HeadlessObserver {
public:
    explicit MatchWatch(std::uint32_t seed);
    ~MatchWatch() override;
    void MatchStarted() override;
    void TickDone(std::uint32_t tick) override;
    void MatchEnded() override;
    // After the match; the run's result fills the ticks and game over.
    MatchFigures& Figures() { return figures_; }
    void Breached(std::int32_t kind, std::uint32_t tick, std::int32_t handle, float value,
                  float x = 0, float z = 0);

private:
    void CheckSkaters(std::uint32_t tick);
    void CheckPuck(std::uint32_t tick, bool live);
    void CountShifts(bool live);
    static void OnEvent(const struct MatchEvent* event);

    MatchFigures figures_;
    std::uint32_t tick_ = 0;
    bool outside_[40] = {};
    std::uint32_t stillTicks_ = 0;
    float lastPuck_[3] = {};
    std::uint32_t shootoutTicks_ = 0;
    bool shootoutReported_ = false;
    bool powerPlay_[2] = {};
    std::int32_t lineOnIce_[2] = {-1, -1};
    std::int32_t goals_[2] = {};
    bool checking_[40] = {};
    std::int32_t checkHitter_ = -1; // the last body check's hitter, this tick
    // The match flow's own books against what the events told.
    void CheckFlow(std::uint32_t tick);
    std::int32_t goalEvents_[2][2] = {}; // per side: goals, shoot-out goals
    std::int32_t period_ = -2;           // the last tick's; -2 none yet
    std::int32_t clock_ = 0;             // seconds x 100 + ticks left, the last tick's
    bool scoreReported_ = false;
};

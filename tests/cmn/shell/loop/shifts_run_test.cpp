// Shifts and body checks in real matches of the generated set-up, headless
// and in this process: the coaches change lines as their skaters tire, and
// the defenders play the body on the puck carrier.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

bool Live() {
    return GAMESTATE_Get() == GAME_STATE_LIVE;
}

// Who skates in live play, the coaches' changes on the fly and the energy
// of the players on the ice and on the bench.
class ShiftWatch final : public HeadlessObserver {
public:
    ShiftWatch() { self = this; }
    ~ShiftWatch() override { self = nullptr; }
    void MatchStarted() override { ZRVBC_Subscribe(EV_LINE_CHANGE, &ShiftWatch::OnLineChange); }
    void MatchEnded() override { ZRVBC_Unsubscribe(EV_LINE_CHANGE, &ShiftWatch::OnLineChange); }
    void TickDone(std::uint32_t) override {
        if (!Live())
            return;
        const OnIceTables& table = AI_OnIce();
        for (int slot = 0; slot < 12; ++slot) {
            const std::int32_t h = table.current[slot];
            const Skater* s = h >= 0 && h < 40 && h % 20 < 18 ? SKATER_Get(h) : nullptr;
            if (s && s->place == 0) {
                skated[h / 20].insert(h);
                if (s->energy < lowest)
                    lowest = s->energy;
                // Going off or staying, he holds his team's line-up until he
                // hands his entry over: it is what the coach picks the puck
                // chaser from and the defence marks with.
                const TeamLineup* lineup = TEAMLINEUP_Get(slot / 6);
                bool held = false;
                for (int i = 0; lineup && i < 7; ++i)
                    held = held || lineup->slot[i] == s;
                outsideLineup += !held;
            }
        }
        // A rested player on the bench gains back what he skated off.
        for (int h = 0; h < 40; ++h) {
            const Skater* s = h % 20 < 18 ? SKATER_Get(h) : nullptr;
            if (s && s->place != 0 && s->energy > energy[h] && energy[h] < 3000)
                ++recovered;
            energy[h] = s ? s->energy : 0;
        }
        if (changes[0] >= 2 && changes[1] >= 2 && skated[0].size() >= 15 &&
            skated[1].size() >= 15 && recovered > 0)
            testsupport::EndHeadlessRun();
    }
    std::set<std::int32_t> skated[2];
    int changes[2] = {};
    std::int32_t lowest = 4096;
    int recovered = 0;
    int outsideLineup = 0; // live ticks of skaters on the ice, summed, outside the line-up

private:
    static void OnLineChange(const MatchEvent* e) {
        std::int32_t team = -1;
        if (self && e->args)
            std::memcpy(&team, e->args, sizeof team);
        if ((team == 0 || team == 1) && Live())
            ++self->changes[team];
    }
    static inline ShiftWatch* self = nullptr;
    std::int32_t energy[40] = {};
};

class ShiftsRun : public HeadlessTreeTest {};

// In the first period of the generated set-up with line changes (mode 1) the coaches send their
// lines out in turn: each changes on the fly as its skaters tire, nearly every dressed skater plays
// (the fourth line may sit out a period), and the tired recover on the bench. Before, the starting
// five of each side skated the whole period. While a change waits for a safe
// moment the skaters still on the ice hold the line-up; before, it held the
// players still on the bench from the order on, nobody on the ice was chosen
// to chase the puck, and when the change could not be made safely a loose puck
// lay untouched while the change waited for it to move (the generated set-up's
// seed 18: over 300 live ticks).
TEST_F(ShiftsRun, TheCoachesChangeLinesAndTheSkatersTakeTurns) {
    const auto setup = testsupport::GeneratedSetup(1, true, 2, 1);
    ASSERT_TRUE(setup);
    ShiftWatch watch;
    PlayInTree(testsupport::UnpacedRun(setup, 1, 20000), &watch);
    for (int team = 0; team < 2; ++team) {
        EXPECT_GE(watch.changes[team], 2) << team;
        EXPECT_GE(watch.skated[team].size(), 15u) << team;
    }
    EXPECT_LE(watch.lowest, 3000); // the changes come when the line is tired
    EXPECT_GT(watch.recovered, 0);
    EXPECT_EQ(watch.outsideLineup, 0);
}

// Hits landed by a body check in live play, and the penalties the foul test
// calls on them.
class CheckWatch final : public HeadlessObserver {
public:
    CheckWatch() { self = this; }
    ~CheckWatch() override { self = nullptr; }
    void MatchStarted() override { ZRVBC_Subscribe(EV_HIT, &CheckWatch::OnHit); }
    void MatchEnded() override { ZRVBC_Unsubscribe(EV_HIT, &CheckWatch::OnHit); }
    void TickDone(std::uint32_t) override {
        if (checks >= 3)
            testsupport::EndHeadlessRun();
    }
    int checks = 0;

private:
    static void OnHit(const MatchEvent* e) {
        HitRecord h{};
        if (!self || !e->args || !Live())
            return;
        std::memcpy(&h, e->args, sizeof h);
        const SAIControl* c =
            h.hitter >= 0 && h.hitter < 40 ? AI_GetControlRecord(h.hitter) : nullptr;
        if (!c || !(c->flags & AICTL_BODY_CHECK))
            return;
        ++self->checks;
    }
    static inline CheckWatch* self = nullptr;
};

// The computer's defenders step into the puck carrier and land body checks
// in open play at the default level, with fresh legs from the line changes.
// Before, the tired starting five threw few that landed.
TEST_F(ShiftsRun, DefendersBodyCheckInOpenPlay) {
    CheckWatch watch;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        if (watch.checks >= 3)
            break;
        const auto setup = testsupport::GeneratedSetup(seed, true, 2, 1);
        ASSERT_TRUE(setup);
        PlayInTree(testsupport::UnpacedRun(setup, seed, 20000), &watch);
    }
    EXPECT_GE(watch.checks, 3);
}

} // namespace

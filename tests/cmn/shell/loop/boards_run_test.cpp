// Skaters in a real match, headless and in this process, stay inside the
// boards while two of them play a two-player move.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/team/defence/cstickcheck.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Once play is live, a home skater lifts the stick of an away skater who
// races at the end boards ahead of him, far enough out for an open-ice move
// (the pair of one seed's match where the victim slid 81 through the
// boards, a little faster). Then the victim is watched until the move has
// long ended.
class LiftIntoTheBoards final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        if (start_ == 0) {
            Stage(tick);
            return;
        }
        const Skater* v = SKATER_Get(victim_);
        if (AI_IsInLockedMove(AI_GetObject(victim_)))
            ++lockedTicks;
        deepest = std::fmax(deepest, -(v->position[2] + 4800.0f));
        if (tick >= start_ + 60)
            testsupport::EndHeadlessRun();
    }

    std::int32_t move = -1;  // the locked move the lift began, -1 none
    int lockedTicks = 0;     // ticks the victim spent in it
    float deepest = -1.0e9f; // how far beyond the end boards his centre went

private:
    // A skater of the side on the ice who shoots from that hand.
    static std::int32_t OnIceWithHand(int team, std::int32_t hand) {
        const OnIceTables& table = AI_OnIce();
        for (int slot = 6 * team + 1; slot < 6 * team + 6; ++slot) {
            const Skater* s = SKATER_Get(table.current[slot]);
            if (s && s->status == 2 && s->place == 0 && s->hand == hand)
                return s->handle;
        }
        return -1;
    }

    void Stage(std::uint32_t tick) {
        if (GAMESTATE_Get() != GAME_STATE_LIVE)
            return;
        const std::int32_t lifter = OnIceWithHand(0, 0);
        victim_ = OnIceWithHand(1, 1);
        if (lifter < 0 || victim_ < 0)
            return;
        AI_PlaceActor(lifter, -10.6f, -3833.8f, 3.20f, 35.3f);
        AI_PlaceActor(victim_, -220.7f, -4030.0f, 3.13f, 70.0f);
        AI_Traj(AI_GetObject(lifter)).SetFacing(CAngle(3.20f));
        AI_Traj(AI_GetObject(victim_)).SetFacing(CAngle(3.13f));
        if (CSTICK_TryStickCheck(AI_GetObject(lifter), AI_GetObject(victim_), 0, nullptr) !=
            CSTICK_LIFT)
            return;
        move = TWOPLAYER_MoveIndex(AI_LockedMove(AI_GetControlRecord(victim_)));
        start_ = tick;
    }

    std::uint32_t start_ = 0;
    std::int32_t victim_ = -1;
};

class BoardsRun : public HeadlessTreeTest {};

// Board contact is left to a move played against the boards; in an
// open-ice move the boards stop a partner who glides into them.
TEST_F(BoardsRun, APartnerGlidingIntoTheBoardsInAnOpenIceMoveStaysInside) {
    LiftIntoTheBoards watch;
    const auto setup = OnePeriodSetup(1);
    ASSERT_TRUE(setup);
    PlayInTree(testsupport::UnpacedRun(setup, 1, 3000), &watch);
    ASSERT_GE(watch.move, 47) << "the lift began no open-ice move";
    EXPECT_GT(watch.lockedTicks, 10);
    // A skater's body is 48 across its centre: no more of him than that
    // beyond the boards.
    EXPECT_LE(watch.deepest, 48.0f);
}

} // namespace

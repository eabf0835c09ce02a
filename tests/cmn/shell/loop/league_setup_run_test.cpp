// A league game as the program sets it up from the install the content tool
// writes (the league made by seasonrun in the user's folder, the game played
// with --league and --game): each side dresses 18 skaters and 2 goalies in
// their own places, every one of a hockey player's size. The match sizes its
// figures by height and weight: the 9'8", 340 lb players the install once
// had left every goalie stopping about a third of the shots. And nobody plays
// a league game's players but the computer: a league game takes no snapshot
// at its start, whose restore at the first face-off used to hand them back
// to it, and they stood as a person's without input.
#include "cmn/ai/core/aiobject.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The set-up block as the match starts from it.
class SetupCopy final : public HeadlessObserver {
public:
    void MatchStarted() override {
        *block = g_GameData;
        started = true;
    }
    void TickDone(std::uint32_t tick) override {
        if (tick != 1)
            return;
        for (int h = 0; h < 40; ++h)
            if (const CAIObject* a = AIOBJ_Get(h); a && a->controller >= 0)
                ++personal;
    }
    std::unique_ptr<GameData> block = std::make_unique<GameData>();
    bool started = false;
    int personal = 0; // players a person's controller drives after the first tick
};

constexpr int kGoaliePosition = 5; // player value 1 of a goalie; skaters 1..4
// 5'6" to 6'9", 150 to 260 lb.
constexpr int kShortest = 66, kTallest = 81, kLightest = 150, kHeaviest = 260;

class LeagueSetupRun : public HeadlessTreeTest {};

TEST_F(LeagueSetupRun, EachSideDressesSkatersAndGoaliesOfAPlayersSizeForTheComputer) {
    std::string create = HOCKEY_SEASONRUN;
    create.append(" ").append(Tree().string()).append(" ").append(user / "data");
    create.append(" create 3 Ice >/dev/null 2>&1");
    ASSERT_EQ(std::system(create.c_str()), 0);
    // Games 0 and 5: teams 0 and 5 are the ones whose players the install
    // once shadowed with a goalie.
    for (int game : {0, 5}) {
        SCOPED_TRACE("game " + std::to_string(game));
        HeadlessRun run;
        run.unpaced = true;
        run.seed = 1;
        run.maxTicks = 2;
        ASSERT_TRUE(HEADLESS_ParseLeague("3:Ice", &run));
        run.leagueGame = game;
        SetupCopy copy;
        PlayInTree(run, &copy);
        ASSERT_TRUE(copy.started);
        EXPECT_EQ(copy.personal, 0);
        const CGameExecutor e(copy.block.get());
        for (int side = 0; side < 2; ++side)
            for (int slot = 0; slot < 20; ++slot) {
                SCOPED_TRACE("side " + std::to_string(side) + " slot " + std::to_string(slot));
                const int position = e.GetPlayerValue(side, 1, slot);
                if (slot < 18)
                    EXPECT_TRUE(position >= 1 && position < kGoaliePosition) << position;
                else
                    EXPECT_EQ(position, kGoaliePosition);
                const int height = e.GetPlayerRating(0, side, 0, slot);
                const int weight = e.GetPlayerRating(0, side, 1, slot);
                EXPECT_TRUE(height >= kShortest && height <= kTallest) << height;
                EXPECT_TRUE(weight >= kLightest && weight <= kHeaviest) << weight;
            }
        for (int side = 0; side < 2; ++side) {
            EXPECT_GE(e.GetLineupByte(0, side, 0), 18) << "the goalie in net, side " << side;
            for (int line = 0; line < 4; ++line)
                for (int pos = 0; pos < 3; ++pos)
                    EXPECT_LT(e.GetLineup(0, side, line, pos), 18) << "a forward, side " << side;
            for (int pair = 0; pair < 3; ++pair)
                for (int pos = 0; pos < 2; ++pos)
                    EXPECT_LT(e.GetLineup(1, side, pair, pos), 18) << "a defenceman, side " << side;
        }
    }
}

} // namespace

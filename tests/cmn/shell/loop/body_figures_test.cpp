// The faces and bare hands ride figures of their own, which the skins of a
// window's draw pose with the pre-pose mode (advance on the display clock,
// then the display pose) each time they draw. Through the program's own
// frame loop on the fixed frame clock, one frame a tick and three, every face
// and hand skin drawn as a window draws them after each frame, expressions
// and grips changing (and blending) every few ticks as gameplay's animation
// events change them: at a display time both runs drew, every face and hand
// stands in the same pose of its own, however many draws came between.
#include "cmn/shell/gametimer.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/skeleton.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kFigures = 40; // the players'

std::uint64_t Fnv(const void* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    const auto* b = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Draws each face and hand skin after every frame as the window's draw does
// and keeps, by the frame's simulation and display times, a hash of each
// figure's own pose (its bones below the root, which the player's head or
// hand carries).
class BodySkins final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        // Expressions loop; every 13 ticks the next one blends in, and the
        // grips change with it.
        if (tick % 13 != 1)
            return;
        const int n = int(tick / 13);
        for (int i = 0; i < kFigures; ++i) {
            FACEEXPR_Play(i, 1 + (n + i) % 13);
            HANDANIM_SetGrips(i, 1 + (n + i) % 18, 19 + (n + 2 * i) % 18);
        }
    }
    void FrameDone(std::uint32_t) override {
        std::vector<std::uint64_t> poses;
        for (int k = 0; k < 3; ++k) {
            CAnimPartArray* parts = BODYPART_GetParts(k);
            CSkeleton* skeleton = parts ? parts->GetSkeleton() : nullptr;
            if (!skeleton)
                continue;
            for (int i = 0; i < kFigures; ++i) {
                skeleton->GetPose(i, 3, 0);
                skeleton->GetPose(i, 0, 1);
                const CAnimPart* part = parts->GetItem(i);
                const int bones = part->GetBoneCount();
                poses.push_back(
                    Fnv(part->GetPose() + 1,
                        sizeof(ZQGLAnim::SQT) * std::size_t(bones > 1 ? bones - 1 : 0)));
                distinct.insert(poses.back());
            }
        }
        figures = poses.size();
        byTime[{g_ZRVTimer.m_sim.GetRaw(), g_ZRVTimer.m_display.GetRaw()}] = poses;
    }
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint64_t>> byTime;
    std::set<std::uint64_t> distinct;
    std::size_t figures = 0;
};

class BodyFigures : public HeadlessTreeTest {};

TEST_F(BodyFigures, FacesAndHandsStandAlikeAtADisplayTimeWhateverTheFramesATick) {
    const auto setup = OnePeriodSetup(11);
    ASSERT_TRUE(setup);
    auto play = [&](std::uint32_t framesPerTick, BodySkins& skins) {
        HeadlessRun run = testsupport::UnpacedRun(setup, 4, 300);
        run.framesPerTick = framesPerTick;
        run.fixedFrameClock = true;
        PlayInTree(run, &skins);
    };
    BodySkins one, three;
    play(1, one);
    play(3, three);
    ASSERT_EQ(one.figures, std::size_t(3 * kFigures)); // a face and two hands each
    ASSERT_GT(three.byTime.size(), 2 * one.byTime.size());
    // The faces and hands move.
    EXPECT_GT(one.distinct.size(), 200u);
    int common = 0;
    for (const auto& [time, poses] : one.byTime) {
        const auto other = three.byTime.find(time);
        if (other == three.byTime.end())
            continue;
        ++common;
        for (std::size_t f = 0; f < poses.size(); ++f)
            ASSERT_EQ(poses[f], other->second[f])
                << "figure " << f % kFigures << " of body part " << f / kFigures << ", tick time "
                << time.first << ", display " << time.second;
    }
    EXPECT_GT(common, 250);
}

} // namespace

/*
 * Posts cues for a tick, lets CM_TakeCues read them, and checks that coverage, the director's
 * state and the replay manager all changed. One reader serves all three, so they are reset
 * together at the start.
 */
#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/camera.h"
#include "cmn/replay/director.h"

#include <gtest/gtest.h>

namespace {

// The cameras' reader hands the director's and the replays' calls on.
TEST(CameraCues, CoverageDirectorAndReplaysFollowTheTicksCues) {
    CM_Reset();
    DIR_Reset();
    CAutoReplayManager::Init();
    CUE_Clear();
    CAutoReplayManager& replays = CAutoReplayManager::Get();
    replays.playing = replays.pending = 1;
    EXPECT_TRUE(MATCH_Replays().AutoReplayStoppable()); // its answer is installed
    // The count may already be above zero here, so the later check asks for a rise of one rather
    // than a fixed value.
    const std::int32_t resets = CAutoReplayDirector::Get().resets;
    CUE_Post(CueCamera{CameraCall::Stoppage});
    CUE_Post(CueDirector{DirectorCall::Stoppage});
    CUE_Post(CueReplay{ReplayCall::Stoppage});
    CUE_Post(CueReplay{ReplayCall::DirectorReset});
    CUE_Post(CueReplay{ReplayCall::EndReplay});
    CM_TakeCues(CUE_Current());
    EXPECT_EQ(CM_State().coverage, 1);
    EXPECT_EQ(DIR_State().lasthook, static_cast<std::int32_t>(DirectorCall::Stoppage));
    EXPECT_EQ(replays.stoppages, 1);
    EXPECT_EQ(replays.playing, 0);
    // Ending the replay cleared playing but leaves the pending request, and pending alone does not
    // make a replay stoppable. The rewind cue further down is what clears it.
    EXPECT_EQ(replays.pending, 1);
    EXPECT_EQ(CAutoReplayDirector::Get().resets, resets + 1);
    EXPECT_FALSE(MATCH_Replays().AutoReplayStoppable());
    CUE_Clear();
    CUE_Post(CueCamera{CameraCall::GameplayCoverage});
    CUE_Post(CueSnapshot{MSC_REPLAY_REWIND, 0}); // a restore drops the request
    CM_TakeCues(CUE_Current());
    EXPECT_EQ(CM_State().coverage, 0);
    EXPECT_EQ(replays.pending, 0);
    CAutoReplayManager::Release();
    EXPECT_FALSE(MATCH_Replays().AutoReplayStoppable());
    CUE_Clear();
    CM_Reset();
    DIR_Reset();
}

} // namespace

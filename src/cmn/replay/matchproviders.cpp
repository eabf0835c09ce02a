#include "cmn/ai/core/choreo.h"
#include "cmn/ai/match/choreoplay.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/matchstate.h"
#include "cmn/replay/actorctrl.h"
#include "cmn/replay/replay.h"

namespace {

DataProvider* gClock = nullptr;
DataProvider* gIndicators = nullptr;
DataProvider* gChoreo = nullptr;

// The clock as the tick left it; the live replay copy is not touched.
void RecordClock() {
    const MatchState& m = MATCH();
    const ClockReplayRecord r{static_cast<std::int16_t>(m.secondsleft),
                              static_cast<std::int16_t>(m.ticksleft),
                              static_cast<std::int16_t>(CLOCK_GetPeriodLength()), 0};
    gClock->Submit(&r, sizeof r, 0);
}

void PlayClock(const ReplayPlaybackInfo* info) {
    if (info->aSize == sizeof(ClockReplayRecord))
        CLOCK_PlaybackReplay(info->aData);
}

void RecordIndicators() {
    std::uint8_t list[1 + 4 * 40];
    const std::int32_t size = CTRLASSIGN_RecordIndicators(list, sizeof list);
    gIndicators->Submit(list, size, 0);
}

void PlayIndicators(const ReplayPlaybackInfo* info) {
    // Once a delivered frame: the indicators are posted, not blended.
    if (info->flags & REPLAY_NEWFRAME || info->flags & REPLAY_SINGLESTEP || info->fraction == 0)
        CTRLASSIGN_ApplyIndicators(info->aData, info->aSize);
}

// Every actor's place, facing and animation requests as the tick left them.
// A record that does not fit a frame is not submitted: that tick shows the
// frames around it.
void RecordChoreo() {
    static std::uint8_t record[CHOREO_MAX_RECORD];
    const std::int32_t size = CHOREO_RecordFrame(record, sizeof record);
    if (size > 0)
        gChoreo->Submit(record, size, 0);
}

// Frame A's record blended toward its partner in frame B (A itself across a
// gap in the recording or at the last frame).
void PlayChoreo(const ReplayPlaybackInfo* info) {
    const bool partner = info->bData && info->bSize > 0;
    CHOREO_Play(info->aData, info->aSize, partner ? info->bData : info->aData,
                partner ? info->bSize : info->aSize, info->fraction);
}

// Playback starts: the figures' live animation state is kept, then every
// actor's trajectory goes to its replay controller. Live play returns: the
// controllers give their trajectories back before the figures' state.
void NotifyChoreo(std::int32_t mode) {
    if (mode == 4 || mode == 5) {
        CHOREO_ModeChange(mode);
        REPLAY_AttachActorControllers();
    } else if (mode == 1) {
        REPLAY_RestoreActorControllers();
        CHOREO_ModeChange(mode);
    }
}

} // namespace

void REPLAY_RegisterMatchProviders() {
    DataProviderManager& providers = CReplay::Providers();
    gClock = providers.AddProvider(RecordClock, PlayClock, nullptr, "Clock");
    gIndicators = providers.AddProvider(RecordIndicators, PlayIndicators, nullptr, "Userass");
    REPLAY_CreateActorControllers();
    gChoreo = providers.AddProvider(RecordChoreo, PlayChoreo, NotifyChoreo, "Choreo");
}

#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/matchstate.h"
#include "cmn/replay/replay.h"

namespace {

DataProvider* gClock = nullptr;
DataProvider* gIndicators = nullptr;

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

} // namespace

void REPLAY_RegisterMatchProviders() {
    DataProviderManager& providers = CReplay::Providers();
    gClock = providers.AddProvider(RecordClock, PlayClock, nullptr, "Clock");
    gIndicators = providers.AddProvider(RecordIndicators, PlayIndicators, nullptr, "Userass");
}

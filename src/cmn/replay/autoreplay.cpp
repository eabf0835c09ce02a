#include "cmn/replay/autoreplay.h"

#include "cmn/ai/presentation.h"

namespace {
CAutoReplayManager gManager;
CAutoReplayDirector gDirector;

class ReplayAnswers final : public MatchReplays {
public:
    bool AutoReplayStoppable() override { return gManager.playing != 0; }
};
ReplayAnswers gAnswers;
} // namespace

CAutoReplayManager& CAutoReplayManager::Get() {
    return gManager;
}

void CAutoReplayManager::Init() {
    gManager = CAutoReplayManager();
    MATCH_SetReplays(&gAnswers);
}

void CAutoReplayManager::Release() {
    MATCH_SetReplays(nullptr);
    gManager = CAutoReplayManager();
}

void CAutoReplayManager::StartMatch() {
    started = 1;
    pending = playing = 0;
}

void CAutoReplayManager::Stoppage() {
    ++stoppages;
}

void CAutoReplayManager::Cancel() {
    pending = 0;
}

void CAutoReplayManager::EndReplay() {
    playing = 0;
}

// Without replay buffers a request never becomes a replay.
void CAutoReplayManager::Tick() {}

void CAutoReplayManager::FrameUpdate() {}

CAutoReplayDirector& CAutoReplayDirector::Get() {
    return gDirector;
}

void CAutoReplayDirector::Reset() {
    ++resets;
}

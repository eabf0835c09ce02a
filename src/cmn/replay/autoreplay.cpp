#include "cmn/replay/autoreplay.h"

namespace {
CAutoReplayManager gManager;
CAutoReplayDirector gDirector;
} // namespace

CAutoReplayManager& CAutoReplayManager::Get() {
    return gManager;
}

void CAutoReplayManager::Init() {
    gManager = CAutoReplayManager();
}

void CAutoReplayManager::Release() {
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

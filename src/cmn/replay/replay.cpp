#include "cmn/replay/replay.h"

namespace {
std::int32_t gMode = 0;
bool gReady = false;
} // namespace

std::int32_t CReplay::GetMode() {
    return gMode;
}

void CReplay::SetMode(std::int32_t mode) {
    gMode = mode;
}

void CReplay::Shutdown() {
    gMode = 0;
    gReady = false;
}

void REPLAY_InitForMatch() {
    gMode = 1;
}

void REPLAY_Ready() {
    gReady = true;
}

bool REPLAY_IsReady() {
    return gReady;
}

// Without replay buffers there is no frame to rewind to or play.
void REPLAY_PreTick() {}
void REPLAY_PlayerStep() {}
void REPLAY_RecorderFrame() {}

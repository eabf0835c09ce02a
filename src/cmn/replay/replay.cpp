#include "cmn/replay/replay.h"

namespace {
std::int32_t gMode = 0;
}

std::int32_t CReplay::GetMode() {
    return gMode;
}

void CReplay::SetMode(std::int32_t mode) {
    gMode = mode;
}

void CReplay::Shutdown() {
    gMode = 0;
}

void REPLAY_InitForMatch() {
    gMode = 1;
}

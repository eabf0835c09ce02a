#include "cmn/audio/crowdamb.h"

#include "cmn/audio/audiopan.h"

namespace {

int gState = 0;

} // namespace

void CCrowdAudioState::SetState(int state) {
    gState = state;
}

int CCrowdAudioState::GetState() {
    return gState;
}

void CROWD_Update() {
    AUDIO_ServiceCrowdOh();
}

void CROWD_ShutdownAmbience() {
    gState = 0;
}

void CROWD_ResetTotals() {}

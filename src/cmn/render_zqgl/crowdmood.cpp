#include "cmn/render_zqgl/crowdmood.h"

namespace {
CrowdMood s_mood;
}

void CROWD_SetExcitement(std::int32_t value) {
    s_mood.excitement = value;
}

void CROWD_SetWave(std::int32_t value) {
    s_mood.wave = value;
}

void CROWD_SetPause(std::int32_t value) {
    s_mood.pause = value;
}

const CrowdMood& CROWD_Mood() {
    return s_mood;
}

void CROWD_ResetMood() {
    s_mood = CrowdMood();
}

#include "cmn/render_zqgl/crowdbulbs.h"

namespace {
float s_rate = 0;
}

void CHRCrowdBulbs::SetFlashRate(float rate) {
    s_rate = rate;
}

float CHRCrowdBulbs::GetFlashRate() {
    return s_rate;
}

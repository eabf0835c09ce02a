#include "cmn/render_zqgl/indicators.h"

namespace {
CHRIndicators s_indicators;
}

void CHRIndicator::Set(const void* src, int a, int b, int mode, float v1, float v2) {
    source = src;
    actor = a;
    bars = b;
    barMode = mode;
    bar1 = v1;
    bar2 = v2;
}

CHRIndicators& CHRIndicators::Get() {
    return s_indicators;
}

void CHRIndicators::Reset() {
    for (CHRIndicator& e : s_indicators.entries)
        e = CHRIndicator();
    s_indicators.textures = nullptr;
}

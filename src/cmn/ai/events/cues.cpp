#include "cmn/ai/events/cues.h"

namespace {
std::vector<PresentationCue> gCues;
CueSink gSink = nullptr;
} // namespace

void CUE_SetSink(CueSink sink) {
    gSink = sink;
}

void CUE_Post(PresentationCueKind kind, std::int32_t a, std::int32_t b, std::int32_t c,
              std::int32_t d, std::int32_t e, std::int32_t f) {
    gCues.push_back({kind, {a, b, c, d, e, f}});
    if (gSink)
        gSink(gCues.back());
}

const std::vector<PresentationCue>& CUE_Pending() {
    return gCues;
}

void CUE_Clear() {
    gCues.clear();
}

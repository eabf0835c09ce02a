#include "cmn/ai/events/cues.h"

namespace {
std::vector<PresentationCue> gCues;
} // namespace

void CUE_Post(PresentationCueKind kind, std::int32_t a, std::int32_t b, std::int32_t c,
              std::int32_t d) {
    gCues.push_back({kind, {a, b, c, d}});
}

const std::vector<PresentationCue>& CUE_Pending() {
    return gCues;
}

void CUE_Clear() {
    gCues.clear();
}

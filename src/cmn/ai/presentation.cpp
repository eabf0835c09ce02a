#include "cmn/ai/presentation.h"

namespace {
MatchPresentation gDefault;
MatchPresentation* gPresentation = &gDefault;
} // namespace

MatchPresentation& MATCH_Presentation() {
    return *gPresentation;
}

void MATCH_SetPresentation(MatchPresentation* presentation) {
    gPresentation = presentation ? presentation : &gDefault;
}

/*
 * Holds only a pointer to the installed passes, so that object must outlive its use.
 */
#include "cmn/render_zqgl/scenepasses.h"

namespace {
ISceneUpperPasses s_default;
ISceneUpperPasses* s_passes = &s_default;
} // namespace

ISceneUpperPasses& RENDER_UpperPasses() {
    return *s_passes;
}

void RENDER_SetUpperPasses(ISceneUpperPasses* passes) {
    s_passes = passes ? passes : &s_default;
}

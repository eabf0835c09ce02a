#include "cmn/render_zqgl/scenetraj.h"

#include "lib/anim/trajectory.h"

namespace {

CTrajectory s_lights[RENDER_SCRIPTED_LIGHTS];
CTrajectory s_handBack[RENDER_SCRIPTED_LIGHTS];

} // namespace

CTrajectory* RENDER_GetGroupTrajA(int i) {
    return i >= 0 && i < RENDER_SCRIPTED_LIGHTS ? &s_lights[i] : nullptr;
}

CTrajectory* RENDER_GetGroupTrajB(int i) {
    return i >= 0 && i < RENDER_SCRIPTED_LIGHTS ? &s_handBack[i] : nullptr;
}

/*
 * Gives scripts access to the render-system state's trajectories, places the nets, and keeps the
 * rink set-up, the placement report and the refresh counts in one static record.
 * RENDER_TrajectoryPass runs one numbered pass over the trajectories, group by group.
 * RENDER_ResetSceneTrajs clears the lights, light effects and fireworks but leaves the rink
 * set-up, puck and nets alone.
 */
#include "cmn/render_zqgl/scenetraj.h"

#include "cmn/render_zqgl/actors/playerslots.h"

#include <cstring>

namespace {

constexpr int kActors = 65;

struct SceneTrajs {
    RenderRinkSetup rink;
    int placementCode = 0;
    int placementMirrored = 0;
    int refreshes[kActors] = {};
};

// The record is built on the first call, so it is ready whenever a caller first needs it.
SceneTrajs& scene() {
    static SceneTrajs s;
    return s;
}

// Takes the bound from the array type: with 65 refresh counters, handle 64 is the last accepted,
// and 65 or -1 gives null.
template <class T, int N> T* at(T (&array)[N], int i) {
    return i >= 0 && i < N ? &array[i] : nullptr;
}

void place(CTrajectory* trajectory, float turn, float z) {
    if (!trajectory)
        return;
    CTrajectory& t = *trajectory;
    t.p = {0, 0, z, 1};
    t.v = {0, 0, 0, 1};
    // Turned round: x and z scaled by -1, a half turn about y.
    t.q = turn < 0 ? CFQuaternion{0, 1, 0, 0} : CFQuaternion{0, 0, 0, 1};
    t.omega = {0, 0, 0};
    // The matrix is written out to agree with the position and rotation set above. Net 0, with a
    // turn of -1, gets the diagonal -1, 1, -1 and 4176 as z in the fourth row.
    t.output = g_IdentityMatrix;
    t.output.m[0][0] = turn;
    t.output.m[2][2] = turn;
    t.output.m[3][2] = z;
    t.changed = 1;
}

} // namespace

CLightTrajectory* RENDER_GetGroupTrajA(int i) {
    return RENDER_GetLightTraj(i);
}
CLightMountController* RENDER_GetGroupTrajB(int i) {
    return RENDER_GetLightMount(i);
}
CLightEffectTrajectory* RENDER_GetOfficialTraj(int i) {
    return RENDER_GetLightEffectTraj(i);
}
CFireworkTrajectory* RENDER_GetExtraTraj(int i) {
    return RENDER_GetFireworkTraj(i);
}
void RENDER_PlaceNets() {
    place(RENDER_GetNetTraj(0), -1.0f, 4176.0f);
    place(RENDER_GetNetTraj(1), 1.0f, -4176.0f);
}

RenderRinkSetup& RENDER_RinkSetup() {
    return scene().rink;
}

void RENDER_ReportScenePlacement(int code, int mirrored) {
    scene().placementCode = code;
    scene().placementMirrored = mirrored;
}
int RENDER_ScenePlacementCode() {
    return scene().placementCode;
}
int RENDER_ScenePlacementMirrored() {
    return scene().placementMirrored;
}

void RENDER_RefreshActor(int handle) {
    if (int* n = at(scene().refreshes, handle))
        ++*n;
}
int RENDER_RefreshCount(int handle) {
    const int* n = at(scene().refreshes, handle);
    return n ? *n : 0;
}

void RENDER_ResetSceneTrajs() {
    SceneTrajs& s = scene();
    // Working on the shared base record lets one routine serve all three kinds. It detaches the
    // record first, so no controller still holds it while the values are cleared.
    auto reset = [](CSceneColourRecord* t) {
        if (!t)
            return;
        t->Detach();
        t->Reset();
        t->baseColour = t->colour = t->rateColour = {0, 0, 0, 1};
        for (int k = 0; k < 3; ++k)
            t->values[k] = t->rates[k] = 0;
        t->mode = 0;
    };
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        reset(RENDER_GetLightTraj(i));
        if (CLightMountController* mount = RENDER_GetLightMount(i)) {
            // The reset has just detached this light, so its mount is given the trajectory again,
            // with no take-back left pending.
            mount->takeBack = 0;
            mount->SetTrajectory(RENDER_GetLightTraj(i));
        }
    }
    for (int i = 0; i < RENDER_LIGHT_EFFECTS; ++i)
        reset(RENDER_GetLightEffectTraj(i));
    for (int i = 0; i < RENDER_FIREWORKS; ++i)
        reset(RENDER_GetFireworkTraj(i));
    s.placementCode = s.placementMirrored = 0;
    std::memset(s.refreshes, 0, sizeof s.refreshes);
}

void RENDER_TrajectoryPass(int pass) {
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        TRAJECTORY_RunPass(RENDER_GetLightTraj(i), pass);
        // Hand-back waits for the last pass, after the light has been stepped, so the holder does
        // not change between passes.
        if (pass == 3)
            if (CLightMountController* mount = RENDER_GetLightMount(i))
                mount->TakeBackReleased(RENDER_GetLightTraj(i));
    }
    for (int i = 0; i < RENDER_LIGHT_EFFECTS; ++i)
        TRAJECTORY_RunPass(RENDER_GetLightEffectTraj(i), pass);
    for (int i = 0; i < RENDER_FIREWORKS; ++i)
        TRAJECTORY_RunPass(RENDER_GetFireworkTraj(i), pass);
    TRAJECTORY_RunPass(RENDER_GetPuckTraj(), pass);
    for (int i = 0; i < 2; ++i)
        TRAJECTORY_RunPass(RENDER_GetNetTraj(i), pass);
    for (int i = 0; i < RENDER_ACTOR_TRAJS; ++i)
        TRAJECTORY_RunPass(RENDER_GetActorTraj(i), pass);
    for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
        TRAJECTORY_RunPass(RENDER_GetPlayerTraj(i), pass);
}

#include "cmn/render_zqgl/scenetraj.h"

#include "cmn/render_zqgl/actors/playerslots.h"

#include <cstring>

namespace {

constexpr int kActors = 65;

struct SceneTrajs {
    CSceneColourRecord lights[RENDER_SCRIPTED_LIGHTS];
    CTrajectory handBack[RENDER_SCRIPTED_LIGHTS];
    CSceneColourRecord effects[RENDER_LIGHT_EFFECTS];
    CSceneColourRecord fireworks[RENDER_FIREWORKS];
    RenderRinkSetup rink;
    int placementCode = 0;
    int placementMirrored = 0;
    int refreshes[kActors] = {};
};

SceneTrajs& scene() {
    static SceneTrajs s;
    return s;
}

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
    t.output = g_IdentityMatrix;
    t.output.m[0][0] = turn;
    t.output.m[2][2] = turn;
    t.output.m[3][2] = z;
    t.changed = 1;
}

} // namespace

void CSceneColourRecord::Reset() {
    CTrajectory::Reset();
    scripted = 0;
}

void CSceneColourController::Update() {
    CTrajectoryController::Update();
    if (auto* record = dynamic_cast<CSceneColourRecord*>(trajectory)) {
        record->drawColour = record->colour;
        std::memcpy(record->drawValues, record->values, sizeof record->values);
    }
}

CSceneColourRecord* RENDER_GetGroupTrajA(int i) {
    return at(scene().lights, i);
}
CTrajectory* RENDER_GetGroupTrajB(int i) {
    return at(scene().handBack, i);
}
CSceneColourRecord* RENDER_GetOfficialTraj(int i) {
    return at(scene().effects, i);
}
CSceneColourRecord* RENDER_GetExtraTraj(int i) {
    return at(scene().fireworks, i);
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
    auto reset = [](CTrajectory& t) {
        t.Detach();
        t.Reset();
    };
    auto resetColour = [&](CSceneColourRecord& t) {
        reset(t);
        t.baseColour = t.colour = t.rateColour = t.drawColour = {0, 0, 0, 1};
        for (int k = 0; k < 3; ++k)
            t.values[k] = t.rates[k] = t.drawValues[k] = 0;
        t.mode = 0;
    };
    for (auto& t : s.lights)
        resetColour(t);
    for (auto& t : s.effects)
        resetColour(t);
    for (auto& t : s.fireworks)
        resetColour(t);
    for (auto& t : s.handBack)
        reset(t);
    s.placementCode = s.placementMirrored = 0;
    std::memset(s.refreshes, 0, sizeof s.refreshes);
}

void RENDER_TrajectoryPass(int pass) {
    SceneTrajs& s = scene();
    for (auto& t : s.lights)
        TRAJECTORY_RunPass(&t, pass);
    for (auto& t : s.effects)
        TRAJECTORY_RunPass(&t, pass);
    for (auto& t : s.fireworks)
        TRAJECTORY_RunPass(&t, pass);
    TRAJECTORY_RunPass(RENDER_GetPuckTraj(), pass);
    for (int i = 0; i < 2; ++i)
        TRAJECTORY_RunPass(RENDER_GetNetTraj(i), pass);
    for (int i = 0; i < RENDER_ACTOR_TRAJS; ++i)
        TRAJECTORY_RunPass(RENDER_GetActorTraj(i), pass);
    for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
        TRAJECTORY_RunPass(RENDER_GetPlayerTraj(i), pass);
}

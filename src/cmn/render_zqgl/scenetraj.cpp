#include "cmn/render_zqgl/scenetraj.h"

#include <cstring>

namespace {

constexpr int kActors = 65;

struct SceneTrajs {
    CSceneColourRecord lights[RENDER_SCRIPTED_LIGHTS];
    CTrajectory handBack[RENDER_SCRIPTED_LIGHTS];
    CSceneColourRecord effects[RENDER_LIGHT_EFFECTS];
    CSceneColourRecord fireworks[RENDER_FIREWORKS];
    CTrajectory puck;
    CTrajectory nets[2];
    CTrajectory actors[RENDER_ACTOR_TRAJS];
    CTrajectory players[RENDER_PLAYER_SLOTS];
    int slotActor[RENDER_PLAYER_SLOTS];
    RenderLensSettings lens;
    RenderRinkSetup rink;
    int placementCode = 0;
    int placementMirrored = 0;
    int refreshes[kActors] = {};

    SceneTrajs() {
        for (int& a : slotActor)
            a = -1;
    }
};

SceneTrajs& scene() {
    static SceneTrajs s;
    return s;
}

template <class T, int N> T* at(T (&array)[N], int i) {
    return i >= 0 && i < N ? &array[i] : nullptr;
}

void place(CTrajectory& t, float turn, float z) {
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
CTrajectory* RENDER_GetPuckTraj() {
    return &scene().puck;
}
CTrajectory* RENDER_GetNetTraj(int i) {
    return at(scene().nets, i);
}
CTrajectory* RENDER_GetActorTraj(int i) {
    return at(scene().actors, i);
}
CTrajectory* RENDER_GetPlayerTraj(int i) {
    return at(scene().players, i);
}

void RENDER_PlaceNets() {
    place(scene().nets[0], -1.0f, 4176.0f);
    place(scene().nets[1], 1.0f, -4176.0f);
}

void RENDER_AttachSlot(int slot, int actor) {
    if (int* a = at(scene().slotActor, slot))
        *a = actor;
}
int RENDER_SlotActor(int slot) {
    const int* a = at(scene().slotActor, slot);
    return a ? *a : -1;
}
void RENDER_DetachSlot(int slot) {
    if (slot < 0) {
        for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
            RENDER_DetachSlot(i);
        return;
    }
    if (int* a = at(scene().slotActor, slot))
        *a = -1;
}

RenderLensSettings& RENDER_LensSettings() {
    return scene().lens;
}
void RENDER_ResetLensSettings() {
    scene().lens = RenderLensSettings{};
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
    reset(s.puck);
    for (auto& t : s.nets)
        reset(t);
    for (auto& t : s.actors)
        reset(t);
    for (auto& t : s.players)
        reset(t);
    RENDER_DetachSlot(-1);
    s.lens = RenderLensSettings{};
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
    TRAJECTORY_RunPass(&s.puck, pass);
    for (auto& t : s.nets)
        TRAJECTORY_RunPass(&t, pass);
    for (auto& t : s.actors)
        TRAJECTORY_RunPass(&t, pass);
    for (auto& t : s.players)
        TRAJECTORY_RunPass(&t, pass);
}

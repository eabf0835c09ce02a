/*
 * Keeps the state of the script cameras in one shared block: per slot a trajectory object and a
 * record, plus the scripted camera number, the cue, the marked actors and two loose settings. The
 * setters and getters work on that block directly, and slot numbers are checked before they index
 * it. Lens evaluation stands apart: it works from the record it is handed and reads none of the
 * shared state.
 */
#include "cmn/replay/cameras/scriptcams.h"

namespace {

struct Cameras {
    CTrajectory objects[CM_SCRIPT_SLOTS];
    CameraScriptRecord records[CM_SCRIPT_SLOTS];
    int scriptedCamera = -1;
    int cue = 0;
    int actors[CM_MAX_SCRIPTED_ACTORS] = {};
    float weights[CM_MAX_SCRIPTED_ACTORS] = {};
    int actorCount = 0;
    std::uint8_t lensOverride = 0;
    std::int32_t defaultBehaviour = 0;
};

// The block is built on the first call, so other static objects may use it during their own
// construction.
Cameras& cams() {
    static Cameras c;
    return c;
}

bool inSlots(int slot) {
    return slot >= 0 && slot < CM_SCRIPT_SLOTS;
}

} // namespace

CTrajectory* CM_GetCameraObject(int slot) {
    return inSlots(slot) ? &cams().objects[slot] : nullptr;
}
CameraLensView CM_EvaluateLens(const CameraScriptRecord& record, float t) {
    auto at = [&](int channel) {
        return t * record.lens[channel].rate + record.lens[channel].value;
    };
    CameraLensView out;
    float zoom = at(0);
    zoom = zoom < 0 ? 0 : zoom > 1 ? 1 : zoom;
    // The reciprocal makes the fall uneven: zoom 0.5 gives 1/65 - 0.01 = 0.00538, scaled to
    // 0.2308, so about 0.2026 rad, well below the midpoint.
    out.fov = (1 / (zoom * 70 + 30) - 0.01f) * 42.857143f * 0.821475f + 0.013025f;
    const float focus = at(1);
    out.focus = focus;
    // Without a positive focus both limits stay 0 and their valid flags stay clear.
    if (focus > 0) {
        const float far = at(2), near = at(3);
        if (far >= focus && far > 0) {
            out.farFocus = far;
            out.farValid = 1;
        }
        if (near <= focus && near > 0) {
            out.nearFocus = near;
            out.nearValid = 1;
        }
    }
    out.roll = at(4);
    return out;
}

CameraScriptRecord* CM_GetScriptRecord(int slot) {
    return inSlots(slot) ? &cams().records[slot] : nullptr;
}

void CM_SetScriptedCamera(int n) {
    cams().scriptedCamera = n;
}
int CM_GetScriptedCamera() {
    return cams().scriptedCamera;
}
void CM_SetScriptedMode(int slot) {
    if (inSlots(slot))
        cams().records[slot].mode = 4;
}
bool CM_IsSlot0Scripted() {
    return cams().records[0].mode == 4;
}
void CM_BackToNormal(int slot) {
    // An inactive record keeps its mode, even a scripted one.
    if (inSlots(slot) && cams().records[slot].active)
        cams().records[slot].mode = 0;
}
void CM_SetCue(int n) {
    cams().cue = n;
}
int CM_GetCue() {
    return cams().cue;
}
void CM_SetCameraSetting(int slot, std::uint32_t word) {
    if (inSlots(slot))
        cams().records[slot].setting = word;
}

void CM_MarkScriptedActor(int handle, float weight) {
    Cameras& c = cams();
    // A full list drops the mark silently; an actor marked twice takes two entries.
    if (c.actorCount >= CM_MAX_SCRIPTED_ACTORS)
        return;
    c.actors[c.actorCount] = handle;
    c.weights[c.actorCount] = weight;
    ++c.actorCount;
}
void CM_ClearScriptedActors() {
    cams().actorCount = 0;
}
int CM_ScriptedActorCount() {
    return cams().actorCount;
}
int CM_ScriptedActor(int i) {
    return i >= 0 && i < cams().actorCount ? cams().actors[i] : -1;
}

std::uint8_t& CM_LensOverride() {
    return cams().lensOverride;
}
std::int32_t& CM_DefaultBehaviourId() {
    return cams().defaultBehaviour;
}

void CM_TrajectoryPass(int pass) {
    for (CTrajectory& t : cams().objects)
        TRAJECTORY_RunPass(&t, pass);
}

void CM_ResetScriptCameras() {
    Cameras& c = cams();
    for (CTrajectory& t : c.objects) {
        t.Detach();
        t.Reset();
    }
    for (CameraScriptRecord& r : c.records)
        r = CameraScriptRecord{};
    // defaultBehaviour is not touched and so survives a reset.
    c.scriptedCamera = -1;
    c.cue = 0;
    c.actorCount = 0;
    c.lensOverride = 0;
}

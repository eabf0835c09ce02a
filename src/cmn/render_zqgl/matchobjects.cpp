/*
 * Moves the boards doors, the nets and the puck each frame by copying matrices from door slots,
 * trajectories or a player slot into their models. Update decides where the models stand and, for
 * doors and the puck, which of them show, so it has to run before Render. The models are passed in
 * from outside and not freed here; a missing door or net model is skipped.
 */
#include "cmn/render_zqgl/matchobjects.h"

#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The slot's rotation standing where the model rests.
CFMatrix4 Swung(const CFMatrix4& rotation, const CFMatrix4& rest) {
    // Rotation rows come from the slot and the translation row from the rest matrix, so the door
    // turns at its own place whatever position the slot holds.
    CFMatrix4 m = rotation;
    for (int c = 0; c < 3; ++c)
        m.m[3][c] = rest.m[3][c];
    return m;
}

} // namespace

// The model must already stand in its closed place, because its transform is kept as the rest. It
// stays hidden until the door opens, and an index without a door is stored as -1.
CHRBoardsDoor::CHRBoardsDoor(int index_, CRenderObjFastModel* model_, CRenderObjFastModel* boards_,
                             const char* boardsPart_)
    : door(RENDER_GetDoor(index_)), index(door ? index_ : -1), model(model_), boards(boards_),
      boardsPart(boardsPart_) {
    visible = true;
    if (model) {
        rest = model->transform;
        model->visible = false;
    }
}

void CHRBoardsDoor::SetSecondModel(CRenderObjFastModel* second_) {
    // The transform is captured at this call, so the second model must be at rest by now. Unlike
    // the first, it is only moved, not hidden.
    second = second_;
    if (second)
        secondRest = second->transform;
}

void CHRBoardsDoor::Update() {
    if (door)
        DOOR_Update(*door, RENDER_Now());
    // The swing above is the door's state (replays record it); the rest only
    // places what the device draws.
    if (!CRender::ShowsOutput())
        return;
    // A door that is missing or has no slot counts as closed.
    const DoorSlot* slot = door ? door->slot : nullptr;
    const bool open = slot && slot->open;
    if (model) {
        model->transform = open ? Swung(slot->matrix, rest) : rest;
        model->visible = open;
    }
    if (second)
        second->transform = open ? Swung(slot->matrix, secondRest) : secondRest;
    if (boards && boardsPart) {
        // The boards' own door part is hidden only when a model can stand in for it; without one,
        // an open door would leave a gap.
        if (open && model)
            boards->HideParts(boardsPart);
        else
            boards->ShowParts(boardsPart);
    }
}

void CHRBoardsDoor::Render() {
    if (model && model->visible)
        model->Render();
}

CHRNet::CHRNet(CRenderObjFastModel* reflection_, CRenderObjFastModel* mesh_,
               CRenderObjFastModel* post_, CTrajectory* trajectory_)
    : reflection(reflection_), mesh(mesh_), post(post_), trajectory(trajectory_) {}

void CHRNet::Update() {
    // All the pieces share one matrix; without a trajectory they keep the transforms they have.
    if (trajectory)
        for (CRenderObjFastModel* m : {reflection, mesh, post})
            if (m)
                m->transform = trajectory->output;
    // Only the reflection follows the net's visible flag; the mesh and post are not switched here.
    if (reflection)
        reflection->visible = visible;
}

CHRPuck::CHRPuck(CTrajectory* trajectory_) : trajectory(trajectory_) {}

void CHRPuck::SetTransform(const CFMatrix4& m) {
    // Starts from a fresh copy, so the 70 % scale below does not build up from frame to frame. The
    // translation row is not scaled, so the puck stays in place.
    transform = m;
    if (CHRInterface::IsOutsidePlay())
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                transform.m[r][c] *= 0.7f;
}

int CHRPuck::LevelFor(float distance, int n) {
    const int top = std::max(n - 1, 0);
    const float steps = distance * (3.14159265f / 180.0f) * 30.0f / 1000.0f;
    // The highest level is the nearest, and one is lost about every 1910 units: with 3 levels, a
    // distance of 2500 is 1.3 steps and gives level 1. The clamp keeps the cast within int range.
    const int level = top - static_cast<int>(std::clamp(steps, 0.0f, 1e6f));
    return std::clamp(level, 0, top);
}

void CHRPuck::Update() {
    visible = RENDER_IsPuckShown();
    if (!visible)
        return;
    const CHRInterface* hr = CHRInterface::Get();
    const CFMatrix4* source = nullptr;
    // Slot 17 takes precedence over the trajectory; with neither, the puck keeps its last
    // transform.
    if (hr && hr->IsPlayerSlotUsed(17))
        source = hr->GetPlayerSlotTransform(17);
    if (!source && trajectory)
        source = &trajectory->output;
    if (source)
        SetTransform(*source);
    const CRenderCamera* camera = RENDER_GetCamera();
    // Stays 0 without a camera, which selects the last child.
    float distance = 0;
    if (camera) {
        const CFVector4 eye = camera->GetPosition();
        const float dx = transform.m[3][0] - eye.x, dy = transform.m[3][1] - eye.y,
                    dz = transform.m[3][2] - eye.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    level = LevelFor(distance, childCount);
    int i = 0;
    // The level is a position in the child list, so children must be ordered from the farthest
    // model to the nearest. Exactly one is shown if there are any.
    for (CRenderObj* c = first; c; c = c->next, ++i) {
        if (c->IsModel())
            static_cast<CRenderObjFastModel*>(c)->transform = transform;
        c->visible = i == level;
    }
    // Runs last so the children update with this frame's transform and visibility.
    CRenderObjGroup::Update();
}

void CHRPuck::MarkerCorners(CFVector4 out[4]) const {
    // A flat square 100 units wide at the puck's height, its corners in order round the edge. It
    // uses only the translation, so neither rotation nor the 70 % scale affects it.
    const float x = transform.m[3][0], y = transform.m[3][1], z = transform.m[3][2];
    out[0] = {x - 50, y, z - 50, 1};
    out[1] = {x + 50, y, z - 50, 1};
    out[2] = {x + 50, y, z + 50, 1};
    out[3] = {x - 50, y, z + 50, 1};
}

void CHRPuck::Render() {
    const CTuningRegistry* tuning = TUNING_Get();
    CTexture* texture = CHRIndicators::Get().texture[CHRIndicators::kRing1];
    if (marker && tuning && tuning->detail[RENDER_DETAIL_PUCKSHADOW] != 0 && texture) {
        CFVector4 corners[4];
        MarkerCorners(corners);
        // Both states are popped in reverse order before the children draw, so the marker's
        // settings do not reach the puck.
        RENDERSTATE_Push(2, 1);
        RENDERSTATE_Push(0, 0);
        CRender::DrawTexturedQuadFit(corners, 0x38000000u, texture, nullptr);
        RENDERSTATE_Pop(0);
        RENDERSTATE_Pop(2);
    }
    CRenderObjGroup::Render();
}

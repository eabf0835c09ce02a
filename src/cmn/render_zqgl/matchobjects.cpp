#include "cmn/render_zqgl/matchobjects.h"

#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include <initializer_list>

namespace {

// The slot's rotation standing where the model rests.
CFMatrix4 Swung(const CFMatrix4& rotation, const CFMatrix4& rest) {
    CFMatrix4 m = rotation;
    for (int c = 0; c < 3; ++c)
        m.m[3][c] = rest.m[3][c];
    return m;
}

} // namespace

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
    second = second_;
    if (second)
        secondRest = second->transform;
}

void CHRBoardsDoor::Update() {
    if (door)
        DOOR_Update(*door, RENDER_Now());
    const DoorSlot* slot = door ? door->slot : nullptr;
    const bool open = slot && slot->open;
    if (model) {
        model->transform = open ? Swung(slot->matrix, rest) : rest;
        model->visible = open;
    }
    if (second)
        second->transform = open ? Swung(slot->matrix, secondRest) : secondRest;
    if (boards && boardsPart) {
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
    if (trajectory)
        for (CRenderObjFastModel* m : {reflection, mesh, post})
            if (m)
                m->transform = trajectory->output;
    if (reflection)
        reflection->visible = visible;
}

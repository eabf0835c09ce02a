// The small render objects of the arena that follow the match: the swinging
// bench and penalty-box doors, the nets and the puck. Their components make
// them when the arena loads and delete them with the arena.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/matrix.h"

#include <cstdint>

class CRenderObjFastModel;
class CTexture;
class CTrajectory;
struct DoorState;

// A door of the boards: its model shows while it stands open, and the boards'
// own closed-door part shows while it does not.
class CHRBoardsDoor : public CRenderObj {
public:
    static constexpr int kType = 1015;
    // The models keep their present transforms as their rest transforms; the
    // door model is hidden until the door opens. boardsPart is kept (a name
    // of static storage).
    CHRBoardsDoor(int index, CRenderObjFastModel* model, CRenderObjFastModel* boards,
                  const char* boardsPart);
    // The pane that swings with the door (doors 0 and 1).
    void SetSecondModel(CRenderObjFastModel* second);
    void Update() override;
    void Render() override;

    DoorState* door = nullptr; // the arena effects' swing of this door
    int index = -1;
    CRenderObjFastModel* model = nullptr;
    CRenderObjFastModel* second = nullptr;
    CRenderObjFastModel* boards = nullptr;
    const char* boardsPart = nullptr;
    CFMatrix4 rest = g_IdentityMatrix;
    CFMatrix4 secondRest = g_IdentityMatrix;
};

// A net: its three models follow the net's trajectory; it draws nothing.
class CHRNet : public CRenderObj {
public:
    static constexpr int kType = 1028;
    CHRNet(CRenderObjFastModel* reflection, CRenderObjFastModel* mesh, CRenderObjFastModel* post,
           CTrajectory* trajectory);
    void Update() override;

    CRenderObjFastModel* reflection = nullptr;
    CRenderObjFastModel* mesh = nullptr;
    CRenderObjFastModel* post = nullptr;
    CTrajectory* trajectory = nullptr;
};

// The puck: a group of its level models, of which the one for the camera's
// distance shows. It follows player slot 17 while that slot is in use (a
// scene holds the puck), else the puck trajectory.
class CHRPuck : public CRenderObjGroup {
public:
    static constexpr int kType = 1039;
    explicit CHRPuck(CTrajectory* trajectory);
    // Stored; outside play its axes are scaled by 0.7 (easier to see).
    void SetTransform(const CFMatrix4& m);
    void Update() override;
    // The dark marker square under the puck (the puck-shadow setting), then
    // its models.
    void Render() override;
    // The marker's four corners around the puck on the ice, at its height.
    void MarkerCorners(CFVector4 out[4]) const;
    // The level model for a distance from the camera with n models.
    static int LevelFor(float distance, int n);

    std::int32_t level = 0;
    std::uint8_t shown = 1;
    std::uint8_t marker = 1;
    CFMatrix4 transform = g_IdentityMatrix;
    CTrajectory* trajectory = nullptr;
};

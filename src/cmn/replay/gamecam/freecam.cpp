// The free camera of the pause menu: keyboard operations on the active
// row's rig. The camera stops following and stays where the keys put it.
#include "cmn/replay/gamecam/camera.h"

#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one operation code, with an amount and a step, into a direct change of the active row's
// rig. The entry point copies the camera position, and each branch either edits that copy or
// rebuilds the position from target, angles and distance. Angles must be set before a position is
// rebuilt, because PlaceAround reads them back from the rig. Whatever the branch, the camera's
// height is checked last.
constexpr float kMinFov = 0.013025f, kMaxFov = 0.3887f;
constexpr float kMinDolly = 300, kMaxDolly = 4000;
constexpr float kOrbitRate = 1.0f;
constexpr float kPitchUnit = 0.01f; // radians
constexpr float kClimbRate = 0.02f; // radians per operation
constexpr float kPickRadius = 150;  // from the view line, quarter inches

// The view direction of a pitch (positive down) and a yaw.
void Direction(float pitch, float yaw, float out[3]) {
    float sp, cp, sy, cy;
    MATH_sincos(pitch, &sp, &cp);
    MATH_sincos(yaw, &sy, &cy);
    out[0] = sy * cp;
    out[1] = -sp;
    out[2] = -cy * cp;
}

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return MATH_sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Writes the spring inputs, the channels and the outputs together, so that no smoothing is left
// between the old angles and the new ones.
void SetAngles(CamRig& rig, float pitch, float yaw) {
    rig.pitchIn = pitch, rig.yawIn = yaw;
    RIG_StepChannel(rig.ch[kChPitch], pitch, kRigSnap, 0, true);
    RIG_StepChannel(rig.ch[kChYaw], yaw, kRigSnap, 0, true);
    rig.pitch = pitch, rig.yaw = yaw;
}

// The camera at `distance` from the target, looking at it along the angles.
void PlaceAround(CamRig& rig, float distance) {
    float dir[3];
    Direction(rig.pitch, rig.yaw, dir);
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = rig.target[i] - dir[i] * distance;
    RIG_SetCameraPosition(rig, p);
}

// Target mode and primary target stay as they were; only the three style fields are cleared.
void StopFollowing(CamRig& rig) {
    rig.SetAim(0);
    rig.SetPlacement(0);
    rig.SetConstraint(0);
}

// The first target (other than the current one) whose point lies within the
// pick radius of the view line in front of the camera.
int Pick(const CamRig& rig) {
    float dir[3];
    Direction(rig.pitch, rig.yaw, dir);
    IRigWorld& world = RIG_World();
    // The lowest type wins, not the nearest: a puck inside the radius is taken before a net or an
    // actor.
    for (int type = 0; type < kTargetTypes; ++type) {
        if (type == rig.primary || type == 5 || type == 6 || type == 3 || type == 4)
            continue;
        if (type >= kTargetActorBase && !world.ActorOnIce(type - kTargetActorBase))
            continue;
        float p[3];
        if (!world.TargetPoint(rig, type, p))
            continue;
        const float v[3] = {p[0] - rig.camera[0], p[1] - rig.camera[1], p[2] - rig.camera[2]};
        const float along = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
        if (along <= 0)
            continue;
        float off[3];
        for (int i = 0; i < 3; ++i)
            off[i] = v[i] - dir[i] * along;
        // Compares squares of the distance across the view line: 100 off gives 10000 against 22500
        // and is picked, 160 gives 25600 and is not.
        if (off[0] * off[0] + off[1] * off[1] + off[2] * off[2] <= kPickRadius * kPickRadius)
            return type;
    }
    // Not -1, which is itself a target type.
    return -2;
}

} // namespace

void CM_MoveFreeCamera(std::int32_t operation, std::int32_t amount, std::int32_t step) {
    CamRig& rig = CM_Rig(CM_State().activeRow);
    const float a = float(amount);
    const float d = float(step);
    float p[3] = {rig.camera[0], rig.camera[1], rig.camera[2]};
    switch (operation) {
    case 1: {
        const float distance = std::max(Distance(rig.camera, rig.target), 1.0f);
        const float yaw = RIG_WrapAngle(rig.yaw + a * 0.01f * kOrbitRate, 0);
        const float top = 80 * kPitchUnit;
        // Pitch closes on 0.8 from either side without overshooting: 0.79 becomes 0.8, and 0.8
        // then stays.
        const float pitch = rig.pitch < top ? std::min(rig.pitch + kClimbRate, top)
                                            : std::max(rig.pitch - kClimbRate, top);
        SetAngles(rig, pitch, yaw);
        for (int i = 0; i < 3; ++i) {
            PlaceAround(rig, distance);
            if (std::fabs(Distance(rig.camera, rig.target) - distance) < 0.01f)
                break;
        }
        break;
    }
    case 2:
    case 3:
    case 4: {
        // Operations 2, 3 and 4 pair x with yaw, y with pitch and z with roll.
        p[operation - 2] += d;
        RIG_SetCameraPosition(rig, p);
        RigChannel& c = rig.ch[operation == 2 ? kChYaw : (operation == 3 ? kChPitch : kChRoll)];
        c.value -= a * 0.01f;
        break;
    }
    case 5: {
        const float before = rig.fovIn;
        const float after = std::clamp(before - a * 0.001f, kMinFov, kMaxFov);
        rig.fovBase = rig.fovIn = rig.fov = after;
        RIG_StepChannel(rig.ch[kChFov], after, kRigSnap, 0, false);
        if (rig.TargetMode() == 2 && after > 0) {
            // The two subjects keep their size on the screen.
            const float distance = Distance(rig.camera, rig.target);
            // Going from 0.2 to 0.1 radians roughly doubles the distance, 1000 becoming about
            // 2005.
            PlaceAround(rig, distance * MATH_tan(before * 0.5f) / MATH_tan(after * 0.5f));
        }
        break;
    }
    case 6: {
        if (!CM_State().pickHeld) {
            float dir[3];
            // Zero pitch keeps the move level, so the height is unchanged; a positive amount moves
            // backwards.
            Direction(0, rig.yaw, dir);
            p[0] -= dir[0] * a * 10;
            p[2] -= dir[2] * a * 10;
            RIG_ClampToRink(&p[0], &p[2], RIG_World().RinkHalfWidth());
            RIG_SetCameraPosition(rig, p);
        }
        if (CM_State().pickEnabled) {
            const int picked = Pick(rig);
            if (picked != -2) {
                rig.primary = picked;
                rig.SetTargetMode(1);
                // Refreshes the target point for the new primary, since the distance check below
                // measures from it.
                RIG_UpdateTarget(rig, 0);
            }
            if (Distance(rig.camera, rig.target) < kMinDolly)
                PlaceAround(rig, kMinDolly);
        }
        break;
    }
    case 7: {
        // Each unit of amount moves 5 closer, so 100 takes 2000 to 1500.
        const float distance = Distance(rig.camera, rig.target) - a * 0.05f * 100;
        PlaceAround(rig, std::clamp(distance, kMinDolly, kMaxDolly));
        break;
    }
    default: {
        const float yaw = RIG_WrapAngle(rig.yaw - a * 0.06f, 0);
        SetAngles(rig, rig.pitch, yaw);
        float dir[3];
        // Uses the yaw just set, so the step goes along the new heading.
        Direction(0, yaw, dir);
        p[0] += dir[0] * d;
        p[2] += dir[2] * d;
        RIG_SetCameraPosition(rig, p);
        StopFollowing(rig);
        break;
    }
    }
    if (rig.camera[1] < 50) {
        // Reads x and z back from the rig, because branches that use PlaceAround leave p at the
        // old position.
        p[0] = rig.camera[0], p[1] = 50, p[2] = rig.camera[2];
        RIG_SetCameraPosition(rig, p);
    }
}

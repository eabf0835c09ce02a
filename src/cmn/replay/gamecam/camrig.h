// The gameplay camera rig: each camera row's settings record turns a view
// choice into a moving camera. It finds the target point, places the camera
// by a placement style, clamps the placement by a constraint style, aims,
// chooses a field of view and smooths position, angles and field of view
// with damped springs. Times are rig units of 1/120 s (the camera clock's
// 10000ths of a second x 0.012). The rig reads the puck and the actors and
// writes nothing but its own record.
#pragma once

#include <cstdint>

// Word A of the rig.
namespace RigA {
constexpr std::uint32_t kAimMask = 3u;           // bits 0-1
constexpr int kPlacementShift = 2;               // bits 2-5
constexpr int kAngleLimitShift = 6;              // bits 6-8
constexpr int kFovModeShift = 9;                 // bits 9-10
constexpr int kViewShift = 11;                   // bits 11-16
constexpr int kTargetModeShift = 17;             // bits 17-18
constexpr int kCurveShift = 19;                  // bits 19-20
constexpr std::uint32_t kMirrored = 1u << 21;    //
constexpr std::uint32_t kNoLookAhead = 1u << 22; // and snapping zoom
constexpr std::uint32_t kHold23 = 1u << 23;      // motion holds: no target velocity
constexpr std::uint32_t kHold24 = 1u << 24;      // and position springs snap
constexpr std::uint32_t kBoneFromCamera = 1u << 25;
constexpr std::uint32_t kBit26 = 1u << 26; // kept for the presentation; unused here
constexpr std::uint32_t kEase = 1u << 27;  // ease the final position and angles
constexpr std::uint32_t kRow = 1u << 31;
} // namespace RigA
// Word B of the rig.
namespace RigB {
constexpr std::uint32_t kBlendRunning = 1u << 1;
constexpr int kConstraintShift = 2; // bits 2-5
} // namespace RigB

// Blend curves of x in 0..1: 0 = 3x^2 - 2x^3, 1 = 2x^2 - x^3, 2 = x + x^2 - x^3.
float RIG_Curve(int curve, float x);

// A smoothing channel: a damped spring or a Hermite blend towards a target.
struct RigChannel {
    static constexpr int kSpring = 1, kHermite = 2;
    std::int32_t mode = kSpring;
    float value = 0, target = 0, velocity = 0;
    float damping = 7.0f, stiffness = 0.2f, limit = 100.0f; // limit: units per rig unit
    // The Hermite blend: start and end values and slopes, time and duration.
    float p0 = 0, m0 = 0, p1 = 0, m1 = 0, time = 0, duration = 0;

    void Set(float d, float k, float l) { damping = d, stiffness = k, limit = l; }
    // Starts a Hermite blend from the current value and velocity.
    void StartHermite(float end, float endSlope, float duration);
};

// The angle taken to the turn nearest `near` (within pi of it).
float RIG_WrapAngle(float value, float near);

// Step modes beyond the channel's own: 4 jump, 5 jump keeping a velocity.
constexpr int kRigSnap = 4;
constexpr int kRigJumpWithVelocity = 5;

// One step of s rig units towards the target. Angle channels wrap the value
// to the turn nearest the target first. A spring runs floor(min(s, 12) x 10)
// sub-steps with s raised to 0.1; s <= 0 changes nothing.
void RIG_StepChannel(RigChannel& c, float target, int mode, float s, bool angle);

// The channels: 0-2 camera position, 3 pitch, 4 yaw, 5 roll, 6 field of view.
enum RigChannelIndex { kChX, kChY, kChZ, kChPitch, kChYaw, kChRoll, kChFov, kRigChannels };

// Target types: 0 the puck, 1-2 the nets, 3 the stored blend start, 4 its
// copy, 7 a fixed arena point, 8 the presentation's override point (the puck
// without one), 9..55 the actor type - 9 at its neck, -1 a fixed reference
// point; 5 and 6 give no point.
constexpr int kTargetPuck = 0;
constexpr int kTargetBlendStart = 3;
constexpr int kTargetActorBase = 9;
constexpr int kTargetTypes = 56;

struct CamRig {
    std::uint32_t wordA = 0;
    std::uint32_t wordB = 0;
    std::uint8_t shot = 0;                        // set up for a shot: the next update snaps
    float presentation[2] = {0, 0};               // pitch and yaw offsets the presentation adds
    float fovBase = 0.5235988f, fov = 0.5235988f; // radians
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    float offset[3] = {0, 0, 0}; // camera from the target
    float yawCentre = 0, yawHalf = 3.1415927f;
    std::int32_t smoothing = 0; // 0 follow, 4 snap
    std::int32_t primary = kTargetPuck, secondary = kTargetPuck;
    float target[3] = {0, 0, 0}, lookAhead[3] = {0, 0, 0}, previous[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0}; // units per rig unit
    float blendStart[3] = {0, 0, 0}, blendStart2[3] = {0, 0, 0};
    float delta[3] = {0, 0, 0};         // secondary minus primary
    float camera[3] = {0, 2000, -3000}; // output, y at least 50
    float desired[3] = {0, 2000, -3000};
    float orbit = 1000;    // placement styles 1 and 3
    float lookFactor = 40; // rig units of look-ahead
    float puckOffsetTarget = 0, puckOffset = 0;
    float rigDistance = 0;
    float blendDuration = 0, blendElapsed = 0; // rig units
    float zoomDuration = 0, zoomElapsed = 0;
    float outTarget[3] = {0, 0, 0};
    float pitch = 0, yaw = 0, roll = 0;       // outputs, radians
    float pitchIn = 0, yawIn = 0, rollIn = 0; // inputs of the angle springs
    float pitchCentre = 0, pitchHalf = 3.1415927f;
    float fovIn = 0.5235988f;
    float subjectSize = 1, zoomFrom = 1, zoomTo = 1;
    RigChannel ch[kRigChannels];
    std::int32_t boneActor = -1;            // the actor whose neck a bone target uses
    float carrierSide = 0, carrierBase = 0; // a lead towards the carrier's attack

    int Aim() const { return int(wordA & RigA::kAimMask); }
    int Placement() const { return int(wordA >> RigA::kPlacementShift) & 15; }
    int AngleLimits() const { return int(wordA >> RigA::kAngleLimitShift) & 7; }
    int FovMode() const { return int(wordA >> RigA::kFovModeShift) & 3; }
    int View() const { return int(wordA >> RigA::kViewShift) & 63; }
    int TargetMode() const { return int(wordA >> RigA::kTargetModeShift) & 3; }
    int Curve() const { return int(wordA >> RigA::kCurveShift) & 3; }
    int Constraint() const { return int(wordB >> RigB::kConstraintShift) & 15; }
    int Row() const { return (wordA & RigA::kRow) ? 1 : 0; }
    void SetAim(int v) { wordA = (wordA & ~RigA::kAimMask) | (std::uint32_t(v) & 3u); }
    void SetPlacement(int v) { SetField(RigA::kPlacementShift, 15, v); }
    void SetAngleLimits(int v) { SetField(RigA::kAngleLimitShift, 7, v); }
    void SetFovMode(int v) { SetField(RigA::kFovModeShift, 3, v); }
    void SetView(int v) { SetField(RigA::kViewShift, 63, v); }
    void SetTargetMode(int v) { SetField(RigA::kTargetModeShift, 3, v); }
    void SetCurve(int v) { SetField(RigA::kCurveShift, 3, v); }
    void SetConstraint(int v) {
        wordB = (wordB & ~(15u << RigB::kConstraintShift)) |
                ((std::uint32_t(v) & 15u) << RigB::kConstraintShift);
    }

private:
    void SetField(int shift, std::uint32_t mask, int v) {
        wordA = (wordA & ~(mask << shift)) | ((std::uint32_t(v) & mask) << shift);
    }
};

// What the rig asks of the world: target points and the rink. The default
// reads the puck, nets and actors read-only; tests install a scripted one.
class IRigWorld {
public:
    virtual ~IRigWorld() = default;
    // False when the type gives no point (the output is left unchanged).
    virtual bool TargetPoint(const CamRig& rig, int type, float out[3]) = 0;
    virtual float RinkHalfWidth() = 0; // at the boards
    virtual bool WideRink() = 0;
    virtual bool ActorOnIce(int handle) = 0;
};
// nullptr restores the default.
void RIG_SetWorld(IRigWorld* world);
IRigWorld& RIG_World();

// The common reset: default springs, targets and blends cleared.
void RIG_Reset(CamRig& rig);
// The springs' defaults only.
void RIG_DefaultSprings(CamRig& rig);
// Sets the rig up for view 0..26 from the tuning table.
void RIG_SetupView(CamRig& rig, int view);
// The start-up state of row `row`'s rig.
void RIG_Init(CamRig& rig, int row);
// Row 0's rig moved by s rig units (nothing for row 1 or s <= 0; a set shot
// byte snaps this once and is cleared).
void RIG_Update(CamRig& rig, float s);
void RIG_UpdateTarget(CamRig& rig, float s);
// Blend from the current primary target to `type` over `duration` rig units.
void RIG_BlendToTarget(CamRig& rig, int type, float duration, int curve);
void RIG_SetTarget(CamRig& rig, int type, int actor, bool snap);
void RIG_SetCameraPosition(CamRig& rig, const float point[3]);
// Zoom level 0..100 to a field of view, snapped.
float RIG_FovFromZoom(float zoom);
void RIG_SetZoom(CamRig& rig, float zoom);
// A camera position (x across, z along) kept inside the rink's outline.
void RIG_ClampToRink(float* x, float* z, float halfWidth);
// The free-camera switch keeps the rig's camera near the arena.
void RIG_SetFreeCameraLimits(bool on);
// Steps 5 and 6 of the two-actor shot: the rig reset, the blend of the two
// actors beside the play, and the shot's springs.
void RIG_SetupShot(CamRig& rig, int actorA, int actorB);

// The camera library's natives (library 40000): what the camera behaviours
// of the presentation camera system need beyond the general natives. They
// give the graphs the match's geometry (puck, nets, actors, the carrier and
// his side, the fighters), smooth values with springs and rates, and turn
// distances into zoom factors. They only read the match; the camera system's
// state they read and write is presentation's own (presentcam.h).
#pragma once

#include <cstdint>

constexpr std::uint32_t TASMOR_LIBRARY = 40000;
constexpr std::uint32_t TASMOR_ENTITY_CLASS = 0x9C411C00; // the camera entity

// Target codes of TASMOR_ScriptTargetPoint beyond the rig's target types.
constexpr int TASMOR_TARGET_FOCUS = 98;
constexpr int TASMOR_TARGET_EVENT22 = 99;
constexpr int TASMOR_TARGET_CARRIER = 100; // and 101

// What the natives ask of the scene above them: target points from the
// camera rig's target-point function and the arena flag of the render-model
// load; the camera rows' set-up installs it. `bone` is 0 "origin", 1
// "upback", 2 "head", 3 "midback" or -1 for the rig's own bone; the puck's
// height offset is added to the puck's point. The default knows no point
// (false leaves `out` as it was) and answers arena flag 0.
class ITasmorWorld {
public:
    virtual ~ITasmorWorld() = default;
    virtual bool TargetPoint(int type, int bone, float puckHeight, float out[3]) = 0;
    virtual int ArenaFlag() = 0;
};
// nullptr restores the default.
void TASMOR_SetWorld(ITasmorWorld* world);

// One spring of t update units: at most 120 steps of a tenth.
void TASMOR_SpringStep(float& value, float& velocity, float target, float damping, float stiffness,
                       float nearDistance, float maxSpeed, float t);
// The angle moved by 2 pi once when it lies more than pi from the reference.
float TASMOR_WrapNear(float angle, float reference);
// current moved toward target by speed x time, never past it.
float TASMOR_Approach(float current, float target, float speed, float time);
// x mapped from [a, b] to [u, v], clamped; u when a = b.
float TASMOR_Remap(float x, float a, float b, float u, float v);
// Through (a, d), (b, e), (c, f) on a parabola of each half.
float TASMOR_Parabola3(float x, float a, float b, float c, float d, float e, float f);
// The piecewise linear curve through `count` points (x, y); a list whose first
// x is greater than its second is read reversed.
float TASMOR_Piecewise(float x, const float (*points)[2], int count);
// +1 or -1 by the carrier's team flag, 0 with no carrier.
int TASMOR_CarrierSide();
// The target point of a code (see above) plus the offset, stored as the
// camera system's last target point (except code 99).
void TASMOR_ScriptTargetPoint(int code, int bone, const float offset[3], float out[3]);

// The zoom of native 40000+7's kind 2: a value that follows the target
// zoom only once it has left a band around it for a while.
struct TASMOR_ZoomSmoother {
    float value = 0, velocity = 0, time = 0;
    std::uint8_t moving = 0, used = 0;
};
// One step toward `target`; t is lowered to 10; `farSide` is |A.x| > 1800.
float TASMOR_ZoomStep(TASMOR_ZoomSmoother& s, float target, float t, bool farSide);

// Registers the natives in library 40000 (after OXAENGINE_InitNatives); the
// library must be registered. Their objects are freed with the engine's
// natives; TASMOR_FreeNativeBuffers forgets the shared state.
void TASMOR_RegisterNatives();
void TASMOR_FreeNativeBuffers();

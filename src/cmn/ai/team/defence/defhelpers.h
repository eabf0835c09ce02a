// Small geometry and record helpers shared by the team-defence files (not a
// public interface: the defence modules include it, nobody else).
#pragma once

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"

#include <cstdint>

namespace defence {

constexpr int kListLimit = 24; // a team list never holds more; a damaged one stops here

inline const float* Pos(const CAIObject* a) {
    return AI_Traj(a).position;
}
inline const float* Pos(const Skater* s) {
    return AI_Traj(s ? s->actor : nullptr).position;
}
inline float Speed(const CAIObject* a) {
    return *AI_Traj(a).speed;
}
inline float Speed(const Skater* s) {
    return Speed(s ? s->actor : nullptr);
}
inline float Dist(const float* a, const float* b) {
    return MATH_length2d(a[0] - b[0], a[2] - b[2]);
}
inline float DistSq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}
// Direction from a to b (0 along +z, growing towards +x).
inline CAngle Dir(const float* a, const float* b) {
    return CAngle(MATH_atan2(b[0] - a[0], b[2] - a[2]));
}
inline float Diff(CAngle a, CAngle b) {
    return CAngle::Magnitude(a - b);
}
inline bool AttacksPositive(const Skater* s) {
    return s && s->actor && s->actor->attacksPositive;
}
// z in the skater's own attack frame: negative in his own half.
inline float OwnDepth(const Skater* s) {
    const float z = Pos(s)[2];
    return AttacksPositive(s) ? z : -z;
}
// z measured from centre ice towards the skater's own net.
inline float NetDepth(const Skater* s, float z) {
    return AttacksPositive(s) ? -z : z;
}
inline CAIObject* DefendNet(const Skater* s) {
    return s && s->actor ? s->actor->GetDefendNet() : nullptr;
}
inline CAIObject* AttackNet(const Skater* s) {
    return s && s->actor ? s->actor->GetAttackNet() : nullptr;
}
inline bool OnIce(const Skater* s) {
    return s && s->place == 0;
}
inline bool IsDefenceman(const Skater* s) {
    return s && s->role && (s->role->position == 1 || s->role->position == 2);
}
inline int TeamOfSkater(const Skater* s) {
    return s && s->handle >= 0 && s->handle < 40 ? s->handle / AI_SKATERS_PER_TEAM : -1;
}
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
inline float Abs(float v) {
    return v < 0 ? -v : v;
}
// A float with no inf or NaN, else the fallback.
inline float Finite(float v, float fallback) {
    return v == v && v < 3.0e38f && v > -3.0e38f ? v : fallback;
}

// A play that ends holds its player off the puck for the frames its
// animation had left (round(end) - trunc(current), at least 0): his down
// time. Nothing without a sound current animation.
inline void SetDownTime(CAIObject* a) {
    AnimFrame f{};
    if (!a || !a->GetCurrentAnim(&f) || !(f.frame >= 0.0f) || !(f.frame <= f.length) ||
        !(f.length < 1e6f))
        return;
    const std::int32_t left = MATH_roundtoint(f.length) - static_cast<std::int32_t>(f.frame);
    a->pickupDelay = left > 0 ? left : 0;
}

} // namespace defence

// Cheap geometric tests of the AI: moving spheres between parts of two actors
// and separating-axis tests between boxes that keep the last separating axis
// of each pair in the physics world's pair cache. No contact pool is used.
#pragma once

#include "lib/geomlib/physics.h"
#include "lib/platform/math/vector.h"

class CSkelTrajectory;

// A sphere of the radius that moves from end A to end B during the step.
struct BODYCOLL_Capsule {
    CFVector4 endA;
    CFVector4 endB;
    float radius;
};

// A box as the AI supplies it (an arena record: the pair cache keys on its
// address). Axis-aligned tests ignore the rotation.
struct BODYCOLL_Box {
    float centre[4];
    float half[4];
    float rotation[3][3]; // rows: the box's axes
};

// The stick blade; the two feet (the right, then the left for side 0).
inline constexpr int kProbeBlade = 4;
inline constexpr int kProbeFoot = 8;
inline constexpr int kProbeOtherFoot = 10;

void BODYCOLL_MakeCapsule(BODYCOLL_Capsule* out, float radius, const CSkelTrajectory* actor,
                          const CFVector4* endB, const CFVector4* endA);
bool BODYCOLL_MovingSpheresTouch(const BODYCOLL_Capsule* p, const BODYCOLL_Capsule* q);
bool BODYCOLL_CapsuleContact(const CSkelTrajectory* actor, const CSkelTrajectory* other,
                             float radius, const CFVector4* endB, const CFVector4* endA);
bool BODYCOLL_HandsContact(const CSkelTrajectory* actor, const CSkelTrajectory* other, float radius,
                           const CFVector4* endB, const CFVector4* endA);

// Oriented boxes: false when an axis separates them (it is cached), true
// otherwise. motion: B's displacement relative to A during the step. A pair
// whose boxes are not known answers false and is left as it was.
bool BODYCOLL_BoxSweepSeparation(const CFVector4& motion, BODYCOLL_BoxPair* pair, bool onlyCached);
void BODYCOLL_BoxSeparationNormal(CFVector4* normal, float* distance, const BODYCOLL_BoxPair* pair);
float BODYCOLL_BoxReach(const BODYCOLL_Box* box, const CFVector4& direction);
bool BODYCOLL_AABoxSweepSeparation(const CFVector4& motion, BODYCOLL_BoxPair* pair,
                                   bool onlyCached);
void BODYCOLL_AABoxSeparationNormal(CFVector4* normal, float* distance,
                                    const BODYCOLL_BoxPair* pair);

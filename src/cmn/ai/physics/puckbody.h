// The puck as a rigid body carrying a swept sphere of radius 6 from where it
// was to where it is; its contacts with the body-collision sets turn into a
// position correction and a bounce.
#pragma once

#include "lib/geomlib/rigidbody.h"
#include "lib/geomlib/shapes.h"

#include <cstddef>
#include <cstdint>

class CBodyCollision;

class CPuckBody final : public GEOMLIB::CDynamicBody {
public:
    static constexpr float kRadius = 6.0f; // a 3-inch puck in quarter inches

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    CPuckBody();
    ~CPuckBody() override;

    // Both raised to at least the radius above the ice.
    void SetPositions(const CFVector3& previous, const CFVector3& current);
    void BuildSweep();
    bool CollideWithSet(CBodyCollision* set);
    // The earliest contact facing the motion moves the puck back to the
    // impact (pending correction) and bounces its velocity.
    void ResolveContacts(int useBlend, float blend);

    const CFVector3& Previous() const { return spare; }

    GEOMLIB::CGeomRay* sweepShape;
    GEOMLIB::CGeomRay sweep;
    std::uint8_t sweepValid = 0;
};

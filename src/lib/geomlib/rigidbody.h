// Rigid bodies: three interchangeable state records advanced by a midpoint
// integrator with an adaptive sub-step. Units: rink units (quarter inches,
// y up) and seconds.
#pragma once

#include "lib/geomlib/contact.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

namespace GEOMLIB {

class CPhysEntity {
public:
    virtual ~CPhysEntity() = default;
};

class CRigidBody : public CPhysEntity {
public:
    using StepCallback = void (*)(CRigidBody* body, float dt);
    using PostCallback = void (*)(CRigidBody* body);
    using ForceCallback = void (*)(CRigidBody* body, int record);

    CRigidBody(std::int32_t type, std::int32_t integratedFloats, std::int32_t reserved);
    CRigidBody(const CRigidBody&) = delete;
    CRigidBody& operator=(const CRigidBody&) = delete;

    virtual void Advance(float dt) = 0;
    virtual void UpdateBounds() = 0;
    virtual void ComputeDerivatives(int record) = 0;
    virtual void UpdateDerived(int record) = 0;

    // One midpoint step of h seconds from the current record into the next.
    void Integrate(float h);
    void SwapNext();
    void SwapSaved();
    // Records of recordSize floats at base, base + recordSize, base + 2 x recordSize.
    void SetStateBuffers(int recordSize, float* base);
    float* Record(int index) const { return state[index]; }

    StepCallback preStep = nullptr;
    PostCallback postStep = nullptr;
    std::int32_t shapeType; // row and column of the world's pair tables
    CFVector3 boundCentre{0, 0, 0};
    float boundRadius = 1.0f;
    std::int32_t island = 0; // written by the world
    std::int32_t previousIsland = 0;
    std::uint8_t flags = 0;
    std::uint8_t touched = 0; // cleared by the world every sub-interval
    std::int32_t current = 0, next = 1, saved = 2;
    float* state[3] = {nullptr, nullptr, nullptr};
    std::int32_t integrated; // floats of a record that are integrated (their derivatives follow)
    ForceCallback force = nullptr;
    std::int32_t reserved; // read by nothing
};

// One state record of a dynamic body: the integrated half (position,
// momentum, angular momentum, orientation), its derivatives in the same order,
// then what follows from them.
struct DynamicState {
    CFVector4 position; // w 1
    CFVector4 momentum; // w 0
    CFVector4 angularMomentum;
    CFQuaternion orientation; // storage order (x, y, z, w)
    CFVector4 velocity;       // derivative of position
    CFVector4 force;          // derivative of momentum
    CFVector4 torque;         // derivative of angular momentum
    CFQuaternion orientationRate;
    CFMatrix4 worldInverseInertia;
    CFMatrix4 rotation; // filled by the owner; nothing here derives it
    CFVector4 angularVelocity;
    float speed;
    float unused[3];
};
static_assert(sizeof(DynamicState) == 72 * sizeof(float));

class CDynamicBody : public CRigidBody {
public:
    CDynamicBody();
    ~CDynamicBody() override;

    void Advance(float dt) override;
    void UpdateBounds() override;
    void ComputeDerivatives(int record) override;
    void UpdateDerived(int record) override;

    DynamicState& State(int index) { return records[index]; }
    DynamicState& Current() { return *reinterpret_cast<DynamicState*>(state[current]); }
    DynamicState& Next() { return *reinterpret_cast<DynamicState*>(state[next]); }
    const DynamicState& Current() const {
        return *reinterpret_cast<const DynamicState*>(state[current]);
    }

    void SetPosition(const CFVector3& p);
    void SetVelocity(const CFVector3& v);
    // Pushes the same way keep the largest, opposite pushes add.
    void AddCorrection(const CFVector3& direction, float scale);
    void ApplyCorrection();
    void ResetContacts();

    CContactList contacts;
    CContactList* activeList = &contacts;
    CFVector3 correction{0, 0, 0}; // pending position correction
    std::uint8_t frozen = 0;
    DynamicState records[3];
    float adaptiveStep = 1.0f / 180.0f; // seconds
    CFVector3 spare{0, 0, 0};           // the puck body keeps its previous position here
    float mass = 1.0f;
    float inverseMass = 1.0f;
    CFMatrix4 inertia = g_IdentityMatrix;
    CFMatrix4 inverseInertia = g_IdentityMatrix;
};

} // namespace GEOMLIB

// The movement order of a handle: where the actor goes, how fast, and when
// the order counts as arrived.
#pragma once

#include <cstdint>

#include "cmn/ai/fieldtable.h"

class CAIObject;
class CStateVisitor;

struct CTactician {
    FieldTableReg fieldTable;
    CAIObject* owner = nullptr;       // handles 0..40, null above
    float target[3] = {0, 0, 0};      // quarter inches, y always 0
    float targetDistance = 0;         // ice-plane distance measured when the target was set
    std::int32_t arriveMode = 1;      // 0..4, the arrive-radius index
    CAIObject* targetActor = nullptr; // the actor the order follows, none when null
    std::int32_t speedClass = 2;      // 0..3; 3 sprint, 1 half acceleration
    float topSpeed = 0;               // quarter inches per tick, each tick
    float acceleration = 0;           // quarter inches per tick per tick, each tick
    std::int32_t facingMode = 0;      // 0, 1 or 2
    std::uint8_t arrivalLatch = 0;
    std::int32_t freeToMove = 0; // the owner was not playing an animation when the target was set

    CTactician();
    ~CTactician();
    CTactician(const CTactician&) = delete;
    CTactician& operator=(const CTactician&) = delete;

    void SetTarget(float x, float y, float z);
    void SetTargetVec(const float v[3]) { SetTarget(v[0], v[1], v[2]); }
    float GetArriveRadius() const;
    bool HasArrived() const;
    bool UpdateArrivalLatch();
    void Update();
    void UpdateTopSpeed();
    void UpdateAcceleration();
    void Describe(CStateVisitor* visitor);
    // Turns the actor of a played animation towards the order's target;
    // true when it turned.
    static bool SteerToTarget(CAIObject* actor);

    static constexpr float kArriveRadius[5] = {240.0f, 480.0f, 0.0f, 144.0f, 72.0f};
    static constexpr float kArriveTolerance = 4.0f;
    static constexpr float kRefereeClassFactor[4] = {1.0f, 1.0f, 2.0f, 3.0f};
    // The acceleration curve over speed / top speed, in Horner form.
    static float AccelerationCurve(float r);
};

CTactician* AI_GetTactician(int handle); // 0..46, null otherwise or before creation
// The 47 orders: false when they cannot be allocated. True when they exist.
bool AI_CreateTacticians();
void AI_DestroyTacticians();
void AI_ResetTacticians();

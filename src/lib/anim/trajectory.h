// Key-framed trajectories: the moving transform of one object (a current and
// a previous key of position and rotation with their rates, and an output
// matrix) and the controller that steps the key each tick and, at display
// time, extrapolates or interpolates between keys by comparing two clocks.
#pragma once

#include "lib/platform/math/angle.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/vector.h"
#include "lib/platform/threads/timesource.h"

#include <cstddef>
#include <cstdint>

class CTrajectoryController;

class CTrajectory {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    CTrajectory();
    virtual ~CTrajectory();
    CTrajectory(const CTrajectory&) = delete;
    CTrajectory& operator=(const CTrajectory&) = delete;

    virtual void Copy(const CTrajectory& other);
    virtual void Reset();
    virtual void Commit();

    void UpdateRotation();
    void UpdateMatrix();
    void Detach();

    enum : std::int32_t { kHeading = 0, kQuaternion = 1 };

    CFVector4 p{0, 0, 0, 1}, v{0, 0, 0, 1}, a{0, 0, 0, 1};
    CFVector4 prevP{0, 0, 0, 1}, prevV{0, 0, 0, 1}, prevA{0, 0, 0, 1};
    CFQuaternion q{0, 0, 0, 1};
    CFQuaternion prevQ{0, 0, 0, 1};
    CFVector3 omega{0, 0, 0};
    CFVector3 prevOmega{0, 0, 0};
    CAngle h{0}, hRate{0}, hAccel{0};
    CAngle prevH{0}, prevHRate{0}, prevHAccel{0};
    float keyTime = 0;
    float prevKeyTime = 0;
    CFMatrix4 output = g_IdentityMatrix;
    float timeStep = 0;
    std::int32_t positionOrder = 0;
    std::int32_t angleOrder = 0;
    std::int32_t rotationMode = kHeading;
    std::uint8_t active = 0;
    std::uint8_t changed = 0;
    CTrajectoryController* controller = nullptr;
};

class CTrajectoryController {
public:
    CTrajectoryController();
    virtual ~CTrajectoryController();
    CTrajectoryController(const CTrajectoryController&) = delete;
    CTrajectoryController& operator=(const CTrajectoryController&) = delete;

    virtual void SetTrajectory(CTrajectory* t);
    virtual void OnDetach() = 0;
    virtual void Commit();
    virtual void StepKeys();
    virtual void Step();
    virtual void Update();
    virtual void OnRotationChanged() {}
    virtual void Activate();
    virtual void Evaluate();
    // A controller its owner steps itself is passed over by the frame loop's
    // hook passes.
    virtual bool TakesHookPasses() const { return true; }

    void SetActive(int flag);
    // At most 7 characters; null is ignored. Answers the characters copied.
    int SetName(const char* text);
    void SetClocks(CTimeSource* key, CTimeSource* display) {
        clock1 = key;
        clock2 = display;
    }

    char name[8];
    CTrajectory* trajectory = nullptr;
    std::int32_t active = 0;
    CTimeSource* clock1 = nullptr; // the key clock
    CTimeSource* clock2 = nullptr; // the display clock
};

// The frame loop's per-tick hook passes on a trajectory's controller: 1
// Commit, 2 StepKeys, 3 Step. Nothing without a trajectory or controller,
// or for a controller that takes no hook passes.
void TRAJECTORY_RunPass(CTrajectory* trajectory, int pass);

// Display-time offset of clock 2 from clock 1 in key intervals (units per
// display unit of clock 1); NaN without both clocks or a rate.
float TRAJECTORY_DisplayOffset(CTimeSource* clock1, CTimeSource* clock2);

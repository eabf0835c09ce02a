// Where each actor is heading for, refreshed every tick by the AI post step,
// and the meeting of two actors on the predicted puck path.
#pragma once

#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;

class CAIPrediction {
public:
    CAIObject* owner = nullptr;
    std::uint8_t valid = 0; // 1 after an update of mode 0 or 2
    CAngle aim{0};
    CAngle targetDirection{0};
    CAngle motionDirection{0};

    void Init(CAIObject* actor); // owner set, angles 0, not valid
    // 0 a dressed player, 1 another player, 2 the puck, 3 handles 40..45.
    void Update(int mode);
};

// The prediction of a handle 0..46; null otherwise.
CAIPrediction* AI_GetPrediction(int handle);
// Every handle's prediction in order, by its mode.
void AI_UpdatePredictions();

struct PuckMeeting {
    CFVector3 position{0, 0, 0};
    CAngle angle{0}; // from b's heading to the direction from b to a
    std::int32_t ticks = 0;
};
void PUCKPATH_PredictMeeting(PuckMeeting* out, const CAIObject* a, const CAIObject* b,
                             bool keepHeight);

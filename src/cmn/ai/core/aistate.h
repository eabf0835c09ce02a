// The skating states' shared base. Its process-wide speed values are set
// here; the states themselves grow on this class.
#pragma once

class CAISkateState {
public:
    // Per tick, shared by every skating state.
    static float s_ReferenceTopSpeed; // 55.0 until the first SetSpeedConstants
    static float s_HardBraking;
    static float s_SoftBraking;      // reference / (30 x 2.75)
    static float s_HardAcceleration; // reference / (30 x 0.85)

    // The reference from the faster side's top speed, then the braking and
    // acceleration values from it.
    static void SetSpeedConstants();
    // The values a fresh glide state starts with (reference 55.0).
    static void SetReference(float reference);
};

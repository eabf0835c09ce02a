// The skating states' shared base: its process-wide speed values. The
// states themselves grow on this class.
#pragma once

class CAISkateState {
public:
    // Per tick, shared by every skating state.
    static float s_referenceTopSpeed; // 55.0 until the first SetSpeedConstants
    static float s_hardBraking;
    static float s_softBraking;      // reference / (30 x 2.75)
    static float s_hardAcceleration; // reference / (30 x 0.85)

    // From the tuning record's speeds: the higher of the two sides' top
    // skating speeds as the reference, and the braking derived from it.
    static void SetSpeedConstants();
};

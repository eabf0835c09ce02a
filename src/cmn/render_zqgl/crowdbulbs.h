// The crowd camera flashes: the rate at which the stands flash, which the
// bulbs' drawing reads each frame (0 stops the burst).
#pragma once

class CHRCrowdBulbs {
public:
    static void SetFlashRate(float rate);
    static float GetFlashRate();
};

// The crowd camera flashes: a render object hung right after the glass
// group, and the rate at which the stands flash, which the bulbs' drawing
// reads each frame (0 stops the burst). The flashes' drawing comes with the
// crowd.
#pragma once

#include "lib/zqgl/render_obj.h"

class CHRCrowdBulbs : public CRenderObj {
public:
    static void SetFlashRate(float rate);
    static float GetFlashRate();
};

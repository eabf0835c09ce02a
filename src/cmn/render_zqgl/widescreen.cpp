/*
 * Start picks a direction by comparing the target with the current height, and Update moves by
 * rate times dt, clamping at the target so that a long frame cannot overshoot.
 */
#include "cmn/render_zqgl/widescreen.h"

void CWideScreenFader::Start(float t, float r) {
    target = t;
    state = t > current ? 1 : t < current ? 2 : 0;
    rate = r;
}

void CWideScreenFader::Update(float dt) {
    if (rate == 0) {
        current = target;
        state = 0;
        return;
    }
    const float step = rate * dt;
    if (state == 1) {
        current += step;
        if (current >= target) {
            current = target;
            state = 0;
        }
    } else if (state == 2) {
        current -= step;
        if (current <= target) {
            current = target;
            state = 0;
        }
    }
}

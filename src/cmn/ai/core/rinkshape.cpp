/*
 * Answers where a point lies against the boards and how deep a circle reaches into them, from the
 * dimensions AIARENA_Get returns. A caller first gets a zone from RINK_Region and passes it to the
 * distance and height functions, which trust it and do not check it against the point.
 */
#include "cmn/ai/core/rinkshape.h"

#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"

namespace {
constexpr float kNoContact = 1.0e9f;

float absf(float v) {
    return v < 0 ? -v : v;
}
} // namespace

std::int32_t RINK_Region(float x, float z, float margin) {
    const RinkDimensions& r = AIARENA_Get();
    const float cx = r.halfwidth - RINK_CORNER_RADIUS;
    const float cz = r.halflength - RINK_CORNER_RADIUS;
    // A 45 degree point of the corner arc, drawn in by the margin: with margin 0 the clear
    // rectangle extends 960 x 0.707, about 679, beyond the arc centres.
    const float inset = (RINK_CORNER_RADIUS - margin) * 0.707f;
    if (absf(x) < cx + inset && absf(z) < cz + inset)
        return 4;
    const std::int32_t column = x >= cx ? 0 : (x < -cx ? 2 : 1);
    const std::int32_t row = z > cz ? 0 : (z <= -cz ? 2 : 1);
    return 3 * row + column;
}

float RINK_BoardDistance(float x, float z, std::int32_t zone, float radius, CFVector3* normal) {
    const RinkDimensions& r = AIARENA_Get();
    const float W2 = r.halfwidth, L2 = r.halflength;
    const float cx = W2 - RINK_CORNER_RADIUS, cz = L2 - RINK_CORNER_RADIUS;
    CFVector3 n(0, 0, 0);
    float d = kNoContact;
    switch (zone) {
    case 0:
    case 2:
    case 6:
    case 8: {
        const float sx = (zone == 0 || zone == 6) ? cx : -cx;
        const float sz = zone < 3 ? cz : -cz;
        const float ex = x - sx, ez = z - sz;
        const float e = MATH_sqrt(ex * ex + ez * ez);
        // At the arc's centre no direction leads to the boards; leaving here avoids a division by
        // zero and reports no contact.
        if (e == 0)
            break;
        // With radius 12, a centre distance of 900 leaves 48 free, and 955 gives -7, a contact.
        d = RINK_CORNER_RADIUS - (e + radius);
        n = CFVector3(-ex / e, 0, -ez / e);
        break;
    }
    case 1:
        d = L2 - (radius + z);
        n = CFVector3(0, 0, -1);
        break;
    case 7:
        d = L2 + (z - radius);
        n = CFVector3(0, 0, 1);
        break;
    case 3:
        d = W2 - (radius + x);
        n = CFVector3(-1, 0, 0);
        break;
    case 5:
        d = W2 + (x - radius);
        n = CFVector3(1, 0, 0);
        break;
    default:
        break;
    }
    if (normal)
        *normal = n;
    return d;
}

float RINK_BoardHeight(std::int32_t zone, float z) {
    const float az = absf(z);
    // The bench side has boards without glass.
    if (zone == 3 && az >= 120.0f && az <= 1440.0f)
        return RINK_BOARD_TOP;
    return 552.0f;
}

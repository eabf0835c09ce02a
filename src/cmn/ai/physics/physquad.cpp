/*
 * Builds a flat four-corner patch and finds where a segment crosses it. PHYSQUAD_Set must come
 * first, as it derives the edges and normal the tests read. PHYSQUAD_IntersectSegment solves for
 * the crossing with the patch's plane, then passes that point to PHYSQUAD_Contains.
 */
#include "cmn/ai/physics/physquad.h"

#include "lib/platform/math/trig.h"

namespace {

void Sub(float out[3], const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Copy(float out[3], const float a[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i];
}

} // namespace

// The normal comes from the first three corners alone, so p3 must lie in their plane.
void PHYSQUAD_Set(PHYS_Quad* q, const float p0[3], const float p1[3], const float p2[3],
                  const float p3[3]) {
    const float* p[4] = {p0, p1, p2, p3};
    for (int k = 0; k < 4; ++k) {
        Copy(q->corner[k], p[k]);
        Sub(q->edge[k], p[(k + 1) & 3], p[k]);
    }
    Copy(q->p0, p0);
    Copy(q->e0, q->edge[0]);
    Copy(q->e1, q->edge[1]);
    const float* a = q->e0;
    const float* b = q->e1;
    q->rawNormal[0] = a[1] * b[2] - a[2] * b[1];
    q->rawNormal[1] = a[2] * b[0] - a[0] * b[2];
    q->rawNormal[2] = a[0] * b[1] - a[1] * b[0];
    const float len = MATH_sqrt(Dot(q->rawNormal, q->rawNormal));
    for (int i = 0; i < 3; ++i)
        q->normal[i] = len > 0.0f ? q->rawNormal[i] / len : q->rawNormal[i];
    q->scale = 1.0f;
}

bool PHYSQUAD_Contains(const float point[3], const PHYS_Quad* q) {
    for (int k = 0; k < 4; ++k) {
        float d[3];
        Sub(d, point, q->corner[k]);
        // Opposite edges run opposite ways, so each pair bounds a rectangle from both sides. The
        // negated test also rejects NaN.
        if (!(Dot(d, q->edge[k]) >= 0.0f))
            return false;
    }
    return true;
}

bool PHYSQUAD_IntersectSegment(const PHYS_Quad* q, const PHYS_Segment* s, float* t) {
    const float d = Dot(q->normal, s->displacement);
    if (d == 0.0f)
        return false;
    float toPlane[3];
    Sub(toPlane, q->p0, s->start);
    // With normal (0, 0, 1), 6 units to the plane and a z displacement of 12 give 0.5.
    const float at = Dot(q->normal, toPlane) / d;
    *t = at;
    if (at < 0.0f || at > 1.0f)
        return false;
    float point[3];
    for (int i = 0; i < 3; ++i)
        point[i] = s->start[i] + at * s->displacement[i];
    return PHYSQUAD_Contains(point, q);
}

// A planar four-corner patch with a segment-crossing test (the goal mouth).
#pragma once

struct PHYS_Quad {
    float p0[3];
    float e0[3];        // p1 - p0
    float e1[3];        // p2 - p1
    float normal[3];    // unit
    float rawNormal[3]; // e0 x e1
    float corner[4][3];
    float edge[4][3]; // corner k + 1 - corner k, around
    float scale;      // 1 after PHYSQUAD_Set
};

// A segment: its start and full displacement.
struct PHYS_Segment {
    float start[3];
    float displacement[3];
};

void PHYSQUAD_Set(PHYS_Quad* quad, const float p0[3], const float p1[3], const float p2[3],
                  const float p3[3]);
// (point - corner k) . edge k >= 0 for all four, tested in order.
bool PHYSQUAD_Contains(const float point[3], const PHYS_Quad* quad);
// t is written whenever the segment is not parallel to the plane.
bool PHYSQUAD_IntersectSegment(const PHYS_Quad* quad, const PHYS_Segment* segment, float* t);

// The rink's boards as an analytic shape: a rectangle of the rink's width
// and length with corners rounded at radius 960.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

constexpr float RINK_CORNER_RADIUS = 960.0f;
// The boards' own top; the glass stands above it where there is glass.
constexpr float RINK_BOARD_TOP = 168.0f;

// The board zone of a point: 3 x row + column, rows by z (0 at the positive
// end), columns by x (0 on the positive side); 4 is clear of the boards,
// taking the given margin into account.
std::int32_t RINK_Region(float x, float z, float margin);
// Depth of a circle of the given radius into the boards of its zone
// (negative when it reaches into them) and the boards' inward normal; a
// large positive depth when there is no contact to test.
float RINK_BoardDistance(float x, float z, std::int32_t zone, float radius, CFVector3* normal);
// Height of the boards, or of the glass above them, at a point of a zone.
float RINK_BoardHeight(std::int32_t zone, float z);

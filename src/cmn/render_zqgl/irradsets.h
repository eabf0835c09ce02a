// The four stored irradiance sets the player lighting may load in place of
// the computed ones ("Use Brisel Irradiance"; nothing selects them by default).
#pragma once

constexpr int kStoredIrradianceSets = 4;

// Set index (0..3; others give set 0) into out: 10 rows of four floats, the
// set turned slightly about x, divided by its divisor and tinted.
void IRRADIANCE_LoadSet(int index, float* out);

// The overlays' score box read out of a drawn frame: its underlay's colour
// and the digit a score cell shows, read at the seven segment centres of the
// in-game font's block digits (our writers' package and font).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// The underlay's colour as 0xRRGGBB.
std::uint32_t ClockUnderlayColour();

// Every colour channel of two 0xRRGGBB pixels within tolerance.
bool NearColour(std::uint32_t pixel, std::uint32_t colour, int tolerance);

// pixelAt answers the frame's 0xRRGGBB colour at a point in package units
// (the 640 x 480 screen centred on 0, 0, y down). A lit segment is the
// text's white, an unlit one the underlay's colour; "?" when a centre reads
// neither, or the lit segments make no digit.
std::string ClockDigit(const char* cell, const std::function<std::uint32_t(float, float)>& pixelAt);

} // namespace testsupport

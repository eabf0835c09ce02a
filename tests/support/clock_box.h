// The overlays' score box read out of a drawn frame: its underlay's colour
// and rectangle and the digit a score cell shows, read at the seven segment
// centres of the in-game font's block digits. Where things are comes from
// the clock package's committed text (the content tool's reader), not from
// the package the engine loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The underlay's colour as 0xRRGGBB.
std::uint32_t ClockUnderlayColour();
// The underlay's left, top, width and height in package units.
const float* ClockUnderlayRect();
// Where the text of a string object placed on the screen starts (its first
// glyph's top left), in package units; false for any other name.
bool ClockCell(const char* name, float* x, float* y);
// Every script name the clock package's objects carry.
const std::vector<std::string>& ClockScripts();

// The overlay packages' archive ("ugi/overlay.viv") built from their texts.
std::vector<std::uint8_t> OverlayPackageArchive();

// Every colour channel of two 0xRRGGBB pixels within tolerance.
bool NearColour(std::uint32_t pixel, std::uint32_t colour, int tolerance);

// pixelAt answers the frame's 0xRRGGBB colour at a point in package units
// (the 640 x 480 screen centred on 0, 0, y down). A lit segment is the
// text's white, an unlit one the underlay's colour; "?" when a centre reads
// neither, or the lit segments make no digit.
std::string ClockDigit(const char* cell, const std::function<std::uint32_t(float, float)>& pixelAt);

} // namespace testsupport

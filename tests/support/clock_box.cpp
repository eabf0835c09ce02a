/*
 * Reads Clock.fng once into a cached layout and answers from it: the underlay's colour and
 * rectangle, cell positions and script names. ClockDigit joins that layout with a drawn frame: it
 * samples the seven segment centres from a cell's position, turns them into a bit mask and looks
 * the mask up in the font's digit table. If the read fails, the test that first asks gets the
 * failure, and later callers see the empty layout.
 */
#include "support/clock_box.h"

#include "content/packages.h"
#include "fontgen/fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace testsupport {

namespace {

// The property block's words (packed colour blue, green, red, alpha; pivot;
// position; rotation; size) as the clock's text gives them.
constexpr int kColour = 0, kPositionX = 7, kPositionY = 8, kWidth = 14, kHeight = 15;
constexpr std::uint32_t kStringObject = 2;

// Copies the bits, because the property words hold floats as raw patterns; a cast would convert
// the integer's value instead.
float Float(std::uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

struct ClockLayout {
    std::uint32_t underlay = 0;
    float underlayRect[4] = {};
    std::map<std::string, std::pair<float, float>> cells;
    std::vector<std::string> scripts;
};

ClockLayout ReadClock() {
    ClockLayout out;
    fngwrite::PackageWriter clock;
    std::string error;
    if (!content::ReadPackage(content::DefaultPackageDir(), "Clock.fng", &clock, &error)) {
        ADD_FAILURE() << error;
        return out;
    }
    std::set<std::string> scripts;
    for (const fngwrite::Object& o : clock.objects) {
        for (const fngwrite::Script& s : o.scripts)
            if (scripts.insert(s.name).second)
                out.scripts.push_back(s.name);
        const std::vector<std::uint32_t>& p = o.properties;
        // Index kHeight is read below, so at least 16 words are needed. The scripts of a shorter
        // object have been collected by then.
        if (p.size() <= kHeight)
            continue;
        const float x = Float(p[kPositionX]), y = Float(p[kPositionY]);
        if (o.name == "UNDERLAY") {
            // Blue, green and red take one word each: 0x10, 0x20, 0x30 pack to 0x302010.
            out.underlay = p[kColour + 2] << 16 | p[kColour + 1] << 8 | p[kColour];
            const float w = Float(p[kWidth]), h = Float(p[kHeight]);
            // The position is the rectangle's centre: x 0 with width 100 gives left -50.
            const float rect[4] = {x - w / 2, y - h / 2, w, h};
            std::memcpy(out.underlayRect, rect, sizeof rect);
        } else if (o.type == kStringObject && std::fabs(x) <= 320 && std::fabs(y) <= 240) {
            // Cells placed off the screen are left out; a repeated name keeps its last position.
            out.cells[o.name] = {x, y};
        }
    }
    return out;
}

const ClockLayout& Clock() {
    static const ClockLayout layout = ReadClock();
    return layout;
}

} // namespace

std::uint32_t ClockUnderlayColour() {
    return Clock().underlay;
}

const float* ClockUnderlayRect() {
    return Clock().underlayRect;
}

// Leaves x and y untouched when it returns false.
bool ClockCell(const char* name, float* x, float* y) {
    const auto it = Clock().cells.find(name);
    if (it == Clock().cells.end())
        return false;
    *x = it->second.first;
    *y = it->second.second;
    return true;
}

const std::vector<std::string>& ClockScripts() {
    return Clock().scripts;
}

std::vector<std::uint8_t> OverlayPackageArchive() {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!content::BuildPackageArchive(content::DefaultPackageDir(), &bytes, &error))
        ADD_FAILURE() << error;
    return bytes;
}

bool NearColour(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    // Shifts 0, 8 and 16 cover the colour channels; the top byte is ignored.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string ClockDigit(const char* cell,
                       const std::function<std::uint32_t(float, float)>& pixelAt) {
    float x = 0, y = 0;
    if (!ClockCell(cell, &x, &y))
        return "no cell " + std::string(cell);
    // Bit s stands for segment s: only segments 0 and 2 lit give 1 | 4 = 5. The mask must equal a
    // table entry exactly.
    int lit = 0;
    for (int s = 0; s < 7; ++s) {
        const std::uint32_t p =
            pixelAt(x + fontgen::kSegmentCentre[s][0], y + fontgen::kSegmentCentre[s][1]);
        if (NearColour(p, 0xFFFFFF, 0x30))
            lit |= 1 << s;
        else if (!NearColour(p, ClockUnderlayColour(), 0x30))
            return "?";
    }
    for (int d = 0; d < 10; ++d)
        if (fontgen::kDigitSegments[d] == lit)
            return std::to_string(d);
    return "?";
}

} // namespace testsupport

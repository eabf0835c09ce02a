#include "support/clock_box.h"

#include "fontgen/fonts.h"
#include "ovartwrite/ovartwrite.h"

#include <cstdlib>

namespace testsupport {

std::uint32_t ClockUnderlayColour() {
    return ovartwrite::kUnderlayRed << 16 | ovartwrite::kUnderlayGreen << 8 |
           ovartwrite::kUnderlayBlue;
}

bool NearColour(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string ClockDigit(const char* cell,
                       const std::function<std::uint32_t(float, float)>& pixelAt) {
    float x = 0, y = 0;
    if (!ovartwrite::ClockCell(cell, &x, &y))
        return "no cell " + std::string(cell);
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

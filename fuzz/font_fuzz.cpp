// Feeds arbitrary bytes to the font checker; a font found sound must lay out
// any text without stepping outside its block.
#include "lib/platform/images/font.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    // A copy of exactly the given bytes, so that any read past them is caught.
    std::vector<std::uint8_t> block(data, data + size);
    if (FONT_problem(block.data(), std::uint32_t(size)))
        return 0;
    auto* font = reinterpret_cast<FONT*>(block.data());
    float x, y, w, h;
    FONT_measure(font, "Ab\n\xE0\x7F~ \x01\xFF", &x, &y, &w, &h);
    const std::uint16_t wide[] = {'a', 0x3B1, 10, 'Z', 0xFFFF, 0};
    FONT_measurewide(font, wide, &x, &y, &w, &h);
    FONT_draw(font, 1, 2, "kerning AV To\n");
    return 0;
}

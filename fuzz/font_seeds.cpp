// Writes seed files for the font fuzz target: the built-in font and a wide
// font with kerning runs.
#include "bytewrite/bytewrite.h"
#include "fontwrite/font_writer.h"
#include "lib/platform/images/fontbuiltin.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_builtin",
                         bytewrite::Bytes(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE));
    const std::vector<std::uint8_t> wide = fontwrite::FontWriter(true)
                                               .glyph('A')
                                               .glyph('V')
                                               .glyph(0x3B1)
                                               .kern('A', 'V', -2)
                                               .kern(0x3B1, 'A', 1)
                                               .build();
    bytewrite::WriteFile(dir + "/seed_wide", wide);
    return 0;
}

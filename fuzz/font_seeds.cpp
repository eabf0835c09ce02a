// Writes seed files for the font fuzz target: the built-in font and a wide
// font with kerning runs.
#include "lib/platform/images/fontbuiltin.h"

#include "support/font_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    write(dir + "/seed_builtin", FONT_builtindata, FONT_BUILTINSIZE);
    const std::vector<std::uint8_t> wide = testsupport::FontWriter(true)
                                               .glyph('A')
                                               .glyph('V')
                                               .glyph(0x3B1)
                                               .kern('A', 'V', -2)
                                               .kern(0x3B1, 'A', 1)
                                               .build();
    write(dir + "/seed_wide", wide.data(), wide.size());
    return 0;
}

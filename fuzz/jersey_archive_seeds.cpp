// Writes seed files for the jersey-archive fuzz target: the set-up's four
// bytes (each side's art, the uniform digits, the equipment bits), then a
// jersey archive holding what they name.
#include "charwrite/charwrite.h"
#include "seed_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Seed(std::uint8_t art0, std::uint8_t art1, std::uint8_t digits,
                               std::uint8_t equipment, const std::vector<int>& uniforms,
                               const std::vector<int>& logos) {
    std::vector<std::uint8_t> bytes = {art0, art1, digits, equipment};
    const auto archive = charwrite::BuildJerseysArchive(uniforms, logos);
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    // Side 1 with a logo (art 150, uniform 1500); two stock teams whose
    // uniform numbers sort the other way; one side's uniform missing.
    const bool ok = SEED_Write(dir + "/seed_logo", Seed(0, 150, 0x00, 1, {0, 1500}, {150})) &&
                    SEED_Write(dir + "/seed_stock", Seed(7, 3, 0x12, 200, {72, 31}, {})) &&
                    SEED_Write(dir + "/seed_missing", Seed(120, 4, 0x05, 77, {1200}, {120}));
    return ok ? 0 : 1;
}

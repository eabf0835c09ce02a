// Writes seed inputs for the pack decoder fuzz target: blocks made by both
// compressors from texts, runs and mixed bytes, in both header widths' forms.
#include "lib/platform/files/pack.h"
#include "seed_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::vector<std::vector<std::uint8_t>> inputs;
    const std::string text = "SPEED: 10, 20, 30 // the rink's tuning, the rink's tuning again\n";
    std::vector<std::uint8_t> t;
    for (int i = 0; i < 40; ++i)
        t.insert(t.end(), text.begin(), text.end());
    inputs.push_back(t);
    inputs.push_back(std::vector<std::uint8_t>(5000, 0xAA));
    // Literals and copies at every distance class, so that each command form
    // appears.
    std::vector<std::uint8_t> mixed(40000);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < mixed.size();) {
        x = x * 214013 + 2531011;
        if (i > 8 && (x & 0x10000)) {
            const std::size_t distance = 1 + (x >> 8) % std::min<std::size_t>(i, 32768);
            for (std::size_t k = 3 + (x >> 4) % 60; k && i < mixed.size(); --k, ++i)
                mixed[i] = mixed[i - distance];
        } else {
            mixed[i++] = std::uint8_t(x >> 16);
        }
    }
    inputs.push_back(mixed);
    inputs.push_back({1, 2, 3});
    int n = 0;
    for (const auto& in : inputs) {
        std::vector<std::uint8_t> out(PACK_maxpackedsize(in.size()));
        const std::uint32_t a = PACK_packto(in.data(), std::uint32_t(in.size()), out.data(), true);
        SEED_Write(std::string(argv[1]) + "/seed_thorough_" + std::to_string(n),
                   {out.begin(), out.begin() + a});
        const std::uint32_t b = PACK_packbuffer(in.data(), std::uint32_t(in.size()), out.data());
        SEED_Write(std::string(argv[1]) + "/seed_fast_" + std::to_string(n),
                   {out.begin(), out.begin() + b});
        ++n;
    }
    return 0;
}

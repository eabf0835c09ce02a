// Writes seed inputs for the UDP datagram fuzz target: a connect request
// followed by data datagrams with appended packets, a gap report and an
// acknowledgement.
#include "lib/platform/core/lebytes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void datagram(std::vector<std::uint8_t>& out, std::uint8_t source, std::uint32_t a, std::uint32_t b,
              const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> d(8);
    LE_store32(d.data(), a);
    LE_store32(d.data() + 4, b);
    d.insert(d.end(), payload.begin(), payload.end());
    while (d.size() % 3)
        d.push_back(0);
    out.push_back(source);
    out.push_back(20);
    out.push_back(std::uint8_t(d.size() / 3));
    out.insert(out.end(), d.begin(), d.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::vector<std::uint8_t> seed;
    datagram(seed, 8, 1, 0x1234, {});
    datagram(seed, 12, 101, 100, {'h', 'i'});
    datagram(seed, 8, 0x20000000 + 104, 101, {'c', 'b', 1, 'a', 'a', 2});
    datagram(seed, 8, 4, 102, {});
    datagram(seed, 8, 105, 102, {});
    datagram(seed, 9, 5, 0, {});
    datagram(seed, 8, 3, 0x1234, {});
    if (FILE* f = std::fopen((std::string(argv[1]) + "/seed_session").c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}

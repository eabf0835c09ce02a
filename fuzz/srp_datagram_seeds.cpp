// Writes a seed input for the SRP datagram fuzz target: a connect request,
// sequenced and unsequenced packets, acknowledgements and a disconnect.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void datagram(std::vector<std::uint8_t>& out, std::uint8_t source,
              const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> d = bytes;
    if (d.size() % 2)
        d.push_back(0);
    out.push_back(source);
    out.push_back(40);
    out.push_back(std::uint8_t(d.size() / 2));
    out.insert(out.end(), d.begin(), d.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::vector<std::uint8_t> seed;
    datagram(seed, 0, {0x10});
    datagram(seed, 8, {0x80, 'h', 'i'});
    datagram(seed, 8, {0x80, 'h', 'i'});
    datagram(seed, 12, {0x81, 'y', 'o'});
    datagram(seed, 0, {0xC0});
    datagram(seed, 9, {0x45, 'u'});
    datagram(seed, 0, {0x13});
    datagram(seed, 0, {0x14});
    if (FILE* f = std::fopen((std::string(argv[1]) + "/seed_session").c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}

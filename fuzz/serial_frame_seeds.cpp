// Writes a seed input for the serial frame fuzz target: line noise, a
// connect request, a data frame split over two pieces, a frame with a bad
// checksum and a gap report.
#include "lib/net/serwire.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One piece as the target reads it: a length byte (half the bytes), then
// the bytes, padded to an even count.
void piece(std::vector<std::uint8_t>& out, std::vector<std::uint8_t> bytes) {
    if (bytes.size() % 2)
        bytes.push_back('\n');
    out.push_back(std::uint8_t(bytes.size() / 2));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> frame(std::uint32_t a, std::uint32_t b, const std::string& data) {
    std::vector<std::uint8_t> f(data.size() + SERWIRE_OVERHEAD);
    SERWIRE_write(f.data(), int(f.size()), a, b, reinterpret_cast<const std::uint8_t*>(data.data()),
                  int(data.size()));
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::vector<std::uint8_t> seed;
    piece(seed, {'\r', '\n', 'N', 'O', ' ', 'C', 'A', 'R', 'R', 'I', 'E', 'R', '\r', '\n'});
    piece(seed, frame(1, 0x1234, ""));
    auto data = frame(101, 100, "a packet of data");
    piece(seed, std::vector<std::uint8_t>(data.begin(), data.begin() + 10));
    piece(seed, std::vector<std::uint8_t>(data.begin() + 10, data.end()));
    auto bad = frame(102, 100, "xyz");
    bad[13] ^= 1;
    piece(seed, bad);
    piece(seed, frame(4, 102, ""));
    if (FILE* f = std::fopen((std::string(argv[1]) + "/seed_line").c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}

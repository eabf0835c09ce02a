// Writes seed files for the controller-chain fuzz target: a ring size, then
// chains of the command format posted and popped (see the target's steps).
#include "bytewrite/bytewrite.h"

#include <string>
#include <vector>

namespace {

using bytewrite::Bytes;

// One message: length, flags, command, zero, payload.
Bytes message(std::uint8_t flags, std::uint8_t command, std::size_t payload) {
    Bytes m{std::uint8_t(4 + payload), flags, command, 0};
    for (std::size_t i = 0; i < payload; ++i)
        m.push_back(std::uint8_t(i * 7 + command));
    return m;
}

void post(Bytes& seed, const Bytes& chain) {
    seed.push_back(std::uint8_t(chain.size()));
    seed.insert(seed.end(), chain.begin(), chain.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    const std::uint8_t kPop = 0x80, kConsume = 0x40;

    Bytes lines{8};
    post(lines, message(0x01, 2, 0));
    post(lines, message(0x02, 6, 0));
    lines.push_back(kPop | kConsume);
    lines.push_back(kPop | 1); // a limit too small for the next chain
    lines.push_back(kPop | kConsume);
    bytewrite::WriteFile(dir + "/seed_lines", lines);

    Bytes chained{32};
    Bytes chain = message(0x81, 14, 4);
    Bytes second = message(0x82, 23, 28);
    chain.insert(chain.end(), second.begin(), second.end());
    post(chained, chain);
    post(chained, message(0x01, 27, 16));
    chained.push_back(kPop);
    chained.push_back(kPop | kConsume);
    chained.push_back(kPop | kConsume);
    bytewrite::WriteFile(dir + "/seed_chained", chained);

    Bytes setup{2}; // a small ring that fills
    post(setup, message(0x02, 22, 65));
    post(setup, message(0x01, 24, 4));
    post(setup, message(0x01, 22, 65));
    setup.push_back(kPop | kConsume);
    bytewrite::WriteFile(dir + "/seed_setup", setup);
    return 0;
}

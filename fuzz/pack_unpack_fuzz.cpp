// Feeds arbitrary bytes to every pack decoder, and packs them with both
// compressors to check that they come back unchanged.
#include "lib/platform/files/pack.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Decoders: the destination is exactly the size the header names, capped
    // so that a forged header cannot ask for gigabytes.
    const std::uint32_t named = PACK_unpackedsize(data, size);
    std::vector<std::uint8_t> out(std::min<std::uint32_t>(named, 1 << 20));
    PACK_unpack(data, size, out.data(), out.size());
    std::size_t used = 0;
    if (PACK_decode(out.data(), out.size(), data, size, &used) && used > size)
        std::abort();
    const std::uint32_t raw = PACK_rawsize(data, size);
    std::vector<std::uint8_t> rawout(std::min<std::uint32_t>(raw, 1 << 20));
    if (PACK_unpackraw(data, size, &used, rawout.data(), rawout.size()) && used > size)
        std::abort();

    // Round trip through both compressors.
    std::vector<std::uint8_t> packed(PACK_maxpackedsize(size));
    std::vector<std::uint8_t> back(size);
    const std::uint32_t n = PACK_packto(data, std::uint32_t(size), packed.data(), true);
    if (n > packed.size() || PACK_unpack(packed.data(), n, back.data(), back.size()) != size ||
        (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    const std::uint32_t m = PACK_packbuffer(data, std::uint32_t(size), packed.data());
    if (m > packed.size() || PACK_unpack(packed.data(), m, back.data(), back.size()) != size ||
        (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}

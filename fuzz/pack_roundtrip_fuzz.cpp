// Packs arbitrary bytes with both compressors and checks that they come back
// unchanged, and that the fast one gives the bytes of its plain walk. The decoders alone have their
// own target (pack_decode), whose inputs can grow freely.
#include "lib/platform/files/pack.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    // The fast compressor's chains change its speed, never its bytes.
    std::vector<std::uint8_t> plain(packed.size());
    if (PACK_packbufferplain(data, std::uint32_t(size), plain.data()) != m ||
        std::memcmp(plain.data(), packed.data(), m) != 0)
        std::abort();
    return 0;
}

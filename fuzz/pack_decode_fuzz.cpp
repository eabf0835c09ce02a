// Feeds arbitrary bytes to every pack decoder and to the scanner. Each decoder
// gets a destination of exactly the size the header names (capped, so that a
// forged header cannot ask for gigabytes) and one a byte short of it; the
// scanner must measure exactly what the decoder reads.
#include "lib/platform/files/pack.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Larger named sizes are decoded into a room this big, which must refuse
// them; megabyte rooms made every input cost milliseconds.
constexpr std::uint32_t kLargest = 1u << 16;

// Left uninitialised: clearing megabytes per input would be most of the work.
struct Room {
    explicit Room(std::uint32_t n) : size(std::min(n, kLargest)), bytes(new std::uint8_t[size]) {}
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint8_t* data() { return bytes.get(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t named = PACK_unpackedsize(data, size);
    if (named != PACK_unpackedsizeheader(data, size))
        std::abort();
    Room out(named);
    const std::uint32_t got = PACK_unpack(data, size, out.data(), out.size);
    if (got != 0 && got != named)
        std::abort();
    if (named > 0) {
        Room shorter(std::uint32_t(out.size - 1));
        if (PACK_unpack(data, size, shorter.data(), shorter.size) != 0)
            std::abort();
    }

    // The decoder without the type check, and the scanner beside it.
    std::size_t used = 0;
    const std::uint32_t decoded = PACK_decode(out.data(), out.size, data, size, &used);
    // (A block of size 0 decodes to 0 as a failure does: only used is bounded.)
    if (used > size)
        std::abort();
    const std::uint32_t length = PACK_packedlength(data, size);
    if (length > size || (decoded != 0 && length != used))
        std::abort();
    if (length != 0 && decoded != 0 && PACK_decode(out.data(), out.size, data, length, &used) == 0)
        std::abort(); // the block measured is the block decoded

    const std::uint32_t raw = PACK_rawsize(data, size);
    Room rawout(raw);
    if (PACK_unpackraw(data, size, &used, rawout.data(), rawout.size) && used > size)
        std::abort();
    return 0;
}

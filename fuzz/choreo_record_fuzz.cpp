// Feeds arbitrary bytes to the choreography record reader, copied into a
// block of exactly their size so that a read past the end is caught. A record
// it takes must pack again, and the packed record must read back to itself.
#include "cmn/ai/core/choreo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::size_t(CHOREO_MAX_RECORD) * 2)
        return 0;
    std::vector<std::uint8_t> block(data, data + size);
    static ChoreoFrame frame, again;
    if (!CHOREO_Decode(block.empty() ? nullptr : block.data(), std::int32_t(block.size()), &frame))
        return 0;
    std::vector<std::uint8_t> packed(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_Encode(frame, packed.data(), CHOREO_MAX_RECORD);
    if (n <= 0 || !CHOREO_Decode(packed.data(), n, &again))
        std::abort();
    std::vector<std::uint8_t> repacked(CHOREO_MAX_RECORD);
    const std::int32_t m = CHOREO_Encode(again, repacked.data(), CHOREO_MAX_RECORD);
    if (m != n || std::memcmp(packed.data(), repacked.data(), std::size_t(n)) != 0)
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to both check-file readers; what they keep must stay
// inside the tables' ranges.
#include "cmn/ai/team/defence/ccheck.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    // Exact copies, so that any read past the bytes is caught.
    std::vector<std::uint8_t> block(data, data + size);
    const int rows = CCHECK_ReadRows(block.data(), block.size());
    if (rows < 0 || rows > CCHECK_ROWS ||
        (rows > 0 && static_cast<std::size_t>(rows) * 20 + 12 > size))
        std::abort();
    const int filed = CCHECK_ReadReactions(block.data(), block.size());
    int total = 0;
    for (int c = 0; c < CCHECK_CLASSES; ++c) {
        const int n = CCHECK_GetBucketCount(c);
        if (n < 0 || n > CCHECK_BUCKET)
            std::abort();
        total += n;
        for (int i = 0; i < n; ++i) {
            const CheckReaction* r = CCHECK_GetReaction(c, i);
            if (!r || r->reactionClass != c || r->octant < 0 || r->octant > 7)
                std::abort();
        }
        for (int o = 0; o < 8; ++o)
            if (CCHECK_PickReaction(c, o) < 0)
                std::abort();
    }
    if (total != filed)
        std::abort();
    return 0;
}

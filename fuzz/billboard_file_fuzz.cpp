// Feeds arbitrary bytes to the billboard-flare reader; it must keep to the
// records the bytes hold and to the caller's array.
#include "cmn/render_zqgl/billboards.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    std::vector<std::uint8_t> block(data, data + size); // exact copy: overreads are caught
    std::vector<BillboardFlare> out(64);
    const int n = PBB_Read(block.data(), std::uint32_t(block.size()), out.data(), 64);
    if (size < 4 ? n != -1 : (n < 0 || n > 64 || std::size_t(n) * 24 + 4 > size))
        std::abort();
    for (int i = 0; i < n; ++i)
        if (out[i].range < 0.0f)
            std::abort();
    return 0;
}

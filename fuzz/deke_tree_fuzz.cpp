// Feeds arbitrary bytes to the deke tree reader, copied into a block of
// exactly their size so that a read past the end is caught. At most ten ids
// are kept, and a refused file leaves no tree behind.
#include "cmn/ai/team/offence/deke.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MATH_init();
    MEM_init();
    MEM_setuppools(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18))
        return 0;
    std::vector<std::uint8_t> block(data, data + size);
    const bool ok = DEKETREE_Read(block.empty() ? nullptr : block.data(), block.size());
    const AnimTree& tree = DEKETREE_Get();
    if (DEKETREE_IdCount() < 0 || DEKETREE_IdCount() > DEKE_MAX_IDS)
        std::abort();
    if (!ok && (tree.nodes || tree.links || tree.records))
        std::abort();
    for (std::int32_t i = 0; i < tree.nodeCount && i < 32; ++i) {
        AnimTreeQuery q{};
        q.key = tree.nodes[i].key;
        q.value = tree.nodes[i].rangeLow;
        AIANIMTREE_FindNode(&tree, &q);
        AIANIMTREE_FindLink(&tree, &q);
        AIANIMTREE_FindRecord(&tree, &q);
    }
    DEKETREE_Free();
    return 0;
}

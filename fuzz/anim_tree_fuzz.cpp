// Feeds arbitrary bytes to the animation-tree loader, copied into a block of
// exactly their size so that a read past the end is caught; a tree that loads
// answers node, record and link look-ups for keys taken from its own rows.
#include "cmn/ai/core/aianimtree.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MATH_init();
    MEM_init();
    MEM_setuppools(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t* copy = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (!copy)
        return 0;
    std::memcpy(copy, data, size);
    AnimTree tree;
    const std::uint8_t* pos = copy;
    if (AIANIMTREE_Load(&tree, &pos, copy + size)) {
        if (pos < copy || pos > copy + size)
            std::abort();
        for (std::int32_t i = 0; i < tree.nodeCount && i < 64; ++i) {
            const AnimTreeNode& n = tree.nodes[i];
            AnimTreeQuery q{};
            q.key = n.key;
            q.condition = n.condition;
            q.value = n.rangeLow;
            q.value2 = n.minimum;
            q.rangeOff = n.rangeOff;
            AIANIMTREE_FindNode(&tree, &q);
            AIANIMTREE_FindLink(&tree, &q);
            if (AIANIMTREE_FindRecord(&tree, &q) > tree.recordCount)
                std::abort();
        }
        for (std::int32_t i = 0; i < tree.recordCount && i < 64; ++i) {
            if (tree.records[i].variant > INT32_MAX - 2)
                continue;
            AnimTreeQuery q{};
            q.key = tree.records[i].key;
            q.value = tree.records[i].variant + 2;
            if (AIANIMTREE_FindRecord(&tree, &q) > i)
                std::abort(); // the record itself passes
        }
    } else if (tree.nodes || tree.links || tree.records || pos != copy) {
        std::abort();
    }
    AIANIMTREE_Free(&tree);
    std::free(copy);
    return 0;
}

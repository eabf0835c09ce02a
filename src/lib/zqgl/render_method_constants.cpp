/*
 * Keeps one arena block of constants and binds the address of each of its members to a name in the
 * symbol pool. Publish allocates, checks the range, fills and registers in that order; Withdraw
 * takes the names back, frees the block and clears the pointer. Both walk the same symbol table,
 * so the names removed are the names added. gBlock is the shared state, and null means nothing is
 * published.
 */
#include "lib/zqgl/render_method_constants.h"

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstddef>
#include <new>

namespace ZQGL {
namespace RenderMethodConstants {

namespace {

Block* gBlock = nullptr;

struct Symbol {
    const char* name;
    std::size_t offset;
};

// Each name pairs with the byte offset of its own member: gZeroOneTwoThree follows two groups of
// four floats, so it is bound to base + 32.
const Symbol kSymbols[] = {
    {"&ZQGL::RenderMethodConstants::gReflectionConstants", offsetof(Block, gReflectionConstants)},
    {"&ZQGL::RenderMethodConstants::gSkinningConstants", offsetof(Block, gSkinningConstants)},
    {"&ZQGL::RenderMethodConstants::gZeroOneTwoThree", offsetof(Block, gZeroOneTwoThree)},
    {"&ZQGL::RenderMethodConstants::gShadowColour", offsetof(Block, gShadowColour)},
    {"&ZQGL::RenderMethodConstants::gShadowProjectionMatrix",
     offsetof(Block, gShadowProjectionMatrix)},
    {"&ZQGL::RenderMethodConstants::gEnvMapConstants", offsetof(Block, gEnvMapConstants)},
    {"&ZQGL::RenderMethodConstants::gScreenInfo", offsetof(Block, gScreenInfo)},
    {"&ZQGL::RenderMethodConstants::gFogParameters", offsetof(Block, gFogParameters)},
};

} // namespace

Block* Get() {
    return gBlock;
}

bool Publish() {
    // A repeated Publish first drops the earlier block and its names; pointers taken from Get
    // before that are stale.
    Withdraw();
    void* memory = Alloc(sizeof(Block), "ZQGL::RenderMethodConstants");
    if (!memory)
        return false;
    // Loaded objects link to these by 32-bit arena addresses.
    if (!ARENA_contains(memory) ||
        !ARENA_contains(static_cast<char*>(memory) + sizeof(Block) - 1)) {
        Printf(0, "InitDevice - render-method constants are not in the arena\n");
        // gBlock does not hold this memory yet, so Withdraw could not release it later.
        Free(memory, sizeof(Block));
        return false;
    }
    // The values follow the member order of Block, so moving a member means moving its group here.
    gBlock = new (memory) Block{{1, -1, 1, 1},
                                {1, 2, 3, 4},
                                {0, 1, 2, 3},
                                {1, 0.01f, 0.01f, 0.01f},
                                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                {1, 0.25f, 0.5f, 0.75f},
                                {0, 0, 0, 0},
                                {0, 0, 0, 0}};
    Addr32 base = ARENA_toaddr(gBlock);
    for (const Symbol& s : kSymbols)
        GetSymbolPool().Add(s.name, base + Addr32(s.offset));
    PublishedBlocks::Add(base, sizeof(Block));
    return true;
}

void Withdraw() {
    if (!gBlock)
        return;
    for (const Symbol& s : kSymbols)
        GetSymbolPool().Remove(s.name);
    PublishedBlocks::Remove(ARENA_toaddr(gBlock));
    Free(gBlock, sizeof(Block));
    gBlock = nullptr;
}

} // namespace RenderMethodConstants
} // namespace ZQGL

/*
 * Holds the program-wide tables that loaded objects link against: the symbol pool, two type
 * registries and a list of published memory blocks. The pool's methods forward to its name table,
 * and Add supplies the two tag strings. The pool and the registries are built on the first call of
 * their getters and shared by later callers. The block list is separate, so adding a name to the
 * pool does not publish its block.
 */
#include "lib/zqgl/symbol_pool.h"

#include "lib/zqgl/hooks.h"

#include <vector>

namespace ZQGL {

namespace {

const char kEntryTag[] = "ZQGL::SymbolEntry";
const char kTableTag[] = "ZQGL::SymbolPool::mpSymbolTable";

std::uint32_t gDefaultCapacity = 256;

} // namespace

namespace PublishedBlocks {

namespace {
struct Block {
    Addr32 start;
    std::uint32_t bytes;
};
std::vector<Block> gBlocks;
} // namespace

void Add(Addr32 start, std::uint32_t bytes) {
    // Removing first keeps one entry per start address, so adding a block again replaces its size.
    Remove(start);
    if (start != 0 && bytes != 0)
        gBlocks.push_back({start, bytes});
}

void Remove(Addr32 start) {
    std::erase_if(gBlocks, [&](const Block& b) { return b.start == start; });
}

// The sums are made in 64 bits so that they cannot wrap. In a block of 0x100 bytes at 0x1000, 16
// bytes at 0x10F0 end at 0x1100 and fit; 17 do not.
bool Contains(Addr32 address, std::uint32_t bytes) {
    for (const Block& b : gBlocks)
        if (address >= b.start && uint64_t(address) + bytes <= uint64_t(b.start) + b.bytes)
            return true;
    return false;
}

} // namespace PublishedBlocks

std::uint32_t GetDefaultSymbolCapacity() {
    return gDefaultCapacity;
}

void SetDefaultSymbolCapacity(std::uint32_t capacity) {
    gDefaultCapacity = capacity;
}

const char* SymbolPool::Add(const char* name, Addr32 address) {
    return table_.Add(name, address, kEntryTag, kTableTag);
}

void SymbolPool::Remove(const char* name) {
    table_.Remove(name);
}

Addr32 SymbolPool::Find(const char* name, bool& found) const {
    return table_.Find(name, found);
}

void SymbolPool::Clear() {
    table_.Clear();
}

void SymbolPool::Destroy() {
    table_.Destroy();
}

void SymbolPool::SetDefaultCapacity(std::uint32_t capacity) {
    SetDefaultSymbolCapacity(capacity);
}

// The instances free nothing at exit: their memory belongs to the arena, which
// may be gone by the time static destructors run.
SymbolPool& GetSymbolPool() {
    static SymbolPool pool;
    return pool;
}

ObjectTypeRegistry& GetObjectTypeRegistry() {
    static ObjectTypeRegistry registry;
    return registry;
}

bool CoversRecord(const char* caller, const char* name, std::uint32_t size, std::uint32_t needed) {
    if (size >= needed)
        return true;
    Printf(0, "%s - %s: a record of %u bytes, %u needed\n", caller, name, size, needed);
    return false;
}

RuntimeAllocRegistry& GetRuntimeAllocRegistry() {
    static RuntimeAllocRegistry registry;
    return registry;
}

} // namespace ZQGL

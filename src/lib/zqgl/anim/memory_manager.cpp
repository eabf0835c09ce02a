/*
 * Hands out the animation module's memory and decides which object plays a record. Small blocks
 * and channel blocks are cut from one pool by a bump pointer and, once freed, wait on a list for
 * their class or kind. Channels of kinds 22 and 23 come from the general allocator instead and sit
 * in a side table keyed by record address, filled when a bank is bound and emptied when it is
 * dropped. Init must run before the pool is used, and Shutdown clears the side table before it
 * releases the pool.
 */
#include "lib/zqgl/anim/memory_manager.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/cycle_blend.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>

namespace ZQGLAnim {

namespace {

// The 32-bit block sizes by kind, the measure that DefaultPoolSize scales.
constexpr std::uint32_t kFittedBlockSize[kChannelKinds] = {20,  24, 20, 28, 44, 20, 128, 28,
                                                           128, 92, 32, 32, 32, 32, 24,  24,
                                                           20,  48, 64, 48, 48, 48, 24,  24};

constexpr std::uint32_t kClasses = 256;
constexpr std::uint32_t kHeader = 4; // a small block's size class

// The link overlays the first bytes of a free block, so a block's old contents are lost once it is
// freed.
struct FreeNode {
    FreeNode* next;
};

// `bump` splits the pool: below it lie blocks cut so far, in use or on a list, and above it
// untouched memory.
struct Pool {
    std::uint8_t* base = nullptr;
    std::uint32_t size = 0;
    std::uint8_t* bump = nullptr;
    FreeNode* classes[kClasses] = {};
    FreeNode* kinds[kChannelKinds] = {};
};

Pool gPool;
MemoryManager* gActive = nullptr;
MemoryManager* gOwned = nullptr;

// Kind-22/23 channels live beside their bank's image, not in it; refused
// records have an entry without a channel.
struct SideEntry {
    Addr32 bank;
    Channel* channel; // null: the record was refused
    int kind;
};
// Built at the first call, so it does not depend on the order in which static objects are set up.
// The key is the record's 32-bit arena address.
std::unordered_map<Addr32, SideEntry>& Side() {
    static std::unordered_map<Addr32, SideEntry> table;
    return table;
}

[[noreturn]] void Fatal(const char* what, std::uint32_t bytes) {
    DEBUG_fatal("ZQGLAnim::MemoryManager::%s - no block for a request of %u bytes (pool of %u, "
                "%u used)\n",
                what, bytes, gPool.size, gPool.base ? std::uint32_t(gPool.bump - gPool.base) : 0);
    std::abort(); // the debug stop returns only under a debugger
}

// Takes `bytes` at the bump pointer after padding it so that the address
// `offset` bytes in is 16-aligned (native objects with 8-byte pointers live
// here); the padding counts as used.
std::uint8_t* Cut(std::uint32_t bytes, std::uint32_t offset, const char* what,
                  std::uint32_t request) {
    if (!gPool.base)
        Fatal(what, request);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(gPool.bump) + offset;
    // For a small block with offset 4 and the bump pointer at 8 modulo 16, the sum is 12 and the
    // padding 4: the class word lands at 12 and the caller's block at 16.
    const std::uint32_t pad = std::uint32_t((16 - at % 16) % 16);
    const std::uint8_t* end = gPool.base + gPool.size;
    // The sum is made in 64 bits, so a huge request cannot wrap round and seem to fit.
    if (std::uint64_t(end - gPool.bump) < std::uint64_t(pad) + bytes)
        Fatal(what, request);
    std::uint8_t* block = gPool.bump + pad;
    gPool.bump = block + bytes;
    return block;
}

Channel* MakeSideChannel(int kind, const void* record) {
    void* block = ZQGL::Alloc(ChannelBlockSize(kind), "ZQGLAnim::AnimationBank channel");
    if (!block)
        return nullptr;
    Channel* channel = ConstructChannel(kind, block);
    channel->SetData(record);
    return channel;
}

void FreeSideChannel(Channel* channel) {
    if (!channel)
        return;
    // The kind gives the block size and must be read before the destructor ends the object.
    const int kind = channel->Kind();
    channel->~Channel();
    ZQGL::Free(channel, ChannelBlockSize(kind));
}

void AddSide(const void* record, Addr32 bank, int kind) {
    const Addr32 key = ARENA_toaddr(record);
    // The first entry wins: a record met twice keeps its one channel, and a refused record stays
    // refused.
    if (Side().count(key))
        return;
    Channel* channel = MakeSideChannel(kind, record);
    if (!channel) {
        ZQGL::Printf(0, "ZQGLAnim::BindChannelData - out of memory for a kind-%d channel\n", kind);
        return;
    }
    Side().emplace(key, SideEntry{bank, channel, kind});
}

} // namespace

std::uint32_t DefaultPoolSize() {
    std::uint64_t scaled = 2ull * kFittedPoolSize;
    for (int kind = 0; kind < kChannelKinds; ++kind) {
        // Rounds up. If a kind's block grew from 20 to 64 bytes, it would ask for 300000 * 64 / 20
        // = 960000 bytes, which beats the 600000 the search starts from.
        const std::uint64_t need =
            (std::uint64_t(kFittedPoolSize) * ChannelBlockSize(kind) + kFittedBlockSize[kind] - 1) /
            kFittedBlockSize[kind];
        scaled = std::max(scaled, need);
    }
    return std::uint32_t(scaled);
}

void MemoryManager::Init(std::uint32_t size) {
    gPool.size = size;
    gPool.base = static_cast<std::uint8_t*>(ZQGL::Alloc(size, "ZQGLAnim Memory Pool"));
    if (!gPool.base)
        ZQGL::Printf(0, "ZQGLAnim::MemoryManager::Init - no pool of %u bytes\n", size);
    // Runs even when the allocation failed: the bump pointer is then null, and the first Cut stops
    // with a fatal error.
    Reset();
}

void MemoryManager::Shutdown() {
    if (gPool.base)
        ZQGL::Free(gPool.base, gPool.size);
    // The free lists point into the released pool, so they are cleared along with it.
    gPool = Pool{};
}

// Forgets every pool block at once without running destructors, so no channel or small block taken
// earlier may be used afterwards. Side channels live outside the pool and are not affected.
void MemoryManager::Reset() {
    gPool.bump = gPool.base;
    std::fill(std::begin(gPool.classes), std::end(gPool.classes), nullptr);
    std::fill(std::begin(gPool.kinds), std::end(gPool.kinds), nullptr);
}

std::uint32_t MemoryManager::UsedBytes() const {
    return std::uint32_t(gPool.bump - gPool.base);
}

std::uint32_t MemoryManager::FreeBytes() const {
    return gPool.size - UsedBytes();
}

void* MemoryManager::Alloc(std::uint32_t size) noexcept {
    if (size >= kMaxSmallRequest)
        Fatal("Alloc", size);
    // A class holds 16 * c + 16 bytes, more than any size that maps to it: 40 bytes give class 2
    // with 48 bytes, and 48 give class 3 with 64. The largest request, 4095, gives class 255.
    const std::uint32_t c = (size >> 4) & 0xFF;
    if (FreeNode* head = gPool.classes[c]) {
        gPool.classes[c] = head->next;
        return head;
    }
    std::uint8_t* block = Cut(16 * c + 16 + kHeader, kHeader, "Alloc", size);
    LE_store32(block, c);
    return block + kHeader;
}

void MemoryManager::Free(void* block) {
    if (!block)
        return;
    // The class word lies in front of the block, where the list link does not overwrite it, so a
    // reused block needs no new header. The pointer must be one that Alloc returned.
    const std::uint32_t c = LE_load32(static_cast<std::uint8_t*>(block) - kHeader);
    auto* node = static_cast<FreeNode*>(block);
    node->next = gPool.classes[c & 0xFF];
    gPool.classes[c & 0xFF] = node;
}

void* MemoryManager::AllocChannelBlock(std::uint16_t kind) noexcept {
    if (kind >= kChannelKinds)
        Fatal("AllocChannelBlock", kind);
    // An empty list first gets one fresh block, so the code below can take the head in either
    // case. Kinds do not share blocks, even when their sizes are equal.
    if (!gPool.kinds[kind]) {
        auto* node = reinterpret_cast<FreeNode*>(
            Cut(ChannelBlockSize(kind), 0, "AllocChannelBlock", ChannelBlockSize(kind)));
        node->next = nullptr;
        gPool.kinds[kind] = node;
    }
    FreeNode* head = gPool.kinds[kind];
    gPool.kinds[kind] = head->next;
    return head;
}

void MemoryManager::FreeChannelBlock(std::uint16_t kind, void* block) {
    if (!block || kind >= kChannelKinds)
        return;
    auto* node = static_cast<FreeNode*>(block);
    node->next = gPool.kinds[kind];
    gPool.kinds[kind] = node;
}

Channel* MemoryManager::NewChannel(int kind) {
    if (kind < 0 || kind >= kChannelKinds)
        return nullptr;
    // Kinds 22 and 23 are built too: a bare block handed out as a channel
    // would crash the first caller that touched it.
    return ConstructChannel(kind, AllocChannelBlock(std::uint16_t(kind)));
}

Channel* MemoryManager::CreateChannel(const void* record) {
    if (!record)
        return nullptr;
    // First the side table: a refused record may lie outside its image.
    auto it = Side().find(ARENA_toaddr(record));
    if (it != Side().end())
        return it->second.channel; // null for a refused record
    const int kind = LE_load16(record);
    // Kinds 22 and 23 get their channels from binding; reaching this point means that the record
    // has no side entry.
    if (kind >= kChannelKinds || (kind >= 3 && kind <= 9) || kind == 22 || kind == 23) {
        ZQGL::Printf(0,
                     "ZQGLAnim::MemoryManager::CreateChannel - no channel for an unbound record "
                     "of kind %d\n",
                     kind);
        return nullptr;
    }
    Channel* channel = NewChannel(kind);
    channel->SetData(record);
    return channel;
}

void MemoryManager::DestroyChannel(Channel* channel) {
    if (!channel)
        return;
    const int kind = channel->Kind();
    if (kind == 22 || kind == 23)
        return; // it belongs to its bank
    // FreeChannelBlock writes its link into the object, so the destructor has to run first.
    channel->~Channel();
    FreeChannelBlock(std::uint16_t(kind), channel);
}

void MemoryManager::BindChannelData(const void* record, Addr32 bank) {
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    switch (LE_load16(bytes)) {
    // A kind-15 record lists child records, which may themselves be of kind 15; null children are
    // skipped.
    case 15: {
        const std::uint16_t children = LE_load16(bytes + 8);
        for (int i = children - 1; i >= 0; --i)
            if (const void* child = ARENA_toptr(LE_load32(bytes + 12 + 4 * i)))
                BindChannelData(child, bank);
        break;
    }
    case 22:
        // The embedded record gets an entry under its own address, because Evaluate looks it up
        // separately. One record with an embedded part therefore adds two entries.
        AddSide(record, bank, 22);
        if (const void* sub = ARENA_toptr(LE_load32(bytes + 16)))
            AddSide(sub, bank, 23);
        break;
    case 23:
        AddSide(record, bank, 23);
        break;
    default:
        break; // kind 0's codes are dispatched when it samples
    }
}

MemoryManager* GetMemoryManager() {
    return gActive;
}

// Null means either that the record is unknown or that it was refused.
Channel* FindBoundChannel(const void* record) {
    auto it = Side().find(ARENA_toaddr(record));
    return it == Side().end() ? nullptr : it->second.channel;
}

std::size_t BoundEntryCount() {
    return Side().size();
}

namespace detail {

// Replaces an existing entry and destroys its channel, so pointers to that channel must not be
// used afterwards. The bank is kept so that DropBankEntries removes the mark too.
void RefuseRecord(const void* record, Addr32 bank) {
    auto it = Side().find(ARENA_toaddr(record));
    if (it != Side().end())
        FreeSideChannel(it->second.channel);
    Side().insert_or_assign(ARENA_toaddr(record), SideEntry{bank, nullptr, -1});
}

void DropBankEntries(Addr32 bank) {
    for (auto it = Side().begin(); it != Side().end();) {
        if (it->second.bank == bank) {
            FreeSideChannel(it->second.channel);
            // Erasing invalidates the current iterator, so the loop goes on from the one that
            // erase returns.
            it = Side().erase(it);
        } else {
            ++it;
        }
    }
}

void DropAllEntries() {
    for (auto& entry : Side())
        FreeSideChannel(entry.second.channel);
    Side().clear();
}

} // namespace detail

void Init(std::uint32_t poolSize, int) {
    // A second call changes nothing, not even the pool size.
    if (gActive)
        return; // started already
    void* memory = ZQGL::Alloc(sizeof(MemoryManager), nullptr);
    if (!memory) {
        DEBUG_fatal("ZQGLAnim::Init - no memory for the manager\n");
        std::abort();
    }
    // The manager is built in place in a raw block, which is why Shutdown calls its destructor by
    // hand and frees the block with the same size.
    gOwned = gActive = new (memory) MemoryManager;
    SetReverseStepping(true);
    gActive->Init(poolSize);
    ZQGL::GetObjectTypeRegistry().Register("AnimationBank", BindAnimationBank, DropAnimationBank);
}

// The type is unregistered before its banks go. The pool must be released while the manager still
// exists, since that is a call on the manager itself; without an earlier Init both of those steps
// are skipped.
void Shutdown() {
    ZQGL::GetObjectTypeRegistry().Unregister("AnimationBank");
    detail::DropAllEntries();
    DropAllBanks();
    FreeScratchPoses();
    if (gActive)
        gActive->Shutdown();
    if (gOwned) {
        gOwned->~MemoryManager();
        ZQGL::Free(gOwned, sizeof(MemoryManager));
    }
    gOwned = gActive = nullptr;
}

} // namespace ZQGLAnim

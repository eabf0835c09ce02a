/*
 * Sends the render layer's allocations to the platform heaps and keeps a running count of blocks
 * and bytes. One static instance serves the whole program; once installed, RENDER_FreeTagged
 * reaches it through CRender rather than directly.
 */
#include "cmn/render_zqgl/rensys_allocator.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/core/print.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>

namespace {

CRenSysAllocator gAllocator;

} // namespace

void* CRenSysAllocator::Alloc(const char* tag, std::size_t size, std::int32_t flags) noexcept {
    // With nothing pushed, flags of 0 pick the bottom entry, 1024; the heap then gets 1024 | 2 |
    // 0x400, which is 1026.
    std::uint32_t pool = flags == -1 ? 0u : flags == 0 ? stack_[index_] : std::uint32_t(flags);
    void* block = MEM_alloc(tag, size, pool | 2 | 0x400);
    // Only blocks handed out are counted, so that a failure leaves the
    // statistics true.
    if (block != nullptr) {
        ++blocks_;
        bytes_ += std::int64_t(size);
    }
    return block;
}

void CRenSysAllocator::Free(void* block) {
    if (block == nullptr)
        return;
    --blocks_;
    // The heap can tell the size only while the block exists, so this comes before the free.
    bytes_ -= HEAP_blocksize(block);
    HEAP_free(block);
}

void CRenSysAllocator::Print(const char* text) {
    std::printf("%s", text);
}

void CRenSysAllocator::Assert(const char* text, bool ok) {
    if (!ok)
        DEBUG_fatal("%s", text);
}

std::int32_t CRenSysAllocator::PushPool(std::uint32_t flags) {
    Assert("RenSys Overflow", index_ < 4);
    // A debugger may resume the stop: the stack still takes no fifth entry.
    if (index_ >= 4)
        return index_;
    // The index moves first, so pushes fill entries 1 to 4 and the bottom entry is never
    // overwritten.
    stack_[++index_] = flags;
    return index_;
}

void CRenSysAllocator::PopPool() {
    Assert("RenSys Underflow", index_ > 0);
    if (index_ > 0)
        --index_;
}

CRenSysAllocator& RENDER_SysAllocator() {
    return gAllocator;
}

void RENDER_InstallSysAllocator() {
    RENDER_InstallAllocator(&gAllocator);
}

void RENDER_FreeTagged(void* block) {
    CRender::GetAllocator()->Free(block);
}

/*
 * Holds the render layer's single allocator pointer, which starts at a built-in default and can be
 * swapped at run time. The default takes blocks from heap 0, keeps running totals of bytes and
 * blocks, and has a small pool stack that does not influence where its blocks come from.
 */
#include "lib/cmn/render_zqgl/render_allocator.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>

namespace {

CRenderDefaultAllocator gDefault;
IRenderAllocator* gAllocator = &gDefault;

} // namespace

void* CRenderDefaultAllocator::Alloc(const char* tag, std::size_t size, std::int32_t) noexcept {
    // Pools are the game's business: the default keeps everything in heap 0.
    void* block = MEM_alloc(tag, size, 0);
    if (block != nullptr) {
        bytes_ += std::int64_t(size);
        ++blocks_;
    }
    return block;
}

void CRenderDefaultAllocator::Free(void* block) {
    if (block == nullptr)
        return;
    bytes_ -= HEAP_blocksize(block);
    --blocks_;
    HEAP_free(block);
}

void CRenderDefaultAllocator::Print(const char* text) {
    std::fputs(text, stdout);
}

void CRenderDefaultAllocator::Assert(const char* text, bool ok) {
    if (!ok)
        std::fprintf(stderr, "%s\n", text);
}

std::int32_t CRenderDefaultAllocator::PushPool(std::uint32_t pool) {
    if (top_ >= 4) {
        Assert("CRenderDefaultAllocator::PushPool - pool stack full", false);
        return top_;
    }
    // Incrementing first leaves entry 0 as the base that no push overwrites, so GetCurrentPool has
    // an entry to read when nothing is pushed; four pushes fill entries 1 to 4.
    pools_[++top_] = pool;
    return top_;
}

void CRenderDefaultAllocator::PopPool() {
    if (top_ <= 0) {
        Assert("CRenderDefaultAllocator::PopPool - pool stack empty", false);
        return;
    }
    --top_;
}

void RENDER_InstallAllocator(IRenderAllocator* allocator) {
    gAllocator = allocator != nullptr ? allocator : &gDefault;
}

IRenderAllocator* CRender::GetAllocator() {
    return gAllocator;
}

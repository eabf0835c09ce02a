// The game's render-system allocator: every allocation of the render layer
// goes to the platform heaps with the pool flags on top of its own small
// pool stack, and is counted.
#pragma once

#include "lib/cmn/render_zqgl/render_allocator.h"

#include <cstdint>

class CRenSysAllocator final : public IRenderAllocator {
public:
    // Flags -1 mean none, 0 the flags on top of the stack; the block comes
    // from the heaps with 2 and 0x400 added.
    void* Alloc(const char* tag, std::size_t size, std::int32_t flags) noexcept override;
    void Free(void* block) override;
    void Print(const char* text) override;
    // The debug stop when ok is false.
    void Assert(const char* text, bool ok) override;
    std::uint32_t GetPoolFlags() override { return 2; }
    std::int64_t GetTotalBytes() override { return bytes_; }
    std::int32_t GetBlockCount() override { return blocks_; }
    // "RenSys Overflow" past 4 pushes; the push is refused. Returns the index.
    std::int32_t PushPool(std::uint32_t flags) override;
    // "RenSys Underflow" at the bottom; the bottom entry stays.
    void PopPool() override;
    std::uint32_t GetCurrentPool() override { return stack_[index_]; }
    std::int32_t GetStackIndex() const { return index_; }

private:
    std::int32_t blocks_ = 0;
    std::int64_t bytes_ = 0;
    std::uint32_t stack_[5] = {1024, 0, 0, 0, 0};
    std::int32_t index_ = 0; // 0..4
};

// The one allocator of the program.
CRenSysAllocator& RENDER_SysAllocator();
// Makes it the render layer's allocator (start-up).
void RENDER_InstallSysAllocator();
// Frees a block through the render layer's allocator.
void RENDER_FreeTagged(void* block);

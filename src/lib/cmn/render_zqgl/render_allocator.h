// The render layer's memory interface: one global allocator object through
// which the layer (and the graphics library's hooks) allocates. The layer
// installs a plain default; the game installs its own at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

class IRenderAllocator {
public:
    virtual ~IRenderAllocator() = default;
    // A block of size bytes labelled with the tag, or null. Pool -1 means
    // pool 0, 0 the allocator's current pool, any other value names the pool.
    virtual void* Alloc(const char* tag, std::size_t size, std::int32_t pool) noexcept = 0;
    // Accepts null.
    virtual void Free(void* block) = 0;
    virtual void Print(const char* text) = 0;
    // Stops the program with the text when ok is false.
    virtual void Assert(const char* text, bool ok) = 0;
    // Bits the layer adds to a pool number when it allocates shapes itself.
    virtual std::uint32_t GetPoolFlags() = 0;
    virtual std::int64_t GetTotalBytes() = 0;
    virtual std::int32_t GetBlockCount() = 0;
    // At most 4 pushed pools.
    virtual std::int32_t PushPool(std::uint32_t pool) = 0;
    virtual void PopPool() = 0;
    virtual std::uint32_t GetCurrentPool() = 0;
};

// The layer's default: heap 0 through the platform's allocator, a pool stack
// of 4 that refuses to overflow or underflow with a printed message.
class CRenderDefaultAllocator final : public IRenderAllocator {
public:
    void* Alloc(const char* tag, std::size_t size, std::int32_t pool) noexcept override;
    void Free(void* block) override;
    void Print(const char* text) override;
    void Assert(const char* text, bool ok) override;
    std::uint32_t GetPoolFlags() override { return 0; }
    std::int64_t GetTotalBytes() override { return bytes_; }
    std::int32_t GetBlockCount() override { return blocks_; }
    std::int32_t PushPool(std::uint32_t pool) override;
    void PopPool() override;
    std::uint32_t GetCurrentPool() override { return pools_[top_]; }

private:
    std::int64_t bytes_ = 0;
    std::int32_t blocks_ = 0;
    std::uint32_t pools_[5] = {};
    std::int32_t top_ = 0;
};

// Installs the allocator the layer uses from now on (null: the default).
void RENDER_InstallAllocator(IRenderAllocator* allocator);

// The animation module's memory: one fixed pool taken at start-up, small
// blocks by size class and channel blocks by kind, both on first-in-last-out
// free lists and never returned before shut-down; and the manager that makes,
// binds and destroys channels.
#pragma once

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

// The pool the game's 32-bit objects fitted, and the default that holds the
// same objects at their sizes here (see DefaultPoolSize).
constexpr std::uint32_t kFittedPoolSize = 300000;
// Small requests must stay below this (the size class is 8 bits).
constexpr std::uint32_t kMaxSmallRequest = 4096;

// The fitted size scaled by the largest growth of a channel block over its
// 32-bit size, and at least doubled for the pointer arrays the pool holds.
std::uint32_t DefaultPoolSize();

class MemoryManager {
public:
    virtual ~MemoryManager() = default;
    virtual void Init(std::uint32_t size);
    virtual void Shutdown();
    // Bump pointer minus pool base: freed blocks still count as used.
    virtual std::uint32_t UsedBytes() const;
    virtual std::uint32_t FreeBytes() const;
    // A block of class (size >> 4) & 0xFF; a request of 4096 bytes or more or
    // an exhausted pool is fatal.
    virtual void* Alloc(std::uint32_t size) noexcept;
    virtual void Free(void* block);
    virtual void* AllocChannelBlock(std::uint16_t kind) noexcept;
    virtual void FreeChannelBlock(std::uint16_t kind, void* block);
    // The channel that plays `record`: for kinds 22 and 23 the one object that
    // binding the bank made (the same each time), else a new one. Null for a
    // record that binding refused, or one of a kind that has no records.
    virtual Channel* CreateChannel(const void* record);
    // A constructed channel of kinds 0-23 in a fresh channel block; null for others.
    virtual Channel* NewChannel(int kind);
    virtual void DestroyChannel(Channel* channel);
    // One-time preparation of a checked record of the bank at `bank`.
    virtual void BindChannelData(const void* record, Addr32 bank);
    virtual void Reset();
};

// The manager all code calls through (null outside Init .. Shutdown).
MemoryManager* GetMemoryManager();

// Start-up: the manager, its pool of `poolSize` bytes, the "AnimationBank" type.
void Init(std::uint32_t poolSize, int unused);
void Shutdown();

// The bank-owned channel of a bound kind-22/23 record (a kind-22 record's
// sub-record included), or null.
Channel* FindBoundChannel(const void* record);
// Side entries (bank-owned channels and refused records) that exist now.
std::size_t BoundEntryCount();

namespace detail { // for the bank binder
// Marks a record that failed its checks: CreateChannel answers null for it.
void RefuseRecord(const void* record, Addr32 bank);
void DropBankEntries(Addr32 bank);
void DropAllEntries();
} // namespace detail

} // namespace ZQGLAnim

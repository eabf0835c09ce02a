// Bounds the engine holds content to. Every value region (pool block, scratch
// ring, constant, the null value) is followed by kValueSlack zero bytes, and
// no declared value is larger than kMaxValueSize, so a native that reads a
// value of its declared size from any value address stays inside memory.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kMaxValueSize = 256;
inline constexpr std::uint32_t kValueSlack = 256;
// Longest text a native reads from a value (the rest is cut).
inline constexpr std::uint32_t kMaxTextRead = kValueSlack - 1;
// The largest private block (and so the largest graph instance).
inline constexpr std::uint32_t kMaxBlockSize = 768;
// Actions one top-level queue processing runs before it drops the rest: a
// graph that loops without yielding is stopped here instead of hanging.
inline constexpr std::uint32_t kMaxActionsPerPass = 4096;
// Arguments of one function call (declared and extra), and the longest
// chain of calls whose arguments are calls: both bound the stack.
inline constexpr std::uint32_t kMaxArguments = 64;
inline constexpr std::uint32_t kMaxCallDepth = 32;

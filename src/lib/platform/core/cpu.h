// Processor detection: the feature flags that pick the block-memory routines,
// and the published record with the processor's name and speed.
#pragma once

#include <cstdint>

// What detection found; flags are 0 or non-zero (the environment overrides
// store their integer value as it is).
struct CpuFlags {
    std::int32_t mmx;
    std::int32_t sse;
    std::int32_t sse2;
    std::int32_t movnt; // non-temporal 8-byte stores
    std::int32_t k3d;   // 3DNow
    std::int32_t tsc;
    std::int32_t cmov;
    std::int32_t family6; // family 6 or later
    std::int32_t intel;
    std::int32_t amd;
    std::int32_t cyrix;
    std::int32_t centaur;
    std::int32_t family;
    std::int32_t model;
    std::int32_t stepping;
    std::int32_t processors;
    char vendor[13]; // 12 characters and a terminator
};

// The published copy, fields in the documented order.
struct CpuRecord {
    std::uint64_t speed; // Hz; 0 with every other field when unmeasurable
    char name[16];
    std::int32_t processors;
    char vendor[16];
    std::int32_t family;
    std::int32_t model;
    std::int32_t stepping;
    std::int32_t family6;
    std::int32_t intel;
    std::int32_t amd;
    std::int32_t cyrix;
    std::int32_t centaur;
    std::int32_t tsc;
    std::int32_t cmov;
    std::int32_t movnt;
    std::int32_t mmx;
    std::int32_t sse;
    std::int32_t sse2;
    std::int32_t k3d;
};

// Registers a, b, c, d of the cpuid leaves that detection reads. Extended
// leaves the processor lacks are left zero.
struct CpuidLeaves {
    std::uint32_t leaf0[4];
    std::uint32_t leaf1[4];
    std::uint32_t ext0[4]; // 0x80000000
    std::uint32_t ext1[4]; // 0x80000001
};

// Speed in Hz as 32 bits, 0xFFFFFFFF when it does not fit. Detects once;
// later calls republish the record.
std::uint32_t CPU_detect();
const CpuRecord& CPU_getrecord();
// Before the first detection: a run nobody watches may measure the speed with
// the thread asleep, on a processor whose time-stamp counter keeps its rate
// while it sleeps (the same speed without burning the rounds).
void CPU_setsleepingmeasure(bool sleeping);
namespace cpu_detail {
extern CpuFlags g_flags; // what CPU_flags reads
}
// The flags the block-memory routines choose by (all clear before detection).
// Inline: every block copy reads them.
inline const CpuFlags& CPU_flags() {
    return cpu_detail::g_flags;
}
// Replaces the flags that the block-memory routines see (tests pick a variant).
void CPU_setflags(const CpuFlags& flags);

// The steps of detection, apart so that they can be fed synthetic values.
CpuFlags CPU_decode(const CpuidLeaves& leaves, std::int32_t processors);
using CpuEnvFn = const char* (*)(const char* name);
// "ISMMX", "ISK3D", then "ISSSE", "ISSSE2", "ISMOVNT": each one set replaces
// its flag by its integer value.
void CPU_applyoverrides(CpuFlags& flags, CpuEnvFn getvar);
const char* CPU_name(const CpuFlags& flags);
// Five time-stamp differences over a fifth of a second each; the first is
// discarded. Returns the speed in Hz.
std::uint64_t CPU_pickspeed(const std::uint64_t diffs[5]);
// The five measured rounds and their pick, spinning or asleep through each
// round (asleep only counts right where the time-stamp counter keeps its rate).
std::uint64_t CPU_measurespeed(bool sleeping);

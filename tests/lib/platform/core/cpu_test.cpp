/*
 * Feeds hand-built CPUID results to the decoder and checks the flags, the processor name and the
 * block memory variant that follow from them, so the outcome doesn't depend on the machine.
 * Overrides read their variables through a function passed in, which here looks them up in a map.
 * The last tests run real detection and speed measurement on the machine itself.
 */
#include "lib/platform/core/cpu.h"

#include "lib/platform/memory/fastmem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr std::uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kTsc = 1u << 4,
                        kCmov = 1u << 15;

// The registers lie in the order EAX, EBX, ECX, EDX, but CPUID spells the vendor through EBX, EDX,
// ECX, so characters 4 to 7 go to slot 3 and 8 to 11 to slot 2. The vendor must have 12
// characters. The extended leaves stay zero, which means there are none.
CpuidLeaves leaves(const char* vendor, std::uint32_t signature, std::uint32_t edx) {
    CpuidLeaves l{};
    l.leaf0[0] = 1;
    std::memcpy(&l.leaf0[1], vendor, 4);
    std::memcpy(&l.leaf0[3], vendor + 4, 4);
    std::memcpy(&l.leaf0[2], vendor + 8, 4);
    l.leaf1[0] = signature;
    l.leaf1[3] = edx;
    return l;
}

// Stands in for the environment. A pointer from fake_env lasts only until the map changes.
std::map<std::string, std::string> g_env;
const char* fake_env(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

} // namespace

TEST(Cpu, DecodesAnIntelProcessor) {
    // The signature reads from the right: stepping 3, model 8, family 6.
    CpuFlags f = CPU_decode(leaves("GenuineIntel", 0x683, kMmx | kSse | kTsc | kCmov), 2);
    EXPECT_STREQ(f.vendor, "GenuineIntel");
    EXPECT_TRUE(f.intel);
    EXPECT_FALSE(f.amd);
    EXPECT_EQ(f.family, 6);
    EXPECT_EQ(f.model, 8);
    EXPECT_EQ(f.stepping, 3);
    EXPECT_TRUE(f.family6);
    EXPECT_TRUE(f.mmx && f.sse && f.tsc && f.cmov);
    EXPECT_FALSE(f.sse2);
    EXPECT_TRUE(f.movnt) << "SSE brings the non-temporal stores";
    EXPECT_EQ(f.processors, 2);
}

TEST(Cpu, ReadsTheAmdExtendedLeafOnlyForAmd) {
    CpuidLeaves l = leaves("AuthenticAMD", 0x621, kMmx | kTsc);
    // Reports that the extended feature leaf exists. Of its bits, 31 gives k3d and 22 gives movnt,
    // which here can't come from SSE because the processor has none.
    l.ext0[0] = 0x80000001u;
    l.ext1[3] = 1u << 31 | 1u << 22;
    CpuFlags amd = CPU_decode(l, 1);
    EXPECT_TRUE(amd.amd);
    EXPECT_TRUE(amd.k3d);
    EXPECT_TRUE(amd.movnt);

    // The feature bits are still set in ext1, so the false results show that the decoder checks
    // the highest leaf before using them.
    l.ext0[0] = 0x80000000u; // no extended leaf above the first
    CpuFlags bare = CPU_decode(l, 1);
    EXPECT_FALSE(bare.k3d);
    EXPECT_FALSE(bare.movnt);

    CpuidLeaves other = leaves("CentaurHauls", 0x621, 0);
    other.ext0[0] = 0x80000001u;
    other.ext1[3] = 1u << 31 | 1u << 22;
    CpuFlags c = CPU_decode(other, 1);
    EXPECT_TRUE(c.centaur);
    EXPECT_FALSE(c.k3d);
    EXPECT_FALSE(c.movnt);
}

TEST(Cpu, NamesTheProcessor) {
    struct Case {
        const char* vendor;
        int family;
        std::uint32_t edx;
        bool k3d;
        int processors;
        const char* name;
    };
    // For Intel, SSE2 decides before the family does: family 5 with SSE2 is a "Pentium4". A second
    // processor turns "AthlonXP" into "AthlonMP", an AMD family that is neither 5 nor 6 falls back
    // to "K6", and an unknown vendor to "Pentium".
    const Case cases[] = {
        {"GenuineIntel", 5, kMmx, false, 1, "Pentium"},
        {"GenuineIntel", 6, 0, false, 1, "PentiumPro"},
        {"GenuineIntel", 6, kMmx, false, 1, "Pentium2"},
        {"GenuineIntel", 6, kMmx | kSse, false, 1, "Pentium3"},
        {"GenuineIntel", 6, kMmx | kSse | kSse2, false, 1, "Pentium4"},
        {"GenuineIntel", 5, kSse2, false, 1, "Pentium4"},
        {"AuthenticAMD", 5, kMmx, false, 1, "K6"},
        {"AuthenticAMD", 5, kMmx, true, 1, "K6-2"},
        {"AuthenticAMD", 6, kMmx, true, 1, "Athlon"},
        {"AuthenticAMD", 6, kMmx | kSse, true, 1, "AthlonXP"},
        {"AuthenticAMD", 6, kMmx | kSse, true, 2, "AthlonMP"},
        {"AuthenticAMD", 15, kMmx | kSse | kSse2, false, 8, "K6"},
        {"CyrixInstead", 6, kMmx, false, 1, "Cyrix"},
        {"CentaurHauls", 6, kMmx, false, 1, "WinChip"},
        {"HygonGenuine", 6, kMmx | kSse, false, 1, "Pentium"},
    };
    for (const Case& c : cases) {
        // The family sits in bits 8 to 11 of the signature, so 15 is the largest that fits.
        CpuidLeaves l = leaves(c.vendor, static_cast<std::uint32_t>(c.family) << 8, c.edx);
        if (c.k3d) {
            l.ext0[0] = 0x80000001u;
            l.ext1[3] = 1u << 31;
        }
        EXPECT_STREQ(CPU_name(CPU_decode(l, c.processors)), c.name)
            << c.vendor << " family " << c.family;
    }
}

TEST(Cpu, OverridesPickTheBlockMemoryVariant) {
    // An SSE processor keeps its non-temporal stores when SSE is switched
    // off, and falls back to MMX when those go too.
    CpuFlags f = CPU_decode(leaves("GenuineIntel", 0x683, kMmx | kSse | kTsc), 1);
    // The same f goes through every step, so overrides add up. This one clears sse only; movnt was
    // set during decoding and stays.
    g_env = {{"ISSSE", "0"}};
    CPU_applyoverrides(f, fake_env);
    EXPECT_FALSE(f.sse);
    EXPECT_EQ(FASTMEM_variant(FASTMEM_COPY, f), FASTMEM_MOVNT);
    EXPECT_EQ(FASTMEM_variant(FASTMEM_CLEAR, f), FASTMEM_MOVNT);

    g_env = {{"ISSSE", "0"}, {"ISMOVNT", "0"}};
    CPU_applyoverrides(f, fake_env);
    EXPECT_EQ(FASTMEM_variant(FASTMEM_COPY, f), FASTMEM_MMX);

    // ISSSE and ISMOVNT are unset now, but their zeros from the earlier steps remain. With MMX
    // gone too, the plain variant is left, although k3d and sse2 are set.
    g_env = {{"ISMMX", "0"}, {"ISK3D", "1"}, {"ISSSE2", "3"}};
    CPU_applyoverrides(f, fake_env);
    EXPECT_EQ(FASTMEM_variant(FASTMEM_SET, f), FASTMEM_PLAIN);
    EXPECT_EQ(f.k3d, 1);
    EXPECT_EQ(f.sse2, 3) << "the value is stored as it is";

    CpuFlags before = f;
    g_env.clear();
    CPU_applyoverrides(f, fake_env);
    EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0) << "unset variables change nothing";
}

TEST(Cpu, PicksTheSecondSmallestMeasuredRound) {
    struct Case {
        std::uint64_t diffs[5];
        std::uint64_t speed;
    };
    // Zero rounds are skipped as well as the first, and the result is five times the second
    // smallest of the rest. In the first row 200, 300, 400 and 500 remain, giving 300 x 5 = 1500;
    // a single remaining round is used as it is.
    const Case cases[] = {
        {{1, 400, 300, 500, 200}, 300 * 5}, // the first round is discarded
        {{999, 0, 0, 700, 0}, 700 * 5},     // a single non-zero round
        {{999, 0, 0, 0, 0}, 0},             // no counter: nothing measured
        {{0, 600, 100, 0, 600}, 600 * 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPU_pickspeed(c.diffs), c.speed);
}

TEST(Cpu, DetectsThisMachine) {
    // An override set in the caller's environment would make the flags differ from what the
    // compiler's own check reports below. It must go before CPU_detect, which works only once.
    for (const char* name : {"ISMMX", "ISK3D", "ISSSE", "ISSSE2", "ISMOVNT"})
        unsetenv(name);
    std::uint32_t speed = CPU_detect();
    const CpuRecord& r = CPU_getrecord();
    ASSERT_GT(r.speed, 0u);
    // The record keeps the full speed; the returned value is capped at the largest 32-bit number.
    EXPECT_EQ(speed, r.speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : r.speed);
    EXPECT_EQ(CPU_detect(), speed) << "detection runs once";
#if defined(__x86_64__)
    EXPECT_EQ(r.sse2 != 0, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(r.sse != 0, __builtin_cpu_supports("sse") != 0);
    EXPECT_EQ(r.mmx != 0, __builtin_cpu_supports("mmx") != 0);
    EXPECT_STREQ(r.name, CPU_name(CPU_flags()));
    EXPECT_EQ(std::strlen(r.vendor), 12u);
#endif
}

#if defined(__x86_64__)
TEST(Cpu, MeasuringAsleepFindsTheSpeedSpinningFinds) {
    // Late wake-ups are scaled out: the two agree far closer than detail
    // levels are apart. A measurement the scheduler preempts is off by
    // chance, so one of three pairs must agree; a method that is off by
    // design misses in all three.
    double ratio = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double spinning = double(CPU_measurespeed(false));
        const double asleep = double(CPU_measurespeed(true));
        ASSERT_GT(spinning, 0.0);
        ratio = asleep / spinning;
        if (std::fabs(ratio - 1.0) <= 0.02)
            break;
    }
    // After three misses this reports the ratio of the last pair.
    EXPECT_NEAR(ratio, 1.0, 0.02);
}
#endif

/*
 * Detects the processor once and keeps the result in two forms: live flags that the block-memory
 * routines read, and a record for display. The first CPU_detect reads the cpuid leaves, decodes
 * them, applies the environment overrides, times the clock if there is a time-stamp counter, and
 * fills the record. The order matters, because the record and the processor name are built from
 * the overridden flags. Later calls only copy the stored record out again.
 */
#include "lib/platform/core/cpu.h"

#include "sys/processor.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Elsewhere the macro stays undefined and #if reads it as 0: detection then leaves the flags alone
// and reports speed 0.
#define HOCKEY_X86 1
#endif

namespace cpu_detail {
CpuFlags g_flags;
}

namespace {
using cpu_detail::g_flags;
CpuRecord g_record;
// What callers see: all zero until CPU_detect first copies g_record here.
CpuRecord g_published;
bool g_detected = false;
// Read only during the first detection, so setting it later has no effect.
bool g_sleepingMeasure = false;
std::uint32_t g_speed32 = 0;

constexpr int A = 0, B = 1, C = 2, D = 3;

bool vendor_is(const CpuFlags& f, const char* text) {
    return std::strcmp(f.vendor, text) == 0;
}

#if HOCKEY_X86
CpuidLeaves read_cpuid() {
    CpuidLeaves l{};
    auto query = [](std::uint32_t leaf, std::uint32_t* r) {
        __cpuid(leaf, r[A], r[B], r[C], r[D]);
    };
    query(0, l.leaf0);
    // Register A of leaf 0 holds the highest basic leaf; a leaf past the limit would return
    // unrelated data, so it stays zero instead. The extended range below has its own limit.
    if (l.leaf0[A] >= 1)
        query(1, l.leaf1);
    query(0x80000000u, l.ext0);
    if (l.ext0[A] > 0x80000000u)
        query(0x80000001u, l.ext1);
    return l;
}

// Rounds of 8 ms, scaled to the fifth of a second that CPU_pickspeed
// expects: the speed only picks the default detail level, and five rounds
// keep start-up within 40 ms.
constexpr std::int64_t kRoundsPerSecond = 125;

// Whether the time-stamp counter keeps its rate whatever the core's power
// state, so that it counts alike while the thread sleeps.
bool tsc_invariant() {
    std::uint32_t a, b, c, d;
    __cpuid(0x80000000u, a, b, c, d);
    if (a < 0x80000007u)
        return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d >> 8) & 1;
}

// Waits for the counter to tick over, then counts time-stamp ticks over one
// round, scaled to a fifth of a second.
std::uint64_t measure_round(bool sleeping) {
    std::int64_t start = sys::perf_counter();
    std::int64_t now;
    // Starting on a counter edge keeps a partly elapsed count out of the round.
    while ((now = sys::perf_counter()) == start) {
    }
    std::uint64_t t0 = __rdtsc();
    // With a counter of 10,000,000 per second a round is 80,000 counts, and the factor 125 / 5 =
    // 25 scales its ticks from 8 ms to 200 ms.
    const std::int64_t round = sys::perf_frequency() / kRoundsPerSecond;
    std::int64_t end = now + round;
    if (sleeping) {
        // The wake-up comes late by some microseconds: scale by the round's
        // true length rather than spin it out.
        sys::perf_sleep_until(end);
        const std::uint64_t ticks = __rdtsc() - t0;
        const std::int64_t elapsed = sys::perf_counter() - now;
        return std::uint64_t(double(ticks) * double(round) / double(elapsed)) *
               (kRoundsPerSecond / 5);
    }
    while (sys::perf_counter() < end) {
    }
    return (__rdtsc() - t0) * (kRoundsPerSecond / 5);
}
#endif

void fill_record(const CpuFlags& f, std::uint64_t speed) {
    g_record = CpuRecord{};
    // Speed 0 means no time-stamp counter or no usable round; the record then stays all zero, name
    // and vendor included.
    if (speed == 0)
        return; // nothing trustworthy to publish
    g_record.speed = speed;
    // The record was zeroed above, so copying at most 15 characters leaves a terminator.
    std::strncpy(g_record.name, CPU_name(f), sizeof g_record.name - 1);
    g_record.processors = f.processors;
    std::memcpy(g_record.vendor, f.vendor, sizeof f.vendor);
    g_record.family = f.family;
    g_record.model = f.model;
    g_record.stepping = f.stepping;
    g_record.family6 = f.family6;
    g_record.intel = f.intel;
    g_record.amd = f.amd;
    g_record.cyrix = f.cyrix;
    g_record.centaur = f.centaur;
    g_record.tsc = f.tsc;
    g_record.cmov = f.cmov;
    g_record.movnt = f.movnt;
    g_record.mmx = f.mmx;
    g_record.sse = f.sse;
    g_record.sse2 = f.sse2;
    g_record.k3d = f.k3d;
}

} // namespace

CpuFlags CPU_decode(const CpuidLeaves& l, std::int32_t processors) {
    CpuFlags f{};
    f.processors = processors;
    // The vendor text lies in registers B, D, C in that order: "Genu", "ineI", "ntel".
    std::memcpy(f.vendor + 0, &l.leaf0[B], 4);
    std::memcpy(f.vendor + 4, &l.leaf0[D], 4);
    std::memcpy(f.vendor + 8, &l.leaf0[C], 4);
    f.vendor[12] = 0;
    f.intel = vendor_is(f, "GenuineIntel");
    f.amd = vendor_is(f, "AuthenticAMD");
    f.cyrix = vendor_is(f, "CyrixInstead");
    f.centaur = vendor_is(f, "CentaurHauls");

    std::uint32_t a = l.leaf1[A], d = l.leaf1[D];
    // Only the base four-bit fields are taken, without the extended family and model: 0x306A9
    // gives family 6, model 10, stepping 9.
    f.family = (a >> 8) & 15;
    f.model = (a >> 4) & 15;
    f.stepping = a & 15;
    f.family6 = f.family >= 6;
    // These two bits are taken for AMD only, and only when the extended leaf was really read.
    if (f.amd && l.ext0[A] > 0x80000000u) {
        f.k3d = (l.ext1[D] >> 31) & 1;
        f.movnt = (l.ext1[D] >> 22) & 1; // AMD's extended MMX
    }
    f.sse2 = (d >> 26) & 1;
    f.mmx = (d >> 23) & 1;
    f.sse = (d >> 25) & 1;
    f.tsc = (d >> 4) & 1;
    f.cmov = (d >> 15) & 1;
    // SSE brings the non-temporal 8-byte store with it, whoever made the processor.
    if (f.sse)
        f.movnt = 1;
    return f;
}

// Runs after decoding, so each override stands alone: ISSSE set to 0 does not clear the movnt that
// SSE had switched on. Text that is not a number reads as 0 and clears the flag.
void CPU_applyoverrides(CpuFlags& f, CpuEnvFn getvar) {
    auto apply = [&](const char* name, std::int32_t& flag) {
        if (const char* v = getvar(name))
            flag = static_cast<std::int32_t>(std::strtol(v, nullptr, 10));
    };
    apply("ISMMX", f.mmx);
    apply("ISK3D", f.k3d);
    apply("ISSSE", f.sse);
    apply("ISSSE2", f.sse2);
    apply("ISMOVNT", f.movnt);
}

// The tests run from the newest feature down and the first match wins, so an Intel processor with
// SSE2 is "Pentium4" whatever its family. An AMD one without 3DNow is "K6" in the same way.
const char* CPU_name(const CpuFlags& f) {
    if (f.intel) {
        if (f.sse2)
            return "Pentium4";
        if (!f.family6)
            return "Pentium";
        if (f.mmx && f.sse)
            return "Pentium3";
        return f.mmx ? "Pentium2" : "PentiumPro";
    }
    if (f.amd) {
        if (!f.k3d)
            return "K6";
        if (!f.family6)
            return "K6-2";
        if (!f.sse)
            return "Athlon";
        return f.processors > 1 ? "AthlonMP" : "AthlonXP";
    }
    if (f.cyrix)
        return "Cyrix";
    if (f.centaur)
        return "WinChip";
    return "Pentium";
}

// Interruptions lengthen a round, so the low values are the better ones; taking the second lowest
// also guards against one that came out too short. Rounds of 900, 700, 0, 650 and 680 skip the
// first and the zero, leave 650 and 680, and return 680 * 5 = 3400. A single usable round is
// returned as it is, and none gives 0.
std::uint64_t CPU_pickspeed(const std::uint64_t diffs[5]) {
    // Smallest and second-smallest of the non-zero rounds after the first.
    std::uint64_t least = 0, second = 0;
    for (int i = 1; i < 5; ++i) {
        std::uint64_t d = diffs[i];
        if (d == 0)
            continue;
        if (least == 0 || d < least) {
            second = least;
            least = d;
        } else if (second == 0 || d < second) {
            second = d;
        }
    }
    return (second ? second : least) * 5;
}

std::uint64_t CPU_measurespeed(bool sleeping) {
#if HOCKEY_X86
    std::uint64_t diffs[5];
    for (std::uint64_t& diff : diffs)
        diff = measure_round(sleeping);
    return CPU_pickspeed(diffs);
#else
    (void)sleeping;
    return 0;
#endif
}

std::uint32_t CPU_detect() {
    if (!g_detected) {
        g_detected = true;
        std::uint64_t speed = 0;
#if HOCKEY_X86
        g_flags = CPU_decode(read_cpuid(), sys::processor_count());
        CPU_applyoverrides(g_flags,
                           [](const char* name) -> const char* { return std::getenv(name); });
        // Sleeping is allowed only when it was asked for and the counter keeps its rate; otherwise
        // the rounds spin.
        if (g_flags.tsc)
            speed = CPU_measurespeed(g_sleepingMeasure && tsc_invariant());
#endif
        // Only the returned value is capped; the record keeps all 64 bits.
        g_speed32 = speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(speed);
        fill_record(g_flags, speed);
    }
    g_published = g_record;
    return g_speed32;
}

void CPU_setsleepingmeasure(bool sleeping) {
    g_sleepingMeasure = sleeping;
}

const CpuRecord& CPU_getrecord() {
    return g_published;
}

// Changes the live flags alone: the record keeps what detection found. The first detection on x86
// overwrites flags set before it.
void CPU_setflags(const CpuFlags& flags) {
    g_flags = flags;
}

#include "lib/platform/memory/fastmem.h"

#include "lib/platform/core/cpu.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Non-temporal stores keep big blocks (textures, streams, file data) out of
// the cache. Below this size they cost time (measured: a 1 MiB fill half as
// fast), and the block likely fits the cache anyway.
constexpr std::size_t kStreamMin = 8 * 1024 * 1024;
// Below this the vector variants' longer alignment head costs more than
// their main loop saves.
constexpr std::size_t kVectorMin = 64;
// From here a cached copy uses the string move instruction (measured against
// 32-byte rounds).
constexpr std::size_t kStringMin = 8192;
// With 64-byte registers the rounds win for as long as source and destination
// fit the first-level cache together (48 KB on the processor measured: rounds
// 0.75-0.87 of the string move's time at 16-24 KB, 1.5-1.9 at 28-32 KB).
constexpr std::size_t kWidestStringMin = 26 * 1024;
// Below this the wide rounds store unaligned: the alignment head and its
// extra round cost more than the split stores (measured on 257 B-4 KB).
constexpr std::size_t kAlignMin = 4096;

template <class T> [[gnu::always_inline]] inline T load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> [[gnu::always_inline]] inline void store(u8* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Every variant has one shape: single byte, 2-byte and 4-byte pieces until the
// destination meets the variant's alignment, the variant's main loop, 8-byte
// pieces, then a 4-, 2- and 1-byte tail. Pieces go strictly upwards, which
// also makes a forward copy to a lower, overlapping destination safe.
template <class Ops> void run(u8* d, std::size_t n, std::uintptr_t align, Ops& ops) {
    std::size_t i = 0;
    auto misaligned = [&](std::uintptr_t mask) {
        return (reinterpret_cast<std::uintptr_t>(d + i) & mask) != 0;
    };
    if (misaligned(1) && n - i >= 1) {
        ops.put1(i);
        i += 1;
    }
    if (misaligned(2) && n - i >= 2) {
        ops.put2(i);
        i += 2;
    }
    while (misaligned(align - 1) && n - i >= 4) {
        ops.put4(i);
        i += 4;
    }
    i = ops.blocks(i, n);
    for (; n - i >= 8; i += 8)
        ops.put8(i);
    if (n - i >= 4) {
        ops.put4(i);
        i += 4;
    }
    if (n - i >= 2) {
        ops.put2(i);
        i += 2;
    }
    if (n - i >= 1)
        ops.put1(i);
}

struct PlainCopy {
    u8* d;
    const u8* s;
    void put1(std::size_t i) { d[i] = s[i]; }
    void put2(std::size_t i) { store(d + i, load<u16>(s + i)); }
    void put4(std::size_t i) { store(d + i, load<u32>(s + i)); }
    void put8(std::size_t i) { store(d + i, load<u64>(s + i)); }
    std::size_t blocks(std::size_t i, std::size_t n) {
        for (; n - i >= 32; i += 32) {
            u64 a = load<u64>(s + i), b = load<u64>(s + i + 8);
            u64 c = load<u64>(s + i + 16), e = load<u64>(s + i + 24);
            store(d + i, a);
            store(d + i + 8, b);
            store(d + i + 16, c);
            store(d + i + 24, e);
        }
        return i;
    }
};

struct PlainSet {
    u8* d;
    u32 pattern;
    void put1(std::size_t i) { d[i] = static_cast<u8>(pattern); }
    void put2(std::size_t i) { store(d + i, static_cast<u16>(pattern)); }
    void put4(std::size_t i) { store(d + i, pattern); }
    void put8(std::size_t i) { store(d + i, u64{pattern} | u64{pattern} << 32); }
    std::size_t blocks(std::size_t i, std::size_t n) {
        u64 v = u64{pattern} | u64{pattern} << 32;
        for (; n - i >= 32; i += 32) {
            store(d + i, v);
            store(d + i + 8, v);
            store(d + i + 16, v);
            store(d + i + 24, v);
        }
        return i;
    }
};

#if defined(__SSE2__)
// 8-byte non-temporal stores: 128 bytes per round, then 32-byte rounds.
struct MovntCopy : PlainCopy {
    bool stream;
    std::size_t blocks(std::size_t i, std::size_t n) {
        if (!stream)
            return PlainCopy::blocks(i, n);
        for (; n - i >= 128; i += 128)
            for (int k = 0; k < 128; k += 8)
                _mm_stream_si64(reinterpret_cast<long long*>(d + i + k),
                                load<long long>(s + i + k));
        for (; n - i >= 32; i += 32)
            for (int k = 0; k < 32; k += 8)
                _mm_stream_si64(reinterpret_cast<long long*>(d + i + k),
                                load<long long>(s + i + k));
        _mm_sfence();
        return i;
    }
};

struct MovntSet : PlainSet {
    bool stream;
    std::size_t blocks(std::size_t i, std::size_t n) {
        if (!stream)
            return PlainSet::blocks(i, n);
        long long v = static_cast<long long>(u64{pattern} | u64{pattern} << 32);
        for (; n - i >= 32; i += 32)
            for (int k = 0; k < 32; k += 8)
                _mm_stream_si64(reinterpret_cast<long long*>(d + i + k), v);
        _mm_sfence();
        return i;
    }
};

// 32 bytes per round as two 16-byte stores to an aligned destination,
// unaligned loads.
struct SseCopy : PlainCopy {
    bool stream;
    std::size_t blocks(std::size_t i, std::size_t n) {
        if (n - i < 32)
            return i;
        if (stream) {
            for (; n - i >= 32; i += 32) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
            }
            _mm_sfence();
        } else {
            for (; n - i >= 32; i += 32) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i), a);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
            }
        }
        return i;
    }
};

struct SseSet : PlainSet {
    bool stream;
    std::size_t blocks(std::size_t i, std::size_t n) {
        if (n - i < 32)
            return i;
        __m128i v = _mm_set1_epi32(static_cast<int>(pattern));
        if (stream) {
            for (; n - i >= 32; i += 32) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), v);
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), v);
            }
            _mm_sfence();
        } else {
            for (; n - i >= 32; i += 32) {
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i), v);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), v);
            }
        }
        return i;
    }
};
#endif

#if defined(__SSE2__)
using v128 = __m128i;
[[gnu::always_inline]] inline v128 vload(const u8* p) {
    return _mm_loadu_si128(reinterpret_cast<const v128*>(p));
}
[[gnu::always_inline]] inline void vstore(u8* p, v128 v) {
    _mm_storeu_si128(reinterpret_cast<v128*>(p), v);
}

// Copies of 2, 4 or 8 registers of W bytes, half from each end of the block
// (they may overlap in the middle); every load comes before the first store.
#define HOCKEY_COPY_ENDS2(LOAD, STORE, W)                                                          \
    do {                                                                                           \
        auto a_ = LOAD(s), z_ = LOAD(s + n - (W));                                                 \
        STORE(d, a_);                                                                              \
        STORE(d + n - (W), z_);                                                                    \
    } while (0)
#define HOCKEY_COPY_ENDS4(LOAD, STORE, W)                                                          \
    do {                                                                                           \
        auto a_ = LOAD(s), b_ = LOAD(s + (W));                                                     \
        auto y_ = LOAD(s + n - 2 * (W)), z_ = LOAD(s + n - (W));                                   \
        STORE(d, a_);                                                                              \
        STORE(d + (W), b_);                                                                        \
        STORE(d + n - 2 * (W), y_);                                                                \
        STORE(d + n - (W), z_);                                                                    \
    } while (0)
#define HOCKEY_COPY_ENDS8(LOAD, STORE, W)                                                          \
    do {                                                                                           \
        auto a_ = LOAD(s), b_ = LOAD(s + (W)), c_ = LOAD(s + 2 * (W)), e_ = LOAD(s + 3 * (W));     \
        auto w_ = LOAD(s + n - 4 * (W)), x_ = LOAD(s + n - 3 * (W));                               \
        auto y_ = LOAD(s + n - 2 * (W)), z_ = LOAD(s + n - (W));                                   \
        STORE(d, a_);                                                                              \
        STORE(d + (W), b_);                                                                        \
        STORE(d + 2 * (W), c_);                                                                    \
        STORE(d + 3 * (W), e_);                                                                    \
        STORE(d + n - 4 * (W), w_);                                                                \
        STORE(d + n - 3 * (W), x_);                                                                \
        STORE(d + n - 2 * (W), y_);                                                                \
        STORE(d + n - (W), z_);                                                                    \
    } while (0)

// Up to 128 bytes.
[[gnu::always_inline]] inline void copy_short(u8* d, const u8* s, std::size_t n) {
    if (n <= 16) {
        if (n >= 8)
            HOCKEY_COPY_ENDS2(load<u64>, store, 8);
        else if (n >= 4)
            HOCKEY_COPY_ENDS2(load<u32>, store, 4);
        else if (n >= 2)
            HOCKEY_COPY_ENDS2(load<u16>, store, 2);
        else if (n == 1)
            d[0] = s[0];
    } else if (n <= 32) {
        HOCKEY_COPY_ENDS2(vload, vstore, 16);
    } else if (n <= 64) {
        HOCKEY_COPY_ENDS4(vload, vstore, 16);
    } else {
        HOCKEY_COPY_ENDS8(vload, vstore, 16);
    }
}

// Rounds of four registers to a destination aligned to one; the first and
// the last four registers' worth are loaded beforehand and stored unaligned
// (the blocks do not overlap, so pieces may repeat).
#define HOCKEY_FASTMEM_ROUNDS(V, LOAD, STORE, STORE_ALIGNED, STREAM)                               \
    constexpr std::size_t w = sizeof(V);                                                           \
    V h = LOAD(s);                                                                                 \
    V t0 = LOAD(s + n - 4 * w), t1 = LOAD(s + n - 3 * w), t2 = LOAD(s + n - 2 * w),                \
      t3 = LOAD(s + n - w);                                                                        \
    STORE(d, h);                                                                                   \
    /* Stores split across cache lines cost twice: align the destination. */                       \
    std::size_t i = w - (reinterpret_cast<std::uintptr_t>(d) & (w - 1));                           \
    for (; n - i > 4 * w; i += 4 * w) {                                                            \
        V a = LOAD(s + i), b = LOAD(s + i + w), c = LOAD(s + i + 2 * w), e = LOAD(s + i + 3 * w);  \
        if (Stream) {                                                                              \
            STREAM(reinterpret_cast<V*>(d + i), a);                                                \
            STREAM(reinterpret_cast<V*>(d + i + w), b);                                            \
            STREAM(reinterpret_cast<V*>(d + i + 2 * w), c);                                        \
            STREAM(reinterpret_cast<V*>(d + i + 3 * w), e);                                        \
        } else {                                                                                   \
            STORE_ALIGNED(reinterpret_cast<V*>(d + i), a);                                         \
            STORE_ALIGNED(reinterpret_cast<V*>(d + i + w), b);                                     \
            STORE_ALIGNED(reinterpret_cast<V*>(d + i + 2 * w), c);                                 \
            STORE_ALIGNED(reinterpret_cast<V*>(d + i + 3 * w), e);                                 \
        }                                                                                          \
    }                                                                                              \
    if (Stream)                                                                                    \
        _mm_sfence();                                                                              \
    STORE(d + n - 4 * w, t0);                                                                      \
    STORE(d + n - 3 * w, t1);                                                                      \
    STORE(d + n - 2 * w, t2);                                                                      \
    STORE(d + n - w, t3);

template <bool Stream> void copy_rounds(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_ROUNDS(v128, vload, vstore, _mm_store_si128, _mm_stream_si128)
}

#if defined(__x86_64__) && defined(__GNUC__)
#define HOCKEY_FASTMEM_WIDE 1
// Processors with 32-byte registers take the copies below instead.
// 0: 16-byte registers only; 1: 32-byte; 2: 64-byte.
const int g_wide_found = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
}();
int g_wide = g_wide_found;

using v256 = __m256i;
#define WIDE __attribute__((target("avx2,tune=haswell")))
WIDE inline v256 wload(const u8* p) {
    return _mm256_loadu_si256(reinterpret_cast<const v256*>(p));
}
WIDE inline void wstore(u8* p, v256 v) {
    _mm256_storeu_si256(reinterpret_cast<v256*>(p), v);
}

#define WIDEST __attribute__((target("avx512f,avx2,tune=skylake-avx512")))
using v512 = __m512i;
WIDEST inline v512 zload(const u8* p) {
    return _mm512_loadu_si512(p);
}
WIDEST inline void zstore(u8* p, v512 v) {
    _mm512_storeu_si512(p, v);
}

// Rounds of four registers with no alignment head; the last four registers'
// worth is loaded beforehand, as above. Leaf functions: no stack frame.
#define HOCKEY_FASTMEM_UNALIGNED(V, LOAD, STORE)                                                   \
    constexpr std::size_t w = sizeof(V);                                                           \
    V t0 = LOAD(s + n - 4 * w), t1 = LOAD(s + n - 3 * w), t2 = LOAD(s + n - 2 * w),                \
      t3 = LOAD(s + n - w);                                                                        \
    for (std::size_t i = 0; n - i > 4 * w; i += 4 * w) {                                           \
        V a = LOAD(s + i), b = LOAD(s + i + w), c = LOAD(s + i + 2 * w), e = LOAD(s + i + 3 * w);  \
        STORE(d + i, a);                                                                           \
        STORE(d + i + w, b);                                                                       \
        STORE(d + i + 2 * w, c);                                                                   \
        STORE(d + i + 3 * w, e);                                                                   \
    }                                                                                              \
    STORE(d + n - 4 * w, t0);                                                                      \
    STORE(d + n - 3 * w, t1);                                                                      \
    STORE(d + n - 2 * w, t2);                                                                      \
    STORE(d + n - w, t3);

[[gnu::noinline]] WIDE void copy_unaligned_wide(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_UNALIGNED(v256, wload, wstore)
}

[[gnu::noinline]] WIDEST void copy_unaligned_widest(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_UNALIGNED(v512, zload, zstore)
}
#undef HOCKEY_FASTMEM_UNALIGNED

template <bool Stream> WIDE void copy_rounds_wide(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_ROUNDS(v256, wload, wstore, _mm256_store_si256, _mm256_stream_si256)
}

template <bool Stream> WIDEST void copy_rounds_widest(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_ROUNDS(v512, zload, zstore, _mm512_store_si512, _mm512_stream_si512)
}
#undef HOCKEY_FASTMEM_ROUNDS

void copy_with(FastmemVariant v, u8* d, const u8* s, std::size_t n);

// Past 256 bytes, by the variant; one body per register width so that the
// rounds inline into it (a function of a wider target does not inline into
// a narrower one).
#define HOCKEY_FASTMEM_LONG(ROUNDS, STRINGMIN)                                                     \
    const CpuFlags& f = CPU_flags();                                                               \
    auto da = reinterpret_cast<std::uintptr_t>(d), sa = reinterpret_cast<std::uintptr_t>(s);       \
    bool overlap = da < sa + n && sa < da + n;                                                     \
    /* The SSE and non-temporal variants; the others go by their own rounds. */                    \
    if (overlap || !(f.movnt || f.sse)) {                                                          \
        copy_with(FASTMEM_variant(FASTMEM_COPY, f), d, s, n);                                      \
    } else if (n >= kStreamMin) {                                                                  \
        ROUNDS<true>(d, s, n);                                                                     \
    } else if (n >= (STRINGMIN)) {                                                                 \
        /* Past a few pages the processor's string move runs whole cache */                        \
        /* lines at a time and wins, most with an aligned destination. */                          \
        v256 a = wload(s), b = wload(s + 32);                                                      \
        wstore(d, a);                                                                              \
        wstore(d + 32, b);                                                                         \
        std::size_t skip = 64 - (da & 63);                                                         \
        d += skip;                                                                                 \
        s += skip;                                                                                 \
        n -= skip;                                                                                 \
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");                        \
    } else {                                                                                       \
        ROUNDS<false>(d, s, n);                                                                    \
    }

[[gnu::noinline]] WIDE void copy_wide_long(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_LONG(copy_rounds_wide, kStringMin)
}

[[gnu::noinline]] WIDEST void copy_widest_long(u8* d, const u8* s, std::size_t n) {
    HOCKEY_FASTMEM_LONG(copy_rounds_widest, kWidestStringMin)
}
#undef HOCKEY_FASTMEM_LONG

// Copies past 64 bytes on these processors. Up to 256 bytes every load comes
// before the first store, so overlapping blocks are safe there too; 32-byte
// registers do those as fast as 64-byte ones (measured).
WIDE void copy_wide(u8* d, const u8* s, std::size_t n) {
    if (n <= 128)
        HOCKEY_COPY_ENDS4(wload, wstore, 32);
    else if (n <= 256)
        HOCKEY_COPY_ENDS8(wload, wstore, 32);
    else if (g_wide == 2)
        copy_widest_long(d, s, n);
    else
        copy_wide_long(d, s, n);
}
#undef WIDE
#undef WIDEST
#endif

// Cached copies of blocks that do not overlap.
inline void copy_cached(u8* d, const u8* s, std::size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= kStringMin) {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
        return;
    }
#endif
    copy_rounds<false>(d, s, n);
}
#endif

// Apart from the short copies so that those need no stack frame.
[[gnu::noinline]] void copy_with(FastmemVariant v, u8* d, const u8* s, std::size_t n) {
#if defined(__SSE2__)
    bool stream = n >= kStreamMin;
    // A destination just below an overlapping source takes the upward
    // pieces below, which FASTMEM_move relies on.
    auto da = reinterpret_cast<std::uintptr_t>(d), sa = reinterpret_cast<std::uintptr_t>(s);
    bool overlap = da < sa + n && sa < da + n;
    if (!overlap && n > 128 && (v == FASTMEM_SSE || v == FASTMEM_MOVNT)) {
        if (stream)
            copy_rounds<true>(d, s, n);
        else
            copy_cached(d, s, n);
        return;
    }
    if (n < kVectorMin)
        v = FASTMEM_PLAIN;
    if (v == FASTMEM_SSE) {
        SseCopy ops{{d, s}, stream};
        run(d, n, 16, ops);
        return;
    }
    if (v == FASTMEM_MOVNT) {
        MovntCopy ops{{d, s}, stream};
        run(d, n, 8, ops);
        return;
    }
#else
    (void)v;
#endif
    // The MMX variant's 8-byte moves are what the plain path already does
    // with 64-bit registers.
    PlainCopy ops{d, s};
    run(d, n, 4, ops);
}

void set_with(FastmemVariant v, u8* d, u32 pattern, std::size_t n) {
#if defined(__SSE2__)
    bool stream = n >= kStreamMin;
    if (n < kVectorMin)
        v = FASTMEM_PLAIN;
    if (v == FASTMEM_SSE) {
        SseSet ops{{d, pattern}, stream};
        run(d, n, 16, ops);
        return;
    }
    if (v == FASTMEM_MOVNT) {
        MovntSet ops{{d, pattern}, stream};
        run(d, n, 8, ops);
        return;
    }
#else
    (void)v;
#endif
    PlainSet ops{d, pattern};
    run(d, n, 4, ops);
}

} // namespace

FastmemVariant FASTMEM_variant(FastmemRoutine routine, const CpuFlags& f) {
    if (routine == FASTMEM_CLEAR) {
        if (f.sse)
            return FASTMEM_SSE;
        if (f.movnt)
            return FASTMEM_MOVNT;
    } else {
        if (f.movnt)
            return FASTMEM_MOVNT;
        if (f.sse)
            return FASTMEM_SSE;
    }
    return f.mmx ? FASTMEM_MMX : FASTMEM_PLAIN;
}

namespace {
[[gnu::noinline]] void copy_narrow(void* destination, const void* source, std::size_t count) {
#if defined(__SSE2__)
    // Loaded whole before the first store, so safe for overlapping blocks too.
    if (count <= 128) {
        copy_short(static_cast<u8*>(destination), static_cast<const u8*>(source), count);
        return;
    }
#endif
    copy_with(FASTMEM_variant(FASTMEM_COPY, CPU_flags()), static_cast<u8*>(destination),
              static_cast<const u8*>(source), count);
}

} // namespace

void FASTMEM_copy(void* destination, const void* source, std::size_t count) {
#if defined(HOCKEY_FASTMEM_WIDE)
    // Up to 64 bytes every processor here copies alike, loading the whole
    // block before the first store (safe for overlapping blocks too).
    if (count <= 64) {
        copy_short(static_cast<u8*>(destination), static_cast<const u8*>(source), count);
        return;
    }
    if (g_wide) {
        auto* d = static_cast<u8*>(destination);
        const auto* s = static_cast<const u8*>(source);
        // Past 256 bytes and below kAlignMin, blocks that do not overlap take
        // the unaligned rounds straight from here: the way through copy_wide
        // and a stack frame cost a fifth of such a copy (measured).
        const CpuFlags& f = CPU_flags();
        auto da = reinterpret_cast<std::uintptr_t>(d), sa = reinterpret_cast<std::uintptr_t>(s);
        if (count > 256 && count < kAlignMin && (f.movnt || f.sse) &&
            !(da < sa + count && sa < da + count)) {
            if (g_wide == 2)
                copy_unaligned_widest(d, s, count);
            else
                copy_unaligned_wide(d, s, count);
            return;
        }
        copy_wide(d, s, count);
        return;
    }
#endif
    copy_narrow(destination, source, count);
}

int FASTMEM_limitwidth(int bytes) {
#if defined(HOCKEY_FASTMEM_WIDE)
    int before = 16 << g_wide;
    int want = bytes >= 64 ? 2 : bytes >= 32 ? 1 : 0;
    g_wide = want < g_wide_found ? want : g_wide_found;
    return before;
#else
    (void)bytes;
    return 16;
#endif
}

void FASTMEM_move(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<u8*>(destination);
    const auto* s = static_cast<const u8*>(source);
    auto da = reinterpret_cast<std::uintptr_t>(d), sa = reinterpret_cast<std::uintptr_t>(s);
    if (sa < da && da - sa < count) {
        while (count--)
            d[count] = s[count];
        return;
    }
    FASTMEM_copy(destination, source, count);
}

void FASTMEM_set(void* destination, std::uint32_t pattern, std::size_t count) {
    set_with(FASTMEM_variant(FASTMEM_SET, CPU_flags()), static_cast<u8*>(destination), pattern,
             count);
}

void FASTMEM_clear(void* destination, std::size_t count) {
    set_with(FASTMEM_variant(FASTMEM_CLEAR, CPU_flags()), static_cast<u8*>(destination), 0, count);
}

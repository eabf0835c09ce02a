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

template <class T> inline T load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void store(u8* p, T v) {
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
inline v128 vload(const u8* p) {
    return _mm_loadu_si128(reinterpret_cast<const v128*>(p));
}
inline void vstore(u8* p, v128 v) {
    _mm_storeu_si128(reinterpret_cast<v128*>(p), v);
}

// Up to 128 bytes as pieces from both ends that may overlap in the middle;
// every load comes before the first store.
inline void copy_short(u8* d, const u8* s, std::size_t n) {
    if (n <= 16) {
        if (n >= 8) {
            u64 a = load<u64>(s), b = load<u64>(s + n - 8);
            store(d, a);
            store(d + n - 8, b);
        } else if (n >= 4) {
            u32 a = load<u32>(s), b = load<u32>(s + n - 4);
            store(d, a);
            store(d + n - 4, b);
        } else if (n >= 2) {
            u16 a = load<u16>(s), b = load<u16>(s + n - 2);
            store(d, a);
            store(d + n - 2, b);
        } else if (n == 1) {
            d[0] = s[0];
        }
        return;
    }
    if (n <= 32) {
        v128 a = vload(s), b = vload(s + n - 16);
        vstore(d, a);
        vstore(d + n - 16, b);
        return;
    }
    if (n <= 64) {
        v128 a = vload(s), b = vload(s + 16), c = vload(s + n - 32), e = vload(s + n - 16);
        vstore(d, a);
        vstore(d + 16, b);
        vstore(d + n - 32, c);
        vstore(d + n - 16, e);
        return;
    }
    v128 a = vload(s), b = vload(s + 16), c = vload(s + 32), e = vload(s + 48);
    v128 f = vload(s + n - 64), g = vload(s + n - 48), h = vload(s + n - 32), k = vload(s + n - 16);
    vstore(d, a);
    vstore(d + 16, b);
    vstore(d + 32, c);
    vstore(d + 48, e);
    vstore(d + n - 64, f);
    vstore(d + n - 48, g);
    vstore(d + n - 32, h);
    vstore(d + n - 16, k);
}

// Rounds of 128 bytes to a 16-byte aligned destination, then the last 128
// bytes from the end (the blocks do not overlap, so pieces may repeat).
template <bool Stream> void copy_rounds(u8* d, const u8* s, std::size_t n) {
    std::size_t i = 16 - (reinterpret_cast<std::uintptr_t>(d) & 15);
    vstore(d, vload(s));
    for (; n - i > 128; i += 128) {
        v128 r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = vload(s + i + 16 * k);
        for (int k = 0; k < 8; ++k) {
            if (Stream)
                _mm_stream_si128(reinterpret_cast<v128*>(d + i + 16 * k), r[k]);
            else
                _mm_store_si128(reinterpret_cast<v128*>(d + i + 16 * k), r[k]);
        }
    }
    if (Stream)
        _mm_sfence();
    copy_short(d + n - 128, s + n - 128, 128);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same rounds with 32-byte registers, on processors that have them.
__attribute__((target("avx2"))) void copy_rounds_wide(u8* d, const u8* s, std::size_t n) {
    using v256 = __m256i;
#define ld(p) _mm256_loadu_si256(reinterpret_cast<const v256*>(p))
#define st(p, v) _mm256_storeu_si256(reinterpret_cast<v256*>(p), v)
    v256 h = ld(s);
    v256 t0 = ld(s + n - 128), t1 = ld(s + n - 96), t2 = ld(s + n - 64), t3 = ld(s + n - 32);
    st(d, h);
    // Stores split across cache lines cost twice: align the destination.
    std::size_t i = 32 - (reinterpret_cast<std::uintptr_t>(d) & 31);
    for (; n - i > 128; i += 128) {
        v256 a = ld(s + i), b = ld(s + i + 32), c = ld(s + i + 64), e = ld(s + i + 96);
        st(d + i, a);
        st(d + i + 32, b);
        st(d + i + 64, c);
        st(d + i + 96, e);
    }
    st(d + n - 128, t0);
    st(d + n - 96, t1);
    st(d + n - 64, t2);
    st(d + n - 32, t3);
    _mm256_zeroupper();
#undef ld
#undef st
}

const bool g_wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

bool has_wide() {
    return g_wide;
}

// 33 to 128 bytes, loaded whole before the first store.
__attribute__((target("avx2"))) void copy_short_wide(u8* d, const u8* s, std::size_t n) {
    using v256 = __m256i;
#define ld(p) _mm256_loadu_si256(reinterpret_cast<const v256*>(p))
#define st(p, v) _mm256_storeu_si256(reinterpret_cast<v256*>(p), v)
    if (n <= 64) {
        v256 a = ld(s), b = ld(s + n - 32);
        st(d, a);
        st(d + n - 32, b);
    } else {
        v256 a = ld(s), b = ld(s + 32), c = ld(s + n - 64), e = ld(s + n - 32);
        st(d, a);
        st(d + 32, b);
        st(d + n - 64, c);
        st(d + n - 32, e);
    }
    _mm256_zeroupper();
#undef ld
#undef st
}
#endif

// Cached copies of blocks that do not overlap. Past a few pages the
// processor's string move runs whole cache lines at a time and wins.
inline void copy_cached(u8* d, const u8* s, std::size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= kStringMin) {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
        return;
    }
    if (has_wide()) {
        copy_rounds_wide(d, s, n);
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

void FASTMEM_copy(void* destination, const void* source, std::size_t count) {
#if defined(__SSE2__)
    // Loaded whole before the first store, so safe for overlapping blocks too.
    if (count <= 128) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (count > 32 && g_wide) {
            copy_short_wide(static_cast<u8*>(destination), static_cast<const u8*>(source), count);
            return;
        }
#endif
        copy_short(static_cast<u8*>(destination), static_cast<const u8*>(source), count);
        return;
    }
#endif
    copy_with(FASTMEM_variant(FASTMEM_COPY, CPU_flags()), static_cast<u8*>(destination),
              static_cast<const u8*>(source), count);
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

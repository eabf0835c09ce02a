#include "lib/platform/memory/fastmem.h"

#include "lib/platform/core/cpu.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void copy_with(FastmemVariant v, u8* d, const u8* s, std::size_t n) {
#if defined(__SSE2__)
    bool stream = n >= kStreamMin;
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

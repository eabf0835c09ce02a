/*
 * Halves pixel images, builds mip chains, and moves pixels between row order and swizzled order.
 * The halving arithmetic finds pixels by row and column, so it runs through inroworder, which
 * makes a row-ordered temporary from a swizzled image, works on that and swizzles the result. An
 * image that already has levels is instead halved by dropping level 0. Levels lie back to back,
 * largest first, so the code walks them by adding each level's size in turn. Results are new
 * images for the caller to free, the source is left unchanged, and null means failure.
 */
#include "lib/platform/images/shapescale.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Clearing the lowest set bit leaves 0 only for a single-bit number: 8 & 7 is 0, but 12 & 11 is 8.
// Zero and negative sides are refused first.
bool pow2(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Largest c with 2^c <= n. For n = 5 the test passes for 2 and 4 and fails for 8, leaving 2; below
// 2 the loop does not run and the result is 0.
int log2floor(int n) {
    int c = 0;
    while ((2 << c) <= n)
        ++c;
    return c;
}

// Mean of four pixels, channel by channel, each channel given as (shift, bits).
u32 mean4(u32 a, u32 b, u32 c, u32 d, std::initializer_list<std::pair<int, int>> channels) {
    u32 r = 0;
    for (auto [shift, bits] : channels) {
        const u32 mask = (1u << bits) - 1;
        // Each channel is shifted down before adding, so a carry cannot spill into its neighbour.
        // The division rounds down: 31, 31, 30 and 30 add up to 122 and give 30.
        const u32 sum = ((a >> shift) & mask) + ((b >> shift) & mask) + ((c >> shift) & mask) +
                        ((d >> shift) & mask);
        r |= (sum / 4) << shift;
    }
    return r;
}

u32 average(u8 code, u32 a, u32 b, u32 c, u32 d) {
    switch (code) {
    case SHAPE_1555:
        // The top bit is not averaged; it survives only when all four pixels have it set.
        return mean4(a, b, c, d, {{0, 5}, {5, 5}, {10, 5}}) | (a & b & c & d & 0x8000);
    case SHAPE_565:
        return mean4(a, b, c, d, {{0, 5}, {5, 6}, {11, 5}});
    case SHAPE_4444:
        return mean4(a, b, c, d, {{0, 4}, {4, 4}, {8, 4}, {12, 4}});
    case SHAPE_8888:
        return mean4(a, b, c, d, {{0, 8}, {8, 8}, {16, 8}, {24, 8}});
    default: // 0x65
        return mean4(a, b, c, d, {{0, 8}, {8, 8}});
    }
}

// Halves one row-ordered level of w x h pixels into dst; false for a type
// that cannot be halved.
bool halve(u8 code, const u8* src, int w, int h, u8* dst) {
    const int nw = w / 2, nh = h / 2;
    switch (code) {
    case SHAPE_PAL4: {
        // Rows are rounded up to whole bytes: w = 5 takes 3 source bytes, and the resulting nw = 2
        // takes 1.
        const int sr = (w * 4 + 7) / 8, dr = (nw * 4 + 7) / 8;
        for (int y = 0; y < nh; ++y) {
            u8* d = dst + std::size_t(y) * dr;
            // Pixels are ORed in a nibble at a time, so the row has to start at zero.
            std::memset(d, 0, std::size_t(dr));
            for (int x = 0; x < nw; ++x) {
                const int v = src[std::size_t(2 * y) * sr + x] & 15; // pixel 2x: low nibble
                d[x / 2] = u8(d[x / 2] | v << (4 * (x & 1)));
            }
        }
        return true;
    }
    case SHAPE_PAL8:
    case SHAPE_888:
    case SHAPE_6666: {
        // These types copy one pixel whole. A mean of palette indices would name an unrelated
        // colour.
        const int bytes = code == SHAPE_PAL8 ? 1 : 3;
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                std::memcpy(dst + (std::size_t(y) * nw + x) * bytes,
                            src + (std::size_t(2 * y) * w + 2 * x) * bytes, std::size_t(bytes));
        return true;
    }
    case SHAPE_1555:
    case SHAPE_565:
    case SHAPE_4444:
    case SHAPE_A8L8:
    case SHAPE_8888: {
        const int bytes = code == SHAPE_8888 ? 4 : 2;
        auto at = [&](int x, int y) {
            const u8* p = src + (std::size_t(y) * w + x) * bytes;
            return bytes == 4 ? LE_load32(p) : u32(LE_load16(p));
        };
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                const u32 v = average(code, at(2 * x, 2 * y), at(2 * x + 1, 2 * y),
                                      at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1));
                u8* d = dst + (std::size_t(y) * nw + x) * bytes;
                if (bytes == 4)
                    LE_store32(d, v);
                else
                    LE_store16(d, v);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Pixels below 8 bits share a byte, so the whole-byte copies in reorder could not move them one by
// one.
bool movesonswizzle(u8 code) {
    return SHAPE_codebits(code) >= 8 && !SHAPE_isdxt(code);
}

// Copies the chain with every level's pixels moved between row order and
// swizzled order.
SHAPE* reorder(const SHAPE* image, bool toswizzled) {
    const u8 code = SHAPE_code(image);
    const int w = SHAPE_width(image), h = SHAPE_height(image);
    const bool moves =
        SHAPE_isswizzled(image) != toswizzled && movesonswizzle(code) && !(code & SHAPE_PACKED);
    // Swizzling demands power-of-two sides even when no pixel moves; clearing the flag on unmoved
    // pixels has no such condition.
    if ((moves || toswizzled) && !(pow2(w) && pow2(h)))
        return nullptr;
    SHAPE* out = SHAPE_clone(image);
    if (!out)
        return nullptr;
    const u32 flags = SHAPE_flags(out);
    u8* p = reinterpret_cast<u8*>(out);
    // The flags word sits at offset 12. It is updated even when the cloned pixels stay as they
    // are.
    LE_store32(p + 12, toswizzled ? flags | SHAPE_SWIZZLED : flags & ~SHAPE_SWIZZLED);
    if (!moves)
        return out;
    const int bits = SHAPE_codebits(code);
    // 15-bit pixels occupy two bytes.
    const int bytes = (bits == 15 ? 16 : bits) / 8;
    const u8* src = SHAPE_pixels(image);
    u8* dst = SHAPE_pixels(out);
    int lw = w, lh = h;
    for (int l = 0; l <= SHAPE_levels(image); ++l) {
        for (int y = 0; y < lh; ++y) {
            for (int x = 0; x < lw; ++x) {
                const std::size_t row = (std::size_t(y) * lw + x) * bytes;
                const std::size_t swz = std::size_t(SHAPE_swizzleindex(x, y, lw, lh)) * bytes;
                if (toswizzled)
                    std::memcpy(dst + swz, src + row, std::size_t(bytes));
                else
                    std::memcpy(dst + row, src + swz, std::size_t(bytes));
            }
        }
        // A level has the same byte size in both orders, so the two pointers advance together. A
        // side that reaches 1 stays there while the other goes on halving.
        const std::size_t size = std::size_t(lw) * lh * bytes;
        src += size;
        dst += size;
        lw = std::max(1, lw >> 1);
        lh = std::max(1, lh >> 1);
    }
    return out;
}

// Runs make on the row-ordered form of image and swizzles the result again
// when the image was swizzled.
template <typename F> SHAPE* inroworder(const SHAPE* image, F make) {
    if (!SHAPE_isswizzled(image))
        return make(image);
    SHAPE* plain = SHAPE_unswizzled(image);
    if (!plain)
        return nullptr;
    // make only borrows its argument and must return a separate image or null, because the
    // temporary is freed right afterwards.
    SHAPE* made = make(plain);
    SHAPE_free(plain);
    if (!made)
        return nullptr;
    SHAPE* again = SHAPE_swizzled(made);
    SHAPE_free(made);
    return again;
}

} // namespace

SHAPE* SHAPE_halfsize(const SHAPE* image) {
    if (!image)
        return nullptr;
    const u8 code = SHAPE_code(image);
    const int w = SHAPE_width(image), h = SHAPE_height(image), levels = SHAPE_levels(image);
    if (levels > 0) {
        const int nw = std::max(1, w >> 1), nh = std::max(1, h >> 1);
        SHAPE* out = SHAPE_newlike(image, code, nw, nh, levels - 1, "halfsized", 0);
        if (!out)
            return nullptr;
        // No pixel is decoded here, so block-compressed images with levels are handled too,
        // although the path below refuses them.
        const std::int64_t skip = SHAPE_levelsize(code, w, h);
        const std::int64_t size = SHAPE_datasize(code, nw, nh, levels - 1, false) - 16;
        std::memcpy(SHAPE_pixels(out), SHAPE_pixels(image) + skip, std::size_t(size));
        return out;
    }
    if (code & SHAPE_PACKED)
        return nullptr;
    return inroworder(image, [](const SHAPE* s) -> SHAPE* {
        const u8 c = SHAPE_code(s);
        const int sw = SHAPE_width(s), sh = SHAPE_height(s);
        if (sw < 2 || sh < 2)
            return nullptr;
        SHAPE* out = SHAPE_newlike(s, c, sw / 2, sh / 2, 0, "halfsized", 0);
        if (!out)
            return nullptr;
        if (!halve(c, SHAPE_pixels(s), sw, sh, SHAPE_pixels(out))) {
            SHAPE_free(out);
            return nullptr;
        }
        return out;
    });
}

SHAPE* SHAPE_mipped(const SHAPE* image, int levels) {
    if (!image || (SHAPE_code(image) & SHAPE_PACKED))
        return nullptr;
    const int w = SHAPE_width(image), h = SHAPE_height(image);
    // The smaller side limits the count, so neither side reaches 0 in the loop: 64 x 16 allows 4
    // levels, ending at 4 x 1. A negative request becomes 0 and copies level 0 alone.
    levels = std::clamp(levels, 0, std::min(15, log2floor(std::min(w, h))));
    return inroworder(image, [levels](const SHAPE* s) -> SHAPE* {
        const u8 c = SHAPE_code(s);
        int lw = SHAPE_width(s), lh = SHAPE_height(s);
        SHAPE* out = SHAPE_newlike(s, c, lw, lh, levels, "mipped", 0);
        if (!out)
            return nullptr;
        u8* level = SHAPE_pixels(out);
        std::memcpy(level, SHAPE_pixels(s), std::size_t(SHAPE_levelsize(c, lw, lh)));
        for (int l = 1; l <= levels; ++l) {
            // The next level begins right behind this one, so its address must be taken before the
            // sides are halved. Each level is made from the previous one, not from level 0.
            u8* next = level + SHAPE_levelsize(c, lw, lh);
            if (!halve(c, level, lw, lh, next)) {
                SHAPE_free(out);
                return nullptr;
            }
            level = next;
            lw /= 2;
            lh /= 2;
        }
        return out;
    });
}

SHAPE* SHAPE_fullmips(const SHAPE* image) {
    // 15 is the highest count SHAPE_mipped accepts, so the sides decide the actual length.
    return SHAPE_mipped(image, 15);
}

SHAPE* SHAPE_swizzled(const SHAPE* image) {
    return image ? reorder(image, true) : nullptr;
}

SHAPE* SHAPE_unswizzled(const SHAPE* image) {
    return image ? reorder(image, false) : nullptr;
}

/*
 * Converts images between pixel types, row by row, through a small set of direct steps.
 * SHAPE_typeclass sorts codes into classes, reached picks the next type on the way to the target
 * and rowconverter supplies the function for that step; SHAPE_converttype repeats this until the
 * target is met, making a new image per step. Steps from indexed to colour pixels read two tables
 * shared by the whole file, which preparepalette must fill before the rows are converted, so two
 * such conversions must not overlap. Unpacking, swizzling, mip levels and block compression are
 * handled around that loop.
 */
#include "lib/platform/images/shapeconvert.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapescale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Palette tables the palette row converters read.
u32 g_palette32[256];
std::uint16_t g_palette16[256];
const u32 g_defaultpalette[256] = {};

// Indexed by the class numbers of SHAPE_typeclass, so the two must change together. Each entry is
// the type a step from another class produces: class 2 also holds 0x64, but is entered as 0x7B.
constexpr u8 kClassType[12] = {0x7A, 0x79, 0x7B, 0x7E, 0x78, 0x7F,
                               0x7D, 0x6D, 0x66, 0x6A, 0x68, 0x65};

// Channel widening: the top bits repeat below.
u32 w5(u32 v) {
    // 31 becomes 248 | 7 = 255 and 0 stays 0; a plain shift would stop at 248.
    return v << 3 | v >> 2;
}
u32 w6(u32 v) {
    return v << 2 | v >> 4;
}
u32 w4(u32 v) {
    return v * 17;
}
u32 argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}
u32 A(u32 c) {
    return c >> 24;
}
u32 R(u32 c) {
    return (c >> 16) & 0xFF;
}
u32 G(u32 c) {
    return (c >> 8) & 0xFF;
}
u32 B(u32 c) {
    return c & 0xFF;
}

// Single pixels to and from 32-bit alpha-red-green-blue.
u32 from1555(u32 v) {
    return argb((v & 0x8000) ? 255 : 0, w5((v >> 10) & 31), w5((v >> 5) & 31), w5(v & 31));
}
u32 from565(u32 v) {
    return argb(255, w5(v >> 11), w6((v >> 5) & 63), w5(v & 31));
}
u32 from4444(u32 v) {
    return argb(w4(v >> 12), w4((v >> 8) & 15), w4((v >> 4) & 15), w4(v & 15));
}
u32 from6666(u32 v) {
    return argb(w6((v >> 18) & 63), w6((v >> 12) & 63), w6((v >> 6) & 63), w6(v & 63));
}
u32 from2101010(u32 v) {
    // Alpha values 0, 1, 2, 3 become 0, 85, 170, 255. Each colour gives up the lowest two of its
    // 10 bits.
    return argb(((v >> 30) * 255 + 2) / 3, (v >> 22) & 0xFF, (v >> 12) & 0xFF, (v >> 2) & 0xFF);
}
u32 to1555(u32 c) {
    return (A(c) >> 7) << 15 | (R(c) >> 3) << 10 | (G(c) >> 3) << 5 | B(c) >> 3;
}
u32 to565(u32 c) {
    // This type has no room for alpha, so a fully transparent pixel turns black; from alpha 1
    // upwards the colour is kept.
    return A(c) == 0 ? 0 : (R(c) >> 3) << 11 | (G(c) >> 2) << 5 | B(c) >> 3;
}
u32 to4444(u32 c) {
    return (A(c) >> 4) << 12 | (R(c) >> 4) << 8 | (G(c) >> 4) << 4 | B(c) >> 4;
}
u32 to6666(u32 c) {
    return (A(c) >> 2) << 18 | (R(c) >> 2) << 12 | (G(c) >> 2) << 6 | B(c) >> 2;
}
u32 to2101010(u32 c) {
    return (A(c) >> 6) << 30 | R(c) << 22 | G(c) << 12 | B(c) << 2;
}

// F is fixed at compile time, so each conversion becomes a row function of its own that
// rowconverter can return as a plain pointer.
template <int InBytes, int OutBytes, u32 (*F)(u32)> void map(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i, s += InBytes, d += OutBytes) {
        const u32 v = InBytes == 2 ? LE_load16(s) : InBytes == 3 ? LE_load24(s) : LE_load32(s);
        const u32 r = F(v);
        if constexpr (OutBytes == 2)
            LE_store16(d, r);
        else if constexpr (OutBytes == 3)
            LE_store24(d, r);
        else
            LE_store32(d, r);
    }
}

u32 to888(u32 c) {
    return c & 0xFFFFFF;
}
u32 from888(u32 v) {
    return 0xFF000000u | v;
}
u32 from65(u32 v) {
    return argb(v >> 8, v & 0xFF, v & 0xFF, v & 0xFF);
}
u32 to65(u32 c) {
    return A(c) << 8 | R(c);
}
u32 c1555to565(u32 v) {
    const u32 g = (v >> 5) & 31;
    // Green widens from 5 to 6 bits by repeating its top bit: 31 gives 63 and 16 gives 33. The
    // alpha bit is dropped.
    return ((v >> 10) & 31) << 11 | (g << 1 | g >> 4) << 5 | (v & 31);
}
u32 c565to1555a(u32 v) {
    // The source has no alpha, so the bit is set here, while c565to1555 leaves it clear. Green
    // loses its lowest bit.
    return 0x8000 | (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31);
}
u32 c565to1555(u32 v) {
    return (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31);
}
u32 c1555to4444(u32 v) {
    return ((v & 0x8000) ? 0xF000 : 0) | ((v >> 11) & 15) << 8 | ((v >> 6) & 15) << 4 |
           ((v >> 1) & 15);
}
u32 c565to4444(u32 v) {
    return 0xF000 | (v >> 12) << 8 | ((v >> 7) & 15) << 4 | ((v >> 1) & 15);
}
u32 c565to888(u32 v) {
    return from565(v) & 0xFFFFFF;
}

void copybytes(u8* d, const u8* s, int n, int bits) {
    std::memmove(d, s, (std::size_t(n) * bits + 7) / 8);
}
void copy4(u8* d, const u8* s, int n) {
    copybytes(d, s, n, 4);
}
void copy8(u8* d, const u8* s, int n) {
    copybytes(d, s, n, 8);
}
void copy16(u8* d, const u8* s, int n) {
    copybytes(d, s, n, 16);
}
void copy24(u8* d, const u8* s, int n) {
    copybytes(d, s, n, 24);
}
void copy32(u8* d, const u8* s, int n) {
    copybytes(d, s, n, 32);
}

void nibbleswap(u8* d, const u8* s, int n) {
    for (int i = 0; i < (n + 1) / 2; ++i)
        d[i] = u8(s[i] << 4 | s[i] >> 4);
}
int nibble(const u8* s, int i) {
    // Even pixels sit in the low nibble, the order of 0x79. Rows of 0x7A must pass through
    // nibbleswap first, which is why reached sends class 0 to 0x79.
    return (s[i / 2] >> (4 * (i & 1))) & 15;
}
void p4to8(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i)
        d[i] = u8(nibble(s, i));
}
void p8to4(u8* d, const u8* s, int n) {
    // Only the low 4 bits of an index survive, so 18 becomes 2, and no colours are matched. With
    // an odd n the last high nibble is 0.
    for (int i = 0; i < n; i += 2)
        d[i / 2] = u8((s[i] & 15) | (i + 1 < n ? (s[i + 1] & 15) << 4 : 0));
}
void p4to16(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i)
        LE_store16(d + 2 * i, g_palette16[nibble(s, i)]);
}
void p8to16(u8* d, const u8* s, int n) {
    // The table already holds colours in the target's 16-bit format, so this one function serves
    // 0x7E, 0x78 and 0x6D.
    for (int i = 0; i < n; ++i)
        LE_store16(d + 2 * i, g_palette16[s[i]]);
}
void p4to32(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i)
        LE_store32(d + 4 * i, g_palette32[nibble(s, i)]);
}
void p8to32(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i)
        LE_store32(d + 4 * i, g_palette32[s[i]]);
}
void p8to24(u8* d, const u8* s, int n) {
    for (int i = 0; i < n; ++i)
        LE_store24(d + 3 * i, g_palette32[s[i]]);
}

u8 clampbyte(float v) {
    // Written as a negation so that NaN gives 0 too. Values in range are truncated: 99.9 gives 99.
    if (!(v > 0.0f))
        return 0;
    if (v > 255.0f)
        return 255;
    return u8(int(v));
}

u32 yuvpixel(u8 ybyte, float u, float v) {
    // The factor stretches luma so that 240 already reaches 255; on grey pixels, clampbyte cuts
    // off higher values.
    const float y = float(ybyte) * 1.0625f;
    const float r = y + 1.14f * v;
    const float g = y - 0.581f * v - 0.394f * u;
    const float b = y + 2.028f * u;
    return argb(255, clampbyte(r), clampbyte(g), clampbyte(b));
}

void yuvto8888(u8* d, const u8* s, int n) {
    int i = 0;
    for (; i + 1 < n; i += 2, s += 4, d += 8) {
        const float u = float(s[1]) - 128.0f, v = float(s[3]) - 128.0f;
        LE_store32(d, yuvpixel(s[0], u, v));
        LE_store32(d + 4, yuvpixel(s[2], u, v));
    }
    if (i < n) // a lone last pixel has no V of its own
        LE_store32(d, yuvpixel(s[0], float(s[1]) - 128.0f, 0.0f));
}

float luma(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

void to_yuv(u8* d, const u8* s, int n) {
    int i = 0;
    // Rows follow each other without padding at 2 bytes a pixel, so with an odd width a row can
    // start in the middle of a 4-byte pair. At width 3 the second row starts at byte 6, and 6 & 3
    // is 2. The test looks at the address itself, so it holds only when the pixel data starts on a
    // 4-byte boundary.
    if (n > 0 && (reinterpret_cast<std::uintptr_t>(d) & 3)) {
        // The second half of a pair that began before this row.
        const u32 c = LE_load32(s);
        const float r = float(R(c)), g = float(G(c)), b = float(B(c));
        const float y = luma(r, g, b);
        d[0] = clampbyte(y);
        d[1] = clampbyte((r - y) * 0.877f + 128.0f);
        d += 2;
        s += 4;
        i = 1;
    }
    for (; i + 1 < n; i += 2, s += 4 * 2, d += 4) {
        const u32 c0 = LE_load32(s), c1 = LE_load32(s + 4);
        const float r0 = float(R(c0)), g0 = float(G(c0)), b0 = float(B(c0));
        const float r1 = float(R(c1)), g1 = float(G(c1)), b1 = float(B(c1));
        const float rm = (r0 + r1) * 0.5f, gm = (g0 + g1) * 0.5f, bm = (b0 + b1) * 0.5f;
        const float ym = luma(rm, gm, bm);
        d[0] = clampbyte(luma(r0, g0, b0));
        d[1] = clampbyte((bm - ym) * 0.493f + 128.0f);
        d[2] = clampbyte(luma(r1, g1, b1));
        d[3] = clampbyte((rm - ym) * 0.877f + 128.0f);
    }
    if (i < n) {
        // The first half of a pair that the next row finishes.
        const u32 c = LE_load32(s);
        const float r = float(R(c)), g = float(G(c)), b = float(B(c));
        const float y = luma(r, g, b);
        d[0] = clampbyte(y);
        d[1] = clampbyte((b - y) * 0.493f + 128.0f);
    }
}

ShapeRowFn copier(int bits) {
    switch (bits) {
    case 4:
        return copy4;
    case 8:
        return copy8;
    case 15:
    case 16:
        return copy16;
    case 24:
        return copy24;
    default:
        return copy32;
    }
}

// The type one step from class sc reaches on the way to target (class tc);
// 0 when no step leads there.
u8 reached(int sc, int tc, u8 target) {
    // Within a class a copy under the new code is enough, as from 0x7B to 0x64.
    if (sc == tc)
        return target;
    auto in = [tc](std::initializer_list<int> set) {
        return std::find(set.begin(), set.end(), tc) != set.end();
    };
    // Each step chosen below needs a matching case in rowconverter, so the two must change
    // together. From 0x79 to 0x66 the path is 0x7B, 0x7D, 0x66.
    switch (sc) {
    case 0:
        return 0x79;
    case 1:
        return in({0, 2, 3, 4, 6}) ? kClassType[tc] : in({5, 7, 8, 9}) ? 0x7B : 0x7D;
    case 2:
        return in({1, 3, 4, 5, 6, 7}) ? kClassType[tc] : tc == 0 ? 0x79 : 0x7D;
    case 3:
        return in({4, 6, 7}) ? kClassType[tc] : in({0, 1, 2, 5}) ? 0x78 : 0x7D;
    case 4:
        // 0x78 -> 0x7B needs the inverse colour table.
        return in({3, 5, 6, 7}) ? kClassType[tc] : in({0, 1, 2}) ? 0 : 0x7D;
    case 6:
        // An image bound for an indexed type goes to 0x78, where case 4 returns 0 and the
        // conversion ends with null.
        return in({0, 1, 2}) ? 0x78 : kClassType[tc];
    default:
        return 0x7D;
    }
}

ShapeRowFn rowconverter(u8 from, u8 to, int alpha) {
    const int fc = SHAPE_typeclass(from), tc = SHAPE_typeclass(to);
    if (fc < 0 || tc < 0)
        return nullptr;
    if (fc == tc)
        return copier(SHAPE_codebits(from));
    // Covers 0x64 as well as 0x7B: alpha-only pixels go through the 256-entry tables like indexed
    // ones.
    const bool from8 = fc == 2;
    switch (to) {
    case 0x7A:
        return from == 0x79 ? nibbleswap : nullptr;
    case 0x79:
        return from == 0x7A ? nibbleswap : from8 ? p8to4 : nullptr;
    case 0x7B:
        return from == 0x79 ? p4to8 : nullptr;
    case 0x7E:
        if (from == 0x79)
            return p4to16;
        if (from8)
            return p8to16;
        // The alpha argument counts only here: nonzero makes the pixels opaque, 0 leaves their
        // alpha bit clear.
        if (from == 0x78)
            return alpha ? map<2, 2, c565to1555a> : map<2, 2, c565to1555>;
        return from == 0x7D ? map<4, 2, to1555> : nullptr;
    case 0x78:
        if (from == 0x79)
            return p4to16;
        if (from8)
            return p8to16;
        if (from == 0x7E)
            return map<2, 2, c1555to565>;
        return from == 0x7D ? map<4, 2, to565> : nullptr;
    case 0x6D:
        if (from8)
            return p8to16;
        if (from == 0x7E)
            return map<2, 2, c1555to4444>;
        if (from == 0x78)
            return map<2, 2, c565to4444>;
        return from == 0x7D ? map<4, 2, to4444> : nullptr;
    case 0x7F:
        if (from8)
            return p8to24;
        if (from == 0x78)
            return map<2, 3, c565to888>;
        return from == 0x7D ? map<4, 3, to888> : nullptr;
    case 0x7D:
        switch (from) {
        case 0x79:
            return p4to32;
        case 0x7B:
        case 0x64:
            return p8to32;
        case 0x7E:
            return map<2, 4, from1555>;
        case 0x78:
            return map<2, 4, from565>;
        case 0x6D:
            return map<2, 4, from4444>;
        case 0x7F:
            return map<3, 4, from888>;
        case 0x66:
            return map<3, 4, from6666>;
        case 0x6A:
            return map<4, 4, from2101010>;
        case 0x65:
            return map<2, 4, from65>;
        case 0x68:
            return yuvto8888;
        default:
            return nullptr;
        }
    case 0x66:
        return from == 0x7D ? map<4, 3, to6666> : nullptr;
    case 0x6A:
        return from == 0x7D ? map<4, 4, to2101010> : nullptr;
    case 0x65:
        return from == 0x7D ? map<4, 2, to65> : nullptr;
    case 0x68:
        return from == 0x7D ? to_yuv : nullptr;
    default:
        return nullptr;
    }
}

// Fills the palette tables for a step from an image of at most 8 bits to
// type to.
void preparepalette(const SHAPE* image, u8 to) {
    // The 32-bit table comes first because the 16-bit one is narrowed from it. For 0x7D and 0x7F
    // g_palette16 keeps its old contents, which the converters to those types do not read.
    SHAPE_palette32(image, g_palette32);
    u32 (*narrow)(u32) = nullptr;
    if (to == 0x6D)
        narrow = to4444;
    else if (to == 0x7E)
        narrow = to1555;
    else if (to == 0x78)
        narrow = to565;
    if (narrow)
        for (int i = 0; i < 256; ++i)
            g_palette16[i] = std::uint16_t(narrow(g_palette32[i]));
}

void reportstep(u8 from, u8 to) {
    REPORT_error("SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type "
                 "($%02x). Target shape type ($%02x)\n",
                 from, to);
}

int rowbytes(u8 code, int width) {
    const int bits = SHAPE_codebits(code);
    // A bit count of 15 still takes 2 bytes a pixel, and a partial byte is rounded up: 5 pixels of
    // 4 bits take 3 bytes.
    return int((std::int64_t(width) * (bits == 15 ? 16 : bits) + 7) / 8);
}

} // namespace

int SHAPE_typeclass(std::uint8_t code) {
    // Packed, block-compressed and unlisted codes give -1, so callers must strip the packed bit or
    // unpack first.
    switch (code) {
    case 0x7A:
        return 0;
    case 0x79:
        return 1;
    case 0x7B:
    case 0x64:
        return 2;
    case 0x7E:
    case SHAPE_PAL_1555:
        return 3;
    case 0x78:
    case SHAPE_PAL_565:
        return 4;
    case 0x7F:
    case SHAPE_PAL_24:
        return 5;
    case 0x7D:
    case SHAPE_PAL_32:
        return 6;
    case 0x6D:
        return 7;
    case 0x66:
        return 8;
    case 0x6A:
        return 9;
    case 0x68:
        return 10;
    case 0x65:
        return 11;
    default:
        return -1;
    }
}

const std::uint32_t* SHAPE_palette32(const SHAPE* image, std::uint32_t table[256]) {
    const SHAPE* palette = image ? SHAPE_findpalette(image) : nullptr;
    if (!palette) {
        // An alpha-only image needs no palette: value 128 becomes 0x80FFFFFF, white at that alpha.
        if (image && SHAPE_code(image) == SHAPE_ALPHA8) {
            for (u32 i = 0; i < 256; ++i)
                table[i] = i << 24 | 0xFFFFFF;
        } else {
            std::memcpy(table, g_defaultpalette, sizeof g_defaultpalette);
        }
        return table;
    }
    const u8 code = SHAPE_code(palette);
    // At most 256 entries are read. After a shorter palette the fill below leaves the rest at 0,
    // so an index past its end still finds a defined colour.
    const int entries = std::min(256, SHAPE_width(palette));
    const u8* e = SHAPE_pixels(palette);
    std::fill(table, table + 256, 0u);
    for (int i = 0; i < entries; ++i) {
        u32 c = 0;
        switch (code) {
        case SHAPE_PAL_32:
            c = LE_load32(e + 4 * i);
            break;
        case SHAPE_PAL_24:
            // These entries store no alpha, so entry 255 is made transparent and the others
            // opaque.
            c = argb(i == 255 ? 0 : 255, e[3 * i], e[3 * i + 1], e[3 * i + 2]);
            break;
        // Scaling by 255 / 63 with 32 added for rounding turns 32 into 8192 / 63 = 130 and 63 into
        // 255.
        case SHAPE_PAL_6BIT: {
            // Only the low 6 bits are a value; more would spill into the next channel.
            auto widen = [](u8 v) { return (u32(v & 63) * 255 + 32) / 63; };
            c = argb(i == 255 ? 0 : 255, widen(e[3 * i]), widen(e[3 * i + 1]), widen(e[3 * i + 2]));
            break;
        }
        case SHAPE_PAL_565:
            c = from565(LE_load16(e + 2 * i));
            break;
        case SHAPE_PAL_1555:
            c = from1555(LE_load16(e + 2 * i));
            break;
        // Four bytes an entry: the colour in the low 16 bits and the alpha in the top byte, which
        // replaces the 255 set by from565.
        case SHAPE_PAL_565A: {
            const u32 v = LE_load32(e + 4 * i);
            c = (from565(v & 0xFFFF) & 0xFFFFFF) | (v >> 24) << 24;
            break;
        }
        case SHAPE_PAL_555A: {
            const u32 v = LE_load32(e + 4 * i);
            c = (from1555(v & 0x7FFF) & 0xFFFFFF) | (v >> 24) << 24;
            break;
        }
        default:
            break;
        }
        table[i] = c;
    }
    return table;
}

ShapeRowFn SHAPE_getconverter(const SHAPE* image, std::uint8_t target, int alpha) {
    const u8 from = SHAPE_code(image) & 0x7F;
    const int sc = SHAPE_typeclass(from), tc = SHAPE_typeclass(target);
    // Accepts only conversions that take a single step; 0x7F to 0x66, which passes through 0x7D,
    // gives null.
    if (sc < 0 || tc < 0 || reached(sc, tc, target) != target)
        return nullptr;
    ShapeRowFn fn = rowconverter(from, target, alpha);
    // The shared tables now belong to this image, so its rows must be converted before another
    // palette is prepared.
    if (fn && SHAPE_codebits(from) <= 8 && SHAPE_codebits(target) > 8)
        preparepalette(image, target);
    return fn;
}

void SHAPE_freetable(void* table) {
    SHAPE_release(table);
}

SHAPE* SHAPE_converttype(const SHAPE* image, std::uint8_t target, int alpha, int swizzle, int mip) {
    if (!image)
        return nullptr;
    // True when any of the top four flag bits, the extra level count, is set. Taken from the
    // source because mip 1 builds levels only for an image that came without them.
    const bool hadlevels = SHAPE_flags(image) > 0x0FFFFFFF;
    const SHAPE* current = image;
    SHAPE* owned = nullptr; // the intermediate current points to, if any
    // Frees the previous intermediate and moves on to next. owned starts as null while current is
    // the caller's image, so the caller's image is never freed here.
    auto advance = [&](SHAPE* next) {
        SHAPE_free(owned);
        owned = next;
        current = next;
    };

    // A packed block-compressed image takes two rounds: unpack, then decode.
    for (int round = 0; round < 2; ++round) {
        const u8 code = SHAPE_code(current);
        if (!(code & SHAPE_PACKED) && !SHAPE_isdxt(code))
            break;
        SHAPE* unpacked = SHAPE_unpack(current);
        if (!unpacked) {
            SHAPE_free(owned);
            return nullptr;
        }
        advance(unpacked);
        if (SHAPE_code(unpacked) == target)
            return unpacked;
    }
    // The row converters need pixels in row order. The flag is remembered for the end, where
    // swizzle -1 restores the source's order.
    const bool swizzled = SHAPE_isswizzled(current);
    if (swizzled) {
        SHAPE* plain = SHAPE_unswizzled(current);
        if (!plain) {
            SHAPE_free(owned);
            return nullptr;
        }
        advance(plain);
    }

    u8 want = target;
    int packmode = 0;
    if (SHAPE_isdxt(target) || (target & SHAPE_PACKED)) {
        if (target == SHAPE_DXT5) {
            reportstep(SHAPE_code(current), target);
            SHAPE_free(owned);
            return nullptr;
        }
        packmode = target == SHAPE_DXT3 ? 3 : 1;
        want = SHAPE_8888;
    }

    const int tc = SHAPE_typeclass(want);
    bool done = false;
    // done is set only after a step, so an image already of the wanted type is still copied once
    // and the caller gets a new one. From 0x7A to 0x66 takes four steps, through 0x79, 0x7B and
    // 0x7D, well inside the limit.
    for (int step = 0; step < 10 && !done; ++step) {
        const u8 from = SHAPE_code(current);
        const int sc = SHAPE_typeclass(from);
        const u8 to = sc < 0 || tc < 0 ? 0 : reached(sc, tc, want);
        const ShapeRowFn fn = to ? rowconverter(from, to, alpha) : nullptr;
        if (!fn) {
            reportstep(from, want);
            SHAPE_free(owned);
            return nullptr;
        }
        if (SHAPE_codebits(from) <= 8 && SHAPE_codebits(to) > 8)
            preparepalette(current, to);
        const int levels = mip == 0 ? 0 : SHAPE_levels(current);
        char tag[32];
        std::snprintf(tag, sizeof tag, "%dto%d", SHAPE_codebits(from), SHAPE_codebits(to));
        const int w = SHAPE_width(current), h = SHAPE_height(current);
        SHAPE* next = SHAPE_newlike(current, to, w, h, levels, tag, 0);
        if (!next) {
            SHAPE_free(owned);
            return nullptr;
        }
        const u8* src = SHAPE_pixels(current);
        u8* dst = SHAPE_pixels(next);
        int lw = w, lh = h;
        // src and dst run on from level to level, since rows and levels are stored without gaps.
        // An 8 x 2 image goes 8 x 2, 4 x 1, 2 x 1, 1 x 1, with no side falling below 1.
        for (int l = 0; l <= levels; ++l) {
            const int sr = rowbytes(from, lw), dr = rowbytes(to, lw);
            for (int y = 0; y < lh; ++y, src += sr, dst += dr)
                fn(dst, src, lw);
            lw = std::max(1, lw >> 1);
            lh = std::max(1, lh >> 1);
        }
        advance(next);
        done = to == want;
    }
    if (!done) {
        reportstep(SHAPE_code(current), want);
        SHAPE_free(owned);
        return nullptr;
    }
    SHAPE* result = owned;
    if (mip == 1 && !hadlevels) {
        SHAPE* full = SHAPE_fullmips(result);
        SHAPE_free(result);
        if (!full)
            return nullptr;
        result = full;
    }
    if (packmode) {
        // Block compression ends the conversion, so the swizzle argument has no effect on such a
        // result.
        SHAPE* packed = SHAPE_dxtpack(result, packmode, 100);
        SHAPE_free(result);
        return packed;
    }
    // 1 asks for swizzled order and -1 for the order the source had; a 0x68 image stays in row
    // order whatever is asked.
    if ((swizzle == 1 || (swizzle == -1 && swizzled)) && SHAPE_code(result) != SHAPE_YUV) {
        SHAPE* sw = SHAPE_swizzled(result);
        SHAPE_free(result);
        return sw;
    }
    return result;
}

SHAPE* SHAPE_convert(const SHAPE* image, std::uint8_t target) {
    // Alpha 1 makes 0x78 pixels opaque in 0x7E; the two -1 values keep the source's swizzling and
    // its mip levels.
    return SHAPE_converttype(image, target, 1, -1, -1);
}

SHAPE* SHAPE_convertbits(const SHAPE* image, int bits) {
    // A bit count that names no type gives 0, which has no class, so the conversion reports the
    // failure and returns null.
    return SHAPE_converttype(image, SHAPE_typefrombits(bits), 1, -1, -1);
}

/*
 * Compresses 32-bit images into 4 x 4 blocks, each with two 5-6-5 end points and a 2-bit index per
 * pixel, and expands such blocks back into 32-bit words. SHAPE_todxt picks a mode and calls
 * SHAPE_dxtpack, which converts the image if need be, walks its levels and hands each block to
 * SHAPE_dxtblock. SHAPE_dxtdecode goes the other way for a single level, building a small palette
 * per block. Encoder and decoder must agree on the order of the end points, because that order
 * selects either four colours or three plus transparent.
 */
#include "lib/platform/images/dxt.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using u8 = std::uint8_t;

// There is no mask here, so the argument must have nothing above bit 15.
int red(std::uint32_t c565) {
    return int(c565 >> 11);
}
int green(std::uint32_t c565) {
    return int((c565 >> 5) & 63);
}
int blue(std::uint32_t c565) {
    return int(c565 & 31);
}
std::uint32_t make565(int r, int g, int b) {
    return std::uint32_t(r << 11 | g << 5 | b);
}

// Drops the low 3, 2 and 3 bits of red, green and blue without rounding and ignores alpha. For
// example 0xFF8040FF has channels 128, 64 and 255, which become 16, 16 and 31, packed as 0x821F.
std::uint32_t quantise(std::uint32_t argb) {
    return make565(int((argb >> 19) & 31), int((argb >> 10) & 63), int((argb >> 3) & 31));
}

// Distance in raw 5- and 6-bit steps, used to pick an index for a colour. The pick is then scored
// by error(), which weighs the channels differently.
int nearness(std::uint32_t a, std::uint32_t b) {
    return std::abs(red(a) - red(b)) + std::abs(green(a) - green(b)) + std::abs(blue(a) - blue(b));
}

// Squared distance on the 8-bit scale, where a red or blue step is worth 8 and a green step 4,
// times the number of pixels that have the colour. One red step in three pixels costs 3 * 64 =
// 192.
std::int64_t error(std::uint32_t a, std::uint32_t b, int count) {
    const std::int64_t dr = 8 * (red(a) - red(b)), dg = 4 * (green(a) - green(b)),
                       db = 8 * (blue(a) - blue(b));
    return count * (dr * dr + dg * dg + db * db);
}

// One third of the way from x to y on a 5- or 6-bit channel.
int third(int x, int y) {
    // The factors are just under two thirds and one third of 131072, and the shift divides by
    // that. Adding 21845 makes up for the shortfall: third(3, 3) is 3, but without it 393210 >> 17
    // would give 2. The result is otherwise truncated, so third(0, 31) is 10.
    return (x * 87380 + y * 43690 + 21845) >> 17;
}

// One distinct colour of a block after quantising, with the number of pixels that have it. The
// transparent pixels of a block share a single entry, whatever their colour.
struct Entry {
    std::uint32_t colour;
    int count;
    bool transparent;
};

} // namespace

// Gathers the distinct colours of the block, chooses two of them as end points, and gives each
// entry an index that the pixels then look up through entryof. Blocks of one or two entries are
// solved directly; larger ones go through a search over pairs.
void SHAPE_dxtblock(const std::uint32_t pixels[16], int width, int height, int mode, int quality,
                    std::uint8_t* out) {
    Entry entries[17];
    int entrycount = 0;
    int entryof[16] = {};
    bool anytransparent = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[y * 4 + x];
            // Alpha is the top byte, so comparing the whole word tests for alpha below 0x60. In
            // mode 3 no pixel counts as transparent here, since alpha is stored on its own.
            const bool transparent = mode == 1 && p < 0x60000000u;
            const std::uint32_t q = transparent ? 0 : quantise(p);
            int e = 0;
            // Transparent entries match on the flag alone. The flag also keeps them apart from
            // opaque black, which has the same colour value of 0.
            while (e < entrycount && !(entries[e].transparent == transparent &&
                                       (transparent || entries[e].colour == q)))
                ++e;
            if (e == entrycount)
                entries[entrycount++] = {q, 0, transparent};
            ++entries[e].count;
            entryof[y * 4 + x] = e;
            anytransparent |= transparent;
        }
    }

    std::uint32_t first = 0, second = 0;
    int index[17] = {};
    if (entrycount == 1) {
        if (entries[0].transparent) {
            // Any second end point above 0 would do: with first = 0 it puts the block in
            // three-colour mode, where index 3 is transparent.
            second = make565(1, 1, 1);
            index[0] = 3;
        } else {
            // With second left at 0 the order is first >= second, and index 0 returns the colour
            // itself.
            first = entries[0].colour;
        }
    } else if (entrycount == 2 && anytransparent) {
        const int opaque = entries[0].transparent ? 1 : 0;
        const std::uint32_t colour = entries[opaque].colour;
        if (colour == 0) {
            // Black as the second end point would leave the block in
            // four-colour mode, where index 3 is opaque.
            first = 0;
            second = make565(1, 1, 1);
            index[opaque] = 0;
        } else {
            // A non-zero second above first = 0 selects three-colour mode, so the opaque colour is
            // index 1 and index 3 is free for the transparent pixels.
            second = colour;
            index[opaque] = 1;
        }
        index[1 - opaque] = 3;
    } else if (entrycount == 2) {
        // The larger value must be stored first to get four-colour mode. Both colours are then end
        // points, so the pair loses nothing beyond the quantising.
        const bool zerofirst = entries[0].colour > entries[1].colour;
        first = zerofirst ? entries[0].colour : entries[1].colour;
        second = zerofirst ? entries[1].colour : entries[0].colour;
        index[0] = zerofirst ? 0 : 1;
        index[1] = zerofirst ? 1 : 0;
    } else if (entrycount > 2) {
        // The error at which the search may stop: 0 at quality 100, so only an exact fit ends it
        // early, and 10000 at quality 50.
        const std::int64_t enough = 20000 - 200 * std::int64_t(quality);
        // A negative value means that no pair has been scored yet.
        std::int64_t best = -1;
        int choice[17] = {};
        // Tries pairs of the block's own colours as end points, at most 16 * 15 / 2 = 120 of them,
        // and scores each against every entry. There are at least three entries here and at most
        // one is transparent, so at least one pair is scored and the end points get set.
        for (int i = 0; i < entrycount; ++i) {
            if (entries[i].transparent)
                continue;
            for (int j = i + 1; j < entrycount; ++j) {
                if (entries[j].transparent)
                    continue;
                // Opaque entries are distinct, so a is strictly greater than b, and the storing
                // order below can select the mode.
                const std::uint32_t a = std::max(entries[i].colour, entries[j].colour);
                const std::uint32_t b = std::min(entries[i].colour, entries[j].colour);
                std::int64_t total = 0;
                // Three-colour mode: b is index 0, a is index 1, their midpoint is index 2 and
                // transparent is index 3.
                if (anytransparent) {
                    const std::uint32_t m =
                        make565((red(a) + red(b)) >> 1, (green(a) + green(b)) >> 1,
                                (blue(a) + blue(b)) >> 1);
                    for (int e = 0; e < entrycount; ++e) {
                        if (entries[e].transparent) {
                            choice[e] = 3;
                            continue;
                        }
                        const std::uint32_t c = entries[e].colour;
                        const int dm = nearness(c, m), da = nearness(c, a), db = nearness(c, b);
                        std::uint32_t chosen;
                        // The midpoint has to be strictly nearer than both ends. When the ends
                        // tie, b is taken.
                        if (dm < da && dm < db) {
                            choice[e] = 2;
                            chosen = m;
                        } else if (da < db) {
                            choice[e] = 1;
                            chosen = a;
                        } else {
                            choice[e] = 0;
                            chosen = b;
                        }
                        total += error(c, chosen, entries[e].count);
                    }
                } else {
                    // c2 lies a third of the way from a to b and c3 a third of the way from b to
                    // a, matching indices 2 and 3.
                    const std::uint32_t c2 = make565(
                        third(red(a), red(b)), third(green(a), green(b)), third(blue(a), blue(b)));
                    const std::uint32_t c3 = make565(
                        third(red(b), red(a)), third(green(b), green(a)), third(blue(b), blue(a)));
                    for (int e = 0; e < entrycount; ++e) {
                        const std::uint32_t c = entries[e].colour;
                        const int da = nearness(c, a), d2 = nearness(c, c2), d3 = nearness(c, c3),
                                  db = nearness(c, b);
                        std::uint32_t chosen;
                        // Steps along the line a, c2, c3, b and stops at the first colour that its
                        // neighbour does not beat. A tie between a and c2 stays with a, while a
                        // tie between c2 and c3 moves on: distances 5, 3, 3, 4 give index 3.
                        if (!(d2 < da)) {
                            choice[e] = 0;
                            chosen = a;
                        } else if (!(d3 <= d2)) {
                            choice[e] = 2;
                            chosen = c2;
                        } else if (d3 < db) {
                            choice[e] = 3;
                            chosen = c3;
                        } else {
                            choice[e] = 1;
                            chosen = b;
                        }
                        total += error(c, chosen, entries[e].count);
                    }
                }
                // The strict comparison keeps the earliest pair among equals. The indices are
                // copied along with it because choice is overwritten by the next pair.
                if (best < 0 || total < best) {
                    best = total;
                    // Putting the smaller value first selects three-colour mode, the larger first
                    // four-colour mode. The indices in choice were assigned for this order.
                    first = anytransparent ? b : a;
                    second = anytransparent ? a : b;
                    std::copy(choice, choice + entrycount, index);
                }
                if (best <= enough)
                    break;
            }
            // The break above leaves only the inner loop, so the test is repeated to leave the
            // outer one.
            if (best >= 0 && best <= enough)
                break;
        }
    }

    u8* colour = out;
    // The alpha half comes first, one 16-bit word per row with 4 bits per pixel, and the colour
    // half follows at byte 8. Only the top four bits survive: alpha 0x9C is stored as 9, which
    // decodes to 9 * 17 = 153. Pixels outside width and height get 0.
    if (mode != 1) {
        for (int y = 0; y < 4; ++y) {
            std::uint32_t word = 0;
            for (int x = 0; x < 4; ++x)
                if (x < width && y < height)
                    word |= (pixels[y * 4 + x] >> 28) << (4 * x);
            LE_store16(out + 2 * y, word);
        }
        colour = out + 8;
    }
    // Two bits per pixel, the top left one lowest. Column 2 of row 1 lands at bit 12, and pixels
    // that do not exist keep index 0.
    std::uint32_t bits = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits |= std::uint32_t(index[entryof[y * 4 + x]]) << (2 * (y * 4 + x));
    LE_store16(colour, first);
    LE_store16(colour + 2, second);
    LE_store32(colour + 4, bits);
}

namespace {

std::uint32_t argb(int a, int r, int g, int b) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
           std::uint32_t(b);
}

// Builds the block's four colours. Each widened channel gets the middle of the range its lost bits
// covered, so a 5-bit 0 becomes 4 and 31 becomes 252.
void colours(const u8* block, std::uint32_t out[4]) {
    const std::uint32_t c0 = LE_load16(block), c1 = LE_load16(block + 2);
    const int r0 = red(c0) << 3 | 4, g0 = green(c0) << 2 | 2, b0 = blue(c0) << 3 | 4;
    const int r1 = red(c1) << 3 | 4, g1 = green(c1) << 2 | 2, b1 = blue(c1) << 3 | 4;
    out[0] = argb(255, r0, g0, b0);
    out[1] = argb(255, r1, g1, b1);
    // The order of the raw 16-bit values selects the mode, and equal values count as four-colour.
    // The blends use weights of 5/8 and 3/8: ends of 252 and 4 give 159 and 97.
    if (c0 >= c1) {
        out[2] = argb(255, (5 * r0 + 3 * r1) / 8, (5 * g0 + 3 * g1) / 8, (5 * b0 + 3 * b1) / 8);
        out[3] = argb(255, (3 * r0 + 5 * r1) / 8, (3 * g0 + 5 * g1) / 8, (3 * b0 + 5 * b1) / 8);
    } else {
        out[2] = argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        out[3] = 0;
    }
}

// Builds the eight alpha values of a mode 5 block. With a0 > a1 six values are interpolated;
// otherwise four are, and 0 and 255 fill the last two places. The 3 and 2 added before dividing
// round to nearest, so ends of 255 and 0 give 219 as the first step.
void alphas5(const u8* block, int out[8]) {
    const int a0 = block[0], a1 = block[1];
    out[0] = a0;
    out[1] = a1;
    if (a1 >= a0) {
        for (int k = 2; k <= 5; ++k)
            out[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        out[6] = 0;
        out[7] = 255;
    } else {
        for (int k = 2; k <= 7; ++k)
            out[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    }
}

} // namespace

// Whole blocks are written, so the destination needs room for both sizes rounded up to multiples
// of 4. Rows are bw * 4 words apart, which equals width only when width is such a multiple.
void SHAPE_dxtdecode(std::uint32_t* destination, const std::uint8_t* source, int width, int height,
                     int mode) {
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    const int blockbytes = mode == 1 ? 8 : 16;
    const std::size_t blocks = std::size_t(bw) * bh;
    // When every alpha byte of the level is 0xFF, the per-pixel alpha step is skipped and the
    // palette's alpha stays. In mode 3 those bytes mean 15 * 17 = 255; in mode 5 they mean two
    // ends of 255 and code 7 throughout, which is 255 as well.
    bool opaque = true;
    if (mode != 1)
        for (std::size_t i = 0; i < blocks && opaque; ++i)
            for (int k = 0; k < 8; ++k)
                opaque &= source[i * 16 + k] == 0xFF;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const u8* block = source + (std::size_t(by) * bw + bx) * blockbytes;
            const u8* colour = mode == 1 ? block : block + 8;
            std::uint32_t palette[4];
            colours(colour, palette);
            const std::uint32_t indices = LE_load32(colour + 4);
            int alpha5[8] = {};
            std::uint64_t codes = 0;
            if (mode == 5) {
                alphas5(block, alpha5);
                // The 3-bit codes straddle bytes, so all 48 bits are gathered first. Pixel 5, for
                // instance, uses bits 15 to 17, which lie in two bytes.
                for (int k = 0; k < 6; ++k)
                    codes |= std::uint64_t(block[2 + k]) << (8 * k);
            }
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const int i = y * 4 + x;
                    std::uint32_t p = palette[(indices >> (2 * i)) & 3];
                    if (mode != 1 && !opaque) {
                        // Multiplying by 17 spreads 0..15 evenly over 0..255.
                        const int a = mode == 3 ? ((LE_load16(block + 2 * y) >> (4 * x)) & 15) * 17
                                                : alpha5[(codes >> (3 * i)) & 7];
                        p = (p & 0x00FFFFFF) | std::uint32_t(a) << 24;
                    }
                    destination[std::size_t(by * 4 + y) * (bw * 4) + bx * 4 + x] = p;
                }
            }
        }
    }
}

// The result is a new image that belongs to the caller, and the input is left as it was. Any
// temporary conversion is owned and freed here, also when the output cannot be allocated.
SHAPE* SHAPE_dxtpack(const SHAPE* image, int mode, int quality) {
    if (!image || (mode != 1 && mode != 3))
        return nullptr;
    const SHAPE* source = image;
    SHAPE* converted = nullptr;
    // The block loop below reads plain 32-bit words row by row, so any other type or a swizzled
    // layout is converted first.
    if (SHAPE_code(image) != SHAPE_8888 || SHAPE_isswizzled(image)) {
        converted = SHAPE_converttype(image, SHAPE_8888, 1, 0, -1);
        if (!converted)
            return nullptr;
        source = converted;
    }
    const int w = SHAPE_width(source), h = SHAPE_height(source), levels = SHAPE_levels(source);
    const std::uint8_t code = mode == 1 ? SHAPE_DXT1 : SHAPE_DXT3;
    SHAPE* out = SHAPE_newlike(source, code, w, h, levels, "dxtpacked", 0);
    if (out) {
        const u8* src = SHAPE_pixels(source);
        u8* dst = SHAPE_pixels(out);
        int lw = w, lh = h;
        const int blockbytes = mode == 1 ? 8 : 16;
        // The count leaves out the first level, hence the inclusive bound.
        for (int l = 0; l <= levels; ++l) {
            for (int by = 0; by < lh; by += 4) {
                for (int bx = 0; bx < lw; bx += 4) {
                    std::uint32_t pixels[16] = {};
                    // Blocks on the right and bottom edges may be partial: in a level 10 pixels
                    // wide the third block has bw = 2. The missing pixels stay zero and are left
                    // out of the colour search.
                    const int bw = std::min(4, lw - bx), bh = std::min(4, lh - by);
                    for (int y = 0; y < bh; ++y)
                        for (int x = 0; x < bw; ++x)
                            pixels[y * 4 + x] =
                                LE_load32(src + (std::size_t(by + y) * lw + bx + x) * 4);
                    SHAPE_dxtblock(pixels, bw, bh, mode, quality, dst);
                    dst += blockbytes;
                }
            }
            // Levels follow one another without gaps, each half the size of the last but at least
            // 1 pixel. An 8 x 2 image goes on to 4 x 1 and 2 x 1, and each of those still takes a
            // full block.
            src += std::size_t(lw) * lh * 4;
            lw = std::max(1, lw >> 1);
            lh = std::max(1, lh >> 1);
        }
    }
    SHAPE_free(converted);
    return out;
}

SHAPE* SHAPE_todxt(const SHAPE* image) {
    if (!image)
        return nullptr;
    return SHAPE_dxtpack(image, SHAPE_bitsperpixel(image) < 26 ? 1 : 3, 100);
}

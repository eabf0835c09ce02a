/*
 * Lays out text from a font held as one block of bytes, and either measures its extent or passes
 * each placed glyph to installed callbacks. The same walk, layout(), serves drawing and measuring,
 * so both agree on kerning, line breaks and fallback glyphs. FONT_problem checks a block's offsets
 * up front; the layout and lookup code then follows them without range checks. The callbacks and
 * the built-in font are file-wide state, and the callbacks must be installed before FONT_init if
 * prepare is to see the built-in font.
 */
#include "lib/platform/images/font.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/fontbuiltin.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

void drawnothing(FONT*, const u8*, float, float) {}

const FontOps kInitialOps = {drawnothing, nullptr, nullptr, nullptr, nullptr};
FontOps g_ops = kInitialOps;

// The built-in font is prepared in place, so it lives in writable memory.
alignas(16) u8 g_builtin[FONT_BUILTINSIZE];
// Also serves as the mark that FONT_init has run.
FONT* g_kept = nullptr;

const u8* bytes(const FONT* f) {
    return reinterpret_cast<const u8*>(f);
}

// Copies the bits through an integer, so p needs no float alignment and the bytes are read as
// little-endian on any machine.
float loadfloat(const u8* p) {
    const u32 v = LE_load32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Header fields decoded once per text, so that the glyph loop need not read them again.
struct Layout {
    const u8* base;
    const u8* table;
    u32 count;
    u32 recordsize;
    bool wide;
    float h, v;
    int lineadvance;
};

Layout layoutof(const FONT* font) {
    const u8* p = bytes(font);
    Layout l;
    l.base = p;
    l.count = LE_load16(p + 10);
    l.wide = LE_load32(p + 12) & FONT_WIDE;
    l.recordsize = l.wide ? 16 : 12;
    l.table = p + LE_load32(p + 20);
    l.h = loadfloat(p + 56);
    l.v = loadfloat(p + 60);
    // The sum is scaled and then cut to whole units, so parts of 13 and 2 at a scale of 1.5 give
    // 22. Line steps are therefore whole even when glyph advances are not.
    l.lineadvance = int(float(p[18] + p[19]) * l.v);
    return l;
}

u32 glyphcode(const u8* g) {
    return LE_load16(g);
}

// Both forms are signed, so a glyph may move the pen backwards.
int advance(const Layout& l, const u8* g) {
    return l.wide ? std::int16_t(LE_load16(g + 14)) : std::int8_t(g[8]);
}

const u8* lookup(const Layout& l, u32 code) {
    // Most fonts hold a glyph for every code from 32 on.
    const u32 guess = code - 32;
    if (code >= 32 && guess < l.count && glyphcode(l.table + guess * l.recordsize) == code)
        return l.table + guess * l.recordsize;
    return FONT_findglyph(code, l.table, l.count, l.recordsize);
}

// Swaps case in ASCII and Latin-1, where partners are 32 apart. Codes 215 and 247 are signs, not
// letters, and are left out, as are 223 and 255, which have no partner in this range. The result
// is 0 when there is none.
u32 othercase(u32 c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
        return c + 32;
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
        return c - 32;
    return 0;
}

// Walks the text glyph by glyph, calling place(glyph, x, line top) for each.
template <typename Code, typename Place>
void layout(const FONT* font, const Code* text, float& penx, float& liney, float startx,
            Place place) {
    // penx and liney are the caller's variables and are moved along in place; startx is where each
    // new line begins.
    const Layout l = layoutof(font);
    u32 preceding = 0;
    for (; *text; ++text) {
        const u32 c = static_cast<u32>(*text);
        const u8* g = lookup(l, c);
        // A line feed breaks the line only if the font has no glyph for code 10.
        if (!g && c == 10) {
            liney += float(l.lineadvance);
            penx = startx;
            preceding = 0;
            continue;
        }
        // The order of fallbacks is the other case, then glyph 127, then nothing. A character
        // without any glyph is skipped and leaves the pen and the kerning state alone.
        if (!g) {
            if (const u32 other = othercase(c))
                g = lookup(l, other);
        }
        if (!g)
            g = lookup(l, 127); // the stand-in
        if (!g)
            continue;
        const int k = FONT_kernpair(font, g, preceding);
        // The adjustment shifts this glyph and, through penx, everything after it on the line.
        const float at = penx + float(k) * l.h;
        place(g, at, liney);
        penx = at + float(advance(l, g)) * l.h;
        // Takes the code of the glyph that was placed, not of the character, so a lower-case
        // letter shown by its capital kerns as the capital.
        preceding = glyphcode(g);
    }
}

// Joins the boxes of the placed glyphs, so the result covers their cells and not the pen's travel:
// an advance after the last glyph adds nothing. The starting limits are inverted so that the first
// glyph replaces them.
template <typename Code>
void measure(const FONT* font, const Code* text, float* x, float* y, float* width, float* height) {
    const Layout l = layoutof(font);
    float minx = 10000000.0f, miny = 10000000.0f, maxx = -10000000.0f, maxy = -10000000.0f;
    float penx = 0.0f, liney = 0.0f;
    if (text) {
        layout(font, text, penx, liney, 0.0f, [&](const u8* g, float at, float line) {
            const float left = at + float(std::int8_t(g[9])) * l.h;
            const float top = line + float(std::int8_t(g[10])) * l.v;
            const float right = left + float(g[2]) * l.h;
            const float bottom = top + float(g[3]) * l.v;
            minx = std::fmin(minx, left);
            miny = std::fmin(miny, top);
            maxx = std::fmax(maxx, right);
            maxy = std::fmax(maxy, bottom);
        });
    }
    // False when no glyph was placed or the box has no width. All four outputs are then 0, the
    // height included.
    const bool placed = minx < maxx;
    if (x)
        *x = placed ? minx : 0.0f;
    if (y)
        *y = placed ? miny : 0.0f;
    if (width)
        *width = placed ? maxx - minx : 0.0f;
    if (height)
        *height = placed ? maxy - miny : 0.0f;
}

// Clears the pointer after the release, so a second run does nothing and FONT_builtin returns
// null.
void releasebuiltin() {
    if (g_kept)
        FONT_release(g_kept);
    g_kept = nullptr;
}

} // namespace

// Returns a message for the first fault found, or null. The order matters, since each check makes
// the reads of the next ones possible: the header size first, then the total, then the tables
// inside that total.
const char* FONT_problem(const void* block, std::uint32_t size) {
    const u8* p = static_cast<const u8*>(block);
    if (!p || size < 76 || std::memcmp(p, "FNTF", 4) != 0)
        return "not a font";
    const u32 total = LE_load32(p + 4);
    if (total > size || total < 76)
        return "font size runs past the data";
    const u32 count = LE_load16(p + 10);
    const bool wide = LE_load32(p + 12) & FONT_WIDE;
    const u32 recordsize = wide ? 16 : 12;
    // Held in 64 bits so that a large offset plus the table size cannot wrap round and pass the
    // test.
    const std::uint64_t table = LE_load32(p + 20);
    if (table + std::uint64_t(count) * recordsize > total)
        return "glyph table runs past the font";
    // The bound also keeps the line advance within an int: at most 510 * 65536.
    for (int at : {56, 60}) {
        const float s = loadfloat(p + at);
        if (!std::isfinite(s) || std::fabs(s) > 65536.0f)
            return "font scale is not a usable number";
    }
    const u32 sheetoffset = LE_load32(p + 28);
    if (sheetoffset >= total || SHAPE_imageproblem(p + sheetoffset, total - sheetoffset))
        return "glyph sheet is not a sound image";
    const auto* sheet = reinterpret_cast<const SHAPE*>(p + sheetoffset);
    const u32 kern = LE_load32(p + 24);
    std::uint64_t narrowentries = 0;
    if (kern && !wide) {
        // Makes sure that the entry count can be read before it is used to check the entries. Wide
        // fonts have no such count and are checked glyph by glyph below.
        if (std::uint64_t(kern) + 4 > total)
            return "kerning table runs past the font";
        narrowentries = LE_load32(p + kern);
        if (kern + 4 + narrowentries * 4 > total)
            return "kerning table runs past the font";
    }
    for (u32 i = 0; i < count; ++i) {
        const u8* g = p + table + std::uint64_t(i) * recordsize;
        // Codes must rise strictly, so duplicates fail too. FONT_findglyph's binary search depends
        // on this order.
        if (i > 0 && LE_load16(g) <= LE_load16(g - recordsize))
            return "glyphs are not sorted by code";
        if (LE_load16(g + 4) + g[2] > SHAPE_width(sheet) ||
            LE_load16(g + 6) + g[3] > SHAPE_height(sheet))
            return "glyph lies outside the sheet";
        const u32 pairs = g[11];
        if (pairs && !kern)
            return "kerning pairs without a kerning table";
        if (pairs && wide &&
            std::uint64_t(kern) + 4 + (std::uint64_t(LE_load16(g + 12)) + pairs) * 4 > total)
            return "kerning run runs past the font";
    }
    return nullptr;
}

void FONT_setops(const FontOps* ops) {
    g_ops = ops ? *ops : kInitialOps;
}

// The font is copied first because prepare gets a pointer it may write through. Later calls return
// at once, so callbacks installed afterwards do not prepare this font.
void FONT_init() {
    if (g_kept)
        return;
    std::memcpy(g_builtin, FONT_builtindata, FONT_BUILTINSIZE);
    g_kept = FONT_prepare(reinterpret_cast<FONT*>(g_builtin));
    EXITFUNC_add(releasebuiltin);
}

FONT* FONT_builtin() {
    return g_kept;
}

// Drops the exit handler along with the pointer; the release callback is not called.
void FONT_reset() {
    EXITFUNC_remove(releasebuiltin);
    g_kept = nullptr;
    g_ops = kInitialOps;
}

FONT* FONT_prepare(FONT* font) {
    if (font && g_ops.prepare)
        g_ops.prepare(font);
    return font;
}

int FONT_release(FONT* font) {
    return font && g_ops.release ? g_ops.release(font) : 0;
}

// Runs begin, one draw per glyph, then end, whose result is returned. A null text still runs begin
// and end. New lines return to the x given here.
int FONT_draw(FONT* font, float x, float y, const char* text) {
    if (!font)
        return 0;
    if (g_ops.begin)
        g_ops.begin(font);
    float penx = x, liney = y;
    if (text) {
        // The cast to unsigned keeps characters above 127 from turning into huge codes through
        // sign extension.
        layout(font, reinterpret_cast<const unsigned char*>(text), penx, liney, x,
               [&](const u8* g, float at, float line) {
                   if (g_ops.draw)
                       g_ops.draw(font, g, at, line);
               });
    }
    return g_ops.end ? g_ops.end(font) : 0;
}

void FONT_printf(FONT* font, float x, float y, const char* format, ...) {
    char text[8192];
    va_list args;
    va_start(args, format);
    // Text beyond 8191 characters is cut off, and the terminator is still written.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FONT_draw(font, x, y, text);
}

void FONT_measure(const FONT* font, const char* text, float* x, float* y, float* width,
                  float* height) {
    if (!font)
        text = nullptr;
    measure(font, reinterpret_cast<const unsigned char*>(text), x, y, width, height);
}

void FONT_measurewide(const FONT* font, const std::uint16_t* text, float* x, float* y, float* width,
                      float* height) {
    if (!font)
        text = nullptr;
    measure(font, text, x, y, width, height);
}

// Binary search over the half-open range lo to hi, so a count of 0 gives null at once. The table
// must be sorted by code.
const std::uint8_t* FONT_findglyph(std::uint32_t code, const std::uint8_t* table,
                                   std::uint32_t count, std::uint32_t recordsize) {
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const u8* g = table + std::size_t(mid) * recordsize;
        const u32 c = glyphcode(g);
        if (c == code)
            return g;
        if (code > c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Returns the signed shift for a glyph that follows the code preceding. A glyph without pairs
// returns before the table is touched, which matters because such a font may have no kerning
// table.
int FONT_kernpair(const FONT* font, const std::uint8_t* glyph, std::uint32_t preceding) {
    const u32 pairs = glyph[11];
    if (!pairs)
        return 0;
    const u8* p = bytes(font);
    const u8* table = p + LE_load32(p + 24);
    if (LE_load32(p + 12) & FONT_WIDE) {
        // A wide glyph stores the index of its first entry, so only its own run is scanned.
        const u8* e = table + 4 + std::size_t(LE_load16(glyph + 12)) * 4;
        for (u32 i = 0; i < pairs; ++i, e += 4)
            if (LE_load16(e) == preceding)
                return std::int8_t(e[2]);
        return 0;
    }
    const u32 n = LE_load32(table);
    const u8* e = table + 4;
    // Narrow fonts share one list, searched from the start. An entry has only one byte for its
    // glyph, so just the low byte of the code is compared.
    for (u32 i = 0; i < n; ++i, e += 4)
        if (LE_load16(e) == preceding && e[3] == (glyphcode(glyph) & 0xFF))
            return std::int8_t(e[2]);
    return 0;
}

// Returns the stored value without applying the vertical scale.
std::uint32_t FONT_height(const FONT* font) {
    return LE_load32(bytes(font) + 36);
}

/*
 * Measures, builds, copies and unpacks images kept as chains of records in one memory block. A
 * record starts with a code byte and a 24-bit distance to the next one; the image comes first, and
 * its palette, name, comment and other attachments follow at 16-byte steps. The size functions
 * work out how long a record is from its own fields, and creating, cloning and unpacking use those
 * sizes to lay out a single allocation before copying or filling it. Allocation and release go
 * through three replaceable hooks shared by the whole module.
 */
#include "lib/platform/images/shape.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/memory/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using u8 = std::uint8_t;

// Records we made ourselves are read without a known end.
constexpr std::int64_t kTrusted = std::int64_t(1) << 40;
// The largest distance the 24-bit link field can hold, 16777215 bytes.
constexpr std::uint32_t kMaxLink = 0xFFFFFF;

// These are never null, because SHAPE_sethooks puts the heap default back. A block is released by
// the hook set at that moment, not the one in force when it was allocated, so the two must match.
ShapeAllocFn g_alloc = HEAP_alloc;
ShapeAllocateFn g_allocate = HEAP_allocate;
ShapeFreeFn g_free = HEAP_free;

u8* bytes(SHAPE* s) {
    return reinterpret_cast<u8*>(s);
}
const u8* bytes(const SHAPE* s) {
    return reinterpret_cast<const u8*>(s);
}

// Rounds up to a multiple of 16: 33 gives 48, and 48 stays 48.
std::int64_t round16(std::int64_t n) {
    return (n + 15) & ~std::int64_t(15);
}

// A 15-bit pixel occupies 16 bits in memory, so every size or offset must use this instead of the
// nominal depth.
int storedbits(int bits) {
    return bits == 15 ? 16 : bits;
}

// Counts the smaller levels after the full-size one, so 0 means a single level.
int levelcount(std::uint32_t flags) {
    return int(flags >> SHAPE_LEVELSHIFT);
}

// Writes only the three bytes after the code byte, counting from the start of this record.
void setlink(u8* record, std::uint32_t distance) {
    LE_store24(record + 1, distance);
}

// Bits per pixel by code & 0x7F.
constexpr int bitsof(unsigned code) {
    // 0 marks a code without a known pixel size; SHAPE_datasize turns that into size 0, which the
    // creating functions refuse.
    switch (code) {
    case 0x79:
    case 0x7A:
    case 0x60:
        return 4;
    case 0x7B:
    case 0x64:
    case 0x61:
    case 0x62:
        return 8;
    case 0x7E:
        return 15;
    case 0x78:
    case 0x6D:
    case 0x65:
    case 0x68:
    case SHAPE_PAL_565:
    case SHAPE_PAL_1555:
        return 16;
    case 0x7F:
    case 0x66:
    case SHAPE_PAL_24:
    case SHAPE_PAL_6BIT:
        return 24;
    case 0x7D:
    case 0x6A:
    case SHAPE_PAL_32:
    case SHAPE_PAL_565A:
    case SHAPE_PAL_555A:
        return 32;
    default:
        return 0;
    }
}

} // namespace

// This is the raw byte with the packed bit still in it; mask with 0x7F before comparing it with a
// pixel type.
std::uint8_t SHAPE_code(const SHAPE* s) {
    return bytes(s)[0];
}
std::uint32_t SHAPE_link(const SHAPE* s) {
    return LE_load24(bytes(s) + 1);
}
int SHAPE_width(const SHAPE* s) {
    return LE_load16(bytes(s) + 4);
}
int SHAPE_height(const SHAPE* s) {
    return LE_load16(bytes(s) + 6);
}
std::uint32_t SHAPE_flags(const SHAPE* s) {
    return LE_load32(bytes(s) + 12);
}
int SHAPE_levels(const SHAPE* s) {
    return levelcount(SHAPE_flags(s));
}
bool SHAPE_isswizzled(const SHAPE* s) {
    return SHAPE_flags(s) & SHAPE_SWIZZLED;
}
// The distance counts from this record's start and is unsigned, so a chain only runs forward; 0
// ends it. The linked record must already be in memory, as nothing is checked here.
SHAPE* SHAPE_next(const SHAPE* s) {
    const std::uint32_t link = SHAPE_link(s);
    return link ? reinterpret_cast<SHAPE*>(const_cast<u8*>(bytes(s)) + link) : nullptr;
}

// A null argument restores the heap default for that hook alone.
void SHAPE_sethooks(ShapeAllocFn alloc, ShapeAllocateFn allocate, ShapeFreeFn release) {
    g_alloc = alloc ? alloc : HEAP_alloc;
    g_allocate = allocate ? allocate : HEAP_allocate;
    g_free = release ? release : HEAP_free;
}

// Being noexcept, this ends the program if the installed hook throws; failure has to come back as
// the hook's return value.
void* SHAPE_alloc(const char* tag, std::int32_t size, std::uint32_t flags) noexcept {
    return g_alloc(tag, size, flags);
}

// Unlike SHAPE_free, this leaves the memory's contents alone, so it also suits blocks that don't
// begin with a record.
void SHAPE_release(void* p) {
    if (p)
        g_free(p);
}

// Bit 7 is dropped, so a packed image reports the depth of its unpacked type: 0xFD and 0x7D both
// give 32.
int SHAPE_codebits(std::uint8_t code) {
    return bitsof(code & 0x7F);
}

int SHAPE_bitsperpixel(const SHAPE* s) {
    return SHAPE_codebits(SHAPE_code(s));
}

// Accepts a plain depth or the digits of a channel layout, so 16 and 565 give the same type. 0
// means there is no such type.
std::uint8_t SHAPE_typefrombits(int bits) {
    switch (bits) {
    case 4:
        return SHAPE_PAL4;
    case 8:
        return SHAPE_PAL8;
    case 15:
    case 555:
    case 1555:
        return SHAPE_1555;
    case 16:
    case 565:
        return SHAPE_565;
    case 24:
    case 888:
        return SHAPE_888;
    case 32:
    case 8888:
        return SHAPE_8888;
    case 484:
        return SHAPE_YUV;
    case 4444:
        return SHAPE_4444;
    case 6666:
        return SHAPE_6666;
    case 2101010:
        return SHAPE_2101010;
    default:
        return 0;
    }
}

// The argument is the depth of a palette entry, not of the image's pixels; 0 means no palette
// format matches.
std::uint8_t SHAPE_palettecode(int bits) {
    switch (bits) {
    case 15:
        return SHAPE_PAL_1555;
    case 16:
        return SHAPE_PAL_565;
    case 18:
        return SHAPE_PAL_6BIT;
    case 24:
        return SHAPE_PAL_24;
    case 32:
        return SHAPE_PAL_32;
    default:
        return 0;
    }
}

// The range 0x20 to 0x38 has holes, which are ruled out below. Some accepted codes have no depth
// in bitsof, and SHAPE_recordsizein gives those size 0.
bool SHAPE_ispalettecode(std::uint8_t code) {
    if (code < 0x20 || code > 0x38)
        return false;
    return !(code == 0x23 || (code >= 0x25 && code <= 0x28) || code == 0x2B || code == 0x2F ||
             (code >= 0x34 && code <= 0x37));
}

// Expects the code without its packed bit: 0x7D passes, 0xFD does not.
bool SHAPE_isimagetype(std::uint8_t code) {
    switch (code) {
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x64:
    case 0x7E:
    case 0x78:
    case 0x6D:
    case 0x65:
    case 0x68:
    case 0x7F:
    case 0x66:
    case 0x7D:
    case 0x6A:
    case 0x60:
    case 0x61:
    case 0x62:
        return true;
    default:
        return false;
    }
}

bool SHAPE_isdxt(std::uint8_t code) {
    return code >= SHAPE_DXT1 && code <= SHAPE_DXT5;
}

// Each row is padded to a whole byte, so 5 pixels of 4 bits take 3 bytes. DXT sides are first
// rounded up to whole blocks: a 5 x 5 DXT1 level counts as 8 x 8 at 4 bits, 32 bytes.
std::int64_t SHAPE_levelsize(std::uint8_t code, int width, int height) {
    const int bits = storedbits(SHAPE_codebits(code));
    std::int64_t w = width, h = height;
    if (SHAPE_isdxt(code & 0x7F)) {
        w = (w + 3) & ~3;
        h = (h + 3) & ~3;
    }
    return h * ((w * bits + 7) / 8);
}

// The result includes the header, and 0 means the arguments were refused. A 32-bit 4 x 4 image
// with 2 extra levels needs 64 + 16 + 4 = 84 bytes of pixels. The last argument is ignored, since
// swizzling reorders pixels without changing their number.
std::int64_t SHAPE_datasize(std::uint8_t code, int width, int height, int levels, bool) {
    if (SHAPE_codebits(code) == 0 || width < 1 || height < 1 || levels < 0)
        return 0;
    std::int64_t total = 0;
    for (int l = 0; l <= levels; ++l)
        total += SHAPE_levelsize(code, std::max(1, width >> l), std::max(1, height >> l));
    return total ? total + SHAPE_HEADERSIZE : 0;
}

// With the flag set, the four bytes after the 16-byte fields hold the pixels' offset, counted from
// the record's start rather than from the header's end.
std::uint8_t* SHAPE_pixels(SHAPE* s) {
    u8* p = bytes(s);
    if (SHAPE_flags(s) & SHAPE_ELSEWHERE)
        return p + LE_load32(p + 16);
    return p + SHAPE_HEADERSIZE;
}

const std::uint8_t* SHAPE_pixels(const SHAPE* s) {
    return SHAPE_pixels(const_cast<SHAPE*>(s));
}

namespace {

// spread(n): bit i of n moves to bit 2i.
std::uint32_t spread(std::uint32_t n) {
    // Built once on first use: entry 0x0B (binary 1011) becomes 0x45 (binary 1000101). Two lookups
    // then cover the low 16 bits of n; higher bits are dropped.
    static const auto table = [] {
        struct T {
            std::uint16_t v[256];
        } t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1u) << (2 * b);
            t.v[i] = std::uint16_t(r);
        }
        return t;
    }();
    return table.v[n & 0xFF] | std::uint32_t(table.v[(n >> 8) & 0xFF]) << 16;
}

// Rounds down, so 5 gives 2; anything below 2 gives 0.
int log2floor(int n) {
    int c = 0;
    while ((2 << c) <= n)
        ++c;
    return c;
}

} // namespace

// Interleaves the bits of x (even places) and y (odd places) inside squares as wide as the shorter
// side, and puts the square's number above them. In an 8 x 4 image, pixel (5, 2) is in square 1 at
// (1, 2): 16 + 1 + 8 = 25. Each pixel gets its own place when both sides are powers of two.
std::uint32_t SHAPE_swizzleindex(int x, int y, int width, int height) {
    const int c = log2floor(width), d = log2floor(height);
    if (c < d)
        return spread(x) | spread(y % width) << 1 | std::uint32_t(y >> c) << (2 * c);
    return spread(y) << 1 | spread(x % height) | std::uint32_t(x >> d) << (2 * d);
}

// Counts in bits because a 4-bit pixel can start in the middle of a byte. The loop skips the
// larger levels, which lie back to back, and leaves w and h as the size of the wanted level.
std::int64_t SHAPE_bitoffset(const SHAPE* s, int x, int y, int level) {
    const std::uint8_t code = SHAPE_code(s) & 0x7F;
    int w = SHAPE_width(s), h = SHAPE_height(s);
    std::int64_t offset = 0;
    for (int l = 0; l < level; ++l) {
        offset += SHAPE_levelsize(code, w, h) * 8;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    if (SHAPE_isdxt(code)) {
        // Addressed in 4 x 4 blocks.
        const int unitbits = code == SHAPE_DXT1 ? 64 : 128;
        // For DXT the result is the start of the block that holds the pixel. In a 16-wide DXT1
        // image, pixel (5, 6) is in block (1, 1): 64 + 4 * 64 = 320 bits, or byte 40.
        const std::int64_t unitswide = (w + 3) / 4;
        return offset + std::int64_t(x / 4) * unitbits + std::int64_t(y / 4) * unitswide * unitbits;
    }
    const int bits = storedbits(SHAPE_codebits(code));
    if (SHAPE_isswizzled(s))
        return offset + std::int64_t(SHAPE_swizzleindex(x, y, w, h)) * bits;
    // Rows start on a byte boundary, to agree with SHAPE_levelsize: 5 pixels of 4 bits advance 24
    // bits, not 20.
    return offset + std::int64_t(x) * bits + std::int64_t(y) * ((std::int64_t(w) * bits + 7) & ~7);
}

// The division drops a half byte, so two neighbouring 4-bit pixels can share an address and the
// caller must pick the right half.
std::uint8_t* SHAPE_pixeladdress(SHAPE* s, int x, int y, int level) {
    return SHAPE_pixels(s) + SHAPE_bitoffset(s, x, y, level) / 8;
}

// Covers the full-size level only. For DXT it is the length of a row of blocks, which spans four
// rows of pixels.
int SHAPE_rowbytes(const SHAPE* s) {
    const std::uint8_t code = SHAPE_code(s) & 0x7F;
    const int w = SHAPE_width(s);
    if (SHAPE_isdxt(code))
        return (w + 3) / 4 * (code == SHAPE_DXT1 ? 8 : 16);
    return int((std::int64_t(w) * storedbits(SHAPE_codebits(code)) + 7) / 8);
}

// Works out the length from the record's own fields, checking before each read that the field lies
// within available. 0 means the code is unknown or the record is cut short; a positive result fits
// in the buffer and excludes padding before the next record.
std::int64_t SHAPE_recordsizein(const void* record, std::int64_t available) {
    const u8* p = static_cast<const u8*>(record);
    if (available < 4)
        return 0;
    const std::uint8_t code = p[0];
    std::int64_t size = 0;
    switch (code) {
    case SHAPE_ATT_INFO:
        if (available < 16)
            return 0;
        size = 16;
        // Only bit 0x10 says that data follows the 16 bytes. A stored length of 0 then stands for
        // 64, making the record 80 bytes long.
        if (LE_load16(p + 6) & 0x10) {
            const int length = LE_load16(p + 4);
            size += length ? length : 64;
        }
        break;
    case SHAPE_ATT_COMMENT:
        if (available < 8)
            return 0;
        size = std::int64_t(LE_load32(p + 4)) + 8;
        break;
    case SHAPE_ATT_NAME: {
        // The text starts at byte 4 and its terminator counts, so "abc" makes a record of 8 bytes.
        // The search stops after 1 GB even when available is larger.
        const void* end = std::memchr(
            p + 4, 0, std::size_t(std::min<std::int64_t>(available - 4, std::int64_t(1) << 30)));
        if (!end)
            return 0;
        size = static_cast<const u8*>(end) - p + 1;
        break;
    }
    case SHAPE_ATT_ENTRIES:
        if (available < 8)
            return 0;
        size = std::int64_t(LE_load32(p + 4)) * 8 + 8;
        break;
    default:
        if (available < SHAPE_HEADERSIZE)
            return 0;
        if (SHAPE_ispalettecode(code)) {
            // A palette keeps its entry count as width times height and has no smaller levels,
            // whatever its flags say.
            size = SHAPE_datasize(code, LE_load16(p + 4), LE_load16(p + 6), 0, false);
        } else if ((code & SHAPE_PACKED) && SHAPE_isimagetype(code & 0x7F)) {
            // The packed length can't be derived from width and height, so the packed data is
            // asked for it.
            const std::uint32_t n = PACK_packedlength(p + 16, std::size_t(available - 16));
            size = n ? 16 + std::int64_t(n) : 0;
        } else if (SHAPE_isimagetype(code)) {
            const std::uint32_t flags = LE_load32(p + 12);
            size = SHAPE_datasize(code, LE_load16(p + 4), LE_load16(p + 6), levelcount(flags),
                                  flags & SHAPE_SWIZZLED);
        }
        break;
    }
    return size <= available ? size : 0;
}

// No end is given, so the record must be complete in memory; an unknown code still yields 0.
std::int64_t SHAPE_recordsize(const SHAPE* s) {
    return SHAPE_recordsizein(s, kTrusted);
}

// Gives the size SHAPE_copychain will write, not the span of the source, whose gaps may be wider.
// Records of 20 and 30 bytes need 32 + 30 = 62. The two functions must keep the same rounding,
// because buffers are sized from this one.
std::int64_t SHAPE_chainsize(const SHAPE* s) {
    std::int64_t end = 0;
    for (const SHAPE* r = s; r; r = SHAPE_next(r))
        end = (r == s ? 0 : round16(end)) + SHAPE_recordsize(r);
    return end;
}

// The destination needs SHAPE_chainsize bytes and may overlap the source.
void SHAPE_copychain(void* destination, const SHAPE* source) {
    struct Piece {
        const u8* from;
        std::int64_t size;
        std::int64_t at;
    };
    // All sizes and positions are collected before anything moves, since an overlapping move can
    // overwrite the links and fields they are read from.
    std::vector<Piece> pieces;
    std::int64_t end = 0;
    for (const SHAPE* r = source; r; r = SHAPE_next(r)) {
        const std::int64_t at = pieces.empty() ? 0 : round16(end);
        pieces.push_back({bytes(r), SHAPE_recordsize(r), at});
        end = at + pieces.back().size;
    }
    u8* dst = static_cast<u8*>(destination);
    // Moving up over itself must start with the last record.
    const bool backwards = dst > bytes(source);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[backwards ? pieces.size() - 1 - k : k];
        std::memmove(dst + piece.at, piece.from, std::size_t(piece.size));
    }
    // The moved records still carry the source's distances, so links are set again from the new
    // positions; the last one gets 0.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        u8* r = dst + pieces[k].at;
        setlink(r, k + 1 < pieces.size() ? std::uint32_t(pieces[k + 1].at - pieces[k].at) : 0);
        if (r[0] == SHAPE_ATT_INFO && pieces[k].size > 20) {
            char text[16];
            // The start of the copied data is replaced by this text with the stored length. A
            // length of 64 writes "ZQGL64" and its terminator; a length of 5 has room for "ZQGL5"
            // only, without one.
            const int n = std::snprintf(text, sizeof text, "ZQGL%d", LE_load16(r + 4));
            // Never past the record: a short block keeps what fits.
            const std::int64_t room = pieces[k].size - 16;
            std::memcpy(r + 16, text, std::size_t(std::min<std::int64_t>(n + 1, room)));
        }
    }
}

namespace {

// The search starts after s, so s itself never matches, and the first hit wins.
const u8* findcode(const SHAPE* s, std::uint8_t code) {
    for (const SHAPE* r = SHAPE_next(s); r; r = SHAPE_next(r))
        if (SHAPE_code(r) == code)
            return bytes(r);
    return nullptr;
}

} // namespace

SHAPE* SHAPE_findpalette(const SHAPE* s) {
    for (SHAPE* r = SHAPE_next(s); r; r = SHAPE_next(r))
        if (SHAPE_ispalettecode(SHAPE_code(r)))
            return r;
    return nullptr;
}

// The result points into the image's own block and is valid only as long as that block.
const char* SHAPE_findname(const SHAPE* s) {
    const u8* r = findcode(s, SHAPE_ATT_NAME);
    return r ? reinterpret_cast<const char*>(r + 4) : nullptr;
}

const std::uint8_t* SHAPE_findcomment(const SHAPE* s) {
    const u8* r = findcode(s, SHAPE_ATT_COMMENT);
    return r ? r + 8 : nullptr;
}

// Also null when the first such record has no data; later ones are not tried.
const std::uint8_t* SHAPE_findinfo(const SHAPE* s) {
    const u8* r = findcode(s, SHAPE_ATT_INFO);
    return r && (LE_load16(r + 6) & 0x10) ? r + 16 : nullptr;
}

const std::uint8_t* SHAPE_findattachment(const SHAPE* s) {
    const u8* r = findcode(s, SHAPE_ATT_ENTRIES);
    return r ? r + 8 : nullptr;
}

SHAPE* SHAPE_attachments(const SHAPE* s) {
    return SHAPE_next(s);
}

std::int64_t SHAPE_attachmentsize(const SHAPE* s) {
    const SHAPE* first = SHAPE_next(s);
    return first ? SHAPE_chainsize(first) : 0;
}

// Makes an image with the header fields and attachments of s but a new type, size and level count.
// Its pixels are left unset for the caller to fill.
SHAPE* SHAPE_newlike(const SHAPE* s, std::uint8_t code, int width, int height, int levels,
                     const char* tag, std::uint32_t allocflags) {
    const std::uint32_t flags = SHAPE_flags(s);
    const std::int64_t size = SHAPE_datasize(code, width, height, levels, flags & SHAPE_SWIZZLED);
    const std::int64_t attachments = SHAPE_attachmentsize(s);
    const std::int64_t total = attachments ? round16(size) + attachments : size;
    // The link limit matters only with attachments, because the image's link must reach the first
    // of them.
    if (size == 0 || total > INT32_MAX || (attachments && round16(size) > kMaxLink))
        return nullptr;
    u8* p = static_cast<u8*>(g_alloc(tag, std::int32_t(total), allocflags));
    if (!p)
        return nullptr;
    std::memcpy(p, bytes(s), SHAPE_HEADERSIZE);
    p[0] = code;
    setlink(p, 0);
    LE_store16(p + 4, std::uint32_t(width));
    LE_store16(p + 6, std::uint32_t(height));
    // The old level count is cleared from the top four bits, and the pixels now follow the header
    // directly. Other flags, including the swizzled one, carry over.
    LE_store32(p + 12, (flags & 0x0FFFFFFF & ~SHAPE_ELSEWHERE) | std::uint32_t(levels)
                                                                     << SHAPE_LEVELSHIFT);
    if (attachments) {
        SHAPE_copychain(p + round16(size), SHAPE_next(s));
        setlink(p, std::uint32_t(round16(size)));
    }
    return reinterpret_cast<SHAPE*>(p);
}

// Works out where each part goes, makes one allocation, then fills in the attachments in address
// order. A depth of 0 means 32. The pixels are left unset.
SHAPE* SHAPE_create(int width, int height, int bits, int palettebits, int levels,
                    std::uint32_t allocflags, int commentlength, int infolength) {
    if (bits == 0)
        bits = 32;
    const std::uint8_t type = SHAPE_typefrombits(bits);
    if (width < 1 || width > 65536 || height < 1 || height > 65536 ||
        std::int64_t(width) * height > 1000000000 || type == 0 || levels < 0 || levels > 15 ||
        commentlength < 0 || infolength < 0 || infolength > 0xFFFF)
        return nullptr;
    // The record's 16-bit fields cannot say 65536.
    if (width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    const std::int64_t pixelend = SHAPE_datasize(type, width, height, levels, false);
    std::int64_t end = pixelend;
    // Positions count from the image's start, so 0 can stand for an absent part.
    std::int64_t palette = 0, comment = 0, info = 0;
    int entries = 0;
    std::uint8_t palcode = 0;
    // Deeper images get no palette, and an unsupported palettebits also yields an image without
    // one rather than a failure.
    if (bits <= 8 && palettebits)
        palcode = SHAPE_palettecode(palettebits);
    if (palcode) {
        entries = bits == 4 ? 16 : 256;
        palette = round16(end);
        end = palette + 16 + std::int64_t(entries) * storedbits(SHAPE_codebits(palcode)) / 8;
    }
    if (commentlength) {
        comment = round16(end);
        end = comment + 8 + commentlength;
    }
    if (infolength) {
        info = round16(end);
        end = info + 16 + infolength;
    }
    // A 2048 x 2048 image of 32 bits has 16777216 bytes of pixels, so it can be made alone but not
    // with an attachment: the link can't reach past them.
    if (end > INT32_MAX || std::max({palette, comment, info}) > kMaxLink)
        return nullptr;
    char tag[48];
    std::snprintf(tag, sizeof tag, "SHP%dx%dx%d", width, height, bits);
    u8* p = static_cast<u8*>(g_allocate(tag, std::int32_t(end), 0, 16, allocflags));
    if (!p)
        return nullptr;
    std::memset(p, 0, SHAPE_HEADERSIZE);
    p[0] = type;
    LE_store16(p + 4, std::uint32_t(width));
    LE_store16(p + 6, std::uint32_t(height));
    LE_store32(p + 12, std::uint32_t(levels) << SHAPE_LEVELSHIFT);
    std::int64_t previous = 0;
    // Each distance counts from the previous record, so this must be called in address order. The
    // last record keeps the 0 its memset gave it.
    auto link = [&](std::int64_t at) {
        setlink(p + previous, std::uint32_t(at - previous));
        previous = at;
    };
    if (palcode) {
        u8* r = p + palette;
        std::memset(r, 0, 16);
        r[0] = palcode;
        LE_store16(r + 4, std::uint32_t(entries));
        // Entries by 1 serve as width and height, from which SHAPE_recordsizein derives the
        // palette's size.
        LE_store16(r + 6, 1);
        u8* e = r + 16;
        const std::int64_t n = std::int64_t(entries) * storedbits(SHAPE_codebits(palcode)) / 8;
        if (palcode == SHAPE_PAL_32) {
            // An opaque grey ramp: entry 2 becomes 0xFF020202.
            for (int i = 0; i < entries; ++i)
                LE_store32(e + 4 * i, 0xFF000000u | std::uint32_t(i) * 0x010101u);
        } else {
            // Other entry formats start with every bit set.
            std::memset(e, 0xFF, std::size_t(n));
        }
        link(palette);
    }
    if (commentlength) {
        u8* r = p + comment;
        std::memset(r, 0, std::size_t(8 + commentlength));
        r[0] = SHAPE_ATT_COMMENT;
        LE_store32(r + 4, std::uint32_t(commentlength));
        link(comment);
    }
    if (infolength) {
        u8* r = p + info;
        std::memset(r, 0, std::size_t(16 + infolength));
        r[0] = SHAPE_ATT_INFO;
        LE_store16(r + 4, std::uint32_t(infolength));
        // Without this bit SHAPE_recordsizein would count only the 16 bytes and leave out the
        // data.
        LE_store16(r + 6, 0x10);
        link(info);
    }
    return reinterpret_cast<SHAPE*>(p);
}

// Attachments share the image's block, so one release covers the chain, and s must be the block's
// first record. The code is cleared first, as 0 is no image type.
void SHAPE_free(SHAPE* s) {
    if (!s)
        return;
    bytes(s)[0] = 0;
    g_free(s);
}

// The copy is one block with its records closed up to 16-byte steps, tagged with the image's name
// if it has one.
SHAPE* SHAPE_clone(const SHAPE* s) {
    const std::int64_t size = SHAPE_chainsize(s);
    if (size <= 0 || size > INT32_MAX)
        return nullptr;
    const char* name = SHAPE_findname(s);
    u8* p = static_cast<u8*>(g_alloc(name ? name : "clone", std::int32_t(size), HEAP_LARGEALIGN));
    if (!p)
        return nullptr;
    SHAPE_copychain(p, s);
    if (SHAPE_flags(s) & SHAPE_ELSEWHERE) {
        // The copy holds its pixels itself: the offset would point outside it.
        const std::int64_t pixels = SHAPE_recordsize(s) - SHAPE_HEADERSIZE;
        std::memmove(p + SHAPE_HEADERSIZE, SHAPE_pixels(s), std::size_t(pixels));
        LE_store32(p + 12, SHAPE_flags(s) & ~SHAPE_ELSEWHERE);
    }
    return reinterpret_cast<SHAPE*>(p);
}

// The result is a new image that the caller must free, or null on failure; s is unchanged. Only
// one layer is removed: a packed DXT image comes back as DXT and needs a second call.
SHAPE* SHAPE_unpack(const SHAPE* s) {
    const std::uint8_t code = SHAPE_code(s);
    const int w = SHAPE_width(s), h = SHAPE_height(s), levels = SHAPE_levels(s);
    if (code & SHAPE_PACKED) {
        const std::uint8_t type = code & 0x7F;
        SHAPE* out = SHAPE_newlike(s, type, w, h, levels, "unShp", 0);
        if (!out)
            return nullptr;
        const std::int64_t pixels =
            SHAPE_datasize(type, w, h, levels, SHAPE_isswizzled(s)) - SHAPE_HEADERSIZE;
        const std::int64_t packed = SHAPE_recordsize(s) - SHAPE_HEADERSIZE;
        // The output must fill the pixels exactly; any other count discards the new image.
        if (packed <= 0 || PACK_unpack(bytes(s) + SHAPE_HEADERSIZE, std::size_t(packed),
                                       SHAPE_pixels(out), std::size_t(pixels)) != pixels) {
            SHAPE_free(out);
            return nullptr;
        }
        return out;
    }
    if (SHAPE_isdxt(code)) {
        // Blocks decode whole, so a 5 x 5 image comes back as 8 x 8.
        const int w4 = (w + 3) & ~3, h4 = (h + 3) & ~3;
        if (w4 > 0xFFFF || h4 > 0xFFFF)
            return nullptr;
        SHAPE* out = SHAPE_newlike(s, SHAPE_8888, w4, h4, levels, "undxt", 0);
        if (!out)
            return nullptr;
        const int mode = code == SHAPE_DXT1 ? 1 : code == SHAPE_DXT3 ? 3 : 5;
        const u8* src = SHAPE_pixels(s);
        u8* dst = SHAPE_pixels(out);
        // Source and output levels shrink separately, each from its own full size: for 5 x 5 the
        // source goes 5, 2, 1 and the output 8, 4, 2.
        int lw = w, lh = h, ow = w4, oh = h4;
        std::vector<std::uint32_t> scratch;
        for (int l = 0; l <= levels; ++l) {
            const int bw = (lw + 3) & ~3, bh = (lh + 3) & ~3;
            // Holds the level in whole blocks, which can be wider or narrower than the output
            // level. A source 9 wide has a second level of 4 against 6 in the output, so columns 4
            // and 5 are set to 0.
            scratch.assign(std::size_t(bw) * bh, 0);
            SHAPE_dxtdecode(scratch.data(), src, bw, bh, mode);
            // A small level of the decoded image can be narrower than a block.
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x)
                    LE_store32(dst + (std::size_t(y) * ow + x) * 4,
                               x < bw && y < bh ? scratch[std::size_t(y) * bw + x] : 0);
            // The source advances by its stored block size and the output by its pixel count, as
            // levels lie back to back in both.
            src += SHAPE_levelsize(code, lw, lh);
            dst += std::size_t(ow) * oh * 4;
            lw = std::max(1, lw >> 1);
            lh = std::max(1, lh >> 1);
            ow = std::max(1, ow >> 1);
            oh = std::max(1, oh >> 1);
        }
        return out;
    }
    // An image that needs no decoding is still copied, so the caller frees the result in every
    // case.
    return SHAPE_clone(s);
}

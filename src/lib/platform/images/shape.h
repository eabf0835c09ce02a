// SHAPE images: the self-describing image record that holds every texture,
// overlay picture, glyph sheet and 2D surface, with its chain of attached
// records (palette, name, comment, graphics-library information, entry list).
//
// Record layout (little-endian, every record of a chain starts with it):
//   0  u8   code: pixel type of an image (bit 0x80: pixel data packed), palette
//           code of a palette, or an attachment code
//   1  u24  distance to the next record of the chain, 0 ends the chain
//   4  u16  width in pixels (palettes: entries)
//   6  u16  height (palettes: 1)
//   8  u32  two 16-bit values carried along unchanged
//   12 u32  flags: bits 28..31 extra mip levels, 0x2000 swizzled, 0x1000 the
//           pixel data lies elsewhere (a u32 offset from the record at 16)
//   16      pixel data, level 0 first, then each half-size level
//
// The functions here trust the record: images that come from a file must be
// checked with SHAPE_archiveproblem (shapearchive.h) before they are used.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHAPE; // opaque: a record is only ever read through the accessors

enum ShapeType : std::uint8_t {
    SHAPE_PAL4 = 0x79,    // 4-bit index, first pixel in the low nibble
    SHAPE_PAL4HI = 0x7A,  // 4-bit index, first pixel in the high nibble
    SHAPE_PAL8 = 0x7B,    // 8-bit index
    SHAPE_ALPHA8 = 0x64,  // alpha only, drawn as white
    SHAPE_1555 = 0x7E,    // alpha in bit 15
    SHAPE_565 = 0x78,     //
    SHAPE_4444 = 0x6D,    //
    SHAPE_A8L8 = 0x65,    // alpha high byte, luminance low byte
    SHAPE_YUV = 0x68,     // pairs Y0, U, Y1, V
    SHAPE_888 = 0x7F,     // bytes blue, green, red
    SHAPE_6666 = 0x66,    // alpha highest
    SHAPE_8888 = 0x7D,    // bytes blue, green, red, alpha
    SHAPE_2101010 = 0x6A, // alpha in bits 30..31
    SHAPE_DXT1 = 0x60,    // 8 bytes per 4 x 4 block
    SHAPE_DXT3 = 0x61,    // 16 bytes per block
    SHAPE_DXT5 = 0x62,    // 16 bytes per block
    SHAPE_PACKED = 0x80,  // code bit: pixel data packed
};

enum ShapePalette : std::uint8_t {
    SHAPE_PAL_6BIT = 0x22, // bytes red, green, blue of 6 bits each
    SHAPE_PAL_24 = 0x24,   // bytes red, green, blue
    SHAPE_PAL_565 = 0x29,
    SHAPE_PAL_32 = 0x2A, // as type 0x7D
    SHAPE_PAL_565A = 0x2C,
    SHAPE_PAL_1555 = 0x2D,
    SHAPE_PAL_555A = 0x2E,
};

enum ShapeAttachment : std::uint8_t {
    SHAPE_ATT_INFO = 'i',
    SHAPE_ATT_COMMENT = 'o',
    SHAPE_ATT_NAME = 'p',
    SHAPE_ATT_ENTRIES = '|',
};

enum : std::uint32_t {
    SHAPE_ELSEWHERE = 0x1000,
    SHAPE_SWIZZLED = 0x2000,
    SHAPE_LEVELSHIFT = 28,
};

constexpr int SHAPE_HEADERSIZE = 16;

// Record fields.
std::uint8_t SHAPE_code(const SHAPE* s);
std::uint32_t SHAPE_link(const SHAPE* s);
int SHAPE_width(const SHAPE* s);
int SHAPE_height(const SHAPE* s);
std::uint32_t SHAPE_flags(const SHAPE* s);
int SHAPE_levels(const SHAPE* s);
bool SHAPE_isswizzled(const SHAPE* s);
// The next record of the chain, or null at its end.
SHAPE* SHAPE_next(const SHAPE* s);

// Allocation hooks; they start as HEAP_alloc, HEAP_allocate and HEAP_free.
using ShapeAllocFn = void* (*)(const char* tag, std::int32_t size, std::uint32_t flags);
using ShapeAllocateFn = void* (*)(const char* tag, std::int32_t size, std::int32_t alignment,
                                  std::int32_t offset, std::uint32_t flags);
using ShapeFreeFn = bool (*)(void* p);
// Null arguments restore the heap's routines.
void SHAPE_sethooks(ShapeAllocFn alloc, ShapeAllocateFn allocate, ShapeFreeFn release);
void* SHAPE_alloc(const char* tag, std::int32_t size, std::uint32_t flags) noexcept;
void SHAPE_release(void* p);

// A new image with an optional palette, comment and information record; null
// unless 1 <= width, height <= 65536, width * height <= 1e9 and bits (0 means
// 32) names a type. The pixels are not cleared.
SHAPE* SHAPE_create(int width, int height, int bits, int palettebits, int levels,
                    std::uint32_t allocflags, int commentlength, int infolength);
void SHAPE_free(SHAPE* s);
// A copy of the whole chain, tagged with the image's name.
SHAPE* SHAPE_clone(const SHAPE* s);

std::uint8_t* SHAPE_pixels(SHAPE* s);
const std::uint8_t* SHAPE_pixels(const SHAPE* s);
std::int64_t SHAPE_bitoffset(const SHAPE* s, int x, int y, int level);
std::uint8_t* SHAPE_pixeladdress(SHAPE* s, int x, int y, int level);
int SHAPE_rowbytes(const SHAPE* s);
// Index of pixel (x, y) in the swizzled order of a power-of-two level.
std::uint32_t SHAPE_swizzleindex(int x, int y, int width, int height);
// Bits per pixel of a code (by code & 0x7F; 0 for codes without an entry) and
// of a record.
int SHAPE_codebits(std::uint8_t code);
int SHAPE_bitsperpixel(const SHAPE* s);
// Type from a bit count or a packing name (565, 4444, 2101010...); 0 if none.
std::uint8_t SHAPE_typefrombits(int bits);
std::uint8_t SHAPE_palettecode(int bits);
bool SHAPE_ispalettecode(std::uint8_t code);
// True for the pixel types listed above (packed bit clear).
bool SHAPE_isimagetype(std::uint8_t code);
bool SHAPE_isdxt(std::uint8_t code);

// 16 + the pixel bytes of all levels, or 0 when there are none.
std::int64_t SHAPE_datasize(std::uint8_t code, int width, int height, int levels, bool swizzled);
// Pixel bytes of one level.
std::int64_t SHAPE_levelsize(std::uint8_t code, int width, int height);
std::int64_t SHAPE_recordsize(const SHAPE* s);
// The same for a record of which only available bytes can be read: 0 when
// the record cannot be sized inside them or is larger.
std::int64_t SHAPE_recordsizein(const void* record, std::int64_t available);
std::int64_t SHAPE_chainsize(const SHAPE* s);
// Moves the chain at source to destination record by record, each record
// after the first on the next 16-byte boundary, relinking as it goes.
void SHAPE_copychain(void* destination, const SHAPE* source);

SHAPE* SHAPE_findpalette(const SHAPE* s);
const char* SHAPE_findname(const SHAPE* s);
const std::uint8_t* SHAPE_findcomment(const SHAPE* s);
const std::uint8_t* SHAPE_findinfo(const SHAPE* s);
const std::uint8_t* SHAPE_findattachment(const SHAPE* s);

// The first attachment of an image (the record after the image), or null.
SHAPE* SHAPE_attachments(const SHAPE* s);
// Size of the attachment chain that follows the image, each record rounded to
// 16 bytes (0 when none).
std::int64_t SHAPE_attachmentsize(const SHAPE* s);
// A new image record with the header of s (code replaced), room for its
// pixels and attachments; the attachments are copied in after the pixels.
// The pixels are left to the caller.
SHAPE* SHAPE_newlike(const SHAPE* s, std::uint8_t code, int width, int height, int levels,
                     const char* tag, std::uint32_t allocflags);

// A packed image unpacked, a block-compressed one decoded to 0x7D, any other
// image cloned; null on a corrupt packed stream.
SHAPE* SHAPE_unpack(const SHAPE* s);

// Pixel operations on the images inside textures: sizes, clears, copies,
// block merges, blits, conversions, compression, mip maps and crops. Every
// copy is clipped to both images.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/images/shapescale.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kPoolFlag = 0x400;
constexpr std::uint32_t kCropPool = 0x500;

// Null for a missing texture as well as for one without an image, so callers need a single test.
SHAPE* imageOf(const CTexture* t) {
    return t != nullptr ? t->GetShape() : nullptr;
}

// Counts the levels below the full-size one: 0 means a single level, and loops over all levels
// include this number.
int levelsOf(const SHAPE* s) {
    return int(SHAPE_flags(s) >> SHAPE_LEVELSHIFT);
}

bool isBlocks(const SHAPE* s) {
    return SHAPE_isdxt(SHAPE_code(s) & 0x7F);
}

// One level of an image as a grid of copy units: 4 x 4 blocks when block
// compressed, byte pairs of pixels at 4 bits, single pixels otherwise.
struct Grid {
    std::uint8_t* base = nullptr;
    std::int64_t rowBytes = 0;
    int cols = 0, rows = 0;
    int unitWidth = 1, unitHeight = 1, unitBytes = 0;
};

// Finds where a level starts by adding up the sizes of the levels before it, and fails for packed
// images, non-image types and levels the image lacks. For a 16 x 8 DXT1 image, level 1 is 8 x 4
// pixels: 2 columns, 1 row and 16 bytes per row.
bool levelGrid(SHAPE* s, int level, Grid* g) {
    const std::uint8_t code = SHAPE_code(s) & 0x7F;
    if ((SHAPE_code(s) & SHAPE_PACKED) || !SHAPE_isimagetype(code) || level > levelsOf(s))
        return false;
    const int bits = SHAPE_codebits(code);
    if (SHAPE_isdxt(code)) {
        g->unitWidth = g->unitHeight = 4;
        g->unitBytes = code == SHAPE_DXT1 ? 8 : 16;
    } else if (bits == 4) {
        g->unitWidth = 2;
        g->unitHeight = 1;
        g->unitBytes = 1;
    } else {
        g->unitWidth = g->unitHeight = 1;
        // Rounds 15 bits up to 2 bytes; 8, 16, 24 and 32 bits give 1, 2, 3 and 4.
        g->unitBytes = (bits + 1) / 8;
    }
    std::int64_t offset = 0;
    int w = SHAPE_width(s), h = SHAPE_height(s);
    for (int l = 0; l < level; ++l) {
        offset += SHAPE_levelsize(code, w, h);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // A partial unit at the edge counts as a whole one: 5 pixels at 4 bits take 3 bytes.
    g->cols = (w + g->unitWidth - 1) / g->unitWidth;
    g->rows = (h + g->unitHeight - 1) / g->unitHeight;
    g->rowBytes = std::int64_t(g->cols) * g->unitBytes;
    g->base = SHAPE_pixels(s) + offset;
    return g->cols > 0 && g->rows > 0;
}

// Compares unit sizes, not type codes, so two formats with equal units are copied byte for byte
// without conversion.
bool sameUnits(const Grid& a, const Grid& b) {
    return a.unitWidth == b.unitWidth && a.unitHeight == b.unitHeight && a.unitBytes == b.unitBytes;
}

using UnitTest = bool (*)(const std::uint8_t* unit);

// Copies src's whole grid to dst at unit (col, row), clipped to both;
// keep decides per unit when given.
void copyUnits(const Grid& dst, int col, int row, const Grid& src, UnitTest keep) {
    int sc = 0, sr = 0;
    int cols = src.cols, rows = src.rows;
    // A negative position skips that many source units instead: 5 columns placed at -2 start at
    // source column 2 and leave 3 to go in from column 0.
    if (col < 0) {
        sc = -col;
        cols += col;
        col = 0;
    }
    if (row < 0) {
        sr = -row;
        rows += row;
        row = 0;
    }
    cols = std::min(cols, dst.cols - col);
    rows = std::min(rows, dst.rows - row);
    if (cols <= 0 || rows <= 0)
        return;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* to = dst.base + (row + r) * dst.rowBytes + std::int64_t(col) * dst.unitBytes;
        const std::uint8_t* from =
            src.base + (sr + r) * src.rowBytes + std::int64_t(sc) * src.unitBytes;
        if (keep == nullptr) {
            std::memcpy(to, from, std::size_t(cols) * dst.unitBytes);
            continue;
        }
        for (int c = 0; c < cols; ++c)
            if (keep(from + c * src.unitBytes))
                std::memcpy(to + c * dst.unitBytes, from + c * src.unitBytes,
                            std::size_t(dst.unitBytes));
    }
}

// Copies the levels first .. first + count - 1 of src into dst at pixel
// (x, y) of level 0, halving the position for each level.
void copyLevels(SHAPE* dst, SHAPE* src, int x, int y, int count, UnitTest keep) {
    for (int level = 0; level < count; ++level) {
        Grid d, s;
        // Ends at the first level that either image lacks or whose units differ; the levels
        // already copied stay.
        if (!levelGrid(dst, level, &d) || !levelGrid(src, level, &s) || !sameUnits(d, s))
            return;
        // With 4 x 4 blocks, x = 12 lands in block 3 at level 0 and, halved to 6, in block 1 at
        // level 1. A position inside a block is taken as that block's start.
        const int lx = x >> level, ly = y >> level;
        copyUnits(d, lx / d.unitWidth, ly / d.unitHeight, s, keep);
    }
}

// The device sees the edit at its next draw.
void touched(CTexture* t) {
    if (ZQGL::TAR* tar = t != nullptr ? t->PeekTAR() : nullptr)
        tar->Reload();
}

void fillUnits(SHAPE* s, std::uint32_t first, std::uint32_t second) {
    const std::int64_t size = CRender::GetShapeDataSize(s);
    std::uint8_t* p = SHAPE_pixels(s);
    // Covers all levels in one run, since they lie one after another; a rest of under 8 bytes is
    // left as it was.
    for (std::int64_t at = 0; at + 8 <= size; at += 8) {
        LE_store32(p + at, first);
        LE_store32(p + at + 4, second);
    }
}

// Takes over the image: it is freed when the texture cannot be made, and owned by the texture
// otherwise. A null image gives a texture without an image, not null, so callers that pass on a
// failed conversion return an empty texture.
CTexture* newTexture(SHAPE* image, const char* name) {
    CTexture* t = new CTexture;
    if (t == nullptr) {
        SHAPE_free(image);
        return nullptr;
    }
    t->InitFromShape(image, name, image != nullptr);
    return t;
}

} // namespace

std::int64_t CRender::GetShapeDataSize(const SHAPE* shape) {
    if (shape == nullptr)
        return 0;
    const std::uint8_t code = SHAPE_code(shape) & 0x7F;
    const std::int64_t h = SHAPE_height(shape);
    const std::int64_t rowBytes = SHAPE_isdxt(code)
                                      ? std::int64_t(SHAPE_width(shape)) * SHAPE_codebits(code) / 8
                                      : std::int64_t(SHAPE_rowbytes(shape));
    std::int64_t size = 0;
    // Each level counts as a quarter of the one above: 64 bytes with two further levels give 64 +
    // 16 + 4 = 84.
    for (int k = 0; k <= levelsOf(shape); ++k)
        size += (rowBytes * h) >> (2 * k);
    return size;
}

void CRender::ClearTexture(CTexture* texture) {
    SHAPE* s = imageOf(texture);
    if (s == nullptr || (SHAPE_code(s) & SHAPE_PACKED))
        return;
    const std::uint8_t code = SHAPE_code(s);
    if (code == SHAPE_PAL4 || code == SHAPE_PAL4HI) {
        if (SHAPE_findpalette(s) == nullptr)
            return;
        std::uint32_t table[256];
        const std::uint32_t* palette = SHAPE_palette32(s, table);
        // Looks for the most transparent of the 16 entries, the first one on a tie. Its index
        // fills both halves of each byte, so entry 3 is written as 0x33.
        int best = 0;
        for (int i = 1; i < 16; ++i)
            if ((palette[i] >> 24) < (palette[best] >> 24))
                best = i;
        std::memset(SHAPE_pixels(s), best | (best << 4),
                    std::size_t(SHAPE_rowbytes(s)) * std::size_t(SHAPE_height(s)));
    } else if (code == SHAPE_DXT1) {
        // Colour 0 below colour 1 and every index 3: a transparent block.
        fillUnits(s, 0x00010000u, 0xFFFFFFFFu);
    } else if (code == SHAPE_DXT3) {
        return;
    } else {
        std::memset(SHAPE_pixels(s), 0, std::size_t(GetShapeDataSize(s)));
    }
    touched(texture);
}

void CRender::CopyShapeInto(CTexture* dst, CTexture* src, int x, int y) {
    SHAPE* d = imageOf(dst);
    SHAPE* s = imageOf(src);
    // Two textures can hold the same image, and memcpy must not be given overlapping ranges.
    if (d == nullptr || s == nullptr || d == s)
        return;
    copyLevels(d, s, x, y, std::min(levelsOf(d), levelsOf(s)) + 1, nullptr);
    touched(dst);
}

// Takes the source first, unlike CopyShapeInto and CopyBlocks. The smaller palette sets the number
// of entries copied, so 16 into 256 replaces the first 16 only.
void CRender::CopyPalette(CTexture* src, CTexture* dst) {
    SHAPE* from = imageOf(src) != nullptr ? SHAPE_findpalette(imageOf(src)) : nullptr;
    SHAPE* to = imageOf(dst) != nullptr ? SHAPE_findpalette(imageOf(dst)) : nullptr;
    if (from == nullptr || to == nullptr || from == to)
        return;
    // Entries of 4 bytes; only palettes of that kind take part.
    if (SHAPE_codebits(SHAPE_code(from)) != 32 || SHAPE_codebits(SHAPE_code(to)) != 32)
        return;
    const int entries = std::min(SHAPE_width(from), SHAPE_width(to));
    std::memcpy(SHAPE_pixels(to), SHAPE_pixels(from), std::size_t(entries) * 4);
    touched(dst);
}

void CRender::CopyBlocks(CTexture* dst, CTexture* src, int x, int y) {
    SHAPE* d = imageOf(dst);
    SHAPE* s = imageOf(src);
    if (d == nullptr || s == nullptr || d == s || SHAPE_code(d) != SHAPE_code(s))
        return;
    if (SHAPE_code(d) != SHAPE_DXT1 && SHAPE_code(d) != SHAPE_DXT3)
        return;
    // At most the first two levels are copied, and only one when either image has no second.
    copyLevels(d, s, x, y, std::min({2, levelsOf(d) + 1, levelsOf(s) + 1}), nullptr);
    touched(dst);
}

void CRender::MergeBlocks(CTexture* dst, CTexture* src, int x, int y) {
    SHAPE* d = imageOf(dst);
    SHAPE* s = imageOf(src);
    if (d == nullptr || s == nullptr || d == s || SHAPE_code(d) != SHAPE_code(s))
        return;
    const int levels = std::min(levelsOf(d), levelsOf(s)) + 1;
    if (SHAPE_code(d) == SHAPE_DXT3) {
        // Fully transparent source blocks leave the destination as it was.
        copyLevels(d, s, x, y, levels, [](const std::uint8_t* unit) {
            return LE_load32(unit) != 0 || LE_load32(unit + 4) != 0;
        });
    } else if (SHAPE_code(d) == SHAPE_DXT1) {
        copyLevels(d, s, x, y, levels, nullptr);
    } else {
        return;
    }
    touched(dst);
}

// Positions lose their fraction. DXT1 and DXT3 images go through the block copies and refuse mode
// 1; uncompressed ones are drawn by the raster code, with the mode choosing the routine.
bool CRender::BlitTexture(CTexture* dst, CTexture* src, float x, float y, int mode) {
    SHAPE* d = imageOf(dst);
    SHAPE* s = imageOf(src);
    if (d == nullptr || s == nullptr || d == s)
        return false;
    if (SHAPE_code(d) == SHAPE_DXT1 || SHAPE_code(d) == SHAPE_DXT3) {
        if (mode == 1)
            return false;
        if (mode == 2)
            MergeBlocks(dst, src, int(x), int(y));
        else
            CopyBlocks(dst, src, int(x), int(y));
        return true;
    }
    if (isBlocks(d) || (SHAPE_code(d) & SHAPE_PACKED))
        return false;
    RasterSurface* surface = RASTER_shapesurface(d, 0);
    if (surface == nullptr)
        return false;
    RASTER_settarget(surface);
    if (mode == 1)
        RASTER_drawshape(s, int(x), int(y));
    else if (mode == 2)
        RASTER_drawshape2(s, int(x), int(y));
    else
        RASTER_drawshape3(s, int(x), int(y));
    // The target is reset before its surface is freed, so that the raster code is not left
    // pointing at freed memory.
    RASTER_resettarget();
    RASTER_freesurface(surface);
    touched(dst);
    return true;
}

CTexture* CRender::CloneTextureAs(CTexture* src, int format) {
    SHAPE* s = imageOf(src);
    if (s == nullptr)
        return nullptr;
    return newTexture(SHAPE_converttype(s, std::uint8_t(format), 0, -1, -1), src->GetName());
}

CTexture* CRender::CompressTexture(CTexture* src, int kind) {
    SHAPE* s = imageOf(src);
    if (s == nullptr)
        return nullptr;
    // An image that is already block compressed comes back as src itself, so a caller must compare
    // the pointers before it deletes either texture.
    if (isBlocks(s))
        return src;
    SHAPE* packed = nullptr;
    switch (kind) {
    case 0:
        packed = SHAPE_dxtpack(s, SHAPE_bitsperpixel(s) < 26 ? 1 : 3, 100);
        break;
    case 1:
        packed = SHAPE_dxtpack(s, 1, 100);
        break;
    case 3:
        // The 32-bit copy serves only as input to the packer and is freed once packed. A count of
        // 26 bits per pixel or more picks type 3, fewer type 1.
        if (SHAPE* wide = SHAPE_convertbits(s, 32)) {
            packed = SHAPE_dxtpack(wide, SHAPE_bitsperpixel(wide) < 26 ? 1 : 3, 100);
            SHAPE_free(wide);
        }
        break;
    default:
        break;
    }
    return newTexture(packed, src->GetName());
}

CTexture* CRender::CreateMipTexture(CTexture* src, int levels) {
    SHAPE* s = imageOf(src);
    if (s == nullptr)
        return nullptr;
    // A negative count asks for levels until the shorter side is 1: 64 x 16 gives 4.
    if (levels < 0) {
        int side = std::min(SHAPE_width(s), SHAPE_height(s));
        levels = 0;
        while (side > 1) {
            side >>= 1;
            ++levels;
        }
    }
    return newTexture(SHAPE_mipped(s, levels), src->GetName());
}

CTexture* CRender::CreateBlankTexture(const char* name, int width, int height, CTexture* like,
                                      int pool) {
    SHAPE* l = imageOf(like);
    if (l == nullptr || (SHAPE_code(l) & SHAPE_PACKED))
        return nullptr;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    // The like's type, carried word, flags and attachments (its palette)
    // with the new size.
    SHAPE* image = SHAPE_newlike(l, SHAPE_code(l), width, height, levelsOf(l),
                                 "CRender::CreateBlankTexture", std::uint32_t(pool) | kPoolFlag);
    if (image == nullptr)
        return nullptr;
    CTexture* t = newTexture(image, name);
    if (t == nullptr)
        return nullptr;
    // The palette has to be in place first, because ClearTexture picks the most transparent entry
    // of a 4-bit image from it.
    CopyPalette(like, t);
    ClearTexture(t);
    return t;
}

CTexture* CRender::CropTexture(CTexture* src, int x, int y, int width, int height) {
    SHAPE* s = imageOf(src);
    if (s == nullptr)
        return nullptr;
    // Made without mip levels: the source's count is hidden meanwhile.
    auto* header = reinterpret_cast<std::uint8_t*>(s);
    // CreateBlankTexture reads the level count from this word, so the bits are cleared for the
    // call and put back right after it, before any return. Nothing else may read the source image
    // in between.
    const std::uint32_t flags = LE_load32(header + 12);
    LE_store32(header + 12, flags & ~(0xFu << SHAPE_LEVELSHIFT));
    CTexture* t = CreateBlankTexture("TEMP", width, height, src, int(kCropPool));
    LE_store32(header + 12, flags);
    SHAPE* out = imageOf(t);
    if (out == nullptr)
        return t;
    // A swizzled source is read from its row-order copy.
    SHAPE* rows = SHAPE_isswizzled(s) ? SHAPE_unswizzled(s) : s;
    Grid d, g;
    // copyUnits skips whole units: x = 10 in a 4 x 4 block format gives column -2, so the crop
    // starts at pixel 8. Parts of the new image outside the source keep what CreateBlankTexture
    // put there.
    if (rows != nullptr && levelGrid(out, 0, &d) && levelGrid(rows, 0, &g) && sameUnits(d, g)) {
        // The source's grid shifted so that (x, y) lands on the origin.
        copyUnits(d, -(x / g.unitWidth), -(y / g.unitHeight), g, nullptr);
    }
    if (rows != s)
        SHAPE_free(rows);
    auto* outHeader = reinterpret_cast<std::uint8_t*>(out);
    // The new image took over the source's flags, but its pixels are now in row order.
    LE_store32(outHeader + 12, LE_load32(outHeader + 12) & ~std::uint32_t(SHAPE_SWIZZLED));
    return t;
}

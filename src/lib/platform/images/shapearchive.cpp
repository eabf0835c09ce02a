/*
 * Validates image archives and single image records held in memory, then reads entry names and
 * images out of them. Work on an archive starts with limitof, which settles the usable length;
 * offsets are then measured against the archive's own total, not the size the caller passed. An
 * image is handed out only after SHAPE_imageproblem has walked its header, pixels and attachment
 * chain. Nothing is cached, so each lookup checks again, and returned images point into the
 * archive's memory.
 */
#include "lib/platform/images/shapearchive.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/images/shape.h"

#include <cstring>

namespace {

using u8 = std::uint8_t;

bool pow2(int n) {
    // Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    return n > 0 && (n & (n - 1)) == 0;
}

bool attachmentcode(u8 code) {
    return code == SHAPE_ATT_INFO || code == SHAPE_ATT_COMMENT || code == SHAPE_ATT_NAME ||
           code == SHAPE_ATT_ENTRIES;
}

// Total size field checked against the bytes that are there; 0 when the
// directory does not fit.
std::uint32_t limitof(const void* archive, std::uint32_t size) {
    const u8* p = static_cast<const u8*>(archive);
    if (!p || size < 16 || std::memcmp(p, "SHPI", 4) != 0)
        return 0;
    const std::uint32_t total = LE_load32(p + 4);
    // Computed in 64 bits because count * 8 can wrap: in 32 bits a count of 0x20000000 would add 0
    // bytes and pass the test below.
    const std::uint64_t directory = 16 + std::uint64_t(LE_load32(p + 8)) * 8;
    if (total > size || directory > total)
        return 0;
    return total;
}

const u8* entryimage(const u8* p, std::uint32_t limit, std::uint32_t index) {
    // Relies on limitof having accepted the archive and on index being below the count, since the
    // directory entry is read unchecked.
    const std::uint32_t offset = LE_load32(p + 16 + 8 * std::uint64_t(index) + 4);
    if (offset >= limit || SHAPE_imageproblem(p + offset, limit - offset))
        return nullptr;
    return p + offset;
}

} // namespace

const char* SHAPE_imageproblem(const void* image, std::int64_t available) {
    const u8* p = static_cast<const u8*>(image);
    if (!p || available < SHAPE_HEADERSIZE)
        return "image header runs past the data";
    const u8 code = p[0];
    const u8 type = code & 0x7F;
    if (!SHAPE_isimagetype(type))
        return "unknown image type";
    const int w = LE_load16(p + 4), h = LE_load16(p + 6);
    const std::uint32_t flags = LE_load32(p + 12);
    if (w < 1 || h < 1)
        return "image has no pixels";
    if ((flags & SHAPE_SWIZZLED) && !(pow2(w) && pow2(h)))
        return "swizzled image sides are not powers of two";
    const std::int64_t size = SHAPE_recordsizein(p, available);
    if (size <= 0)
        return "image record runs past the data";
    // type has the packed bit stripped, so this is the unpacked size of all levels, without the
    // 16-byte header.
    const std::int64_t pixels =
        SHAPE_datasize(type, w, h, int(flags >> SHAPE_LEVELSHIFT), false) - SHAPE_HEADERSIZE;
    if (code & SHAPE_PACKED) {
        if (flags & SHAPE_ELSEWHERE)
            return "packed image stored elsewhere";
        if (PACK_unpackedsize(p + 16, std::size_t(available - 16)) != pixels)
            return "packed image size does not match its dimensions";
    } else if (flags & SHAPE_ELSEWHERE) {
        // The offset counts from the record start, and the sum is 64-bit so that a large offset
        // cannot wrap.
        if (std::int64_t(LE_load32(p + 16)) + pixels > available)
            return "image pixels run past the data";
    }
    std::int64_t at = 0, recordsize = size;
    for (std::uint32_t link = LE_load24(p + 1); link; link = LE_load24(p + at + 1)) {
        // A link counts from the start of its own record, so it must be at least that record's
        // size: after 48 bytes, 32 is refused and 48 accepted. As sizes here are above 0, at grows
        // on every pass and a chain cannot loop.
        if (link < recordsize)
            return "records of the chain overlap";
        at += link;
        if (at >= available)
            return "attachment link runs past the data";
        const u8 c = p[at];
        if (!attachmentcode(c) && !SHAPE_ispalettecode(c))
            return "unknown attachment";
        recordsize = SHAPE_recordsizein(p + at, available - at);
        if (recordsize <= 0)
            return "attachment runs past the data";
        if (SHAPE_ispalettecode(c) && (LE_load32(p + at + 12) & SHAPE_ELSEWHERE))
            return "palette stored elsewhere";
    }
    return nullptr;
}

const char* SHAPE_archiveproblem(const void* archive, std::uint32_t size) {
    const std::uint32_t limit = limitof(archive, size);
    if (limit == 0)
        return "not an image archive, or its directory runs past the data";
    const u8* p = static_cast<const u8*>(archive);
    const std::uint32_t count = LE_load32(p + 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = LE_load32(p + 16 + 8 * std::uint64_t(i) + 4);
        if (offset >= limit)
            return "entry offset lies outside the archive";
        if (const char* problem = SHAPE_imageproblem(p + offset, limit - offset))
            return problem;
    }
    return nullptr;
}

std::uint32_t SHAPE_archivecount(const void* archive, std::uint32_t size) {
    return limitof(archive, size) ? LE_load32(static_cast<const u8*>(archive) + 8) : 0;
}

bool SHAPE_entryname(const void* archive, std::uint32_t size, std::uint32_t index, char* out) {
    out[0] = 0;
    if (index >= SHAPE_archivecount(archive, size))
        return false;
    std::memcpy(out, static_cast<const u8*>(archive) + 16 + 8 * std::uint64_t(index), 4);
    out[4] = 0;
    return true;
}

const SHAPE* SHAPE_archiveimage(const void* archive, std::uint32_t size, std::uint32_t index) {
    const std::uint32_t limit = limitof(archive, size);
    if (!limit || index >= LE_load32(static_cast<const u8*>(archive) + 8))
        return nullptr;
    return reinterpret_cast<const SHAPE*>(
        entryimage(static_cast<const u8*>(archive), limit, index));
}

const SHAPE* SHAPE_find(const void* archive, std::uint32_t size, const char* name) {
    const std::uint32_t count = SHAPE_archivecount(archive, size);
    if (!name)
        return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SHAPE* image = SHAPE_archiveimage(archive, size, i);
        // An unsound image is passed over, so it does not hide sound ones listed after it.
        if (!image)
            continue;
        const char* own = SHAPE_findname(image);
        char entry[5];
        if (!own) {
            SHAPE_entryname(archive, size, i, entry);
            own = entry;
        }
        if (std::strcmp(own, name) == 0)
            return image;
    }
    return nullptr;
}

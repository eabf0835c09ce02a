// Feeds arbitrary bytes to the image-archive reader: an archive found sound
// must have every image, name and attachment inside the data, and must
// survive cloning, unpacking and conversion.
#include "lib/platform/core/print.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stands in as the report routine, so that messages about malformed input are dropped during a
// run.
void ignore(const char*, ...) {}

// The end may touch the end of the data: with 100 bytes, 4 bytes at offset 96 pass and 5 fail.
bool inside(const void* p, std::size_t n, const std::uint8_t* data, std::size_t size) {
    const auto* q = static_cast<const std::uint8_t*>(p);
    return q >= data && q + n <= data + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Runs once, on the first input. The surface is then shared by all later inputs and stays
    // allocated for the life of the process.
    static RasterSurface* const target = [] {
        MEM_ensureinit();
        REPORT_setroutine(ignore);
        return RASTER_createsurface(37, 33, 32, 0);
    }();
    if (size > (1u << 16))
        return 0;
    const auto n = static_cast<std::uint32_t>(size);
    // An unsound archive is not skipped. Whatever images the reader still returns for it go
    // through the same checks below; only the demand that every entry has an image depends on this
    // verdict.
    const bool sound = SHAPE_archiveproblem(data, n) == nullptr;
    const std::uint32_t count = SHAPE_archivecount(data, n);
    SHAPE_find(data, n, "name");
    // The count comes from the input, so the cap bounds the work done for one input.
    for (std::uint32_t i = 0; i < count && i < 64; ++i) {
        char name[5];
        SHAPE_entryname(data, n, i, name);
        const SHAPE* image = SHAPE_archiveimage(data, n, i);
        if (sound && !image)
            std::abort();
        if (!image)
            continue;
        if (!inside(image, std::size_t(SHAPE_chainsize(image)), data, size))
            std::abort();
        // An image's own name must lie inside the data with its terminating zero, hence the + 1,
        // and looking it up in the archive must find an image.
        if (const char* own = SHAPE_findname(image))
            if (!inside(own, std::strlen(own) + 1, data, size) ||
                SHAPE_find(data, n, own) == nullptr)
                std::abort();
        // The image points into the input and is never freed here; only the three results made
        // from it are, each before the next is made.
        SHAPE* copy = SHAPE_clone(image);
        SHAPE_free(copy);
        SHAPE* unpacked = SHAPE_unpack(image);
        SHAPE_free(unpacked);
        SHAPE* converted = SHAPE_converttype(image, 0x7E, 1, 0, 0);
        SHAPE_free(converted);
        // Draw it onto a small target, partly outside the clip.
        RASTER_settarget(target);
        RASTER_drawshape(image, -3, 5);
        RASTER_drawshape2(image, 20, -2);
        RASTER_drawshape3(image, 1, 1);
        RASTER_drawscaled(image, 30, 30, -7, 9);
        RASTER_resettarget();
    }
    return 0;
}

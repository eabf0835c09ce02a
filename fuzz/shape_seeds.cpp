// Writes seed files for the image-archive fuzz target: sound archives with
// palettes, attachments, packed, block-compressed and swizzled images.
#include "bytewrite/bytewrite.h"
#include "shapewrite/shape_writer.h"

#include <string>
#include <vector>

using bytewrite::WriteFile;
using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    ShapeImage indexed;
    indexed.code = 0x7B;
    indexed.width = 4;
    indexed.height = 2;
    // One byte per pixel, 4 by 2, with values 0 to 3 so that each one falls within the four
    // palette entries.
    indexed.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    indexed.haspalette = true;
    indexed.palettecode = 0x24;
    indexed.paletteentries = 4;
    // Three bytes for each of the four entries.
    indexed.palette = std::vector<std::uint8_t>(12, 0x80);
    indexed.name = "logo";
    indexed.hascomment = true;
    indexed.comment = {'c'};
    indexed.hasinfo = true;
    indexed.info = std::vector<std::uint8_t>(8, 1);
    indexed.hasentries = true;
    indexed.entrylist = std::vector<std::uint8_t>(16, 2);

    ShapeImage packed;
    packed.code = 0x78;
    packed.width = 8;
    packed.height = 4;
    // 8 by 4 pixels at two bytes each.
    packed.pixels = std::vector<std::uint8_t>(64, 0x5A);
    packed.pack = true;

    ShapeImage dxt;
    dxt.code = 0x60;
    dxt.width = 8;
    dxt.height = 8;
    dxt.flags = 0x10000000;
    // In DXT1 an 8 by 8 image is four blocks of 8 bytes, 32 in all; the remaining 8 bytes are the
    // size of one further block.
    dxt.pixels = std::vector<std::uint8_t>(40, 0xA5);

    ShapeImage swizzled;
    swizzled.code = 0x7D;
    swizzled.width = 4;
    swizzled.height = 2;
    swizzled.flags = 0x2000;
    // 4 by 2 pixels at four bytes each.
    swizzled.pixels = std::vector<std::uint8_t>(32, 0x33);

    // The entry name equals the image's own name, which the fuzz target looks up in the archive
    // and must find.
    WriteFile(dir + "/seed_indexed", ShapeArchiveWriter().add("logo", indexed).build());
    WriteFile(
        dir + "/seed_mixed",
        ShapeArchiveWriter().add("pack", packed).add("dxt1", dxt).add("swz ", swizzled).build());
    return 0;
}

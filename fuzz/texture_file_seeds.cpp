// Writes seed files for the texture-file fuzz target: archives whose images
// list sub-textures by name and rectangle, matching and not.
#include "bytewrite/bytewrite.h"
#include "shapewrite/shape_writer.h"

#include <string>
#include <vector>

using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;

namespace {

ShapeImage Split(const std::string& text, const std::vector<int>& rects) {
    ShapeImage image;
    image.width = image.height = 16;
    image.pixels.assign(16 * 16 * 4, 0x40);
    image.hascomment = true;
    image.comment.assign(text.begin(), text.end());
    // The copied range stops before the string's own terminator, so the closing zero is added by
    // hand.
    image.comment.push_back(0);
    image.hasentries = true;
    // Each number becomes four bytes, lowest first. The unsigned cast keeps a negative's bit
    // pattern: -4 is stored as FC FF FF FF.
    for (int v : rects)
        for (int b = 0; b < 4; ++b)
            image.entrylist.push_back(std::uint8_t(std::uint32_t(v) >> (8 * b)));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    // SPLT lists three names but only eight numbers, two rectangles of four, so AWAY has none;
    // PLAN pairs one with one.
    bytewrite::WriteFile(dir + "/split",
                         ShapeArchiveWriter()
                             .add("SPLT", Split("ICON,HOME,AWAY", {0, 0, 8, 8, 8, 0, 8, 8}))
                             .add("PLAN", Split("ICON", {0, 0, 4, 4}))
                             .build());
    // These rectangles leave the 16 by 16 image: 12 + 9 is 21, and -4 and 70 start outside.
    bytewrite::WriteFile(dir + "/outside",
                         ShapeArchiveWriter()
                             .add("EDGE", Split("X,EDGE,FARAWAYNAME", {12, 12, 9, 9, -4, 70, 3, 3}))
                             .build());
    return 0;
}

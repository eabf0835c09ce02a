// Builds SHAPE image records with their attachment chains, and image
// archives ("SHPI") of them; the layout of what was written lets a test damage
// a chosen field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shapewrite {

struct ShapeImage {
    std::uint8_t code = 0x7D;
    int width = 1;
    int height = 1;
    std::uint32_t flags = 0; // levels in bits 28..31, 0x2000 swizzled
    std::vector<std::uint8_t> pixels;
    bool pack = false; // store the pixels packed and set code bit 0x80

    bool haspalette = false;
    std::uint8_t palettecode = 0x2A;
    int paletteentries = 0;
    std::vector<std::uint8_t> palette; // entry bytes

    std::string name;                    // 'p' record when not empty
    bool hascomment = false;             // 'o'
    std::vector<std::uint8_t> comment;   //
    bool hasinfo = false;                // 'i' with flag 0x10
    std::vector<std::uint8_t> info;      //
    bool hasentries = false;             // '|'
    std::vector<std::uint8_t> entrylist; // count * 8 bytes
};

// Where each record of a built chain starts.
struct ShapeLayout {
    std::vector<std::uint32_t> records;
};

// The image record and its attachments, each on a 16-byte boundary.
std::vector<std::uint8_t> build_shape(const ShapeImage& image, ShapeLayout* layout = nullptr);

class ShapeArchiveWriter {
public:
    struct Layout {
        std::vector<std::uint32_t> image; // offset of each entry's image record
    };
    // name: up to 4 characters of the directory entry.
    ShapeArchiveWriter& add(const std::string& name, const ShapeImage& image);
    std::vector<std::uint8_t> build(Layout* layout = nullptr) const;

private:
    std::vector<std::pair<std::string, ShapeImage>> images_;
};

} // namespace shapewrite

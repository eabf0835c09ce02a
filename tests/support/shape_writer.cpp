/*
 * Builds shape images and "SHPI" archives as little-endian bytes. A shape is a 16-byte header, its
 * pixels and then optional records, each linked by its distance from the one before. The archive
 * writer puts a directory in front and appends finished shapes unchanged, which works because the
 * links inside a shape are relative; only the directory holds offsets from the archive's start.
 */
#include "support/shape_writer.h"

#include "lib/platform/files/pack.h"

#include <cstring>

namespace testsupport {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low width bytes of v, lowest first; b must already reach at + width.
void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// Pads with zeros: 17 becomes 32, while 32 stays.
void align16(Bytes& b) {
    b.resize((b.size() + 15) & ~std::size_t(15));
}

} // namespace

Bytes build_shape(const ShapeImage& image, ShapeLayout* layout) {
    Bytes out(16);
    // The top bit of the code byte marks packed pixels.
    out[0] = std::uint8_t(image.code | (image.pack ? 0x80 : 0));
    put(out, 4, std::uint32_t(image.width), 2);
    put(out, 6, std::uint32_t(image.height), 2);
    put(out, 12, image.flags, 4);
    if (image.pack) {
        Bytes packed(PACK_maxpackedsize(image.pixels.size()));
        packed.resize(PACK_packto(image.pixels.data(), std::uint32_t(image.pixels.size()),
                                  packed.data(), true));
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    }
    // Entry 0 stands for the header, so the first record is linked from there.
    std::vector<std::uint32_t> records{0};
    auto record = [&](const Bytes& r) {
        align16(out);
        const std::size_t at = out.size();
        // Bytes 1 to 3 of the previous record get the distance to this one. With 20 unpacked pixel
        // bytes the header's link is 48 (36 rounded up). The last record's link stays zero.
        put(out, records.back() + 1, at - records.back(), 3);
        records.push_back(std::uint32_t(at));
        out.insert(out.end(), r.begin(), r.end());
    };
    if (image.haspalette) {
        Bytes r(16);
        r[0] = image.palettecode;
        put(r, 4, std::uint32_t(image.paletteentries), 2);
        put(r, 6, 1, 2);
        r.insert(r.end(), image.palette.begin(), image.palette.end());
        record(r);
    }
    if (!image.name.empty()) {
        Bytes r(4);
        r[0] = 'p';
        r.insert(r.end(), image.name.begin(), image.name.end());
        r.push_back(0);
        record(r);
    }
    if (image.hascomment) {
        Bytes r(8);
        r[0] = 'o';
        put(r, 4, image.comment.size(), 4);
        r.insert(r.end(), image.comment.begin(), image.comment.end());
        record(r);
    }
    if (image.hasinfo) {
        Bytes r(16);
        r[0] = 'i';
        put(r, 4, image.info.size(), 2);
        put(r, 6, 0x10, 2);
        r.insert(r.end(), image.info.begin(), image.info.end());
        record(r);
    }
    if (image.hasentries) {
        Bytes r(8);
        r[0] = '|';
        // The count is in entries of 8 bytes.
        put(r, 4, image.entrylist.size() / 8, 4);
        r.insert(r.end(), image.entrylist.begin(), image.entrylist.end());
        record(r);
    }
    if (layout)
        layout->records = records;
    return out;
}

ShapeArchiveWriter& ShapeArchiveWriter::add(const std::string& name, const ShapeImage& image) {
    images_.emplace_back(name, image);
    return *this;
}

Bytes ShapeArchiveWriter::build(Layout* layout) const {
    Bytes out(16 + 8 * images_.size());
    std::memcpy(out.data(), "SHPI", 4);
    put(out, 8, images_.size(), 4);
    std::memcpy(out.data() + 12, "G354", 4);
    Layout l;
    for (std::size_t i = 0; i < images_.size(); ++i) {
        // Starting each shape on a multiple of 16 keeps its records aligned in the archive too.
        align16(out);
        const std::size_t at = out.size();
        const std::string& name = images_[i].first;
        // Longer names are cut to four characters, shorter ones stay padded with zeros.
        std::memcpy(out.data() + 16 + 8 * i, name.data(), std::min<std::size_t>(4, name.size()));
        put(out, 16 + 8 * i + 4, at, 4);
        const Bytes record = build_shape(images_[i].second);
        out.insert(out.end(), record.begin(), record.end());
        l.image.push_back(std::uint32_t(at));
    }
    // The total size is known only after the last shape.
    put(out, 4, out.size(), 4);
    if (layout)
        *layout = l;
    return out;
}

} // namespace testsupport

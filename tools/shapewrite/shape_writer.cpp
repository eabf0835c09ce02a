/*
 * Serialises image descriptions into byte records: a 16-byte header, the pixels, then optional
 * attachments, linked by relative distances. build_shape makes one such record. ShapeArchiveWriter
 * collects images through add and, in build, lays their records behind a directory of offsets. The
 * archive starts a record on a 16-byte boundary, so the alignment made inside the record still
 * holds in the whole image.
 */
#include "shapewrite/shape_writer.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/pack.h"

#include <algorithm>
#include <cstring>

namespace shapewrite {

using bytewrite::Bytes;
using bytewrite::Put16;
using bytewrite::Put24;
using bytewrite::Put32;

namespace {

void align16(Bytes& b) {
    bytewrite::Align(b, 16);
}

} // namespace

Bytes build_shape(const ShapeImage& image, ShapeLayout* layout) {
    Bytes out(16);
    out[0] = std::uint8_t(image.code | (image.pack ? 0x80 : 0));
    Put16(out, 4, std::uint32_t(image.width));
    Put16(out, 6, std::uint32_t(image.height));
    Put32(out, 12, std::uint32_t(image.flags));
    if (image.pack) {
        // The buffer starts at the packer's upper bound and is then cut to the length that
        // PACK_packto returns.
        Bytes packed(PACK_maxpackedsize(image.pixels.size()));
        packed.resize(PACK_packto(image.pixels.data(), std::uint32_t(image.pixels.size()),
                                  packed.data(), true));
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        const std::size_t at = out.size();
        out.resize(at + image.pixels.size());
        std::copy(image.pixels.begin(), image.pixels.end(), out.begin() + std::ptrdiff_t(at));
    }
    // Seeded with 0, the image header itself, so the first attachment links from the header and
    // the layout lists the header first.
    std::vector<std::uint32_t> records{0};
    auto record = [&](const Bytes& r) {
        align16(out);
        const std::size_t at = out.size();
        // The link goes into bytes 1..3 of the previous record, beside its code byte: a header
        // with 20 pixel bytes ends at 36, the next record starts at 48, and the header gets 48.
        // The last record keeps a zero distance.
        Put24(out, records.back() + 1, std::uint32_t(at - records.back()));
        records.push_back(std::uint32_t(at));
        out.insert(out.end(), r.begin(), r.end());
    };
    if (image.haspalette) {
        Bytes r(16);
        r[0] = image.palettecode;
        Put16(r, 4, std::uint32_t(image.paletteentries));
        Put16(r, 6, 1);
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
        Put32(r, 4, std::uint32_t(image.comment.size()));
        r.insert(r.end(), image.comment.begin(), image.comment.end());
        record(r);
    }
    if (image.hasinfo) {
        Bytes r(16);
        r[0] = 'i';
        Put16(r, 4, std::uint32_t(image.info.size()));
        Put16(r, 6, 0x10);
        r.insert(r.end(), image.info.begin(), image.info.end());
        record(r);
    }
    if (image.hasentries) {
        Bytes r(8);
        r[0] = '|';
        // This field is a count of 8-byte entries, not a byte size: 24 bytes give 3.
        Put32(r, 4, std::uint32_t(image.entrylist.size() / 8));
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
    Put32(out, 8, std::uint32_t(images_.size()));
    std::memcpy(out.data() + 12, "G354", 4);
    Layout l;
    for (std::size_t i = 0; i < images_.size(); ++i) {
        align16(out);
        const std::size_t at = out.size();
        const std::string& name = images_[i].first;
        // A longer name is cut to four characters; a shorter one keeps the zeros the directory was
        // created with.
        std::memcpy(out.data() + 16 + 8 * i, name.data(), std::min<std::size_t>(4, name.size()));
        Put32(out, 16 + 8 * i + 4, std::uint32_t(at));
        const Bytes record = build_shape(images_[i].second);
        out.insert(out.end(), record.begin(), record.end());
        l.image.push_back(std::uint32_t(at));
    }
    // The total can be written only after the last record is in place.
    Put32(out, 4, std::uint32_t(out.size()));
    if (layout)
        *layout = l;
    return out;
}

} // namespace shapewrite

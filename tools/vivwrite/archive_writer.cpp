/*
 * Collects named members in memory and lays them out as one archive: header, directory, optional
 * trailer, then data. The add, trailer and align calls only record what is wanted and can be
 * chained. Build first works out every position, then allocates the zeroed output once and fills
 * it in, so it can be called again after more members are added.
 */
#include "vivwrite/archive_writer.h"

#include "bytewrite/bytewrite.h"

#include <algorithm>
#include <stdexcept>

namespace vivwrite {

using bytewrite::PutBE;

// The given width counts only for BIG; the other two types override it and skip the range check.
ArchiveWriter::ArchiveWriter(Type type, int fieldwidth) : type_(type), width_(fieldwidth) {
    if (type == Type::C0FB)
        width_ = 3;
    else if (type == Type::BIGF)
        width_ = 4;
    else if (fieldwidth < 1 || fieldwidth > 8)
        throw std::invalid_argument("ArchiveWriter: field width must be 1..8");
}

ArchiveWriter& ArchiveWriter::add(std::string name, std::string_view data) {
    members_.push_back({std::move(name), std::vector<std::uint8_t>(data.begin(), data.end())});
    return *this;
}

ArchiveWriter& ArchiveWriter::add(std::string name, const std::vector<std::uint8_t>& data) {
    members_.push_back({std::move(name), data});
    return *this;
}

ArchiveWriter& ArchiveWriter::trailer(char letter, int version, std::uint32_t number) {
    trailer_ = true;
    letter_ = letter;
    version_ = version;
    number_ = number;
    return *this;
}

ArchiveWriter& ArchiveWriter::align(std::uint32_t alignment) {
    // Build divides by the alignment, so 0 is stored as 1, meaning no padding.
    alignment_ = alignment ? alignment : 1;
    return *this;
}

std::vector<std::uint8_t> ArchiveWriter::build(Layout* layout) const {
    const std::uint32_t first = type_ == Type::C0FB ? 6 : 16;
    const int sizewidth = width_ < 4 ? width_ : 4;
    Layout l;
    std::uint32_t pos = first;
    for (const Member& m : members_) {
        l.entry.push_back(pos);
        // An entry is offset, size, name and a closing zero. In BIGF a five-letter name takes 4 +
        // 4 + 5 + 1 = 14 bytes, so the next entry starts at 30.
        pos += static_cast<std::uint32_t>(width_ + sizewidth + m.name.size() + 1);
    }
    if (trailer_) {
        l.trailer = pos;
        pos += 8;
    }
    l.headersize = pos;
    // The size is stored less 4 in 16 bits, so the largest header is 65539 bytes.
    if (type_ == Type::C0FB && (l.headersize - 4 > 0xffff || members_.size() > 0xffff))
        throw std::length_error("ArchiveWriter: directory too large for type 1");
    for (const Member& m : members_) {
        // Rounds up to the next multiple: 45 with alignment 16 becomes 48. An empty member still
        // gets an offset.
        pos = (pos + alignment_ - 1) / alignment_ * alignment_;
        l.dataoffset.push_back(pos);
        pos += static_cast<std::uint32_t>(m.data.size());
    }
    // The zero fill supplies the padding and the zero after each name, neither of which is written
    // below.
    std::vector<std::uint8_t> out(pos, 0);
    std::uint8_t* p = out.data();
    const auto count = static_cast<std::uint32_t>(members_.size());
    if (type_ == Type::C0FB) {
        p[0] = 0xC0;
        p[1] = 0xFB;
        PutBE(p + 2, l.headersize - 4, 2);
        PutBE(p + 4, count, 2);
    } else {
        p[0] = 'B';
        p[1] = 'I';
        p[2] = 'G';
        p[3] = type_ == Type::BIGF ? 'F' : static_cast<std::uint8_t>('0' + width_);
        PutBE(p + 4, pos, 4); // not read by the game: the archive's size
        PutBE(p + 8, count, 4);
        PutBE(p + 12, l.headersize, 4);
    }
    // Width 8 is answered first because shifting a 64-bit value by 64 is undefined. For width 2,
    // 65535 fits and 65536 does not.
    auto fits = [](std::uint64_t v, int width) { return width >= 8 || v >> (8 * width) == 0; };
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!fits(l.dataoffset[i], width_) || !fits(members_[i].data.size(), sizewidth))
            throw std::length_error("ArchiveWriter: member does not fit the field width");
        std::uint8_t* e = p + l.entry[i];
        PutBE(e, l.dataoffset[i], width_);
        PutBE(e + width_, members_[i].data.size(), sizewidth);
        std::copy(members_[i].name.begin(), members_[i].name.end(), e + width_ + sizewidth);
        std::copy(members_[i].data.begin(), members_[i].data.end(), p + l.dataoffset[i]);
    }
    if (trailer_) {
        std::uint8_t* t = p + l.trailer;
        t[0] = static_cast<std::uint8_t>(letter_);
        // Only the last three digits are kept: 107 gives "107", 1234 gives "234".
        t[1] = static_cast<std::uint8_t>('0' + version_ / 100 % 10);
        t[2] = static_cast<std::uint8_t>('0' + version_ / 10 % 10);
        t[3] = static_cast<std::uint8_t>('0' + version_ % 10);
        PutBE(t + 4, number_, 4);
    }
    // Copied last, so a length_error above leaves the caller's layout as it was.
    if (layout)
        *layout = l;
    return out;
}

bool ArchiveWriter::write(const std::string& path, Layout* layout) const {
    // The archive is built before WriteFile is called, so a length_error reaches the caller before
    // the file is touched.
    return bytewrite::WriteFile(path, build(layout));
}

} // namespace vivwrite

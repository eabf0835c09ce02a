/*
 * Collects sections, symbols and relocations in memory, then lays them out as one ELF object in a
 * single pass. The adders return indexes that later calls take, so a section or symbol must exist
 * before a relocation can name it. Write leaves the collected state alone and computes file
 * offsets, string tables and headers afresh. The free functions at the end work on the finished
 * bytes instead, finding the section headers through the file header.
 */
#include "elfwrite/elfwrite.h"

#include "bytewrite/bytewrite.h"

#include <cstring>
#include <stdexcept>

namespace elfwrite {

using bytewrite::Get16;
using bytewrite::Put16;
using bytewrite::Put32;

namespace {

void Pad(std::vector<std::uint8_t>& out, std::uint32_t align) {
    bytewrite::Align(out, align);
}

std::uint32_t AddString(std::vector<std::uint8_t>& table, const std::string& text) {
    return std::uint32_t(bytewrite::AppendText(table, text));
}

} // namespace

std::string TypedName(const std::string& type, const std::string& name) {
    return "__" + type + ":::" + name;
}

ObjectWriter::ObjectWriter() {
    // Index 0 is reserved in both tables, so real entries start at 1. relocations_ gets an entry
    // too, because it runs parallel to sections_ and is indexed by section number.
    sections_.push_back({"", SHT_NULL, 0, 0, 0, {}});
    symbols_.push_back({"", 0, 0, 0, 0, SHN_UNDEF});
    relocations_.emplace_back();
}

std::uint16_t ObjectWriter::AddSection(const std::string& name, std::uint32_t type,
                                       std::uint32_t flags, std::uint32_t align) {
    // An alignment of 0 is stored as 1, meaning no padding.
    sections_.push_back({name, type, flags, align ? align : 1, 0, {}});
    relocations_.emplace_back();
    return std::uint16_t(sections_.size() - 1);
}

// Throws std::out_of_range for an unknown index. The reference holds only until the next
// AddSection, which may move the sections in memory.
std::vector<std::uint8_t>& ObjectWriter::Data(std::uint16_t section) {
    return sections_.at(section).data;
}

std::uint32_t ObjectWriter::Append(std::uint16_t section, const void* bytes, std::size_t count,
                                   std::uint32_t align) {
    auto& data = Data(section);
    Pad(data, align);
    // Taken after the padding, so the offset is that of the first byte copied, not the old end of
    // the section.
    std::uint32_t at = std::uint32_t(data.size());
    auto* p = static_cast<const std::uint8_t*>(bytes);
    data.insert(data.end(), p, p + count);
    return at;
}

std::uint32_t ObjectWriter::AppendWord(std::uint16_t section, std::uint32_t word) {
    std::uint8_t bytes[4];
    LE_store32(bytes, word);
    return Append(section, bytes, 4, 4);
}

std::uint32_t ObjectWriter::AppendString(std::uint16_t section, const std::string& text) {
    // The extra byte is the terminating zero of c_str().
    return Append(section, text.c_str(), text.size() + 1);
}

void ObjectWriter::SetSize(std::uint16_t section, std::uint32_t size) {
    // Write uses this size only for NOBITS sections; for the others it takes the length of the
    // data.
    sections_.at(section).size = size;
}

std::uint32_t ObjectWriter::AddSymbol(const std::string& name, std::uint16_t section,
                                      std::uint32_t value, std::uint32_t size, std::uint8_t type,
                                      std::uint8_t other) {
    constexpr std::uint8_t kGlobal = 1 << 4;
    // The info byte holds the binding in its high four bits and the type in the low four: a global
    // STT_OBJECT is 0x11.
    symbols_.push_back({name, value, size, std::uint8_t(kGlobal | (type & 0xF)), other, section});
    return std::uint32_t(symbols_.size() - 1);
}

std::uint32_t ObjectWriter::AddTypedSymbol(const std::string& type, const std::string& name,
                                           std::uint16_t section, std::uint32_t value,
                                           std::uint32_t size) {
    return AddSymbol(TypedName(type, name), section, value, size);
}

std::uint32_t ObjectWriter::AddUndefined(const std::string& name, const std::string& type) {
    return AddSymbol(type.empty() ? name : TypedName(type, name), SHN_UNDEF, 0, 0, STT_NOTYPE);
}

std::uint32_t ObjectWriter::AddAbsolute(const std::string& name, std::uint32_t value,
                                        const std::string& type) {
    return AddSymbol(type.empty() ? name : TypedName(type, name), SHN_ABS, value, 0, STT_NOTYPE,
                     OTHER_ABSOLUTE);
}

void ObjectWriter::AddRelocation(std::uint16_t section, std::uint32_t offset, std::uint32_t symbol,
                                 std::uint8_t kind) {
    // Section 0 is refused because it is the null section. Symbol 0 passes, and the offset is not
    // compared with the section's data.
    if (section == 0 || section >= sections_.size() || symbol >= symbols_.size())
        throw std::out_of_range("elfwrite: relocation of an unknown section or symbol");
    relocations_[section].push_back({offset, symbol, kind});
}

// Layout: header, the data of each section in order, the REL sections, the
// symbol table, the string table, the section-name table, then the section
// headers.
std::vector<std::uint8_t> ObjectWriter::Write() const {
    struct Out {
        std::string name;
        std::uint32_t type, flags, offset, size, link, info, align, entsize;
    };
    std::vector<Out> out;
    std::vector<std::uint8_t> file(EHDR_SIZE, 0);

    // Sections go out in index order, null entry included, so a section's number here is also its
    // index in the header table.
    for (const Section& s : sections_) {
        if (&s == &sections_[0]) {
            out.push_back({"", SHT_NULL, 0, 0, 0, 0, 0, 0, 0});
            continue;
        }
        Pad(file, s.align);
        std::uint32_t offset = std::uint32_t(file.size());
        // A NOBITS section adds no data to the file; its header still gets an offset and the size
        // from SetSize.
        std::uint32_t size = s.type == SHT_NOBITS ? s.size : std::uint32_t(s.data.size());
        if (s.type != SHT_NOBITS)
            file.insert(file.end(), s.data.begin(), s.data.end());
        out.push_back({s.name, s.type, s.flags, offset, size, 0, 0, s.align, 0});
    }

    // The REL headers link to the symbol table, which comes after them, so its index is worked out
    // ahead. With the null section, two data sections and one non-empty relocation list it is 3 +
    // 1 = 4.
    const std::uint16_t symtabIndex = std::uint16_t(out.size() + [&] {
        std::uint16_t n = 0;
        for (const auto& r : relocations_)
            n += !r.empty();
        return n;
    }());

    // Here i is the index of the patched section in relocations_, sections_ and the header table
    // alike, which is why it can serve as the info word.
    for (std::size_t i = 0; i < relocations_.size(); ++i) {
        if (relocations_[i].empty())
            continue;
        Pad(file, 4);
        std::uint32_t offset = std::uint32_t(file.size());
        for (const Relocation& r : relocations_[i]) {
            std::uint32_t at = std::uint32_t(file.size());
            file.resize(at + REL_SIZE);
            Put32(file, at, r.offset);
            // The symbol index sits above the 8-bit kind: symbol 3 with R_32 gives 0x302.
            Put32(file, at + 4, r.symbol << 8 | r.kind);
        }
        out.push_back({".rel" + sections_[i].name, SHT_REL, 0, offset,
                       std::uint32_t(relocations_[i].size() * REL_SIZE), symtabIndex,
                       std::uint32_t(i), 4, REL_SIZE});
    }

    // The table opens with a zero byte, so offset 0 reads as the empty name.
    std::vector<std::uint8_t> strtab(1, 0);
    Pad(file, 4);
    std::uint32_t symtabOffset = std::uint32_t(file.size());
    for (const Symbol& s : symbols_) {
        std::uint32_t at = std::uint32_t(file.size());
        file.resize(at + SYM_SIZE);
        // Names gather in strtab while the symbols are written; the string table itself follows
        // the symbol table in the file.
        Put32(file, at, s.name.empty() ? 0 : AddString(strtab, s.name));
        Put32(file, at + 4, s.value);
        Put32(file, at + 8, s.size);
        file[at + 12] = s.info;
        file[at + 13] = s.other;
        Put16(file, at + 14, s.section);
    }
    // The link word names .strtab, pushed next. The info word is the index of the first non-local
    // symbol: 1, since AddSymbol makes each symbol global.
    out.push_back({".symtab", SHT_SYMTAB, 0, symtabOffset,
                   std::uint32_t(symbols_.size() * SYM_SIZE), std::uint32_t(symtabIndex + 1), 1, 4,
                   SYM_SIZE});

    std::uint32_t strtabOffset = std::uint32_t(file.size());
    file.insert(file.end(), strtab.begin(), strtab.end());
    out.push_back(
        {".strtab", SHT_STRTAB, 0, strtabOffset, std::uint32_t(strtab.size()), 0, 0, 1, 0});

    // Pushed before the names are collected so that the table contains its own name; offset and
    // size are filled in once its contents are complete.
    out.push_back({".shstrtab", SHT_STRTAB, 0, 0, 0, 0, 0, 1, 0});
    std::vector<std::uint8_t> shstrtab(1, 0);
    std::vector<std::uint32_t> names;
    for (const Out& o : out)
        names.push_back(o.name.empty() ? 0 : AddString(shstrtab, o.name));
    out.back().offset = std::uint32_t(file.size());
    out.back().size = std::uint32_t(shstrtab.size());
    file.insert(file.end(), shstrtab.begin(), shstrtab.end());

    Pad(file, 4);
    std::uint32_t shoff = std::uint32_t(file.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Out& o = out[i];
        std::uint32_t at = std::uint32_t(file.size());
        file.resize(at + SHDR_SIZE);
        std::uint32_t words[10] = {names[i], o.type, o.flags, 0,       o.offset,
                                   o.size,   o.link, o.info,  o.align, o.entsize};
        for (int w = 0; w < 10; ++w)
            Put32(file, at + 4 * w, words[w]);
    }

    // The file header was reserved as zeros at the start and is filled last, because the header
    // table's offset and count are known only now.
    static const std::uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*LE*/, 1};
    std::memcpy(file.data(), ident, sizeof ident);
    Put16(file, 16, 1); // relocatable
    Put16(file, 18, 8); // MIPS relocation numbering
    Put32(file, 20, 1);
    Put32(file, 32, shoff);
    Put16(file, 40, EHDR_SIZE);
    Put16(file, 46, SHDR_SIZE);
    Put16(file, 48, std::uint16_t(out.size()));
    // .shstrtab was pushed last, so the last index names it.
    Put16(file, 50, std::uint16_t(out.size() - 1));
    return file;
}

std::uint16_t SectionCount(const std::vector<std::uint8_t>& object) {
    return Get16(object, 48);
}

SectionHeader ReadSectionHeader(const std::vector<std::uint8_t>& object, std::uint16_t index) {
    std::uint32_t at = ReadWord(object, 32) + index * SHDR_SIZE;
    auto w = [&](int i) { return ReadWord(object, at + 4 * i); };
    return {w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9)};
}

void WriteSectionHeader(std::vector<std::uint8_t>& object, std::uint16_t index,
                        const SectionHeader& header) {
    // The word at byte 32 is the offset of the header table. The index is not checked against
    // SectionCount.
    std::uint32_t at = ReadWord(object, 32) + index * SHDR_SIZE;
    const std::uint32_t words[10] = {header.name,   header.type,   header.flags, header.addr,
                                     header.offset, header.size,   header.link,  header.info,
                                     header.align,  header.entsize};
    for (int w = 0; w < 10; ++w)
        WriteWord(object, at + 4 * w, words[w]);
}

std::uint16_t FindSection(const std::vector<std::uint8_t>& object, const std::string& name) {
    SectionHeader names = ReadSectionHeader(object, Get16(object, 50));
    // The search starts past the null section, so a result of 0 can only mean not found. With
    // duplicate names the lowest index wins.
    for (std::uint16_t i = 1; i < SectionCount(object); ++i) {
        std::uint32_t at = names.offset + ReadSectionHeader(object, i).name;
        std::string text;
        // The bound on at ends a name that runs to the end of the object without a zero.
        while (at < object.size() && object[at])
            text += char(object[at++]);
        if (text == name)
            return i;
    }
    return 0;
}

std::uint32_t ReadWord(const std::vector<std::uint8_t>& object, std::uint32_t offset) {
    return bytewrite::Get32(object, offset);
}

void WriteWord(std::vector<std::uint8_t>& object, std::uint32_t offset, std::uint32_t word) {
    Put32(object, offset, word);
}

} // namespace elfwrite

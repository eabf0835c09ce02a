// Writer of the 32-bit little-endian ELF relocatable objects that the game
// links in place: data sections, a symbol table, its string table, and one
// REL section per relocated section. Typed symbols carry their type in the
// name ("__Type:::name"); absolute symbols hold a value that is not an
// address (the "other" byte 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace elfwrite {

// Section types.
constexpr std::uint32_t SHT_NULL = 0;
constexpr std::uint32_t SHT_PROGBITS = 1;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint32_t SHT_REL = 9;
// Section flags.
constexpr std::uint32_t SHF_WRITE = 1;
constexpr std::uint32_t SHF_ALLOC = 2;
// Special section indexes.
constexpr std::uint16_t SHN_UNDEF = 0;
constexpr std::uint16_t SHN_ABS = 0xFFF1;
// Symbol types (low four bits of the info byte).
constexpr std::uint8_t STT_NOTYPE = 0;
constexpr std::uint8_t STT_OBJECT = 1;
constexpr std::uint8_t STT_FUNC = 2;
constexpr std::uint8_t STT_SECTION = 3;
// "other" byte of a symbol whose value is itself the address (or an index).
constexpr std::uint8_t OTHER_ABSOLUTE = 1;
// Relocation kinds, numbered as in the MIPS ABI.
constexpr std::uint8_t R_NONE = 0;
constexpr std::uint8_t R_32 = 2;   // word += S
constexpr std::uint8_t R_26 = 4;   // jump target field
constexpr std::uint8_t R_HI16 = 5; // low half-word += S >> 16
constexpr std::uint8_t R_LO16 = 6; // low half-word += S & 0xffff

constexpr std::uint32_t EHDR_SIZE = 52;
constexpr std::uint32_t SHDR_SIZE = 40;
constexpr std::uint32_t SYM_SIZE = 16;
constexpr std::uint32_t REL_SIZE = 8;

// The typed-name convention of the loader.
std::string TypedName(const std::string& type, const std::string& name);

class ObjectWriter {
public:
    ObjectWriter();

    // A new section (index 1 upwards in order of creation).
    std::uint16_t AddSection(const std::string& name, std::uint32_t type = SHT_PROGBITS,
                             std::uint32_t flags = SHF_ALLOC | SHF_WRITE, std::uint32_t align = 4);
    std::vector<std::uint8_t>& Data(std::uint16_t section);
    // Appends bytes after padding the section to `align`; returns their offset.
    std::uint32_t Append(std::uint16_t section, const void* bytes, std::size_t count,
                         std::uint32_t align = 1);
    std::uint32_t AppendWord(std::uint16_t section, std::uint32_t word);
    std::uint32_t AppendString(std::uint16_t section, const std::string& text);
    // Size of a NOBITS section.
    void SetSize(std::uint16_t section, std::uint32_t size);

    // Symbols, numbered from 1 in order of creation. A section of SHN_UNDEF
    // makes an undefined name for the loader to bind.
    std::uint32_t AddSymbol(const std::string& name, std::uint16_t section, std::uint32_t value,
                            std::uint32_t size = 0, std::uint8_t type = STT_OBJECT,
                            std::uint8_t other = 0);
    std::uint32_t AddTypedSymbol(const std::string& type, const std::string& name,
                                 std::uint16_t section, std::uint32_t value,
                                 std::uint32_t size = 0);
    std::uint32_t AddUndefined(const std::string& name, const std::string& type = "");
    // An absolute symbol: its value is used as it is (bone indexes and the like).
    std::uint32_t AddAbsolute(const std::string& name, std::uint32_t value,
                              const std::string& type = "");

    // Relocates the word at `offset` of `section` against `symbol`.
    void AddRelocation(std::uint16_t section, std::uint32_t offset, std::uint32_t symbol,
                       std::uint8_t kind = R_32);

    std::vector<std::uint8_t> Write() const;

private:
    struct Section {
        std::string name;
        std::uint32_t type, flags, align, size;
        std::vector<std::uint8_t> data;
    };
    struct Symbol {
        std::string name;
        std::uint32_t value, size;
        std::uint8_t info, other;
        std::uint16_t section;
    };
    struct Relocation {
        std::uint32_t offset, symbol;
        std::uint8_t kind;
    };
    std::vector<Section> sections_; // [0] is the null section
    std::vector<Symbol> symbols_;   // [0] is the null symbol
    std::vector<std::vector<Relocation>> relocations_;
};

// Reading and patching a written object (fixtures build broken variants so).
struct SectionHeader {
    std::uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
};
std::uint16_t SectionCount(const std::vector<std::uint8_t>& object);
SectionHeader ReadSectionHeader(const std::vector<std::uint8_t>& object, std::uint16_t index);
void WriteSectionHeader(std::vector<std::uint8_t>& object, std::uint16_t index,
                        const SectionHeader& header);
// Index of the section of that name, or 0.
std::uint16_t FindSection(const std::vector<std::uint8_t>& object, const std::string& name);
std::uint32_t ReadWord(const std::vector<std::uint8_t>& object, std::uint32_t offset);
void WriteWord(std::vector<std::uint8_t>& object, std::uint32_t offset, std::uint32_t word);

} // namespace elfwrite

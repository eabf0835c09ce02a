// Writer of table-database files (.tdb). It writes what it is given, so that
// fixtures can also produce damaged files; Table's helpers build sound ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdbw {

enum Type : std::uint32_t {
    kText = 0,
    kBytes = 1,
    kSigned = 2,
    kUnsigned = 3,
    kFloat = 4,
    kPacked1 = 13,
    kPacked2 = 14,
    kPacked4 = 15,
};

enum Flags : std::uint32_t {
    kOnDemand = 0x08,
    kNoRecords = 0x10,
    kPlainStrings = 0x20,
    kCodedStrings = 0x40,
};

// "PLAY" -> 'P' in the most significant byte, as the engine's names.
constexpr std::uint32_t name4(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// CRC-32/MPEG-2, bit by bit.
std::uint32_t crc(const std::uint8_t* data, std::size_t n, std::uint32_t reg = 0xFFFFFFFFu);

struct Field {
    std::uint32_t type = kUnsigned;
    std::uint32_t offset = 0; // bits
    std::uint32_t name = 0;
    std::uint32_t width = 0; // bits
};

struct FieldSpec {
    std::uint32_t type;
    std::uint32_t name;
    std::uint32_t width;
};

struct Operand {
    std::uint32_t kind = 3; // 0 text, 1 bytes, 2 signed, 3 unsigned, 4 float, 6 field
    std::uint32_t length = 0;
    std::uint32_t value = 0; // field: its name
    std::uint32_t table = 0;
    std::vector<std::uint8_t> data; // text and bytes

    static Operand field(std::uint32_t name) { return Operand{6, 0, name, 0, {}}; }
    static Operand u(std::uint32_t v) { return Operand{3, 0, v, 0, {}}; }
    static Operand s(std::int32_t v) { return Operand{2, 0, std::uint32_t(v), 0, {}}; }
    static Operand text(std::string_view t); // with its terminator
};

struct Condition {
    Operand left;
    Operand right;
    std::uint32_t op = 0x10003;
};

struct IndexKey {
    std::uint32_t field = 0; // position among the sorted fields; 127 the slot number
    bool ascending = true;
};

struct Index {
    std::uint32_t key = 0;
    bool duplicates = true;
    std::vector<IndexKey> keys;
    std::optional<Condition> condition;
};

struct Table {
    std::uint32_t name = 0;
    std::uint32_t flags = 0;
    std::uint32_t recordsize = 4;
    std::uint32_t deletedbit = 31;
    std::uint16_t capacity = 0;
    std::uint16_t slotsinuse = 0;
    std::uint16_t freecount = 0;
    std::uint16_t firstfree = 0xFFFF;
    std::vector<Field> fields;         // sorted by name
    std::vector<std::uint8_t> records; // capacity × recordsize unless records are not stored
    std::vector<std::uint8_t> varblock;
    std::uint32_t varsize = 0xFFFFFFFFu; // header value; all ones: the block's size
    std::vector<Index> indexes;
    std::uint8_t padfill = 0; // written into the padding after the variable block
    std::uint8_t reserved[6] = {};

    Table() = default;
    // Lays the fields out as the engine does for tables made at run time.
    Table(std::uint32_t name, std::vector<FieldSpec> specs, std::uint16_t capacity);

    int field(std::uint32_t fieldname) const; // position or -1
    std::uint8_t* record(std::uint16_t slot) { return records.data() + slot * recordsize; }
    std::uint16_t add();             // next slot at the high-water mark
    void remove(std::uint16_t slot); // deleted and linked into the free list
    void set(std::uint16_t slot, std::uint32_t fieldname, std::uint32_t value);
    void setfloat(std::uint16_t slot, std::uint32_t fieldname, float value);
    void setbytes(std::uint16_t slot, std::uint32_t fieldname, std::string_view bytes);
    std::uint32_t get(std::uint16_t slot, std::uint32_t fieldname) const;

    // Packed text: plain strings, or a coding tree over alphabet first.
    void plainstrings();
    void codedstrings(std::string_view alphabet);
    std::uint32_t addstring(std::uint32_t type, std::string_view text); // offset in the block
    void setstring(std::uint16_t slot, std::uint32_t fieldname, std::string_view text);

private:
    std::vector<std::string> codes_; // bit strings per character
};

struct File {
    std::vector<Table> tables;
    std::uint8_t version[3] = {0, 8, 0};
    std::uint8_t signature[2] = {'D', 'B'};
    std::uint8_t spare[3] = {};
    std::uint32_t word8 = 0;
    std::uint32_t word12 = 0;
    std::vector<std::uint32_t> offsets; // directory offsets; empty: where the tables lie
};

std::vector<std::uint8_t> write(const File& file);
// Recomputes every stored CRC of a (possibly damaged) image the way the reader
// checks them, so that a damaged image reaches the checks behind them. Stops
// where the image runs out.
void reseal(std::vector<std::uint8_t>& image);

// Low-level helpers for fixtures.
void bitset(std::uint8_t* record, std::uint32_t offset, std::uint32_t width, std::uint32_t value);
std::uint32_t bitget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width);

} // namespace tdbw

/*
 * Loads 32-bit little-endian ELF objects in place: sections stay in the caller's image, where
 * names are rewritten, relocations patched and typed records constructed. Open has CheckObject
 * examine the object before anything is written, then keeps the results in a DynamicModule and
 * links it into gModules. Resolve patches the relocations, asking Bind for undefined names, and
 * ends by constructing the records. Loaded modules find each other's symbols through gModules. The
 * image must outlive the loader, since names, symbols and constructed records stay inside it.
 */
#include "lib/zqgl/dynamic_loader.h"

#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "objects are read in place");

namespace {

enum : std::uint32_t {
    SHT_NULL = 0,
    SHT_PROGBITS = 1,
    SHT_SYMTAB = 2,
    SHT_STRTAB = 3,
    SHT_RELA = 4,
    SHT_HASH = 5,
    SHT_DYNAMIC = 6,
    SHT_NOBITS = 8,
    SHT_REL = 9,
    SHT_SHLIB = 10,
    SHT_DYNSYM = 11,
};

constexpr std::uint32_t kHeaderSize = 52;
constexpr std::uint32_t kSectionSize = 40;
constexpr std::uint32_t kSymbolSize = 16;
constexpr std::uint32_t kRelSize = 8;
// Sizes the stack buffer in RewriteTypedNames. CheckObject refuses longer type names, so the two
// must keep using the same limit.
constexpr std::size_t kMaxTypeName = 127;
constexpr char kRuntimePrefix[] = "RUNTIME_ALLOC::";
// sizeof counts the terminator, hence the minus 1: the prefix is 15 characters long.
constexpr std::size_t kRuntimePrefixLength = sizeof kRuntimePrefix - 1;

// Copies through memcpy because a field in the image need not be aligned. No bytes are swapped,
// which is why the little-endian assertion above is needed.
std::uint32_t Rd32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t Rd16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Wr32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}
void Wr16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}

// Symbol record fields.
std::uint32_t SymNameOffset(const std::uint8_t* s) {
    return Rd32(s);
}
std::uint32_t SymValue(const std::uint8_t* s) {
    return Rd32(s + 4);
}
std::uint32_t SymSize(const std::uint8_t* s) {
    return Rd32(s + 8);
}
// The low four bits are the symbol type; the high four hold the binding, which the loader does not
// use.
std::uint8_t SymType(const std::uint8_t* s) {
    return s[12] & 0xF;
}
// The loader uses this byte as a mark. With 1 the value is already a full address; Resolve writes
// 2 to 5 to record which source an undefined symbol was bound from.
std::uint8_t SymOther(const std::uint8_t* s) {
    return s[13];
}
std::uint16_t SymSection(const std::uint8_t* s) {
    return Rd16(s + 14);
}

// Section header fields (by word).
enum { SH_NAME, SH_TYPE, SH_FLAGS, SH_ADDR, SH_OFFSET, SH_SIZE, SH_LINK, SH_INFO };

// Filling the buckets and looking names up must use this same function. For "ab" it gives 0x61,
// then 0x610 + 0x62 = 0x672, so the symbol lands in bucket 0x72. Characters from 0x80 up are added
// as negative numbers, and the top four bits are clear after each round.
std::uint32_t ElfHash(const char* name) {
    std::uint32_t h = 0;
    for (const char* c = name; *c; ++c) {
        h = (h << 4) +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
        std::uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

struct SectionView {
    std::uint8_t* data; // where the section's bytes are (null when nowhere)
    Addr32 address;     // the same as an arena address
    // 0 for a NOBITS section, whatever size its header gives.
    std::uint32_t size;
    std::uint32_t type;
};

// One relocation section with its header words already decoded. Both section numbers were checked
// against the section count, so they can index the module's sections directly.
struct RelTable {
    std::uint8_t* entries;
    std::uint32_t count;
    std::uint16_t target;
    std::uint16_t symbols; // the symbol table section
};

} // namespace

// The loader's record of one open object. The module and its chain, definedHere, sections and rels
// arrays are allocated; strtab, symtab, sectionTable and header point into the image and are not
// freed with it.
struct DynamicModule {
    DynamicModule* next;
    DynamicModule* prev;
    char* strtab;
    // Set when Resolve starts, so that relocations are applied once.
    bool resolved;
    std::int32_t symbolCount;
    std::uint8_t* symtab;
    std::uint8_t* sectionTable;
    std::uint8_t* header;
    // Symbol index at the head of each hash chain, -1 for an empty bucket.
    std::int32_t buckets[256];
    // For each symbol, the index of the next one in the same bucket; -1 ends the chain.
    std::int32_t* chain;
    // Recorded at opening, because Resolve later gives bound symbols section 1 and they would then
    // look as if this object defined them.
    std::uint8_t* definedHere;
    DynamicLoader* owner;
    DynamicAddressCallback callback;
    // What opening learnt from the checked headers: linking never reads back
    // the header words that opening rewrote.
    std::uint32_t strtabSize;
    std::uint16_t sectionCount;
    // Fits 16 bits because each section adds at most one table.
    std::uint16_t relCount;
    SectionView* sections;
    RelTable* rels;
};

namespace {

DynamicModule* gModules = nullptr; // newest first

// An offset outside the table reads as an empty name. CheckObject lets offset 0 through even when
// there is no string table, and this is where that case ends up.
const char* NameAt(const DynamicModule* m, std::uint32_t offset) {
    return offset < m->strtabSize ? m->strtab + offset : "";
}

const char* SymName(const DynamicModule* m, const std::uint8_t* s) {
    return NameAt(m, SymNameOffset(s));
}

// The type string sits two bytes past the name's terminator when the byte
// after the terminator is 0x7F (see the typed-name rewrite).
const char* SymTypeName(const DynamicModule* m, const std::uint8_t* s) {
    std::uint32_t offset = SymNameOffset(s);
    if (offset >= m->strtabSize)
        return "";
    // For the name "abc" at offset 10 the terminator is at 13, the mark is expected at 14 and the
    // type starts at 15.
    std::size_t end = offset + std::strlen(m->strtab + offset);
    if (end + 1 < m->strtabSize && static_cast<std::uint8_t>(m->strtab[end + 1]) == 0x7F)
        return m->strtab + end + 2;
    return "";
}

// The index is not checked here; callers must keep it from 0 to symbolCount - 1.
const std::uint8_t* Symbol(const DynamicModule* m, std::int32_t index) {
    return m->symtab + std::size_t(index) * kSymbolSize;
}

// Section 0 means undefined in ELF, so it is rejected together with numbers past the table.
bool InSectionRange(const DynamicModule* m, std::uint16_t section) {
    return section >= 1 && section < m->sectionCount;
}

// Works for bound symbols too: Resolve stores them relative to section 1, so the sum gives the
// bound address back. An undefined symbol that is still unbound gives 0.
Addr32 SymAddress(const DynamicModule* m, const std::uint8_t* s) {
    if (SymOther(s) == 1)
        return SymValue(s);
    if (InSectionRange(m, SymSection(s)))
        return m->sections[SymSection(s)].address + SymValue(s);
    return 0;
}

// The image as the loader sees it: offsets below the split lie in the first
// region, the others in the second.
struct Regions {
    std::uint8_t* first;
    std::uint32_t split;
    std::uint8_t* second;
    std::uint32_t secondSize;

    struct Place {
        std::uint8_t* data; // null when the offset maps nowhere
        int region;
        std::uint64_t start;
        bool inside; // [offset, offset + size) lies wholly in one region
    };
    // With a split of 100 and a second region of 50 bytes, offset 90 and size 20 start in region 0
    // but are not inside, while offset 120 and size 10 map to region 1 at 20. In the first region
    // data is set even when the range runs out, so callers must test inside. The sums use 64 bits
    // so that large file values cannot wrap.
    Place Map(std::uint32_t offset, std::uint32_t size) const {
        if (offset < split)
            return {first + offset, 0, offset, std::uint64_t(offset) + size <= split};
        if (second) {
            std::uint32_t rel = offset - split;
            bool inside = std::uint64_t(rel) + size <= secondSize;
            return {inside ? second + rel : nullptr, 1, rel, inside};
        }
        // Lets an empty section sit exactly at the end of an image that has no second region.
        if (offset == split)
            return {first + offset, 0, offset, size == 0};
        return {nullptr, 0, offset, size == 0};
    }
};

// Collects the reasons an object is refused and prints them under one heading.
class Refusal {
public:
    // The format is argument 2 for the attribute because the hidden object pointer is argument 1.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (count_++ == 0)
            ZQGL::Printf(0, "DynamicLoader::Open - refused the object:\n");
        // Later failures are still counted, so Failed and the closing line stay right: after 20
        // failures 16 are listed and the destructor reports 4 more.
        if (count_ > kListed)
            return;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        ZQGL::Printf(0, "   %s\n", text);
    }
    ~Refusal() {
        if (count_ > kListed)
            ZQGL::Printf(0, "   ... and %d more\n", count_ - kListed);
    }
    bool Failed() const { return count_ > 0; }

private:
    static constexpr int kListed = 16;
    int count_ = 0;
};

// Everything opening needs, worked out from the unmodified image.
struct Plan {
    std::uint8_t* header = nullptr;
    std::uint8_t* sectionTable = nullptr;
    std::uint16_t sectionCount = 0;
    std::vector<SectionView> sections;
    std::vector<RelTable> rels;
    int symtab = -1; // the last SYMTAB named ".symtab"
    int strtab = -1; // the last STRTAB named ".strtab"
};

// Reads a header word as the file gave it, so it must be used before Open rewrites that word.
std::uint32_t Field(const Plan& plan, int section, int word) {
    return Rd32(plan.sectionTable + std::size_t(section) * kSectionSize + 4 * word);
}

// Tells which sections relocations may patch. Types that are not listed count as data, so a
// processor-specific section can be a target.
bool HoldsData(std::uint32_t type) {
    switch (type) {
    case SHT_NULL:
    case SHT_SYMTAB:
    case SHT_STRTAB:
    case SHT_RELA:
    case SHT_HASH:
    case SHT_DYNAMIC:
    case SHT_NOBITS:
    case SHT_REL:
    case SHT_SHLIB:
    case SHT_DYNSYM:
        return false;
    default:
        return true;
    }
}

// Null means Resolve accepts the kind. For an unlisted kind the text is written to the caller's
// buffer, so the result is valid just as long as that buffer.
const char* KindProblem(std::uint32_t kind, char* buffer, std::size_t size) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return nullptr;
    case 7:
    case 12:
        return "dlopen: Cannot deal with GP relative relocations. Aborting";
    case 8:
        return "dlopen: Cannot deal with MIPS_LITERAL relocation yet";
    case 9:
        return "dlopen: Cannot deal with MIPS_GOT16 relocation yet";
    default:
        std::snprintf(buffer, size, "dlopen: Cannot deal with relocation type %u yet", kind);
        return buffer;
    }
}

// A string table must end with a terminator so that every name in it does.
bool Terminated(const SectionView& s) {
    // The size test comes first because an empty table has no last byte to read.
    return s.size == 0 || s.data[s.size - 1] == 0;
}

const char* SectionName(const Plan& plan, int names, int section) {
    const SectionView& table = plan.sections[names];
    std::uint32_t offset = Field(plan, section, SH_NAME);
    return offset < table.size ? reinterpret_cast<const char*>(table.data) + offset : "";
}

// Checks the whole object before a byte of it is written.
bool CheckObject(const Regions& regions, Plan& plan) {
    Refusal refusal;
    // The image must be in the arena because sections and symbols are handed around as 32-bit
    // arena addresses.
    if (!regions.first || !ARENA_committed(regions.first, regions.split) ||
        (regions.second && !ARENA_committed(regions.second, regions.secondSize))) {
        refusal.Fail("the image is not in the arena");
        return false;
    }
    // The ranges are half open, so regions that merely touch are accepted.
    if (regions.second && regions.second < regions.first + regions.split &&
        regions.first < regions.second + regions.secondSize) {
        refusal.Fail("the two regions of the image overlap");
        return false;
    }
    if (regions.split < kHeaderSize) {
        refusal.Fail("%u bytes cannot hold an ELF header", regions.split);
        return false;
    }
    std::uint8_t* h = regions.first;
    // The signature is written as two strings because E is a hexadecimal digit and would otherwise
    // become part of the \x escape. Byte 4 being 1 means 32-bit, byte 5 being 1 means
    // little-endian.
    if (std::memcmp(h,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        h[4] != 1 || h[5] != 1) {
        refusal.Fail("not a 32-bit little-endian ELF object");
        return false;
    }
    plan.header = h;
    plan.sectionCount = Rd16(h + 48);
    std::uint16_t names = Rd16(h + 50);
    // An object without sections is accepted; it opens with no symbols and no relocations.
    if (plan.sectionCount == 0)
        return true;
    if (Rd16(h + 46) != kSectionSize) {
        refusal.Fail("section headers of %u bytes", Rd16(h + 46));
        return false;
    }
    // The product cannot overflow: 65535 headers of 40 bytes are 2621400 bytes.
    Regions::Place table = regions.Map(Rd32(h + 32), plan.sectionCount * kSectionSize);
    if (!table.inside) {
        refusal.Fail("the section table lies outside the image");
        return false;
    }
    plan.sectionTable = table.data;

    struct Range {
        int region;
        std::uint64_t start, end;
        int section; // -1 the ELF header, -2 the section table
    };
    // Opening writes into headers, string tables and relocated sections. If two ranges shared
    // bytes, such a write could change something that was already checked, so shared bytes are
    // refused.
    std::vector<Range> ranges{
        {0, 0, kHeaderSize, -1},
        {table.region, table.start, table.start + plan.sectionCount * kSectionSize, -2}};
    plan.sections.resize(plan.sectionCount);
    for (int i = 0; i < plan.sectionCount; ++i) {
        std::uint32_t type = Field(plan, i, SH_TYPE);
        std::uint32_t size = Field(plan, i, SH_SIZE);
        bool bytes = type != SHT_NOBITS;
        // A NOBITS section occupies no file bytes, so it is mapped with size 0 and its offset is
        // not held against the object.
        Regions::Place p = regions.Map(Field(plan, i, SH_OFFSET), bytes ? size : 0);
        if (bytes && !p.inside)
            refusal.Fail("section %d: its %u bytes lie outside the image", i, size);
        if (bytes && p.inside && size > 0)
            ranges.push_back({p.region, p.start, p.start + size, i});
        plan.sections[i] = {bytes && !p.inside ? nullptr : p.data, ARENA_toaddr(p.data),
                            bytes ? size : 0, type};
    }
    auto Describe = [](int section) {
        return section == -1   ? std::string("the ELF header")
               : section == -2 ? std::string("the section table")
                               : "section " + std::to_string(section);
    };
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.region != b.region ? a.region < b.region : a.start < b.start;
    });
    // Comparing neighbours is enough to refuse the object. With [0, 100), [10, 20) and [30, 40)
    // the last two do not collide, but the first pair does, and one failure suffices.
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].region == ranges[i - 1].region && ranges[i].start < ranges[i - 1].end)
            refusal.Fail("%s overlaps %s", Describe(ranges[i].section).c_str(),
                         Describe(ranges[i - 1].section).c_str());
    }
    // The steps below read through the section pointers, which are null for a section outside the
    // image, so failures so far must end the check here.
    if (refusal.Failed())
        return false;

    if (names >= plan.sectionCount || plan.sections[names].type == SHT_NOBITS ||
        plan.sections[names].size == 0 || !Terminated(plan.sections[names])) {
        refusal.Fail("section %u is no section-name table", names);
        return false;
    }
    for (int i = 0; i < plan.sectionCount; ++i) {
        if (Field(plan, i, SH_NAME) >= plan.sections[names].size)
            refusal.Fail("section %d: name outside the section-name table", i);
        const char* name = SectionName(plan, names, i);
        if (plan.sections[i].type == SHT_SYMTAB && std::strcmp(name, ".symtab") == 0)
            plan.symtab = i;
        if (plan.sections[i].type == SHT_STRTAB && std::strcmp(name, ".strtab") == 0) {
            plan.strtab = i;
            const SectionView& s = plan.sections[i];
            // This must hold before the walk below, which relies on strlen stopping inside the
            // table.
            if (!Terminated(s)) {
                refusal.Fail("section %d: the string table does not end with a zero", i);
                continue;
            }
            for (std::uint32_t at = 0; at < s.size;) {
                auto* text = reinterpret_cast<const char*>(s.data + at);
                std::size_t length = std::strlen(text);
                const char* mark = std::strstr(text, ":::");
                // Both leading underscores are tested before the length is used, so the mark is at
                // index 2 or later and the subtraction cannot go below zero. In "__Model:::crate"
                // the mark is at 7 and the type is 5 characters long.
                if (text[0] == '_' && text[1] == '_' && mark &&
                    std::size_t(mark - text - 2) > kMaxTypeName)
                    refusal.Fail("string at %u: a type name longer than %zu characters", at,
                                 kMaxTypeName);
                at += std::uint32_t(length) + 1;
            }
        }
    }
    if (refusal.Failed())
        return false;

    // Without a string table the size is 0, and then name offset 0 is the one value that passes.
    const std::uint32_t strtabSize = plan.strtab >= 0 ? plan.sections[plan.strtab].size : 0;
    for (int i = 0; i < plan.sectionCount; ++i) {
        const SectionView& s = plan.sections[i];
        std::uint32_t link = Field(plan, i, SH_LINK);
        if (s.type == SHT_SYMTAB) {
            // Open replaces the link word with that section's address, so the number must be valid
            // even though the symbols are not read through it.
            if (link >= plan.sectionCount)
                refusal.Fail("section %d: linked section %u does not exist", i, link);
            for (std::uint32_t k = 0; k < s.size / kSymbolSize; ++k) {
                const std::uint8_t* symbol = s.data + k * kSymbolSize;
                std::uint32_t name = SymNameOffset(symbol);
                if (name >= strtabSize && name != 0)
                    refusal.Fail("symbol %u of section %d: name outside the string table", k, i);
                // Typed records are built in place: a defined record must lie
                // inside the bytes of its section.
                std::uint16_t home = SymSection(symbol);
                // In a section of 64 bytes a record at 60 with size 8 is refused, since 68 is past
                // the end. NOBITS homes are left out because their recorded size is 0, and
                // Construct skips them later.
                if (home >= 1 && home < plan.sectionCount && SymOther(symbol) != 1 &&
                    plan.sections[home].type != SHT_NOBITS &&
                    std::uint64_t(SymValue(symbol)) + SymSize(symbol) > plan.sections[home].size)
                    refusal.Fail("symbol %u of section %d: outside its section %u", k, i, home);
            }
        } else if (s.type == SHT_REL) {
            std::uint32_t target = Field(plan, i, SH_INFO);
            // The entry checks below need both the symbol table and the target, so a bad section
            // is skipped as soon as one of them fails.
            if (link >= plan.sectionCount || plan.sections[link].type != SHT_SYMTAB) {
                refusal.Fail("section %d: relocations without a symbol table", i);
                continue;
            }
            if (target >= plan.sectionCount || !HoldsData(plan.sections[target].type)) {
                refusal.Fail("section %d: relocates section %u, which holds no data", i, target);
                continue;
            }
            std::uint32_t symbols = plan.sections[link].size / kSymbolSize;
            std::uint32_t targetSize = plan.sections[target].size;
            for (std::uint32_t k = 0; k < s.size / kRelSize; ++k) {
                const std::uint8_t* e = s.data + k * kRelSize;
                // The low byte of info is the relocation kind and the rest is the symbol index:
                // 0x502 means kind 2 for symbol 5.
                std::uint32_t offset = Rd32(e), info = Rd32(e + 4);
                char buffer[64];
                if (const char* problem = KindProblem(info & 0xFF, buffer, sizeof buffer))
                    refusal.Fail("relocation %u of section %d: %s", k, i, problem);
                if ((info >> 8) >= symbols)
                    refusal.Fail("relocation %u of section %d: symbol %u does not exist", k, i,
                                 info >> 8);
                // The size is tested first so that the subtraction cannot wrap. The last offset
                // allowed is the one whose four bytes end exactly at the section's end.
                if (targetSize < 4 || offset > targetSize - 4)
                    refusal.Fail("relocation %u of section %d: offset %u outside section %u", k, i,
                                 offset, target);
            }
            plan.rels.push_back(
                {s.data, s.size / kRelSize, std::uint16_t(target), std::uint16_t(link)});
        }
    }
    return !refusal.Failed();
}

// "__Type:::name" becomes "name", 0, 0x7F, "Type", 0 in place (three bytes
// shorter, so it fits).
void RewriteTypedNames(std::uint8_t* data, std::uint32_t size) {
    for (std::uint32_t at = 0; at < size;) {
        auto* text = reinterpret_cast<char*>(data + at);
        std::size_t length = std::strlen(text);
        const char* mark = std::strstr(text, ":::");
        if (text[0] == '_' && text[1] == '_' && mark) {
            // The type is copied out first because moving the name to the front overwrites the
            // place where the type stands.
            char type[kMaxTypeName + 1];
            std::size_t typeLength = std::size_t(mark - text - 2);
            std::memcpy(type, text + 2, typeLength);
            const char* name = mark + 3;
            std::size_t nameLength = length - std::size_t(name - text);
            // "__Model:::crate" becomes "crate", 0, 0x7F, "Model", 0. The name starts where the
            // old string started, so the name offsets in the symbol records still point at it.
            std::memmove(text, name, nameLength);
            text[nameLength] = 0;
            text[nameLength + 1] = 0x7F;
            std::memcpy(text + nameLength + 2, type, typeLength);
            text[nameLength + 2 + typeLength] = 0;
        }
        // Uses the length measured before the rewrite, so the walk lands on the next original
        // string and not on the type just written.
        at += std::uint32_t(length) + 1;
    }
}

// A count of 0 gives null without an allocation, so the caller has to look at the count to tell
// that from running out of memory.
template <class T> T* AllocArray(std::size_t count, const char* tag) {
    return count ? static_cast<T*>(ZQGL::Alloc(count * sizeof(T), tag)) : nullptr;
}

// The sizes handed to Free come from the module's counts. Open sets those counts before it
// allocates the arrays, so a module that was only partly built is released with the right sizes.
void FreeModule(DynamicModule* m) {
    ZQGL::Free(m->chain, std::size_t(m->symbolCount) * sizeof(std::int32_t));
    ZQGL::Free(m->definedHere, std::size_t(m->symbolCount));
    ZQGL::Free(m->sections, m->sectionCount * sizeof(SectionView));
    ZQGL::Free(m->rels, m->relCount * sizeof(RelTable));
    ZQGL::Free(m, sizeof(DynamicModule));
}

} // namespace

// One record built in the image. The image owns the memory, so destruction means calling the
// destructor and freeing nothing here.
struct DynamicLoader::Constructed {
    ZQGL::ObjectDestructor destructor;
    Addr32 object;
};

// An object made on demand by Bind and owned by this loader. New nodes go to the front, so the
// list runs from the newest to the oldest.
struct DynamicLoader::RuntimeNode {
    ZQGL::RuntimeDestructor destructor;
    Addr32 object;
    std::uint32_t value;
    RuntimeNode* next;
};

// Gives the bytes from the address to the end of its region: address 30 in a region of 100 bytes
// gives 70. An address in neither region gives 0.
std::int64_t DynamicLoader::BytesFrom(Addr32 address) const {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(ARENA_toptr(address));
    if (!p)
        return 0;
    if (image_ && p >= image_ && p < image_ + split_)
        return image_ + split_ - p;
    if (second_ && p >= second_ && p < second_ + secondSize_)
        return second_ + secondSize_ - p;
    return 0;
}

DynamicLoader::DynamicLoader(std::uint8_t* image, std::uint32_t size,
                             DynamicAddressCallback callback)
    : image_(image), split_(size), second_(nullptr), secondSize_(0), callback_(callback) {
    Load(false, callback);
}

DynamicLoader::DynamicLoader(std::uint8_t* image, std::uint32_t split, std::uint8_t* second,
                             std::uint32_t secondSize, bool defer, DynamicAddressCallback callback)
    : image_(image), split_(split), second_(second), secondSize_(second ? secondSize : 0),
      callback_(callback) {
    Load(defer, callback);
}

// With defer the caller runs Resolve later. Several objects can then be opened first and bind to
// one another whatever their order, because Bind looks at open modules and not just resolved ones.
void DynamicLoader::Load(bool defer, DynamicAddressCallback callback) {
    if (Open(callback) && !defer)
        Resolve();
}

// The module leaves the global list first, so nothing can bind to it while its objects are
// destroyed. The records then go in reverse order of construction, which takes the render methods
// last.
DynamicLoader::~DynamicLoader() {
    Unload();
    for (int i = constructedCount_ - 1; i >= 0; --i) {
        if (constructed_[i].destructor)
            constructed_[i].destructor(constructed_[i].object);
    }
    // constructedCount_ is the allocated length, not the number of records built, and Free needs
    // the allocated size.
    ZQGL::Free(constructed_, std::size_t(constructedCount_) * sizeof(Constructed));
    constructed_ = nullptr;
    constructedCount_ = 0;
    // Each node is taken off the list before its destructor runs, so the list never holds an
    // object that is being destroyed.
    while (RuntimeNode* node = runtimeAllocated_) {
        runtimeAllocated_ = node->next;
        if (node->destructor)
            node->destructor(node->object, node->value);
        ZQGL::Free(node, sizeof(RuntimeNode));
    }
    ZQGL::Free(patches_, std::size_t(patchCapacity_) * sizeof(Addr32));
    patches_ = nullptr;
}

// Drops the symbols but runs no destructors; those wait for the loader's own destructor.
// Afterwards lookups through this loader find nothing, while words already patched in other
// objects keep their addresses.
void DynamicLoader::Unload() {
    DynamicModule* m = module_;
    if (!m)
        return;
    if (m->prev)
        m->prev->next = m->next;
    else
        gModules = m->next;
    if (m->next)
        m->next->prev = m->prev;
    FreeModule(m);
    module_ = nullptr;
}

// An object that is already open counts as success and is not checked again. The checks and
// allocations all come before the first write, so a false result leaves the image as it was.
bool DynamicLoader::Open(DynamicAddressCallback callback) {
    if (module_)
        return true;
    Plan plan;
    if (!CheckObject({image_, split_, second_, secondSize_}, plan))
        return false;

    const std::int32_t symbolCount =
        plan.symtab >= 0 ? std::int32_t(plan.sections[plan.symtab].size / kSymbolSize) : 0;
    auto* m =
        static_cast<DynamicModule*>(ZQGL::Alloc(sizeof(DynamicModule), "ZQGL::dynamic module"));
    if (!m) {
        ZQGL::Printf(0, "DynamicLoader::Open - out of memory\n");
        return false;
    }
    // The zeros matter: they leave the array pointers null until they are allocated, and resolved
    // false.
    std::memset(m, 0, sizeof *m);
    m->owner = this;
    m->symbolCount = symbolCount;
    m->sectionCount = plan.sectionCount;
    m->relCount = std::uint16_t(plan.rels.size());
    m->sections = AllocArray<SectionView>(plan.sectionCount, "ZQGL::dynamic sections");
    m->rels = AllocArray<RelTable>(plan.rels.size(), "ZQGL::dynamic relocations");
    m->chain = AllocArray<std::int32_t>(std::size_t(symbolCount), "ZQGL::dynamic symbols");
    m->definedHere = AllocArray<std::uint8_t>(std::size_t(symbolCount), "ZQGL::dynamic symbols 2");
    if ((plan.sectionCount && !m->sections) || (m->relCount && !m->rels) ||
        (symbolCount && (!m->chain || !m->definedHere))) {
        FreeModule(m);
        ZQGL::Printf(0, "DynamicLoader::Open - out of memory\n");
        return false;
    }
    if (plan.sectionCount)
        std::memcpy(m->sections, plan.sections.data(), plan.sectionCount * sizeof(SectionView));
    if (m->relCount)
        std::memcpy(m->rels, plan.rels.data(), m->relCount * sizeof(RelTable));
    m->header = plan.header;
    m->sectionTable = plan.sectionTable;

    // From here on the object is known to be sound and is rewritten in place.
    const int names = plan.sectionCount ? Rd16(plan.header + 50) : 0;
    for (int i = 0; i < plan.sectionCount; ++i) {
        std::uint8_t* header = plan.sectionTable + std::size_t(i) * kSectionSize;
        const SectionView& s = m->sections[i];
        const char* name = SectionName(plan, names, i);
        // The messages printed in this switch are notices; loading goes on after each of them.
        // Cases that must stop it were refused by CheckObject.
        switch (s.type) {
        case SHT_NULL:
        case SHT_PROGBITS:
        case 0x70000005:
        case 0x70000006:
        case 0x7FFFF420:
        case 0x7FFFF421:
            break;
        case SHT_SYMTAB:
            // The section number is read and replaced by that section's address in the same word.
            // Running this twice would take an address for an index, so later code uses
            // m->sections and m->rels instead.
            Wr32(header + 4 * SH_LINK, m->sections[Rd32(header + 4 * SH_LINK)].address);
            if (i == plan.symtab)
                m->symtab = s.data;
            break;
        case SHT_STRTAB:
            // Each table of this name is rewritten, but the module keeps just the last one. Other
            // string tables, such as a separate one for section names, stay as they are.
            if (std::strcmp(name, ".strtab") == 0) {
                RewriteTypedNames(s.data, s.size);
                if (i == plan.strtab) {
                    m->strtab = reinterpret_cast<char*>(s.data);
                    m->strtabSize = s.size;
                }
            }
            break;
        case SHT_RELA:
            if (s.size != 0)
                ZQGL::Printf(0, "dlopen: non empty SHT_RELA section seen. Not supported.\n");
            break;
        case SHT_HASH:
        case SHT_DYNAMIC:
            ZQGL::Printf(0, "dlopen: SHT_HASH section seen. Not supported.\n");
            break;
        case SHT_NOBITS:
            if (Rd32(header + 4 * SH_SIZE) != 0)
                ZQGL::Printf(0, "dlopen: SHT_NOBITS section with data seen. Not supported.\n");
            break;
        case SHT_REL:
            Wr32(header + 4 * SH_INFO, m->sections[Rd32(header + 4 * SH_INFO)].address);
            Wr32(header + 4 * SH_LINK, m->sections[Rd32(header + 4 * SH_LINK)].address);
            break;
        case SHT_SHLIB:
            ZQGL::Printf(0, "dlopen: SHT_SHLIB section seen. Not supported.\n");
            break;
        case SHT_DYNSYM:
            ZQGL::Printf(0, "dlopen: SHT_DYNSYM section seen. Not supported.\n");
            break;
        default:
            ZQGL::Printf(0, "Unknown section type %d (section %d). Aborting dynamic loading.\n",
                         int(s.type), i);
            break;
        }
    }
    // Once the names are read, the section table holds addresses.
    for (int i = 0; i < plan.sectionCount; ++i)
        Wr32(plan.sectionTable + std::size_t(i) * kSectionSize + 4 * SH_OFFSET,
             m->sections[i].address);
    // Without a symbol table symbolCount is 0, so the loops and hash chains never reach the null
    // symtab.
    if (!m->symtab)
        ZQGL::Printf(0, "dlopen: Failed to find a symbol table. Aborting\n");

    // Kept in the module for Bind; the loader's own copy in callback_ serves GetAddr.
    m->callback = callback;
    std::fill(std::begin(m->buckets), std::end(m->buckets), -1);
    // Must follow the name rewrite, so that "__Model:::crate" is hashed as "crate". Each symbol
    // goes to the head of its chain, so of two with the same name the one with the higher index is
    // met first.
    for (std::int32_t i = 0; i < symbolCount; ++i) {
        const std::uint8_t* s = Symbol(m, i);
        std::uint32_t bucket = ElfHash(SymName(m, s)) & 0xFF;
        m->chain[i] = m->buckets[bucket];
        m->buckets[bucket] = i;
        m->definedHere[i] = InSectionRange(m, SymSection(s));
    }
    // Linked after the last step that can fail, so the global list holds complete modules.
    m->next = gModules;
    if (gModules)
        gModules->prev = m;
    gModules = m;
    module_ = m;
    return true;
}

// Tries every source for an undefined name; on success returns the address
// and the source (2 another object, 3 the callback, 4 the pool, 5 built on
// demand).
Addr32 DynamicLoader::Bind(const std::uint8_t* symbol, const char* name, std::uint8_t& source) {
    // Newer modules come first, so the latest definition of a name wins. An address of 0 counts as
    // not found here, while the callback and the pool report success through a flag and may return
    // 0.
    for (const DynamicModule* other = gModules; other; other = other->next) {
        if (other == module_)
            continue;
        if (Addr32 address = FindSymbol(other, name)) {
            source = 2;
            return address;
        }
    }
    if (module_->callback) {
        bool found = false;
        Addr32 address = module_->callback(name, &found);
        if (found) {
            source = 3;
            return address;
        }
    }
    bool found = false;
    Addr32 address = ZQGL::GetSymbolPool().Find(name, found);
    if (found) {
        source = 4;
        return address;
    }
    if (std::strncmp(name, kRuntimePrefix, kRuntimePrefixLength) == 0) {
        // The type comes from the typed name: "__ZQGL::GeoPrimState:::RUNTIME_ALLOC::sky" has type
        // "ZQGL::GeoPrimState", and the constructor receives "sky" as well as the name with its
        // prefix.
        const char* type = SymTypeName(module_, symbol);
        if (ZQGL::RuntimeConstructor construct =
                ZQGL::GetRuntimeAllocRegistry().FindConstructor(type)) {
            std::uint32_t value = 0;
            bool owned = false;
            Addr32 object = construct(name + kRuntimePrefixLength, this, &value, &owned, name);
            // When the constructor does not report ownership, the object is bound but this loader
            // will not destroy it.
            if (owned && object) {
                auto* node = static_cast<RuntimeNode*>(
                    ZQGL::Alloc(sizeof(RuntimeNode), "ZQGL::dynamic runtime object"));
                if (node) {
                    *node = {ZQGL::GetRuntimeAllocRegistry().FindDestructor(type), object, value,
                             runtimeAllocated_};
                    runtimeAllocated_ = node;
                }
            }
            source = 5;
            return object;
        }
    }
    // Source 0 is how Resolve learns that the name is unresolved, since the address alone cannot
    // tell.
    source = 0;
    return 0;
}

void DynamicLoader::Resolve() {
    DynamicModule* m = module_;
    if (!m || m->resolved)
        return;
    // Set before the work so that a second call does nothing. Relocations add to the words in
    // place, so a second run would add the addresses twice. Names left unresolved are therefore
    // not tried again.
    m->resolved = true;
    const char* listed[32];
    int listedCount = 0;
    bool unresolved = false;
    const Addr32 section1 = m->sectionCount > 1 ? m->sections[1].address : 0;

    for (int r = 0; r < m->relCount; ++r) {
        const RelTable& rel = m->rels[r];
        const SectionView& table = m->sections[rel.symbols];
        const SectionView& target = m->sections[rel.target];
        for (std::uint32_t k = 0; k < rel.count; ++k) {
            const std::uint8_t* entry = rel.entries + k * kRelSize;
            const std::uint32_t offset = Rd32(entry), info = Rd32(entry + 4);
            const std::uint32_t index = info >> 8;
            if (index >= table.size / kSymbolSize || target.size < 4 || offset > target.size - 4)
                continue; // refused when opening; rechecked because the words are the file's
            std::uint8_t* symbol = table.data + index * kSymbolSize;
            const char* name = SymName(m, symbol);
            Addr32 S = 0;
            if (SymType(symbol) > 3) {
                ZQGL::Printf(0,
                             "dlopen: Relocation to a symbol type I don't understand! (symbol %s "
                             "type %d)\n",
                             name, SymType(symbol));
            } else if (!InSectionRange(m, SymSection(symbol))) {
                std::uint8_t source = 0;
                Addr32 bound = Bind(symbol, name, source);
                if (source) {
                    // The bound symbol is stored as an offset from section 1. With section 1 at
                    // 0x1000 and a bound address of 0x5000 the value becomes 0x4000, so later
                    // relocations to this symbol take the last branch below and get 0x5000 without
                    // another Bind. Unsigned wrap makes this work for addresses below section 1
                    // too.
                    Wr16(symbol + 14, 1);
                    Wr32(symbol + 4, bound - section1);
                    symbol[13] = source;
                    S = bound;
                } else {
                    if (!unresolved) {
                        ZQGL::Printf(0, "\n------------------------------------\n");
                        ZQGL::Printf(0, "ERROR: DynamicLoader::Resolve - Failed to resolve the "
                                        "following undefined\nrelocation symbol(s):\n\n");
                        unresolved = true;
                    }
                    // Compares name pointers, not text, which is enough to list a symbol once
                    // however many relocations use it. Reporting stops after 32 names.
                    if (listedCount < 32 &&
                        std::find(listed, listed + listedCount, name) == listed + listedCount) {
                        listed[listedCount++] = name;
                        ZQGL::Printf(0, "   %s\n", name);
                    }
                    S = SymValue(symbol);
                }
            } else {
                S = m->sections[SymSection(symbol)].address + SymValue(symbol);
            }

            std::uint8_t* word = target.data + offset;
            const std::uint32_t W = Rd32(word);
            switch (info & 0xFF) {
            case 2:
                // The word already in the file is the addend: 8 with S = 0x2000 becomes 0x2008.
                Wr32(word, W + S);
                break;
            case 4: {
                // The low 26 bits count words, hence the factor 4. With W = 0x0C000010 and S =
                // 0x00100000 the target is 0x00100040 and the word becomes 0x0C040010.
                const std::uint32_t T = S + (W & 0x3FFFFFFu) * 4;
                const Addr32 next = target.address + offset + 4;
                if ((T ^ next) & 0xFC000000u)
                    ZQGL::Printf(0,
                                 "dlopen: Result of patching jmp instruction is outside of range "
                                 "of possible jump. (%x vs. %x) Aborting.\n",
                                 T, next);
                Wr32(word, (W & ~0x3FFFFFFu) | ((T >> 2) & 0x3FFFFFFu));
                break;
            }
            case 5:
                Wr16(word, std::uint16_t(Rd16(word) + (S >> 16)));
                break;
            case 6:
                Wr16(word, std::uint16_t(Rd16(word) + (S & 0xFFFF)));
                break;
            default: // 0, 1 and 3 change nothing; other kinds were refused
                break;
            }
        }
    }
    if (unresolved) {
        ZQGL::Printf(0,
                     "\nPossible causes:\n    - You forgot to add the symbol to the global symbol "
                     "pool before loading\n      this ELF.\n    - You forgot to provide an address "
                     "if using an address callback function.\n    - You forgot to load another "
                     "ELF that contains the symbol before loading\n      this ELF.\n      ie. "
                     "forgot to load zqglrm.o before a model ELF.\n    - There is a problem with "
                     "the ELF file\n");
        ZQGL::Printf(0, "------------------------------------\n\n");
    }
    // Runs after the patches so that constructors see final addresses in the records they are
    // given.
    ConstructObjects();
}

// One pass over the symbols, taking either the render methods or all other types. appended carries
// on from one pass to the next as the next free slot. The bound in the loop keeps the list from
// overflowing if a constructor registers further types after the records were counted.
void DynamicLoader::Construct(bool renderMethods, int& appended) {
    const DynamicModule* m = module_;
    for (std::int32_t i = 0; i < m->symbolCount && appended < constructedCount_; ++i) {
        if (!m->definedHere[i])
            continue;
        const std::uint8_t* s = Symbol(m, i);
        const char* type = SymTypeName(m, s);
        if (!*type || (std::strcmp(type, "RenderMethod") == 0) != renderMethods ||
            m->sections[SymSection(s)].type == SHT_NOBITS)
            continue; // a record without file bytes cannot be built in place
        ZQGL::ObjectConstructor construct = ZQGL::GetObjectTypeRegistry().FindConstructor(type);
        if (!construct)
            continue;
        Addr32 address = SymAddress(m, s);
        if (!construct(address, SymSize(s), this, SymName(m, s)))
            continue; // refused: nothing was built, so nothing is destroyed
        constructed_[appended++] = {ZQGL::GetObjectTypeRegistry().FindDestructor(type), address};
    }
}

// Must accept at least what Construct accepts, because its count sizes the destructor list.
// definedHere is tested first; it guarantees that the section number is valid for the last test.
bool DynamicLoader::BuildsRecord(std::int32_t index) const {
    const DynamicModule* m = module_;
    const std::uint8_t* s = Symbol(m, index);
    const char* type = SymTypeName(m, s);
    return m->definedHere[index] && *type && ZQGL::GetObjectTypeRegistry().FindConstructor(type) &&
           m->sections[SymSection(s)].type != SHT_NOBITS;
}

// Gives address and size of each record that has a registered constructor. It depends on the
// registry at the time of the call and does not need Resolve to have run.
std::vector<std::pair<Addr32, std::uint32_t>> DynamicLoader::RecordRanges() const {
    std::vector<std::pair<Addr32, std::uint32_t>> ranges;
    for (std::int32_t i = 0; module_ && i < module_->symbolCount; ++i)
        if (BuildsRecord(i))
            ranges.push_back(
                {SymAddress(module_, Symbol(module_, i)), SymSize(Symbol(module_, i))});
    return ranges;
}

void DynamicLoader::ConstructObjects() {
    const DynamicModule* m = module_;
    // A list that already exists means the records were built, and building them in place a second
    // time must not happen.
    if (!m || constructed_)
        return;
    int count = 0;
    for (std::int32_t i = 0; i < m->symbolCount; ++i)
        if (BuildsRecord(i))
            ++count;
    constructedCount_ = 0;
    if (count == 0)
        return;
    constructed_ = AllocArray<Constructed>(std::size_t(count), "ZQGL::dynamic destructor list");
    if (!constructed_) {
        ZQGL::Printf(0, "DynamicLoader::ConstructObjects - out of memory\n");
        return;
    }
    constructedCount_ = count; // the capacity while the passes run
    int appended = 0;
    // Render methods go first so that they are already built when the other records are
    // constructed.
    Construct(true, appended);
    Construct(false, appended);
    // The list keeps its allocated size for the free; entries beyond are empty.
    for (int i = appended; i < count; ++i)
        constructed_[i] = {nullptr, 0};
}

// Both name and type must match. A null type is taken as empty and so finds untyped symbols only,
// not symbols of whatever type.
bool DynamicLoader::GetAddr(const char* type, const char* name, Addr32* address) const {
    *address = 0;
    const DynamicModule* m = module_;
    if (!m)
        return false;
    if (!type)
        type = "";
    for (std::int32_t i = m->buckets[ElfHash(name) & 0xFF]; i != -1; i = m->chain[i]) {
        if (i < 0 || i >= m->symbolCount) {
            ZQGL::Printf(
                0, "DynamicLoader::GetAddr() -- INTERNAL ERROR: Bad i value %d (chain size %d)!\n",
                i, m->symbolCount);
            break;
        }
        const std::uint8_t* s = Symbol(m, i);
        if (std::strcmp(SymName(m, s), name) != 0 || std::strcmp(SymTypeName(m, s), type) != 0)
            continue;
        if (SymOther(s) == 1) {
            *address = SymValue(s);
            return true;
        }
        // Also finds names that Resolve bound elsewhere, since those now count as section 1 plus
        // an offset.
        if (InSectionRange(m, SymSection(s))) {
            *address = m->sections[SymSection(s)].address + SymValue(s);
            return true;
        }
    }
    // The callback is given the name without the type, so it cannot tell apart two symbols that
    // differ in type alone. It is not asked when no module is open.
    if (callback_) {
        bool found = false;
        *address = callback_(name, &found);
        return found;
    }
    return false;
}

// Looks at symbols the module itself defines, so an address it merely bound from elsewhere is not
// passed on. The type is not compared, and 0 means not found.
Addr32 DynamicLoader::FindSymbol(const DynamicModule* m, const char* name) {
    if (!m)
        return 0;
    for (std::int32_t j = m->buckets[ElfHash(name) & 0xFF]; j != -1; j = m->chain[j]) {
        if (j < 0 || j >= m->symbolCount) {
            ZQGL::Printf(0, "dlsym: Internal error. Bad j value %d (chain size %d)!\n", j,
                         m->symbolCount);
            break;
        }
        const std::uint8_t* s = Symbol(m, j);
        if (m->definedHere[j] && InSectionRange(m, SymSection(s)) &&
            std::strcmp(SymName(m, s), name) == 0)
            return m->sections[SymSection(s)].address + SymValue(s);
    }
    return 0;
}

int DynamicLoader::GetSymbolCount() const {
    return module_ ? module_->symbolCount : 0;
}

// An index out of range, or no open module, gives a default SymbolInfo. The strings point into the
// image and are not copies.
SymbolInfo DynamicLoader::GetSymbolInfo(int index) const {
    SymbolInfo info;
    const DynamicModule* m = module_;
    if (!m || index < 0 || index >= m->symbolCount)
        return info;
    const std::uint8_t* s = Symbol(m, index);
    info.name = SymName(m, s);
    info.type = SymTypeName(m, s);
    info.address = SymAddress(m, s);
    info.size = Rd32(s + 8);
    const std::uint8_t other = SymOther(s);
    // Marks 2 to 5 come from Resolve and show that the symbol was bound from outside. Such a
    // symbol has section 1 by then and would otherwise pass as defined here.
    info.definedHere = (other == 1 || InSectionRange(m, SymSection(s))) && (other < 2 || other > 5);
    return info;
}

// Made for a loop: start with index 0 and call until it returns false. A match at 4 leaves index
// at 5, so the next call goes on behind it; with no match index becomes the symbol count. Negative
// starts count as 0, and a null type looks for untyped symbols.
bool DynamicLoader::FindSymbolFrom(const char* type, int& index, SymbolInfo& info) const {
    const int count = GetSymbolCount();
    for (int i = std::max(index, 0); i < count; ++i) {
        if (std::strcmp(SymTypeName(module_, Symbol(module_, i)), type ? type : "") == 0) {
            info = GetSymbolInfo(i);
            index = i + 1;
            return true;
        }
    }
    index = count;
    return false;
}

// A symbol that is found but still undefined also has address 0, so the return value and not the
// address tells whether there was a match.
bool DynamicLoader::FindAddressFrom(const char* type, int& index, Addr32& address) const {
    SymbolInfo info;
    address = 0;
    if (!FindSymbolFrom(type, index, info))
        return false;
    address = info.address;
    return true;
}

// The whole range must lie in one region; a range running from the first into the second is
// outside even if the two are adjacent. For a region at 0x100 of 0x40 bytes, address 0x130 with
// size 0x10 fits and with 0x11 does not.
bool DynamicLoader::Contains(Addr32 address, std::uint32_t size) const {
    const std::uint8_t* base = ARENA_base();
    auto inside = [&](const std::uint8_t* region, std::uint32_t bytes) {
        if (!region || !base || address == 0)
            return false;
        const std::uint64_t start = std::uint64_t(region - base);
        return address >= start && std::uint64_t(address) + size <= start + bytes;
    };
    return inside(image_, split_) || inside(second_, secondSize_);
}

// The list doubles from 64 entries when full. The new block is filled before the old one is freed,
// so when memory runs out the old list survives and just this address is dropped. Repeated
// addresses are kept.
void DynamicLoader::AddPatchAddress(Addr32 address) {
    if (patchCount_ == patchCapacity_) {
        int capacity = patchCapacity_ ? patchCapacity_ * 2 : 64;
        auto* list = AllocArray<Addr32>(std::size_t(capacity), "DynamicLoader::AddPatchAddress");
        if (!list) {
            ZQGL::Printf(0, "DynamicLoader::AddPatchAddress - out of memory\n");
            return;
        }
        if (patchCount_)
            std::memcpy(list, patches_, std::size_t(patchCount_) * sizeof(Addr32));
        ZQGL::Free(patches_, std::size_t(patchCapacity_) * sizeof(Addr32));
        patches_ = list;
        patchCapacity_ = capacity;
    }
    patches_[patchCount_++] = address;
}

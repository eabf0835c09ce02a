/*
 * Turns a library image into checked declaration records and keeps the resulting libraries in a
 * linked list searched by number. Build reads the image through a bounds-checking Reader and fills
 * the declarations, all bound to default implementations. RegisterImage then puts the library at
 * the head of the list, after which natives and scripts replace the defaults by id. A lookup takes
 * the high half of an id to find the library, then compares the whole id inside it. Unlinked
 * libraries stay owned by the registry until it is reset, so declaration pointers handed out
 * earlier stay valid.
 */
#include "lib/behaviour/library.h"

#include "lib/behaviour/activation.h"
#include "lib/behaviour/entity.h"
#include "lib/behaviour/graph.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/pools.h"
#include "lib/platform/core/lebytes.h"

#include <cstdio>

namespace {

// Bounds-checked reads of the image: every helper answers false instead of
// reading past the end.
struct Reader {
    const std::uint8_t* image;
    std::size_t size;
    std::string& error;

    // The first test keeps size - at from wrapping below zero, and at + n is never formed, so it
    // cannot overflow. With size 100, a read of 8 bytes at 96 fails because only 4 remain.
    bool Fits(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    // U32 and U16 do not check anything themselves; a Fits call must already have covered the
    // bytes.
    std::uint32_t U32(std::uint32_t at) const { return LE_load32(image + at); }
    std::uint16_t U16(std::uint32_t at) const { return LE_load16(image + at); }
    // Returns false so that a failed check can report and leave in one statement. The text is a
    // printf format taking at most two unsigned values.
    bool Fail(const char* what, std::uint32_t a = 0, std::uint32_t b = 0) {
        char text[200];
        std::snprintf(text, sizeof text, what, a, b);
        error = std::string("BehaviourLibrary::Build - ") + text;
        return false;
    }
    // Reads n value sizes at `at`, each at most kMaxValueSize.
    bool Sizes(std::uint32_t at, std::uint32_t n, std::vector<std::uint32_t>& out,
               std::uint32_t section) {
        // The caller must have checked that all n words fit; only the values are judged here.
        out.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            out[i] = U32(at + 4 * i);
            if (out[i] > kMaxValueSize)
                return Fail("section %u declares a value of more than 256 bytes", section);
        }
        return true;
    }
};

// Sections 16002 and 16003: count, slots, then records walked by their sizes.
template <typename Decl>
bool ReadRecords(Reader& r, std::uint32_t section, std::uint32_t tag, std::uint32_t header,
                 std::uint32_t sizeAt, BehaviourLibrary* library, std::vector<Decl>& out) {
    if (!r.Fits(section, 4))
        return r.Fail("section %u has no count", tag);
    const std::uint32_t count = r.U32(section);
    // The 64-bit arithmetic keeps a huge count from wrapping to a small length. Passing this check
    // also bounds the reserve below by the image size.
    if (!r.Fits(section + 4ull, 4ull * count))
        return r.Fail("section %u: %u slots run past the image end", tag, count);
    // Records start behind the slots, whose contents are not read: a section at 1000 with count 2
    // has its first record at 1000 + 4 + 8 = 1012.
    std::uint64_t at = section + 4ull + 4ull * count;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!r.Fits(at, header))
            return r.Fail("section %u: record %u runs past the image end", tag, i);
        const std::uint32_t pos = std::uint32_t(at);
        // The record's byte size, its number of values and its id lie together from sizeAt on: at
        // 12, 14 and 16 for an entity class, at 8, 10 and 12 for an event type.
        const std::uint32_t recordSize = r.U16(pos + sizeAt);
        const std::uint32_t n = r.U16(pos + sizeAt + 2);
        if (tag == BLB_ENTITY_CLASSES && n > 256)
            return r.Fail("entity class %u has more than 256 attributes", i);
        // The stated size must hold the header and one word per value, so an entity class with 3
        // attributes needs at least 24 + 12 = 36 bytes. It may be larger, and the walk then skips
        // the rest. This check is also what allows Sizes to read unchecked.
        if (recordSize < header + 4ull * n || !r.Fits(at, recordSize))
            return r.Fail("section %u: record %u has a bad size", tag, i);
        Decl decl{};
        decl.library = library;
        decl.offset = pos;
        decl.id = r.U32(pos + sizeAt + 4);
        // The two declaration types name their size list differently, so the member is picked at
        // compile time and the rest of the walk is shared.
        std::vector<std::uint32_t>& sizes = [&]() -> std::vector<std::uint32_t>& {
            if constexpr (requires { decl.attributeSizes; })
                return decl.attributeSizes;
            else
                return decl.fieldSizes;
        }();
        if (!r.Sizes(pos + header, n, sizes, tag))
            return false;
        out.push_back(std::move(decl));
        at += recordSize;
    }
    return true;
}

// Sections 16004 and 16005: count, then offsets from the section's start.
bool ReadOffsets(Reader& r, std::uint32_t section, std::uint32_t tag,
                 std::vector<std::uint32_t>& records, std::uint32_t minimum) {
    if (!r.Fits(section, 4))
        return r.Fail("section %u has no count", tag);
    const std::uint32_t count = r.U32(section);
    if (!r.Fits(section + 4ull, 4ull * count))
        return r.Fail("section %u: %u offsets run past the image end", tag, count);
    records.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Added in 64 bits so that a large offset fails the check instead of wrapping back into
        // the image. The minimum covers the fixed part of a record, which lets Build read those
        // fields without further checks.
        const std::uint64_t at = std::uint64_t(section) + r.U32(section + 4 + 4 * i);
        if (!r.Fits(at, minimum))
            return r.Fail("section %u: record %u lies outside the image", tag, i);
        records[i] = std::uint32_t(at);
    }
    return true;
}

} // namespace

BehaviourLibrary::~BehaviourLibrary() = default;

std::unique_ptr<BehaviourLibrary> BehaviourLibrary::Build(const std::uint8_t* image,
                                                          std::size_t size, std::string& error) {
    Reader r{image, size, error};
    // The smallest image holds the header and one table entry, 76 + 8 = 84 bytes. The upper limit
    // exists because positions are kept as 32-bit offsets.
    if (!image || size < BLB_SECTION_TABLE + 8 || size > 0xFFFFFFFFu) {
        r.Fail("the image is shorter than its header");
        return nullptr;
    }
    std::unique_ptr<BehaviourLibrary> lib(new BehaviourLibrary());
    // The image is kept by address, not copied, and FindSection reads it again later, so its
    // memory must outlive the use of this library.
    lib->m_image = image;
    lib->m_size = size;
    lib->m_low = r.U16(BLB_LOW);
    lib->m_high = r.U16(BLB_HIGH);
    lib->m_dataOffset = r.U32(BLB_DATA_OFFSET);
    // Set before the declarations are read, since each one starts on these values and a later
    // comparison with them tells whether it is still unbound.
    lib->defaultBehaviour = BehaviourDefaultImpl();
    lib->defaultFunction = FunctionDefaultImpl();
    if (lib->m_low > lib->m_high) {
        r.Fail("the range %u..%u is empty", lib->m_low, lib->m_high);
        return nullptr;
    }
    // The section table must end inside the image, and every section it
    // lists must start inside it.
    bool ended = false;
    // The end tag needs only its own 4 bytes, so it may be the last word of the image; any other
    // tag needs its offset word too. Running off the image without meeting the end tag refuses it.
    for (std::uint64_t at = BLB_SECTION_TABLE; r.Fits(at, 4); at += 8) {
        const std::uint32_t tag = r.U32(std::uint32_t(at));
        if (tag == BLB_END) {
            ended = true;
            break;
        }
        if (!r.Fits(at, 8))
            break;
        const std::uint64_t section =
            std::uint64_t(lib->m_dataOffset) + r.U32(std::uint32_t(at) + 4);
        if (section >= size) {
            r.Fail("section %u lies outside the image", tag);
            return nullptr;
        }
    }
    if (!ended) {
        r.Fail("the section table has no end");
        return nullptr;
    }
    BehaviourLibrary* self = lib.get();
    // FindSection may be used from here on because the loop above has checked the whole table. A
    // section that is not listed is no error and leaves its list empty.
    if (std::uint32_t s = lib->FindSection(BLB_ENTITY_CLASSES))
        if (!ReadRecords(r, s, BLB_ENTITY_CLASSES, 24, 12, self, lib->entityClasses))
            return nullptr;
    if (std::uint32_t s = lib->FindSection(BLB_EVENT_TYPES))
        if (!ReadRecords(r, s, BLB_EVENT_TYPES, 20, 8, self, lib->eventTypes))
            return nullptr;
    std::vector<std::uint32_t> records;
    if (std::uint32_t s = lib->FindSection(BLB_BEHAVIOURS)) {
        if (!ReadOffsets(r, s, BLB_BEHAVIOURS, records, 40))
            return nullptr;
        lib->behaviours.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint32_t at = records[i];
            BehaviourDecl& d = lib->behaviours[i];
            d.impl = lib->defaultBehaviour;
            d.id = r.U32(at + 4);
            d.inputEvents = r.U16(at + 24);
            d.outputEvents = r.U16(at + 26);
            const std::uint32_t inputs = r.U16(at + 28);
            const std::uint32_t outputs = r.U16(at + 30);
            // Input sizes come first and output sizes follow directly. With 2 inputs and 1 output
            // the record needs 40 + 12 = 52 bytes, and the output size is at 48.
            if (!r.Fits(at, 40ull + 4ull * (inputs + outputs))) {
                r.Fail("behaviour %u: its value sizes run past the image end", std::uint32_t(i));
                return nullptr;
            }
            if (!r.Sizes(at + 40, inputs, d.inputSizes, BLB_BEHAVIOURS) ||
                !r.Sizes(at + 40 + 4 * inputs, outputs, d.outputSizes, BLB_BEHAVIOURS))
                return nullptr;
            // The plain pointer stays good when the unique_ptr is moved into the registry, because
            // the library object itself does not move.
            d.library = self;
            d.offset = at;
        }
    }
    if (std::uint32_t s = lib->FindSection(BLB_FUNCTIONS)) {
        if (!ReadOffsets(r, s, BLB_FUNCTIONS, records, 28))
            return nullptr;
        lib->functions.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint32_t at = records[i];
            FunctionDecl& f = lib->functions[i];
            f.impl = lib->defaultFunction;
            f.id = r.U32(at + 4);
            f.argumentCount = r.U16(at + 24);
            f.resultSize = r.U16(at + 26);
            if (f.resultSize > kMaxValueSize) {
                r.Fail("function %u has a result of more than 256 bytes", std::uint32_t(i));
                return nullptr;
            }
            f.library = self;
            f.offset = at;
        }
    }
    return lib;
}

// The first entry with the tag wins. The sum cannot wrap for a library that passed Build, which
// checked it in 64 bits against the image size.
std::uint32_t BehaviourLibrary::FindSection(std::uint32_t tag) const {
    for (std::uint64_t at = BLB_SECTION_TABLE; at + 8 <= m_size; at += 8) {
        const std::uint32_t t = LE_load32(m_image + at);
        if (t == BLB_END)
            return 0;
        if (t == tag)
            return m_dataOffset + LE_load32(m_image + at + 4);
    }
    return 0;
}

// Only the pointer is stored; the library never deletes an implementation. If an id is declared
// twice, the first declaration is the one bound.
bool BehaviourLibrary::RegisterBehaviour(std::uint32_t id, BehaviourImpl* impl) {
    for (BehaviourDecl& d : behaviours)
        if (d.id == id) {
            d.impl = impl;
            return true;
        }
    OXAENGINE_Logf("OXAENGINE: BehaviourLibrary::RegisterBehaviour - library %u declares no "
                   "behaviour %u\n",
                   m_low, id);
    return false;
}

bool BehaviourLibrary::RegisterFunction(std::uint32_t id, FunctionImpl* impl) {
    for (FunctionDecl& f : functions)
        if (f.id == id) {
            f.impl = impl;
            return true;
        }
    OXAENGINE_Logf("OXAENGINE: BehaviourLibrary::RegisterFunction - library %u declares no "
                   "function %u\n",
                   m_low, id);
    return false;
}

// Unbound means equal to the current default, so after BindScriptBehaviours this lists the
// behaviours bound to the script. The heading is logged with the first entry, so a fully bound
// list logs nothing.
void BehaviourLibrary::ReportUnregistered() const {
    bool first = true;
    for (const BehaviourDecl& d : behaviours)
        if (d.impl == defaultBehaviour) {
            if (first)
                OXAENGINE_Logf("Unregistered behaviours in behaviour library %u:\n", m_low);
            first = false;
            OXAENGINE_Logf("    %u\n", d.id);
        }
    first = true;
    for (const FunctionDecl& f : functions)
        if (f.impl == defaultFunction) {
            if (first)
                OXAENGINE_Logf("Unregistered functions in behaviour library %u:\n", m_low);
            first = false;
            OXAENGINE_Logf("    %u\n", f.id);
        }
}

// Moving the default along lets a second call find the behaviours the first one bound and rebind
// them, while those with a native of their own stay untouched.
void BehaviourLibrary::BindScriptBehaviours(BehaviourImpl* script) {
    for (BehaviourDecl& d : behaviours)
        if (d.impl == defaultBehaviour)
            d.impl = script;
    defaultBehaviour = script;
}

// The registry.

namespace {
BehaviourRegistry* g_registry = nullptr;
}

BehaviourRegistry& BehaviourRegistry::Get() {
    if (!g_registry)
        g_registry = new BehaviourRegistry();
    return *g_registry;
}

// The pools are freed explicitly before the registry is deleted, and its libraries go with it.
// Library and declaration pointers must not be used afterwards; the next Get starts with an empty
// registry.
void BehaviourRegistry::Reset() {
    if (!g_registry)
        return;
    g_registry->FreePools();
    delete g_registry;
    g_registry = nullptr;
}

// Existing pools are dropped first, so nothing allocated from them may still be in use. It is all
// or nothing: if one of the five cannot be created, the others are freed again.
bool BehaviourRegistry::InitPools(const std::uint32_t counts[5]) {
    FreePools();
    activationPool = CMemoryPool::Create(sizeof(BehaviourActivation), counts[0]);
    entityPool = CMemoryPool::Create(EntityInstanceSize(), counts[1]);
    smallPool = CMemoryPool::Create(32, counts[2]);
    mediumPool = CMemoryPool::Create(160, counts[3]);
    largePool = CMemoryPool::Create(kMaxBlockSize, counts[4]);
    m_poolsExist = activationPool && entityPool && smallPool && mediumPool && largePool;
    if (!m_poolsExist) {
        OXAENGINE_Logf("OXAENGINE: BehaviourRegistry::InitPools - the host refused the pools\n");
        FreePools();
    }
    return m_poolsExist;
}

void BehaviourRegistry::FreePools() {
    // The list holds the addresses of the members, so that each one is cleared as well as
    // destroyed.
    for (CMemoryPool** pool : {&activationPool, &entityPool, &smallPool, &mediumPool, &largePool}) {
        CMemoryPool::Destroy(*pool);
        *pool = nullptr;
    }
    m_poolsExist = false;
}

// Takes the library out of the list only; m_built still owns it. It must be in the list when this
// is called, because a null prev is taken to mean that it is the head.
void BehaviourRegistry::Unlink(BehaviourLibrary* library) {
    if (library->prev)
        library->prev->next = library->next;
    else
        m_head = library->next;
    if (library->next)
        library->next->prev = library->prev;
    library->prev = library->next = nullptr;
}

BehaviourLibrary* BehaviourRegistry::RegisterImage(const std::uint8_t* image, std::size_t size) {
    std::string error;
    // Built completely before the list is touched, so a refused image changes nothing.
    std::unique_ptr<BehaviourLibrary> built = BehaviourLibrary::Build(image, size, error);
    if (!built) {
        OXAENGINE_Logf("OXAENGINE: %s\n", error.c_str());
        return nullptr;
    }
    // The library replaced is whichever holds the new low number, not just one with an equal low:
    // an image starting at 15 replaces a library of 10..20.
    if (BehaviourLibrary* old = FindLibrary(built->Low()))
        Unlink(old);
    BehaviourLibrary* library = built.get();
    // Lookups walk from the head, so the newest library answers first where ranges overlap.
    library->next = m_head;
    if (m_head)
        m_head->prev = library;
    m_head = library;
    m_built.push_back(std::move(built));
    return library;
}

// Only the low number is read from the image, so 14 bytes are enough, and the library unlinked is
// the one holding that number, whichever image it was built from.
void BehaviourRegistry::Unregister(const std::uint8_t* image, std::size_t size) {
    if (!image || size < BLB_LOW + 2)
        return;
    if (BehaviourLibrary* old = FindLibrary(LE_load16(image + BLB_LOW)))
        Unlink(old);
}

BehaviourLibrary* BehaviourRegistry::FindLibrary(std::uint32_t number) const {
    number &= 0xFFFF;
    for (BehaviourLibrary* l = m_head; l; l = l->next)
        if (l->Holds(number))
            return l;
    return nullptr;
}

// For the id 0x00120000 the number is 0x12, so the library whose range holds 18 is returned.
BehaviourLibrary* BehaviourRegistry::FindLibraryOfId(std::uint32_t id) const {
    return FindLibrary(BehaviourNumber(id));
}

namespace {
// The result points into the vector, so it holds only while that vector is not resized.
template <typename Decl> Decl* FindIn(std::vector<Decl>& decls, std::uint32_t id) {
    for (Decl& d : decls)
        if (d.id == id)
            return &d;
    return nullptr;
}
} // namespace

// As in the three lookups below, null means either that no library holds the number or that the
// library does not declare this exact id.
EntityClassDecl* BehaviourRegistry::FindEntityClass(std::uint32_t id) const {
    BehaviourLibrary* l = FindLibraryOfId(id);
    return l ? FindIn(l->entityClasses, id) : nullptr;
}
EventTypeDecl* BehaviourRegistry::FindEventType(std::uint32_t id) const {
    BehaviourLibrary* l = FindLibraryOfId(id);
    return l ? FindIn(l->eventTypes, id) : nullptr;
}
BehaviourDecl* BehaviourRegistry::FindBehaviour(std::uint32_t id) const {
    BehaviourLibrary* l = FindLibraryOfId(id);
    return l ? FindIn(l->behaviours, id) : nullptr;
}
FunctionDecl* BehaviourRegistry::FindFunction(std::uint32_t id) const {
    BehaviourLibrary* l = FindLibraryOfId(id);
    return l ? FindIn(l->functions, id) : nullptr;
}

/*
 * Parses a front-end package image in memory into an FEPackage. The image nests tagged chunks with
 * 32-bit sizes and, inside them, tagged fields with 16-bit sizes; Chunks and Fields walk the two
 * levels and stop at a size that runs past its area. Reader::Read collects the top-level chunks in
 * whatever order they come, then handles them in order of dependency, from the header to the
 * message targets. A failed check leaves its reason in g_problem and yields null, while the
 * Reader's destructor drops what was half built. Libraries are loaded through the engine, with
 * g_loading and g_depth tracking the nesting.
 */
#include "lib/cmn/feng/fereader.h"

#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cstdio>
#include <cstring>

namespace {

// First character in the lowest byte, to match what LE_load32 gives for the same four bytes:
// "PkHd" becomes 0x64486B50.
constexpr std::uint32_t tag4(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// The two-byte form for field tags, "OP" being 0x504F. Being constexpr lets the tags serve as case
// labels.
constexpr std::uint16_t tag2(const char (&s)[3]) {
    return std::uint16_t(std::uint8_t(s[0]) | std::uint8_t(s[1]) << 8);
}

constexpr std::uint32_t kMagic = 0xE76E4546;
constexpr std::uint32_t kMinVersion = 0x20000;
constexpr std::uint32_t kResources = 0xCC736552;
constexpr std::uint32_t kObjects = 0xCC6A624F;
constexpr std::uint32_t kObject = 0xEA624F46;
constexpr std::uint32_t kMaxTracks = 255; // the update counts tracks in a byte
constexpr int kMaxLibraryDepth = 4;

// Shared by all reads and cleared when one starts, so a reason must be fetched before the next
// read.
char g_problem[160];
// Libraries being read, outermost first: a library may not name one of them.
std::uint32_t g_loading[kMaxLibraryDepth];
int g_depth = 0;

// A view into the image that owns nothing. u32 and u16 do not check the range, so callers compare
// n first.
struct Span {
    const std::uint8_t* p = nullptr;
    std::uint32_t n = 0;

    std::uint32_t u32(std::uint32_t at) const { return LE_load32(p + at); }
    std::uint16_t u16(std::uint32_t at) const { return LE_load16(p + at); }
    // A NUL-terminated text starting at `at` inside the span, else null.
    const char* text(std::uint32_t at) const {
        // The test on `at` comes first, since n - at would wrap for an offset past the end.
        if (at >= n || !std::memchr(p + at, 0, n - at))
            return nullptr;
        return reinterpret_cast<const char*>(p + at);
    }
};

// Chunks {u32 tag, u32 size, data} that must tile an area exactly.
struct Chunks {
    Span area;
    std::uint32_t pos = 0;
    bool bad = false;

    bool Next(std::uint32_t& tag, Span& data) {
        // False means either a clean end or a bad size, so a caller that cares must look at `bad`
        // after its loop.
        if (bad || pos == area.n)
            return false;
        // Compares with the bytes left instead of adding to pos, so a huge size cannot wrap. In a
        // 20-byte area the first chunk may hold up to 12 bytes; with 4, pos moves to 12 and the 8
        // left fit one empty chunk.
        if (area.n - pos < 8 || area.u32(pos + 4) > area.n - pos - 8) {
            bad = true;
            return false;
        }
        tag = area.u32(pos);
        data = Span{area.p + pos + 8, area.u32(pos + 4)};
        pos += 8 + data.n;
        return true;
    }
};

// Fields {u16 tag, u16 size, data} that must tile a chunk exactly.
struct Fields {
    Span area;
    std::uint32_t pos = 0;
    bool bad = false;

    bool Next(std::uint16_t& tag, Span& data) {
        if (bad || pos == area.n)
            return false;
        // The same rule as in Chunks with a four-byte header, so one field carries at most 65535
        // bytes.
        if (area.n - pos < 4 || area.u16(pos + 2) > area.n - pos - 4) {
            bad = true;
            return false;
        }
        tag = area.u16(pos);
        data = Span{area.p + pos + 4, area.u16(pos + 2)};
        pos += 4 + data.n;
        return true;
    }
};

// An owned copy (FENG_Free) of the 16-bit text at the start of the span;
// null when its terminator is not inside.
char16_t* WideText(Span v) {
    std::uint32_t n = 0;
    // Needs both bytes of a unit inside the span. Two letters and a single zero byte make 5 bytes:
    // at n = 2 the test 5 < 5 fails, and the text counts as unterminated.
    while (2 * n + 1 < v.n && v.u16(2 * n) != 0)
        ++n;
    if (2 * n + 1 >= v.n)
        return nullptr;
    auto* text = static_cast<char16_t*>(FENG_ALLOC(2 * std::size_t(n) + 2));
    // Runs to n inclusive so that the terminator is copied too; the block has 2 * n + 2 bytes for
    // it.
    for (std::uint32_t i = 0; i <= n; ++i)
        text[i] = char16_t(v.u16(2 * i));
    return text;
}

// One TypS record: the property block size this image uses for a type, in place of the engine's
// own.
struct TypeSize {
    std::uint32_t type;
    std::uint32_t size;
};

// State for reading one image. It owns the package, the size table and the object in progress
// until they are handed on, so a step may simply return false at any point and leave the freeing
// to the destructor.
class Reader {
public:
    Reader(FEGameInterface& game, FEngine* engine, bool keepNames, bool keepScriptNames,
           bool isLibrary)
        : game_(game), engine_(engine), keepNames_(keepNames), keepScriptNames_(keepScriptNames),
          isLibrary_(isLibrary) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ~Reader() {
        FENG_Free(typeSizes_);
        // Null unless the read stopped inside an object, because Object clears it before putting
        // the object into a list.
        delete object_;
        delete package_;
    }

    FEPackage* Read(const std::uint8_t* image, std::uint32_t size);

private:
    // Returns false so that a bool step can end with `return Fail(...)`; Read, which returns a
    // pointer, adds `, nullptr`.
    bool Fail(const char* why) {
        std::snprintf(g_problem, sizeof g_problem, "%s", why);
        return false;
    }

    bool Header(Span data);
    bool TypeSizes(Span data);
    bool Libraries(Span data);
    bool LibraryRefs(const Span* data);
    bool Resources(Span data);
    bool Objects(Span data);
    bool Object(Span data);
    bool ObjectData(Span data);
    bool MakeInstance();
    bool Responses(Span data, FEList& into, bool reuse);
    // Fields of list and code list objects; other objects skip them.
    bool ListField(std::uint16_t tag, Span v);
    bool BoxField(FEListBox* box, std::uint16_t tag, Span v);
    // Upper bounds on what a few bytes of the file can make the list objects allocate: cells of a
    // list, each side of a code list's grid, and characters of its text pool.
    static constexpr std::uint32_t kMaxListCells = 1u << 16;
    static constexpr std::uint32_t kMaxGridSide = 256;
    static constexpr std::uint32_t kMaxPoolChars = 1u << 20;
    // Where the next Lc and Lr records go. Ld sets both back to 0 together with the cell cursor.
    std::uint32_t nextColumn_ = 0;
    std::uint32_t nextRow_ = 0;
    // True until the first Cc after an Ld, which fills the cell the cursor already stands on;
    // later ones step forward first.
    bool firstCell_ = true;
    bool Script(Span data);
    bool Targets(Span data);
    bool Finish();
    std::uint32_t BlockSize(std::uint32_t type) const;

    FEGameInterface& game_;
    FEngine* engine_;
    bool keepNames_, keepScriptNames_, isLibrary_;
    // Made by Header; the steps from Libraries on use it without a check.
    FEPackage* package_ = nullptr;
    TypeSize* typeSizes_ = nullptr;
    std::uint32_t typeSizeCount_ = 0;
    // Next button map slot to hand out, so the map follows the order of the objects in the file.
    std::uint32_t nextButton_ = 0;
    std::int32_t buttonSlot_ = -1; // the current object's slot in the button map
    FEObject* object_ = nullptr;   // being read, not yet in the package
    // Set by the PA field of the current object. Null puts the object into the package's own list.
    FEGroup* parent_ = nullptr;
    // Last result of a parent lookup, which lets consecutive children of one group skip the
    // search.
    FEObject* lastLookup_ = nullptr;
};

FEPackage* Reader::Read(const std::uint8_t* image, std::uint32_t size) {
    if (!engine_)
        return Fail("no engine"), nullptr;
    // The size test must stand before the load of the magic, and it also keeps size - 8 below from
    // wrapping.
    if (!image || size < 8 || LE_load32(image) != kMagic)
        return Fail("bad magic"), nullptr;
    const std::uint32_t total = LE_load32(image + 4);
    // Bytes after the announced total are tolerated and not looked at.
    if (total > size - 8)
        return Fail("chunks end past the image"), nullptr;
    Chunks top{Span{image + 8, total}};
    Span pkhd, typs, libl, libr, res, obj, pkgr, targ;
    bool hasTypS = false, hasLibL = false, hasLibR = false, hasRes = false, hasObj = false,
         hasPkgR = false, hasTarg = false;
    std::uint32_t tag;
    Span data;
    bool first = true;
    while (top.Next(tag, data)) {
        if (first) {
            if (tag != tag4("PkHd"))
                return Fail("first chunk is not PkHd"), nullptr;
            pkhd = data;
            first = false;
            continue;
        }
        // The first chunk of a kind counts; repeats and unknown tags are passed over. Collecting
        // the spans before working on them frees the file from any fixed order after PkHd.
        auto take = [&](bool& has, Span& into) {
            if (!has) {
                has = true;
                into = data;
            }
        };
        if (tag == tag4("TypS"))
            take(hasTypS, typs);
        else if (tag == tag4("LibL"))
            take(hasLibL, libl);
        else if (tag == tag4("LibR"))
            take(hasLibR, libr);
        else if (tag == kResources)
            take(hasRes, res);
        else if (tag == kObjects)
            take(hasObj, obj);
        else if (tag == tag4("PkgR"))
            take(hasPkgR, pkgr);
        else if (tag == tag4("Targ"))
            take(hasTarg, targ);
    }
    if (top.bad)
        return Fail("chunks do not tile the image"), nullptr;
    if (first)
        return Fail("no PkHd"), nullptr;
    // The order from here on matters. Header makes package_, block sizes and libraries must be
    // known before objects are created or cloned, resources before their indices are checked, and
    // objects before targets look them up by id.
    if (!Header(pkhd))
        return nullptr;
    if (hasTypS && !TypeSizes(typs))
        return nullptr;
    if (hasLibL && !Libraries(libl))
        return nullptr;
    // Called even without a LibR chunk, because a package that names libraries must have one.
    if (!LibraryRefs(hasLibR ? &libr : nullptr))
        return nullptr;
    if (!hasRes)
        return Fail("no resources chunk"), nullptr;
    if (!Resources(res))
        return nullptr;
    if (!hasObj)
        return Fail("no objects chunk"), nullptr;
    if (!Objects(obj))
        return nullptr;
    if (hasPkgR && !Responses(pkgr, package_->responses, false))
        return nullptr;
    if (hasTarg && !Targets(targ))
        return nullptr;
    if (!Finish())
        return nullptr;
    // Ownership passes to the caller; clearing package_ keeps the destructor from deleting the
    // result.
    FEPackage* done = package_;
    package_ = nullptr;
    return done;
}

// PkHd has 24 fixed bytes, then the texts. The package name starts at 24, and the word at 16 gives
// the file name's offset counted from there: after the name "Main" with its terminator that offset
// is 5, and the file name starts at byte 29.
bool Reader::Header(Span d) {
    if (d.n < 24)
        return Fail("PkHd too short");
    if (d.u32(0) < kMinVersion)
        return Fail("version too old");
    const char* name = d.text(24);
    const std::uint32_t off = d.u32(16);
    // off is compared first, as 24 + off could wrap for a large value. d.n is at least 24 here.
    const char* file = off <= d.n - 24 ? d.text(24 + off) : nullptr;
    if (!name || !file)
        return Fail("PkHd names run past the chunk");
    package_ = new FEPackage;
    package_->SetName(name);
    package_->SetFileName(file);
    return true;
}

// Reads pairs of type and size; leftover bytes short of a whole pair are ignored.
bool Reader::TypeSizes(Span d) {
    typeSizeCount_ = d.n / 8;
    if (!typeSizeCount_)
        return true;
    typeSizes_ = static_cast<TypeSize*>(FENG_ALLOC(sizeof(TypeSize) * typeSizeCount_));
    for (std::uint32_t i = 0; i < typeSizeCount_; ++i) {
        typeSizes_[i] = TypeSize{d.u32(8 * i), d.u32(8 * i + 4)};
        const FEObjectType* t = engine_->FindType(typeSizes_[i].type);
        const std::uint32_t least = t ? t->BlockSize() : FE_CommonBlockSize;
        // A block smaller than the type's own layout would put its properties past the end. The
        // upper bound is also the largest size FESlotPool::Alloc serves.
        if (typeSizes_[i].size < least || typeSizes_[i].size > 0xFFFF)
            return Fail("TypS block size out of range");
    }
    return true;
}

// The image's size wins over the engine's, with the first record of a type taken. Types unknown to
// both get the common block.
std::uint32_t Reader::BlockSize(std::uint32_t type) const {
    for (std::uint32_t i = 0; i < typeSizeCount_; ++i)
        if (typeSizes_[i].type == type)
            return typeSizes_[i].size;
    const FEObjectType* t = engine_->FindType(type);
    return t ? t->BlockSize() : FE_CommonBlockSize;
}

bool Reader::Libraries(Span d) {
    if (d.n < 4)
        return Fail("LibL too short");
    const std::uint32_t count = d.u32(0);
    // Divides instead of multiplying, so a large count cannot wrap past the check. The name
    // offsets count from the start of the chunk: with two names the offsets take bytes 4 to 11,
    // and texts can begin at 12.
    if (count > (d.n - 4) / 4)
        return Fail("LibL count past the chunk");
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = d.text(d.u32(4 + 4 * i));
        if (!name)
            return Fail("LibL name past the chunk");
        auto* node = new FENamedNode;
        node->SetName(name);
        package_->libraries.AddTail(node);
    }
    // Loads the named libraries that the engine does not have yet. Those loaded here stay with the
    // engine even if this package fails later on.
    for (FENode* n = package_->libraries.head; n; n = n->next) {
        const auto* node = static_cast<FENamedNode*>(n);
        const std::uint32_t hash = node->nameHash;
        if (engine_->FindLibrary(hash))
            continue;
        // FindLibrary cannot catch a cycle, since a library is added after its read has ended. If
        // A names B and B names A, g_loading holds A and B while B is read, and A is found here.
        for (int i = 0; i < g_depth; ++i)
            if (g_loading[i] == hash)
                return Fail("libraries name each other in a cycle");
        // Also guards the write to g_loading[g_depth] below, whose last valid index is 3.
        if (g_depth >= kMaxLibraryDepth)
            return Fail("libraries nest too deep");
        void* buffer = nullptr;
        bool freeAfter = false;
        std::uint32_t size = 0;
        const std::uint8_t* image = game_.LoadFile(node->name, &buffer, &freeAfter, &size);
        // LoadFile may have set a buffer even though it gave no image, so freeAfter is honoured on
        // this path too.
        if (!image) {
            if (freeAfter)
                FENG_Free(buffer);
            return Fail("library file not loaded");
        }
        g_loading[g_depth++] = hash;
        FEPackage* lib = engine_->LoadPackageFromMemory(image, size, true);
        // Taken back before the result is looked at, so that a failed read leaves the depth
        // balanced for later ones.
        --g_depth;
        if (freeAfter)
            FENG_Free(buffer);
        if (!lib)
            return Fail("library not read");
        game_.PackageLoaded(lib);
        engine_->AddLibrary(lib);
    }
    return true;
}

// Each 12-byte record ties a placeholder's id to a library and an object in it; MakeInstance
// searches them. A null span means the chunk is absent, which is accepted when no libraries are
// named.
bool Reader::LibraryRefs(const Span* d) {
    if (!d)
        return package_->libraries.count == 0 ? true : Fail("libraries named without LibR");
    if (d->n % 12)
        return Fail("LibR size not a multiple of 12");
    package_->SetLibraryRefCount(d->n / 12);
    for (std::uint32_t i = 0; i < package_->libraryRefCount; ++i)
        package_->libraryRefs[i] =
            FELibraryRef{d->u32(12 * i), d->u32(12 * i + 4), d->u32(12 * i + 8)};
    return true;
}

// The chunk holds RsNm, the name block, directly followed by RsRq, the requests. Both headers are
// checked by hand, because their order is fixed and both must be there.
bool Reader::Resources(Span d) {
    if (d.n < 8 || d.u32(0) != tag4("RsNm") || d.u32(4) > d.n - 8)
        return Fail("resources without RsNm");
    const Span names{d.p + 8, d.u32(4)};
    const std::uint32_t at = 8 + names.n;
    // `at` cannot exceed d.n after the check on names.n above, so the subtraction does not wrap.
    if (d.n - at < 8 || d.u32(at) != tag4("RsRq") || d.u32(at + 4) > d.n - at - 8)
        return Fail("resources without RsRq");
    const Span rq{d.p + at + 8, d.u32(at + 4)};
    if (rq.n < 4)
        return Fail("RsRq too short");
    const std::uint32_t count = rq.u32(0);
    // Without requests the name block is not taken over either, and the package keeps its empty
    // resource table.
    if (count == 0)
        return true;
    if (count > (rq.n - 4) / 24)
        return Fail("RsRq count past the chunk");
    package_->SetResources(reinterpret_cast<const char*>(names.p), names.n, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t r = 4 + 24 * i;
        const std::uint32_t off = rq.u32(r + 4);
        // The offset is checked against the image, but the stored pointer is formed in the
        // package's resourceNames at the same offset.
        if (!names.text(off))
            return Fail("resource name past the name block");
        FEResource& res = package_->resources[i];
        res.id = rq.u32(r);
        res.name = package_->resourceNames + off;
        res.word2 = rq.u32(r + 8);
        res.word3 = rq.u32(r + 12);
        res.handle = rq.u32(r + 16);
        res.handle2 = rq.u32(r + 20);
    }
    return true;
}

bool Reader::Objects(Span d) {
    // Count the objects first (every sub-chunk from the first object on is
    // one): the button map can hold no more than there are.
    std::uint32_t objects = 0;
    {
        Chunks c{d};
        std::uint32_t tag;
        Span data;
        bool started = false;
        while (c.Next(tag, data)) {
            // started turns true at the first object and stays so, adding 1 for each chunk from
            // there on: Butn, object, other gives 2.
            started = started || tag == kObject;
            objects += started;
        }
        // Passing this also covers the second walk below, which therefore does not test `bad`
        // again.
        if (c.bad)
            return Fail("object chunks do not tile");
    }
    Chunks c{d};
    std::uint32_t tag;
    Span data;
    bool seenObject = false;
    while (c.Next(tag, data)) {
        // Sub-chunks ahead of the first object are optional. Butn sizes the button map; others are
        // skipped.
        if (!seenObject && tag != kObject) {
            if (tag == tag4("Butn")) {
                if (data.n < 4)
                    return Fail("Butn too short");
                const std::uint32_t n = data.u32(0);
                if (n > objects)
                    return Fail("more buttons than objects");
                package_->SetButtonCount(n);
                nextButton_ = 0;
            }
            continue;
        }
        // From here on a sub-chunk is read as an object whatever its tag, matching the count
        // above.
        seenObject = true;
        if (!Object(data))
            return false;
    }
    return true;
}

// Reads one object from its ObjD, MsgR and Scrp sub-chunks and hands it to its group or the
// package. ObjD must come before the other two, since responses and scripts are stored in the
// object it creates.
bool Reader::Object(Span d) {
    parent_ = nullptr;
    buttonSlot_ = -1;
    Chunks c{d};
    std::uint32_t tag;
    Span data;
    while (c.Next(tag, data)) {
        if (tag == tag4("ObjD")) {
            // object_ is null on entry because the previous object cleared it at its end, so
            // non-null means a second ObjD.
            if (object_)
                return Fail("second ObjD in an object");
            if (!ObjectData(data))
                return false;
        } else if (tag == tag4("MsgR")) {
            if (!object_)
                return Fail("MsgR before ObjD");
            // An instance already has the responses of its template, so records with the same
            // message replace those instead of adding a second one.
            if (!Responses(data, object_->responses, object_->flags & FEO_LibraryInstance))
                return false;
        } else if (tag == tag4("Scrp")) {
            if (!object_)
                return Fail("Scrp before ObjD");
            if (!Script(data))
                return false;
        }
    }
    if (c.bad)
        return Fail("object sub-chunks do not tile");
    if (!object_)
        return Fail("object without ObjD");
    FEObject* o = object_;
    // Chains are resolved after all scripts are in, because a script may name one that follows it.
    // For instances this also restores the links that MakeInstance turned back into hashes.
    for (FENode* n = o->scripts.head; n; n = n->next) {
        auto* s = static_cast<FEScript*>(n);
        s->chained = s->chainedHash ? o->FindScript(s->chainedHash) : nullptr;
    }
    FEScript* init = o->FindScript(FE_InitHash);
    // The rest of this method starts the Init script, so an object lacking one cannot be accepted.
    if (!init)
        return Fail("object without an Init script");
    o->currentScript = init;
    o->StartScript();
    init->time = 0;
    // Writes the Init script's values at time 0 into the property block, so the object has its
    // starting look before any update. Library objects serve as templates and skip this.
    if (!isLibrary_) {
        for (std::uint32_t i = 0; i < init->trackCount; ++i) {
            const FETrack& t = init->tracks[i];
            const std::uint32_t size = FEDataTypeSize(t.dataType);
            // Tracks with an unknown data type or a value outside the block are left out. A
            // 12-byte value at word 3 covers bytes 12 to 23 and needs a dataSize of 24 or more.
            if (size && o->data && 4u * t.wordOffset + size <= o->dataSize)
                t.Evaluate(0, o->data + 4 * t.wordOffset);
        }
    }
    // Cleared as the lists take over, so that the Reader's destructor does not delete the object a
    // second time.
    object_ = nullptr;
    if (parent_)
        parent_->children.AddTail(o);
    else
        package_->objects.AddTail(o);
    return true;
}

// Creates the object and fills it from its fields. Ot has to be first, since the type decides the
// class created, the block size and how later fields are read.
bool Reader::ObjectData(Span d) {
    Fields f{d};
    std::uint16_t tag;
    Span v;
    if (!f.Next(tag, v) || tag != tag2("Ot") || v.n < 4)
        return Fail("ObjD does not start with Ot");
    const std::uint32_t type = v.u32(0);
    // Stored in object_ at once, so a failure in a later field still gets it deleted.
    object_ = FENG_CreateObject(type);
    object_->AllocData(BlockSize(type));
    while (f.Next(tag, v)) {
        FEObject* o = object_;
        // Non-null for strings alone; the text fields of other types are ignored through it.
        auto* str = type == FE_String ? static_cast<FEString*>(o) : nullptr;
        switch (tag) {
        case tag2("OP"): {
            if (v.n < 14)
                return Fail("OP too short");
            o->id = v.u32(0);
            o->nameHash = v.u32(4);
            o->flags = v.u32(8);
            o->resourceIndex = v.u16(12);
            // FE_NoResource is the one value allowed outside the table.
            if (o->resourceIndex != FE_NoResource && o->resourceIndex >= package_->resourceCount)
                return Fail("resource index past the resources");
            // The map gets the object's address now. If this is a library placeholder,
            // MakeInstance swaps in the clone through buttonSlot_.
            if (o->flags & FEO_InButtonMap) {
                if (nextButton_ >= package_->buttonMap.count)
                    return Fail("more button-map objects than counted");
                buttonSlot_ = std::int32_t(nextButton_);
                package_->buttonMap.objects[nextButton_++] = o;
            }
            break;
        }
        case tag2("On"):
            if (keepNames_) {
                const char* name = v.text(0);
                if (!name)
                    return Fail("On without terminator");
                // The hash from OP takes precedence over what SetName leaves, except when it is
                // 0xFFFFFFFF; then the value from SetName stays.
                const std::uint32_t hash = o->nameHash;
                o->SetName(name);
                o->nameHash = hash == 0xFFFFFFFF ? o->nameHash : hash;
            }
            break;
        case tag2("PA"): {
            if (v.n < 4)
                return Fail("PA too short");
            const std::uint32_t id = v.u32(0);
            FEObject* p =
                lastLookup_ && lastLookup_->id == id ? lastLookup_ : package_->FindObjectById(id);
            lastLookup_ = p;
            // The parent must already be in the package, so a group has to precede its children in
            // the file. The type check makes the cast below valid.
            if (!p || p->type != FE_Group)
                return Fail("PA parent is not a group");
            parent_ = static_cast<FEGroup*>(p);
            break;
        }
        case tag2("SA"):
            // Whole words count, a tail of one to three bytes being dropped: a 14-byte field
            // copies 12.
            if ((v.n & ~3u) > o->dataSize)
                return Fail("SA past the property block");
            if (v.n >= 4)
                std::memcpy(o->data, v.p, v.n & ~3u);
            break;
        case tag2("If"):
            // The cast to FEImage holds for these three types; elsewhere the field is passed over.
            if (type == FE_Image || type == FE_CBVImage || type == FE_AnimImage) {
                if (v.n < 4)
                    return Fail("If too short");
                static_cast<FEImage*>(o)->imageFlags = v.u32(0);
            }
            break;
        case tag2("SH"):
            if (str) {
                if (v.n < 4)
                    return Fail("SH too short");
                str->SetLabelHash(v.u32(0));
            }
            break;
        case tag2("SL"):
            if (str && keepNames_) {
                const char* label = v.text(0);
                if (!label)
                    return Fail("SL without terminator");
                str->SetLabel(label);
            }
            break;
        case tag2("Sb"):
            if (str) {
                if (v.n < 4 || v.u32(0) > 0xFFFF)
                    return Fail("Sb out of range");
                str->text.Reserve(v.u32(0));
            }
            break;
        case tag2("St"):
            if (str) {
                char16_t* text = WideText(v);
                if (!text)
                    return Fail("St without terminator");
                // WideText's copy is a temporary and is freed right after it has been assigned.
                str->text.Assign(text);
                FENG_Free(text);
            }
            break;
        case tag2("Sj"):
        case tag2("Sl"):
        case tag2("Sw"):
            if (str) {
                // One length check serves the three layout words, and the tag picks the member to
                // set.
                if (v.n < 4)
                    return Fail("string layout word too short");
                (tag == tag2("Sj")   ? str->justification
                 : tag == tag2("Sl") ? str->lineGap
                                     : str->maxWidth) = v.u32(0);
            }
            break;
        default:
            // Also reached by unknown tags of ordinary objects, which ListField accepts without
            // doing anything.
            if (!ListField(tag, v))
                return false;
            break;
        }
    }
    if (f.bad)
        return Fail("ObjD fields do not tile");
    // Done after the loop, when sizes and cells have their final values, whatever order the fields
    // came in.
    if (object_->type == FE_List) {
        static_cast<FEListBox*>(object_)->ComputePositions();
    } else if (object_->type == FE_CodeList) {
        auto* code = static_cast<FECodeListBox*>(object_);
        code->game = &game_;
        code->RefreshAll();
    }
    // Last step, because the clone takes over the placeholder's id, name, flags, resource and
    // button slot.
    if (object_->flags & FEO_LibraryInstance)
        return MakeInstance();
    return true;
}

bool Reader::ListField(std::uint16_t tag, Span v) {
    if (object_->type == FE_List)
        return BoxField(static_cast<FEListBox*>(object_), tag, v);
    if (object_->type != FE_CodeList)
        return true;
    auto* code = static_cast<FECodeListBox*>(object_);
    // The grid as it stands when this field arrives. The cell fields below fill what exists at
    // that moment, so LD has to come before them.
    const std::uint32_t cells = code->visibleColumns * code->visibleRows;
    switch (tag) {
    case tag2("LD"):
        if (v.n < 8)
            return Fail("LD too short");
        if (v.u32(0) > kMaxGridSide || v.u32(4) > kMaxGridSide)
            return Fail("LD grid too large");
        code->SetGridSize(v.u32(0), v.u32(4));
        break;
    case tag2("SI"):
        if (v.n < 8)
            return Fail("SI too short");
        // The second word gets one more character per entry: 100 entries of 31 take 100 * 32 =
        // 3200. Working in 64 bits keeps the + 1 and the product from wrapping.
        if (std::uint64_t(v.u32(0)) * (std::uint64_t(v.u32(4)) + 1) > kMaxPoolChars)
            return Fail("SI text pool too large");
        code->SetTextPool(v.u32(0), v.u32(4));
        break;
    case tag2("Cc"):
    case tag2("Lj"):
        if (v.n < 4)
            return Fail("code list cell word too short");
        // The file has a single colour and layout word for the whole grid, copied here into all
        // cells.
        for (std::uint32_t i = 0; i < cells; ++i)
            (tag == tag2("Cc") ? code->grid[i].color : code->grid[i].layout) = v.u32(0);
        break;
    case tag2("Cs"):
        if (v.n < 8)
            return Fail("Cs too short");
        for (std::uint32_t i = 0; i < cells; ++i) {
            std::memcpy(&code->grid[i].scaleX, v.p, 4);
            std::memcpy(&code->grid[i].scaleY, v.p + 4, 4);
        }
        break;
    case tag2("Lt"):
        if (v.n < 4)
            return Fail("Lt too short");
        // Whether the cells are allocated is a fact about this object, so that bit is kept and the
        // file's value for it is masked out.
        code->codeFlags =
            (v.u32(0) & ~FECL_CellsAllocated) | (code->codeFlags & FECL_CellsAllocated);
        break;
    case tag2("Lv"):
        if (v.n < 8)
            return Fail("Lv too short");
        std::memcpy(&code->widthBasis, v.p, 4);
        std::memcpy(&code->heightBasis, v.p + 4, 4);
        break;
    default:
        break;
    }
    return true;
}

// Applies one field to a list box. Ld sizes it, Lc and Lr fill columns and rows in turn, and cell
// fields act on the box's cursor cell, which Cc moves. Fields therefore depend on their order in
// the file.
bool Reader::BoxField(FEListBox* box, std::uint16_t tag, Span v) {
    box->listFlags |= FELF_OwnsArrays;
    switch (tag) {
    case tag2("Ld"):
        if (v.n < 8)
            return Fail("Ld too short");
        // The product alone is not enough: 0 columns by 4000000000 rows gives 0 cells but would
        // still need all those rows, so each side is limited as well.
        if (std::uint64_t(v.u32(0)) * v.u32(4) > kMaxListCells || v.u32(0) > kMaxListCells ||
            v.u32(4) > kMaxListCells)
            return Fail("Ld too many cells");
        // Columns drop to 0 first, so the new row count is not combined with an old column count
        // that the check above knows nothing about.
        box->SetColumnCount(0);
        box->SetRowCount(v.u32(4));
        box->SetColumnCount(v.u32(0));
        box->currentColumn = box->currentRow = 0;
        nextColumn_ = nextRow_ = 0;
        firstCell_ = true;
        break;
    case tag2("Lc"):
    case tag2("Lr"): {
        if (v.n < 8)
            return Fail("list line record too short");
        const bool column = tag == tag2("Lc");
        // A reference, so that the ++ below advances the member for the chosen direction across
        // fields.
        std::uint32_t& next = column ? nextColumn_ : nextRow_;
        if (next >= (column ? box->columnCount : box->rowCount))
            return Fail("more list line records than counted");
        FEListLine& line = (column ? box->columns : box->rows)[next++];
        std::memcpy(&line.size, v.p, 4);
        line.extra = v.u32(4);
        break;
    }
    case tag2("CT"):
        if (v.n < 4)
            return Fail("CT too short");
        box->SetCellKind(v.u32(0));
        break;
    case tag2("Cc"):
        if (v.n < 4)
            return Fail("Cc too short");
        // CursorCell is used without a check further down, so a box with no cells is refused here.
        if (!box->CursorCell())
            return Fail("Cc without cells");
        // Cc opens a cell. Three Cc fields step 0, 1 and 1 times, leaving the cursor on the third
        // cell for the fields that follow.
        if (!firstCell_)
            box->NextCell();
        firstCell_ = false;
        box->CursorCell()->color = v.u32(0);
        break;
    case tag2("Cs"):
        if (v.n < 8)
            return Fail("Cs too short");
        box->SetCellScale(v.u32(0), v.u32(4));
        break;
    case tag2("Ci"): {
        if (v.n < 16)
            return Fail("Ci too short");
        const std::uint32_t words[4] = {v.u32(0), v.u32(4), v.u32(8), v.u32(12)};
        box->SetCellRect(words);
        break;
    }
    case tag2("Cr"): {
        if (v.n < 4)
            return Fail("Cr too short");
        const auto index = std::int32_t(v.u32(0));
        // -1 is let through as it is; other values must be an index into the resource table,
        // compared as unsigned after the sign test.
        if (index < -1 || (index >= 0 && std::uint32_t(index) >= package_->resourceCount))
            return Fail("Cr resource index past the resources");
        box->SetCellResource(index);
        break;
    }
    case tag2("Ct"): {
        char16_t* text = WideText(v);
        if (!text)
            return Fail("Ct without terminator");
        box->SetCellText(text);
        FENG_Free(text);
        break;
    }
    case tag2("Ls"):
    case tag2("Lv"):
        if (v.n < 8)
            return Fail("list pair too short");
        std::memcpy(tag == tag2("Ls") ? &box->speedX : &box->visibleWidth, v.p, 4);
        std::memcpy(tag == tag2("Ls") ? &box->speedY : &box->visibleHeight, v.p + 4, 4);
        break;
    case tag2("Lw"):
        if (v.n < 4)
            return Fail("Lw too short");
        // The sense is inverted: a non-zero word turns clamping off, and zero turns it on.
        if (v.u32(0))
            box->listFlags &= ~FELF_Clamp;
        else
            box->listFlags |= FELF_Clamp;
        break;
    default:
        break;
    }
    return true;
}

// Replaces the placeholder in object_ with a clone of a library object. The placeholder's id finds
// the LibR record, which gives the library and the template in it. The clone keeps the template's
// content but takes the placeholder's identity.
bool Reader::MakeInstance() {
    FEObject* placeholder = object_;
    const FELibraryRef* ref = nullptr;
    for (std::uint32_t i = 0; i < package_->libraryRefCount && !ref; ++i)
        if (package_->libraryRefs[i].key == placeholder->id)
            ref = &package_->libraryRefs[i];
    if (!ref)
        return Fail("library instance without LibR record");
    FEPackage* lib = engine_->FindLibrary(ref->libraryHash);
    if (!lib)
        return Fail("library of an instance not loaded");
    // Libraries ran before the objects were read, so a library missing at this point was not named
    // by the package.
    FEObject* tmpl = lib->FindObjectById(ref->objectId);
    if (!tmpl)
        return Fail("library object not found");
    FEObject* clone = tmpl->Clone(true, false);
    clone->SetName(placeholder->name);
    // Set after SetName so that the placeholder's hash has the last word.
    clone->nameHash = placeholder->nameHash;
    clone->id = placeholder->id;
    // A union, so FEO_LibraryInstance stays set from the placeholder; Object and Script test it
    // for the sub-chunks that follow.
    clone->flags = placeholder->flags | tmpl->flags;
    clone->resourceIndex = placeholder->resourceIndex;
    // With no resource of its own, the instance shows the template's, whose index would refer to
    // the library's table; hence the handles are copied and the index stays FE_NoResource.
    if (placeholder->resourceIndex == FE_NoResource) {
        clone->resourceHandle = tmpl->resourceHandle;
        clone->resourceHandle2 = tmpl->resourceHandle2;
    } else {
        clone->resourceHandle = placeholder->resourceHandle;
        clone->resourceHandle2 = placeholder->resourceHandle2;
    }
    // Keeps the chain as a hash and drops the pointer. Object looks it up again among the clone's
    // own scripts once all Scrp chunks are read.
    for (FENode* n = clone->scripts.head; n; n = n->next) {
        auto* s = static_cast<FEScript*>(n);
        s->chainedHash = s->chained ? s->chained->nameHash : s->chainedHash;
        s->chained = nullptr;
    }
    // Must happen before the delete below, or the map would keep the address of a deleted object.
    if (buttonSlot_ >= 0)
        package_->buttonMap.objects[buttonSlot_] = clone;
    delete placeholder;
    object_ = clone;
    return true;
}

// Reads message responses as a running sequence: Mi opens a response, MC sizes its commands, Ri
// opens the next command, and Ru, Rt and Rs fill in that command. With reuse, Mi first looks for a
// response to the same message in the list.
bool Reader::Responses(Span d, FEList& into, bool reuse) {
    Fields f{d};
    std::uint16_t tag;
    Span v;
    FEMessageResponse* r = nullptr;
    std::uint32_t next = 0;
    FECommand* command = nullptr;
    // Every command takes at least one eight-byte field.
    const std::uint32_t most = d.n / 8;
    while (f.Next(tag, v)) {
        if (tag == tag2("Mi")) {
            if (v.n < 4)
                return Fail("Mi too short");
            const std::uint32_t hash = v.u32(0);
            r = nullptr;
            if (reuse)
                for (FENode* n = into.head; n && !r; n = n->next)
                    if (static_cast<FEMessageResponse*>(n)->messageHash == hash)
                        r = static_cast<FEMessageResponse*>(n);
            if (r) {
                // The inherited commands go, so the file's list replaces them instead of being
                // appended.
                r->SetCommandCount(0);
            } else {
                r = FENG_NewResponse();
                r->messageHash = hash;
                // In the list from the start, so the list's owner frees it if a later field fails.
                into.AddTail(r);
            }
            next = 0;
            command = nullptr;
            continue;
        }
        // Unknown tags are skipped before the test for an open response, so they may also stand
        // ahead of the first Mi.
        if (tag != tag2("MC") && tag != tag2("Ri") && tag != tag2("Ru") && tag != tag2("Rt") &&
            tag != tag2("Rs"))
            continue;
        if (!r)
            return Fail("response field before Mi");
        if (tag == tag2("Rs")) {
            const char* text = v.text(0);
            if (!text || !command)
                return Fail("Rs without command or terminator");
            // A repeated Rs replaces the earlier text, which the command owns.
            FENG_Free(command->text);
            command->text = FENG_StrDup(text);
            continue;
        }
        if (v.n < 4)
            return Fail("response field too short");
        const std::uint32_t value = v.u32(0);
        if (tag == tag2("MC")) {
            if (value > most)
                return Fail("MC larger than the chunk can hold");
            r->SetCommandCount(value);
            // Resizing may move the array, so the pointer into it is dropped and a new Ri is
            // needed before further command fields.
            command = nullptr;
            // After a cut, writing goes on at the new end: with next at 3 and MC 2, next becomes 2
            // and another Ri is refused.
            if (next > value)
                next = value;
        } else if (tag == tag2("Ri")) {
            if (next >= r->commandCount)
                return Fail("more commands than counted");
            command = &r->commands[next++];
            command->code = value;
        } else if (!command) {
            return Fail("command field before Ri");
        } else if (tag == tag2("Ru")) {
            command->param = value;
        } else {
            command->commandTarget = std::int32_t(value);
        }
    }
    if (f.bad)
        return Fail("response fields do not tile");
    return true;
}

// Reads one script. Sn or Sh starts a new one, while SI selects a script the object already has
// and changes it in place. Track fields act on the track last opened by FI or Ti. A new script
// joins the object at the end, after all fields have passed.
bool Reader::Script(Span d) {
    FEObject* o = object_;
    const bool instance = o->flags & FEO_LibraryInstance;
    Fields f{d};
    std::uint16_t tag;
    Span v;
    FEScript* s = nullptr;
    // True while s is a new script that belongs to this method; false when s is one of the
    // object's.
    bool created = false;
    std::uint32_t nextTrack = 0, words = 0;
    FETrack* track = nullptr;
    const FEObjectType* type = engine_->FindType(o->type);
    // Releases a new script but leaves an existing one alone, as the object still owns that.
    auto drop = [&] {
        if (created && s)
            s->Release();
        s = nullptr;
        created = false;
    };
    // Used in place of a plain Fail, so that a new script is not leaked on the way out.
    auto fail = [&](const char* why) {
        drop();
        return Fail(why);
    };
    // 255 is the limit because wordOffset is stored in a byte. A 16-byte value at word 10 needs a
    // block of at least 56 bytes.
    auto fits = [&](std::uint32_t wordOffset, std::uint32_t size) {
        return wordOffset <= 255 && 4u * wordOffset + size <= o->dataSize;
    };
    while (f.Next(tag, v)) {
        switch (tag) {
        case tag2("Sn"):
            if (!s) {
                s = FENG_NewScript();
                created = true;
            }
            if (keepScriptNames_ && created) {
                const char* name = v.text(0);
                if (!name)
                    return fail("Sn without terminator");
                // A hash already given by an Sh field outranks the one that comes with the name.
                const std::uint32_t hash = s->nameHash;
                s->SetName(name);
                if (hash)
                    s->nameHash = hash;
            }
            break;
        case tag2("Sh"):
            if (v.n < 16)
                return fail("Sh too short");
            if (v.u32(12) > kMaxTracks)
                return fail("Sh track count too large");
            // An Sh after Sn or SI goes on with that script instead of starting another.
            if (!s) {
                s = FENG_NewScript();
                created = true;
            }
            s->nameHash = v.u32(0);
            s->length = std::int32_t(v.u32(4));
            s->flags = v.u32(8);
            s->SetTrackCount(v.u32(12));
            // The track array has been resized, so the track cursor, the running word offset and
            // the pointer start over.
            nextTrack = 0;
            words = 0;
            track = nullptr;
            break;
        case tag2("SI"): {
            if (v.n < 4)
                return fail("SI too short");
            FEScript* existing = o->FindScript(v.u32(0));
            if (!existing)
                return fail("SI names no script of the object");
            // A new script begun earlier in this chunk is given up in favour of the existing one.
            drop();
            s = existing;
            nextTrack = 0;
            words = 0;
            track = nullptr;
            break;
        }
        case tag2("Sl"):
        case tag2("Sf"):
        case tag2("Sc"):
            if (!s || v.n < 4)
                return fail("script field without script");
            if (tag == tag2("Sl"))
                s->length = std::int32_t(v.u32(0));
            else if (tag == tag2("Sf"))
                s->flags = v.u32(0);
            else
                s->chainedHash = v.u32(0);
            break;
        case tag2("EV"): {
            if (!s || v.n < 12 || v.n % 12)
                return fail("EV not whole records");
            const std::uint32_t n = v.n / 12;
            auto* events = static_cast<FEEvent*>(FENG_ALLOC(sizeof(FEEvent) * n));
            for (std::uint32_t i = 0; i < n; ++i) {
                FEEvent e{v.u32(12 * i), std::int32_t(v.u32(12 * i + 4)),
                          std::int32_t(v.u32(12 * i + 8))};
                // Insertion keeps records of equal time in file order.
                std::uint32_t j = i;
                // Strictly greater, or equal times would swap. Times 30, 10, 30 end as 10, 30, 30
                // with the first 30 still ahead of the second.
                while (j > 0 && events[j - 1].time > e.time) {
                    events[j] = events[j - 1];
                    --j;
                }
                events[j] = e;
            }
            s->SetEvents(events, n);
            FENG_Free(events);
            break;
        }
        // Fills the next track counted by Sh. Such tracks are packed in the property block without
        // gaps: value sizes 4, 12 and 4 land at words 0, 1 and 4.
        case tag2("FI"): {
            if (!s || v.n < 8)
                return fail("FI without script");
            if (nextTrack >= s->trackCount)
                return fail("more tracks than counted");
            const std::uint8_t dataType = v.p[0], valueSize = v.p[1];
            // The file states the value size as well, and it must agree with the type, as later
            // copies into key values rely on it.
            if (dataType < 1 || dataType > 6 || valueSize != FEDataTypeSize(dataType))
                return fail("FI data type or value size wrong");
            if (!fits(words, valueSize))
                return fail("track past the property block");
            track = &s->tracks[nextTrack++];
            track->dataType = dataType;
            track->valueSize = valueSize;
            track->interpolation = v.p[2];
            track->trackFlags = v.p[3];
            const std::uint32_t len = v.u32(4) & 0xFFFFFF;
            // The length is a signed 24-bit number beside a flag-sized top byte that was masked
            // off. Shifting up and back extends the sign: 0xFFFFFF becomes -1, and 0x000010 stays
            // 16.
            track->trackLength = std::int32_t(len << 8) >> 8;
            track->wordOffset = std::uint8_t(words);
            words += valueSize / 4;
            break;
        }
        // Addresses a track by property instead of by position. An existing track at that offset
        // is opened; otherwise a new one is made with defaults, which suits changes to borrowed
        // scripts.
        case tag2("Ti"): {
            if (!s || v.n < 2)
                return fail("Ti without script");
            const FETypeNode* prop = type ? type->Property(v.u16(0)) : nullptr;
            if (!prop)
                return fail("Ti names no property of the type");
            const std::uint32_t wo = prop->offset / 4;
            track = nullptr;
            for (std::uint32_t i = 0; i < s->trackCount && !track; ++i)
                if (s->tracks[i].wordOffset == wo)
                    track = &s->tracks[i];
            // This break leaves the switch, not a loop: the track was found and following fields
            // apply to it.
            if (track)
                break;
            if (s->trackCount >= kMaxTracks)
                return fail("too many tracks");
            if (!fits(wo, prop->size))
                return fail("track past the property block");
            // Inserts before the first track with a larger offset, which keeps tracks ordered by
            // word offset if they were so before.
            std::uint32_t at = 0;
            while (at < s->trackCount && s->tracks[at].wordOffset < wo)
                ++at;
            track = s->InsertTrack(at);
            // Tracks from `at` on have moved up by one. With nextTrack 2 and an insertion at 0 it
            // becomes 3, so the next FI still fills the same record.
            if (nextTrack > at)
                ++nextTrack;
            track->dataType = std::uint8_t(prop->dataType);
            track->valueSize = std::uint8_t(prop->size);
            track->interpolation = FEI_Linear;
            track->trackFlags = 0;
            track->trackLength = s->length;
            track->wordOffset = std::uint8_t(wo);
            break;
        }
        case tag2("To"):
            if (!track || v.n < 1)
                return fail("To without track");
            // Checked again with the track's value size, because the new offset need not follow
            // the packing. The running offset for later FI fields is left as it was.
            if (!fits(v.p[0], track->valueSize))
                return fail("track past the property block");
            track->wordOffset = v.p[0];
            break;
        case tag2("Ta"):
            if (!track || v.n < 1)
                return fail("Ta without track");
            track->trackFlags = v.p[0];
            break;
        case tag2("Tt"):
            if (!track || v.n < 1)
                return fail("Tt without track");
            track->interpolation = v.p[0];
            break;
        case tag2("Tb"):
            // Tb holds a time and then one value, so the length needed depends on the open track.
            if (!track || !track->valueSize || v.n < 4u + track->valueSize)
                return fail("Tb without track or value");
            track->baseKey.time = std::int32_t(v.u32(0));
            std::memcpy(track->baseKey.value, v.p + 4, track->valueSize);
            break;
        // Records of time and value: the first becomes the base key, the rest go to the key list.
        // With 12-byte values, 48 bytes are three records, giving the base key and two list keys.
        case tag2("Kd"): {
            if (!track || !track->valueSize)
                return fail("Kd without track");
            const std::uint32_t record = 4u + track->valueSize;
            if (v.n % record)
                return fail("Kd not whole records");
            // A borrowed key list belongs to another track, so it is let go before appending;
            // otherwise new keys would end up in the template as well.
            if (track->keys.borrowed)
                track->keys.Borrow(nullptr);
            for (std::uint32_t at = 0; at < v.n; at += record) {
                FEKey* key = at == 0 ? &track->baseKey : FENG_NewKey();
                key->time = std::int32_t(v.u32(at));
                std::memcpy(key->value, v.p + at + 4, track->valueSize);
                if (at)
                    track->keys.Append(key);
            }
            break;
        }
        default:
            break;
        }
    }
    if (f.bad)
        return fail("script fields do not tile");
    // A chunk whose fields named no script is accepted and changes nothing.
    if (!s)
        return true;
    if (created) {
        if (instance) {
            // Library instances only change the scripts they borrowed.
            drop();
            return true;
        }
        // From here the object owns the script, which is why no failure may follow this step.
        o->scripts.AddTail(s);
    }
    if (s->nameHash == FE_InitHash)
        o->currentScript = s;
    return true;
}

// Reads the target lists. Tc gives their number, and each Mt fills the next one with a message
// hash followed by object ids.
bool Reader::Targets(Span d) {
    Fields f{d};
    std::uint16_t tag;
    Span v;
    std::uint32_t next = 0;
    bool counted = false;
    while (f.Next(tag, v)) {
        if (tag == tag2("Tc")) {
            if (counted || v.n < 4)
                return Fail("Tc repeated or short");
            // An Mt field takes at least eight bytes, header and hash, so the chunk's size limits
            // the count.
            if (v.u32(0) > d.n / 8)
                return Fail("Tc larger than the chunk can hold");
            package_->SetTargetListCount(v.u32(0));
            counted = true;
        } else if (tag == tag2("Mt")) {
            if (v.n < 4 || v.n % 4)
                return Fail("Mt not whole words");
            if (next >= package_->targetListCount)
                return Fail("more target lists than counted");
            FEMsgTargetList& list = package_->targetLists[next++];
            list.messageHash = v.u32(0);
            // The first word is the hash, so a 16-byte field reserves room for three objects.
            list.Reserve(v.n / 4 - 1);
            for (std::uint32_t at = 4; at < v.n; at += 4)
                list.Push(package_->FindObjectById(v.u32(at)));
        }
    }
    if (f.bad)
        return Fail("Targ fields do not tile");
    return true;
}

// Closes the read. The library flag is set first, so it is in place by the time the game is asked
// to bind the resources.
bool Reader::Finish() {
    if (isLibrary_)
        package_->flags |= FEPK_Library;
    if (!package_->BindResources(game_))
        return Fail("game rejected the resources");
    return true;
}

} // namespace

namespace FEPackageReader {

// Runs one Reader over the image and returns a package the caller owns, or null. keepNames governs
// object names and string labels, keepScriptNames the names of new scripts; without them those
// texts are skipped and objects keep the hashes from the file.
FEPackage* Read(const std::uint8_t* image, std::uint32_t size, FEGameInterface& game,
                FEngine* engine, bool keepNames, bool keepScriptNames, bool isLibrary) {
    g_problem[0] = 0;
    Reader reader(game, engine, keepNames, keepScriptNames, isLibrary);
    FEPackage* package = reader.Read(image, size);
    if (!package)
        PRINT(PRINT_GENERAL, "FEPackageReader::Read - %s\n", g_problem);
    return package;
}

// Points at the static buffer: empty after a read that met no problem, and overwritten by the next
// one.
const char* LastProblem() {
    return g_problem;
}

} // namespace FEPackageReader

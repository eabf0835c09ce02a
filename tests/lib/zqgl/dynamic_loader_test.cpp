/*
 * Builds small ELF objects in memory with ObjectWriter, loads them through DynamicLoader and
 * checks the patched words, the printed messages and the order in which objects are made and
 * dropped. Constructors and destructors registered by the fixture write to gLog, so tests clear it
 * just before the step they measure. The loader patches a copy in arena memory, while the
 * untouched bytes still serve to look up section offsets. Loaders see each other's exports, so
 * which objects are alive, and in what order they were loaded, affects the results. The malformed
 * cases each spoil one detail of a good object and expect a refusal.
 */
#include "elfwrite/elfwrite.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace elfwrite;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Global because the registered functions have no access to the fixture; SetUp empties it so that
// entries of one test do not reach the next.
std::vector<std::string> gLog;

std::string Hex(Addr32 a) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", a);
    return text;
}

// Typed objects: constructing and destroying each is logged.
bool ConstructTyped(Addr32 address, std::uint32_t, DynamicLoader*, const char* name) {
    gLog.push_back(std::string("make ") + name + " " + Hex(address));
    return true;
}
// A type whose record is 8 bytes: shorter records are refused.
bool ConstructSized(Addr32 address, std::uint32_t size, DynamicLoader*, const char* name) {
    // Returning false refuses the record: sizes 4 and 0 fail against the needed 8, while 8 and 16
    // pass. CoversRecord prints the reason, starting with its first argument.
    if (!ZQGL::CoversRecord("ConstructSized", name, size, 8))
        return false;
    gLog.push_back(std::string("make ") + name + " " + Hex(address) + " size " +
                   std::to_string(size));
    return true;
}
void DestroyTyped(Addr32 address) {
    gLog.push_back("drop " + Hex(address));
}

// A "RUNTIME_ALLOC::" type: 8 bytes from the library's hook holding 0x51; texts
// that begin with "own" are destroyed with their object.
Addr32 ConstructRuntime(const char* text, DynamicLoader*, std::uint32_t* value, bool* owned,
                        const char* whole) {
    // The block must go back through ZQGL::Free with the same size, 8, as DestroyRuntime does.
    auto* p = static_cast<std::uint32_t*>(ZQGL::Alloc(8, nullptr));
    // The object holds 0x51 while the value handed back is 0x5A, so a test can tell the object's
    // content from the value that the loader keeps for the destructor.
    p[0] = 0x51;
    *value = 0x5A;
    *owned = std::strncmp(text, "own", 3) == 0;
    gLog.push_back(std::string("runtime ") + text + " / " + whole);
    return ARENA_toaddr(p);
}
void DestroyRuntime(Addr32 object, std::uint32_t value) {
    gLog.push_back("free runtime " + Hex(value));
    ZQGL::Free(ARENA_toptr(object), 8);
}

// Reports success through found and not through the address. Its answer 0x4000 has a zero upper
// half, which decides the result of the R_HI16 relocation in the linking test.
Addr32 Callback(const char* name, bool* found) {
    *found = std::strcmp(name, "gFromCallback") == 0;
    return *found ? 0x4000 : 0;
}

// Reads one word of a section after loading. The section's offset comes from the unpatched bytes
// and is applied to the loader's buffer, which works because loading patches in place and keeps
// the layout.
std::uint32_t Word(const DynamicLoader& loader, const Bytes& object, std::uint16_t section,
                   std::uint32_t offset) {
    std::uint32_t at = ReadSectionHeader(object, section).offset + offset;
    std::uint32_t w;
    std::memcpy(&w, loader.GetBuffer() + at, 4);
    return w;
}

class DynamicLoaderTest : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        gLog.clear();
        ZQGL::GetObjectTypeRegistry().Register("RenderMethod", ConstructTyped, DestroyTyped);
        ZQGL::GetObjectTypeRegistry().Register("Model", ConstructTyped, DestroyTyped);
        ZQGL::GetObjectTypeRegistry().Register("Sized", ConstructSized, DestroyTyped);
        ZQGL::GetRuntimeAllocRegistry().Register("TestState", ConstructRuntime, DestroyRuntime);
    }

    // Keeps images alive for the length of a test.
    std::uint8_t* Image(const Bytes& bytes) {
        // Each image sits behind a unique_ptr, so growing the vector moves the pointers and not
        // the images, and the addresses held by earlier loaders stay valid.
        images_.push_back(std::make_unique<ArenaBytes>(bytes));
        return images_.back()->data();
    }
    std::unique_ptr<DynamicLoader> Load(const Bytes& bytes,
                                        DynamicAddressCallback callback = nullptr) {
        return std::make_unique<DynamicLoader>(Image(bytes), std::uint32_t(bytes.size()), callback);
    }

    // Defines a render method "rmSkin" and a plain export "gShared".
    static Bytes MethodsObject() {
        ObjectWriter w;
        std::uint16_t data = w.AddSection(".data");
        w.AppendWord(data, 1);
        w.AppendWord(data, 2);
        w.AddTypedSymbol("RenderMethod", "rmSkin", data, 0, 8);
        // Offset 8 is the word appended just below, so gShared lies at rmSkin + 8; tests use this
        // to derive one address from the other.
        w.AddSymbol("gShared", data, 8);
        w.AppendWord(data, 3);
        return w.Write();
    }

    std::vector<std::unique_ptr<ArenaBytes>> images_;
};

// Gives each undefined name a different origin: the symbol pool, an object loaded earlier, a
// runtime constructor, the callback, and none at all. The same model then shows the construction
// order, what GetAddr answers and the order of destruction.
TEST_F(DynamicLoaderTest, LinksAgainstEverySourceAndConstructsRenderMethodsFirst) {
    void* matrix = MEM_alloc("matrix", 64, 0);
    const Addr32 pooled = ARENA_toaddr(matrix);
    ZQGL::GetSymbolPool().Add("gViewMatrix", pooled);
    auto methods = Load(MethodsObject());
    ASSERT_TRUE(methods->IsLoaded());
    Addr32 rmSkin = 0;
    ASSERT_TRUE(methods->GetAddr("RenderMethod", "rmSkin", &rmSkin));

    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    // Ten words: those at offsets 0 to 20 are relocated and their values are the addends, the one
    // at 24 is left alone, and 28, 32 and 36 are the places of the typed objects.
    for (std::uint32_t v : {8u, 0u, 0u, 5u, 0x00010002u, 0x00000000u, 0x30000004u, 0u, 0u, 0u})
        w.AppendWord(data, v);
    w.AddRelocation(data, 0, w.AddUndefined("gViewMatrix"));
    w.AddRelocation(data, 4, w.AddUndefined("rmSkin"));
    // The symbol's type, "TestState", selects the registered constructor. The text after the
    // prefix begins with "own", so the object is destroyed when this loader goes.
    w.AddRelocation(data, 8, w.AddUndefined("RUNTIME_ALLOC::ownSetShading=1", "TestState"));
    std::uint32_t missing = w.AddUndefined("missing");
    w.AddRelocation(data, 12, missing);
    w.AddRelocation(data, 12, missing); // listed once
    w.AddRelocation(data, 16, w.AddUndefined("gFromCallback"), R_HI16);
    w.AddRelocation(data, 20, w.AddUndefined("gShared"), R_LO16);
    // The symbols are added in the order m1, rm2, m0. RenderMethod records are constructed ahead
    // of the others, which keep this order, so the log must show rm2, m1, m0.
    w.AddTypedSymbol("Model", "m1", data, 28);
    w.AddTypedSymbol("RenderMethod", "rm2", data, 32);
    w.AddTypedSymbol("Model", "m0", data, 36);
    const Bytes object = w.Write();

    // Loading methods has already logged the construction of rmSkin, which must not count among
    // the four entries checked below.
    gLog.clear();
    ClearPrinted();
    auto model = Load(object, Callback);
    ASSERT_TRUE(model->IsLoaded());
    const Addr32 base = ARENA_toaddr(model->GetBuffer()) + ReadSectionHeader(object, data).offset;

    EXPECT_EQ(Word(*model, object, data, 0), pooled + 8);
    EXPECT_EQ(Word(*model, object, data, 4), rmSkin);
    const Addr32 runtime = Word(*model, object, data, 8);
    ASSERT_NE(runtime, 0u);
    EXPECT_EQ(*Ptr32<std::uint32_t>(runtime), 0x51u);
    EXPECT_EQ(Word(*model, object, data, 12), 5u); // unresolved: the addend stays
    // The upper half of the address is added to the low half of the word. Here 0x4000 >> 16 is 0,
    // so the word stays 0x00010002.
    EXPECT_EQ(Word(*model, object, data, 16), 0x00010002u + (0x4000u >> 16));
    EXPECT_EQ(Word(*model, object, data, 20), (rmSkin + 8) & 0xFFFF);
    EXPECT_NE(Printed().find("Failed to resolve the following undefined\nrelocation symbol(s):\n\n"
                             "   missing\n\nPossible causes:"),
              std::string::npos)
        << Printed();

    ASSERT_EQ(gLog.size(), 4u);
    EXPECT_EQ(gLog[0], "runtime ownSetShading=1 / RUNTIME_ALLOC::ownSetShading=1");
    EXPECT_EQ(gLog[1], "make rm2 " + Hex(base + 32));
    EXPECT_EQ(gLog[2], "make m1 " + Hex(base + 28));
    EXPECT_EQ(gLog[3], "make m0 " + Hex(base + 36));

    // Imports answer GetAddr on the importing object; typed names need their type.
    Addr32 a = 0;
    EXPECT_TRUE(model->GetAddr("", "gViewMatrix", &a));
    EXPECT_EQ(a, pooled);
    // A typed symbol asked for with an empty type is not found, and the failed lookup replaces the
    // old value of a with 0.
    EXPECT_FALSE(methods->GetAddr("", "rmSkin", &a));
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(model->GetAddr("", "gFromCallback", &a)); // the callback's answer
    EXPECT_EQ(a, 0x4000u);

    // Unloading runs the construction order backwards: m0, m1, rm2, then the owned runtime object,
    // whose destructor gets the stored 0x5A. methods stays loaded, so rmSkin adds no entry.
    gLog.clear();
    model.reset();
    ASSERT_EQ(gLog.size(), 4u);
    EXPECT_EQ(gLog[0], "drop " + Hex(base + 36));
    EXPECT_EQ(gLog[1], "drop " + Hex(base + 28));
    EXPECT_EQ(gLog[2], "drop " + Hex(base + 32));
    EXPECT_EQ(gLog[3], "free runtime 5a");
    MEM_deletearray(matrix);
}

TEST_F(DynamicLoaderTest, ConstructorsGetTheRecordSizeAndARefusedRecordIsNeverDestroyed) {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    for (int i = 0; i < 8; ++i)
        w.AppendWord(data, 0);
    // Within the 32 bytes, exact takes 0 to 7, short 8 to 11, empty starts at 12 with size 0, and
    // wide takes 16 to 31. A refused record does not fail the load.
    w.AddTypedSymbol("Sized", "exact", data, 0, 8);
    w.AddTypedSymbol("Sized", "short", data, 8, 4);
    w.AddTypedSymbol("Sized", "empty", data, 12, 0);
    w.AddTypedSymbol("Sized", "wide", data, 16, 16);
    const Bytes object = w.Write();

    ClearPrinted();
    auto loader = Load(object);
    ASSERT_TRUE(loader->IsLoaded());
    const Addr32 base = ARENA_toaddr(loader->GetBuffer()) + ReadSectionHeader(object, data).offset;
    EXPECT_EQ(gLog, std::vector<std::string>({"make exact " + Hex(base) + " size 8",
                                              "make wide " + Hex(base + 16) + " size 16"}));
    EXPECT_EQ(Printed(), "ConstructSized - short: a record of 4 bytes, 8 needed\n"
                         "ConstructSized - empty: a record of 0 bytes, 8 needed\n");

    gLog.clear();
    loader.reset();
    // The order is reversed again; short and empty have no entry because their constructor
    // returned false.
    EXPECT_EQ(gLog, std::vector<std::string>({"drop " + Hex(base + 16), "drop " + Hex(base)}));
}

TEST_F(DynamicLoaderTest, UnloadingRemovesTheExportsOfAnObject) {
    auto methods = Load(MethodsObject());
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 0);
    w.AddRelocation(data, 0, w.AddUndefined("gShared"));
    const Bytes object = w.Write();

    auto first = Load(object);
    Addr32 shared = 0;
    ASSERT_TRUE(first->GetAddr("", "gShared", &shared));
    EXPECT_EQ(Word(*first, object, data, 0), shared);

    gLog.clear();
    methods.reset();
    // rmSkin starts 8 bytes before gShared and is the one typed symbol in methods; gShared is a
    // plain symbol, so no destructor runs for it.
    EXPECT_EQ(gLog, std::vector<std::string>({"drop " + Hex(shared - 8)}));
    ClearPrinted();
    // first is still loaded and still knows gShared as an import, but an import is not offered to
    // other objects. The name is therefore unresolved and the word keeps its 0.
    auto second = Load(object);
    EXPECT_EQ(Word(*second, object, data, 0), 0u);
    EXPECT_NE(Printed().find("   gShared\n"), std::string::npos);
}

TEST_F(DynamicLoaderTest, ImportsAreNeverExportedAndTheNewestObjectWins) {
    ObjectWriter importer;
    std::uint16_t d = importer.AddSection(".data");
    importer.AppendWord(d, 0);
    importer.AddRelocation(d, 0, importer.AddUndefined("gFromCallback"));
    auto viaCallback = Load(importer.Write(), Callback);
    // Index 0 of an ELF symbol table is the reserved null entry, so the first name added is at 1.
    SymbolInfo info = viaCallback->GetSymbolInfo(1);
    EXPECT_STREQ(info.name, "gFromCallback");
    EXPECT_EQ(info.address, 0x4000u);
    EXPECT_FALSE(info.definedHere);

    ClearPrinted();
    // viaCallback is still loaded with the name resolved, and yet must not supply it to this
    // second copy.
    auto without = Load(importer.Write());
    EXPECT_NE(Printed().find("   gFromCallback\n"), std::string::npos);

    auto older = Load(MethodsObject());
    auto newer = Load(MethodsObject());
    Addr32 newest = 0;
    // Each load has its own image, so older and newer export gShared at different addresses and
    // the final comparison shows which one was chosen.
    ASSERT_TRUE(newer->GetAddr("", "gShared", &newest));
    ObjectWriter user;
    std::uint16_t u = user.AddSection(".data");
    user.AppendWord(u, 0);
    user.AddRelocation(u, 0, user.AddUndefined("gShared"));
    const Bytes object = user.Write();
    auto linked = Load(object);
    EXPECT_EQ(Word(*linked, object, u, 0), newest);
}

TEST_F(DynamicLoaderTest, RelocationKindsPatchTheirBitsWith32BitArithmetic) {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    std::uint16_t text = w.AddSection(".text");
    w.AppendWord(data, 8);
    w.AppendWord(data, 0xFFFF);     // low half wraps
    w.AppendWord(data, 0xABCD0001); // high half untouched
    w.AppendWord(data, 0x0C000003); // jump: opcode bits stay, target field replaced
    w.AppendWord(data, 0x12345678); // kind 0 changes nothing
    w.AppendWord(text, 0);
    w.AppendWord(text, 0);
    std::uint32_t target = w.AddSymbol("target", text, 4);
    w.AddRelocation(data, 0, target, R_32);
    w.AddRelocation(data, 4, target, R_LO16);
    w.AddRelocation(data, 8, target, R_HI16);
    w.AddRelocation(data, 12, target, R_26);
    w.AddRelocation(data, 16, target, R_NONE);
    const Bytes object = w.Write();
    auto loader = Load(object);
    const Addr32 S = ARENA_toaddr(loader->GetBuffer()) + ReadSectionHeader(object, text).offset + 4;

    EXPECT_EQ(Word(*loader, object, data, 0), S + 8);
    // With a low half of 0x1234, for example, 0xFFFF + 0x1234 = 0x11233 is cut to 0x1233; the
    // carry must not reach the upper half, which stays 0.
    EXPECT_EQ(Word(*loader, object, data, 4), (0xFFFF + (S & 0xFFFF)) & 0xFFFF);
    // The upper half of S is added to the 1 in the low 16 bits, with no rounding for the low half
    // of S, and 0xABCD stays.
    EXPECT_EQ(Word(*loader, object, data, 8), 0xABCD0000u | ((1 + (S >> 16)) & 0xFFFF));
    // The jump field counts words, so its 3 stands for 12 bytes: S + 12 is formed first, then
    // shifted right by 2 and cut to the 26 bits below the opcode.
    EXPECT_EQ(Word(*loader, object, data, 12), 0x0C000000u | (((S + 12) >> 2) & 0x3FFFFFF));
    EXPECT_EQ(Word(*loader, object, data, 16), 0x12345678u);
}

TEST_F(DynamicLoaderTest, UnresolvedNamesAreListedOnceAndAtMostThirtyTwo) {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    for (int i = 0; i < 40; ++i) {
        w.AppendWord(data, 0);
        std::uint32_t s = w.AddUndefined("absent" + std::to_string(i));
        w.AddRelocation(data, 4 * i, s);
        w.AddRelocation(data, 4 * i, s);
    }
    Load(w.Write());
    // Names 0 to 31 are the first 32. The spaces and the newline in the patterns keep one number
    // from matching as part of another.
    EXPECT_NE(Printed().find("   absent31\n"), std::string::npos);
    EXPECT_EQ(Printed().find("   absent32\n"), std::string::npos);
    EXPECT_EQ(Printed().find("   absent0\n"), Printed().rfind("   absent0\n"));
    // A name without a registered type is not built on demand.
    ClearPrinted();
    ObjectWriter r;
    std::uint16_t d = r.AddSection(".data");
    r.AppendWord(d, 0);
    // The text begins with "own", but no constructor is registered under this type, so the name
    // counts as unresolved and is listed with its prefix.
    r.AddRelocation(d, 0, r.AddUndefined("RUNTIME_ALLOC::ownX", "Unregistered"));
    gLog.clear();
    Load(r.Write());
    EXPECT_TRUE(gLog.empty());
    EXPECT_NE(Printed().find("   RUNTIME_ALLOC::ownX\n"), std::string::npos);
}

TEST_F(DynamicLoaderTest, ADeferredObjectIsResolvedOnceAcrossTwoRegions) {
    void* matrix = MEM_alloc("matrix", 16, 0);
    ZQGL::GetSymbolPool().Add("gViewMatrix", ARENA_toaddr(matrix));
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 0);
    w.AddRelocation(data, 0, w.AddUndefined("gViewMatrix"));
    w.AddTypedSymbol("Model", "m", data, 0);
    const Bytes object = w.Write();
    // The first region ends inside the symbol table: the tail lives elsewhere.
    const std::uint32_t split = ReadSectionHeader(object, FindSection(object, ".symtab")).offset;
    // head gets the bytes before the offset of .symtab, .data among them, and tail the rest from
    // that offset on.
    ArenaBytes head(Bytes(object.begin(), object.begin() + split));
    ArenaBytes tail(Bytes(object.begin() + split, object.end()));

    gLog.clear();
    // The fifth argument defers resolution: the object counts as loaded, yet nothing is
    // constructed until Resolve is called.
    DynamicLoader loader(head.data(), split, tail.data(), tail.size(), true, nullptr);
    ASSERT_TRUE(loader.IsLoaded());
    EXPECT_TRUE(gLog.empty());
    loader.Resolve();
    // A repeated call must change nothing. Running the work twice would log m again and add the
    // matrix address to the word a second time, doubling it.
    loader.Resolve();
    EXPECT_EQ(gLog.size(), 1u);
    std::uint32_t w0;
    std::memcpy(&w0, head.data() + ReadSectionHeader(object, data).offset, 4);
    EXPECT_EQ(w0, ARENA_toaddr(matrix));
    SymbolInfo info;
    // Serves as a cursor that FindSymbolFrom moves past each match; after a failed search it
    // equals the symbol count.
    int index = 0;
    ASSERT_TRUE(loader.FindSymbolFrom("Model", index, info));
    EXPECT_STREQ(info.name, "m");
    EXPECT_TRUE(info.definedHere);
    EXPECT_FALSE(loader.FindSymbolFrom("Model", index, info));
    EXPECT_EQ(index, loader.GetSymbolCount());
    MEM_deletearray(matrix);
}

TEST_F(DynamicLoaderTest, AbsoluteSymbolsYieldTheirValueAndEnumerateByType) {
    ObjectWriter w;
    w.AddSection(".data");
    w.AddAbsolute("skel.hip", 3, "Bone");
    w.AddAbsolute("skel.knee", 4, "Bone");
    auto loader = Load(w.Write());
    Addr32 value = 0;
    EXPECT_TRUE(loader->GetAddr("Bone", "skel.knee", &value));
    // For an absolute symbol the address is the value itself, with no section base added.
    EXPECT_EQ(value, 4u);
    EXPECT_FALSE(loader->GetAddr("", "skel.knee", &value));
    int index = 0;
    std::vector<Addr32> bones;
    while (loader->FindAddressFrom("Bone", index, value))
        bones.push_back(value);
    EXPECT_EQ(bones, std::vector<Addr32>({3, 4}));
    EXPECT_STREQ(loader->GetSymbolInfo(99).name, "");
}

TEST_F(DynamicLoaderTest, AnObjectWithoutSymbolTableLoadsEmpty) {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 1);
    Bytes object = w.Write();
    // Rename ".symtab" so that it is not taken as the symbol table.
    SectionHeader names = ReadSectionHeader(object, FindSection(object, ".shstrtab"));
    std::uint32_t at =
        names.offset + ReadSectionHeader(object, FindSection(object, ".symtab")).name;
    // Byte 6 of ".symtab" is its last letter, so the name becomes ".symtaX" while the section's
    // type is unchanged. The object has no relocations and still counts as loaded, with zero
    // symbols.
    object[at + 6] = 'X';
    auto loader = Load(object);
    EXPECT_TRUE(loader->IsLoaded());
    EXPECT_EQ(loader->GetSymbolCount(), 0);
    EXPECT_NE(Printed().find("dlopen: Failed to find a symbol table. Aborting\n"),
              std::string::npos);
}

TEST_F(DynamicLoaderTest, PatchListGrowsByDoubling) {
    auto loader = Load(MethodsObject());
    // 130 entries go just past 128, a power of two; checking the first and the last afterwards
    // shows that growing kept the earlier ones.
    for (Addr32 i = 1; i <= 130; ++i)
        loader->AddPatchAddress(i);
    ASSERT_EQ(loader->GetPatchCount(), 130);
    EXPECT_EQ(loader->GetPatchList()[0], 1u);
    EXPECT_EQ(loader->GetPatchList()[129], 130u);
}

// Broken objects: each is refused whole, and not a byte of it (nor around it)
// is written.
struct Variant {
    // Becomes part of the test's name through the suite instantiation, so it must be unique and
    // consist of letters, digits or underscores.
    const char* name;
    std::function<void(Bytes&)> spoil;
    // A piece of the message that must appear in the printed text; some variants share the same
    // one.
    const char* reason;
};

class MalformedObjectTest : public DynamicLoaderTest,
                            public ::testing::WithParamInterface<Variant> {
protected:
    // The variants' numbers and expected messages depend on this layout: .data is section 1 with 8
    // bytes, m is symbol 1, local is symbol 2, and the single relocation patches the word at
    // offset 4.
    static Bytes Good() {
        ObjectWriter w;
        std::uint16_t data = w.AddSection(".data");
        w.AppendWord(data, 0);
        w.AppendWord(data, 0);
        w.AddTypedSymbol("Model", "m", data, 0);
        w.AddRelocation(data, 4, w.AddSymbol("local", data, 0));
        return w.Write();
    }
};

void SetField(Bytes& o, const char* section, std::uint32_t SectionHeader::*field,
              std::uint32_t value) {
    std::uint16_t i = FindSection(o, section);
    SectionHeader h = ReadSectionHeader(o, i);
    h.*field = value;
    WriteSectionHeader(o, i, h);
}

// A relocation entry is two words: word 0 is the offset to patch, and word 1 holds the symbol
// index shifted left by 8 with the kind in the low byte. The good object has one entry, so word is
// 0 or 1.
void SetRelocation(Bytes& o, std::uint32_t word, std::uint32_t value) {
    WriteWord(o, ReadSectionHeader(o, FindSection(o, ".rel.data")).offset + 4 * word, value);
}

TEST_P(MalformedObjectTest, IsRefusedWithoutAWrite) {
    Bytes object = Good();
    GetParam().spoil(object);
    // Reserves 64 bytes behind the object as a guard area; they are filled with 0xEE, so a write
    // past the end would show.
    ArenaBytes image(object, 64);
    std::memset(image.data() + image.size(), 0xEE, 64);
    ClearPrinted();
    DynamicLoader loader(image.data(), image.size(), nullptr);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.GetSymbolCount(), 0);
    EXPECT_EQ(std::memcmp(image.data(), object.data(), object.size()), 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(image.data()[image.size() + i], 0xEE);
    EXPECT_NE(Printed().find("DynamicLoader::Open - refused the object:\n"), std::string::npos);
    EXPECT_NE(Printed().find(GetParam().reason), std::string::npos) << Printed();
    EXPECT_TRUE(gLog.empty());
}

// In the ELF32 header, bytes 4 and 5 give class and byte order, the word at 32 the section table's
// offset, 48 the number of sections and 50 the index of the name table. Some values are chosen so
// that a 32-bit sum wraps: for a relocation at 0xFFFFFFFE, adding its 4 bytes gives 2, which would
// pass a plain comparison with the section's 8 bytes.
const Variant kVariants[] = {
    {"Truncated", [](Bytes& o) { o.resize(40); }, "cannot hold an ELF header"},
    {"NotElf", [](Bytes& o) { o[1] = 'X'; }, "not a 32-bit little-endian ELF object"},
    {"Elf64", [](Bytes& o) { o[4] = 2; }, "not a 32-bit little-endian ELF object"},
    {"BigEndian", [](Bytes& o) { o[5] = 2; }, "not a 32-bit little-endian ELF object"},
    {"SectionTableOutside", [](Bytes& o) { WriteWord(o, 32, std::uint32_t(o.size()) - 8); },
     "the section table lies outside the image"},
    {"TooManySections", [](Bytes& o) { o[48] = 0xFF; }, "the section table lies outside"},
    {"NameTableIndex", [](Bytes& o) { o[50] = 0x40; }, "is no section-name table"},
    {"SectionOutside", [](Bytes& o) { SetField(o, ".data", &SectionHeader::size, 0x7FFFFFF0); },
     "section 1: its 2147483632 bytes lie outside the image"},
    {"SectionOffsetWraps",
     [](Bytes& o) { SetField(o, ".data", &SectionHeader::offset, 0xFFFFFFFC); },
     "lie outside the image"},
    {"SectionsOverlap",
     [](Bytes& o) {
         SetField(o, ".data", &SectionHeader::offset,
                  ReadSectionHeader(o, FindSection(o, ".symtab")).offset);
     },
     "overlaps"},
    {"OverlapsTheHeader", [](Bytes& o) { SetField(o, ".data", &SectionHeader::offset, 16); },
     "overlaps the ELF header"},
    {"SectionNameOutside", [](Bytes& o) { SetField(o, ".data", &SectionHeader::name, 0x10000); },
     "name outside the section-name table"},
    {"NoSymbolTable", [](Bytes& o) { SetField(o, ".symtab", &SectionHeader::type, SHT_PROGBITS); },
     "relocations without a symbol table"},
    {"RelocatesMissingSection",
     [](Bytes& o) { SetField(o, ".rel.data", &SectionHeader::info, 77); }, "which holds no data"},
    {"RelocatesTheSymbolTable",
     [](Bytes& o) { SetField(o, ".rel.data", &SectionHeader::info, FindSection(o, ".symtab")); },
     "which holds no data"},
    {"SymbolIndexOutOfRange", [](Bytes& o) { SetRelocation(o, 1, 99u << 8 | R_32); },
     "symbol 99 does not exist"},
    {"RelocationOutsideSection", [](Bytes& o) { SetRelocation(o, 0, 6); },
     "offset 6 outside section 1"},
    {"RelocationOffsetWraps", [](Bytes& o) { SetRelocation(o, 0, 0xFFFFFFFE); },
     "outside section 1"},
    {"GpRelative", [](Bytes& o) { SetRelocation(o, 1, 2u << 8 | 7); },
     "dlopen: Cannot deal with GP relative relocations. Aborting"},
    {"Literal", [](Bytes& o) { SetRelocation(o, 1, 2u << 8 | 8); },
     "dlopen: Cannot deal with MIPS_LITERAL relocation yet"},
    {"Got16", [](Bytes& o) { SetRelocation(o, 1, 2u << 8 | 9); },
     "dlopen: Cannot deal with MIPS_GOT16 relocation yet"},
    {"UnknownKind", [](Bytes& o) { SetRelocation(o, 1, 2u << 8 | 99); },
     "dlopen: Cannot deal with relocation type 99 yet"},
    {"SymbolNameOutside",
     [](Bytes& o) {
         // A symbol entry takes 16 bytes and begins with its name offset; adding 16 skips the null
         // entry and reaches symbol 1.
         WriteWord(o, ReadSectionHeader(o, FindSection(o, ".symtab")).offset + 16, 0x9999);
     },
     "symbol 1 of section"},
    {"SymbolOutsideItsSection",
     [](Bytes& o) {
         // The value follows the name, 4 bytes in; 9 lies beyond the 8 bytes of .data.
         WriteWord(o, ReadSectionHeader(o, FindSection(o, ".symtab")).offset + 16 + 4, 9);
     },
     "symbol 1 of section 3: outside its section 1"},
    {"StringTableUnterminated",
     [](Bytes& o) {
         SectionHeader s = ReadSectionHeader(o, FindSection(o, ".strtab"));
         // The last byte is the zero that ends the final name; without it, reading that name could
         // run past the table.
         o[s.offset + s.size - 1] = 'x';
     },
     "does not end with a zero"},
};

INSTANTIATE_TEST_SUITE_P(Variants, MalformedObjectTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DynamicLoaderTest, ALongTypeNameAndAnImageOutsideTheArenaAreRefused) {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 0);
    w.AddTypedSymbol(std::string(128, 'T'), "m", data, 0);
    Bytes object = w.Write();
    auto loader = Load(object);
    EXPECT_FALSE(loader->IsLoaded());
    EXPECT_NE(Printed().find("a type name longer than 127 characters"), std::string::npos);

    Bytes good = MethodsObject();
    // good is an ordinary heap vector and not an ArenaBytes, so a valid object is refused because
    // of where it lies.
    DynamicLoader outside(good.data(), std::uint32_t(good.size()), nullptr);
    EXPECT_FALSE(outside.IsLoaded());
    EXPECT_NE(Printed().find("the image is not in the arena"), std::string::npos);
}

} // namespace

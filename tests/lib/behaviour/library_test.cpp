/*
 * Drives the behaviour registry through compiled library images: registration, lookup by number
 * and by whole id, replacement, refusal of damaged images, and the memory pools behind it. A text
 * declaration is compiled to a byte image, the registry turns the image into declarations, and the
 * tests then query those. The tests share the registry singleton and the fixture's `host`, which
 * records log lines and memory tags, so logs are cleared before a check that depends on new
 * output. Native implementations are attached only after the library that declares them has been
 * registered.
 */
#include "fixture.h"

#include "lib/behaviour/pools.h"
#include "lib/platform/core/lebytes.h"

namespace {

// One entity class, one event type, two behaviours and two functions, so all four kinds of section
// occur. Offsets used for the damaged images below depend on these record counts.
const char* kCamera = R"(
library 1000 1010
  entity 1000 1 4 2 12
  event 1001 4 12
  behaviour 1002 in=2 out=3 inputs=4,12 outputs=4
  behaviour 1003 in=1
  function 1004 args=2 result=4
  function 1005 args=1 result=12
)";

TEST_F(EngineTest, RegisteredImageResolvesEveryDeclarationAndStaysUntouched) {
    images.push_back(behavecomp::CompileLibrary(kCamera));
    const bytewrite::Bytes before = images.back();
    BehaviourLibrary* lib =
        BehaviourRegistry::Get().RegisterImage(images.back().data(), images.back().size());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(images.back(), before); // the image is read-only
    BehaviourRegistry& r = BehaviourRegistry::Get();
    EXPECT_EQ(r.FindLibrary(1005), lib);
    EXPECT_EQ(r.FindLibrary(0x1234'03EA), lib); // the low 16 bits
    // An id carries the item number in its high 16 bits, so OR-ing 7 into the low half still
    // selects the library holding 1010.
    EXPECT_EQ(r.FindLibraryOfId(IdOf(1010) | 7), lib);
    EXPECT_EQ(r.FindLibrary(1011), nullptr);

    const EntityClassDecl* entity = r.FindEntityClass(IdOf(1000));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->attributeSizes, (std::vector<std::uint32_t>{1, 4, 2, 12}));
    EXPECT_EQ(r.FindEventType(IdOf(1001))->fieldSizes, (std::vector<std::uint32_t>{4, 12}));
    const BehaviourDecl* b = r.FindBehaviour(IdOf(1002));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->inputEvents, 2);
    EXPECT_EQ(b->outputEvents, 3);
    EXPECT_EQ(b->inputSizes, (std::vector<std::uint32_t>{4, 12}));
    EXPECT_EQ(b->outputSizes, (std::vector<std::uint32_t>{4}));
    // Before a native is registered, a declared behaviour points at its library's default
    // implementation.
    EXPECT_EQ(b->impl, lib->defaultBehaviour);
    // Relocation: the record the section's offset names, in the image.
    EXPECT_EQ(LE_load32(images.back().data() + b->offset + 4), IdOf(1002));
    EXPECT_EQ(r.FindFunction(IdOf(1005))->resultSize, 12);
    // Whole-id compare: same number, another low half.
    EXPECT_EQ(r.FindBehaviour(IdOf(1002) | 1), nullptr);
    // 1002 lies in the library's range but is a behaviour, so the lookup for another kind finds
    // nothing.
    EXPECT_EQ(r.FindEntityClass(IdOf(1002)), nullptr);
}

TEST_F(EngineTest, ImageWithoutSectionsRegistersEmpty) {
    BehaviourLibrary* lib = Register("library 5 9\n");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->entityClasses.empty() && lib->eventTypes.empty() && lib->behaviours.empty() &&
                lib->functions.empty());
}

TEST_F(EngineTest, ReRegisteringReplacesAndOverlapsSearchTheHeadOnly) {
    BehaviourLibrary* first = Register("library 100 120\n behaviour 110\n");
    // The low number 90 lies outside 100..120, so this library is added at the head instead of
    // replacing the first one. 118 is beyond its end at 115 and still reaches the first.
    BehaviourLibrary* overlapping = Register("library 90 115\n behaviour 112\n");
    BehaviourRegistry& r = BehaviourRegistry::Get();
    // 110 lies in both ranges: only the head (the later one) is searched.
    EXPECT_EQ(r.FindLibrary(110), overlapping);
    EXPECT_EQ(r.FindBehaviour(IdOf(110)), nullptr);
    EXPECT_EQ(r.FindLibrary(118), first);
    // An image whose low number lies in a registered range replaces the first
    // library that holds it: here the overlapping one at the head.
    BehaviourLibrary* replacement = Register("library 100 101\n");
    EXPECT_EQ(r.FindLibrary(100), replacement);
    EXPECT_EQ(r.FindBehaviour(IdOf(112)), nullptr);
    // With the head now covering only 100..101, the search for 110 reaches the first library
    // again. 92 was covered by the replaced library alone.
    EXPECT_NE(r.FindBehaviour(IdOf(110)), nullptr);
    EXPECT_EQ(r.FindLibrary(92), nullptr);
    r.Unregister(images.back().data(), images.back().size());
    EXPECT_EQ(r.FindLibrary(100), first);
}

TEST_F(EngineTest, NativeRegistrationAndUnregisteredReport) {
    BehaviourLibrary* lib = Register("library 7 8\n behaviour 7\n behaviour 7:1\n function 8\n");
    // Ids are logged in decimal: 7 * 65536 = 458752, and 7:1 adds 1 in the low half.
    lib->ReportUnregistered();
    EXPECT_EQ(host.logs, (std::vector<std::string>{
                             "Unregistered behaviours in behaviour library 7:\n", "    458752\n",
                             "    458753\n", "Unregistered functions in behaviour library 7:\n",
                             "    524288\n"}));
    struct Nothing : BehaviourImpl {
        void Activate(BehaviourActivation*, std::uint32_t) override {}
    } impl;
    struct NoFunction : FunctionImpl {
        void Evaluate(const void* const*, void*, std::uint32_t, std::uint32_t) override {}
    } function;
    EXPECT_TRUE(lib->RegisterBehaviour(IdOf(7), &impl));
    EXPECT_TRUE(lib->RegisterBehaviour(IdOf(7) | 1, &impl));
    EXPECT_TRUE(lib->RegisterFunction(IdOf(8), &function));
    // 9 was not declared by this library, so the registration is refused.
    EXPECT_FALSE(lib->RegisterFunction(IdOf(9), &function));
    host.logs.clear();
    lib->ReportUnregistered();
    EXPECT_TRUE(host.logs.empty());
}

TEST_F(EngineTest, UnregisteredBehaviourLogsAndLeavesNoActivation) {
    Register("library 7 8\n behaviour 7\n");
    ActivationSlot slot = 0;
    // Failure must leave the slot at 0 and take no block from the activation pool.
    EXPECT_EQ(root.ActivateBehaviour(&slot, IdOf(7), 0, &context, 0), nullptr);
    EXPECT_TRUE(host.Logged("OXAENGINE: Attempt to activate an unregistered behaviour\n"));
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(BehaviourRegistry::Get().activationPool->FreeCount(), 15u);
}

// Damages one field of a compiled image.
struct Damage {
    const char* what;
    std::size_t at; // from the image's start; SIZE_MAX: truncate to `value` bytes
    // The number written at `at`, or the new image size when truncating.
    std::uint32_t value;
    // 2 writes 16 bits, other widths 32 bits; truncations ignore it.
    int width;
};

TEST_F(EngineTest, MalformedImagesAreRefusedAndChangeNothing) {
    const bytewrite::Bytes good = behavecomp::CompileLibrary(kCamera);
    // Section offsets count from this data offset. The table starts at byte 76 with 8 bytes per
    // entry, the offset in the second half, so entry 0's offset is at 80 and the end marker after
    // four sections at 76 + 32 = 108.
    const std::uint32_t data = LE_load32(good.data() + 16);
    // Section order from the compiler: 16002, 16003, 16004, 16005.
    auto section = [&](int i) { return data + LE_load32(good.data() + 80 + 8 * i); };
    // A section starts with a 4-byte count and one 4-byte offset per record. The first record is
    // therefore at 8 with one entity or event, and at 12 with two behaviours or functions.
    const Damage cases[] = {
        {"truncated header", SIZE_MAX, 60, 0},
        {"truncated records", SIZE_MAX, std::uint32_t(good.size() - 3), 0},
        {"empty range", 12, 2000, 2},
        {"section table without end", 76 + 8 * 4, 12345, 4},
        {"section outside the image", 80, 0x7FFFFFF0, 4},
        {"data offset outside the image", 16, 0xFFFFFF00, 4},
        {"entity count too large", section(0), 1000, 4},
        {"entity record size too small", section(0) + 8 + 12, 8, 2},
        {"more than 256 attributes", section(0) + 8 + 14, 300, 2},
        {"attribute larger than 256 bytes", section(0) + 8 + 24, 4096, 4},
        {"event record size past the end", section(1) + 8 + 8, 60000, 2},
        {"behaviour offset outside", section(2) + 4, 0x00FFFFFF, 4},
        {"behaviour value counts past the end", section(2) + 12 + 28, 5000, 2},
        {"function count too large", section(3), 0x40000000, 4},
        {"function result too large", section(3) + 12 + 26, 1000, 2},
    };
    // Its range holds 1000, the low number of most damaged images. An image accepted by mistake
    // would replace it, so an unchanged head shows that refusal comes before replacement.
    Register("library 1000 1000\n behaviour 1000\n");
    BehaviourLibrary* before = BehaviourRegistry::Get().Head();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        bytewrite::Bytes bad = good;
        if (d.at == SIZE_MAX)
            bad.resize(d.value);
        else if (d.width == 2)
            bytewrite::Put16(bad, d.at, d.value);
        else
            bytewrite::Put32(bad, d.at, d.value);
        host.logs.clear();
        EXPECT_EQ(BehaviourRegistry::Get().RegisterImage(bad.data(), bad.size()), nullptr);
        ASSERT_FALSE(host.logs.empty());
        EXPECT_NE(host.logs[0].find("OXAENGINE: BehaviourLibrary::Build - "), std::string::npos);
        EXPECT_EQ(BehaviourRegistry::Get().Head(), before);
    }
}

TEST_F(EngineTest, PoolsComeFromTheHostWithTheirTagsAndRefuseWhenEmpty) {
    EXPECT_EQ(host.tags["CMemoryPool object"], 15 + 2 + 15 + 8 + 3 + 40);
    EXPECT_GT(host.tags["CCircularMemoryPool data"], 0);
    CMemoryPool* pool = CMemoryPool::Create(16, 2);
    void* a = pool->Alloc();
    void* b = pool->Alloc();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool->Alloc(), nullptr);
    EXPECT_TRUE(host.Logged("CMemoryPool::Alloc - all 2 blocks"));
    // Both blocks are in use, so the one freed here is the only one the next Alloc can return.
    pool->Free(a);
    EXPECT_EQ(pool->Alloc(), a);
    int foreign;
    pool->Free(&foreign);
    EXPECT_TRUE(host.Logged("CMemoryPool::Free - not a used block"));
    CMemoryPool::Destroy(pool);
    // The registry's pools and the engine must be released before the check that no host memory is
    // live.
    BehaviourRegistry::Get().FreePools();
    OXAENGINE_Stop();
    EXPECT_TRUE(host.live.empty());
}

TEST_F(EngineTest, CircularScratchWrapsOnFourByteSteps) {
    // Sizes round up to 4: 5 bytes move the offset to 8, 20 more to 28. Another 8 would end at 36,
    // past 32, so that request starts again at 0; 33 can never fit.
    CCircularMemoryPool* ring = CCircularMemoryPool::Create(32);
    const std::uint8_t* base = ring->Data();
    EXPECT_EQ(ring->Alloc(5), base);
    EXPECT_EQ(ring->Offset(), 8u);
    EXPECT_EQ(ring->Alloc(20), base + 8);
    EXPECT_EQ(ring->Offset(), 28u);
    EXPECT_EQ(ring->Alloc(8), base); // does not fit behind 28
    EXPECT_EQ(ring->Alloc(33), nullptr);
    CCircularMemoryPool::Destroy(ring);
}

} // namespace

/*
 * Tests loading a skeleton from an object image: finding bones by name, refusing bad records and
 * sharing the static pose and skinning buffers. Load() binds the record and takes a reference on
 * the buffers, Unload() or the destructor gives it back, and the buffers go with the last
 * reference. Their address is also published as a symbol, which the tests check beside the
 * pointer. The fixture is used as it comes, so a test that wants a start-up reservation calls
 * InitMaxBones() itself.
 */
#include "anim_fixture.h"
#include "elfwrite/elfwrite.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/resolver.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/symbol_pool.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Skeletons = AnimRuntime;

// Returns the published address of the skin buffer. Callers that only ask whether the symbol
// exists ignore the result and read found.
Addr32 Published(bool& found) {
    return ZQGL::GetSymbolPool().Find("ZQGLAnimationBuffer", found);
}

} // namespace

TEST_F(Skeletons, FindBoneAnswersMinusTwoMinusOneOrTheIndex) {
    CSkeleton empty;
    EXPECT_EQ(empty.FindBone("b1"), -2);

    CSkeleton s;
    ASSERT_TRUE(s.Load(Image(animwrite::WriteSkeleton(TestSkeleton(12))), -1));
    EXPECT_STREQ(s.GetName(), "skel");
    EXPECT_EQ(s.FindBone("b0"), 0);
    EXPECT_EQ(s.FindBone("b11"), 11);
    EXPECT_EQ(s.FindBone("b12"), -1);
    EXPECT_EQ(s.FindBone("hips"), -1);
    // "skel." and the name must fit 64 bytes with the terminator.
    EXPECT_EQ(s.FindBone(std::string(58, 'x').c_str()), -1);
    // Both lengths answer -1, for different reasons: 5 + 58 + 1 = 64 bytes fit and no bone has
    // that name, while 59 makes 65 and cannot be looked up at all.
    EXPECT_EQ(s.FindBone(std::string(59, 'x').c_str()), -1);
}

// The collision templates name bones of the registered player skeleton.
TEST_F(Skeletons, TheCollisionLibraryFindsBonesOfThePlayerSkeleton) {
    CSkeleton s;
    ASSERT_TRUE(s.Load(Image(animwrite::WriteSkeleton(TestSkeleton(12))), -1));
    // Starts at a value no lookup gives, so the 7 below can only have come from the resolver.
    int bone = -5;
    EXPECT_FALSE(BODYCOLL_ResolveName(0, "b7", &bone, nullptr)) << "no player skeleton yet";
    ANIM_SetPlayerSkeleton(&s);
    EXPECT_TRUE(BODYCOLL_ResolveName(0, "b7", &bone, nullptr));
    EXPECT_EQ(bone, 7);
    EXPECT_FALSE(BODYCOLL_ResolveName(0, "b12", &bone, nullptr));
    // The registration is global and s is a local, so it has to be withdrawn before s is
    // destroyed.
    ANIM_SetPlayerSkeleton(nullptr);
    EXPECT_FALSE(BODYCOLL_ResolveName(0, "b7", &bone, nullptr));
}

TEST_F(Skeletons, LongBoneNamesUpToTheBufferAreFound) {
    auto spec = TestSkeleton(2);
    spec.bones[1].name = std::string(58, 'n'); // "skel." + 58 = 63 characters
    CSkeleton s;
    ASSERT_TRUE(s.Load(Image(animwrite::WriteSkeleton(spec)), -1));
    EXPECT_EQ(s.FindBone(spec.bones[1].name.c_str()), 1);
}

TEST_F(Skeletons, BuffersReservedForFiftyServeFortyAndAreReplacedForSixty) {
    // The heap is brought up before the first measurement, so that its own set-up does not disturb
    // the balance checked at the end.
    MEM_ensureinit();
    const std::int32_t before = HEAP_totalfree(0);
    bool found = false;
    CSkeleton::InitMaxBones(50);
    EXPECT_EQ(CSkeleton::GetAllocatedBones(), 50);
    EXPECT_EQ(CSkeleton::GetReservedBones(), 50);
    // Reserving is not loading: the capacity stays 0 until a skeleton binds, and then becomes that
    // skeleton's 40 while the reservation remains 50.
    EXPECT_EQ(CSkeleton::GetBufferCapacity(), 0);
    CFMatrix4* reserved = CSkeleton::GetSkinBuffer();
    EXPECT_EQ(Published(found), ARENA_toaddr(reserved));
    EXPECT_TRUE(found);

    CSkeleton forty, sixty;
    ASSERT_TRUE(forty.Load(Image(animwrite::WriteSkeleton(TestSkeleton(40, "forty"))), -1));
    EXPECT_EQ(CSkeleton::GetSkinBuffer(), reserved);
    EXPECT_EQ(CSkeleton::GetBufferCapacity(), 40);
    EXPECT_EQ(CSkeleton::GetReservedBones(), 50);

    // 60 bones do not fit the 50 reserved, so the buffers are replaced and the reservation drops
    // to 0. The new address must take the place of the old one under the same symbol, which is why
    // the pool still counts one entry.
    ASSERT_TRUE(sixty.Load(Image(animwrite::WriteSkeleton(TestSkeleton(60, "sixty"))), -1));
    EXPECT_EQ(CSkeleton::GetAllocatedBones(), 60);
    EXPECT_EQ(CSkeleton::GetReservedBones(), 0);
    EXPECT_EQ(Published(found), ARENA_toaddr(CSkeleton::GetSkinBuffer()));
    EXPECT_EQ(ZQGL::GetSymbolPool().Count(), 1u);
    // One reference from InitMaxBones() and one from each loaded skeleton.
    EXPECT_EQ(CSkeleton::GetBufferReferences(), 3);

    forty.Unload();
    sixty.Unload();
    EXPECT_NE(CSkeleton::GetSkinBuffer(), nullptr); // the start-up reference holds them
    CSkeleton::ReleaseBuffers();
    EXPECT_EQ(CSkeleton::GetSkinBuffer(), nullptr);
    Published(found);
    EXPECT_FALSE(found);
    // The start-up reference has already been given back, so a second call must not take the count
    // below 0.
    CSkeleton::ReleaseBuffers(); // once only
    EXPECT_EQ(CSkeleton::GetBufferReferences(), 0);
    // The images and the symbol pool also live on the heap, so they are freed here for the totals
    // to match. Clearing the list afterwards keeps the fixture from freeing the same images again.
    for (std::uint8_t* image : images_)
        HEAP_free(image);
    images_.clear();
    ZQGL::GetSymbolPool().Destroy();
    EXPECT_EQ(HEAP_totalfree(0), before);
}

TEST_F(Skeletons, ASkeletonAloneHoldsTheBuffersWhileItIsLoaded) {
    bool found = false;
    {
        CSkeleton s;
        ASSERT_TRUE(s.Load(Image(animwrite::WriteSkeleton(TestSkeleton(8))), -1));
        EXPECT_EQ(CSkeleton::GetAllocatedBones(), 8);
        Published(found);
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(CSkeleton::GetSkinBuffer(), nullptr);
    Published(found);
    EXPECT_FALSE(found);
    // With only the start-up reference left, ReleaseBuffersNow(true) must leave no buffer behind.
    CSkeleton::InitMaxBones(10);
    CSkeleton::ReleaseBuffersNow(true);
    EXPECT_EQ(CSkeleton::GetSkinBuffer(), nullptr);
}

TEST_F(Skeletons, BindingFillsTheDefaultPoseAndItsSkinningMatrices) {
    CSkeleton s;
    const auto spec = TestSkeleton(6);
    ASSERT_TRUE(s.Load(Image(animwrite::WriteSkeleton(spec)), -1));
    ASSERT_TRUE(s.IsBound());
    const ZQGLAnim::SQT* pose = CSkeleton::GetDefaultPose();
    EXPECT_EQ(pose[5].translation[1], spec.bones[5].translation[1]);
    EXPECT_EQ(pose[5].rotation.x, spec.bones[5].rotation[0]);
    std::vector<CFMatrix4> expected(6);
    // Built from the same record and pose that binding used, so the comparison below can be exact.
    ZQGLAnim::BuildSkinMatrices(s.GetRecord(), pose, expected.data(), nullptr);
    for (int i = 0; i < 6; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(CSkeleton::GetSkinBuffer()[i].m[r][c], expected[std::size_t(i)].m[r][c]);
    // The skinning matrices are transposed: the bind translation sits in column 3.
    EXPECT_NE(CSkeleton::GetSkinBuffer()[5].m[1][3], 0.0f);
    // Spoils one element to show that GetPose() writes the matrices anew and does not just hand
    // back the buffer.
    CSkeleton::GetSkinBuffer()[0].m[0][0] = 99;
    EXPECT_EQ(s.GetPose(0, 0, 0), CSkeleton::GetSkinBuffer());
    EXPECT_EQ(CSkeleton::GetSkinBuffer()[0].m[0][0], expected[0].m[0][0]);
}

TEST_F(Skeletons, MalformedRecordsAreRefusedUnbound) {
    struct Case {
        const char* what;
        std::function<void(animwrite::SkeletonSpec&)> damage;
        const char* report;
    };
    // Each entry damages a good 8-bone record in one way and names part of the expected report. A
    // count of 200 passes the range check and fails on the record's size instead. The short size,
    // 16 + 112 * 7 = 800 bytes, has room for seven of the eight bones, and mirror 8 is the first
    // index past the last bone, 7.
    const Case cases[] = {
        {"no bones", [](auto& s) { s.countField = 0; }, "bad bone count"},
        {"257 bones", [](auto& s) { s = TestSkeleton(257); }, "bad bone count"},
        {"more bones than the record holds", [](auto& s) { s.countField = 9; },
         "overrun the record"},
        {"a count beyond the image", [](auto& s) { s.countField = 200; }, "overrun the record"},
        {"a short declared size", [](auto& s) { s.symbolSize = 16 + 112 * 7; }, "overrun"},
        {"a parent after its bone", [](auto& s) { s.bones[3].parent = 5; }, "parent"},
        {"a parent that is itself", [](auto& s) { s.bones[3].parent = 3; }, "parent"},
        {"a parent below -1", [](auto& s) { s.bones[0].parent = -2; }, "parent"},
        {"a mirror out of range", [](auto& s) { s.bones[2].mirror = 8; }, "mirror"},
        {"stretch outside the image", [](auto& s) { s.rawStretchWord = 0xFFFFFF00u; },
         "stretch values"},
        {"a chain of 21 bones",
         [](auto& s) {
             // Each parent still comes before its bone, so the parent check passes and only the
             // length of the chain is wrong.
             s = TestSkeleton(21);
             for (int i = 1; i < 21; ++i)
                 s.bones[std::size_t(i)].parent = i - 1;
         },
         "longer than 20"},
    };
    for (const Case& c : cases) {
        auto spec = TestSkeleton(8);
        c.damage(spec);
        // Drops the text of the case before, so that a match below belongs to this one.
        ClearPrinted();
        CSkeleton s;
        EXPECT_FALSE(s.Load(Image(animwrite::WriteSkeleton(spec)), -1)) << c.what;
        EXPECT_FALSE(s.IsBound()) << c.what;
        EXPECT_EQ(s.GetRecord(), nullptr) << c.what;
        // A refused record must not leave a reference on the buffers; with no other skeleton
        // loaded, there is no buffer at all.
        EXPECT_EQ(CSkeleton::GetSkinBuffer(), nullptr) << c.what;
        EXPECT_NE(Printed().find("CSkeleton::Bind - skeleton \"skel\" refused"), std::string::npos)
            << c.what;
        EXPECT_NE(Printed().find(c.report), std::string::npos) << c.what << ": " << Printed();
        EXPECT_EQ(s.GetPose(0, 0, 0), nullptr) << c.what;
    }
    // A chain of exactly 20 is fine.
    auto spec = TestSkeleton(20);
    for (int i = 1; i < 20; ++i)
        spec.bones[std::size_t(i)].parent = i - 1;
    CSkeleton s;
    EXPECT_TRUE(s.Load(Image(animwrite::WriteSkeleton(spec)), -1));
}

TEST_F(Skeletons, AnObjectWithoutASkeletonOrRefusedByTheLoaderBindsNothing) {
    CSkeleton s;
    std::vector<std::uint8_t> junk(64, 0x5A);
    // Load() fails, yet the image stays attached: FindBone() answers -1 and not -2. Loading null
    // afterwards detaches it, and the answer goes back to -2.
    EXPECT_FALSE(s.Load(Image(junk), -1));
    EXPECT_FALSE(s.IsBound());
    EXPECT_EQ(s.FindBone("b0"), -1); // an object, but no bone of that name
    EXPECT_FALSE(s.Load(nullptr, -1));
    EXPECT_EQ(s.FindBone("b0"), -2);
}

TEST_F(Skeletons, ARecordOffAWordBoundaryIsRefused) {
    auto spec = TestSkeleton(4);
    spec.stretch = {1, 1, 1, 1}; // bytes after the record, so the moved record stays in its section
    auto bytes = animwrite::WriteSkeleton(spec);
    const auto symtab = elfwrite::ReadSectionHeader(bytes, elfwrite::FindSection(bytes, ".symtab"));
    // Entry 2 of the symbol table, whose value field lies 4 bytes in. The index depends on the
    // order in which WriteSkeleton() emits its symbols.
    const std::uint32_t value = symtab.offset + 2 * elfwrite::SYM_SIZE + 4; // the "Skeleton" symbol
    // Moving the symbol by 2 bytes leaves the record's content alone and only puts its address off
    // the 4-byte boundary.
    elfwrite::WriteWord(bytes, value, elfwrite::ReadWord(bytes, value) + 2);
    CSkeleton s;
    EXPECT_FALSE(s.Load(Image(bytes), -1));
    EXPECT_NE(Printed().find("not on a word boundary"), std::string::npos) << Printed();
}

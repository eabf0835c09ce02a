/*
 * Checks how a prop gets its matrices, both as a rigid piece carried by a bone and as a skinned
 * part with several bones. A prop is bound to a skeleton, its attachment holds a parent bone and
 * an offset, and GetMatrices() combines them on request. The fixture keeps a 10-bone skeleton, a
 * single part on it to act as parent, and one rigid prop skeleton; both skeletons hold references
 * on the static buffers of CSkeleton.
 */
#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/prop_part.h"
#include "lib/anim/skeleton.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares with an absolute tolerance of 1e-5 an element, so rounding in a matrix product does not
// count as a difference.
bool Same(const CFMatrix4& a, const CFMatrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a.m[r][c] - b.m[r][c]) > 1e-5f)
                return false;
    return true;
}

CFMatrix4 Translation(float x, float y, float z) {
    CFMatrix4 m = g_IdentityMatrix;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

class Props : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        CSkeleton::InitMaxBones(50);
        ASSERT_TRUE(skeleton.Load(Image(animwrite::WriteSkeleton(TestSkeleton(10))), -1));
        ASSERT_TRUE(parts.Init(&skeleton, 1));
        ASSERT_TRUE(rigid.InitRigid("stickProp"));
    }
    // The part array goes before the skeleton it was made on. ReleaseBuffers() comes last and
    // drops the reference that InitMaxBones() took.
    void TearDown() override {
        parts.Release();
        skeleton.Unload();
        rigid.Unload();
        CSkeleton::ReleaseBuffers();
        AnimRuntime::TearDown();
    }
    CSkeleton skeleton;
    CPropSkeleton rigid;
    CAnimPartArray parts;
};

} // namespace

TEST_F(Props, RigidPropPlacedByItsAttachment) {
    CPropAnimPart prop;
    ASSERT_TRUE(prop.Bind(&rigid, nullptr, 4));
    EXPECT_TRUE(prop.IsRigid());
    EXPECT_EQ(prop.GetIndex(), 4);
    EXPECT_EQ(prop.GetBoneCount(), 1);
    EXPECT_EQ(prop.GetAttachment(), &prop.GetEmbeddedAttachment());
    EXPECT_TRUE(Same(*prop.GetMatrices(1, 0), g_IdentityMatrix)); // no parent, no offset

    CAnimPart* parent = parts.GetItem(0);
    CAnimAttachment& at = prop.GetEmbeddedAttachment();
    at.SetParent(parent, 3);
    // Copied by value, as later GetMatrices() calls may write to the memory behind the pointer.
    const CFMatrix4 bone = *parent->GetMatrices(2, 3);
    EXPECT_TRUE(Same(*prop.GetMatrices(2, 0), bone)); // the parent bone alone
    const CFMatrix4 offset = Translation(0, 0, 2);
    // Nothing has to be told that the offset or parent changed: the next GetMatrices() takes it
    // into account.
    at.SetOffset(offset);
    EXPECT_TRUE(Same(*prop.GetMatrices(1, 0), offset.Multiply(bone)));
    // Kind 0 lands in the shared skin buffer, so its content lasts only until something else is
    // posed there. The prop's matrix is expected in it untransposed.
    CFMatrix4* skin = prop.GetMatrices(0, 0);
    ASSERT_EQ(skin, CSkeleton::GetSkinBuffer());
    EXPECT_TRUE(Same(skin[0], offset.Multiply(bone)));
    at.SetParent(nullptr, 0);
    EXPECT_TRUE(Same(*prop.GetMatrices(1, 0), offset)); // the offset alone
    EXPECT_EQ(prop.GetMatrices(3, 0), nullptr);
}

TEST_F(Props, RebindingKeepsOneBufferAcrossSkeletonKinds) {
    CPropAnimPart prop;
    ASSERT_TRUE(prop.Bind(&rigid, nullptr, 0));
    CFMatrix4* buffer = prop.GetPropMatrixBuffer();
    ASSERT_TRUE(prop.Bind(&rigid, nullptr, 1));
    EXPECT_EQ(prop.GetPropMatrixBuffer(), buffer);
    // On a skeleton with a record it is a skinned part with the embedded attachment.
    ASSERT_TRUE(prop.Bind(&skeleton, &parts, 0));
    EXPECT_FALSE(prop.IsRigid());
    EXPECT_EQ(prop.GetBoneCount(), 10);
    EXPECT_EQ(prop.GetAttachment(), &prop.GetEmbeddedAttachment());
    EXPECT_NE(prop.GetMatrices(1, 0), buffer);
    // The prop keeps its own buffer while it is bound to the skinned skeleton, so going back to a
    // rigid one gives the same address.
    ASSERT_TRUE(prop.Bind(&rigid, nullptr, 2));
    EXPECT_EQ(prop.GetMatrices(1, 0), buffer);
}

TEST_F(Props, PropSkeletonHoldsOneBufferReference) {
    // InitMaxBones() and the fixture's two skeletons already hold references, so the test compares
    // with this count and not with a fixed number.
    const int before = CSkeleton::GetBufferReferences();
    {
        CPropSkeleton s;
        EXPECT_TRUE(s.InitRigid("puck"));
        EXPECT_TRUE(s.InitRigid("puck")); // still one reference
        EXPECT_STREQ(s.GetName(), "puck");
        EXPECT_EQ(s.GetRecord(), nullptr);
        EXPECT_EQ(CSkeleton::GetBufferReferences(), before + 1);
    }
    EXPECT_EQ(CSkeleton::GetBufferReferences(), before);
}

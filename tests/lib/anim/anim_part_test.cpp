/*
 * Checks how a part turns its pose into matrices. Setters change the pose and leave the matrices
 * stale, and GetMatrices then rebuilds what its type argument asks for. Type 0 gives skinning
 * matrices in a shared buffer, type 1 the part's own global matrices, and type 2 a single bone.
 * The tests work on two parts bound to one ten-bone skeleton, whose callbacks reach the same parts
 * by index.
 */
#include "anim_fixture.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/math/mathproc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A tolerance of 0 asks for equal values, which fits where both sides run the same arithmetic on
// the same pose.
void ExpectMatrixNear(const CFMatrix4& a, const CFMatrix4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

class Parts : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        ANIM_SetPlayerScale(false);
        // Fifty bones is the room in the shared buffers, which the last test overruns with 3 + 48.
        CSkeleton::InitMaxBones(50);
        ASSERT_TRUE(skeleton.Load(Image(animwrite::WriteSkeleton(TestSkeleton(10))), -1));
        ASSERT_TRUE(array.Init(&skeleton, 2));
        part = array.GetItem(0);
    }
    // Undoes the setup in reverse: the parts let go of the skeleton before it is unloaded, and the
    // base fixture frees its image after that.
    void TearDown() override {
        ANIM_SetPlayerScale(false);
        array.Release();
        skeleton.Unload();
        CSkeleton::ReleaseBuffers();
        AnimRuntime::TearDown();
    }
    CSkeleton skeleton;
    CAnimPartArray array;
    CAnimPart* part = nullptr;
};

struct RecordingHandler : IPoseHandler {
    std::vector<int> calls; // part * 10 + type
    // Part 1 with type 3 records 13, and part 0 with type 1 records a plain 1.
    void OnPose(int p, int type, int) override { calls.push_back(p * 10 + type); }
};

} // namespace

// GetItem answers null outside 0 to 1, and property numbers 3 and 7 read as -1 instead of failing.
TEST_F(Parts, BindGivesTheDefaultPoseAndFreshState) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetIndex(), 0);
    EXPECT_EQ(array.GetItem(1)->GetIndex(), 1);
    EXPECT_EQ(array.GetItem(2), nullptr);
    EXPECT_EQ(array.GetItem(-1), nullptr);
    EXPECT_EQ(part->GetBoneCount(), 10);
    EXPECT_EQ(part->GetPoseCounter(), -1);
    EXPECT_EQ(part->GetSampleTime(), 0.0f);
    EXPECT_EQ(part->GetFlags(), std::uint32_t(CAnimPart::kFlagRootScale));
    EXPECT_EQ(std::memcmp(part->GetPose(), CSkeleton::GetDefaultPose(), 10 * sizeof(ZQGLAnim::SQT)),
              0);
    EXPECT_EQ(part->GetProperty(3), -1);
    EXPECT_EQ(part->GetProperty(7), -1);
}

TEST_F(Parts, MirroredPropertyResetsTheSampleTimeOnlyWhenItChanges) {
    part->SetSampleTime(5);
    part->SetProperty(2, 1);
    EXPECT_EQ(part->GetSampleTime(), -1.0f);
    EXPECT_EQ(part->GetProperty(2), 1);
    part->SetSampleTime(6);
    // Any mirror change sets the sample time to -1, but 7 counts as on, which it already is. The
    // time stays 6 and the property still reads back as 1.
    part->SetProperty(2, 7);
    EXPECT_EQ(part->GetSampleTime(), 6.0f);
    part->SetProperty(0, 1);
    part->SetProperty(9, 1);
    EXPECT_EQ(part->GetProperty(0), 1);
    EXPECT_EQ(part->GetProperty(1), 0);
    // Through the skeleton's property hooks, by part index.
    EXPECT_EQ(skeleton.GetCallbacks()->GetPartProperty(0, 2), 1);
    // The array holds two parts, so for part 5 a read gives -1 and a write is dropped.
    EXPECT_EQ(skeleton.GetCallbacks()->GetPartProperty(5, 2), -1);
    skeleton.GetCallbacks()->SetPartProperty(1, 1, 1);
    skeleton.GetCallbacks()->SetPartProperty(5, 1, 1);
    EXPECT_EQ(array.GetItem(1)->GetProperty(1), 1);
}

// GetMatrices refreshes the root's scale before it builds, and the pose counter rises when that
// scale really changes, not on each call.
TEST_F(Parts, FreeRootScaleFollowsTheUniformScaleAndThePlayerSwitch) {
    part->GetMatrices(1, 0);
    const int counter = part->GetPoseCounter();
    part->GetMatrices(1, 0); // (1, 1, 1) already: no change
    EXPECT_EQ(part->GetPoseCounter(), counter);
    ANIM_SetPlayerScale(true);
    part->GetMatrices(1, 0);
    // The second call finds the player scale already in the root, so two calls raise the counter
    // by one.
    part->GetMatrices(1, 0);
    EXPECT_EQ(part->GetPoseCounter(), counter + 1);
    EXPECT_EQ(part->GetPose()[0].scale[1], kPlayerRootScale);
    ANIM_SetPlayerScale(false);
    part->uniformScale = 2;
    part->GetMatrices(1, 0);
    EXPECT_EQ(part->GetPose()[0].scale[2], 2.0f);
    part->SetFlags(0); // without bit 3 the root keeps its scale
    part->uniformScale = 3;
    part->GetMatrices(1, 0);
    EXPECT_EQ(part->GetPose()[0].scale[2], 2.0f);
}

TEST_F(Parts, MatricesAreBuiltFromThePoseOnlyWhenStale) {
    EXPECT_EQ(part->GetMatrices(3, 0), nullptr);
    EXPECT_EQ(part->GetMatrices(-1, 0), nullptr);
    CFQuaternion q{0, 0.6f, 0, 0.8f};
    part->SetBoneRotation(q, 3);
    part->SetBoneTranslationXYZ(1, 2, 3, 4);
    part->SetBoneRotation(q, 10); // no such bone: ignored
    // A matrix time of -2 marks the matrices as stale; a full rebuild sets it to the sample time.
    EXPECT_EQ(part->GetMatrixTime(), -2.0f);
    CFMatrix4* global = part->GetMatrices(1, 0);
    ASSERT_EQ(global, part->GetGlobalMatrices());
    EXPECT_EQ(part->GetMatrixTime(), part->GetSampleTime());
    std::vector<CFMatrix4> expected(10);
    EXPECT_EQ(ANIM_BuildGlobalMatrices(skeleton.GetRecord(), part->GetPose(), expected.data()), 10);
    for (int i = 0; i < 10; ++i)
        ExpectMatrixNear(global[i], expected[std::size_t(i)], 0);

    // The 42 is a marker that a rebuild would overwrite.
    global[9].m[0][0] = 42; // current matrices are not rebuilt
    part->GetMatrices(1, 0);
    EXPECT_EQ(global[9].m[0][0], 42.0f);

    // One bone from its chain while stale, without touching the matrix time.
    part->SetBoneTranslationXYZ(0, 0, 0, 0);
    // Bone 9's chain is 9, 4, 1, 0, so moving the root makes its old matrix wrong. The new one
    // goes into the part's own array, yet the time stays -2 because the other bones are still old.
    CFMatrix4* one = part->GetMatrices(2, 9);
    EXPECT_EQ(one, &global[9]);
    EXPECT_EQ(part->GetMatrixTime(), -2.0f);
    CFMatrix4 chain;
    ZQGLAnim::BuildBoneGlobalMatrix(skeleton.GetRecord(), 9, part->GetPose(), &chain);
    ExpectMatrixNear(*one, chain, 0);
    EXPECT_EQ(part->GetMatrices(2, 10), nullptr);

    // Skinning matrices go to the shared buffer.
    CFMatrix4* skin = part->GetMatrices(0, 0);
    EXPECT_EQ(skin, CSkeleton::GetSkinBuffer());
    std::vector<CFMatrix4> expectedSkin(10);
    ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton.GetRecord(), part->GetGlobalMatrices(),
                                          expectedSkin.data(), nullptr);
    for (int i = 0; i < 10; ++i)
        ExpectMatrixNear(skin[i], expectedSkin[std::size_t(i)], 0);
}

TEST_F(Parts, RowScaleStretchesRowsOneAndTwoExceptForFreePlayers) {
    std::vector<CFMatrix4> plain(10);
    // Copied out because GetMatrices returns the part's own array, which the later calls build
    // over.
    std::memcpy(plain.data(), part->GetMatrices(1, 0), 10 * sizeof(CFMatrix4));
    part->rowScale = 2;
    // ResetPose leaves the matrices stale, so the next call builds them with the new row scale.
    part->ResetPose(nullptr);
    const CFMatrix4* scaled = part->GetMatrices(1, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(scaled[i].m[0][0], plain[std::size_t(i)].m[0][0]);
        EXPECT_EQ(scaled[i].m[1][1], 2 * plain[std::size_t(i)].m[1][1]);
        EXPECT_EQ(scaled[i].m[2][2], 2 * plain[std::size_t(i)].m[2][2]);
        EXPECT_EQ(scaled[i].m[3][1], plain[std::size_t(i)].m[3][1]);
    }
    ANIM_SetPlayerScale(true);
    part->ResetPose(nullptr);
    const CFMatrix4* player = part->GetMatrices(1, 0);
    // Were rowScale still applied, the factor would be 2 * kPlayerRootScale.
    EXPECT_NEAR(player[0].m[1][1], kPlayerRootScale * plain[0].m[1][1], 1e-6f);
}

TEST_F(Parts, RootSetters) {
    part->SetRootRotation(0);
    const CFQuaternion& r = part->GetPose()[0].rotation;
    // Angle 0 is not the identity here: four halves are a turn of 120 degrees about the (1, 1, 1)
    // diagonal, which moves the axes round in a cycle.
    EXPECT_NEAR(r.x, 0.5f, 1e-6f);
    EXPECT_NEAR(r.y, 0.5f, 1e-6f);
    EXPECT_NEAR(r.z, 0.5f, 1e-6f);
    EXPECT_NEAR(r.w, 0.5f, 1e-6f);

    // The matrix's rows become (row 1, row 2, row 0) before the split.
    CFMatrix4 m;
    CFQuaternion{0, 0.6f, 0, 0.8f}.ToMatrix(m);
    m.m[3][0] = 4;
    m.m[3][1] = 5;
    m.m[3][2] = 6;
    const int counter = part->GetPoseCounter();
    part->SetRootFromMatrix(m);
    EXPECT_EQ(part->GetPoseCounter(), counter + 1);
    ZQGLAnim::SQT root = part->GetPose()[0];
    // Scale is set to 1 so that the rebuilt matrix holds rotation and translation alone, as m
    // does.
    root.scale[0] = root.scale[1] = root.scale[2] = 1;
    CFMatrix4 rebuilt;
    ZQGLAnim::SQT_BuildMatrix(root, rebuilt);
    // Row 0 of the rebuilt matrix is row 1 of m, and so on; row 3, the translation, keeps its
    // place.
    const int order[4] = {1, 2, 0, 3};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rebuilt.m[row][c], m.m[order[row]][c], 1e-5f) << row << "," << c;
}

TEST_F(Parts, ApplyMirrorKeepsTheRoot) {
    CFQuaternion q{0.1f, 0.2f, 0.3f, 0.927362f};
    part->SetBoneRotation(q, 0);
    part->SetBoneRotation(q, 1);
    part->ApplyMirror(); // not mirrored: nothing
    EXPECT_EQ(part->GetPose()[1].rotation.x, 0.1f);
    part->SetProperty(2, 1);
    // Mirroring negates x of a bone's rotation, 0.1 to -0.1, and leaves z, while bone 0 is passed
    // over.
    part->ApplyMirror();
    EXPECT_EQ(part->GetPose()[0].rotation.x, 0.1f);
    EXPECT_EQ(part->GetPose()[1].rotation.x, -0.1f);
    EXPECT_EQ(part->GetPose()[1].rotation.z, 0.3f);
}

TEST_F(Parts, ArrayPoseCallbackRoutesThroughTheHandler) {
    RecordingHandler handler;
    array.SetPoseHandler(&handler);
    EXPECT_EQ(skeleton.GetPose(1, 1, 0), array.GetItem(1)->GetGlobalMatrices());
    // Type 3 reaches the handler but has no matrices to return.
    EXPECT_EQ(skeleton.GetPose(1, 3, 0), nullptr);
    // Part 7 does not exist, yet the handler records 71, so a handler has to cope with part
    // numbers outside the array.
    EXPECT_EQ(skeleton.GetPose(7, 1, 0), nullptr);
    EXPECT_EQ(skeleton.GetPose(0, 4, 0), nullptr); // type 4 skips the handler
    EXPECT_EQ(handler.calls, (std::vector<int>{11, 13, 71}));
    array.Release();
    EXPECT_EQ(skeleton.GetCallbacks(), nullptr);
    EXPECT_EQ(skeleton.GetPose(0, 0, 0), CSkeleton::GetSkinBuffer()); // the default pose again
}

TEST_F(Parts, AttachedPartsFollowTheirParentBoneAndSkinAfterItsBones) {
    CSkeleton childSkeleton;
    ASSERT_TRUE(childSkeleton.Load(Image(animwrite::WriteSkeleton(TestSkeleton(3, "hand"))), -1));
    CAnimPartArray children;
    ASSERT_TRUE(children.Init(&childSkeleton, 1));
    CAnimPart* child = children.GetItem(0);

    RecordingHandler handler;
    array.SetPoseHandler(&handler);
    CAnimAttachment attach;
    EXPECT_EQ(attach.offset.m[0][0], 1.0f);
    // SetParent picks the bone that the child's root follows; AddParentBone lists the parent bones
    // whose skinning matrices go ahead of the child's own.
    attach.SetParent(part, 7);
    attach.AddParentBone(7);
    attach.AddParentBone(2);
    attach.AddParentBone(5);
    attach.AddParentBone(9); // a fourth is ignored
    EXPECT_EQ(attach.boneCount, 3);
    EXPECT_FALSE(attach.mask.Test(9));
    CFMatrix4 offset = g_IdentityMatrix;
    offset.m[3][1] = 10;
    attach.SetOffset(offset);
    child->SetAttachment(&attach);

    // Bone 7 hangs from bone 3, so this turn changes the matrix that the child follows and leaves
    // the parent's matrices stale. The child has to get fresh ones through the parent's callbacks.
    part->SetBoneRotation({0, 0.6f, 0, 0.8f}, 3);
    CFMatrix4* skin = child->GetMatrices(0, 0);
    ASSERT_EQ(skin, CSkeleton::GetSkinBuffer());
    EXPECT_EQ(handler.calls, (std::vector<int>{1})); // the parent was asked for its matrices

    // Root: offset x parent bone; scale from the parent bone's rows.
    const CFMatrix4& m = part->GetGlobalMatrices()[7];
    // Translation sits in row 3, so the offset is applied first and its 10 units run along the
    // bone's own y axis.
    const CFMatrix4 n = offset.Multiply(m);
    const ZQGLAnim::SQT& root = child->GetPose()[0];
    EXPECT_NEAR(root.translation[1], n.m[3][1], 1e-4f);
    EXPECT_NEAR(root.scale[0],
                std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]),
                1e-5f);

    // Parent bones first, last added first; then the part's own.
    std::vector<CFMatrix4> parentSkin(10), ownSkin(3);
    ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton.GetRecord(), part->GetGlobalMatrices(),
                                          parentSkin.data(), nullptr);
    ZQGLAnim::BuildSkinMatricesFromGlobal(childSkeleton.GetRecord(), child->GetGlobalMatrices(),
                                          ownSkin.data(), nullptr);
    // The bones were added as 7, 2, 5 and come out as 5, 2, 7; the child's three follow from index
    // 3.
    ExpectMatrixNear(skin[0], parentSkin[5]);
    ExpectMatrixNear(skin[1], parentSkin[2]);
    ExpectMatrixNear(skin[2], parentSkin[7]);
    for (int i = 0; i < 3; ++i)
        ExpectMatrixNear(skin[3 + i], ownSkin[std::size_t(i)]);

    // Clear drops the parent and the offset flag but keeps the bone count, so boneCount does not
    // tell whether an attachment is in use.
    attach.Clear();
    EXPECT_EQ(attach.parent, nullptr);
    EXPECT_EQ(attach.boneCount, 3);
    EXPECT_EQ(attach.offsetValid, 0);
    attach.SetParent(part, 10); // no such bone
    EXPECT_EQ(attach.matrix, nullptr);
    // Released here, while the local skeleton still exists, because the fixture's TearDown knows
    // just its own array and skeleton.
    children.Release();
    childSkeleton.Unload();
}

TEST_F(Parts, AFigureTooLargeForTheSharedBufferGetsNoSkinningMatrices) {
    CSkeleton big;
    // Alone, 48 bones fit the limit of 50; the three parent bones bring the total to 51, and type
    // 0 then gives null.
    ASSERT_TRUE(big.Load(Image(animwrite::WriteSkeleton(TestSkeleton(48, "big"))), -1));
    CAnimPartArray bigArray;
    ASSERT_TRUE(bigArray.Init(&big, 1));
    CAnimAttachment attach;
    attach.SetParent(part, 1);
    attach.AddParentBone(1);
    attach.AddParentBone(2);
    attach.AddParentBone(3);
    bigArray.GetItem(0)->SetAttachment(&attach);
    EXPECT_EQ(bigArray.GetItem(0)->GetMatrices(0, 0), nullptr); // 3 + 48 > 50
    // Global matrices do not go to the shared buffer, so the limit does not touch them.
    EXPECT_NE(bigArray.GetItem(0)->GetMatrices(1, 0), nullptr);
    bigArray.Release();
    big.Unload();
}

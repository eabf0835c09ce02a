/*
 * Tests the pose functions: bone masks, default poses, blending, global and skin matrices, and
 * mirroring. Skeletons are described in code, written and linked into an object, and the record
 * found there drives the calls. Poses come from a seeded generator, so each run sees the same
 * values. Many checks compare two routes to one result, such as the whole-skeleton matrices
 * against the single-bone chain, or prefill a buffer to show which entries and fields a call
 * leaves untouched.
 */
#include "animwrite/animwrite.h"
#include "lib/platform/math/mathproc.h"
#include "lib/zqgl/anim/pose.h"
#include "support/linked_object.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ZQGLAnim;

namespace {

// A small deterministic generator for test poses.
struct Lcg {
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps at 32 bits, as the generator needs. The low eight bits are dropped
    // because they repeat soonest, and the remaining 24 fit a float exactly: 0x800000 in the range
    // -1 to 1 gives 0.
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    }
};

CFQuaternion RandomRotation(Lcg& g) {
    // Braces evaluate the four calls from left to right, which keeps the sequence the same on
    // every compiler; function arguments in parentheses would not promise that order.
    CFQuaternion q{g.Next(-1, 1), g.Next(-1, 1), g.Next(-1, 1), g.Next(-1, 1)};
    return q.Normalize();
}

// Bone i hangs from bone (i - 1) / 2 ... a binary tree cut to chains of at most 20.
animwrite::SkeletonSpec TreeSkeleton(int bones) {
    animwrite::SkeletonSpec spec;
    spec.name = "tree";
    // Starts from the default seed each time, so equal bone counts give equal skeletons.
    Lcg g;
    for (int i = 0; i < bones; ++i) {
        animwrite::BoneSpec b;
        b.name = std::string("b").append(std::to_string(i));
        // The root needs its own case, since (0 - 1) / 2 truncates to 0 and would make it its own
        // parent. For the rest the parent comes first in the list: bones 3 and 4 hang from bone 1.
        b.parent = i == 0 ? -1 : (i - 1) / 2;
        b.translation[0] = g.Next(-10, 10);
        b.translation[1] = g.Next(-10, 10);
        b.translation[2] = g.Next(-10, 10);
        const CFQuaternion q = RandomRotation(g);
        b.rotation[0] = q.x;
        b.rotation[1] = q.y;
        b.rotation[2] = q.z;
        b.rotation[3] = q.w;
        b.scale[0] = 1.0f + 0.01f * float(i);
        b.bind[12] = float(i); // a bind translation to tell skinning apart
        spec.bones.push_back(b);
    }
    return spec;
}

// Owns the linked object that the skeleton record lives in. A second Link replaces it and leaves
// earlier skeleton pointers dangling, so each test links once.
class Pose : public ZqglFixture {
protected:
    const SkeletonRecord* Link(const animwrite::SkeletonSpec& spec) {
        object_ = std::make_unique<LinkedObject>(animwrite::WriteSkeleton(spec));
        return static_cast<const SkeletonRecord*>(ARENA_toptr(object_->First("Skeleton")));
    }
    void TearDown() override {
        // Released while the base fixture is still up.
        object_.reset();
        ZqglFixture::TearDown();
    }
    std::unique_ptr<LinkedObject> object_;
};

// With a tolerance of 0 the elements must be equal.
void ExpectMatrixNear(const CFMatrix4& a, const CFMatrix4& b, float tolerance = 1e-3f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// Fills the default pose first, because the fields not drawn at random, stretch and one, must
// still hold proper values. Two calls with the same skeleton and seed give the same pose.
std::vector<SQT> RandomPose(const SkeletonRecord* s, std::uint32_t seed) {
    Lcg g{seed};
    std::vector<SQT> pose(std::size_t(s->boneCount));
    FillDefaultPose(s, pose.data(), nullptr);
    for (SQT& b : pose) {
        b.rotation = RandomRotation(g);
        for (float& t : b.translation)
            t = g.Next(-5, 5);
        for (float& sc : b.scale)
            sc = g.Next(0.5f, 1.5f);
    }
    return pose;
}

} // namespace

// Bone b is bit b % 32 of word b / 32: bone 33 sets bit 1 of word 1, hence 2, and bone 255 the top
// bit of word 7. Indexes outside 0 to 255 change nothing and test false.
TEST(BoneMask, BitsByBoneAndTheTwoSetAllEntryPoints) {
    BoneMask m;
    EXPECT_EQ(&m.SetAll(false), &m);
    m.Set(0, true);
    m.Set(33, true);
    m.Set(255, true);
    m.Set(256, true); // outside the mask: ignored
    m.Set(-1, true);
    EXPECT_EQ(m.words[0], 1u);
    EXPECT_EQ(m.words[1], 2u);
    EXPECT_EQ(m.words[7], 0x80000000u);
    EXPECT_TRUE(m.Test(33));
    EXPECT_FALSE(m.Test(32));
    EXPECT_FALSE(m.Test(256));
    m.Set(33, false);
    EXPECT_FALSE(m.Test(33));
    m.SetAllBits(true);
    for (std::uint32_t w : m.words)
        EXPECT_EQ(w, 0xFFFFFFFFu);
}

// Samplers stop their bone walk at End(): one past the highest bone set.
TEST(BoneMask, EndIsOnePastTheHighestBoneSet) {
    struct Case {
        std::vector<int> bones;
        int end;
    };
    // The cases sit on both sides of word borders, such as 31 and 32. An empty mask gives 0, so a
    // walk up to End() visits no bone, and {5, 63} shows that the highest bone counts, not the
    // number of bones.
    const Case cases[] = {{{}, 0},      {{0}, 1},       {{1}, 2},   {{0, 31}, 32},
                          {{32}, 33},   {{5, 63}, 64},  {{64}, 65}, {{3, 200}, 201},
                          {{255}, 256}, {{0, 255}, 256}};
    for (const Case& c : cases) {
        BoneMask m;
        m.SetAll(false);
        for (int bone : c.bones)
            m.Set(bone, true);
        EXPECT_EQ(m.End(), c.end) << c.end;
    }
    BoneMask all;
    EXPECT_EQ(all.SetAll(true).End(), 256);
}

TEST_F(Pose, DefaultPoseTakesStretchFromTheSkeletonOnlyForWholePoses) {
    auto spec = TreeSkeleton(4);
    spec.stretch = {2, 3, 4, 5};
    const SkeletonRecord* s = Link(spec);
    ASSERT_NE(s, nullptr);
    std::vector<SQT> pose(4);
    // Zeroed so that a bone the mask leaves out can be told by its one field still being 0.
    std::memset(pose.data(), 0, 4 * sizeof(SQT));
    BoneMask mask;
    mask.SetAll(false).Set(1, true);
    mask.Set(3, true);
    FillDefaultPose(s, pose.data(), &mask);
    EXPECT_EQ(pose[0].one, 0.0f); // not selected
    EXPECT_EQ(pose[1].stretch, 3.0f);
    EXPECT_EQ(pose[3].stretch, 5.0f);
    EXPECT_EQ(pose[3].one, 1.0f);
    EXPECT_EQ(pose[3].translation[0], spec.bones[3].translation[0]);
    EXPECT_EQ(pose[3].rotation.w, spec.bones[3].rotation[3]);
    EXPECT_EQ(pose[3].scale[0], spec.bones[3].scale[0]);
    SQT one;
    GetDefaultBonePose(s, 3, &one);
    // The single-bone call gives stretch 1 although the skeleton holds 5 for this bone; its
    // rotation has the same bits as in the whole pose.
    EXPECT_EQ(one.stretch, 1.0f);
    EXPECT_EQ(std::memcmp(&one.rotation, &pose[3].rotation, sizeof one.rotation), 0);
}

// With a dot product of zero or less the blend is p - t(p + q), otherwise p + t(q - p). For q = -p
// the first form gives p, where the second would shrink to zero length at t = 0.5 and could not be
// normalised. The fourth case blends 0 and 90 degrees into 45: (0, 0, 0.354, 0.854) divided by its
// length 0.924.
TEST(QuatNlerp, BlendsAlongTheShorterWayAndNormalises) {
    struct Case {
        float t;
        CFQuaternion p, q, expected;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {0, {0, 0, 0, 2}, {0, 0, 1, 0}, {0, 0, 0, 1}},     // t = 0: p, normalised
        {1, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 0}},     // dot 0: the p - t(p + q) form
        {0.5f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, -h, h}}, // ... which heads for -q
        {0.5f, {0, 0, 0, 1}, {0, 0, h, h}, {0, 0, 0.38268343f, 0.92387953f}},
        {0.5f, {0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 1}}, // q = -p is the same rotation
    };
    for (const Case& c : cases) {
        CFQuaternion out;
        QuatNlerp(c.t, c.p, c.q, out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        // Only the size of z is compared, because at dot 0 and t = 1 the result is -q, the same
        // rotation as q.
        EXPECT_NEAR(std::fabs(out.z), std::fabs(c.expected.z), 1e-6f);
        EXPECT_NEAR(out.w, c.expected.w, 1e-6f);
    }
}

TEST_F(Pose, BlendEndsCopyEachSideAndLeaveScaleAlone) {
    const SkeletonRecord* s = Link(TreeSkeleton(6));
    std::vector<SQT> a = RandomPose(s, 1), b = RandomPose(s, 2);
    for (float w : {0.0f, 1.0f}) {
        // A third random pose, so that scale and stretch left alone differ from a write of either
        // source's scale.
        std::vector<SQT> out = RandomPose(s, 3);
        const std::vector<SQT> before = out;
        BlendPoses(6, w, a.data(), b.data(), out.data(), nullptr);
        const std::vector<SQT>& src = w == 0 ? a : b;
        for (int i = 0; i < 6; ++i) {
            // The blend may return the negated quaternion, which is the same rotation. The sign of
            // w decides which of the two to compare with.
            const float sign = src[i].rotation.w * out[i].rotation.w < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(out[i].rotation.x, sign * src[i].rotation.x, 1e-6f);
            EXPECT_NEAR(out[i].rotation.w, sign * src[i].rotation.w, 1e-6f);
            EXPECT_FLOAT_EQ(out[i].translation[2], src[i].translation[2]);
            EXPECT_EQ(out[i].scale[0], before[i].scale[0]);
            EXPECT_EQ(out[i].stretch, before[i].stretch);
        }
    }
    // In place on A with a mask: unselected bones keep A.
    BoneMask mask;
    mask.SetAll(false).Set(2, true);
    // The blend overwrites a, so the expected midpoint needs this copy.
    const std::vector<SQT> keep = a;
    BlendPoses(6, 0.5f, a.data(), b.data(), a.data(), &mask);
    EXPECT_EQ(std::memcmp(&a[1], &keep[1], sizeof(SQT)), 0);
    EXPECT_FLOAT_EQ(a[2].translation[0], (keep[2].translation[0] + b[2].translation[0]) / 2);
}

// Builds each matrix in two ways: once for the whole skeleton and once by walking one bone's
// chain. The longest walk here has five links, 49, 24, 11, 5, 2, 0, and the tolerance allows for
// rounding along it.
TEST_F(Pose, GlobalMatricesEqualTheOneBoneChainWithoutStretch) {
    const SkeletonRecord* s = Link(TreeSkeleton(50));
    for (std::uint32_t seed : {7u, 8u, 9u}) {
        const std::vector<SQT> pose = RandomPose(s, seed);
        std::vector<CFMatrix4> global(50);
        BuildGlobalMatrices(s, pose.data(), global.data(), nullptr);
        for (int i = 0; i < 50; ++i) {
            CFMatrix4 one;
            BuildBoneGlobalMatrix(s, i, pose.data(), &one);
            ExpectMatrixNear(global[std::size_t(i)], one);
        }
    }
    // The root's chain is its own local matrix.
    const std::vector<SQT> pose = RandomPose(s, 4);
    CFMatrix4 root, local;
    BuildBoneGlobalMatrix(s, 0, pose.data(), &root);
    SQT_BuildMatrix(pose[0], local);
    // No parent product takes part for the root, so no rounding difference is allowed.
    ExpectMatrixNear(root, local, 0);
}

namespace {
int gProducts = 0;
// Counts the calls and passes them on, so the matrices still come out right while it is installed.
void CountingProduct(CFMatrix4* out, const CFMatrix4* a, const CFMatrix4* b) {
    ++gProducts;
    MATH_matrixmultiplyhook(out, a, b);
}
} // namespace

TEST_F(Pose, StretchMasksAndTheReplaceableProduct) {
    const SkeletonRecord* s = Link(TreeSkeleton(3));
    std::vector<SQT> pose = RandomPose(s, 5);
    pose[1].stretch = 2;
    std::vector<CFMatrix4> global(3);
    // The product is a global function pointer. It is put back straight after the counted call,
    // before the later builds and other tests use it.
    const auto saved = gpMatrixMultiply;
    gpMatrixMultiply = CountingProduct;
    gProducts = 0;
    BuildGlobalMatrices(s, pose.data(), global.data(), nullptr);
    gpMatrixMultiply = saved;
    EXPECT_EQ(gProducts, 2); // one per bone with a parent

    CFMatrix4 local;
    SQT_BuildMatrix(pose[1], local);
    // Stretch doubles column 0 of the upper three rows, the x that each local axis contributes in
    // the parent's space. Row 3, the translation, is left as it is.
    for (int r = 0; r < 3; ++r)
        local.m[r][0] *= 2;
    ExpectMatrixNear(global[1], local.Multiply(global[0]));

    // A parent outside the mask contributes what its entry holds.
    std::vector<CFMatrix4> partial(3, g_IdentityMatrix);
    // Bone 0 is not selected, so its matrix is not rebuilt and bone 2 inherits this 100. A caller
    // with a mask must therefore supply valid matrices for unselected parents.
    partial[0].m[3][0] = 100;
    BoneMask mask;
    mask.SetAll(false).Set(2, true);
    BuildGlobalMatrices(s, pose.data(), partial.data(), &mask);
    SQT_BuildMatrix(pose[2], local);
    ExpectMatrixNear(partial[2], local.Multiply(partial[0]));
    EXPECT_EQ(partial[1].m[3][0], 0.0f); // untouched identity
}

TEST_F(Pose, SkinMatricesAreBindTimesGlobalTransposedAndAMaskStillRefreshesGlobals) {
    const SkeletonRecord* s = Link(TreeSkeleton(5));
    const std::vector<SQT> pose = RandomPose(s, 6);
    // The skin buffer starts as identity, which shows that unselected bones are written too. They
    // receive the plain global matrix, neither multiplied by the bind matrix nor transposed, so
    // such entries cannot serve for skinning.
    std::vector<CFMatrix4> global(5), skin(5, g_IdentityMatrix);
    BuildGlobalMatrices(s, pose.data(), global.data(), nullptr);
    BoneMask mask;
    mask.SetAll(false).Set(3, true);
    BuildSkinMatrices(s, pose.data(), skin.data(), &mask);
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            CFMatrix4 expected = s->Bone(3).bind.Multiply(global[3]);
            CFMatrix4 t;
            MATH_transpose(&expected, &t);
            ExpectMatrixNear(skin[3], t);
        } else {
            ExpectMatrixNear(skin[std::size_t(i)], global[std::size_t(i)], 0);
        }
    }
}

TEST_F(Pose, MirrorCases) {
    auto spec = TreeSkeleton(5);
    spec.bones[1].mirror = 2; // a left-right pair; the others lie on the centre line
    spec.bones[2].mirror = 1;
    const SkeletonRecord* s = Link(spec);
    const std::vector<SQT> original = RandomPose(s, 10);

    // Self-mirrored bones twice in place: back where they were.
    std::vector<SQT> twice = original;
    MirrorPose(s, twice.data(), twice.data(), true, nullptr);
    MirrorPose(s, twice.data(), twice.data(), true, nullptr);
    // Exact bits can be asked for, since negating a float twice restores it and the pair is
    // exchanged back.
    EXPECT_EQ(std::memcmp(twice.data(), original.data(), 5 * sizeof(SQT)), 0);

    // In place with keep-root: pairs exchange, everything negates x, y of the
    // rotation and z of the translation.
    std::vector<SQT> once = original;
    MirrorPose(s, once.data(), once.data(), true, nullptr);
    // Each entry names the bone written and the bone its values come from. In place, a pair has to
    // be read in full before either side is written, or one half would be lost.
    const struct { int to, from; } moves[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 4}};
    for (auto m : moves) {
        const SQT& d = once[std::size_t(m.to)];
        const SQT& o = original[std::size_t(m.from)];
        EXPECT_EQ(d.rotation.x, -o.rotation.x);
        EXPECT_EQ(d.rotation.y, -o.rotation.y);
        EXPECT_EQ(d.rotation.z, o.rotation.z);
        EXPECT_EQ(d.translation[2], -o.translation[2]);
        EXPECT_EQ(d.translation[0], o.translation[0]);
        EXPECT_EQ(d.scale[0], original[std::size_t(m.to)].scale[0]); // scale stays
    }

    // Into another buffer, turning the root: the same moves with the scale,
    // then the root's half turn about y.
    std::vector<SQT> other(5);
    // Zeroed to show that stretch is not written, while scale does come over from the partner in
    // this form.
    std::memset(other.data(), 0, 5 * sizeof(SQT));
    MirrorPose(s, original.data(), other.data(), false, nullptr);
    EXPECT_EQ(other[2].scale[1], original[1].scale[1]);
    EXPECT_EQ(other[2].translation[2], -original[1].translation[2]);
    EXPECT_EQ(other[2].stretch, 0.0f);
    // Mirroring makes (x, y, z, w) into (-x, -y, z, w); the half turn (0, 1, 0, 0) multiplied on
    // its left then gives (z, w, x, y). The translation goes from (x, y, -z) to (-x, y, z), so its
    // z is back at the original sign.
    const CFQuaternion r = original[0].rotation;
    EXPECT_EQ(other[0].rotation.x, r.z);
    EXPECT_EQ(other[0].rotation.y, r.w);
    EXPECT_EQ(other[0].rotation.z, r.x);
    EXPECT_EQ(other[0].rotation.w, r.y);
    EXPECT_EQ(other[0].translation[0], -original[0].translation[0]);
    EXPECT_EQ(other[0].translation[2], original[0].translation[2]);

    // The turned root mirrors world points x -> -x: compare the root's matrix.
    CFMatrix4 before, after;
    SQT_BuildMatrix(original[0], before);
    SQT_BuildMatrix(other[0], after);
    const CFVector3 p{1, 2, 3};
    const CFVector3 a = before.TransformVector3(p);
    // The bone's own points are reflected in z while the result is reflected in x, so (1, 2, 3) is
    // compared with (1, 2, -3).
    const CFVector3 b = after.TransformVector3({p.x, p.y, -p.z});
    EXPECT_NEAR(b.x, -a.x, 1e-4f);
    EXPECT_NEAR(b.y, a.y, 1e-4f);
    EXPECT_NEAR(b.z, a.z, 1e-4f);
}

// The glass's bones and ripples from a bone file of our own: which bones a
// ripple reaches, how far they go out, and what bad files leave.
#include "cmn/render_zqgl/glass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bone {
    std::string name;
    float x, z, nx, nz;
    std::uint32_t group;
};

std::vector<std::uint8_t> BoneFile(const std::vector<Bone>& bones) {
    std::vector<std::uint8_t> out(4 + 60 * bones.size(), 0);
    out[0] = std::uint8_t(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        std::uint8_t* r = out.data() + 4 + 60 * i;
        std::memcpy(r, bones[i].name.c_str(), bones[i].name.size());
        const float v[7] = {bones[i].x, 0, bones[i].z, bones[i].nx, 0, bones[i].nz, 0};
        std::memcpy(r + 32, v, 24);
        std::memcpy(r + 56, &bones[i].group, 4);
    }
    return out;
}

// The +z end's glass (group 0) every 240 from x = -840 to 840, the +x side's
// (group 6) from z = 0 to 720, and the root.
std::vector<Bone> Rink() {
    std::vector<Bone> bones = {{"glass_root", 0, 0, 0, 1, 0}};
    for (int k = 0; k < 8; ++k)
        bones.push_back({"glass_end" + std::to_string(k), -840.0f + 240 * k, 4800, 0, -1, 0});
    for (int k = 0; k < 4; ++k)
        bones.push_back({"glass_side" + std::to_string(k), 2040, 240.0f * k, -1, 0, 6});
    return bones;
}

CGlassController Loaded() {
    CGlassController c;
    const std::vector<std::uint8_t> file = BoneFile(Rink());
    EXPECT_TRUE(c.LoadBones(file.data(), std::uint32_t(file.size()), nullptr, 0));
    return c;
}

int Moved(const CGlassController& c) {
    int n = 0;
    for (const SGlassBone& b : c.bones)
        n += b.displacement.x != 0 || b.displacement.z != 0;
    return n;
}

TEST(GlassBones, RootsComeFirstAndTheRingRunsByAngle) {
    const CGlassController c = Loaded();
    ASSERT_EQ(c.bones.size(), 13u);
    EXPECT_EQ(c.roots, 1);
    EXPECT_EQ(c.groups, 7);
    for (std::size_t i = 2; i < c.bones.size(); ++i)
        EXPECT_LE(c.bones[i - 1].angle, c.bones[i].angle);
    // No skeleton: no bone of a pose to move.
    for (const SGlassBone& b : c.bones)
        EXPECT_EQ(b.skeletonBone, -1);
    // Each group's skinned part holds its ring bones in file order (the end's
    // from -x to +x, the side's from z = 0 up); the root has no matrix.
    for (const SGlassBone& b : c.bones) {
        if (b.flags & 1)
            EXPECT_EQ(b.slot, -1);
        else if (b.group == 0)
            EXPECT_EQ(b.slot, int(std::lround((b.position.x + 840) / 240)));
        else
            EXPECT_EQ(b.slot, int(std::lround(b.position.z / 240)));
    }
}

TEST(GlassBones, AShortOrEmptyFileLeavesNoBones) {
    std::vector<std::uint8_t> file = BoneFile(Rink());
    CGlassController c;
    EXPECT_FALSE(c.LoadBones(file.data(), std::uint32_t(file.size() - 1), nullptr, 0));
    EXPECT_TRUE(c.bones.empty());
    EXPECT_FALSE(c.LoadBones(file.data(), 3, nullptr, 0));
    EXPECT_FALSE(c.LoadBones(nullptr, 100, nullptr, 0));
    const std::uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_TRUE(c.LoadBones(none, 4, nullptr, 0));
    EXPECT_EQ(c.NearestBone(CFVector3(0, 0, 4800)), -1);
    c.ApplyRipple(CFVector3(0, 0, 4800), 100, 500); // nothing to push, nothing breaks
    EXPECT_FALSE(c.AnyDirty());
}

TEST(GlassRipples, ARippleMovesTheBonesWithinReachOutwards) {
    const struct {
        CFVector3 at;
        int moved;
    } cases[] = {
        {{0, 0, 4800}, 4},    // the end's middle: the bones at x -360 .. 360
        {{-840, 0, 4800}, 3}, // its last bone, and the two beside it
        {{0, 0, 0}, 0},       // centre ice: the nearest bone is out of reach
        {{2040, 0, 360}, 4},  // the side's bones at z 0 .. 720
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x);
        CGlassController g = Loaded();
        g.ApplyRipple(c.at, 100, CHRGlass::kRippleRadius);
        EXPECT_EQ(Moved(g), c.moved);
        EXPECT_EQ(g.AnyDirty(), c.moved > 0);
        for (const SGlassBone& b : g.bones)
            if (b.displacement.x != 0 || b.displacement.z != 0) {
                // Away from the ice, the most at the point, a little down.
                EXPECT_LT(b.displacement.x * b.normal.x + b.displacement.z * b.normal.z, 0);
                EXPECT_LT(b.displacement.y, 0);
            }
        g.Clear();
        EXPECT_EQ(Moved(g), 0);
        EXPECT_FALSE(g.AnyDirty());
    }
}

TEST(GlassRipples, TwoRipplesOnOneGroupAddUpAndTheLastSetsTheDrop) {
    CGlassController g = Loaded();
    g.ApplyRipple(CFVector3(0, 0, 4800), 100, 500);
    const int bone = g.NearestBone(CFVector3(120, 0, 4800));
    ASSERT_GE(bone, 0);
    const float first = g.bones[std::size_t(bone)].displacement.z;
    g.ApplyRipple(CFVector3(240, 0, 4800), 50, 500);
    const SGlassBone& b = g.bones[std::size_t(bone)];
    const float c = std::cos(120 * 1.57079633f / 500);
    EXPECT_NEAR(b.displacement.z, first + c * 50, 1e-3f);
    EXPECT_NEAR(b.displacement.y, -c * 50 * 0.1f, 1e-4f);
    EXPECT_EQ(g.dirty[0], 1);
    EXPECT_EQ(g.dirty[6], 0);
}

} // namespace

// A two-bone figure posed through animation's parts (a root, and an arm one
// unit up from it), and a capsule skin over its two bones written by the
// model writer. Bending turns the arm about z at its joint.
#pragma once

#include "animwrite/animwrite.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "rmwrite/modelwrite.h"
#include "support/zqgl_fixture.h"

#include <cmath>
#include <string>
#include <vector>

class SkinFigure {
public:
    SkinFigure() : image_(animwrite::WriteSkeleton(Spec())) {}
    ~SkinFigure() {
        parts.Release();
        skeleton.Unload();
        CSkeleton::ResetSharedBuffers();
    }
    SkinFigure(const SkinFigure&) = delete;
    SkinFigure& operator=(const SkinFigure&) = delete;

    bool Start() {
        return skeleton.Load(image_.data(), std::int32_t(image_.size())) &&
               parts.Init(&skeleton, 1) && Part() != nullptr;
    }
    CAnimPart* Part() const { return parts.GetItem(0); }
    void Bend(float radians) {
        ZQGLAnim::SQT& arm = Part()->GetPose()[1];
        arm.rotation = {0, 0, std::sin(radians / 2), std::cos(radians / 2)};
        Part()->MarkPoseChanged(false);
    }
    // Where the bone-local point (0, y, 0) of the arm is in the pose last built.
    void ArmPoint(float y, float out[3]) const {
        const CFMatrix4& m = Part()->GetGlobalMatrices()[1];
        for (int k = 0; k < 3; ++k)
            out[k] = y * m.m[1][k] + m.m[3][k];
    }

    // A capsule of radius 0.2 along each bone, drawn with `method`.
    static std::vector<std::uint8_t> Model(const std::string& method = "Skinned") {
        rmwrite::ModelWriter writer;
        rmwrite::CapsuleBone root, arm;
        root.bone = 0;
        root.end[1] = 1;
        root.radius = 0.2f;
        arm.bone = 1;
        arm.start[1] = 1;
        arm.end[1] = 2;
        arm.radius = 0.2f;
        writer.AddSkin("body", rmwrite::CapsuleSkin({root, arm}, 12), 2, method, "skin");
        return writer.Write("figure");
    }

    CSkeleton skeleton;
    CAnimPartArray parts;

private:
    static animwrite::SkeletonSpec Spec() {
        animwrite::SkeletonSpec spec;
        spec.name = "figure";
        animwrite::BoneSpec root, arm;
        root.name = "root";
        arm.name = "arm";
        arm.parent = 0;
        arm.translation[1] = 1;
        arm.bind[13] = -1; // inverse bind: back down to the root
        spec.bones = {root, arm};
        return spec;
    }

    ArenaBytes image_;
};

#include "cmn/render_zqgl/glass.h"

#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/zqgl/model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr int kDepthCompare = 1, kAlphaTest = 6;

} // namespace

float GLASS_ReadFloat(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool CGlassController::LoadBones(const std::uint8_t* bytes, std::uint32_t size,
                                 const CSkeleton* skeleton, int skeletonBones) {
    bones.clear();
    roots = groups = 0;
    translation.assign(std::size_t(std::max(skeletonBones, 0)), CFVector3(0, 0, 0));
    if (!bytes || size < 4)
        return false;
    const std::uint32_t n = bytes[0];
    if (size < 4 + n * kRecordBytes)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* r = bytes + 4 + i * kRecordBytes;
        char name[33];
        std::memcpy(name, r, 32);
        name[32] = 0;
        SGlassBone b;
        float v[7];
        for (int k = 0; k < 7; ++k)
            v[k] = GLASS_ReadFloat(r + 32 + 4 * k);
        if (!std::isfinite(v[0]) || !std::isfinite(v[2]))
            continue;
        b.position = CFVector3(v[0], 0, v[2]);
        const float length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
        if (std::isfinite(length) && length > 0)
            b.normal = CFVector3(v[3] / length, v[4] / length, v[5] / length);
        std::uint32_t group;
        std::memcpy(&group, r + 56, 4);
        b.group = group & 0x7FFFFFFFu;
        // A group beyond the bones' own count would index nothing sensible.
        if (b.group > 255)
            b.group = 255;
        b.flags = std::strstr(name, "root") ? 1u : 0u;
        b.angle = std::atan2(b.position.x, b.position.z);
        const int found = skeleton ? skeleton->FindBone(name) : -1;
        b.skeletonBone = found >= 0 && found < skeletonBones ? found : -1;
        bones.push_back(b);
    }
    for (const SGlassBone& b : bones) {
        roots += (b.flags & 1) != 0;
        groups = std::max(groups, int(b.group) + 1);
    }
    // Each group's part holds its non-root bones in file order.
    std::vector<std::int32_t> used(std::size_t(groups), 0);
    for (SGlassBone& b : bones)
        if (!(b.flags & 1))
            b.slot = used[b.group]++;
    std::stable_sort(bones.begin(), bones.end(), [](const SGlassBone& a, const SGlassBone& b) {
        if ((a.flags & 1) != (b.flags & 1))
            return (a.flags & 1) != 0;
        return a.angle < b.angle;
    });
    dirty.assign(std::size_t(groups), 0);
    touched.clear();
    touched.reserve(bones.size());
    Clear();
    return true;
}

int CGlassController::NearestBone(const CFVector3& p) const {
    const int first = roots, count = int(bones.size());
    if (first >= count)
        return -1;
    const float a = std::atan2(p.x, p.z);
    // The first non-root bone whose angle is not below a; its neighbour
    // before it is the other candidate.
    int lo = first, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bones[std::size_t(mid)].angle < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= count)
        return count - 1;
    if (lo == first)
        return first;
    const float after = bones[std::size_t(lo)].angle - a;
    const float before = a - bones[std::size_t(lo - 1)].angle;
    return before < after ? lo - 1 : lo;
}

void CGlassController::PushBone(const CFVector3& p, float amount, float radius, int index) {
    SGlassBone& b = bones[std::size_t(index)];
    const float dx = p.x - b.position.x, dy = p.y - b.position.y, dz = p.z - b.position.z;
    const float c = std::cos(std::sqrt(dx * dx + dy * dy + dz * dz) * kHalfPi / radius);
    b.displacement.x += -c * amount * b.normal.x;
    b.displacement.z += -c * amount * b.normal.z;
    b.displacement.y = -std::fabs(c * amount * 0.1f);
    if (std::find(touched.begin(), touched.end(), index) == touched.end())
        touched.push_back(index);
    if (b.group < dirty.size())
        dirty[b.group] = 1;
}

void CGlassController::ApplyRipple(const CFVector3& p, float amount, float radius) {
    const int nearest = NearestBone(p);
    if (nearest < 0 || radius <= 0)
        return;
    const float r2 = radius * radius;
    auto within = [&](int i) {
        const CFVector3& b = bones[std::size_t(i)].position;
        const float dx = p.x - b.x, dy = p.y - b.y, dz = p.z - b.z;
        return dx * dx + dy * dy + dz * dz < r2;
    };
    if (!within(nearest))
        return;
    const int first = roots, count = int(bones.size()), ring = count - first;
    PushBone(p, amount, radius, nearest);
    // Round the ring both ways while the bones stay within reach; no bone
    // is pushed twice by one ripple.
    int steps = 0;
    for (int i = nearest - 1;; --i) {
        if (i < first)
            i = count - 1;
        if (i == nearest || ++steps >= ring || !within(i))
            break;
        PushBone(p, amount, radius, i);
    }
    const int back = steps;
    steps = 0;
    for (int i = nearest + 1;; ++i) {
        if (i >= count)
            i = first;
        if (i == nearest || ++steps + back >= ring || !within(i))
            break;
        PushBone(p, amount, radius, i);
    }
}

void CGlassController::ApplyGroup(int group) {
    for (int i : touched) {
        const SGlassBone& b = bones[std::size_t(i)];
        if ((group >= 0 && int(b.group) != group) || b.skeletonBone < 0)
            continue;
        translation[std::size_t(b.skeletonBone)] = b.displacement;
    }
}

void CGlassController::Clear() {
    std::fill(translation.begin(), translation.end(), CFVector3(0, 0, 0));
    for (int i : touched)
        bones[std::size_t(i)].displacement = CFVector3(0, 0, 0);
    touched.clear();
    std::fill(dirty.begin(), dirty.end(), 0);
}

bool CGlassController::AnyDirty() const {
    return std::find(dirty.begin(), dirty.end(), 1) != dirty.end();
}

bool CHRGlass::SetGlassModel(CRenderObjFastModel* model, const CSkeleton* skeleton,
                             int skeletonBones, const std::uint8_t* boneFile, std::uint32_t size) {
    model_ = model;
    hasController = controller.LoadBones(boneFile, size, skeleton, skeletonBones);
    CollectParts();
    return hasController;
}

void CHRGlass::CollectParts() {
    parts.assign(std::size_t(controller.groups), GroupBlock());
    posed_ = false;
    if (!model_ || !model_->arrays)
        return;
    static constexpr char kPrefix[] = "BoneMatrices.glass_";
    for (int p = 0; p < model_->partCount; ++p) {
        ZQGL::Model* part = model_->arrays->instances[p];
        for (int i = 0; part && i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (!part->GetVariable(i, &name, &size, &target) || !name || !target ||
                std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0)
                continue;
            char* end = nullptr;
            const long group = std::strtol(name + sizeof kPrefix - 1, &end, 10);
            if (end == name + sizeof kPrefix - 1 || *end != 0 || group < 0 ||
                group >= long(parts.size()) || size < 64)
                continue;
            parts[std::size_t(group)] = {reinterpret_cast<float*>(target), int(size / 64)};
        }
    }
    PoseParts(false);
}

void CHRGlass::PoseParts(bool displaced) {
    if (posed_ || displaced)
        for (const GroupBlock& g : parts)
            for (int b = 0; b < g.count; ++b) {
                float* m = g.matrices + 16 * b;
                std::fill(m, m + 16, 0.0f);
                m[0] = m[5] = m[10] = m[15] = 1.0f;
            }
    posed_ = false;
    if (!displaced)
        return;
    for (int i : controller.touched) {
        const SGlassBone& b = controller.bones[std::size_t(i)];
        if (b.group >= parts.size() || b.slot < 0 || b.slot >= parts[b.group].count)
            continue;
        float* m = parts[b.group].matrices + 16 * b.slot;
        m[3] = b.displacement.x;
        m[7] = b.displacement.y;
        m[11] = b.displacement.z;
        posed_ = true;
    }
}

void CHRGlass::Update() {
    CRenderObj::Update();
    GLASS_UpdateRipples(RENDER_Now());
    mode = kStatic;
    const CHRInterface* hr = CHRInterface::Get();
    if (!hasController || !hr)
        return;
    for (const GlassRipple& r : hr->ripples)
        if (r.active) {
            controller.ApplyRipple(CFVector3(r.x, r.y, r.z), r.offset, kRippleRadius);
            mode = kRippling;
        }
}

void CHRGlass::RenderStatic() {
    if (CRenderObjFastModel* o = replacement_ ? replacement_ : model_)
        o->Render();
}

void CHRGlass::Render() {
    if (!visible)
        return;
    // The displaced bones stand in the pose and in their parts' blocks for
    // this draw only; a frame without ripples leaves the blocks at rest.
    const bool rippling = mode == kRippling && controller.AnyDirty();
    if (rippling)
        controller.ApplyGroup(-1);
    if (rippling || posed_)
        PoseParts(rippling);
    RenderStatic();
    controller.Clear();
}

void CHRGlass::RenderReflected() {
    // The mask takes every pixel of the glass, however clear its texture.
    CRenderObjFastModel* o = mask_ ? mask_ : replacement_ ? replacement_ : model_;
    if (!o)
        return;
    o->SetRenderState(kAlphaTest, 0);
    RENDERSTATE_Push(kDepthCompare, 0);
    o->Render();
    RENDERSTATE_Pop(kDepthCompare);
    o->SetRenderState(kAlphaTest, 1);
}

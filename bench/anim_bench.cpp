// Posing a 50-bone figure: global matrices from its pose and the skinning
// matrices in the shared buffer, as every figure does each tick; and sampling
// a 50-bone pose played forwards, per family of channel kinds.
#include "animwrite/animwrite.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/plain_channels.h"
#include "lib/zqgl/dynamic_loader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint8_t* FigureImage() {
    animwrite::SkeletonSpec spec;
    for (int i = 0; i < 50; ++i) {
        animwrite::BoneSpec b;
        b.name = std::string("b").append(std::to_string(i));
        b.parent = i == 0 ? -1 : (i - 1) / 3; // a bushy figure, chains of at most 5
        b.translation[1] = 3.0f;
        b.rotation[0] = 0.0998334f;
        b.rotation[3] = 0.9950042f;
        spec.bones.push_back(b);
    }
    const auto bytes = animwrite::WriteSkeleton(spec);
    auto* image = static_cast<std::uint8_t*>(HEAP_alloc("figure", std::int32_t(bytes.size()), 0));
    std::memcpy(image, bytes.data(), bytes.size());
    return image;
}

struct Figure {
    Figure() {
        MATH_init();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        image = FigureImage();
        skeleton.Load(image, -1);
        parts.Init(&skeleton, 1);
        part = parts.GetItem(0);
    }
    std::uint8_t* image = nullptr;
    CSkeleton skeleton;
    CAnimPartArray parts;
    CAnimPart* part = nullptr;
};

void PoseFigure(benchmark::State& state) {
    static Figure figure;
    CAnimPart* part = figure.part;
    const int type = int(state.range(0));
    float angle = 0;
    for (auto _ : state) {
        // A new pose each time, so the matrices are always rebuilt.
        angle += 0.01f;
        part->SetBoneRotation({0, std::sin(angle), 0, std::cos(angle)}, 7);
        part->SetSampleTime(angle);
        benchmark::DoNotOptimize(part->GetMatrices(type, 0));
    }
}

constexpr int kBones = 50;
constexpr int kFrames = 120;

// Per frame, every bone's rotation (x, y, z, w), turning smoothly.
std::vector<std::vector<float>> Rotations() {
    std::vector<std::vector<float>> v(kFrames);
    for (int f = 0; f < kFrames; ++f)
        for (int b = 0; b < kBones; ++b) {
            CFQuaternion q;
            ZQGLAnim::EulerToQuaternion(0.02f * float(f * (b % 5 + 1)), 0.3f, 0.01f * float(b), &q);
            for (float c : {q.x, q.y, q.z, q.w})
                v[std::size_t(f)].push_back(c);
        }
    return v;
}

// One bank with a 50-bone animation of each family, named by its kind.
struct Bank {
    Bank() {
        MATH_init();
        MEM_init();
        MEM_setuppools(0);
        ZQGLAnim::Init(ZQGLAnim::DefaultPoolSize(), 0);
        const auto rotations = Rotations();
        std::vector<std::uint8_t> bones;
        std::vector<std::uint16_t> quatTargets, vectorTargets;
        std::vector<std::vector<std::uint32_t>> codes;
        std::vector<std::vector<float>> signature(kFrames), vectors(kFrames), angles(kFrames);
        std::vector<animwrite::AxisTrackSpec> axes;
        for (int b = 0; b < kBones; ++b) {
            bones.push_back(std::uint8_t(b));
            quatTargets.push_back(std::uint16_t(12 * b + 4));
            vectorTargets.push_back(std::uint16_t(12 * b + 8));
            codes.push_back({0, 2});
            axes.push_back({std::uint8_t(b % 3), 0.2f, -0.1f});
        }
        for (int f = 0; f < kFrames; ++f)
            for (int b = 0; b < kBones; ++b) {
                const float* q = &rotations[std::size_t(f)][std::size_t(4 * b)];
                for (int c = 0; c < 4; ++c)
                    signature[std::size_t(f)].push_back(q[c]);
                for (int c = 0; c < 3; ++c) {
                    const float v = std::sin(0.05f * float(f) + float(b + c));
                    signature[std::size_t(f)].push_back(v);
                    vectors[std::size_t(f)].push_back(v);
                }
                angles[std::size_t(f)].push_back(0.03f * float(f) + 0.01f * float(b));
            }
        animwrite::BankSpec spec;
        spec.records = {animwrite::SignatureRecord(codes, signature),
                        animwrite::DeltaRecord(11, 6, kFrames, quatTargets),
                        animwrite::RotationRecord(18, 7, -1, rotations, 3),
                        animwrite::AxisRotationRecord(7, -1, axes, angles, 3),
                        animwrite::BlockRecord(20, 8, -1, vectors, 3),
                        animwrite::KeyRotationRecord(-1, bones, {}, rotations),
                        animwrite::DeltaStream(rotations, 8),
                        animwrite::ByteRecord(bones),
                        animwrite::KeyTimes(vectorTargets)};
        spec.animations = {{"0", 0}, {"11", 1}, {"18", 2}, {"19", 3}, {"20", 4}, {"22", 5}};
        const auto bytes = animwrite::WriteBank(spec);
        image = static_cast<std::uint8_t*>(HEAP_alloc("bank", std::int32_t(bytes.size()), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        loader = new DynamicLoader(image, std::uint32_t(bytes.size()), nullptr);
        int index = 0;
        Addr32 at = 0;
        loader->FindAddressFrom("AnimationBank", index, at);
        bank = static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(at));
    }
    std::uint8_t* image = nullptr;
    DynamicLoader* loader = nullptr;
    const ZQGLAnim::AnimationBank* bank = nullptr;
};

void SampleForwards(benchmark::State& state) {
    static Bank bank;
    const std::string name = std::to_string(state.range(0));
    const int i = ZQGLAnim::AnimationBank::FindIndex(bank.bank, name.c_str());
    ZQGLAnim::Channel* c =
        i < 0 ? nullptr
              : ZQGLAnim::GetMemoryManager()->CreateChannel(bank.bank->records.get()[i].get());
    if (!c) {
        state.SkipWithError("the record was refused");
        return;
    }
    static ZQGLAnim::SQT pose[kBones];
    float t = 0;
    for (auto _ : state) {
        // Half a frame a tick, as a figure plays at 60 ticks a second.
        t = t + 0.5f < float(kFrames - 1) ? t + 0.5f : 0;
        c->SampleMasked(t, pose, nullptr);
        benchmark::DoNotOptimize(pose);
    }
    ZQGLAnim::GetMemoryManager()->DestroyChannel(c);
}

// Forty match figures on the player skeleton, each asked once in a tick for
// its global matrices. The figures carry no animations and no look-at, so this
// measures building the matrices only: no sampling, blending or head turning.
struct Players {
    Players() {
        MATH_init();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        const auto bytes = animwrite::WriteSkeleton(animwrite::PlayerSkeleton());
        image = static_cast<std::uint8_t*>(HEAP_alloc("players", std::int32_t(bytes.size()), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        skeleton.Load(image, -1);
        PLAYERANIM_CreateParts(&skeleton, 40);
    }
    std::uint8_t* image = nullptr;
    CSkeleton skeleton;
};

void BuildPlayerMatricesInATick(benchmark::State& state) {
    static Players players;
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    float tick = 0;
    for (auto _ : state) {
        tick += 1;
        for (int i = 0; i < 40; ++i) {
            CPlayerAnimPart* part = parts->GetPlayer(i);
            part->SetSampleTime(tick);
            part->MarkPoseChanged(true);
            benchmark::DoNotOptimize(players.skeleton.GetPose(i, 1, 0));
        }
    }
}

} // namespace

// 1: global matrices only; 0: global and skinning matrices.
BENCHMARK(PoseFigure)->Arg(1)->Arg(0);
// By kind: full poses, delta streams, block rotations (four components, one
// axis), block vectors, key tables.
BENCHMARK(SampleForwards)->Arg(0)->Arg(11)->Arg(18)->Arg(19)->Arg(20)->Arg(22);
BENCHMARK(BuildPlayerMatricesInATick);
BENCHMARK_MAIN();

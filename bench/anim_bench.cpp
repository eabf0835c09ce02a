// Posing a 50-bone figure: global matrices from its pose and the skinning
// matrices in the shared buffer, as every figure does each tick.
#include "animwrite/animwrite.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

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

} // namespace

// 1: global matrices only; 0: global and skinning matrices.
BENCHMARK(PoseFigure)->Arg(1)->Arg(0);
BENCHMARK_MAIN();

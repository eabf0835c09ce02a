// Graph steps per second: a camera-like graph (a stopwatch drives an orbit
// computed by a chain of float and vector natives, which a controller writes
// into a camera entity) updated once per step, beside the same arithmetic
// written directly in C++.
#include "behavecomp/behavecomp.h"
#include "lib/behaviour/activation.h"
#include "lib/behaviour/engine.h"
#include "lib/behaviour/entity.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// The registration in BM_CameraGraphStep and the compiling of kCamera both read this one text, so
// the ids and the argument and result sizes agree on both sides. Sizes are in bytes: result=4 is
// one float, result=12 three floats.
const char* kNatives = R"(
library 192 255
  behaviour 193 in=2 out=2 inputs=4,4
library 320 383
  function 322 args=2 result=4
  function 336 args=1 result=4
  function 337 args=1 result=4
library 768 831
  behaviour 768 in=4 out=4 outputs=4
library 896 1023
  function 899 args=3 result=12
  function 906 args=2 result=12
  function 913 args=3 result=12
)";

// Each step clock.0 fires, activates control.0, and the control's inputs pull the call chain:
// angle, then cosine and sine, then orbit, then position. After 2 seconds the angle is 2 * 0.5 = 1
// and the position about (216, 100, 337). Behaviour 193 declares two inputs, and xinputs=3 adds
// three more, which makes the five inputs control.0 to control.4. The entity's sizes 12 12 4 hold
// position, target and field of view.
const char* kCamera = R"(
library 5000 5010
  entity 5000 12 12 4
  behaviour 5000 in=1 inputs=4
  graph 5000
    node clock 768
    node control 193 xinputs=3
    call angle 322 clock.0 %speed
    call cosine 337 @angle
    call sine 336 @angle
    call orbit 899 @cosine %height @sine
    call position 906 @orbit %radius
    call target 913 %origin %goal %half
    const speed float 0.5
    const height float 0.25
    const radius float 400
    const origin float 0 0 0
    const goal float 10 0 -50
    const half float 0.5
    const priority int 5
    const fov float 60
    start 0 activate clock.0
    on clock.0 activate control.0
    input control.0 $0
    input control.1 %priority
    input control.2 @position
    input control.3 @target
    input control.4 %fov
  end
)";

class QuietHost final : public EngineHost {
public:
    void Log(const char*) override {}
    void* Alloc(std::size_t size, const char*) noexcept override { return std::malloc(size); }
    void Free(void* memory) override { std::free(memory); }
};

// The host's context: input 0 is the camera entity.
class CameraContext final : public BehaviourContext {
public:
    void Signal(BehaviourActivation*, std::uint32_t) override {}
    // The graph's $0 reads input 0 and so gets the bytes of value, where the benchmark puts the
    // camera's handle. Other indices get the shared null value, not a null pointer.
    const void* GetInput(BehaviourActivation*, std::uint32_t k) override {
        return k == 0 ? static_cast<const void*>(value) : BehaviourNullValue();
    }
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t, const void*) override { return 0; }
    std::uint8_t value[64] = {};
};

// The library may call this function several times while it settles the iteration count, so the
// whole engine is set up and taken down in each call, outside the timed loop.
void BM_CameraGraphStep(benchmark::State& state) {
    static QuietHost host;
    OXAENGINE_SetHost(&host);
    const std::uint32_t counts[5] = {15, 2, 15, 8, 3};
    BehaviourRegistry::Get().InitPools(counts);
    const std::vector<bytewrite::Bytes> natives = behavecomp::CompileLibraries(kNatives);
    for (const bytewrite::Bytes& image : natives)
        BehaviourRegistry::Get().RegisterImage(image.data(), image.size());
    OXAENGINE_Start(40, 512);
    OXAENGINE_InitNatives();
    const bytewrite::Bytes graphs = behavecomp::CompileGraphImage(kCamera, {kNatives});
    if (!OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), graphs.data(), graphs.size())) {
        state.SkipWithError("the camera graph was refused");
        return;
    }
    {
        // The inner block ends before OXAENGINE_Stop, so the container is destroyed while the
        // engine still runs.
        BehaviourContainer root;
        CameraContext context;
        CEntityInstance* camera = root.CreateEntity(5000u << 16, false);
        const std::uint32_t handle = camera->Handle();
        // The handle must be in place before ActivateBehaviour, because the graph finds its camera
        // through it.
        std::memcpy(context.value, &handle, 4);
        ActivationSlot slot = 0;
        root.ActivateBehaviour(&slot, 5000u << 16, 0, &context, 0);
        for (auto _ : state) {
            root.Update(1.0f / 60);
            benchmark::DoNotOptimize(camera->Attribute(0)[0]);
        }
        float x;
        std::memcpy(&x, camera->Attribute(0), 4);
        state.counters["x"] = x;
        state.SetItemsProcessed(state.iterations());
    }
    OXAENGINE_Stop();
    OXAENGINE_ShutdownNatives();
    BehaviourRegistry::Reset();
    OXAENGINE_SetHost(nullptr);
}
BENCHMARK(BM_CameraGraphStep);

// This has to stay in step with kCamera: the same speed, height, radius, goal and field of view,
// or the two timings no longer compare.
void BM_CameraDirectStep(benchmark::State& state) {
    float elapsed = 0;
    float camera[7] = {};
    for (auto _ : state) {
        elapsed += 1.0f / 60;
        const float angle = elapsed * 0.5f;
        const float orbit[3] = {std::cos(angle), 0.25f, std::sin(angle)};
        for (int i = 0; i < 3; ++i)
            camera[i] = orbit[i] * 400;
        // The origin is zero, so the point halfway to the goal is simply the goal times 0.5: (5,
        // 0, -25).
        const float goal[3] = {10, 0, -50};
        for (int i = 0; i < 3; ++i)
            camera[3 + i] = goal[i] * 0.5f;
        camera[6] = 60;
        benchmark::DoNotOptimize(camera);
    }
    // The x counters of the two benchmarks match only for equal iteration counts, since the angle
    // grows with each step.
    state.counters["x"] = camera[0];
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraDirectStep);

} // namespace

BENCHMARK_MAIN();

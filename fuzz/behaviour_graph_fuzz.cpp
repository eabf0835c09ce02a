// Feeds arbitrary bytes to the behaviour engine's readers: once as a library
// image, once as a graph image over the native libraries. Every graph that
// loads is then run: each behaviour bound to a graph is activated in a root
// container and updated a few times, so execution is fuzzed as well as the
// checks that guard it.
#include "behavecomp/behavecomp.h"
#include "lib/behaviour/activation.h"
#include "lib/behaviour/engine.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"

#include <cstdlib>

namespace {

class QuietHost final : public EngineHost {
public:
    void Log(const char*) override {}
    void* Alloc(std::size_t size, const char*) override { return std::malloc(size); }
    void Free(void* memory) override { std::free(memory); }
};

class ZeroContext final : public BehaviourContext {
public:
    void Signal(BehaviourActivation*, std::uint32_t) override {}
    const void* GetInput(BehaviourActivation*, std::uint32_t) override {
        return BehaviourNullValue();
    }
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t, const void*) override { return 0; }
    std::uint32_t ExtraOutputEvents(BehaviourActivation*) override { return 2; }
};

// Declarations of the control, time and arithmetic natives that fuzzed graphs
// may wire together.
const char* kNatives = R"(
library 128 191
  behaviour 129 in=1 out=0
  behaviour 130 in=3 out=1
  behaviour 131 in=1 out=3 inputs=4
  behaviour 132 in=1 out=0 inputs=4
  behaviour 133 in=2 out=2 inputs=4 outputs=4
  behaviour 134 in=2 out=2 inputs=4
  function 138 args=1 result=4
  function 143 args=1 result=12
library 320 383
  function 320 args=2 result=4
  function 323 args=2 result=4
library 768 831
  behaviour 768 in=4 out=4 outputs=4
  behaviour 769 in=4 out=5 inputs=4 outputs=4
  behaviour 770 in=2 out=2 inputs=4 outputs=4
)";

void Start(const std::vector<bytewrite::Bytes>& natives) {
    const std::uint32_t counts[5] = {15, 2, 15, 8, 3};
    BehaviourRegistry::Get().InitPools(counts);
    for (const bytewrite::Bytes& image : natives)
        BehaviourRegistry::Get().RegisterImage(image.data(), image.size());
    OXAENGINE_Start(40, 512);
    OXAENGINE_InitNatives();
}

void Stop() {
    OXAENGINE_Stop();
    OXAENGINE_ShutdownNatives();
    BehaviourRegistry::Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietHost host;
    static const std::vector<bytewrite::Bytes> natives = behavecomp::CompileLibraries(kNatives);
    OXAENGINE_SetHost(&host);

    Start(natives);
    BehaviourRegistry::Get().RegisterImage(data, size);
    Stop();

    Start(natives);
    OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), data, size);
    {
        ZeroContext context;
        BehaviourContainer root;
        BehaviourImpl* script = OXAENGINE_GetEngine()->script;
        for (BehaviourLibrary* l = BehaviourRegistry::Get().Head(); l; l = l->next)
            for (const BehaviourDecl& d : l->behaviours)
                if (d.impl == script) {
                    ActivationSlot slot = 0;
                    for (std::uint32_t event = 0; event < 2; ++event)
                        root.ActivateBehaviour(&slot, d.id, event, &context, 0);
                    for (int i = 0; i < 3; ++i)
                        root.Update(0.25f);
                    root.Clear();
                }
    }
    Stop();
    return 0;
}

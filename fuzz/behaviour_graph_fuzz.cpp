// Feeds arbitrary bytes to the behaviour engine's readers. The first byte
// picks the mode:
// - even: the rest once as a library image, once as a graph image over the
//   native libraries; every graph that loads is run.
// - odd: the rest is a library image registered before the natives, so that
//   they bind to its declarations whatever sizes it gives, and a fixed graph
//   over the natives (entities, events, time, control, arithmetic) is run.
// Running means: each behaviour bound to a graph is activated in a root
// container and updated a few times.
#include "behavecomp/behavecomp.h"
#include "lib/behaviour/activation.h"
#include "lib/behaviour/engine.h"
#include "lib/behaviour/entity.h"
#include "lib/behaviour/event.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Quiet unless BEHAVIOUR_FUZZ_LOG is set (to look at what one input does).
class QuietHost final : public EngineHost {
public:
    void Log(const char* text) override {
        if (loud)
            std::fputs(text, stderr);
    }
    void* Alloc(std::size_t size, const char*) noexcept override { return std::malloc(size); }
    void Free(void* memory) override { std::free(memory); }
    bool loud = std::getenv("BEHAVIOUR_FUZZ_LOG") != nullptr;
};

// Input 0 is an entity, input 1 an event channel, the rest zeros.
class HostContext final : public BehaviourContext {
public:
    void Signal(BehaviourActivation*, std::uint32_t) override {}
    const void* GetInput(BehaviourActivation*, std::uint32_t k) override {
        return k < 2 ? static_cast<const void*>(values[k]) : BehaviourNullValue();
    }
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t, const void*) override { return 0; }
    std::uint32_t ExtraOutputEvents(BehaviourActivation*) override { return 2; }
    std::uint8_t values[2][512] = {};
};

class Channel final : public EventChannel {
public:
    Channel() {
        for (auto& node : nodes)
            AddFreeNode(&node);
    }
    void Dispatch(const std::uint8_t* record) override {
        for (EventListenerNode* n = listeners; n; n = n->next)
            n->receiver->Deliver(record);
    }
    EventListenerNode nodes[4];
};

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
library 192 255
  entity 200 4 12 1
  behaviour 192 in=1 out=1 inputs=4 outputs=4
  behaviour 193 in=2 out=2 inputs=4,4
library 256 319
  event 300 4 12
  behaviour 256 in=1 out=1 inputs=4,4
  behaviour 257 in=2 out=3 inputs=4,4
library 320 383
  function 320 args=2 result=4
  function 323 args=2 result=4
library 512 575
  behaviour 512 in=1 out=1 inputs=4
  function 513 args=2 result=4
library 704 767
  function 707 args=2 result=16
library 768 831
  behaviour 768 in=4 out=4 outputs=4
  behaviour 769 in=4 out=5 inputs=4 outputs=4
  behaviour 770 in=2 out=2 inputs=4 outputs=4
library 896 1023
  function 899 args=3 result=12
  function 957 args=3 result=16
)";

// A graph that wires most natives together; input 0 is an entity and
// input 1 a channel. A tick sends an event that the listener passes to the
// log.
const char* kFixedGraph = R"(
library 3000 3001
  behaviour 3000 in=1 out=1 inputs=4,4
  graph 3000
    node fan 129 xout=4
    node control 193 xinputs=3
    node read 192 xoutputs=4,12,1
    node listen 257 xoutputs=4,12
    node send 256 xinputs=2
    node tick 769
    node wait 770
    node loop 133
    node log 512
    call sum 320 tick.0 %one
    call vec 899 @sum %one tick.0
    call text 707 %hello %hello
    call slerp 957 %q %q @sum
    const one float 1
    const hello text "hi"
    const q float 0 0 0 1
    const kind int 19660800
    start 0 activate fan.0
    on fan.0 activate control.0
    on fan.1 activate listen.0
    on fan.2 activate tick.0
    on fan.3 activate loop.0
    input control.0 $0
    input control.1 %one
    input control.2 @sum
    input control.3 @vec
    input control.4 @slerp
    on control.0 activate read.0
    input read.0 $0
    input listen.0 $1
    input listen.1 %kind
    on listen.2 activate log.0
    input log.0 @text
    input tick.0 %one
    on tick.4 activate send.0
    input send.0 $1
    input send.1 %kind
    input send.2 @sum
    input send.3 @vec
    on send.0 activate wait.0
    input wait.0 @sum
    on wait.0 activate loop.1
    input loop.0 %one
    on loop.1 signal 0
  end
)";

void Start(const std::vector<bytewrite::Bytes>& natives, const std::uint8_t* first,
           std::size_t size) {
    const std::uint32_t counts[5] = {15, 2, 15, 8, 3};
    BehaviourRegistry::Get().InitPools(counts);
    for (const bytewrite::Bytes& image : natives)
        BehaviourRegistry::Get().RegisterImage(image.data(), image.size());
    if (first)
        BehaviourRegistry::Get().RegisterImage(first, size);
    OXAENGINE_Start(40, 512);
    OXAENGINE_InitNatives();
}

void Stop() {
    OXAENGINE_Stop();
    OXAENGINE_ShutdownNatives();
    BehaviourRegistry::Reset();
}

void RunGraphs() {
    Channel channel;
    HostContext context;
    BehaviourContainer root;
    if (CEntityInstance* e = root.CreateEntity(200u << 16, false)) {
        const std::uint32_t handle = e->Handle();
        std::memcpy(context.values[0], &handle, 4);
    }
    const std::uint32_t handle = channel.Handle();
    std::memcpy(context.values[1], &handle, 4);
    BehaviourImpl* script = OXAENGINE_GetEngine()->script;
    for (BehaviourLibrary* l = BehaviourRegistry::Get().Head(); l; l = l->next)
        for (const BehaviourDecl& d : l->behaviours)
            if (d.impl == script) {
                ActivationSlot slot = 0;
                for (std::uint32_t event = 0; event < 2; ++event)
                    root.ActivateBehaviour(&slot, d.id, event, &context, 0);
                for (int i = 0; i < 4; ++i)
                    root.Update(0.3f);
                root.ReleaseActivation(BehaviourActivation::FromHandle(slot));
            }
    root.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietHost host;
    static const std::vector<bytewrite::Bytes> natives = behavecomp::CompileLibraries(kNatives);
    static const bytewrite::Bytes fixed = behavecomp::CompileGraphImage(kFixedGraph, {kNatives});
    if (size < 1)
        return 0;
    OXAENGINE_SetHost(&host);
    const bool declarations = data[0] & 1;
    ++data;
    --size;
    if (declarations) {
        Start(natives, data, size);
        OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), fixed.data(), fixed.size());
        RunGraphs();
        Stop();
        return 0;
    }
    Start(natives, nullptr, 0);
    BehaviourRegistry::Get().RegisterImage(data, size);
    Stop();
    Start(natives, nullptr, 0);
    OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), data, size);
    RunGraphs();
    Stop();
    return 0;
}

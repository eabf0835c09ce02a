/*
 * Creates the native functions and behaviours and binds them to the declarations of registered
 * libraries. Items are 16-bit numbers that become ids by a shift into the high half. The two lists
 * here own the native objects, while libraries hold plain pointers to them.
 */
#include "lib/behaviour/natives.h"

#include "lib/behaviour/engine.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"

#include <algorithm>
#include <vector>

namespace natives {

namespace {
// Every native object created since the last shutdown.
std::vector<FunctionImpl*> g_functions;
std::vector<BehaviourImpl*> g_behaviours;
} // namespace

// The routine works on a zeroed copy with one spare byte, so writing its result cannot disturb an
// argument that shares the result's memory. The old result is copied in first, so bytes the
// routine leaves alone keep their value.
void NativeFunction::Evaluate(const void* const* args, void* result, std::uint32_t extraArgs,
                              std::uint32_t resultSize) {
    std::uint8_t buffer[kMaxValueSize + 1] = {};
    const std::uint32_t size = std::min(resultSize, kMaxValueSize);
    std::memcpy(buffer, result, size);
    m_routine(args, buffer, extraArgs);
    std::memcpy(result, buffer, size);
}

BehaviourLibrary* FindNativeLibrary(std::uint32_t number) {
    BehaviourLibrary* library = BehaviourRegistry::Get().FindLibrary(number);
    if (!library)
        OXAENGINE_Logf("OXAENGINE: OXAENGINE_InitNatives - behaviour library %u is not "
                       "registered\n",
                       number);
    return library;
}

BehaviourLibrary* RegisterFunctions(std::uint32_t number, const FunctionEntry* entries,
                                    std::size_t count) {
    BehaviourLibrary* library = FindNativeLibrary(number);
    if (!library)
        return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        auto* native = new NativeFunction(entries[i].routine);
        // Listed before binding, so it is freed at shutdown even if the library does not declare
        // the item.
        g_functions.push_back(native);
        library->RegisterFunction(std::uint32_t(entries[i].item) << 16, native);
    }
    return library;
}

void Report(BehaviourLibrary* library) {
    if (library)
        library->ReportUnregistered();
}

// Takes ownership of impl; unlike Report, it needs a non-null library.
void RegisterBehaviour(BehaviourLibrary* library, std::uint16_t item, BehaviourImpl* impl) {
    g_behaviours.push_back(impl);
    library->RegisterBehaviour(std::uint32_t(item) << 16, impl);
}

} // namespace natives

void OXAENGINE_InitNatives() {
    using namespace natives;
    InitColour();
    InitControl();
    InitFloat();
    InitInteger();
    InitLogic();
    InitMisc();
    InitConversion();
    InitText();
    InitTime();
    InitVector();
    InitEvent();
    InitEntity();
}

// Declarations keep their pointers to the deleted objects, so they must not be run afterwards
// until bound again.
void OXAENGINE_ShutdownNatives() {
    for (FunctionImpl* f : natives::g_functions)
        delete static_cast<natives::NativeFunction*>(f);
    natives::g_functions.clear();
    for (BehaviourImpl* b : natives::g_behaviours)
        delete b;
    natives::g_behaviours.clear();
}

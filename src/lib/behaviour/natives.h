// Shared pieces of the native libraries: value reads and writes that never
// assume alignment, and the registration of a library's natives.
#pragma once

#include "lib/behaviour/activation.h"
#include "lib/platform/memory/mem.h"

#include <cstdint>
#include <cstring>

class BehaviourLibrary;

namespace natives {

inline float F(const void* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::int32_t I(const void* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint32_t W(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline bool T(const void* p) {
    return W(p) != 0;
}
inline void PutF(void* r, float v) {
    std::memcpy(r, &v, 4);
}
inline void PutI(void* r, std::int32_t v) {
    std::memcpy(r, &v, 4);
}
inline void PutW(void* r, std::uint32_t v) {
    std::memcpy(r, &v, 4);
}

// A native function: the routine writes its result into a buffer of 256
// bytes that starts as the result's current contents; the declared result
// size of it is copied back.
using Routine = void (*)(const void* const* a, std::uint8_t* r, std::uint32_t extra);

struct FunctionEntry {
    std::uint16_t item;
    Routine routine;
};

class NativeFunction final : public FunctionImpl, public MemObject {
public:
    explicit NativeFunction(Routine routine) : m_routine(routine) {}
    void Evaluate(const void* const* args, void* result, std::uint32_t extraArgs,
                  std::uint32_t resultSize) override;

private:
    Routine m_routine;
};

// Registers one native per entry under (item << 16) in library `number`;
// the library, or null when it is not registered.
BehaviourLibrary* RegisterFunctions(std::uint32_t number, const FunctionEntry* entries,
                                    std::size_t count);
// Takes ownership of the behaviour native and registers it.
void RegisterBehaviour(BehaviourLibrary* library, std::uint16_t item, BehaviourImpl* impl);
BehaviourLibrary* FindNativeLibrary(std::uint32_t number);
// The unregistered report that ends each init routine (null: nothing).
void Report(BehaviourLibrary* library);

// The library init routines.
void InitColour();
void InitControl();
void InitEntity();
void InitEvent();
void InitFloat();
void InitInteger();
void InitLogic();
void InitMisc();
void InitConversion();
void InitText();
void InitTime();
void InitVector();

} // namespace natives

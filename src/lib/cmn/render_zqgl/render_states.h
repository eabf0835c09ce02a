// The render layer's numbered render states (0-10), each with a stack of 4:
// pushes and pops reach the device only when the value really changes.
#pragma once

constexpr int kRenderStateCount = 11;
constexpr int kRenderStateDepth = 4;

namespace ZQGL {
struct GeoPrimState;
}

// What render-state types 1, 2, 6, 7 and 8 set in a primitive state; false
// (state untouched) for the other types.
bool RENDERSTATE_ApplyTo(ZQGL::GeoPrimState* state, int type, int value);

// Sets the state only when value differs from its current one, then stores
// it on the state's stack. A full stack is refused with a message; a bad
// type changes nothing.
void RENDERSTATE_Push(int type, int value);
// Drops the top value and sets the one below only when it differs. The
// bottom entry is never popped (a message says so).
void RENDERSTATE_Pop(int type);
// The current value (0 for a bad type) and the stack depth (1 at rest).
int RENDERSTATE_Get(int type);
int RENDERSTATE_Depth(int type);

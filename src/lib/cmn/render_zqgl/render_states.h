// The render layer's numbered render states, each with a small stack: pushes
// and pops reach the device only when the value really changes.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 11;
constexpr int kRenderStateDepth = 4;

// Sets the state only when value differs from its current one, then stores
// it on the state's stack. A full stack or a bad type changes nothing.
void RENDERSTATE_Push(int type, int value);
// Drops the top value and sets the one below only when it differs. The
// bottom entry is never popped.
void RENDERSTATE_Pop(int type);
// The current value (0 for a bad type) and the stack depth (1 at rest).
int RENDERSTATE_Get(int type);
int RENDERSTATE_Depth(int type);

// The state the immediate drawing sends with each primitive, as the render
// states last set it.
struct RenderImmediateState {
    std::uint32_t depthFunc; // device compare function
    std::uint32_t blendMode; // 0 none, 1 alpha, 2 additive, ...
    bool transparent;        // blending on
    bool alphaTest;          //
    std::uint32_t alphaRef;  // 0-255
    bool cull;               // back faces
    int viewPortMode;        // state 4, for the current view port
};
const RenderImmediateState& RENDER_ImmediateState();

// Every state back to one entry, its default, applied (each frame start).
void RENDER_ResetRenderStates();

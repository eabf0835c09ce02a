/*
 * Keeps a small stack of values per numbered render state and turns changes into calls on the
 * device, the current view port or one shared primitive state. A push or pop compares the old and
 * new top and calls SetRenderState only when they differ; SetRenderState itself does not look at
 * the stacks, so a direct call leaves them unaware of it. Immediate drawing fetches the shared
 * primitive state through GetImmediateState, while ApplyDefaultStates writes the stacks' current
 * values into a state the caller supplies.
 */
#include "lib/cmn/render_zqgl/render_states.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_registers.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/geo_prim_state.h"

namespace {

// The current value is values[depth - 1]. The depth stays between 1 and kRenderStateDepth, so that
// read needs no test for an empty stack.
struct Stack {
    int values[kRenderStateDepth];
    int depth;
};

constexpr int kDefaults[kRenderStateCount] = {1, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0};

// Starts with the same bottom values as kDefaults, so RENDERSTATE_Get can answer before
// RENDER_ApplyStateDefaults has run; a changed default has to be changed in both tables.
Stack gStacks[kRenderStateCount] = {
    {{1}, 1}, {{1}, 1},  {{0}, 1}, {{0}, 1}, {{0}, 1}, {{1}, 1},
    {{0}, 1}, {{16}, 1}, {{0}, 1}, {{0}, 1}, {{0}, 1},
};

// The one primitive state all immediate drawing uses.
ZQGL::GeoPrimState MakeImmediateState() {
    ZQGL::GeoPrimState s;
    s.primitiveType = 4;
    s.shading = 1;
    s.textureEnable = 0;
    s.cullEnable = 0;
    s.alphaTestMethod = 7;
    return s;
}
ZQGL::GeoPrimState gImmediate = MakeImmediateState();

bool validType(int type) {
    return type >= 0 && type < kRenderStateCount;
}

std::uint32_t depthTestMethod(int value) {
    switch (value) {
    case 0:
    case 3:
        return 8;
    case 1:
    case 6:
        return 4;
    case 2:
        return 1;
    case 4:
        return 6;
    case 7:
        return 3;
    case 8:
        return 7;
    case 9:
        return 5;
    default:
        return 2;
    }
}

std::uint32_t blendMode(int value) {
    switch (value) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 5;
    case 4:
        return 3;
    case 5:
        return 4;
    default:
        return 0;
    }
}

} // namespace

bool RENDERSTATE_ApplyTo(ZQGL::GeoPrimState* state, int type, int value) {
    if (state == nullptr)
        return false;
    switch (type) {
    case 1:
        state->SetDepthTestMethod(depthTestMethod(value));
        return true;
    case 2:
        state->SetAlphaBlendMode(blendMode(value));
        state->SetTransparencyMethod(value != 0 ? 1 : 0);
        return true;
    case 6:
        state->SetAlphaTestEnable(value == 1);
        return true;
    case 7:
        state->SetAlphaCompareValue(std::uint32_t(value));
        return true;
    case 8:
        state->SetCullEnable(value != 0);
        return true;
    default:
        return false;
    }
}

void CRender::SetRenderState(int type, int value) {
    ZQGL::Device* context = GetContext();
    switch (type) {
    case 0:
        if (context != nullptr)
            context->SetZWriteEnable(value != 0);
        break;
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
        RENDERSTATE_ApplyTo(&gImmediate, type, value);
        break;
    case 4:
        // Without a current view port nothing is set here, though a push still records the value
        // on its stack.
        if (CRenderViewPort* viewPort = GetCurrentViewPort())
            viewPort->SetProjectionMode(value);
        break;
    case 5:
        if (CRenderViewPort* viewPort = GetCurrentViewPort())
            viewPort->SetCullEnable(value);
        break;
    case 9:
        if (context != nullptr)
            context->SetCullMode(value != 0 ? 3 : 2);
        break;
    case 10:
        // The value is inverted: 0, the default, turns dithering on.
        if (context != nullptr)
            context->SetDitherEnable(value == 0);
        break;
    default: // 3 and unknown types
        break;
    }
}

void RENDERSTATE_Push(int type, int value) {
    if (!validType(type))
        return;
    Stack& s = gStacks[type];
    if (s.depth >= kRenderStateDepth) {
        RENDER_Report("RENDERSTATE_Push - state %d is already %d deep\n", type, s.depth);
        return;
    }
    // State 7 rests at 16: pushing 16 makes no device call but still takes an entry, so the
    // matching pop has one to drop.
    if (value != s.values[s.depth - 1])
        CRender::SetRenderState(type, value);
    s.values[s.depth++] = value;
}

void RENDERSTATE_Pop(int type) {
    if (!validType(type))
        return;
    Stack& s = gStacks[type];
    if (s.depth <= 1) {
        RENDER_Report("RENDERSTATE_Pop - state %d has nothing pushed\n", type);
        return;
    }
    // After a push of 5 over 16 the pop drops 5, finds 16 below and sets it again.
    const int popped = s.values[--s.depth];
    if (s.values[s.depth - 1] != popped)
        CRender::SetRenderState(type, s.values[s.depth - 1]);
}

int RENDERSTATE_Get(int type) {
    return validType(type) ? gStacks[type].values[gStacks[type].depth - 1] : 0;
}

int RENDERSTATE_Depth(int type) {
    return validType(type) ? gStacks[type].depth : 0;
}

void RENDER_ApplyStateDefaults() {
    for (int type = 0; type < kRenderStateCount; ++type) {
        gStacks[type].values[0] = kDefaults[type];
        gStacks[type].depth = 1;
        CRender::SetRenderState(type, kDefaults[type]);
    }
}

void RENDER_ResetImmediateState() {
    // The stacks are not consulted or changed, so what they had set in the shared state is gone
    // until something writes it there again.
    gImmediate = MakeImmediateState();
}

void CRender::ResetRenderStates() {
    RENDER_ApplyStateDefaults();
    RENDER_CollapseColourStacks();
}

void CRender::ApplyDefaultStates(ZQGL::GeoPrimState* state) {
    if (state == nullptr)
        return;
    const std::uint32_t depth = depthTestMethod(RENDERSTATE_Get(1));
    state->SetDepthTestMethod(depth);
    // The shared state takes the depth test too; the other values go to the caller's state alone.
    gImmediate.SetDepthTestMethod(depth);
    state->SetAlphaCompareValue(std::uint32_t(RENDERSTATE_Get(7)));
    state->SetAlphaTestMethod(7);
    state->SetAlphaTestEnable(RENDERSTATE_Get(6) == 1);
    const int blend = RENDERSTATE_Get(2);
    state->SetTransparencyMethod(blend != 0 ? 1 : 0);
    state->SetAlphaBlendMode(blend != 0 ? blendMode(blend) : 0);
    state->SetCullEnable(RENDERSTATE_Get(8) != 0);
}

// The caller gets the one shared state, so a later call changes the type and texturing behind a
// pointer handed out earlier.
ZQGL::GeoPrimState* CRender::GetImmediateState(bool strip, bool textured) {
    gImmediate.SetPrimitiveType(strip ? 5 : 4);
    gImmediate.SetTextureEnable(textured);
    return &gImmediate;
}

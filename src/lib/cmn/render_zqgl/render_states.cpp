#include "lib/cmn/render_zqgl/render_states.h"

#include "lib/cmn/render_zqgl/render.h"
#include "sys/gfx_device.h"

namespace {

struct Stack {
    int values[kRenderStateDepth];
    int depth;
};

constexpr int kDefaults[kRenderStateCount] = {1, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0};

Stack gStacks[kRenderStateCount] = {
    {{1}, 1}, {{1}, 1},  {{0}, 1}, {{0}, 1}, {{0}, 1}, {{1}, 1},
    {{0}, 1}, {{16}, 1}, {{0}, 1}, {{0}, 1}, {{0}, 1},
};

RenderImmediateState gImmediate{4, 0, false, false, 16, false, 0};

bool validType(int type) {
    return type >= 0 && type < kRenderStateCount;
}

std::uint32_t depthFunc(int value) {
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

void setDevice(std::uint32_t state, std::uint32_t value) {
    if (sys::GfxDevice* device = CRender::GetDevice())
        device->SetRenderState(state, value);
}

} // namespace

void CRender::SetRenderState(int type, int value) {
    switch (type) {
    case 0:
        setDevice(sys::gfx::RS_ZWRITEENABLE, value != 0);
        break;
    case 1:
        gImmediate.depthFunc = depthFunc(value);
        break;
    case 2:
        gImmediate.blendMode = blendMode(value);
        gImmediate.transparent = value != 0;
        break;
    case 4:
        gImmediate.viewPortMode = value;
        break;
    case 6:
        gImmediate.alphaTest = value == 1;
        break;
    case 7:
        gImmediate.alphaRef = std::uint32_t(value);
        break;
    case 8:
        gImmediate.cull = value != 0;
        break;
    case 9:
        setDevice(sys::gfx::RS_CULLMODE, value != 0 ? 3 : 2);
        break;
    case 10:
        setDevice(sys::gfx::RS_DITHERENABLE, value == 0);
        break;
    default: // 3, 5 (the view port's culling of models) and unknown types
        break;
    }
}

void RENDERSTATE_Push(int type, int value) {
    if (!validType(type))
        return;
    Stack& s = gStacks[type];
    if (s.depth >= kRenderStateDepth)
        return;
    if (value != s.values[s.depth - 1])
        CRender::SetRenderState(type, value);
    s.values[s.depth++] = value;
}

void RENDERSTATE_Pop(int type) {
    if (!validType(type))
        return;
    Stack& s = gStacks[type];
    if (s.depth <= 1)
        return;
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

const RenderImmediateState& RENDER_ImmediateState() {
    return gImmediate;
}

void RENDER_ResetRenderStates() {
    for (int type = 0; type < kRenderStateCount; ++type) {
        gStacks[type].values[0] = kDefaults[type];
        gStacks[type].depth = 1;
        CRender::SetRenderState(type, kDefaults[type]);
    }
}

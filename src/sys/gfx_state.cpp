/*
 * Copies device state between callers and protected members that derived backends share. A
 * rejected call returns ERR_INVALIDCALL before writing, so stored state and the caller's output
 * stay unchanged. Nothing here reaches a renderer; a backend must act on the values itself.
 */
#include "sys/gfx_state.h"

namespace sys {

using namespace gfx;

GfxResult GfxDeviceState::GetCreationParameters(GfxCreationParameters* params) {
    if (!params)
        return ERR_INVALIDCALL;
    *params = creation_;
    return OK;
}

void GfxDeviceState::GetGammaRamp(GfxGammaRamp* ramp) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit entry: 128 gives 32896 and
    // 255 gives 65535, the full range.
    for (int i = 0; i < 256; ++i)
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = uint16_t(i * 257);
}

GfxResult GfxDeviceState::GetViewport(GfxViewport* viewport) {
    if (!viewport)
        return ERR_INVALIDCALL;
    *viewport = viewport_;
    return OK;
}

GfxResult GfxDeviceState::SetTransform(uint32_t state, const GfxMatrix* matrix) {
    if (!matrix)
        return ERR_INVALIDCALL;
    // A map takes any state number, so no range check is needed.
    transforms_[state] = *matrix;
    return OK;
}

GfxResult GfxDeviceState::SetMaterial(const GfxMaterial* material) {
    if (!material)
        return ERR_INVALIDCALL;
    material_ = *material;
    return OK;
}

GfxResult GfxDeviceState::SetLight(uint32_t index, const GfxLight* light) {
    if (!light)
        return ERR_INVALIDCALL;
    lights_[index] = *light;
    return OK;
}

// Stores only the index, so a light can be enabled before SetLight describes it, and repeating a
// call changes nothing.
GfxResult GfxDeviceState::LightEnable(uint32_t index, bool enable) {
    if (enable)
        enabledLights_.insert(index);
    else
        enabledLights_.erase(index);
    return OK;
}

GfxResult GfxDeviceState::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= RS_COUNT)
        return ERR_INVALIDCALL;
    renderStates_[state] = value;
    return OK;
}

GfxResult GfxDeviceState::GetRenderState(uint32_t state, uint32_t* value) {
    if (state >= RS_COUNT || !value)
        return ERR_INVALIDCALL;
    *value = renderStates_[state];
    return OK;
}

GfxResult GfxDeviceState::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    // Both values index a fixed array, so one equal to its bound is already past the end.
    if (stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT)
        return ERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return OK;
}

GfxResult GfxDeviceState::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
    if (stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT || !value)
        return ERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return OK;
}

} // namespace sys

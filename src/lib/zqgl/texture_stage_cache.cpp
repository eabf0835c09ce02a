/*
 * Remembers per stage what the device was last given, so that repeated sampling states and LOD
 * biases are dropped before they reach it. ResetTextureStageCache has to run before the first
 * state is set: the zero-filled table would otherwise make a request for value 0 look already
 * sent.
 */
#include "lib/zqgl/texture_stage_cache.h"

#include "lib/zqgl/device.h"

#include <cstring>

namespace ZQGL {

using namespace sys::gfx;

namespace {

sys::GfxTexture* gStageTextures[MAX_TEXTURE_STAGES] = {};
uint32_t gStageStates[MAX_TEXTURE_STAGES][TSS_COUNT];
float gLodBias[MAX_TEXTURE_STAGES] = {};

} // namespace

void ResetTextureStageCache() {
    for (sys::GfxTexture*& texture : gStageTextures)
        texture = nullptr;
    // Bytes of 0xFF make each state 0xFFFFFFFF, which differs from ordinary values, so the next
    // request is sent.
    std::memset(gStageStates, 0xFF, sizeof gStageStates);
    for (float& bias : gLodBias)
        bias = 0.0f;
}

sys::GfxTexture* GetStageTexture(uint32_t stage) {
    return stage < MAX_TEXTURE_STAGES ? gStageTextures[stage] : nullptr;
}

void BindStageTexture(uint32_t stage, sys::GfxTexture* texture) {
    sys::GfxDevice* device = GetD3DDevice();
    if (stage >= MAX_TEXTURE_STAGES || !device)
        return;
    // Textures are sent without a comparison, even when the stage already holds the same one.
    device->SetTexture(stage, texture);
    gStageTextures[stage] = texture;
}

void ForgetStageTexture(const sys::GfxTexture* texture) {
    if (!texture)
        return;
    sys::GfxDevice* device = GetD3DDevice();
    for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage)
        if (gStageTextures[stage] == texture) {
            if (device)
                device->SetTexture(stage, nullptr);
            gStageTextures[stage] = nullptr;
        }
}

void SetStageState(uint32_t stage, uint32_t type, uint32_t value) {
    sys::GfxDevice* device = GetD3DDevice();
    if (stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT || !device ||
        gStageStates[stage][type] == value)
        return;
    device->SetTextureStageState(stage, type, value);
    gStageStates[stage][type] = value;
}

uint32_t GetStageState(uint32_t stage, uint32_t type) {
    return stage < MAX_TEXTURE_STAGES && type < TSS_COUNT ? gStageStates[stage][type] : 0xFFFFFFFFu;
}

void SetStageLodBias(uint32_t stage, float bias) {
    sys::GfxDevice* device = GetD3DDevice();
    if (stage >= MAX_TEXTURE_STAGES || !device || gLodBias[stage] == bias)
        return;
    uint32_t bits;
    // The device takes the float's bit pattern as an integer: 1.0 goes out as 0x3F800000, where a
    // numeric conversion would send 1.
    std::memcpy(&bits, &bias, sizeof bits);
    device->SetTextureStageState(stage, TSS_MIPMAPLODBIAS, bits);
    gLodBias[stage] = bias;
}

} // namespace ZQGL

#include "lib/zqgl/texture_stage_cache.h"

#include "lib/zqgl/device.h"

namespace ZQGL {

namespace {

sys::GfxTexture* gStageTextures[sys::gfx::MAX_TEXTURE_STAGES] = {};

} // namespace

void ResetTextureStageCache() {
    for (sys::GfxTexture*& texture : gStageTextures)
        texture = nullptr;
}

sys::GfxTexture* GetStageTexture(uint32_t stage) {
    return stage < sys::gfx::MAX_TEXTURE_STAGES ? gStageTextures[stage] : nullptr;
}

void BindStageTexture(uint32_t stage, sys::GfxTexture* texture) {
    sys::GfxDevice* device = GetD3DDevice();
    if (stage >= sys::gfx::MAX_TEXTURE_STAGES || !device)
        return;
    device->SetTexture(stage, texture);
    gStageTextures[stage] = texture;
}

} // namespace ZQGL

// The device state that every backend keeps alike: creation parameters, view
// port, render and texture-stage states, transforms, material and lights. The
// setters check their ranges and store; a backend wraps them with its own work
// (the null backend's log, the OpenGL backend's viewport mapping).
#pragma once

#include "sys/gfx_device.h"

#include <map>
#include <set>

namespace sys {

class GfxDeviceState : public GfxDevice {
public:
    explicit GfxDeviceState(const GfxCreationParameters& creation) : creation_(creation) {}

    GfxResult GetCreationParameters(GfxCreationParameters* params) override;
    // An identity ramp: gamma is never changed.
    void GetGammaRamp(GfxGammaRamp* ramp) override;
    GfxResult GetViewport(GfxViewport* viewport) override;

    GfxResult SetTransform(uint32_t state, const GfxMatrix* matrix) override;
    GfxResult SetMaterial(const GfxMaterial* material) override;
    GfxResult SetLight(uint32_t index, const GfxLight* light) override;
    GfxResult LightEnable(uint32_t index, bool enable) override;
    GfxResult SetRenderState(uint32_t state, uint32_t value) override;
    GfxResult GetRenderState(uint32_t state, uint32_t* value) override;
    GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    GfxResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;

protected:
    GfxCreationParameters creation_;
    GfxViewport viewport_{};
    uint32_t renderStates_[gfx::RS_COUNT] = {};
    uint32_t stageStates_[gfx::MAX_TEXTURE_STAGES][gfx::TSS_COUNT] = {};
    std::map<uint32_t, GfxMatrix> transforms_;
    std::map<uint32_t, GfxLight> lights_;
    std::set<uint32_t> enabledLights_;
    GfxMaterial material_{};
};

} // namespace sys

// The textures last bound to the eight texture stages and the sampling states
// last sent for each, so that only changes reach the device.
#pragma once

#include "sys/gfx_device.h"

#include <cstdint>

namespace ZQGL {

// Forgets every stage's texture and states (after mode sets, resets and at
// frame start): states become unknown (-1), LOD biases 0.0, textures null.
void ResetTextureStageCache();
// The texture the cache holds for a stage (null for none or a stage beyond 7).
sys::GfxTexture* GetStageTexture(uint32_t stage);
// Binds a texture (or null) to a stage of the library's device and records it.
void BindStageTexture(uint32_t stage, sys::GfxTexture* texture);
// Unbinds a texture that is going away from every stage that holds it, so
// that no stage keeps its address.
void ForgetStageTexture(const sys::GfxTexture* texture);
// Sends a sampling state (address modes, anisotropy, filters) when it differs
// from the cached one.
void SetStageState(uint32_t stage, uint32_t type, uint32_t value);
// The cached value of a sampling state, 0xFFFFFFFF when unknown.
uint32_t GetStageState(uint32_t stage, uint32_t type);
void SetStageLodBias(uint32_t stage, float bias);

} // namespace ZQGL

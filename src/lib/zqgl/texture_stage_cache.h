// The textures last bound to the eight texture stages, so that a primitive
// state that turns texturing off unbinds only what is bound.
#pragma once

#include "sys/gfx_device.h"

#include <cstdint>

namespace ZQGL {

// Forgets every stage's texture (after mode sets and resets).
void ResetTextureStageCache();
// The texture the cache holds for a stage (null for none or a stage beyond 7).
sys::GfxTexture* GetStageTexture(uint32_t stage);
// Binds a texture (or null) to a stage of the library's device and records it.
void BindStageTexture(uint32_t stage, sys::GfxTexture* texture);

} // namespace ZQGL

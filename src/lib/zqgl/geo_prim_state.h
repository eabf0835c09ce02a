// The primitive render state: how a primitive is rasterised (type, shading,
// culling, depth test, blending, alpha test, texturing, fill mode, patch
// segments, depth writes), its text form inside object files, and its
// application to the device through a last-value cache.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstddef>
#include <cstdint>

class DynamicLoader;

namespace ZQGL {

struct Statement;

struct GeoPrimState {
    int32_t primitiveType = 4;       // PT_ value; -1 has no device equivalent
    uint32_t shading = 1;            // S_ value
    uint32_t cullEnable = 0;         // 0 or 1
    uint32_t cullDirection = 1;      // 0 cull clockwise faces, 1 counter-clockwise
    uint32_t depthTestMethod = 4;    // DTM_ value (the device compare function)
    uint32_t alphaBlendMode = 0;     // ABM_ value
    uint32_t alphaTestEnable = 1;    // 0 or 1
    uint32_t alphaCompareValue = 16; // alpha reference
    uint32_t alphaTestMethod = 5;    // ATM_ value (the device compare function)
    uint32_t textureEnable = 1;      // 0 unbinds the textures of all 8 stages
    uint32_t transparencyMethod = 0; // TM_ value
    uint32_t fillMode = 3;           // device fill mode, 3 solid
    uint32_t blendOperation = 1;     // device blend operation, 1 add
    uint32_t sourceBlend = 5;        // device blend factor, 5 source alpha
    uint32_t destinationBlend = 6;   // device blend factor, 6 inverse source alpha
    float patchSegments = 1.0f;      //
    int32_t zWriteEnable = -1;       // 0 or 1; -1 the device's own setting

    bool SetPrimitiveType(int32_t type) { return primitiveType = type, true; }
    bool SetShading(uint32_t value) { return shading = value, true; }
    bool SetCullEnable(bool on) { return cullEnable = on, true; }
    bool SetDepthTestMethod(uint32_t value) { return depthTestMethod = value, true; }
    bool SetAlphaTestEnable(bool on) { return alphaTestEnable = on, true; }
    bool SetAlphaCompareValue(uint32_t value) { return alphaCompareValue = value, true; }
    bool SetAlphaTestMethod(uint32_t value) { return alphaTestMethod = value, true; }
    bool SetTextureEnable(bool on) { return textureEnable = on, true; }
    bool SetTransparencyMethod(uint32_t value) { return transparencyMethod = value, true; }
    bool SetZWriteEnable(bool on) { return zWriteEnable = on, true; }
    // Stores the mode and the three blend factors it implies; false (factors
    // untouched) for CUSTOM and above.
    bool SetAlphaBlendMode(uint32_t mode);
    void Copy(const GeoPrimState& other) { *this = other; }
    // Sends the state to the library's device; only changed values are sent.
    bool Apply() const;
    // Applies one ordinary statement of the text form.
    static void ParseFunction(GeoPrimState* state, const Statement& statement);
};
// Effects address the fields by byte offset: four times their position.
static_assert(sizeof(GeoPrimState) == 68);
static_assert(offsetof(GeoPrimState, alphaBlendMode) == 20);
static_assert(offsetof(GeoPrimState, patchSegments) == 60);
static_assert(offsetof(GeoPrimState, zWriteEnable) == 64);

// Forgets every cached render-state value (after mode sets, resets and at
// frame start).
void ResetRenderStateCache();

// Enumeration names of the text form ("ZQGL::PT_TRIANGLELIST"); an unknown
// name prints an INTERNAL ERROR text and counts as 0.
int ParseEnumValue(const char* text);
// The PC extension names ("ZQGL::PCBF_ONE").
int ParsePCEnumValue(const char* text);
// 1 for exactly "true", else 0.
int ParseBool(const char* text);
// The value read with "0x%x"; 0 when there is none.
uint32_t ParseHex(const char* text);

// The run-time constructor of "ZQGL::GeoPrimState" names: a state in the arena
// built from a statement list. A "UID" statement makes it owned, so that the
// loader destroys it with its object.
Addr32 GeoPrimStateConstructor(const char* text, DynamicLoader* loader, uint32_t* value,
                               bool* owned, const char* wholeName);
void GeoPrimStateDestructor(Addr32 object, uint32_t value);

} // namespace ZQGL

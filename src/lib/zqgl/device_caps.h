// The capability record: what the library knows of the adapter, gathered once
// per window kind right after the device is created or reset.
#pragma once

#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdint>

struct SHAPE;

namespace ZQGL {

struct DeviceCapsMode {
    uint32_t valid;      // 1 for a stored entry
    uint32_t width;      // pixels
    uint32_t height;     // pixels
    uint32_t refresh[2]; // left 0 by the query
    uint32_t format;
};

constexpr int kDeviceCapsModes = 256;
constexpr int kDeviceCapsTextureFormats = 36;

struct DeviceCaps {
    uint32_t valid; // 1 after a complete query
    char description[512];
    uint32_t adapterId; // vendor << 16 | low 16 bits of the device
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t adapter;
    sys::GfxDisplayMode displayMode;
    sys::GfxCaps caps;
    uint32_t workarounds;
    uint32_t modeCount;
    DeviceCapsMode modes[kDeviceCapsModes];
    uint32_t textureFormats[kDeviceCapsTextureFormats]; // the candidate where supported, else 0
};

// Fills the record of the given kind from the device; null, with the reason in
// `message` (when given), on failure.
DeviceCaps* D3DCAPS_Query(sys::GfxDevice* device, bool windowed, char* message,
                          std::size_t messageSize);
// The two records (valid is 0 until filled) and the current one.
DeviceCaps* D3DCAPS_Record(bool windowed);
DeviceCaps* D3DCAPS_Current();
void D3DCAPS_SetCurrent(DeviceCaps* record);
// Forgets both records (library shut-down, tests).
void D3DCAPS_Clear();

// Workaround bits of DeviceCaps::workarounds.
constexpr uint32_t kWorkaroundNoRenderTargets = 1u << 0;
// Fog start and end go to the device negated; no adapter of the quirk table sets it.
constexpr uint32_t kWorkaroundNegatedFog = 1u << 3;
constexpr uint32_t kWorkaroundNoAdditiveBlend = 1u << 4;
constexpr uint32_t kWorkaroundNvidiaLate = 1u << 7;

// Corrects the caps and sets the workaround bits of a record by its adapter.
void D3DCAPS_ApplyAdapterQuirks(DeviceCaps* record);

// Texture-format support of the current record (the first one fetched is kept).
bool D3DCAPS_IsFormatSupported(uint32_t format);
bool D3DCAPS_IsShapeCodeSupported(uint32_t code);
// The code itself when supported, else the code an unsupported image is
// converted to, or -1.
int32_t D3DCAPS_SupportedShapeCode(uint32_t code);
// Converts an image in place to a supported pixel type when it needs it and
// the result fits the image's own entry; otherwise leaves it unchanged.
void D3DCAPS_ConvertShape(SHAPE* image);

// The device format of an image (0 for null); bit 31 is set for a swizzled
// image, which matches no supported format.
uint32_t ShapeCodeToFormat(const SHAPE* image);
uint32_t FormatToShapeCode(uint32_t format);
// The image's palette attachment (the first of type 0x2A) or null.
SHAPE* FindShapePalette(const SHAPE* image);

} // namespace ZQGL

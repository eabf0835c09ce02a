// The capability record: what the library knows of the adapter, gathered once
// per window kind right after the device is created or reset.
#pragma once

#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdint>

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

} // namespace ZQGL

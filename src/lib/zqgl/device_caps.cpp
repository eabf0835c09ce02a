#include "lib/zqgl/device_caps.h"

#include <cstdio>
#include <cstring>

namespace ZQGL {

using namespace sys::gfx;

namespace {

DeviceCaps gFullScreen;
DeviceCaps gWindowed;
DeviceCaps* gCurrent = nullptr;

constexpr uint32_t kTextureCandidates[kDeviceCapsTextureFormats] = {
    FMT_R8G8B8,   FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5,    FMT_X1R5G5B5, FMT_A1R5G5B5,
    FMT_A4R4G4B4, FMT_R3G3B2,   FMT_A8,       FMT_A8R3G3B2,  FMT_X4R4G4B4, FMT_A8P8,
    FMT_P8,       FMT_L8,       FMT_A8L8,     FMT_A4L4,      FMT_V8U8,     FMT_L6V5U5,
    FMT_X8L8V8U8, FMT_Q8W8V8U8, FMT_V16U16,   FMT_W11V11U10, FMT_UYVY,     FMT_YUY2,
    FMT_DXT1,     FMT_DXT2,     FMT_DXT3,     FMT_DXT4,      FMT_DXT5,     FMT_D16_LOCKABLE,
    FMT_D32,      FMT_D15S1,    FMT_D24S8,    FMT_D16,       FMT_D24X8,    FMT_D24X4S4};

void Say(char* message, std::size_t size, const char* format, sys::GfxResult r) {
    if (message && size)
        std::snprintf(message, size, format, unsigned(r));
}

} // namespace

DeviceCaps* D3DCAPS_Record(bool windowed) {
    return windowed ? &gWindowed : &gFullScreen;
}
DeviceCaps* D3DCAPS_Current() {
    return gCurrent;
}
void D3DCAPS_SetCurrent(DeviceCaps* record) {
    gCurrent = record;
}

void D3DCAPS_Clear() {
    std::memset(&gFullScreen, 0, sizeof gFullScreen);
    std::memset(&gWindowed, 0, sizeof gWindowed);
    gCurrent = nullptr;
}

DeviceCaps* D3DCAPS_Query(sys::GfxDevice* device, bool windowed, char* message,
                          std::size_t messageSize) {
    DeviceCaps* rec = D3DCAPS_Record(windowed);
    std::memset(rec, 0, sizeof *rec);
    if (!device) {
        if (message && messageSize)
            std::snprintf(message, messageSize, "%s", "pDevice is NULL\n");
        return nullptr;
    }
    sys::GfxSystem* d3d = device->GetSystem();
    if (!d3d) {
        Say(message, messageSize, "IDirect3DDevice8_GetDirect3D failed: err = 0x%x\n", E_FAIL);
        return nullptr;
    }
    sys::GfxCreationParameters creation{};
    sys::GfxResult r = device->GetCreationParameters(&creation);
    if (r < 0) {
        Say(message, messageSize, "IDirect3DDevice8_GetCreationParameters failed: err = 0x%x\n", r);
        return nullptr;
    }
    rec->adapter = creation.AdapterOrdinal;
    sys::GfxAdapterIdentifier id{};
    r = d3d->GetAdapterIdentifier(rec->adapter, ENUM_NO_WHQL_LEVEL, &id);
    if (r < 0) {
        Say(message, messageSize, "IDirect3D8_GetAdapterIdentifier failed: err = 0x%x\n", r);
        return nullptr;
    }
    rec->vendorId = id.VendorId;
    rec->deviceId = id.DeviceId;
    rec->adapterId = id.VendorId << 16 | (id.DeviceId & 0xFFFF);
    std::memcpy(rec->description, id.Description, sizeof rec->description);
    rec->description[sizeof rec->description - 1] = 0;

    // Refresh rates are not told apart: one entry per size and format.
    uint32_t count = d3d->GetAdapterModeCount(rec->adapter);
    for (uint32_t i = 0; i < count && rec->modeCount < kDeviceCapsModes; ++i) {
        sys::GfxDisplayMode mode{};
        if (d3d->EnumAdapterModes(rec->adapter, i, &mode) < 0)
            continue;
        bool seen = false;
        for (uint32_t j = 0; j < rec->modeCount && !seen; ++j)
            seen = rec->modes[j].width == mode.Width && rec->modes[j].height == mode.Height &&
                   rec->modes[j].format == mode.Format;
        if (!seen)
            rec->modes[rec->modeCount++] = {1, mode.Width, mode.Height, {0, 0}, mode.Format};
    }
    device->GetDisplayMode(&rec->displayMode);
    for (int i = 0; i < kDeviceCapsTextureFormats; ++i)
        rec->textureFormats[i] =
            d3d->CheckDeviceFormat(rec->adapter, DEVTYPE_HAL, rec->displayMode.Format, 0,
                                   RTYPE_TEXTURE, kTextureCandidates[i]) == OK
                ? kTextureCandidates[i]
                : 0;
    r = device->GetDeviceCaps(&rec->caps);
    if (r < 0) {
        Say(message, messageSize, "IDirect3DDevice8_GetDeviceCaps failed: err = 0x%x\n", r);
        return nullptr;
    }
    rec->valid = 1;
    return rec;
}

} // namespace ZQGL

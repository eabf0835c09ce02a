/*
 * Fills one record for full screen and one for windowed use with what the device and its adapter
 * report, then corrects it from a table of adapter identities. A query only fills and returns a
 * record; the caller makes it current with a separate call, and the format tests read the current
 * one. Those tests decide which image codes can be used as textures, and the image conversion at
 * the end relies on them to rewrite an image in place. The state is file-wide with no locking, so
 * the order is query, set current, then test or convert.
 */
#include "lib/zqgl/device_caps.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapeconvert.h"
#include "lib/platform/images/shapescale.h"

#include <cstdio>
#include <cstring>

namespace ZQGL {

using namespace sys::gfx;

namespace {

// Queries return pointers to these two records, so a new query of the same kind overwrites what
// earlier callers still hold.
DeviceCaps gFullScreen;
DeviceCaps gWindowed;
DeviceCaps* gCurrent = nullptr;
DeviceCaps* gSupportRecord = nullptr; // the record the support tests keep

// These start at bit 16 because the low 16 bits of an effect go straight into the record's
// workaround bits.
constexpr uint32_t kOneTexture = 1u << 16; // quirk effects beside the workaround bits
constexpr uint32_t kNoWFog = 1u << 17;
constexpr uint32_t kNoTableFog = 1u << 18;
constexpr uint32_t kClearBit2 = 1u << 19;
constexpr uint32_t kNoGuardBand = 1u << 20;

// Both ends of the range are included. The identity has the vendor in the high 16 bits and the
// device in the low 16.
struct Quirk {
    uint32_t first, last; // adapter identity range
    uint32_t effect;      // workaround bits and the effects above
};

// The search stops at the first row that matches, so if ranges are ever made to overlap, the
// narrower row must come first.
constexpr Quirk kQuirks[] = {
    {0x003D00D1, 0x003D00D1, kOneTexture},
    {0x110B0004, 0x110B0004, kOneTexture},
    {0x53335631, 0x53335631, kOneTexture},
    {0x5333883D, 0x5333883D, kOneTexture},
    {0x53338A01, 0x53338A01, kOneTexture},
    {0x80867800, 0x80867800, kOneTexture},
    {0x10024742, 0x10024742, kOneTexture | kNoWFog},
    {0x10024744, 0x10024744, kOneTexture | kNoWFog},
    {0x10024749, 0x10024749, kOneTexture | kNoWFog},
    {0x1002474D, 0x10024751, kOneTexture | kNoWFog},
    {0x10024C42, 0x10024C42, kOneTexture | kNoWFog},
    {0x10024C44, 0x10024C44, kOneTexture | kNoWFog},
    {0x10024C47, 0x10024C47, kOneTexture | kNoWFog},
    {0x10024C49, 0x10024C53, kOneTexture | kNoWFog},
    {0x10025041, 0x100250FE, kNoWFog},
    {0x10025241, 0x100252FE, kNoWFog},
    {0x10025341, 0x100253FE, kNoWFog},
    {0x10025144, 0x10025144, kNoTableFog | kNoWFog},
    {0x10025157, 0x10025157, kNoTableFog | kNoWFog},
    {0x1033002A, 0x1033002A, kOneTexture | 1u << 4},
    {0x10330046, 0x10330046, kOneTexture | 1u << 4},
    {0x104C3D07, 0x104C3D07, kOneTexture | 1u << 5 | kNoWFog},
    {0x3D3D0009, 0x3D3D0009, kOneTexture | 1u << 5 | kNoWFog},
    {0x12D20018, 0x12D20019, kOneTexture | 1u << 4 | 1u << 5 | kNoWFog},
    {0x121A0001, 0x121A0001, kOneTexture | 1u << 0},
    {0x10DE0020, 0x10DE0020, 1u << 0},
    {0x10DE0028, 0x10DE002F, 1u << 0},
    {0x121A0002, 0x121A0002, 1u << 0},
    {0x3D3D000A, 0x3D3D000A, 1u << 0},
    {0x53338A20, 0x53338A21, 1u << 0 | 1u << 1 | kClearBit2},
    {0x53338A22, 0x53338A22, 1u << 0 | 1u << 1},
    {0x53339102, 0x53339102, 1u << 0 | 1u << 1 | 1u << 6 | kNoGuardBand},
};

// The order fixes the index of each format in the record's textureFormats.
constexpr uint32_t kTextureCandidates[kDeviceCapsTextureFormats] = {
    FMT_R8G8B8,   FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5,    FMT_X1R5G5B5, FMT_A1R5G5B5,
    FMT_A4R4G4B4, FMT_R3G3B2,   FMT_A8,       FMT_A8R3G3B2,  FMT_X4R4G4B4, FMT_A8P8,
    FMT_P8,       FMT_L8,       FMT_A8L8,     FMT_A4L4,      FMT_V8U8,     FMT_L6V5U5,
    FMT_X8L8V8U8, FMT_Q8W8V8U8, FMT_V16U16,   FMT_W11V11U10, FMT_UYVY,     FMT_YUY2,
    FMT_DXT1,     FMT_DXT2,     FMT_DXT3,     FMT_DXT4,      FMT_DXT5,     FMT_D16_LOCKABLE,
    FMT_D32,      FMT_D15S1,    FMT_D24S8,    FMT_D16,       FMT_D24X8,    FMT_D24X4S4};

// The format must take exactly one unsigned value. Without a message buffer nothing is written.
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
// Keeps the pointer and copies nothing, so a later query into the same record shows through.
void D3DCAPS_SetCurrent(DeviceCaps* record) {
    gCurrent = record;
}

// Also lets go of the record the support tests hold, so the next test picks up whichever is
// current then.
void D3DCAPS_Clear() {
    std::memset(&gFullScreen, 0, sizeof gFullScreen);
    std::memset(&gWindowed, 0, sizeof gWindowed);
    gCurrent = nullptr;
    gSupportRecord = nullptr;
}

// Returns null on failure and writes the message only then.
DeviceCaps* D3DCAPS_Query(sys::GfxDevice* device, bool windowed, char* message,
                          std::size_t messageSize) {
    DeviceCaps* rec = D3DCAPS_Record(windowed);
    // Wiping first also clears valid, which is set again only at the very end. A query that fails
    // half way therefore leaves a record for which the support tests answer no.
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
    // The mask keeps high device bits out of the vendor half. Vendor 0x1002 with device 0x474E
    // gives 0x1002474E, which falls in the quirk row 0x1002474D to 0x10024751.
    rec->adapterId = id.VendorId << 16 | (id.DeviceId & 0xFFFF);
    std::memcpy(rec->description, id.Description, sizeof rec->description);
    // A description that fills the whole field would otherwise have no terminator.
    rec->description[sizeof rec->description - 1] = 0;

    // Refresh rates are not told apart: one entry per size and format.
    uint32_t count = d3d->GetAdapterModeCount(rec->adapter);
    // The limit counts distinct entries kept, not modes listed, so repeats at other refresh rates
    // use up no room.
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
    // Must come before the format checks, which ask about textures for this display format.
    device->GetDisplayMode(&rec->displayMode);
    // A refused format leaves 0 at its index instead of closing the gap.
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
    // Runs after the device caps are read, because it edits them in place; earlier edits would be
    // overwritten.
    D3DCAPS_ApplyAdapterQuirks(rec);
    rec->valid = 1;
    return rec;
}

void D3DCAPS_ApplyAdapterQuirks(DeviceCaps* rec) {
    sys::GfxCaps& caps = rec->caps;
    // Additive blending by alpha needs both factors, so lacking either one sets the workaround.
    if (!(caps.SrcBlendCaps & PBLENDCAPS_SRCALPHA) || !(caps.DestBlendCaps & PBLENDCAPS_ONE))
        rec->workarounds |= kWorkaroundNoAdditiveBlend;
    if (rec->vendorId == 0x10DE && rec->deviceId >= 0x0100)
        rec->workarounds |= kWorkaroundNvidiaLate;
    for (const Quirk& q : kQuirks) {
        if (rec->adapterId < q.first || rec->adapterId > q.last)
            continue;
        // Only the workaround half is merged. Identity 0x53338A20 adds bits 0 and 1 here, and its
        // higher flag is handled below.
        rec->workarounds |= q.effect & 0xFFFF;
        if (q.effect & kOneTexture)
            caps.MaxSimultaneousTextures = 1;
        if (q.effect & kNoWFog)
            caps.RasterCaps &= ~PRASTERCAPS_WFOG;
        if (q.effect & kNoTableFog)
            caps.RasterCaps &= ~PRASTERCAPS_FOGTABLE;
        // Comes after the merge, so bit 2 ends up off whatever set it before.
        if (q.effect & kClearBit2)
            rec->workarounds &= ~(1u << 2);
        if (q.effect & kNoGuardBand)
            caps.GuardBandLeft = caps.GuardBandTop = caps.GuardBandRight = caps.GuardBandBottom =
                0.0f;
        break;
    }
}

bool D3DCAPS_IsFormatSupported(uint32_t format) {
    // Zero has to be refused here, since refused candidates are stored as 0 and would match it.
    if (format == 0xFFFFFFFFu || format == 0)
        return false;
    // The first test made while a record is current holds on to it. Later changes of the current
    // record do not affect the tests until everything is cleared; while none is current, each call
    // tries again.
    if (!gSupportRecord)
        gSupportRecord = gCurrent;
    if (!gSupportRecord || !gSupportRecord->valid)
        return false;
    for (uint32_t f : gSupportRecord->textureFormats)
        if (f == format)
            return true;
    return false;
}

namespace {

// The format an image of a code must be sampled as for the support test.
uint32_t SupportFormat(uint32_t code) {
    switch (code) {
    case 0x60:
        return FMT_DXT1;
    case 0x61:
        return FMT_DXT3;
    case 0x62:
        return FMT_DXT5;
    case 0x64:
        return FMT_A8;
    case 0x65:
        return FMT_A8L8;
    case 0x67:
        return FMT_L6V5U5;
    case 0x68:
        return FMT_YUY2;
    case 0x6D:
        return FMT_A4R4G4B4;
    case 0x78:
        return FMT_R5G6B5;
    case 0x7B:
        return FMT_P8;
    case 0x7D:
        return FMT_A8R8G8B8;
    case 0x7E:
        return FMT_A1R5G5B5;
    default:
        return 0; // 0x7F (24-bit) included: never sampled as it is
    }
}

} // namespace

bool D3DCAPS_IsShapeCodeSupported(uint32_t code) {
    uint32_t format = SupportFormat(code);
    // A code without a sampling format gives 0 and is refused before the record is looked at.
    return format && D3DCAPS_IsFormatSupported(format);
}

int32_t D3DCAPS_SupportedShapeCode(uint32_t code) {
    if (D3DCAPS_IsShapeCodeSupported(code))
        return int32_t(code);
    // The substitute is not itself tested. Code 0x7F always ends here, as it has no sampling
    // format, and gives 0x7E; 0x62 has no substitute and gives -1.
    switch (code) {
    case 0x60:
    case 0x7F:
        return 0x7E;
    case 0x61:
    case 0x7D:
        return 0x6D;
    default:
        return -1;
    }
}

uint32_t ShapeCodeToFormat(const SHAPE* image) {
    if (!image)
        return 0;
    uint32_t format;
    // The mask drops the top bit of the code before the lookup.
    switch (SHAPE_code(image) & 0x7F) {
    case 0x60:
        format = FMT_DXT1;
        break;
    case 0x61:
        format = FMT_DXT3;
        break;
    case 0x62:
        format = FMT_DXT5;
        break;
    case 0x64:
        format = FMT_A8;
        break;
    case 0x65:
        format = FMT_V8U8;
        break;
    case 0x6D:
        format = FMT_A4R4G4B4;
        break;
    case 0x78:
        format = FMT_R5G6B5;
        break;
    case 0x7B:
        format = FMT_P8;
        break;
    case 0x7D:
        format = FMT_A8R8G8B8;
        break;
    case 0x7E:
        format = FMT_A1R5G5B5;
        break;
    case 0x7F:
        format = FMT_R8G8B8;
        break;
    default:
        format = 0;
    }
    // Bit 31 marks a swizzled image, so callers must strip it before comparing with a plain
    // format. An unknown code on a swizzled image gives 0x80000000, not 0.
    if (SHAPE_flags(image) & SHAPE_SWIZZLED)
        format |= 0x80000000u;
    return format;
}

// Not an exact inverse of ShapeCodeToFormat: formats with unused alpha bits share the code of
// their alpha twin, so X8R8G8B8 comes back as A8R8G8B8. A value still carrying the swizzle bit
// matches nothing and gives 0.
uint32_t FormatToShapeCode(uint32_t format) {
    switch (format) {
    case FMT_R8G8B8:
        return 0x7F;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        return 0x7D;
    case FMT_R5G6B5:
        return 0x78;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        return 0x7E;
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
        return 0x6D;
    case FMT_A8:
        return 0x64;
    case FMT_P8:
        return 0x7B;
    case FMT_V8U8:
        return 0x65;
    case FMT_DXT1:
        return 0x60;
    case FMT_DXT3:
        return 0x61;
    case FMT_DXT5:
        return 0x62;
    default:
        return 0;
    }
}

SHAPE* FindShapePalette(const SHAPE* image) {
    if (!image)
        return nullptr;
    // Returns the first palette in the chain, the attachment itself and not a copy.
    for (SHAPE* a = SHAPE_attachments(image); a; a = SHAPE_next(a))
        if (SHAPE_code(a) == SHAPE_PAL_32)
            return a;
    return nullptr;
}

namespace {

// One conversion step on an image whose chain link is hidden: a new image.
SHAPE* ConvertStep(const SHAPE* image, uint8_t target, bool halve) {
    SHAPE* decoded = nullptr;
    const SHAPE* source = image;
    // Compressed images are unpacked into a temporary, and the conversion reads that instead.
    if (SHAPE_isdxt(SHAPE_code(image))) {
        decoded = SHAPE_unpack(image);
        if (!decoded)
            return nullptr;
        source = decoded;
    }
    SHAPE* converted = SHAPE_converttype(source, target, 1, -1, -1);
    // Freed before the result is checked, so a failed conversion does not leak it.
    if (decoded)
        SHAPE_free(decoded);
    if (!converted || !halve)
        return converted;
    // The full-size image is freed whether or not halving worked. The caller owns what is
    // returned, and null means a step failed.
    SHAPE* half = SHAPE_halfsize(converted);
    SHAPE_free(converted);
    return half;
}

} // namespace

// Rewrites the image where it lies, since neighbouring entries cannot move. If a step fails or the
// result does not fit, the image stays as it was.
void D3DCAPS_ConvertShape(SHAPE* image) {
    if (!image)
        return;
    uint8_t code = SHAPE_code(image);
    int32_t wanted = D3DCAPS_SupportedShapeCode(code);
    // Only equality matters here: -1 does not stop the conversion, and 0x62 gets its target from
    // the switch below.
    if (wanted == int32_t(code))
        return;
    uint8_t target;
    bool halve = false;
    switch (code) {
    case 0x60:
        // Code 0x60 holds 4 bits a pixel and the target 16, so both sides are halved to fit: 64x64
        // takes 2048 bytes of pixels before, and 32x32 takes 2048 after.
        target = 0x7E, halve = true;
        break;
    case 0x61:
    case 0x62:
        // These hold 8 bits a pixel against 16 in the target, so full size would double the data,
        // while half size needs half of it.
        target = 0x6D, halve = true;
        break;
    case 0x7D:
        // From 32 bits a pixel down to 16, so the result shrinks without halving.
        target = 0x6D;
        break;
    case 0x7F:
        target = 0x7E;
        break;
    default:
        return;
    }
    // The entry's room: up to the next entry, or the record itself when last.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(image);
    // The first word holds the code in its low byte and the distance to the next entry above it:
    // 0x00081061 is code 0x61 with the next entry 0x810 bytes on.
    uint32_t word = LE_load32(bytes);
    uint32_t link = word >> 8;
    int64_t room = link ? int64_t(link)
                        : SHAPE_datasize(code, SHAPE_width(image), SHAPE_height(image),
                                         SHAPE_levels(image), SHAPE_isswizzled(image));
    // Hidden so that the conversion copies no attachments.
    LE_store32(bytes, code);
    SHAPE* result = ConvertStep(image, target, halve);
    // Put back before the result is checked, so the chain is whole again on the failure path too.
    LE_store32(bytes, word);
    if (!result)
        return;
    int64_t size = SHAPE_datasize(SHAPE_code(result), SHAPE_width(result), SHAPE_height(result),
                                  SHAPE_levels(result), SHAPE_isswizzled(result));
    // A larger result would run over the next entry, so it is dropped and the old image kept.
    if (size > 0 && size <= room) {
        std::memcpy(bytes, result, size_t(size));
        // The copy brought the result's own first word, so the old link is joined to the new code:
        // 0x00081061 becomes 0x0008106D. Without this the attachments would be lost.
        LE_store32(bytes, (LE_load32(bytes) & 0xFF) | (word & 0xFFFFFF00u));
    }
    SHAPE_free(result);
}

} // namespace ZQGL

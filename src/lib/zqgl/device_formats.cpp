// Display, back-buffer and depth-stencil format choice of the PC device.
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"

namespace ZQGL {

using namespace sys::gfx;

namespace {

// The order is the order of preference, and the fall-back from 32 bits passes a count of 2, so the
// first two entries must stay the ones that fall-back may pick.
constexpr uint32_t kColour16[] = {FMT_R5G6B5, FMT_A1R5G5B5, FMT_X1R5G5B5, FMT_A8R3G3B2,
                                  FMT_X4R4G4B4};
constexpr uint32_t kColour32[] = {FMT_A8R8G8B8, FMT_X8R8G8B8};

} // namespace

// Padding counts towards the total, so FMT_X8R8G8B8 gives 32 and FMT_A8R3G3B2 gives 16. A format
// outside the list, a depth format included, gives 0, and ChooseWindowedFormats stores that 0 as
// its colour depth.
uint32_t Device::FormatBits(uint32_t format) {
    switch (format) {
    case FMT_R8G8B8:
        return 24;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        return 32;
    case FMT_R3G3B2:
    case FMT_A8:
        return 8;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
        return 16;
    default:
        return 0;
    }
}

// Finds a display and back-buffer pair the adapter accepts, then fills the present parameters.
// With capsOnly it stops before the steps that read the capability record, so it can run while
// there is no record yet.
bool Device::ChooseFullScreenFormats(bool capsOnly) {
    sys::GfxSystem* d3d = GetD3D();
    if (!d3d)
        return false;
    sys::GfxPresentParameters& pp = PresentParameters();
    // Display formats outside, back-buffer formats inside.
    auto search = [&](const uint32_t* table, int count, uint32_t* display, uint32_t* back) {
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j) {
                // Set as a side effect and before the check, so the member stays DEVTYPE_HAL even
                // when no pair is found.
                deviceType = DEVTYPE_HAL;
                if (d3d->CheckDeviceType(adapter, DEVTYPE_HAL, table[i], table[j], false) >= 0) {
                    *display = table[i];
                    *back = table[j];
                    return true;
                }
            }
        return false;
    };
    // 17 bits and up search the 32-bit table; 16 and below, 0 included, search the 16-bit one.
    bool want32 = requestedColourBits > 16;
    uint32_t display = 0, back = 0;
    bool found =
        want32 ? search(kColour32, 2, &display, &back) : search(kColour16, 5, &display, &back);
    if (!found && want32) {
        // Only the two common 16-bit formats are worth a fall-back.
        found = search(kColour16, 2, &display, &back);
        if (found)
            colourBits = requestedColourBits = 16;
    }
    if (!found)
        return false;
    // A failure above leaves the present parameters untouched. From here on they are written, even
    // if the interval test below still returns false.
    pp.Windowed = 0;
    displayFormat = display;
    backBufferFormat = back;
    pp.BackBufferFormat = back;
    if (capsOnly) {
        pp.FullScreen_RefreshRateInHz = 0;
        pp.FullScreen_PresentationInterval = PRESENT_INTERVAL_ONE;
        return true;
    }
    DeviceCaps* caps = D3DCAPS_Current();
    uint32_t refresh = 0;
    // The loop has no break, so the last matching mode decides. Without a match the rate stays 0,
    // which leaves the choice to the adapter.
    if ((refreshChoice == 1 || refreshChoice == 2) && caps)
        for (const DeviceCapsMode& mode : caps->modes)
            if (mode.valid && mode.width == width && mode.height == height &&
                mode.format == backBufferFormat)
                refresh = refreshChoice == 1 ? mode.refresh[1] : mode.refresh[0];
    pp.FullScreen_RefreshRateInHz = refresh;
    if (!caps) {
        // Immediate presentation needs both adapter support and waitForVSync off; everything else
        // needs PRESENT_INTERVAL_ONE. An adapter that offers just the immediate interval therefore
        // fails when waitForVSync is on.
        pp.FullScreen_PresentationInterval = PRESENT_INTERVAL_ONE;
    } else if ((caps->caps.PresentationIntervals & PRESENT_INTERVAL_IMMEDIATE) && !waitForVSync) {
        pp.FullScreen_PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    } else if (!(caps->caps.PresentationIntervals & PRESENT_INTERVAL_ONE)) {
        return false;
    } else {
        pp.FullScreen_PresentationInterval = PRESENT_INTERVAL_ONE;
    }
    return true;
}

// A window has to live with the desktop's format, so nothing is searched: the current mode is read
// and copied. Without a graphics system the mode already held in DesktopMode() is used.
bool Device::ChooseWindowedFormats() {
    sys::GfxPresentParameters& pp = PresentParameters();
    sys::GfxDisplayMode& desktop = DesktopMode();
    if (sys::GfxSystem* d3d = GetD3D())
        d3d->GetAdapterDisplayMode(adapter, &desktop);
    pp.Windowed = 1;
    displayFormat = backBufferFormat = pp.BackBufferFormat = desktop.Format;
    // ChooseDepthStencilFormat reads displayFormat, so that member must be set first. On a 32-bit
    // desktop 24 + 8 bits go through the choice, while 16 + 0 skip it and depthBits becomes 32
    // with stencilBits unchanged.
    uint32_t bits = FormatBits(desktop.Format);
    // The depth buffer matches the desktop's depth; the format itself is chosen
    // again when the device is made.
    if (stencilBits + depthBits != bits ||
        !ChooseDepthStencilFormat(adapter, deviceType, &depthBits, &stencilBits,
                                  &depthStencilFormat))
        depthBits = bits;
    colourBits = requestedColourBits = bits;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.FullScreen_PresentationInterval = PRESENT_INTERVAL_DEFAULT;
    return true;
}

// On entry depth and stencil hold the bits wanted, on success the bits of the chosen format. On
// failure all three outputs keep their old values, because accept is the one place that writes
// them.
bool Device::ChooseDepthStencilFormat(uint32_t adapterOrdinal, uint32_t type, uint32_t* depth,
                                      uint32_t* stencil, uint32_t* format) {
    sys::GfxSystem* d3d = GetD3D();
    if (!d3d)
        return false;
    auto formatOk = [&](uint32_t f) {
        return d3d->CheckDeviceFormat(adapterOrdinal, type, displayFormat, USAGE_DEPTHSTENCIL,
                                      RTYPE_SURFACE, f) >= 0;
    };
    auto matches = [&](uint32_t f) {
        return d3d->CheckDepthStencilMatch(adapterOrdinal, type, displayFormat, displayFormat, f) >=
               0;
    };
    auto accept = [&](uint32_t f, uint32_t d, uint32_t s) {
        *format = f;
        *depth = d;
        *stencil = s;
        return true;
    };
    uint32_t d = *depth, s = *stencil;
    // The first group walks from small to large and takes a format that covers the request: 16 + 0
    // gives D16 where the adapter has it, 16 + 8 passes on to D24S8.
    if (d <= 16 && s == 0 && formatOk(FMT_D16) && matches(FMT_D16))
        return accept(FMT_D16, 16, 0);
    if (d <= 15 && s <= 1 && formatOk(FMT_D15S1) && matches(FMT_D15S1))
        return accept(FMT_D15S1, 15, 1);
    if (d <= 24 && s == 0 && formatOk(FMT_D24X8) && matches(FMT_D24X8))
        return accept(FMT_D24X8, 24, 0);
    if (d <= 24 && s <= 8 && formatOk(FMT_D24S8) && matches(FMT_D24S8))
        return accept(FMT_D24S8, 24, 8);
    if (d <= 24 && s <= 4 && formatOk(FMT_D24X4S4)) {
        if (matches(FMT_D24X4S4))
            return accept(FMT_D24X4S4, 24, 4);
        // D16 may hold less than was asked for, so callers must use the values written back and
        // not their request.
        if (formatOk(FMT_D16) && matches(FMT_D16))
            return accept(FMT_D16, 16, 0);
    }
    if (d > 32)
        return false;
    // From here the first format the adapter has decides: a mismatch ends the choice.
    struct Candidate {
        uint32_t format, depth, stencil;
    };
    // Reached when nothing above fitted, for example for 32 depth bits. The stencil wish is not
    // looked at here: 32 + 8 gives D32 with 0 stencil bits if the adapter has D32 and it matches.
    for (Candidate c : {Candidate{FMT_D32, 32, 0}, Candidate{FMT_D24S8, 24, 8},
                        Candidate{FMT_D24X4S4, 24, 4}, Candidate{FMT_D24X8, 24, 0}})
        if (formatOk(c.format))
            return matches(c.format) && accept(c.format, c.depth, c.stencil);
    return false;
}

} // namespace ZQGL

/*
 * Manages the process's single graphics device along with its window, presentation parameters and
 * mode-dependent state. SetMode runs the main path: ModeSetDevice opens or adopts a window and
 * fills gPP, the device is created or reset, and then states, lighting and a first black frame are
 * sent. EndFrame presents, and a lost device goes through HandleLostDevice into Reset, which gives
 * up the device's resources and restores them around the call. Much of the state is file-wide and
 * not per Device object, so a second Device, such as the probe in RetrieveCaps, works on the same
 * gDevice, gWindow and gPP.
 */
#include "lib/zqgl/device.h"

#include "lib/platform/input/window.h"
#include "lib/platform/threads/thread.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/texture_stage_block.h"
#include "lib/zqgl/texture_stage_cache.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace ZQGL {

using namespace sys::gfx;

// Size of the last mode that SetMode carried through; a failed mode set leaves both alone.
uint32_t gScreenWidth = 0;
uint32_t gScreenHeight = 0;

namespace {

constexpr const char* kCapsClass = "ZQGL PC Caps Retrieval";

// At most one exists at a time. It is null before the first mode set and after ~Device.
sys::GfxDevice* gDevice = nullptr;
sys::GfxPresentParameters gPP = {};
sys::GfxDisplayMode gDesktop = {};
sys::GfxGammaRamp gGamma = {};
sys::WindowId gWindow = 0;
bool gLibraryOwnsWindow = false;
bool gClassRegistered = false;
uint32_t gFrameCounter = 0;
bool gHwVertexShaders = false;
bool gHwTnL = false;
// -1 means not asked yet. The 64-bit type keeps that mark distinct from any 32-bit value,
// 0xFFFFFFFF included, and the same holds for the next two.
int64_t gVideoMemory = -1;
int64_t gSoftwareVertexProcessing = -1; // -1 = unknown
int64_t gZWriteEnable = -1;             // -1 = unknown
LibraryRenderSettings gSettings;
int32_t gModeInUse = -1; // window mode of the last mode set

// Adapters whose vertex shaders are slower than the processor's.
constexpr uint32_t kSoftwareShaderAdapters[] = {0x104A0010, 0x10024C57, 0x10025157,
                                                0x10390330, 0x10DE0171, 0x53339102};

void IdleOneMillisecond() {
    THREAD_sleep(1);
}
void Nothing() {}

// Modes 0 and 2 are full screen, 1 and 3 windowed; 2 and 3 use a window the caller owns, which
// this code must not destroy.
bool IsExternal(int32_t mode) {
    return mode == 2 || mode == 3;
}
bool IsWindowedMode(uint32_t mode) {
    return mode == 1 || mode == 3;
}

// A null record, from a failed query, leaves the flags as they were. Transform and lighting count
// as hardware only if rasterisation is too.
void UpdateHardwareFlags(const DeviceCaps* record) {
    if (!record)
        return;
    uint32_t dev = record->caps.DevCaps;
    bool raster = dev & DEVCAPS_HWRASTERIZATION, tnl = dev & DEVCAPS_HWTRANSFORMANDLIGHT;
    gHwTnL = raster && tnl;
    if (raster && tnl && (dev & DEVCAPS_PUREDEVICE)) {
        bool listed = false;
        for (uint32_t id : kSoftwareShaderAdapters)
            listed |= record->adapterId == id;
        // Bits 8 to 15 of the version word hold the major number: 0xFFFE0101 gives 1. A listed
        // adapter is reported as having no hardware vertex shaders whatever its version says.
        gHwVertexShaders = !listed && ((record->caps.VertexShaderVersion >> 8) & 0xFF) >= 1;
    }
}

// Returns null after printing the reason. The text goes through "%s" so that a percent sign in it
// is not taken for a format.
DeviceCaps* QueryCaps(uint32_t windowMode) {
    char message[256] = "";
    DeviceCaps* record =
        D3DCAPS_Query(gDevice, IsWindowedMode(windowMode), message, sizeof message);
    if (!record)
        Printf(0, "%s", message);
    return record;
}

} // namespace

sys::GfxPresentParameters& PresentParameters() {
    return gPP;
}
sys::GfxDisplayMode& DesktopMode() {
    return gDesktop;
}
uint32_t GetFrameCounter() {
    return gFrameCounter;
}
sys::GfxDevice* GetD3DDevice() {
    return gDevice;
}
// Without a device or system the answer is true, so callers then behave as if somebody were
// watching.
bool DeviceShowsOutput() {
    sys::GfxSystem* system = gDevice ? gDevice->GetSystem() : nullptr;
    return !system || system->ShowsOutput();
}
sys::WindowId GetDeviceWindow() {
    return gWindow;
}
LibraryRenderSettings& GetLibraryRenderSettings() {
    return gSettings;
}

// Gives back the graphics device and returns the shared state to its starting values, -1 marks
// included. The window and its class are just forgotten here; taking them down is the work of
// ~Device and ForgetWindow.
void ResetDeviceModule() {
    if (gDevice)
        gDevice->Release();
    gDevice = nullptr;
    gPP = {};
    gDesktop = {};
    gWindow = 0;
    gLibraryOwnsWindow = gClassRegistered = false;
    gFrameCounter = 0;
    gHwVertexShaders = gHwTnL = false;
    gVideoMemory = gSoftwareVertexProcessing = gZWriteEnable = -1;
    gSettings = {};
    gModeInUse = -1;
    gScreenWidth = gScreenHeight = 0;
    D3DCAPS_Clear();
}

// Default answer to a failed reset: it posts a close to the window and returns, so the caller
// carries on until the message is handled.
void PostQuit() {
    if (sys::GfxSystem* d3d = GetD3D())
        d3d->Windows().PostClose(gWindow);
}

// The callbacks start as real functions because HandleLostDevice calls them without a null test;
// replacements must be callable too. If the name cannot be allocated, ModeSetDevice fails later,
// since the name serves as both window class and title.
Device::Device(DeviceRecord* owner_)
    : RenderContext(kRenderContextDevice), lostDeviceIdle(IdleOneMillisecond), deviceReset(Nothing),
      resetFailed(PostQuit), owner(owner_) {
    windowName = static_cast<char*>(Alloc(windowNameSize, "Window Name"));
    if (windowName)
        std::snprintf(windowName, windowNameSize, "%s", "ZQGL PC");
}

Device::~Device() {
    // A probe device that never finished a mode set owns no buffers.
    if (!firstModePending)
        BufferManager::Shutdown();
    // The surfaces belong to the graphics device, so they are released before it.
    if (depthStencilSurface)
        depthStencilSurface->Release();
    if (backBuffer)
        backBuffer->Release();
    depthStencilSurface = backBuffer = nullptr;
    if (gDevice)
        gDevice->Release();
    gDevice = nullptr;
    sys::GfxSystem* d3d = GetD3D();
    // Only a Device that registered the class itself takes the window down, which leaves out the
    // probe. The window goes first because a class cannot be unregistered while a window of it
    // exists.
    if (classRegistered && d3d) {
        // A window lent to the device is its owner's to destroy.
        if (gWindow && !IsExternal(int32_t(windowMode)))
            d3d->Windows().Destroy(gWindow);
        gWindow = 0;
        gLibraryOwnsWindow = false;
        d3d->Windows().UnregisterClass(windowName);
        classRegistered = gClassRegistered = false;
    }
    // Freed last, as UnregisterClass still needs the name.
    Free(windowName, windowNameSize);
}

void Device::SetDisplaySize(float w, float h) {
    // Negative sizes and NaN fail the comparison and become 0; converting them to unsigned
    // directly would be undefined. Fractions are dropped, so 640.9 gives 640.
    width = w > 0.0f ? uint32_t(w) : 0;
    height = h > 0.0f ? uint32_t(h) : 0;
}
void Device::SetColourBits(uint32_t bits) {
    colourBits = requestedColourBits = bits;
}
void Device::SetDepthBits(uint32_t bits) {
    depthBits = bits;
}
void Device::SetWaitForVSync(bool wait) {
    waitForVSync = wait;
}
void Device::SetVSync(bool wait) {
    waitForVSync = wait;
}
// Records the mode for the next mode set. The old mode is kept only on a real change, since
// ForgetWindow needs to know under which mode the present window was obtained. Going from 1 to 3
// leaves 1 as the previous mode, so the library's window is destroyed before the external one is
// adopted.
void Device::SetWindowMode(uint32_t mode) {
    if (mode != windowMode)
        previousWindowMode = int32_t(windowMode);
    windowMode = mode;
}
// The pointer is kept and read at each mode set, so the variable must outlive them and may be
// filled in after this call.
void Device::SetExternalWindow(sys::WindowId* window) {
    externalWindow = window;
}
// Just recorded: SendModeStates passes it on at the next mode set.
bool Device::SetCullMode(uint32_t mode) {
    cullMode = mode;
    return true;
}
void Device::SetLostDeviceIdleCallback(Callback callback) {
    lostDeviceIdle = callback;
}
void Device::SetDeviceResetCallback(Callback callback) {
    deviceReset = callback;
}
Device* Device::SetResetFailedCallback(Callback callback) {
    resetFailed = callback;
    return this;
}

namespace {

// Succeeds without a device as well, because the setters below have stored the value by then and
// SendModeStates sends it once there is a device.
bool Send(uint32_t state, uint32_t value) {
    if (gDevice)
        gDevice->SetRenderState(state, value);
    return true;
}

} // namespace

// The comma stores the member first and then returns the result of Send; the stencil setters work
// the same way.
bool Device::SetDitherEnable(bool on) {
    return ditherEnable = on, Send(RS_DITHERENABLE, on);
}
bool Device::SetStencilEnable(bool on) {
    return stencilEnable = on, Send(RS_STENCILENABLE, on);
}
bool Device::SetStencilFail(uint32_t op) {
    return stencilFail = op, Send(RS_STENCILFAIL, op);
}
bool Device::SetStencilZFail(uint32_t op) {
    return stencilZFail = op, Send(RS_STENCILZFAIL, op);
}
bool Device::SetStencilPass(uint32_t op) {
    return stencilPass = op, Send(RS_STENCILPASS, op);
}
bool Device::SetStencilFunc(uint32_t f) {
    return stencilFunc = f, Send(RS_STENCILFUNC, f);
}
bool Device::SetStencilRef(uint32_t ref) {
    return stencilRef = ref, Send(RS_STENCILREF, ref);
}
bool Device::SetStencilMask(uint32_t m) {
    return stencilMask = m, Send(RS_STENCILMASK, m);
}

bool Device::SetZWriteEnable(bool on) {
    zWriteEnable = on;
    // Skips the call when the device already has the value. -1 equals neither 0 nor 1, so the
    // first call after a module reset gets through.
    if (gDevice && gZWriteEnable != int64_t(on)) {
        gDevice->SetRenderState(RS_ZWRITEENABLE, on);
        gZWriteEnable = on;
    }
    return true;
}

// The mask is stored even when the answer is false, which means there is no device, no current
// caps, or no support for colour write masks.
bool Device::SetColourWriteEnable(uint32_t mask) {
    colourWriteMask = mask;
    DeviceCaps* caps = D3DCAPS_Current();
    if (!gDevice || !caps || !(caps->caps.PrimitiveMiscCaps & PMISCCAPS_COLORWRITEENABLE))
        return false;
    gDevice->SetRenderState(RS_COLORWRITEENABLE, mask);
    return true;
}

// The state cache is reset before the switch, and only on a real change. SetMode and
// HandleLostDevice put the held value back to -1, so the next call after them is sent whatever its
// value.
void Device::SetSoftwareVertexProcessing(uint32_t value) {
    if (int64_t(value) == gSoftwareVertexProcessing)
        return;
    ResetStateCache();
    if (gDevice)
        gDevice->SetRenderState(RS_SOFTWAREVERTEXPROCESSING, value);
    gSoftwareVertexProcessing = value;
}

// Reports 0 until GetCaps has asked the system.
uint64_t Device::GetVideoMemory() {
    return gVideoMemory < 0 ? 0 : uint64_t(gVideoMemory);
}
bool Device::HasHardwareVertexShaders() {
    return gHwVertexShaders;
}
bool Device::HasHardwareTnL() {
    return gHwTnL;
}
bool Device::IsSoftwareShaderAdapter(uint32_t adapterId) {
    for (uint32_t id : kSoftwareShaderAdapters)
        if (id == adapterId)
            return true;
    return false;
}

// classRegistered belongs to this object, gClassRegistered to the process: a class left by an
// earlier Device is removed first. Should registering still fail, the name is unregistered once
// more and tried a second time before giving up.
bool Device::RegisterWindowClass() {
    if (classRegistered)
        return true;
    sys::WindowHost& windows = GetD3D()->Windows();
    if (gClassRegistered)
        windows.UnregisterClass(windowName);
    if (!windows.RegisterClass(windowName)) {
        windows.UnregisterClass(windowName);
        if (!windows.RegisterClass(windowName))
            return false;
    }
    classRegistered = gClassRegistered = true;
    return true;
}

// Judges by previousWindowMode, since gWindow was obtained under that mode. Call it before
// previousWindowMode is brought up to date, or a caller's window could be destroyed or the
// library's own one leaked.
void Device::ForgetWindow() {
    if (gWindow && !IsExternal(previousWindowMode))
        GetD3D()->Windows().Destroy(gWindow);
    gWindow = 0;
    gLibraryOwnsWindow = false;
}

// Keeps the present window if the mode is unchanged and merely moves and sizes it. A window that
// cannot be created is not reported here: gWindow stays 0, and CreateD3DDevice answers that with
// E_FAIL.
bool Device::OpenWindow(bool fullScreen) {
    sys::WindowHost& windows = GetD3D()->Windows();
    if (!RegisterWindowClass())
        return false;
    if (int32_t(windowMode) != previousWindowMode) {
        ForgetWindow();
        previousWindowMode = int32_t(windowMode);
    }
    if (fullScreen) {
        // Full screen covers the size of the screen; width and height go into the back buffer
        // instead.
        int sw = 0, sh = 0;
        windows.ScreenSize(&sw, &sh);
        if (gWindow) {
            windows.SetBounds(gWindow, 0, 0, sw, sh);
        } else if ((gWindow = windows.Create(windowName, windowName,
                                             sys::WindowKind::FullScreenPopup, 0, 0, sw, sh))) {
            windows.Focus(gWindow);
            windows.Show(gWindow, sys::WindowShow::Show);
            setmainwindow(gWindow, gWindow, 1);
            gLibraryOwnsWindow = true;
        }
    } else if (gWindow) {
        windows.SetBounds(gWindow, 0, 0, int(width), int(height));
        windows.Show(gWindow, sys::WindowShow::Show);
    } else if ((gWindow = windows.Create(windowName, windowName, sys::WindowKind::Overlapped,
                                         sys::kWindowDefaultPos, sys::kWindowDefaultPos, int(width),
                                         int(height)))) {
        setmainwindow(gWindow, gWindow, 0);
        gLibraryOwnsWindow = true;
    }
    return true;
}

// Makes the window fit the mode, fills gPP, then creates the graphics device or resets the live
// one. capsOnly is set for the probe, which wants the caps record and no hardware flags or
// built-in methods.
sys::GfxResult Device::ModeSetDevice(bool capsOnly) {
    if (!GetD3D() || !windowName)
        return E_FAIL;
    switch (windowMode) {
    case 0:
        if (!OpenWindow(true))
            return E_FAIL;
        // Cleared before the formats are chosen, so nothing of the earlier mode remains in the
        // parameters.
        gPP = {};
        if (!ChooseFullScreenFormats(capsOnly))
            return E_FAIL;
        break;
    case 1:
        if (!OpenWindow(false))
            return E_FAIL;
        gPP = {};
        ChooseWindowedFormats();
        break;
    case 2:
    case 3:
        if (!externalWindow || !*externalWindow)
            return E_FAIL;
        // The library's own window is dropped when moving to an external one; between modes 2 and
        // 3 ForgetWindow destroys nothing.
        if (int32_t(windowMode) != previousWindowMode) {
            ForgetWindow();
            previousWindowMode = int32_t(windowMode);
        }
        gWindow = *externalWindow;
        gLibraryOwnsWindow = false;
        gPP = {};
        // An external window goes on to the device even when no format fits.
        if (windowMode == 2)
            ChooseFullScreenFormats(capsOnly);
        else
            ChooseWindowedFormats();
        break;
    default:
        return E_FAIL;
    }
    gPP.BackBufferCount = backBufferCount;
    gPP.BackBufferWidth = width;
    gPP.BackBufferHeight = height;
    // The member counts from 0 and the device's values from 1, so 0..3 become 1..4. Anything
    // larger falls back to discard.
    gPP.SwapEffect = swapEffect <= 3 ? swapEffect + 1 : SWAPEFFECT_DISCARD;
    gPP.MultiSampleType = multiSampleType;
    // A device made on an external window presents through its focus window. One
    // that moves into an external window is told so: its focus window may be gone.
    gPP.hDeviceWindow = IsExternal(int32_t(windowMode)) && !gDevice ? 0 : gWindow;
    sys::GfxResult r = gDevice ? Reset() : CreateD3DDevice(capsOnly);
    // A non-negative result is not enough: CreateD3DDevice returns 0 when both its attempts fail
    // and leaves gDevice null, and that becomes E_FAIL here.
    return r >= 0 && gDevice ? r : (r < 0 ? r : E_FAIL);
}

// Needs a live device. With 8 lights supported, lights 0 to 2 are switched on and 3 to 7 off; no
// more than 16 are touched, though lightCount keeps the full number. An invalid caps record counts
// as no lights.
void Device::ApplyLighting() {
    DeviceCaps* caps = D3DCAPS_Record(IsWindowedMode(windowMode));
    uint32_t maxLights = caps->valid ? caps->caps.MaxActiveLights : 0;
    for (uint32_t i = 0; i < maxLights && i < 16; ++i)
        gDevice->LightEnable(i, i < 3);
    lightCount = maxLights;
    gDevice->SetRenderState(RS_LIGHTING, gSettings.lighting);
    sys::GfxMaterial material{};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    gDevice->SetMaterial(&material);
    gDevice->SetRenderState(RS_AMBIENT, gSettings.ambient);
}

// Sends the recorded members straight to the device, which must exist. The current caps should be
// up to date, since they decide whether the fog modes are sent; without caps those are left out.
void Device::SendModeStates() {
    DeviceCaps* caps = D3DCAPS_Current();
    uint32_t raster = caps ? caps->caps.RasterCaps : 0;
    auto set = [](uint32_t state, uint32_t value) { gDevice->SetRenderState(state, value); };
    auto setFloat = [](uint32_t state, float value) {
        uint32_t bits;
        // Render states take 32-bit words, so a float travels as its bit pattern: 1.0f is sent as
        // 0x3F800000.
        std::memcpy(&bits, &value, sizeof bits);
        gDevice->SetRenderState(state, bits);
    };
    set(RS_DITHERENABLE, ditherEnable);
    set(RS_ZWRITEENABLE, zWriteEnable);
    gZWriteEnable = zWriteEnable; // keeps the z-write cache true to the device
    set(RS_CULLMODE, cullMode);
    set(RS_STENCILZFAIL, stencilZFail);
    set(RS_STENCILPASS, stencilPass);
    set(RS_STENCILFAIL, stencilFail);
    set(RS_STENCILFUNC, stencilFunc);
    set(RS_STENCILREF, stencilRef);
    set(RS_STENCILMASK, stencilMask);
    set(RS_STENCILWRITEMASK, stencilWriteMask);
    set(RS_STENCILENABLE, stencilEnable);
    set(RS_ALPHABLENDENABLE, 1);
    set(RS_ZENABLE, zEnable);
    set(RS_FOGENABLE, fogEnable);
    if (raster & PRASTERCAPS_FOGTABLE)
        set(RS_FOGTABLEMODE, fogTableMode);
    if (raster & PRASTERCAPS_FOGVERTEX)
        set(RS_FOGVERTEXMODE, fogVertexMode);
    setFloat(RS_FOGSTART, fogStart);
    setFloat(RS_FOGEND, fogEnd);
    // The library-wide fog settings win.
    set(RS_FOGENABLE, gSettings.fogEnable);
    if (raster & PRASTERCAPS_FOGTABLE)
        set(RS_FOGTABLEMODE, gSettings.fogTableMode);
    if (raster & PRASTERCAPS_FOGVERTEX)
        set(RS_FOGVERTEXMODE, gSettings.fogVertexMode);
    // Start and end come from the device's members both times; the library settings supply the
    // enable flag, the modes and the density.
    setFloat(RS_FOGSTART, fogStart);
    setFloat(RS_FOGEND, fogEnd);
    setFloat(RS_FOGDENSITY, gSettings.fogDensity);
    set(RS_FOGCOLOR, 0xFFFFFFFF);
    set(RS_NORMALIZENORMALS, 1);
}

// SetMode calls this after its states went to the device directly, and HandleLostDevice after a
// reset attempt, so that the caches do not go on trusting what was there before.
void Device::ResetCaches() {
    ResetStateCache();
    ResetRenderStateCache();
    ResetTextureStageCache();
    ResetTextureStages();
    StateClearPixelShader();
}

// Returns 1 on success and 0 if no device could be set up, in which case the steps below are not
// run.
int Device::SetMode() {
    if (ModeSetDevice(false) < 0)
        return 0;
    if (owner)
        BufferManager::Init(owner->GetVertexBufferSlots(), owner->GetIndexBufferSlots());
    // Set before GetCaps, whose choice of record depends on it; GetCaps in turn comes before
    // SendModeStates, which reads the current caps.
    gModeInUse = int32_t(windowMode);
    GetCaps();
    gDevice->GetGammaRamp(&gGamma);
    SendModeStates();
    ApplyLighting();

    gScreenWidth = width;
    gScreenHeight = height;
    // Clears to opaque black and presents once, so that the window does not show old contents
    // until the first frame. This present can find the device lost, just like the one in EndFrame.
    gDevice->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    THREAD_sleep(0);
    if (gDevice->Present() == ERR_DEVICELOST)
        HandleLostDevice();
    // From here on ~Device shuts the buffer manager down.
    firstModePending = false;
    if (gLibraryOwnsWindow)
        WINDOW_setdisplayrect(0, 0, int(width), int(height));
    frameIndex = 1;
    ResetCaches();
    gSoftwareVertexProcessing = -1;
    gFrameCounter = 0;
    return 1;
}

// Tries mixed vertex processing first and software processing second. Both use the HAL device
// type.
sys::GfxResult Device::CreateD3DDevice(bool capsOnly) {
    sys::GfxSystem* d3d = GetD3D();
    if (!gWindow || !d3d)
        return E_FAIL;
    auto prepare = [&] {
        gPP.Flags = presentFlags;
        if (depthBits) {
            deviceType = DEVTYPE_HAL;
            ChooseDepthStencilFormat(adapter, deviceType, &depthBits, &stencilBits,
                                     &depthStencilFormat);
            gPP.EnableAutoDepthStencil = 1;
            gPP.AutoDepthStencilFormat = depthStencilFormat;
        } else {
            gPP.EnableAutoDepthStencil = 0;
        }
    };
    prepare();
    sys::GfxResult r = d3d->CreateDevice(adapter, DEVTYPE_HAL, gWindow,
                                         CREATE_MIXED_VERTEXPROCESSING, &gPP, &gDevice);
    if (r < 0) {
        // The first attempt got gPP by address, so flags and depth settings are filled in again
        // before the second.
        prepare();
        r = d3d->CreateDevice(adapter, DEVTYPE_HAL, gWindow, CREATE_SOFTWARE_VERTEXPROCESSING, &gPP,
                              &gDevice);
    }
    if (r < 0) {
        // Failure is passed on through the null pointer and not through the result, which
        // ModeSetDevice checks.
        gDevice = nullptr;
        return 0;
    }
    gDevice->GetBackBuffer(0, &backBuffer);
    if (gPP.EnableAutoDepthStencil)
        gDevice->GetDepthStencilSurface(&depthStencilSurface);
    // Takes the depth of the format actually used, which can differ from the one requested.
    colourBits = requestedColourBits = FormatBits(gPP.BackBufferFormat);
    // The query runs for a probe too, as its record is what RetrieveCaps is after.
    DeviceCaps* record = QueryCaps(windowMode);
    if (!capsOnly) {
        UpdateHardwareFlags(record);
        // Built-in methods try their techniques on the device they will draw with.
        RenderMethod::ConstructBuiltIns();
    }
    return r;
}

// Works out formats again because a lost device reaches Reset without passing through
// ModeSetDevice. Only a missing depth format makes it return false; with depthBits 0 no depth
// buffer is wanted and that counts as success.
bool Device::ChooseResetFormats() {
    gPP.Flags = presentFlags;
    if (gPP.Windowed)
        ChooseWindowedFormats();
    else
        ChooseFullScreenFormats(false);
    gPP.BackBufferFormat = backBufferFormat;
    if (!depthBits) {
        gPP.EnableAutoDepthStencil = 0;
        return true;
    }
    if (!ChooseDepthStencilFormat(adapter, deviceType, &depthBits, &stencilBits,
                                  &depthStencilFormat))
        return false;
    gPP.EnableAutoDepthStencil = 1;
    gPP.AutoDepthStencilFormat = depthStencilFormat;
    return true;
}

// Direct3D refuses a reset while default-pool resources or references to the back buffer are held,
// so those are let go first and fetched or rebuilt afterwards. Any new resource of that sort needs
// a step on both sides of the call.
sys::GfxResult Device::Reset() {
    if (!gDevice)
        return ERR_INVALIDCALL;
    sys::WindowHost& windows = GetD3D()->Windows();
    if (depthStencilSurface)
        depthStencilSurface->Release();
    if (backBuffer)
        backBuffer->Release();
    depthStencilSurface = backBuffer = nullptr;
    ReleaseTargetSurfaces();
    ReleaseRenderTargets();
    // Everything in the default pool goes before the device is reset.
    BufferManager::ReleaseDeviceBuffers();
    ReleaseVertexShaders();
    ReleasePixelShaders();

    if (!ChooseResetFormats())
        return E_FAIL;
    sys::GfxResult r = gDevice->Reset(&gPP);
    // After a first failure the window is minimised, restored and focused, and the device is asked
    // for its state. A single second attempt follows, and only if the device says it is waiting
    // for a reset.
    if (r < 0) {
        windows.Show(gWindow, sys::WindowShow::Minimize);
        windows.Show(gWindow, sys::WindowShow::Restore);
        windows.Focus(gWindow);
        THREAD_sleep(1);
        sys::GfxResult state = gDevice->TestCooperativeLevel();
        if (state != ERR_DEVICENOTRESET)
            return state < 0 ? state : r; // a device that says it is fine was still not reset
        if (!ChooseResetFormats())
            return E_FAIL;
        r = gDevice->Reset(&gPP);
        if (r < 0)
            return r;
    }
    windows.Focus(gWindow);
    windows.Show(gWindow, sys::WindowShow::Restore);
    UpdateHardwareFlags(QueryCaps(windowMode));

    // The old surfaces ended with the reset, so new references are fetched before the targets are
    // restored.
    gDevice->GetBackBuffer(0, &backBuffer);
    if (gPP.EnableAutoDepthStencil)
        gDevice->GetDepthStencilSurface(&depthStencilSurface);
    RestoreRenderTargets();
    RestoreColourTargets();
    RestoreDepthTargets();
    BufferManager::RestoreDeviceBuffers();
    RestoreVertexShaders();
    RestorePixelShaders();
    // A reset puts lights, material and render states back to defaults. The lighting part is sent
    // here, the remaining mode states by SetMode.
    ApplyLighting();
    return OK;
}

// Blocks until the device stops reporting that it is lost. Messages are pumped meanwhile, so the
// user can still bring the window back, and the idle callback keeps the loop from spinning.
void Device::HandleLostDevice() {
    if (!gDevice)
        return;
    sys::WindowHost& windows = GetD3D()->Windows();
    sys::GfxResult state;
    while ((state = gDevice->TestCooperativeLevel()) == ERR_DEVICELOST) {
        lostDeviceIdle();
        windows.PumpOne();
    }
    // The device recovered without needing a reset, so its resources and states are left alone and
    // no callback runs.
    if (state == OK)
        return;
    gSoftwareVertexProcessing = -1;
    // The steps after this run whether or not the reset worked, so deviceReset alone does not tell
    // its receiver that it succeeded.
    if (Reset() < 0)
        resetFailed();
    ResetCaches();
    gFrameCounter = 0;
    deviceReset();
}

int Device::BeginFrame() {
    SetCurrentDevice(this);
    ResetDrawStats();
    // The caches start each frame empty, so the first use of a state in a frame is sent again.
    ResetRenderStateCache();
    ResetTextureStageCache();
    // The empty loop body is intended: PumpOne returns false once no message is waiting.
    if (sys::GfxSystem* d3d = GetD3D())
        while (d3d->Windows().PumpOne()) {
        }
    return 0;
}

int Device::EndFrame() {
    // The yield lets the other threads in before a frame somebody sees; on a
    // device that shows nothing it is only a system call a frame.
    if (DeviceShowsOutput())
        THREAD_sleep(0);
    if (gDevice && gDevice->Present() == ERR_DEVICELOST)
        HandleLostDevice();
    // Cycles through the back buffers and the front one: with a count of 2 it runs 0, 1, 2, 0.
    frameIndex = (frameIndex + 1) % (backBufferCount + 1);
    ++gFrameCounter;
    return 0;
}

void Device::GetSize(float* w, float* h) {
    *w = float(width);
    *h = float(height);
}

// Chooses between the full-screen and the windowed caps record, makes the choice current and
// returns it, or returns null if no valid record fits. A missing record is first fetched with a
// probe device, which works only while no graphics device is live.
DeviceCaps* Device::GetCaps() {
    sys::GfxSystem* d3d = GetD3D();
    if (gVideoMemory < 0)
        gVideoMemory = d3d ? int64_t(d3d->GetVideoMemory()) : 0;
    DeviceRecord* record = GetDeviceRecord();
    bool windowed = record && record->IsWindowed();
    if (!D3DCAPS_Record(windowed)->valid && !RetrieveCaps(windowed)) {
        D3DCAPS_SetCurrent(nullptr);
        return nullptr;
    }
    DeviceCaps* full = D3DCAPS_Record(false);
    DeviceCaps* win = D3DCAPS_Record(true);
    DeviceCaps* result = full;
    Device* current = GetCurrentDevice();
    // A valid windowed record wins if the device record asks for a window. Otherwise the mode last
    // set decides: with a live device in mode 1 the windowed record is taken even though the
    // device record says full screen. With a mode of -1 there is no answer.
    if (windowed && win->valid) {
        result = win;
    } else if (gDevice && current) {
        switch (gModeInUse) {
        case 0:
        case 2:
            result = full;
            break;
        case 1:
        case 3:
            result = win;
            break;
        default:
            result = nullptr;
        }
    }
    if (result && !result->valid)
        result = nullptr;
    // Set even when null, so D3DCAPS_Current agrees with what the caller gets.
    D3DCAPS_SetCurrent(result);
    return result;
}

// The order inside each list is the order of preference. For 16 bits R5G6B5 is tried first and
// A1R5G5B5 next; 0 means that the depth is unknown, no caps are current, or nothing fits.
uint32_t Device::ChooseRenderTargetFormat(uint32_t bits) {
    static constexpr uint32_t k8[] = {FMT_R3G3B2};
    static constexpr uint32_t k16[] = {FMT_R5G6B5, FMT_A1R5G5B5, FMT_X1R5G5B5, FMT_A8R3G3B2,
                                       FMT_X4R4G4B4};
    static constexpr uint32_t k24[] = {FMT_R8G8B8};
    static constexpr uint32_t k32[] = {FMT_A8R8G8B8, FMT_X8R8G8B8};
    const uint32_t* first = nullptr;
    size_t count = 0;
    switch (bits) {
    case 8:
        first = k8, count = std::size(k8);
        break;
    case 16:
        first = k16, count = std::size(k16);
        break;
    case 24:
        first = k24, count = std::size(k24);
        break;
    case 32:
        first = k32, count = std::size(k32);
        break;
    default:
        return 0;
    }
    DeviceCaps* caps = D3DCAPS_Current();
    sys::GfxSystem* d3d = GetD3D();
    if (!caps || !d3d)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        bool listed = false;
        for (uint32_t f : caps->textureFormats)
            listed |= f == first[i];
        // Being listed as a texture format is not enough: the adapter must also accept it as a
        // render target with the current display format.
        if (listed && d3d->CheckDeviceFormat(adapter, deviceType, displayFormat, USAGE_RENDERTARGET,
                                             RTYPE_TEXTURE, first[i]) == OK)
            return first[i];
    }
    return 0;
}

// Makes a temporary device on a hidden window so that the caps can be read before the real mode is
// set. The record stays in the caps store after the probe is gone.
bool Device::RetrieveCaps(bool windowed) {
    DeviceRecord* record = GetDeviceRecord();
    sys::GfxSystem* d3d = GetD3D();
    // One graphics device per process: a probe would take over the live one.
    if (!record || !d3d || gDevice)
        return false;
    Device* probe = record->CreateDevice();
    if (!probe)
        return false;
    probe->colourBits = probe->requestedColourBits = 16;
    probe->depthBits = 16;
    probe->width = 640;
    probe->height = 480;
    sys::WindowHost& windows = d3d->Windows();
    windows.RegisterClass(kCapsClass);
    sys::WindowId window = windows.Create(kCapsClass, kCapsClass, sys::WindowKind::Hidden,
                                          sys::kWindowDefaultPos, sys::kWindowDefaultPos, 100, 100);
    // Lent as an external window, so the probe does not destroy it. The probe holds the address of
    // this local and has to be gone before the function returns.
    probe->SetExternalWindow(&window);
    probe->SetWindowMode(windowed ? 3 : 2);
    // Read before the probe is destroyed; the last test makes sure the record for the requested
    // kind of mode was really filled in.
    bool ok = window && probe->ModeSetDevice(true) >= 0 && D3DCAPS_Record(windowed)->valid;
    record->DestroyDevice(probe);
    if (window)
        windows.Destroy(window);
    windows.UnregisterClass(kCapsClass);
    // ModeSetDevice copied the hidden window into gWindow. Left there, the destroyed handle would
    // pass for an open window at the next mode set.
    gWindow = 0;
    return ok;
}

} // namespace ZQGL

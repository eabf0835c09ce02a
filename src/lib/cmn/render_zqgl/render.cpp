/*
 * Owns the rendering layer's device state: one library record, one device made from it, and the
 * screen size, bit depths and frame flags around them. Init creates the record and starts the
 * library, InitMode creates the device and sets a display mode, BeginFrame and EndFrame bracket
 * drawing, and Shutdown takes it all down again. InitMode may be called repeatedly and keeps its
 * device. The device reports loss and reset through callbacks that update the render flag and
 * restore count.
 */
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/texture_stage_cache.h"

#include <memory>
#include <new>

namespace {

// Instance drawing follows the layer's frames and device resets.
class LayerInstanceHost final : public ZQGL::IInstanceHost {
public:
    bool IsInFrame() override { return CRender::IsInFrame(); }
    std::uint32_t GetResetCount() override { return CRender::GetRestoreCount(); }
};
LayerInstanceHost gInstanceHost;

// The layer's memory pools, used with the large-alignment flag added.
constexpr std::int32_t kPoolLayer = 3;
constexpr std::int32_t kPoolFlag = 0x400;

// Stands in when no releaser is installed, so Shutdown can call ReleaseAll without a null test.
class NoArtRelease final : public IRenderArtRelease {
public:
    void ReleaseAll() override {}
};
NoArtRelease gNoArtRelease;
IRenderArtRelease* gArtRelease = &gNoArtRelease;

ZQGL::DeviceRecord* gRecord = nullptr;
ZQGL::Device* gContext = nullptr;
DynamicLoader* gRenderMethods = nullptr;
// Set before the module load is tried, so it records that the one-time setup has run, not that the
// load succeeded. Shutdown clears it.
bool gMethodsLoaded = false;
bool gFrameOpen = false;
bool gCanRender = true;
// Wraps from 255 to 0, so test it for a change, not for a larger value.
std::uint8_t gRestoreCount = 0;
float gScreenWidth = 0.0f;
float gScreenHeight = 0.0f;
int gScreenWidthInt = 0;
int gScreenHeightInt = 0;
// 2 to the power 32, since a float cannot hold 4294967295 exactly.
float gDepthMax = 4294967296.0f;
int gTargetFrameRate = -1;
// ChooseBufferFormats lowers these depths and the lower values stay for later InitMode calls; Init
// puts them back to 32 when it creates a record.
int gFirstDepth = 32;
int gColourDepth = 32;
int gDepthDepth = 32;
// The window lent to the device: the device keeps a pointer to it.
sys::WindowId gWindow = 0;
CRender::Hook gResetFailed = nullptr;
CRenderViewPort* gCurrentViewPort = nullptr;
bool gViewPortIsTexture = false;
// Goes up on every Shutdown, so a stored value that no longer matches means that device objects
// kept with it belong to a device since destroyed.
std::uint32_t gContextGeneration = 1;

void* LibraryAlloc(std::size_t size, const char* tag) noexcept {
    if (size == 0)
        return nullptr;
    return CRender::GetAllocator()->Alloc(tag, size, kPoolLayer | kPoolFlag);
}

void LibraryFree(void* memory, std::size_t) {
    MEM_deletearray(memory);
}

// Empty until a hook is installed.
void ResetFailed() {
    if (gResetFailed != nullptr)
        gResetFailed();
}

// Filled capability record, or null.
ZQGL::DeviceCaps* FilledCaps() {
    if (gRecord == nullptr || ZQGL::GetD3D() == nullptr)
        return nullptr;
    ZQGL::DeviceCaps* caps = ZQGL::Device::GetCaps();
    return caps != nullptr && caps->valid ? caps : nullptr;
}

// The device's own figure when there is one; before InitMode, the system's figure limited to 32
// bits.
std::uint64_t VideoMemory() {
    return gContext != nullptr ? ZQGL::Device::GetVideoMemory() : CRender::GetVideoMemorySize();
}

// One attempt at the mode with the bit depths as they stand.
bool TryMode() {
    // The first depth reaches a setter that does nothing.
    gContext->SetColourBits(std::uint32_t(gColourDepth));
    gContext->SetDepthBits(std::uint32_t(gDepthDepth));
    return gContext->SetMode() != 0;
}

} // namespace

// A second call while open returns true and ignores its flag.
bool CRender::Init(bool flag) {
    if (gRecord != nullptr)
        return true;
    ZQGL::SymbolPool::SetDefaultCapacity(1024);
    void* memory =
        GetAllocator()->Alloc("Zqgl Device", sizeof(ZQGL::DeviceRecord), kPoolLayer | kPoolFlag);
    if (memory == nullptr)
        return false;
    // Built in allocator memory, so Shutdown has to run the destructor and free the block by hand
    // instead of using delete.
    gRecord = new (memory) ZQGL::DeviceRecord;
    // Installed as a pair, because a block from LibraryAlloc has to return through LibraryFree,
    // and ahead of InitDevice so that what it allocates already goes through them.
    ZQGL::SetAllocFunction(LibraryAlloc);
    ZQGL::SetFreeFunction(LibraryFree);
    if (!flag)
        gRecord->SetWindowed(true);
    gRecord->SetVertexBufferSlots(10000);
    gRecord->SetIndexBufferSlots(10000);
    ZQGL::SetMessageLevel(0);
    gContext = nullptr;
    gRenderMethods = nullptr;
    gFirstDepth = gColourDepth = gDepthDepth = 32;
    gCanRender = true;
    // A failed start still leaves gRecord set: IsOpen answers true, and Init tries again only
    // after Shutdown.
    const bool started = ZQGL::InitDevice();
    CreateFastModelPool();
    ZQGL::SetInstanceHost(&gInstanceHost);
    return started;
}

bool CRender::InitMode(float width, float height, sys::WindowId window, bool flag, int) {
    if (gRecord == nullptr)
        return false;
    // A first call that failed to link leaves its device for the next one.
    if (gContext == nullptr)
        gContext = gRecord->CreateDevice();
    if (gContext == nullptr)
        return false;
    gCurrentViewPort = nullptr;
    gViewPortIsTexture = false;
    // Installed before ChooseBufferFormats sets the mode, so that a loss or reset during that call
    // already reaches the layer.
    gContext->SetResetFailedCallback(ResetFailed);
    gContext->SetLostDeviceIdleCallback(OnDeviceLostWait);
    gContext->SetDeviceResetCallback(OnDeviceRestored);
    // The device is given the address of this global, since the parameter is gone once the call
    // returns.
    gWindow = window;
    if (window != 0) {
        gContext->SetExternalWindow(&gWindow);
        gContext->SetWindowMode(flag ? 2 : 3);
    } else {
        gContext->SetExternalWindow(nullptr);
        gContext->SetWindowMode(flag ? 0 : 1);
    }
    gFrameOpen = false;
    gScreenWidth = width;
    gScreenHeight = height;
    gScreenWidthInt = int(width);
    gScreenHeightInt = int(height);
    // The software blits clip to the screen too.
    RASTER_setscreensize(gScreenWidthInt, gScreenHeightInt);
    gContext->SetDisplaySize(width, height);
    gContext->SetWaitForVSync(false);
    // Failure does not stop the setup below; it is only carried into the result.
    bool ok = ChooseBufferFormats();
    // Has to follow ChooseBufferFormats, which may have lowered the depth: a fallback from 32 to
    // 16 makes the maximum 65535.
    switch (gDepthDepth) {
    case 32:
        gDepthMax = 4294967296.0f;
        break;
    case 24:
        gDepthMax = 16777215.0f;
        break;
    case 16:
        gDepthMax = 65535.0f;
        break;
    default:
        break;
    }
    gTargetFrameRate = -1;
    InitFonts();
    // Runs once between Init and Shutdown; later mode changes skip it and keep the loaded methods.
    if (!gMethodsLoaded) {
        gMethodsLoaded = true;
        ClearShaderConstants();
        InitRenderStates();
        gRenderMethods = LoadObject("gamedata/zqglrm.o", false);
        if (gRenderMethods == nullptr) {
            ZQGL::Printf(0, "CRender::InitMode - %s cannot be loaded or linked\n",
                         "gamedata/zqglrm.o");
            ok = false;
        }
        InitImmediate();
    }
    // Done on every mode change, as cached values describe the device before it and could hold
    // back state calls that are now needed.
    ZQGL::ResetTextureStageCache();
    ZQGL::ResetRenderStateCache();
    ZQGL::ResetStateCache();
    return ok;
}

// Starting from 32 throughout, the attempts for first, colour and depth are 32/32/32, 32/32/16,
// 16/32/16 and 16/16/16. Each lowering is kept, so after a complete failure the next call makes a
// single attempt at 16.
bool CRender::ChooseBufferFormats() {
    if (gContext == nullptr)
        return false;
    if (TryMode())
        return true;
    // Depth first, colour last; a depth that is not 32 has no step.
    if (gDepthDepth == 32) {
        gDepthDepth = 16;
        if (TryMode())
            return true;
    }
    if (gFirstDepth == 32) {
        gFirstDepth = 16;
        if (TryMode())
            return true;
    }
    if (gColourDepth == 32) {
        gColourDepth = 16;
        if (TryMode())
            return true;
    }
    return false;
}

// Fonts, states, methods and art go first, while the device they were used with still exists; then
// the device, the library and finally the record.
void CRender::Shutdown() {
    if (gMethodsLoaded) {
        ShutdownImmediate();
        ShutdownRenderStates();
        ShutdownFonts();
    }
    if (gRenderMethods != nullptr) {
        ReleaseObject(gRenderMethods, true);
        gRenderMethods = nullptr;
    }
    gArtRelease->ReleaseAll();
    RENDER_ReleaseFastModelPool();
    ZQGL::SetInstanceHost(nullptr);
    if (gContext != nullptr && gRecord != nullptr)
        gRecord->DestroyDevice(gContext);
    gContext = nullptr;
    ++gContextGeneration;
    if (gRecord != nullptr) {
        ZQGL::ShutdownDevice();
        ZQGL::ResetDeviceModule();
        // Counterpart of the placement new in Init.
        gRecord->~DeviceRecord();
        GetAllocator()->Free(gRecord);
    }
    gRecord = nullptr;
    gMethodsLoaded = false;
    gFrameOpen = false;
    gCurrentViewPort = nullptr;
    gViewPortIsTexture = false;
}

bool CRender::IsOpen() {
    return gRecord != nullptr;
}

bool CRender::IsDisplayModeSupported(int width, int height) {
    ZQGL::DeviceCaps* caps = FilledCaps();
    if (caps == nullptr)
        return false;
    // 0x2800001 is 40 MiB plus one byte, so modes wider than 1280 or taller than 1024 need more
    // than 40 MiB: exactly 40 MiB is refused.
    if ((width > 1280 || height > 1024) && VideoMemory() < 0x2800001u)
        return false;
    // Only modes with the current colour depth match, so the answer can change once
    // ChooseBufferFormats has dropped colour to 16 bits.
    for (const ZQGL::DeviceCapsMode& mode : caps->modes)
        if (mode.valid && int(mode.width) == width && int(mode.height) == height &&
            int(ZQGL::Device::FormatBits(mode.format)) == gColourDepth)
            return true;
    return false;
}

std::uint32_t CRender::GetVideoMemorySize() {
    sys::GfxSystem* system = ZQGL::GetD3D();
    if (system == nullptr)
        return 0;
    const std::uint64_t bytes = system->GetVideoMemory();
    // Saturates instead of wrapping: 6 GiB reports 0xFFFFFFFF, where a plain cast would give 2
    // GiB.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(bytes);
}

// Without filled caps every type is false, even 0. Types 1 and 4 to 7 hold while their workaround
// bit is clear, 2 and 3 while it is set: with workarounds 5, type 1 is false and type 3 true.
bool CRender::QueryCapability(int type) {
    ZQGL::DeviceCaps* caps = FilledCaps();
    if (caps == nullptr)
        return false;
    const std::uint32_t bits = caps->workarounds;
    switch (type) {
    case 0:
        return true;
    case 1:
        return (bits & 1) == 0;
    case 2:
        return (bits & 2) != 0;
    case 3:
        return (bits & 4) != 0;
    case 4:
        return (bits & 8) == 0;
    case 5:
        return (bits & 16) == 0;
    case 6:
        return (bits & 32) == 0;
    case 7:
        return (bits & 64) == 0;
    case 8:
        return caps->modeCount >= 1 && caps->modeCount <= 256;
    case 9:
        return ZQGL::Device::HasHardwareVertexShaders();
    default:
        return false;
    }
}

// Reports the depths as ChooseBufferFormats left them, which may be lower than the initial 32.
void CRender::GetBitDepths(int* first, int* colour, int* depth) {
    *first = gFirstDepth;
    *colour = gColourDepth;
    *depth = gDepthDepth;
}

void CRender::BeginFrame(bool callDevice) {
    // Raised before the device's BeginFrame and lowered after its EndFrame, so IsInFrame is true
    // during both device calls, including for the instance host.
    gFrameOpen = true;
    // A reset between frames (the library's or a lost device's) puts the
    // device's stage states back behind the quads' backs.
    if (callDevice && gContext != nullptr)
        gContext->BeginFrame();
    ResetRenderStates();
}

void CRender::EndFrame(bool callDevice) {
    if (callDevice && gContext != nullptr)
        gContext->EndFrame();
    gFrameOpen = false;
}

bool CRender::IsInFrame() {
    return gFrameOpen;
}

// Call it between frames: its own begin and end pairs leave the frame flag false even if a frame
// was open. The owned textures are released only after both empty frames have ended.
void CRender::FlushDevice() {
    for (int i = 0; i < 2; ++i) {
        BeginFrame(true);
        ResetRenderStates();
        EndFrame(true);
    }
    CTextureManager::ReleaseOwned();
}

float CRender::GetScreenWidth() {
    return gScreenWidth;
}

float CRender::GetScreenHeight() {
    return gScreenHeight;
}

int CRender::GetScreenWidthInt() {
    return gScreenWidthInt;
}

int CRender::GetScreenHeightInt() {
    return gScreenHeightInt;
}

float CRender::GetDepthBufferMax() {
    return gDepthMax;
}

void CRender::SetTargetFrameRate(int rate) {
    gTargetFrameRate = rate;
}

int CRender::GetTargetFrameRate() {
    return gTargetFrameRate;
}

ZQGL::DeviceRecord* CRender::GetDevice() {
    return gRecord;
}

ZQGL::Device* CRender::GetContext() {
    return gContext;
}

std::uint32_t CRender::GetContextGeneration() {
    return gContextGeneration;
}

// Null until InitMode has created a device, without asking the library.
sys::GfxDevice* CRender::GetGfxDevice() {
    return gContext != nullptr ? ZQGL::GetD3DDevice() : nullptr;
}

sys::GfxSystem* CRender::GetSystem() {
    return ZQGL::GetD3D();
}

bool CRender::ShowsOutput() {
    return ZQGL::DeviceShowsOutput();
}

// Takes ownership: the pointer goes into a unique_ptr, so the caller must not delete it.
void CRender::InstallSystem(sys::GfxSystem* system) {
    ZQGL::InstallGfxSystem(std::unique_ptr<sys::GfxSystem>(system));
}

// The pointer is borrowed and must stay valid until it is replaced or Shutdown has used it. Null
// brings back the empty releaser.
void CRender::SetArtRelease(IRenderArtRelease* release) {
    gArtRelease = release != nullptr ? release : &gNoArtRelease;
}

// ResetFailed reads the hook when it is called, so it may be set before or after InitMode; null
// turns it off.
void CRender::SetResetFailedHook(Hook hook) {
    gResetFailed = hook;
}

// Keeps the synchronous tasks serviced and yields the thread while the device is lost. CanRender
// then stays false until OnDeviceRestored or a fresh Init.
void CRender::OnDeviceLostWait() {
    SYNCTASK_service(0);
    THREAD_sleep(1);
    gCanRender = false;
}

void CRender::OnDeviceRestored() {
    ++gRestoreCount;
    gCanRender = true;
}

bool CRender::CanRender() {
    return gCanRender;
}

std::uint8_t CRender::GetRestoreCount() {
    return gRestoreCount;
}

// The view port is borrowed, so clear it here before deleting the object; InitMode and Shutdown
// also drop it. Null forces the texture flag to false.
void CRender::SetCurrentViewPort(CRenderViewPort* viewPort, bool isTexture) {
    gCurrentViewPort = viewPort;
    gViewPortIsTexture = viewPort != nullptr && isTexture;
}

CRenderViewPort* CRender::GetCurrentViewPort() {
    return gCurrentViewPort;
}

bool CRender::IsViewPortTexture() {
    return gViewPortIsTexture;
}

DynamicLoader* CRender::GetRenderMethods() {
    return gRenderMethods;
}

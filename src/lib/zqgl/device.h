// The graphics library's PC device: its window, the one graphics device of the
// process, the presentation parameters and device-wide render states, the
// back-buffer and depth-stencil surfaces, format choice, display-mode changes
// and recovery from a lost device. Main thread only.
#pragma once

#include "lib/zqgl/render_context.h"
#include "sys/gfx_device.h"

#include <cstdint>

namespace ZQGL {

class DeviceRecord;
struct DeviceCaps;

// Lighting, ambient colour and fog as the render-method programs set them for the
// whole library; every mode set and reset applies them again.
struct LibraryRenderSettings {
    bool lighting = false;
    uint32_t ambient = 0;
    bool fogEnable = false;
    uint32_t fogTableMode = 0;
    uint32_t fogVertexMode = 0;
    float fogDensity = 1.0f;
};
LibraryRenderSettings& GetLibraryRenderSettings();

// The display size published at every mode set, for the rest of the program.
extern uint32_t gScreenWidth;
extern uint32_t gScreenHeight;

// The presentation parameters of the device and the desktop's display mode.
sys::GfxPresentParameters& PresentParameters();
sys::GfxDisplayMode& DesktopMode();

// Incremented at every frame end; 0 after a mode set or a device reset.
uint32_t GetFrameCounter();
// The graphics device of the process, null before the first mode set.
sys::GfxDevice* GetD3DDevice();
// False when the device's system shows nothing (a null device without its
// log): drawing that only feeds the device is skipped.
bool DeviceShowsOutput();
// The window the device draws into, 0 when none.
sys::WindowId GetDeviceWindow();
// Forgets the module state of the device (graphics device, window, caches,
// flags, capability records) for a fresh start in tests.
void ResetDeviceModule();

// Posts a close request to the device window.
void PostQuit();

class Device : public RenderContext {
public:
    using Callback = void (*)();

    explicit Device(DeviceRecord* owner);
    int BeginFrame() override;
    int EndFrame() override;
    void GetSize(float* width, float* height) override;
    ~Device() override;

    void SetDisplaySize(float width, float height);
    void SetColourBits(uint32_t bits);
    void SetDepthBits(uint32_t bits);
    void SetWaitForVSync(bool wait);
    void SetVSync(bool wait);
    void SetWindowMode(uint32_t mode);
    void SetExternalWindow(sys::WindowId* window);
    bool SetCullMode(uint32_t mode);
    void SetLostDeviceIdleCallback(Callback callback);
    void SetDeviceResetCallback(Callback callback);
    Device* SetResetFailedCallback(Callback callback);

    // 1 on success, 0 on failure.
    int SetMode();

    bool SetDitherEnable(bool enable);
    bool SetZWriteEnable(bool enable);
    bool SetStencilEnable(bool enable);
    bool SetStencilFail(uint32_t op);
    bool SetStencilZFail(uint32_t op);
    bool SetStencilPass(uint32_t op);
    bool SetStencilFunc(uint32_t func);
    bool SetStencilRef(uint32_t ref);
    bool SetStencilMask(uint32_t mask);
    bool SetColourWriteEnable(uint32_t mask);
    void SetSoftwareVertexProcessing(uint32_t value);

    void GetZWriteEnable(bool* enable) const { *enable = zWriteEnable; }
    uint32_t GetStencilBits() const { return stencilBits; }
    void GetMultiSampleType(uint32_t* type) const { *type = multiSampleType; }
    uint32_t GetBackBufferFormat() const { return backBufferFormat; }
    void GetFogEnable(bool* enable) const { *enable = fogEnable; }
    void GetFogStart(float* start) const { *start = fogStart; }
    void GetFogEnd(float* end) const { *end = fogEnd; }
    void GetFogTableMode(uint32_t* mode) const { *mode = fogTableMode; }
    void GetFogVertexMode(uint32_t* mode) const { *mode = fogVertexMode; }
    void GetFogDensity(float* density) const { *density = fogDensity; }

    // Module-wide: one graphics device per process.
    static uint64_t GetVideoMemory();
    static bool HasHardwareVertexShaders();
    static bool HasHardwareTnL();
    // Adapters whose vertex shaders run slower than the processor's.
    static bool IsSoftwareShaderAdapter(uint32_t adapterId);
    static DeviceCaps* GetCaps();
    // Fills the capability record of a window kind through a temporary device.
    static bool RetrieveCaps(bool windowed);

    // Format choice.
    bool ChooseFullScreenFormats(bool capsOnly);
    bool ChooseWindowedFormats();
    static uint32_t FormatBits(uint32_t format);
    // The first render-target texture format of that many bits the adapter
    // samples and renders to; 0 when none.
    uint32_t ChooseRenderTargetFormat(uint32_t bits);
    bool ChooseDepthStencilFormat(uint32_t adapter, uint32_t deviceType, uint32_t* depthBits,
                                  uint32_t* stencilBits, uint32_t* format);

    sys::GfxResult CreateD3DDevice(bool capsOnly);
    sys::GfxResult Reset();
    void HandleLostDevice();

    // Settings, in their documented order.
    uint32_t displayFormat = 0;
    uint32_t backBufferFormat = 0;
    uint32_t depthStencilFormat = 0;
    uint32_t multiSampleType = 0;
    uint32_t swapEffect = 0; // 0 discard, 1 flip, 2 copy, 3 copy with vertical sync
    uint32_t width = 0, height = 0;
    uint32_t colourBits = 0;
    uint32_t requestedColourBits = 0;
    uint32_t stencilBits = 0;
    uint32_t depthBits = 0; // 0 = no depth buffer
    uint32_t backBufferCount = 1;
    bool waitForVSync = true; // false asks for immediate presentation in full screen
    uint32_t cullMode = 3;
    bool ditherEnable = false;
    uint32_t zEnable = 1;
    uint32_t stencilZFail = 1, stencilPass = 1, stencilFail = 1; // 1 = keep
    uint32_t stencilFunc = 8;                                    // always
    uint32_t stencilRef = 0;
    uint32_t stencilMask = 0xFFFFFFFF, stencilWriteMask = 0xFFFFFFFF;
    uint32_t colourWriteMask = 15;
    bool stencilEnable = false;
    bool zWriteEnable = true;
    bool fogEnable = false;
    uint32_t fogTableMode = 0, fogVertexMode = 0;
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
    uint32_t frameIndex = 1; // buffer being drawn, modulo backBufferCount + 1
    uint32_t adapter = 0;
    uint32_t lightCount = 0;    // the device's maximum active lights
    uint32_t refreshChoice = 0; // 0 adapter default, 1 and 2 a refresh word of the mode entry
    uint32_t windowMode = 0;    // 0 full screen, 1 windowed, 2 and 3 the same in an external window
    int32_t previousWindowMode = -1;
    sys::WindowId* externalWindow = nullptr;
    uint32_t deviceType = sys::gfx::DEVTYPE_HAL;
    bool firstModePending = true;
    uint32_t presentFlags = 0;
    uint32_t windowNameSize = 256;
    char* windowName;
    bool classRegistered = false;
    Callback lostDeviceIdle;
    Callback deviceReset;
    Callback resetFailed;
    sys::GfxSurface* backBuffer = nullptr;
    sys::GfxSurface* depthStencilSurface = nullptr;
    DeviceRecord* owner;

private:
    bool RegisterWindowClass();
    void ForgetWindow();
    bool OpenWindow(bool fullScreen);
    void SendModeStates();
    void ApplyLighting();
    void ResetCaches();
    sys::GfxResult ModeSetDevice(bool capsOnly);
    bool ChooseResetFormats();
};

} // namespace ZQGL

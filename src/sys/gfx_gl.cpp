#include "sys/gfx_gl.h"

#include "sys/gfx_state.h"
#include "sys/gl_functions.h"
#include "sys/winmsg.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace sys {

using namespace gfx;

namespace {

void* LookupGl(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// --- windows ---------------------------------------------------------------

class SdlWindows final : public WindowHost {
public:
    ~SdlWindows() override {
        for (auto& [id, window] : windows_)
            SDL_DestroyWindow(window);
    }

    SDL_Window* Find(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second;
    }

    bool RegisterClass(const char* name) override { return classes_.insert(name).second; }
    bool UnregisterClass(const char* name) override { return classes_.erase(name) != 0; }

    WindowId Create(const char* className, const char* title, WindowKind kind, int x, int y,
                    int width, int height) override {
        if (!classes_.count(className))
            return 0;
        // The context is made on these windows: ask for it before the first one
        // exists, since some drivers fix the pixel format at window creation.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // depth lives in the offscreen buffer
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        Uint32 flags = SDL_WINDOW_OPENGL;
        switch (kind) {
        case WindowKind::FullScreenPopup:
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            break;
        case WindowKind::Overlapped:
            flags |= SDL_WINDOW_SHOWN;
            break;
        case WindowKind::Hidden:
            flags |= SDL_WINDOW_HIDDEN;
            break;
        }
        SDL_Window* window =
            SDL_CreateWindow(title, x == kWindowDefaultPos ? int(SDL_WINDOWPOS_UNDEFINED) : x,
                             y == kWindowDefaultPos ? int(SDL_WINDOWPOS_UNDEFINED) : y,
                             std::max(width, 1), std::max(height, 1), flags);
        if (!window)
            return 0;
        // SDL's own id, so the window messages name the window the same way.
        WindowId id = SDL_GetWindowID(window);
        windows_[id] = window;
        return id;
    }
    void Destroy(WindowId id) override {
        if (SDL_Window* window = Find(id))
            SDL_DestroyWindow(window);
        windows_.erase(id);
        closing_.erase(id);
    }
    void SetBounds(WindowId id, int x, int y, int width, int height) override {
        if (SDL_Window* window = Find(id)) {
            SDL_SetWindowPosition(window, x, y);
            SDL_SetWindowSize(window, std::max(width, 1), std::max(height, 1));
        }
    }
    void Show(WindowId id, WindowShow how) override {
        SDL_Window* window = Find(id);
        if (!window)
            return;
        switch (how) {
        case WindowShow::Show:
            SDL_ShowWindow(window);
            break;
        case WindowShow::Minimize:
            SDL_MinimizeWindow(window);
            break;
        case WindowShow::Restore:
            SDL_RestoreWindow(window);
            break;
        case WindowShow::Hide:
            SDL_HideWindow(window);
            break;
        }
    }
    void Focus(WindowId id) override {
        if (SDL_Window* window = Find(id))
            SDL_RaiseWindow(window);
    }
    bool IsWindow(WindowId id) const override { return Find(id) != nullptr; }
    void ScreenSize(int* width, int* height) const override {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            mode.w = 640, mode.h = 480;
        *width = mode.w;
        *height = mode.h;
    }
    bool PumpOne() override {
        SDL_Event event;
        if (!SDL_PollEvent(&event))
            return false;
        dispatch_event(&event);
        if (event.type == SDL_QUIT) {
            for (auto& [id, window] : windows_)
                closing_.insert(id);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
            for (auto& [id, window] : windows_)
                if (SDL_GetWindowID(window) == event.window.windowID)
                    closing_.insert(id);
        }
        return true;
    }
    void PostClose(WindowId id) override {
        if (Find(id))
            closing_.insert(id);
    }
    bool CloseRequested(WindowId id) const override { return closing_.count(id) != 0; }

private:
    std::set<std::string> classes_;
    std::map<WindowId, SDL_Window*> windows_;
    std::set<WindowId> closing_;
};

// --- formats ---------------------------------------------------------------

struct ColourFormat {
    GLenum internal, format, type; // storage, and the layout a lock reads back
};

bool ColourFormatOf(uint32_t format, ColourFormat* out) {
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        // Bytes B, G, R, A in memory: the 0xAARRGGBB word of the surface.
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case FMT_R5G6B5:
        *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    default:
        return false;
    }
}

GLenum DepthFormatOf(uint32_t format) {
    switch (format) {
    case FMT_D16:
        return GL_DEPTH_COMPONENT16;
    case FMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case FMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case FMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0;
    }
}

bool IsDisplayFormat(uint32_t f) {
    return f == FMT_X8R8G8B8 || f == FMT_R5G6B5 || f == FMT_X1R5G5B5;
}

// A back buffer may add alpha to its display format, nothing else.
bool BackBufferFits(uint32_t display, uint32_t back) {
    return back == display || (display == FMT_X8R8G8B8 && back == FMT_A8R8G8B8) ||
           (display == FMT_X1R5G5B5 && back == FMT_A1R5G5B5);
}

uint32_t FormatOfSdl(Uint32 sdlFormat) {
    return SDL_BITSPERPIXEL(sdlFormat) == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8;
}

GfxCaps GlCaps() {
    GfxCaps c{};
    c.DeviceType = DEVTYPE_HAL;
    c.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    // Transform and lighting run in generated shaders: hardware, not pure.
    c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_HWRASTERIZATION;
    c.PrimitiveMiscCaps = PMISCCAPS_COLORWRITEENABLE | PMISCCAPS_BLENDOP;
    c.RasterCaps = PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE;
    c.SrcBlendCaps = c.DestBlendCaps = PBLENDCAPS_ONE | PBLENDCAPS_SRCALPHA;
    c.MaxTextureWidth = c.MaxTextureHeight = 1024; // the least OpenGL 3.3 guarantees
    c.MaxTextureBlendStages = MAX_TEXTURE_STAGES;
    c.MaxSimultaneousTextures = MAX_TEXTURE_STAGES;
    c.MaxActiveLights = 8;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    return c;
}

class GlSystem;
class GlDevice;

// The device's back buffer or automatic depth buffer. Only the back buffer can
// be locked, and only to read.
class GlSurface final : public GfxSurface {
public:
    GlSurface(GlDevice* device, bool colour) : device_(device), colour_(colour) {}
    GfxResult GetDesc(GfxSurfaceDesc* desc) override;
    GfxResult LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) override;
    GfxResult UnlockRect() override;
    void Detach() { device_ = nullptr; }

private:
    GlDevice* device_;
    bool colour_;
    bool locked_ = false;
    std::vector<uint8_t> pixels_;
};

class GlDevice final : public GfxDeviceState {
public:
    GlDevice(GlSystem* system, const GfxCreationParameters& creation)
        : GfxDeviceState(creation), system_(system) {}
    ~GlDevice() override;

    // Makes the context and the offscreen buffers; the reason on failure.
    bool Open(const GfxPresentParameters& pp, std::string* error);
    bool ReadBack(const GfxRect& rect, std::vector<uint8_t>* out, int32_t* pitch);
    const GfxPresentParameters& params() const { return pp_; }
    const GfxCaps& caps() const { return caps_; }

    GfxSystem* GetSystem() override;
    GfxResult TestCooperativeLevel() override { return OK; } // never lost
    GfxResult GetDeviceCaps(GfxCaps* caps) override {
        *caps = caps_;
        return OK;
    }
    GfxResult GetDisplayMode(GfxDisplayMode* mode) override;
    GfxResult Reset(GfxPresentParameters* params) override;
    GfxResult Present() override;
    GfxResult GetBackBuffer(uint32_t index, GfxSurface** surface) override {
        if (!surface || index != 0)
            return ERR_INVALIDCALL;
        back_->AddRef();
        *surface = back_;
        return OK;
    }
    GfxResult GetDepthStencilSurface(GfxSurface** surface) override {
        if (!surface)
            return ERR_INVALIDCALL;
        *surface = depth_;
        if (!depth_)
            return ERR_NOTFOUND;
        depth_->AddRef();
        return OK;
    }
    GfxResult SetRenderTarget(GfxSurface* colour, GfxSurface* depth) override {
        // Texture targets come with textures; the back buffer is the only target yet.
        if ((colour && colour != back_) || (depth && depth != depth_))
            return E_NOTIMPL;
        return OK;
    }

    GfxResult BeginScene() override { return inScene_ ? ERR_INVALIDCALL : (inScene_ = true, OK); }
    GfxResult EndScene() override { return inScene_ ? (inScene_ = false, OK) : ERR_INVALIDCALL; }
    GfxResult Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                    uint32_t stencil) override;
    GfxResult SetViewport(const GfxViewport* viewport) override;

    // Transforms, material, lights and states are kept by the shared base; the
    // draw path will turn them into shaders. Until then they are only stored.
    GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override {
        return stage < MAX_TEXTURE_STAGES && !texture ? OK : E_NOTIMPL;
    }

    // Resources, shaders and drawing arrive with the textures, buffers and the
    // fixed-function emulation.
    GfxResult SetPaletteEntries(uint32_t, const uint8_t*) override { return E_NOTIMPL; }
    GfxResult SetCurrentTexturePalette(uint32_t) override { return E_NOTIMPL; }
    GfxResult ValidateDevice(uint32_t* passes) override {
        *passes = 1;
        return OK;
    }
    GfxResult CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                            GfxTexture** texture) override {
        *texture = nullptr;
        return E_NOTIMPL;
    }
    GfxResult CreateDepthStencilSurface(uint32_t, uint32_t, uint32_t, uint32_t,
                                        GfxSurface** surface) override {
        *surface = nullptr;
        return E_NOTIMPL;
    }
    GfxResult CreateVertexBuffer(uint32_t, uint32_t, uint32_t, uint32_t,
                                 GfxVertexBuffer** buffer) override {
        *buffer = nullptr;
        return E_NOTIMPL;
    }
    GfxResult CreateIndexBuffer(uint32_t, uint32_t, uint32_t, uint32_t,
                                GfxIndexBuffer** buffer) override {
        *buffer = nullptr;
        return E_NOTIMPL;
    }
    GfxResult CreateVertexShader(const uint32_t*, const uint32_t*, uint32_t*, uint32_t) override {
        return E_NOTIMPL;
    }
    GfxResult DeleteVertexShader(uint32_t) override { return E_NOTIMPL; }
    GfxResult SetVertexShader(uint32_t) override { return E_NOTIMPL; }
    GfxResult SetVertexShaderConstant(uint32_t, const void*, uint32_t) override {
        return E_NOTIMPL;
    }
    GfxResult CreatePixelShader(const uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    GfxResult DeletePixelShader(uint32_t) override { return E_NOTIMPL; }
    GfxResult SetPixelShader(uint32_t handle) override { return handle ? E_NOTIMPL : OK; }
    GfxResult SetPixelShaderConstant(uint32_t, const void*, uint32_t) override { return E_NOTIMPL; }
    GfxResult SetStreamSource(uint32_t, GfxVertexBuffer* buffer, uint32_t) override {
        return buffer ? E_NOTIMPL : OK;
    }
    GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t) override {
        return buffer ? E_NOTIMPL : OK;
    }
    GfxResult DrawPrimitive(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    GfxResult DrawIndexedPrimitive(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return E_NOTIMPL;
    }
    GfxResult DrawPrimitiveUP(uint32_t, uint32_t, const void*, uint32_t) override {
        return E_NOTIMPL;
    }
    GfxResult DrawIndexedPrimitiveUP(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t,
                                     const void*, uint32_t) override {
        return E_NOTIMPL;
    }

private:
    bool MakeCurrent(const GfxPresentParameters& pp, std::string* error);
    bool BuildTargets(const GfxPresentParameters& pp, std::string* error);
    void DropTargets();

    GlSystem* system_;
    GfxPresentParameters pp_{};
    GfxCaps caps_ = GlCaps();
    WindowId window_ = 0; // looked up at each use: the owner may destroy it
    SDL_Window* Window() const;
    SDL_GLContext context_ = nullptr;
    GlFunctions gl_;
    GLuint framebuffer_ = 0, colourBuffer_ = 0, depthBuffer_ = 0;
    GlSurface* back_ = nullptr;
    GlSurface* depth_ = nullptr;
    bool inScene_ = false;
};

class GlSystem final : public GlGfxSystem {
public:
    GlSystem() = default;
    ~GlSystem() override {
        windows_.reset();
        if (started_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SdlWindows& windows() { return *windows_; }
    void Fail(const std::string& why) { lastError_ = why; }
    const std::string& LastError() const override { return lastError_; }

    WindowHost& Windows() override { return *windows_; }
    uint32_t GetAdapterCount() override { return 1; }
    GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t,
                                   GfxAdapterIdentifier* identifier) override {
        if (adapter != 0 || !identifier)
            return ERR_INVALIDCALL;
        *identifier = {};
        std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "OpenGL");
        std::snprintf(identifier->Description, sizeof identifier->Description, "%s",
                      "OpenGL 3.3 core");
        return OK;
    }
    // Every desktop size in both colour depths: the back buffer is ours, and
    // presentation converts it to whatever the screen has.
    uint32_t GetAdapterModeCount(uint32_t adapter) override {
        int n = adapter == 0 ? SDL_GetNumDisplayModes(0) : 0;
        return n > 0 ? uint32_t(n) * 2 : 0;
    }
    GfxResult EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) override {
        SDL_DisplayMode m{};
        if (adapter != 0 || !out || mode >= GetAdapterModeCount(0) ||
            SDL_GetDisplayMode(0, int(mode / 2), &m) != 0)
            return ERR_INVALIDCALL;
        *out = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate),
                mode % 2 ? FMT_R5G6B5 : FMT_X8R8G8B8};
        return OK;
    }
    GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) override {
        SDL_DisplayMode m{};
        if (adapter != 0 || !mode)
            return ERR_INVALIDCALL;
        if (SDL_GetDesktopDisplayMode(0, &m) != 0)
            return ERR_NOTAVAILABLE;
        *mode = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), FormatOfSdl(m.format)};
        return OK;
    }
    GfxResult CheckDeviceType(uint32_t adapter, uint32_t, uint32_t display, uint32_t back,
                              bool windowed) override {
        if (adapter != 0)
            return ERR_INVALIDCALL;
        if (windowed) {
            GfxDisplayMode desktop{};
            if (GetAdapterDisplayMode(0, &desktop) < 0 || display != desktop.Format)
                return ERR_NOTAVAILABLE;
        }
        return IsDisplayFormat(display) && BackBufferFits(display, back) ? OK : ERR_NOTAVAILABLE;
    }
    GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage,
                                uint32_t resourceType, uint32_t format) override {
        if (adapter != 0)
            return ERR_INVALIDCALL;
        if (usage & USAGE_DEPTHSTENCIL)
            return resourceType == RTYPE_SURFACE && DepthFormatOf(format) ? OK : ERR_NOTAVAILABLE;
        return ERR_NOTAVAILABLE; // no textures yet
    }
    GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t target,
                                     uint32_t depth) override {
        if (adapter != 0)
            return ERR_INVALIDCALL;
        ColourFormat c;
        return ColourFormatOf(target, &c) && DepthFormatOf(depth) ? OK : ERR_NOTAVAILABLE;
    }
    GfxResult GetDeviceCaps(uint32_t adapter, uint32_t, GfxCaps* caps) override {
        if (adapter != 0 || !caps)
            return ERR_INVALIDCALL;
        *caps = GlCaps();
        return OK;
    }
    GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, WindowId focusWindow,
                           uint32_t behaviorFlags, GfxPresentParameters* pp,
                           GfxDevice** device) override {
        if (!device || !pp)
            return ERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0)
            return ERR_INVALIDCALL;
        if (live_) {
            Fail("CreateDevice - one device at a time");
            return ERR_INVALIDCALL;
        }
        auto* made = new GlDevice(this, {adapter, deviceType, focusWindow, behaviorFlags});
        std::string error;
        if (!made->Open(*pp, &error)) {
            Fail(error);
            made->Release();
            return ERR_NOTAVAILABLE;
        }
        live_ = made;
        *device = made;
        return OK;
    }
    uint64_t GetVideoMemory() override { return 0; }

    void Forget(GlDevice* device) {
        if (live_ == device)
            live_ = nullptr;
    }
    bool Start(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *error = std::string("GlGfxSystem - SDL video: ") + SDL_GetError();
            return false;
        }
        started_ = true;
        windows_ = std::make_unique<SdlWindows>();
        return true;
    }

private:
    std::unique_ptr<SdlWindows> windows_;
    std::string lastError_;
    GlDevice* live_ = nullptr;
    bool started_ = false;
};

SDL_Window* GlDevice::Window() const {
    return system_->windows().Find(window_);
}

GfxSystem* GlDevice::GetSystem() {
    return system_;
}

GlDevice::~GlDevice() {
    if (context_) {
        // Without its window the context goes with everything it holds.
        if (SDL_Window* window = Window(); window && SDL_GL_MakeCurrent(window, context_) == 0) {
            DropTargets();
            SDL_GL_MakeCurrent(window, nullptr);
        }
        SDL_GL_DeleteContext(context_);
    }
    if (back_)
        back_->Detach(), back_->Release();
    if (depth_)
        depth_->Detach(), depth_->Release();
    system_->Forget(this);
}

bool GlDevice::MakeCurrent(const GfxPresentParameters& pp, std::string* error) {
    WindowId id = pp.hDeviceWindow ? pp.hDeviceWindow : creation_.hFocusWindow;
    SDL_Window* window = system_->windows().Find(id);
    if (!window) {
        *error = "GlDevice - no window";
        return false;
    }
    if (!context_) {
        context_ = SDL_GL_CreateContext(window);
        if (!context_) {
            *error = std::string("GlDevice - no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
    }
    if (SDL_GL_MakeCurrent(window, context_) != 0) {
        *error = std::string("GlDevice - ") + SDL_GetError();
        return false;
    }
    window_ = id;
    SDL_GL_SetSwapInterval(
        pp.Windowed || pp.FullScreen_PresentationInterval != PRESENT_INTERVAL_IMMEDIATE ? 1 : 0);
    return true;
}

bool GlDevice::Open(const GfxPresentParameters& pp, std::string* error) {
    if (!MakeCurrent(pp, error))
        return false;
    const char* missing = nullptr;
    if (!gl_.Load(LookupGl, &missing)) {
        *error = std::string("GlDevice - missing ") + missing;
        return false;
    }
    GLint major = 0, minor = 0;
    gl_.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl_.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        *error = "GlDevice - OpenGL 3.3 is needed";
        return false;
    }
    GLint maxTexture = 0;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (maxTexture > 0)
        caps_.MaxTextureWidth = caps_.MaxTextureHeight = uint32_t(maxTexture);
    caps_.AdapterOrdinal = creation_.AdapterOrdinal;
    back_ = new GlSurface(this, true);
    return BuildTargets(pp, error);
}

void GlDevice::DropTargets() {
    if (framebuffer_)
        gl_.DeleteFramebuffers(1, &framebuffer_);
    if (colourBuffer_)
        gl_.DeleteRenderbuffers(1, &colourBuffer_);
    if (depthBuffer_)
        gl_.DeleteRenderbuffers(1, &depthBuffer_);
    framebuffer_ = colourBuffer_ = depthBuffer_ = 0;
}

bool GlDevice::BuildTargets(const GfxPresentParameters& in, std::string* error) {
    GfxPresentParameters pp = in;
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
        // As windowed devices do: the window's client size.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(Window(), &w, &h);
        pp.BackBufferWidth = uint32_t(std::max(w, 1));
        pp.BackBufferHeight = uint32_t(std::max(h, 1));
    }
    ColourFormat colour;
    if (!ColourFormatOf(pp.BackBufferFormat, &colour)) {
        *error = "GlDevice - back-buffer format not available";
        return false;
    }
    GLenum depth = pp.EnableAutoDepthStencil ? DepthFormatOf(pp.AutoDepthStencilFormat) : 0;
    if (pp.EnableAutoDepthStencil && !depth) {
        *error = "GlDevice - depth-stencil format not available";
        return false;
    }
    if (pp.MultiSampleType != 0) {
        *error = "GlDevice - multisampling not available";
        return false;
    }
    GLint limit = 0;
    gl_.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    if (pp.BackBufferWidth > uint32_t(limit) || pp.BackBufferHeight > uint32_t(limit)) {
        *error = "GlDevice - back buffer too large";
        return false;
    }
    DropTargets();
    gl_.GenFramebuffers(1, &framebuffer_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.GenRenderbuffers(1, &colourBuffer_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, colourBuffer_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, colour.internal, GLsizei(pp.BackBufferWidth),
                            GLsizei(pp.BackBufferHeight));
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                colourBuffer_);
    if (depth) {
        gl_.GenRenderbuffers(1, &depthBuffer_);
        gl_.BindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        gl_.RenderbufferStorage(GL_RENDERBUFFER, depth, GLsizei(pp.BackBufferWidth),
                                GLsizei(pp.BackBufferHeight));
        gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                    depth == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                 : GL_DEPTH_ATTACHMENT,
                                    GL_RENDERBUFFER, depthBuffer_);
    }
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DropTargets();
        *error = "GlDevice - offscreen buffer incomplete";
        return false;
    }
    if (depth && !depth_)
        depth_ = new GlSurface(this, false);
    if (!depth && depth_)
        depth_->Detach(), depth_->Release(), depth_ = nullptr;
    pp_ = pp;
    GfxViewport whole{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    SetViewport(&whole);
    return true;
}

GfxResult GlDevice::GetDisplayMode(GfxDisplayMode* mode) {
    if (pp_.Windowed)
        return system_->GetAdapterDisplayMode(0, mode);
    *mode = {pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.FullScreen_RefreshRateInHz,
             pp_.BackBufferFormat};
    return OK;
}

GfxResult GlDevice::Reset(GfxPresentParameters* pp) {
    if (!pp)
        return ERR_INVALIDCALL;
    if (back_->RefCount() > 1 || (depth_ && depth_->RefCount() > 1)) {
        system_->Fail("Reset - the back buffer or depth surface is still held");
        return ERR_INVALIDCALL;
    }
    std::string error;
    if (!MakeCurrent(*pp, &error) || !BuildTargets(*pp, &error)) {
        system_->Fail(error);
        return ERR_NOTAVAILABLE;
    }
    return OK;
}

GfxResult GlDevice::Present() {
    SDL_Window* window = Window();
    if (!window)
        return ERR_INVALIDCALL;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint bw = GLint(pp_.BackBufferWidth), bh = GLint(pp_.BackBufferHeight);
    gl_.BlitFramebuffer(0, 0, bw, bh, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                        bw == w && bh == h ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return OK;
}

GfxResult GlDevice::SetViewport(const GfxViewport* v) {
    if (!v || v->Width == 0 || v->Height == 0 || uint64_t(v->X) + v->Width > pp_.BackBufferWidth ||
        uint64_t(v->Y) + v->Height > pp_.BackBufferHeight || v->MinZ < 0.0f || v->MaxZ > 1.0f ||
        v->MinZ > v->MaxZ)
        return ERR_INVALIDCALL;
    viewport_ = *v;
    // Rows count down from the top here and up from the bottom in OpenGL; the
    // depth range maps alike.
    gl_.Viewport(GLint(v->X), GLint(pp_.BackBufferHeight - v->Y - v->Height), GLsizei(v->Width),
                 GLsizei(v->Height));
    gl_.DepthRange(v->MinZ, v->MaxZ);
    return OK;
}

GfxResult GlDevice::Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                          float z, uint32_t stencil) {
    if ((count && !rects) || (flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL)) ||
        ((flags & CLEAR_ZBUFFER) && !depthBuffer_) ||
        ((flags & CLEAR_STENCIL) && (!depthBuffer_ || pp_.AutoDepthStencilFormat != FMT_D24S8)))
        return ERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        gl_.ClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                       float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (flags & CLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        gl_.ClearDepth(z);
        gl_.DepthMask(GL_TRUE);
    }
    if (flags & CLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        gl_.ClearStencil(GLint(stencil));
        gl_.StencilMask(0xFFFFFFFF);
    }
    if (!mask)
        return OK;
    // Clears never leave the viewport. The draw path sets the write masks from
    // the render states before each draw, so they are left open here.
    GfxRect whole{int32_t(viewport_.X), int32_t(viewport_.Y),
                  int32_t(viewport_.X + viewport_.Width), int32_t(viewport_.Y + viewport_.Height)};
    gl_.Enable(GL_SCISSOR_TEST);
    for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
        GfxRect r = whole;
        if (count) {
            r.left = std::max(r.left, rects[i].left);
            r.top = std::max(r.top, rects[i].top);
            r.right = std::min(r.right, rects[i].right);
            r.bottom = std::min(r.bottom, rects[i].bottom);
        }
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        gl_.Scissor(r.left, GLint(pp_.BackBufferHeight) - r.bottom, r.right - r.left,
                    r.bottom - r.top);
        gl_.Clear(mask);
    }
    gl_.Disable(GL_SCISSOR_TEST);
    return OK;
}

bool GlDevice::ReadBack(const GfxRect& rect, std::vector<uint8_t>* out, int32_t* pitch) {
    ColourFormat colour;
    if (!ColourFormatOf(pp_.BackBufferFormat, &colour))
        return false;
    uint32_t bpp = FormatBytes(pp_.BackBufferFormat);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    size_t row = size_t(width) * bpp;
    std::vector<uint8_t> upside(row * size_t(height));
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(rect.left, GLint(pp_.BackBufferHeight) - rect.bottom, width, height,
                   colour.format, colour.type, upside.data());
    out->resize(upside.size());
    for (int y = 0; y < height; ++y) // OpenGL reads bottom row first
        std::memcpy(out->data() + size_t(y) * row, upside.data() + size_t(height - 1 - y) * row,
                    row);
    *pitch = int32_t(row);
    return gl_.GetError() == GL_NO_ERROR;
}

GfxResult GlSurface::GetDesc(GfxSurfaceDesc* desc) {
    if (!device_)
        return ERR_INVALIDCALL;
    const GfxPresentParameters& pp = device_->params();
    *desc = {colour_ ? pp.BackBufferFormat : pp.AutoDepthStencilFormat,
             RTYPE_SURFACE,
             colour_ ? USAGE_RENDERTARGET : USAGE_DEPTHSTENCIL,
             POOL_DEFAULT,
             0,
             pp.MultiSampleType,
             pp.BackBufferWidth,
             pp.BackBufferHeight};
    desc->Size = desc->Width * desc->Height * FormatBytes(desc->Format);
    return OK;
}

GfxResult GlSurface::LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) {
    if (!device_ || !colour_ || locked_ || !locked || !(flags & LOCK_READONLY))
        return ERR_INVALIDCALL;
    const GfxPresentParameters& pp = device_->params();
    GfxRect r{0, 0, int32_t(pp.BackBufferWidth), int32_t(pp.BackBufferHeight)};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || rect->right > r.right || rect->bottom > r.bottom)
            return ERR_INVALIDCALL;
        r = *rect;
    }
    if (!device_->ReadBack(r, &pixels_, &locked->Pitch))
        return ERR_NOTAVAILABLE;
    locked->pBits = pixels_.data();
    locked_ = true;
    return OK;
}

GfxResult GlSurface::UnlockRect() {
    if (!locked_)
        return ERR_INVALIDCALL;
    locked_ = false;
    return OK;
}

} // namespace

std::unique_ptr<GlGfxSystem> GlGfxSystem::Create(std::string* error) {
    auto system = std::make_unique<GlSystem>();
    if (!system->Start(error))
        return nullptr;
    return system;
}

} // namespace sys

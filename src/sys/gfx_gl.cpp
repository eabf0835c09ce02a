/*
 * Implements the gfx interfaces on SDL windows and an OpenGL 3.3 core context. GlGfxSystem::Create
 * starts SDL video and returns the system, which owns the windows, answers format queries and
 * opens one device at a time. The device mostly records states, textures, streams and constants;
 * PrepareDraw turns them into a linked program, uniforms, attributes and GL state at each draw.
 * Drawing goes to an offscreen framebuffer or into a texture, and Present copies the offscreen one
 * to the window. Resources register with their device and are cut off from GL if they outlive it;
 * the system has to outlive the device.
 */
#include "sys/gfx_gl.h"

#include "sys/gfx_gl_fixed.h"
#include "sys/gfx_state.h"
#include "sys/gl_functions.h"
#include "sys/winmsg.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sys {

using namespace gfx;

namespace {

// Vertices drawn between two hand-overs of work to the driver: about 40 in
// a match's frame. From 4,000 to 15,000 the windowed match ran alike on two
// cores; never handing over was about a quarter slower.
constexpr uint32_t kFlushVertices = 12000;

// Passed to gl_.Load in GlDevice::Open. SDL looks entry points up for the current context, which
// is why Open calls MakeCurrent before it loads anything.
void* LookupGl(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// --- windows ---------------------------------------------------------------

class SdlWindows final : public WindowHost {
public:
    // GlSystem resets this object before it shuts SDL video down, so the windows still exist when
    // they are destroyed here.
    ~SdlWindows() override {
        for (auto& [id, window] : windows_)
            SDL_DestroyWindow(window);
    }

    // Looks in the windows made here first, then asks SDL, so a lent window is reached through the
    // same calls by its SDL id. Null for id 0 and for an id SDL does not know.
    SDL_Window* Find(WindowId id) const {
        auto it = windows_.find(id);
        return it != windows_.end() ? it->second : Lent(id);
    }
    // A window the program made itself and lends to the device (the shell's
    // main window); never destroyed here.
    static SDL_Window* Lent(WindowId id) { return id ? SDL_GetWindowFromID(id) : nullptr; }

    // True for a new name; a second registration of the same name returns false and leaves the set
    // as it was. Create refuses a class name that is not in this set.
    bool RegisterClass(const char* name) override { return classes_.insert(name).second; }
    bool UnregisterClass(const char* name) override { return classes_.erase(name) != 0; }

    // Returns 0 when the class name is not registered or SDL cannot make the window, so 0 is free
    // to mean "no window" everywhere else, as in Lent.
    WindowId Create(const char* className, const char* title, WindowKind kind, int x, int y,
                    int width, int height) override {
        if (!classes_.count(className))
            return 0;
        // The context is made on these windows: ask for it before the first one
        // exists, since some drivers fix the pixel format at window creation.
        gl_window_attributes();
        Uint32 flags = SDL_WINDOW_OPENGL;
        switch (kind) {
        case WindowKind::FullScreenPopup:
            // The desktop variant keeps the screen's own resolution instead of switching modes.
            // The back buffer may therefore be smaller than the window, and Present stretches it
            // over the drawable area.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            break;
        case WindowKind::Overlapped:
            flags |= SDL_WINDOW_SHOWN;
            break;
        case WindowKind::Hidden:
            flags |= SDL_WINDOW_HIDDEN;
            break;
        }
        // The two coordinates are tested apart, so one can be left to the window manager while the
        // other is given. Widths and heights below 1 are raised to 1.
        SDL_Window* window =
            SDL_CreateWindow(title, x == kWindowDefaultPos ? int(SDL_WINDOWPOS_UNDEFINED) : x,
                             y == kWindowDefaultPos ? int(SDL_WINDOWPOS_UNDEFINED) : y,
                             std::max(width, 1), std::max(height, 1), flags);
        if (!window)
            return 0;
        // SDL's own id, so the window messages name the window the same way.
        WindowId id = SDL_GetWindowID(window);
        // Only windows entered here are destroyed with this object and marked by the close events
        // in PumpOne. Lent windows stay out of the map.
        windows_[id] = window;
        return id;
    }
    void Destroy(WindowId id) override {
        if (SDL_Window* window = Find(id))
            SDL_DestroyWindow(window);
        windows_.erase(id);
        closing_.erase(id);
    }
    // Position and size are two SDL calls, and both apply to lent windows too. An unknown id is
    // ignored, and sizes are raised to at least 1 as in Create.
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
    // Reports the desktop of display 0, the one display the adapter queries of GlSystem use as
    // well. If SDL cannot tell, the outputs still get a usable size, 640 by 480.
    void ScreenSize(int* width, int* height) const override {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            mode.w = 640, mode.h = 480;
        *width = mode.w;
        *height = mode.h;
    }
    // Takes one event from SDL's queue for each call and returns false once the queue is empty, so
    // a caller loops until then. The event goes to dispatch_event first; after that a close
    // request only sets a mark, and the window lives on until Destroy is called.
    bool PumpOne() override {
        SDL_Event event;
        if (!SDL_PollEvent(&event))
            return false;
        dispatch_event(&event);
        if (event.type == SDL_QUIT) {
            // A quit event names no window, so each window made here is marked for closing.
            for (auto& [id, window] : windows_)
                closing_.insert(id);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Compares SDL's window id with the windows in the map. The close event of a lent
            // window matches none of them, so it sets no mark here and reaches the program through
            // dispatch_event alone.
            for (auto& [id, window] : windows_)
                if (SDL_GetWindowID(window) == event.window.windowID)
                    closing_.insert(id);
        }
        return true;
    }
    // Sets the same mark as the user's close button, so CloseRequested cannot tell the two apart.
    // Ids without a window are dropped.
    void PostClose(WindowId id) override {
        if (Find(id))
            closing_.insert(id);
    }
    // The answer stays true however often it is asked, until Destroy erases the mark; reading it
    // does not clear it.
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

// Fills the output only when it returns true. BuildTargets takes the storage format from it, and
// ReadBack takes the format and type, so a back-buffer format must be listed here to be made and
// to be locked.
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

// Returns 0 for a format without a GL equivalent here. Callers use that as the test for support,
// so no supported format may map to 0.
GLenum DepthFormatOf(uint32_t format) {
    switch (format) {
    case FMT_D16:
        return GL_DEPTH_COMPONENT16;
    case FMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case FMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    // No 32-bit depth: OpenGL 3.3 does not promise a 32-bit integer depth
    // buffer (drivers often keep 24 bits of it), and without it a 32-bit
    // request settles on 24 bits with stencil, which stencil marks need.
    default:
        return 0;
    }
}

bool IsDisplayFormat(uint32_t f) {
    return f == FMT_X8R8G8B8 || f == FMT_R5G6B5 || f == FMT_X1R5G5B5;
}

// A back buffer may add alpha to its display format, nothing else.
bool BackBufferFits(uint32_t display, uint32_t back) {
    // With an X8R8G8B8 display both X8R8G8B8 and A8R8G8B8 back buffers pass; with R5G6B5 only
    // R5G6B5 itself does, as it has no variant with alpha.
    return back == display || (display == FMT_X8R8G8B8 && back == FMT_A8R8G8B8) ||
           (display == FMT_X1R5G5B5 && back == FMT_A1R5G5B5);
}

// Folds the many SDL layouts into two answers: a depth of exactly 16 bits is reported as R5G6B5
// and any other depth as X8R8G8B8. CheckDeviceType compares windowed display formats with this
// result.
uint32_t FormatOfSdl(Uint32 sdlFormat) {
    return SDL_BITSPERPIXEL(sdlFormat) == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8;
}

// What can be told without a context. Open copies nothing back here: it raises the texture size
// and sets the adapter number in the device's own caps_, so the system's GetDeviceCaps goes on
// reporting the 1024 below.
GfxCaps GlCaps() {
    GfxCaps c{};
    c.DeviceType = DEVTYPE_HAL;
    c.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    // Transform and lighting run in generated shaders: hardware, not pure.
    c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_HWRASTERIZATION;
    c.PrimitiveMiscCaps = PMISCCAPS_COLORWRITEENABLE | PMISCCAPS_BLENDOP | PMISCCAPS_TSSARGTEMP;
    c.RasterCaps = PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE;
    c.SrcBlendCaps = c.DestBlendCaps = PBLENDCAPS_ONE | PBLENDCAPS_SRCALPHA;
    c.MaxTextureWidth = c.MaxTextureHeight = 1024; // the least OpenGL 3.3 guarantees
    // ValidateDevice tests operations against these same bits, operation n being bit n - 1.
    c.TextureOpCaps = glfixed::TextureOpCaps();
    c.MaxTextureBlendStages = MAX_TEXTURE_STAGES;
    c.MaxSimultaneousTextures = MAX_TEXTURE_STAGES;
    c.MaxActiveLights = glfixed::kLights;
    c.MaxVertexBlendMatrices = glfixed::kBlendMatrices;
    // This is the highest index and not a count, hence the minus one.
    c.MaxVertexBlendMatrixIndex = glfixed::kIndexedBlendMatrices - 1;
    // Has to agree with the 16 entries of streams_, the check in SetStreamSource and the four-bit
    // stream number ParseDeclaration reads.
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    // The draw methods refuse more primitives than this. At three vertices each that is 3,145,725
    // vertices, which still fits the signed count GL takes.
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    // Shaders in the token form that carries GLSL.
    c.VertexShaderVersion = VertexShaderVersion(1, 1);
    // Must match the array c in the vertex prelude, vertexConstants_, the range check in
    // SetVertexShaderConstant and the count PrepareDraw uploads.
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = PixelShaderVersion(1, 1);
    return c;
}

class GlSystem;
class GlDevice;

// --- resources ---------------------------------------------------------------

// Everything made on a device: forgotten (not deleted) when the device and its
// context go first.
class GlResource {
public:
    // Enters the object in the device's set of live resources. Both pointers refer to members of
    // the device, so they are valid only until ~GlDevice calls Detach.
    explicit GlResource(GlFunctions* gl, std::set<GlResource*>* live) : gl_(gl), live_(live) {
        live_->insert(this);
    }
    // After Detach the set may be gone along with the device, so a null live_ means there is
    // nothing left to leave.
    virtual ~GlResource() {
        if (live_)
            live_->erase(this);
    }
    // Cuts the object off from its device. Overrides also zero their GL name, and a null gl_ then
    // keeps destructors and uploads from calling into a deleted context.
    virtual void Detach() {
        gl_ = nullptr;
        live_ = nullptr;
    }

protected:
    GlFunctions* gl_;
    std::set<GlResource*>* live_;
};

// The internal format is how GL stores the texels; format and type describe the rows in our
// memory. For compressed formats those two are 0 and unused, because Send uploads them through a
// different call.
struct TextureFormat {
    GLenum internal, format, type;
    bool compressed;
    uint32_t blockBytes; // compressed: bytes per 4 x 4 block
};

// The list of texture formats this backend takes: CheckDeviceFormat and CreateTexture both ask
// here, so a query and the creation agree. The output is filled only on true; compressed formats
// also need the S3TC extension, which the callers check.
bool TextureFormatOf(uint32_t format, TextureFormat* out) {
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, 0};
        return true;
    case FMT_R5G6B5:
        *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, 0};
        return true;
    case FMT_A1R5G5B5:
    case FMT_X1R5G5B5:
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, 0};
        return true;
    case FMT_A4R4G4B4:
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, 0};
        return true;
    case FMT_P8: // expanded at bind through the current palette
        *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 0};
        return true;
    case FMT_A8L8: // luminance then alpha bytes; sampled as (L, L, L, A)
        *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, 0};
        return true;
    case FMT_V8U8: // signed u then v bytes, for bump mapping: sampled as (u, v, 0, 1)
        *out = {GL_RG8_SNORM, GL_RG, GL_BYTE, false, 0};
        return true;
    case FMT_DXT1:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true, 8};
        return true;
    case FMT_DXT3:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true, 16};
        return true;
    case FMT_DXT5:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true, 16};
        return true;
    default:
        return false;
    }
}

bool IsRenderTargetFormat(uint32_t format) {
    return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_R5G6B5 ||
           format == FMT_A1R5G5B5 || format == FMT_X1R5G5B5;
}

class GlTexture;

// A level of a texture: the colour target a texture render context draws into.
class GlTextureSurface final : public GfxSurface {
public:
    // The texture pointer is not counted: the texture holds a reference to its surfaces, and a
    // counted pointer back would keep both alive for ever. The texture calls Forget from its
    // destructor instead.
    GlTextureSurface(GlTexture* texture, uint32_t level) : texture_(texture), level_(level) {}
    GfxResult GetDesc(GfxSurfaceDesc* desc) override;
    // Level surfaces serve as render targets and descriptions. Pixels are locked through the
    // texture's own LockRect, which knows the memory copy.
    GfxResult LockRect(GfxLockedRect*, const GfxRect*, uint32_t) override {
        return ERR_NOTAVAILABLE;
    }
    GfxResult UnlockRect() override { return ERR_INVALIDCALL; }
    GlTexture* texture() const { return texture_; }
    uint32_t level() const { return level_; }
    // From here on GetDesc fails and SetRenderTarget refuses the surface, as both test the
    // pointer.
    void Forget() { texture_ = nullptr; }

private:
    GlTexture* texture_;
    uint32_t level_;
};

// Pixels are kept in the device format in memory and sent on unlock; palette
// textures are expanded when bound, again whenever the palette changed.
class GlTexture final : public GfxTexture, public GlResource {
public:
    // Lays out the memory copy of each level, then creates the GL texture and its storage. It
    // calls GL straight away, so the device's context has to be current. CreateTexture has already
    // checked the format and the sizes.
    GlTexture(GlFunctions* gl, std::set<GlResource*>* live, uint32_t width, uint32_t height,
              uint32_t levels, uint32_t usage, uint32_t format, const TextureFormat& tf)
        : GlResource(gl, live), format_(format), usage_(usage), tf_(tf) {
        for (uint32_t i = 0; i < levels; ++i) {
            Level l;
            // Each level halves the one before and stops at 1. For a 64 x 16 texture level 5 is 64
            // >> 5 = 2 wide, while 16 >> 5 = 0 is raised to 1.
            l.width = std::max(1u, width >> i);
            l.height = std::max(1u, height >> i);
            if (tf.compressed) {
                // For compressed formats pitch and rows count 4 x 4 blocks, with part blocks
                // rounded up. A DXT1 level 10 texels wide needs (10 + 3) / 4 = 3 blocks of 8
                // bytes, a pitch of 24.
                l.pitch = std::max(1u, (l.width + 3) / 4) * tf.blockBytes;
                l.rows = std::max(1u, (l.height + 3) / 4);
            } else {
                l.pitch = l.width * std::max(1u, FormatBytes(format));
                l.rows = l.height;
            }
            // Render targets are drawn by GL and keep no copy in memory. LockRect refuses them for
            // that reason, since there would be no bytes to hand out.
            if (!(usage & USAGE_RENDERTARGET))
                l.bytes.assign(size_t(l.pitch) * l.rows, 0);
            levels_.push_back(std::move(l));
        }
        gl_->GenTextures(1, &name_);
        gl_->BindTexture(GL_TEXTURE_2D, name_);
        // GL expects levels down to 1 x 1 unless told otherwise, and a shorter chain would count
        // as incomplete and could not be sampled with mipmap filters.
        gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
        // The X bits of these formats hold whatever the content wrote. Reading alpha as one keeps
        // them out of blending and the alpha test.
        if (format == FMT_X8R8G8B8 || format == FMT_X1R5G5B5)
            gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        // Luminance is stored in red and alpha in green. Copying red to green and blue and green
        // to alpha gives the shader (L, L, L, A).
        if (format == FMT_A8L8) {
            gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
            gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
            gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_GREEN);
        }
        // Passing no data reserves storage for the plain formats. For compressed ones Send does
        // nothing without data, so such a level gets its storage when it is first unlocked after
        // writing.
        for (uint32_t i = 0; i < levels; ++i)
            Send(i, nullptr);
    }
    // A caller may still hold a level surface, so each is told to forget this texture before our
    // reference goes. The GL name is deleted only while the device is still attached.
    ~GlTexture() override {
        for (GlTextureSurface* s : surfaces_)
            if (s)
                s->Forget(), s->Release();
        if (gl_ && name_)
            gl_->DeleteTextures(1, &name_);
    }

    uint32_t GetLevelCount() override { return uint32_t(levels_.size()); }
    // The size is that of the memory copy, so it is 0 for a render target. A level beyond the
    // chain is an error.
    GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) override {
        if (level >= levels_.size() || !desc)
            return ERR_INVALIDCALL;
        const Level& l = levels_[level];
        *desc = {format_, RTYPE_SURFACE, usage_,  POOL_MANAGED, uint32_t(l.bytes.size()),
                 0,       l.width,       l.height};
        return OK;
    }
    GfxResult GetSurfaceLevel(uint32_t level, GfxSurface** surface) override {
        if (level >= levels_.size() || !surface)
            return ERR_INVALIDCALL;
        // Surfaces are made when first asked for and then kept, so asking twice for the same level
        // gives the same object. The texture keeps the first reference and the AddRef below is the
        // caller's.
        surfaces_.resize(levels_.size(), nullptr);
        if (!surfaces_[level])
            surfaces_[level] = new GlTextureSurface(this, level);
        surfaces_[level]->AddRef();
        *surface = surfaces_[level];
        return OK;
    }
    // Hands out the memory copy, so what was written earlier can be read back without asking GL. A
    // level can be locked once at a time, but different levels may be locked together.
    GfxResult LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                       uint32_t flags) override {
        if (level >= levels_.size() || !locked || (usage_ & USAGE_RENDERTARGET) ||
            levels_[level].locked)
            return ERR_INVALIDCALL;
        Level& l = levels_[level];
        size_t offset = 0;
        if (rect) {
            // A compressed level can only be locked whole, because texel coordinates do not
            // address its blocks. For the other formats the rectangle must be non-empty and inside
            // the level; left and top are checked for negatives before the casts to unsigned.
            if (tf_.compressed || rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                rect->top >= rect->bottom || uint32_t(rect->right) > l.width ||
                uint32_t(rect->bottom) > l.height)
                return ERR_INVALIDCALL;
            // With 4 bytes a pixel and a level 64 wide, the pitch is 256, so a rectangle starting
            // at column 3 of row 2 begins at 2 * 256 + 3 * 4 = 524. The pitch handed out stays
            // that of the whole level.
            offset = size_t(rect->top) * l.pitch + size_t(rect->left) * FormatBytes(format_);
        }
        locked->Pitch = int32_t(l.pitch);
        locked->pBits = l.bytes.data() + offset;
        l.locked = true;
        l.readOnly = flags & LOCK_READONLY;
        return OK;
    }
    GfxResult UnlockRect(uint32_t level) override {
        if (level >= levels_.size() || !levels_[level].locked)
            return ERR_INVALIDCALL;
        levels_[level].locked = false;
        // A read-only lock sends nothing. After a writing lock the whole level goes to GL, even if
        // only a rectangle of it was locked.
        if (!levels_[level].readOnly) {
            if (format_ == FMT_P8)
                expandedKey_ = ~0ull; // expanded again at the next bind
            else
                Send(level, levels_[level].bytes.data());
        }
        return OK;
    }

    // Binds to the active unit; a palette texture through that palette.
    void Bind(const uint8_t* palette, uint64_t paletteKey) {
        // A texture that outlived its device has no context to bind in.
        if (!gl_)
            return;
        gl_->BindTexture(GL_TEXTURE_2D, name_);
        // The upload is skipped when the key still equals the one of the last expansion. Without a
        // palette PrepareDraw passes a null pointer, and the texture keeps what it held.
        if (format_ != FMT_P8 || paletteKey == expandedKey_ || !palette)
            return;
        std::vector<uint8_t> rgba;
        // Each level is expanded, since the key covers the texture as a whole: one index byte
        // becomes four palette bytes, so index 5 copies bytes 20 to 23.
        for (uint32_t i = 0; i < levels_.size(); ++i) {
            const Level& l = levels_[i];
            rgba.resize(size_t(l.width) * l.height * 4);
            for (size_t p = 0; p < size_t(l.width) * l.height; ++p)
                std::memcpy(&rgba[p * 4], palette + 4 * l.bytes[p], 4);
            Send(i, rgba.data());
        }
        expandedKey_ = paletteKey;
    }
    GLuint name() const { return name_; }
    uint32_t levels() const { return uint32_t(levels_.size()); }
    uint32_t width(uint32_t level) const { return levels_[level].width; }
    uint32_t height(uint32_t level) const { return levels_[level].height; }
    uint32_t format() const { return format_; }
    void Detach() override {
        GlResource::Detach();
        name_ = 0;
    }

private:
    struct Level {
        uint32_t width = 0, height = 0, pitch = 0, rows = 0;
        std::vector<uint8_t> bytes;
        bool locked = false, readOnly = false;
    };
    // Binds the texture to whichever unit is active and leaves it there. That does no harm to
    // drawing, because PrepareDraw binds all stages again before each draw.
    void Send(uint32_t level, const void* data) {
        if (!gl_)
            return;
        const Level& l = levels_[level];
        gl_->BindTexture(GL_TEXTURE_2D, name_);
        // Rows lie packed in memory without padding. GL's default alignment of 4 would read a
        // 3-pixel row of a 16-bit format as 8 bytes where there are only 6.
        gl_->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (tf_.compressed) {
            if (data)
                gl_->CompressedTexImage2D(GL_TEXTURE_2D, GLint(level), tf_.internal,
                                          GLsizei(l.width), GLsizei(l.height), 0,
                                          GLsizei(l.pitch * l.rows), data);
            return;
        }
        gl_->TexImage2D(GL_TEXTURE_2D, GLint(level), GLint(tf_.internal), GLsizei(l.width),
                        GLsizei(l.height), 0, tf_.format, tf_.type, data);
    }

    GLuint name_ = 0;
    uint32_t format_, usage_;
    TextureFormat tf_;
    std::vector<Level> levels_;
    std::vector<GlTextureSurface*> surfaces_;
    // All ones stands for "not expanded". Real keys hold a palette number of at most 0xFFFF in the
    // upper half, so none of them can equal it.
    uint64_t expandedKey_ = ~0ull;
};

GfxResult GlTextureSurface::GetDesc(GfxSurfaceDesc* desc) {
    return texture_ ? texture_->GetLevelDesc(level_, desc) : ERR_INVALIDCALL;
}

// A depth-stencil surface made apart from the back buffer: a renderbuffer.
class GlDepthSurface final : public GfxSurface, public GlResource {
public:
    // The width, height and format are kept only for GetDesc. The GL format is kept because
    // SetRenderTarget picks the attachment point by it.
    GlDepthSurface(GlFunctions* gl, std::set<GlResource*>* live, uint32_t width, uint32_t height,
                   uint32_t format, GLenum internal)
        : GlResource(gl, live), width_(width), height_(height), format_(format),
          internal_(internal) {
        gl_->GenRenderbuffers(1, &name_);
        gl_->BindRenderbuffer(GL_RENDERBUFFER, name_);
        gl_->RenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(width), GLsizei(height));
    }
    // Runs before the GlResource destructor, so gl_ still tells whether the device is there to
    // delete the renderbuffer.
    ~GlDepthSurface() override {
        if (gl_ && name_)
            gl_->DeleteRenderbuffers(1, &name_);
    }
    GfxResult GetDesc(GfxSurfaceDesc* desc) override {
        *desc = {format_, RTYPE_SURFACE, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0, 0, width_, height_};
        return OK;
    }
    GfxResult LockRect(GfxLockedRect*, const GfxRect*, uint32_t) override {
        return ERR_NOTAVAILABLE;
    }
    GfxResult UnlockRect() override { return ERR_INVALIDCALL; }
    GLuint name() const { return name_; }
    GLenum internal() const { return internal_; }
    void Detach() override {
        GlResource::Detach();
        name_ = 0;
    }

private:
    GLuint name_ = 0;
    uint32_t width_, height_, format_;
    GLenum internal_;
};

// Vertex and index buffers: memory the locks hand out, sent on unlock.
template <class Base> class GlBuffer final : public Base, public GlResource {
public:
    // Gives GL storage of the full length at once, so that Unlock can replace just the locked
    // range. The memory copy starts out as zeros; the GL storage is undefined until something is
    // unlocked.
    GlBuffer(GlFunctions* gl, std::set<GlResource*>* live, uint32_t length, GLenum target)
        : GlResource(gl, live), bytes_(length), target_(target) {
        gl_->GenBuffers(1, &name_);
        gl_->BindBuffer(target_, name_);
        gl_->BufferData(target_, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
    }
    ~GlBuffer() override {
        if (gl_ && name_)
            gl_->DeleteBuffers(1, &name_);
    }
    GfxResult Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t flags) override {
        // The size is compared with what is left after the offset, because offset + bytes could
        // wrap around in 32 bits. A second lock before the unlock is refused, as only one range is
        // remembered.
        if (locked_ || !data || offset > bytes_.size() || bytes > bytes_.size() - offset)
            return ERR_INVALIDCALL;
        if (bytes == 0)
            bytes = uint32_t(bytes_.size()) - offset; // 0 locks to the end
        *data = bytes_.data() + offset;
        locked_ = true;
        lockOffset_ = offset;
        lockBytes_ = bytes;
        readOnly_ = flags & LOCK_READONLY;
        return OK;
    }
    GfxResult Unlock() override {
        if (!locked_)
            return ERR_INVALIDCALL;
        locked_ = false;
        // Only the locked range is sent. A lock at the very end with size 0 leaves lockBytes_ at
        // 0, and then there is nothing to send. After Detach the lock still ends properly, without
        // an upload.
        if (!readOnly_ && gl_ && lockBytes_) {
            gl_->BindBuffer(target_, name_);
            gl_->BufferSubData(target_, GLintptr(lockOffset_), GLsizeiptr(lockBytes_),
                               bytes_.data() + lockOffset_);
        }
        return OK;
    }
    uint32_t Length() const override { return uint32_t(bytes_.size()); }
    GLuint name() const { return name_; }
    void Detach() override {
        GlResource::Detach();
        name_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    GLenum target_;
    GLuint name_ = 0;
    bool locked_ = false, readOnly_ = false;
    uint32_t lockOffset_ = 0, lockBytes_ = 0;
};
using GlVertexBuffer = GlBuffer<GfxVertexBuffer>;
using GlIndexBuffer = GlBuffer<GfxIndexBuffer>;

// --- shaders -------------------------------------------------------------------

// One input of a vertex declaration: register, stream, type and byte offset.
struct VertexElement {
    uint32_t reg, stream, type, offset;
};

// Reads a vertex declaration; false for tokens this backend does not take.
bool ParseDeclaration(const uint32_t* tokens, std::vector<VertexElement>* out) {
    // Sizes by type code, used to find where the next element starts: one to four floats, a
    // colour, four bytes, two shorts, four shorts. PrepareDraw reads the same codes.
    static constexpr uint32_t kTypeBytes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
    uint32_t stream = 0, offset = 0;
    // The limit makes a declaration without an end token fail instead of reading on through
    // memory.
    for (int i = 0; i < 1024; ++i) {
        uint32_t t = tokens[i];
        if (t == 0xFFFFFFFFu)
            return true;
        switch (t >> 29) {
        case 0: // nop
            break;
        // Offsets count within one stream, so choosing a stream starts again at 0.
        case 1: // stream selector
            stream = t & 0xF;
            offset = 0;
            break;
        case 2: {
            uint32_t type = (t >> 16) & 0xF;
            // Here the type field is a count of 4-byte words to pass over. A skip of 3 moves the
            // offset on by 12 bytes and adds no element.
            if (t & 0x10000000u) { // skip dwords
                offset += 4 * type;
                break;
            }
            // Registers become attribute locations, of which the prelude declares 16. Other code
            // relies on this check too: FixedFormatOf shifts by the register number.
            if (type >= 8 || (t & 0x1F) >= 16)
                return false;
            out->push_back({t & 0x1F, stream, type, offset});
            offset += kTypeBytes[type];
            break;
        }
        case 4: // constants loaded with the declaration: skipped
            // Each constant takes four tokens, so a count of 2 jumps over 8. The loop's own
            // increment steps past the token itself.
            i += int(((t >> 25) & 0xF) * 4);
            break;
        default:
            return false;
        }
    }
    return false;
}

// The vertex format whose generated program reads the same inputs as a
// declaration processed without a function: registers 0 position (3 or 4
// floats, w taken as 1), 3 normal (3 floats), 5 diffuse and 6 specular
// (colours), 7 onward texture coordinates (2 floats, from the first set on,
// none skipped). 0 for a declaration outside that.
uint32_t FixedFormatOf(const std::vector<VertexElement>& elements) {
    // The bits match those FixedVertexProgram and ScreenSpace test, with the number of texture
    // sets from bit 8 up. Position, diffuse and one texture set give 0x002 | 0x040 | 0x100 =
    // 0x142.
    uint32_t format = 0, textures = 0, seen = 0;
    for (const VertexElement& e : elements) {
        // A register fed twice has no counterpart in a vertex format, so the declaration is turned
        // down.
        if (seen & (1u << e.reg))
            return 0;
        seen |= 1u << e.reg;
        if (e.reg == 0 && (e.type == 2 || e.type == 3))
            format |= 0x002;
        else if (e.reg == 3 && e.type == 2)
            format |= 0x010;
        else if (e.reg == 5 && e.type == 4)
            format |= 0x040;
        else if (e.reg == 6 && e.type == 4)
            format |= 0x080;
        else if (e.reg >= 7 && e.reg <= 14 && e.type == 1)
            ++textures;
        else
            return 0;
    }
    // Checks that the texture registers run from 7 without a gap. Registers 7 and 8 give the bits
    // 11, equal to (1 << 2) - 1; registers 7 and 9 give 101 and fail.
    const uint32_t textureRegisters = (seen >> 7) & 0xFF;
    if (!(format & 0x002) || textureRegisters != (1u << textures) - 1)
        return 0;
    return format | textures << 8;
}

// The GLSL text inside shader function tokens: version token, one comment
// token holding "GLSL330\0" and the source, end token.
bool ShaderSource(const uint32_t* tokens, uint32_t versionMask, std::string* source) {
    // The low half of the version token is ignored, so any version of the right kind passes. The
    // second token must be a comment, whose length in words sits in its upper half.
    if (!tokens || (tokens[0] & 0xFFFF0000u) != versionMask || (tokens[1] & 0xFFFF) != 0xFFFE)
        return false;
    uint32_t words = tokens[1] >> 16;
    // Three words are the least: two for the marker and one for the text. The end token must
    // follow the comment directly, so no other instructions can come along.
    if (words < 3 || words > 0x7FFF || tokens[2 + words] != 0x0000FFFFu)
        return false;
    const char* text = reinterpret_cast<const char*>(tokens + 2);
    // Eight bytes are compared, which takes in the zero that ends the marker.
    if (std::memcmp(text, "GLSL330", 8) != 0)
        return false;
    size_t room = size_t(words) * 4 - 8;
    const char* body = text + 8;
    // The search stops at the end of the comment. With 3 words there is room for 12 - 8 = 4 bytes,
    // which means at most three characters and the closing zero.
    size_t length = strnlen(body, room);
    if (length == room) // the source must end inside its comment
        return false;
    source->assign(body, length);
    return true;
}

// Goes in front of each vertex shader, the content's or a generated one. Attribute locations are
// fixed here so that a declaration's register number is the attribute index. The define turns the
// source's main into a function the epilogue calls, and the #line keeps line numbers in compile
// messages counting from the source itself.
const char* const kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec4 v0;  layout(location = 1) in vec4 v1;
layout(location = 2) in vec4 v2;  layout(location = 3) in vec4 v3;
layout(location = 4) in vec4 v4;  layout(location = 5) in vec4 v5;
layout(location = 6) in vec4 v6;  layout(location = 7) in vec4 v7;
layout(location = 8) in vec4 v8;  layout(location = 9) in vec4 v9;
layout(location = 10) in vec4 v10; layout(location = 11) in vec4 v11;
layout(location = 12) in vec4 v12; layout(location = 13) in vec4 v13;
layout(location = 14) in vec4 v14; layout(location = 15) in vec4 v15;
uniform vec4 c[96];
uniform float zqFlipY;
out vec4 oD0; out vec4 oD1;
out vec4 oT0; out vec4 oT1; out vec4 oT2; out vec4 oT3;
out vec4 oT4; out vec4 oT5; out vec4 oT6; out vec4 oT7;
out float oFog;
vec4 oPos;
float oPts;
#define main zqShaderMain
#line 1
)";

// Gives each output a value before the shader runs, so one it does not write is still defined. A
// fog value of 1 leaves the colour unchanged in the pixel epilogue, and oD0 starts out white.
const char* const kVertexEpilogue = R"(
#undef main
void main() {
    oPos = vec4(0.0, 0.0, 0.0, 1.0);
    oD0 = vec4(1.0); oD1 = vec4(0.0);
    oT0 = vec4(0.0); oT1 = vec4(0.0); oT2 = vec4(0.0); oT3 = vec4(0.0);
    oT4 = vec4(0.0); oT5 = vec4(0.0); oT6 = vec4(0.0); oT7 = vec4(0.0);
    oFog = 1.0;
    zqShaderMain();
    // Depth 0..w becomes -w..w; texture targets are drawn upside down so that
    // their rows keep the top-first order when sampled.
    gl_Position = vec4(oPos.x, oPos.y * zqFlipY, 2.0 * oPos.z - oPos.w, oPos.w);
}
)";

// The inputs carry the names of the vertex prelude's outputs, which lets any vertex shader link
// with any pixel shader. Program ties samplers s0 to s7 to texture units 0 to 7.
const char* const kPixelPrelude = R"(#version 330 core
in vec4 oD0; in vec4 oD1;
in vec4 oT0; in vec4 oT1; in vec4 oT2; in vec4 oT3;
in vec4 oT4; in vec4 oT5; in vec4 oT6; in vec4 oT7;
in float oFog;
uniform vec4 pc[8];
uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform sampler2D s3;
uniform sampler2D s4; uniform sampler2D s5; uniform sampler2D s6; uniform sampler2D s7;
out vec4 oC0;
#define main zqPixelMain
#line 1
)";

// Alpha test and fog follow every pixel program, generated or the content's.
// The alpha is compared in the 0..255 steps of the reference.
const char* const kPixelEpilogue = R"(
#undef main
uniform int zqAlphaFunc;
uniform float zqAlphaRef;
uniform int zqFogMode;      // 0 none, 1 exp, 2 squared exp, 3 linear from depth; 4 the vertex's
uniform vec4 zqFog;         // start, end, density
uniform vec4 zqFogColour;
void main() {
    zqPixelMain();
    float a = floor(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);
    bool pass = true;
    switch (zqAlphaFunc) {
    case 1: pass = false; break;
    case 2: pass = a < zqAlphaRef; break;
    case 3: pass = a == zqAlphaRef; break;
    case 4: pass = a <= zqAlphaRef; break;
    case 5: pass = a > zqAlphaRef; break;
    case 6: pass = a != zqAlphaRef; break;
    case 7: pass = a >= zqAlphaRef; break;
    default: break;
    }
    if (!pass)
        discard;
    if (zqFogMode != 0) {
        float z = gl_FragCoord.z, f = 1.0;
        if (zqFogMode == 4)
            f = oFog;
        else if (zqFogMode == 3)
            f = (zqFog.y - z) / (zqFog.y - zqFog.x);
        else if (zqFogMode == 1)
            f = exp(-z * zqFog.z);
        else
            f = exp(-(z * zqFog.z) * (z * zqFog.z));
        oC0.rgb = mix(zqFogColour.rgb, oC0.rgb, clamp(f, 0.0, 1.0));
    }
}
)";

// The device's back buffer or automatic depth buffer. Only the back buffer can
// be locked, and only to read.
class GlSurface final : public GfxSurface {
public:
    // The device pointer is not counted. The device calls Detach before it lets go of its
    // reference, and a surface a caller still holds then fails its calls instead of reaching a
    // dead device.
    GlSurface(GlDevice* device, bool colour) : device_(device), colour_(colour) {}
    GfxResult GetDesc(GfxSurfaceDesc* desc) override;
    GfxResult LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) override;
    GfxResult UnlockRect() override;
    void Detach() { device_ = nullptr; }

private:
    GlDevice* device_;
    bool colour_;
    bool locked_ = false;
    // The copy a lock hands out. It stays until the next lock fills it again, and nothing written
    // to it finds its way back to the buffer.
    std::vector<uint8_t> pixels_;
};

// Setters check their arguments and store them; little reaches GL before a draw, apart from the
// viewport, the bound framebuffer and the contents of resources. GL calls assume that this
// device's context is current on the calling thread, which MakeCurrent arranges at Open and Reset.
class GlDevice final : public GfxDeviceState {
public:
    GlDevice(GlSystem* system, const GfxCreationParameters& creation)
        : GfxDeviceState(creation), system_(system) {
        // The states the device starts with.
        renderStates_[RS_ZENABLE] = 1;
        renderStates_[RS_ZWRITEENABLE] = 1;
        // The numbers are codes that ApplyStates and the shaders decode: depth function 4 becomes
        // GL_LEQUAL, blend factors 2 and 1 become GL_ONE and GL_ZERO, fill mode 3 is GL_FILL, and
        // alpha function 8 lets each pixel pass.
        renderStates_[RS_ZFUNC] = 4;
        renderStates_[RS_SRCBLEND] = 2;
        renderStates_[RS_DESTBLEND] = 1;
        renderStates_[RS_CULLMODE] = 3;
        renderStates_[RS_COLORWRITEENABLE] = 0xF;
        renderStates_[RS_FILLMODE] = 3;
        renderStates_[RS_ALPHAFUNC] = 8;
        renderStates_[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
        renderStates_[RS_COLORVERTEX] = 1;
        renderStates_[RS_DIFFUSEMATERIALSOURCE] = 1;
        renderStates_[RS_SPECULARMATERIALSOURCE] = 2;
        renderStates_[RS_BLENDOP] = 1;
        const float one = 1.0f;
        // States are stored as 32-bit words, so a float goes in by its bits and FloatOf takes it
        // out the same way. A plain assignment would convert 1.0 to the integer 1.
        std::memcpy(&renderStates_[RS_FOGEND], &one, 4);
        std::memcpy(&renderStates_[RS_FOGDENSITY], &one, 4);
        for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
            uint32_t* st = stageStates_[stage];
            // Stage 0 multiplies the texture with the incoming colour and the stages after it are
            // off. FixedPixelShader stops at the first stage that is off, so by default one stage
            // is generated.
            st[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
            st[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
            st[TSS_COLORARG1] = st[TSS_ALPHAARG1] = TA_TEXTURE;
            st[TSS_COLORARG2] = st[TSS_ALPHAARG2] = TA_CURRENT;
            st[TSS_COLORARG0] = st[TSS_ALPHAARG0] = TA_CURRENT;
            st[TSS_TEXCOORDINDEX] = stage;
            // These codes mean repeat for addressing and nearest for filtering, as AddressMode and
            // ApplySampler read them.
            st[TSS_ADDRESSU] = st[TSS_ADDRESSV] = st[TSS_ADDRESSW] = 1;
            st[TSS_MAGFILTER] = st[TSS_MINFILTER] = 1;
        }
    }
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
    GfxResult SetRenderTarget(GfxSurface* colour, GfxSurface* depth) override;

    // Begin and end must alternate, otherwise the call fails. The flag serves only this check: the
    // draw methods do not ask for it.
    GfxResult BeginScene() override { return inScene_ ? ERR_INVALIDCALL : (inScene_ = true, OK); }
    GfxResult EndScene() override { return inScene_ ? (inScene_ = false, OK) : ERR_INVALIDCALL; }
    GfxResult Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                    uint32_t stencil) override;
    GfxResult SetViewport(const GfxViewport* viewport) override;

    GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override;
    GfxResult SetPaletteEntries(uint32_t palette, const uint8_t* entries) override;
    GfxResult SetCurrentTexturePalette(uint32_t palette) override;
    // One pass always; an operation the generated programs do not carry out
    // is refused as the device would.
    GfxResult ValidateDevice(uint32_t* passes) override;
    GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool, GfxTexture** texture) override;
    GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t multiSample, GfxSurface** surface) override;
    GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GfxVertexBuffer** buffer) override;
    GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GfxIndexBuffer** buffer) override;
    GfxResult CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                                 uint32_t* handle, uint32_t usage) override;
    GfxResult DeleteVertexShader(uint32_t handle) override;
    GfxResult SetVertexShader(uint32_t handle) override;
    GfxResult SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    GfxResult CreatePixelShader(const uint32_t* function, uint32_t* handle) override;
    GfxResult DeletePixelShader(uint32_t handle) override;
    GfxResult SetPixelShader(uint32_t handle) override;
    GfxResult SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override;
    GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) override;
    // Draws take a vertex shader of the token form or a vertex format, whose
    // processing is generated from the states.
    GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override;
    GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                   uint32_t startIndex, uint32_t primitives) override;
    GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* data,
                              uint32_t stride) override;
    GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                     uint32_t primitives, const void* indices, uint32_t indexFormat,
                                     const void* data, uint32_t stride) override;

private:
    bool MakeCurrent(const GfxPresentParameters& pp, std::string* error);
    bool BuildTargets(const GfxPresentParameters& pp, std::string* error);
    void DropTargets();
    void DropResources();
    GLuint Compile(GLenum kind, const std::string& text);
    struct VertexProgram;
    struct LinkedProgram;
    // Programs link once per pair of shaders: the pair is the state key.
    const LinkedProgram* Program(GLuint vertex, GLuint pixel);
    GfxResult PrepareDraw(GLuint stream0, uint32_t stride0);
    void Drawn(GLsizei vertices);
    // The generated programs for the current states; null (0) for a vertex
    // format this backend does not take.
    const VertexProgram* FixedVertexProgram(uint32_t format);
    GLuint FixedPixelShader();
    // The vertex format the generated programs process: the bound format, or
    // the stand-in format of a declaration without a function; 0 otherwise.
    uint32_t FixedFormat() const;
    void SendFixedVertexUniforms(const LinkedProgram& program, const VertexProgram& vs);
    void SendPixelUniforms(const LinkedProgram& program);
    GfxMatrix Transform(uint32_t state) const;
    void ApplySampler(uint32_t stage, const GlTexture* texture);
    void ApplyStates();
    bool ScreenSpace(uint32_t format) const;
    void ApplyStencilStates();
    uint32_t TargetHeight() const { return flipped_ ? targetHeight_ : pp_.BackBufferHeight; }
    uint32_t TargetWidth() const { return flipped_ ? targetWidth_ : pp_.BackBufferWidth; }
    bool TargetHasDepth() const { return flipped_ ? targetDepth_ : depthBuffer_ != 0; }
    // Takes the new reference before dropping the old one. Setting the object a slot already holds
    // would otherwise free it when the slot has the last reference. Passing null just empties the
    // slot.
    template <class T> static void Hold(T*& slot, T* object) {
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }

    GlSystem* system_;
    GfxPresentParameters pp_{};
    GfxCaps caps_ = GlCaps();
    WindowId window_ = 0; // looked up at each use: the owner may destroy it
    SDL_Window* Window() const;
    SDL_GLContext context_ = nullptr;
    // Resources hold a pointer to this table, so it has to stay in place for as long as any of
    // them is attached.
    GlFunctions gl_;
    // The offscreen back buffer and its optional depth buffer. A depthBuffer_ of 0 means the
    // device was opened without one, which Clear and ApplyStencilStates test.
    GLuint framebuffer_ = 0, colourBuffer_ = 0, depthBuffer_ = 0;
    GlSurface* back_ = nullptr;
    GlSurface* depth_ = nullptr;
    bool inScene_ = false;
    bool s3tc_ = false;

    std::set<GlResource*> resources_;
    GLuint vao_ = 0, scratchVertices_ = 0, scratchIndices_ = 0, targetFramebuffer_ = 0;
    // Rows of a texture target lie the other way round, which is why this flag is read by the
    // viewport, clears, culling, the flipY uniform and the size and depth queries. It has to
    // change together with the bound framebuffer.
    bool flipped_ = false; // drawing into a texture
    bool targetDepth_ = false;
    uint32_t targetWidth_ = 0, targetHeight_ = 0;
    // References that keep the surfaces alive while they are set as target; both are null while
    // drawing goes to the back buffer.
    GfxSurface* colourTarget_ = nullptr;
    GfxSurface* depthTarget_ = nullptr;
    GlTexture* textures_[MAX_TEXTURE_STAGES] = {};
    struct Palette {
        uint8_t rgba[256 * 4];
        // Taken from a counter shared by all palettes and raised at each write, so a changed
        // palette yields a key no texture was expanded with before.
        uint32_t version;
    };
    std::map<uint32_t, Palette> palettes_;
    uint32_t currentPalette_ = 0, paletteVersions_ = 0;
    struct VertexProgram {
        std::vector<VertexElement> elements;
        GLuint shader;
        uint32_t blendMatrices = 0; // world matrices a blending program takes
        // A declaration without a function: the generated programs process it
        // as this vertex format, reading its inputs from the declared streams.
        uint32_t fixedFormat = 0;
    };
    // A merged copy made at each draw: the shader of the generated program with the elements of
    // the bound declaration. It is a member because PrepareDraw keeps a pointer to it.
    VertexProgram declared_; // the generated program over the bound declaration
    std::map<uint32_t, VertexProgram> vertexShaders_;
    std::map<uint32_t, GLuint> pixelShaders_;
    // Program hands out and callers keep pointers to entries of these maps for the length of a
    // draw. A std::map does not move its entries when others are added, which a vector or a hash
    // table with open slots would.
    std::map<std::string, VertexProgram> fixedVertex_; // by the bytes of their state keys
    std::map<std::string, GLuint> fixedPixel_;
    // The uniforms a draw sets, located once at link: looking them up by name
    // each draw cost more than the draw's own state changes.
    struct UniformLocations {
        GLint c, pc, flipY;
        GLint blendWorldView, projection, worldViewProjection, worldView, normalMatrix, viewport;
        GLint material, power, ambient, lights, lightDiffuse, lightSpecular, lightAmbient;
        GLint lightPosition, lightToward, lightAttenuation, lightCone, fogVertex, texMatrix;
        GLint textureFactor, bumpMatrix, bumpLuminance, fogColour, alphaFunc, alphaRef, fogMode,
            fog;
    };
    struct LinkedProgram {
        GLuint name = 0;
        UniformLocations at{};
    };
    std::map<std::pair<GLuint, GLuint>, LinkedProgram> programs_;
    // Counting starts so that the first handle is 0x10001, above the range in which a number is a
    // vertex format. Handles of deleted shaders are not given out again.
    uint32_t nextVertexShader_ = 0x10000, nextPixelShader_ = 0;
    uint32_t vertexShader_ = 0, pixelShader_ = 0;
    float vertexConstants_[96][4] = {};
    float pixelConstants_[8][4] = {};
    struct Stream {
        GlVertexBuffer* buffer = nullptr;
        uint32_t stride = 0;
    } streams_[16];
    GlIndexBuffer* indices_ = nullptr;
    uint32_t baseVertex_ = 0;
    uint32_t sinceFlush_ = 0; // vertices drawn since the driver last had work handed over
};

class GlSystem final : public GlGfxSystem {
public:
    GlSystem() = default;
    // The windows go first, as they must be destroyed while SDL's video part is still running.
    // Video is shut down only if Start had brought it up.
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
        // Modes come in pairs: index 5 is SDL's mode 5 / 2 = 2 in 16 bits, and index 4 the same
        // size in 32 bits. The count check also covers the case where there are no modes.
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
        // A windowed device shares the screen with others, so its display format must be the
        // desktop's. In full screen any known display format will do, since the desktop variant
        // does not change the real mode.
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
        // Depth formats are asked for as surfaces only; a depth format as a texture is turned down
        // here before the texture formats are looked at.
        if (usage & USAGE_DEPTHSTENCIL)
            return resourceType == RTYPE_SURFACE && DepthFormatOf(format) ? OK : ERR_NOTAVAILABLE;
        // Compressed formats count only once a device has opened and found the extension. Before
        // that they are refused even if the driver has them.
        TextureFormat tf;
        if (resourceType != RTYPE_TEXTURE || !TextureFormatOf(format, &tf) ||
            (tf.compressed && !s3tc_))
            return ERR_NOTAVAILABLE;
        if (usage & USAGE_RENDERTARGET)
            return IsRenderTargetFormat(format) ? OK : ERR_NOTAVAILABLE;
        return OK;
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
        // A device is live from here until its destructor calls Forget, so it is the last
        // reference going that makes room for the next one.
        if (live_) {
            Fail("CreateDevice - one device at a time");
            return ERR_INVALIDCALL;
        }
        // Open runs apart from the constructor so that a failure can be reported. Releasing the
        // half-made device runs its destructor, which copes with members that were not set up;
        // live_ is only set once all went well.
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

    void SetS3tc(bool on) { s3tc_ = on; }
    // A device that failed to open also calls this from its destructor. It was not entered as
    // live_, so the comparison keeps it from clearing anything else.
    void Forget(GlDevice* device) {
        if (live_ == device)
            live_ = nullptr;
    }
    // Must succeed before windows() or Windows() is used, because windows_ is null until then.
    // Create therefore gives out no system whose start failed.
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
    bool s3tc_ = false; // block-compressed textures, known once a device opened
};

// Null once the window has been destroyed. Present and the destructor look it up through here and
// handle that case.
SDL_Window* GlDevice::Window() const {
    return system_->windows().Find(window_);
}

GfxSystem* GlDevice::GetSystem() {
    return system_;
}

// Frees GL objects while the context is current, then deletes the context, and only then detaches
// what is left. The releases further down come after the detaching, so destructors that run there
// make no GL calls.
GlDevice::~GlDevice() {
    if (context_) {
        // Without its window the context goes with everything it holds.
        if (SDL_Window* window = Window(); window && SDL_GL_MakeCurrent(window, context_) == 0) {
            DropResources();
            DropTargets();
            SDL_GL_MakeCurrent(window, nullptr);
        }
        SDL_GL_DeleteContext(context_);
    }
    // Whatever is still held by its users outlives the context as an empty shell.
    for (GlResource* r : std::vector<GlResource*>(resources_.begin(), resources_.end()))
        r->Detach();
    resources_.clear();
    // What the device itself still held (left when the context could not be made current).
    for (GlTexture*& t : textures_)
        Hold(t, static_cast<GlTexture*>(nullptr));
    for (Stream& st : streams_)
        Hold(st.buffer, static_cast<GlVertexBuffer*>(nullptr));
    Hold(indices_, static_cast<GlIndexBuffer*>(nullptr));
    Hold(colourTarget_, static_cast<GfxSurface*>(nullptr));
    Hold(depthTarget_, static_cast<GfxSurface*>(nullptr));
    if (back_)
        back_->Detach(), back_->Release();
    if (depth_)
        depth_->Detach(), depth_->Release();
    system_->Forget(this);
}

// Creates the context on first use and afterwards only moves it, so a Reset to another window
// keeps textures, buffers and shaders. Falls back to the focus window when no device window is
// named.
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
    // Stored only after the context is current there, so a failed call leaves the old window in
    // place.
    window_ = id;
    // Waiting for the screen is switched off only in full screen with the immediate interval;
    // windowed devices wait for one refresh.
    SDL_GL_SetSwapInterval(
        pp.Windowed || pp.FullScreen_PresentationInterval != PRESENT_INTERVAL_IMMEDIATE ? 1 : 0);
    return true;
}

// The order matters: the functions can be loaded only with a current context, the version check
// needs the functions, and BuildTargets needs the array object and sizes set up before it. On
// false the caller releases the device.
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
    // Version 3.3 gives 33 and 4.1 gives 41, so one comparison covers both parts.
    if (major * 10 + minor < 33) {
        *error = "GlDevice - OpenGL 3.3 is needed";
        return false;
    }
    GLint maxTexture = 0;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (maxTexture > 0)
        caps_.MaxTextureWidth = caps_.MaxTextureHeight = uint32_t(maxTexture);
    caps_.AdapterOrdinal = creation_.AdapterOrdinal;
    GLint extensions = 0;
    gl_.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // A core context lists its extensions one at a time; the single long string of older versions
    // is not available there.
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(gl_.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0)
            s3tc_ = true;
    }
    system_->SetS3tc(s3tc_);
    // A core context cannot draw without a vertex array object. One is enough, since PrepareDraw
    // sets all its attributes again for each draw.
    gl_.GenVertexArrays(1, &vao_);
    gl_.BindVertexArray(vao_);
    gl_.GenBuffers(1, &scratchVertices_);
    gl_.GenBuffers(1, &scratchIndices_);
    back_ = new GlSurface(this, true);
    return BuildTargets(pp, error);
}

// Zeroing the names lets this be called twice, and lets BuildTargets call it before anything has
// been made.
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
    // Works on a copy, so sizes filled in here reach pp_ but not the caller's structure.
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
    // Refusals above this line leave the old buffers as they were. From here on they are gone, so
    // any new check on the parameters belongs before it.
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
        // A format with stencil bits must be attached to both points at once, or the stencil test
        // would find no buffer.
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
    // The surface object is kept across a Reset and describes whatever pp_ says at the time. It is
    // made or dropped only when the device gains or loses its depth buffer.
    if (depth && !depth_)
        depth_ = new GlSurface(this, false);
    if (!depth && depth_)
        depth_->Detach(), depth_->Release(), depth_ = nullptr;
    // pp_ and flipped_ must be set before SetViewport, which checks the rectangle against
    // TargetWidth and TargetHeight, and those read both.
    pp_ = pp;
    flipped_ = false;
    Hold(colourTarget_, static_cast<GfxSurface*>(nullptr));
    Hold(depthTarget_, static_cast<GfxSurface*>(nullptr));
    GfxViewport whole{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    SetViewport(&whole);
    return true;
}

// A windowed device reports the desktop's mode. In full screen it reports what was asked for,
// though the screen itself may run at another size.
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
    // The device holds one reference to each, so a count above 1 means a caller still has the
    // surface and expects the old buffer behind it.
    if (back_->RefCount() > 1 || (depth_ && depth_->RefCount() > 1)) {
        system_->Fail("Reset - the back buffer or depth surface is still held");
        return ERR_INVALIDCALL;
    }
    std::string error;
    // Only the window, the swap interval, the offscreen buffers, the target and the viewport are
    // set anew. Render states, textures and shaders carry over.
    if (!MakeCurrent(*pp, &error) || !BuildTargets(*pp, &error)) {
        system_->Fail(error);
        return ERR_NOTAVAILABLE;
    }
    return OK;
}

// Copies the offscreen buffer to the window and swaps. The offscreen picture is left as it is, so
// the next frame starts with the old contents until something clears them.
GfxResult GlDevice::Present() {
    SDL_Window* window = Window();
    if (!window)
        return ERR_INVALIDCALL;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint bw = GLint(pp_.BackBufferWidth), bh = GLint(pp_.BackBufferHeight);
    // Both sides count rows from the bottom, so the picture needs no turning. Equal sizes are
    // copied pixel for pixel; otherwise linear filtering smooths the stretch.
    gl_.BlitFramebuffer(0, 0, bw, bh, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                        bw == w && bh == h ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    // The copy has changed both framebuffer bindings. Draws do not bind a framebuffer themselves,
    // so the current target has to be put back here.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, flipped_ ? targetFramebuffer_ : framebuffer_);
    return OK;
}

GfxResult GlDevice::SetViewport(const GfxViewport* v) {
    // The sums are made in 64 bits, so a large X plus Width cannot wrap round and pass. Anything
    // outside the current target, empty, or with a depth range outside 0 to 1 is refused and the
    // old viewport stays.
    if (!v || v->Width == 0 || v->Height == 0 || uint64_t(v->X) + v->Width > TargetWidth() ||
        uint64_t(v->Y) + v->Height > TargetHeight() || v->MinZ < 0.0f || v->MaxZ > 1.0f ||
        v->MinZ > v->MaxZ)
        return ERR_INVALIDCALL;
    viewport_ = *v;
    // Rows count down from the top here and up from the bottom in OpenGL (a
    // texture target is drawn upside down, so its rows need no turning); the
    // depth range maps alike.
    GLint y = flipped_ ? GLint(v->Y) : GLint(TargetHeight() - v->Y - v->Height);
    gl_.Viewport(GLint(v->X), y, GLsizei(v->Width), GLsizei(v->Height));
    gl_.DepthRange(v->MinZ, v->MaxZ);
    return OK;
}

GfxResult GlDevice::Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                          float z, uint32_t stencil) {
    // Asking to clear depth or stencil that the current target lacks is an error, and nothing is
    // cleared. Stencil counts as present only in the back buffer's own D24S8 buffer.
    if ((count && !rects) || (flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL)) ||
        ((flags & CLEAR_ZBUFFER) && !TargetHasDepth()) ||
        ((flags & CLEAR_STENCIL) &&
         (flipped_ || !depthBuffer_ || pp_.AutoDepthStencilFormat != FMT_D24S8)))
        return ERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        gl_.ClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                       float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        // GL applies the write masks to clears as well. A mask left by the last draw would keep
        // channels, depth or stencil bits from being cleared.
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
    // With no rectangles the loop runs once over the whole viewport; otherwise once for each
    // rectangle, cut to the viewport. A rectangle that lies outside ends up with left >= right or
    // top >= bottom and is passed over.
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
        // On the back buffer the box is measured from the bottom: with a height of 480 and
        // r.bottom at 300 it starts at 180. Texture targets keep the row numbers as they are.
        gl_.Scissor(r.left, flipped_ ? r.top : GLint(TargetHeight()) - r.bottom, r.right - r.left,
                    r.bottom - r.top);
        gl_.Clear(mask);
    }
    // Left on, the box would also cut later draws and the copy in Present.
    gl_.Disable(GL_SCISSOR_TEST);
    return OK;
}

// Copies a rectangle of the offscreen back buffer, top row first. It reads framebuffer_ even while
// a texture is the target, and changes only the read binding, so drawing goes on where it was. The
// caller has checked the rectangle.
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
    // Packs rows without gaps, as the row size below assumes. At the default of 4, a row of three
    // 16-bit pixels would take 8 bytes and not 6.
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL wants the lower left corner: in a buffer 480 high, a rectangle with bottom 100 starts at
    // row 380 from below.
    gl_.ReadPixels(rect.left, GLint(pp_.BackBufferHeight) - rect.bottom, width, height,
                   colour.format, colour.type, upside.data());
    out->resize(upside.size());
    for (int y = 0; y < height; ++y) // OpenGL reads bottom row first
        std::memcpy(out->data() + size_t(y) * row, upside.data() + size_t(height - 1 - y) * row,
                    row);
    *pitch = int32_t(row);
    return gl_.GetError() == GL_NO_ERROR;
}

// Read from the device's current parameters and not stored, so it follows a Reset.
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
    // Only a read-only lock of the colour buffer passes. The caller gets a copy, and changes to it
    // would not reach the screen.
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
    // The pixels are fetched at each lock, which makes GL finish the drawing so far. The lock
    // counts only once that has worked, so a failure needs no unlock.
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

// --- device resources and drawing ---------------------------------------------

void GlDevice::DropResources() {
    for (GlTexture*& t : textures_)
        Hold(t, static_cast<GlTexture*>(nullptr));
    for (Stream& s : streams_)
        Hold(s.buffer, static_cast<GlVertexBuffer*>(nullptr));
    Hold(indices_, static_cast<GlIndexBuffer*>(nullptr));
    Hold(colourTarget_, static_cast<GfxSurface*>(nullptr));
    Hold(depthTarget_, static_cast<GfxSurface*>(nullptr));
    for (auto& [key, program] : programs_)
        gl_.DeleteProgram(program.name);
    programs_.clear();
    // Shaders of declarations without a function are 0 here, and GL ignores a request to delete
    // shader 0.
    for (auto& [handle, v] : vertexShaders_)
        gl_.DeleteShader(v.shader);
    vertexShaders_.clear();
    for (auto& [handle, shader] : pixelShaders_)
        gl_.DeleteShader(shader);
    pixelShaders_.clear();
    for (auto& [key, v] : fixedVertex_)
        gl_.DeleteShader(v.shader);
    fixedVertex_.clear();
    for (auto& [key, shader] : fixedPixel_)
        gl_.DeleteShader(shader);
    fixedPixel_.clear();
    if (targetFramebuffer_)
        gl_.DeleteFramebuffers(1, &targetFramebuffer_);
    GLuint buffers[] = {scratchVertices_, scratchIndices_};
    gl_.DeleteBuffers(2, buffers);
    if (vao_)
        gl_.DeleteVertexArrays(1, &vao_);
    targetFramebuffer_ = scratchVertices_ = scratchIndices_ = vao_ = 0;
}

// A null colour surface means the back buffer. Either way the viewport goes back to the whole new
// target, so callers set their own viewport after this.
GfxResult GlDevice::SetRenderTarget(GfxSurface* colour, GfxSurface* depth) {
    if (!colour || colour == back_) {
        if (depth && depth != depth_)
            return ERR_INVALIDCALL; // the back buffer keeps its own depth buffer
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        flipped_ = false;
        Hold(colourTarget_, static_cast<GfxSurface*>(nullptr));
        Hold(depthTarget_, static_cast<GfxSurface*>(nullptr));
    } else {
        auto* target = dynamic_cast<GlTextureSurface*>(colour);
        // A failed cast also gives null, so a depth surface of another kind is told from "none" by
        // testing the original pointer as well.
        auto* depthSurface = dynamic_cast<GlDepthSurface*>(depth);
        if (!target || !target->texture() || (depth && !depthSurface))
            return ERR_INVALIDCALL;
        if (!targetFramebuffer_)
            gl_.GenFramebuffers(1, &targetFramebuffer_);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                 target->texture()->name(), GLint(target->level()));
        // The framebuffer is shared by all texture targets, so the depth buffer of the last one
        // must come off. Its size or format may not suit the new texture.
        gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    0);
        if (depthSurface)
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                        depthSurface->internal() == GL_DEPTH24_STENCIL8
                                            ? GL_DEPTH_STENCIL_ATTACHMENT
                                            : GL_DEPTH_ATTACHMENT,
                                        GL_RENDERBUFFER, depthSurface->name());
        if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl_.BindFramebuffer(GL_FRAMEBUFFER, flipped_ ? targetFramebuffer_ : framebuffer_);
            return ERR_INVALIDCALL;
        }
        // Set only after the completeness check, because the failure path above uses flipped_ to
        // find the framebuffer that was current.
        flipped_ = true;
        targetDepth_ = depthSurface != nullptr;
        // Taken from the chosen level: level 2 of a 256-wide texture gives a target 64 wide.
        targetWidth_ = target->texture()->width(target->level());
        targetHeight_ = target->texture()->height(target->level());
        Hold(colourTarget_, colour);
        Hold(depthTarget_, depth);
    }
    GfxViewport whole{0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
    return SetViewport(&whole);
}

GfxResult GlDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
    // Rejects objects that are not this backend's textures, while null clears the stage. Nothing
    // is bound yet; PrepareDraw does that, when the palette and sampler states are known.
    auto* t = dynamic_cast<GlTexture*>(texture);
    if (stage >= MAX_TEXTURE_STAGES || (texture && !t))
        return ERR_INVALIDCALL;
    Hold(textures_[stage], t);
    return OK;
}

GfxResult GlDevice::SetPaletteEntries(uint32_t palette, const uint8_t* entries) {
    if (!entries || palette > 0xFFFF)
        return ERR_INVALIDCALL;
    // Copies 256 entries of 4 bytes, in the red, green, blue, alpha order in which GlTexture::Bind
    // uploads them. Palettes come into being when first written.
    Palette& p = palettes_[palette];
    std::memcpy(p.rgba, entries, sizeof p.rgba);
    p.version = ++paletteVersions_;
    return OK;
}

// Accepts a number whose entries have not been set. Draws then pass no palette, and palette
// textures keep their last expansion.
GfxResult GlDevice::SetCurrentTexturePalette(uint32_t palette) {
    if (palette > 0xFFFF)
        return ERR_INVALIDCALL;
    currentPalette_ = palette;
    return OK;
}

// Checks everything the GlTexture constructor relies on. The output is null on any failure after
// the first check.
GfxResult GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t, GfxTexture** texture) {
    if (!texture)
        return ERR_INVALIDCALL;
    *texture = nullptr;
    TextureFormat tf;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight || !TextureFormatOf(format, &tf) ||
        (tf.compressed && !s3tc_) ||
        ((usage & USAGE_RENDERTARGET) && (!IsRenderTargetFormat(format) || levels > 1)))
        return ERR_INVALIDCALL;
    // Counts the levels down to 1 x 1 by the longer side: for 64 x 16, 64 >> 6 is 1 and 64 >> 7 is
    // 0, so the chain has 7. A request for 0 levels, or for more than that, gets the full chain.
    uint32_t chain = 1;
    while ((width >> chain) || (height >> chain))
        ++chain;
    if (levels == 0 || levels > chain)
        levels = chain;
    *texture = new GlTexture(&gl_, &resources_, width, height, levels, usage, format, tf);
    return OK;
}

// The format decides whether the surface has stencil bits, which SetRenderTarget reads later to
// choose the attachment point.
GfxResult GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, GfxSurface** surface) {
    if (!surface)
        return ERR_INVALIDCALL;
    *surface = nullptr;
    GLenum internal = DepthFormatOf(format);
    if (!internal || width == 0 || height == 0 || multiSample != 0)
        return ERR_INVALIDCALL;
    *surface = new GlDepthSurface(&gl_, &resources_, width, height, format, internal);
    return OK;
}

GfxResult GlDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, uint32_t,
                                       GfxVertexBuffer** buffer) {
    if (!buffer)
        return ERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0)
        return ERR_INVALIDCALL;
    *buffer = new GlVertexBuffer(&gl_, &resources_, length, GL_ARRAY_BUFFER);
    return OK;
}

GfxResult GlDevice::CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, uint32_t,
                                      GfxIndexBuffer** buffer) {
    if (!buffer)
        return ERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16-bit indices are taken, and the draws count on it: they pass GL_UNSIGNED_SHORT and
    // two bytes an index.
    if (length == 0 || format != FMT_INDEX16)
        return ERR_INVALIDCALL;
    *buffer = new GlIndexBuffer(&gl_, &resources_, length, GL_ELEMENT_ARRAY_BUFFER);
    return OK;
}

// Returns 0 on failure, with the compiler's message left in the system's LastError and the shader
// object deleted. Shaders from the content and generated ones both come through here.
GLuint GlDevice::Compile(GLenum kind, const std::string& text) {
    GLuint shader = gl_.CreateShader(kind);
    const char* source = text.c_str();
    gl_.ShaderSource(shader, 1, &source, nullptr);
    gl_.CompileShader(shader);
    GLint ok = 0;
    gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        gl_.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        system_->Fail(std::string("GlDevice - shader: ") + log);
        gl_.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Stores the declaration with the compiled shader. Without a function, the declaration is kept
// with shader 0 and the vertex format it stands for, and the real program is chosen at draw time
// from the states.
GfxResult GlDevice::CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                                       uint32_t* handle, uint32_t) {
    if (!handle || !declaration)
        return ERR_INVALIDCALL;
    VertexProgram program;
    if (!function) {
        // Fixed-function processing of a declaration.
        if (!ParseDeclaration(declaration, &program.elements))
            return ERR_INVALIDCALL;
        // A declaration can be well formed and still have no vertex format to match. That gets a
        // different error from a malformed one.
        program.fixedFormat = FixedFormatOf(program.elements);
        if (!program.fixedFormat)
            return E_NOTIMPL;
        program.shader = 0;
        *handle = ++nextVertexShader_;
        vertexShaders_[*handle] = std::move(program);
        return OK;
    }
    std::string source;
    if (!ParseDeclaration(declaration, &program.elements) ||
        !ShaderSource(function, 0xFFFE0000u, &source))
        return ERR_INVALIDCALL;
    program.shader =
        Compile(GL_VERTEX_SHADER, std::string(kVertexPrelude) + source + kVertexEpilogue);
    if (!program.shader)
        return ERR_INVALIDCALL;
    *handle = ++nextVertexShader_;
    vertexShaders_[*handle] = std::move(program);
    return OK;
}

GfxResult GlDevice::DeleteVertexShader(uint32_t handle) {
    auto it = vertexShaders_.find(handle);
    if (it == vertexShaders_.end())
        return ERR_INVALIDCALL;
    // Programs are found by the GL name of their shader. GL may give a freed name to a later
    // shader, which would then pick up a program linked with the old one, so those go first. A
    // declaration with shader 0 matches none.
    for (auto p = programs_.begin(); p != programs_.end();)
        if (p->first.first == it->second.shader)
            gl_.DeleteProgram(p->second.name), p = programs_.erase(p);
        else
            ++p;
    if (it->second.shader)
        gl_.DeleteShader(it->second.shader);
    vertexShaders_.erase(it);
    // The deleted shader may be the bound one; PrepareDraw must not look for it again.
    if (vertexShader_ == handle)
        vertexShader_ = 0;
    return OK;
}

GfxResult GlDevice::SetVertexShader(uint32_t handle) {
    if (handle > 0x10000 && !vertexShaders_.count(handle))
        return ERR_INVALIDCALL;
    vertexShader_ = handle; // below 0x10000: a vertex format, processed by generated programs
    return OK;
}

GfxResult GlDevice::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    // Written as count > 96 - reg so that the sum cannot wrap; the first test keeps the
    // subtraction from going below 0. From register 90, 6 constants fit and 7 are refused.
    if (!data || reg > 96 || count > 96 - reg)
        return ERR_INVALIDCALL;
    // Kept in memory and sent with each draw, because the values belong to the device while GL
    // ties uniforms to one program.
    std::memcpy(vertexConstants_[reg], data, size_t(count) * 16);
    return OK;
}

GfxResult GlDevice::CreatePixelShader(const uint32_t* function, uint32_t* handle) {
    std::string source;
    if (!handle || !ShaderSource(function, 0xFFFF0000u, &source))
        return ERR_INVALIDCALL;
    // The epilogue adds the alpha test and fog after the content's own code, so content shaders
    // obey those states without doing anything for them.
    GLuint shader =
        Compile(GL_FRAGMENT_SHADER, std::string(kPixelPrelude) + source + kPixelEpilogue);
    if (!shader)
        return ERR_INVALIDCALL;
    *handle = ++nextPixelShader_;
    pixelShaders_[*handle] = shader;
    return OK;
}

GfxResult GlDevice::DeletePixelShader(uint32_t handle) {
    auto it = pixelShaders_.find(handle);
    if (handle == 0 || it == pixelShaders_.end())
        return ERR_INVALIDCALL;
    for (auto p = programs_.begin(); p != programs_.end();)
        if (p->first.second == it->second)
            gl_.DeleteProgram(p->second.name), p = programs_.erase(p);
        else
            ++p;
    gl_.DeleteShader(it->second);
    pixelShaders_.erase(it);
    if (pixelShader_ == handle)
        pixelShader_ = 0;
    return OK;
}

// Handle 0 goes back to the generated pixel program; the handles given out start at 1.
GfxResult GlDevice::SetPixelShader(uint32_t handle) {
    if (handle && !pixelShaders_.count(handle))
        return ERR_INVALIDCALL;
    pixelShader_ = handle;
    return OK;
}

GfxResult GlDevice::SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (!data || reg > 8 || count > 8 - reg)
        return ERR_INVALIDCALL;
    std::memcpy(pixelConstants_[reg], data, size_t(count) * 16);
    return OK;
}

// Null empties the stream. An attribute read from an empty stream stays disabled in PrepareDraw
// and does not fail the draw.
GfxResult GlDevice::SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) {
    auto* b = dynamic_cast<GlVertexBuffer*>(buffer);
    if (stream >= 16 || (buffer && !b))
        return ERR_INVALIDCALL;
    Hold(streams_[stream].buffer, b);
    streams_[stream].stride = stride;
    return OK;
}

GfxResult GlDevice::SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) {
    auto* b = dynamic_cast<GlIndexBuffer*>(buffer);
    if (buffer && !b)
        return ERR_INVALIDCALL;
    Hold(indices_, b);
    // Added to each index by DrawIndexedPrimitive only; the draw from user memory passes 0 in its
    // place.
    baseVertex_ = baseVertex;
    return OK;
}

// Pairs link on first use and stay.
const GlDevice::LinkedProgram* GlDevice::Program(GLuint vertex, GLuint pixel) {
    // Returns null if linking fails, with the message in LastError. A failed pair is not stored,
    // so the next draw with it tries again.
    auto key = std::make_pair(vertex, pixel);
    auto found = programs_.find(key);
    if (found != programs_.end())
        return &found->second;
    GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vertex);
    gl_.AttachShader(program, pixel);
    gl_.LinkProgram(program);
    GLint ok = 0;
    gl_.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        gl_.GetProgramInfoLog(program, sizeof log, nullptr, log);
        system_->Fail(std::string("GlDevice - link: ") + log);
        gl_.DeleteProgram(program);
        return nullptr;
    }
    // Sampler units are set once, as they belong to the program and do not change: s3 reads unit
    // 3. Setting a uniform works on the current program, hence the call here.
    gl_.UseProgram(program);
    for (int i = 0; i < 8; ++i) {
        char name[4] = {'s', char('0' + i), 0, 0};
        gl_.Uniform1i(gl_.GetUniformLocation(program, name), i);
    }
    LinkedProgram& linked = programs_[key];
    linked.name = program;
    UniformLocations& u = linked.at;
    // A uniform the program does not have gives -1, and GL ignores values sent to -1. That is why
    // the senders need not know which uniforms a given program uses.
    auto at = [&](const char* name) { return gl_.GetUniformLocation(program, name); };
    u.c = at("c");
    u.pc = at("pc");
    u.flipY = at("zqFlipY");
    u.blendWorldView = at("zqBlendWorldView");
    u.projection = at("zqProjection");
    u.worldViewProjection = at("zqWorldViewProjection");
    u.worldView = at("zqWorldView");
    u.normalMatrix = at("zqNormalMatrix");
    u.viewport = at("zqViewport");
    u.material = at("zqMaterial");
    u.power = at("zqPower");
    u.ambient = at("zqAmbient");
    u.lights = at("zqLights");
    u.lightDiffuse = at("zqLightDiffuse");
    u.lightSpecular = at("zqLightSpecular");
    u.lightAmbient = at("zqLightAmbient");
    u.lightPosition = at("zqLightPosition");
    u.lightToward = at("zqLightToward");
    u.lightAttenuation = at("zqLightAttenuation");
    u.lightCone = at("zqLightCone");
    u.fogVertex = at("zqFogVertex");
    u.texMatrix = at("zqTexMatrix");
    u.textureFactor = at("zqTFactor");
    u.bumpMatrix = at("zqBumpMatrix");
    u.bumpLuminance = at("zqBumpLuminance");
    u.fogColour = at("zqFogColour");
    u.alphaFunc = at("zqAlphaFunc");
    u.alphaRef = at("zqAlphaRef");
    u.fogMode = at("zqFogMode");
    u.fog = at("zqFog");
    return &linked;
}

// Codes 3 and 5 both stop at the edge texel. Anything not listed, including 0 and 1, repeats.
GLenum AddressMode(uint32_t d3d) {
    switch (d3d) {
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
    case 5:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// The parameters go to the texture bound on the active unit, so Bind has to come just before, as
// in PrepareDraw.
void GlDevice::ApplySampler(uint32_t stage, const GlTexture* texture) {
    const uint32_t* st = stageStates_[stage];
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(AddressMode(st[TSS_ADDRESSU])));
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(AddressMode(st[TSS_ADDRESSV])));
    bool linearMag = st[TSS_MAGFILTER] >= 2, linearMin = st[TSS_MINFILTER] >= 2;
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
    // Mipmap filters are used only when there is more than one level. Minifying with code 2 and a
    // mip filter of 1 gives GL_LINEAR_MIPMAP_NEAREST; a mip filter of 0 stays on the largest
    // level.
    if (texture->levels() > 1 && st[TSS_MIPFILTER] == 1)
        min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (texture->levels() > 1 && st[TSS_MIPFILTER] >= 2)
        min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

// The table is indexed by the state's code. Source 5 with destination 6 gives source alpha and one
// minus source alpha, the usual transparency. Codes past the end act as one.
GLenum BlendFactor(uint32_t d3d) {
    static constexpr GLenum kFactors[] = {GL_ONE,
                                          GL_ZERO,
                                          GL_ONE,
                                          GL_SRC_COLOR,
                                          GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA,
                                          GL_DST_COLOR,
                                          GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA_SATURATE};
    return d3d < std::size(kFactors) ? kFactors[d3d] : GL_ONE;
}

// Codes 4 and 5 stop at the ends of the range, while 7 and 8 wrap round. A state that was not set
// is 0 and keeps the stencil value, like code 1.
GLenum StencilOperation(uint32_t d3d) {
    static constexpr GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return d3d < std::size(kOps) ? kOps[d3d] : GL_KEEP;
}

// The 8-bit stencil of a D24S8 buffer with the compare and operation codes of
// the device; without a stencil buffer the test stays off.
void GlDevice::ApplyStencilStates() {
    const uint32_t* rs = renderStates_;
    if (!rs[RS_STENCILENABLE] || flipped_ || !depthBuffer_ ||
        pp_.AutoDepthStencilFormat != FMT_D24S8) {
        gl_.Disable(GL_STENCIL_TEST);
        return;
    }
    gl_.Enable(GL_STENCIL_TEST);
    uint32_t f = rs[RS_STENCILFUNC];
    // GL numbers its eight compare functions in a row from GL_NEVER, in the order of the codes 1
    // to 8, so code 3 lands on GL_EQUAL. An unset 0 passes all.
    gl_.StencilFunc(f >= 1 && f <= 8 ? GL_NEVER + (f - 1) : GL_ALWAYS,
                    GLint(rs[RS_STENCILREF] & 0xFF), rs[RS_STENCILMASK]);
    gl_.StencilOp(StencilOperation(rs[RS_STENCILFAIL]), StencilOperation(rs[RS_STENCILZFAIL]),
                  StencilOperation(rs[RS_STENCILPASS]));
    gl_.StencilMask(rs[RS_STENCILWRITEMASK]);
}

// Sends all fixed states at each draw without comparing them to the last ones. Clear relies on
// this, since it leaves the write masks open.
void GlDevice::ApplyStates() {
    ApplyStencilStates();
    const uint32_t* rs = renderStates_;
    if (rs[RS_ZENABLE]) {
        gl_.Enable(GL_DEPTH_TEST);
        uint32_t f = rs[RS_ZFUNC];
        gl_.DepthFunc(f >= 1 && f <= 8 ? GL_NEVER + (f - 1) : GL_LEQUAL);
    } else {
        gl_.Disable(GL_DEPTH_TEST);
    }
    // Depth writes also need the depth test on: GL leaves the depth buffer alone while the test is
    // disabled, whatever this mask says.
    gl_.DepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (rs[RS_ALPHABLENDENABLE]) {
        gl_.Enable(GL_BLEND);
        gl_.BlendFunc(BlendFactor(rs[RS_SRCBLEND]), BlendFactor(rs[RS_DESTBLEND]));
        static constexpr GLenum kEquations[] = {
            GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
        const uint32_t op = rs[RS_BLENDOP];
        // Codes 0 and 1 both add, so a state left at 0 behaves like the starting value; 3
        // subtracts the source from the destination.
        gl_.BlendEquation(op < std::size(kEquations) ? kEquations[op] : GL_FUNC_ADD);
    } else {
        gl_.Disable(GL_BLEND);
    }
    const uint32_t fill = rs[RS_FILLMODE];
    gl_.PolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL);
    uint32_t mask = rs[RS_COLORWRITEENABLE];
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha, so the starting value 0xF writes all
    // four.
    gl_.ColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                  mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
    // The picture on the back buffer is the device's, so windings agree there;
    // a texture target is drawn upside down, which turns them.
    uint32_t cull = rs[RS_CULLMODE];
    if (cull == 2 || cull == 3) {
        gl_.Enable(GL_CULL_FACE);
        // With cull code 3 on the back buffer this is false and front faces go; on a texture
        // target it is true and back faces go, because the upside-down drawing has turned each
        // winding.
        bool cullsClockwiseHere = (cull == 2) != flipped_;
        gl_.CullFace(cullsClockwiseHere ? GL_BACK : GL_FRONT); // front faces wind anticlockwise
    } else {
        gl_.Disable(GL_CULL_FACE);
    }
}

// Sets up all that a draw needs: program, uniforms, textures, vertex attributes and fixed states,
// in that order. A non-zero stream0 replaces stream 0 by the scratch buffer holding the caller's
// own vertices. A negative result means nothing may be drawn.
GfxResult GlDevice::PrepareDraw(GLuint stream0, uint32_t stride0) {
    const VertexProgram* vs = nullptr;
    const uint32_t fixedFormat = FixedFormat();
    if (vertexShader_ < 0x10000) {
        vs = FixedVertexProgram(fixedFormat);
    } else if (auto it = vertexShaders_.find(vertexShader_); it != vertexShaders_.end()) {
        vs = &it->second;
        if (fixedFormat) {
            // The generated program, fed from the declared streams.
            const VertexProgram* generated = FixedVertexProgram(fixedFormat);
            if (!generated)
                return E_NOTIMPL;
            // The generated program expects one packed stream, so its elements are swapped for the
            // declared ones. The shader does not notice, as both use the same register numbers.
            declared_ = *generated;
            declared_.elements = it->second.elements;
            vs = &declared_;
        }
    }
    if (!vs)
        return E_NOTIMPL;
    GLuint ps = 0;
    if (pixelShader_)
        ps = pixelShaders_[pixelShader_];
    else
        ps = FixedPixelShader();
    const LinkedProgram* program = ps ? Program(vs->shader, ps) : nullptr;
    if (!program)
        return ERR_INVALIDCALL;
    gl_.UseProgram(program->name);
    gl_.Uniform4fv(program->at.c, 96, &vertexConstants_[0][0]);
    gl_.Uniform4fv(program->at.pc, 8, &pixelConstants_[0][0]);
    // A value of -1 turns the picture upside down in the vertex epilogue, so a texture drawn here
    // has its top row first when sampled.
    gl_.Uniform1f(program->at.flipY, flipped_ ? -1.0f : 1.0f);
    // Content shaders with their own function work from the constants alone and skip the transform
    // and lighting values.
    if (fixedFormat)
        SendFixedVertexUniforms(*program, *vs);
    SendPixelUniforms(*program);
    for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
        gl_.ActiveTexture(GL_TEXTURE0 + stage);
        if (GlTexture* t = textures_[stage]) {
            auto p = palettes_.find(currentPalette_);
            const uint8_t* rgba = p == palettes_.end() ? nullptr : p->second.rgba;
            // Palette number in the upper half, version in the lower: palette 2 at version 5 is
            // 0x0000000200000005. Choosing another palette or writing to this one changes the key,
            // and the texture is expanded again.
            uint64_t key =
                p == palettes_.end() ? ~0ull : uint64_t(currentPalette_) << 32 | p->second.version;
            t->Bind(rgba, key);
            ApplySampler(stage, t);
        } else {
            gl_.BindTexture(GL_TEXTURE_2D, 0);
        }
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindVertexArray(vao_);
    // Clears what the last draw switched on. An attribute still enabled from an earlier layout
    // would make GL read a buffer that no longer fits.
    for (GLuint i = 0; i < 16; ++i)
        gl_.DisableVertexAttribArray(i);
    for (const VertexElement& e : vs->elements) {
        GLuint buffer = e.stream == 0 && stream0 ? stream0 : 0;
        uint32_t stride = e.stream == 0 && stream0 ? stride0 : streams_[e.stream].stride;
        if (!buffer && streams_[e.stream].buffer)
            buffer = streams_[e.stream].buffer->name();
        // A disabled attribute reads as (0, 0, 0, 1), so an input without a buffer has a defined
        // value and the draw goes on.
        if (!buffer)
            continue;
        gl_.BindBuffer(GL_ARRAY_BUFFER, buffer);
        const void* at = reinterpret_cast<const void*>(uintptr_t(e.offset));
        switch (e.type) {
        case 4: // D3DCOLOR: bytes blue, green, red, alpha
            // The BGRA order is allowed only with normalised bytes; the shader sees red, green,
            // blue, alpha from 0 to 1.
            gl_.VertexAttribPointer(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at);
            break;
        case 5:
            // Not normalised, so the shader gets 0 to 255: the generated programs read blend
            // indices through this type.
            gl_.VertexAttribPointer(e.reg, 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), at);
            break;
        case 6:
        case 7:
            gl_.VertexAttribPointer(e.reg, e.type == 6 ? 2 : 4, GL_SHORT, GL_FALSE, GLsizei(stride),
                                    at);
            break;
        default:
            // Types 0 to 3 are one to four floats, so type 2 is a three-float position. GL fills
            // in the missing w as 1.
            gl_.VertexAttribPointer(e.reg, GLint(e.type + 1), GL_FLOAT, GL_FALSE, GLsizei(stride),
                                    at);
        }
        gl_.EnableVertexAttribArray(e.reg);
    }
    ApplyStates();
    // Screen-space drawing is not cut at its depth range: the front end puts
    // its quads at depth 1 whatever range its view port has, and pixels with
    // their own depth draw wherever it lies; depth clamps to the range instead.
    if (fixedFormat && ScreenSpace(fixedFormat))
        gl_.Enable(GL_DEPTH_CLAMP);
    else
        gl_.Disable(GL_DEPTH_CLAMP);
    return OK;
}

// Pre-transformed vertices, or any drawn through an orthographic projection
// (w stays 1, so clamping cannot meet a point behind the eye).
bool GlDevice::ScreenSpace(uint32_t format) const {
    // This bit pattern marks vertices that come already transformed; FixedVertexProgram uses the
    // same test.
    if ((format & 0x00E) == 0x004)
        return true;
    const GfxMatrix p = Transform(TS_PROJECTION);
    // With row vectors, w comes from the fourth column. If that is (0, 0, 0, 1), then w is 1 for
    // any point and the projection has no perspective.
    return p.m[0][3] == 0.0f && p.m[1][3] == 0.0f && p.m[2][3] == 0.0f && p.m[3][3] == 1.0f;
}

// A transform that was not set counts as the identity, so callers can multiply without testing.
GfxMatrix GlDevice::Transform(uint32_t state) const {
    auto it = transforms_.find(state);
    if (it != transforms_.end())
        return it->second;
    GfxMatrix m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

namespace {

// Points are row vectors, so the left matrix acts first: Multiply(world, view) takes a point
// through world and then view.
GfxMatrix Multiply(const GfxMatrix& a, const GfxMatrix& b) {
    GfxMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Normals go through the inverse transpose of the upper 3 x 3 part; as points
// are row vectors here, that is the inverse's transpose laid out the same way.
GfxMatrix NormalMatrix(const GfxMatrix& m) {
    const float(*a)[4] = m.m;
    float c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Going round the indices in a circle gives each cofactor with its sign already right,
            // so no separate sign table is needed.
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]; // cofactor
        }
    float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    GfxMatrix r{};
    r.m[3][3] = 1;
    // A matrix that flattens space has no inverse. The 3 x 3 part then stays zero and normals come
    // out as zero, which avoids dividing by 0.
    if (det == 0.0f)
        return r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = c[i][j] / det; // (M^-1)^T = cofactors / det
    return r;
}

// Copying the bytes is the defined way to read a state word as a float; a cast of the pointer
// would break the aliasing rules.
float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Turns a packed colour into the order shaders use: 0x80FF0000 becomes red 1, green 0, blue 0 and
// alpha 128 / 255, about 0.5.
void ColourOf(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

} // namespace

// Positions through world, view and projection (points are row vectors);
// pre-transformed ones are pixels whose centres lie on whole numbers, and depth
// 0..1; blended ones through several world matrices. Lit by the enabled lights
// and the material.
uint32_t GlDevice::FixedFormat() const {
    if (vertexShader_ < 0x10000)
        return vertexShader_;
    auto it = vertexShaders_.find(vertexShader_);
    // A handle whose shader has its own function stores 0 here, which tells PrepareDraw to leave
    // the generated program and its uniforms out.
    return it == vertexShaders_.end() ? 0 : it->second.fixedFormat;
}

// Builds a key from the states that shape the shader text and compiles only for a new key. A state
// that the generator depends on must be in the key, or a draw would get a program made for other
// settings.
const GlDevice::VertexProgram* GlDevice::FixedVertexProgram(uint32_t format) {
    if (!glfixed::TakesFormat(format))
        return nullptr;
    const uint32_t* rs = renderStates_;
    glfixed::VertexKey key;
    key.format = format;
    const bool pre = (format & 0x00E) == 0x004;
    key.lighting = rs[RS_LIGHTING] && !pre;
    // Lighting details enter the key only when lighting is on. Otherwise changes to states without
    // effect would compile the same program again under another key.
    if (key.lighting) {
        key.specular = rs[RS_SPECULARENABLE] != 0;
        key.localViewer = rs[RS_LOCALVIEWER] != 0;
        key.normalize = rs[RS_NORMALIZENORMALS] != 0;
        // Picks where a material colour comes from. Source 1 needs the diffuse bit 0x040 in the
        // format and source 2 the specular bit 0x080; if the vertex lacks that colour, or vertex
        // colours are off, the answer is 0.
        auto source = [&](uint32_t state) -> uint32_t {
            uint32_t from = rs[RS_COLORVERTEX] ? rs[state] : 0;
            if ((from == 1 && !(format & 0x040)) || (from == 2 && !(format & 0x080)) || from > 2)
                return 0;
            return from;
        };
        key.diffuseSource = source(RS_DIFFUSEMATERIALSOURCE);
        key.ambientSource = source(RS_AMBIENTMATERIALSOURCE);
        key.specularSource = source(RS_SPECULARMATERIALSOURCE);
        key.emissiveSource = source(RS_EMISSIVEMATERIALSOURCE);
    }
    // Blending: one to three weights take two to four matrices; "no weights"
    // takes one, which only differs from the world when it is indexed.
    const uint32_t blend = rs[RS_VERTEXBLEND];
    if (!pre && ((blend >= 1 && blend <= 3) || blend == 256)) {
        // A blend code of 3 means three weights and four matrices. Code 256 means one matrix,
        // which without indices is plain world transformation, so it is put back to 0 and shares
        // the ordinary program.
        key.blendMatrices = blend == 256 ? 1 : blend + 1;
        key.blendIndexed = rs[RS_INDEXEDVERTEXBLENDENABLE] && (format & 0x1000) != 0;
        if (!key.blendIndexed && key.blendMatrices == 1)
            key.blendMatrices = 0;
    }
    for (uint32_t t = 0; t < MAX_TEXTURE_STAGES; ++t) {
        key.texIndex[t] = stageStates_[t][TSS_TEXCOORDINDEX] & 0x3FFFF;
        key.texTransform[t] = stageStates_[t][TSS_TEXTURETRANSFORMFLAGS] & 0x1FF;
    }
    const std::string bytes = glfixed::KeyBytes(key);
    auto found = fixedVertex_.find(bytes);
    if (found != fixedVertex_.end())
        return &found->second;
    const glfixed::FormatLayout layout = glfixed::LayoutOf(format);
    VertexProgram program;
    // The element's type code is the float count less one, so three floats give type 2. Register
    // numbers here must agree with those FixedFormatOf accepts; offsets are within stream 0.
    program.elements.push_back({0, 0, layout.positionFloats - 1, 0});
    if (layout.weights != ~0u)
        program.elements.push_back({1, 0, std::min(layout.weightCount, 4u) - 1, layout.weights});
    if (layout.blendIndices != ~0u)
        program.elements.push_back({2, 0, 5, layout.blendIndices}); // four bytes
    // This is the size of the matrix array in the uniforms and not the number the vertices use;
    // SendFixedVertexUniforms fills them all.
    if (key.blendMatrices)
        program.blendMatrices =
            key.blendIndexed ? glfixed::kIndexedBlendMatrices : glfixed::kBlendMatrices;
    if (layout.normal != ~0u)
        program.elements.push_back({3, 0, 2, layout.normal});
    if (layout.diffuse != ~0u)
        program.elements.push_back({5, 0, 4, layout.diffuse});
    if (layout.specular != ~0u)
        program.elements.push_back({6, 0, 4, layout.specular});
    // Sets lie one after another, two floats each: the third set starts 16 bytes after the first
    // and goes to register 9.
    for (uint32_t t = 0; t < layout.textures; ++t)
        program.elements.push_back({7 + t, 0, 1, layout.texture0 + 8 * t});
    program.shader = Compile(GL_VERTEX_SHADER, std::string(kVertexPrelude) +
                                                   glfixed::VertexSource(key) + kVertexEpilogue);
    // A program that does not compile is not stored, so the next draw with these states tries it
    // again.
    if (!program.shader)
        return nullptr;
    return &(fixedVertex_[bytes] = std::move(program));
}

// Works like FixedVertexProgram, for the texture stages: a key from the states, a lookup, and a
// compile if it is new. Returns 0 if that fails, and the draw is then refused.
GLuint GlDevice::FixedPixelShader() {
    glfixed::PixelKey key;
    for (uint32_t s = 0; s < MAX_TEXTURE_STAGES; ++s) {
        const uint32_t* st = stageStates_[s];
        // The first stage that is off ends the chain, and stages after it are ignored even if they
        // are set.
        if (st[TSS_COLOROP] <= TOP_DISABLE)
            break;
        glfixed::PixelStage& stage = key.stage[s];
        stage.colorOp = st[TSS_COLOROP];
        stage.colorArg[0] = st[TSS_COLORARG0] & 0x3F;
        stage.colorArg[1] = st[TSS_COLORARG1] & 0x3F;
        stage.colorArg[2] = st[TSS_COLORARG2] & 0x3F;
        stage.alphaOp = st[TSS_ALPHAOP];
        stage.alphaArg[0] = st[TSS_ALPHAARG0] & 0x3F;
        stage.alphaArg[1] = st[TSS_ALPHAARG1] & 0x3F;
        stage.alphaArg[2] = st[TSS_ALPHAARG2] & 0x3F;
        stage.resultArg = st[TSS_RESULTARG] == 5 ? 5 : 1;
        // Only whether a texture is there enters the key. Swapping one texture for another does
        // not need a new shader.
        stage.textured = textures_[s] != nullptr;
        const uint32_t flags = st[TSS_TEXTURETRANSFORMFLAGS];
        // Projection applies only when the generated vertex program runs. Flags 0x103 divide by
        // the third coordinate and give 3; flags 0x002 lack the 0x100 bit and give 0.
        stage.projected = FixedFormat() != 0 && (flags & 0x100) ? flags & 0xFF : 0;
        key.stages = s + 1;
    }
    key.specularAdd = renderStates_[RS_SPECULARENABLE] != 0;
    const std::string bytes = glfixed::KeyBytes(key);
    auto found = fixedPixel_.find(bytes);
    if (found != fixedPixel_.end())
        return found->second;
    GLuint shader = Compile(GL_FRAGMENT_SHADER, std::string(kPixelPrelude) +
                                                    glfixed::PixelSource(key) + kPixelEpilogue);
    if (shader)
        fixedPixel_[bytes] = shader;
    return shader;
}

// Sends the values the generated vertex programs read: matrices, material, lights, fog and texture
// matrices. They are worked out afresh for each draw, so no change of state needs tracking.
void GlDevice::SendFixedVertexUniforms(const LinkedProgram& program, const VertexProgram& vs) {
    const UniformLocations& u = program.at;
    const GfxMatrix view = Transform(TS_VIEW), projection = Transform(TS_PROJECTION);
    const GfxMatrix worldView = Multiply(Transform(TS_WORLD), view);
    const GfxMatrix wvp = Multiply(worldView, projection);
    const GfxMatrix normals = NormalMatrix(worldView);
    if (vs.blendMatrices) {
        // World matrix n is transform state 256 + n.
        std::vector<GfxMatrix> blend(vs.blendMatrices);
        for (uint32_t i = 0; i < vs.blendMatrices; ++i)
            blend[i] = Multiply(Transform(TS_WORLD + i), view);
        gl_.UniformMatrix4fv(u.blendWorldView, GLsizei(blend.size()), GL_FALSE, &blend[0].m[0][0]);
        gl_.UniformMatrix4fv(u.projection, 1, GL_FALSE, &projection.m[0][0]);
    }
    // The matrices go out untransposed. Rows in memory are read by GL as columns, which turns the
    // row-vector convention here into the matrix times column vector that GLSL writes.
    gl_.UniformMatrix4fv(u.worldViewProjection, 1, GL_FALSE, &wvp.m[0][0]);
    gl_.UniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    gl_.UniformMatrix4fv(u.normalMatrix, 1, GL_FALSE, &normals.m[0][0]);
    gl_.Uniform4f(u.viewport, float(viewport_.X), float(viewport_.Y), float(viewport_.Width),
                  float(viewport_.Height));
    const GfxColourValue material[4] = {material_.Diffuse, material_.Ambient, material_.Specular,
                                        material_.Emissive};
    // Sends four colours in one go from the first member, which relies on each colour being four
    // floats without padding.
    gl_.Uniform4fv(u.material, 4, &material[0].r);
    gl_.Uniform1f(u.power, material_.Power);
    float ambient[4];
    ColourOf(renderStates_[RS_AMBIENT], ambient);
    gl_.Uniform4fv(u.ambient, 1, ambient);
    // The first enabled lights, in eye space.
    constexpr uint32_t kMax = glfixed::kLights;
    float diffuse[kMax][4] = {}, specular[kMax][4] = {}, lightAmbient[kMax][4] = {};
    float position[kMax][4] = {}, toward[kMax][4] = {}, attenuation[kMax][4] = {},
          cone[kMax][4] = {};
    // Turns a direction into eye space with the 3 x 3 part of the view matrix alone, since a
    // direction has no place. It is brought to length 1; a zero direction leaves the output at
    // zero.
    auto eyeDirection = [&](const GfxVector3& v, float out[4]) {
        float e[3];
        for (int j = 0; j < 3; ++j)
            e[j] = v.x * view.m[0][j] + v.y * view.m[1][j] + v.z * view.m[2][j];
        const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        for (int j = 0; j < 3 && length > 0.0f; ++j)
            out[j] = e[j] / length;
    };
    uint32_t count = 0;
    for (uint32_t index : enabledLights_) {
        auto light = lights_.find(index);
        // Lights that are enabled but not set, or of an unknown type, are left out and take no
        // slot. Once kMax slots are full the rest are ignored.
        if (count == kMax || light == lights_.end() || light->second.Type < 1 ||
            light->second.Type > 3)
            continue;
        const GfxLight& l = light->second;
        std::memcpy(diffuse[count], &l.Diffuse, 16);
        std::memcpy(specular[count], &l.Specular, 16);
        std::memcpy(lightAmbient[count], &l.Ambient, 16);
        // A directional light stores the direction towards the light, hence the minus signs. Its
        // position stays (0, 0, 0, 0), and the w of 0 sets it apart from the lights with a place,
        // which have 1.
        if (l.Type == 3) {
            eyeDirection({-l.Direction.x, -l.Direction.y, -l.Direction.z}, toward[count]);
        } else {
            const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
            for (int j = 0; j < 3; ++j)
                position[count][j] =
                    p[0] * view.m[0][j] + p[1] * view.m[1][j] + p[2] * view.m[2][j] + view.m[3][j];
            position[count][3] = 1.0f;
            if (l.Type == 2)
                eyeDirection(l.Direction, toward[count]);
            attenuation[count][0] = l.Attenuation0;
            attenuation[count][1] = l.Attenuation1;
            attenuation[count][2] = l.Attenuation2;
            attenuation[count][3] = l.Range;
            // Cosines of the half angles: inside the first full, outside the second dark.
            cone[count][0] = std::cos(l.Theta * 0.5f);
            cone[count][1] = std::cos(l.Phi * 0.5f);
            cone[count][2] = l.Falloff;
            cone[count][3] = float(l.Type);
        }
        ++count;
    }
    gl_.Uniform1i(u.lights, GLint(count));
    gl_.Uniform4fv(u.lightDiffuse, kMax, &diffuse[0][0]);
    gl_.Uniform4fv(u.lightSpecular, kMax, &specular[0][0]);
    gl_.Uniform4fv(u.lightAmbient, kMax, &lightAmbient[0][0]);
    gl_.Uniform4fv(u.lightPosition, kMax, &position[0][0]);
    gl_.Uniform4fv(u.lightToward, kMax, &toward[0][0]);
    gl_.Uniform4fv(u.lightAttenuation, kMax, &attenuation[0][0]);
    gl_.Uniform4fv(u.lightCone, kMax, &cone[0][0]);
    // Fog is worked out at the vertices only if no table mode is set. Otherwise mode 0 goes out,
    // and the pixel epilogue uses depth for its fog.
    const bool vertexFog = renderStates_[RS_FOGENABLE] && renderStates_[RS_FOGTABLEMODE] == 0;
    const uint32_t mode =
        vertexFog && renderStates_[RS_FOGVERTEXMODE] <= 3 ? renderStates_[RS_FOGVERTEXMODE] : 0;
    gl_.Uniform4f(u.fogVertex, float(mode), FloatOf(renderStates_[RS_FOGSTART]),
                  FloatOf(renderStates_[RS_FOGEND]), FloatOf(renderStates_[RS_FOGDENSITY]));
    GfxMatrix textures[MAX_TEXTURE_STAGES];
    for (uint32_t t = 0; t < MAX_TEXTURE_STAGES; ++t)
        textures[t] = Transform(TS_TEXTURE0 + t);
    gl_.UniformMatrix4fv(u.texMatrix, MAX_TEXTURE_STAGES, GL_FALSE, &textures[0].m[0][0]);
}

// Sent for content pixel shaders as well, because the alpha test and fog in the epilogue need
// these values whichever program comes before.
void GlDevice::SendPixelUniforms(const LinkedProgram& program) {
    const UniformLocations& u = program.at;
    const uint32_t* rs = renderStates_;
    float factor[4], fogColour[4];
    ColourOf(rs[RS_TEXTUREFACTOR], factor);
    ColourOf(rs[RS_FOGCOLOR], fogColour);
    gl_.Uniform4fv(u.textureFactor, 1, factor);
    float bump[MAX_TEXTURE_STAGES][4], luminance[MAX_TEXTURE_STAGES][4] = {};
    for (uint32_t t = 0; t < MAX_TEXTURE_STAGES; ++t) {
        const uint32_t* st = stageStates_[t];
        bump[t][0] = FloatOf(st[TSS_BUMPENVMAT00]);
        bump[t][1] = FloatOf(st[TSS_BUMPENVMAT01]);
        bump[t][2] = FloatOf(st[TSS_BUMPENVMAT10]);
        bump[t][3] = FloatOf(st[TSS_BUMPENVMAT11]);
        luminance[t][0] = FloatOf(st[TSS_BUMPENVLSCALE]);
        luminance[t][1] = FloatOf(st[TSS_BUMPENVLOFFSET]);
    }
    gl_.Uniform4fv(u.bumpMatrix, MAX_TEXTURE_STAGES, &bump[0][0]);
    gl_.Uniform4fv(u.bumpLuminance, MAX_TEXTURE_STAGES, &luminance[0][0]);
    gl_.Uniform4fv(u.fogColour, 1, fogColour);
    // Function 8 lets each pixel pass, so it also stands for a test that is off or has an invalid
    // code. The shader compares in whole steps: an alpha of 0.5 gives floor(127.5 + 0.5) = 128.
    const uint32_t func = rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] >= 1 && rs[RS_ALPHAFUNC] <= 8
                              ? rs[RS_ALPHAFUNC]
                              : 8;
    gl_.Uniform1i(u.alphaFunc, GLint(func));
    gl_.Uniform1f(u.alphaRef, float(rs[RS_ALPHAREF] & 0xFF));
    int fog = 0;
    if (rs[RS_FOGENABLE])
        fog = rs[RS_FOGTABLEMODE] >= 1 && rs[RS_FOGTABLEMODE] <= 3 ? int(rs[RS_FOGTABLEMODE]) : 4;
    gl_.Uniform1i(u.fogMode, fog);
    gl_.Uniform4f(u.fog, FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]),
                  FloatOf(rs[RS_FOGDENSITY]), 0.0f);
}

GfxResult GlDevice::ValidateDevice(uint32_t* passes) {
    if (!passes)
        return ERR_INVALIDCALL;
    *passes = 1;
    // Goes through the stages as FixedPixelShader does and stops at the first one that is off, so
    // settings behind it cannot cause a refusal.
    for (uint32_t s = 0; s < MAX_TEXTURE_STAGES; ++s) {
        const uint32_t colour = stageStates_[s][TSS_COLOROP], alpha = stageStates_[s][TSS_ALPHAOP];
        if (colour <= TOP_DISABLE)
            break;
        // The code is checked against 26 first so that the shift stays within the 32-bit word.
        if (colour > 26 || !(caps_.TextureOpCaps & (1u << (colour - 1))))
            return ERR_UNSUPPORTEDCOLOROPERATION;
        if (alpha > 26 || (alpha > TOP_DISABLE && !(caps_.TextureOpCaps & (1u << (alpha - 1)))))
            return ERR_UNSUPPORTEDCOLOROPERATION;
        if (alpha == 22 || alpha == 23) // bump mapping moves coordinates: colour only
            return ERR_UNSUPPORTEDCOLOROPERATION;
    }
    return OK;
}

// Turns a primitive count into a vertex count: 10 triangles take 30 vertices as a list and 12 as a
// strip or fan. Callers limit the count beforehand, so the multiplication cannot overflow.
bool PrimitiveMode(uint32_t type, uint32_t primitives, GLenum* mode, GLsizei* count) {
    switch (type) {
    case PT_POINTLIST:
        *mode = GL_POINTS, *count = GLsizei(primitives);
        return true;
    case PT_LINELIST:
        *mode = GL_LINES, *count = GLsizei(primitives * 2);
        return true;
    case PT_LINESTRIP:
        *mode = GL_LINE_STRIP, *count = GLsizei(primitives + 1);
        return true;
    case PT_TRIANGLELIST:
        *mode = GL_TRIANGLES, *count = GLsizei(primitives * 3);
        return true;
    case PT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP, *count = GLsizei(primitives + 2);
        return true;
    case PT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN, *count = GLsizei(primitives + 2);
        return true;
    default:
        return false;
    }
}

// The arguments are checked before PrepareDraw, so a refused call changes no GL state. An empty
// draw is an error and not a draw of nothing.
GfxResult GlDevice::DrawPrimitive(uint32_t type, uint32_t start, uint32_t primitives) {
    GLenum mode;
    GLsizei count;
    if (!primitives || primitives > 0xFFFFF || !PrimitiveMode(type, primitives, &mode, &count))
        return ERR_INVALIDCALL;
    GfxResult r = PrepareDraw(0, 0);
    if (r < 0)
        return r;
    gl_.DrawArrays(mode, GLint(start), count);
    Drawn(count);
    return OK;
}

GfxResult GlDevice::DrawIndexedPrimitive(uint32_t type, uint32_t, uint32_t, uint32_t startIndex,
                                         uint32_t primitives) {
    GLenum mode;
    GLsizei count;
    // Checks in bytes, and in 64 bits, that the indices lie inside the buffer: starting at 6, 10
    // triangles need (6 + 30) * 2 = 72 bytes. The vertices the indices point to are not checked.
    if (!indices_ || !primitives || primitives > 0xFFFFF ||
        !PrimitiveMode(type, primitives, &mode, &count) ||
        uint64_t(startIndex + uint64_t(count)) * 2 > indices_->Length())
        return ERR_INVALIDCALL;
    GfxResult r = PrepareDraw(0, 0);
    if (r < 0)
        return r;
    // The index buffer belongs to the vertex array's state, and creating or unlocking another
    // index buffer changes it. It is therefore bound after PrepareDraw and right before the draw.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name());
    gl_.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(startIndex) * 2),
                               GLint(baseVertex_));
    Drawn(count);
    return OK;
}

// The software driver only starts its rasteriser threads on a frame's
// triangles when it is handed them, at the latest by the present: handing
// over every so often lets them fill pixels while this thread still sets up
// the rest of the frame. Pixels do not change.
void GlDevice::Drawn(GLsizei vertices) {
    sinceFlush_ += uint32_t(vertices);
    // Draws of 300 vertices cause one flush in every 40. The count is not tied to frames: Present
    // leaves it as it is.
    if (sinceFlush_ >= kFlushVertices) {
        gl_.Flush();
        sinceFlush_ = 0;
    }
}

GfxResult GlDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* data,
                                    uint32_t stride) {
    GLenum mode;
    GLsizei count;
    if (!data || !stride || !primitives || primitives > 0xFFFFF ||
        !PrimitiveMode(type, primitives, &mode, &count))
        return ERR_INVALIDCALL;
    gl_.BindBuffer(GL_ARRAY_BUFFER, scratchVertices_);
    // Giving the scratch buffer new storage each time lets the driver keep the old contents for
    // draws still under way, where overwriting them might have to wait.
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, data, GL_STREAM_DRAW);
    GfxResult r = PrepareDraw(scratchVertices_, stride);
    if (r >= 0) {
        gl_.DrawArrays(mode, 0, count);
        Drawn(count);
    }
    // Stream 0 is emptied whether or not the draw worked, so callers must set it again before
    // drawing from buffers. A call refused by the checks above leaves it alone.
    Hold(streams_[0].buffer, static_cast<GlVertexBuffer*>(nullptr)); // as the device does
    return r < 0 ? r : OK;
}

GfxResult GlDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                           uint32_t primitives, const void* indices,
                                           uint32_t indexFormat, const void* data,
                                           uint32_t stride) {
    GLenum mode;
    GLsizei count;
    if (!data || !indices || !stride || !primitives || primitives > 0xFFFFF ||
        indexFormat != FMT_INDEX16 || !PrimitiveMode(type, primitives, &mode, &count))
        return ERR_INVALIDCALL;
    gl_.BindBuffer(GL_ARRAY_BUFFER, scratchVertices_);
    // Indices count from the start of the caller's data, so the vertices before minIndex are sent
    // too: a least index of 4 with 6 vertices uploads 10.
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(minIndex) + vertices) * stride, data,
                   GL_STREAM_DRAW);
    GfxResult r = PrepareDraw(scratchVertices_, stride);
    if (r >= 0) {
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, scratchIndices_);
        gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, indices, GL_STREAM_DRAW);
        // The base vertex is 0 on purpose of the call: indices refer to the caller's memory, so a
        // value left by SetIndices must not shift them.
        gl_.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, nullptr, 0);
        Drawn(count);
    }
    Hold(streams_[0].buffer, static_cast<GlVertexBuffer*>(nullptr));
    // The index buffer is dropped along with stream 0, so a following DrawIndexedPrimitive fails
    // until SetIndices is called again.
    Hold(indices_, static_cast<GlIndexBuffer*>(nullptr));
    return r < 0 ? r : OK;
}

} // namespace

// Returns null if SDL video cannot start, with the reason in error. The OpenGL context comes
// later, with CreateDevice, so a system may be had on a machine where no device can be opened.
std::unique_ptr<GlGfxSystem> GlGfxSystem::Create(std::string* error) {
    auto system = std::make_unique<GlSystem>();
    if (!system->Start(error))
        return nullptr;
    return system;
}

} // namespace sys

// Everything the library can render into: the PC device and texture render
// contexts. Each keeps its view ports; texture render contexts draw into a
// render-target texture whose surface is given up and taken again around a
// device reset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {
class GfxSurface;
}

namespace ZQGL {

class ViewPort;
struct TAR;
struct TARPrivate;

struct ViewPortList {
    ViewPort* current = nullptr;
    ViewPort* head = nullptr;
};

class RenderContext {
public:
    explicit RenderContext(uint32_t kind);
    virtual int BeginFrame() = 0;
    virtual int EndFrame() = 0;
    virtual void GetSize(float* width, float* height) = 0;
    virtual ~RenderContext();

    // Render contexts live in memory from the library's hooks; null when it
    // has none.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory, std::size_t size);

    // A new view port of this context at the head of its list; null when
    // there is no memory.
    ViewPort* CreateViewPort();
    // Unlinks and frees a view port of this context (the current one too).
    void DestroyViewPort(ViewPort* viewPort);
    ViewPort* GetCurrentViewPort() const;

    uint32_t kind;                 // 0 PC device, 1 texture render context
    ViewPortList* viewPorts;       //
    RenderContext* next = nullptr; // the device record's list of contexts
};

constexpr uint32_t kRenderContextDevice = 0;
constexpr uint32_t kRenderContextTexture = 1;

class TextureRenderContext : public RenderContext {
public:
    TextureRenderContext();
    // Begin: makes it the current texture render context and render context.
    int BeginFrame() override;
    // End: the current device becomes the render context again.
    int EndFrame() override;
    void GetSize(float* width, float* height) override;
    ~TextureRenderContext() override;

    // Draws into level 0 of the colour texture from now on; depth may be null.
    void SetTarget(TAR* colour, TAR* depth);

    sys::GfxSurface* colourSurface = nullptr; // held reference, null while the device is lost
    sys::GfxSurface* depthSurface = nullptr;  // the depth texture's surface, not held
    uint32_t width = 0, height = 0;           // pixels
    TARPrivate* colourData = nullptr;
    TARPrivate* depthData = nullptr;
    bool inUse = false;

private:
    void Detach();
};

// Around a device reset: every held target surface is given up, and taken again
// afterwards for the contexts whose textures came back (the others leave the lists).
void ReleaseTargetSurfaces();
void RestoreColourTargets();
void RestoreDepthTargets();

} // namespace ZQGL

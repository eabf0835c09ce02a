/*
 * Keeps the view ports of each render context and the surfaces that texture render contexts draw
 * into. SetTarget takes surfaces from a colour and a depth texture and enters the context in two
 * global lists, one per kind. Around a device reset ReleaseTargetSurfaces empties the surface
 * pointers but leaves the entries, and the two restore functions then walk the entries to fill the
 * pointers again or drop the context. A colour surface is a counted reference that must be
 * released, while a depth surface is only borrowed.
 */
#include "lib/zqgl/render_context.h"

#include "lib/zqgl/device_record.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"

#include <new>

namespace ZQGL {

namespace {

// One entry per texture render context in each list, newest first.
struct TargetEntry {
    TextureRenderContext* context;
    TargetEntry* next;
};

TargetEntry* gColourTargets = nullptr;
TargetEntry* gDepthTargets = nullptr;

void Link(TargetEntry*& head, TextureRenderContext* context) {
    void* memory = Alloc(sizeof(TargetEntry), nullptr);
    if (!memory)
        return;
    head = new (memory) TargetEntry{context, head};
}

void Unlink(TargetEntry*& head, TextureRenderContext* context) {
    // Walks the links rather than the entries, so taking out the head needs no special case. The
    // walk goes on after a match, so duplicate entries of a context would go as well.
    for (TargetEntry** at = &head; *at;) {
        if ((*at)->context == context) {
            TargetEntry* gone = *at;
            *at = gone->next;
            Free(gone, sizeof(TargetEntry));
        } else {
            at = &(*at)->next;
        }
    }
}

} // namespace

RenderContext::RenderContext(uint32_t kind_) : kind(kind_) {
    void* memory = Alloc(sizeof(ViewPortList), nullptr);
    viewPorts = memory ? new (memory) ViewPortList() : nullptr;
}

RenderContext::~RenderContext() {
    // DestroyViewPort unlinks the head it is given, so this ends with an empty list. It reads the
    // list, so the list memory is freed last.
    if (viewPorts)
        while (viewPorts->head)
            DestroyViewPort(viewPorts->head);
    Free(viewPorts, sizeof(ViewPortList));
}

ViewPort* RenderContext::CreateViewPort() {
    if (!viewPorts)
        return nullptr;
    ViewPort* v = new ViewPort(this);
    if (!v)
        return nullptr;
    v->next = viewPorts->head;
    viewPorts->head = v;
    return v;
}

void RenderContext::DestroyViewPort(ViewPort* viewPort) {
    if (!viewPorts || !viewPort)
        return;
    for (ViewPort** at = &viewPorts->head; *at; at = &(*at)->next)
        if (*at == viewPort) {
            *at = viewPort->next;
            break;
        }
    // No other view port takes over: GetCurrentViewPort gives null until one is made current
    // again.
    if (viewPorts->current == viewPort)
        viewPorts->current = nullptr;
    // A view port that another one would bring back must not be reached again.
    for (ViewPort* v = viewPorts->head; v; v = v->next)
        if (v->interrupted == viewPort)
            v->interrupted = kNoViewPort;
    delete viewPort;
}

ViewPort* RenderContext::GetCurrentViewPort() const {
    return viewPorts ? viewPorts->current : nullptr;
}

void* RenderContext::operator new(std::size_t size) noexcept {
    return Alloc(size, nullptr);
}

void RenderContext::operator delete(void* memory, std::size_t size) {
    Free(memory, size);
}

TextureRenderContext::TextureRenderContext() : RenderContext(kRenderContextTexture) {}

TextureRenderContext::~TextureRenderContext() {
    Detach();
}

int TextureRenderContext::BeginFrame() {
    SetTextureRenderContext(this);
    inUse = true;
    return 0;
}

int TextureRenderContext::EndFrame() {
    SetTextureRenderContext(nullptr);
    inUse = false;
    return 0;
}

void TextureRenderContext::GetSize(float* w, float* h) {
    *w = float(width);
    *h = float(height);
}

// Both pointers end up null, so a second call, such as the destructor's, releases nothing twice.
void TextureRenderContext::Detach() {
    Unlink(gColourTargets, this);
    Unlink(gDepthTargets, this);
    if (colourSurface)
        colourSurface->Release();
    colourSurface = nullptr;
    depthSurface = nullptr;
}

void TextureRenderContext::SetTarget(TAR* colour, TAR* depth) {
    Detach();
    colourData = colour ? colour->shared.get() : nullptr;
    depthData = depth ? depth->shared.get() : nullptr;
    // Without a colour texture the width and height keep their earlier values.
    if (colourData) {
        if (sys::GfxTexture* texture = TextureOf(colourData->texture))
            texture->GetSurfaceLevel(0, &colourSurface);
        width = colourData->width;
        height = colourData->height;
    }
    depthSurface = depthData ? SurfaceOf(depthData->depthSurface) : nullptr;
    // Detach has removed the older entries, so a context has at most one in each list. It is
    // linked even without a depth texture; RestoreDepthTargets then drops it.
    Link(gColourTargets, this);
    Link(gDepthTargets, this);
}

void ReleaseTargetSurfaces() {
    for (TargetEntry* e = gColourTargets; e; e = e->next) {
        TextureRenderContext* c = e->context;
        if (c->colourSurface)
            c->colourSurface->Release();
        c->colourSurface = nullptr;
    }
    for (TargetEntry* e = gDepthTargets; e; e = e->next)
        e->context->depthSurface = nullptr; // not held: its texture gives it up
}

void RestoreColourTargets() {
    for (TargetEntry* e = gColourTargets; e;) {
        // Read before the body, because Unlink may free this entry.
        TargetEntry* next = e->next;
        TextureRenderContext* c = e->context;
        sys::GfxTexture* texture = c->colourData ? TextureOf(c->colourData->texture) : nullptr;
        if (texture) {
            // A surface still held is kept: taking it again would add a reference that nobody
            // releases.
            if (!c->colourSurface)
                texture->GetSurfaceLevel(0, &c->colourSurface);
        } else {
            Unlink(gColourTargets, c);
        }
        e = next;
    }
}

void RestoreDepthTargets() {
    for (TargetEntry* e = gDepthTargets; e;) {
        TargetEntry* next = e->next;
        TextureRenderContext* c = e->context;
        sys::GfxSurface* surface = c->depthData ? SurfaceOf(c->depthData->depthSurface) : nullptr;
        if (surface)
            c->depthSurface = surface;
        else
            Unlink(gDepthTargets, c);
        e = next;
    }
}

} // namespace ZQGL

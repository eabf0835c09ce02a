/*
 * Stands in for a graphics system without drawing anything: calls are written as text lines to a
 * log and answered with OK or with results queued in a script. NullGfxSystem answers adapter
 * queries from that script and creates a NullDevice, which in turn makes surfaces, textures and
 * buffers that can really be locked. They all keep a plain pointer back to the system for its log,
 * script and scratch memory, so the system must outlive them. State setters log first and then
 * mostly hand over to GfxDeviceState, which does the storing. Windows are imitated in the same way
 * by a host that only tracks names and ids.
 */
#include "sys/gfx_null.h"

#include "sys/gfx_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace sys {

using namespace gfx;

namespace {

GfxCaps DefaultCaps() {
    // Starting from zeroes means that a capability not set below reads as unsupported. These are
    // only defaults, since the script holds a copy that can be changed before a device asks for
    // it.
    GfxCaps c{};
    c.DeviceType = DEVTYPE_HAL;
    c.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_HWRASTERIZATION | DEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = PMISCCAPS_COLORWRITEENABLE | PMISCCAPS_BLENDOP;
    c.RasterCaps = PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE | PRASTERCAPS_WFOG;
    c.SrcBlendCaps = PBLENDCAPS_ONE | PBLENDCAPS_SRCALPHA;
    c.DestBlendCaps = PBLENDCAPS_ONE | PBLENDCAPS_SRCALPHA;
    // The shared block in UnreadBytes is sized for this limit at four bytes a pixel. A bigger
    // surface still works but gets memory of its own.
    c.MaxTextureWidth = c.MaxTextureHeight = 2048;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 4;
    c.MaxActiveLights = 8;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    c.VertexShaderVersion = VertexShaderVersion(1, 1);
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = PixelShaderVersion(1, 1);
    return c;
}

// A surface with memory behind it, so that locks work. The memory is made at
// the first lock: most surfaces are never locked. A texture level locked while
// the system keeps no log writes to memory nobody can read, and keeps none.
class NullSurface final : public GfxSurface {
public:
    // The size is multiplied as size_t so that large dimensions do not wrap at 32 bits. A format
    // that FormatBytes reports as 0 counts as one byte a pixel, here and in LockRect, so the two
    // must stay in step.
    NullSurface(NullGfxSystem* sys, std::string name, const GfxSurfaceDesc& desc,
                bool textureLevel = false)
        : sys_(sys), name_(std::move(name)), desc_(desc),
          size_(size_t(desc.Width) * desc.Height * std::max(1u, FormatBytes(desc.Format))),
          textureLevel_(textureLevel) {}
    ~NullSurface() override { sys_->Note("Release %s", name_.c_str()); }

    const std::string& name() const { return name_; }

    GfxResult GetDesc(GfxSurfaceDesc* desc) override {
        *desc = desc_;
        return OK;
    }
    GfxResult LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t) override {
        // A surface holds one lock at a time, and a second is refused until UnlockRect, even for a
        // different rectangle.
        if (locked_ || !locked)
            return ERR_INVALIDCALL;
        uint32_t bpp = std::max(1u, FormatBytes(desc_.Format));
        size_t offset = 0;
        // Right and bottom are exclusive, and an empty rectangle is refused. The signed tests come
        // first: once left and top are known not to be negative, right and bottom are positive and
        // their casts keep their value.
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                rect->top >= rect->bottom || uint32_t(rect->right) > desc_.Width ||
                uint32_t(rect->bottom) > desc_.Height)
                return ERR_INVALIDCALL;
            // For a surface 64 wide with 4 bytes a pixel, left 8 and top 2 give (2 * 64 + 8) * 4 =
            // 544.
            offset = (size_t(rect->top) * desc_.Width + rect->left) * bpp;
        }
        // Memory the surface already owns is preferred, even if logging has been turned off since.
        // The shared block is not remembered in bytes_, so each such lock asks for it again and
        // must not count on earlier contents.
        uint8_t* bytes = bytes_.get();
        if (!bytes && textureLevel_ && !sys_->keepLog)
            bytes = sys_->UnreadBytes(size_);
        // Reached when the surface must keep its contents, or when the shared block is too small
        // for it. The trailing parentheses zero the memory, so a first lock reads as all zeroes.
        if (!bytes)
            bytes_.reset(bytes = new uint8_t[size_]());
        // The pitch is that of a whole row even when only a rectangle is locked, so callers step
        // by the pitch and not by the rectangle's width.
        locked->Pitch = int32_t(desc_.Width * bpp);
        locked->pBits = bytes + offset;
        locked_ = true;
        return OK;
    }
    GfxResult UnlockRect() override {
        if (!locked_)
            return ERR_INVALIDCALL;
        // Owned memory stays, so the next lock finds what was written.
        locked_ = false;
        return OK;
    }

private:
    NullGfxSystem* sys_;
    std::string name_;
    GfxSurfaceDesc desc_;
    size_t size_;
    bool textureLevel_;
    std::unique_ptr<uint8_t[]> bytes_;
    bool locked_ = false;
};

// Holds one reference on each of its levels and passes locks and descriptions on to them. Each
// level tracks its own lock, so different levels may be locked at once.
class NullTexture final : public GfxTexture {
public:
    NullTexture(NullGfxSystem* sys, std::string name, uint32_t width, uint32_t height,
                uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
        : sys_(sys), name_(std::move(name)) {
        // Halves both sides, never below 1, until both are 1. A 256 by 64 texture gets nine
        // levels, the longer side deciding the count.
        if (levels == 0) // a full chain
            for (uint32_t w = width, h = height;;
                 w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
                ++levels;
                if (w == 1 && h == 1)
                    break;
            }
        levels_.reserve(levels);
        // Shifting can bring the shorter side to 0, hence the minimum of 1: level 7 of a 256 by 64
        // texture is 2 by 1.
        for (uint32_t i = 0; i < levels; ++i) {
            GfxSurfaceDesc d{format,
                             RTYPE_SURFACE,
                             usage,
                             pool,
                             0,
                             0,
                             std::max(1u, width >> i),
                             std::max(1u, height >> i)};
            d.Size = d.Width * d.Height * FormatBytes(format);
            // Names serve only the log: a match makes thousands of levels.
            levels_.push_back(new NullSurface(
                sys, sys->keepLog ? name_ + ".level" + std::to_string(i) : std::string(), d, true));
        }
    }
    ~NullTexture() override {
        // Drops only the texture's own reference. A level someone still holds lives on, and its
        // release line then appears in the log after the texture's.
        for (NullSurface* s : levels_)
            s->Release();
        sys_->Note("Release %s", name_.c_str());
    }
    const std::string& name() const { return name_; }

    uint32_t GetLevelCount() override { return uint32_t(levels_.size()); }
    GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) override {
        if (level >= levels_.size())
            return ERR_INVALIDCALL;
        return levels_[level]->GetDesc(desc);
    }
    GfxResult GetSurfaceLevel(uint32_t level, GfxSurface** surface) override {
        if (level >= levels_.size())
            return ERR_INVALIDCALL;
        // The caller gets its own reference and has to release it.
        levels_[level]->AddRef();
        *surface = levels_[level];
        return OK;
    }
    GfxResult LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                       uint32_t flags) override {
        if (level >= levels_.size())
            return ERR_INVALIDCALL;
        return levels_[level]->LockRect(locked, rect, flags);
    }
    GfxResult UnlockRect(uint32_t level) override {
        if (level >= levels_.size())
            return ERR_INVALIDCALL;
        return levels_[level]->UnlockRect();
    }

private:
    NullGfxSystem* sys_;
    std::string name_;
    std::vector<NullSurface*> levels_;
};

// Vertex and index buffers share their behaviour. As for texture levels, the
// memory is made at the first lock, and a buffer locked while the system keeps
// no log writes where nobody reads (the models of a headless match would
// otherwise fill tens of megabytes nothing draws from).
template <class Base> class NullBuffer final : public Base {
public:
    NullBuffer(NullGfxSystem* sys, std::string name, uint32_t length)
        : sys_(sys), name_(std::move(name)), length_(length) {}
    ~NullBuffer() override { sys_->Note("Release %s", name_.c_str()); }
    const std::string& name() const { return name_; }

    GfxResult Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t) override {
        // The subtraction cannot wrap because the offset was checked just before, whereas adding
        // offset and bytes could overflow. With a length of 100 and an offset of 60, 40 bytes pass
        // and 41 are refused. Zero bytes are accepted and do not stand for the whole buffer; the
        // pointer is handed out all the same.
        if (locked_ || !data || offset > length_ || bytes > length_ - offset)
            return ERR_INVALIDCALL;
        // The same choice as in NullSurface::LockRect: owned memory, then the shared block when
        // nothing is logged, then a zeroed allocation that is kept.
        uint8_t* memory = bytes_.get();
        if (!memory && !sys_->keepLog)
            memory = sys_->UnreadBytes(length_);
        if (!memory)
            bytes_.reset(memory = new uint8_t[length_]());
        *data = memory + offset;
        locked_ = true;
        return OK;
    }
    GfxResult Unlock() override {
        if (!locked_)
            return ERR_INVALIDCALL;
        locked_ = false;
        return OK;
    }
    uint32_t Length() const override { return length_; }

private:
    NullGfxSystem* sys_;
    std::string name_;
    uint32_t length_;
    std::unique_ptr<uint8_t[]> bytes_;
    bool locked_ = false;
};
using NullVertexBuffer = NullBuffer<GfxVertexBuffer>;
using NullIndexBuffer = NullBuffer<GfxIndexBuffer>;

std::string NameOf(GfxSurface* s) {
    // The cast is unchecked, so only surfaces made by this backend may be passed in.
    return s ? static_cast<NullSurface*>(s)->name() : "null";
}
std::string NameOf(GfxTexture* t) {
    return t ? static_cast<NullTexture*>(t)->name() : "null";
}

// Takes the next scripted result, or the default once the queue is empty. Each call uses up one
// entry, so entries apply in the order in which the matching calls arrive.
GfxResult Next(std::deque<GfxResult>& queue, GfxResult otherwise) {
    if (queue.empty())
        return otherwise;
    GfxResult r = queue.front();
    queue.pop_front();
    return r;
}

// The device owns a back buffer and possibly a depth surface, and holds a further reference on
// whichever surfaces are bound as targets. The two kinds are counted separately, so a back buffer
// that is also the bound target has two references.
class NullDevice final : public GfxDeviceState {
public:
    NullDevice(NullGfxSystem* sys, const GfxCreationParameters& creation,
               const GfxPresentParameters& pp)
        : GfxDeviceState(creation), sys_(sys) {
        MakeSurfaces(pp);
    }
    ~NullDevice() override {
        // The device's own references go first and the target references after them, so a surface
        // held both ways is freed only at its last release. The device's line then closes the
        // sequence.
        DropSurfaces();
        if (target_)
            target_->Release();
        if (depthTarget_)
            depthTarget_->Release();
        sys_->Note("Release device");
    }

    GfxSystem* GetSystem() override { return sys_; }
    GfxResult TestCooperativeLevel() override {
        sys_->Note("TestCooperativeLevel");
        return Next(sys_->script.cooperativeLevels, OK);
    }
    GfxResult GetDeviceCaps(GfxCaps* caps) override {
        *caps = sys_->script.caps;
        // The script's caps are shared by every device, so the ordinal is filled in on the
        // caller's copy.
        caps->AdapterOrdinal = creation_.AdapterOrdinal;
        return OK;
    }
    GfxResult GetDisplayMode(GfxDisplayMode* mode) override {
        *mode = mode_;
        return OK;
    }
    GfxResult Reset(GfxPresentParameters* pp) override {
        // The depth format is logged as 0 when no automatic depth buffer is asked for, whatever
        // the field holds.
        sys_->Note("Reset size=%ux%u format=%u depth=%u windowed=%u", pp->BackBufferWidth,
                   pp->BackBufferHeight, pp->BackBufferFormat,
                   pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : 0, pp->Windowed);
        // Any reference besides the device's own blocks a reset, including the one SetRenderTarget
        // takes, so the surfaces have to be unbound and released beforehand. This refusal comes
        // before the script is asked and leaves its queued result for the next attempt.
        if ((backBuffer_ && backBuffer_->RefCount() > 1) || (depth_ && depth_->RefCount() > 1))
            return ERR_INVALIDCALL;
        GfxResult r = Next(sys_->script.resetResults, OK);
        // Only negative results are failures. The old surfaces stay in place then, and the reset
        // can be tried again.
        if (r < 0)
            return r;
        DropSurfaces();
        MakeSurfaces(*pp);
        return r;
    }
    GfxResult Present() override {
        sys_->Note("Present");
        // Scripted results let a caller see presentation fail, for instance to drive its recovery
        // through TestCooperativeLevel and Reset.
        return Next(sys_->script.presentResults, OK);
    }
    GfxResult GetBackBuffer(uint32_t index, GfxSurface** surface) override {
        sys_->Note("GetBackBuffer %u", index);
        if (!surface || !backBuffer_)
            return ERR_INVALIDCALL;
        // The index is only logged; the single back buffer is returned for each index with a
        // reference the caller must release.
        backBuffer_->AddRef();
        *surface = backBuffer_;
        return OK;
    }
    GfxResult GetDepthStencilSurface(GfxSurface** surface) override {
        sys_->Note("GetDepthStencilSurface");
        if (!surface)
            return ERR_INVALIDCALL;
        // Without an automatic depth buffer the output is cleared as well, so a caller that
        // ignores the result does not use a stale pointer.
        if (!depth_) {
            *surface = nullptr;
            return ERR_NOTFOUND;
        }
        depth_->AddRef();
        *surface = depth_;
        return OK;
    }
    GfxResult SetRenderTarget(GfxSurface* colour, GfxSurface* depth) override {
        sys_->Note("SetRenderTarget %s %s", NameOf(colour).c_str(), NameOf(depth).c_str());
        // Hold keeps bound surfaces alive even if the caller releases its own reference. Null is
        // accepted for either and unbinds it.
        Hold(target_, colour);
        Hold(depthTarget_, depth);
        return OK;
    }
    void GetGammaRamp(GfxGammaRamp* ramp) override {
        sys_->Note("GetGammaRamp");
        GfxDeviceState::GetGammaRamp(ramp);
    }

    GfxResult BeginScene() override {
        sys_->Note("BeginScene");
        return OK;
    }
    GfxResult EndScene() override {
        sys_->Note("EndScene");
        return OK;
    }
    GfxResult Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                    uint32_t stencil) override {
        sys_->Note("Clear %u 0x%x 0x%08X %g %u", count, flags, colour, double(z), stencil);
        // A count without rectangles is refused, while a count of 0 is accepted with or without a
        // pointer.
        return count && !rects ? ERR_INVALIDCALL : OK;
    }
    GfxResult SetViewport(const GfxViewport* v) override {
        sys_->Note("SetViewport %u %u %u %u %g %g", v->X, v->Y, v->Width, v->Height,
                   double(v->MinZ), double(v->MaxZ));
        // Stored as given, without checking it against the target's size. MakeSurfaces sets it
        // back to the full back buffer.
        viewport_ = *v;
        return OK;
    }
    GfxResult SetTransform(uint32_t state, const GfxMatrix* matrix) override {
        // Only the number of the transform is logged, so two calls with different matrices leave
        // identical lines.
        sys_->Note("SetTransform %u", state);
        return GfxDeviceState::SetTransform(state, matrix);
    }
    GfxResult SetMaterial(const GfxMaterial* m) override {
        sys_->Note("SetMaterial diffuse=%g,%g,%g,%g ambient=%g,%g,%g,%g", double(m->Diffuse.r),
                   double(m->Diffuse.g), double(m->Diffuse.b), double(m->Diffuse.a),
                   double(m->Ambient.r), double(m->Ambient.g), double(m->Ambient.b),
                   double(m->Ambient.a));
        return GfxDeviceState::SetMaterial(m);
    }
    GfxResult SetLight(uint32_t index, const GfxLight* light) override {
        sys_->Note("SetLight %u", index);
        return GfxDeviceState::SetLight(index, light);
    }
    GfxResult LightEnable(uint32_t index, bool enable) override {
        sys_->Note("LightEnable %u %d", index, int(enable));
        return GfxDeviceState::LightEnable(index, enable);
    }
    GfxResult SetRenderState(uint32_t state, uint32_t value) override {
        // The line is written before the base class judges the value, so refused calls appear in
        // the log too.
        sys_->Note("SetRenderState %u %u", state, value);
        return GfxDeviceState::SetRenderState(state, value);
    }
    GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override {
        sys_->Note("SetTexture %u %s", stage, NameOf(texture).c_str());
        // The texture is neither stored nor referenced; the log line is the only trace of the
        // binding.
        return stage < MAX_TEXTURE_STAGES ? OK : ERR_INVALIDCALL;
    }
    GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        sys_->Note("SetTextureStageState %u %u %u", stage, type, value);
        return GfxDeviceState::SetTextureStageState(stage, type, value);
    }
    GfxResult SetPaletteEntries(uint32_t palette, const uint8_t*) override {
        sys_->Note("SetPaletteEntries %u", palette);
        return OK;
    }
    GfxResult SetCurrentTexturePalette(uint32_t palette) override {
        sys_->Note("SetCurrentTexturePalette %u", palette);
        return OK;
    }
    GfxResult ValidateDevice(uint32_t* passes) override {
        sys_->Note("ValidateDevice");
        *passes = 1;
        // One pass is reported even when the scripted result is a failure.
        return Next(sys_->script.validateResults, OK);
    }

    GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool, GfxTexture** texture) override {
        // One counter serves textures, surfaces, buffers and shaders, so a texture followed by a
        // vertex buffer are texture#1 and vb#2. It advances before the arguments are checked, so a
        // refused creation uses up a number as well.
        std::string name = "texture#" + std::to_string(++serial_);
        sys_->Note("CreateTexture %ux%u levels=%u usage=0x%x format=%u pool=%u -> %s", width,
                   height, levels, usage, format, pool, name.c_str());
        if (!texture || width == 0 || height == 0)
            return ERR_INVALIDCALL;
        *texture = new NullTexture(sys_, name, width, height, levels, usage, format, pool);
        return OK;
    }
    GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t multiSample, GfxSurface** surface) override {
        std::string name = "surface#" + std::to_string(++serial_);
        sys_->Note("CreateDepthStencilSurface %ux%u format=%u -> %s", width, height, format,
                   name.c_str());
        if (!surface || width == 0 || height == 0)
            return ERR_INVALIDCALL;
        // The depth surface gets the requested sample type but no byte size. It is not marked as a
        // texture level, so a lock gives it memory that it keeps.
        GfxSurfaceDesc d{format, RTYPE_SURFACE, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0, multiSample,
                         width,  height};
        *surface = new NullSurface(sys_, name, d);
        return OK;
    }
    GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GfxVertexBuffer** buffer) override {
        std::string name = "vb#" + std::to_string(++serial_);
        sys_->Note("CreateVertexBuffer %u usage=0x%x fvf=%u pool=%u -> %s", length, usage, fvf,
                   pool, name.c_str());
        // An empty buffer is refused here, so NullBuffer is not made with length 0 by the device.
        if (!buffer || length == 0)
            return ERR_INVALIDCALL;
        *buffer = new NullVertexBuffer(sys_, name, length);
        return OK;
    }
    GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GfxIndexBuffer** buffer) override {
        std::string name = "ib#" + std::to_string(++serial_);
        sys_->Note("CreateIndexBuffer %u usage=0x%x format=%u pool=%u -> %s", length, usage, format,
                   pool, name.c_str());
        if (!buffer || length == 0)
            return ERR_INVALIDCALL;
        *buffer = new NullIndexBuffer(sys_, name, length);
        return OK;
    }

    GfxResult CreateVertexShader(const uint32_t*, const uint32_t*, uint32_t* handle,
                                 uint32_t usage) override {
        *handle = 0x10000 + ++serial_;
        // Handles start above 0x10000, so none is 0 or fits in 16 bits: the first object made on a
        // device, if a shader, gets 65537. The log shows the handle in decimal, as SetVertexShader
        // and DeleteVertexShader do, so the lines can be matched.
        sys_->Note("CreateVertexShader usage=0x%x -> %u", usage, *handle);
        return OK;
    }
    GfxResult DeleteVertexShader(uint32_t handle) override {
        sys_->Note("DeleteVertexShader %u", handle);
        return OK;
    }
    GfxResult SetVertexShader(uint32_t handle) override {
        sys_->Note("SetVertexShader %u", handle);
        return OK;
    }
    GfxResult SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override {
        sys_->Note("SetVertexShaderConstant %u %u", reg, count);
        // A register is 16 bytes. Testing reg first keeps 256 - reg from wrapping: from register
        // 250 a count of 6 is copied, while 7 is only logged. The values are stored in the system
        // and so can be read after the device is gone.
        if (data && reg < 256 && count <= 256 - reg)
            std::memcpy(sys_->vertexConstants[reg], data, std::size_t(count) * 16);
        return OK;
    }
    GfxResult CreatePixelShader(const uint32_t*, uint32_t* handle) override {
        *handle = 0x10000 + ++serial_;
        sys_->Note("CreatePixelShader -> %u", *handle);
        return OK;
    }
    GfxResult DeletePixelShader(uint32_t handle) override {
        sys_->Note("DeletePixelShader %u", handle);
        return OK;
    }
    GfxResult SetPixelShader(uint32_t handle) override {
        sys_->Note("SetPixelShader %u", handle);
        return OK;
    }
    GfxResult SetPixelShaderConstant(uint32_t reg, const void*, uint32_t count) override {
        // Unlike the vertex constants, the values are not kept.
        sys_->Note("SetPixelShaderConstant %u %u", reg, count);
        return OK;
    }

    GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override {
        // The buffer is logged by name and not referenced. It has to come from this backend, as
        // the cast is unchecked.
        sys_->Note("SetStreamSource %u %s %u", stream,
                   buffer ? static_cast<NullVertexBuffer*>(buffer)->name().c_str() : "null",
                   stride);
        return OK;
    }
    GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) override {
        sys_->Note("SetIndices %s %u",
                   buffer ? static_cast<NullIndexBuffer*>(buffer)->name().c_str() : "null",
                   baseVertex);
        return OK;
    }
    GfxResult DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
        // Drawing checks nothing and reads no buffer. The log line with the raw arguments is the
        // whole effect.
        sys_->Note("DrawPrimitive %u %u %u", type, start, count);
        return OK;
    }
    GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                   uint32_t startIndex, uint32_t count) override {
        sys_->Note("DrawIndexedPrimitive %u %u %u %u %u", type, minIndex, vertices, startIndex,
                   count);
        return OK;
    }
    GfxResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void*,
                              uint32_t stride) override {
        // The vertex data is not read, so the log tells how much was drawn but not what.
        sys_->Note("DrawPrimitiveUP %u %u %u", type, count, stride);
        return OK;
    }
    GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                     uint32_t count, const void*, uint32_t indexFormat, const void*,
                                     uint32_t stride) override {
        sys_->Note("DrawIndexedPrimitiveUP %u %u %u %u %u %u", type, minIndex, vertices, count,
                   indexFormat, stride);
        return OK;
    }

private:
    void MakeSurfaces(const GfxPresentParameters& pp) {
        // In a window the display keeps the desktop's format; full screen takes over that of the
        // back buffer. Expects the surface pointers to be null, as at construction or after
        // DropSurfaces, since they are overwritten without a release.
        mode_ = {pp.BackBufferWidth, pp.BackBufferHeight, pp.FullScreen_RefreshRateInHz,
                 pp.Windowed ? sys_->script.desktop.Format : pp.BackBufferFormat};
        GfxSurfaceDesc d{
            pp.BackBufferFormat, RTYPE_SURFACE,      USAGE_RENDERTARGET, POOL_DEFAULT, 0,
            pp.MultiSampleType,  pp.BackBufferWidth, pp.BackBufferHeight};
        backBuffer_ = new NullSurface(sys_, "backbuffer", d);
        if (pp.EnableAutoDepthStencil) {
            // Reuses the back buffer's description, so both share size and sample type. Without
            // automatic depth, depth_ stays null, which is how GetDepthStencilSurface knows there
            // is none.
            d.Format = pp.AutoDepthStencilFormat;
            d.Usage = USAGE_DEPTHSTENCIL;
            depth_ = new NullSurface(sys_, "depthstencil", d);
        }
        viewport_ = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    }
    void DropSurfaces() {
        if (depth_)
            depth_->Release();
        if (backBuffer_)
            backBuffer_->Release();
        // Clearing matters when the next mode has no depth buffer: the old pointer would otherwise
        // be released twice.
        depth_ = backBuffer_ = nullptr;
    }
    static void Hold(GfxSurface*& slot, GfxSurface* s) {
        // The new reference is taken before the old one is dropped. In the other order, binding
        // the surface already in the slot could free it in between.
        if (s)
            s->AddRef();
        if (slot)
            slot->Release();
        slot = s;
    }

    NullGfxSystem* sys_;
    GfxDisplayMode mode_{};
    NullSurface* backBuffer_ = nullptr;
    NullSurface* depth_ = nullptr;
    GfxSurface* target_ = nullptr;
    GfxSurface* depthTarget_ = nullptr;
    int serial_ = 0;
};

} // namespace

// Imitates the window side for code that makes its own window. It remembers registered classes,
// live windows and close requests; position, size, focus and visibility are only logged.
class NullGfxSystem::Windows_ final : public WindowHost {
public:
    explicit Windows_(NullGfxSystem* sys) : sys_(sys) {}

    bool RegisterClass(const char* name) override {
        // The script's failures are used up first and register nothing, so a retry with the same
        // name can succeed afterwards.
        if (sys_->script.classRegisterFailures > 0) {
            --sys_->script.classRegisterFailures;
            sys_->Note("RegisterClass %s failed", name);
            return false;
        }
        // Registering a name twice fails until UnregisterClass removes it.
        bool fresh = classes_.insert(name).second;
        sys_->Note(fresh ? "RegisterClass %s" : "RegisterClass %s failed", name);
        return fresh;
    }
    bool UnregisterClass(const char* name) override {
        sys_->Note("UnregisterClass %s", name);
        return classes_.erase(name) != 0;
    }
    WindowId Create(const char* className, const char* title, WindowKind kind, int x, int y,
                    int width, int height) override {
        // The class has to be registered first. A failure returns 0, which is no window's id
        // because the counter is raised before use; ids are not reused after Destroy.
        if (!classes_.count(className)) {
            sys_->Note("CreateWindow %s failed", className);
            return 0;
        }
        WindowId id = ++lastId_;
        windows_[id] = title;
        sys_->Note("CreateWindow %u %s %u %d %d %d %d", id, className, unsigned(kind), x, y, width,
                   height);
        return id;
    }
    void Destroy(WindowId window) override {
        sys_->Note("DestroyWindow %u", window);
        windows_.erase(window);
        // The close request goes with the window, so nothing about a destroyed window remains.
        closing_.erase(window);
    }
    void SetBounds(WindowId window, int x, int y, int width, int height) override {
        sys_->Note("SetBounds %u %d %d %d %d", window, x, y, width, height);
    }
    void Show(WindowId window, WindowShow how) override {
        sys_->Note("ShowWindow %u %u", window, unsigned(how));
    }
    void Focus(WindowId window) override { sys_->Note("Focus %u", window); }
    bool IsWindow(WindowId window) const override { return windows_.count(window) != 0; }
    void ScreenSize(int* width, int* height) const override {
        *width = int(sys_->script.desktop.Width);
        *height = int(sys_->script.desktop.Height);
    }
    bool PumpOne() override {
        // Each call consumes one scripted message, so a loop that pumps until false ends after
        // that many rounds.
        if (sys_->script.pendingMessages <= 0)
            return false;
        --sys_->script.pendingMessages;
        sys_->Note("PumpMessage");
        return true;
    }
    void PostClose(WindowId window) override {
        sys_->Note("PostClose %u", window);
        // Only a live window can be marked. It is not destroyed here: CloseRequested stays true
        // until the owner calls Destroy.
        if (windows_.count(window))
            closing_.insert(window);
    }
    bool CloseRequested(WindowId window) const override { return closing_.count(window) != 0; }

private:
    NullGfxSystem* sys_;
    std::set<std::string> classes_;
    std::map<WindowId, std::string> windows_;
    std::set<WindowId> closing_;
    WindowId lastId_ = 0;
};

NullGfxScript::NullGfxScript() : identifier{}, caps(DefaultCaps()) {
    // snprintf cuts a text that is too long and still ends it with a zero.
    std::snprintf(identifier.Description, sizeof identifier.Description, "%s", "Null device");
    std::snprintf(identifier.Driver, sizeof identifier.Driver, "%s", "null");
    desktop = {1024, 768, 60, FMT_X8R8G8B8};
    // Gives six modes, the three 16-bit ones first, so mode 3 is 640 by 480 in FMT_X8R8G8B8.
    for (uint32_t format : {FMT_R5G6B5, FMT_X8R8G8B8})
        for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            modes.push_back({w, h, 60, format});
    // Each pair is a display format followed by a back-buffer format, in the order CheckDeviceType
    // compares them. The back buffer may add alpha to the display format.
    fullScreenPairs = {{FMT_R5G6B5, FMT_R5G6B5},
                       {FMT_X1R5G5B5, FMT_X1R5G5B5},
                       {FMT_X1R5G5B5, FMT_A1R5G5B5},
                       {FMT_X8R8G8B8, FMT_X8R8G8B8},
                       {FMT_X8R8G8B8, FMT_A8R8G8B8}};
    depthFormats = {FMT_D16, FMT_D15S1, FMT_D24X8, FMT_D24S8, FMT_D24X4S4, FMT_D32};
    textureFormats = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5,   FMT_X1R5G5B5,
                      FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_A8,       FMT_P8,
                      FMT_L8,       FMT_A8L8,     FMT_V8U8,     FMT_DXT1,
                      FMT_DXT3,     FMT_DXT5,     FMT_X4R4G4B4, FMT_R3G3B2};
}

NullGfxSystem::NullGfxSystem() : windows_(new Windows_(this)) {}
NullGfxSystem::~NullGfxSystem() {
    // The host is held by a plain pointer and belongs to this object. The delete has to stand
    // where Windows_ is a complete type.
    delete windows_;
}

void NullGfxSystem::Note(const char* format, ...) {
    // Skips the formatting when no log is kept, but callers have already built their arguments by
    // then, names included.
    if (!keepLog)
        return;
    // Longer lines are cut to 511 characters. The arguments must match the format as for printf.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.emplace_back(line);
}

uint8_t* NullGfxSystem::UnreadBytes(size_t bytes) {
    // One block of the largest texture the caps allow, never moved while a
    // lock may hold it; its pages are touched only where something writes.
    constexpr size_t kUnread = size_t(2048) * 2048 * 4;
    // Null tells the caller to allocate for itself. The limit is 16,777,216 bytes.
    if (bytes > kUnread)
        return nullptr;
    // Left uninitialised on purpose, as zeroing would touch each page. All locks share the block
    // from its start, so two open at once overwrite each other and nothing may be read back from
    // it.
    if (!unread_)
        unread_.reset(new uint8_t[kUnread]);
    return unread_.get();
}

int NullGfxSystem::Find(const std::string& line, int from) const {
    // Compares whole lines. Starting one past an earlier hit checks the order of calls: Find(b,
    // Find(a) + 1) looks for b after a. If a is absent, that is Find(b, 0), so test the first
    // result separately.
    for (int i = std::max(from, 0); i < int(log.size()); ++i)
        if (log[i] == line)
            return i;
    return -1;
}

int NullGfxSystem::Count(const std::string& line) const {
    return int(std::count(log.begin(), log.end(), line));
}

WindowHost& NullGfxSystem::Windows() {
    return *windows_;
}

GfxResult NullGfxSystem::GetAdapterIdentifier(uint32_t adapter, uint32_t,
                                              GfxAdapterIdentifier* identifier) {
    // There is a single adapter, number 0; the other queries apply the same rule.
    if (adapter != 0 || !identifier)
        return ERR_INVALIDCALL;
    *identifier = script.identifier;
    return OK;
}

uint32_t NullGfxSystem::GetAdapterModeCount(uint32_t adapter) {
    return adapter == 0 ? uint32_t(script.modes.size()) : 0;
}

GfxResult NullGfxSystem::EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) {
    if (adapter != 0 || mode >= script.modes.size() || !out)
        return ERR_INVALIDCALL;
    *out = script.modes[mode];
    return OK;
}

GfxResult NullGfxSystem::GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) {
    Note("GetAdapterDisplayMode %u", adapter);
    if (adapter != 0 || !mode)
        return ERR_INVALIDCALL;
    *mode = script.desktop;
    return OK;
}

GfxResult NullGfxSystem::CheckDeviceType(uint32_t adapter, uint32_t, uint32_t displayFormat,
                                         uint32_t backBufferFormat, bool windowed) {
    Note("CheckDeviceType %u %u %u", displayFormat, backBufferFormat, unsigned(windowed));
    if (adapter != 0)
        return ERR_INVALIDCALL;
    // In a window the script is asked only whether the display format is the desktop's; the
    // back-buffer format does not matter. Full screen needs the exact pair to be listed, so
    // FMT_X1R5G5B5 with FMT_A1R5G5B5 passes by default and the reverse does not.
    if (windowed)
        return displayFormat == script.desktop.Format ? OK : ERR_NOTAVAILABLE;
    for (auto& [display, back] : script.fullScreenPairs)
        if (display == displayFormat && back == backBufferFormat)
            return OK;
    return ERR_NOTAVAILABLE;
}

GfxResult NullGfxSystem::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t adapterFormat,
                                           uint32_t usage, uint32_t resourceType, uint32_t format) {
    Note("CheckDeviceFormat %u %u %u %u", adapterFormat, usage, resourceType, format);
    if (adapter != 0)
        return ERR_INVALIDCALL;
    // The depth-stencil bit alone decides which list is consulted. The adapter format and resource
    // type are logged but do not affect the answer.
    const std::set<uint32_t>& accepted =
        usage & USAGE_DEPTHSTENCIL ? script.depthFormats : script.textureFormats;
    return accepted.count(format) ? OK : ERR_NOTAVAILABLE;
}

GfxResult NullGfxSystem::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t adapterFormat,
                                                uint32_t targetFormat, uint32_t depthFormat) {
    Note("CheckDepthStencilMatch %u %u %u", adapterFormat, targetFormat, depthFormat);
    if (adapter != 0)
        return ERR_INVALIDCALL;
    // A depth format listed as a mismatch is refused with every target format, and one not listed
    // is accepted.
    return script.depthMismatch.count(depthFormat) ? ERR_NOTAVAILABLE : OK;
}

GfxResult NullGfxSystem::GetDeviceCaps(uint32_t adapter, uint32_t, GfxCaps* caps) {
    if (adapter != 0 || !caps)
        return ERR_INVALIDCALL;
    *caps = script.caps;
    return OK;
}

GfxResult NullGfxSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, WindowId focusWindow,
                                      uint32_t behaviorFlags, GfxPresentParameters* pp,
                                      GfxDevice** device) {
    // Logged before the checks, so a refused attempt is visible too. The window shown is the
    // presentation window if one is given, else the focus window.
    Note("CreateDevice window=%u flags=0x%x size=%ux%u format=%u depth=%u windowed=%u",
         pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow, behaviorFlags, pp->BackBufferWidth,
         pp->BackBufferHeight, pp->BackBufferFormat,
         pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : 0, pp->Windowed);
    *device = nullptr;
    // At least one of the two windows is required. The check comes before the script, so a call
    // with bad arguments does not consume a scripted result.
    if (adapter != 0 || (!focusWindow && !pp->hDeviceWindow))
        return ERR_INVALIDCALL;
    GfxResult r = Next(script.createResults, OK);
    // On failure the output stays null, as set above. A result of zero or more still makes a
    // device and is returned as it is, so callers should test the sign and not compare with OK.
    if (r < 0)
        return r;
    *device = new NullDevice(this, {adapter, deviceType, focusWindow, behaviorFlags}, *pp);
    return r;
}

} // namespace sys

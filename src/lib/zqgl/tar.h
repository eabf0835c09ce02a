// Texture access records: how the library samples an image (stage,
// addressing, filtering, mip maps), and the shared, reference-counted record
// that owns the device texture made from one SHAPE image. Records live in the
// arena (static ones inside loaded objects), so their pointers are 32-bit
// arena offsets and device objects are 32-bit handles.
#pragma once

#include "lib/platform/memory/arena.h"
#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdint>

struct SHAPE;
class DynamicLoader;

namespace ZQGL {

struct Statement;

struct TARPrivate {
    int32_t refCount;        // TARs using it
    uint32_t width;          // pixels
    uint32_t height;         // pixels
    uint32_t mipLevels;      // 1 + the image's extra levels
    uint32_t bitsPerPixel;   //
    uint32_t format;         // device format, 0 = none
    uint32_t texture;        // device texture handle, 0 until created
    uint32_t depthSurface;   // depth-stencil surface handle of a depth target
    int32_t paletteNumber;   // -1 = none
    Ptr32<SHAPE> shape;      // the image
    Ptr32<uint8_t> palette;  // colour data of its palette attachment, or null
    Ptr32<uint8_t> pixels;   // its pixel data
    uint32_t flags;          // kOwnRecord: allocated on its own
    Ptr32<uint32_t> mpPitch; // one row pitch per mip level
};
static_assert(sizeof(TARPrivate) == 56);

constexpr uint32_t kTARPrivateOwnRecord = 2;

struct TAR {
    enum NoShared { kNoShared };

    // Defaults with a new shared record of its own.
    TAR();
    // Defaults without a shared record (array records, records made outside the arena).
    explicit TAR(NoShared);
    // Defaults, then the texture of the image (the built-in image when the
    // image is null or its format is not supported).
    explicit TAR(const SHAPE* image);
    ~TAR();
    TAR(const TAR&) = delete;
    TAR& operator=(const TAR&) = delete;

    // Whether a record in the arena was constructed there and not yet
    // destroyed (an address read from outside data may name freed memory).
    static bool IsLive(Addr32 record);

    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory, std::size_t size);

    // A TAR with its own shared record filled from the image, without the
    // support test or a shared area.
    static TAR* CreateFromShape(const SHAPE* image);
    // Null under workaround bit 0 or when the device cannot make it.
    static TAR* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t bits);
    static TAR* CreateDepthTarget(class Device* device, uint32_t width, uint32_t height,
                                  uint32_t depthBits);

    // Points this TAR at another image (null: the built-in one).
    bool Bind(const SHAPE* image);
    void Apply();
    void SetStage(uint32_t value) { stage = value; }
    const SHAPE* GetShape() const;
    bool ShareTexture(TAR* other);
    bool Reload();
    void SetPalette(const SHAPE* image);
    static void ParseFunction(TAR* tar, const Statement& statement);

    // The device texture, null when there is none.
    sys::GfxTexture* GetTexture() const;
    TARPrivate* GetShared() const { return shared.get(); }

    uint32_t stage;
    uint32_t clampMode;
    uint32_t clampU, clampV, clampW; // 1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once
    uint32_t maxAnisotropy;
    uint32_t filterMode; // magnification and minification
    float mipLodBias;
    uint32_t mipMode; // 0 off, 1 point, 2 linear
    Ptr32<TARPrivate> shared;
    Ptr32<TAR> self; // 0 for a record outside the arena
    uint32_t reserved;

private:
    void SetDefaults();
    void DropShared();
};
static_assert(sizeof(TAR) == 48);

// Device objects by handle: a handle holds one reference.
uint32_t HoldTexture(sys::GfxTexture* texture);
sys::GfxTexture* TextureOf(uint32_t handle);
void ReleaseTextureHandle(uint32_t& handle);
uint32_t HoldSurface(sys::GfxSurface* surface);
sys::GfxSurface* SurfaceOf(uint32_t handle);
void ReleaseSurfaceHandle(uint32_t& handle);

// The built-in "fail" image and its archive (in the arena after start-up).
const SHAPE* GetFailShape();
bool CreateFailShape();
void DestroyFailShape();
const void* GetFailArchive();
constexpr uint32_t kFailArchiveSize = 11072;

// The shared area of an image (its info attachment's body), claimed for a
// TAR when marker and record fit; null otherwise.
TARPrivate* FindSharedArea(const SHAPE* image);

void ReleaseRenderTargets();
void RestoreRenderTargets();

int32_t ParseTAREnumValue(const char* text);
int32_t ParseTARPCEnumValue(const char* text);

// The constructors the loader calls for "ZQGL::TAR" records and names.
bool TARConstructor(Addr32 address, uint32_t size, DynamicLoader* loader, const char* name);
void TARDestructor(Addr32 object);
Addr32 RuntimeAllocTARConstructor(const char* text, DynamicLoader* loader, uint32_t* count,
                                  bool* owned, const char* wholeName);
void DestroyTARArray(Addr32 array, uint32_t count);

// Registers the object type and the run-time type "ZQGL::TAR".
void RegisterTARTypes();

} // namespace ZQGL

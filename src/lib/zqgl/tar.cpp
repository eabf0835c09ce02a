/*
 * Turns images in arena memory into device textures and applies them, with their sampling
 * settings, to texture stages. A TAR holds the settings and points to a reference-counted
 * TARPrivate, which holds the image, palette and device handles and may be shared by several TARs.
 * That record lies either inside the image's own attachment or in a separate allocation. Device
 * objects are named by 32-bit handles into two tables. Render and depth targets are also kept in a
 * list, so that their device objects can be released and made again while the TARs stay. The
 * loader constructors at the end build TARs from object records or statement text.
 */
#include "lib/zqgl/tar.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/statement_list.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/texture_stage_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

namespace ZQGL {

using namespace sys::gfx;

namespace {

// ---------------------------------------------------------------- handles

constexpr uint32_t kHandleSlots = 8192;
sys::GfxTexture* gTextures[kHandleSlots] = {};
sys::GfxSurface* gSurfaces[kHandleSlots] = {};

// Takes over the caller's reference in either case: the object is stored, or released when the
// table is full. A handle is the slot index plus one, so slot 0 gives handle 1 and 0 is left to
// mean "none".
template <class T> uint32_t Hold(T** table, T* object) {
    if (!object)
        return 0;
    for (uint32_t i = 0; i < kHandleSlots; ++i)
        if (!table[i]) {
            table[i] = object;
            return i + 1;
        }
    Printf(0, "ZQGL::Hold - no free device handle\n");
    object->Release();
    return 0;
}

// Handle 0 and handles beyond the table give null, and so does a slot that has been emptied.
template <class T> T* Of(T** table, uint32_t handle) {
    return handle && handle <= kHandleSlots ? table[handle - 1] : nullptr;
}

// Empties the slot before releasing the object, and zeroes the caller's handle, so that a second
// Drop through the same variable does nothing. Other copies of the handle are not cleared, and the
// slot may be given to a new object.
template <class T> void Drop(T** table, uint32_t& handle) {
    if (T* object = Of(table, handle)) {
        table[handle - 1] = nullptr;
        object->Release();
    }
    handle = 0;
}

// ---------------------------------------------------------------- built-in image

void* gFailArchive = nullptr;
// Counts upward and is never wound back, so each palette number is handed out once.
int32_t gNextPalette = 0;

constexpr int kFailSide = 64;
constexpr int kFailLevels = 7;
constexpr uint32_t kFailImageAt = 32;

// ---------------------------------------------------------------- render targets

struct TargetNode {
    TAR* tar;
    uint32_t kind; // 1 render-target texture, 2 depth-stencil surface
    TargetNode* next;
    TargetNode* previous;
};
TargetNode* gTargets = nullptr;

// Inserts at the head of a doubly linked list. The node does not own the TAR; the TAR's destructor
// takes the node out again through UnlinkTargets.
void PushTarget(TAR* tar, uint32_t kind) {
    void* memory = Alloc(sizeof(TargetNode), nullptr);
    if (!memory)
        return;
    TargetNode* node = new (memory) TargetNode{tar, kind, gTargets, nullptr};
    if (gTargets)
        gTargets->previous = node;
    gTargets = node;
}

void UnlinkTargets(const TAR* tar) {
    for (TargetNode* n = gTargets; n;) {
        // Read before the node may be freed below.
        TargetNode* next = n->next;
        if (n->tar == tar) {
            if (n->previous)
                n->previous->next = n->next;
            else
                gTargets = n->next;
            if (n->next)
                n->next->previous = n->previous;
            Free(n, sizeof(TargetNode));
        }
        n = next;
    }
}

// ---------------------------------------------------------------- images

bool Supported(const SHAPE* image) {
    if (!image || !ARENA_contains(image))
        return false;
    uint32_t format = ShapeCodeToFormat(image);
    DeviceCaps* caps = D3DCAPS_Current();
    if (!format || !caps || !caps->valid)
        return false;
    for (uint32_t f : caps->textureFormats)
        if (f == format)
            return true;
    return false;
}

// The colour data of a palette attachment.
uint8_t* PaletteData(SHAPE* palette) {
    uint8_t* p = reinterpret_cast<uint8_t*>(palette);
    // With this flag the colours lie at an offset counted from the palette record itself;
    // otherwise they follow its header directly.
    if (LE_load32(p + 12) & SHAPE_ELSEWHERE)
        return p + LE_load32(p + 16);
    return p + SHAPE_HEADERSIZE;
}

// Sends the palette (stored blue lowest) as red, green, blue, flags entries.
void SendPalette(int32_t number, const SHAPE* paletteRecord, const uint8_t* colours) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || number < 0 || !colours)
        return;
    uint8_t entries[256 * 4] = {};
    // A short palette leaves the rest black rather than reading past it.
    int count = std::min(256, SHAPE_width(paletteRecord));
    for (int i = 0; i < count; ++i) {
        // A stored word 0x80FF4020 becomes the bytes FF, 40, 20, 80.
        uint32_t c = LE_load32(colours + 4 * i);
        entries[4 * i + 0] = uint8_t(c >> 16);
        entries[4 * i + 1] = uint8_t(c >> 8);
        entries[4 * i + 2] = uint8_t(c);
        entries[4 * i + 3] = uint8_t(c >> 24);
    }
    device->SetPaletteEntries(uint32_t(number), entries);
}

// Rows of a level as stored: block rows for compressed images.
void LevelRows(uint8_t code, int width, int height, int* rows, int64_t* rowBytes) {
    int64_t size = SHAPE_levelsize(code, width, height);
    *rows = SHAPE_isdxt(code) ? (height + 3) / 4 : height;
    if (*rows < 1)
        *rows = 1;
    *rowBytes = size / *rows;
}

// Copies the levels of the record's image into its texture, as many as both have. It needs shape,
// pixels and texture to be set, which is why Fill calls it last; Reload calls it again for a
// record already filled.
void Upload(TARPrivate* p) {
    sys::GfxTexture* texture = TextureOf(p->texture);
    SHAPE* shape = p->shape.get();
    if (!p->pixels || !texture || !shape)
        return;
    uint8_t code = SHAPE_code(shape);
    for (uint32_t level = 0; level < p->mipLevels && level < texture->GetLevelCount(); ++level) {
        // Small levels stay at one pixel: a 64 by 16 image has sizes 4 by 1, 2 by 1 and 1 by 1 at
        // levels 4, 5 and 6.
        int w = std::max(1, SHAPE_width(shape) >> level);
        int h = std::max(1, SHAPE_height(shape) >> level);
        sys::GfxLockedRect locked{};
        // A level that cannot be locked is skipped; the others are still sent.
        if (texture->LockRect(level, &locked, nullptr, 0) < 0 || !locked.pBits)
            continue;
        if (p->mpPitch)
            p->mpPitch.get()[level] = uint32_t(locked.Pitch);
        int rows = 0;
        int64_t rowBytes = 0;
        LevelRows(code, w, h, &rows, &rowBytes);
        const uint8_t* from = SHAPE_pixeladdress(shape, 0, 0, int(level));
        // The device's pitch may differ from the stored row size, so rows are copied one by one,
        // each cut to the smaller of the two.
        size_t copy = size_t(std::min<int64_t>(rowBytes, locked.Pitch));
        for (int r = 0; r < rows; ++r)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(r) * locked.Pitch,
                        from + size_t(r) * size_t(rowBytes), copy);
        texture->UnlockRect(level);
    }
}

// Fills an empty shared record from an image and makes its texture.
bool Fill(TARPrivate* p, const SHAPE* image) {
    SHAPE* shape = const_cast<SHAPE*>(image);
    // A record whose texture failed earlier may still own a pitch array. It has to go before
    // mipLevels changes, because its size is worked out from the old count.
    if (p->mpPitch)
        Free(p->mpPitch.get(), sizeof(uint32_t) * p->mipLevels);
    p->shape = Ptr32<SHAPE>(shape);
    p->width = uint32_t(SHAPE_width(shape));
    p->height = uint32_t(SHAPE_height(shape));
    // The flags hold the number of levels below the first: the built-in image stores 6 and so gets
    // 7.
    p->mipLevels = 1 + (SHAPE_flags(shape) >> SHAPE_LEVELSHIFT);
    p->bitsPerPixel = uint32_t(SHAPE_bitsperpixel(shape));
    p->format = ShapeCodeToFormat(shape);
    p->paletteNumber = -1;
    p->mpPitch = Ptr32<uint32_t>(static_cast<uint32_t*>(
        Alloc(sizeof(uint32_t) * p->mipLevels, "TARPrivate::mShared.mpPitch")));
    p->palette = Ptr32<uint8_t>();
    if (SHAPE* palette = FindShapePalette(shape)) {
        p->paletteNumber = gNextPalette++;
        p->palette = Ptr32<uint8_t>(PaletteData(palette));
        SendPalette(p->paletteNumber, palette, p->palette.get());
    }
    p->pixels = Ptr32<uint8_t>(SHAPE_pixels(shape));
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return false;
    sys::GfxTexture* texture = nullptr;
    // System memory is tried only when the managed pool refuses.
    if (device->CreateTexture(p->width, p->height, p->mipLevels, 0, p->format, POOL_MANAGED,
                              &texture) < 0 &&
        device->CreateTexture(p->width, p->height, p->mipLevels, 0, p->format, POOL_SYSTEMMEM,
                              &texture) < 0)
        return false;
    p->texture = HoldTexture(texture);
    Upload(p);
    return true;
}

// The new record has no holders yet; the caller raises refCount. The flag tells DropShared to free
// the memory, which it must not do for a record inside an image.
TARPrivate* AllocOwn() {
    void* memory = Alloc(sizeof(TARPrivate), "ZQGL::TARPrivate");
    if (!memory)
        return nullptr;
    auto* p = new (memory) TARPrivate{};
    p->paletteNumber = -1;
    p->flags = kTARPrivateOwnRecord;
    return p;
}

// An image symbol of a loaded object, checked against the object's bytes.
const SHAPE* ObjectShape(DynamicLoader* loader, const char* symbol) {
    if (!loader)
        return nullptr;
    Addr32 address = 0;
    if (!loader->GetAddr("SHAPE", symbol, &address) || !address)
        return nullptr;
    // The image is checked against the bytes left in its object from this address on, so that a
    // size given in the image cannot lead reads past the object's end.
    int64_t available = loader->BytesFrom(address);
    const void* image = ARENA_toptr(address);
    if (available <= 0 || SHAPE_imageproblem(image, available)) {
        Printf(0, "Constructors::TARConstructor() -- ERROR: image '%s' is damaged.\n", symbol);
        return nullptr;
    }
    return static_cast<const SHAPE*>(image);
}

// "shape_" + name from the symbol pool, else from the object; null when absent.
const SHAPE* FindImage(const char* name, size_t length, DynamicLoader* loader) {
    char symbol[64];
    std::snprintf(symbol, sizeof symbol, "shape_%.*s", int(std::min<size_t>(length, 40)), name);
    bool found = false;
    Addr32 address = GetSymbolPool().Find(symbol, found);
    if (found && address)
        return static_cast<const SHAPE*>(ARENA_toptr(address));
    return ObjectShape(loader, symbol);
}

struct EnumName {
    const char* name;
    int32_t value;
};

// The numbers go into the TAR fields unchanged and from there to the stage states in Apply. The
// fields are unsigned, so -1 is stored as 0xFFFFFFFF.
constexpr EnumName kTAREnums[] = {
    {"ZQGL::CM_CLAMP", 3},     {"ZQGL::CM_WRAP", 1},          {"ZQGL::CM_MIRROR", 2},
    {"ZQGL::FM_POINT", 1},     {"ZQGL::FM_BILINEAR", 2},      {"ZQGL::FM_ANISOTROPIC", 3},
    {"ZQGL::FM_QUINCUNX", -1}, {"ZQGL::FM_GAUSSIANCUBIC", 5}, {"ZQGL::MMM_OFF", 0},
    {"ZQGL::MMM_NEAREST", 1},  {"ZQGL::MMM_LINEAR", 2},
};
constexpr EnumName kTARPCEnums[] = {
    {"ZQGL::STAGE_ONE", 0},   {"ZQGL::STAGE_TWO", 1},        {"ZQGL::STAGE_THREE", 2},
    {"ZQGL::STAGE_FOUR", 3},  {"ZQGL::STAGE_FIVE", 4},       {"ZQGL::STAGE_SIX", 5},
    {"ZQGL::PCCM_CLAMP", 3},  {"ZQGL::PCCM_WRAP", 1},        {"ZQGL::PCCM_MIRROR", 2},
    {"ZQGL::PCCM_BORDER", 4}, {"ZQGL::PCCM_CLAMPTOEDGE", 5},
};

// Leaves value untouched when the text is not in the table; matches are exact, including the
// "ZQGL::" prefix.
template <size_t N> bool Lookup(const EnumName (&table)[N], const char* text, int32_t& value) {
    for (const EnumName& e : table)
        if (std::strcmp(e.name, text) == 0) {
            value = e.value;
            return true;
        }
    return false;
}

// Upper limit for the count in a SHAPENAME statement, which bounds the allocation a single name
// can ask for.
constexpr uint32_t kMaxArray = 65536;

} // namespace

// ---------------------------------------------------------------- handles

uint32_t HoldTexture(sys::GfxTexture* texture) {
    return Hold(gTextures, texture);
}
sys::GfxTexture* TextureOf(uint32_t handle) {
    return Of(gTextures, handle);
}
void ReleaseTextureHandle(uint32_t& handle) {
    Drop(gTextures, handle);
}
uint32_t HoldSurface(sys::GfxSurface* surface) {
    return Hold(gSurfaces, surface);
}
sys::GfxSurface* SurfaceOf(uint32_t handle) {
    return Of(gSurfaces, handle);
}
void ReleaseSurfaceHandle(uint32_t& handle) {
    Drop(gSurfaces, handle);
}

// ---------------------------------------------------------------- built-in image

bool CreateFailShape() {
    if (gFailArchive)
        return true;
    void* memory = Alloc(kFailArchiveSize, "ZQGL fail image");
    if (!memory)
        return false;
    // Both the first and the last byte must lie in the arena, because image pointers are stored as
    // 32-bit arena addresses.
    if (!ARENA_contains(memory) ||
        !ARENA_contains(static_cast<uint8_t*>(memory) + kFailArchiveSize - 1)) {
        Free(memory, kFailArchiveSize);
        return false;
    }
    uint8_t* a = static_cast<uint8_t*>(memory);
    std::memset(a, 0, kFailArchiveSize);
    std::memcpy(a, "SHPI", 4);
    LE_store32(a + 4, kFailArchiveSize);
    LE_store32(a + 8, 1);
    std::memcpy(a + 12, "G354", 4);
    std::memcpy(a + 16, "fail", 4);
    LE_store32(a + 20, kFailImageAt);
    uint8_t* image = a + kFailImageAt;
    image[0] = SHAPE_565;
    LE_store16(image + 4, kFailSide);
    LE_store16(image + 6, kFailSide);
    // The level count is stored less one, the form in which Fill reads it back.
    LE_store32(image + 12, uint32_t(kFailLevels - 1) << SHAPE_LEVELSHIFT);
    // Magenta and black squares of 8 pixels: plainly not the wanted picture.
    uint8_t* p = image + SHAPE_HEADERSIZE;
    for (int level = 0, side = kFailSide; level < kFailLevels; ++level, side /= 2) {
        // Squares shrink with the level, 8, 4, 2, 1, and then stay at 1, as 8 >> 4 would give 0
        // and a division by zero below.
        int square = std::max(1, 8 >> level);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x, p += 2)
                LE_store16(p, ((x / square + y / square) & 1) ? 0x0000 : 0xF81F);
    }
    gFailArchive = memory;
    return true;
}

void DestroyFailShape() {
    Free(gFailArchive, kFailArchiveSize);
    gFailArchive = nullptr;
}

const void* GetFailArchive() {
    return gFailArchive;
}

const SHAPE* GetFailShape() {
    return gFailArchive
               ? reinterpret_cast<const SHAPE*>(static_cast<uint8_t*>(gFailArchive) + kFailImageAt)
               : nullptr;
}

// Finds the space for a TARPrivate that an image can carry in an info attachment, so that TARs
// made from the same image share one texture. The space begins with the mark "USED" at offset 16,
// followed by the record at offset 20. The image is written to although the parameter is const.
TARPrivate* FindSharedArea(const SHAPE* image) {
    if (!image)
        return nullptr;
    for (SHAPE* a = SHAPE_attachments(image); a; a = SHAPE_next(a)) {
        uint8_t* r = reinterpret_cast<uint8_t*>(a);
        if (r[0] != SHAPE_ATT_INFO || !(LE_load16(r + 6) & 0x10))
            continue;
        // A stored size of 0 stands for 64 bytes. The body must hold the 4-byte mark and the whole
        // record; if it does not, the search ends here without trying later attachments.
        uint32_t body = LE_load16(r + 4) ? LE_load16(r + 4) : 64;
        if (body < 4 + sizeof(TARPrivate) || !ARENA_contains(r))
            return nullptr;
        // The first use clears the record. Later calls see the mark and return it as it is, with
        // its count and texture.
        if (std::memcmp(r + 16, "USED", 4) != 0) {
            std::memcpy(r + 16, "USED", 4);
            std::memset(r + 20, 0, sizeof(TARPrivate));
            reinterpret_cast<TARPrivate*>(r + 20)->paletteNumber = -1;
        }
        return reinterpret_cast<TARPrivate*>(r + 20);
    }
    return nullptr;
}

// ---------------------------------------------------------------- TAR

namespace {

// The arena records constructed and not yet destroyed.
std::unordered_set<Addr32>& LiveRecords() {
    static std::unordered_set<Addr32> live;
    return live;
}

} // namespace

bool TAR::IsLive(Addr32 record) {
    return record && LiveRecords().count(record) != 0;
}

// Being noexcept, it may return null, and a new expression then gives null without running the
// constructor. The null checks after "new TAR" depend on this.
void* TAR::operator new(std::size_t size) noexcept {
    return Alloc(size, nullptr);
}
void TAR::operator delete(void* memory, std::size_t size) {
    Free(memory, size);
}

// Each constructor runs this first. By the tables above the values mean wrap on all axes, bilinear
// filtering and linear mipmaps, on stage 0.
void TAR::SetDefaults() {
    stage = 0;
    clampMode = clampU = clampV = clampW = 1;
    maxAnisotropy = 1;
    filterMode = 2;
    mipLodBias = 0.0f;
    mipMode = 2;
    shared = Ptr32<TARPrivate>();
    // Only a TAR inside the arena has an address to store; others keep a null self and are not
    // listed as live.
    self = ARENA_contains(this) ? Ptr32<TAR>(this) : Ptr32<TAR>();
    if (self.addr)
        LiveRecords().insert(self.addr);
    reserved = 0;
}

// Leaves shared null for a caller that attaches a record itself, which saves making one just to
// drop it.
TAR::TAR(NoShared) {
    SetDefaults();
}

TAR::TAR() {
    SetDefaults();
    if (TARPrivate* p = AllocOwn()) {
        p->refCount = 1;
        shared = Ptr32<TARPrivate>(p);
    }
}

// An unsupported image is replaced by the built-in one. If the chosen image has no shared area,
// the TAR takes a record of its own and shows the built-in image. When even that allocation fails,
// shared stays null, so users of a TAR must check it.
TAR::TAR(const SHAPE* image) {
    SetDefaults();
    const SHAPE* use = Supported(image) ? image : GetFailShape();
    TARPrivate* p = FindSharedArea(use);
    if (!p) {
        p = AllocOwn();
        use = GetFailShape();
        if (!p)
            return;
    }
    // A texture handle of 0 means that the record is new, was emptied by its last holder, or
    // failed to get a texture before; in each case it is filled now.
    if (!p->texture && use)
        Fill(p, use);
    ++p->refCount;
    shared = Ptr32<TARPrivate>(p);
}

// Leaves the target list as well, since ReleaseRenderTargets and RestoreRenderTargets follow the
// list's TAR pointers without checking them.
TAR::~TAR() {
    DropShared();
    UnlinkTargets(this);
    if (ARENA_contains(this))
        LiveRecords().erase(ARENA_toaddr(this));
}

// Gives up this TAR's reference; with two holders the count goes from 2 to 1 and nothing else
// happens. The last holder releases the device objects. A record inside an image keeps its memory,
// but its texture handle and pitch pointer are zeroed, so the next TAR of that image fills it
// anew.
void TAR::DropShared() {
    TARPrivate* p = shared.get();
    shared = Ptr32<TARPrivate>();
    if (!p || --p->refCount > 0)
        return;
    // The stage cache must let go of the texture while the pointer can still be looked up, before
    // the handle is dropped.
    ForgetStageTexture(TextureOf(p->texture));
    ReleaseTextureHandle(p->texture);
    ReleaseSurfaceHandle(p->depthSurface);
    if (p->mpPitch)
        Free(p->mpPitch.get(), sizeof(uint32_t) * p->mipLevels);
    p->mpPitch = Ptr32<uint32_t>();
    if (p->flags & kTARPrivateOwnRecord)
        Free(p, sizeof(TARPrivate));
}

// Replaces the record but keeps the sampling settings. The old record is dropped first, so if the
// allocation fails the TAR is left without one. When only the filling fails, the result is false
// but the new record stays attached.
bool TAR::Bind(const SHAPE* image) {
    const SHAPE* use = Supported(image) ? image : GetFailShape();
    DropShared();
    TARPrivate* p = FindSharedArea(use);
    if (!p && !(p = AllocOwn()))
        return false;
    bool ok = true;
    if (!p->texture)
        ok = use && Fill(p, use);
    ++p->refCount;
    shared = Ptr32<TARPrivate>(p);
    return ok;
}

// Makes a record of its own even when the image has a shared area, so its texture and palette are
// independent of other TARs. The image needs only to lie in the arena; its format is not checked
// against the caps here. A TAR is returned even if no texture could be made.
TAR* TAR::CreateFromShape(const SHAPE* image) {
    if (!image || !ARENA_contains(image))
        image = GetFailShape();
    TAR* tar = new TAR(kNoShared);
    if (!tar)
        return nullptr;
    TARPrivate* p = AllocOwn();
    if (!p) {
        delete tar;
        return nullptr;
    }
    if (image)
        Fill(p, image);
    p->refCount = 1;
    tar->shared = Ptr32<TARPrivate>(p);
    return tar;
}

const SHAPE* TAR::GetShape() const {
    TARPrivate* p = shared.get();
    return p ? p->shape.get() : nullptr;
}

sys::GfxTexture* TAR::GetTexture() const {
    TARPrivate* p = shared.get();
    return p ? TextureOf(p->texture) : nullptr;
}

// Afterwards both TARs use one record, so a palette set through one shows in the other, while the
// sampling settings stay separate. If the other has no record, this one ends without any.
bool TAR::ShareTexture(TAR* other) {
    if (other == this || !other)
        return true;
    TARPrivate* p = other->shared.get();
    if (p)
        ++p->refCount; // before the drop, in case both share it already
    DropShared();
    shared = Ptr32<TARPrivate>(p);
    return true;
}

void TAR::SetPalette(const SHAPE* image) {
    TARPrivate* p = shared.get();
    SHAPE* palette = image ? FindShapePalette(image) : nullptr;
    if (!p || !palette)
        return;
    p->palette = Ptr32<uint8_t>(PaletteData(palette));
    // An existing number is used again, so the new colours replace the old ones in the same device
    // palette. Reload takes a fresh number instead.
    if (p->paletteNumber < 0)
        p->paletteNumber = gNextPalette++;
    SendPalette(p->paletteNumber, palette, p->palette.get());
}

bool TAR::Reload() {
    TARPrivate* p = shared.get();
    if (!p)
        return true;
    if (SHAPE* palette = FindShapePalette(p->shape.get())) {
        p->paletteNumber = gNextPalette++;
        p->palette = Ptr32<uint8_t>(PaletteData(palette));
        SendPalette(p->paletteNumber, palette, p->palette.get());
    }
    Upload(p);
    return true;
}

// Sends this TAR's settings through the stage cache to the stage it names. Without a record or
// texture, null is bound and the sampling states are still set.
void TAR::Apply() {
    TARPrivate* p = shared.get();
    sys::GfxTexture* texture = p ? TextureOf(p->texture) : nullptr;
    // A texture already on the stage is not bound again; null is bound every time.
    if (GetStageTexture(stage) != texture || !texture)
        BindStageTexture(stage, texture);
    if (p && p->paletteNumber != -1)
        if (sys::GfxDevice* device = GetD3DDevice())
            device->SetCurrentTexturePalette(uint32_t(p->paletteNumber));
    SetStageState(stage, TSS_ADDRESSU, clampU);
    SetStageState(stage, TSS_ADDRESSV, clampV);
    SetStageState(stage, TSS_ADDRESSW, clampW);
    SetStageState(stage, TSS_MAXANISOTROPY, maxAnisotropy);
    // The magnification filter stands for both: the minification filter is written only together
    // with it, so code that sets either directly must keep the two equal.
    if (GetStageState(stage, TSS_MAGFILTER) != filterMode) {
        SetStageState(stage, TSS_MAGFILTER, filterMode);
        SetStageState(stage, TSS_MINFILTER, filterMode);
    }
    SetStageState(stage, TSS_MIPFILTER, mipMode);
    SetStageLodBias(stage, mipLodBias);
}

// Handles the calls with exactly one argument and ignores unknown names.
// "SetClampMode=ZQGL::CM_CLAMP" stores 3 in the general mode and all three axes, so it also
// overrides a single axis set by an earlier statement.
void TAR::ParseFunction(TAR* tar, const Statement& s) {
    if (s.argumentCount != 1)
        return;
    const char* argument = s.arguments[0];
    if (std::strcmp(s.name, "SetClampMode") == 0)
        tar->clampMode = tar->clampU = tar->clampV = tar->clampW =
            uint32_t(ParseTAREnumValue(argument));
    else if (std::strcmp(s.name, "SetFilterMode") == 0)
        tar->filterMode = uint32_t(ParseTAREnumValue(argument));
    else if (std::strcmp(s.name, "SetMIPMAPLODBias") == 0)
        tar->mipLodBias = float(std::strtod(argument, nullptr));
    else if (std::strcmp(s.name, "SetMIPMAPMode") == 0)
        tar->mipMode = uint32_t(ParseTAREnumValue(argument));
}

// Unknown text is reported and gives 0, which is also the value of "ZQGL::MMM_OFF"; callers cannot
// tell the two apart by the result.
int32_t ParseTAREnumValue(const char* text) {
    int32_t value = 0;
    bool known = std::strncmp(text, "ZQGL::CM_", 9) == 0 ||
                 std::strncmp(text, "ZQGL::FM_", 9) == 0 ||
                 std::strncmp(text, "ZQGL::MMM_", 10) == 0;
    if (!known || !Lookup(kTAREnums, text, value)) {
        Printf(0, "INTERNAL ERROR: Invalid TAR api function parameter '%s'\n", text);
        return 0;
    }
    return value;
}

int32_t ParseTARPCEnumValue(const char* text) {
    int32_t value = 0;
    if (!Lookup(kTARPCEnums, text, value)) {
        Printf(0, "INTERNAL ERROR: Invalid TAR value %s\n", text);
        return 0;
    }
    return value;
}

// ---------------------------------------------------------------- render targets

// A render or depth target's record with its one-level image described; null
// when there is no room for it.
static TAR* NewTarget(uint32_t width, uint32_t height, uint32_t bits, uint32_t format) {
    TAR* tar = new TAR();
    if (!tar || !tar->shared) {
        delete tar;
        return nullptr;
    }
    TARPrivate* p = tar->shared.get();
    p->width = width;
    p->height = height;
    p->mipLevels = 1;
    p->bitsPerPixel = bits;
    p->format = format;
    return tar;
}
TAR* TAR::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t bits) {
    DeviceCaps* caps = D3DCAPS_Current();
    Device* current = GetCurrentDevice();
    sys::GfxDevice* device = GetD3DDevice();
    // Missing caps do not stop the creation; only a reported workaround does.
    if (!device || !current || (caps && (caps->workarounds & kWorkaroundNoRenderTargets)))
        return nullptr;
    uint32_t format = current->ChooseRenderTargetFormat(bits);
    sys::GfxTexture* texture = nullptr;
    if (!format || device->CreateTexture(width, height, 1, USAGE_RENDERTARGET, format, POOL_DEFAULT,
                                         &texture) < 0)
        return nullptr;
    TAR* tar = NewTarget(width, height, bits, format);
    if (!tar) {
        // No handle holds the texture yet, so it has to be released here directly.
        texture->Release();
        return nullptr;
    }
    tar->shared.get()->texture = HoldTexture(texture);
    PushTarget(tar, 1);
    return tar;
}

TAR* TAR::CreateDepthTarget(Device* owner, uint32_t width, uint32_t height, uint32_t depthBits) {
    DeviceCaps* caps = D3DCAPS_Current();
    sys::GfxDevice* device = GetD3DDevice();
    if (!owner || !device || (caps && (caps->workarounds & kWorkaroundNoRenderTargets)))
        return nullptr;
    uint32_t bits = depthBits, stencil = 0, format = 0;
    // bits goes in as the wanted depth and may come back changed; the record keeps the value that
    // came back.
    if (!owner->ChooseDepthStencilFormat(0, DEVTYPE_HAL, &bits, &stencil, &format))
        return nullptr;
    sys::GfxSurface* surface = nullptr;
    if (device->CreateDepthStencilSurface(width, height, format, owner->multiSampleType, &surface) <
        0)
        return nullptr;
    TAR* tar = NewTarget(width, height, bits, format);
    if (!tar) {
        surface->Release();
        return nullptr;
    }
    tar->shared.get()->depthSurface = HoldSurface(surface);
    PushTarget(tar, 2);
    return tar;
}

// Releases the device objects but keeps the TARs, their records and the list. Direct3D demands
// this of default-pool objects before a device reset. The handles become 0, which is how
// RestoreRenderTargets knows what to make again.
void ReleaseRenderTargets() {
    for (TargetNode* n = gTargets; n; n = n->next)
        if (TARPrivate* p = n->tar->shared.get()) {
            ForgetStageTexture(TextureOf(p->texture));
            ReleaseTextureHandle(p->texture);
            ReleaseSurfaceHandle(p->depthSurface);
        }
}

// Makes new device objects for the listed targets whose handle is 0. Their former contents are not
// brought back. A target that fails keeps handle 0, and a later call tries it again.
void RestoreRenderTargets() {
    sys::GfxDevice* device = GetD3DDevice();
    Device* current = GetCurrentDevice();
    if (!device)
        return;
    for (TargetNode* n = gTargets; n; n = n->next) {
        TARPrivate* p = n->tar->shared.get();
        if (!p)
            continue;
        if (n->kind == 1 && !p->texture) {
            sys::GfxTexture* texture = nullptr;
            if (device->CreateTexture(p->width, p->height, p->mipLevels, USAGE_RENDERTARGET,
                                      p->format, POOL_DEFAULT, &texture) >= 0)
                p->texture = HoldTexture(texture);
        } else if (n->kind == 2 && !p->depthSurface) {
            sys::GfxSurface* surface = nullptr;
            if (device->CreateDepthStencilSurface(p->width, p->height, p->format,
                                                  current ? current->multiSampleType : 0,
                                                  &surface) >= 0)
                p->depthSurface = HoldSurface(surface);
        }
    }
}

// ---------------------------------------------------------------- loader constructors

bool TARConstructor(Addr32 address, uint32_t size, DynamicLoader* loader, const char* name) {
    if (!CoversRecord("Constructors::TARConstructor", name, size, sizeof(TAR)))
        return false;
    if (address % alignof(TAR) != 0 || (loader && !loader->Contains(address, sizeof(TAR)))) {
        Printf(0,
               "Constructors::TARConstructor - %s: a record off a word boundary or outside its "
               "object\n",
               name ? name : "?");
        return false;
    }
    uint8_t record[sizeof(TAR)];
    void* place = ARENA_toptr(address);
    // The constructor writes over the same bytes, so they are copied out first; the wrap settings
    // are still read from the copy afterwards.
    std::memcpy(record, place, sizeof record);
    // The fifth byte stays zero and ends a name that fills all four characters.
    char imageName[5] = {};
    std::memcpy(imageName, record + 4, 4);
    const SHAPE* image = FindImage(imageName, std::strlen(imageName), loader);
    TAR* tar = new (place) TAR(image ? image : GetFailShape());
    // The record's 0 means clamp (3) and 1 means wrap (1). u sets every axis, then v replaces only
    // clampV: u = 1 and v = 0 give U 1, V 3, W 1. An invalid u keeps the defaults, and an invalid
    // v keeps what u set.
    int32_t u = int32_t(LE_load32(record + 28));
    int32_t v = int32_t(LE_load32(record + 32));
    if (u == 0)
        tar->clampMode = tar->clampU = tar->clampV = tar->clampW = 3;
    else if (u == 1)
        tar->clampMode = tar->clampU = tar->clampV = tar->clampW = 1;
    else
        Printf(0,
               "Constructors::TARConstructor() -- ERROR: Invalid U wrap/clamp setting '%d'. See "
               "ZQGL::FilterMode.\n",
               u);
    if (v == 0)
        tar->clampV = 3;
    else if (v == 1)
        tar->clampV = 1;
    else
        Printf(0,
               "Constructors::TARConstructor() -- ERROR: Invalid V wrap/clamp setting '%d'. See "
               "ZQGL::FilterMode.\n",
               v);
    return true;
}

void TARDestructor(Addr32 object) {
    // Only the destructor runs; the memory was not allocated here but lies in the loaded object.
    if (TAR* tar = static_cast<TAR*>(ARENA_toptr(object)))
        tar->~TAR();
}

// "SHAPENAME=brck,3;SetClampMode=ZQGL::CM_CLAMP" makes an array of three TARs showing
// "shape_brck", all clamped. The statements configure the first element, which is then copied to
// the rest. SHAPENAME must come before the settings, as those that precede it are skipped. Without
// a usable SHAPENAME the result is 0.
Addr32 RuntimeAllocTARConstructor(const char* text, DynamicLoader* loader, uint32_t* count,
                                  bool* owned, const char* wholeName) {
    StatementList list;
    list.Parse(text);
    TAR* array = nullptr;
    uint32_t n = 1;
    for (int i = 0; i < list.count; ++i) {
        const Statement& s = list.statements[i];
        if (std::strcmp(s.name, "UID") == 0) {
            *owned = true;
        } else if (s.Is("SHAPENAME", 2)) {
            // Only the first successful SHAPENAME counts; another would lose the array already
            // built.
            if (array)
                continue;
            char* end = nullptr;
            unsigned long wanted = std::strtoul(s.arguments[1], &end, 10);
            if (end == s.arguments[1] || wanted < 1 || wanted > kMaxArray) {
                Printf(0,
                       "Constructors::RuntimeAllocTARConstructor - %s: a count of %s, 1 to %u "
                       "allowed\n",
                       wholeName ? wholeName : "", s.arguments[1], kMaxArray);
                break;
            }
            n = uint32_t(wanted);
            const SHAPE* image =
                FindImage(s.arguments[0], std::min<size_t>(4, std::strlen(s.arguments[0])), loader);
            void* memory = Alloc(sizeof(TAR) * n, "Constructors::RuntimeAllocTARConstructor - TAR");
            if (!memory)
                break;
            array = new (memory) TAR(image ? image : GetFailShape());
        } else if (!array) {
            continue;
        } else if (s.Is("CLUTNAME", 1)) {
            if (const SHAPE* image = FindImage(s.arguments[0], std::strlen(s.arguments[0]), loader))
                array->SetPalette(image);
        } else if (std::strncmp(s.name, "PCEXTOBJ", 8) == 0) {
            if (s.Is("PCEXTOBJ_SetStage", 1))
                array->stage = uint32_t(ParseTARPCEnumValue(s.arguments[0]));
            else if (s.Is("PCEXTOBJ_SetAnisotropy", 1))
                array->maxAnisotropy = uint32_t(std::strtoul(s.arguments[0], nullptr, 10));
            else if (s.Is("PCEXTOBJ_SetClampU", 1))
                array->clampU = uint32_t(ParseTARPCEnumValue(s.arguments[0]));
            else if (s.Is("PCEXTOBJ_SetClampV", 1))
                array->clampV = uint32_t(ParseTARPCEnumValue(s.arguments[0]));
            else if (s.Is("PCEXTOBJ_SetClampW", 1))
                array->clampW = uint32_t(ParseTARPCEnumValue(s.arguments[0]));
        } else {
            TAR::ParseFunction(array, s);
        }
    }
    // Statement strings lie in the list's memory, so it is freed only after the last of them has
    // been read.
    list.Free();
    if (!array)
        return 0;
    // The other elements are raw memory until constructed here. They begin without a record and
    // then join the first one's, each adding a reference: with n = 3 the count rises by 2. The
    // self address is not copied, because it differs for each element.
    for (uint32_t i = 1; i < n; ++i) {
        TAR* r = new (&array[i]) TAR(TAR::kNoShared);
        r->stage = array->stage;
        r->clampMode = array->clampMode;
        r->clampU = array->clampU;
        r->clampV = array->clampV;
        r->clampW = array->clampW;
        r->maxAnisotropy = array->maxAnisotropy;
        r->filterMode = array->filterMode;
        r->mipLodBias = array->mipLodBias;
        r->mipMode = array->mipMode;
        r->shared = array->shared;
        if (TARPrivate* p = r->shared.get())
            ++p->refCount;
    }
    *count = n;
    return ARENA_toaddr(array);
}

// Undoes RuntimeAllocTARConstructor. The count must be the one stored there, since it gives both
// the number of destructors to run and the size to free. The texture goes with the last reference,
// which may belong to a TAR outside the array.
void DestroyTARArray(Addr32 address, uint32_t count) {
    TAR* array = static_cast<TAR*>(ARENA_toptr(address));
    if (!array)
        return;
    for (uint32_t i = 0; i < count; ++i)
        array[i].~TAR();
    Free(array, sizeof(TAR) * count);
}

// May be called repeatedly: the registries would hold a type twice, so each is asked first. The
// runtime pair belongs together, as the destructor receives the element count that the constructor
// stored.
void RegisterTARTypes() {
    ObjectTypeRegistry& objects = GetObjectTypeRegistry();
    if (!objects.FindConstructor("ZQGL::TAR"))
        objects.Register("ZQGL::TAR", TARConstructor, TARDestructor);
    RuntimeAllocRegistry& runtime = GetRuntimeAllocRegistry();
    if (!runtime.FindConstructor("ZQGL::TAR"))
        runtime.Register("ZQGL::TAR", RuntimeAllocTARConstructor, DestroyTARArray);
}

} // namespace ZQGL

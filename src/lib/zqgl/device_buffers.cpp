/*
 * Owns the vertex buffers, index buffers and shaders the library gives the device, and carries
 * them across a lost device. Buffers sit in fixed slot tables and shaders in two linked lists, so
 * release passes can drop the device objects while the C++ objects stay, and restore passes can
 * rebuild them. Rebuilding reads the caller's memory again through kept pointers, so that memory
 * must outlive its use here. Whatever drops a buffer also clears it from the stream or index
 * cache, which would otherwise go on naming a released object. Device creation follows the
 * processor or hardware choice in force at that moment.
 */
#include "lib/zqgl/device_buffers.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/state_cache.h"

#include <cstring>
#include <new>

namespace ZQGL {

using namespace sys::gfx;

namespace {

// The slot counts are the sizes that were allocated and are needed again to free the tables. A
// null entry is a free slot.
struct Manager {
    uint32_t vertexSlots = 0;
    uint32_t indexSlots = 0;
    VertexBuffer** vertexBuffers = nullptr;
    IndexBuffer** indexBuffers = nullptr;
    bool initialised = false;
};
Manager gManager;

// Heads of the intrusive lists. Whether a device handle may be deleted is decided by searching
// these lists for another holder.
VertexShader* gVertexShaders = nullptr;
PixelShader* gPixelShaders = nullptr;

// Handles a lost device took, so that sharers share again after the reset.
struct LostHandle {
    // Compared by address and not dereferenced.
    const void* object;
    uint32_t handle;
};

// Selector 0 asks about hardware vertex shaders; any other value asks about hardware transform and
// lighting.
bool Software(uint32_t selector) {
    return selector == 0 ? !Device::HasHardwareVertexShaders() : !Device::HasHardwareTnL();
}

} // namespace

bool NeedsSoftwareProcessing(uint32_t selector) {
    return Software(selector);
}

namespace {

// The software bit is cleared first and then decided afresh, so a usage stored on an earlier
// device can be passed in again and comes out right for the present one.
uint32_t UsageFor(uint32_t usage, uint32_t selector) {
    usage &= ~USAGE_SOFTWAREPROCESSING;
    return Software(selector) ? usage | USAGE_SOFTWAREPROCESSING : usage;
}

// Takes the first free slot. A result of -1 means there is no table or it is full; the buffer
// still works, but the manager's release, restore and shutdown passes do not reach it.
template <class T> int32_t Register(T** slots, uint32_t count, T* buffer) {
    if (!slots)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (!slots[i]) {
            slots[i] = buffer;
            return int32_t(i);
        }
    return -1;
}

// The slot is cleared only if it still holds this very buffer, so a stale or -1 slot number cannot
// evict another one.
template <class T> void Unregister(T** slots, uint32_t count, T* buffer) {
    if (slots && buffer->slot >= 0 && uint32_t(buffer->slot) < count &&
        slots[buffer->slot] == buffer)
        slots[buffer->slot] = nullptr;
    buffer->slot = -1;
}

// Does nothing when the target, the data or the byte count is missing or the lock fails. The range
// is not checked here, so callers must keep offset plus bytes within the buffer.
void CopyInto(sys::GfxVertexBuffer* target, uint32_t offset, const void* data, uint32_t bytes,
              uint32_t flags) {
    uint8_t* p = nullptr;
    if (!target || !data || !bytes || target->Lock(offset, bytes, &p, flags) < 0 || !p)
        return;
    std::memcpy(p, data, bytes);
    target->Unlock();
}

// Overwrites the device pointer, so an earlier device buffer must be released before this call.
// Without a device or a length the object simply stays without one.
void MakeIndexDevice(IndexBuffer* b) {
    sys::GfxDevice* device = GetD3DDevice();
    b->usage = UsageFor(b->usage, b->selector);
    if (device && b->length)
        device->CreateIndexBuffer(b->length, b->usage, FMT_INDEX16, POOL_DEFAULT, &b->deviceBuffer);
}

// Data longer than the buffer is refused as a whole, whereas the vertex Refill shortens it to fit.
void FillIndices(IndexBuffer* b, const void* data, uint32_t bytes, uint32_t flags) {
    uint8_t* p = nullptr;
    if (!b->deviceBuffer || !data || !bytes || bytes > b->length ||
        b->deviceBuffer->Lock(0, bytes, &p, flags) < 0 || !p)
        return;
    std::memcpy(p, data, bytes);
    b->deviceBuffer->Unlock();
}

} // namespace

// Being noexcept, this may return null, and the new expression then skips the constructor and
// yields null. The null checks after new in the create functions depend on that.
void* HookAllocated::operator new(std::size_t size) noexcept {
    return Alloc(size, nullptr);
}
// The hook needs the size back. Deleting through a base pointer passes the size of the real object
// only if the destructor is virtual.
void HookAllocated::operator delete(void* memory, std::size_t size) {
    Free(memory, size);
}

// ---------------------------------------------------------------- vertex buffers

VertexBuffer::~VertexBuffer() {
    if (deviceBuffer)
        deviceBuffer->Release();
    deviceBuffer = nullptr;
}

// Rewrites usage for the current device and overwrites deviceBuffer, so Restore releases the old
// one first.
void VertexBuffer::MakeDeviceBuffer(uint32_t pool) {
    sys::GfxDevice* device = GetD3DDevice();
    usage = UsageFor(usage, selector);
    if (device && length)
        device->CreateVertexBuffer(length, usage, format, pool, &deviceBuffer);
}

void VertexBuffer::ReleaseDevice() {
    if (deviceBuffer)
        deviceBuffer->Release();
    deviceBuffer = nullptr;
}

// The new device buffer starts without the old contents. They come back from the retained pointer,
// using the byte count of the last fill, or the whole length if that count is zero.
void VertexBuffer::Restore() {
    ReleaseDevice();
    MakeDeviceBuffer(POOL_DEFAULT);
    if (retained)
        Refill(retained, bytesFilled ? bytesFilled : length, 0);
}

// Cuts the byte count to the length, so 500 bytes for a 400-byte buffer copy 400. With keep set,
// the data pointer itself is stored, not a copy, and Restore reads through it later; without it,
// the contents are not refilled after a device loss.
void VertexBuffer::Refill(const void* data, uint32_t bytes, uint32_t lockFlags, bool keep) {
    if (bytes > length)
        bytes = length;
    CopyInto(deviceBuffer, 0, data, bytes, lockFlags);
    bytesFilled = bytes;
    retained = keep ? data : nullptr;
}

sys::GfxResult VertexBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t flags) {
    // Cleared before anything can fail, so a caller that tests just the pointer sees null when
    // there is no device buffer.
    if (data)
        *data = nullptr;
    if (!deviceBuffer)
        return ERR_INVALIDCALL;
    return deviceBuffer->Lock(offset, bytes, data, flags);
}

sys::GfxResult VertexBuffer::Unlock() {
    return deviceBuffer ? deviceBuffer->Unlock() : ERR_INVALIDCALL;
}

VertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t stride, uint32_t usage, uint32_t format,
                                 uint32_t selector, uint32_t sizeOverride) {
    VertexBuffer* b = new VertexBuffer();
    if (!b)
        return nullptr;
    // A nonzero override replaces the length, so the buffer can be larger than the data first
    // planned for it.
    b->length = sizeOverride ? sizeOverride : length;
    b->stride = stride;
    b->usage = usage;
    b->format = format;
    b->selector = selector;
    b->MakeDeviceBuffer(POOL_DEFAULT);
    b->slot = Register(gManager.vertexBuffers, gManager.vertexSlots, b);
    return b;
}

VertexBuffer* CreateFilledVertexBuffer(uint32_t length, uint32_t stride, uint32_t usage,
                                       uint32_t format, const void* data, uint32_t selector) {
    VertexBuffer* b = CreateVertexBuffer(length, stride, usage, format, selector, 0);
    if (b)
        b->Refill(data, length, 0);
    return b;
}

namespace {

// Checks each stream, as one buffer may be bound to several. This must come before the delete,
// while the pointer can still be compared.
void DestroyVertexBuffer(VertexBuffer*& buffer) {
    Unregister(gManager.vertexBuffers, gManager.vertexSlots, buffer);
    for (uint32_t s = 0; s < kStreamCount; ++s)
        if (GetStreamSource(s) == buffer)
            ForgetStreamSource(s);
    delete buffer;
    buffer = nullptr;
}

} // namespace

void ReleaseVertexBuffer(VertexBuffer*& buffer, uint32_t stream) {
    if (!buffer)
        return;
    // The data belongs to the object that supplied it, which is going away.
    if (buffer->refCount > 1)
        buffer->retained = nullptr;
    // While other references remain, the caller's pointer is left as it is; it becomes null only
    // when the last one goes.
    if (--buffer->refCount > 0)
        return;
    if (stream < kStreamCount && GetStreamSource(stream) == buffer)
        ForgetStreamSource(stream);
    DestroyVertexBuffer(buffer);
}

// ---------------------------------------------------------------- dynamic buffers

DynamicVertexBuffer::~DynamicVertexBuffer() {
    // The size is worked out from copies, which must therefore still match the allocation.
    Free(blocks, sizeof(DynamicSlotBlock) * copies);
}

void DynamicVertexBuffer::ReleaseDevice() {
    VertexBuffer::ReleaseDevice();
}

// Length keeps its grown value, so the new device buffer has room for the stored offsets and they
// stay valid. Marking the blocks dirty makes the next Use write their elements again from the data
// it is given.
void DynamicVertexBuffer::Restore() {
    VertexBuffer::ReleaseDevice();
    MakeDeviceBuffer(POOL_DEFAULT);
    if (singleElement && retained)
        CopyInto(deviceBuffer, 0, retained, elementBytes, 0);
    // One less than the current frame, so the next Use sees a new frame and starts its block over.
    // At frame 0 it wraps to 0xFFFFFFFF, which still differs.
    uint32_t previous = GetFrameCounter() - 1;
    for (uint32_t i = 0; i < copies; ++i) {
        blocks[i].dirty = true;
        blocks[i].used = 0;
        blocks[i].frame = previous;
    }
    usesThisFrame = 0;
}

// A device buffer cannot be resized, so a larger one is made, the old contents copied over and the
// new element put behind them. With a length of 96 and elements of 96 bytes it returns offset 96
// and leaves a length of 192. System memory is the second choice when the default pool refuses.
uint32_t DynamicVertexBuffer::Grow(const void* data) {
    uint32_t offset = length;
    sys::GfxDevice* device = GetD3DDevice();
    sys::GfxVertexBuffer* grown = nullptr;
    uint32_t newLength = length + elementBytes;
    if (device && device->CreateVertexBuffer(newLength, usage, format, POOL_DEFAULT, &grown) < 0)
        device->CreateVertexBuffer(newLength, usage, format, POOL_SYSTEMMEM, &grown);
    if (grown) {
        uint8_t* to = nullptr;
        if (grown->Lock(0, newLength, &to, 0) >= 0 && to) {
            uint8_t* from = nullptr;
            if (deviceBuffer && length &&
                deviceBuffer->Lock(0, length, &from, LOCK_READONLY) >= 0) {
                std::memcpy(to, from, length);
                deviceBuffer->Unlock();
            }
            if (data)
                std::memcpy(to + length, data, elementBytes);
            grown->Unlock();
        }
    }
    // The old buffer is released only after its contents were copied. If no larger one was made,
    // deviceBuffer becomes null and later locks report an invalid call.
    if (deviceBuffer)
        deviceBuffer->Release();
    deviceBuffer = grown;
    length = newLength;
    // The stream cache may still name the buffer just released.
    ClearStreamCache();
    return offset;
}

// Hands out space for one element and returns the index of its first vertex. The pointer comes
// from a lock that stays open, so the caller must unlock when done writing; it is null if the lock
// failed.
uint32_t DynamicVertexBuffer::Use(uint8_t** pointer, const void* data) {
    if (pointer)
        *pointer = nullptr;
    // Single-element mode has one fixed place at offset 0 and uses the first block just for its
    // dirty flag. The contents come from the retained pointer, not from the data argument.
    if (singleElement) {
        if (blocks[0].dirty) {
            if (retained)
                CopyInto(deviceBuffer, 0, retained, elementBytes, 0);
            blocks[0].dirty = false;
            ClearStreamCache();
        }
        Lock(0, elementBytes, pointer, 0);
        return 0;
    }
    uint32_t frame = GetFrameCounter();
    // Blocks take turns by frame, so elements used in the last frame are not rewritten at once.
    // With two copies, frame 7 takes block 1 and frame 8 block 0.
    DynamicSlotBlock& block = blocks[copies > 1 ? frame % copies : 0];
    if (block.frame != frame) {
        block.frame = frame;
        block.used = 0;
        usesThisFrame = 0;
    }
    // Past the capacity the last element is handed out again.
    uint32_t index = block.used < block.capacity ? block.used++ : block.capacity - 1;
    // Space is made on the first use of an index and then kept, so the buffer grows to the busiest
    // frame's need and later frames reuse the offsets.
    if (block.offsets[index] < 0) {
        block.offsets[index] = int32_t(Grow(data));
        block.dirty = true;
        ++elementCount;
    }
    if (block.dirty) {
        // Offsets are filled from index 0 upward, so the first negative one ends the list.
        for (uint32_t i = 0; i < block.capacity && block.offsets[i] >= 0; ++i)
            CopyInto(deviceBuffer, uint32_t(block.offsets[i]), data, elementBytes, 0);
        block.dirty = false;
        ClearStreamCache();
    }
    uint32_t offset = uint32_t(block.offsets[index]);
    // The first lock in a frame may wait for the device. Later ones promise not to touch vertices
    // already in use, which spares that wait.
    Lock(offset, elementBytes, pointer, usesThisFrame ? LOCK_NOOVERWRITE : 0);
    ++usesThisFrame;
    // Turns the byte offset into a vertex index. With 96-byte elements of 32-byte vertices, three
    // per element, offset 192 gives 192 / 96 * 3 = 6.
    return elementBytes ? offset / elementBytes * verticesPerElement : 0;
}

DynamicVertexBuffer* CreateDynamicVertexBuffer(uint32_t copies, uint32_t elementBytes,
                                               uint32_t stride, uint32_t usage, uint32_t format,
                                               const void* data, uint32_t selector,
                                               bool singleElement) {
    if (copies == 0)
        copies = 1;
    DynamicVertexBuffer* b = new DynamicVertexBuffer();
    if (!b)
        return nullptr;
    b->copies = copies;
    b->blocks = static_cast<DynamicSlotBlock*>(
        Alloc(sizeof(DynamicSlotBlock) * copies, "ZQGL::DynamicVertexBuffer"));
    if (!b->blocks) {
        // The destructor frees blocks by copies, so the count must be zero when there is no array.
        b->copies = 0;
        delete b;
        return nullptr;
    }
    uint32_t previous = GetFrameCounter() - 1;
    for (uint32_t i = 0; i < copies; ++i) {
        DynamicSlotBlock& block = b->blocks[i];
        block = {previous, 0, kDynamicBlockCapacity, false, {}};
        // Offset 0 is a real position, so -1 marks an index that has no space yet.
        for (int32_t& o : block.offsets)
            o = -1;
    }
    // Starts with room for one element. Outside single-element mode the blocks do not refer to it,
    // and the first Grow appends behind it.
    b->length = elementBytes;
    b->elementBytes = elementBytes;
    b->stride = stride;
    b->verticesPerElement = stride ? elementBytes / stride : 0;
    b->singleElement = singleElement;
    b->usage = usage;
    b->format = format;
    b->selector = selector;
    b->MakeDeviceBuffer(POOL_DEFAULT);
    // Kept only for the one element of single-element mode; it must outlive
    // the buffer there.
    b->Refill(data, elementBytes, 0, singleElement);
    b->slot = Register(gManager.vertexBuffers, gManager.vertexSlots, static_cast<VertexBuffer*>(b));
    return b;
}

void ReleaseDynamicVertexBuffer(DynamicVertexBuffer*& buffer) {
    if (!buffer || --buffer->refCount > 0)
        return;
    // DestroyVertexBuffer takes a reference to a base pointer, which the derived pointer cannot
    // bind to. It clears this copy, so the caller's pointer is cleared separately.
    VertexBuffer* base = buffer;
    DestroyVertexBuffer(base);
    buffer = nullptr;
}

// ---------------------------------------------------------------- index buffers

void IndexBuffer::Refill(const void* data, uint32_t bytes) {
    // Discard lets the driver supply fresh memory instead of waiting for the device to finish with
    // the old indices. Indices not written here are undefined afterwards.
    FillIndices(this, data, bytes, LOCK_DISCARD);
    // Kept by pointer. RestoreDeviceBuffers reads the buffer's full length from it, so the memory
    // must stay alive and be at least that long.
    retained = data;
}

IndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t selector, uint32_t usage) {
    IndexBuffer* b = new IndexBuffer();
    if (!b)
        return nullptr;
    b->length = length;
    b->usage = usage;
    b->selector = selector;
    MakeIndexDevice(b);
    b->slot = Register(gManager.indexBuffers, gManager.indexSlots, b);
    return b;
}

IndexBuffer* CreateFilledIndexBuffer(uint32_t length, const void* data, uint32_t usage,
                                     uint32_t selector) {
    IndexBuffer* b = CreateIndexBuffer(length, selector, usage);
    if (b) {
        FillIndices(b, data, length, 0);
        b->retained = data;
    }
    return b;
}

// Index buffers are not reference counted here: one call destroys the object for all its users.
void DestroyIndexBuffer(IndexBuffer*& buffer) {
    if (!buffer)
        return;
    if (buffer->deviceBuffer)
        buffer->deviceBuffer->Release();
    buffer->deviceBuffer = nullptr;
    ForgetIndices(buffer);
    Unregister(gManager.indexBuffers, gManager.indexSlots, buffer);
    delete buffer;
    buffer = nullptr;
}

// ---------------------------------------------------------------- the manager

namespace BufferManager {

// Must run before buffers are created, since those made earlier get no slot. A second call is
// ignored, along with its sizes, until Shutdown.
void Init(uint32_t vertexSlots, uint32_t indexSlots) {
    if (gManager.initialised)
        return;
    gManager.vertexBuffers = static_cast<VertexBuffer**>(
        Alloc(sizeof(VertexBuffer*) * vertexSlots, "ZQGL::BufferManager::mVertexBufferArray"));
    gManager.indexBuffers = static_cast<IndexBuffer**>(
        Alloc(sizeof(IndexBuffer*) * indexSlots, "ZQGL::BufferManager::mIndexBufferArray"));
    // A table that could not be allocated counts as having no slots, so the loops over it do
    // nothing and Register returns -1.
    gManager.vertexSlots = gManager.vertexBuffers ? vertexSlots : 0;
    gManager.indexSlots = gManager.indexBuffers ? indexSlots : 0;
    for (uint32_t i = 0; i < gManager.vertexSlots; ++i)
        gManager.vertexBuffers[i] = nullptr;
    for (uint32_t i = 0; i < gManager.indexSlots; ++i)
        gManager.indexBuffers[i] = nullptr;
    gManager.initialised = true;
}

// Destroys the registered buffers whoever still holds them, so pointers kept elsewhere are
// dangling afterwards.
void Shutdown() {
    if (!gManager.initialised)
        return;
    for (uint32_t i = 0; i < gManager.indexSlots; ++i)
        if (IndexBuffer* b = gManager.indexBuffers[i])
            DestroyIndexBuffer(b);
    for (uint32_t i = 0; i < gManager.vertexSlots; ++i)
        if (VertexBuffer* b = gManager.vertexBuffers[i]) {
            // Forces the next release to be the last. Passing kStreamCount names no stream, as
            // DestroyVertexBuffer searches them all anyway.
            b->refCount = 1;
            ReleaseVertexBuffer(b, kStreamCount);
        }
    Free(gManager.vertexBuffers, sizeof(VertexBuffer*) * gManager.vertexSlots);
    Free(gManager.indexBuffers, sizeof(IndexBuffer*) * gManager.indexSlots);
    // Clears the initialised flag too, so Init can run again.
    gManager = {};
}

bool IsInitialised() {
    return gManager.initialised;
}

// Direct3D refuses to reset a device while default-pool resources exist, so this has to come
// before the reset. The objects keep their slots, lengths and retained pointers for
// RestoreDeviceBuffers.
void ReleaseDeviceBuffers() {
    for (uint32_t i = 0; i < gManager.vertexSlots; ++i)
        if (VertexBuffer* b = gManager.vertexBuffers[i])
            b->ReleaseDevice();
    for (uint32_t i = 0; i < gManager.indexSlots; ++i)
        if (IndexBuffer* b = gManager.indexBuffers[i]) {
            if (b->deviceBuffer)
                b->deviceBuffer->Release();
            b->deviceBuffer = nullptr;
        }
    ClearStreamCache();
    ClearIndexCache();
}

void RestoreDeviceBuffers() {
    for (uint32_t i = 0; i < gManager.vertexSlots; ++i)
        if (VertexBuffer* b = gManager.vertexBuffers[i])
            b->Restore();
    for (uint32_t i = 0; i < gManager.indexSlots; ++i)
        if (IndexBuffer* b = gManager.indexBuffers[i]) {
            if (b->deviceBuffer)
                b->deviceBuffer->Release();
            b->deviceBuffer = nullptr;
            MakeIndexDevice(b);
            // With no retained data this does nothing, and the new buffer's contents stay
            // undefined until the next Refill.
            FillIndices(b, b->retained, b->length, 0);
        }
}

uint32_t VertexBufferCount() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < gManager.vertexSlots; ++i)
        n += gManager.vertexBuffers[i] != nullptr;
    return n;
}

uint32_t IndexBufferCount() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < gManager.indexSlots; ++i)
        n += gManager.indexBuffers[i] != nullptr;
    return n;
}

} // namespace BufferManager

// ---------------------------------------------------------------- shaders

namespace {

// Walks both token lists up to the end token 0xFFFFFFFF, which each must contain. Two null
// declarations are equal; null and non-null are not.
bool SameDeclaration(const uint32_t* a, const uint32_t* b) {
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0xFFFFFFFFu)
            return true;
    }
}

bool SameFunction(const VertexShader* v, const uint32_t* function, uint32_t count) {
    // The negations compare presence: both functions must exist or both be missing.
    if (v->functionCount != count || !v->function != !function)
        return false;
    return !count || std::memcmp(v->function, function, sizeof(uint32_t) * count) == 0;
}

// Returns 0 when no shader could be made, and the rest of the code reads a zero handle as none.
uint32_t CreateDeviceVertexShader(const VertexShader* v) {
    sys::GfxDevice* device = GetD3DDevice();
    // A declaration without a function is processed by the fixed pipeline.
    if (!device || (!v->function && !v->declaration))
        return 0;
    // The device's processing mode is switched to match the usage flag before the shader is
    // created with it.
    bool software = !Device::HasHardwareVertexShaders();
    if (Device* current = GetCurrentDevice())
        current->SetSoftwareVertexProcessing(software);
    uint32_t handle = 0;
    if (device->CreateVertexShader(v->declaration, v->function, &handle,
                                   software ? USAGE_SOFTWAREPROCESSING : 0) < 0)
        return 0;
    return handle;
}

template <class T> void LinkHead(T*& head, T* object) {
    object->next = head;
    object->previous = nullptr;
    if (head)
        head->previous = object;
    head = object;
}

// The head is moved only if it is this object, so unlinking one that is in no list leaves the list
// intact.
template <class T> void UnlinkFrom(T*& head, T* object) {
    if (object->previous)
        object->previous->next = object->next;
    else if (head == object)
        head = object->next;
    if (object->next)
        object->next->previous = object->previous;
    object->next = object->previous = nullptr;
}

// Callers unlink the object or zero its handle first; otherwise the search would find the object
// itself and the handle would never be deleted.
template <class T> bool HandleInUse(T* head, uint32_t handle) {
    for (T* o = head; o; o = o->next)
        if (o->handle == handle)
            return true;
    return false;
}

// Old handles of the objects while the device is lost, in list order.
template <class T> struct LostHandles {
    // Shaders beyond this number are not recorded. They are still restored, but each with a device
    // shader of its own.
    static constexpr int kMax = 4096;
    LostHandle entries[kMax];
    int count = 0;
};
LostHandles<VertexShader> gLostVertex;

template <class T> uint32_t LostHandleOf(const LostHandles<T>& lost, const T* object) {
    for (int i = 0; i < lost.count; ++i)
        if (lost.entries[i].object == object)
            return lost.entries[i].handle;
    return 0;
}

} // namespace

VertexShader* VertexShader::Create(const uint32_t* declaration, const uint32_t* function,
                                   uint32_t count) {
    VertexShader* v = new VertexShader();
    if (!v)
        return nullptr;
    // Declaration and function are kept by pointer and read again after a device loss, so they
    // must live as long as this object.
    v->declaration = declaration;
    v->function = function;
    v->functionCount = count;
    int32_t sharers = 0;
    // An equal shader in the list lends its handle, which saves a device shader. The count set
    // below covers this object and the sharers found; Release goes by the list instead.
    for (VertexShader* o = gVertexShaders; o; o = o->next)
        if (!o->isFormat && o->handle && SameDeclaration(o->declaration, declaration) &&
            SameFunction(o, function, count)) {
            v->handle = o->handle;
            ++sharers;
        }
    if (sharers)
        v->refCount = sharers + 1;
    else
        v->handle = CreateDeviceVertexShader(v);
    LinkHead(gVertexShaders, v);
    return v;
}

VertexShader* VertexShader::CreateFormat(uint32_t format) {
    VertexShader* v = new VertexShader();
    if (!v)
        return nullptr;
    v->isFormat = true;
    // Direct3D takes a vertex format code in place of a shader handle. No device object stands
    // behind it, so format entries are skipped when handles are deleted or restored.
    v->handle = format;
    LinkHead(gVertexShaders, v);
    return v;
}

void VertexShader::Release() {
    UnlinkFrom(gVertexShaders, this);
    if (!isFormat && handle && !HandleInUse(gVertexShaders, handle))
        if (sys::GfxDevice* device = GetD3DDevice())
            device->DeleteVertexShader(handle);
    delete this;
}

PixelShader* PixelShader::Create(const uint32_t* function) {
    PixelShader* p = new PixelShader();
    if (!p)
        return nullptr;
    p->function = function;
    sys::GfxDevice* device = GetD3DDevice();
    if (function && device && device->CreatePixelShader(function, &p->handle) < 0)
        p->handle = 0;
    LinkHead(gPixelShaders, p);
    return p;
}

void PixelShader::Release() {
    UnlinkFrom(gPixelShaders, this);
    if (handle && !HandleInUse(gPixelShaders, handle)) {
        // Unbinds the shader before it is deleted, so the cache does not keep a dead handle.
        if (GetPixelShader() == handle)
            StateClearPixelShader();
        if (sys::GfxDevice* device = GetD3DDevice())
            device->DeletePixelShader(handle);
    }
    delete this;
}

void ReleaseVertexShaders() {
    sys::GfxDevice* device = GetD3DDevice();
    gLostVertex.count = 0;
    for (VertexShader* v = gVertexShaders; v; v = v->next) {
        if (v->isFormat || !v->handle)
            continue;
        // Recorded before the handle is zeroed, because equal old handles are how
        // RestoreVertexShaders recognises sharers.
        if (gLostVertex.count < gLostVertex.kMax)
            gLostVertex.entries[gLostVertex.count++] = {v, v->handle};
        uint32_t handle = v->handle;
        // Zeroing first makes the last holder do the deleting. If two shaders share handle 5, the
        // first finds the second still holding it, and the second finds nobody and deletes it
        // once.
        v->handle = 0;
        if (device && !HandleInUse(gVertexShaders, handle))
            device->DeleteVertexShader(handle);
    }
}

void RestoreVertexShaders() {
    for (VertexShader* v = gVertexShaders; v; v = v->next) {
        // A handle that is already set came from an earlier sharer in this pass, so no second
        // device shader is made.
        if (v->isFormat || (!v->function && !v->declaration) || v->handle)
            continue;
        uint32_t old = LostHandleOf(gLostVertex, v);
        v->handle = CreateDeviceVertexShader(v);
        // Its old sharers take the same new shader.
        for (VertexShader* o = v->next; o && old; o = o->next)
            if (!o->isFormat && !o->handle && LostHandleOf(gLostVertex, o) == old)
                o->handle = v->handle;
    }
    gLostVertex.count = 0;
}

void ReleasePixelShaders() {
    sys::GfxDevice* device = GetD3DDevice();
    for (PixelShader* p = gPixelShaders; p; p = p->next) {
        if (!p->handle)
            continue;
        uint32_t handle = p->handle;
        p->handle = 0;
        if (device && !HandleInUse(gPixelShaders, handle))
            device->DeletePixelShader(handle);
    }
    // The cached binding refers to a handle that no longer exists.
    StateClearPixelShader();
}

void RestorePixelShaders() {
    sys::GfxDevice* device = GetD3DDevice();
    // Each shader gets its own new handle. A failed one stays at 0, so a later pass tries it
    // again.
    for (PixelShader* p = gPixelShaders; p; p = p->next)
        if (p->function && !p->handle && device &&
            device->CreatePixelShader(p->function, &p->handle) < 0)
            p->handle = 0;
}

// Format entries are counted too, as they sit in the same list.
uint32_t VertexShaderCount() {
    uint32_t n = 0;
    for (VertexShader* v = gVertexShaders; v; v = v->next)
        ++n;
    return n;
}

uint32_t PixelShaderCount() {
    uint32_t n = 0;
    for (PixelShader* p = gPixelShaders; p; p = p->next)
        ++n;
    return n;
}

} // namespace ZQGL

// Device vertex and index buffers and shader objects. The buffer manager keeps
// every buffer in a slot so that all can be given up when the device is lost
// and rebuilt from their retained data after the reset; shaders are shared by
// reference counts. Main thread only.
#pragma once

#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdint>

namespace ZQGL {

// Library objects live in memory from the library's hooks.
struct HookAllocated {
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory, std::size_t size);
};

class VertexBuffer : public HookAllocated {
public:
    virtual ~VertexBuffer();
    // Gives up the device buffer (device loss).
    virtual void ReleaseDevice();
    // Makes the device buffer again and refills it from the retained data.
    virtual void Restore();

    // Copies bytes of data from offset 0; data becomes the retained data when
    // keep is set (data that outlives the buffer), else nothing is retained.
    void Refill(const void* data, uint32_t bytes, uint32_t lockFlags, bool keep = true);
    // A null pointer and a failure when the device buffer is missing.
    sys::GfxResult Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t flags);
    sys::GfxResult Unlock();

    sys::GfxVertexBuffer* deviceBuffer = nullptr;
    uint32_t bytesFilled = 0;
    uint32_t length = 0;            // bytes
    uint32_t stride = 0;            // bytes per vertex
    const void* retained = nullptr; // source data, owned by the object file that supplied it
    uint32_t usage = 0;             // device usage, 0x10 added for software processing
    uint32_t format = 0;            // vertex format code, 0 for a shader stream
    int32_t refCount = 1;
    int32_t slot = -1;     // in the manager's array, -1 when not registered
    uint32_t selector = 0; // vertex-processing selector it was made with

    // Creates the device buffer for the stored length, usage and format.
    void MakeDeviceBuffer(uint32_t pool);
};

constexpr int kDynamicBlockCapacity = 128;

struct DynamicSlotBlock {
    uint32_t frame; // frame number the counts belong to
    uint32_t used;  // elements handed out in that frame
    uint32_t capacity;
    bool dirty;                             // the offsets need the data written again
    int32_t offsets[kDynamicBlockCapacity]; // -1 = none yet
};

class DynamicVertexBuffer : public VertexBuffer {
public:
    ~DynamicVertexBuffer() override;
    void ReleaseDevice() override;
    void Restore() override;

    // Hands out the next element of this frame locked for writing (the caller
    // unlocks); returns the element's base vertex index. Data fills elements
    // that are new or dirty and is not kept.
    uint32_t Use(uint8_t** pointer, const void* data);
    // One element more at the end, data copied into it; its byte offset.
    uint32_t Grow(const void* data);

    uint32_t elementCount = 0; // elements handed out
    uint32_t usesThisFrame = 0;
    uint32_t elementBytes = 0;
    uint32_t verticesPerElement = 0;
    uint32_t copies = 1;
    bool singleElement = false;
    DynamicSlotBlock* blocks = nullptr; // one per copy
};

class IndexBuffer : public HookAllocated {
public:
    // Refills with a discarding lock; data becomes the retained data.
    void Refill(const void* data, uint32_t bytes);

    sys::GfxIndexBuffer* deviceBuffer = nullptr;
    uint32_t reserved = 0;
    uint32_t length = 0; // bytes of 16-bit indexes
    uint32_t usage = 0;
    const void* retained = nullptr;
    int32_t slot = -1;
    uint32_t selector = 0;
};

namespace BufferManager {
// A second call keeps the first arrays.
void Init(uint32_t vertexSlots, uint32_t indexSlots);
void Shutdown();
bool IsInitialised();
void ReleaseDeviceBuffers();
void RestoreDeviceBuffers();
// Registered buffers (tests, diagnostics).
uint32_t VertexBufferCount();
uint32_t IndexBufferCount();
} // namespace BufferManager

// Whether buffers for that vertex-processing selector are made for software processing.
bool NeedsSoftwareProcessing(uint32_t selector);
// Selector 0: a shader stream (needs hardware vertex shaders); otherwise a
// fixed-function stream (needs hardware transform and lighting). Without the
// hardware a buffer is made for software processing.
VertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t stride, uint32_t usage, uint32_t format,
                                 uint32_t selector, uint32_t sizeOverride);
VertexBuffer* CreateFilledVertexBuffer(uint32_t length, uint32_t stride, uint32_t usage,
                                       uint32_t format, const void* data, uint32_t selector);
// Drops one reference (a sharer first gives up the retained data); the last
// destroys the buffer and clears the reference.
void ReleaseVertexBuffer(VertexBuffer*& buffer, uint32_t stream);
DynamicVertexBuffer* CreateDynamicVertexBuffer(uint32_t copies, uint32_t elementBytes,
                                               uint32_t stride, uint32_t usage, uint32_t format,
                                               const void* data, uint32_t selector,
                                               bool singleElement);
void ReleaseDynamicVertexBuffer(DynamicVertexBuffer*& buffer);
IndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t selector, uint32_t usage);
IndexBuffer* CreateFilledIndexBuffer(uint32_t length, const void* data, uint32_t usage,
                                     uint32_t selector);
void DestroyIndexBuffer(IndexBuffer*& buffer);

class VertexShader : public HookAllocated {
public:
    // Shares the device shader of an existing object with equal declaration
    // and function tokens; null when there is no memory.
    static VertexShader* Create(const uint32_t* declaration, const uint32_t* function,
                                uint32_t count);
    static VertexShader* CreateFormat(uint32_t format);
    // Drops this object; the device shader goes with its last user.
    void Release();

    const uint32_t* declaration = nullptr;
    const uint32_t* function = nullptr;
    uint32_t functionCount = 0;
    bool isFormat = false;
    uint32_t handle = 0;
    int32_t refCount = 1;
    VertexShader* next = nullptr;
    VertexShader* previous = nullptr;
};

class PixelShader : public HookAllocated {
public:
    // Null tokens: the object that stands for no pixel shader.
    static PixelShader* Create(const uint32_t* function);
    void Release();

    uint32_t handle = 0;
    const uint32_t* function = nullptr;
    int32_t refCount = 1;
    PixelShader* next = nullptr;
    PixelShader* previous = nullptr;
};

void ReleaseVertexShaders();
void RestoreVertexShaders();
void ReleasePixelShaders();
void RestorePixelShaders();
// Objects in the lists (tests, diagnostics).
uint32_t VertexShaderCount();
uint32_t PixelShaderCount();

} // namespace ZQGL

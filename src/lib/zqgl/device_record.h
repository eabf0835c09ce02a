// The graphics library's device record and start-up: settings the host gives
// before start-up, bringing the library up and down, and the list of render
// contexts with the current device, texture render context and render context.
#pragma once

#include "lib/platform/math/matrix.h"
#include "sys/gfx_device.h"

#include <cstdint>
#include <memory>

namespace ZQGL {

class Device;
class RenderContext;
class TextureRenderContext;

class DeviceRecord {
public:
    // Makes itself the library's record and detects the processor.
    DeviceRecord();
    ~DeviceRecord();

    void SetVertexBufferSlots(uint32_t n) { vertexBufferSlots = n; }
    uint32_t GetVertexBufferSlots() const { return vertexBufferSlots; }
    void SetIndexBufferSlots(uint32_t n) { indexBufferSlots = n; }
    uint32_t GetIndexBufferSlots() const { return indexBufferSlots; }
    uint32_t GetFontBatchSize() const { return fontBatchSize; }
    void SetWindowed(bool on) { windowed = on; }
    bool IsWindowed() const { return windowed; }

    // A new PC device at the head of the list; it becomes the current device and
    // render context. Null when there is no memory.
    Device* CreateDevice();
    // A new texture render context at the head of the list (not made current).
    TextureRenderContext* CreateTextureRenderContext();
    // Unlinks and destroys a context; the current render context is cleared if it was that one.
    void RemoveRenderContext(RenderContext* context);
    // As RemoveRenderContext; the first PC device left becomes the current device.
    void DestroyDevice(Device* device);
    void DeleteTextureRenderContext(TextureRenderContext* context);

    DeviceRecord* self;
    uint32_t capacities[2] = {16384, 16384};
    uint32_t vertexBufferSlots = 255;
    uint32_t indexBufferSlots = 255;
    uint32_t fontBatchSize = 1024; // characters per font batch
    bool windowed = false;         // decides which capability record is used
    RenderContext* contexts = nullptr;
    bool initialised = false;

private:
    void Unlink(RenderContext* context);
};

DeviceRecord* GetDeviceRecord();

// Starts the library: the graphics system (the one installed, else the backend
// the environment chooses) and the capability record. False when either is
// missing.
bool InitDevice();
void ShutdownDevice();
// The graphics system InitDevice will use instead of making one (tests, tools).
void InstallGfxSystem(std::unique_ptr<sys::GfxSystem> system);
sys::GfxSystem* GetD3D();

void SetCurrentDevice(Device* device);
void SetTextureRenderContext(TextureRenderContext* context);
Device* GetCurrentDevice();
TextureRenderContext* GetTextureRenderContext();
RenderContext* GetCurrentRenderContext();

const CFMatrix4& GetIdentityMatrix();
// Rows (a.x, 0, 0, 0), (0, a.y, 0, 0), (0, 0, a.z, 0), (b - a, 1).
void SetScaleOffsetMatrix(const CFVector4& a, const CFVector4& b);
const CFMatrix4& GetScaleOffsetMatrix();

} // namespace ZQGL

namespace DeviceExtension {
// The old name of DeviceRecord::DeleteTextureRenderContext; tells once that it
// is deprecated.
void DeleteTextureRenderContext(ZQGL::TextureRenderContext* context);
} // namespace DeviceExtension

/*
 * Keeps the library's global state: the device record, the graphics system, and the current
 * device, texture context and render context. A DeviceRecord must exist before InitDevice, which
 * registers the built-in types, takes over the installed graphics system or makes one, and then
 * asks for the capabilities. Contexts hang in one linked list headed in the record, and removing
 * one also clears the current pointers that refer to it. ShutdownDevice takes the types, symbols
 * and contexts down first and releases the graphics system last.
 */
#include "lib/zqgl/device_record.h"

#include "lib/platform/core/cpu.h"
#include "lib/zqgl/builtin_methods.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/render_method_constants.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"
#include "sys/gfx_backend.h"

#include <string>

namespace ZQGL {

namespace {

// Not owned: the constructor of DeviceRecord sets it and the destructor clears it.
DeviceRecord* gRecord = nullptr;
std::unique_ptr<sys::GfxSystem> gD3D;
// Holds a system handed over by InstallGfxSystem until InitDevice moves it into gD3D.
std::unique_ptr<sys::GfxSystem> gInstalled;
Device* gCurrentDevice = nullptr;
TextureRenderContext* gCurrentTexture = nullptr;
// Either the current device or the current texture context, whichever was set last.
RenderContext* gCurrentContext = nullptr;
CFMatrix4 gIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
CFMatrix4 gScaleOffset(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

} // namespace

// The newest record wins. Destroying it later leaves no record at all; an older one does not come
// back.
DeviceRecord::DeviceRecord() : self(this) {
    gRecord = this;
    CPU_detect();
}

// The test keeps a newer record in place when an older one dies. Contexts are not destroyed here,
// so ShutdownDevice, which reaches them through the record, has to run while the record still
// exists.
DeviceRecord::~DeviceRecord() {
    if (gRecord == this)
        gRecord = nullptr;
}

DeviceRecord* GetDeviceRecord() {
    return gRecord;
}

Device* DeviceRecord::CreateDevice() {
    Device* device = new Device(this);
    if (!device)
        return nullptr;
    device->next = contexts;
    contexts = device;
    SetCurrentDevice(device);
    return device;
}

TextureRenderContext* DeviceRecord::CreateTextureRenderContext() {
    TextureRenderContext* context = new TextureRenderContext();
    if (!context)
        return nullptr;
    context->next = contexts;
    contexts = context;
    return context;
}

// Walks the links and not the nodes, so removing the head needs no special case. A context that is
// not in the list changes nothing.
void DeviceRecord::Unlink(RenderContext* context) {
    for (RenderContext** at = &contexts; *at; at = &(*at)->next)
        if (*at == context) {
            *at = context->next;
            context->next = nullptr;
            return;
        }
}

// The current pointers are cleared before the delete. When the current render context goes, the
// current one becomes null and does not fall back to the device.
void DeviceRecord::RemoveRenderContext(RenderContext* context) {
    if (!context)
        return;
    Unlink(context);
    if (gCurrentContext == context)
        gCurrentContext = nullptr;
    // Never leave a current pointer to a destroyed context.
    if (gCurrentDevice == context)
        gCurrentDevice = nullptr;
    if (gCurrentTexture == context)
        gCurrentTexture = nullptr;
    delete context;
}

void DeviceRecord::DestroyDevice(Device* device) {
    // Must be read first, because RemoveRenderContext clears gCurrentDevice. The search below then
    // takes the device nearest the head of the list, which is the newest one left.
    bool wasCurrent = gCurrentDevice == device;
    RemoveRenderContext(device);
    if (wasCurrent) {
        gCurrentDevice = nullptr;
        for (RenderContext* c = contexts; c; c = c->next)
            if (c->kind == kRenderContextDevice) {
                gCurrentDevice = static_cast<Device*>(c);
                break;
            }
    }
}

void DeviceRecord::DeleteTextureRenderContext(TextureRenderContext* context) {
    bool wasCurrent = gCurrentTexture == context;
    RemoveRenderContext(context);
    if (wasCurrent)
        gCurrentTexture = nullptr;
}

void InstallGfxSystem(std::unique_ptr<sys::GfxSystem> system) {
    gInstalled = std::move(system);
}

sys::GfxSystem* GetD3D() {
    return gD3D.get();
}

// The record must exist before the call, otherwise nothing is set up. The registrations come
// before the graphics system, so they are in place even when this returns false because no system
// could be made.
bool InitDevice() {
    DeviceRecord* record = GetDeviceRecord();
    if (!record)
        return false;
    record->initialised = true;
    gIdentity = CFMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    RenderMethodConstants::Publish();
    ViewPortMatrices::RegisterMatrixSymbols();
    CreateFailShape();
    RegisterTARTypes();
    CreateBuiltInMethods();
    // The loader constructs render methods before everything else.
    ObjectTypeRegistry& objects = GetObjectTypeRegistry();
    // The lookups before each registration let InitDevice run again, and keep a constructor
    // registered earlier under the same name.
    if (!objects.FindConstructor("RenderMethod"))
        objects.Register("RenderMethod", RenderMethod::Construct, RenderMethod::Destruct);
    if (!objects.FindConstructor("Model"))
        objects.Register("Model", Model::Construct, Model::Destruct);
    RuntimeAllocRegistry& runtime = GetRuntimeAllocRegistry();
    if (!runtime.FindConstructor("ZQGL::GeoPrimState"))
        runtime.Register("ZQGL::GeoPrimState", GeoPrimStateConstructor, GeoPrimStateDestructor);
    // An installed system replaces one already in use. The move empties gInstalled, so a repeated
    // InitDevice keeps the gD3D it has.
    if (gInstalled) {
        gD3D = std::move(gInstalled);
    } else if (!gD3D) {
        std::string error;
        gD3D =
            sys::CreateGfxSystem(sys::GfxBackendFromEnvironment(sys::GfxBackend::OpenGL), &error);
        if (!gD3D)
            Printf(0, "InitDevice - %s\n", error.c_str());
    }
    return gD3D && Device::GetCaps();
}

void ShutdownDevice() {
    RenderMethod::DestroyBuiltIns();
    RenderMethodConstants::Withdraw();
    ViewPortMatrices::Withdraw();
    ObjectTypeRegistry& objects = GetObjectTypeRegistry();
    for (const char* type : {"ZQGL::TAR", "RenderMethod", "Model", "DataBuffer"})
        objects.Unregister(type);
    RuntimeAllocRegistry& runtime = GetRuntimeAllocRegistry();
    for (const char* type : {"ZQGL::TAR", "ZQGL::GeoPrimState"})
        runtime.Unregister(type);
    GetSymbolPool().Destroy();
    objects.Clear();
    runtime.Clear();
    if (DeviceRecord* record = GetDeviceRecord()) {
        // Each call unlinks the head, which is what ends the loop. The contexts go before gD3D is
        // reset, so GetD3D still answers while they are destroyed.
        while (record->contexts)
            record->RemoveRenderContext(record->contexts);
        record->initialised = false;
    }
    gCurrentDevice = nullptr;
    gCurrentTexture = nullptr;
    DestroyFailShape();
    gD3D.reset();
}

void SetCurrentDevice(Device* device) {
    gCurrentDevice = device;
    gCurrentContext = device;
}

// Null ends texture rendering: the current render context goes back to the current device, which
// may itself be null.
void SetTextureRenderContext(TextureRenderContext* context) {
    gCurrentTexture = context;
    gCurrentContext = context ? static_cast<RenderContext*>(context) : gCurrentDevice;
}

Device* GetCurrentDevice() {
    return gCurrentDevice;
}
TextureRenderContext* GetTextureRenderContext() {
    return gCurrentTexture;
}
RenderContext* GetCurrentRenderContext() {
    return gCurrentContext;
}

const CFMatrix4& GetIdentityMatrix() {
    return gIdentity;
}

// With a = (2, 2, 1) and b = (3, 4, 1) the diagonal is 2, 2, 1, 1 and the last row is (1, 2, 0,
// 1). The w parts of both vectors are ignored.
void SetScaleOffsetMatrix(const CFVector4& a, const CFVector4& b) {
    gScaleOffset =
        CFMatrix4(a.x, 0, 0, 0, 0, a.y, 0, 0, 0, 0, a.z, 0, b.x - a.x, b.y - a.y, b.z - a.z, 1);
}

const CFMatrix4& GetScaleOffsetMatrix() {
    return gScaleOffset;
}

} // namespace ZQGL

namespace DeviceExtension {

// The notice is printed on the first call of the process, while the work is forwarded on each
// call. Without a device record the context is left alone.
void DeleteTextureRenderContext(ZQGL::TextureRenderContext* context) {
    static bool told = false;
    if (!told) {
        told = true;
        ZQGL::Printf(0, "\n----------------------\n");
        ZQGL::Printf(0, "%s has been deprecated\n", "DeviceExtension::DeleteTextureRenderContext");
        ZQGL::Printf(0, "and will be removed in ZQGL %s.  It has been replaced\n", "4.09.00");
        ZQGL::Printf(0, "by %s, so please change\n", "Device::DeleteTextureRenderContext");
        ZQGL::Printf(0, "your code over now so you won't get broken when the old function is "
                        "removed.\n");
        ZQGL::Printf(0, "----------------------\n\n");
    }
    if (ZQGL::DeviceRecord* record = ZQGL::GetDeviceRecord())
        record->DeleteTextureRenderContext(context);
}

} // namespace DeviceExtension

// Device vertex and index buffers as the buffer manager keeps them: the device
// buffer with what is needed to rebuild it after a device loss.
#pragma once

#include "sys/gfx_device.h"

#include <cstdint>

namespace ZQGL {

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;

    sys::GfxVertexBuffer* deviceBuffer = nullptr;
    uint32_t bytesFilled = 0;
    uint32_t length = 0;            // bytes
    uint32_t stride = 0;            // bytes per vertex
    const void* retained = nullptr; // source data, owned by the object file that supplied it
    uint32_t usage = 0;             // device usage, 0x10 added for software processing
    uint32_t format = 0;            // vertex format code, 0 for a shader stream
    int32_t refCount = 1;
};

class IndexBuffer {
public:
    sys::GfxIndexBuffer* deviceBuffer = nullptr;
    uint32_t reserved = 0;
    uint32_t length = 0; // bytes of 16-bit indexes
    uint32_t usage = 0;
    const void* retained = nullptr;
};

} // namespace ZQGL

// Texture access records: how the library samples an image, and the shared,
// reference-counted record that owns the device texture. Render contexts reach
// their target textures through them.
#pragma once

#include "sys/gfx_device.h"

#include <cstdint>

namespace ZQGL {

struct TARPrivate {
    int32_t refCount;              // TARs using it
    uint32_t width;                // pixels
    uint32_t height;               // pixels
    uint32_t mipLevels;            // 1 + extra levels
    uint32_t bitsPerPixel;         //
    uint32_t format;               // device format, 0 = none
    sys::GfxTexture* texture;      // null until created; null again while the device is lost
    sys::GfxSurface* depthSurface; // depth-stencil surface of a depth target, or null
    int32_t paletteNumber;         // -1 = none
    void* shape;                   // the SHAPE image
    void* palette;                 // colour data of its palette attachment, or null
    void* pixels;                  // its pixel data
    uint32_t flags;                // bit 1: allocated on its own
    uint32_t* mpPitch;             // one row pitch per mip level
};

struct TAR {
    uint32_t stage;                  // texture stage 0-5
    uint32_t clampMode;              // last clamp mode set for all axes
    uint32_t clampU, clampV, clampW; // texture address mode per axis (1 wrap .. 5 mirror once)
    uint32_t maxAnisotropy;          //
    uint32_t filterMode;             // magnification and minification filter
    float mipLodBias;                //
    uint32_t mipMode;                // 0 off, 1 point, 2 linear
    TARPrivate* shared;              //
    TAR* self;                       // the record's own address
    uint32_t reserved;
};

} // namespace ZQGL

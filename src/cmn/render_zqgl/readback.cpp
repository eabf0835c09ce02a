/*
 * Copies the device's back buffer into tightly packed RGB bytes: it takes the surface, checks the
 * format, locks it for reading, converts each four-byte pixel to three, then unlocks and releases.
 */
#include "cmn/render_zqgl/readback.h"

#include "lib/cmn/render_zqgl/render.h"
#include "sys/gfx_device.h"

bool RENDER_ReadBackFrame(std::vector<std::uint8_t>* rgb, std::uint32_t* width,
                          std::uint32_t* height) {
    sys::GfxDevice* device = CRender::GetGfxDevice();
    sys::GfxSurface* surface = nullptr;
    if (!rgb || !width || !height || !device ||
        device->GetBackBuffer(0, &surface) != sys::gfx::OK || !surface)
        return false;
    sys::GfxSurfaceDesc desc{};
    sys::GfxLockedRect locked{};
    bool ok = false;
    if (surface->GetDesc(&desc) == sys::gfx::OK &&
        (desc.Format == sys::gfx::FMT_X8R8G8B8 || desc.Format == sys::gfx::FMT_A8R8G8B8) &&
        surface->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
        // The output has no row padding, while source rows are Pitch bytes apart, which may exceed
        // width * 4. In a 640-wide frame pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
        rgb->assign(std::size_t(desc.Width) * desc.Height * 3, 0);
        for (std::uint32_t y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(locked.pBits) +
                              std::size_t(y) * std::size_t(locked.Pitch);
            for (std::uint32_t x = 0; x < desc.Width; ++x) {
                std::uint8_t* out = &(*rgb)[(std::size_t(y) * desc.Width + x) * 3];
                out[0] = row[x * 4 + 2]; // stored B, G, R, X
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4 + 0];
            }
        }
        surface->UnlockRect();
        *width = desc.Width;
        *height = desc.Height;
        ok = true;
    }
    // Reached on failure too, so the surface reference is given back; the outputs change only when
    // ok is true.
    surface->Release();
    return ok;
}

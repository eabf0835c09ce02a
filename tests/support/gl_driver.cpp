/*
 * Gives tests an OpenGL system with no visible window and lets them look at what was drawn.
 * HeadlessGlSystem picks the video driver, silences the leak checker, then makes and drops a tiny
 * device as a trial before handing the system out. The two back buffer readers work on a device
 * the caller already has and share one sequence: get the surface, lock it read-only, copy, unlock,
 * release.
 */
#include "gl_driver.h"

#include "sys/gfx_device.h"
#include "sys/gfx_gl.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <vector>

#if defined(HOCKEY_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

void UseHeadlessVideo() {
    // The last argument 0 keeps a value already in the environment, so a driver chosen outside
    // wins.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// The sanitizer counts these calls per thread, so a true is undone by one false on the same
// thread. Without HOCKEY_ASAN the call does nothing.
void IgnoreGlDriverAllocations(bool ignore) {
#if defined(HOCKEY_ASAN)
    if (ignore)
        __lsan_disable();
    else
        __lsan_enable();
#else
    (void)ignore;
#endif
}

std::uint32_t BackBufferPixel(sys::GfxDevice* device, int x, int y) {
    sys::GfxSurface* back = nullptr;
    if (!device || device->GetBackBuffer(0, &back) < 0)
        return 0xDEADBEEF;
    sys::GfxSurfaceDesc desc{};
    sys::GfxLockedRect locked{};
    std::uint32_t value = 0xDEADBEEF;
    // A point off the buffer reads nothing rather than memory past it.
    if (back->GetDesc(&desc) == sys::gfx::OK && x >= 0 && y >= 0 && std::uint32_t(x) < desc.Width &&
        std::uint32_t(y) < desc.Height &&
        back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
        // Pitch is in bytes and a row may be padded, so the row step is Pitch / 4 pixels, not the
        // width: with Pitch 64, point (3, 2) is element 2 * 16 + 3 = 35. The mask drops the top
        // byte, so no pixel read can equal 0xDEADBEEF.
        value = static_cast<const std::uint32_t*>(
                    locked.pBits)[std::size_t(y) * (locked.Pitch / 4) + std::size_t(x)] &
                0xFFFFFF;
        back->UnlockRect();
    }
    // Reached whether or not the lock worked, while the unlock belongs to a successful lock alone.
    back->Release();
    return value;
}

bool SaveBackBuffer(sys::GfxDevice* device, const std::string& path) {
    sys::GfxSurface* back = nullptr;
    if (!device || device->GetBackBuffer(0, &back) < 0)
        return false;
    sys::GfxSurfaceDesc desc{};
    sys::GfxLockedRect locked{};
    bool saved = false;
    if (back->GetDesc(&desc) == sys::gfx::OK &&
        back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(std::size_t(desc.Width) * desc.Height * 3);
        for (std::uint32_t y = 0; y < desc.Height; ++y)
            for (std::uint32_t x = 0; x < desc.Width; ++x) {
                const std::uint32_t p =
                    static_cast<const std::uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x];
                // PPM wants red, green, blue bytes: 0x00112233 is written as 11 22 33.
                rgb.insert(rgb.end(),
                           {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            }
        back->UnlockRect();
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << desc.Width << " " << desc.Height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        // A path that would not open leaves the stream failed, so it gives false here too.
        saved = bool(out);
    }
    back->Release();
    return saved;
}

std::unique_ptr<sys::GlGfxSystem> HeadlessGlSystem(std::string* why) {
    UseHeadlessVideo();
    // Has to come before Create, or blocks the driver takes while starting would be counted.
    IgnoreGlDriverAllocations(true);
    std::string error;
    std::unique_ptr<sys::GlGfxSystem> gl = sys::GlGfxSystem::Create(&error);
    if (!gl) {
        *why = "no SDL video: " + error;
        return nullptr;
    }
    gl->Windows().RegisterClass("probe");
    const sys::WindowId w =
        gl->Windows().Create("probe", "probe", sys::WindowKind::Hidden, 0, 0, 8, 8);
    sys::GfxPresentParameters pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 8;
    pp.BackBufferFormat = sys::gfx::FMT_X8R8G8B8;
    pp.Windowed = 1;
    sys::GfxDevice* probe = nullptr;
    // A zero window id skips the device call; both failures report the system's last error.
    if (!w || gl->CreateDevice(0, sys::gfx::DEVTYPE_HAL, w, 0, &pp, &probe) < 0) {
        *why = "no OpenGL device: " + std::string(gl->LastError());
        return nullptr;
    }
    // The device goes before the window it was made on, and the window before its class.
    probe->Release();
    gl->Windows().Destroy(w);
    gl->Windows().UnregisterClass("probe");
    return gl;
}

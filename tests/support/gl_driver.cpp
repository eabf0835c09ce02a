#include "gl_driver.h"

#include "sys/gfx_device.h"

#include <cstddef>
#include <cstdlib>

#if defined(HOCKEY_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

void UseHeadlessVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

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
    sys::GfxLockedRect locked{};
    std::uint32_t value = 0xDEADBEEF;
    if (back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
        value = static_cast<const std::uint32_t*>(
                    locked.pBits)[std::size_t(y) * (locked.Pitch / 4) + std::size_t(x)] &
                0xFFFFFF;
        back->UnlockRect();
    }
    back->Release();
    return value;
}

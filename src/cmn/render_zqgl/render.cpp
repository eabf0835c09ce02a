/*
 * Holds the one graphics system the probes share: Init makes it, the queries answer false without
 * it, and Shutdown lets it go.
 */
#include "cmn/render_zqgl/render.h"

#include "sys/gfx_backend.h"

#include <memory>
#include <string>

namespace {
std::unique_ptr<sys::GfxSystem> gSystem;
}

bool CRender::Init(bool) {
    if (gSystem)
        return true;
    std::string error;
    gSystem = sys::CreateGfxSystem(sys::GfxBackendFromEnvironment(sys::GfxBackend::OpenGL), &error);
    // A system with no adapter counts as a failed start. Dropping it keeps IsOpen false and lets a
    // later Init try again.
    if (gSystem && gSystem->GetAdapterCount() == 0)
        gSystem.reset();
    return gSystem != nullptr;
}

void CRender::Shutdown() {
    gSystem.reset();
}

bool CRender::IsOpen() {
    return gSystem != nullptr;
}

bool CRender::IsDisplayModeSupported(int width, int height) {
    if (!gSystem)
        return false;
    std::uint32_t count = gSystem->GetAdapterModeCount(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        sys::GfxDisplayMode mode{};
        if (gSystem->EnumAdapterModes(0, i, &mode) == sys::gfx::OK && int(mode.Width) == width &&
            int(mode.Height) == height)
            return true;
    }
    return false;
}

bool CRender::QueryCapability(int index) {
    return gSystem && index == 0;
}

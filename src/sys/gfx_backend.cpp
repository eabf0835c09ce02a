/*
 * Picks a backend by exact, case-sensitive match on the variable, then builds it; an unset or
 * unrecognised value keeps the caller's choice.
 */
#include "sys/gfx_backend.h"

#include "sys/gfx_gl.h"
#include "sys/gfx_null.h"

#include <cstdlib>
#include <cstring>

namespace sys {

GfxBackend GfxBackendFromEnvironment(GfxBackend fallback) {
    const char* value = std::getenv("HOCKEY_GFX");
    if (!value)
        return fallback;
    if (std::strcmp(value, "null") == 0)
        return GfxBackend::Null;
    if (std::strcmp(value, "gl") == 0)
        return GfxBackend::OpenGL;
    return fallback;
}

std::unique_ptr<GfxSystem> CreateGfxSystem(GfxBackend backend, std::string* error) {
    if (backend == GfxBackend::Null) {
        auto system = std::make_unique<NullGfxSystem>();
        system->keepLog = false;
        return system;
    }
    // Values other than Null end here, the one path that is given `error`.
    return GlGfxSystem::Create(error);
}

} // namespace sys

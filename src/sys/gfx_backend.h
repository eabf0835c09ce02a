// Which graphics backend a run uses: the environment variable HOCKEY_GFX
// ("null" or "gl") overrides the caller's default.
#pragma once

#include "sys/gfx_device.h"

#include <memory>
#include <string>

namespace sys {

enum class GfxBackend { Null, OpenGL };

GfxBackend GfxBackendFromEnvironment(GfxBackend fallback);
// Null, with the reason in `error`, when the backend cannot start.
std::unique_ptr<GfxSystem> CreateGfxSystem(GfxBackend backend, std::string* error);

} // namespace sys

// The OpenGL 3.3 core graphics backend, through SDL2. The back buffer and its
// depth-stencil buffer are an offscreen framebuffer of the chosen formats,
// copied to the window at presentation: mode changes only resize it, so the
// context is never lost (the device never reports loss), and headless runs
// (SDL's offscreen driver on Mesa) can read the pixels back. It reports adapter
// identity 0, so no vendor quirk applies to it.
#pragma once

#include "sys/gfx_device.h"

#include <memory>
#include <string>

namespace sys {

class GlGfxSystem : public GfxSystem {
public:
    // Null, with the reason in `error`, when SDL's video cannot start.
    static std::unique_ptr<GlGfxSystem> Create(std::string* error);
    // Why the last device creation or reset failed.
    virtual const std::string& LastError() const = 0;
    // A run that looks at only some of its frames (screenshots of an
    // offscreen window) may say that nobody sees the others: the drawing code
    // then skips what only feeds the device, as on a null device.
    void SetOutputSeen(bool seen) { seen_ = seen; }
    bool ShowsOutput() override { return seen_; }

private:
    bool seen_ = true;
};

} // namespace sys

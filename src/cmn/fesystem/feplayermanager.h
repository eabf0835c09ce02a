// The front end's 3D players. Only the draw call of the preview exists so
// far: the preview itself (its models, lights and loads) comes later, and
// until then a preview draws nothing.
#pragma once

#include <cstdint>

class FEPlayerManager {
public:
    // Draws the preview held in the object's resource handle.
    static void Render(std::uintptr_t preview);
    // Previews asked to draw since start (diagnostics, tests).
    static std::uint32_t RenderCount();
};

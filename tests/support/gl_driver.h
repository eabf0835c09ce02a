// Tests of the OpenGL backend run Mesa's software driver headless. It keeps
// blocks from its start-up and first draws until the process ends, out of the
// leak checker's sight once it is unloaded; they are not ours to free, so the
// checker looks away while a device lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sys {
class GfxDevice;
class GlGfxSystem;
} // namespace sys

// Uses SDL's offscreen video driver unless the caller chose another.
void UseHeadlessVideo();
void IgnoreGlDriverAllocations(bool ignore);
// Pixel (x, y) of the device's back buffer, counted from the top, as
// 0x00RRGGBB; 0xDEADBEEF when it cannot be read or lies off the buffer.
std::uint32_t BackBufferPixel(sys::GfxDevice* device, int x, int y);
// The whole back buffer as a binary PPM at path (a test's artefact); false
// when it cannot be read or written.
bool SaveBackBuffer(sys::GfxDevice* device, const std::string& path);
// The OpenGL system on SDL's offscreen video with the driver's allocations
// out of the leak checker's sight, once a probe device could be made on it;
// null with the reason when the machine has none.
std::unique_ptr<sys::GlGfxSystem> HeadlessGlSystem(std::string* why);

// The render layer: one static interface over the graphics device through
// which the shell opens the device, applies the game's display mode, opens
// and closes frames, asks about the screen and draws immediate quads.
#pragma once

#include <cstdint>

struct CFMatrix4;
class CTexture;

namespace sys {
class GfxSystem;
class GfxDevice;
} // namespace sys

// A corner of an immediate quad: x, y, z in the space the matrix maps to
// screen pixels (or screen pixels when there is no matrix).
struct RenderPoint {
    float x, y, z;
};
struct RenderTexCoord {
    float u, v;
};

class CRender {
public:
    // Opens the graphics system of the backend chosen by HOCKEY_GFX; true on
    // success and when it is open already.
    static bool Init(bool fullscreen);
    // Closes the device and the graphics system.
    static void Shutdown();
    static bool IsOpen();
    // True when the adapter lists a display mode of that size.
    static bool IsDisplayModeSupported(int width, int height);
    // Index 0 is always true on an open device; no other capability is
    // known yet.
    static bool QueryCapability(int index);

    // Applies the game's display mode on the main window: makes the device
    // the first time, resets it later. Also hands the size to the software
    // blits for clipping. The last argument is not read. False when the
    // device could not be made or reset; the screen size is stored anyway.
    static bool InitMode(float width, float height, int bitDepth, bool fullscreen, int ignored);

    // Frames: begin opens the device's scene (when callDevice) and puts every
    // render state back to its default; end closes the scene and presents.
    static void BeginFrame(bool callDevice);
    static void EndFrame(bool callDevice);
    static bool IsInFrame();

    static float GetScreenWidth();
    static float GetScreenHeight();
    static int GetScreenHeightInt();

    // Render states 0-10 (0 depth write, 1 depth test method, 2 alpha blend
    // mode, 4 view-port helper mode...). Applies the value; the stacks of
    // RENDERSTATE_Push and RENDERSTATE_Pop decide when to call it.
    static void SetRenderState(int type, int value);

    // Immediate drawing, inside a frame only. Colours are 0xAARRGGBB; the
    // matrix maps the points to screen pixels, none means they are pixels.
    static void DrawQuad(const RenderPoint points[4], const std::uint32_t colours[4],
                         const CFMatrix4* matrix);
    static void DrawRect(float x, float y, float width, float height, float z, std::uint32_t colour,
                         const CFMatrix4* matrix);
    static void DrawTexturedQuad(const RenderPoint points[4], const RenderTexCoord uvs[4],
                                 const std::uint32_t colours[4], CTexture* texture,
                                 const CFMatrix4* matrix);

    // The graphics system and device, null while closed (tests read the
    // null backend's log through them).
    static sys::GfxSystem* GetSystem();
    static sys::GfxDevice* GetDevice();
    // Hands in the graphics system Init will use instead of making one.
    static void InstallSystem(sys::GfxSystem* system);
};

// The render layer's device start-up, as far as the shell's probes need it:
// open, ask about display sizes and capabilities, close.
#pragma once

class CRender {
public:
    // Opens the graphics system of the backend chosen by HOCKEY_GFX; true on
    // success.
    static bool Init(bool fullscreen);
    static void Shutdown();
    static bool IsOpen();
    // True when the adapter lists a display mode of that size.
    static bool IsDisplayModeSupported(int width, int height);
    // Index 0 is always true on an open device; no other capability is
    // known yet.
    static bool QueryCapability(int index);
};

// What the graphics device needs of the windowing system: window classes, its own
// window (created, moved, shown, destroyed), the message pump and a close request.
// Every backend of the graphics system brings one host; the window services grow
// from this seam.
#pragma once

#include <cstdint>

namespace sys {

// 0 is no window.
using WindowId = uint32_t;

// A position that lets the windowing system place the window.
constexpr int kWindowDefaultPos = INT32_MIN;

enum class WindowKind : uint32_t {
    FullScreenPopup = 0, // borderless, topmost, covers the screen
    Overlapped = 1,      // ordinary framed window
    Hidden = 2,          // never shown (capability probing)
};

enum class WindowShow : uint32_t { Show = 0, Minimize = 1, Restore = 2, Hide = 3 };

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Window classes exist so that a device can fail its mode set the way it
    // would when the class cannot be registered; registering a name twice fails.
    virtual bool RegisterClass(const char* name) = 0;
    virtual bool UnregisterClass(const char* name) = 0;

    // Sizes are client sizes. Returns 0 when the class is not registered or the
    // window cannot be made.
    virtual WindowId Create(const char* className, const char* title, WindowKind kind, int x, int y,
                            int width, int height) = 0;
    virtual void Destroy(WindowId window) = 0;
    virtual void SetBounds(WindowId window, int x, int y, int width, int height) = 0;
    virtual void Show(WindowId window, WindowShow how) = 0;
    virtual void Focus(WindowId window) = 0;
    virtual bool IsWindow(WindowId window) const = 0;
    virtual void ScreenSize(int* width, int* height) const = 0;

    // Dispatches one pending message; false when the queue was empty.
    virtual bool PumpOne() = 0;
    // Asks the window to close (the owner sees it through CloseRequested).
    virtual void PostClose(WindowId window) = 0;
    virtual bool CloseRequested(WindowId window) const = 0;
};

} // namespace sys

// The null graphics backend: no pixels, every call written to one log (system,
// windows and device in the order they happen), and every answer scriptable:
// adapter identity, caps, modes, format checks, device creation, loss, reset and
// validation. It runs headless and carries the unit tests of the graphics code.
#pragma once

#include "sys/gfx_device.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sys {

struct NullGfxScript {
    NullGfxScript();

    GfxAdapterIdentifier identifier; // vendor and device 0 unless a test injects some
    GfxCaps caps;                    // a hardware T&L adapter by default
    GfxDisplayMode desktop;          // 1024 x 768 X8R8G8B8
    std::vector<GfxDisplayMode> modes;
    // (display, back buffer) pairs that full-screen CheckDeviceType accepts;
    // windowed checks accept a display format equal to the desktop's.
    std::vector<std::pair<uint32_t, uint32_t>> fullScreenPairs;
    std::set<uint32_t> depthFormats;   // CheckDeviceFormat with USAGE_DEPTHSTENCIL
    std::set<uint32_t> depthMismatch;  // CheckDepthStencilMatch fails for these
    std::set<uint32_t> textureFormats; // CheckDeviceFormat for any other usage
    uint64_t videoMemory = 64u << 20;

    // Queued answers; an empty queue answers OK (cooperative level, present,
    // reset, device creation) or one pass (validation).
    std::deque<GfxResult> createResults;
    std::deque<GfxResult> cooperativeLevels;
    std::deque<GfxResult> presentResults;
    std::deque<GfxResult> resetResults;
    std::deque<GfxResult> validateResults;

    int classRegisterFailures = 0; // the next RegisterClass calls that fail
    int pendingMessages = 0;       // messages waiting in the queue
};

class NullGfxSystem final : public GfxSystem {
public:
    NullGfxSystem();
    ~NullGfxSystem() override;

    NullGfxScript script;
    std::vector<std::string> log;
    // Tests read the log; a program's headless match would keep every call
    // of every frame it draws. Without the log nothing sees what is drawn.
    bool keepLog = true;
    // Drawing runs without the log too (fuzzing: every command is reached,
    // none recorded); otherwise a device without the log shows nothing.
    bool drawsUnlogged = false;
    // The vertex-shader constant registers as last set (4 floats each).
    float vertexConstants[256][4] = {};
    // Appends a line to the log (printf-style).
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Memory of at least `bytes` for texture and buffer writes while no log
    // is kept: no one reads them, so every texture and buffer shares it and
    // keeps nothing. Null when `bytes` is larger than the largest texture of
    // the default caps.
    uint8_t* UnreadBytes(size_t bytes);
    // Index of the first line at or after `from` equal to `line`, or -1.
    int Find(const std::string& line, int from = 0) const;
    int Count(const std::string& line) const;

    WindowHost& Windows() override;
    uint32_t GetAdapterCount() override { return 1; }
    GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                   GfxAdapterIdentifier* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter) override;
    GfxResult EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) override;
    GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) override;
    GfxResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                              uint32_t backBufferFormat, bool windowed) override;
    GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                uint32_t usage, uint32_t resourceType, uint32_t format) override;
    GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                     uint32_t targetFormat, uint32_t depthFormat) override;
    GfxResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, GfxCaps* caps) override;
    GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, WindowId focusWindow,
                           uint32_t behaviorFlags, GfxPresentParameters* params,
                           GfxDevice** device) override;
    uint64_t GetVideoMemory() override { return script.videoMemory; }
    bool ShowsOutput() override { return keepLog || drawsUnlogged; }

private:
    class Windows_;
    Windows_* windows_;
    std::unique_ptr<uint8_t[]> unread_;
};

} // namespace sys

// The window background snapshot: two pictures of the front end's loading
// pages, taken before their browsers close, shown while the match loads. A
// cooperative job every 30 ticks paces them: the first picture stays at least
// 3 seconds, the switch to the second waits for the loading code's request,
// and the final wait ends 3 seconds after the last change.
#pragma once

#include "cmn/shell/fehost.h"
#include "sys/gfx_window.h"

#include <cstdint>

struct SHAPE;
class CTexture;

class CWindowSnapshot {
public:
    static constexpr int kPictureSize = 1024;

    // False when one exists already.
    static bool Create();
    static void Destroy();
    static CWindowSnapshot* Get(); // null when there is none

    // Makes the picture of a slot from bottom-up bitmap rows (32-bit pixels
    // blue, green, red, x; 16-bit pixels with rows padded to 4 bytes) as the
    // desktop's colour depth gives them. A bitmap larger than the picture, a
    // bad slot or a failed allocation leaves the slot empty and returns false.
    bool MakeTexture(int slot, const void* pixels, int width, int height, int desktopBits);

    // Photographs a window of the browser host into a slot, always as a
    // 32-bit picture; false (the slot left as it was) when the window cannot
    // be captured or does not fit the picture.
    bool CaptureWindow(int slot, sys::WindowId window);

    void Start();
    void RequestSwitch() { switchRequested_ = 1; }
    // Returns the done flag.
    bool RequestFinish();

    const SHAPE* Picture(int slot) const;
    CTexture* PictureTexture(int slot) const;
    float PictureWidth(int slot) const;
    float PictureHeight(int slot) const;
    int CurrentPicture() const { return current_; }
    bool IsDone() const { return done_ != 0; }

    // The current picture stretched over the whole screen; an empty slot
    // draws nothing.
    void Draw();

    static std::int32_t Task(std::int32_t argument, std::int32_t lateness);

    // The front-end host's capture of the loading pages into the snapshot
    // (made at Begin when there is none yet).
    static FrontEndCapture& LoadingPagesCapture();

private:
    CWindowSnapshot() = default;
    ~CWindowSnapshot();
    void Tick();
    std::int32_t threeSeconds() const;

    float size_[2][2] = {};
    CTexture* picture_[2] = {}; // each owns its image
    std::int32_t current_ = 0;
    std::uint8_t active_ = 0;
    std::uint8_t finishRequested_ = 0;
    std::uint8_t switchRequested_ = 0;
    std::uint8_t done_ = 0;
    std::int32_t nextDue_ = 0;
};

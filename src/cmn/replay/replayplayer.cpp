/*
 * Moves the main replay cursor for the user: seeks, steps, showing, counting and playing first
 * check that the store holds frames, then fit the cursor to the whole recorded window before
 * acting. Mode and speed changes skip that check and go straight through.
 */
#include "cmn/replay/replayplayer.h"

#include "cmn/replay/replay.h"

#include <limits>

namespace {

bool recorded() {
    const DataManager& store = CReplay::Store();
    return store.Exists() && !store.Empty();
}

// The main cursor spans the whole window, its position kept where it can.
ReplayCursor& window() {
    ReplayCursor& c = CReplay::Main();
    DataManager& store = CReplay::Store();
    const std::uint32_t current = c.current;
    c.start = store.Oldest();
    c.end = store.Last();
    bool inside = false;
    std::uint32_t i = c.start;
    // Follows the links from the oldest frame, stopping at the last frame, the head or a missing
    // link, with the count as a bound. A position no longer in the window falls back to the oldest
    // frame.
    for (std::int32_t n = 0; n <= store.Count() && !inside; ++n) {
        inside = i == current;
        if (i == c.end)
            break;
        i = store.Frame(i).Next();
        if (i == REPLAY_NOFRAME || i == store.Head())
            break;
    }
    c.current = inside ? current : c.start;
    return c;
}

} // namespace

void REPLAY_SetMode(std::int32_t mode) {
    CReplay::SetMode(mode);
}

void REPLAY_Seek(std::int32_t time) {
    if (!recorded())
        return;
    ReplayCursor& c = window();
    // Starting from the oldest frame makes the result independent of the old position.
    c.current = c.start;
    // A negative time becomes the largest int32, which no recorded time exceeds.
    c.Seek(time < 0 ? std::numeric_limits<std::int32_t>::max() : time);
}

void REPLAY_SeekFrames(std::int32_t frames) {
    if (!recorded())
        return;
    ReplayCursor& c = window();
    c.current = c.start;
    c.StepForward(frames < 0 ? 0 : frames);
}

void REPLAY_StepForward(std::int32_t frames) {
    if (recorded() && frames > 0)
        window().StepForward(frames);
}

void REPLAY_StepBack(std::int32_t frames) {
    if (recorded() && frames > 0)
        window().StepBack(frames);
}

void REPLAY_Show() {
    if (recorded())
        window().Refresh();
}

std::int32_t REPLAY_CountPlayed() {
    return recorded() ? window().Position() : 0;
}

std::int32_t REPLAY_GetLength() {
    return recorded() ? CReplay::Store().FramesStored() : 0;
}

void REPLAY_SetSpeed(std::int32_t percent) {
    CReplay::Main().speed = float(percent);
}

std::int32_t REPLAY_GetSpeed() {
    return std::int32_t(CReplay::Main().speed);
}

void REPLAY_Play() {
    if (!recorded())
        return;
    ReplayCursor& c = window();
    // Drops leftover hundredths so that playing starts on a whole frame.
    c.fraction = 0;
    c.RestartTimer();
    CReplay::SetMode(4);
}

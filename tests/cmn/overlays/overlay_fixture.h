// The overlays over a scripted match state: the overlay package step run
// on a fresh install tree holding the package archive our writer makes (its
// "Clock.fng" has every object the clock screen looks up, with the scripts it
// runs), so that the factories make the clock's screen, the overlay manager
// on an injected timer, and the game in live play with the replay system live.
#pragma once

#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class FEObject;

class ManualTimer final : public IOverlayTimer {
public:
    std::int32_t Now() override { return now; }
    std::int32_t now = 1000;
};

class ClockSetting final : public IClockDisplaySetting {
public:
    bool ClockDisplay() override { return on; }
    bool on = true;
};

class OverlayFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The install tree's files, written before the step runs.
    virtual void WriteTree();
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // The clock package's object.
    static FEObject* Object(const char* name);
    // The name of the object's current script ("" when none).
    static std::string Script(const char* name);
    // A string object's text.
    static std::string Text(const char* name);
    // Seconds and ticks left on the period clock.
    static void SetClock(int seconds, int ticks = 0);
    static void SetGameState(int state);
    // Advances the timer and runs one manager update.
    void Tick(std::int32_t timerTicks = 3);
    // One frame of the screens.
    static void Frame();

    testsupport::TempDir dir;
    ManualTimer timer;
    ClockSetting setting;
};

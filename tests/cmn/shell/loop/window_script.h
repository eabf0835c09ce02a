// A person at a match's window: key and mouse events pushed as SDL's own,
// so they reach the match only through the program's path (the window's
// events, the key state, the in-game input, the toolkit's poll), and a
// script run one step a frame that waits, within a limit of frames, for
// what its last keys should have done. The window is offscreen, in a child
// process (the GL driver stays out of the test program).
#pragma once

#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"
#include "support/gl_child.h"
#include "support/headless_match.h"

#include "headless_tree.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

inline void PushKey(SDL_Scancode key, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class WindowScript : public HeadlessObserver {
public:
    std::string log;
    int failedStep = -1;

    void TickDone(std::uint32_t tick) override { tick_ = tick; }
    void FrameDone(std::uint32_t) override {
        if (failedStep >= 0)
            return;
        ++frames_;
        if (wait_ > 0) {
            --wait_;
            return;
        }
        if (pending_ != SDL_SCANCODE_UNKNOWN) {
            PushKey(pending_, false);
            pending_ = SDL_SCANCODE_UNKNOWN;
            if (stay_) {
                stay_ = false;
                wait_ = 2;
            } else {
                Next(2);
            }
            return;
        }
        Step(step_);
    }

protected:
    virtual void Step(int step) = 0;
    // What the log says of a step that waited in vain.
    virtual std::string Stuck() { return {}; }

    // Down now, up two frames later; the next step two frames after that.
    void Press(SDL_Scancode key) {
        PushKey(key, true);
        pending_ = key;
        wait_ = 2;
    }
    // Down and up within one frame, as a quick tap or a tool that sends keys
    // gives them: no reading of the key state between them finds the key
    // down. The next step four frames later.
    void Tap(SDL_Scancode key) {
        PushKey(key, true);
        PushKey(key, false);
        Next(4);
    }
    // A press after which the same step runs again.
    void PressAndStay(SDL_Scancode key) {
        Press(key);
        stay_ = true;
    }
    // The same step again after frames frames.
    void Wait(int frames) { wait_ = frames; }
    void GoTo(int step) {
        step_ = step;
        limit_ = 0;
    }
    void Next(int wait) {
        ++step_;
        limit_ = 0;
        wait_ = wait;
    }
    // Waits for cond, at most limit frames; then the run ends.
    bool Until(bool cond, int limit = 300) {
        if (cond) {
            limit_ = 0;
            return true;
        }
        if (++limit_ > limit) {
            log += "stuck at tick " + std::to_string(tick_) + ": " + Stuck() + "\n";
            failedStep = step_;
            testsupport::EndHeadlessRun();
        }
        return false;
    }

    std::uint32_t tick_ = 0;
    int frames_ = 0;

private:
    int step_ = 0;
    int wait_ = 0;
    int limit_ = 0;
    SDL_Scancode pending_ = SDL_SCANCODE_UNKNOWN;
    bool stay_ = false;
};

class WindowTreeTest : public HeadlessTreeTest {
protected:
    // The generated set-up whose home side the keyboard plays; periods of
    // periodSeconds (0 the usual), or one alone.
    static std::shared_ptr<GameData>
    KeyboardAtHome(std::uint32_t seed, std::int32_t periodSeconds = 0, bool onePeriod = false) {
        SetupGenOptions options;
        options.seed = seed;
        options.controller[0] = 0;
        options.periodSeconds = periodSeconds;
        options.onePeriod = onePeriod;
        auto setup = std::make_shared<GameData>();
        return SETUPGEN_Fill(setup.get(), options) ? setup : nullptr;
    }
    // An offscreen window's unpaced run whose frames run on a fixed clock,
    // so that what takes frames takes as many every run.
    HeadlessRun Windowed(std::shared_ptr<const GameData> setup, std::uint32_t seed,
                         std::uint32_t maxTicks, bool draw) {
        HeadlessRun run = testsupport::UnpacedRun(setup, seed, maxTicks);
        run.window = true;
        run.width = draw ? 480 : 320;
        run.height = draw ? 360 : 240;
        run.draw = draw;
        run.fixedFrameClock = true;
        return run;
    }
    // Plays the run in a child with observer watching, then check (result)
    // there; skipped without an OpenGL window. before runs in the child
    // before the program starts (devices a person plugged in).
    template <class Check>
    void InWindow(const HeadlessRun& run, HeadlessObserver* observer, Check check) {
        InWindow(run, observer, check, [] {});
    }
    template <class Check, class Before>
    void InWindow(const HeadlessRun& run, HeadlessObserver* observer, Check check, Before before) {
        const std::string log = user / "window.txt";
        testsupport::InGlChild([&] {
            if (!std::freopen(log.c_str(), "w", stderr))
                return 1;
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("HOME", user.path().c_str(), 1);
            before();
            const HeadlessResult result = PlayInTree(run, observer);
            std::ifstream in(log);
            const std::string out{std::istreambuf_iterator<char>(in), {}};
            if (out.find("--window: no OpenGL window can be made") != std::string::npos)
                return testsupport::kGlChildSkipped;
            check(result);
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
    }
};

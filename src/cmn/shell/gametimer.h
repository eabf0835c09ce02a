// The game timer: the one clock object of a match. The simulation clock
// advances 330 units per tick (9900 per second, 30 ticks per second); the
// display clock runs ahead of it by the real time since the last applied
// controller packet, capped.
#pragma once

#include "lib/platform/threads/timesource.h"

#include <cstdint>

// Set and add only. A set raises the was-set flag and an add clears it; a
// new rate starts again from 0.
class CStoredTimeSource : public CTimeSource {
public:
    void SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay) override;
    void SetTime(std::int32_t t) override;
    void AddTime(std::int32_t t) override;

    std::uint8_t m_wasset = 0;
};

// The platform timer's tick count (120 per second).
class CTickTimeSource : public CTimeSource {
public:
    std::int32_t GetRaw() override;
};

// Milliseconds since the base taken at construction (and at CGameTimer::Init).
class CMillisecondTimeSource : public CTimeSource {
public:
    CMillisecondTimeSource();
    std::int32_t GetRaw() override; // remembers the value read
    // The same reading without remembering it (safe from other threads).
    std::int32_t Now() const;
    void SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay) override;
    void Rebase();

    std::uint32_t m_base;
};

using SpeedCallback = void (*)(float speed);

class CGameTimer {
public:
    static constexpr std::int32_t kUnitsPerSecond = 9900;
    static constexpr std::int32_t kUnitsPerTick = 330;

    void Init();
    void ResetSimTimers();
    void FrameStart();
    // now in milliseconds, -1 = read the millisecond clock.
    void FrameEnd(std::int32_t now);
    void Advance();
    void SetSimTime(std::int32_t t);
    void SaveSimTime();
    void RestoreSimTime();
    void SetSpeedCallback(SpeedCallback callback);
    // Online pacing (the online state's bit 3) allows a larger catch-up; the
    // online layer installs the test.
    void SetOnlinePacingTest(bool (*test)()) { m_onlinepacing = test; }

    std::int32_t m_savedtime = 0;
    std::int32_t m_replay = 0;    // 0 live, 2 while a replay plays back
    std::int32_t m_inputtime = 0; // ms stamp of the last applied controller packet
    std::int32_t m_mspertick = 33;
    std::int32_t m_lastframeend = 0; // ms
    float m_speed = 1.0f;
    SpeedCallback m_speedcallback = nullptr;
    CStoredTimeSource m_sim;
    CStoredTimeSource m_real; // real-time accumulator
    CStoredTimeSource m_display;
    CTickTimeSource m_ticks;
    CMillisecondTimeSource m_ms;
    bool (*m_onlinepacing)() = nullptr;
};

extern CGameTimer g_ZRVTimer;

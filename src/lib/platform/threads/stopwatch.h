// A stopwatch in seconds over the monotonic clock (the time source).
#pragma once

#include <cstdint>

class CStopwatch {
public:
    CStopwatch() { Reset(); }
    virtual ~CStopwatch() = default;

    void Reset();
    void Start();
    void Pause();
    // Adds the time since the last reading (nothing while paused).
    void Tick();

    bool m_paused;
    std::int64_t m_counter; // clock at the last reading, nanoseconds
    float m_previous;       // seconds before the last Tick
    float m_seconds;
};

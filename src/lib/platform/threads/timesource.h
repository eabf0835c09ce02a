// A clock: a raw count of units with its units per second and units per
// display unit. The game timer's clocks derive from it; the animation and
// trajectory controllers read any clock through it.
#pragma once

#include <cstdint>

class CTimeSource {
public:
    virtual ~CTimeSource() = default;
    virtual std::int32_t GetRaw() { return m_raw; }
    // a x raw / units per second
    std::int32_t Scale(std::int32_t a);
    // raw / units per display unit
    float DisplayUnits();
    virtual void SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay);
    virtual void SetTime(std::int32_t t) { m_raw = t; }
    virtual void AddTime(std::int32_t t) { m_raw += t; }

    std::int32_t m_raw = 0;
    std::int32_t m_unitspersecond = 1;
    std::int32_t m_unitsperdisplay = 1;
};

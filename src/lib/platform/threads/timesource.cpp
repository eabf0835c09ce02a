/*
 * Converts a clock's raw count by its two rates; a zero rate gives 0 instead of a division.
 */
#include "lib/platform/threads/timesource.h"

std::int32_t CTimeSource::Scale(std::int32_t a) {
    if (m_unitspersecond == 0)
        return 0;
    // Multiplied in 64 bits, so a large product survives until the division.
    return std::int32_t(std::int64_t(a) * GetRaw() / m_unitspersecond);
}

float CTimeSource::DisplayUnits() {
    if (m_unitsperdisplay == 0)
        return 0.0f;
    return float(GetRaw()) / float(m_unitsperdisplay);
}

void CTimeSource::SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay) {
    m_unitspersecond = unitspersecond;
    m_unitsperdisplay = unitsperdisplay;
}

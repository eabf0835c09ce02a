/*
 * Implements the numbered routines that bank bytecode calls: triggers, random choices, envelopes,
 * delays, arithmetic, and starting or steering other events. SNDROUTINE_call picks the routine by
 * number and gives it a node, an offset in the instance memory where its inputs, settings and
 * remembered state lie side by side. Each routine reads its words through SndBankMem, writes its
 * state back there and returns one integer. Routines that follow time advance by one period per
 * call, so they count on being called once a tick. A bad offset reads as 0 and sets the fault
 * flag, which is tested before calls that fire, start, update or set something.
 */
#include "lib/sound/bankroutine.h"

#include "lib/sound/bankmem.h"
#include "lib/sound/target.h"

#include "lib/sound/chan.h"
#include "lib/sound/plin.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndrand.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

using Mem = SndBankMem;

// Rounded to the nearest integer, held inside the int range (NaN gives 0).
std::int32_t toInt(double v) {
    if (!(v == v))
        return 0;
    v = std::nearbyint(v);
    return std::int32_t(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Added as unsigned because signed overflow is undefined; INT_MAX + 1 gives INT_MIN.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}
std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::uint32_t(a) * std::uint32_t(b));
}

// Lists {u8 count, 3 bytes, [extra word], values}.
std::uint32_t countOf(Mem& m, std::uint32_t node) {
    return m.u8(node);
}

// Clamps n values at `values` to the {min, max} pairs at `pairs`.
void clampValues(Mem& m, std::uint32_t pairs, std::uint32_t values, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int32_t lo = m.i32(pairs + 8 * i), hi = m.i32(pairs + 8 * i + 4);
        const std::int32_t v = m.i32(values + 4 * i);
        // Written without std::clamp, which is undefined when lo exceeds hi; here lo wins in that
        // case. With the pair {0, 10} a value of 15 is stored as 10.
        m.i32(values + 4 * i, std::max(lo, std::min(hi, v)));
    }
}

// The node is {handle, u8 clamp flag, u8 n, 2 bytes, [n pairs], trigger, n values}. The pairs are
// there only when the flag is set, so the trigger moves: with n = 2 it lies at node + 28, without
// pairs at node + 12. The values are clamped in place on each call, whether the trigger is set or
// not.
std::int32_t fireAction(Mem& m, std::uint32_t node) {
    const bool clamp = m.u8(node + 8) != 0;
    const std::uint32_t n = m.u8(node + 9);
    const std::uint32_t trigger = node + 12 + (clamp ? 8 * n : 0);
    const std::uint32_t values = trigger + 4;
    if (clamp)
        clampValues(m, node + 12, values, n);
    if (m.i32(trigger) != 0 && !m.c->fault) {
        PlinHandle h = m.handle(node);
        // The payload points straight into the instance memory, so it holds only as long as that
        // memory does.
        const PlinPayload payload{static_cast<const std::int32_t*>(m.at(values, 4 * n)), n};
        if (!m.c->fault)
            PLIN_fireaction_unlocked(&h, &payload);
        // The call gets the handle by pointer, so whatever it leaves there is stored back for the
        // next tick.
        m.handle(node, h);
    }
    return 0;
}

std::int32_t stepper(Mem& m, std::uint32_t node) {
    const std::int32_t lo = m.i32(node), hi = m.i32(node + 4);
    const std::int32_t input = m.i32(node + 20);
    // An input inside the range passes through and leaves the stored value alone; stepping happens
    // only for an input outside it.
    if (input >= lo && input <= hi)
        return input;
    std::int32_t value = m.i32(node + 8);
    if (m.i32(node + 16) > 0) {
        // The step is a signed byte, so it can go down. Passing one end lands on the other without
        // carrying the excess: range 0..10, value 9 and step 3 give 12, which becomes 0.
        value = wrapAdd(value, std::int8_t(m.u8(node + 12)));
        if (value > hi)
            value = lo;
        else if (value < lo)
            value = hi;
        m.i32(node + 8, value);
    }
    return value;
}

std::int32_t randomInRange(Mem& m, std::uint32_t node) {
    const std::uint32_t span = std::uint32_t(m.i32(node + 4));
    // A zero span keeps the current value.
    if (m.i32(node + 12) != 0 && span != 0)
        m.i32(node + 8, wrapAdd(m.i32(node), std::int32_t(SND_rand() % span)));
    return m.i32(node + 8);
}

// Draws without repeats by a shuffle done one step per trigger: slots before `position` are used
// up, and a random slot from the rest is swapped into `position`. The stored result is the drawn
// entry plus the base at node + 4; without a trigger the last result is returned.
std::int32_t deckDraw(Mem& m, std::uint32_t node) {
    const std::uint32_t trigger = node + m.u16(node);
    const int width = m.u8(node + 2) == 1 ? 1 : 2;
    const std::uint32_t wrapped = m.u8(node + 3);
    const std::uint32_t position = m.u16(node + 8), count = m.u16(node + 10);
    if (m.i32(trigger) == 0)
        return m.i32(node + 12);
    // A deck of none, or of one just after a wrap, has nothing to draw.
    if (position >= count || count - wrapped <= position)
        return m.i32(node + 12);
    // Just after a wrap the last slot holds the entry drawn last, so it is left out once to avoid
    // an immediate repeat. With 4 entries the first draw of a new round picks from slots 0 to 2,
    // the next from slots 1 to 3.
    const std::uint32_t r = position + SND_rand() % (count - wrapped - position);
    const std::uint32_t deck = node + 16;
    auto get = [&](std::uint32_t i) {
        return width == 1 ? std::uint32_t(m.u8(deck + i)) : std::uint32_t(m.u16(deck + 2 * i));
    };
    auto put = [&](std::uint32_t i, std::uint32_t v) {
        if (width == 1)
            m.u8(deck + i, std::uint8_t(v));
        else
            m.u16(deck + 2 * i, std::uint16_t(v));
    };
    // The drawn entry must be read before the swap overwrites its slot.
    const std::uint32_t drawn = get(r);
    put(r, get(position));
    put(position, drawn);
    m.i32(node + 12, wrapAdd(std::int32_t(drawn), m.i32(node + 4)));
    const std::uint32_t next = position + 1;
    m.u16(node + 8, std::uint16_t(next >= count ? 0 : next));
    m.u8(node + 3, next >= count ? 1 : 0);
    return m.i32(node + 12);
}

std::int32_t weighted(Mem& m, std::uint32_t node) {
    const std::uint32_t count = std::uint32_t(m.i32(node + 8));
    if (m.i32(node + 16) != 0 && count > 0) {
        const std::uint8_t* w = SNDREF_bytes(SndRef(m.i32(node)), 16 + count);
        if (!w) {
            m.c->fault = true;
            return 0;
        }
        const std::int32_t r = std::int32_t(SND_rand() % 100);
        std::int32_t sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            sum += std::int8_t(w[16 + i]);
            // Picks the first entry whose running sum exceeds r. With weights 50, 30 and 20 and r
            // = 60 the sums are 50, then 80, so entry 1 is chosen. If the weights add up to r or
            // less, the stored result stays as it was.
            if (sum > r) {
                m.i32(node + 12, wrapAdd(m.i32(node + 4), std::int32_t(i)));
                break;
            }
        }
    }
    return m.i32(node + 12);
}

// A trigger with hysteresis: it gives 1 once on entering the first window and is armed again only
// by the second. With windows 80..100 and 0..20 the inputs 90, 90, 50, 90, 10, 90 give 1, 0, 0, 0,
// 0, 1. The byte at 16 is the latch, the one at 17 repeats the result.
std::int32_t windowTrigger(Mem& m, std::uint32_t node) {
    const std::int32_t input = m.i32(node + 20);
    const bool on = input >= m.i32(node) && input <= m.i32(node + 4);
    const bool off = input >= m.i32(node + 8) && input <= m.i32(node + 12);
    m.u8(node + 17, 0);
    if (on && !m.u8(node + 16)) {
        m.u8(node + 16, 1);
        m.u8(node + 17, 1);
        return 1;
    }
    if (off)
        m.u8(node + 16, 0);
    return 0;
}

std::int32_t timer(Mem& m, std::uint32_t node, float p) {
    if (m.i32(node + 8) != 0)
        m.f32(node, 0.0f);
    const float elapsed = m.f32(node);
    // A negative count means stopped. This return leaves the byte at node + 4 alone, so it stays 1
    // after expiry until the timer is counting again.
    if (elapsed < 0.0f)
        return 0;
    // Compared before the period is added: with a duration of 40 and a period of 20, the tick that
    // resets and the next one return 0 and the third returns 1. A duration of 0 expires on the
    // reset tick itself.
    if (float(m.i32(node + 12)) <= elapsed) {
        m.f32(node, -1.0f);
        m.u8(node + 4, 1);
        return 1;
    }
    m.f32(node, elapsed + p);
    m.u8(node + 4, 0);
    return 0;
}

std::int32_t selectFirst(Mem& m, std::uint32_t node) {
    const std::uint32_t conditions = node + m.u16(node);
    const std::uint32_t count = m.u8(node + 2);
    // The lowest index with a nonzero condition wins; when none is set, the value chosen earlier
    // is returned.
    for (std::uint32_t i = 0; i < count; ++i)
        if (m.i32(conditions + 4 * i) != 0) {
            m.i32(node + 4, m.i32(node + 8 + 4 * i));
            break;
        }
    return m.i32(node + 4);
}

// The envelope's segment s: {duration, target}.
void enterSegment(Mem& m, std::uint32_t node, std::uint32_t s, float p) {
    const float duration = m.f32(node + 24 + 8 * s);
    const float target = m.f32(node + 28 + 8 * s);
    const float level = m.f32(node + 12);
    m.u8(node + 3, std::uint8_t(s));
    m.f32(node + 4, duration);
    // A segment of 0 ms reaches its target at once.
    m.f32(node + 8, duration > 0.0f ? (target - level) / duration * p : 0.0f);
    if (!(duration > 0.0f))
        m.f32(node + 12, target);
}

// The control word t drives it: 1 runs the segments, 3 runs them from the release segment, 2
// freezes level and time left, and other values give 0. The node keeps the last t, the segment,
// the time left, the step and the level. Two segments, the first {40, 100}, from level 0 at a 20
// ms period give 0, 50, 100.
std::int32_t envelope(Mem& m, std::uint32_t node, float p) {
    const std::int32_t t = m.i32(node + m.u16(node));
    const std::uint8_t previous = m.u8(node + 2);
    const std::uint32_t count = m.u8(node + 16);
    const std::uint32_t release = m.u16(node + 18);
    std::uint32_t segment = m.u8(node + 3);
    // Only a change from 0 to 1 starts over; going from 2 back to 1 resumes where the envelope was
    // frozen.
    if (t == 1 && previous == 0) {
        m.f32(node + 12, m.f32(node + 20));
        if (count > 0)
            enterSegment(m, node, 0, p);
        else
            m.u8(node + 3, 0);
    } else if (t == 3 && previous != 3 && segment < release && release < count) {
        enterSegment(m, node, release, p);
    } else if ((t == 1 || t == 3) && segment < count) {
        const float left = m.f32(node + 4) - p;
        m.f32(node + 4, left);
        if (left > 0.0f) {
            m.f32(node + 12, m.f32(node + 12) + m.f32(node + 8));
        } else {
            // Sets the target itself rather than adding the last step, so rounding errors do not
            // build up over the segments.
            m.f32(node + 12, m.f32(node + 28 + 8 * segment));
            ++segment;
            if (segment < count)
                enterSegment(m, node, segment, p);
            else {
                m.u8(node + 3, std::uint8_t(segment));
                // The level drops to 0 once the last segment is over, whatever its target was.
                m.f32(node + 12, 0.0f);
            }
        }
    } else if (t == 1 || t == 3) {
        m.f32(node + 12, 0.0f);
    } else if (t != 2) {
        m.f32(node + 12, 0.0f);
    }
    m.u8(node + 2, std::uint8_t(t));
    return toInt(m.f32(node + 12));
}

// Maps the input through a table outside the instance: {u8 entry width, byte, u16 count, lo, hi,
// f32 scale, entries}. The node keeps the last input and its result, so an unchanged input skips
// the table. A table that cannot be reached, has no entries or has hi below lo faults the call.
std::int32_t lookup(Mem& m, std::uint32_t node) {
    const std::int32_t input = m.i32(node + 12);
    if (input == m.i32(node + 4))
        return m.i32(node + 8);
    // The header comes first because the full size depends on the count and width it holds.
    const std::uint8_t* t = SNDREF_bytes(SndRef(m.i32(node)), 16);
    if (!t) {
        m.c->fault = true;
        return 0;
    }
    std::uint16_t count;
    std::int32_t lo, hi;
    float scale;
    std::memcpy(&count, t + 2, 2);
    std::memcpy(&lo, t + 4, 4);
    std::memcpy(&hi, t + 8, 4);
    std::memcpy(&scale, t + 12, 4);
    const int width = t[0] == 1 ? 1 : t[0] == 2 ? 2 : 4;
    const std::uint8_t* entries = SNDREF_bytes(SndRef(m.i32(node)), 16 + count * width);
    if (!entries || count == 0 || hi < lo) {
        m.c->fault = true;
        return 0;
    }
    auto entry = [&](std::int64_t i) -> std::int32_t {
        i = std::clamp<std::int64_t>(i, 0, count - 1);
        const std::uint8_t* e = entries + 16 + i * width;
        if (width == 1)
            return std::int8_t(e[0]);
        if (width == 2) {
            std::int16_t v;
            std::memcpy(&v, e, 2);
            return v;
        }
        std::int32_t v;
        std::memcpy(&v, e, 4);
        return v;
    };
    // Taken in 64 bits, since the distance from lo can be larger than an int holds.
    const std::int64_t i = std::int64_t(std::clamp(input, lo, hi)) - lo;
    std::int32_t value;
    if (scale == 1.0f) {
        value = entry(i);
    } else {
        const double f = double(i) * scale;
        // Rounding f - 0.5 finds the entry below f: lo 0, input 5 and scale 0.5 give f = 2.5, k =
        // 2 and a result half way between entries 2 and 3. For a whole f it may find the entry
        // before, but the fraction is then 1 and the result is the same.
        const std::int64_t k = std::clamp<std::int64_t>(toInt(f - 0.5), 0, count - 1);
        const std::int64_t j = std::min<std::int64_t>(k + 1, count - 1);
        value = toInt(entry(k) + (double(entry(j)) - entry(k)) * (f - double(k)));
    }
    m.i32(node + 4, input);
    m.i32(node + 8, value);
    return value;
}

// A ring buffer of `length` words with separate read and write positions; their distance in ticks
// is the delay. Only a changed delay moves the write position, otherwise both advance together.
// The buffer is not cleared then, so slots that were skipped still give their old values.
std::int32_t delayLine(Mem& m, std::uint32_t node, float p) {
    const std::uint32_t input = node + m.u16(node);
    const std::uint32_t length = m.u16(node + 2);
    const std::int32_t value = m.i32(input);
    if (length == 0) // no line: the input passes
        return value;
    std::int32_t delay = m.i32(input + 4);
    std::uint32_t write = m.u16(node + 4), read = m.u16(node + 6);
    if (delay != m.i32(node + 8)) {
        if (delay < 0) {
            delay = 0;
            m.i32(input + 4, 0);
        }
        m.i32(node + 8, delay);
        // The delay in ticks, at most length - 1: 100 ms at a 20 ms period is 5. With length 8 and
        // read 6, write becomes 11 - 8 = 3, which is read five ticks later.
        const std::uint32_t d =
            std::uint32_t(std::min<std::int64_t>(toInt(delay / p), std::int64_t(length) - 1));
        write = read + d;
        if (write >= length)
            write -= length;
        if (read >= length)
            read = 0;
    }
    // The positions come from instance memory, so both are held inside the buffer before use.
    write = std::min(write, length - 1);
    read = std::min(read, length - 1);
    const std::uint32_t buffer = node + 12;
    // Written before the read, so that with a delay of 0, where both positions are equal, the
    // input comes out on the same tick.
    m.i32(buffer + 4 * write, value);
    const std::int32_t out = m.i32(buffer + 4 * read);
    m.u16(node + 4, std::uint16_t((write + 1) % length));
    m.u16(node + 6, std::uint16_t((read + 1) % length));
    return out;
}

std::int32_t oneHot(Mem& m, std::uint32_t node) {
    const std::int32_t count = m.u8(node);
    const std::int32_t current = std::int16_t(m.u16(node + 2));
    const std::int32_t index = m.i32(node + 4);
    const std::uint32_t outputs = node + 12;
    // Clearing the old output first matters when the index has not changed: the value written next
    // survives. Indices start at 1, so an index of 0 leaves every output this node had set at 0.
    if (current >= 1 && current <= count)
        m.i32(outputs + 4 * std::uint32_t(current - 1), 0);
    if (index >= 1 && index <= count) {
        m.i32(outputs + 4 * std::uint32_t(index - 1), m.i32(node + 8));
        m.u16(node + 2, std::uint16_t(index));
    }
    return m.i32(outputs);
}

std::int32_t oscillator(Mem& m, std::uint32_t node, float p) {
    const std::int32_t period = m.i32(node + 8);
    if (period <= 0)
        return 0;
    float phase = m.f32(node + 4);
    while (phase >= 1.0f)
        phase -= 1.0f;
    if (!(phase >= 0.0f))
        phase = 0.0f;
    const float amplitude = float(m.i32(node + 12));
    double out;
    switch (m.u8(node)) {
    case 0:
        // The phase runs over one cycle from 0 to 1 and SND_sine gets it times 1024. This shape
        // scales the sine by the amplitude; the others stay between 0 and the amplitude.
        out = double(amplitude) * SND_sine(toInt(phase * 1024.0f)) / 65536.0;
        break;
    case 1:
        out = phase < 0.5f ? 0.0 : amplitude;
        break;
    case 2:
        out = double(phase) * amplitude;
        break;
    default:
        // A triangle: phases 0.25 and 0.75 both give half the amplitude.
        out = phase < 0.5f ? 2.0 * phase * amplitude : 2.0 * (1.0 - phase) * amplitude;
        break;
    }
    // Advanced after the output is taken, so the first tick gives the starting phase. A period of
    // 1000 at 20 ms per tick adds 0.02, or 50 ticks to a cycle.
    m.f32(node + 4, phase + p / float(period));
    return toInt(out);
}

std::int32_t slew(Mem& m, std::uint32_t node, float p) {
    const std::int32_t input = m.i32(node + 24);
    float current = m.f32(node);
    if (float(input) == current)
        return input;
    const std::int32_t time = m.i32(node + 16);
    // The step is worked out only when the target or the time changes; redoing it each tick from
    // the shrinking distance would turn the straight ramp into a curve.
    if (input != m.i32(node + 8) || time != m.i32(node + 12)) {
        m.i32(node + 8, input);
        m.i32(node + 12, time);
        if (time <= 0) {
            m.f32(node, float(input));
            return input;
        }
        // The word at node + 20 scales the speed, with 4096 as the plain rate: from 0 to 100 in
        // 200 ms at a 20 ms period, 4096 moves 10 a tick and 8192 moves 20.
        m.f32(node + 4, (float(input) - current) / float(time) * p / 4096.0f);
    }
    const float step = m.f32(node + 4);
    current += float(m.i32(node + 20)) * step;
    // Stops at the target when a step would pass it; the equality test at the top then returns
    // early.
    if ((step >= 0.0f && current > float(input)) || (step < 0.0f && current < float(input)))
        current = float(input);
    m.f32(node, current);
    return toInt(current);
}

// Starts, updates and releases one sub-instance from a node {handle, instance reference, u8 clamp
// flag, u8 n, 2 bytes, [n pairs], start word, release word, n values}. The result is the running
// instance's reference count, or 0 when none runs.
std::int32_t subEvent(Mem& m, std::uint32_t node) {
    const bool clamp = m.u8(node + 12) != 0;
    const std::uint32_t n = m.u8(node + 13);
    const std::uint32_t words = node + 16 + (clamp ? 8 * n : 0);
    const std::uint32_t values = words + 8;
    PlinInstance* running = PLIN_instancefromref(std::uint32_t(m.i32(node + 8)));
    if (running && running->owner != m.c->owner)
        running = nullptr; // a slot names only what its own logic started
    if (m.c->fault)
        return 0;
    // Release is tested before start, so with both words set the sub-instance is released and no
    // new one begins on this tick.
    if (m.i32(words + 4) != 0) {
        if (running)
            PLIN_releaseinstance_unlocked(running);
        m.i32(node + 8, 0);
        return 0;
    }
    if (clamp)
        clampValues(m, node + 16, values, n);
    const PlinPayload sent{static_cast<const std::int32_t*>(m.at(values, 4 * n)), n};
    const void* payload = &sent;
    if (m.c->fault)
        return 0;
    if (m.i32(words) != 0 && !running) {
        PlinHandle h = m.handle(node);
        PlinInstance* started = nullptr;
        PLIN_startevent_unlocked(&h, payload, &started);
        if (started)
            started->owner = m.c->owner;
        m.handle(node, h);
        m.i32(node + 8, std::int32_t(PLIN_instanceref(started)));
        running = started;
    } else if (m.i32(words) == 0 && running) {
        PLIN_updateinstance_unlocked(running, payload);
    }
    std::int32_t count = 0;
    if (running)
        PLIN_getrefcount(running, &count);
    return count;
}

std::int32_t setParam(Mem& m, std::uint32_t node) {
    const std::int32_t input = m.i32(node + 20);
    // Compares the raw input, not the clamped one, so a parameter is sent once per change: with
    // limits 0..100 a move from 150 to 200 sends 100 again.
    if (input != m.i32(node + 16) && !m.c->fault) {
        m.i32(node + 16, input);
        const std::int32_t v = std::max(m.i32(node + 8), std::min(m.i32(node + 12), input));
        PlinHandle h = m.handle(node);
        PLIN_setparam_unlocked(&h, &v);
        m.handle(node, h);
    }
    return 0;
}

// The values of a list node {u8 count, 3 bytes, [extra], values}, from `first`.
template <class F> std::int32_t fold(Mem& m, std::uint32_t node, std::uint32_t first, F f) {
    // The count is raised to 1, so the first value is read even for an empty list; the sums in
    // SNDROUTINE_call test for 0 themselves.
    const std::uint32_t count = std::max<std::uint32_t>(countOf(m, node), 1);
    std::int32_t acc = m.i32(first);
    for (std::uint32_t i = 1; i < count && !m.c->fault; ++i)
        acc = f(acc, m.i32(first + 4 * i));
    return acc;
}

} // namespace

float SNDROUTINE_period() {
    const float p = SND_runconfig().c.service_period;
    return p > 0.0f ? p : 20.0f;
}

std::int32_t SNDROUTINE_call(int routine, SndRoutineContext* c, std::uint32_t n) {
    if (!c)
        return 0;
    Mem m{c};
    const float p = c->period > 0.0f ? c->period : SNDROUTINE_period();
    switch (routine) {
    case 0: { // the released word after the release listener's node
        // Reading clears the word, so each release is reported to the bytecode once.
        const std::int32_t v = m.i32(n + 16);
        m.i32(n + 16, 0);
        return v;
    }
    case 1: // the first payload word after {node, u8 count, 3 bytes}
        return m.i32(n + 20);
    case 2: // the value after {handle, node}
        return m.i32(n + 24);
    case 3: {
        const std::int32_t v = m.i32(n);
        m.i32(n, 0);
        return v;
    }
    case 4:
        // Only leaves a request in the context; freeing here would pull the memory from under the
        // tick still running.
        c->end = true;
        return 0;
    case 5:
        return fireAction(m, n);
    case 6:
        return stepper(m, n);
    case 7:
        return randomInRange(m, n);
    case 8:
        return deckDraw(m, n);
    case 9:
        return weighted(m, n);
    case 10:
        return windowTrigger(m, n);
    case 11:
        return timer(m, n, p);
    case 12:
        return selectFirst(m, n);
    case 13: {
        const std::uint32_t count = countOf(m, n);
        for (std::uint32_t i = 0; i < count; ++i)
            if (m.i32(n + 4 + 4 * i) != 0)
                return 1;
        return 0;
    }
    case 14:
        return envelope(m, n, p);
    case 15:
        return lookup(m, n);
    case 16:
        return delayLine(m, n, p);
    case 17: {
        const std::int32_t count = m.u8(n), index = m.i32(n + 4);
        // Indices start at 1, so index 1 reads n + 8; an index outside the list gives 0.
        return index >= 1 && index <= count ? m.i32(n + 4 + 4 * std::uint32_t(index)) : 0;
    }
    case 18:
        return oneHot(m, n);
    case 19:
        return fold(m, n, n + 4, [](std::int32_t a, std::int32_t b) { return std::min(a, b); });
    case 20:
        return fold(m, n, n + 4, [](std::int32_t a, std::int32_t b) { return std::max(a, b); });
    case 21: {
        const std::uint32_t count = countOf(m, n);
        float product = m.f32(n + 4);
        for (std::uint32_t i = 0; i < count; ++i)
            product *= float(m.i32(n + 8 + 4 * i));
        // The product stays a float until here and is rounded once: factor 0.5 with values 3 and 5
        // gives 7.5, which becomes 8.
        return toInt(product);
    }
    case 22:
        return countOf(m, n) == 0 ? 0 : fold(m, n, n + 4, wrapAdd);
    case 23:
        return std::int32_t(std::uint32_t(m.i32(n)) - std::uint32_t(m.i32(n + 4)));
    case 24:
        return wrapMul(m.i32(n), m.i32(n + 4));
    case 25:
    case 26: {
        const std::int32_t a = m.i32(n), b = m.i32(n + 4);
        if (b == 0 || (a == INT_MIN && b == -1)) // no division by zero or past the range
            return b == 0 ? 0 : (routine == 25 ? INT_MIN : 0);
        return routine == 25 ? a / b : a % b;
    }
    case 27:
        return TARGET_run(c, n);
    case 28:
        return oscillator(m, n, p);
    case 29:
        return slew(m, n, p);
    case 30: {
        const std::int32_t sum = countOf(m, n) == 0 ? 0 : fold(m, n, n + 8, wrapAdd);
        // The word at n + 4 is an upper limit for the sum, which is why the values start at n + 8.
        return std::min(m.i32(n + 4), sum);
    }
    case 31:
        // The difference wraps before the lower limit at n is applied.
        return std::max(m.i32(n),
                        std::int32_t(std::uint32_t(m.i32(n + 4)) - std::uint32_t(m.i32(n + 8))));
    case 32:
        return std::min(m.i32(n), wrapMul(m.i32(n + 4), m.i32(n + 8)));
    case 33:
        return std::min(m.i32(n), m.i32(n + 4));
    case 34:
        return std::max(m.i32(n), m.i32(n + 4));
    case 35:
        return toInt(m.f32(n) * float(m.i32(n + 4)) * float(m.i32(n + 8)));
    case 36:
        return wrapAdd(m.i32(n), m.i32(n + 4));
    case 37: { // the changed byte after {handle, node, u8 count}
        const std::int32_t v = m.u8(n + 25);
        m.u8(n + 25, 0);
        return v;
    }
    case 38:
        return subEvent(m, n);
    case 39:
        return setParam(m, n);
    default:
        // An unknown number faults the call, so the interpreter stops instead of going on with a
        // made-up result.
        c->fault = true;
        return 0;
    }
}

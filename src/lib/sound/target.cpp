/*
 * Runs one target node stored in bank memory: it compares the requested state with the stored one,
 * starts, stops, holds or resumes a sound on a change, then polls the sound while the state is 1.
 * What must last between runs (handle, kind, the two last states, the applied parameter values)
 * lives in the node itself, so the functions pass around just the memory accessor and a Layout of
 * offsets. Kind 0 is a program played on a channel, kinds 1 and 2 are streams, and a negative kind
 * means that nothing is active. A sound that ends by itself is not started again while the
 * requested state stays 1.
 */
#include "lib/sound/target.h"

#include "lib/sound/bankmem.h"
#include "lib/sound/chan.h"
#include "lib/sound/region.h"
#include "lib/sound/streamer.h"

#include <algorithm>
#include <climits>

namespace {

// Where a target node's fields lie.
struct Layout {
    // Bank offsets, not pointers; count is the number of 12-byte candidates that lie between the
    // node's first 8 bytes and head.
    std::uint32_t node, count, head; // head: the playing handle
    std::uint32_t entries, params, report;
    bool reports;
};

// The node has variable length, so the later offsets depend on the two counts. With 2 candidates
// and 3 parameters, head is node + 32, the entries start at node + 52 and the report at node + 88.
Layout layoutOf(SndBankMem& m, std::uint32_t node) {
    Layout l{};
    l.node = node;
    // The clamp keeps a negative or huge count from wrapping the offsets computed below.
    l.count = std::uint32_t(std::clamp(m.i32(node + 4), 0, 4096));
    l.head = node + 8 + 12 * l.count;
    l.params = m.u8(l.head + 6);
    l.reports = m.u8(l.head + 7) != 0;
    l.entries = l.head + 20;
    l.report = l.entries + 12 * l.params;
    return l;
}

// The nine values: the defaults, then each entry's input.
void valuesOf(SndBankMem& m, const Layout& l, std::int32_t* v) {
    std::copy(SND_targetdefaults, SND_targetdefaults + SNDPARAM_COUNT, v);
    // Entries are read in order, so of two with the same parameter number the later one wins;
    // numbers outside the nine are skipped.
    for (std::uint32_t i = 0; i < l.params; ++i) {
        const std::uint8_t n = m.u8(l.entries + 12 * i);
        if (n < SNDPARAM_COUNT)
            v[n] = m.i32(l.entries + 12 * i + 8);
    }
}

// A sound's setters by parameter number (v holds all nine, for the pan pair).
void setSound(std::int32_t h, int which, const std::int32_t* v) {
    switch (which) {
    case SNDPARAM_PITCH:
        SND_setsoundpitch(h, std::clamp(v[which], 0, 0xFFFF));
        break;
    case SNDPARAM_STRETCH:
        CHAN_setstretch(h, std::clamp(v[which], 0, 0xFFFF));
        break;
    case SNDPARAM_LEVEL:
        // The 0..0x7FFF input becomes a level of 0..127: 0x4000 gives 64.
        CHAN_setlevel(h, std::clamp(v[which], 0, 0x7FFF) / 256);
        break;
    case SNDPARAM_PAN:
    case SNDPARAM_ELEVATION:
        // Pan and elevation go out together, so a change of either sends both. Pan wraps at 16
        // bits while elevation is clamped.
        CHAN_setpan(h, v[SNDPARAM_PAN] & 0xFFFF,
                    std::clamp(v[SNDPARAM_ELEVATION], -0x4000, 0x3FFF));
        break;
    case SNDPARAM_SEND:
        CHAN_setsend(h, 0, std::clamp(v[which], 0, 0x7FFF) / 256);
        break;
    case SNDPARAM_LOWPASS:
        CHAN_setlowpass(h, std::clamp(v[which], 0, 0xFFFF));
        break;
    case SNDPARAM_HIGHPASS:
        CHAN_sethighpass(h, std::clamp(v[which], 0, 0xFFFF));
        break;
    default:
        CHAN_setmix(h, std::clamp(v[which], 0, 0x7FFF) / 256);
        break;
    }
}

// Marks every entry applied; with `sound`, sends the changed ones to it.
void applyEntries(SndBankMem& m, const Layout& l, std::int32_t sound) {
    // An entry holds its number at +0, the last applied value at +4 and the input at +8. The
    // values are gathered up front because setting one of the pan pair needs the other, which may
    // come from another entry or the defaults.
    std::int32_t v[SNDPARAM_COUNT];
    valuesOf(m, l, v);
    for (std::uint32_t i = 0; i < l.params; ++i) {
        const std::uint32_t e = l.entries + 12 * i;
        const std::int32_t input = m.i32(e + 8);
        if (input == m.i32(e + 4))
            continue;
        m.i32(e + 4, input);
        if (sound >= 0 && m.u8(e) < SNDPARAM_COUNT)
            setSound(sound, m.u8(e), v);
    }
}

// Kind 0xFF reads back as -1, the mark for nothing active. The two state bytes stay as they are,
// which lets TARGET_run tell an ended sound from one not yet started.
void reset(SndBankMem& m, const Layout& l) {
    m.i32(l.head, -1);
    m.u8(l.head + 8, 0xFF);
    if (l.reports) {
        m.i32(l.report, 0);
        m.i32(l.report + 4, 0);
    }
}

std::int32_t startProgram(SndBankMem& m, const Layout& l, std::uint32_t candidate,
                          const SndRoutineContext& c) {
    std::int32_t v[SNDPARAM_COUNT];
    valuesOf(m, l, v);
    SndPlayParams p = SND_defaultplayparams();
    p.send = 0;
    p.pitch = std::uint16_t(std::clamp(v[SNDPARAM_PITCH], 0, 0xFFFF));
    p.stretch = std::uint16_t(std::clamp(v[SNDPARAM_STRETCH], 0, 0xFFFF));
    p.level = std::uint8_t(std::clamp(v[SNDPARAM_LEVEL], 0, 0x7FFF) / 256);
    p.pan = std::int16_t(std::uint16_t(v[SNDPARAM_PAN]));
    p.elevation = std::int16_t(std::clamp(v[SNDPARAM_ELEVATION], -0x4000, 0x3FFF));
    p.send = std::uint8_t(std::clamp(v[SNDPARAM_SEND], 0, 0x7FFF) / 256);
    p.lowpass = std::int16_t(std::uint16_t(std::clamp(v[SNDPARAM_LOWPASS], 0, 0xFFFF)));
    p.highpass = std::int16_t(std::uint16_t(std::clamp(v[SNDPARAM_HIGHPASS], 0, 0xFFFF)));
    p.volume = std::uint8_t(std::clamp(v[SNDPARAM_MIX], 0, 0x7FFF) / 256);
    // The starting values are already in p, so the entries are just marked as applied; otherwise
    // the first poll would send them again.
    applyEntries(m, l, -1);
    return SND_playprogram(c.samples, m.i32(candidate + 4), p);
}

std::int32_t pollProgram(SndBankMem& m, const Layout& l, std::int32_t h) {
    // A handle that no longer validates means the sound has ended: the node is cleared and 0 goes
    // back to the bank routine.
    const int index = CHAN_validate(h);
    if (index < 0) {
        reset(m, l);
        return 0;
    }
    applyEntries(m, l, h);
    if (l.reports) {
        const SndChannel& ch = CHAN_table()[index];
        // The report is in milliseconds: played time in the second word, remaining time in the
        // first, which is 0 for a looping sound. At rate 32000 with 48000 frames, position 16000
        // gives 500 and 1000. The 64-bit type keeps the product with 1000 from overflowing, and a
        // rate of 0 counts as 1 to avoid dividing by zero.
        const std::int64_t p = std::max(CHAN_getposition(index), 0);
        const std::int64_t r = ch.rate ? ch.rate : 1;
        m.i32(l.report + 4, std::int32_t(p * 1000 / r));
        m.i32(l.report, ch.loop_start > 0 ? 0 : std::int32_t((ch.frames - p) * 1000 / r));
    }
    return 1;
}

std::int32_t pollStream(SndBankMem& m, const Layout& l, std::int32_t id) {
    std::int32_t v[SNDPARAM_COUNT];
    valuesOf(m, l, v);
    // The streamer gets all nine values with each poll, so here too the entries are just marked.
    applyEntries(m, l, -1);
    std::int32_t* report = l.reports ? static_cast<std::int32_t*>(m.at(l.report, 8)) : nullptr;
    std::int32_t words[2] = {report ? m.i32(l.report) : 0, report ? m.i32(l.report + 4) : 0};
    const std::int32_t r = STREAMER_poll(id, v, report ? words : nullptr);
    if (report) {
        m.i32(l.report, words[0]);
        m.i32(l.report + 4, words[1]);
    }
    // This follows the write of the report words, so an ended stream leaves them at 0.
    if (r == 0)
        reset(m, l);
    return r;
}

void stopKind(SndBankMem& m, const Layout& l, int kind, std::int32_t h) {
    if (kind == 0)
        SND_stopsound(h);
    else if (kind == 1 || kind == 2)
        STREAMER_stop(h);
    reset(m, l);
}

} // namespace

std::int32_t TARGET_run(SndRoutineContext* c, std::uint32_t node) {
    SndBankMem m{c};
    const Layout l = layoutOf(m, node);
    const std::int32_t s = std::clamp(m.i32(l.head + 16), 0, 2);
    // The state bytes and the kind are signed, so 0xFF reads as -1.
    const std::int32_t current = std::int8_t(m.u8(l.head + 4));
    const std::int32_t previous = std::int8_t(m.u8(l.head + 5));
    std::int32_t kind = std::int8_t(m.u8(l.head + 8));
    std::int32_t h = m.i32(l.head);
    // Checked after the reads and before anything is started, stopped or written.
    if (c->fault)
        return 0;
    if (s != current) {
        if (s == 0 && kind >= 0) {
            stopKind(m, l, kind, h);
        } else if (s == 1 && kind >= 0) { // held: resume the same sound
            // Holding a program set its pitch and level to 0, so these two are sent again even if
            // their inputs did not change. Other changed inputs follow in the poll below.
            if (kind == 0) {
                std::int32_t v[SNDPARAM_COUNT];
                valuesOf(m, l, v);
                setSound(h, SNDPARAM_PITCH, v);
                setSound(h, SNDPARAM_LEVEL, v);
            } else {
                STREAMER_resume(h);
            }
        } else if (s == 1) {
            // Nothing was active when playing turned to held, so leaving the hold starts nothing.
            // Going from stopped to held to playing does start a sound.
            const bool gone = current == 2 && previous == 1;
            if (!gone && l.count > 0) {
                // An index out of range picks the nearest candidate: with 3 candidates, 7 gives
                // the last and -1 the first.
                const std::uint32_t i = std::uint32_t(
                    std::clamp<std::int64_t>(m.i32(l.head + 12), 0, std::int64_t(l.count) - 1));
                const std::uint32_t candidate = node + 8 + 12 * i;
                kind = m.u8(candidate);
                m.u8(l.head + 8, std::uint8_t(kind));
                if (kind == 0) {
                    h = startProgram(m, l, candidate, *c);
                } else if (kind == 1 || kind == 2) {
                    std::int32_t v[SNDPARAM_COUNT];
                    valuesOf(m, l, v);
                    applyEntries(m, l, -1);
                    const SndStreamCandidate sc{std::uint8_t(kind), m.u8(candidate + 1),
                                                std::uint32_t(m.i32(candidate + 4)),
                                                std::uint32_t(m.i32(candidate + 8))};
                    std::int32_t words[2] = {};
                    h = c->path ? STREAMER_start(sc, c->path, c->base, v, words) : SND_ERR_BADARG;
                    if (l.reports && h >= 0) {
                        m.i32(l.report, words[0]);
                        m.i32(l.report + 4, words[1]);
                    }
                } else {
                    h = SND_ERR_BADARG;
                }
                m.i32(l.head, h);
                // A failed start clears the handle and kind, but the state below still becomes 1,
                // so the start is not tried again on the next run.
                if (h < 0) {
                    reset(m, l);
                    kind = -1;
                }
            }
        } else if (s == 2 && kind >= 0) {
            // A program is held by silencing it and stopping its pitch; the handle and kind stay
            // in the node for the resume.
            if (kind == 0) {
                CHAN_setlevel(h, 0);
                SND_setsoundpitch(h, 0);
            } else {
                STREAMER_hold(h);
            }
        }
        // The previous state is written first, from the value read on entry, and changes just when
        // the state does.
        m.u8(l.head + 5, std::uint8_t(current));
        m.u8(l.head + 4, std::uint8_t(s));
    }
    // Read again because the steps above may have started, stopped or cleared the sound. A sound
    // started in this run is polled in the same run.
    kind = std::int8_t(m.u8(l.head + 8));
    std::int32_t result = s;
    if (s == 1 && kind >= 0)
        result = kind == 0 ? pollProgram(m, l, m.i32(l.head)) : pollStream(m, l, m.i32(l.head));
    // The poll may have found the sound ended and reset the node, hence one more read.
    kind = std::int8_t(m.u8(l.head + 8));
    return kind < 0 ? 0 : result;
}

// Leaves the stored states alone; with no active sound or after a fault it does nothing.
void TARGET_stop(SndRoutineContext* c, std::uint32_t node) {
    SndBankMem m{c};
    const Layout l = layoutOf(m, node);
    const std::int32_t kind = std::int8_t(m.u8(l.head + 8));
    if (kind >= 0 && !c->fault)
        stopKind(m, l, kind, m.i32(l.head));
}

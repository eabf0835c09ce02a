/*
 * Hands out channels from one table, turns their level, envelope, modulation and pitch into voice
 * parameters, and releases them when a sound ends. An allocation joins one to six channels into a
 * sound whose leader alone carries the handle, and grouped sounds are reached together through
 * CHAN_next. Setters resolve the handle, change the channel's fields, then push the result through
 * the operations in its voice slot. SND_channeltick advances the clock, modulation, fades and
 * envelopes. CHAN_createtable must succeed before a channel can be allocated, and the handle
 * setters hold the sound lock while they walk.
 */
#include "lib/sound/chan.h"

#include "lib/sound/fx.h"
#include "lib/sound/hwvoice.h"
#include "lib/sound/mix.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "lib/sound/sndrand.h"
#include "lib/sound/swvoice.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

SndChannel* gTable = nullptr;
int gCount = 0;
// Moves in steps of 256, which leaves the low byte of a handle free for the leader's channel
// index.
std::int32_t gGeneration = 0;
std::uint8_t gGroupCounter = 0;
// Copied into a channel's stamp when it is allocated and when it is freed, so the smallest stamp
// marks the channel left alone longest.
std::uint32_t gNow = 0; // control ticks

constexpr std::int16_t kAttenuation[128] = {
    -10000, -4200, -3700, -3300, -3000, -2800, -2615, -2458, -2353, -2260, -2175, -2098, -2027,
    -1962,  -1901, -1843, -1790, -1739, -1691, -1646, -1602, -1561, -1522, -1484, -1448, -1413,
    -1380,  -1347, -1316, -1286, -1257, -1229, -1202, -1175, -1150, -1125, -1100, -1077, -1054,
    -1031,  -1009, -988,  -967,  -947,  -927,  -907,  -888,  -870,  -851,  -834,  -816,  -799,
    -782,   -765,  -749,  -733,  -717,  -702,  -687,  -672,  -657,  -643,  -629,  -615,  -601,
    -588,   -574,  -561,  -548,  -535,  -523,  -510,  -498,  -486,  -474,  -462,  -451,  -439,
    -428,   -417,  -406,  -395,  -384,  -374,  -363,  -353,  -343,  -333,  -323,  -313,  -303,
    -293,   -284,  -274,  -265,  -255,  -246,  -237,  -228,  -219,  -210,  -202,  -193,  -185,
    -176,   -168,  -159,  -151,  -143,  -135,  -127,  -119,  -111,  -103,  -95,   -88,   -80,
    -73,    -65,   -58,   -50,   -43,   -36,   -29,   -22,   -14,   -7,    0};

// Entry i holds the fraction, in 256ths, of 2^((i+1)/256) above 1. Entry 127 is floor(362.03) -
// 256 = 106, a ratio of 362/256. Entry 0 rounds down to 0, so a zero remainder gives exactly 1.
struct OctaveTable {
    std::uint8_t t[256];
    OctaveTable() {
        for (int i = 0; i < 255; ++i)
            t[i] = std::uint8_t(int(std::floor(256.0 * std::exp2((i + 1) / 256.0))) - 256);
        // The formula would give 256 here, which does not fit a byte.
        t[255] = 255;
    }
};
const OctaveTable& octave() {
    static const OctaveTable table;
    return table;
}

// A quarter wave with both end points, 257 entries, so that SND_sine can read it backwards as 256
// - j even when j is 0. The peak of 65536 is clipped to 65535 to fit 16 bits.
struct SineTable {
    std::uint16_t t[257];
    SineTable() {
        for (int j = 0; j <= 256; ++j)
            t[j] = std::uint16_t(std::min(
                65535.0,
                std::floor(65536.0 * std::sin(2.0 * 3.14159265358979323846 * j / 1024.0))));
    }
};

bool valid(int index) {
    return gTable && index >= 0 && index < gCount;
}

// Sub-channels have handle -1 and a parked group master has state 2, so neither counts as playing.
// Loops that test this therefore see a sound once, at its leader.
bool playing(const SndChannel& c) {
    return c.state == 1 && c.handle >= 0;
}

// Null when the channel has no slot or the voice did not install this operation. Callers treat
// that as nothing to do.
SndVoiceOp* op(int channel, SndVoiceOpIndex which) {
    SndVoiceSlot* slot = SND_voiceslot(channel);
    if (!slot || !slot->ops[which].fn)
        return nullptr;
    return &slot->ops[which];
}

int callop(int channel, SndVoiceOpIndex which, std::int32_t a, std::int32_t b = 0) {
    SndVoiceOp* o = op(channel, which);
    return o ? o->fn(o->context, a, b) : 0;
}

std::int32_t be32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                        std::uint32_t(p[2]) << 8 | p[3]);
}

// Envelope segment i: {duration, target}; the default is a single held 127.
void segment(const SndChannel& c, int i, std::int32_t* duration, std::int32_t* target) {
    // The length asked for reaches the end of entry i: segment 2 needs 24 bytes and is read from
    // bytes 16 to 23.
    const std::uint8_t* p = SNDREF_bytes(c.envelope, std::uint32_t(i + 1) * 8);
    if (c.envelope == SNDREF_NULL || !p) {
        *duration = -1;
        *target = 127;
        return;
    }
    *duration = be32(p + i * 8);
    *target = std::clamp(be32(p + i * 8 + 4), 0, 127);
}

// The channels of a handle, collected before anything is released.
int collect(std::int32_t handle, int* out) {
    // A bad handle comes back as a negative code instead of a count, so a loop up to the result
    // does nothing. The array must have room for a whole group.
    const int index = CHAN_validate(handle);
    if (index < 0)
        return index;
    int n = 0;
    for (int it = -1; CHAN_next(index, &it);)
        out[n++] = it;
    return n;
}

// Frees one sound's channels (its leader and sub-channels) and its voice.
void releaseSound(int leader) {
    if (!valid(leader))
        return;
    SND_releasevoice(leader);
}

} // namespace

SndChannel* CHAN_createtable(int count) {
    CHAN_freetable();
    if (count <= 0)
        return nullptr;
    gTable = static_cast<SndChannel*>(SNDHEAP_alloc(std::uint32_t(sizeof(SndChannel) * count)));
    if (!gTable)
        return nullptr;
    // Without the software voice table the channel table is given back too, so a failed call
    // leaves no half-built state.
    if (!SWVOICE_createtable(std::min<int>(count, SND_runconfig().c.sw_channels))) {
        CHAN_freetable();
        return nullptr;
    }
    // Set only after both tables exist; until then valid() rejects every index.
    gCount = count;
    for (int i = 0; i < count; ++i) {
        gTable[i].handle = -1;
        gTable[i].leader = -1;
        std::fill(gTable[i].sub, gTable[i].sub + 6, std::int16_t(-1));
    }
    gGeneration = 0;
    gGroupCounter = 0;
    gNow = 0;
    // Builds the pitch table now instead of during the first pitch calculation.
    octave();
    return gTable;
}

void CHAN_freetable() {
    SWVOICE_freetable();
    SNDHEAP_free(gTable);
    gTable = nullptr;
    gCount = 0;
}

SndChannel* CHAN_table() {
    return gTable;
}

int CHAN_count() {
    return gCount;
}

// Picks free channels first, then steals. No channel is touched until the full count has been
// found, so a failure leaves the sounds in the table as they were. Returns the leader's index, or
// SND_ERR_NOSLOT.
int CHAN_alloc(int count, int priority, std::int32_t* handle, int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, gCount);
    if (!gTable || count < 1 || count > 6 || end - first < count)
        return SND_ERR_NOSLOT;
    // The third step after the table is created gives 768; with leader 5 the handle is 768 | 5 =
    // 773, and CHAN_validate gets the index back as 773 & 0xFF.
    gGeneration += 256;
    if (gGeneration < 0)
        gGeneration = 0;
    int chosen[6];
    int k = 0;
    auto taken = [&](int i) { return std::find(chosen, chosen + k, i) != chosen + k; };
    while (k < count) {
        int best = -1;
        for (int i = first; i < end; ++i)
            if (gTable[i].state == 0 && !taken(i) &&
                (best < 0 || gTable[i].stamp < gTable[best].stamp))
                best = i;
        if (best < 0)
            break;
        chosen[k++] = best;
    }
    // At priority 50 this allows stealing from channels up to 50 when equal priorities may be
    // stolen, otherwise up to 49.
    const int ceiling = SND_runconfig().c.equal_priority_steal ? priority : priority - 1;
    while (k < count) {
        int best = -1;
        for (int i = first; i < end; ++i) {
            const SndChannel& c = gTable[i];
            // Channels at priority 101 or above are never stolen, however high the request.
            if (taken(i) || c.priority >= 101 || c.priority > ceiling)
                continue;
            if (best < 0 || c.priority < gTable[best].priority ||
                (c.priority == gTable[best].priority && c.stamp < gTable[best].stamp))
                best = i;
        }
        if (best < 0)
            return SND_ERR_NOSLOT;
        chosen[k++] = best;
    }
    // At most six: an insertion sort.
    for (int a = 1; a < k; ++a)
        for (int b = a; b > 0 && chosen[b - 1] > chosen[b]; --b)
            std::swap(chosen[b - 1], chosen[b]);
    // After the sort chosen[0] is the lowest index; it becomes the leader and supplies the
    // handle's low byte.
    const std::int32_t h = chosen[0] | gGeneration;
    for (int j = 0; j < k; ++j) {
        SndChannel& c = gTable[chosen[j]];
        // Stealing one channel ends the whole sound it belongs to. That can free other chosen
        // channels as well, hence the state test, and it is why the releases finish before the
        // next loop sets anything up: a later release could otherwise wipe a channel just
        // prepared.
        if (c.state != 0) {
            const int leader = c.leader >= 0 ? c.leader : chosen[j];
            releaseSound(leader);
        }
    }
    for (int j = 0; j < k; ++j) {
        SndChannel& c = gTable[chosen[j]];
        c = SndChannel{};
        c.state = 1;
        c.stamp = gNow;
        c.priority = std::uint8_t(std::clamp(priority, 0, 255));
        std::fill(c.sub, c.sub + 6, std::int16_t(-1));
        c.handle = j == 0 ? h : -1;
        c.leader = j == 0 ? -1 : std::int16_t(chosen[0]);
        c.channels = std::uint8_t(k);
        // Neutral values: 4096 is a ratio of 1, 64 is the middle of the modulation range and adds
        // no cents, and level and envelope carry 16 fraction bits. An envelope length of INT_MAX
        // means hold.
        c.pitch_factor = 4096;
        c.mod = 64;
        c.mix = 127;
        c.volume = 127;
        c.level = 127 << 16;
        c.env_value = 127 << 16;
        c.env_length = INT_MAX;
        c.env_count = 1;
        c.stretch = 4096;
        c.bank = -1;
        c.loop_start = -1;
    }
    // The leader lists itself as sub[0], so channels 3 and 5 give {3, 5, -1, -1, -1, -1}.
    for (int j = 0; j < k; ++j)
        gTable[chosen[0]].sub[j] = std::int16_t(chosen[j]);
    if (handle)
        *handle = h;
    return chosen[0];
}

// Frees one channel, with special handling for a group's master. A master freed while others
// remain is parked in state 2: its voice slot is emptied but its handle still validates, so the
// group stays reachable. With master A and members B and C, freeing A parks it, freeing B is
// plain, and freeing C finds two left and frees A as well.
void CHAN_free(int index) {
    if (!valid(index))
        return;
    SndChannel& c = gTable[index];
    if (c.group != 0 && c.handle >= 0) {
        int remain = 0, master = -1;
        for (int i = 0; i < gCount; ++i) {
            const SndChannel& o = gTable[i];
            if (o.group != c.group || o.state == 0 || o.handle < 0)
                continue;
            ++remain;
            if (o.master)
                master = i;
        }
        if (remain > 1 && master >= 0) {
            if (gTable[master].state == 2 && master != index && remain == 2) {
                SndChannel& m = gTable[master];
                m.state = 0;
                m.group = 0;
                m.master = 0;
                m.stamp = gNow;
            } else if (master == index && c.state == 1) {
                c.state = 2;
                if (SndVoiceSlot* slot = SND_voiceslot(index))
                    *slot = SndVoiceSlot{};
                return;
            }
        }
    }
    c.state = 0;
    c.group = 0;
    c.master = 0;
    c.stamp = gNow;
    if (SndVoiceSlot* slot = SND_voiceslot(index))
        *slot = SndVoiceSlot{};
}

// The whole handle is compared, not just the index: 773 stops matching once channel 5 is reused
// under 1029. A parked master still passes.
int CHAN_validate(std::int32_t handle) {
    if (handle < 0)
        return SND_ERR_HANDLE;
    const int index = handle & 0xFF;
    if (!valid(index) || gTable[index].state == 0 || gTable[index].handle != handle)
        return SND_ERR_HANDLE;
    return index;
}

// Start with the iterator at -1. An ungrouped channel is returned once; a group yields its playing
// members in index order, which leaves out a parked master even when its own index was passed in.
bool CHAN_next(int index, int* iterator) {
    if (!valid(index) || !iterator)
        return false;
    const SndChannel& c = gTable[index];
    if (c.group == 0) {
        if (*iterator >= 0)
            return false;
        *iterator = index;
        return true;
    }
    for (int i = *iterator + 1; i < gCount; ++i)
        if (gTable[i].group == c.group && playing(gTable[i])) {
            *iterator = i;
            return true;
        }
    return false;
}

int CHAN_isfree(std::int32_t handle) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    return CHAN_validate(handle) < 0 ? 1 : 0;
}

// Group numbers run from 1 to 255, with 255 stepping to 1, because 0 marks a channel without a
// group.
int CHAN_newgroup() {
    for (int tries = 0; tries < 256; ++tries) {
        gGroupCounter = std::uint8_t(gGroupCounter == 255 ? 1 : gGroupCounter + 1);
        bool used = false;
        for (int i = 0; i < gCount && !used; ++i)
            used = gTable[i].state != 0 && gTable[i].group == gGroupCounter;
        if (!used)
            return gGroupCounter;
    }
    return gGroupCounter;
}

// A missing operation gives -1 here, unlike callop's 0, because 0 could be a real position.
int CHAN_getposition(int index) {
    if (!valid(index))
        return -1;
    SndVoiceOp* o = op(index, SNDOP_GETPOSITION);
    return o ? o->fn(o->context, 0, 0) : -1;
}

int CHAN_stopall() {
    SND_lock();
    for (int i = 0; i < gCount; ++i)
        if (gTable[i].state != 0 && gTable[i].handle >= 0)
            releaseSound(i);
    // Whatever the releases above left in use is cut off directly, without going through its voice
    // operations.
    for (int i = 0; i < gCount; ++i)
        if (gTable[i].state != 0) {
            MIX_stopvoice(i);
            gTable[i].state = 0;
            gTable[i].group = 0;
            gTable[i].master = 0;
        }
    SND_unlock();
    return SND_OK;
}

int CHAN_leader(int index) {
    if (!valid(index))
        return -1;
    return gTable[index].leader >= 0 ? gTable[index].leader : index;
}

int CHAN_subindex(int index) {
    const int leader = CHAN_leader(index);
    if (leader < 0 || leader == index)
        return 0;
    for (int j = 1; j < 6; ++j)
        if (gTable[leader].sub[j] == index)
            return j;
    return 0;
}

// --- per-handle setters ------------------------------------------------------

namespace {

// Runs fn under the lock on each channel CHAN_next yields. The result is a negative error, the
// index the handle names, or 0 when fn returned false and so ended the walk early.
template <class F> int eachOfHandle(std::int32_t handle, F fn) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    const int index = CHAN_validate(handle);
    if (index < 0) {
        SND_unlock();
        return index;
    }
    int r = index;
    for (int it = -1; CHAN_next(index, &it);)
        if (!fn(it)) {
            r = 0;
            break;
        }
    SND_unlock();
    return r;
}

} // namespace

int CHAN_setlevel(std::int32_t handle, int level) {
    const std::int32_t value = std::clamp(level, 0, 127) << 16;
    return eachOfHandle(handle, [&](int c) {
        SndChannel& ch = gTable[c];
        // Cleared before the equality test, so a fade that happens to be passing through this very
        // level is stopped too.
        ch.fade_step = 0;
        if (ch.level == value)
            return false;
        ch.level = value;
        SND_channelvolume(c);
        SND_applyvolume(c);
        SND_applypan(c);
        if (ch.computed_send > 0)
            SND_applysend(c, 0);
        return true;
    });
}

int CHAN_setpan(std::int32_t handle, int pan, int elevation) {
    return eachOfHandle(handle, [&](int c) {
        SndChannel& ch = gTable[c];
        // The sum wraps at 65536 and is not clamped, while the elevation below is clamped.
        ch.pan = std::uint16_t(pan + ch.region_pan);
        ch.elevation = std::int16_t(std::clamp(elevation, -0x4000, 0x3FFF));
        SND_applypan(c);
        return true;
    });
}

int CHAN_setstretch(std::int32_t handle, int stretch) {
    return eachOfHandle(handle, [&](int c) {
        gTable[c].stretch = std::uint16_t(stretch);
        SND_applystretch(c);
        return true;
    });
}

int CHAN_setsend(std::int32_t handle, int slot, int send) {
    return eachOfHandle(handle, [&](int c) {
        // Only slot 0 is stored, and the two helpers below ignore other slots.
        if (slot == 0)
            gTable[c].send = std::uint8_t(std::clamp(send, 0, 127));
        SND_channelsend(c, slot);
        SND_applysend(c, slot);
        return true;
    });
}

int CHAN_setlowpass(std::int32_t handle, int hz) {
    return eachOfHandle(handle, [&](int c) {
        SND_applylowpass(c, hz);
        return true;
    });
}

int CHAN_sethighpass(std::int32_t handle, int hz) {
    return eachOfHandle(handle, [&](int c) {
        SND_applyhighpass(c, hz);
        return true;
    });
}

int CHAN_setmix(std::int32_t handle, int volume) {
    return eachOfHandle(handle, [&](int c) {
        gTable[c].mix = std::uint8_t(std::clamp(volume, 0, 127));
        SND_mixlevelchanged(c);
        return true;
    });
}

int SND_stopsound(std::int32_t sound) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    int members[SND_MAXCHANNELS];
    const int n = collect(sound, members);
    for (int i = 0; i < n; ++i)
        releaseSound(members[i]);
    SND_unlock();
    return n < 0 ? n : SND_OK;
}

int SND_fadesound(std::int32_t sound, int ticks, int volume) {
    const int r = eachOfHandle(sound, [&](int c) {
        SndChannel& ch = gTable[c];
        // A target of 0 fades to silence and keeps the sound; a negative one makes the tick
        // release it. From 127 to -1 in 128 ticks the step is -65536, and the last tick takes the
        // level below zero.
        ch.fade_target = std::clamp(volume, -128, 127) * 65536;
        // The division drops the remainder, so the fade can arrive a tick late; the tick then sets
        // the exact target. At least one tick is assumed, which rules out dividing by zero.
        ch.fade_step = (ch.fade_target - ch.level) / std::max(ticks, 1);
        return true;
    });
    return r < 0 ? r : SND_OK;
}

int SND_setsoundpitch(std::int32_t sound, int factor) {
    const int r = eachOfHandle(sound, [&](int c) {
        SndChannel& ch = gTable[c];
        if (ch.pitch_factor == std::uint16_t(factor))
            return false;
        ch.pitch_factor = std::uint16_t(factor);
        SND_channelpitch(c);
        SND_applypitch(c);
        return true;
    });
    return r < 0 ? r : SND_OK;
}

// --- volume, pitch, pan, send ------------------------------------------------

void SND_channelvolume(int channel) {
    if (!valid(channel))
        return;
    SndChannel& c = gTable[channel];
    // The constant is 1 / 127^3, so three full factors give 1.0 and a level of 64 with the others
    // full gives about 0.504. Only the whole parts of level and envelope count.
    float v = float(c.level >> 16) * float(c.env_value >> 16) * float(c.volume) * 4.881899e-7f;
    if (c.mod1 != SNDREF_NULL && c.mod1_length > 0)
        if (const std::uint8_t* t = SNDREF_bytes(c.mod1, c.mod1_length))
            v = v * float(t[c.mod1_phase % c.mod1_length]) / 127.0f;
    // The curve is applied before the master volume, so moving the master does not change which
    // curve entry is read.
    if (const std::uint8_t* curve = SNDREF_bytes(c.volume_curve, 128))
        v = float(curve[std::clamp(int(std::lround(v * 127.0f)), 0, 127)]) / 127.0f;
    c.computed = v * float(SND_mastervolume()) / 127.0f;
}

void SND_applyvolume(int channel) {
    if (!valid(channel) || !playing(gTable[channel]))
        return;
    if (gTable[channel].flags & SNDCH_SOFTWARE)
        SWVOICE_updategains(channel);
    else if (gTable[channel].flags & SNDCH_HARDWARE)
        HWVOICE_setvolume(channel, SND_attenuation(gTable[channel].computed));
}

// Takes a volume from 0 to 1: 0.5 becomes 63.5, rounds to 64 and gives -601. Values outside the
// range use the end entries.
int SND_attenuation(float volume) {
    return kAttenuation[std::clamp(int(std::lround(volume * 127.0f)), 0, 127)];
}

// Converts cents to a ratio where 4096 is 1. Whole octaves become shifts and the rest goes through
// the table. For 1900 cents, one octave gives 8192 and 700 remain; k is 149, the entry is 128, and
// 8192 * 384 / 256 = 12288, three times 4096.
int SND_centstoratio(int c) {
    std::int32_t a = 4096;
    if (c >= 1200) {
        const int n = c / 1200;
        c -= 1200 * n;
        a = n < 20 ? a << n : INT_MAX;
    }
    if (c <= -1200) {
        const int n = (-1200 - c) / 1200 + 1;
        c += 1200 * n;
        a = n < 31 ? a >> n : 0;
    }
    // 13981 / 65536 is close to 256 / 1200, cents to table steps. The shift rounds down, so -1199
    // would give -256, which the clamp below brings back to -255.
    int k = (c * 13981) >> 16;
    if (k < -255)
        k = -255;
    // A negative remainder is read from the octave below and halved by dividing by 512: -700 cents
    // gives k = -150, entry 106 holds 86, and 4096 * 342 / 512 = 2736.
    const std::int64_t r = k >= 0 ? std::int64_t(a) * (octave().t[k] + 256) / 256
                                  : std::int64_t(a) * (octave().t[256 + k] + 256) / 512;
    return int(std::min<std::int64_t>(r, INT_MAX));
}

void SND_channelpitch(int channel) {
    if (!valid(channel))
        return;
    SndChannel& c = gTable[channel];
    // Zero means the cents must be converted again, so code that changes the base pitch or
    // modulation has to clear the field. A change of pitch_factor needs only the product at the
    // end.
    if (c.cached == 0) {
        int cents = c.base_pitch;
        if (c.depth1 != 0) {
            int k = c.mod;
            if (const std::uint8_t* curve = SNDREF_bytes(c.mod_curve, 128))
                k = std::int8_t(curve[c.mod & 127]);
            // 64 is the centre: at depth 200, a value of 127 adds (63 * 200) >> 6 = 196 cents and
            // 0 subtracts 200.
            cents += ((k - 64) * c.depth1) >> 6;
        }
        if (c.mod2 != SNDREF_NULL && c.mod2_length > 0)
            if (const std::uint8_t* t = SNDREF_bytes(c.mod2, c.mod2_length))
                cents += ((int(t[c.mod2_phase % c.mod2_length]) - 64) * c.depth2) >> 6;
        // The lower limit of 1 keeps a converted value from looking like an empty cache.
        c.cached = std::uint16_t(std::clamp(SND_centstoratio(cents), 1, 65535));
    }
    c.ratio = std::uint16_t(
        std::min<std::uint32_t>((std::uint32_t(c.pitch_factor) * c.cached) >> 12, 65535));
}

void SND_applypitch(int channel) {
    if (!valid(channel))
        return;
    const SndChannel& c = gTable[channel];
    int ratio = c.ratio;
    // A streamed voice is held to twice normal speed; the stored ratio keeps its full value.
    if (c.flags & SNDCH_STREAMED)
        ratio = std::min(ratio, 8192);
    callop(channel, SNDOP_SETPITCH, ratio);
}

void SND_applypan(int channel) {
    if (valid(channel))
        callop(channel, SNDOP_SETPAN, gTable[channel].pan, gTable[channel].elevation);
}

void SND_applystretch(int channel) {
    if (valid(channel))
        callop(channel, SNDOP_SETSTRETCH, gTable[channel].stretch);
}

void SND_channelsend(int channel, int slot) {
    if (!valid(channel) || slot != 0)
        return;
    SndChannel& c = gTable[channel];
    const int level = SND_effectlevel((c.flags & SNDCH_HARDWARE) ? 1 : 0);
    // Kept as a 16-bit pattern; SND_applysend turns it back into a signed number, so a negative
    // send keeps its sign.
    c.computed_send = std::uint16_t(std::int16_t((c.region_send * c.send * level) >> 6));
}

void SND_applysend(int channel, int slot) {
    if (valid(channel) && slot == 0)
        callop(channel, SNDOP_SETREVERBSEND, std::int16_t(gTable[channel].computed_send));
}

void SND_applylowpass(int channel, int hz) {
    if (valid(channel))
        callop(channel, SNDOP_SETLOWPASS, hz);
}

void SND_applyhighpass(int channel, int hz) {
    if (valid(channel))
        callop(channel, SNDOP_SETHIGHPASS, hz);
}

void SND_mixlevelchanged(int channel) {
    // The mix level is not part of the volume SND_channelvolume computes, so only software voices,
    // whose gains are updated separately, need refreshing.
    if (valid(channel) && (gTable[channel].flags & SNDCH_SOFTWARE))
        SND_applyvolume(channel);
}

// --- voices ------------------------------------------------------------------

int SND_startvoice(int channel, const SndVoiceSource& source) {
    if (!valid(channel))
        return SND_ERR_HANDLE;
    SndChannel& c = gTable[channel];
    // Emptied first so that operations of an earlier voice cannot be called. If a check below
    // fails, SND_releasevoice then finds no release operation and frees the channels directly.
    // This function does not free them on an error.
    if (SndVoiceSlot* slot = SND_voiceslot(channel))
        *slot = SndVoiceSlot{};
    const bool hardware = (c.flags & SNDCH_HARDWARE) != 0;
    if (hardware) {
        if (c.channels > 1)
            return SND_ERR_KIND;
        if ((c.flags & SNDCH_HELD) && source.region == SNDREF_NULL)
            return SND_ERR_REGION;
        if ((c.flags & SNDCH_HELD) && SND_findkey(source.region) < 0)
            return SND_ERR_NOSLOT;
        if (int r = HWVOICE_setup(channel, source); r != SND_OK)
            return r;
    } else {
        if (!(c.flags & SNDCH_SOFTWARE))
            return SND_ERR_KIND;
        if (int r = SWVOICE_create(channel, source); r != SND_OK)
            return r;
    }
    // Setup must come first because it provides the operations these calls use, and each value is
    // computed before it is applied. The voice is started afterwards, so it begins with these
    // settings; the send follows the start.
    SND_channelpitch(channel);
    SND_applypitch(channel);
    SND_channelvolume(channel);
    SND_applyvolume(channel);
    callop(channel, SNDOP_SETPAN, c.pan, 0);
    SND_applylowpass(channel, source.lowpass);
    SND_applyhighpass(channel, source.highpass);
    SND_applystretch(channel);
    if (hardware) {
        callop(channel, SNDOP_SETLEAD, 100);
        if (HWVOICE_start(channel) != 0)
            return SND_ERR_NOSLOT;
    } else if (int r = SWVOICE_start(channel); r != SND_OK) {
        return r;
    }
    SND_channelsend(channel, 0);
    SND_applysend(channel, 0);
    return SND_OK;
}

void SND_releasevoice(int channel) {
    if (!valid(channel))
        return;
    if (SndVoiceOp* o = op(channel, SNDOP_RELEASE)) {
        // Copied because the release may empty the slot, as CHAN_free does, while the operation is
        // still running.
        const SndVoiceOp release = *o;
        release.fn(release.context, 0, 0);
        return;
    }
    // A channel whose voice never started: free its channels directly.
    const SndChannel copy = gTable[channel];
    // Goes from the last sub-channel down, so the leader is freed last.
    for (int i = copy.channels - 1; i >= 0; --i)
        if (copy.sub[i] >= 0) {
            MIX_stopvoice(copy.sub[i]);
            CHAN_free(copy.sub[i]);
        }
    // A sub-channel has no list of its own, so the loop did nothing and it is freed here.
    if (copy.sub[0] < 0)
        CHAN_free(channel);
}

// One control tick for each playing leader: pitch modulation, volume modulation, fade, then
// envelope. Volume is recomputed at most once, at the end, from all the changes together.
void SND_channeltick() {
    ++gNow;
    for (int i = 0; i < gCount; ++i) {
        SndChannel& c = gTable[i];
        if (!playing(c))
            continue;
        bool changed = false;
        if (c.mod2 != SNDREF_NULL && c.mod2_length > 0) {
            c.mod2_phase = std::uint8_t((c.mod2_phase + 1) % c.mod2_length);
            // Forces the cents to be converted again with the new phase; otherwise the old ratio
            // would be reused.
            c.cached = 0;
            SND_channelpitch(i);
            SND_applypitch(i);
        }
        if (c.mod1 != SNDREF_NULL && c.mod1_length > 0) {
            c.mod1_phase = std::uint8_t((c.mod1_phase + 1) % c.mod1_length);
            changed = true;
        }
        if (c.fade_step != 0) {
            const std::int64_t next = std::int64_t(c.level) + c.fade_step;
            c.level = std::int32_t(std::clamp<std::int64_t>(next, INT_MIN, INT_MAX));
            if ((c.fade_step > 0 && c.level >= c.fade_target) ||
                (c.fade_step < 0 && c.level <= c.fade_target)) {
                c.level = c.fade_target;
                c.fade_step = 0;
            }
            if (c.level < 0) {
                releaseSound(i);
                // The channel may already be free, so nothing more may be done with it in this
                // tick.
                continue;
            }
            changed = true;
        }
        // Taken before the countdown: 1 means this is the segment's last tick. Its step is still
        // applied below before the next segment is loaded.
        const std::int32_t was = c.env_length;
        if (c.env_length != INT_MAX)
            --c.env_length;
        if (c.env_step != 0) {
            c.env_value = std::int32_t(std::clamp<std::int64_t>(
                std::int64_t(c.env_value) + c.env_step, 0, std::int64_t(127) << 16));
            changed = true;
        }
        if (was == 1) {
            ++c.env_segment;
            if (c.env_segment >= c.env_count) {
                releaseSound(i);
                continue;
            }
            std::int32_t duration = 0, target = 0;
            segment(c, c.env_segment, &duration, &target);
            c.env_length = duration < 0 ? INT_MAX : std::max(duration, 1);
            // Measured from the current value instead of the last target, so rounding left over
            // from one segment does not carry on. From 127 to 63 in 64 ticks the step is -65536,
            // one unit a tick.
            c.env_step =
                c.env_length == INT_MAX
                    ? 0
                    : std::int32_t((std::int64_t(target) * 65536 - c.env_value) / c.env_length);
            changed = true;
        }
        if (changed) {
            SND_channelvolume(i);
            if (playing(c))
                SND_applyvolume(i);
        }
    }
}

void CHAN_voicefinished(int voice) {
    if (!valid(voice) || gTable[voice].state == 0)
        return;
    const int leader = CHAN_leader(voice);
    const SndChannel& l = gTable[leader];
    // A sound ends only when none of its voices is still active, so the first sub-channel to
    // finish does not cut off the others.
    for (int i = 0; i < l.channels && i < 6; ++i)
        if (l.sub[i] >= 0)
            if (const SndMixVoice* v = MIX_voice(l.sub[i]); v && v->state != 0)
                return;
    releaseSound(leader);
}

// The random part runs from -16384 to 16383, so a range of 100 gives -100 to 99 and a range of 0
// gives 0.
int SND_randomoffset(int range) {
    range = std::clamp(range, 0, 65536);
    return int((std::int64_t(range) * (std::int32_t(SND_rand() & 0x7FFF) - 0x4000)) >> 14);
}

// A full turn is 1024 and only the low ten bits count, so larger and negative angles wrap. An
// angle of 128 gives 46340, 256 gives 65535 and 768 gives -65535.
int SND_sine(int angle) {
    static const SineTable sine;
    const int q = (angle >> 8) & 3;
    const int j = angle & 255;
    switch (q) {
    case 0:
        return sine.t[j];
    case 1:
        return sine.t[256 - j];
    case 2:
        return -sine.t[j];
    default:
        return -sine.t[256 - j];
    }
}

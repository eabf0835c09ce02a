/*
 * Plays channels through device buffers along two paths. A held region is decoded once into a
 * static buffer, found through the key table and duplicated for a voice; a streamed voice owns a
 * looping ring that the feed refills from its decoder chain, keeping the write position a set lead
 * ahead of the device's cursor. HWVOICE_setup builds the voice and fills the channel slot's
 * operation table, HWVOICE_start sets it playing, and from then on the poll or the feed notices
 * the end and releases it. Samples, rate bounds, listener and environment are file-wide state, so
 * voices go before samples and samples before the device closes.
 */
#include "lib/sound/hwvoice.h"

#include "lib/sound/fxunit.h"
#include "lib/sound/mix.h"
#include "lib/sound/mixkernel.h"
#include "lib/sound/region.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "lib/sound/stretch.h"
#include "sys/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ds = sys::sound;

namespace {

// A slot is free while its data reference is null, so data is set first when a slot is claimed and
// the whole record is cleared to give it back.
SndHwSample gSamples[SND_HWSAMPLES + 1]; // slot 0 unused
std::uint32_t gMinRate = 0, gMaxRate = 0;
// The device's rate limits are read once, by the first createBuffer, and kept until
// SND_resethardware clears this flag.
bool gBoundsRead = false;
std::uint32_t gPollCount = 0;

// The buffer is owned here; the property set is obtained from it and is dropped, not deleted, when
// the buffer goes. eax turns true only after the support query succeeds, and createBuffer relies
// on it to decide whether a voice gets a property set.
struct Listener {
    ds::Buffer* buffer;
    ds::PropertySet* properties;
    bool eax;
};
Listener gListener{};

struct Environment {
    int code, decay, damping;
};
// Kept even when no listener is open, so SND_applyenvironment can send it later. The start values
// are code 0 with decay and damping left alone (-1).
Environment gEnvironment{0, -1, -1};

// EAX 1.0 environment numbers.
enum Eax : std::uint32_t {
    // The values count up from 0 and go to the driver as they are, so the order must not change:
    // EAX_CAVE is 8 and EAX_PSYCHOTIC is 25.
    EAX_GENERIC,
    EAX_PADDEDCELL,
    EAX_ROOM,
    EAX_BATHROOM,
    EAX_LIVINGROOM,
    EAX_STONEROOM,
    EAX_AUDITORIUM,
    EAX_CONCERTHALL,
    EAX_CAVE,
    EAX_ARENA,
    EAX_HANGAR,
    EAX_CARPETEDHALLWAY,
    EAX_HALLWAY,
    EAX_STONECORRIDOR,
    EAX_ALLEY,
    EAX_FOREST,
    EAX_CITY,
    EAX_MOUNTAINS,
    EAX_QUARRY,
    EAX_PLAIN,
    EAX_PARKINGLOT,
    EAX_SEWERPIPE,
    EAX_UNDERWATER,
    EAX_DRUGGED,
    EAX_DIZZY,
    EAX_PSYCHOTIC,
};

// Looks the code up in a sparse table and falls back by range. Code 36 is listed and gives
// EAX_CAVE; 110 is not, but lies in 100 to 120 and gives EAX_HANGAR; 4 is in neither and gives
// EAX_ARENA.
std::uint32_t eaxEnvironment(int code) {
    static constexpr struct {
        int code;
        Eax eax;
    } kTable[] = {
        {0, EAX_PADDEDCELL},  {1, EAX_PADDEDCELL},   {2, EAX_PADDEDCELL},  {3, EAX_CARPETEDHALLWAY},
        {5, EAX_LIVINGROOM},  {10, EAX_ROOM},        {13, EAX_PLAIN},      {15, EAX_FOREST},
        {17, EAX_MOUNTAINS},  {20, EAX_CITY},        {23, EAX_PARKINGLOT}, {25, EAX_HALLWAY},
        {27, EAX_ALLEY},      {30, EAX_GENERIC},     {32, EAX_STONEROOM},  {33, EAX_BATHROOM},
        {34, EAX_QUARRY},     {35, EAX_SEWERPIPE},   {36, EAX_CAVE},       {37, EAX_STONECORRIDOR},
        {38, EAX_AUDITORIUM}, {40, EAX_CONCERTHALL}, {50, EAX_ARENA},      {55, EAX_HANGAR},
        {60, EAX_UNDERWATER}, {70, EAX_DIZZY},       {73, EAX_DRUGGED},    {76, EAX_PSYCHOTIC},
    };
    for (const auto& e : kTable)
        if (e.code == code)
            return e.eax;
    return code >= 100 && code <= 120 ? EAX_HANGAR : EAX_ARENA;
}

ds::WaveFormat monoPcm16(std::uint32_t rate) {
    ds::WaveFormat f{};
    f.tag = ds::WAVE_FORMAT_PCM;
    f.channels = 1;
    f.rate = rate;
    f.avg_bytes = rate * 2;
    f.block_align = 2;
    f.bits = 16;
    return f;
}

// Null while no device is open, which callers test before they use it.
ds::Device* device() {
    return SND_device().device;
}

SndHwKey* keys() {
    return SND_keytable();
}

int setFloat(ds::PropertySet* p, std::uint32_t set, std::uint32_t id, float value) {
    return p->set(set, id, &value, sizeof value);
}

// The 16.16 sine and cosine of a 16-bit angle through the library's quarter-wave table.
std::int64_t sine16(std::uint32_t angle) {
    return SND_sine(int((angle & 0xFFFF) >> 6));
}
std::int64_t cosine16(std::uint32_t angle) {
    return SND_sine(int(((angle & 0xFFFF) >> 6) + 256));
}

SndHwVoice* fromContext(SndRef context) {
    return SNDHEAP_get<SndHwVoice>(context);
}

// Clearing both pointers makes a second call harmless: a failed start comes through here, and
// freeVoice does so again when the voice is released.
void releaseInterfaces(SndHwVoice* v) {
    if (v->buffer) {
        v->buffer->stop();
        delete v->buffer;
    }
    v->buffer = nullptr;
    v->properties = nullptr;
}

// Stops the buffer, then frees the chain and last the record, because the chain hangs from the
// record's head. The channel itself is not freed, so setup can use this on failure and leave the
// channel to its caller.
void freeVoice(SndHwVoice* v) {
    releaseInterfaces(v);
    SNDCHAIN_free(&v->head.upstream);
    SNDHEAP_free(v);
}

// --- the voice operations ---------------------------------------------------

int opRelease(SndRef context, std::int32_t, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v)
        return SND_ERR_HANDLE;
    // The channel number is copied out first because freeVoice frees the record that holds it.
    const int channel = v->channel;
    freeVoice(v);
    CHAN_free(channel);
    return SND_OK;
}

int opFrequency(SndRef context, std::int32_t pitch, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->buffer)
        return SND_ERR_HANDLE;
    // The pitch is 4096 at the source's own rate. At 22050 Hz a pitch of 6144 gives 33075 Hz,
    // which is then held within the device's bounds; a maximum of 0 means no upper bound.
    double f = std::nearbyint(double(pitch) * double(v->pitch_scale));
    f = std::max(f, double(gMinRate));
    if (gMaxRate)
        f = std::min(f, double(gMaxRate));
    const auto hz = std::uint32_t(std::max(f, 0.0));
    const int r = v->buffer->set_frequency(hz);
    if (r == ds::OK) {
        v->frequency = hz;
        // The lead is kept in milliseconds, so its length in samples must follow each change of
        // rate: 100 ms at 33075 Hz is 3307 samples. The product is taken in 64 bits so that it
        // cannot overflow.
        v->lead_frames = std::uint32_t(std::uint64_t(hz) * v->lead / 1000);
    }
    return r;
}

int opPosition(SndRef context, std::int32_t angle, std::int32_t elevation) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->buffer)
        return SND_ERR_HANDLE;
    // The elevation read as a negative angle: cos(e) = cos(b), -sin(-e) = sin(b).
    const std::uint32_t e = std::uint32_t(-elevation) & 0xFFFF;
    const std::uint32_t a = std::uint32_t(angle);
    // Both factors are 16.16, so their product can reach 2^32 and needs 64 bits before the shift.
    // Angle 0x4000 at elevation 0 gives x = 1, y = 0, z = 0; elevation 0x4000 gives y = 1 with x
    // and z at 0.
    const std::int64_t ce = cosine16(e);
    const float x = float((ce * sine16(a)) >> 16) * (1.0f / 65536.0f);
    const float y = float(-sine16(e)) * (1.0f / 65536.0f);
    const float z = float((ce * cosine16(a)) >> 16) * (1.0f / 65536.0f);
    return v->buffer->set_position(x, y, z);
}

int opReverbMix(SndRef context, std::int32_t level, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->properties)
        return SND_OK;
    // The factor is 1/32767, so a level of 32767 gives a mix of 1.0. A voice without a property
    // set has already returned success, as the send simply has no effect there.
    return setFloat(v->properties, ds::PROPSET_EAX_BUFFER, 1, float(level) * 3.0518509e-5f);
}

int opLead(SndRef context, std::int32_t ms, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v)
        return SND_ERR_HANDLE;
    v->lead = std::uint32_t(std::max(ms, 0));
    // Rounded down to a multiple of 16 samples: 100 ms at 22050 Hz is 2205, kept as 2192. Before a
    // frequency has been set the result is 0.
    v->lead_frames = std::uint32_t(std::uint64_t(v->frequency) * v->lead / 1000) & 0xFFFFF0u;
    return SND_OK;
}

// Tells how many samples the feed may write now: the distance from the write position to a target
// lead_frames past the device's write cursor. The cursor is in bytes, so it is halved, then
// rounded down to 16 samples. With a lead of 2192, a cursor at sample 4000 and write at 5000, the
// answer is 1192.
int opAvailable(SndRef context, std::int32_t, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->buffer)
        return 0;
    std::uint32_t cursor = 0;
    v->buffer->get_current_position(nullptr, &cursor);
    std::int32_t n =
        std::int32_t(v->lead_frames + ((cursor / 2) & 0x0FFFFFF0u)) - std::int32_t(v->write);
    // The target may lie past the ring's end. Cursor 16000 plus lead 2192 is 18192; with write at
    // 1000 the difference is 17192, which becomes 808 after taking off one ring.
    if (n > std::int32_t(SND_HWRING) - 1)
        n -= std::int32_t(SND_HWRING);
    // The write position ahead of a cursor that has just wrapped: the ring's
    // distance is the other way round (0 here would replay stale samples).
    if (n < -std::int32_t(SND_HWRING / 2))
        n += std::int32_t(SND_HWRING);
    return std::max(n, 0);
}

int opPlayPosition(SndRef context, std::int32_t, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->buffer)
        return -1;
    std::uint32_t play = 0;
    v->buffer->get_current_position(&play, nullptr);
    return std::int32_t(play / 2);
}

int opSourcePosition(SndRef context, std::int32_t, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    auto* source = v ? SNDHEAP_get<SndChainNode>(v->source) : nullptr;
    return source && v->position ? v->position(source) : -1;
}

// A missing voice or buffer counts as done, so that the poll releases the channel instead of
// waiting on it.
int opIsDone(SndRef context, std::int32_t, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (!v || !v->buffer)
        return 1;
    std::uint32_t status = 0;
    v->buffer->get_status(&status);
    return (status & ds::STATUS_PLAYING) ? 0 : 1;
}

int opStretch(SndRef context, std::int32_t value, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    if (v)
        if (auto* s = SNDHEAP_get<SndStretch>(v->stretch))
            STRETCH_setfactor(s, value);
    return SND_OK;
}

int opLowpass(SndRef context, std::int32_t hz, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    // Designed for the source's nominal rate, not the current playing frequency, because the
    // filter works on samples before the device resamples them.
    return v ? FXUNIT_chainlowpass(&v->head.upstream, &v->lowpass, hz, v->rate) : SND_ERR_HANDLE;
}

int opHighpass(SndRef context, std::int32_t hz, std::int32_t) {
    SndHwVoice* v = fromContext(context);
    return v ? FXUNIT_chainhighpass(&v->head.upstream, &v->highpass, hz, v->rate) : SND_ERR_HANDLE;
}

// Pulls one locked region's samples from the chain as 16 bits.
int fillRegion(SndHwVoice* v, std::int16_t* region, std::uint32_t samples) {
    float* out = SND_transferblock(0);
    float* work = SND_transferblock(1);
    const int got = SNDCHAIN_pull(&v->head, int(samples), out, work);
    // A pull of fewer than 2 samples counts as nothing: the region is silenced so that old ring
    // contents are not heard again. The count is still returned, since a negative one tells fill
    // that the source has ended.
    if (got < 2) {
        std::fill(region, region + samples, std::int16_t(0));
        return got;
    }
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(got), samples);
    for (std::uint32_t k = 0; k < n; ++k)
        region[k] = MIXK_tosample(out[k]);
    std::fill(region + n, region + samples, std::int16_t(0));
    return got;
}

// HWVOICE_fill: n samples into the ring at the write position.
int fill(SndHwVoice* v, int n) {
    if (n < 1)
        return 1;
    // Once the source has ended, tail counts down what the ring still has to play. From 2192 in
    // blocks of 256, eight calls leave 144 and the ninth ends the voice.
    if (v->tail >= 0) {
        v->tail -= n;
        if (v->tail < 1)
            return -1;
    }
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    if (!v->buffer ||
        v->buffer->lock(v->write * 2, std::uint32_t(n) * 2, &p1, &n1, &p2, &n2) != ds::OK)
        return -1;
    void* regions[2] = {p1, p2};
    const std::uint32_t bytes[2] = {p1 ? n1 : 0, p2 ? n2 : 0};
    for (int i = 0; i < 2; ++i) {
        if (!regions[i] || bytes[i] < 2)
            continue;
        const int got = fillRegion(v, static_cast<std::int16_t*>(regions[i]), bytes[i] / 2);
        // The test on tail lets the countdown start only once; without it, each further failed
        // pull would set it back to the full lead and the voice would not end.
        if (got < 0 && v->tail < 0)
            v->tail = std::int32_t(v->lead_frames); // play out what the ring holds
    }
    v->buffer->unlock(p1, n1, p2, n2);
    v->write = (v->write + std::uint32_t(n)) % SND_HWRING;
    return n;
}

// The chain of a streamed voice: the region's decoder, the time-stretch node
// (key 4, nearest the ring) and later the filters; the voice heads it.
int buildChain(SndHwVoice* v, const SndChannel& c, const SndVoiceSource& source) {
    SndDecoderSetup s{};
    s.data = source.data[0];
    s.bytes = source.bytes[0];
    s.aux = source.aux[0];
    s.aux_bytes = source.aux_bytes[0];
    s.frames = c.frames;
    s.loop_start = c.loop_start;
    s.loop_end = source.loop_end;
    s.stream = source.stream;
    s.channel = 0;
    s.parameter = source.parameter;
    SndSourceNodes nodes{};
    const int r = MIX_buildsource(&v->head.upstream, c.codec, source.stretch_table,
                                  source.stretch_bytes, source.stream, 0, &s, 4, &nodes);
    // The node references are stored before the result is checked. On failure the caller runs
    // freeVoice, which frees whatever was already linked under the head.
    v->source = nodes.source;
    v->position = nodes.position;
    v->stretch = nodes.stretch;
    return r;
}

// HWVOICE_create: the voice's buffer (a duplicate of the sample's, or a new
// ring) with its 3D control and, with EAX, its property set.
bool createBuffer(SndHwVoice* v, const SndChannel& c, int sample) {
    ds::Device* d = device();
    if (!d)
        return false;
    if (!gBoundsRead) {
        ds::Caps caps{};
        d->get_caps(&caps);
        gMinRate = caps.min_secondary_rate;
        gMaxRate = caps.max_secondary_rate;
        gBoundsRead = true;
    }
    ds::Buffer* b = nullptr;
    if (sample > 0) {
        v->streamed = 0;
        if (d->duplicate_buffer(gSamples[sample].buffer, &b) != ds::OK)
            b = nullptr;
    } else {
        v->streamed = 1;
        v->tail = -1;
        // The ring's format has a fixed 22050 Hz; opFrequency later sets the rate it really plays
        // at.
        const ds::WaveFormat f = monoPcm16(22050);
        ds::BufferDesc desc{};
        desc.flags = ds::BUF_GLOBALFOCUS | ds::BUF_CTRLVOLUME | ds::BUF_CTRLFREQUENCY |
                     ds::BUF_CTRL3D | ds::BUF_LOCHARDWARE;
        desc.bytes = SND_HWRING * 2;
        desc.format = &f;
        if (d->create_buffer(desc, &b) != ds::OK)
            b = nullptr;
    }
    if (!b)
        return false;
    v->buffer = b;
    v->properties = gListener.eax ? b->property_set() : nullptr;
    v->pitch_scale = float(c.rate) * (1.0f / 4096.0f);
    v->rate = c.rate;
    return true;
}

// Codecs that decode whole into a hardware sample: the speech codec (4, 22),
// 16- and 8-bit PCM and XA.
bool wholeDecoder(int codec) {
    return codec == 4 || codec == 8 || codec == 9 || codec == 10 || codec == 22;
}

// Allocation of the whole-sample decode's work area (outside the library
// block, as the original took it from the system).
std::vector<float> workArea(int frames) {
    // The clamp keeps a negative count from turning into a huge unsigned size.
    return std::vector<float>(std::size_t(std::max(frames, 0)) + 5000, 0.0f);
}

} // namespace

// --- keys ----------------------------------------------------------------------

int SND_allockey(SndRef key) {
    // Takes the first free entry with slot 0, meaning no sample yet. It does not look for an
    // existing entry with the same key, so callers check SND_findkey first.
    SndHwKey* t = keys();
    if (!t || key == SNDREF_NULL)
        return SND_ERR_NOSLOT;
    for (int i = 0; i < SND_HWKEYS; ++i)
        if (t[i].key == 0) {
            t[i] = SndHwKey{key, 0};
            return i;
        }
    return SND_ERR_NOSLOT;
}

int SND_findkey(SndRef key) {
    SndHwKey* t = keys();
    // Free entries hold key 0, so a null key must be refused here or it would match one of them.
    if (!t || key == SNDREF_NULL)
        return SND_ERR_NOSLOT;
    for (int i = 0; i < SND_HWKEYS; ++i)
        if (t[i].key == key)
            return i;
    return SND_ERR_NOSLOT;
}

// Clears only the table entry. SND_unloadhwsample is the call that also frees the sample.
int SND_freekey(SndRef key) {
    const int i = SND_findkey(key);
    if (i >= 0)
        keys()[i] = SndHwKey{};
    return i;
}

// --- samples -------------------------------------------------------------------

int SND_loadhwsamples(const SndRegion* region, SndRef key, SndRef data_base) {
    if (!region || region->channels != 1 || !keys())
        return 8;
    const std::uint32_t dataBytes = SNDREF_left(data_base);
    int iterator = 0;
    // Several descriptors can match one region, but the key check lets only one sample be made for
    // it. If making it fails, the entry is cleared and a later match tries again.
    while (const int flags = REGION_match(&iterator, *region)) {
        if (!(flags & SNDCH_HARDWARE) || !(flags & SNDCH_HELD) || SND_findkey(key) >= 0)
            continue;
        const int entry = SND_allockey(key);
        if (entry < 0)
            return 8; // a full key table leaves the region without a hardware sample
        // Offsets are clamped to the bank's data, and aux counts from the sample's start, not the
        // bank's. With 10000 bytes, data at 4000 and aux at 2500, the sample has 6000 bytes left
        // and the aux part starts at 6500 with 3500 left.
        const std::uint32_t at =
            std::uint32_t(std::clamp<std::int64_t>(region->data[0], 0, dataBytes));
        const std::uint32_t aux = std::uint32_t(
            std::clamp<std::int64_t>(std::int64_t(region->data[0]) + region->aux[0], 0, dataBytes));
        const int slot = SND_createhwsample(
            region->codec, region->rate, region->frames, region->loop_start, region->loop_end,
            region->parameter, data_base + at, dataBytes - at, data_base + aux, dataBytes - aux);
        if (slot == 0)
            keys()[entry] = SndHwKey{};
        else
            keys()[entry].slot = std::uint32_t(slot);
    }
    return 8;
}

int SND_unloadhwsample(SndRef key) {
    const int i = SND_findkey(key);
    if (i < 0)
        return SND_OK;
    // The slot is read before the entry is cleared, since it is the only link from the key to the
    // sample.
    const int slot = int(keys()[i].slot);
    keys()[i] = SndHwKey{};
    return slot > 0 ? SND_freehwsample(slot) : SND_OK;
}

int SND_createhwsample(int codec, int rate, int frames, int loop_start, int loop_end, int parameter,
                       SndRef data, std::uint32_t bytes, SndRef aux, std::uint32_t aux_bytes) {
    // The upper limit on rate is there because the record keeps it in 16 bits.
    if (!device() || data == SNDREF_NULL || frames < 1 || rate < 1 || rate > 0xFFFF ||
        !wholeDecoder(codec))
        return 0;
    // A loop must lie inside the sample for its buffer to hold it.
    if (loop_end > 0 && (loop_start < 0 || loop_start > loop_end || loop_end >= frames))
        return 0;
    int slot = 0;
    for (int i = 1; i <= SND_HWSAMPLES && !slot; ++i)
        if (gSamples[i].data == SNDREF_NULL)
            slot = i;
    if (!slot)
        return 0;
    SndHwSample& s = gSamples[slot];
    s = SndHwSample{};
    // Must be set before SND_fillhwsample runs, which refuses a slot whose data is null.
    s.data = data;
    s.bytes = bytes;
    s.aux = aux;
    s.aux_bytes = aux_bytes;
    s.frames = std::uint32_t(frames);
    s.loop_start = std::uint32_t(std::max(loop_start, 0));
    s.loop_end = loop_end;
    s.parameter = std::uint32_t(parameter);
    s.rate = std::uint16_t(rate);
    s.codec = std::uint8_t(codec);
    s.format = 8;
    if (SND_fillhwsample(slot) == 0) {
        s = SndHwSample{};
        return 0;
    }
    return slot;
}

int SND_fillhwsample(int slot) {
    if (slot < 1 || slot > SND_HWSAMPLES || gSamples[slot].data == SNDREF_NULL || !device())
        return 0;
    SndHwSample& s = gSamples[slot];
    // loop_end is the loop's last sample, hence the + 1: a loop from 1000 to 4999 needs 4000
    // samples, or 8000 bytes. A looped buffer holds the loop alone.
    const std::uint32_t length =
        s.loop_end > 0 ? std::uint32_t(s.loop_end) - s.loop_start + 1 : s.frames;
    const ds::WaveFormat f = monoPcm16(s.rate);
    ds::BufferDesc desc{};
    desc.flags = ds::BUF_LOCDEFER | ds::BUF_GLOBALFOCUS | ds::BUF_CTRLVOLUME |
                 ds::BUF_CTRLFREQUENCY | ds::BUF_CTRL3D;
    desc.bytes = length * 2;
    desc.format = &f;
    ds::Buffer* b = nullptr;
    if (device()->create_buffer(desc, &b) != ds::OK || !b)
        return 0;
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // The decoder writes one continuous run, so the lock must return the whole buffer as its first
    // region; anything less counts as failure.
    if (b->lock(0, desc.bytes, &p1, &n1, &p2, &n2) != ds::OK || !p1 || n1 < desc.bytes) {
        delete b;
        return 0;
    }
    SND_decodesample(s.data, s.bytes, s.aux, s.aux_bytes, s.codec, int(s.loop_start), s.loop_end,
                     int(s.parameter), int(s.frames), static_cast<std::int16_t*>(p1), length,
                     s.format);
    if (b->unlock(p1, n1, p2, n2) != ds::OK) {
        delete b;
        return 0;
    }
    s.buffer = b;
    return slot;
}

int SND_freehwsample(int slot) {
    if (slot < 1 || slot > SND_HWSAMPLES)
        return SND_OK;
    // The buffer is deleted only while the device is open; otherwise just the record is cleared.
    // Samples should therefore be freed before the device closes.
    if (device())
        delete gSamples[slot].buffer;
    gSamples[slot] = SndHwSample{};
    return SND_OK;
}

const SndHwSample* SND_hwsample(int slot) {
    if (slot < 1 || slot > SND_HWSAMPLES || gSamples[slot].data == SNDREF_NULL)
        return nullptr;
    return &gSamples[slot];
}

int SND_decodesample(SndRef data, std::uint32_t bytes, SndRef aux, std::uint32_t aux_bytes,
                     int codec, int loop_start, int loop_end, int parameter, int frames,
                     std::int16_t* destination, std::uint32_t length, int format) {
    if (!destination || frames < 1)
        return SND_OK;
    // Silence goes in first, so the early returns and a decode that stops short leave zeros rather
    // than whatever the locked memory held.
    std::fill(destination, destination + length, std::int16_t(0));
    if (!wholeDecoder(codec))
        return SND_OK;
    std::vector<float> work = workArea(frames);
    SndDecoderSetup s{};
    s.data = data;
    s.bytes = bytes;
    s.aux = aux;
    s.aux_bytes = aux_bytes;
    s.frames = frames;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.stream = -1;
    s.mask = SND_runconfig().cpu_mask;
    s.is16 = codec == 9 ? 0 : 1;
    s.parameter = parameter;
    SndPositionFn position = nullptr;
    SndChainNode* node = DEC_create(codec, loop_end < 1 ? DEC_ONESHOT : DEC_LOOPING, s, &position);
    if (!node)
        return SND_OK;
    std::vector<float> scratch(MIX_WORK, 0.0f);
    // Decodes in blocks of at most MIX_BLOCK, each placed right after the last. A decoder that
    // returns nothing ends the loop, and the cap on got keeps done from passing frames.
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, MIX_BLOCK);
        const int got = SNDCHAIN_process(node, n, scratch.data(), work.data() + done);
        if (got <= 0)
            break;
        done += std::min(got, n);
    }
    // This node belongs to no chain, so it is cleaned up and freed here, in that order because
    // cleanup needs the node.
    if (node->cleanup)
        node->cleanup(node);
    SNDHEAP_free(node);
    if (format == 8) {
        // The decode always starts at sample 0, so a looped sample is copied from loop_start on.
        // The copy is bounded by both the destination and the work area.
        const std::uint32_t from = loop_end > 0 ? std::uint32_t(std::max(loop_start, 0)) : 0;
        const std::uint32_t n =
            loop_end > 0 ? std::uint32_t(loop_end - loop_start + 1) : std::uint32_t(frames);
        for (std::uint32_t k = 0; k < std::min(n, length) && from + k < work.size(); ++k)
            destination[k] = MIXK_tosample(work[from + k]);
    }
    return SND_OK;
}

// --- voices --------------------------------------------------------------------

SndHwVoice* HWVOICE_record(int channel) {
    SndVoiceSlot* slot = SND_voiceslot(channel);
    return slot ? fromContext(slot->voice) : nullptr;
}

int HWVOICE_setup(int channel, const SndVoiceSource& source) {
    SndVoiceSlot* slot = SND_voiceslot(channel);
    if (!slot || channel < 0 || channel >= CHAN_count())
        return SND_ERR_NOSLOT;
    const SndChannel& c = CHAN_table()[channel];
    int sample = 0;
    if (c.flags & SNDCH_HELD) {
        const int key = SND_findkey(source.region);
        // A held channel needs its hardware sample to exist already; there is no fallback to
        // streaming.
        if (key < 0)
            return SND_ERR_NOSLOT;
        sample = int(keys()[key].slot);
        if (!SND_hwsample(sample))
            return SND_ERR_NOSLOT;
    }
    auto* v = static_cast<SndHwVoice*>(SNDHEAP_alloc(sizeof(SndHwVoice)));
    if (!v)
        return SND_ERR_NOSLOT;
    *v = SndHwVoice{};
    v->channel = std::int16_t(channel);
    // A tail of 0 would mean the source had already ended, and the first fill would end the voice.
    v->tail = -1;
    if (!sample && buildChain(v, c, source) != SND_OK) {
        freeVoice(v);
        return SND_ERR_NOSLOT;
    }
    if (!createBuffer(v, c, sample)) {
        freeVoice(v);
        return SND_ERR_NOSLOT;
    }
    v->loops = sample && source.loop_end > 0 ? 1 : 0;
    // The slot is filled in only after the chain and buffer both exist, so a failed setup leaves
    // it with no reference to a freed voice.
    const SndRef context = SNDHEAP_ref(v);
    auto set = [&](SndVoiceOpIndex i, int (*fn)(SndRef, std::int32_t, std::int32_t)) {
        slot->ops[i] = SndVoiceOp{fn, context};
    };
    slot->voice = context;
    if (v->streamed) {
        set(SNDOP_SETSTRETCH, opStretch);
        set(SNDOP_SETLOWPASS, opLowpass);
        set(SNDOP_SETHIGHPASS, opHighpass);
        set(SNDOP_GETPOSITION, opSourcePosition);
        set(SNDOP_AVAILABLE, opAvailable);
        slot->chain = context; // the service thread's feed pulls through the voice
    } else {
        set(SNDOP_GETPOSITION, opPlayPosition);
    }
    set(SNDOP_SETPITCH, opFrequency);
    set(SNDOP_SETPAN, opPosition);
    set(SNDOP_SETREVERBSEND, opReverbMix);
    set(SNDOP_SETLEAD, opLead);
    set(SNDOP_RELEASE, opRelease);
    return SND_OK;
}

int HWVOICE_start(int channel) {
    SndVoiceSlot* slot = SND_voiceslot(channel);
    SndHwVoice* v = HWVOICE_record(channel);
    if (!slot || !v || !v->buffer)
        return -1;
    int r;
    if (v->streamed) {
        // Claim the lead region without writing it: the ring starts silent.
        void *p1 = nullptr, *p2 = nullptr;
        std::uint32_t n1 = 0, n2 = 0;
        if (v->lead_frames > 0 &&
            v->buffer->lock(0, v->lead_frames * 2, &p1, &n1, &p2, &n2) == ds::OK)
            v->buffer->unlock(p1, n1, p2, n2);
        // Writing starts one lead in, so with the cursor at 0 opAvailable gives 0 and room appears
        // only as the device plays. The lead and pitch should be set before the start, as
        // lead_frames comes from them.
        v->write = v->lead_frames % SND_HWRING;
        r = v->buffer->play(ds::PLAY_LOOPING);
    } else {
        r = v->buffer->play(ds::PLAY_LOCHARDWARE | (v->loops ? ds::PLAY_LOOPING : 0));
        // Installed only once the buffer plays; before that the poll would see a stopped buffer
        // and release the voice. Streamed voices do not get this operation, as fill detects their
        // end.
        if (r == ds::OK)
            slot->ops[SNDOP_ISDONE] = SndVoiceOp{opIsDone, slot->voice};
    }
    if (r != ds::OK) {
        // Only the buffer goes here. The record and any chain stay until the release operation,
        // and other operations find the null buffer and do nothing to the device.
        releaseInterfaces(v);
        return -1;
    }
    return 0;
}

void HWVOICE_setvolume(int channel, int attenuation) {
    if (SndHwVoice* v = HWVOICE_record(channel); v && v->buffer)
        v->buffer->set_volume(attenuation);
}

// --- service thread ------------------------------------------------------------

void SND_pollhwvoices() {
    // Does its work on one call in four. Channels below sw_channels are skipped because they
    // belong to the mixer.
    if (++gPollCount % 4 != 0)
        return;
    const int first = SND_runconfig().c.sw_channels;
    for (int i = first; i < CHAN_count(); ++i) {
        SndVoiceSlot* slot = SND_voiceslot(i);
        if (!slot || !slot->ops[SNDOP_ISDONE].fn)
            continue;
        const SndVoiceOp done = slot->ops[SNDOP_ISDONE];
        if (done.fn(done.context, 0, 0))
            SND_releasevoice(i);
    }
}

void SND_feedhwstreams() {
    if (!SND_transferblock(0) || !SND_transferblock(1))
        return;
    const int first = SND_runconfig().c.sw_channels;
    for (int i = first; i < CHAN_count(); ++i) {
        for (bool more = true; more;) {
            SndVoiceSlot* slot = SND_voiceslot(i);
            SndHwVoice* v = slot ? fromContext(slot->chain) : nullptr;
            if (!v || !slot->ops[SNDOP_AVAILABLE].fn)
                break;
            const SndVoiceOp available = slot->ops[SNDOP_AVAILABLE];
            const int n = available.fn(available.context, 0, 0);
            // Moves at most 256 samples a pass and repeats while more than that was free. With
            // 1192 free and the cursor still, it writes four blocks of 256 and then 168.
            more = n > 256;
            if (fill(v, std::min(n, 256)) < 0) {
                SND_releasevoice(i);
                more = false;
            }
            SND_flushstreams();
        }
    }
}

// --- listener ------------------------------------------------------------------

int SND_openlistener(int flag) {
    SND_closelistener();
    ds::Device* d = device();
    if (!d)
        return 0;
    const ds::WaveFormat f = monoPcm16(11025);
    ds::BufferDesc desc{};
    desc.flags = ds::BUF_GLOBALFOCUS | ds::BUF_CTRL3D | ds::BUF_LOCHARDWARE;
    // The tiny buffer is never played here; it exists to give access to the listener's property
    // set.
    desc.bytes = 128;
    desc.format = &f;
    ds::Buffer* b = nullptr;
    if (d->create_buffer(desc, &b) != ds::OK || !b)
        return 0;
    gListener.buffer = b;
    gListener.properties = b->property_set();
    if (!gListener.properties) {
        SND_closelistener();
        return 0;
    }
    std::uint32_t support = 0;
    if (flag &&
        gListener.properties->query_support(ds::PROPSET_EAX_LISTENER, 0, &support) == ds::OK &&
        (support & (ds::PROPSUPPORT_GET | ds::PROPSUPPORT_SET)) ==
            (ds::PROPSUPPORT_GET | ds::PROPSUPPORT_SET)) {
        gListener.eax = true;
        return 1;
    }
    SND_closelistener();
    return 0;
}

void SND_closelistener() {
    delete gListener.buffer;
    gListener = Listener{};
}

int SND_setenvironment(int code, int decay, int damping) {
    // Stored before the checks, so a call made without EAX still counts for a later
    // SND_applyenvironment.
    gEnvironment = Environment{code, decay, damping};
    if (!gListener.eax || !gListener.properties)
        return -1;
    ds::PropertySet* p = gListener.properties;
    const std::uint32_t environment = eaxEnvironment(code);
    const bool off = code == 0 || code == 1;
    // The environment goes first because EAX loads that preset's own volume, decay and damping
    // with it, which would undo values set earlier. Codes 0 and 1 set the volume to 0 and skip the
    // rest.
    if (p->set(ds::PROPSET_EAX_LISTENER, 1, &environment, sizeof environment) != ds::OK ||
        setFloat(p, ds::PROPSET_EAX_LISTENER, 2, off ? 0.0f : 1.0f) != ds::OK)
        return -1;
    if (off)
        return 0;
    if (decay != -1 &&
        setFloat(p, ds::PROPSET_EAX_LISTENER, 3, float(decay) * 5.9604645e-6f) != ds::OK)
        return -1;
    if (damping != -1 &&
        setFloat(p, ds::PROPSET_EAX_LISTENER, 4, float(damping) * 5.960465e-8f) != ds::OK)
        return -1;
    return 0;
}

int SND_applyenvironment() {
    return SND_setenvironment(gEnvironment.code, gEnvironment.decay, gEnvironment.damping);
}

void SND_releasehardware() {
    // Voices go first so that no duplicate is still playing when its sample's buffer is deleted.
    // The keys are cleared after the samples, as their slot numbers then name nothing.
    for (int i = SND_runconfig().c.sw_channels; i < CHAN_count(); ++i)
        if (HWVOICE_record(i))
            SND_releasevoice(i);
    for (int s = 1; s <= SND_HWSAMPLES; ++s)
        if (gSamples[s].data != SNDREF_NULL)
            SND_freehwsample(s);
    if (SndHwKey* t = keys())
        std::fill(t, t + SND_HWKEYS, SndHwKey{});
    SND_closelistener();
}

// Resets plain values only and releases nothing; buffers are the business of SND_releasehardware.
void SND_resethardware() {
    gEnvironment = Environment{0, -1, -1};
    gBoundsRead = false;
    gMinRate = gMaxRate = 0;
    gPollCount = 0;
}

/*
 * Turns tagged sample banks and stream headers into playing channels. TAG_next reads one tag and
 * REGION_parse collects tags into a region; BANK_register checks every region of an image before
 * lending it to the segment registry. To play, PROGRAM_play picks the regions that cover the key
 * and velocity, and NOTE_start fills a channel for each and starts its voice. Sample data and
 * curves stay in the image, and channels hold segment references instead of pointers, so BANK_move
 * can relocate a registered bank.
 */
#include "lib/sound/region.h"

#include "lib/platform/core/lebytes.h"
#include "lib/sound/hwvoice.h"
#include "lib/sound/pan.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndrand.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kMaxNotes = SND_MAXCHANNELS;

// Big-endian and signed, for n from 0 to 4. Shorter values are sign-extended: the byte 0xFF gives
// -1, the bytes 00 FF give 255, and n = 0 gives 0.
std::int32_t be(const std::uint8_t* p, std::uint32_t n) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        v = v << 8 | p[i];
    if (n > 0 && n < 4 && (p[0] & 0x80))
        v |= ~0u << (8 * n);
    return std::int32_t(v);
}

// The offset counts from the payload's own first byte and may be negative. The result is unchecked
// until regionFits sees it.
const std::uint8_t* relative(const SndTag& t) {
    return t.payload + t.value;
}

// What a region keeps for tags it lacks. The key and velocity ranges start out as 0 to 127, so a
// region without range tags answers every note in that span.
SndRegion defaults() {
    SndRegion r{};
    r.vel_hi = 127;
    r.key_hi = 127;
    r.root = 60;
    r.env_byte = -1;
    r.env_count = 1;
    r.pan = 64;
    r.volume = 127;
    r.env_start = 127;
    r.byte37 = 1;
    r.channels = 1;
    r.rate = 22050;
    r.loop_start = -1;
    r.loop_end = -1;
    r.codec = 10;
    return r;
}

int channelOf(std::uint8_t tag, const std::uint8_t* tags) {
    for (int i = 0; i < 6; ++i)
        if (tags[i] == tag)
            return i;
    return -1;
}

// Column i of each table is the tag for channel i: 0x94 sets data[2], 0x9A sets extra[2]. The tags
// are not evenly spaced, so channelOf searches for them.
constexpr std::uint8_t kDataTags[6] = {0x88, 0x89, 0x94, 0x95, 0xA2, 0xA3};
constexpr std::uint8_t kAuxTags[6] = {26, 38, 39, 40, 41, 42};
constexpr std::uint8_t kExtraTags[6] = {0x98, 0x99, 0x9A, 0x9B, 0xA4, 0xA5};
constexpr std::uint8_t kAngleTags[6] = {0x9C, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7};

// A repeated tag overwrites the earlier value, except tag 20, which appends. Tags found neither
// here nor in the channel tables change nothing.
void apply(SndRegion* r, const SndTag& t) {
    const std::int32_t v = t.value;
    switch (t.tag) {
    case 1:
        r->vel_lo = std::uint8_t(v);
        return;
    case 2:
        r->vel_hi = std::uint8_t(v);
        return;
    case 3:
        r->key_lo = std::uint8_t(v);
        return;
    case 4:
        r->key_hi = std::uint8_t(v);
        return;
    case 6:
        r->priority = std::uint8_t(v);
        return;
    case 7:
        r->root = std::uint8_t(v);
        return;
    case 8:
        r->env_byte = v;
        return;
    case 9:
        r->env_count = v;
        return;
    case 10:
        r->depth_semitones = v;
        return;
    case 12:
        r->pan = v;
        return;
    case 13:
        r->pan_range = v;
        return;
    case 14:
        r->volume = v;
        return;
    case 15:
        r->volume_range = v;
        return;
    case 16:
        r->pitch = v & 0xFFFF;
        return;
    case 17:
        r->pitch_range = v & 0xFFFF;
        return;
    case 18:
        r->volume_curve = relative(t);
        return;
    case 19:
        r->send = v;
        return;
    case 20:
        // Four blocks are kept; further ones are dropped. They point into the image and are sent
        // out by REGION_notify.
        if (r->block_count < 4)
            r->blocks[r->block_count++] = SndBlockRef{t.payload, t.length};
        return;
    case 23:
        r->mod_curve = relative(t);
        return;
    case 25:
        r->envelope = relative(t);
        return;
    case 28:
        r->env_start = v;
        return;
    case 29:
        r->mod1 = relative(t);
        return;
    case 30:
        r->mod1_length = v;
        return;
    case 31:
        r->mod1_range = v;
        return;
    case 32:
        r->mod2 = relative(t);
        return;
    case 33:
        r->mod2_length = v;
        return;
    case 34:
        r->mod2_depth = v & 0xFFFF;
        return;
    case 35:
        r->mod2_range = v;
        return;
    case 36:
        r->shared_range = v & 0xFFFF;
        return;
    case 37:
        r->byte37 = v;
        return;
    case 0x80:
        r->parameter = v;
        return;
    case 0x82:
        r->channels = v;
        return;
    case 0x84:
        // The mask undoes the sign extension in be(): the bytes AC 44 arrive as -21436 and become
        // 44100.
        r->rate = v & 0xFFFF;
        return;
    case 0x85:
        r->frames = v;
        return;
    case 0x86:
        r->loop_start = v;
        return;
    case 0x87:
        r->loop_end = v;
        return;
    case 0x8A:
        // Kept as address and length, because a payload longer than 4 bytes has no value.
        r->stretch = SndBlockRef{t.payload, t.length};
        return;
    case 0x8C:
        r->flags = v & 0xFFFF;
        return;
    case 0xA0:
        r->codec = v;
        return;
    default:
        break;
    }
    if (int i = channelOf(t.tag, kDataTags); i >= 0)
        r->data[i] = v;
    else if (int j = channelOf(t.tag, kAuxTags); j >= 0)
        r->aux[j] = v;
    else if (int k = channelOf(t.tag, kExtraTags); k >= 0)
        r->extra[k] = SndBlockRef{t.payload, t.length};
    else if (int a = channelOf(t.tag, kAngleTags); a >= 0)
        r->angle_offset[a] = v;
}

bool inside(const std::uint8_t* p, std::uint64_t n, const std::uint8_t* lo,
            const std::uint8_t* hi) {
    // Compares n with the room left instead of forming p + n, which could run past the end. An
    // empty range at hi passes.
    return p >= lo && p <= hi && n <= std::uint64_t(hi - p);
}

// Bytes a held sample's channel needs in its codec; 0 when the codec does not say.
std::uint64_t neededBytes(const SndRegion& r) {
    const std::uint64_t frames = std::uint64_t(std::max(r.frames, 0));
    switch (r.codec) {
    case 9:
        return frames;
    case 8:
        return frames * 2;
    case 10:
        // Blocks of 15 bytes hold 28 frames, and a part block counts whole: 28 frames need 15
        // bytes, 29 need 30.
        return (frames + 27) / 28 * 15;
    default:
        return 0;
    }
}

// A parsed bank header. The usable image is header + data bytes long, which may be less than
// bytes; the table of program offsets follows the fixed header.
struct Image {
    const std::uint8_t* base;
    std::uint32_t bytes;
    std::uint16_t programs;
    std::uint32_t header;
    std::uint32_t data;
};

bool readImage(const std::uint8_t* p, std::uint32_t bytes, Image* out) {
    if (!p || bytes < BANK_HEADER)
        return false;
    out->base = p;
    // The header and offset table are little-endian, unlike the tag payloads, which be() reads.
    out->programs = LE_load16(p);
    out->header = LE_load32(p + 4);
    out->data = LE_load32(p + 8);
    out->bytes = bytes;
    // Summed in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass the size test.
    const std::uint64_t total = std::uint64_t(out->header) + out->data;
    return total <= bytes && out->header >= BANK_HEADER &&
           BANK_HEADER + std::uint64_t(out->programs) * 4 <= out->header;
}

// The program's tag lists, or null when its offset is outside the image.
const std::uint8_t* programAt(const Image& im, int index) {
    if (index < 0 || index >= im.programs)
        return nullptr;
    const std::uint32_t entry = BANK_HEADER + std::uint32_t(index) * 4;
    // The stored offset counts from its own table entry, not from the image: for program 2 it is
    // added to BANK_HEADER + 8. The 4 bytes found there are skipped, and the tags follow.
    const std::uint64_t at = std::uint64_t(entry) + LE_load32(im.base + entry);
    const std::uint64_t end = std::uint64_t(im.header) + im.data;
    if (at + 4 > end)
        return nullptr;
    return im.base + at + 4;
}

// The end is that of header and data, so bytes after them are never read as tags.
SndTagReader readerOf(const Image& im, const std::uint8_t* program) {
    return SndTagReader{program, im.base + im.header + im.data};
}

// Tests what playing will read through the region's pointers and offsets, so NOTE_start can use
// them without checking again.
bool regionFits(const Image& im, const SndRegion& r) {
    const std::uint8_t* lo = im.base;
    const std::uint8_t* hi = im.base + im.header + im.data;
    if (r.channels < 1 || r.channels > 6 || r.rate <= 0)
        return false;
    // The modulation lengths are stored in 8 bits by NOTE_start, hence the limit of 255.
    if (r.env_count < 0 || r.mod1_length < 0 || r.mod2_length < 0 || r.mod1_length > 255 ||
        r.mod2_length > 255)
        return false;
    if (r.volume_curve && !inside(r.volume_curve, 128, lo, hi))
        return false;
    if (r.mod_curve && !inside(r.mod_curve, 128, lo, hi))
        return false;
    // Each envelope point is 8 bytes: a 32-bit duration and a 32-bit target, as NOTE_start reads
    // them.
    if (r.envelope && !inside(r.envelope, std::uint64_t(r.env_count) * 8, lo, hi))
        return false;
    if (r.mod1 && !inside(r.mod1, std::uint64_t(r.mod1_length), lo, hi))
        return false;
    if (r.mod2 && !inside(r.mod2, std::uint64_t(r.mod2_length), lo, hi))
        return false;
    if (r.frames < 0)
        return false;
    // Without a frame count the sample offsets are not tested here; NOTE_start still clamps them
    // to the data.
    if (r.frames > 0) {
        const std::uint64_t need = neededBytes(r);
        for (int i = 0; i < r.channels; ++i) {
            if (r.data[i] < 0 || std::uint64_t(r.data[i]) + need > im.data)
                return false;
            // Auxiliary offsets count from channel 0's data, not from the channel's own.
            if (i > 0 &&
                (r.aux[i] < 0 || std::int64_t(r.data[0]) + r.aux[i] > std::int64_t(im.data)))
                return false;
        }
    }
    return true;
}

// Walks every region of every program; fn(region) false stops the walk.
template <class F> bool eachRegion(const Image& im, F fn) {
    for (int p = 0; p < im.programs; ++p) {
        const std::uint8_t* program = programAt(im, p);
        // One bad program offset fails the whole walk, and with it BANK_check.
        if (!program)
            return false;
        SndTagReader reader = readerOf(im, program);
        // REGION_parse answers false for the last region but has filled it, so fn runs before the
        // loop ends. Even an empty list therefore yields one region, made of defaults.
        for (bool more = true; more;) {
            SndRegion r{};
            more = REGION_parse(&reader, &r);
            if (!fn(p, r))
                return false;
        }
    }
    return true;
}

// Reads the header afresh through the segment reference at each call, so the pointers are right
// after a BANK_move. False for an empty slot.
bool imageOf(int slot, Image* out) {
    SndBankSlot* s = SND_bankslot(slot);
    if (!s || s->image == SNDREF_NULL)
        return false;
    const std::uint8_t* p = SNDREF_bytes(s->image, s->size);
    return p && readImage(p, s->size, out);
}

// The segment number is the high part of the slot's image reference; 0 stands for no segment.
int segmentOf(int slot) {
    SndBankSlot* s = SND_bankslot(slot);
    return s ? int(s->image >> SNDREF_SEGMENT_SHIFT) : 0;
}

// A null pointer stays a null reference, so a curve the region lacks is also absent in the
// channel. Other pointers must lie inside the image.
SndRef refOf(int slot, const Image& im, const std::uint8_t* p) {
    if (!p)
        return SNDREF_NULL;
    return SNDSEG_ref(segmentOf(slot), std::uint32_t(p - im.base));
}

void unregisterAll(int) {
    BANK_unregister(-1);
}

} // namespace

// A tag is its number, a length byte and the payload; 0xFC is filler, 0xFD and 0xFE stand alone,
// and 0xFF ends the list. The reader does not move past 0xFF, and a truncated tag sends it to the
// end, so further calls keep returning false.
bool TAG_next(SndTagReader* reader, SndTag* tag) {
    while (reader->at < reader->end && *reader->at == 0xFC)
        ++reader->at;
    if (reader->at >= reader->end || *reader->at == 0xFF)
        return false;
    const std::uint8_t* p = reader->at;
    *tag = SndTag{p[0], 0, nullptr, 0};
    if (p[0] == 0xFD || p[0] == 0xFE) {
        reader->at = p + 1;
        return true;
    }
    std::uint64_t left = std::uint64_t(reader->end - p) - 1;
    if (left < 1) {
        reader->at = reader->end;
        return false;
    }
    std::uint32_t n = p[1];
    const std::uint8_t* payload = p + 2;
    --left;
    // A length byte of 0xFF means that four big-endian bytes hold the length: FF 00 00 01 2C
    // announces 300 bytes, starting at p + 6.
    if (n == 0xFF) {
        if (left < 4) {
            reader->at = reader->end;
            return false;
        }
        n = std::uint32_t(be(p + 2, 4));
        payload = p + 6;
        left -= 4;
    }
    if (n > left) {
        reader->at = reader->end;
        return false;
    }
    tag->payload = payload;
    tag->length = n;
    // Longer payloads get the value 0 and are used through payload and length.
    tag->value = n <= 4 ? be(payload, n) : 0;
    reader->at = payload + n;
    return true;
}

// True means 0xFE closed this region and another follows; false means the list ended. The region
// is filled either way, so callers must use it before looking at the result.
bool REGION_parse(SndTagReader* reader, SndRegion* region) {
    *region = defaults();
    // Identifies the region later: its reference is what hardware samples are loaded and unloaded
    // under.
    region->start = reader->at;
    SndTag t{};
    while (TAG_next(reader, &t)) {
        if (t.tag == 0xFE)
            return true;
        if (t.tag == 0xFD)
            continue;
        const bool pointer =
            t.tag == 18 || t.tag == 23 || t.tag == 25 || t.tag == 29 || t.tag == 32;
        // Self-relative pointers need a value; other payloads longer than 4 are used in place.
        if (pointer && (t.length == 0 || t.length > 4))
            continue;
        // Other tags are passed over; TAG_next has already consumed their payload.
        if (t.tag <= 42 || (t.tag >= 0x80 && t.tag <= 0xAD))
            apply(region, t);
    }
    return false;
}

// Returns the flags of the next configured mode the region can use, or 0 when none is left. The
// iterator moves on before the tests, so a caller whose attempt failed can call again and get a
// later mode.
int REGION_match(int* iterator, const SndRegion& region) {
    const SndRunConfig& run = SND_runconfig();
    const int r = region.flags;
    while (iterator && *iterator < run.c.mode_count) {
        const int d = run.c.modes[(*iterator)++];
        int result = 0;
        // If the region sets bits of this group, the mode must share one; if it sets none, the
        // mode's bits are taken. Region 0x04 with mode 0x24 gives 0x04 here and 0x24 after the
        // next group, while mode 0x28 is skipped.
        if (r & 0x71C) {
            result = r & d & 0x71C;
            if (!result)
                continue;
        } else {
            result = d & 0x71C;
        }
        if (!(r & 0xE0))
            result |= d & 0xE0;
        else if (r & d & 0xE0)
            result |= r & d & 0xE0;
        else
            continue;
        // The two low bits count only for modes with 0x10, and follow the same rule.
        if (d & 0x10) {
            if (!(r & 0x03))
                result |= d & 0x03;
            else if (r & d & 0x03)
                result |= r & d & 0x03;
            else
                continue;
        }
        // Bit 0x80 is limited to regions with one channel.
        if (result == 0 || ((result & 0x80) && region.channels != 1))
            continue;
        return result;
    }
    return 0;
}

// Sends the blocks last to first. The event is 0 when the bank is registered, 1 when a note starts
// and 2 when the bank goes.
void REGION_notify(const SndRegion& region, int event) {
    for (int i = region.block_count - 1; i >= 0; --i)
        SND_sendevent(
            SndEvent{event, region.blocks[i].at, std::int32_t(region.blocks[i].length), 0});
}

// Each output may be null, and a null header yields the defaults of 48000, one channel and codec
// 10. Returns the channel count; tag 20 blocks are sent as event 3 during parsing.
int STREAMHDR_parse(const std::uint8_t* header, std::uint32_t bytes, SndStreamFormat* format,
                    SndChannel* channel, std::int32_t* frames) {
    SndStreamFormat f{48000, 1, 10};
    std::int32_t count = 0;
    SndTagReader reader{header, header ? header + bytes : nullptr};
    SndTag t{};
    while (header && TAG_next(&reader, &t)) {
        // The clamp keeps the count within the six angle slots: 0 becomes 1, 9 becomes 6.
        if (t.tag == 0x82)
            f.channels = std::uint8_t(std::clamp(t.value, 1, 6));
        else if (t.tag == 0x84)
            f.rate = std::uint16_t(t.value);
        else if (t.tag == 0xA0)
            f.codec = std::uint8_t(t.value);
        else if (t.tag == 0x85)
            count = t.value;
        else if (t.tag == 20)
            SND_sendevent(SndEvent{3, t.payload, std::int32_t(t.length), 0});
    }
    if (format)
        *format = f;
    if (frames)
        *frames = count;
    if (channel) {
        channel->rate = f.rate;
        channel->codec = f.codec;
        channel->channels = f.channels;
        channel->frames = 0;
        channel->volume = 127;
        channel->region_pan = PAN_angle(64);
        // No bank owns a stream, so BANK_unregister never matches this channel to a slot.
        channel->bank = -1;
        const std::uint16_t* angles = SND_channelangles(f.channels);
        for (int i = 0; i < 6; ++i)
            channel->angle[i] = std::int16_t(angles && i < f.channels ? angles[i] : 0);
    }
    return f.channels;
}

// Only the index is checked. Rate, codec and channel count must already be in the channel, as
// STREAMHDR_parse leaves them.
int STREAMVOICE_start(int channel, int stretch, const SndVoiceSource& source) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    if (channel < 0 || channel >= CHAN_count())
        return SND_ERR_HANDLE;
    SndChannel& c = CHAN_table()[channel];
    c.stretch = std::uint16_t(stretch);
    c.frames = 0;
    // Added to the flags already there, which are kept.
    c.flags |= SNDCH_STREAMED;
    return SND_startvoice(channel, source);
}

SndPlayParams SND_defaultplayparams() {
    SndPlayParams p{};
    p.level = 127;
    p.mod = 64;
    // Equal to a region's default root, so such a region gets no key shift.
    p.key = 60;
    p.velocity = 127;
    p.volume = 127;
    p.pitch = 4096;
    p.stretch = 4096;
    return p;
}

int SND_playprogram(int slot, int program, const SndPlayParams& params) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    // Held over both calls, so the slot cannot be unregistered or moved between the check and the
    // start.
    SND_lock();
    int r = BANK_validate(slot);
    if (r == SND_OK)
        r = PROGRAM_play(slot, program, params);
    SND_unlock();
    return r;
}

// Starts a note for each region covering the key and velocity and returns the handle of the last
// one. Does not lock by itself; SND_playprogram does so around it.
int PROGRAM_play(int slot, int program, const SndPlayParams& params) {
    Image im{};
    if (!imageOf(slot, &im))
        return SND_ERR_HANDLE;
    const std::uint8_t* tags = programAt(im, program);
    if (!tags)
        return SND_ERR_HANDLE;
    const int group = CHAN_newgroup();
    const SndRef base = refOf(slot, im, im.base + im.header);
    std::int32_t notes[kMaxNotes];
    int count = 0;
    int shared = 0;
    SndTagReader reader = readerOf(im, tags);
    bool first = true;
    for (bool more = true; more;) {
        SndRegion r{};
        more = REGION_parse(&reader, &r);
        // Drawn once, from the first region even if that one does not match, and given to every
        // note so that layered notes shift in pitch together.
        if (first && r.shared_range != 0)
            shared = SND_randomoffset(r.shared_range);
        first = false;
        if (params.velocity < r.vel_lo || params.velocity > r.vel_hi || params.key < r.key_lo ||
            params.key > r.key_hi)
            continue;
        const int h =
            NOTE_start(slot, program, base, params, r, params.key, params.velocity, shared);
        if (h < 0) {
            // All or nothing: when one region cannot start, the notes begun before it are stopped.
            for (int i = 0; i < count; ++i)
                SND_stopsound(notes[i]);
            return h;
        }
        if (count < kMaxNotes)
            notes[count++] = h;
        REGION_notify(r, 1);
    }
    if (count == 0)
        return SND_ERR_NOSLOT;
    // Read before the loop below packs the array and overwrites its entries.
    const std::int32_t last = notes[count - 1];
    int live = 0;
    for (int i = 0; i < count; ++i)
        if (CHAN_validate(notes[i]) >= 0)
            notes[live++] = notes[i];
    // Earlier notes may have lost their channel while later ones started, so only live ones are
    // grouped. The returned handle is the master; a single note needs no group.
    if (live > 1) {
        for (int i = 0; i < live; ++i) {
            SndChannel& c = CHAN_table()[CHAN_validate(notes[i])];
            c.group = std::uint8_t(group);
            c.master = notes[i] == last ? 1 : 0;
        }
    }
    return last;
}

// Tries one mode after another from REGION_match until a voice starts, and returns its handle, or
// SND_ERR_NOSLOT when the modes run out.
int NOTE_start(int slot, int program, SndRef data_base, const SndPlayParams& params,
               const SndRegion& g, int key, int velocity, int shared) {
    const SndRunConfig& run = SND_runconfig();
    Image im{};
    if (!imageOf(slot, &im))
        return SND_ERR_HANDLE;
    const std::uint32_t dataBytes = im.data;
    const std::uint32_t baseOffset = data_base & SNDREF_OFFSET_MASK;
    int iterator = 0;
    while (const int flags = REGION_match(&iterator, g)) {
        const int sw = run.c.sw_channels;
        // Software channels fill the front of the table and hardware channels follow: with 32 and
        // 16, hardware uses 32 up to but not including 48.
        const int first = (flags & SNDCH_HARDWARE) ? sw : 0;
        const int end = (flags & SNDCH_HARDWARE) ? sw + run.c.hw_channels : sw;
        std::int32_t handle = -1;
        const int c = CHAN_alloc(g.channels, g.priority, &handle, first, end);
        if (c < 0)
            continue;
        SndChannel& ch = CHAN_table()[c];
        const int h = std::clamp(g.pan + SND_randomoffset(g.pan_range), 0, 127);
        ch.region_pan = PAN_angle(h);
        ch.pan = std::uint16_t(params.pan + ch.region_pan);
        ch.elevation = params.elevation;
        // Each key above the root adds 100: key 62 over root 60 gives 200, before the tuning and
        // random offsets. The clamp keeps the sum within 16 bits.
        ch.base_pitch = std::int16_t(
            std::clamp(g.pitch + (key - g.root) * 100 + shared + SND_randomoffset(g.pitch_range),
                       -32768, 32767));
        // Multiplied in 64 bits, as the tag's value may be any 32-bit number.
        ch.depth1 = std::int16_t(
            std::clamp<std::int64_t>(std::int64_t(g.depth_semitones) * 100, -32768, 32767));
        ch.mod = params.mod;
        ch.pitch_factor = params.pitch;
        ch.cached = 0;
        // Kept with 16 fraction bits, as is the envelope value below.
        ch.level = params.level << 16;
        ch.fade_step = 0;
        // Velocity scales the region's volume: 64 with volume 100 gives 6400 / 127 = 50.
        ch.volume = std::uint8_t(
            velocity * std::clamp(g.volume + SND_randomoffset(g.volume_range), 0, 127) / 127);
        ch.mix = params.volume;
        ch.send = params.send;
        ch.region_send = std::uint8_t(std::clamp(g.send, 0, 127));
        ch.envelope = refOf(slot, im, g.envelope);
        ch.env_count = std::uint8_t(std::clamp(g.env_count, 0, 255));
        ch.env_segment = 0;
        ch.env_byte = std::uint8_t(g.env_byte);
        ch.env_value = std::clamp(g.env_start, 0, 127) << 16;
        std::int32_t duration = -1, target = 127;
        if (g.envelope && g.env_count > 0) {
            duration = be(g.envelope, 4);
            target = std::clamp(be(g.envelope + 4, 4), 0, 127);
        }
        // A negative duration makes the segment as long as possible, and 0 becomes 1 so that the
        // division below is defined.
        ch.env_length = duration < 0 ? INT_MAX : std::max(duration, 1);
        // The step per unit of length: from 127 to 0 over 100 it is -8323072 / 100 = -83230. With
        // INT_MAX the quotient is 0, so the value holds.
        ch.env_step = std::int32_t((std::int64_t(target) * 65536 - ch.env_value) / ch.env_length);
        ch.volume_curve = refOf(slot, im, g.volume_curve);
        ch.mod_curve = refOf(slot, im, g.mod_curve);
        ch.mod1 = refOf(slot, im, g.mod1);
        // Length 0 when there is no table also guards the modulo below against a zero divisor.
        ch.mod1_length = std::uint8_t(g.mod1 ? g.mod1_length : 0);
        ch.mod2 = refOf(slot, im, g.mod2);
        ch.mod2_length = std::uint8_t(g.mod2 ? g.mod2_length : 0);
        ch.depth2 = std::int16_t(g.mod2_depth);
        // A random starting phase, drawn within the region's range and then wrapped to the table's
        // length.
        if (g.mod1_range > 0 && ch.mod1_length)
            ch.mod1_phase = std::uint8_t(SND_rand() % std::uint32_t(g.mod1_range) % ch.mod1_length);
        if (g.mod2_range > 0 && ch.mod2_length)
            ch.mod2_phase = std::uint8_t(SND_rand() % std::uint32_t(g.mod2_range) % ch.mod2_length);
        ch.rate = std::uint16_t(g.rate);
        ch.frames = g.frames;
        ch.loop_start = g.loop_start;
        ch.codec = std::uint8_t(g.codec);
        ch.channels = std::uint8_t(g.channels);
        ch.flags = std::uint16_t(flags);
        ch.bank = std::int16_t(slot);
        ch.program = std::int16_t(program);
        ch.stretch = params.stretch;
        const std::uint16_t* angles = SND_channelangles(g.channels);
        // With this layout a two-channel region uses the standard angles alone, without its own
        // offsets.
        const bool plain = run.c.speaker_layout == 2 && g.channels == 2;
        for (int i = 0; i < g.channels; ++i)
            ch.angle[i] = std::int16_t((angles ? angles[i] : 0) + (plain ? 0 : g.angle_offset[i]));
        SndVoiceSource src{};
        for (int i = 0; i < g.channels; ++i) {
            // Clamped so that the byte count cannot wrap: offset 5000 in 4000 bytes of data
            // becomes 4000 with 0 bytes left.
            const std::uint32_t at =
                std::uint32_t(std::clamp<std::int64_t>(g.data[i], 0, dataBytes));
            src.data[i] = SNDSEG_ref(segmentOf(slot), baseOffset + at);
            src.bytes[i] = dataBytes - at;
            const std::uint32_t aux = std::uint32_t(
                std::clamp<std::int64_t>(std::int64_t(g.data[0]) + g.aux[i], 0, dataBytes));
            src.aux[i] = SNDSEG_ref(segmentOf(slot), baseOffset + aux);
            src.aux_bytes[i] = dataBytes - aux;
        }
        src.loop_end = g.loop_end;
        src.parameter = g.parameter;
        src.stream = -1;
        src.lowpass = params.lowpass;
        src.highpass = params.highpass;
        // The same reference that BANK_register gave SND_loadhwsamples for this region.
        src.region = refOf(slot, im, g.start);
        if (g.stretch.at) {
            src.stretch_table = refOf(slot, im, g.stretch.at);
            src.stretch_bytes = std::int32_t(g.stretch.length);
        }
        if (SND_startvoice(c, src) != SND_OK) {
            // The channel must be given back before the next mode is tried, or it would stay
            // taken.
            SND_releasevoice(c);
            continue;
        }
        return handle;
    }
    return SND_ERR_NOSLOT;
}

// Needs neither the library started nor a slot. One region that does not fit rejects the entire
// image.
int BANK_check(const std::uint8_t* image, std::uint32_t bytes) {
    Image im{};
    if (!readImage(image, bytes, &im))
        return SND_ERR_HANDLE;
    const bool ok = eachRegion(im, [&](int, const SndRegion& r) { return regionFits(im, r); });
    return ok ? SND_OK : SND_ERR_HANDLE;
}

// Success returns 8 and not SND_OK. The image is used in place, so it must stay valid until the
// bank is unregistered or moved.
int BANK_register(int* slot, const void* image, std::uint32_t bytes) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    const auto* p = static_cast<const std::uint8_t*>(image);
    if (BANK_check(p, bytes) != SND_OK)
        return SND_ERR_HANDLE;
    Image im{};
    readImage(p, bytes, &im);
    SND_lock();
    SND_setshutdownhook(SND_HOOK_BANKSLOTS, unregisterAll);
    const int s = BANK_freeslot();
    const int segment = s >= 0 ? SNDSEG_add(p, im.header + im.data) : 0;
    if (s < 0 || segment == 0) {
        SND_unlock();
        return SND_ERR_NOSLOT;
    }
    // The slot is marked busy until the samples are loaded, and BANK_validate refuses it
    // meanwhile. It has to be filled before the walk, because refOf takes the segment number from
    // it.
    SndBankSlot* bank = SND_bankslot(s);
    *bank = SndBankSlot{SNDSEG_ref(segment, 0), 1, im.header + im.data};
    const SndRef base = SNDSEG_ref(segment, im.header);
    eachRegion(im, [&](int, const SndRegion& r) {
        SND_loadhwsamples(&r, refOf(s, im, r.start), base);
        REGION_notify(r, 0);
        return true;
    });
    bank->busy = 0;
    SND_unlock();
    if (slot)
        *slot = s;
    return 8;
}

// Slot -1 empties every slot in use. For one slot, voices go first, then hardware samples and
// notifications, and the segment last, as the earlier steps still read the image.
int BANK_unregister(int slot) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    if (slot == -1) {
        for (int s = 0; s < SND_bankslotcount(); ++s)
            if (SND_bankslot(s)->image != SNDREF_NULL)
                BANK_unregister(s);
        return SND_OK;
    }
    SndBankSlot* bank = SND_bankslot(slot);
    if (!bank || bank->image == SNDREF_NULL)
        return SND_ERR_HANDLE;
    SND_lock();
    for (int i = 0; i < CHAN_count(); ++i) {
        const SndChannel& c = CHAN_table()[i];
        if (c.state != 0 && c.handle >= 0 && c.bank == slot)
            SND_releasevoice(i);
    }
    Image im{};
    if (imageOf(slot, &im))
        eachRegion(im, [&](int, const SndRegion& r) {
            SND_unloadhwsample(refOf(slot, im, r.start));
            REGION_notify(r, 2);
            return true;
        });
    SNDSEG_remove(int(bank->image >> SNDREF_SEGMENT_SHIFT));
    *bank = SndBankSlot{};
    SND_unlock();
    return SND_OK;
}

// The new address needs room for BANK_size bytes. Offsets in the image are relative and channels
// hold references, so nothing but the segment's address has to change.
int BANK_move(void* address, int slot) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SndBankSlot* bank = SND_bankslot(slot);
    if (!bank || bank->image == SNDREF_NULL || !address)
        return SND_ERR_HANDLE;
    SND_lock();
    const std::uint8_t* from = SNDREF_bytes(bank->image, bank->size);
    // The old and new ranges may overlap, hence memmove.
    if (from && from != address)
        std::memmove(address, from, bank->size);
    SNDSEG_move(int(bank->image >> SNDREF_SEGMENT_SHIFT), address);
    SND_unlock();
    return SND_OK;
}

std::uint32_t BANK_size(int slot) {
    SndBankSlot* bank = SND_bankslot(slot);
    return bank && bank->image != SNDREF_NULL ? bank->size : 0;
}

// Reserves nothing: BANK_register keeps the lock from this call until the slot is filled.
int BANK_freeslot() {
    for (int s = 0; s < SND_bankslotcount(); ++s)
        if (SND_bankslot(s)->image == SNDREF_NULL)
            return s;
    return SND_ERR_NOSLOT;
}

int BANK_validate(int slot) {
    SndBankSlot* bank = SND_bankslot(slot);
    if (!bank || bank->image == SNDREF_NULL)
        return SND_ERR_HANDLE;
    return bank->busy ? SND_ERR_ALLOCATED : SND_OK;
}

// A direct pointer into the image, good only until the bank is moved or unregistered.
const std::uint8_t* BANK_program(int slot, int index) {
    Image im{};
    return imageOf(slot, &im) ? programAt(im, index) : nullptr;
}

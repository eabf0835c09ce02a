/*
 * Plays queued streams of sound chunks, read from a file or from memory, through per-slot players.
 * The periodic service takes chunks from a player's ring: a header chunk picks the format and
 * starts or switches the sound, a data chunk becomes a block in the voice's queue, and an end
 * chunk closes its request. The decoder pulls those blocks channel by channel, and what it
 * finishes is noted in one shared report array. Flushing that array credits samples to the
 * requests in queue order and gives chunks back to the ring. The queue points straight into ring
 * memory, so a chunk must stay unreleased until its last channel has passed it.
 */
#include "lib/sound/stream.h"

#include "lib/sound/chan.h"
#include "lib/sound/decode.h"
#include "lib/sound/pan.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Tags are compared in the machine's own byte order: on a little-endian machine the bytes 53 43 48
// 6C copied into a word give 0x6C484353.
constexpr std::uint32_t kHeader = 0x6C484353; // "SCHl"
constexpr std::uint32_t kData = 0x6C444353;   // "SCDl"
constexpr std::uint32_t kEnd = 0x6C454353;    // "SCEl"
constexpr int kReports = 96;

// Goes through memcpy because p may be unaligned. With swapped set, the bytes 00 00 01 00 read as
// 256 on a little-endian machine.
std::uint32_t rd32(const std::uint8_t* p, bool swapped) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return swapped ? __builtin_bswap32(v) : v;
}

// An element of the player's request array. It is linked by index through next, either into the
// active list in play order or into the free list, with -1 ending both.
struct Request {
    std::int32_t next;
    std::uint32_t ringid;
    std::int32_t handle;
    std::uint32_t bps; // bytes per second of its format
    // Counted in samples per channel. queued is what the voice holds for this request; consumption
    // moves it to played. total comes from the header.
    std::int64_t played, total, queued;
    std::int32_t prebuffer; // ms; negative holds
    // started means at least one data block was queued since the header, ended that the end chunk
    // came. Data of a mute request is thrown away on arrival.
    bool started, swapped, header, ended, mute;
    std::uint16_t rate;
};

// One data chunk, split by channel. The data pointers lead into chunk itself, so the block is
// valid only until that chunk goes back to the ring.
struct Block {
    std::uint32_t count; // bit 31: continues the same request
    std::uint8_t* chunk;
    const std::uint8_t* data[6];
    std::uint32_t bytes[6];
};

// A circular queue with one writer (processData) and up to six readers, one per channel, which may
// be on different blocks at the same time.
class StreamVoice final : public SndBlockSource {
public:
    int player = -1;
    // One slot is kept empty, so write == freedTo can only mean an empty queue; a queue of n slots
    // holds n - 1 blocks.
    int capacity = 0;
    Block* queue = nullptr;
    int write = 0;      // next free slot
    int read[6] = {};   // per channel: the block it is on (or next)
    bool taken[6] = {}; // whether read[ch] has been handed out
    // Bytes of the current block that the channel has given back so far.
    std::uint32_t used[6] = {};
    int channels = 1;
    int freedTo = 0; // blocks before this are released
    // Running sample totals since the last reset: submitted grows when a block is queued, reported
    // when a consumption report is applied, so the difference also covers reports still waiting.
    std::int64_t submitted = 0, reported = 0;

    // Blocks not yet released (the slowest channel's backlog).
    int queuedMost() const { return (write - freedTo + capacity) % capacity; }
    // With capacity 8, write 2 and freedTo 6, the backlog is (2 - 6 + 8) % 8 = 4 blocks and 3 are
    // free.
    int freeBlocks() const { return capacity - 1 - queuedMost(); }
    std::int64_t queuedSamples() const { return submitted - reported; }

    bool next(int channel, SndBlock* block) override;
    void release(int channel, std::uint32_t bytes) override;
    void finish(int channel);
    // Clears indexes only. Chunks still in the queue must be handed back first, as stopVoice does,
    // or the ring would not get them again.
    void reset() {
        write = freedTo = 0;
        std::fill_n(read, 6, 0);
        std::fill_n(taken, 6, false);
        std::fill_n(used, 6, 0u);
        submitted = reported = 0;
    }
};

// What a header sets beyond the format: the stream's region descriptor.
struct StreamDesc {
    std::uint8_t send;       // effect send, tag 0x13
    std::uint8_t priority;   // channel priority, tag 0x06
    std::int16_t depth;      // modulation depth 1 in cents, tag 0x0A x 100
    std::int32_t parameter;  // decoder parameter, tag 0x80
    std::uint16_t offset[6]; // pan-angle offsets of the audio channels
    // Owned by the descriptor. A plain struct copy shares these references, so one side has to be
    // nulled afterwards or the blocks would be freed twice.
    SndRef aux[6];           // copies of the channels' auxiliary blocks (library block)
    std::uint32_t aux_bytes[6];

    bool copied() const {
        for (SndRef r : aux)
            if (r != SNDREF_NULL)
                return true;
        return false;
    }
    // Leaves the auxiliary blocks out of the comparison; the caller asks copied() as well.
    bool same(const StreamDesc& o) const {
        return send == o.send && priority == o.priority && depth == o.depth &&
               parameter == o.parameter && std::memcmp(offset, o.offset, sizeof offset) == 0;
    }
    void freecopies() {
        for (int i = 0; i < 6; ++i) {
            SNDHEAP_free(SNDHEAP_get<std::uint8_t>(aux[i]));
            aux[i] = SNDREF_NULL;
            aux_bytes[i] = 0;
        }
    }
};

constexpr StreamDesc kDefaultDesc{0, 101, 0, 0, {}, {}, {}};

// Placed at the start of the memory given at creation, followed by the requests, the voice, its
// blocks and, if the player has its own, the ring.
struct Player {
    StrmConsumer* ring;
    bool ownring;
    // Handle of the playing sound, or a negative value (-1 or the error of a failed start) when
    // there is none.
    std::int32_t sound;
    int slot;
    std::int32_t serial;
    int state; // 0 stopped, 1 playing, 2 format change pending
    SndStreamFormat current, pending;
    StreamDesc desc, pendingDesc;
    // Whether current holds a format taken from a header since the last stop.
    bool hasCurrent;
    SndPlayParams params;
    Request* requests;
    int requestcount;
    // Heads of the two request lists. The active head is the request being heard.
    std::int32_t active, freelist;
    // The request whose chunks are being read, which can be further down the list than the one
    // being heard; -1 for none.
    std::int32_t decoding;
    StreamVoice* voice;
};

// A note of finished work: kind 0 carries a sample count in value, kind 1 a chunk to give back.
struct Report {
    std::uint8_t kind; // 0 consumed, 1 release
    std::int8_t player;
    std::uint8_t* chunk;
    std::uint32_t value;
};

// A player's index here is its public handle and also the number under which the decoder finds its
// block source.
Player* gPlayers[SND_MAXSTREAMPLAYERS] = {};
Report gReports[kReports];
int gReportCount = 0;
bool gServiceAdded = false;

// Limits which slots a new player may take; lookups accept the full table.
int playerCount() {
    return std::min<int>(SND_runconfig().c.stream_players, SND_MAXSTREAMPLAYERS);
}

Player* playerOf(int slot) {
    if (slot < 0 || slot >= SND_MAXSTREAMPLAYERS)
        return nullptr;
    return gPlayers[slot];
}

// The factor is bytes per sample times 256, so 512 means two bytes and 256 one. Mono at 22050 Hz
// with codec 10 gives 22050 * 136 / 256 = 11714. An unlisted codec gives 0, which switches off the
// prebuffer wait and the buffered time that divide by it.
std::uint32_t bytesPerSecond(const SndStreamFormat& f) {
    std::uint32_t factor = 0;
    switch (f.codec) {
    case 4:
        factor = 51;
        break;
    case 8:
        factor = 512;
        break;
    case 9:
        factor = 256;
        break;
    case 10:
        factor = 136;
        break;
    case 22:
        factor = 102;
        break;
    case 16:
    case 23:
        return f.channels * 8u;
    default:
        return 0;
    }
    return std::uint32_t(std::uint64_t(f.rate) * f.channels * factor / 256);
}

void addReport(const Report& r);

// Moves one channel past its block, then releases blocks from the oldest on while no channel still
// stands on them. In stereo with both channels on block 3, channel 0 finishing frees nothing; when
// channel 1 follows, block 3 is reported for release and freedTo becomes 4.
void StreamVoice::finish(int channel) {
    // The block this channel was on is done; release blocks all channels passed.
    read[channel] = (read[channel] + 1) % capacity;
    taken[channel] = false;
    used[channel] = 0;
    // Channel 0 counts for the whole stream, so a block's samples are reported once and not once
    // per channel.
    if (channel == 0)
        addReport(Report{0, std::int8_t(player), nullptr,
                         queue[(read[channel] - 1 + capacity) % capacity].count & 0x7FFFFFFF});
    for (;;) {
        if (freedTo == write)
            break;
        bool all = true;
        for (int c = 0; c < channels; ++c)
            all = all && read[c] != freedTo;
        if (!all)
            break;
        addReport(Report{1, std::int8_t(player), queue[freedTo].chunk, 0});
        freedTo = (freedTo + 1) % capacity;
    }
}

bool StreamVoice::next(int channel, SndBlock* block) {
    if (channel < 0 || channel >= channels)
        return false;
    // Asking for the next block closes the current one even if not all its bytes were released, so
    // leftover bytes can't hold a channel back.
    if (taken[channel])
        finish(channel);
    // Nothing queued yet: the channel stays at write and gets the next block that is put there.
    if (read[channel] == write)
        return false;
    const Block& b = queue[read[channel]];
    taken[channel] = true;
    used[channel] = 0;
    *block = SndBlock{b.data[channel], b.bytes[channel], std::int32_t(b.count & 0x7FFFFFFF)};
    return true;
}

// Adds up partial releases and finishes the block once its size is reached: a 400-byte block ends
// after releases of 256 and 144. Once the channel has finished it, further releases are ignored
// until next hands out another block.
void StreamVoice::release(int channel, std::uint32_t bytes) {
    if (channel < 0 || channel >= channels || !taken[channel])
        return;
    used[channel] += bytes;
    if (used[channel] >= queue[read[channel]].bytes[channel])
        finish(channel);
}

// Moves a request from the active list to the front of the free list. An index that is not active
// changes nothing, so a repeated call does no harm.
void retire(Player* p, int index) {
    // Unlink from the active list.
    int* link = &p->active;
    // link points at the index that leads to the current element, either active or a predecessor's
    // next, so removing the head needs no special case.
    while (*link >= 0 && *link != index)
        link = &p->requests[*link].next;
    if (*link != index)
        return;
    *link = p->requests[index].next;
    // Otherwise later data chunks would be booked on a free slot.
    if (p->decoding == index)
        p->decoding = -1;
    p->requests[index].handle = -1;
    p->requests[index].next = p->freelist;
    p->freelist = index;
}

// Consumed samples: moved from queued to played on the head requests.
void played(Player* p, std::int64_t consumed) {
    // Spends the count on requests from the head on. With 1000 consumed and an ended head holding
    // 600, the head is retired and the next request gets 400. A head that has not ended stays in
    // place even when drained, and what is left of the count is then dropped.
    p->voice->reported += consumed;
    for (int pass = 0; consumed > 0 && p->active >= 0; ++pass) {
        Request& r = p->requests[p->active];
        if (pass >= 200) {
            retire(p, p->active);
            break;
        }
        const std::int64_t m = std::min(consumed, r.queued);
        r.queued -= m;
        r.played += m;
        consumed -= m;
        if (r.ended && r.queued == 0)
            retire(p, p->active);
        else if (m == 0)
            break;
    }
}

void flushReports() {
    // Copied out first: releasing a chunk may resume the ring.
    Report local[kReports];
    const int n = gReportCount;
    std::copy(gReports, gReports + n, local);
    // Emptied before the loop, so reports added while these are handled start a fresh array
    // instead of being overwritten.
    gReportCount = 0;
    for (int i = 0; i < n; ++i) {
        Player* p = playerOf(local[i].player);
        if (!p)
            continue;
        if (local[i].kind == 0)
            played(p, local[i].value);
        else
            STRM_releasechunk(p->ring, local[i].chunk);
    }
}

// With 96 reports waiting, the next one first applies them on the spot, so a call to finish can
// itself retire requests and release chunks.
void addReport(const Report& r) {
    if (gReportCount == kReports)
        flushReports(); // early when full, never dropped
    gReports[gReportCount++] = r;
}

// Ends the sound and returns its chunks. Those before freedTo are in the reports and those from
// freedTo to write in the queue, so flushing and then walking the queue covers both without giving
// one back twice.
void stopVoice(Player* p) {
    if (p->sound >= 0)
        SND_stopsound(p->sound);
    p->sound = -1;
    // Has to come before the reset: a consumption report applied afterwards would raise reported
    // above the zeroed submitted.
    flushReports();
    // Blocks still queued go back to the ring.
    StreamVoice* v = p->voice;
    for (int b = v->freedTo; b != v->write; b = (b + 1) % v->capacity)
        STRM_releasechunk(p->ring, v->queue[b].chunk);
    v->reset();
    // Freed after the sound is stopped, because startSound passed these blocks to the voice.
    p->desc.freecopies();
}

// The pending format and descriptor become current (their copies move along).
void adopt(Player* p) {
    p->desc.freecopies();
    p->current = p->pending;
    p->desc = p->pendingDesc;
    // The references now belong to desc; left here, the next freecopies on the pending side would
    // free them under the playing sound.
    std::fill_n(p->pendingDesc.aux, 6, SNDREF_NULL);
    std::fill_n(p->pendingDesc.aux_bytes, 6, 0u);
}

// Starts a sound for the current format. On failure state is still 1 and sound negative, so the
// service keeps reading chunks and processData discards them; a later header with the same format
// tries again.
void startSound(Player* p) {
    p->state = 1;
    const SndStreamFormat& f = p->current;
    StreamVoice* v = p->voice;
    v->reset();
    v->channels = f.channels;
    if (f.channels < 1 || f.channels > 6 || f.rate == 0 || DEC_row(f.codec) < 0)
        return; // played as silence
    std::int32_t handle = -1;
    const StreamDesc& d = p->desc;
    // The first output-mode descriptor with room: the mixer, or hardware
    // voices fed as streams (one channel of audio only).
    const SndRunConfig& run = SND_runconfig();
    const int sw = run.c.sw_channels;
    // Starts as an error so that the loop runs and so that a list with no fitting mode reports no
    // slot.
    int c = SND_ERR_NOSLOT;
    std::uint16_t flags = SNDCH_SOFTWARE;
    for (int m = 0; m < run.c.mode_count && c < 0; ++m) {
        const std::uint16_t mode = run.c.modes[m];
        const bool hardware = (mode & SNDMODE_HARDWARE) != 0;
        // A hardware mode fits when the stream has one channel and the mode has the stream flag
        // but not the samples flag; other modes need the software flag.
        if (hardware ? f.channels != 1 || (mode & SNDMODE_HWSAMPLES) || !(mode & SNDMODE_HWSTREAMS)
                     : !(mode & SNDMODE_SOFTWARE))
            continue;
        // Mixer channels are numbered from 0 and hardware channels follow them: with 32 mixer and
        // 16 hardware channels the bounds passed are 0 and 32, or 32 and 48.
        c = CHAN_alloc(f.channels, d.priority, &handle, hardware ? sw : 0,
                       hardware ? sw + run.c.hw_channels : sw);
        flags = hardware ? mode : SNDCH_SOFTWARE;
    }
    if (c < 0) {
        p->sound = c;
        return;
    }
    // The channel is filled in before STREAMVOICE_start is called on it.
    SndChannel& ch = CHAN_table()[c];
    ch.rate = f.rate;
    ch.codec = f.codec;
    ch.channels = f.channels;
    ch.frames = 0;
    ch.bank = -1;
    ch.volume = 127;
    ch.region_pan = PAN_angle(64);
    const std::uint16_t* angles = SND_channelangles(f.channels);
    // With two front speakers a two-channel stream keeps its plain stereo angles.
    const bool plain = f.channels == 2 && SND_runconfig().c.speaker_layout == 2;
    // The sum is cut to 16 bits, so angles wrap: 0xC000 + 0x8000 gives 0x4000. Channels the stream
    // doesn't have get 0.
    for (int i = 0; i < 6; ++i)
        ch.angle[i] = std::int16_t(
            angles && i < f.channels ? std::uint16_t(angles[i] + (plain ? 0 : d.offset[i])) : 0);
    ch.depth1 = d.depth;
    ch.flags = flags;
    // Held with 16 fraction bits: level 127 becomes 0x7F0000.
    ch.level = std::int32_t(p->params.level) << 16;
    ch.mix = p->params.volume;
    ch.send = p->params.send;
    ch.region_send = d.send;
    ch.mod = p->params.mod;
    ch.pan = std::uint16_t(std::uint16_t(p->params.pan) + ch.region_pan);
    ch.elevation = p->params.elevation;
    ch.pitch_factor = p->params.pitch;
    // -1 in the parameters stands for unfiltered, which the voice is given as 0.
    const int lowpass = p->params.lowpass == -1 ? 0 : p->params.lowpass;
    SndVoiceSource src{};
    // The slot number leads the voice to the block source registered for this player at creation.
    src.stream = p->slot;
    src.parameter = d.parameter;
    src.lowpass = std::int16_t(lowpass);
    src.highpass = p->params.highpass;
    for (int i = 0; i < 6; ++i) {
        src.aux[i] = d.aux[i];
        src.aux_bytes[i] = d.aux_bytes[i];
    }
    const int r = STREAMVOICE_start(c, p->params.stretch, src);
    p->sound = r < 0 ? r : handle;
}

// The request a header or end chunk belongs to: the one being decoded
// unless it already has one, else the first after it that has none. With
// none being decoded the search starts at the head, whose chunks may all
// have come while it still plays.
int owner(Player* p, bool header) {
    int i = p->decoding;
    if (i < 0)
        i = p->active;
    while (i >= 0 &&
           (header ? p->requests[i].header || p->requests[i].ended : p->requests[i].ended))
        i = p->requests[i].next;
    // Becomes -1 when no request qualifies; processData then discards data until a later header or
    // end chunk finds an owner.
    p->decoding = i;
    return i;
}

// The position in these tables is the channel number: tag 0xA6 sets the offset of channel 4.
constexpr std::uint8_t kOffsetTags[6] = {0x9C, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7};
constexpr std::uint8_t kAuxTags[6] = {0x98, 0x99, 0x9A, 0x9B, 0xA4, 0xA5};

int channelOf(const std::uint8_t (&tags)[6], std::uint8_t tag) {
    for (int i = 0; i < 6; ++i)
        if (tags[i] == tag)
            return i;
    return -1;
}

// Copies an auxiliary block of the header (the tag reader keeps payloads
// inside the header) into the library block; no room leaves it out.
void copyBlock(StreamDesc* d, int channel, const std::uint8_t* data, std::uint32_t bytes) {
    // A tag repeated for the same channel replaces the earlier copy.
    SNDHEAP_free(SNDHEAP_get<std::uint8_t>(d->aux[channel]));
    auto* copy = static_cast<std::uint8_t*>(SNDHEAP_alloc(bytes));
    d->aux[channel] = copy ? SNDHEAP_ref(copy) : SNDREF_NULL;
    d->aux_bytes[channel] = copy ? bytes : 0;
    if (copy)
        std::memcpy(copy, data, bytes);
}

// Reads the format and descriptor from a header, books them on the owning request, then keeps the
// sound, starts one, or leaves the change pending until the old data has played.
void processHeader(Player* p, std::uint8_t* chunk, std::uint32_t size) {
    const int i = owner(p, true);
    const std::uint8_t* h = chunk + 8;
    const std::uint32_t n = size - 8;
    // Used where the header says nothing: 22050 Hz, one channel, codec 10.
    SndStreamFormat f{22050, 1, 10};
    std::int32_t frames = 0;
    StreamDesc desc = kDefaultDesc;
    bool swapped = false;
    bool bad = false;
    if (n >= 4 && std::memcmp(h, "GSTR", 4) == 0) {
        STREAMHDR_parse(h + 4, n - 4, &f, nullptr, &frames);
        swapped = true;
    } else if (n >= 4) {
        SndTagReader reader{h + 4, h + n};
        SndTag t{};
        while (TAG_next(&reader, &t)) {
            if (t.tag == 0x82) {
                // A channel count outside 1 to 6 mutes the request. The value is clamped as well,
                // because it later bounds loops over six-element arrays.
                bad = bad || t.value < 1 || t.value > 6;
                f.channels = std::uint8_t(std::clamp(t.value, 1, 6));
            } else if (t.tag == 0x84) {
                f.rate = std::uint16_t(t.value);
            } else if (t.tag == 0xA0) {
                f.codec = std::uint8_t(t.value);
            } else if (t.tag == 0x85) {
                frames = t.value;
            } else if (t.tag == 0x13) {
                desc.send = std::uint8_t(std::clamp(t.value, 0, 127));
            } else if (t.tag == 0x06) {
                desc.priority = std::uint8_t(std::clamp(t.value, 0, 255));
            } else if (t.tag == 0x0A) {
                // Multiplied in 64 bits and then clamped: a tag value of 400 gives 40000, stored
                // as 32767.
                desc.depth = std::int16_t(
                    std::clamp<std::int64_t>(std::int64_t(t.value) * 100, -32768, 32767));
            } else if (t.tag == 0x80) {
                desc.parameter = t.value;
            } else if (const int k = channelOf(kOffsetTags, t.tag); k >= 0) {
                desc.offset[k] = std::uint16_t(t.value);
            } else if (const int a = channelOf(kAuxTags, t.tag); a >= 0 && t.length) {
                copyBlock(&desc, a, t.payload, t.length);
            } else if (t.tag == 0x14 && t.length) {
                SND_sendevent(SndEvent{3, t.payload, std::int32_t(t.length),
                                       i >= 0 ? p->requests[i].handle : -1});
            }
        }
    }
    // Must follow the tag loop, since the tag payloads are read out of this chunk.
    STRM_releasechunk(p->ring, chunk);
    if (i < 0)
        return;
    Request& r = p->requests[i];
    r.header = true;
    r.started = false;
    r.swapped = swapped;
    r.total = frames;
    r.mute = bad || f.rate == 0 || DEC_row(f.codec) < 0;
    r.rate = f.rate;
    r.bps = bytesPerSecond(f);
    p->pending = f;
    // Frees the blocks of a pending descriptor that was not adopted before its references are
    // overwritten.
    p->pendingDesc.freecopies();
    p->pendingDesc = desc;
    // The current format and any playing sound are left alone; just this request's data is
    // dropped.
    if (r.mute)
        return;
    // An equal format lets the new request continue in the running sound without a break.
    // Auxiliary blocks always count as a change, since their contents are not compared.
    const bool same = p->hasCurrent && std::memcmp(&f, &p->current, sizeof f) == 0 &&
                      desc.same(p->desc) && !desc.copied();
    if (same) {
        if (p->sound < 0)
            startSound(p);
    } else if (p->hasCurrent && p->sound >= 0) {
        // The old sound plays out first; servicePlayer makes the switch when no submitted samples
        // are left.
        p->state = 2;
    } else {
        adopt(p);
        p->hasCurrent = true;
        startSound(p);
    }
}

// Queues a data chunk without copying it. The payload is a sample count, one offset per channel,
// then the channel data the offsets count from. A chunk that can't be used goes straight back to
// the ring; a queued one is returned when its block is finished or the voice is stopped.
void processData(Player* p, std::uint8_t* chunk, std::uint32_t size) {
    const int i = p->decoding;
    Request* r = i >= 0 ? &p->requests[i] : nullptr;
    StreamVoice* v = p->voice;
    const std::uint8_t* payload = chunk + 8;
    const std::uint32_t n = size - 8;
    const int channels = p->current.channels;
    // Size of the count and the offsets: 12 bytes for two channels.
    const std::uint32_t table = 4 + 4 * std::uint32_t(channels);
    if (!r || r->mute || p->sound < 0 || n < table || v->freeBlocks() <= 0) {
        STRM_releasechunk(p->ring, chunk);
        return;
    }
    const std::uint32_t count = rd32(payload, r->swapped) & 0x7FFFFFFF;
    if (count == 0) {
        STRM_releasechunk(p->ring, chunk);
        return;
    }
    const std::uint32_t area = n - table;
    std::uint32_t offset[6];
    for (int c = 0; c < channels; ++c) {
        offset[c] = rd32(payload + 4 + 4 * c, r->swapped);
        // An offset equal to the area size is accepted and gives that channel an empty block.
        if (offset[c] > area) {
            STRM_releasechunk(p->ring, chunk);
            return;
        }
    }
    Block& b = v->queue[v->write];
    b.count = count | (r->started ? 0x80000000u : 0);
    b.chunk = chunk;
    // Bytes per sample for the two codecs with a fixed size; 0 leaves the length untrimmed.
    const int width = p->current.codec == 8 ? 2 : p->current.codec == 9 ? 1 : 0;
    for (int c = 0; c < channels; ++c) {
        // A channel's data runs to the next larger offset or to the end of the area. With an area
        // of 1000 and offsets 0 and 500, both channels get 500 bytes; for codec 8 and a count of
        // 240 that is trimmed to 480, so padding isn't played.
        std::uint32_t end = area;
        for (int d = 0; d < channels; ++d)
            if (offset[d] > offset[c])
                end = std::min(end, offset[d]);
        b.data[c] = payload + table + offset[c];
        b.bytes[c] = end - offset[c];
        if (width)
            b.bytes[c] = std::min<std::uint32_t>(b.bytes[c], count * std::uint32_t(width));
    }
    v->write = (v->write + 1) % v->capacity;
    v->submitted += count;
    r->queued += count;
    r->started = true;
}

// Marks the request as ended. If samples are still queued it stays active, and the flush that
// consumes the last of them retires it.
void processEnd(Player* p, std::uint8_t* chunk) {
    const int i = owner(p, false);
    STRM_releasechunk(p->ring, chunk);
    if (i < 0)
        return;
    Request& r = p->requests[i];
    r.ended = true;
    if (r.queued == 0)
        retire(p, i);
}

// Without the service thread (a run stepped by hand) what is heard must not
// depend on how quickly the file system's thread reads: a ring is looked at
// only once its reads are done.
void settleIfStepped(const Player* p) {
    if (!SND_servicethreadenabled())
        STRM_settle(p->ring);
}

// One service step: notice a lost sound, finish a pending format change, hold for the prebuffer,
// then read chunks and retire what is done. The caller holds the lock.
void servicePlayer(Player* p) {
    settleIfStepped(p);
    if (p->sound >= 0 && CHAN_validate(p->sound) < 0) {
        // The sound was taken away (stolen or stopped): what it had queued
        // counts as played so that no request waits on it.
        played(p, p->voice->queuedSamples());
        stopVoice(p);
        // The pending format takes over without a sound being started, so data is discarded until
        // a header starts one.
        if (p->state == 2) {
            adopt(p);
            p->state = 1;
        }
    }
    // No chunk is read while old samples remain, so data of the new format can't land in the old
    // sound's queue.
    if (p->state == 2) {
        if (p->voice->queuedSamples() > 0)
            return;
        stopVoice(p);
        adopt(p);
        startSound(p);
    }
    const int d = p->decoding >= 0 ? p->decoding : p->active;
    if (d >= 0) {
        Request& r = p->requests[d];
        // A held request stops all reading from the ring for this player.
        if (r.prebuffer < 0)
            return;
        // Compares milliseconds: 23428 bytes at 11714 bytes per second are 2000 ms. The byte rate
        // is 0 until the header is read, so the header itself is not held up. Setting prebuffer to
        // 0 afterwards makes this a one-time wait.
        if (r.prebuffer > 0 && r.bps) {
            const std::uint64_t buffered =
                std::min<std::uint64_t>(STRM_filled(p->ring), 4000000) * 1000 / r.bps;
            if (buffered < std::uint64_t(r.prebuffer) && STRM_state(p->ring) == 1)
                return;
            r.prebuffer = 0;
        }
    }
    // A data chunk takes at most one block, so with this budget a full queue leaves chunks in the
    // ring, where processData would otherwise throw them away.
    int budget = p->state == 1 ? p->voice->freeBlocks() : 8;
    if (p->state != 1)
        budget = 8;
    for (; budget > 0; --budget) {
        settleIfStepped(p); // a chunk given back above may have started a read
        std::uint8_t* c = STRM_nextchunk(p->ring);
        if (!c)
            break;
        std::uint32_t tag, size;
        std::memcpy(&tag, c, 4);
        std::memcpy(&size, c + 4, 4);
        // The size is in the low 24 bits.
        size &= 0x00FFFFFF;
        if (tag == kHeader) {
            processHeader(p, c, size);
            // The header may have left a format change pending or given a prebuffer its byte rate;
            // both are checked at the top of the next service call, before any data is read.
            break;
        }
        if (tag == kData)
            processData(p, c, size);
        else if (tag == kEnd)
            processEnd(p, c);
        else
            STRM_releasechunk(p->ring, c);
    }
    // Requests whose end arrived with nothing left to play.
    for (int i = p->active; i >= 0;) {
        // Saved first because retire reuses next for the free list.
        const int n = p->requests[i].next;
        if (p->requests[i].ended && p->requests[i].queued == 0)
            retire(p, i);
        i = n;
    }
}

// Returns the player to its idle state, and is also what createstream uses to set the first one.
// The voice goes first so that its chunks are back before the ring is stopped; an external ring is
// left running.
void stopPlayer(Player* p) {
    stopVoice(p);
    if (p->ownring)
        STRM_stop(p->ring);
    while (p->active >= 0)
        retire(p, p->active);
    p->decoding = -1;
    p->state = 0;
    p->hasCurrent = false;
    p->current = p->pending = SndStreamFormat{};
    p->pendingDesc.freecopies();
    p->desc = p->pendingDesc = kDefaultDesc;
}

void destroyAll(int) {
    for (int i = 0; i < SND_MAXSTREAMPLAYERS; ++i)
        if (gPlayers[i])
            SND_destroystream(i);
}

// Rounds up to a multiple of 16: 17 becomes 32, 16 stays 16.
std::uintptr_t pad16(std::uintptr_t v) {
    return (v + 15) & ~std::uintptr_t(15);
}

// The low byte of a handle is the player's slot and the rest its serial, so 0x302 is looked up in
// slot 2. Retired requests are no longer found.
Request* findRequest(std::int32_t handle, Player** player) {
    Player* p = playerOf(handle & 0xFF);
    if (!p || handle < 0)
        return nullptr;
    for (int i = p->active; i >= 0; i = p->requests[i].next)
        if (p->requests[i].handle == handle) {
            *player = p;
            return &p->requests[i];
        }
    return nullptr;
}

// A rate of 0 gives 0; 44100 samples at 22050 Hz give 2000.
std::int32_t ms(std::int64_t samples, int rate) {
    return rate ? std::int32_t(samples * 1000 / rate) : 0;
}

} // namespace

int SND_defaultstreamconfig(SndPlayParams* params) {
    if (!params)
        return SND_ERR_BADARG;
    *params = SND_defaultplayparams();
    params->send = 127;
    params->lowpass = -1; // 0xFFFF: unfiltered
    params->highpass = 0;
    return SND_OK;
}

// Must list the same parts as SND_createstreamex. The extra 16 bytes cover moving an unaligned
// start up to a 16-byte boundary.
std::uint32_t SND_streambuffersize(int requests, int blocks) {
    return std::uint32_t(pad16(sizeof(Player)) + pad16(sizeof(Request) * std::uintptr_t(requests)) +
                         pad16(sizeof(StreamVoice)) +
                         pad16(sizeof(Block) * std::uintptr_t(blocks)) + 16 +
                         STRM_memoryneeded(requests + 2, 1, 1));
}

int SND_createstream(const SndPlayParams& params, int requests, int blocks, void* memory,
                     std::uint32_t size) {
    return SND_createstreamex(params, requests, blocks, memory, size, nullptr, false);
}

// Builds the player inside the caller's memory, which has to stay in place until
// SND_destroystream. With external set and a ring given, that ring is used and not closed with the
// player.
int SND_createstreamex(const SndPlayParams& params, int requests, int blocks, void* memory,
                       std::uint32_t size, StrmConsumer* ring, bool external) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    // Two blocks are the least that work, because one slot of the queue is always kept empty.
    if (!memory || requests < 1 || requests > 254 || blocks < 2)
        return SND_ERR_BADARG;
    SND_lock();
    int slot = -1;
    for (int i = 0; i < playerCount() && slot < 0; ++i)
        if (!gPlayers[i])
            slot = i;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(memory);
    std::uintptr_t at = pad16(base);
    const std::uintptr_t fixed = pad16(sizeof(Player)) + pad16(sizeof(Request) * requests) +
                                 pad16(sizeof(StreamVoice)) + pad16(sizeof(Block) * blocks);
    // Checks the fixed parts only. The ring gets whatever remains, and a null result from
    // STRM_create is handled below.
    if (slot < 0 || at + fixed > base + size) {
        SND_unlock();
        return SND_ERR_NOSLOT;
    }
    auto* p = new (reinterpret_cast<void*>(at)) Player{};
    at += pad16(sizeof(Player));
    p->requests = new (reinterpret_cast<void*>(at)) Request[requests]{};
    at += pad16(sizeof(Request) * requests);
    p->voice = new (reinterpret_cast<void*>(at)) StreamVoice{};
    at += pad16(sizeof(StreamVoice));
    p->voice->queue = new (reinterpret_cast<void*>(at)) Block[blocks]{};
    at += pad16(sizeof(Block) * blocks);
    p->voice->capacity = blocks;
    p->voice->player = slot;
    p->requestcount = requests;
    p->freelist = 0;
    p->active = -1;
    p->decoding = -1;
    for (int i = 0; i < requests; ++i) {
        p->requests[i].next = i + 1 < requests ? i + 1 : -1;
        p->requests[i].handle = -1;
    }
    p->ownring = !(external && ring);
    p->ring = p->ownring ? STRM_create(requests + 2, 1, 1, reinterpret_cast<void*>(at),
                                       std::uint32_t(base + size - at))
                         : ring;
    // Nothing is registered yet at this point, so destroying the voice is enough to undo the work.
    if (!p->ring) {
        p->voice->~StreamVoice();
        SND_unlock();
        return SND_ERR_NOSLOT;
    }
    p->params = params;
    p->serial = 0;
    p->sound = -1;
    p->slot = slot;
    // Tested before the new player enters the table: the first one registers the service and the
    // shutdown hook.
    bool first = true;
    for (Player* q : gPlayers)
        first = first && !q;
    if (first) {
        gServiceAdded = SND_addperiodic(SND_servicestreams) == SND_OK;
        SND_setshutdownhook(SND_HOOK_STREAMS, destroyAll);
    }
    gPlayers[slot] = p;
    DEC_setblocksource(slot, p->voice);
    if (p->ownring)
        STRM_setthreshold(p->ring, STRM_capacity(p->ring) / 3);
    // Relies on sound and active being -1 already, so there is no sound to stop and no request to
    // retire.
    stopPlayer(p);
    SND_unlock();
    return slot;
}

// Adds a source to the ring and a matching request to the player. kind 0 takes source as a file
// name, kind 1 as memory. Returns the request's handle or an error.
int SND_queuestream(int player, int prebuffer, const void* source, std::uint32_t offset, int kind) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (!p || !source || (kind != 0 && kind != 1)) {
        SND_unlock();
        return SND_ERR_HANDLE;
    }
    // Checked before the ring is touched, so the ring can't hold a source that has no request.
    if (p->freelist < 0) {
        SND_unlock();
        return SND_ERR_FULL;
    }
    const std::uint32_t id =
        kind == 0 ? STRM_queuefile(p->ring, static_cast<const char*>(source), offset, kEnd)
                  : STRM_queuememory(p->ring, source, offset, kEnd);
    if (!id) {
        SND_unlock();
        return SND_ERR_OPEN;
    }
    const int i = p->freelist;
    Request& r = p->requests[i];
    p->freelist = r.next;
    r = Request{};
    r.next = -1;
    r.ringid = id;
    // Steps of 256 leave the low byte free for the slot: the first request on slot 2 gets 0x102.
    p->serial += 256;
    if (p->serial < 0)
        p->serial = 0;
    r.handle = p->slot | (p->serial & ~0xFF);
    r.prebuffer = prebuffer;
    // Appended at the tail, because owner gives header and end chunks to requests in list order,
    // which must match the order queued in the ring.
    int* link = &p->active;
    while (*link >= 0)
        link = &p->requests[*link].next;
    *link = i;
    const std::int32_t handle = r.handle;
    SND_unlock();
    return handle;
}

int SND_playstream(int player, int prebuffer, const char* file, std::uint32_t offset) {
    return SND_queuestream(player, prebuffer, file, offset, 0);
}

int SND_stopstream(int player) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p)
        stopPlayer(p);
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

int SND_destroystream(int player) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (!p) {
        SND_unlock();
        return SND_ERR_HANDLE;
    }
    stopPlayer(p);
    // Detached from the decoder before the voice it points to is destroyed.
    DEC_setblocksource(player, nullptr);
    // Reports of this player still queued are dropped with it.
    int kept = 0;
    for (int i = 0; i < gReportCount; ++i)
        if (gReports[i].player != player)
            gReports[kept++] = gReports[i];
    gReportCount = kept;
    StrmConsumer* ring = p->ownring ? p->ring : nullptr;
    p->voice->~StreamVoice();
    gPlayers[player] = nullptr;
    bool none = true;
    for (Player* q : gPlayers)
        none = none && !q;
    // The last player to go takes the periodic service with it; the next one created registers it
    // again.
    if (none && gServiceAdded) {
        SND_removeperiodic(SND_servicestreams);
        gServiceAdded = false;
    }
    SND_unlock();
    // Closed with the lock released: nothing reaches the ring once its player
    // is gone, and the close waits on the file system, whose wait on the main
    // thread runs the cooperative tasks (which take their own locks first).
    if (ring)
        STRM_destroy(ring);
    return SND_OK;
}

int SND_streamstatus(int player, SndStreamStatus* out) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p && out) {
        settleIfStepped(p);
        *out = SndStreamStatus{0, -1, 0};
        for (int i = p->active; i >= 0; i = p->requests[i].next)
            ++out->active;
        // The time covers everything in the ring, converted at the head request's byte rate, and
        // stays 0 until that request's header is read.
        if (p->active >= 0) {
            const Request& h = p->requests[p->active];
            out->head = h.handle;
            if (h.bps)
                out->buffered = std::int32_t(
                    std::min<std::uint64_t>(STRM_filled(p->ring), 4000000) * 1000 / h.bps);
        }
    }
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

int SND_requeststatus(std::int32_t request, SndRequestStatus* out) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    if (!out)
        return SND_ERR_BADARG;
    SND_lock();
    Player* p = nullptr;
    const Request* r = findRequest(request, &p);
    // State 3 answers for a handle that is not active, such as a finished request, and the call
    // still returns SND_OK.
    if (!r) {
        *out = SndRequestStatus{3, 0, 0, 0};
    } else {
        const bool head = &p->requests[p->active] == r;
        const int rate = head && p->hasCurrent ? p->current.rate : r->rate;
        // 2 is the head with data queued, 1 a later request whose data is already queued behind
        // it, 0 one with no data yet.
        out->state = head && r->started ? 2 : r->started ? 1 : 0;
        out->played = ms(r->played, rate);
        out->remaining = ms(std::max<std::int64_t>(r->total - r->played, 0), rate);
        out->queued = ms(r->queued, rate);
    }
    SND_unlock();
    return SND_OK;
}

int SND_setstreamvolume(int player, int level) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p) {
        // Stored even with no sound playing, since startSound takes its settings from params.
        p->params.level = std::uint8_t(std::clamp(level, 0, 127));
        if (p->sound >= 0)
            CHAN_setlevel(p->sound, p->params.level);
    }
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

int SND_setstreammix(int player, int volume) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p) {
        p->params.volume = std::uint8_t(std::clamp(volume, 0, 127));
        if (p->sound >= 0)
            CHAN_setmix(p->sound, p->params.volume);
    }
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

int SND_fadestream(int player, int time, int volume) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p) {
        // The target is stored at once, so a sound started during the fade begins at the final
        // level.
        p->params.level = std::uint8_t(std::clamp(volume, 0, 127));
        if (p->sound >= 0)
            SND_fadesound(p->sound, time / 10, volume);
    }
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

namespace {

// Stores a parameter in the player and applies it to the playing sound.
template <class Store, class Apply> int setParameter(int player, Store store, Apply apply) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p) {
        store(p->params);
        if (p->sound >= 0)
            apply(p->sound, p->params);
    }
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

} // namespace

int SND_setstreampitch(int player, int factor) {
    return setParameter(
        player, [&](SndPlayParams& q) { q.pitch = std::uint16_t(std::clamp(factor, 0, 0x4000)); },
        [](std::int32_t s, const SndPlayParams& q) { SND_setsoundpitch(s, q.pitch); });
}

int SND_setstreampan(int player, int angle, int elevation) {
    return setParameter(
        player,
        [&](SndPlayParams& q) {
            // The angle wraps to 16 bits, while the elevation is clamped.
            q.pan = std::int16_t(std::uint16_t(angle));
            q.elevation = std::int16_t(std::clamp(elevation, -0x4000, 0x3FFF));
        },
        [](std::int32_t s, const SndPlayParams& q) {
            CHAN_setpan(s, std::uint16_t(q.pan), q.elevation);
        });
}

int SND_setstreamstretch(int player, int factor) {
    return setParameter(
        player, [&](SndPlayParams& q) { q.stretch = std::uint16_t(factor); },
        [](std::int32_t s, const SndPlayParams& q) { CHAN_setstretch(s, q.stretch); });
}

int SND_setstreamsend(int player, int index, int level) {
    return setParameter(
        player,
        [&](SndPlayParams& q) {
            // Just send 0 is remembered for later sounds; another index reaches only the sound
            // playing now.
            if (index == 0)
                q.send = std::uint8_t(std::clamp(level, 0, 127));
        },
        [&](std::int32_t s, const SndPlayParams&) { CHAN_setsend(s, index, level); });
}

int SND_setstreamlowpass(int player, int hz) {
    return setParameter(
        player, [&](SndPlayParams& q) { q.lowpass = std::int16_t(hz); },
        [&](std::int32_t s, const SndPlayParams&) { CHAN_setlowpass(s, hz); });
}

int SND_setstreamhighpass(int player, int hz) {
    return setParameter(
        player, [&](SndPlayParams& q) { q.highpass = std::int16_t(hz); },
        [&](std::int32_t s, const SndPlayParams&) { CHAN_sethighpass(s, hz); });
}

int SND_setstreamthreshold(int player, std::uint32_t bytes) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Player* p = playerOf(player);
    if (p)
        STRM_setthreshold(p->ring, bytes);
    SND_unlock();
    return p ? SND_OK : SND_ERR_HANDLE;
}

StrmConsumer* SND_streamring(int player) {
    Player* p = playerOf(player);
    return p ? p->ring : nullptr;
}

// The periodic entry point. Players without an active request are skipped, so their rings are not
// read.
void SND_servicestreams() {
    SND_lock();
    for (Player* p : gPlayers)
        if (p && p->active >= 0)
            servicePlayer(p);
    SND_unlock();
}

// Applies the gathered reports. Apart from a full array and stopVoice, this is where consumed
// samples reach the requests and finished chunks return to the ring, so without regular calls both
// would lag behind.
void SND_flushstreams() {
    if (gReportCount)
        flushReports();
}

/*
 * Turns stored or streamed sample data into floats for a chain of sound nodes. DEC_create looks up
 * the codec's row and builds a PCM, XA or speech node that holds a copy of the set-up, and the
 * node's process function then produces the output on each call. Memory voices run one-shot or
 * looping. Streamed voices pull blocks from the source registered for their stream number in a
 * table that all nodes share. References to sample data are resolved again on every call, so
 * positions are kept as sample counts or offsets that survive a change of address.
 */
#include "lib/sound/decode.h"

#include "lib/sound/lpc.h"
#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <xmmintrin.h>

namespace {

constexpr int kStreams = 32;
SndBlockSource* gSources[kStreams] = {};
float gByteTable[256];
bool gTableReady = false;

// An out-of-range number, such as the -1 of a voice with no stream, gives null, which the streamed
// paths treat as a stream with no data.
SndBlockSource* source(int stream) {
    return stream >= 0 && stream < kStreams ? gSources[stream] : nullptr;
}

struct Row {
    int codec;
    bool decoder;
};
// The order matters: DEC_create tests row numbers, with row 0 as 8-bit PCM, row 1 as 16-bit PCM,
// row 2 as XA and later decodable rows as speech. Inserting or moving a row means changing those
// tests too.
constexpr Row kRows[] = {{9, true},  {8, true},   {10, true},  {4, true},
                         {22, true}, {16, false}, {23, false}, {64, false}};

// A frame's nibble term: n x 2^(12 - s), 0 for shifts 13..15.
struct NibbleTable {
    float t[16][16];
    constexpr NibbleTable() : t{} {
        for (int s = 0; s < 16; ++s)
            for (int n = 0; n < 16; ++n) {
                // Nibbles are signed, so 15 means -1. With shift 4 the scale is 2^8, which makes
                // nibble 15 worth -256 and nibble 7 worth 1792.
                const int v = n < 8 ? n : n - 16;
                t[s][n] = s <= 12 ? float(v * (1 << (12 - s))) : 0.0f;
            }
    }
};
constexpr NibbleTable kNibble;
// Prediction weights for the last sample (kK0) and the one before it (kK1), indexed by the frame's
// filter number. Filter 0 predicts nothing, so its samples are the nibble terms alone.
constexpr float kK0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float kK1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

// Skips the header byte and takes the high nibble first: k = 0 is the top half of byte 1, k = 27
// the low half of byte 14.
int nibbleAt(const std::uint8_t* frame, int k) {
    const std::uint8_t b = frame[1 + k / 2];
    return (k & 1) ? (b & 15) : (b >> 4);
}

std::int16_t be16(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] << 8 | p[1]));
}

std::int16_t le16(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] | p[1] << 8));
}

// Decodes the next frame into the buffer; a frame that does not fit is silence.
void decodeFrame(XADecoder* x) {
    x->offset = 0;
    x->fill = 28;
    // With null data both pointers are null, so this is 0 and the frame comes out as silence.
    const std::ptrdiff_t left = x->end - x->frame;
    // A first byte of 0xEE marks an uncompressed frame of 61 bytes: the marker, two 16-bit history
    // values and 28 big-endian 16-bit samples (1 + 4 + 56).
    if (left >= 1 && x->frame[0] == 0xEE) {
        if (left < 61) {
            std::fill(x->buffer, x->buffer + 28, 0.0f);
            x->frame = x->end;
            return;
        }
        for (int k = 0; k < 28; ++k)
            x->buffer[k] = float(be16(x->frame + 5 + 2 * k));
        // The history for the next compressed frame comes from the frame's own header, not from
        // the samples just copied.
        x->s1 = float(be16(x->frame + 1));
        x->s2 = float(be16(x->frame + 3));
        x->frame += 61;
        return;
    }
    // A compressed frame is one header byte and 14 bytes of nibbles. Moving to the end on a short
    // one makes later frames silent as well, while the sample count still runs down normally.
    if (left < 15) {
        std::fill(x->buffer, x->buffer + 28, 0.0f);
        x->frame = x->end;
        return;
    }
    (x->sse ? XA_frame_sse : XA_frame_plain)(x->frame, x->buffer, &x->s1, &x->s2);
    x->frame += 15;
}

// Zero length gives null without touching the reference, and the decoders turn null data into
// silence.
const std::uint8_t* resolve(SndRef ref, std::uint32_t bytes) {
    return bytes ? SNDREF_bytes(ref, bytes) : nullptr;
}

// --- PCM -------------------------------------------------------------------

struct PcmNode {
    // Must stay the first member, because the process and position functions cast the chain node's
    // pointer back to the whole node.
    SndChainNode head;
    SndDecoderSetup s;
    std::int32_t mode;
    std::int32_t position;
    std::int32_t end;
    std::int32_t loop_start;
    SndBlock block;
    std::int32_t block_pos;
    std::uint8_t has_block;
};

// Indexes outside the data read as silence, so a frame count larger than the stored bytes never
// reads past them.
float pcmSample(const std::uint8_t* data, std::int32_t available, std::int32_t i, bool is16) {
    if (!data || i < 0 || i >= available)
        return 0.0f;
    return is16 ? float(le16(data + 2 * i)) : gByteTable[data[i]];
}

void pcmConvert(const PcmNode* p, const std::uint8_t* data, std::int32_t available,
                std::int32_t from, float* out, int m) {
    for (int k = 0; k < m; ++k)
        out[k] = pcmSample(data, available, from + k, p->s.is16 != 0);
}

// The position counts samples. A looping voice jumps back to its loop start, while a streamed one
// keeps counting what was delivered.
int pcmPosition(const SndChainNode* node) {
    return reinterpret_cast<const PcmNode*>(node)->position;
}

int pcmProcess(SndChainNode* node, int n, float*, float* out, int) {
    auto* p = reinterpret_cast<PcmNode*>(node);
    const int width = p->s.is16 ? 2 : 1;
    if (p->mode == DEC_STREAMED) {
        SndBlockSource* src = source(p->s.stream);
        int done = 0;
        while (done < n) {
            if (!p->has_block) {
                if (!src || !src->next(p->s.channel, &p->block))
                    break;
                p->has_block = 1;
                p->block_pos = 0;
            }
            // Trusts neither figure alone: a block that claims 100 samples but holds 120 bytes of
            // 16-bit data yields 60.
            const std::int32_t samples =
                std::min<std::int64_t>(p->block.samples, p->block.bytes / width);
            const int m = std::min<std::int32_t>(n - done, samples - p->block_pos);
            pcmConvert(p, p->block.data, samples, p->block_pos, out + done, std::max(m, 0));
            if (m > 0) {
                p->block_pos += m;
                done += m;
                p->position += m;
                // PCM gives bytes back as it consumes them, unlike the compressed codecs, which
                // release a block whole once it is used up.
                src->release(p->s.channel, std::uint32_t(m * width));
            }
            if (p->block_pos >= samples)
                p->has_block = 0;
        }
        // A stream that runs dry leaves silence, and the return value tells how many samples were
        // real. The next call asks the source again.
        std::fill(out + done, out + n, 0.0f);
        return done;
    }
    const std::int32_t available = std::int32_t(p->s.bytes / width);
    const std::uint8_t* data = resolve(p->s.data, std::uint32_t(available) * width);
    if (p->mode == DEC_ONESHOT) {
        // The end is reported only by the call after the last samples; the call that reaches it
        // pads with silence and still returns n.
        if (p->position >= p->end)
            return -1;
        const int m = std::min<std::int32_t>(n, p->end - p->position);
        pcmConvert(p, data, available, p->position, out, m);
        std::fill(out + m, out + n, 0.0f);
        p->position += m;
        return n;
    }
    int done = 0;
    while (done < n) {
        const int m = std::min<std::int32_t>(n - done, p->end - p->position);
        pcmConvert(p, data, available, p->position, out + done, m);
        done += m;
        p->position += m;
        // The end is exclusive (loop_end + 1), so a loop from 10 to 19 plays sample 19 and then
        // 10. DEC_create admits only loops with start <= end, so each pass moves forward and this
        // cannot spin.
        if (p->position >= p->end)
            p->position = p->loop_start;
    }
    return n;
}

// --- XA ADPCM --------------------------------------------------------------

// The compressed codecs' node: the set-up, the play position, the stream
// block in use and the decoder state allocated beside the node.
struct CodecNode {
    // First member for the same reason as in PcmNode: the chain's functions cast its address back
    // to the node.
    SndChainNode head;
    SndDecoderSetup s;
    std::int32_t mode;
    std::int32_t position;
    std::uint8_t recorded; // XA: the loop start's history is kept
    std::uint8_t has_block;
    // Set when the loop end is first reached; from then on the data may come from the separate
    // loop body (aux).
    std::uint8_t looped;
    std::uint8_t first_block;
    SndBlock block;
    SndRef state;
};

template <class State> State* stateOf(CodecNode* node) {
    return SNDHEAP_get<State>(node->state);
}

int codecPosition(const SndChainNode* node) {
    return reinterpret_cast<const CodecNode*>(node)->position;
}

// Releases only the decoder state and clears the reference; the node itself is not freed here.
void codecCleanup(SndChainNode* node) {
    auto* c = reinterpret_cast<CodecNode*>(node);
    SNDHEAP_free(SNDHEAP_ptr(c->state));
    c->state = SNDREF_NULL;
}

template <class State>
CodecNode* makeNode(SndProcessFn process, const SndDecoderSetup& s, SndDecodeMode mode,
                    SndPositionFn* position) {
    auto* c = static_cast<CodecNode*>(SNDHEAP_alloc(sizeof(CodecNode)));
    auto* d = static_cast<State*>(SNDHEAP_alloc(sizeof(State)));
    // Both allocations must succeed. Otherwise whichever one was obtained is given back, and
    // *position is left unwritten.
    if (!c || !d) {
        SNDHEAP_free(c);
        SNDHEAP_free(d);
        return nullptr;
    }
    c->head.process = process;
    c->head.cleanup = codecCleanup;
    c->s = s;
    c->mode = mode;
    c->state = SNDHEAP_ref(d);
    c->first_block = 1;
    *position = codecPosition;
    return c;
}

// Streamed decoding: takes the stream's blocks in turn (releasing each when it
// is used up) and reads from them; what the stream lacks is zero-filled.
template <class Begin, class Read, class Done>
int streamed(CodecNode* c, int n, float* out, Begin begin, Read read, Done done_block) {
    // begin opens a block, read returns the samples it produced, and done_block says whether the
    // current block is spent. A read that returns nothing must also make done_block true, or the
    // loop would keep retrying the same block.
    SndBlockSource* src = source(c->s.stream);
    int done = 0;
    while (done < n) {
        if (!c->has_block || done_block()) {
            // A spent block is released only when more samples are wanted, so the decoder's
            // pointers into it stay usable until then.
            if (c->has_block && src)
                src->release(c->s.channel, c->block.bytes);
            c->has_block = 0;
            if (!src || !src->next(c->s.channel, &c->block))
                break;
            c->has_block = 1;
            begin(c->block);
            // Cleared after begin, since the speech codec's begin reads this flag to decide
            // whether to expect a header.
            c->first_block = 0;
            continue;
        }
        const int got = read(out + done, n - done);
        if (got > 0) {
            done += got;
            c->position += got;
        }
    }
    std::fill(out + done, out + n, 0.0f);
    return done;
}

int xaLoopFrame(const CodecNode* x) {
    return x->s.loop_start / 28;
}

int xaProcess(SndChainNode* node, int n, float* work, float* out, int) {
    auto* x = reinterpret_cast<CodecNode*>(node);
    XADecoder* d = stateOf<XADecoder>(x);
    if (!d)
        return -1;
    if (x->mode == DEC_STREAMED) {
        auto begin = [&](const SndBlock& block) {
            const std::uint8_t* p = block.data;
            std::uint32_t bytes = block.bytes;
            if (x->s.parameter <= 1) {
                // Every block opens with the history (little-endian s1, s2).
                if (bytes < 4) {
                    // A block too short for its history is opened empty, so the next pass finds it
                    // spent and releases it.
                    XA_begin(d, nullptr, 0, 0);
                    return;
                }
                XA_sethistory(d, float(le16(p)), float(le16(p + 2)));
                p += 4;
                bytes -= 4;
            }
            XA_begin(d, p, bytes, block.samples);
            // Discards what is left in the frame buffer, so the next read decodes from the new
            // block.
            d->offset = d->fill = 0;
        };
        auto read = [&](float* to, int m) { return XA_read(d, to, m); };
        auto used = [&] { return d->remaining <= 0 && d->offset >= d->fill; };
        return streamed(x, n, out, begin, read, used);
    }
    // Memory: frame pointers are re-resolved from the offsets on every call.
    const std::uint8_t* data = resolve(x->s.data, x->s.bytes);
    const std::uint8_t* aux = resolve(x->s.aux, x->s.aux_bytes);
    // With a parameter above 1 the loop body is separate data; otherwise loops go back into the
    // main data.
    const bool inAux = x->looped && x->s.parameter > 1;
    const std::uint8_t* base = inAux ? aux : data;
    const std::uint32_t baseBytes = inAux ? x->s.aux_bytes : x->s.bytes;
    if (d->frame) {
        // Keep the read offset, re-anchored on the current address of the data
        // (the old addresses are only compared, never read).
        const std::ptrdiff_t at =
            std::ptrdiff_t(baseBytes) - std::ptrdiff_t(reinterpret_cast<std::uintptr_t>(d->end) -
                                                       reinterpret_cast<std::uintptr_t>(d->frame));
        // The offset is measured back from the end, so it also holds after a loop restart in
        // mid-data. With 150 bytes in all and 105 left, reading resumes at byte 45.
        d->end = base ? base + baseBytes : nullptr;
        d->frame = base ? base + std::clamp<std::ptrdiff_t>(at, 0, baseBytes) : nullptr;
    }
    if (x->mode == DEC_ONESHOT) {
        if (d->remaining <= 0 && d->offset >= d->fill)
            return -1;
        const int got = XA_read(d, out, n);
        std::fill(out + got, out + n, 0.0f);
        x->position += got;
        return n;
    }
    int done = 0;
    while (done < n) {
        if (d->remaining <= 0 && d->offset >= d->fill) {
            // The loop end: restart on the loop body.
            const int body = x->s.loop_end - x->s.loop_start + 1;
            x->looped = 1;
            if (x->s.parameter > 1) {
                XA_begin(d, aux, aux ? x->s.aux_bytes : 0, body);
                d->offset = d->fill = 0;
            } else {
                // Decoding can start only on a frame boundary. For a loop from 100 to 499, frame 3
                // starts at sample 84 and byte 45; 416 samples are opened, and the first 16 are
                // decoded into work and dropped, leaving the 400 of the loop. The byte offset
                // assumes 15-byte frames up to that point.
                const int f = xaLoopFrame(x);
                const std::uint32_t at = std::uint32_t(f) * 15;
                XA_begin(d, data ? data + at : nullptr, data ? x->s.bytes - at : 0,
                         x->s.loop_end - f * 28 + 1);
                d->offset = d->fill = 0;
                // The frame's prediction needs the two samples before it, so the history kept on
                // the first pass is restored before anything is decoded.
                XA_sethistory(d, d->loop_s1, d->loop_s2);
                const int skip = x->s.loop_start - f * 28;
                if (skip > 0)
                    XA_read(d, work, skip);
            }
            x->position = x->s.loop_start;
            continue;
        }
        int want = n - done;
        if (!x->recorded && x->s.parameter <= 1) {
            const int mark = xaLoopFrame(x) * 28;
            // The history must be taken exactly before the loop frame is decoded, so reads on the
            // first pass are cut to stop there. With the mark at 84 and the position at 70, a
            // request for 256 is cut to 14.
            if (x->position == mark && d->offset >= d->fill) {
                XA_gethistory(d, &d->loop_s1, &d->loop_s2);
                x->recorded = 1;
            } else if (x->position < mark) {
                want = std::min(want, mark - x->position);
            }
        }
        const int got = XA_read(d, out + done, want);
        if (got <= 0) {
            // An empty read is treated as the loop end, so the next pass restarts the loop.
            d->remaining = 0;
            d->offset = d->fill;
            continue;
        }
        done += got;
        x->position += got;
    }
    return n;
}

SndChainNode* xaCreate(SndDecodeMode mode, const SndDecoderSetup& s, SndPositionFn* position) {
    CodecNode* x = makeNode<XADecoder>(xaProcess, s, mode, position);
    if (!x)
        return nullptr;
    XADecoder* d = stateOf<XADecoder>(x);
    // Bit 1 of the mask selects the SSE frame decoder. Streamed nodes get their data later, when
    // the first block is opened.
    d->sse = (s.mask & 2) ? 1 : 0;
    if (mode == DEC_LOOPING)
        XA_begin(d, resolve(s.data, s.bytes), s.bytes, s.loop_end + 1);
    else if (mode == DEC_ONESHOT)
        XA_begin(d, resolve(s.data, s.bytes), s.bytes, s.frames);
    return &x->head;
}

// --- speech codec ------------------------------------------------------------

int lpcProcess(SndChainNode* node, int n, float*, float* out, int) {
    auto* l = reinterpret_cast<CodecNode*>(node);
    LPCDecoder* d = stateOf<LPCDecoder>(l);
    if (!d)
        return -1;
    if (l->mode == DEC_STREAMED) {
        // The header is read with the stream's first block only.
        auto begin = [&](const SndBlock& block) {
            d->header = l->first_block;
            d->active = 0;
            LPC_begin(d, block.data, block.bytes, block.samples);
        };
        auto read = [&](float* to, int m) {
            const int got = LPC_read(d, to, m);
            // Marks the block as spent so that streamed() moves on to the next one.
            if (got <= 0)
                d->total = 0;
            return got;
        };
        auto used = [&] { return d->total <= 0; };
        return streamed(l, n, out, begin, read, used);
    }
    const std::uint8_t* data = resolve(l->s.data, l->s.bytes);
    const std::uint8_t* aux = resolve(l->s.aux, l->s.aux_bytes);
    // The decoder works on either the main data or, after the first loop end, the loop body, so it
    // must be given the current address of the right one.
    LPC_rebase(d, l->looped && l->mode == DEC_LOOPING ? aux : data);
    if (l->mode == DEC_ONESHOT) {
        if (d->total <= 0)
            return -1;
        const int got = LPC_read(d, out, n);
        std::fill(out + std::max(got, 0), out + n, 0.0f);
        l->position += std::max(got, 0);
        if (got <= 0)
            d->total = 0;
        return n;
    }
    int done = 0;
    while (done < n) {
        if (d->total <= 0) {
            l->looped = 1;
            // The loop body carries its own header, so every pass reads it afresh.
            d->header = 1;
            d->active = 0;
            LPC_begin(d, aux, aux ? l->s.aux_bytes : 0, l->s.loop_end - l->s.loop_start + 1);
            l->position = l->s.loop_start;
            // Without a loop body the rest is silence, but n is returned, so the voice does not
            // report its end.
            if (!aux) {
                std::fill(out + done, out + n, 0.0f);
                return n;
            }
            continue;
        }
        const int got = LPC_read(d, out + done, n - done);
        if (got <= 0) {
            d->total = 0;
            continue;
        }
        done += got;
        l->position += got;
    }
    return n;
}

SndChainNode* lpcCreate(SndDecodeMode mode, const SndDecoderSetup& s, SndPositionFn* position) {
    CodecNode* l = makeNode<LPCDecoder>(lpcProcess, s, mode, position);
    if (!l)
        return nullptr;
    LPCDecoder* d = stateOf<LPCDecoder>(l);
    LPC_setmode(d, mode == DEC_LOOPING || s.parameter > 1);
    if (mode != DEC_STREAMED) {
        d->header = 1;
        const std::int32_t samples = mode == DEC_LOOPING ? s.loop_end + 1 : s.frames;
        LPC_begin(d, resolve(s.data, s.bytes), s.bytes, samples);
    }
    return &l->head;
}

} // namespace

// Keeps the pointer only and ignores numbers out of range. Setting null makes the stream's voices
// output silence.
void DEC_setblocksource(int stream, SndBlockSource* source) {
    if (stream >= 0 && stream < kStreams)
        gSources[stream] = source;
}

void DEC_inittable() {
    // Bytes are signed and scaled to the 16-bit range: 0x80 becomes -32768 and 0x7F becomes 32512.
    for (int v = 0; v < 256; ++v)
        gByteTable[v] = float(std::int8_t(v)) * 256.0f;
    gTableReady = true;
}

int DEC_row(int codec) {
    // Returns the row, not the codec. A listed codec without a decoder gives -1, just like an
    // unknown one.
    for (int r = 0; r < int(std::size(kRows)); ++r)
        if (kRows[r].codec == codec)
            return kRows[r].decoder ? r : -1;
    return -1;
}

SndChainNode* DEC_create(int codec, SndDecodeMode mode, const SndDecoderSetup& setup,
                         SndPositionFn* position) {
    const int row = DEC_row(codec);
    if (row < 0 || !position)
        return nullptr;
    if (!gTableReady)
        DEC_inittable();
    // Works on a copy, so the caller's set-up stays as it was.
    SndDecoderSetup s = setup;
    // Loop points outside the sample mean no loop.
    if (mode == DEC_LOOPING &&
        (s.loop_start < 0 || s.loop_start > s.loop_end || s.loop_end >= s.frames || s.frames <= 0))
        mode = DEC_ONESHOT;
    if (row >= 3)
        return lpcCreate(mode, s, position);
    if (row == 2)
        return xaCreate(mode, s, position);
    auto* p = static_cast<PcmNode*>(SNDHEAP_alloc(sizeof(PcmNode)));
    if (!p)
        return nullptr;
    p->head.process = pcmProcess;
    p->s = s;
    // The row decides the sample width and overrides what the set-up says.
    p->s.is16 = row == 1 ? 1 : 0;
    p->mode = mode;
    p->end = mode == DEC_LOOPING ? s.loop_end + 1 : s.frames;
    p->loop_start = s.loop_start;
    *position = pcmPosition;
    return &p->head;
}

int XA_begin(XADecoder* state, const std::uint8_t* data, std::uint32_t bytes, int samples) {
    if (!state)
        return -1;
    // Leaves the history and the buffered frame alone; callers that restart must reset offset and
    // fill themselves. Null data returns -1 but keeps the sample count, so reads then yield that
    // many samples of silence.
    state->frame = data;
    state->end = data ? data + bytes : nullptr;
    state->remaining = samples > 0 ? samples : 0;
    return data ? 0 : -1;
}

int XA_read(XADecoder* state, float* destination, int n) {
    int done = 0;
    while (done < n) {
        if (state->offset >= state->fill) {
            if (state->remaining <= 0)
                break;
            decodeFrame(state);
        }
        // Bounded by the request, the decoded frame and the samples left. A 30-sample sound takes
        // 28 from its first frame and 2 from the second, whose other 26 are skipped.
        const int m = std::min({n - done, state->fill - state->offset, state->remaining});
        std::copy(state->buffer + state->offset, state->buffer + state->offset + m,
                  destination + done);
        state->offset += m;
        state->remaining -= m;
        done += m;
        if (state->remaining <= 0)
            state->offset = state->fill; // the rest of the frame is past the sample
    }
    return done;
}

void XA_gethistory(const XADecoder* state, float* s1, float* s2) {
    *s1 = state->s1;
    *s2 = state->s2;
}

void XA_sethistory(XADecoder* state, float s1, float s2) {
    state->s1 = s1;
    state->s2 = s2;
}

void XA_frame_plain(const std::uint8_t* frame, float* out, float* s1, float* s2) {
    const int f = (frame[0] >> 4) & 3;
    const float* t = kNibble.t[frame[0] & 15];
    const float k0 = kK0[f], k1 = kK1[f];
    float a = *s1, b = *s2;
    for (int k = 0; k < 28; ++k) {
        // a is the latest output and b the one before. With header 0x14 (filter 1, shift 4),
        // nibble 2 and a = 1000, the result is 512 + 937.5 = 1449.5. Nothing is clamped.
        const float y = t[nibbleAt(frame, k)] + k0 * a + k1 * b;
        out[k] = y;
        b = a;
        a = y;
    }
    *s1 = a;
    *s2 = b;
}

void XA_frame_sse(const std::uint8_t* frame, float* out, float* s1, float* s2) {
    const int f = (frame[0] >> 4) & 3;
    const float* t = kNibble.t[frame[0] & 15];
    const __m128 k0 = _mm_set_ss(kK0[f]), k1 = _mm_set_ss(kK1[f]);
    __m128 a = _mm_set_ss(*s1), b = _mm_set_ss(*s2);
    // Each sample depends on the two before it, so this uses scalar operations one sample at a
    // time. The additions follow the same order as XA_frame_plain; keep the two in step.
    for (int k = 0; k < 28; ++k) {
        const __m128 y = _mm_add_ss(
            _mm_add_ss(_mm_set_ss(t[nibbleAt(frame, k)]), _mm_mul_ss(k0, a)), _mm_mul_ss(k1, b));
        _mm_store_ss(out + k, y);
        b = a;
        a = y;
    }
    _mm_store_ss(s1, a);
    _mm_store_ss(s2, b);
}

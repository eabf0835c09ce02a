/*
 * Mixes playing voices into speaker buffers and turns those into 16-bit output. MIX_render cuts a
 * request into blocks of at most 256 frames, and MIX_mixblock pulls each voice's chain, adds the
 * samples at the voice's gains, runs the effect hook and then the output stage. A voice goes
 * through MIX_setupvoice, gain settings, MIX_startvoice and finally MIX_stopvoice or the end of
 * its chain. The state is held in file-level variables, mainly gMix, and no function here takes a
 * lock, so calls from several threads must be serialised by the caller.
 */
#include "lib/sound/mix.h"

#include "lib/sound/resample.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

SndMixer gMix{};
bool gSilent = false;
void* gRaw[2 + MIX_MAXSPEAKERS + 1]; // unaligned blocks behind the 64-aligned buffers

// Rounds the address up to 64, for example 0x1010 to 0x1040. The 48 spare bytes are enough only if
// the heap returns 16-byte aligned blocks. The raw pointer, not the result, is the one to free.
float* alignedFloats(int count, void** raw) {
    *raw = SNDHEAP_alloc(std::uint32_t(count) * sizeof(float) + 48);
    if (!*raw)
        return nullptr;
    const std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(*raw) + 63) & ~std::uintptr_t(63);
    return reinterpret_cast<float*>(p);
}

// Despite the name the added value dies away, from 16/17 of value at the first frame to 1/17 at
// the sixteenth.
void fadeIn(float* buffer, float value, int frames) {
    const int n = std::min(frames, MIX_RAMP);
    for (int k = 0; k < n; ++k)
        buffer[k] += value * float(16 - k) / 17.0f;
}

// A change from 0 to 1 over 16 frames uses 1/17 up to 16/17, and the full gain applies from the
// next frame on. An unchanged gain of 0 adds nothing.
void rampInto(float* buffer, const float* x, float& current, float target, int n) {
    if (current != target) {
        for (int k = 0; k < n; ++k)
            buffer[k] += x[k] * (current + (target - current) * float(k + 1) / 17.0f);
        current = target;
    } else if (current != 0.0f) {
        for (int k = 0; k < n; ++k)
            buffer[k] += x[k] * current;
    }
}

SndChainNode* head(const SndMixVoice& v) {
    return SNDHEAP_get<SndChainNode>(v.chain);
}

// The first 16 frames of a voice whose gains changed: 16 counted, or 0
// (also when they did not change).
int ramp(SndMixVoice& v, int frames) {
    if (!v.gains_changed)
        return 0;
    v.gains_changed = 0;
    const int n = std::min(frames, MIX_RAMP);
    float* x = gMix.work[1];
    const int got = SNDCHAIN_process(head(v), n, gMix.work[0], x);
    // With nothing to ramp over, the gains jump to their targets. Returning 0 makes the caller
    // pull the chain for the whole block, and it handles an ended chain there.
    if (got < 1) {
        std::copy(v.target, v.target + MIX_MAXSPEAKERS, v.gain);
        v.send = v.send_target;
        return 0;
    }
    if (gSilent) {
        std::copy(v.target, v.target + MIX_MAXSPEAKERS, v.gain);
        v.send = v.send_target;
        return n;
    }
    // A short result is padded with silence because all n frames are reported as done; the caller
    // continues at frame n.
    if (got < n)
        std::fill(x + got, x + n, 0.0f);
    v.last = x[n - 1];
    if (gMix.effects_on)
        rampInto(gMix.send, x, v.send, v.send_target, n);
    for (int s = 0; s < gMix.channels; ++s)
        rampInto(gMix.mix[s], x, v.gain[s], v.target[s], n);
    return n;
}

// y is kept in the filter between blocks, so the output continues without a step at block borders.
void onePole(SndOnePole* f, const float* in, float* out, int n) {
    float y = f->y;
    for (int k = 0; k < n; ++k) {
        y += f->coefficient * (in[k] - y);
        out[k] = y;
    }
    f->y = y;
}

// A block nobody hears: each playing voice pulls its chain as far as a mixed
// block would, so that voices end, streams drain and positions move at the
// same samples; declicks are dropped, since there is nothing to click.
void advanceVoices(int a) {
    for (float& d : gMix.declick)
        d = 0.0f;
    gMix.send_declick = 0.0f;
    for (int v = 0; v < gMix.voices; ++v) {
        SndMixVoice& voice = gMix.voice[v];
        if (voice.state != 2)
            continue;
        // Using ramp here too splits the pull at the same frame as in a mixed block.
        const int d = ramp(voice, a);
        const int c = a - d;
        if (c > 0 && SNDCHAIN_process(head(voice), c, gMix.work[0], gMix.work[1]) < 0) {
            // The voice is stopped before the callback runs, so the callback finds a free slot
            // that it may set up again.
            MIX_stopvoice(v);
            if (gMix.finished)
                gMix.finished(v);
        }
    }
}

} // namespace

bool MIX_init(std::uint32_t rate, int voices, int channels, int interleave,
              SndVoiceFinishedFn finished) {
    // Releases everything from an earlier init, including the effect hook, so a hook has to be
    // installed after this call.
    MIX_free();
    gSilent = false;
    if (channels < 1 || channels > MIX_MAXSPEAKERS || voices < 0)
        return false;
    gMix.rate = rate;
    gMix.voices = voices;
    gMix.channels = channels;
    gMix.interleave = interleave ? 1 : 0;
    gMix.finished = finished;
    gMix.effects_on = 0;
    bool ok = true;
    // Once one allocation fails, ok skips the later ones, and MIX_free below releases those that
    // succeeded.
    for (int i = 0; i < 2; ++i)
        ok = ok && (gMix.work[i] = alignedFloats(MIX_WORK, &gRaw[i])) != nullptr;
    for (int s = 0; s < channels; ++s)
        ok = ok && (gMix.mix[s] = alignedFloats(MIX_BLOCK, &gRaw[2 + s])) != nullptr;
    ok = ok && (gMix.send = alignedFloats(MIX_BLOCK, &gRaw[2 + MIX_MAXSPEAKERS])) != nullptr;
    if (ok && gMix.interleave)
        ok = (gMix.planar = static_cast<std::int16_t*>(SNDHEAP_alloc(
                  std::uint32_t(channels) * MIX_BLOCK * sizeof(std::int16_t)))) != nullptr;
    if (ok && voices > 0)
        ok = (gMix.voice = static_cast<SndMixVoice*>(
                  SNDHEAP_alloc(std::uint32_t(voices) * sizeof(SndMixVoice)))) != nullptr;
    if (!ok) {
        MIX_free();
        return false;
    }
    gMix.mask = SND_runconfig().cpu_mask;
    gMix.accumulate = MIXK_accumulate(gMix.mask);
    gMix.convert = MIXK_convert(gMix.mask);
    // 512 bytes are one full block of 256 16-bit samples.
    gMix.stride = gMix.interleave ? std::uint32_t(channels) * 512 : 512;
    DEC_inittable();
    return true;
}

void MIX_free() {
    // Must come before the buffers are freed, because removing the hook also clears the send
    // buffer.
    MIX_seteffecthook(nullptr);
    // The voice array may be missing after a failed init even though the voice count is already
    // set.
    for (int v = 0; gMix.voice && v < gMix.voices; ++v)
        SNDCHAIN_free(&gMix.voice[v].chain);
    SNDHEAP_free(gMix.voice);
    SNDHEAP_free(gMix.planar);
    for (void*& raw : gRaw) {
        SNDHEAP_free(raw);
        raw = nullptr;
    }
    for (SndOnePole* f : gMix.filter)
        SNDHEAP_free(f);
    // Clearing work[0] is also what makes a later MIX_render return at once.
    gMix = SndMixer{};
}

namespace {
SndEffectHookFn gEffectHook = nullptr;
}

void MIX_seteffecthook(SndEffectHookFn hook) {
    gEffectHook = hook;
    // Sends need both a hook and a buffer, so a hook installed before MIX_init leaves them off.
    gMix.effects_on = hook && gMix.send ? 1 : 0;
    if (gMix.send)
        std::fill(gMix.send, gMix.send + MIX_BLOCK, 0.0f);
}

// Returned by reference so that the hook can count it up; MIX_mixblock sets it back to 0 when a
// voice sends.
std::uint32_t& MIX_effectidle() {
    return gMix.effect_idle;
}

const SndMixer& MIX_state() {
    return gMix;
}

void MIX_setsilent(bool silent) {
    gSilent = silent;
}

bool MIX_silent() {
    return gSilent;
}

void MIX_render(void* destination, int frames) {
    if (!gMix.work[0] || frames <= 0)
        return;
    if (gSilent) {
        // The voices move on exactly as they would; no sample is made.
        while (frames > 0) {
            const int m = std::min(frames, MIX_BLOCK);
            MIX_mixblock(nullptr, m);
            frames -= m;
        }
        return;
    }
    auto* d = static_cast<std::int16_t*>(destination);
    const int c = gMix.channels;
    if (!gMix.interleave) {
        // One plane: the block goes straight into the destination.
        while (frames > 0) {
            const int m = std::min(frames, MIX_BLOCK);
            std::int16_t* planes[1] = {d};
            MIX_mixblock(planes, m);
            // The step is a full block even after a shorter one, which can only be the last.
            d += gMix.stride / sizeof(std::int16_t);
            frames -= m;
        }
        return;
    }
    static constexpr int kOrder2[2] = {1, 0};
    static constexpr int kOrder4[4] = {3, 0, 2, 1};
    static constexpr int kOrder6[6] = {4, 1, 0, 5, 3, 2};
    static constexpr int kOrderN[6] = {0, 1, 2, 3, 4, 5};
    // Entry j names the plane that goes to output slot j: with two channels, slot 0 takes plane 1
    // and slot 1 takes plane 0. Counts without a table keep plane order.
    const int* order = c == 2 ? kOrder2 : c == 4 ? kOrder4 : c == 6 ? kOrder6 : kOrderN;
    while (frames > 0) {
        const int m = std::min(frames, MIX_BLOCK);
        std::int16_t* planes[MIX_MAXSPEAKERS];
        for (int i = 0; i < c; ++i)
            planes[i] = gMix.planar + i * m;
        MIX_mixblock(planes, m);
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < c; ++j)
                d[k * c + j] = planes[order[j]][k];
        d += m * c;
        frames -= m;
    }
}

void MIX_mixblock(std::int16_t* const* planes, int a) {
    // The mix buffers hold 256 frames, so a larger request is cut rather than written past their
    // end.
    a = std::clamp(a, 0, MIX_BLOCK);
    if (gSilent || !planes) {
        advanceVoices(a);
        return;
    }
    if (gMix.effects_on && gMix.send_declick != 0.0f) {
        std::fill(gMix.send, gMix.send + a, 0.0f);
        fadeIn(gMix.send, gMix.send_declick, a);
        gMix.send_declick = 0.0f;
    } else if (gMix.effects_on) {
        std::fill(gMix.send, gMix.send + a, 0.0f);
    }
    for (int s = 0; s < gMix.channels; ++s) {
        std::fill(gMix.mix[s], gMix.mix[s] + a, 0.0f);
        // Holds the last level of voices stopped since the previous block. Fading it out at the
        // start of this one avoids a click.
        if (gMix.declick[s] != 0.0f) {
            fadeIn(gMix.mix[s], gMix.declick[s], a);
            gMix.declick[s] = 0.0f;
        }
    }
    for (int v = 0; v < gMix.voices; ++v) {
        SndMixVoice& voice = gMix.voice[v];
        if (voice.state != 2)
            continue;
        // ramp has already mixed the first d frames of this voice, so the rest is added from
        // offset d.
        const int d = ramp(voice, a);
        const int c = a - d;
        if (c <= 0)
            continue;
        float* x = gMix.work[1];
        const int got = SNDCHAIN_process(head(voice), c, gMix.work[0], x);
        // A negative count means the chain has ended. MIX_stopvoice stores the voice's last level,
        // which fades in the next block because this block's declick has already been applied.
        if (got < 0) {
            MIX_stopvoice(v);
            if (gMix.finished)
                gMix.finished(v);
            continue;
        }
        // Zero samples is not the end: the voice stays in state 2 and is asked again next block.
        if (got == 0)
            continue;
        const int r = std::min(got, c);
        voice.last = x[r - 1];
        for (int s = 0; s < gMix.channels; ++s)
            if (voice.gain[s] != 0.0f)
                gMix.accumulate(gMix.mix[s] + d, x, voice.gain[s], r);
        if (gMix.effects_on && voice.send != 0.0f) {
            gMix.accumulate(gMix.send + d, x, voice.send, r);
            gMix.effect_idle = 0;
        }
    }
    // At this point all voices are in and no output is made yet, so what the hook adds to the
    // speaker buffers still passes through the filter and conversion.
    if (gMix.effects_on && gEffectHook)
        gEffectHook(a);
    for (int s = 0; s < gMix.channels; ++s) {
        if (gMix.filter[s]) {
            // work[0] is free for the filtered copy once the voices are done.
            onePole(gMix.filter[s], gMix.mix[s], gMix.work[0], a);
            MIXK_output(planes[s], gMix.work[0], a);
        } else {
            MIXK_output(planes[s], gMix.mix[s], a);
        }
    }
}

SndMixVoice* MIX_voice(int voice) {
    if (!gMix.voice || voice < 0 || voice >= gMix.voices)
        return nullptr;
    return &gMix.voice[voice];
}

int MIX_setupvoice(int voice, int codec, SndRef stretch_table, std::int32_t table_bytes,
                   std::int32_t stream, int sub, const SndDecoderSetup* setup) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v)
        return SND_ERR_HANDLE;
    // Replaces whatever the slot held, gains and resampler included, so MIX_setgain, MIX_setsend
    // and MIX_setratio belong after this call. No fade is recorded here; a playing voice needs
    // MIX_stopvoice first for that.
    SNDCHAIN_free(&v->chain);
    *v = SndMixVoice{};
    SndSourceNodes nodes{};
    const int r = MIX_buildsource(&v->chain, codec, stretch_table, table_bytes, stream, sub, setup,
                                  SNDKEY_STRETCH, &nodes);
    v->source = nodes.source;
    v->stretch = nodes.stretch;
    v->position = nodes.position;
    // The state stays 0 on failure, so MIX_startvoice ignores the slot. Nodes already in the chain
    // are freed by the next setup or by MIX_free.
    if (r != SND_OK)
        return r;
    v->state = 1;
    return SND_OK;
}

int MIX_buildsource(SndRef* head, int codec, SndRef stretch_table, std::int32_t table_bytes,
                    std::int32_t stream, int sub, const SndDecoderSetup* setup,
                    std::uint16_t stretch_key, SndSourceNodes* out) {
    *out = SndSourceNodes{};
    // A codec without a decoder leaves the voice without a source: it plays nothing.
    if (setup && DEC_row(codec) >= 0) {
        // A frame count of 0 selects streaming whatever the loop end is; 1000 frames with a loop
        // end of 0 play once.
        const SndDecodeMode mode = setup->frames == 0    ? DEC_STREAMED
                                   : setup->loop_end < 1 ? DEC_ONESHOT
                                                         : DEC_LOOPING;
        SndDecoderSetup s = *setup;
        s.mask = SND_runconfig().cpu_mask;
        s.is16 = codec == 9 ? 0 : 1;
        SndPositionFn position = nullptr;
        SndChainNode* node = DEC_create(codec, mode, s, &position);
        if (!node)
            return SND_ERR_NOSLOT;
        // The order key must be set before insertion, which places the node by it.
        node->order = SNDKEY_SOURCE;
        node->flag = std::uint8_t(sub);
        SNDCHAIN_insert(head, node);
        out->source = SNDHEAP_ref(node);
        out->position = position;
    }
    if (stretch_table != SNDREF_NULL) {
        auto* node = static_cast<SndStretch*>(SNDHEAP_alloc(sizeof(SndStretch)));
        if (!node)
            return SND_ERR_NOSLOT;
        if (int r = STRETCH_init(node, stretch_table, table_bytes, stream); r != SND_OK) {
            // The node is not in the chain yet, so it has to be freed here; a source node inserted
            // above stays.
            SNDHEAP_free(node);
            return r;
        }
        node->head.flag = std::uint8_t(sub);
        node->head.order = stretch_key;
        SNDCHAIN_insert(head, &node->head);
        out->stretch = SNDHEAP_ref(node);
    }
    return SND_OK;
}

int MIX_addnode(int channel, const SndNodeDesc* desc) {
    const SndRunConfig& run = SND_runconfig();
    if (channel < 0 || channel >= run.channel_count || !desc)
        return SND_ERR_HANDLE;
    // Software channels come first; the rest are played by hardware voices.
    if (channel >= gMix.voices)
        return SND_ERR_KIND;
    // The caller's node begins with a SndChainNode, so a smaller size could not hold the fields
    // set below.
    if (desc->size < sizeof(SndChainNode) || !desc->process)
        return SND_ERR_BADARG;
    // Until channels are grouped into multichannel sounds each has one sub-voice: its own.
    auto* node = static_cast<SndChainNode*>(SNDHEAP_alloc(desc->size));
    if (!node)
        return SND_ERR_NOSLOT;
    node->process = desc->process;
    node->cleanup = desc->cleanup;
    node->order = desc->order;
    node->flag = 0;
    // Runs after the common fields are set and before insertion, so the chain never holds a node
    // without its init done.
    if (desc->init)
        desc->init(node, desc->user, 0);
    SNDCHAIN_insert(&gMix.voice[channel].chain, node);
    return SND_OK;
}

int MIX_insertnode(int voice, SndChainNode* node) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v || !node)
        return SND_ERR_HANDLE;
    SNDCHAIN_insert(&v->chain, node);
    // Recording the source lets MIX_position find it, but that still returns -1 while the voice
    // has no position function.
    if (node->order == SNDKEY_SOURCE)
        v->source = SNDHEAP_ref(node);
    return SND_OK;
}

int MIX_position(int voice) {
    SndMixVoice* v = MIX_voice(voice);
    auto* source = v ? SNDHEAP_get<SndChainNode>(v->source) : nullptr;
    if (!source || !v->position)
        return -1;
    return v->position(source);
}

void MIX_startvoice(int voice) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v || v->state == 0)
        return;
    // A starting voice takes its target gains at once instead of ramping up from old ones.
    std::copy(v->target, v->target + MIX_MAXSPEAKERS, v->gain);
    v->send = v->send_target;
    v->gains_changed = 0;
    // With last at 0, stopping before the first block adds no fade.
    v->last = 0.0f;
    v->state = 2;
}

void MIX_stopvoice(int voice) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v || v->state == 0)
        return;
    gMix.send_declick += v->last * v->send;
    // Levels are summed, so several voices stopped between two blocks share one fade: a last
    // sample of 0.5 at gain 0.5 adds 0.25.
    for (int s = 0; s < gMix.channels; ++s)
        gMix.declick[s] += v->last * v->gain[s];
    SNDCHAIN_free(&v->chain);
    *v = SndMixVoice{};
}

void MIX_setgain(int voice, int speaker, float gain) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v || speaker < 0 || speaker >= MIX_MAXSPEAKERS)
        return;
    // Only the target changes; the voice ramps to it in its next block, or takes it directly in
    // MIX_startvoice.
    v->target[speaker] = gain;
    v->gains_changed = 1;
}

void MIX_setsend(int voice, float gain) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v)
        return;
    v->send_target = gain;
    v->gains_changed = 1;
}

int MIX_setratio(int voice, std::uint32_t ratio) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v)
        return SND_ERR_HANDLE;
    auto* r = SNDHEAP_get<SndResampler>(v->resampler);
    // Later calls find the node through the stored reference and only change its ratio.
    if (!r) {
        r = RESAMPLE_create(gMix.mask);
        if (!r)
            return SND_ERR_NOSLOT;
        SNDCHAIN_insert(&v->chain, &r->head);
        v->resampler = SNDHEAP_ref(r);
    }
    RESAMPLE_setratio(r, ratio);
    return SND_OK;
}

void MIX_setstretch(int voice, std::int32_t value) {
    SndMixVoice* v = MIX_voice(voice);
    if (!v)
        return;
    if (auto* s = SNDHEAP_get<SndStretch>(v->stretch))
        STRETCH_setfactor(s, value);
}

void MIX_setoutputlowpass(float ratio) {
    if (ratio < 0.0f)
        ratio = 0.0f;
    for (int s = 0; s < gMix.channels; ++s) {
        // Written as a negation so that a NaN ratio also removes the filter instead of reaching
        // the coefficient.
        if (!(ratio < 1.0f)) {
            SNDHEAP_free(gMix.filter[s]);
            gMix.filter[s] = nullptr;
            continue;
        }
        if (!gMix.filter[s]) {
            gMix.filter[s] = static_cast<SndOnePole*>(SNDHEAP_alloc(sizeof(SndOnePole)));
            // If the allocation fails, this speaker simply plays unfiltered.
            if (!gMix.filter[s])
                continue;
        }
        const double rate = double(gMix.rate);
        // The result is about half the ratio: at 48000 Hz a ratio of 0.5 gives 24000 * 128 /
        // (48000 * 256) = 0.25. An existing filter keeps its y, so a changed ratio carries on from
        // the current level.
        gMix.filter[s]->coefficient = float(std::nearbyint(rate * ratio) * 128.0 / (rate * 256.0));
    }
}

/*
 * Connects a sound channel to the software mixer. SWVOICE_create prepares a mixer voice for each
 * of the channel's sub-voices, then fills the channel's slot with operations that carry a heap
 * reference to the channel's record. When such an operation runs, it resolves the reference to the
 * leading channel and repeats its work over the sub-voices. Pan and speaker levels are kept per
 * sub-voice in a shared table, and SWVOICE_updategains multiplies them with the channel's volume
 * and hands the result to the mixer. SWVOICE_createtable has to succeed with a positive count
 * before a voice can be created.
 */
#include "lib/sound/swvoice.h"

#include "lib/sound/fxunit.h"
#include "lib/sound/pan.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by channel number, so a sub-voice's record is found with the same index as its channel.
// Null means there is no table.
SndSwVoice* gVoices = nullptr;
int gVoiceCount = 0;

SndSwVoice* fromContext(SndRef context) {
    return SNDHEAP_get<SndSwVoice>(context);
}

// Gives null when the reference no longer resolves or the stored index lies outside the channel
// table, which callers turn into an error.
SndChannel* leaderOf(SndRef context) {
    SndSwVoice* v = fromContext(context);
    if (!v || v->channel < 0 || v->channel >= CHAN_count())
        return nullptr;
    return &CHAN_table()[v->channel];
}

// Calls fn with each sub-voice's channel index and place.
template <class F> void eachSub(const SndChannel& c, F fn) {
    // A negative entry is skipped but still counts as a place, so i stays in step with data laid
    // out by place, such as source.data or c.angle.
    for (int i = 0; i < c.channels && i < 6; ++i)
        if (c.sub[i] >= 0)
            fn(int(c.sub[i]), i);
}

int opRelease(SndRef context, std::int32_t, std::int32_t) {
    SndChannel* c = leaderOf(context);
    if (!c)
        return SND_ERR_HANDLE;
    // Work from a copy, because the loop below frees the very channels this entry describes. Every
    // mixer voice is stopped before the first channel is freed.
    const SndChannel copy = *c;
    eachSub(copy, [](int sub, int) { MIX_stopvoice(sub); });
    // The leader goes last: freeing it may settle its group.
    for (int i = copy.channels - 1; i >= 0; --i)
        if (copy.sub[i] >= 0)
            CHAN_free(copy.sub[i]);
    return SND_OK;
}

int opSetPitch(SndRef context, std::int32_t ratio, std::int32_t) {
    SndChannel* c = leaderOf(context);
    return c ? SWVOICE_setpitch(int(c - CHAN_table()), ratio) : SND_ERR_HANDLE;
}

int opSetStretch(SndRef context, std::int32_t stretch, std::int32_t) {
    SndChannel* c = leaderOf(context);
    if (!c)
        return SND_ERR_HANDLE;
    eachSub(*c, [&](int sub, int) { MIX_setstretch(sub, stretch); });
    return SND_OK;
}

int opSetSend(SndRef context, std::int32_t level, std::int32_t) {
    SndChannel* c = leaderOf(context);
    if (!c)
        return SND_ERR_HANDLE;
    // A level of 32767 sends at the full channel volume; 16384 with computed at 1.0 gives about
    // 0.5. The volume is read at the time of this call, and SWVOICE_updategains does not refresh
    // the send.
    const float send = float(level) * c->computed / 32767.0f;
    eachSub(*c, [&](int sub, int) { MIX_setsend(sub, send); });
    return SND_OK;
}

int opSetPan(SndRef context, std::int32_t angle, std::int32_t) {
    SndChannel* c = leaderOf(context);
    SndSwVoice* v = fromContext(context);
    if (!c || !v)
        return SND_ERR_HANDLE;
    const SndRunConfig& run = SND_runconfig();
    const int n = c->channels;
    const int front = PAN_speakers();
    eachSub(*c, [&](int sub, int i) {
        float* gains = gVoices[sub].pan;
        // With lfe configured, the last place of a multichannel sound is not panned: it feeds only
        // the speaker at index front, or none if that index is out of range.
        if (n > 1 && run.c.lfe && i == n - 1) {
            std::fill(gains, gains + MIX_MAXSPEAKERS, 0.0f);
            if (front < MIX_MAXSPEAKERS)
                gains[front] = 1.0f;
            return;
        }
        if (n == 1) {
            PAN_gains(std::uint32_t(angle), gains);
            return;
        }
        // The requested angle turns the whole group: each place adds its own angle and its
        // placement offset, then scales by the placement level, where 32767 leaves the gains
        // unchanged.
        const PanPlacement p = PAN_placement(n, i);
        PAN_gains(std::uint32_t(angle + c->angle[i] + p.offset), gains);
        for (int j = 0; j < MIX_MAXSPEAKERS; ++j)
            gains[j] *= float(p.level) / 32767.0f;
    });
    // The gains above were only stored; this passes them to the mixer.
    SWVOICE_updategains(v->channel);
    return SND_OK;
}

int opLowpass(SndRef context, std::int32_t hz, std::int32_t) {
    SndChannel* c = leaderOf(context);
    return c ? SWVOICE_setlowpass(int(c - CHAN_table()), hz) : SND_ERR_HANDLE;
}

int opHighpass(SndRef context, std::int32_t hz, std::int32_t) {
    SndChannel* c = leaderOf(context);
    return c ? SWVOICE_sethighpass(int(c - CHAN_table()), hz) : SND_ERR_HANDLE;
}

// The first sub-voice speaks for the whole group; without one the result is -1.
int opPosition(SndRef context, std::int32_t, std::int32_t) {
    SndChannel* c = leaderOf(context);
    if (!c || c->sub[0] < 0)
        return -1;
    return MIX_position(c->sub[0]);
}

} // namespace

bool SWVOICE_createtable(int count) {
    // The old table goes first, so both a count of zero, which succeeds, and a failed allocation
    // leave no table.
    SWVOICE_freetable();
    if (count <= 0)
        return true;
    gVoices = static_cast<SndSwVoice*>(SNDHEAP_alloc(std::uint32_t(sizeof(SndSwVoice) * count)));
    if (!gVoices)
        return false;
    gVoiceCount = count;
    // leaderOf relies on this index to get from a record back to its channel.
    for (int i = 0; i < count; ++i)
        gVoices[i].channel = std::int16_t(i);
    return true;
}

void SWVOICE_freetable() {
    SNDHEAP_free(gVoices);
    gVoices = nullptr;
    gVoiceCount = 0;
}

SndSwVoice* SWVOICE_record(int channel) {
    return gVoices && channel >= 0 && channel < gVoiceCount ? &gVoices[channel] : nullptr;
}

int SWVOICE_create(int channel, const SndVoiceSource& source) {
    SndSwVoice* v = SWVOICE_record(channel);
    SndVoiceSlot* slot = SND_voiceslot(channel);
    if (!v || !slot)
        return SND_ERR_KIND;
    const SndChannel& c = CHAN_table()[channel];
    // A mixer rate of zero is replaced by 1 to keep the division below defined.
    const std::uint32_t out = MIX_state().rate ? MIX_state().rate : 1;
    v->subs = c.channels;
    int r = SND_OK;
    eachSub(c, [&](int sub, int i) {
        SndSwVoice* sv = SWVOICE_record(sub);
        if (!sv) {
            r = SND_ERR_KIND;
            return;
        }
        sv->rate_scale = float(c.rate) * 16.0f / float(out);
        // Full levels but zero pan: the gains come out as zero until a pan is stored.
        std::fill(sv->level, sv->level + MIX_MAXSPEAKERS, 1.0f);
        std::fill(sv->pan, sv->pan + MIX_MAXSPEAKERS, 0.0f);
        SndDecoderSetup s{};
        s.data = source.data[i];
        s.bytes = source.bytes[i];
        s.aux = source.aux[i];
        s.aux_bytes = source.aux_bytes[i];
        s.frames = c.frames;
        s.loop_start = c.loop_start;
        s.loop_end = source.loop_end;
        s.stream = source.stream;
        s.channel = i;
        s.parameter = source.parameter;
        // After the first failure no further voice is set up, and that error is the one returned.
        if (r == SND_OK)
            r = MIX_setupvoice(sub, c.codec, source.stretch_table, source.stretch_bytes,
                               source.stream, i, &s);
    });
    if (r != SND_OK) {
        // Undoes a partial setup. The slot has not been written yet, so its operations stay as
        // they were.
        eachSub(c, [](int sub, int) { MIX_stopvoice(sub); });
        return r;
    }
    const SndRef context = SNDHEAP_ref(v);
    auto set = [&](SndVoiceOpIndex i, int (*fn)(SndRef, std::int32_t, std::int32_t)) {
        slot->ops[i] = SndVoiceOp{fn, context};
    };
    set(SNDOP_RELEASE, opRelease);
    set(SNDOP_SETPITCH, opSetPitch);
    set(SNDOP_SETSTRETCH, opSetStretch);
    set(SNDOP_SETREVERBSEND, opSetSend);
    set(SNDOP_SETPAN, opSetPan);
    set(SNDOP_SETLOWPASS, opLowpass);
    set(SNDOP_SETHIGHPASS, opHighpass);
    set(SNDOP_GETPOSITION, opPosition);
    slot->voice = context;
    return SND_OK;
}

int SWVOICE_start(int channel) {
    if (channel < 0 || channel >= CHAN_count())
        return SND_ERR_HANDLE;
    eachSub(CHAN_table()[channel], [](int sub, int) { MIX_startvoice(sub); });
    return SND_OK;
}

void SWVOICE_updategains(int channel) {
    if (channel < 0 || channel >= CHAN_count() || !gVoices)
        return;
    const SndChannel& c = CHAN_table()[channel];
    // A mix of 127 passes computed through unchanged; 64 roughly halves it.
    const float v = c.computed * float(c.mix) / 127.0f;
    const int speakers = MIX_state().channels;
    eachSub(c, [&](int sub, int) {
        const SndSwVoice* sv = SWVOICE_record(sub);
        if (!sv)
            return;
        for (int j = 0; j < speakers; ++j)
            MIX_setgain(sub, j, v * sv->pan[j] * sv->level[j]);
    });
}

int MIX_setspeakerlevels(int channel, const std::uint8_t* levels) {
    if (channel < 0 || channel >= CHAN_count() || !levels)
        return SND_ERR_HANDLE;
    const SndChannel& c = CHAN_table()[channel];
    // An unused channel is a handle error, while a channel in use that the software mixer does not
    // play is a kind error.
    if (c.state == 0 || c.handle < 0)
        return SND_ERR_HANDLE;
    if (!(c.flags & SNDCH_SOFTWARE) || !SWVOICE_record(channel))
        return SND_ERR_KIND;
    eachSub(c, [&](int sub, int i) {
        SndSwVoice* sv = SWVOICE_record(sub);
        if (!sv)
            return;
        // Each place has a row of six bytes, so place 1, speaker 2 reads levels[8]. Values above
        // 127 count as 127, giving 1.0.
        for (int j = 0; j < MIX_MAXSPEAKERS; ++j)
            sv->level[j] = float(std::min<int>(levels[i * 6 + j], 127)) / 127.0f;
    });
    SWVOICE_updategains(channel);
    return SND_OK;
}

int SWVOICE_setpitch(int channel, std::int32_t ratio) {
    if (channel < 0 || channel >= CHAN_count() || !gVoices)
        return SND_ERR_HANDLE;
    int r = SND_OK;
    eachSub(CHAN_table()[channel], [&](int sub, int) {
        // rate_scale folds in the source and output rates: 24000 into 48000 gives 8, so a ratio of
        // 4096 reaches the mixer as 32768.
        const float scale = gVoices[sub].rate_scale;
        const int rr = MIX_setratio(sub, std::uint32_t(std::nearbyint(float(ratio) * scale)));
        // An error does not stop the loop; the remaining sub-voices are still set and the last
        // error is returned.
        if (rr < 0)
            r = rr;
    });
    return r;
}

int SWVOICE_setlowpass(int channel, int hz) {
    if (channel < 0 || channel >= CHAN_count())
        return SND_ERR_HANDLE;
    int result = SND_OK;
    eachSub(CHAN_table()[channel], [&](int sub, int) {
        // Sub-voices without a mixer voice are passed over. The chain and filter fields go by
        // address, so the call can update them for each voice separately.
        if (SndMixVoice* v = MIX_voice(sub))
            if (int r = FXUNIT_chainlowpass(&v->chain, &v->lowpass, hz, MIX_state().rate); r < 0)
                result = r;
    });
    return result;
}

int SWVOICE_sethighpass(int channel, int hz) {
    if (channel < 0 || channel >= CHAN_count())
        return SND_ERR_HANDLE;
    int result = SND_OK;
    eachSub(CHAN_table()[channel], [&](int sub, int) {
        // Works like the low-pass setter but on the highpass field, so both filters can be held by
        // the same chain; only negative results are reported.
        if (SndMixVoice* v = MIX_voice(sub))
            if (int r = FXUNIT_chainhighpass(&v->chain, &v->highpass, hz, MIX_state().rate); r < 0)
                result = r;
    });
    return result;
}

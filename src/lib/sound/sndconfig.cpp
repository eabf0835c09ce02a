/*
 * Turns a requested sound configuration into the one the library runs with. SND_defaultconfig
 * builds a request from the cached device probe, and SND_applyconfig corrects it, derives channel
 * counts, output format and CPU mask, and stores the result in gRun. SND_fillchannelangles reads
 * gRun, so it has to follow SND_applyconfig, and SND_channelangles returns rows of the table it
 * fills.
 */
#include "lib/sound/sndconfig.h"

#include "lib/sound/resample.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"

#include <algorithm>
#include <cstring>

namespace {

bool gQueried = false;
SndDriverCaps gCaps{};
SndRunConfig gRun{};
std::uint16_t gChannelAngles[6][6];

constexpr std::uint16_t kDirections[6][6] = {
    {0},
    {0x4000, 0xC000},
    {0x2AAA, 0x8000, 0xD555},
    {0x2000, 0x6000, 0xA000, 0xE000},
    {0, 0x2000, 0x6000, 0xA000, 0xE000, 0},
    {0, 0x2000, 0x6000, 0xA000, 0xE000, 0},
};

} // namespace

// Probes the device once and caches the answer, a failure included, until SND_resetconfig.
const SndDriverCaps& SND_drivercaps() {
    if (!gQueried) {
        std::int32_t flags[4] = {};
        gCaps = SndDriverCaps{};
        gCaps.result = SND_probedevice(&gCaps.hw_voices, &gCaps.eax, &gCaps.best_layout, flags);
        if (gCaps.result == 0) {
            // Modes 0..3 are the 1, 2, 4 and 6 channel formats the primary buffer accepted.
            for (int i = 0; i < 4; ++i)
                gCaps.modes[i] = flags[i] ? 1 : 0;
        }
        gQueried = true;
    }
    return gCaps;
}

int SND_defaultconfig(SndConfig* out) {
    if (!out)
        return SND_ERR_BADARG;
    // On a failed probe the driver's code is returned and out is not written.
    const SndDriverCaps& caps = SND_drivercaps();
    if (caps.result < 0)
        return caps.result;
    SndConfig c{};
    c.min_rate = 11025;
    c.max_rate = 48000;
    c.min_layout = 1;
    c.max_layout = std::uint8_t(std::clamp(caps.best_layout, 1, 6));
    c.max_sw_channels = 128;
    // Clamped before narrowing to 8 bits; 256 voices would otherwise become 0.
    c.driver_hw_channels = std::uint8_t(std::clamp(caps.hw_voices, 0, 255));
    c.driver_eax = caps.eax ? 1 : 0;
    c.offered_count = 1;
    c.offered[0] = 0x24;
    if (c.driver_hw_channels > 0) {
        c.offered[1] = 0x91;
        c.offered[2] = 0x92;
        c.offered_count = 3;
    }
    c.seed = 0;
    c.bank_slots = 16;
    c.rate = 44100;
    c.sw_channels = 32;
    c.hw_channels = 0;
    // A marker that SND_applyconfig replaces with 20.
    c.service_period = -1.0f;
    c.equal_priority_steal = 1;
    c.sse_allowed = 1;
    c.eax_wanted = c.driver_eax;
    c.resample_quality = 25;
    c.stream_players = 16;
    c.speaker_layout = 2;
    c.lfe = 0;
    c.mode_count = 1;
    c.modes[0] = 0x24;
    std::memcpy(c.angles, kDirections, sizeof c.angles);
    *out = c;
    return SND_OK;
}

int SND_applyconfig(const SndConfig* config) {
    if (!config)
        return SND_ERR_BADARG;
    // The other fields of config are ignored here, yet the result is still SND_OK.
    if (SND_started() && gRun.channel_count != 0) {
        // The running library keeps its configuration; only the quality follows.
        gRun.c.resample_quality = config->resample_quality;
        RESAMPLE_setquality(gRun.c.resample_quality);
        return SND_OK;
    }
    // Built in a local copy and stored in gRun only at the end.
    SndRunConfig r{};
    SndConfig& c = r.c;
    c = *config;
    if (c.min_rate == 0 || c.min_rate > c.max_rate) {
        c.min_rate = 11025;
        c.max_rate = 48000;
    }
    c.rate = std::clamp(c.rate, c.min_rate, c.max_rate);
    // The order matters: min_layout bounds max_layout, and both then bound speaker_layout below.
    c.min_layout = std::clamp<std::uint8_t>(c.min_layout, 1, 6);
    c.max_layout = std::clamp<std::uint8_t>(c.max_layout, c.min_layout, 6);
    c.sw_channels = std::min(c.sw_channels, c.max_sw_channels);
    c.hw_channels = std::min(c.hw_channels, c.driver_hw_channels);
    if (c.service_period == -1.0f)
        c.service_period = 20.0f;
    else if (!(c.service_period >= 10.0f)) // NaN too
        c.service_period = 10.0f;
    else if (c.service_period > 100.0f)
        c.service_period = 100.0f;
    c.stream_players = std::min<std::uint8_t>(c.stream_players, SND_MAXSTREAMPLAYERS);
    if (!c.driver_eax)
        c.eax_wanted = 0;
    c.speaker_layout = std::clamp(c.speaker_layout, c.min_layout, c.max_layout);
    if (c.speaker_layout == 2 || c.speaker_layout == 4)
        c.lfe = 0;
    // Layout 6 without the lfe flag is rewritten as layout 5 with it; both give six output
    // channels.
    if (c.speaker_layout == 6 && !c.lfe) {
        c.speaker_layout = 5;
        c.lfe = 1;
    }
    c.lfe = c.lfe ? 1 : 0;

    // Descriptors: hardware ones go when there are no hardware channels; zeros are dropped.
    const int count = std::min<int>(c.mode_count, SND_MAXMODES);
    // Compacts the list in place. kept never passes i, so no entry is overwritten before it is
    // read.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        std::uint16_t m = c.modes[i];
        if ((m & SNDMODE_HARDWARE) && c.hw_channels == 0)
            m = 0;
        if (m == 0)
            continue;
        c.modes[kept++] = m;
        if (m & SNDMODE_HARDWARE) {
            r.hw_in_use = 1;
            // A descriptor with both bits set counts for samples only.
            if (m & SNDMODE_HWSAMPLES)
                r.hw_samples = 1;
            else if (m & SNDMODE_HWSTREAMS)
                r.hw_streams = 1;
        }
    }
    for (int i = kept; i < SND_MAXMODES; ++i)
        c.modes[i] = 0;
    c.mode_count = std::uint8_t(kept);
    // Hardware channels are dropped when no hardware descriptor survived. This comes before the
    // total is limited, where hardware channels give way to software ones.
    if (!r.hw_in_use)
        c.hw_channels = 0;
    if (c.sw_channels + c.hw_channels > SND_MAXCHANNELS)
        c.hw_channels = std::uint8_t(SND_MAXCHANNELS - c.sw_channels);
    r.channel_count = std::uint16_t(c.sw_channels + c.hw_channels);

    // Layouts 1, 2 and 4 play as many channels; 3 and 5 take the next format up.
    static constexpr std::uint8_t kOutputs[7] = {0, 1, 2, 4, 4, 6, 6};
    // The lfe flag forces six outputs whatever the layout: layout 3 gives 4 without it and 6 with
    // it.
    r.output_channels = c.lfe ? 6 : kOutputs[c.speaker_layout];
    // With the period held to 10..100 this lies between 0.1 and 1; a period of 20 gives 0.5.
    r.service_increment = 10.0f / c.service_period;
    r.cpu_mask = SND_detectcpu();
    // Clears the bit that RESAMPLE_init tests in its mask to choose the SSE kernels.
    if (!c.sse_allowed)
        r.cpu_mask &= ~2u;
    gRun = r;
    RESAMPLE_setquality(c.resample_quality);
    return SND_OK;
}

// Refers to the live record, so a later SND_applyconfig or SND_resetconfig changes what the caller
// sees.
const SndRunConfig& SND_runconfig() {
    return gRun;
}

// Row n - 1 holds the angles for n channels. Only the two-channel row depends on the speaker
// layout, and only the three-channel row comes from the configured angles, taken in the order
// third, first, second.
void SND_fillchannelangles() {
    std::memset(gChannelAngles, 0, sizeof gChannelAngles);
    const bool wide = gRun.c.speaker_layout == 2;
    const std::uint16_t rows[6][6] = {
        {0},
        {std::uint16_t(wide ? 0xC000 : 0xE000), std::uint16_t(wide ? 0x4000 : 0x2000)},
        {gRun.c.angles[2][2], gRun.c.angles[2][0], gRun.c.angles[2][1]},
        {0xE000, 0x2000, 0xA000, 0x6000},
        {0xE000, 0, 0x2000, 0xA000, 0x6000},
        {0xE000, 0, 0x2000, 0xA000, 0x6000, 0},
    };
    std::memcpy(gChannelAngles, rows, sizeof rows);
}

// Accepts 1 to 6 channels and returns null otherwise. The rows are all zero until
// SND_fillchannelangles has run.
const std::uint16_t* SND_channelangles(int n) {
    if (n < 1 || n > 6)
        return nullptr;
    return gChannelAngles[n - 1];
}

// The next SND_drivercaps call probes the device again. The channel angle table and the resampler
// quality keep their values.
void SND_resetconfig() {
    gQueried = false;
    gCaps = SndDriverCaps{};
    gRun = SndRunConfig{};
}

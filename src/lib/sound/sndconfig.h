// The output configuration: what the driver offers, the caller's settings,
// and the working copy the library runs with.
#pragma once

#include <cstdint>

constexpr int SND_MAXMODES = 8; // output-mode descriptors kept
constexpr int SND_MAXCHANNELS = 256;
constexpr int SND_MAXSTREAMPLAYERS = 32;

// Output-mode descriptor bits.
constexpr std::uint16_t SNDMODE_HWSAMPLES = 0x01;
constexpr std::uint16_t SNDMODE_HWSTREAMS = 0x02;
constexpr std::uint16_t SNDMODE_SOFTWARE = 0x04;
constexpr std::uint16_t SNDMODE_HARDWARE = 0x10;

struct SndConfig {
    // Offered by the driver (filled by the first query).
    std::uint16_t min_rate;  // Hz
    std::uint16_t max_rate;  // Hz
    std::uint8_t min_layout; // speakers
    std::uint8_t max_layout; // speakers
    std::uint8_t max_sw_channels;
    std::uint8_t driver_hw_channels;
    std::uint8_t driver_eax;
    std::uint8_t offered_count;
    std::uint16_t offered[3];
    // The caller's settings.
    std::uint32_t seed;
    std::uint16_t bank_slots;
    std::uint16_t rate; // Hz
    std::uint8_t sw_channels;
    std::uint8_t hw_channels;
    float service_period; // ms; -1 selects 20
    std::uint8_t equal_priority_steal;
    std::uint8_t sse_allowed;
    std::uint8_t eax_wanted;
    std::uint8_t resample_quality; // 50 or more: cubic
    std::uint8_t stream_players;
    std::uint8_t speaker_layout; // main speakers 1..6
    std::uint8_t lfe;            // low-frequency channel
    std::uint8_t mode_count;
    std::uint16_t modes[SND_MAXMODES];
    std::uint16_t angles[6][6]; // speaker directions per layout, 65536 = full circle
};

// What applying derives from the settings.
struct SndRunConfig {
    SndConfig c;
    std::uint8_t hw_in_use;
    std::uint8_t hw_samples;
    std::uint8_t hw_streams;
    std::uint16_t channel_count;  // software + hardware, at most 256
    std::uint8_t output_channels; // speakers + low-frequency channel: 1, 2, 4 or 6
    float service_increment;      // 10 / period per control tick
    std::uint32_t cpu_mask;       // 1 plain, 2 SSE kernels, 4 3DNow! kernels
};

// Driver capabilities, asked once and kept for the life of the program.
struct SndDriverCaps {
    int result; // 0, or the probe's negative code
    std::int32_t hw_voices;
    std::int32_t eax;
    std::int32_t best_layout; // 1, 2, 4 or 5
    std::uint8_t modes[9];    // output mode n available when modes[n] == 1
};
const SndDriverCaps& SND_drivercaps();

// The defaults after the first query; 0 or the query's negative code.
int SND_defaultconfig(SndConfig* out);
// Validates and keeps a working copy (while started, only the resampling quality).
int SND_applyconfig(const SndConfig* config);
// The working copy; channel count 0 until a configuration was applied.
const SndRunConfig& SND_runconfig();
// The default channel angles of an n-channel sound (n = 1..6), filled at init.
const std::uint16_t* SND_channelangles(int n);
void SND_fillchannelangles();
// Forgets the cached capabilities and the applied configuration (tests).
void SND_resetconfig();

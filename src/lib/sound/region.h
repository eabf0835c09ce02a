// Regions, programs and bank registration. A sample bank holds programs; a
// program is a list of regions written as big-endian tag lists, each
// describing one (multichannel) sample with its key and velocity range,
// pitch, volume, pan, envelope, modulation, loop points and codec.
//
// Sample bank image (little-endian header): u16 program count, u16 0,
// u32 header size, u32 data size (their sum is the image size), 8 bytes 0,
// then from offset 20 a u32 per program, its offset relative to its own
// table entry. A program starts with 4 bytes not read here, followed by its
// regions' tag lists. Sample data offsets count from the data base, the
// image start plus the header size.
#pragma once

#include "lib/sound/chan.h"

#include <cstdint>

constexpr int BANK_HEADER = 20;

struct SndTag {
    std::uint8_t tag;
    std::int32_t value; // payloads of at most 4 bytes, sign-extended
    const std::uint8_t* payload;
    std::uint32_t length;
};

struct SndTagReader {
    const std::uint8_t* at;
    const std::uint8_t* end;
};

// True with the next tag; false at 0xFF (the reader stays on it) or when the
// list runs past its end (the reader then stands at the end).
bool TAG_next(SndTagReader* reader, SndTag* tag);

struct SndBlockRef {
    const std::uint8_t* at;
    std::uint32_t length;
};

// The parsed region. Pointers point into the image being read.
struct SndRegion {
    const std::uint8_t* start; // where the region's tag list starts
    std::uint8_t vel_lo, vel_hi, key_lo, key_hi;
    std::uint8_t priority, root;
    std::int32_t env_byte;
    std::int32_t env_count;
    std::int32_t depth_semitones;
    std::int32_t pan, pan_range, volume, volume_range;
    std::int32_t pitch, pitch_range, shared_range;
    std::int32_t send;
    std::int32_t env_start;
    std::int32_t mod1_length, mod1_range, mod2_length, mod2_depth, mod2_range;
    std::int32_t byte37;
    std::int32_t parameter;
    std::int32_t channels;
    std::int32_t rate;
    std::int32_t frames;
    std::int32_t loop_start, loop_end;
    std::int32_t flags;
    std::int32_t codec;
    std::int32_t data[6];
    std::int32_t aux[6];
    std::int32_t angle_offset[6];
    const std::uint8_t* volume_curve; // tag 18, 128 bytes
    const std::uint8_t* mod_curve;    // tag 23, 128 signed bytes
    const std::uint8_t* envelope;     // tag 25, env_count pairs of big-endian i32
    const std::uint8_t* mod1;         // tag 29
    const std::uint8_t* mod2;         // tag 32
    SndBlockRef stretch;              // tag 0x8A
    SndBlockRef blocks[4];            // tag 20
    std::int32_t block_count;
    SndBlockRef extra[6]; // 0x98..0xA5, kept
};

// True when the region ended with 0xFE (another follows), false at the list's end.
bool REGION_parse(SndTagReader* reader, SndRegion* region);
// The matched flags of the next compatible output-mode descriptor, or 0;
// *iterator starts at 0.
int REGION_match(int* iterator, const SndRegion& region);
// Calls the data-block hooks for the region's tag-20 blocks, last first.
void REGION_notify(const SndRegion& region, int event);

struct SndStreamFormat {
    std::uint16_t rate;
    std::uint8_t channels;
    std::uint8_t codec;
};
// Reads a stream file's header tag list; the channel count.
int STREAMHDR_parse(const std::uint8_t* header, std::uint32_t bytes, SndStreamFormat* format,
                    SndChannel* channel, std::int32_t* frames);
// Starts the voice of a stream player's filled channel; source names the
// stream that feeds it, its filters, decoder parameter and auxiliary blocks.
int STREAMVOICE_start(int channel, int stretch, const SndVoiceSource& source);

struct SndPlayParams {
    std::uint8_t level;
    std::uint8_t mod;
    std::uint8_t key;
    std::uint8_t velocity;
    std::uint8_t volume;
    std::uint8_t send;
    std::int16_t pan;
    std::int16_t elevation;
    std::uint16_t pitch;   // 4.12
    std::uint16_t stretch; // 4.12
    std::int16_t lowpass;
    std::int16_t highpass;
};
// Level, key, velocity and volume 127/60/127/127, centre pan, unchanged pitch and stretch.
SndPlayParams SND_defaultplayparams();

int SND_playprogram(int slot, int program, const SndPlayParams& params);
int PROGRAM_play(int slot, int program, const SndPlayParams& params);
int NOTE_start(int slot, int program, SndRef data_base, const SndPlayParams& params,
               const SndRegion& region, int key, int velocity, int shared);

// Registers a sample bank of `bytes` bytes: the slot through *slot and 8, or
// -8 for a malformed image, -9 without a free slot, -10 before start.
int BANK_register(int* slot, const void* image, std::uint32_t bytes);
int BANK_unregister(int slot);
int BANK_move(void* address, int slot);
std::uint32_t BANK_size(int slot);
int BANK_freeslot();
int BANK_validate(int slot);
// The program's tag lists, or null.
const std::uint8_t* BANK_program(int slot, int index);
// Checks a whole image without registering it: 0 or -8.
int BANK_check(const std::uint8_t* image, std::uint32_t bytes);
